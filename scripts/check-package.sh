#!/bin/sh
# Checks the release that scripts/package.sh made, from the zip named (default
# dist/KPXPicturePlugin-VERSION.zip) and what lies beside it:
# - the zip: its folder holds 32-bit/, 64-bit/ and arm64/KPXPicturePlugin.dll, the package, the reference,
#   HOST.md, the install note, LICENSE, CHANGELOG.md and SHA256SUMS, which lists every other file
#   and whose sums hold;
# - KPXPicturePlugin-VERSION.xojo_plugin: exactly the members a later host reads (one top folder
#   named as the file, "Build Resources/Windows/", "Build Resources/Windows x86-64/" and
#   "Build Resources/Windows arm64/" with one KPXPicturePlugin.dll each, an entry for every folder,
#   an empty Version.info at the root allowed),
#   each stored or deflated, its DLLs those of the zip and the package in the zip this one;
# - each DLL: a DLL of its machine (i386 in Windows/ and 32-bit/, AMD64 in Windows x86-64/ and
#   64-bit/, ARM64 (0xAA64) in Windows arm64/ and arm64/, read from its PE header), exporting only
#   REALPluginMain, importing only KERNEL32,
#   USER32, GDI32, ADVAPI32 and msvcrt and not FlsAlloc (see below), with no debugging sections, a
#   version resource, and a debug
#   link to KPXPicturePlugin.dll.debug whose checksum is that of the symbol file of its build;
# - the symbol archive: 32-bit/, 64-bit/ and arm64/KPXPicturePlugin.dll.debug; dist/SHA256SUMS over the
#   package, the zip and the symbol archive, which hold.
# Prints every failure and exits non-zero on any.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$here/VERSION")
name="KPXPicturePlugin-$version"
zip="${1:-${KPX_DIST_DIR:-$here/dist}/$name.zip}"
dist=$(dirname "$zip")
plugin="$dist/$name.xojo_plugin"
symbols="$dist/$name-symbols.zip"
status=0
fail() {
  echo "check-package: $*" >&2
  status=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The little-endian unsigned number of $3 bytes at offset $2 of file $1 (empty past its end).
number() {
  od -An -v -tu1 -j "$2" -N "$3" "$1" | awk '{ for (i = 1; i <= NF; ++i) b[n++] = $i }
    END { if (n == '"$3"') { v = 0; for (i = n - 1; i >= 0; --i) v = v * 256 + b[i]; print v } }'
}

# The bytes of a section as objdump -s dumps it, in hex.
hex_of_dump() { awk '/^ [0-9a-f]+ / { s = substr($0, length($1) + 3, 35); gsub(/ /, "", s); printf "%s", s }'; }

# Each build's folder in the zip and the symbol archive, and in the package.
part_of() { case "$1" in 32 | 64) echo "$1-bit" ;; *) echo "$1" ;; esac; }
folder_of() { case "$1" in 32) echo "Windows" ;; 64) echo "Windows x86-64" ;; *) echo "Windows arm64" ;; esac; }

