#!/bin/sh
# Configures and builds everything for 32-bit Windows into build/ (or $KPX_BUILD_DIR).
# With --configure it only configures (compile_commands.json is all scripts/lint.sh needs).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-i686-mingw.cmake" \
  -DKPX_WARNINGS_AS_ERRORS="${KPX_WARNINGS_AS_ERRORS:-ON}" >/dev/null
if [ "${1:-}" = "--configure" ]; then exit 0; fi
cmake --build "$build" -j "$(nproc)"
