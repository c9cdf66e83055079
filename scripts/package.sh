#!/bin/sh
# Makes the release: dist/KPXPicturePlugin-VERSION.zip, holding the DLL built for shipping (its
# symbols stripped), the reference of every declaration, the install note, LICENSE, CHANGELOG.md
# and SHA256SUMS over them; beside it dist/KPXPicturePlugin-VERSION-symbols.zip, holding the
# DLL's symbols (KPXPicturePlugin.dll.debug, which a debugger finds through the DLL's
# .gnu_debuglink), and dist/SHA256SUMS over the two archives. VERSION is the version file at the
# root. Builds the DLL first (into build/ or $KPX_BUILD_DIR); prints the archive's path.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
dist="${KPX_DIST_DIR:-$here/dist}"
version=$(head -n 1 "$here/VERSION")
echo "$version" | grep -q -x -E '[0-9]+\.[0-9]+\.[0-9]+' ||
  { echo "package: VERSION holds \"$version\", not MAJOR.MINOR.PATCH" >&2; exit 1; }

"$here/scripts/setup.sh"
[ -f "$build/CMakeCache.txt" ] || KPX_BUILD_DIR="$build" "$here/scripts/build.sh" --configure
cmake --build "$build" --target KPXPicturePlugin -j "$(nproc)" >/dev/null
ship="$build/bin/ship"
for file in "$ship/KPXPicturePlugin.dll" "$ship/KPXPicturePlugin.dll.debug"; do
  [ -f "$file" ] || { echo "package: the build made no $file" >&2; exit 1; }
done

name="KPXPicturePlugin-$version"
stage="$build/package"
rm -rf "$stage"
mkdir -p "$stage/$name" "$stage/symbols" "$dist"
cp "$ship/KPXPicturePlugin.dll" "$here/LICENSE" "$here/CHANGELOG.md" "$here/docs/INSTALL.md" \
  "$here/docs/reference.md" "$here/docs/HOST.md" "$stage/$name/"
cp "$ship/KPXPicturePlugin.dll.debug" "$stage/symbols/"
(cd "$stage/$name" && sha256sum -- * >SHA256SUMS)

zip="$dist/$name.zip"
symbols="$dist/$name-symbols.zip"
rm -f "$zip" "$symbols"
(cd "$stage" && zip -q -r -X "$zip" "$name")
(cd "$stage/symbols" && zip -q -X "$symbols" KPXPicturePlugin.dll.debug)
(cd "$dist" && sha256sum -- "$name.zip" "$name-symbols.zip" >SHA256SUMS)
echo "$zip"
