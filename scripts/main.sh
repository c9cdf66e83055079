#!/bin/sh
# The main job: installs what is missing, builds both DLLs, and runs the kpx demo with the 64-bit
# build (bin/kpx's default): every capability of the plug-in through the project's host, and
# out/gallery/index.html showing each result, one section for each group of methods, with the kpx
# line that made it. A test checks that the 32-bit build's demo gives the same bytes.
set -eu
usage() {
  cat <<'EOF'
usage: scripts/main.sh [--photo FILE [--photo-credit TEXT]]

Installs what is missing (scripts/setup.sh), builds both DLLs (scripts/build.sh), and runs
`kpx demo out/gallery` with the 64-bit build: open out/gallery/index.html.
  --photo FILE          show this picture file beside the test card, in place of the photograph
                        of Debian's lomiri-wallpapers-20.04
  --photo-credit TEXT   whose the photograph is, as its licence asks (with --photo)
  --help                this text; nothing is run
EOF
}
here=$(cd "$(dirname "$0")/.." && pwd)
photo= credit= credited=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --photo | --photo-credit)
      [ $# -ge 2 ] || { echo "main.sh: $1 needs a value" >&2; usage >&2; exit 2; }
      if [ "$1" = --photo ]; then photo=$2; else credit=$2 credited=1; fi
      shift 2 ;;
    --photo=*) photo=${1#--photo=}; shift ;;
    --photo-credit=*) credit=${1#--photo-credit=} credited=1; shift ;;
    *) echo "main.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [ "$credited" = 1 ] && [ -z "$photo" ]; then
  echo "main.sh: --photo-credit is for a photograph given with --photo" >&2
  exit 2
fi
if [ -n "$photo" ]; then
  [ -f "$photo" ] || { echo "main.sh: $photo: no such file" >&2; exit 1; }
  # The demo runs in the gallery's folder: the photograph is named by its full path.
  case "$photo" in
    /*) ;;
    *) photo="$(cd "$(dirname "$photo")" && pwd)/$(basename "$photo")" ;;
  esac
fi
"$here/scripts/setup.sh"
"$here/scripts/build.sh" --brief
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
export KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64" KPX_WINEPREFIX="$build64/wineprefix"
cd "$here"
# The demo's line, kept in the positional parameters so that a photograph's name stays whole.
set -- demo
[ -z "$photo" ] || set -- "$@" --photo "$photo"
[ "$credited" = 0 ] || set -- "$@" --photo-credit "$credit"
set -- "$@" out/gallery
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  # The screenshots need a screen. Wine must start inside it: a server left from a run without a
  # display would keep serving one without.
  WINEPREFIX="$KPX_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  xvfb-run -a -s "-screen 0 800x600x24" sh -c '
    status=0
    bin/kpx "$@" || status=$?
    WINEPREFIX="$KPX_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    exit $status' main.sh "$@"
else
  bin/kpx "$@"
fi
echo "Gallery: $here/out/gallery/index.html"
