#!/bin/sh
# bin/kpx from a Unix shell without a UTF-8 locale (LANG=C): a file name outside ASCII still
# reaches kpx whole, names the file it writes and comes back in what kpx prints; --arch may stand
# anywhere, and the build that runs names itself. Then kpx.exe
# copied with the plug-in and the QuickTime stand-in into a folder named outside ASCII: it still
# finds and loads both.
#   kpx/tests/wrapper_names.sh BUILD_DIR [32|64]    (the build's processor, 32 unless given)
set -eu
build=$1
arch=${2:-32}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "$build/kpx-wrapper-names.XXXXXX")
trap 'rm -rf "$work"' EXIT
name="Grüße-χρώμα-写真.png"
if [ "$arch" = 32 ]; then tree="KPX_BUILD_DIR=$build"; else tree="KPX_BUILD64_DIR=$build"; fi
# --arch after the command and its file: bin/kpx takes it wherever it stands.
printed=$(cd "$work" && env -u LC_ALL -u LC_CTYPE LANG=C "$tree" "$here/bin/kpx" testcard "$name" --arch "$arch")
[ -f "$work/$name" ] || { echo "no file named $name; the folder holds: $(ls "$work")"; exit 1; }
expected="wrote $name (241 x 161, 24-bit PNG)"
[ "$printed" = "$expected" ] || { echo "printed \"$printed\", not \"$expected\""; exit 1; }
echo "wrapper_names: $name written and printed whole"
# The build that ran names itself, with --arch=N in the middle of the line.
version=$(env "$tree" "$here/bin/kpx" info --arch="$arch" "$work/$name" --version)
case "$version" in
  "kpx "*", the $arch-bit build ("*) echo "wrapper_names: $version" ;;
  *) echo "bin/kpx --arch=$arch ... --version printed \"$version\", which names no $arch-bit build"; exit 1 ;;
esac

folder="$work/Bibliothèque-写真"
mkdir -p "$folder/quicktime"
cp "$build/bin/kpx.exe" "$build/bin/KPXPicturePlugin.dll" "$folder/"
cp "$build/bin/quicktime/QuickTime.qts" "$folder/quicktime/"
export KPX_WINEPREFIX="${KPX_WINEPREFIX:-$build/wineprefix}"
lines=$(cd "$work" && "$here/scripts/wine-run.sh" "$folder/kpx.exe" catalogue | wc -l)
[ "$lines" -gt 100 ] || { echo "kpx in $folder listed $lines catalogue lines"; exit 1; }
(cd "$work" && "$here/scripts/wine-run.sh" "$folder/kpx.exe" quickdraw 40x30 drawn.bmp PaintRect 2 2 20 20 >/dev/null)
[ -f "$work/drawn.bmp" ] || { echo "kpx in $folder made no MacPictKPX picture"; exit 1; }
echo "wrapper_names: kpx in $folder loads the plug-in and the stand-in"
