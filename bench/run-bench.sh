#!/bin/sh
# Whole-process speed of `kivsfx -t` on a self-extracting program holding a
# real corpus, side by side in one run with `gzip -d` of the same corpus packed
# by `gzip -9`; and the sizes of kivpack's archives against gzip -9 and xz -6.
#
#   bench/run-bench.sh [CORPUS_DIR] [ROUNDS]
#
# The corpus is made by the shared make-corpus.sh when CORPUS_DIR does not
# exist yet (it needs espeak-ng, sox and xz-utils: apt-get install them).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/build-bench/corpus}
rounds=${2:-5}
build=$top/build-bench
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kivsfx kivpack >/dev/null
if [ ! -d "$corpus" ]; then
  for tool in espeak-ng sox xz; do
    command -v $tool >/dev/null || { echo "missing $tool: apt-get install espeak-ng sox xz-utils" >&2; exit 1; }
  done
  sh "$top/../shared/bench/make-corpus.sh" "$corpus" >&2
fi
corpus=$(cd "$corpus" && pwd)
work=$build/work
rm -rf "$work" && mkdir -p "$work"
cd "$work"
ln -s "$corpus" corpus
corpus_bytes=$(du -sb --apparent-size -L corpus | cut -f1)

echo "corpus: $corpus_bytes bytes in $(find -L corpus -type f | wc -l) files"
for level in 3 5; do
  start=$(date +%s%N)
  "$build/kivpack" --sfx --level $level "setup$level" corpus
  end=$(date +%s%N)
  echo "kivpack --level $level: $(stat -c %s setup$level) bytes (module included), packed in $(( (end - start) / 1000000 )) ms"
done
tar -C corpus -cf corpus.tar -h .
gzip -9 -c corpus.tar > corpus.tar.gz
echo "gzip -9 (of the tar): $(stat -c %s corpus.tar.gz) bytes"
xz -6 -T1 -c corpus.tar > corpus.tar.xz
echo "xz -6 (of the tar):   $(stat -c %s corpus.tar.xz) bytes"

# Alternate the two commands, round after round, so that both see the same
# machine; report the best and the median of each.
: > times.kiv
: > times.gz
i=0
while [ $i -lt "$rounds" ]; do
  s=$(date +%s%N); ./setup3 -t >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 )) >> times.kiv
  s=$(date +%s%N); gzip -d -c corpus.tar.gz >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 )) >> times.gz
  i=$((i + 1))
done
summary() { sort -n "$1" | awk '{a[NR]=$1} END {printf "best %d ms, median %d ms", a[1], a[int((NR+1)/2)]}'; }
echo "kivsfx -t (level 3):  $(summary times.kiv)"
echo "gzip -d (gzip -9):    $(summary times.gz)"
