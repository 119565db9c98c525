#!/bin/sh
# The shipped program's speed where it cannot be timed: the instructions that
# the 32-bit module executes against the 64-bit one, on the same archive.
#
# Every user of the module runs its i686 Windows build.  Machines that run no
# 32-bit code cannot time it, but they can count its instructions under
# qemu user mode (the shared icount tool); the count is the same on every run
# of the same program and input, whatever else the machine does.  Both Linux
# builds are position-dependent (-fno-pie, linked -no-pie), as a Windows
# program is, and built for speed as the module is.
#
#   bench/count-bench.sh [CORPUS_DIR] [ARCHIVE]
#
# prints the count of `-t` and of an extraction for each build, and the ratio
# of 32-bit to 64-bit, on the corpus packed by kivpack at its default level
# (or on ARCHIVE, an archive without a module in front).  Needs qemu-user, the
# multilib compiler (g++-multilib) and a C compiler for the counting plugin.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/build-bench/corpus}
archive=${2:-}
icount=${KIV_ICOUNT:-$top/../shared/tools/icount/count.sh}
build=$top/build-bench
[ -f "$icount" ] || { echo "count-bench: no instruction counter at $icount (set KIV_ICOUNT)" >&2; exit 1; }

configure() {  # BUILD_DIR [cmake arguments...]
  dir=$1
  shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" -j2 --target kivsfx >/dev/null
}
configure "$build/count-x86_64" "-DCMAKE_CXX_FLAGS=-fno-pie" "-DCMAKE_EXE_LINKER_FLAGS=-no-pie"
# The 32-bit build realigns the stack where it needs 16 bytes, as the Windows
# compiler does (a Windows thread's stack is only 4-byte aligned): that makes
# the compiler copy 8 bytes in two 32-bit moves rather than one SSE2 move, as
# the Windows build does.
configure "$build/count-i386" "-DCMAKE_TOOLCHAIN_FILE=$top/cmake/linux-i386.cmake" \
  "-DCMAKE_CXX_FLAGS=-m32 -fno-pie -mstackrealign" "-DCMAKE_EXE_LINKER_FLAGS=-m32 -no-pie"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$archive" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target kivpack >/dev/null
  [ -d "$corpus" ] || sh "$top/bench/make-corpus.sh" "$corpus" >&2
  archive=$work/corpus.kiv
  (cd "$(dirname "$corpus")" && "$build/kivpack" -q "$archive" "$(basename "$corpus")")
fi
echo "archive: $(stat -c %s "$archive") bytes"

# Counts PROGRAM ARGS... run in an empty folder; prints the count and keeps
# the program's output beside it, for the two builds to be compared.
count() {
  out=$1
  shift
  rm -rf "$work/out" && mkdir "$work/out"
  (cd "$work/out" && sh "$icount" "$@" >"$out.txt" 2>"$out.err" </dev/null) || {
    echo "count-bench: $* failed:" >&2
    tail -5 "$out.err" >&2
    exit 1
  }
  [ -z "$(find "$work/out" -mindepth 1 -print -quit)" ] || (cd "$work/out" && find . -type f | sort | xargs cksum) >"$out.tree"
  sed -n 's/^insns //p' "$out.err"
}

printf "%-12s %15s %15s %6s\n" "" 32-bit 64-bit ratio
for what in test extract; do
  for bits in i386 x86_64; do
    # One name for both, which the module prints.
    sfx=$work/corpus.sfx
    cat "$build/count-$bits/kivsfx" "$archive" >"$sfx" && chmod +x "$sfx"
    if [ "$what" = test ]; then
      n=$(count "$work/$what-$bits" "$sfx" -t)
    else
      n=$(count "$work/$what-$bits" "$sfx")
    fi
    eval "n_$bits=$n"
  done
  cmp -s "$work/$what-i386.txt" "$work/$what-x86_64.txt" || { echo "count-bench: $what: the two builds print other text" >&2; exit 1; }
  if [ "$what" = extract ]; then
    cmp -s "$work/$what-i386.tree" "$work/$what-x86_64.tree" || { echo "count-bench: the two builds extract other files" >&2; exit 1; }
  fi
  awk -v what="$what" -v a="$n_i386" -v b="$n_x86_64" \
    'BEGIN { printf "%-12s %15s %15s %6.3f  (goal <= 1.20)\n", what, a, b, a / b }'
done
