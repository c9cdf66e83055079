#!/bin/sh
# Checks the release archive that scripts/package.sh made (dist/KPXPicturePlugin-VERSION.zip, or
# the archive named): it holds the DLL, the reference, the install note, LICENSE, CHANGELOG.md
# and SHA256SUMS, whose sums hold; the DLL exports only REALPluginMain, imports only KERNEL32,
# USER32, GDI32, ADVAPI32 and msvcrt, carries no debugging sections and names its symbol file; the symbol
# archive and dist/SHA256SUMS are there and hold. Prints every failure and exits non-zero on any.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$here/VERSION")
name="KPXPicturePlugin-$version"
zip="${1:-${KPX_DIST_DIR:-$here/dist}/$name.zip}"
dist=$(dirname "$zip")
objdump=i686-w64-mingw32-objdump
status=0
fail() {
  echo "check-package: $zip: $*" >&2
  status=1
}

[ -f "$zip" ] || { fail "no such archive"; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked" || { fail "does not unpack"; exit 1; }
top="$unpacked/$name"
for file in KPXPicturePlugin.dll reference.md HOST.md INSTALL.md LICENSE CHANGELOG.md SHA256SUMS; do
  [ -s "$top/$file" ] || fail "holds no $name/$file"
done
if [ -f "$top/SHA256SUMS" ]; then
  listed=$(sed 's/^[0-9a-f]*  //' "$top/SHA256SUMS" | sort | tr '\n' ' ')
  present=$(cd "$top" && ls | { grep -v -x SHA256SUMS || true; } | sort | tr '\n' ' ')
  [ "$listed" = "$present" ] || fail "SHA256SUMS lists \"$listed\", the archive holds \"$present\""
  (cd "$top" && sha256sum --quiet -c SHA256SUMS) || fail "a sum in SHA256SUMS does not hold"
fi

dll="$top/KPXPicturePlugin.dll"
if [ -f "$dll" ]; then
  headers=$("$objdump" -p "$dll")
  exports=$(printf '%s\n' "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' |
    sort -u | tr '\n' ' ')
  [ "$exports" = "REALPluginMain " ] || fail "the DLL exports \"$exports\", not REALPluginMain alone"
  imports=$(printf '%s\n' "$headers" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
  others=$(printf '%s\n' $imports | { grep -v -x -E 'KERNEL32\.DLL|USER32\.DLL|GDI32\.DLL|ADVAPI32\.DLL|MSVCRT\.DLL' || true; })
  if [ -z "$imports" ] || [ -n "$others" ]; then
    fail "the DLL imports \"$imports\", not only KERNEL32, USER32, GDI32, ADVAPI32 and msvcrt"
  fi
  sections=$("$objdump" -h "$dll")
  if printf '%s\n' "$sections" | grep -q -E ' \.debug_'; then fail "the DLL still carries debugging sections"; fi
  if ! printf '%s\n' "$sections" | grep -q -E ' \.gnu_debuglink ' || ! grep -a -q 'KPXPicturePlugin\.dll\.debug' "$dll"; then
    fail "the DLL does not name its symbol file KPXPicturePlugin.dll.debug"
  fi
  if ! printf '%s\n' "$sections" | grep -q -E ' \.rsrc '; then fail "the DLL has no resources (no version resource)"; fi
fi

symbols="$dist/$name-symbols.zip"
if [ -f "$symbols" ]; then
  unzip -q -l "$symbols" KPXPicturePlugin.dll.debug >/dev/null || fail "$symbols holds no KPXPicturePlugin.dll.debug"
else
  fail "no symbol archive $symbols beside it"
fi
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "$dist/SHA256SUMS does not hold"

[ "$status" -eq 0 ] && echo "check-package: $zip: DLL, reference, install note and sums in place" >&2
exit "$status"
