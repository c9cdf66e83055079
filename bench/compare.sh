#!/bin/sh
# The plug-in against the tools users would pick instead, in one go: kpx_bench under Wine with each
# DLL (the real DLL through the project's host: the 32-bit build's, then the 64-bit build's), the
# same operations with Pillow (Debian's python3-pil), and with ImageMagick 6 through MagickCore in
# process on one thread (magick_bench.c, built natively against Debian's libmagickcore-dev).
# Prints a table with the targets for each DLL, then the two DLLs side by side, and writes them to
# build/bench/comparison.txt (or $KPX_COMPARE_OUT).
#
#   bench/compare.sh [--reps N] [--size WxH]...     (passed to every program)
#
# Installs what it needs, with sudo when not root. Takes a few minutes.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
work="$build/bench"
out="${KPX_COMPARE_OUT:-$work/comparison.txt}"

KPX_EXTRA_PACKAGES="${KPX_EXTRA_PACKAGES:-} python3 python3-pil libmagickcore-dev imagemagick pkg-config gcc" \
  "$here/scripts/setup.sh"
KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64" "$here/scripts/build.sh" >&2
mkdir -p "$work"
# shellcheck disable=SC2046
gcc -O2 -o "$work/magick_bench" "$here/bench/magick_bench.c" $(pkg-config --cflags --libs MagickCore)

# ImageMagick's resource policy: Debian's caps the pixel cache at 256 MiB of memory, beyond which
# it would map files on disk. This one holds everything in memory, allows no disk at all (a cache
# that would spill fails instead) and one thread.
mkdir -p "$work/magick-policy"
cat >"$work/magick-policy/policy.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE policymap [
<!ELEMENT policymap (policy)*>
<!ATTLIST policymap xmlns CDATA #FIXED ''>
<!ELEMENT policy EMPTY>
<!ATTLIST policy xmlns CDATA #FIXED '' domain NMTOKEN #REQUIRED name NMTOKEN #IMPLIED
  pattern CDATA #IMPLIED rights NMTOKEN #IMPLIED stealth NMTOKEN #IMPLIED value CDATA #IMPLIED>
]>
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="width" value="1MP"/>
  <policy domain="resource" name="height" value="1MP"/>
  <policy domain="resource" name="disk" value="0"/>
  <policy domain="resource" name="thread" value="1"/>
</policymap>
EOF

# kpx_bench of each build, each with its own DLL and a Wine prefix of the bench's own (in the bench
# folder, one per build): no other program's server (bin/kpx leaves one running for 30 s in the
# build's prefix) holds it. A server the bench itself left there (a run cut short) is stopped; then a
# persistent one is started for the run (Wine's service processes would hold the pipe open) and
# stopped after.
# Both halves always run; a half that fails is reported, its figures left out, and the status is 1.
status=0
for arch in 32 64; do
  tree=$([ "$arch" = 32 ] && echo "$build" || echo "$build64")
  rm -f "$work/ours$arch.tsv"
  if [ ! -f "$tree/bin/kpx_bench.exe" ]; then
    echo "compare: the $arch-bit build made no $tree/bin/kpx_bench.exe" >&2
    status=1
    continue
  fi
  echo "compare: the $arch-bit plug-in under Wine" >&2
  half=0
  (
    export KPX_WINEPREFIX="$work/wineprefix$arch"
    export WINEPREFIX="$KPX_WINEPREFIX" WINEDEBUG=-all
    # A server needs its prefix: a first run makes it, and its server is let go first.
    if [ ! -d "$WINEPREFIX" ]; then
      "$here/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null || true
    fi
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1 </dev/null || true
    "$here/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null || true
    run=0
    # Run from the bench folder so that the figures file is a plain relative name under Wine.
    cd "$work"
    "$here/scripts/wine-run.sh" "$tree/bin/kpx_bench.exe" --out "ours$arch.tsv" "$@" || run=$?
    wineserver -k >/dev/null 2>&1 || true
    exit $run
  ) >"$work/ours$arch.txt" || half=$?
  cat "$work/ours$arch.txt" >&2
  if [ "$half" -ne 0 ]; then
    echo "compare: the $arch-bit half ended with status $half" >&2
    status=1
  fi
done

echo "compare: Pillow" >&2
# Debian's own interpreter: the one whose python3-pil was installed.
/usr/bin/python3 "$here/bench/pillow_bench.py" --out "$work/pillow.tsv" "$@" >"$work/pillow.txt"
cat "$work/pillow.txt" >&2

echo "compare: ImageMagick" >&2
MAGICK_CONFIGURE_PATH="$work/magick-policy" OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 \
  "$work/magick_bench" --out "$work/magick.tsv" "$@" >"$work/magick.txt"
cat "$work/magick.txt" >&2

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
header="KPXPicturePlugin against Pillow $(/usr/bin/python3 -c 'import PIL; print(PIL.__version__)') and \
$(sed -n 's/^version: \(ImageMagick [^ ]* [^ ]*\).*/\1/p' "$work/magick.txt"), $(date -u +%Y-%m-%d)
Machine: $cpu, $(nproc) processors (one used), $(uname -sr); the plug-in: the i686 and the x86-64 DLL under $(wine --version)
ours = the DLL's handler through the project's host; kernel = the same routines on kept buffers"
set --
for arch in 32 64; do
  [ -s "$work/ours$arch.tsv" ] && set -- "$@" --ours "$arch-bit DLL" "$work/ours$arch.tsv"
done
if [ $# -eq 0 ]; then
  echo "compare: neither build gave figures" >&2
  exit 1
fi
/usr/bin/python3 "$here/bench/compare_table.py" "$@" "$work/pillow.tsv" "$work/magick.tsv" --header "$header" \
  --out "$out"
echo "compare: written to $out" >&2
exit $status
