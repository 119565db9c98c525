#!/bin/sh
# Whole-process figures of the self-extracting module against its peers, each
# measured alternately with its peer, round after round, in one run:
#
#   - extraction of a self-extracting program (kivpack's default level, into
#     an empty folder) against unzipsfx extracting a `zip -9 -A` self-extractor
#     of the same files;
#   - `kivsfx -t` against `gzip -d` of a `gzip -9` tar of the same files, to
#     /dev/null;
#   - extraction against its floor: -t plus tar -x of the same files from a
#     plain tar, the file system's own work;
#   - both on the whole corpus and on its many small files alone (the source
#     and text classes, some 4,000 files of a few kilobytes);
#   - peak resident memory (/usr/bin/time) of `-t` and of extraction;
#   - system calls per extracted entry (strace -c);
#   - the stripped module's size, POSIX and i686 Windows;
#   - archive sizes against zip -9, gzip -9 and xz -6.
#
#   bench/run-bench.sh [CORPUS_DIR] [ROUNDS]
#
# The corpus is made by bench/make-corpus.sh when CORPUS_DIR does not
# exist yet.  Tools that are missing (zip, unzip, time, strace, espeak-ng, sox,
# xz-utils) are installed with apt-get when run as root.  KIV_BENCH_QUICK=1
# leaves out the slow size comparisons (level 5 and xz -6).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/build-bench/corpus}
rounds=${2:-5}
build=$top/build-bench
quick=${KIV_BENCH_QUICK:-0}

# ---- tools ----
missing=""
need() { command -v "$1" >/dev/null 2>&1 || missing="$missing $2"; }
need zip zip
need unzipsfx unzip
need strace strace
need xz xz-utils
[ -x /usr/bin/time ] || missing="$missing time"
if [ ! -d "$corpus" ]; then
  need espeak-ng espeak-ng
  need sox sox
fi
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "== installing$missing" >&2
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing; } >/dev/null
  else
    echo "missing:$missing (apt-get install them)" >&2
    exit 1
  fi
fi

# ---- programs and corpus ----
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kivsfx kivpack >/dev/null
if [ ! -d "$corpus" ]; then
  sh "$top/bench/make-corpus.sh" "$corpus" >&2
fi
corpus=$(cd "$corpus" && pwd)
work=$build/work
rm -rf "$work" && mkdir -p "$work"
cd "$work"
ln -s "$corpus" corpus
# The many small files: the two classes whose files are a few kilobytes each
# (the structured class is three large files).
mkdir small
ln -s "$corpus/source" small/source
ln -s "$corpus/text" small/text

