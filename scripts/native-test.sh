#!/bin/sh
# The native half of the tests: the pure kernels built for Linux with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (any finding fails), their unit tests, then each libFuzzer target of
# fuzz/ for a bounded time from its seed corpus. The build goes to build-native/ (or
# $KPX_NATIVE_BUILD_DIR). KPX_FUZZ_SECONDS sets each fuzzer's time (default 20; 0 skips them).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_NATIVE_BUILD_DIR:-$here/build-native}"
seconds="${KPX_FUZZ_SECONDS:-20}"
cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKPX_WARNINGS_AS_ERRORS=ON -DKPX_SANITIZE=ON -DKPX_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
[ "$seconds" -gt 0 ] || exit 0

# New inputs go to a scratch corpus in the build tree; the seeds in the repository stay as they are.
status=0
for target in picture_string skew declaration; do
  scratch="$build/fuzz-corpus/$target"
  mkdir -p "$scratch" "$build/fuzz-artifacts"
  log="$build/fuzz-$target.log"
  echo "fuzz $target: running for ${seconds} s"
  if "$build/bin/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$target-" "$scratch" "$here/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no finding"
  else
    echo "fuzz $target: FAILED (log: $log)" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
