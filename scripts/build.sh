#!/bin/sh
# Configures and builds everything for Windows: the 32-bit tree into build/ (or $KPX_BUILD_DIR),
# the 64-bit tree beside it into build-x64/ (or $KPX_BUILD64_DIR, by default "$KPX_BUILD_DIR-x64")
# and the arm64 tree into build-arm64/ (or $KPX_BUILDARM64_DIR, by default "$KPX_BUILD_DIR-arm64").
# --arch 32, --arch 64 or --arch arm64 builds one of them. With --configure it only
# configures (compile_commands.json is all scripts/lint.sh needs). With --brief it shows one line
# per target as it is built, and the compilers' messages, in place of a line per source.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
buildarm64="${KPX_BUILDARM64_DIR:-$build-arm64}"
arches="32 64 arm64"
configure_only=0
brief=0
while [ $# -gt 0 ]; do
  case "$1" in
    --arch)
      [ $# -ge 2 ] || { echo "build.sh: --arch takes 32, 64 or arm64" >&2; exit 2; }
      case "$2" in
        32 | 64 | arm64) arches=$2 ;;
        *) echo "build.sh: --arch takes 32, 64 or arm64, not $2" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --configure) configure_only=1; shift ;;
    --brief) brief=1; shift ;;
    *) echo "build.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for arch in $arches; do
  case "$arch" in
    32) tree=$build toolchain=toolchain-i686-mingw.cmake label=32-bit ;;
    64) tree=$build64 toolchain=toolchain-x86_64-mingw.cmake label=64-bit ;;
    *) tree=$buildarm64 toolchain=toolchain-aarch64-zig.cmake label=arm64 ;;
  esac
  cmake -S "$here" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain" \
    -DKPX_WARNINGS_AS_ERRORS="${KPX_WARNINGS_AS_ERRORS:-ON}" >/dev/null
  [ "$configure_only" = 1 ] && continue
  if [ "$brief" = 1 ]; then
    "$here/scripts/build-targets.sh" "$label" "$tree" -j "$(nproc)"
  else
    cmake --build "$tree" -j "$(nproc)"
  fi
done
