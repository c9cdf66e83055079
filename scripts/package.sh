#!/bin/sh
# Makes the release from the three builds' DLLs as built for shipping (their symbols stripped):
#   dist/KPXPicturePlugin-VERSION.xojo_plugin  the package that later hosts install: one top folder
#       KPXPicturePlugin-VERSION/ holding "Build Resources/Windows/KPXPicturePlugin.dll" (the
#       32-bit DLL), "Build Resources/Windows x86-64/KPXPicturePlugin.dll" (the 64-bit one) and
#       "Build Resources/Windows arm64/KPXPicturePlugin.dll" (the arm64 one), with a directory
#       entry for every folder and nothing else;
#   dist/KPXPicturePlugin-VERSION.zip  a folder KPXPicturePlugin-VERSION/ holding
#       32-bit/, 64-bit/ and arm64/KPXPicturePlugin.dll, the package above, the reference of every
#       declaration, HOST.md, the install note, LICENSE, CHANGELOG.md and SHA256SUMS over all of
#       them;
#   dist/KPXPicturePlugin-VERSION-symbols.zip  32-bit/, 64-bit/ and arm64/KPXPicturePlugin.dll.debug,
#       which a debugger finds through each DLL's .gnu_debuglink when put beside that DLL;
#   dist/SHA256SUMS over the three.
# VERSION is the version file at the root. Builds the DLLs first (into build/, build-x64/ and
# build-arm64/, or $KPX_BUILD_DIR, $KPX_BUILD64_DIR and $KPX_BUILDARM64_DIR, by default
# $KPX_BUILD_DIR-x64 and $KPX_BUILD_DIR-arm64); prints the zip's path.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
buildarm64="${KPX_BUILDARM64_DIR:-$build-arm64}"
dist="${KPX_DIST_DIR:-$here/dist}"
version=$(head -n 1 "$here/VERSION")
echo "$version" | grep -q -x -E '[0-9]+\.[0-9]+\.[0-9]+' ||
  { echo "package: VERSION holds \"$version\", not MAJOR.MINOR.PATCH" >&2; exit 1; }

# Each build: its tree, the package's folder for it (the names a host reads, case and all) and the
# zip's and the symbol archive's folder.
tree_of() { case "$1" in 32) echo "$build" ;; 64) echo "$build64" ;; *) echo "$buildarm64" ;; esac; }
folder_of() { case "$1" in 32) echo "Windows" ;; 64) echo "Windows x86-64" ;; *) echo "Windows arm64" ;; esac; }
part_of() { case "$1" in 32 | 64) echo "$1-bit" ;; *) echo "$1" ;; esac; }

"$here/scripts/setup.sh"
for arch in 32 64 arm64; do
  tree=$(tree_of "$arch")
  [ -f "$tree/CMakeCache.txt" ] ||
    KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64" KPX_BUILDARM64_DIR="$buildarm64" \
      "$here/scripts/build.sh" --arch "$arch" --configure
  "$here/scripts/build-targets.sh" "$(part_of "$arch")" "$tree" --target KPXPicturePlugin -j "$(nproc)" >&2
  for file in "$tree/bin/ship/KPXPicturePlugin.dll" "$tree/bin/ship/KPXPicturePlugin.dll.debug"; do
    [ -f "$file" ] || { echo "package: the $(part_of "$arch") build made no $file" >&2; exit 1; }
  done
done

name="KPXPicturePlugin-$version"
stage="$build/package"
rm -rf "$stage"
mkdir -p "$dist"
for arch in 32 64 arm64; do
  ship="$(tree_of "$arch")/bin/ship"
  folder=$(folder_of "$arch") part=$(part_of "$arch")
  mkdir -p "$stage/plugin/$name/Build Resources/$folder" "$stage/$name/$part" "$stage/symbols/$part"
  cp "$ship/KPXPicturePlugin.dll" "$stage/plugin/$name/Build Resources/$folder/"
  cp "$ship/KPXPicturePlugin.dll" "$stage/$name/$part/"
  cp "$ship/KPXPicturePlugin.dll.debug" "$stage/symbols/$part/"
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
(cd "$stage/symbols" && zip -q -r -X "$symbols" 32-bit 64-bit arm64)
(cd "$dist" && sha256sum -- "$name.xojo_plugin" "$name.zip" "$name-symbols.zip" >SHA256SUMS)
echo "$zip"
