#!/bin/sh
# Applies .clang-format in place to the files named, or to every tracked C and C++ source.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
clang_format=$(command -v clang-format-14 || command -v clang-format)
if [ "$#" -gt 0 ]; then
  exec "$clang_format" -i "$@"
fi
cd "$here"
git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 "$clang_format" -i
