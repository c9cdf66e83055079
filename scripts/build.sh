#!/bin/sh
# Configures and builds everything for Windows: the 32-bit tree into build/ (or $KPX_BUILD_DIR)
# and the 64-bit tree beside it into build-x64/ (or $KPX_BUILD64_DIR, by default
# "$KPX_BUILD_DIR-x64"). --arch 32 or --arch 64 builds one of them. With --configure it only
# configures (compile_commands.json is all scripts/lint.sh needs). With --brief it shows one line
# per target as it is built, and the compilers' messages, in place of a line per source.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
arches="32 64"
configure_only=0
brief=0
while [ $# -gt 0 ]; do
  case "$1" in
    --arch)
      [ $# -ge 2 ] || { echo "build.sh: --arch takes 32 or 64" >&2; exit 2; }
      case "$2" in
        32 | 64) arches=$2 ;;
        *) echo "build.sh: --arch takes 32 or 64, not $2" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --configure) configure_only=1; shift ;;
    --brief) brief=1; shift ;;
    *) echo "build.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for arch in $arches; do
  if [ "$arch" = 32 ]; then
    tree=$build toolchain=toolchain-i686-mingw.cmake
  else
    tree=$build64 toolchain=toolchain-x86_64-mingw.cmake
  fi
  cmake -S "$here" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain" \
    -DKPX_WARNINGS_AS_ERRORS="${KPX_WARNINGS_AS_ERRORS:-ON}" >/dev/null
  [ "$configure_only" = 1 ] && continue
  if [ "$brief" = 1 ]; then
    "$here/scripts/build-targets.sh" "$arch-bit" "$tree" -j "$(nproc)"
  else
    cmake --build "$tree" -j "$(nproc)"
  fi
done
