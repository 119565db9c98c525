#!/bin/sh
# kivpack.exe, the packer for 64-bit Windows, under wine64 against POSIX
# kivpack, on the same corpus: each makes a self-extracting program for the
# Windows module at the default level, the two programs are checked to be the
# same to the byte, then the two commands are timed in turns (A B A B ...)
# with /usr/bin/time, and the medians and their ratio are printed, with
# kivpack.exe's size.
#
#   bench/windows-pack-bench.sh [CORPUS_DIR] [PAIRS]
#
# PAIRS defaults to 5.  wine64 (Debian's wine64) runs kivpack.exe at native
# speed; the figure includes Wine's start, about a second when its session
# is up (a first run starts it, and is not counted).  The corpus is made by
# bench/make-corpus.sh when CORPUS_DIR does not exist yet.
set -eu
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time: apt-get install time" >&2; exit 1; }
wine=/usr/lib/wine/wine64
[ -x $wine ] || { echo "missing $wine: apt-get install wine64" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/build-bench/corpus}
pairs=${2:-5}
build=$top/build-bench
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kivpack kivsfx_win32 kivsfx_win64 >/dev/null
if [ ! -d "$corpus" ]; then
  sh "$top/bench/make-corpus.sh" "$corpus" >&2
fi
corpus=$(cd "$corpus" && pwd)
work=$build/windows-pack-work
rm -rf "$work" && mkdir -p "$work/posix" "$work/win"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all SOURCE_DATE_EPOCH=1700000000 TZ=UTC
module=$build/kivsfx_win32/kivsfx.exe
packer=$build/kivsfx_win64/kivpack.exe
posix="cd '$work/posix' && exec '$build/kivpack' -q --sfx --module '$module' setup.exe '$corpus'"
win="cd '$work/win' && exec $wine '$packer' -q --sfx --module 'Z:$module' setup.exe 'Z:$corpus'"

echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sb "$corpus" | cut -f1) bytes; $(nproc) cores"
echo "kivpack.exe: $(stat -c %s "$packer") bytes"
sh -c "$win"  # starts the Wine session, made on the first run
sh -c "$posix"
cmp "$work/posix/setup.exe" "$work/win/setup.exe"
echo "the same program from both: $(stat -c %s "$work/win/setup.exe") bytes"

# Runs "$@", appending its wall and processor seconds to the file named $1.
timed() {
  out=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time.tmp" "$@"
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time.tmp" >>"$out"
}
: >"$work/posix.times"
: >"$work/win.times"
i=0
while [ $i -lt "$pairs" ]; do
  timed "$work/win.times" sh -c "$win"
  timed "$work/posix.times" sh -c "$posix"
  i=$((i + 1))
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for what in wall cpu; do
  column=1
  [ $what = cpu ] && column=2
  w=$(cut -d' ' -f$column "$work/win.times" | median)
  p=$(cut -d' ' -f$column "$work/posix.times" | median)
  awk -v w="$w" -v p="$p" -v what=$what -v n="$pairs" \
    'BEGIN { printf "%-4s median of %d: kivpack.exe %.2f s, kivpack %.2f s, ratio %.3f\n", what, n, w, p, w / p }'
done