# check_dll FILE ARCH SYMBOLS: FILE is the shipped DLL of the build ARCH (32, 64 or arm64), and
# SYMBOLS (when it exists) its symbol file. The arm64 DLL is read with LLVM's objdump, whose
# listing of exports differs from GNU's.
check_dll() {
  dll_file=$1 dll_arch=$2 dll_debug=$3
  label="$dll_file (the $(part_of "$dll_arch") DLL)"
  # The PE header: "PE\0\0" at the offset the DOS header gives at 60, then the machine, and the
  # characteristics at 22 (0x2000 marks a DLL); the optional header's magic at 24 (PE32, PE32+).
  pe=$(number "$dll_file" 60 4)
  if [ -z "$pe" ] || [ "$(number "$dll_file" "$pe" 4)" != 17744 ]; then
    fail "$label: not a PE file"
    return
  fi
  machine=$(number "$dll_file" $((pe + 4)) 2)
  magic=$(number "$dll_file" $((pe + 24)) 2)
  case "$dll_arch" in
    32) want_machine=332 want_magic=267 machine_name=i386 objdump=i686-w64-mingw32-objdump ;;
    64) want_machine=34404 want_magic=523 machine_name=AMD64 objdump=x86_64-w64-mingw32-objdump ;;
    *) want_machine=43620 want_magic=523 machine_name=ARM64 objdump=llvm-objdump-14 ;;
  esac
  if [ "$machine" != "$want_machine" ] || [ "$magic" != "$want_magic" ]; then
    fail "$label: machine $(printf '0x%04x' "$machine"), optional header $(printf '0x%03x' "$magic"), not $machine_name"
    return
  fi
  [ $(($(number "$dll_file" $((pe + 22)) 2) & 8192)) -ne 0 ] || fail "$label: an executable, not a DLL"
  headers=$("$objdump" -p "$dll_file")
  if [ "$dll_arch" = arm64 ]; then
    exports=$(printf '%s\n' "$headers" | sed -n '/^Export Table:/,/^$/s/^ *[0-9][0-9]* *0x[0-9a-f]* *//p' |
      sort -u | tr '\n' ' ')
  else
    exports=$(printf '%s\n' "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' |
      sort -u | tr '\n' ' ')
  fi
  [ "$exports" = "REALPluginMain " ] || fail "$label: exports \"$exports\", not REALPluginMain alone"
  imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
  others=$(printf '%s\n' $imports | { grep -v -x -E 'KERNEL32\.DLL|USER32\.DLL|GDI32\.DLL|ADVAPI32\.DLL|MSVCRT\.DLL' || true; })
  if [ -z "$imports" ] || [ -n "$others" ]; then
    fail "$label: imports \"$imports\", not only KERNEL32, USER32, GDI32, ADVAPI32 and msvcrt"
  fi
  # A C++ runtime that has thrown once registers its exception storage's destructor with FlsAlloc
  # (Zig's libc++abi does), and Windows runs that destructor at the process's exit, after the host
  # has unloaded the DLL: on code that is no longer there. A DLL that never throws links none of it.
  if printf '%s\n' "$headers" | grep -q -E '[[:space:]]FlsAlloc$'; then
    fail "$label: imports FlsAlloc: a fiber-local destructor that would outlive the DLL"
  fi
  sections=$("$objdump" -h "$dll_file")
  if printf '%s\n' "$sections" | grep -q -E ' \.debug_'; then fail "$label: still carries debugging sections"; fi
  if ! printf '%s\n' "$sections" | grep -q -E ' \.rsrc '; then fail "$label: has no resources (no version resource)"; fi
  # .gnu_debuglink: the symbol file's name, NUL-padded to four bytes, then its CRC-32, which
  # gzip writes at the end of its output.
  link=$("$objdump" -s -j .gnu_debuglink "$dll_file" 2>/dev/null | hex_of_dump)
  name_hex=$(printf 'KPXPicturePlugin.dll.debug' | od -An -v -tx1 | tr -d ' \n')0000
  case "$link" in
    "$name_hex"????????)
      if [ -f "$dll_debug" ] && [ "${link#"$name_hex"}" != "$(gzip -c -n "$dll_debug" | tail -c 8 | head -c 4 | od -An -v -tx1 | tr -d ' \n')" ]; then
        fail "$label: the symbol archive's $(part_of "$dll_arch")/KPXPicturePlugin.dll.debug is not the symbol file it was built with"
      fi
      ;;
    *) fail "$label: does not name its symbol file KPXPicturePlugin.dll.debug" ;;
  esac
}

# The zip.
unpacked="$work/zip"
if [ ! -f "$zip" ]; then
  fail "$zip: no such archive"
elif ! unzip -q "$zip" -d "$unpacked"; then
  fail "$zip: does not unpack"
fi
top="$unpacked/$name"
if [ -d "$unpacked" ]; then
  others=$(cd "$unpacked" && ls -A | { grep -v -x -F "$name" || true; } | tr '\n' ' ')
  [ -z "$others" ] || fail "$zip: holds \"$others\" beside its folder $name/"
  for file in 32-bit/KPXPicturePlugin.dll 64-bit/KPXPicturePlugin.dll arm64/KPXPicturePlugin.dll \
    "$name.xojo_plugin" reference.md HOST.md \
    INSTALL.md LICENSE CHANGELOG.md SHA256SUMS; do
    [ -s "$top/$file" ] || fail "$zip: holds no $name/$file"
  done
  if [ -f "$top/SHA256SUMS" ]; then
    listed=$(sed 's/^[0-9a-f]*  //' "$top/SHA256SUMS" | LC_ALL=C sort | tr '\n' '|')
    present=$(cd "$top" && find . -type f ! -path ./SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | tr '\n' '|')
    [ "$listed" = "$present" ] || fail "$zip: SHA256SUMS lists \"$listed\", the folder holds \"$present\""
    (cd "$top" && sha256sum --quiet -c SHA256SUMS) || fail "$zip: a sum in SHA256SUMS does not hold"
  fi
  [ ! -f "$top/$name.xojo_plugin" ] || [ ! -f "$plugin" ] || cmp -s "$top/$name.xojo_plugin" "$plugin" ||
    fail "$zip: its $name.xojo_plugin is not $plugin"
