#!/bin/sh
# The levels side by side: every input that make-level-inputs.sh writes is
# packed at each level (one file, solid, one thread) and its size printed
# beside gzip -9 and xz -6 of the same bytes.  A level whose archive is more
# than 0.5 % larger than the level below's is flagged "<", and level 3 larger
# than level 1 by any amount "<<".  Every archive is tested by the module and
# by kivpack -t, and packed again on two threads to the same bytes.
#
#   bench/levels-bench.sh [BUILD_DIR] [INPUT_DIR]
#
# BUILD_DIR must hold kivpack and kivsfx (default: build-bench, configured and
# built here); INPUT_DIR defaults to BUILD_DIR/level-inputs.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
  build=$top/build-bench
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target kivsfx kivpack >/dev/null
fi
build=$(cd "$build" && pwd)
inputs=${2:-$build/level-inputs}
[ -d "$inputs" ] || sh "$top/bench/make-level-inputs.sh" "$inputs"
inputs=$(cd "$inputs" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$inputs"

module=$(stat -c %s "$build/kivsfx")
printf "%-12s %9s %9s %9s %9s %9s %9s %9s %9s\n" input bytes L1 L2 L3 L4 L5 "gzip -9" "xz -6"
flagged=0
for f in *; do
  [ -f "$f" ] || continue
  line=$(printf "%-12s %9d" "$f" "$(stat -c %s "$f")")
  prev= l1=
  for level in 1 2 3 4 5; do
    a=$work/$level.sfx
    "$build/kivpack" -q --sfx --module "$build/kivsfx" --level "$level" --threads 1 "$a" "$f"
    "$build/kivpack" -q --sfx --module "$build/kivsfx" --level "$level" --threads 2 "$work/t2.sfx" "$f"
    cmp -s "$a" "$work/t2.sfx" || { echo "$f level $level: two threads give other bytes" >&2; exit 1; }
    "$a" -t </dev/null >/dev/null || { echo "$f level $level: the module's test failed" >&2; exit 1; }
    "$build/kivpack" -t "$a" >/dev/null || { echo "$f level $level: kivpack -t failed" >&2; exit 1; }
    size=$(($(stat -c %s "$a") - module))
    mark=" "
    if [ -n "$prev" ] && [ $((size * 1000)) -gt $((prev * 1005)) ]; then mark="<"; flagged=$((flagged + 1)); fi
    [ "$level" = 1 ] && l1=$size
    if [ "$level" = 3 ] && [ "$size" -gt "$l1" ]; then mark="<<"; flagged=$((flagged + 1)); fi
    line=$(printf "%s %8d%-2s" "$line" "$size" "$mark")
    prev=$size
  done
  gz=$(gzip -9 -c "$f" | wc -c)
  xz=$(xz -6 -T1 -c "$f" | wc -c)
  printf "%s %9d %9d\n" "$line" "$gz" "$xz"
done
echo "sizes in bytes of the archive (the self-extracting one less its module of $module bytes); $flagged levels flagged"
echo "every archive tested by the module and by kivpack -t, and the same on two threads"
