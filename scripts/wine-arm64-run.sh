#!/bin/sh
# Runs a Windows arm64 program under Debian's arm64 Wine, emulated by qemu-aarch64 (binfmt_misc),
# as scripts/wine-run.sh runs the x86 ones: the same prefix rules and exit-status file. The arm64
# Wine is the unpacked folder that scripts/setup.sh makes ($KPX_ARM64_DIR/wine); qemu reads the
# arm64 libraries from there (QEMU_LD_PREFIX) and every other path from the machine. qemu shows
# that folder as "/", so Wine finds no drive for the build tree through Z: and names its files
# "\\?\unix\...": the tree (the folder that holds the prefix) gets the drive K: of its own.
# With "wineserver ARGS" it runs the arm64 Wine's server instead.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
dir="${KPX_ARM64_DIR:-${HOME:-/root}/.cache/kpx-arm64}"
export QEMU_LD_PREFIX="$dir/wine"
[ -x "$QEMU_LD_PREFIX/usr/lib/wine/wine64" ] ||
  { echo "wine-arm64-run: no arm64 Wine in $QEMU_LD_PREFIX (scripts/setup.sh unpacks it)" >&2; exit 1; }
export KPX_WINEPREFIX="${KPX_WINEPREFIX:-$here/build-arm64/wineprefix}"
if [ "${1:-}" = wineserver ]; then
  shift
  export WINEPREFIX="$KPX_WINEPREFIX"
  exec "$QEMU_LD_PREFIX/usr/lib/wine/wineserver64" "$@"
fi
export KPX_WINE="$QEMU_LD_PREFIX/usr/lib/wine/wine64"
# A new prefix is made first, so that the drive is there before the program starts.
if [ ! -d "$KPX_WINEPREFIX/dosdevices" ]; then
  WINEPREFIX="$KPX_WINEPREFIX" WINEDEBUG=-all "$KPX_WINE" wineboot -i >/dev/null 2>&1 </dev/null || true
fi
tree=$(dirname "$KPX_WINEPREFIX")
if [ "$(readlink "$KPX_WINEPREFIX/dosdevices/k:" || true)" != "$tree" ]; then
  ln -sfn "$tree" "$KPX_WINEPREFIX/dosdevices/k:" 2>/dev/null || true
fi
exec "$here/scripts/wine-run.sh" "$@"
