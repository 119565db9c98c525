#!/bin/sh
# How much of the module's and kivpack's sources the fuzz targets reach from
# their inputs: clang's source coverage of every target run once over its
# committed corpus and regressions (and, with SCRATCH=1, the new inputs of
# the last run-fuzzers.sh in build-fuzz/scratch/), one line a source file and
# the totals.  Builds the targets apart, instrumented, in build-fuzz-coverage/.
#
#   tests/fuzz/coverage.sh                 # the summary
#   tests/fuzz/coverage.sh kivsfx/commands/output_files.cpp   # the lines of one file
#
# Environment: TARGETS (names, default all), JOBS (build), SCRATCH.
set -eu
file=${1:-}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build-fuzz-coverage
fuzz=$top/tests/fuzz
targets=${TARGETS:-"fuzz_block_reader fuzz_test_command fuzz_extract fuzz_unpack fuzz_decoder_differential fuzz_cipher
  fuzz_pe_image fuzz_windows_names fuzz_shown_text fuzz_kivpack_read fuzz_pack_roundtrip"}
for tool in clang++ llvm-profdata-14 llvm-cov-14; do
  command -v $tool >/dev/null || { echo "coverage.sh needs $tool (apt-get install clang llvm-14)" >&2; exit 2; }
done

flags="-fprofile-instr-generate -fcoverage-mapping"
{ CC=clang CXX=clang++ cmake -S "$fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null &&
  cmake --build "$build" -j"${JOBS:-2}" >/dev/null; } || { echo "coverage.sh: the targets do not build" >&2; exit 2; }

rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=
for target in $targets; do
  set -- "$fuzz/corpus/$target"
  [ -d "$fuzz/regressions/$target" ] && set -- "$@" "$fuzz/regressions/$target"
  [ "${SCRATCH:-0}" = 1 ] && [ -d "$top/build-fuzz/scratch/$target" ] && set -- "$@" "$top/build-fuzz/scratch/$target"
  # -runs=0: every input of the folders once, no mutation.
  LLVM_PROFILE_FILE="$build/profiles/$target.profraw" "$build/$target" -runs=0 -rss_limit_mb=4096 "$@" \
    >"$build/profiles/$target.log" 2>&1 || { echo "coverage.sh: $target failed (see $build/profiles/$target.log)" >&2; exit 1; }
  # The first binary stands alone, the others after -object.
  objects="${objects:+$objects -object }$build/$target"
done
llvm-profdata-14 merge -sparse "$build"/profiles/*.profraw -o "$build/all.profdata"
# The sources that are the programs', not the harnesses'.
# shellcheck disable=SC2086
if [ -n "$file" ]; then
  llvm-cov-14 show -instr-profile="$build/all.profdata" $objects "$top/$file"
else
  llvm-cov-14 report -instr-profile="$build/all.profdata" $objects "$top/kivsfx" "$top/kivpack"
fi