fi

# The symbol archive, unpacked first so that each DLL's debug link can be checked against it.
debug="$work/symbols"
if [ ! -f "$symbols" ]; then
  fail "no symbol archive $symbols beside $zip"
elif ! unzip -q "$symbols" -d "$debug"; then
  fail "$symbols: does not unpack"
else
  members=$(zipinfo -1 "$symbols" | LC_ALL=C sort | tr '\n' '|')
  want="32-bit/|32-bit/KPXPicturePlugin.dll.debug|64-bit/|64-bit/KPXPicturePlugin.dll.debug|arm64/|arm64/KPXPicturePlugin.dll.debug|"
  [ "$members" = "$want" ] || fail "$symbols: holds \"$members\", not \"$want\""
fi

for arch in 32 64 arm64; do
  part=$(part_of "$arch")
  [ ! -f "$top/$part/KPXPicturePlugin.dll" ] ||
    check_dll "$top/$part/KPXPicturePlugin.dll" "$arch" "$debug/$part/KPXPicturePlugin.dll.debug"
done

# The package: the members by their exact names, folders as explicit entries, nothing else but an
# empty Version.info; then its DLLs.
if [ ! -f "$plugin" ]; then
  fail "no package $plugin beside $zip"
else
  # zipinfo's short listing: permissions, version, system, size, type, method, date, time, name.
  listing=$(zipinfo -s "$plugin" 2>/dev/null | sed -n -E \
    's/^[-dl][-rwxsStT]{9} +[0-9.]+ +[a-z]+ +([0-9]+) +[a-zA-Z-]+ +([a-zA-Z0-9]+) +[0-9]+-[A-Za-z]+-[0-9]+ +[0-9:]+ (.*)$/\2 \1 \3/p')
  if [ -z "$listing" ]; then
    fail "$plugin: not a zip archive, or an empty one"
  else
    members=$(printf '%s\n' "$listing" | cut -d ' ' -f 3- | { grep -v -x 'Version.info' || true; } |
      LC_ALL=C sort | tr '\n' '|')
    want="$name/|$name/Build Resources/|$name/Build Resources/Windows arm64/|\
$name/Build Resources/Windows arm64/KPXPicturePlugin.dll|$name/Build Resources/Windows x86-64/|\
$name/Build Resources/Windows x86-64/KPXPicturePlugin.dll|$name/Build Resources/Windows/|\
$name/Build Resources/Windows/KPXPicturePlugin.dll|"
    [ "$members" = "$want" ] || fail "$plugin: holds \"$members\", not \"$want\""
    printf '%s\n' "$listing" | while read -r method size member; do
      case "$method" in
        stor | def?) ;;
        *) echo "check-package: $plugin: $member is compressed by \"$method\", neither stored nor deflated" ;;
      esac
      if [ "$member" = Version.info ] && [ "$size" != 0 ]; then
        echo "check-package: $plugin: Version.info is not empty"
      fi
    done | grep . >&2 && status=1
  fi
  inside="$work/plugin"
  if ! unzip -q "$plugin" -d "$inside"; then
    fail "$plugin: does not unpack"
  else
    for arch in 32 64 arm64; do
      folder=$(folder_of "$arch") part=$(part_of "$arch")
      dll="$inside/$name/Build Resources/$folder/KPXPicturePlugin.dll"
      [ -f "$dll" ] || continue
      if [ -f "$top/$part/KPXPicturePlugin.dll" ]; then
        cmp -s "$dll" "$top/$part/KPXPicturePlugin.dll" ||
          fail "$plugin: its $folder DLL is not the zip's $part/KPXPicturePlugin.dll"
      else
        check_dll "$dll" "$arch" "$debug/$part/KPXPicturePlugin.dll.debug"
      fi
    done
  fi
fi

if [ ! -f "$dist/SHA256SUMS" ]; then
  fail "no $dist/SHA256SUMS"
else
  listed=$(sed 's/^[0-9a-f]*  //' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' '|')
  want=$(printf '%s\n' "$name-symbols.zip" "$name.xojo_plugin" "$name.zip" | LC_ALL=C sort | tr '\n' '|')
  [ "$listed" = "$want" ] || fail "$dist/SHA256SUMS lists \"$listed\", not \"$want\""
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "$dist/SHA256SUMS does not hold"
fi

[ "$status" -eq 0 ] &&
  echo "check-package: $zip, $plugin: the three DLLs, the package's layout, the documents and the sums in place" >&2
exit "$status"
