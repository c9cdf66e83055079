#!/bin/sh
# Builds a configured tree, showing one line per target as it is finished, "LABEL: [ 42%] Built
# target NAME" (make's own line; ninja's linking lines stand in for it), and the compilers'
# messages, which go to stderr as they are; the lines per source are left out. Exits as the build
# does.
#   scripts/build-targets.sh LABEL TREE [cmake --build arguments...]
set -eu
label=$1 tree=$2
shift 2
rc=$(mktemp)
trap 'rm -f "$rc"' EXIT
# A pipe loses the build's status, so it is kept in a file; sed -u passes each line on at once.
{
  status=0
  cmake --build "$tree" "$@" || status=$?
  echo "$status" >"$rc"
} | sed -u -n -E "s/^(\[ *[0-9]+%\] Built target .*|\[[0-9]+\/[0-9]+\] Linking .*)$/$label: \1/p"
exit "$(cat "$rc")"
