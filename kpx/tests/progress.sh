#!/bin/sh
# kpx's progress line on standard error: shown when standard error is a terminal (a pseudo-terminal
# from script(1)) once the command has run past the threshold, never on a pipe or a file, never
# for a command done within it. KPX_PROGRESS_AFTER_MS lowers the threshold from a second to 0, so
# that a small picture's command shows every phase.
#   kpx/tests/progress.sh BUILD_DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "$build/kpx-progress.XXXXXX")
trap 'rm -rf "$work"' EXIT
kpx="$here/bin/kpx"
export KPX_BUILD_DIR="$build"
(cd "$work" && "$kpx" testcard card.bmp >/dev/null)

# On a terminal: the output of script(1) holds both streams. Elsewhere: standard error alone.
on_terminal() { (cd "$work" && script -qec "$1" /dev/null </dev/null) | tr '\r' '\n'; }
on_pipe() { (cd "$work" && sh -c "$1" 2>&1 >/dev/null </dev/null); }

status=0
# where | threshold | command | what standard error must hold ("" for nothing of the progress line)
while IFS='|' read -r where after command expected; do
  [ -n "$where" ] || continue
  line="KPX_PROGRESS_AFTER_MS=$after '$kpx' $command"
  if [ "$where" = terminal ]; then got=$(on_terminal "$line"); else got=$(on_pipe "$line"); fi
  if [ -n "$expected" ]; then
    for phase in $expected; do
      printf '%s\n' "$got" | grep -q -F -- "$(echo "$phase" | tr '_' ' ')" ||
        { echo "progress: $where, $command: no \"$phase\" in: $got"; status=1; }
    done
  elif printf '%s\n' "$got" | grep -q 'kpx [a-z0-9-]*: .*([0-9]* s)'; then
    echo "progress: $where, $command: a progress line where none belongs: $got"
    status=1
  fi
done <<'CASES'
terminal|0|rotate 30 card.bmp turned.png|kpx_rotate:_reading_card.bmp the_plug-in's_Rotate kpx_rotate:_writing_turned.png
terminal|0|hmirror card.bmp mirrored.bmp|kpx_hmirror:_the_plug-in's_HMirror kpx_hmirror:_writing_mirrored.bmp

terminal|1000|rotate 30 card.bmp late.png|
pipe|0|rotate 30 card.bmp piped.png|
CASES
[ $status -ne 0 ] || echo "progress: shown on a terminal past the threshold only"
exit $status
