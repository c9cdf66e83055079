#!/bin/sh
# The arm64 DLL gives the x86-64 DLL's results: gallery_bytes.exe of the arm64 tree (under the
# emulated arm64 Wine) and of the x86-64 tree (under the x86 Wine, in that tree's prefix) write
# the gallery's calls on the test card, and every file must be the same, byte for byte.
#   tests/gallery/builds_agree.sh ARM64_BUILD_DIR X64_BUILD_DIR
set -eu
buildarm64=$(cd "$1" && pwd)
build64=$(cd "$2" 2>/dev/null && pwd) || { echo "gallery_builds_agree: no x86-64 tree $2: both builds must be made"; exit 1; }
here=$(cd "$(dirname "$0")/../.." && pwd)
for tree in "$buildarm64" "$build64"; do
  for file in gallery_bytes.exe KPXPicturePlugin.dll; do
    [ -f "$tree/bin/$file" ] || { echo "gallery_builds_agree: no $tree/bin/$file: both builds must be made"; exit 1; }
  done
done
# Each tree's programs are of its own machine (PE header: the machine at 4 past "PE\0\0", whose
# offset is at 60), so that a tree given twice cannot pass.
machine() {
  pe=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -tx1 -j $((pe + 4)) -N 2 "$1" | tr -d ' \n'
}
for pair in "$buildarm64 64aa ARM64" "$build64 6486 AMD64"; do
  set -- $pair
  for file in gallery_bytes.exe KPXPicturePlugin.dll; do
    [ "$(machine "$1/bin/$file")" = "$2" ] || { echo "gallery_builds_agree: $1/bin/$file is not an $3 program"; exit 1; }
  done
done
work=$(mktemp -d "$buildarm64/bin/gallery-agree.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/arm64" "$work/x64"
out=$(basename "$work")
status=0
(cd "$buildarm64/bin" && KPX_WINEPREFIX="${KPX_WINEPREFIX:-$buildarm64/wineprefix}" \
  "$here/scripts/wine-arm64-run.sh" "$buildarm64/bin/gallery_bytes.exe" "$out\\arm64" >"$work/arm64.txt" 2>&1) || status=$?
[ "$status" -eq 0 ] || { echo "gallery_builds_agree: the arm64 program ended with status $status:"; cat "$work/arm64.txt"; exit 1; }
# The x86-64 program writes into its own tree, in its tree's prefix and under a server of its own,
# which is stopped after it (a server left behind would hold ctest's output).
mkdir -p "$build64/bin/$out"
(cd "$build64/bin" && KPX_WINEPREFIX="$build64/wineprefix" \
  "$here/scripts/wine-run.sh" "$build64/bin/gallery_bytes.exe" "$out" >"$work/x64.txt" 2>&1 </dev/null) || status=$?
WINEPREFIX="$build64/wineprefix" wineserver -k >/dev/null 2>&1 </dev/null || true
mv "$build64/bin/$out"/* "$work/x64/" 2>/dev/null || true
rm -rf "${build64:?}/bin/$out"
[ "$status" -eq 0 ] || { echo "gallery_builds_agree: the x86-64 program ended with status $status:"; cat "$work/x64.txt"; exit 1; }

(cd "$work/arm64" && ls | LC_ALL=C sort) >"$work/files-arm64.txt"
(cd "$work/x64" && ls | LC_ALL=C sort) >"$work/files-x64.txt"
if ! cmp -s "$work/files-arm64.txt" "$work/files-x64.txt"; then
  echo "gallery_builds_agree: the two programs wrote different files (< arm64, > x86-64):"
  diff "$work/files-arm64.txt" "$work/files-x64.txt" || true
  exit 1
fi
count=0 differing=0
while IFS= read -r file; do
  count=$((count + 1))
  cmp -s "$work/arm64/$file" "$work/x64/$file" ||
    { echo "gallery_builds_agree: $file differs: $(cmp "$work/arm64/$file" "$work/x64/$file" 2>&1 | head -n 1)"; differing=$((differing + 1)); }
done <"$work/files-arm64.txt"
[ "$count" -gt 30 ] || { echo "gallery_builds_agree: only $count files written"; exit 1; }
[ "$differing" -eq 0 ] || exit 1
echo "gallery_builds_agree: the arm64 and the x86-64 DLL gave the same $count results, byte for byte"
