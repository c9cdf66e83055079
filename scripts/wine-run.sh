#!/bin/sh
# Runs a Windows program under Wine with the project's own prefix (inside the build tree).
# The prefix can be overridden with KPX_WINEPREFIX; the default lives next to this script's repo.
#
# The project's test programs write their final status to $KPX_EXIT_FILE just before they end.
# Wine's own teardown of a process now and then dies of a signal after that point when many
# processes start at once; such a death comes after every result is final, so the status the
# program wrote stands, and the death is reported on stderr. A program that dies before writing
# its status fails as it should.
here=$(cd "$(dirname "$0")/.." && pwd)
# Wine turns the command line into UTF-16 by the locale's character set: under C or POSIX a file
# name outside ASCII reaches the program garbled. A locale that is not UTF-8 gives way to C.UTF-8
# (Windows' code pages stay as they are).
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *.UTF-8 | *.utf8 | *.UTF8 | *.utf-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
export WINEPREFIX="${KPX_WINEPREFIX:-$here/build/wineprefix}"
# The Wine to run ($KPX_WINE; scripts/wine-arm64-run.sh names the emulated arm64 one).
wine="${KPX_WINE:-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exitfile=$(mktemp "${TMPDIR:-/tmp}/kpx-exit.XXXXXX")
trap 'rm -f "$exitfile"' EXIT
export KPX_EXIT_FILE="Z:$exitfile"
status=0
if [ "${KPX_RETRY_UNSTARTED:-0}" = 1 ]; then
  # Under the test command: 64-bit Wine now and then fails to start a program at all when many
  # start at once ("ShellExecuteEx failed: Internal error", on standard output). Such a program
  # never ran, so it is started again (twice at most). Its output is passed on as it comes, and
  # kept to be read.
  outfile=$(mktemp "${TMPDIR:-/tmp}/kpx-out.XXXXXX")
  statusfile=$(mktemp "${TMPDIR:-/tmp}/kpx-status.XXXXXX")
  trap 'rm -f "$exitfile" "$outfile" "$statusfile"' EXIT
  for attempt in 1 2 3; do
    { "$wine" "$@"; echo $? >"$statusfile"; } | tee "$outfile"
    status=$(cat "$statusfile")
    [ "$status" -ne 0 ] && [ ! -s "$exitfile" ] && grep -q 'ShellExecuteEx failed: Internal error' "$outfile" || break
    echo "wine-run: Wine did not start $1 (attempt $attempt); starting it again" >&2
  done
else
  "$wine" "$@" || status=$?
fi
if [ "$status" -ge 128 ] && [ -s "$exitfile" ]; then
  written=$(cat "$exitfile")
  echo "wine-run: Wine died of signal $((status - 128)) after $1 had ended with status $written" >&2
  status=$written
fi
exit "$status"
