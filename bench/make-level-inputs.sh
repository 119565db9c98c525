#!/bin/sh
# Writes the inputs that the levels are checked on into DIR: the kinds users
# pack and the kinds that trouble parsers, each made by script: awk with a
# linear congruential generator modulo 2^32 (exact in awk's doubles, so the
# bytes are the same everywhere), whose high bits pick the values.
#
#   bench/make-level-inputs.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
export LC_ALL=C
# Byte output: awk's printf "%c" of a number 0..255 writes that byte in the C locale.

seq 1 400000 > seq.txt
# 80,000 rows of numbers and short words.
awk 'BEGIN { srand(1); split("ok red blue go stop up dn na", w, " "); x = 12345
  for (i = 1; i <= 80000; i++) { x = (x * 69069 + 1) % 4294967296
    printf "%d,%d,%s,%.2f,%s\n", i, int(x / 65536) % 100000, w[int(x / 65536) % 8 + 1], (int(x / 65536) % 1000000) / 100, w[int(x / 458752) % 8 + 1] } }' > table.csv
# Log lines with a counter and one of three words.
awk 'BEGIN { split("INFO WARN ERROR", w, " "); x = 7
  for (i = 1; i <= 40000; i++) { x = (x * 69069 + 1) % 4294967296
    printf "2026-01-01 12:%02d:%02d [%s] request %d served in %d ms\n", int(i / 60) % 60, i % 60, w[int(x / 65536) % 3 + 1], i, int(x / 65536) % 1000 } }' > app.log
awk 'BEGIN { for (i = 0; i < 2000000; i++) printf "%c", (i * 7) % 251 }' > mod251.bin
head -c 3000000 /dev/zero > zeros.bin
# Columns of numbers, right-aligned.
awk 'BEGIN { x = 99
  for (i = 1; i <= 60000; i++) { x = (x * 69069 + 1) % 4294967296
    printf "%8d %10.0f %6d %9.3f\n", i, x, int(x / 65536) % 65536, (int(x / 65536) % 100000) / 7 } }' > columns.txt
# Sorted list of made-up words.
awk 'BEGIN { x = 3; split("a e i o u", v, " "); split("b c d f g k l m n p r s t v z", c, " ")
  for (i = 0; i < 150000; i++) { w = ""; n = 2 + i % 4
    for (k = 0; k < n; k++) { x = (x * 69069 + 1) % 4294967296; w = w c[int(x / 65536) % 15 + 1] v[int(x / 1048576) % 5 + 1] }
    print w } }' | sort > words.txt
# Base64 of pseudo-random bytes.
awk 'BEGIN { x = 5; for (i = 0; i < 900000; i++) { x = (x * 69069 + 1) % 4294967296; printf "%c", int(x / 65536) % 256 } }' > random.bin
base64 random.bin > random.b64
# A long run of one short pattern.
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "abcde" }' > pattern.txt
# A tar of small files.
mkdir -p small
awk 'BEGIN { x = 11
  for (f = 0; f < 400; f++) { name = sprintf("small/f%03d.txt", f)
    for (l = 0; l < 20 + f % 30; l++) { x = (x * 69069 + 1) % 4294967296
      printf "line %d of file %d: value %d\n", l, f, int(x / 65536) % 9973 > name }
    close(name) } }'
tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf small.tar small
rm -rf small
# Data already packed.
gzip -9 -n -c table.csv > packed.gz
# Sound: two channels of 16-bit samples, a chord with a slow swell and a little noise.
awk 'BEGIN { x = 17; pi = 3.14159265
  for (i = 0; i < 300000; i++) { a = 0.5 + 0.4 * sin(i / 20000)
    for (ch = 0; ch < 2; ch++) { x = (x * 69069 + 1) % 4294967296
      s = int(a * (6000 * sin(i * 2 * pi * 220 / 44100 + ch) + 3000 * sin(i * 2 * pi * 331 / 44100) + 1500 * sin(i * 2 * pi * 443 / 44100)) + (int(x / 65536) % 200) - 100)
      if (s < 0) s += 65536
      printf "%c%c", s % 256, int(s / 256) } } }' > sound.raw
rm random.bin
