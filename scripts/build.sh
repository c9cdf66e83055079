#!/bin/sh
# Configures and builds everything for Windows: the 32-bit tree into build/ (or $KPX_BUILD_DIR),
# the 64-bit tree beside it into build-x64/ (or $KPX_BUILD64_DIR, by default "$KPX_BUILD_DIR-x64")
# and the arm64 tree into build-arm64/ (or $KPX_BUILDARM64_DIR, by default "$KPX_BUILD_DIR-arm64").
# --arch 32, --arch 64 or --arch arm64 builds one of them (given more than once, those). With --configure it only
# configures (compile_commands.json is all scripts/lint.sh needs). With --brief it shows one line
# per target as it is built, and the compilers' messages, in place of a line per source.
# A tree whose cache names another source folder, or another place for the tree itself (a
# checkout moved or copied with its trees), is configured afresh, with a line that says so.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
buildarm64="${KPX_BUILDARM64_DIR:-$build-arm64}"
arches=""
configure_only=0
brief=0
while [ $# -gt 0 ]; do
  case "$1" in
    --arch)
      [ $# -ge 2 ] || { echo "build.sh: --arch takes 32, 64 or arm64" >&2; exit 2; }
      case "$2" in
        32 | 64 | arm64) arches="$arches $2" ;;
        *) echo "build.sh: --arch takes 32, 64 or arm64, not $2" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --configure) configure_only=1; shift ;;
    --brief) brief=1; shift ;;
    *) echo "build.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
arches=${arches:-32 64 arm64}
# CMake refuses a cache made for another source folder or in another tree; so the cache and
# CMake's own files (the objects among them) go, and the tree is configured anew. The Wine prefix
# and what was built stay, to be built over.
afresh_when_moved() {
  cache="$1/CMakeCache.txt"
  [ -f "$cache" ] || return 0
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  made_in=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  if [ ! "$source/CMakeLists.txt" -ef "$here/CMakeLists.txt" ]; then
    why="its cache names another source folder, $source"
  elif [ ! "$made_in/CMakeCache.txt" -ef "$cache" ]; then
    why="its cache was made in $made_in"
  else
    return 0
  fi
  echo "build.sh: $1: $why; configuring it afresh for $here"
  rm -f "$cache"
  find "$1" -name wineprefix -prune -o -type d -name CMakeFiles -prune -exec rm -rf {} +
}
for arch in $arches; do
  case "$arch" in
    32) tree=$build toolchain=toolchain-i686-mingw.cmake label=32-bit ;;
    64) tree=$build64 toolchain=toolchain-x86_64-mingw.cmake label=64-bit ;;
    *) tree=$buildarm64 toolchain=toolchain-aarch64-zig.cmake label=arm64 ;;
  esac
  afresh_when_moved "$tree"
  cmake -S "$here" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain" \
    -DKPX_WARNINGS_AS_ERRORS="${KPX_WARNINGS_AS_ERRORS:-ON}" >/dev/null
  [ "$configure_only" = 1 ] && continue
  if [ "$brief" = 1 ]; then
    "$here/scripts/build-targets.sh" "$label" "$tree" -j "$(nproc)"
  else
    cmake --build "$tree" -j "$(nproc)"
  fi
done
