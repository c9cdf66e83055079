#!/bin/sh
# scripts/check-package.sh against broken releases: from the good release beside the zip named
# (what scripts/package.sh made), each case below rebuilds the package, the zip, the symbol
# archive and the sums with one thing wrong, and the check must fail on it, saying what; the
# good release, and one with the optional empty Version.info, must pass.
#
#   tests/package/broken_packages.sh dist/KPXPicturePlugin-VERSION.zip
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
good=${1:?usage: broken_packages.sh ZIP}
version=$(head -n 1 "$here/VERSION")
name="KPXPicturePlugin-$version"
dist=$(cd "$(dirname "$good")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The good release, unpacked once: the package's tree, the zip's and the symbols'.
stage="$work/stage"
mkdir -p "$stage/plugin" "$stage/zip" "$stage/symbols"
unzip -q "$dist/$name.xojo_plugin" -d "$stage/plugin"
unzip -q "$dist/$name.zip" -d "$stage/zip"
unzip -q "$dist/$name-symbols.zip" -d "$stage/symbols"
win32="plugin/$name/Build Resources/Windows"
win64="plugin/$name/Build Resources/Windows x86-64"
winarm64="plugin/$name/Build Resources/Windows arm64"
folder="zip/$name"

# In a case's folder: the archives and sums made from its trees as scripts/package.sh makes them;
# seal's arguments replace zip's options for the package ("-r -X").
seal() {
  mkdir -p dist
  rm -f dist/*
  plugin_options=${*:--r -X}
  # shellcheck disable=SC2086
  (cd plugin && zip -q $plugin_options "../dist/$name.xojo_plugin" $(ls -A))
  cp "dist/$name.xojo_plugin" "$folder/"
  (cd "$folder" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
    while IFS= read -r file; do sha256sum -- "$file"; done >SHA256SUMS)
  (cd zip && zip -q -r -X "../dist/$name.zip" "$name")
  (cd symbols && zip -q -r -X "../dist/$name-symbols.zip" $(ls -A))
  (cd dist && sha256sum -- "$name.xojo_plugin" "$name.zip" "$name-symbols.zip" >SHA256SUMS)
}

# A small 64-bit DLL built from C source given on standard input, into file $1.
small_dll() {
  cat >"$work/small.c"
  x86_64-w64-mingw32-gcc -shared -O2 -s -o "$1" "$work/small.c" "$2"
}

# The same for arm64, with Zig's clang (cmake/zig-aarch64.sh).
# A third argument c++ builds C++.
small_arm64_dll() {
  source="$work/small.$([ "${3:-cc}" = c++ ] && echo cpp || echo c)"
  cat >"$source"
  rm -f "$1"  # a build that fails leaves no DLL, and the case then fails as it should not
  # shellcheck disable=SC2086
  "$here/cmake/zig-aarch64.sh" "${3:-cc}" -shared -O2 -s -o "$1" "$source" $2 2>/dev/null
}

# name @ what the check must say (a part of its message, or "pass") @ what is wrong (shell, run in
# the case's folder, before or around seal)
cases=$(cat <<EOF
the good release @ pass @ seal
an empty Version.info at the top @ pass @ : >"plugin/Version.info"; seal
a Version.info that is not empty @ Version.info is not empty @ echo 1 >"plugin/Version.info"; seal
a file beside the top folder @ ReadMe.txt|", not @ : >"plugin/ReadMe.txt"; seal
the top folder not named as the file @ holds "KPXPicturePlugin/ @ mv "plugin/$name" plugin/KPXPicturePlugin; seal
a folder name in another case @ Build Resources/windows x86-64/ @ mv "$win64" "plugin/$name/Build Resources/windows x86-64"; seal
the arm64 folder's name in capitals @ Build Resources/Windows ARM64/ @ mv "$winarm64" "plugin/$name/Build Resources/Windows ARM64"; seal
no directory entries @ holds "$name/Build Resources/Windows arm64/KPXPicturePlugin.dll|$name/Build Resources/Windows x86-64/KPXPicturePlugin.dll|$name/Build Resources/Windows/KPXPicturePlugin.dll|", not @ seal -r -X -D
a DLL compressed by bzip2 @ neither stored nor deflated @ seal -r -X -Z bzip2
the two DLLs swapped in the package @ its Windows DLL is not the zip's 32-bit @ t=\$(mktemp); mv "$win32/KPXPicturePlugin.dll" "\$t"; mv "$win64/KPXPicturePlugin.dll" "$win32/"; mv "\$t" "$win64/KPXPicturePlugin.dll"; seal
the two DLLs swapped everywhere @ machine 0x8664, optional header 0x20b, not i386 @ t=\$(mktemp); mv "$win32/KPXPicturePlugin.dll" "\$t"; mv "$win64/KPXPicturePlugin.dll" "$win32/"; mv "\$t" "$win64/KPXPicturePlugin.dll"; cp "$win32/KPXPicturePlugin.dll" "$folder/32-bit/"; cp "$win64/KPXPicturePlugin.dll" "$folder/64-bit/"; seal
the 64-bit DLL in the arm64 folders @ machine 0x8664, optional header 0x20b, not ARM64 @ cp "$win64/KPXPicturePlugin.dll" "$winarm64/"; cp "$win64/KPXPicturePlugin.dll" "$folder/arm64/"; seal
the arm64 DLL in the 64-bit folders @ machine 0xaa64, optional header 0x20b, not AMD64 @ cp "$winarm64/KPXPicturePlugin.dll" "$win64/"; cp "$winarm64/KPXPicturePlugin.dll" "$folder/64-bit/"; seal
no arm64 DLL @ holds no $name/arm64/KPXPicturePlugin.dll @ rm "$winarm64/KPXPicturePlugin.dll" "$folder/arm64/KPXPicturePlugin.dll"; seal
an arm64 DLL with its debugging sections @ arm64 DLL): still carries debugging sections @ echo x >"$work/x"; llvm-objcopy-14 --add-section .debug_info="$work/x" "$folder/arm64/KPXPicturePlugin.dll"; cp "$folder/arm64/KPXPicturePlugin.dll" "$winarm64/"; seal
an arm64 DLL that throws @ arm64 DLL): imports FlsAlloc @ printf '#include <stdexcept>\nextern "C" __declspec(dllexport) void REALPluginMain(void* r) { try { if (!r) throw std::runtime_error("none"); } catch (...) {} }\n' | small_arm64_dll "$winarm64/KPXPicturePlugin.dll" "" c++; cp "$winarm64/KPXPicturePlugin.dll" "$folder/arm64/"; seal
an arm64 DLL with a second export @ arm64 DLL): exports "Other REALPluginMain " @ printf '__declspec(dllexport) void REALPluginMain(void* r) { (void)r; }\n__declspec(dllexport) void Other(void) {}\n' | small_arm64_dll "$winarm64/KPXPicturePlugin.dll" -lkernel32; cp "$winarm64/KPXPicturePlugin.dll" "$folder/arm64/"; seal
no 64-bit DLL @ holds no $name/64-bit/KPXPicturePlugin.dll @ rm "$win64/KPXPicturePlugin.dll" "$folder/64-bit/KPXPicturePlugin.dll"; seal
a file that is not a DLL @ not a PE file @ echo MZ >"$win64/KPXPicturePlugin.dll"; cp "$win64/KPXPicturePlugin.dll" "$folder/64-bit/"; seal
a DLL with its debugging sections @ 64-bit DLL): still carries debugging sections @ echo x >"$work/x"; x86_64-w64-mingw32-objcopy --add-section .debug_info="$work/x" "$folder/64-bit/KPXPicturePlugin.dll"; cp "$folder/64-bit/KPXPicturePlugin.dll" "$win64/"; seal
a DLL with a second export @ exports "Other REALPluginMain " @ printf '__declspec(dllexport) void REALPluginMain(void* r) { (void)r; }\n__declspec(dllexport) void Other(void) {}\n' | small_dll "$win64/KPXPicturePlugin.dll" -lkernel32; cp "$win64/KPXPicturePlugin.dll" "$folder/64-bit/"; seal
a DLL importing another system DLL @ not only KERNEL32, USER32, GDI32, ADVAPI32 and msvcrt @ printf '#include <windows.h>\n#include <shellapi.h>\n__declspec(dllexport) void REALPluginMain(void* r) { DragFinish((HDROP)r); }\n' | small_dll "$win64/KPXPicturePlugin.dll" -lshell32; cp "$win64/KPXPicturePlugin.dll" "$folder/64-bit/"; seal
the symbol files swapped @ 32-bit/KPXPicturePlugin.dll.debug is not the symbol file it was built with @ t=\$(mktemp); mv symbols/32-bit/KPXPicturePlugin.dll.debug "\$t"; mv symbols/64-bit/KPXPicturePlugin.dll.debug symbols/32-bit/; mv "\$t" symbols/64-bit/KPXPicturePlugin.dll.debug; seal
a symbol file missing @ holds "32-bit/|32-bit/KPXPicturePlugin.dll.debug|64-bit/|arm64/|arm64/KPXPicturePlugin.dll.debug|", not @ rm symbols/64-bit/KPXPicturePlugin.dll.debug; seal
a sum in the zip's SHA256SUMS wrong @ a sum in SHA256SUMS does not hold @ seal; (cd zip && sed -i '1{s/^0/1/;t;s/^./0/}' "$name/SHA256SUMS" && rm "../dist/$name.zip" && zip -q -r -X "../dist/$name.zip" "$name"); (cd dist && sha256sum -- "$name.xojo_plugin" "$name.zip" "$name-symbols.zip" >SHA256SUMS)
a file the zip's SHA256SUMS leaves out @ SHA256SUMS lists @ : >"$folder/NOTES"; seal; (cd zip && sed -i '/NOTES/d' "$name/SHA256SUMS" && rm "../dist/$name.zip" && zip -q -r -X "../dist/$name.zip" "$name"); (cd dist && sha256sum -- "$name.xojo_plugin" "$name.zip" "$name-symbols.zip" >SHA256SUMS)
a package other than the zip's @ its $name.xojo_plugin is not @ seal; find plugin -exec touch -d 2001-02-03 {} +; rm "dist/$name.xojo_plugin"; (cd plugin && zip -q -r -X "../dist/$name.xojo_plugin" "$name"); (cd dist && sha256sum -- "$name.xojo_plugin" "$name.zip" "$name-symbols.zip" >SHA256SUMS)
no package beside the zip @ no package @ seal; rm "dist/$name.xojo_plugin"
dist/SHA256SUMS not holding @ SHA256SUMS does not hold @ seal; echo x >>"dist/$name-symbols.zip"
EOF
)

status=0
count=0
printf '%s\n' "$cases" | {
  while IFS='@' read -r label expect commands; do
    label=$(echo "$label" | sed 's/ *$//') expect=$(echo "$expect" | sed 's/^ *//;s/ *$//')
    count=$((count + 1))
    dir="$work/case$count"
    cp -a "$stage" "$dir"
    # shellcheck disable=SC2016
    if ! (cd "$dir" && eval "$commands") >"$dir.setup" 2>&1; then
      echo "broken_packages: $label: the case could not be made: $(cat "$dir.setup")" >&2
      status=1
      continue
    fi
    result=0
    "$here/scripts/check-package.sh" "$dir/dist/$name.zip" >"$dir.out" 2>&1 || result=$?
    if [ "$expect" = pass ]; then
      [ "$result" -eq 0 ] || { echo "broken_packages: $label: should pass, but: $(cat "$dir.out")" >&2; status=1; }
    elif [ "$result" -eq 0 ]; then
      echo "broken_packages: $label: passed the check" >&2
      status=1
    elif ! grep -q -F -- "$expect" "$dir.out"; then
      echo "broken_packages: $label: failed, but not with \"$expect\": $(cat "$dir.out")" >&2
      status=1
    fi
  done
  [ "$status" -eq 0 ] && echo "broken_packages: the check passes the good releases and fails all $((count - 2)) broken ones" >&2
  exit "$status"
}
