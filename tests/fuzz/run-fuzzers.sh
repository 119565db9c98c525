#!/bin/sh
# Builds the libFuzzer targets with clang (build-fuzz/) and runs them all at
# once, each until its own process has used SECONDS of CPU time (default 60),
# so that every target gets its share however loaded the machine is.
#
#   tests/fuzz/run-fuzzers.sh [SECONDS]
#   tests/fuzz/run-fuzzers.sh --build-only    # what scripts/run-tests.sh runs
#
# Each run starts from the committed corpus and regression inputs, with the
# format's dictionary.  New interesting inputs go to a scratch folder
# (build-fuzz/scratch/<target>/), never into the committed corpus: fold the
# useful ones in by hand (libFuzzer's -merge=1).  A fault leaves its input in
# build-fuzz/artifacts/<target>/; minimise it and keep it as a regression:
#
#   build-fuzz/<target> -minimize_crash=1 -runs=20000 -exact_artifact_path=tests/fuzz/regressions/<target>/NAME CRASH
#
# Environment: TARGETS (names, default all), JOBS (build), FUZZ_NICE (default 10).
# Exits 1 when a target found a fault, 2 when the targets do not build.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build=$top/build-fuzz
fuzz=$top/tests/fuzz
targets=${TARGETS:-"fuzz_block_reader fuzz_test_command fuzz_extract fuzz_unpack fuzz_decoder_differential fuzz_cipher
  fuzz_pe_image fuzz_windows_names fuzz_shown_text fuzz_kivpack_read fuzz_pack_roundtrip"}
command -v clang++ >/dev/null || { echo "run-fuzzers.sh needs clang (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

# Compiler messages go to standard error, so a build that fails says why.
{ CC=clang CXX=clang++ cmake -S "$fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$build" -j"${JOBS:-2}" >/dev/null; } || { echo "run-fuzzers.sh: the libFuzzer targets do not build" >&2; exit 2; }
[ "$seconds" = --build-only ] && exit 0

# The largest input worth trying: archives and packed streams a few times the
# size of the seeds, so that the search stays among small inputs.
max_len() {
  case $1 in
    fuzz_block_reader | fuzz_test_command | fuzz_extract | fuzz_kivpack_read) echo 16384 ;;
    fuzz_unpack | fuzz_decoder_differential) echo 8192 ;;
    fuzz_cipher) echo 2048 ;;
    # Enough for the compressor's audio analysis and its longest matches.
    fuzz_pack_roundtrip) echo 16384 ;;
    # The certificate table's entry lies within the first few hundred bytes
    # of a PE header; kivpack reads 1024.
    fuzz_pe_image) echo 4096 ;;
    # A stored name; a comment or a name a few lines long.
    fuzz_windows_names) echo 512 ;;
    fuzz_shown_text) echo 1024 ;;
  esac
}

# How long one input may run, in seconds of wall time, however loaded the
# machine: the compressor's best level takes half a second for the largest
# input under the sanitizers, and many times that when the targets share
# the cores.
input_timeout() {
  case $1 in
    fuzz_pack_roundtrip) echo 30 ;;
    *) echo 2 ;;
  esac
}

# CPU seconds (user + system) used so far by process $1.
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ print int(($14 + $15) / tick) }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# Runs one target until it has used $seconds of CPU time, then interrupts it
# (libFuzzer prints its final figures and exits with 72).  The wall-clock
# bound is only a backstop for a machine too busy to give the target a core.
run_target() {
  target=$1
  scratch=$build/scratch/$target
  artifacts=$build/artifacts/$target
  log=$build/logs/$target.log
  mkdir -p "$scratch" "$artifacts" "$(dirname "$log")"
  set -- "$scratch" "$fuzz/corpus/$target"
  [ -d "$fuzz/regressions/$target" ] && set -- "$@" "$fuzz/regressions/$target"
  nice -n "${FUZZ_NICE:-10}" "$build/$target" -max_total_time=$((seconds * 8)) -timeout="$(input_timeout "$target")" -rss_limit_mb=2048 \
    -max_len="$(max_len "$target")" -dict="$fuzz/kiv.dict" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    cpu=$(cpu_seconds "$pid")
    [ "$cpu" -ge "$seconds" ] && { echo "$cpu" >"$log.cpu"; kill -INT "$pid"; break; }
    sleep 5
  done
  status=0
  wait "$pid" || status=$?
  [ $status -eq 72 ] && status=0
  echo "$status" >"$log.status"
}

echo "== $targets: $seconds CPU seconds each, all at once"
for target in $targets; do
  rm -f "$build/logs/$target.log.cpu" "$build/logs/$target.log.status"
  run_target "$target" &
done
wait

failed=0
summary=
for target in $targets; do
  log=$build/logs/$target.log
  status=$(cat "$log.status" 2>/dev/null || echo 1)
  cpu=$(cat "$log.cpu" 2>/dev/null || echo "under $seconds")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    failed=1
    result="FAULT (exit $status): $(ls -t "$build/artifacts/$target" | head -n 1)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|kivfuzz:|.*runtime error)' "$log" | head -n 5 || true
  fi
  summary="$summary$target: $cpu CPU s, executions ${execs:-?}, ${cov:-?}, $result
"
done
echo "== summary (logs in $build/logs)"
printf '%s' "$summary"
exit $failed
