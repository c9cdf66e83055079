#!/bin/sh
# The main job's script and the build script, from the shell, natively.
# scripts/main.sh runs in a copy of the repository's layout whose setup, build and bin/kpx are
# stand-ins that record what they are given: --help runs nothing, and the photograph's options
# reach the demo whole, with or without a display of its own. scripts/build.sh configures a tree,
# which is then moved, and one whose cache names another source folder: each is made afresh.
#   tests/scripts/main_and_build.sh WORK_DIR
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "$1/scripts-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "scripts_test: $*"; failures=$((failures + 1)); }

fake="$work/repo"
mkdir -p "$fake/scripts" "$fake/bin" "$work/path"
cp "$here/scripts/main.sh" "$fake/scripts/main.sh"
for stand_in in scripts/setup.sh scripts/build.sh; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\n' "$stand_in" "$work" >"$fake/$stand_in"
done
# bin/kpx: its arguments one a line.
printf '#!/bin/sh\necho "bin/kpx" >>"%s/ran"\nfor a in "$@"; do echo "$a"; done >"%s/kpx-args"\n' "$work" "$work" \
  >"$fake/bin/kpx"
# xvfb-run: its own options dropped, the rest run; wineserver: nothing.
printf '#!/bin/sh\nwhile [ "$1" != sh ]; do shift; done\nexec "$@"\n' >"$work/path/xvfb-run"
printf '#!/bin/sh\nexit 0\n' >"$work/path/wineserver"
chmod +x "$fake/scripts/"*.sh "$fake/bin/kpx" "$work/path/"*
touch "$work/my photo.jpg" "$fake/near.jpg"

# main.sh ARGS...: its status in $status, its output in $work/out, what ran in $work/ran.
main() {
  rm -f "$work/ran" "$work/kpx-args"
  status=0
  "$fake/scripts/main.sh" "$@" >"$work/out" 2>&1 || status=$?
}
expect_nothing_ran() {
  [ ! -f "$work/ran" ] || fail "$1 ran $(tr '\n' ';' <"$work/ran")"
}

main --help
[ "$status" = 0 ] || fail "--help ended with status $status"
grep -q '^usage: scripts/main.sh ' "$work/out" || fail "--help printed no usage: $(head -n 1 "$work/out")"
grep -q -- '--photo-credit TEXT' "$work/out" || fail "--help does not name --photo-credit"
expect_nothing_ran "--help"

for case in "2|--frobnicate" "2|--photo-credit|mine" "2|--photo" "1|--photo|$work/absent.jpg"; do
  want=${case%%|*}
  args=${case#*|}
  old_ifs=$IFS IFS='|'
  set -- $args
  IFS=$old_ifs
  main "$@"
  [ "$status" = "$want" ] || fail "main.sh $* ended with status $status, not $want: $(cat "$work/out")"
  expect_nothing_ran "main.sh $*"
done

for display in ":99" ""; do
  DISPLAY=$display PATH="$work/path:$PATH" main --photo "$work/my photo.jpg" --photo-credit '"Mine", CC0'
  [ "$status" = 0 ] || fail "with DISPLAY=$display, main.sh ended with status $status: $(cat "$work/out")"
  printf 'demo\n--photo\n%s\n--photo-credit\n"Mine", CC0\nout/gallery\n' "$work/my photo.jpg" >"$work/want"
  cmp -s "$work/want" "$work/kpx-args" ||
    fail "with DISPLAY=$display, bin/kpx was given $(tr '\n' '|' <"$work/kpx-args" 2>/dev/null)"
done
# A photograph named from the current folder is named by its full path: the demo runs elsewhere.
(cd "$fake" && DISPLAY=:99 main --photo near.jpg)
printf 'demo\n--photo\n%s\nout/gallery\n' "$fake/near.jpg" >"$work/want"
cmp -s "$work/want" "$work/kpx-args" || fail "a relative photograph reached bin/kpx as $(tr '\n' '|' <"$work/kpx-args")"
DISPLAY=:99 main
printf 'demo\nout/gallery\n' >"$work/want"
cmp -s "$work/want" "$work/kpx-args" || fail "without options bin/kpx was given $(tr '\n' '|' <"$work/kpx-args")"

# build.sh: a tree configured, then moved with its checkout's trees; then a cache of another
# source folder. Each is configured afresh and says so; what else the tree holds stays.
configure() {  # TREE: configures the 32-bit tree there; its status in $status
  status=0
  KPX_BUILD_DIR="$1" "$here/scripts/build.sh" --arch 32 --configure >"$work/out" 2>&1 || status=$?
}
configure "$work/first"
[ "$status" = 0 ] || fail "build.sh --configure failed: $(cat "$work/out")"
mkdir -p "$work/first/wineprefix/CMakeFiles"
mv "$work/first" "$work/moved"
configure "$work/moved"
[ "$status" = 0 ] || fail "a moved tree: build.sh ended with status $status: $(tail -n 3 "$work/out")"
grep -q "^build.sh: $work/moved: its cache was made in $work/first; configuring it afresh" "$work/out" ||
  fail "a moved tree: no line says it is made afresh: $(head -n 2 "$work/out")"
[ -d "$work/moved/wineprefix/CMakeFiles" ] || fail "a moved tree: its Wine prefix was touched"
grep -q "^CMAKE_CACHEFILE_DIR:INTERNAL=$work/moved\$" "$work/moved/CMakeCache.txt" ||
  fail "a moved tree: its cache is not the new place's"
sed -i "s#^CMAKE_HOME_DIRECTORY:INTERNAL=.*#CMAKE_HOME_DIRECTORY:INTERNAL=$work/elsewhere#" "$work/moved/CMakeCache.txt"
configure "$work/moved"
[ "$status" = 0 ] || fail "another source folder: build.sh ended with status $status: $(tail -n 3 "$work/out")"
grep -q "^build.sh: $work/moved: its cache names another source folder, $work/elsewhere; configuring it afresh" \
  "$work/out" || fail "another source folder: no line says so: $(head -n 2 "$work/out")"
configure "$work/moved"
[ "$status" = 0 ] && ! grep -q afresh "$work/out" || fail "a tree in its place is made afresh: $(head -n 2 "$work/out")"

[ "$failures" = 0 ] || { echo "scripts_test: $failures failed"; exit 1; }
echo "scripts_test: main.sh's --help and photograph, build.sh's moved trees: all as they should be"
