#!/bin/sh
# The main job: installs what is missing, builds both DLLs, and runs the kpx demo with the 64-bit
# build (bin/kpx's default): every capability of the plug-in through the project's host, and
# out/gallery/index.html showing each result, one section for each group of methods, with the kpx
# line that made it. A test checks that the 32-bit build's demo gives the same bytes.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" --brief
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
export KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64" KPX_WINEPREFIX="$build64/wineprefix"
cd "$here"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  # The screenshots need a screen. Wine must start inside it: a server left from a run without a
  # display would keep serving one without.
  WINEPREFIX="$KPX_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  xvfb-run -a -s "-screen 0 800x600x24" sh -c '
    status=0
    bin/kpx demo out/gallery || status=$?
    WINEPREFIX="$KPX_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    exit $status'
else
  bin/kpx demo out/gallery
fi
echo "Gallery: $here/out/gallery/index.html"
