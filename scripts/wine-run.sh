#!/bin/sh
# Runs a Windows program under Wine with the project's own prefix (inside the build tree).
# The prefix can be overridden with KPX_WINEPREFIX; the default lives next to this script's repo.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${KPX_WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
