#!/bin/sh
# Installs what is missing, checks the sources (scripts/lint.sh: format, clang-tidy, cppcheck,
# folder rules), builds, makes the release and checks it (scripts/package.sh, then
# scripts/check-package.sh: the package's layout, each shipped DLL's machine, exports and imports,
# the files and their sums; then tests/package/broken_packages.sh, the check on broken releases),
# and runs every test under Wine inside an Xvfb display, again with the project's host as a host
# of 2021.3 (KPX_HOST_VERSION), then the palette-screen tests again inside an 8-bit one; the same
# suite for the 64-bit tree (build-x64/, beside the build directory, with its own Wine prefix made
# by 64-bit Wine, whose host is of 2021.3 by default); the same for the arm64 tree (build-arm64/,
# under Debian's arm64 Wine emulated by qemu, as a host of 2022r2); then the
# native half (scripts/native-test.sh:
# the kernels under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzzers, into build-native/ beside the build directory;
# scripts/coverage.sh: what the fuzz seeds reach of the kernels, into build-coverage/, in seconds).
# ctest arguments given to this script go to the Wine run, and the native half is then left out
# unless KPX_NATIVE=1; KPX_NATIVE=0 always leaves it out.
# Any failing step fails the command; the later steps still run, so one run shows everything.
# The last line sums every suite: "N passed, N failed" (", N skipped" when ctest skipped any),
# counting each ctest test of each run, each fuzzer, and the lint, the build, the package check,
# the broken-package test and the coverage check as one test each; a step that fails without
# naming a failed test counts as one failure.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
buildarm64="${KPX_BUILDARM64_DIR:-$build-arm64}"
export KPX_BUILD64_DIR="$build64" KPX_BUILDARM64_DIR="$buildarm64"
"$here/scripts/setup.sh"
status=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One line per step or suite in $logs/tally: passed, failed, skipped.
step() {  # NAME STATUS: a step that is one test
  if [ "$2" -eq 0 ]; then echo "1 0 0"; else echo "$1 failed" >&2 && echo "0 1 0"; fi >>"$logs/tally"
}
# Runs a command with its output shown and kept in $logs/log, and returns its status.
logged() {
  {
    result=0
    "$@" 2>&1 || result=$?
    echo "$result" >"$logs/rc"
  } | tee "$logs/log"
  return "$(cat "$logs/rc")"
}
# Adds what ctest and the fuzzers said in $logs/log: ctest's "N% tests passed, N tests failed out
# of N" and its "(Skipped)" tests, and each fuzzer's closing line. STATUS is the run's.
tally() {
  awk -v status="$1" '
    / tests? failed out of [0-9]+$/ { failed += $4; total += $NF; counted = 1 }
    /^[ \t]*[0-9]+ - .* \(Skipped\)$/ { skipped++ }
    /^fuzz [^ ]+: .* no finding$/ { total++; counted = 1 }
    /^fuzz [^ ]+: FAILED/ { total++; failed++; counted = 1 }
    END {
      if (status != 0 && failed == 0) { failed++; total++ }
      print total - failed - skipped, failed, skipped
    }' "$logs/log" >>"$logs/tally"
}
suite() {  # runs a suite through logged and tallies it
  result=0
  logged "$@" || result=$?
  tally "$result"
  return "$result"
}
summary() {
  awk '{ p += $1; f += $2; s += $3 }
    END { printf "%d passed, %d failed%s\n", p, f, (s > 0 ? sprintf(", %d skipped", s) : "") }' "$logs/tally"
}
result=0
KPX_BUILD_DIR="$build" "$here/scripts/lint.sh" || result=$?
step lint "$result"
[ "$result" -eq 0 ] || status=$result
result=0
KPX_BUILD_DIR="$build" "$here/scripts/build.sh" || result=$?
step build "$result"
if [ "$result" -ne 0 ]; then
  summary
  exit "$result"
