#!/bin/sh
# The checks beyond the compiler's warnings, each printing every finding and together exiting
# non-zero on any: the layout of every tracked C and C++ source (.clang-format), clang-tidy
# (.clang-tidy) and cppcheck over the plug-in's own sources, and the folder rules that
# docs/ARCHITECTURE.md states. A deliberate case is silenced in the code, on its line, with the
# reason: NOLINT(check) for clang-tidy, cppcheck-suppress for cppcheck.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
cd "$here"
# The folders the DLL is built from, as CMakeLists.txt lists them; the host stand-ins, the tools
# and the tests are not its code.
plugin=$(sed -n 's/^foreach(part \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$plugin" ] || { echo "lint: no plug-in folders found in CMakeLists.txt" >&2; exit 1; }
cxx=i686-w64-mingw32-g++-posix  # the kernels' includes, below
jobs=$(nproc)
tool() { command -v "$1-14" || command -v "$1"; }
clang_format=$(tool clang-format)
clang_tidy=$(tool clang-tidy)
status=0

echo "lint: clang-format" >&2
git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run --Werror || status=1

# clang-tidy reads each build's compile_commands.json (the cross compiler's flags) and parses as
# clang for the same target, with that cross compiler's C++ and mingw headers in place of the
# machine's own. GCC's private include folders stay out: clang brings its own. Both builds are
# read, so that the code each one alone compiles (the 64-bit records and layouts of core/abi.h
# among it) is checked as well.
KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64" "$here/scripts/build.sh" --arch 32 --arch 64 --configure
sources=$(for part in $plugin; do git ls-files -- "$part/*.cpp"; done)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
tidy() {  # TARGET TREE: every plug-in source, against TREE's compile database
  echo "lint: clang-tidy ($1)" >&2
  target=$1 tree=$2
  set -- --extra-arg=--target="$target" --extra-arg=-nostdlibinc
  for dir in $("$target-g++-posix" -xc++ -E -v - </dev/null 2>&1 | sed -n '/^#include <\.\.\.>/,/^End of search/s/^ //p'); do
    dir=$(realpath "$dir")
    case "$dir" in */lib/gcc/*/include | */lib/gcc/*/include-fixed) continue ;; esac
    set -- "$@" "--extra-arg=-isystem$dir"
  done
  rm -f "$logs"/*.log
  # One log per source, so that parallel runs do not interleave; the logs are printed in order.
  printf '%s\n' $sources | xargs -P "$jobs" -I{} sh -c \
    'log="$1/$(printf %s "$2" | tr / _).log"; shift 2; "$@" >"$log" 2>&1' \
    lint "$logs" {} "$clang_tidy" -p "$tree" --quiet "$@" {} || status=1
  for log in "$logs"/*.log; do
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" || true
  done
}
tidy i686-w64-mingw32 "$build"
tidy x86_64-w64-mingw32 "$build64"

# windows.h and the C++ headers are not read: cppcheck knows the Windows API from its library.
# Once for each build: as the 32-bit one and as the 64-bit one.
for platform in "win32A -D__i386__" "win64 -D_WIN64 -D__x86_64__"; do
  echo "lint: cppcheck (${platform%% *})" >&2
  # shellcheck disable=SC2086 # the platform's name and its macros, one word each
  cppcheck --quiet --error-exitcode=1 --inline-suppr -j "$jobs" \
    --enable=warning,performance,portability --std=c++17 --language=c++ \
    --platform=${platform%% *} --library=windows -D_WIN32 ${platform#* } -I "$here" $plugin || status=1
done

# The rules docs/ARCHITECTURE.md states. A kernel, with every header it reaches, includes no Windows
# header and nothing of the host, and names its headers as it is named; no plug-in source includes
# the project's host, the QuickTime stand-in or a test; every folder the page names exists, and
# every top-level folder is named.
echo "lint: layout" >&2
for kernel in $(for part in $plugin; do git ls-files -- "$part/*_kernels.cpp"; done); do
  "$cxx" -std=c++17 -I"$here" -M "$kernel" | tr ' ' '\n' |
    grep -i -E '/windows\.h$|^'"$here"'/(host|testhost|quicktime-standin|tests)/|/core/abi\.h$' |
    sed "s|^|$kernel: a kernel includes |" | grep . && status=1
done
# A kernel's headers carry the name as its source does: every plug-in header a kernel includes is
# a *_kernels.h, apart from the plane that every kernel takes.
for kernel in $(for part in $plugin; do git ls-files -- "$part/*_kernels.cpp" "$part/*_kernels.h"; done); do
  sed -n 's/^#include "\([^"]*\)".*/\1/p' "$kernel" | grep -v -x -E '.*_kernels\.h|pixels/pixel_plane\.h' |
    sed "s|^|$kernel: a kernel includes a header not named *_kernels.h: |" | grep . && status=1
done
for part in $plugin; do
  git grep -n -E '#include +"(testhost|quicktime-standin|tests|support)/' -- "$part" |
    sed 's|$|: the plug-in includes a stand-in or a test|' | grep . && status=1
done
# The floors: core/ includes nothing of the folders above it, and no folder below plugin/ includes
# anything of it.
git grep -n -E '#include +"[a-z-]+/' -- core | grep -v -E '#include +"core/' |
  sed 's|$|: core/ includes a folder above it|' | grep . && status=1
for part in $plugin; do
  [ "$part" = plugin ] && continue
  git grep -n -E '#include +"plugin/' -- "$part" | sed 's|$|: a folder below plugin/ includes it|' | grep . && status=1
done
# kpx's parts, each calling only those below it: driver > table > subcommands > session > files.
# A file of one part includes no header of a part above it (the file code is handed the format
# table and the progress line from above, through kpx/files_formats.h at the ground).
kpx_rank() {
  case "${1##*/}" in
    driver*) echo 5 ;;
    table_*) echo 4 ;;
    subcommands*) echo 3 ;;
    session*) echo 2 ;;
    files_*) echo 1 ;;
    *) echo 0 ;;
  esac
}
for file in $(git ls-files -- 'kpx/*.cpp' 'kpx/*.h' | grep -v '^kpx/tests/'); do
  own=$(kpx_rank "$file")
  for included in $(sed -n 's/^#include "\(kpx\/[^"]*\)".*/\1/p' "$file"); do
    [ "$(kpx_rank "$included")" -le "$own" ] ||
      { echo "$file: includes $included, of a part above its own (driver > table > subcommands > session > files)"; status=1; }
  done
done
named=$(grep -o '`[^` ]*/`' docs/ARCHITECTURE.md | tr -d '`' | sort -u)
for folder in $named; do
  case "$folder" in build/* | build-x64/* | build-arm64/*) continue ;; esac
  [ -n "$(git ls-files -- "$folder" | head -n 1)" ] ||
    { echo "docs/ARCHITECTURE.md: names $folder, which holds no tracked file"; status=1; }
done
for folder in $(git ls-files | sed -n 's|^\([^/]*\)/.*|\1/|p' | sort -u); do
  printf '%s\n' $named | grep -q -x -F "$folder" ||
    { echo "docs/ARCHITECTURE.md: does not name the folder $folder"; status=1; }
done

[ "$status" -eq 0 ] && echo "lint: clean" >&2
exit "$status"
