#!/bin/sh
# Makes the release from both builds' DLLs as built for shipping (their symbols stripped):
#   dist/KPXPicturePlugin-VERSION.xojo_plugin  the package that later hosts install: one top folder
#       KPXPicturePlugin-VERSION/ holding "Build Resources/Windows/KPXPicturePlugin.dll" (the
#       32-bit DLL) and "Build Resources/Windows x86-64/KPXPicturePlugin.dll" (the 64-bit one),
#       with a directory entry for every folder and nothing else;
#   dist/KPXPicturePlugin-VERSION.zip  a folder KPXPicturePlugin-VERSION/ holding
#       32-bit/KPXPicturePlugin.dll, 64-bit/KPXPicturePlugin.dll, the package above, the reference
#       of every declaration, HOST.md, the install note, LICENSE, CHANGELOG.md and SHA256SUMS over
#       all of them;
#   dist/KPXPicturePlugin-VERSION-symbols.zip  32-bit/ and 64-bit/KPXPicturePlugin.dll.debug, which
#       a debugger finds through each DLL's .gnu_debuglink when put beside that DLL;
#   dist/SHA256SUMS over the three.
# VERSION is the version file at the root. Builds both DLLs first (into build/ and build-x64/, or
# $KPX_BUILD_DIR and $KPX_BUILD64_DIR, default $KPX_BUILD_DIR-x64); prints the zip's path.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
dist="${KPX_DIST_DIR:-$here/dist}"
version=$(head -n 1 "$here/VERSION")
echo "$version" | grep -q -x -E '[0-9]+\.[0-9]+\.[0-9]+' ||
  { echo "package: VERSION holds \"$version\", not MAJOR.MINOR.PATCH" >&2; exit 1; }

"$here/scripts/setup.sh"
for arch in 32 64; do
  tree=$([ "$arch" = 32 ] && echo "$build" || echo "$build64")
  [ -f "$tree/CMakeCache.txt" ] ||
    KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64" "$here/scripts/build.sh" --arch "$arch" --configure
  "$here/scripts/build-targets.sh" "$arch-bit" "$tree" --target KPXPicturePlugin -j "$(nproc)" >&2
  for file in "$tree/bin/ship/KPXPicturePlugin.dll" "$tree/bin/ship/KPXPicturePlugin.dll.debug"; do
    [ -f "$file" ] || { echo "package: the $arch-bit build made no $file" >&2; exit 1; }
  done
done

name="KPXPicturePlugin-$version"
stage="$build/package"
rm -rf "$stage"
mkdir -p "$stage/plugin/$name/Build Resources/Windows" "$stage/plugin/$name/Build Resources/Windows x86-64" \
  "$stage/$name/32-bit" "$stage/$name/64-bit" "$stage/symbols/32-bit" "$stage/symbols/64-bit" "$dist"
for arch in 32 64; do
  ship=$([ "$arch" = 32 ] && echo "$build" || echo "$build64")/bin/ship
  folder=$([ "$arch" = 32 ] && echo "Windows" || echo "Windows x86-64")
  cp "$ship/KPXPicturePlugin.dll" "$stage/plugin/$name/Build Resources/$folder/"
  cp "$ship/KPXPicturePlugin.dll" "$stage/$name/$arch-bit/"
  cp "$ship/KPXPicturePlugin.dll.debug" "$stage/symbols/$arch-bit/"
done

plugin="$dist/$name.xojo_plugin"
zip="$dist/$name.zip"
symbols="$dist/$name-symbols.zip"
rm -f "$plugin" "$zip" "$symbols"
# zip -r writes an entry for every folder, before what it holds; the DLLs are deflated.
(cd "$stage/plugin" && zip -q -r -X "$plugin" "$name")
cp "$plugin" "$here/LICENSE" "$here/CHANGELOG.md" "$here/docs/INSTALL.md" "$here/docs/reference.md" \
  "$here/docs/HOST.md" "$stage/$name/"
(cd "$stage/$name" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  while IFS= read -r file; do sha256sum -- "$file"; done >SHA256SUMS)
(cd "$stage" && zip -q -r -X "$zip" "$name")
(cd "$stage/symbols" && zip -q -r -X "$symbols" 32-bit 64-bit)
(cd "$dist" && sha256sum -- "$name.xojo_plugin" "$name.zip" "$name-symbols.zip" >SHA256SUMS)
echo "$zip"
