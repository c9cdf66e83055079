#!/bin/sh
# Configures and builds everything for Windows: the 32-bit tree into build/ (or $KPX_BUILD_DIR)
# and the 64-bit tree beside it into build-x64/ (or $KPX_BUILD64_DIR, by default
# "$KPX_BUILD_DIR-x64"). --arch 32 or --arch 64 builds one of them. With --configure it only
# configures (compile_commands.json is all scripts/lint.sh needs). With --brief it shows one line
# per target as it is built, and the compilers' messages, in place of a line per source.
# A tree whose cache names another source folder, or another place for the tree itself (a
# checkout moved or copied with its trees), is configured afresh, with a line that says so.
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
  if [ "$arch" = 32 ]; then
    tree=$build toolchain=toolchain-i686-mingw.cmake
  else
    tree=$build64 toolchain=toolchain-x86_64-mingw.cmake
  fi
  afresh_when_moved "$tree"
  cmake -S "$here" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain" \
    -DKPX_WARNINGS_AS_ERRORS="${KPX_WARNINGS_AS_ERRORS:-ON}" >/dev/null
  [ "$configure_only" = 1 ] && continue
  if [ "$brief" = 1 ]; then
    "$here/scripts/build-targets.sh" "$arch-bit" "$tree" -j "$(nproc)"
  else
    cmake --build "$tree" -j "$(nproc)"
  fi
done
