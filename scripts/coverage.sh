#!/bin/sh
# What the committed fuzz seeds reach of the kernels that ship: builds the libFuzzer targets of
# fuzz/ natively with clang's source coverage (and the sanitizers, as scripts/native-test.sh does)
# into build-coverage/ (or $KPX_COVERAGE_BUILD_DIR), replays each target's seeds in
# fuzz/corpus/<target>/ once, and prints line and branch coverage per kernel file that the
# fuzzers reach. Fails when the picture-string or shear kernels fall below 95% of their lines or
# 90% of their branches. The plain references are left out: the kernel tests reach them.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_COVERAGE_BUILD_DIR:-$here/build-coverage}"
tool() { command -v "$1-14" || command -v "$1"; }
profdata=$(tool llvm-profdata)
cov=$(tool llvm-cov)
targets="picture_string skew declaration"

cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKPX_WARNINGS_AS_ERRORS=ON -DKPX_FUZZ=ON -DKPX_COVERAGE=ON >/dev/null
for target in $targets; do set -- "$@" --target "${target}_fuzz"; done
"$here/scripts/build-targets.sh" coverage "$build" -j "$(nproc)" "$@"

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
set --
for target in $targets; do
  log="$build/coverage-$target.log"
  # -runs=0: every seed once, no mutation.
  if ! LLVM_PROFILE_FILE="$profiles/$target.profraw" "$build/bin/${target}_fuzz" -runs=0 \
      "$here/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "coverage: the $target seeds fail (log: $log)" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  set -- "$@" -object "$build/bin/${target}_fuzz"
done
"$profdata" merge -sparse -o "$build/kernels.profdata" "$profiles"/*.profraw

# One line per kernel source of the plug-in folders that the seeds reach. llvm-cov's report
# columns: file, regions (3), functions (3), lines: count, missed, cover, branches: count, missed,
# cover.
cd "$here"
kernels=$(git ls-files -- '*_kernels.cpp' | grep -v -E '_reference_kernels\.cpp$|^(tests|fuzz)/')
shift  # llvm-cov takes the first binary bare and the others after -object
"$cov" report "$@" -instr-profile="$build/kernels.profdata" $kernels |
  awk -v root="$here/" '
    $1 ~ /_kernels\.cpp$/ && $8 > 0 && $9 < $8 {
      file = $1
      sub("^" root, "", file)
      printf "%-40s lines %7s of %4d   branches %7s of %4d\n", file, $10, $8, $13, $11
      if (file ~ /^(serial\/picture_string|transform\/shear)_kernels\.cpp$/) {
        checked++
        if ($10 + 0 < 95 || $13 + 0 < 90) {
          print "  below the target of 95% of lines and 90% of branches"
          low = 1
        }
      }
    }
    END {
      if (checked != 2) { print "coverage: the picture-string or shear kernels are not reached"; low = 1 }
      exit low
    }'
