#!/bin/sh
# kivpack on a real corpus: size and time of every level, solid and not,
# against gzip -9 / gzip -6 and xz -6 of the same corpus as one tar (in name
# order), and a round trip of every archive through the module: each must
# extract to files identical to the corpus.
#
#   bench/pack-bench.sh [CORPUS_DIR] [LEVELS]
#
# LEVELS defaults to "0 1 2 3 4 5".  The machine is shared and noisy: each
# kivpack run is timed right after a gzip -6 run of the tar, and the time is
# given as the ratio of the two, besides the seconds; so is the processor
# time, which the load of other programs inflates less.  The corpus is made by
# bench/make-corpus.sh when CORPUS_DIR does not exist yet (it needs
# espeak-ng, sox and xz-utils: apt-get install them).
set -eu
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time: apt-get install time" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/build-bench/corpus}
levels=${2:-0 1 2 3 4 5}
build=$top/build-bench
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kivsfx kivpack >/dev/null
if [ ! -d "$corpus" ]; then
  for tool in espeak-ng sox xz; do
    command -v $tool >/dev/null || { echo "missing $tool: apt-get install espeak-ng sox xz-utils" >&2; exit 1; }
  done
  sh "$top/bench/make-corpus.sh" "$corpus" >&2
fi
corpus=$(cd "$corpus" && pwd)
work=$build/pack-work
rm -rf "$work" && mkdir -p "$work"
cd "$work"
ln -s "$corpus" corpus

# Runs a command, setting wall and cpu to its wall and processor time
# (user and system, all threads) in milliseconds.
timed() {
  /usr/bin/time -f "%e %U %S" -o time.tmp "$@"
  wall=$(awk '{ printf "%d", $1 * 1000 }' time.tmp)
  cpu=$(awk '{ printf "%d", ($2 + $3) * 1000 }' time.tmp)
}
# A gzip -6 of the tar, run just before a measurement: sets g and gc (wall
# and processor milliseconds).
gzip_run() {
  timed sh -c 'gzip -6 -c corpus.tar > gz6.tmp'
  rm -f gz6.tmp
  g=$wall gc=$cpu
}

tar --sort=name -C corpus -chf corpus.tar .
tar_bytes=$(stat -c %s corpus.tar)
echo "corpus: $(find -L corpus -type f | wc -l) files, tar of $tar_bytes bytes; $(nproc) cores"
gzip -9 -c corpus.tar > corpus.tar.gz
gz9=$(stat -c %s corpus.tar.gz)
gzip_run
timed sh -c 'xz -6 -T1 -c corpus.tar > corpus.tar.xz'
xz6=$(stat -c %s corpus.tar.xz)
echo "gzip -9: $gz9 bytes"
awk -v b="$xz6" -v g9="$gz9" -v t="$wall" -v c="$cpu" -v g="$g" -v gc="$gc" \
  'BEGIN { printf "xz -6:   %d bytes (%.3f of gzip -9), %.1f s (%.2f x gzip -6), CPU %.1f s (%.2f x gzip -6)\n",
           b, b / g9, t / 1000, t / g, c / 1000, c / gc }'

# One kivpack run: its size and time against gzip, then its round trip.
run() {
  name=$1
  shift
  gzip_run
  timed "$build/kivpack" -q --sfx "$@" "$name" corpus
  size=$(stat -c %s "$name")
  awk -v n="$name" -v a="$*" -v b="$size" -v g9="$gz9" -v x6="$xz6" -v t="$wall" -v c="$cpu" -v g="$g" -v gc="$gc" \
    'BEGIN { printf "%-10s %-26s %10d bytes  %.3f of gzip -9  %.3f of xz -6  %6.1f s  %5.2f x gzip -6  CPU %6.1f s  %5.2f x gzip -6\n",
             n, a, b, b / g9, b / x6, t / 1000, t / g, c / 1000, c / gc }'
  rm -rf out && mkdir out
  (cd out && "../$name" >/dev/null) || { echo "$name: the module failed to extract it" >&2; exit 1; }
  diff -r corpus/ out/corpus/ >/dev/null || { echo "$name: extracted files differ from the corpus" >&2; exit 1; }
  rm -rf out "$name"
}

echo "name       options                         size         ratios                         wall time                 processor time"
for level in $levels; do
  run "solid$level" --level "$level"
  [ "$level" = 0 ] || run "single$level" --level "$level" --no-solid
done
# What the second core brings to the default.
run "default-1" --threads 1
run "default" 
echo "every archive extracted with the module to files identical to the corpus"