files() { find -L "$1" -type f | wc -l; }
bytes() { du -sb --apparent-size -L "$1" | cut -f1; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

for set in corpus small; do
  echo "$set: $(bytes $set) bytes in $(files $set) files"
  s=$(date +%s%N)
  "$build/kivpack" --sfx "$set.kiv" "$set"
  e=$(date +%s%N)
  zip -9 -r -q "$set.zip" "$set"
  cat /usr/bin/unzipsfx "$set.zip" > "$set.sfx"
  zip -A -q "$set.sfx"
  chmod +x "$set.sfx"
  tar -chf "$set.tar" "$set"
  gzip -9 -c "$set.tar" > "$set.tar.gz"
  rm "$set.zip"
  echo "  kivpack --sfx (level 3): $(stat -c %s $set.kiv) bytes, packed in $(ms $s $e) ms;" \
       "zip -9 -A sfx: $(stat -c %s $set.sfx); gzip -9 tar: $(stat -c %s $set.tar.gz)"
done
if [ "$quick" != 1 ]; then
  s=$(date +%s%N)
  "$build/kivpack" --sfx --level 5 corpus5.kiv corpus
  e=$(date +%s%N)
  echo "  corpus, kivpack --sfx --level 5: $(stat -c %s corpus5.kiv) bytes, packed in $(ms $s $e) ms"
  rm corpus5.kiv
  tar -chf - corpus | xz -6 -T1 -c > corpus.tar.xz
  echo "  corpus, xz -6 of the tar: $(stat -c %s corpus.tar.xz) bytes"
  rm corpus.tar.xz
fi

# ---- speed: the two of each pair alternate, round after round ----
# Extraction goes into an empty folder; the folder of the round before is
# removed and the disk synced outside the timing, before and after, so that
# no run pays for the writing back of another's files.  Which of a pair runs
# first changes from round to round.
extract() {
  rm -rf out && mkdir out && sync
  s=$(date +%s%N)
  (cd out && "../$1" "$2" >/dev/null </dev/null)
  e=$(date +%s%N)
  sync
  ms $s $e >> "$3"
}
# The file system's own share of an extraction: tar unpacking the same files
# from a plain tar, between the same syncs.
extract_tar() {
  rm -rf out && mkdir out && sync
  s=$(date +%s%N)
  (cd out && tar -xf "../$1")
  e=$(date +%s%N)
  sync
  ms $s $e >> "$2"
}
timed() {
  out=$1
  shift
  s=$(date +%s%N)
  "$@" >/dev/null </dev/null
  e=$(date +%s%N)
  ms $s $e >> "$out"
}
for set in corpus small; do
  : > "$set.x.kiv"; : > "$set.x.zip"; : > "$set.t.kiv"; : > "$set.t.gz"; : > "$set.x.tar"
done
i=0
while [ "$i" -lt "$rounds" ]; do
  for set in corpus small; do
    if [ $((i % 2)) = 0 ]; then
      extract "$set.kiv" -e "$set.x.kiv"
      extract "$set.sfx" -qq "$set.x.zip"
      timed "$set.t.kiv" "./$set.kiv" -t
      timed "$set.t.gz" gzip -d -c "$set.tar.gz"
      extract_tar "$set.tar" "$set.x.tar"
    else
      extract_tar "$set.tar" "$set.x.tar"
      extract "$set.sfx" -qq "$set.x.zip"
      extract "$set.kiv" -e "$set.x.kiv"
      timed "$set.t.gz" gzip -d -c "$set.tar.gz"
      timed "$set.t.kiv" "./$set.kiv" -t
    fi
  done
  i=$((i + 1))
done
rm -rf out

median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
best() { sort -n "$1" | head -1; }
# The ratio of the medians, and the goal it is held to.
ratio() {
  mk=$(median "$2"); mp=$(median "$3")
  awk -v what="$1" -v mk="$mk" -v mp="$mp" -v bk="$(best "$2")" -v bp="$(best "$3")" -v goal="$4" 'BEGIN {
    r = mp > 0 ? mk / mp : 0
    printf "%-44s %6.2f  (median %d ms against %d ms, best %d against %d; goal <= %s)\n", what, r, mk, mp, bk, bp, goal
  }'
}
echo
echo "== time ratios, $rounds rounds (kivsfx / peer)"
ratio "extraction, corpus / unzipsfx" corpus.x.kiv corpus.x.zip 0.5
ratio "kivsfx -t, corpus / gzip -d" corpus.t.kiv corpus.t.gz 0.6
ratio "extraction, small files / unzipsfx" small.x.kiv small.x.zip 1
ratio "kivsfx -t, small files / gzip -d" small.t.kiv small.t.gz 1
# Extraction against its floor: the decoding (-t) plus the file system's own
# work for the same files (tar -x of a plain tar), medians added.
floor() {
  awk -v what="$1" -v mx="$(median "$2")" -v mt="$(median "$3")" -v mf="$(median "$4")" 'BEGIN {
    printf "%-44s %6.2f  (median %d ms against %d ms: -t %d ms + tar -x %d ms)\n", what, mx / (mt + mf), mx, mt + mf, mt, mf
  }'
}
floor "extraction, corpus / (-t + tar -x)" corpus.x.kiv corpus.t.kiv corpus.x.tar
floor "extraction, small files / (-t + tar -x)" small.x.kiv small.t.kiv small.x.tar

# ---- peak resident memory ----
peak() {
  rm -rf out && mkdir out
  (cd out && /usr/bin/time -f %M -o ../peak.txt "$@" >/dev/null </dev/null)
  cat peak.txt
}
echo
echo "== peak resident memory, KiB (goal for kivsfx <= 2560)"
echo "kivsfx -t, corpus:         $(peak ../corpus.kiv -t)"
echo "kivsfx extraction, corpus: $(peak ../corpus.kiv)"
echo "unzipsfx, corpus:          $(peak ../corpus.sfx -qq)"
echo "gzip -d, corpus:           $(peak gzip -d -c ../corpus.tar.gz)"

# ---- system calls per extracted entry ----
echo
echo "== system calls of an extraction of the small files (strace -c)"
for program in small.kiv small.sfx; do
  rm -rf out && mkdir out
  option=-e
  [ "$program" = small.sfx ] && option=-qq
  (cd out && strace -c -U calls,name -S calls -o ../strace.txt "../$program" $option >/dev/null </dev/null)
  entries=$(find out -mindepth 1 | wc -l)
  awk -v program="$program" -v entries="$entries" '
    $2 == "total" { printf "%s: %d calls for %d files and folders, %.2f per entry\n", program, $1, entries, $1 / entries }
    $1 ~ /^[0-9]+$/ && $2 != "total" && $1 >= entries / 100 { line = line sprintf(" %s %.2f,", $2, $1 / entries) }
    END { sub(/,$/, "", line); print "   " line }' strace.txt
done
rm -rf out

# ---- module size ----
echo
echo "== stripped module size, bytes"
echo "POSIX x86-64: $(stat -c %s "$build/kivsfx")"
if command -v i686-w64-mingw32-g++ >/dev/null 2>&1; then
  win=$top/build-bench-win32-i686
  cmake -S "$top" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DKIV_TESTS=OFF >/dev/null
  cmake --build "$win" -j2 --target kivsfx >/dev/null
  echo "Win32 i686:   $(stat -c %s "$win/kivsfx.exe")"
else
  echo "Win32 i686:   not built (apt-get install g++-mingw-w64-i686)"
fi