fi
# The release from both DLLs, its check, and the check's own test on broken releases made from it.
result=0
zip=$(KPX_BUILD_DIR="$build" "$here/scripts/package.sh") && "$here/scripts/check-package.sh" "$zip" ||
  result=1
step "the package check" "$result"
if [ "$result" -eq 0 ]; then
  "$here/tests/package/broken_packages.sh" "$zip" || result=1
  step "the broken-package test" "$result"
fi
[ "$result" -eq 0 ] || status=1
# Wine's service processes inherit ctest's output pipe, so a persistent wineserver is started and
# the prefix booted before ctest, with their output elsewhere; and the server is stopped after.
# Each screen depth needs its own display and its own boot of the prefix.
# The arm64 tree's programs run under the emulated arm64 Wine, with its own server.
on_screen() {
  tree=$1 depth=$2
  shift 2
  run="$here/scripts/wine-run.sh" server=wineserver
  if [ "$tree" = "$buildarm64" ]; then
    run="$here/scripts/wine-arm64-run.sh" server="$here/scripts/wine-arm64-run.sh wineserver"
  fi
  KPX_WINEPREFIX="$tree/wineprefix" KPX_TREE="$tree" KPX_RETRY_UNSTARTED=1 KPX_RUN="$run" KPX_SERVER="$server" \
    xvfb-run -a -s "-screen 0 800x600x$depth" sh -c '
    set -u
    export WINEPREFIX="$KPX_WINEPREFIX" WINEDEBUG=-all
    $KPX_SERVER -p >/dev/null 2>&1 </dev/null
    "$KPX_RUN" cmd /c exit >/dev/null 2>&1 </dev/null
    ctest --test-dir "$KPX_TREE" --output-on-failure -j "$(nproc)" "$@"
    status=$?
    $KPX_SERVER -k >/dev/null 2>&1
    exit $status
  ' kpx-tests "$@"
}
suite on_screen "$build" 24 "$@" || status=$?
# The same suite with the project's host as a host of today (strings opaque, device contexts lent
# until given back, pictures locked as a DIB on request): a test that checks what a 4.x or 5.0
# host alone does sets that version itself.
(export KPX_HOST_VERSION=2021.3 && suite on_screen "$build" 24 "$@") || status=$?
# The tests that need an 8-bit palette screen (they skip themselves on the deeper one).
suite on_screen "$build" 8 -R PaletteScreen || status=$?
# The 64-bit suite: the same test programs built for x86-64, against the 64-bit DLL. A prefix that
# 32-bit Wine made cannot run 64-bit programs, so a prefix without its 64-bit system folder is
# made anew.
[ -d "$build64/wineprefix/drive_c/windows/syswow64" ] || rm -rf "$build64/wineprefix"
suite on_screen "$build64" 24 "$@" || status=$?
suite on_screen "$build64" 8 -R PaletteScreen || status=$?
# The arm64 suite: the same test programs built for arm64, against the arm64 DLL and an arm64
# build of the QuickTime stand-in, under the emulated arm64 Wine, with the project's host as a host
# of 2022r2 (the first that builds arm64 programs), and the agreement of its DLL's results with
# the x86-64 DLL's.
[ -d "$buildarm64/wineprefix/drive_c/windows" ] || rm -rf "$buildarm64/wineprefix"
(export KPX_HOST_VERSION=2022.2 && suite on_screen "$buildarm64" 24 "$@") || status=$?
suite on_screen "$buildarm64" 8 -R PaletteScreen || status=$?
if [ "${KPX_NATIVE:-$([ $# -eq 0 ] && echo 1 || echo 0)}" = 1 ]; then
  KPX_NATIVE_BUILD_DIR="${KPX_NATIVE_BUILD_DIR:-$build-native}" suite "$here/scripts/native-test.sh" ||
    status=$?
  result=0
  KPX_COVERAGE_BUILD_DIR="${KPX_COVERAGE_BUILD_DIR:-$build-coverage}" "$here/scripts/coverage.sh" || result=$?
  step coverage "$result"
  [ "$result" -eq 0 ] || status=$result
fi
summary
exit $status
