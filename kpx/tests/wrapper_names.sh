#!/bin/sh
# bin/kpx from a Unix shell without a UTF-8 locale (LANG=C): a file name outside ASCII still
# reaches kpx whole, names the file it writes and comes back in what kpx prints.
#   kpx/tests/wrapper_names.sh BUILD_DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "$build/kpx-wrapper-names.XXXXXX")
trap 'rm -rf "$work"' EXIT
name="Grüße-χρώμα-写真.png"
printed=$(cd "$work" && env -u LC_ALL -u LC_CTYPE LANG=C KPX_BUILD_DIR="$build" "$here/bin/kpx" testcard "$name")
[ -f "$work/$name" ] || { echo "no file named $name; the folder holds: $(ls "$work")"; exit 1; }
expected="wrote $name (241 x 161, 24-bit PNG)"
[ "$printed" = "$expected" ] || { echo "printed \"$printed\", not \"$expected\""; exit 1; }
echo "wrapper_names: $name written and printed whole"
