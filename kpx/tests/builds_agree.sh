#!/bin/sh
# The two builds agree: `kpx demo` of the 64-bit build (its kpx.exe, its DLL, its QuickTime
# stand-in) and of the 32-bit build, run one after the other in the same prefix and display, give
# the same steps with the same results, and the same bytes in every file that a step writes.
# The pages themselves differ only where a value is the process's own: a handle kpx prints (the
# DataHandle of a picture, the bitmap of MakeHBITMAP) and the address of a stand-in picture in the
# stand-in's log; those values are left out of the comparison of the pages.
#   kpx/tests/builds_agree.sh BUILD64_DIR BUILD32_DIR
set -eu
build64=$(cd "$1" && pwd)
build32=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
for tree in "$build64" "$build32"; do
  for file in kpx.exe KPXPicturePlugin.dll quicktime/QuickTime.qts; do
    [ -f "$tree/bin/$file" ] || { echo "builds_agree: no $tree/bin/$file: both builds must be made"; exit 1; }
  done
done
# Each tree's programs are of its own machine (PE header: the machine at 4 past "PE\0\0", whose
# offset is at 60), so that a tree given twice or a build of the wrong kind cannot pass.
machine() {
  pe=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -tx1 -j $((pe + 4)) -N 2 "$1" | tr -d ' \n'
}
for pair in "$build64 6486 AMD64" "$build32 4c01 i386"; do
  set -- $pair
  for file in kpx.exe KPXPicturePlugin.dll quicktime/QuickTime.qts; do
    [ "$(machine "$1/bin/$file")" = "$2" ] || { echo "builds_agree: $1/bin/$file is not an $3 program"; exit 1; }
  done
done
work=$(mktemp -d "$build64/kpx-builds-agree.XXXXXX")
trap 'rm -rf "$work"' EXIT
export KPX_WINEPREFIX="${KPX_WINEPREFIX:-$build64/wineprefix}"
for arch in 64 32; do
  tree=$([ "$arch" = 64 ] && echo "$build64" || echo "$build32")
  status=0
  (cd "$work" && "$here/scripts/wine-run.sh" "$tree/bin/kpx.exe" demo "gallery$arch" >"demo$arch.txt" 2>&1) ||
    status=$?
  [ "$status" -eq 0 ] || { echo "builds_agree: the $arch-bit demo ended with status $status:"; cat "$work/demo$arch.txt"; exit 1; }
done

status=0
(cd "$work/gallery64" && find . -type f | LC_ALL=C sort) >"$work/files64.txt"
(cd "$work/gallery32" && find . -type f | LC_ALL=C sort) >"$work/files32.txt"
if ! cmp -s "$work/files64.txt" "$work/files32.txt"; then
  echo "builds_agree: the two demos wrote different files (< 64-bit, > 32-bit):"
  diff "$work/files64.txt" "$work/files32.txt" || true
  status=1
fi
count=0
differing=0
while IFS= read -r file; do
  [ -f "$work/gallery32/$file" ] || continue
  count=$((count + 1))
  case "$file" in
    ./index.html)
      # Handle values, as kpx prints them ("123456 (0x0001E240)", "DataHandle: 0x0001E240"), and
      # the addresses of the stand-in's pictures in its log ("KillPicture(01F97430)").
      for arch in 64 32; do
        sed -E 's/0x([0-9A-F]{8}|[0-9A-F]{16})/0xHANDLE/g; s/-?[0-9]+ \(0xHANDLE\)/HANDLE/g;
          s/\(([0-9A-F]{8}|[0-9A-F]{16})\)/(ADDRESS)/g' \
          "$work/gallery$arch/index.html" >"$work/page$arch.html"
      done
      if ! cmp -s "$work/page64.html" "$work/page32.html"; then
        echo "builds_agree: the pages differ beyond handle values (< 64-bit, > 32-bit):"
        diff "$work/page64.html" "$work/page32.html" | head -n 40 || true
        differing=$((differing + 1))
      fi
      ;;
    *)
      if ! cmp -s "$work/gallery64/$file" "$work/gallery32/$file"; then
        # The step that wrote it: the command line on the page before the file's first mention.
        name=${file#./}
        step=$(grep -o "<pre class=\"cmd\">[^<]*$name[^<]*</pre>" "$work/gallery64/index.html" | head -n 1 |
          sed 's/<[^>]*>//g')
        echo "builds_agree: $name differs between the builds (${step:-no step names it}): $(cmp "$work/gallery64/$file" "$work/gallery32/$file" 2>&1 | head -n 1)"
        differing=$((differing + 1))
      fi
      ;;
  esac
done <"$work/files64.txt"
[ "$differing" -eq 0 ] || status=1
for arch in 64 32; do
  tail -n 2 "$work/demo$arch.txt" | head -n 1 | sed "s/^/builds_agree: the $arch-bit demo: /"
done
[ "$status" -ne 0 ] || echo "builds_agree: the 64-bit and the 32-bit demo wrote the same $count files, byte for byte"
exit "$status"
