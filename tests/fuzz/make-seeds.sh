#!/bin/sh
# Makes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/)
# from small archives that kivpack packs: every level from 0 to 5, solid,
# audio (a 16-bit stereo WAV made here), encrypted, split over volumes, with
# an archive comment and with entry comments.  The seeds are committed; run
# this again only when the format or the packer changes, and commit what it
# gives.  Needs python3 (for the WAV, for cutting archives into decoder
# inputs) and builds kivpack in build-fuzz-replay.
#
#   tests/fuzz/make-seeds.sh
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KIV_SEED_BUILD:-$top/build-fuzz-replay}
corpus=$top/tests/fuzz/corpus
command -v python3 >/dev/null || { echo "make-seeds.sh needs python3 (apt-get install python3)" >&2; exit 2; }

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target kivpack kivsfx >/dev/null
kivpack=$build/kivpack

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# ---- Source files: a few KB in all ----
mkdir -p data/docs data/empty-dir
python3 - <<'EOF'
import math, random, struct, wave
text = ("Le petit module s'ouvre, cherche son archive et la lit bloc par bloc. "
        "Chaque entree est testee, son CRC compare, puis la suivante. ") * 12
open("data/docs/lisezmoi.txt", "w").write(text)
open("data/docs/a.txt", "w").write("a")
open("data/empty", "w").write("")
open("data/table.bin", "wb").write(bytes((i * 7 + (i >> 3)) & 0xFF for i in range(600)))
# A 16-bit stereo sweep with a little noise: the noise defeats LZ matches,
# so the packer codes it as audio.
random.seed(7)
with wave.open("tone.wav", "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(8000)
    frames = bytearray()
    phase = 0.0
    for i in range(1000):
        phase += 2 * math.pi * (300 + 0.4 * i) / 8000
        left = int(9000 * math.sin(phase)) + random.randint(-40, 40)
        right = int(7000 * math.sin(0.5 * phase + 1)) + random.randint(-40, 40)
        frames += struct.pack("<hh", left, right)
    w.writeframes(bytes(frames))
open("comment.txt", "w").write(("Archive de test du module kivsfx. " * 6) + "\n")
open("note.txt", "w").write("Note sur lisezmoi.\n")
open("pass", "w").write("fuzz\n")
EOF
mkdir -p audio
cp tone.wav audio/

# ---- Archives: name, then kivpack's options and paths ----
pack() {
  name=$1
  shift
  "$kivpack" "$@" >/dev/null
  echo "$name" >>archives.list
}
: >archives.list
for level in 0 1 2 3 4 5; do
  pack "level$level.kiv" --level "$level" "level$level.kiv" data
done
pack solid3.kiv --solid --level 3 solid3.kiv data
pack solid5.kiv --solid --level 5 solid5.kiv data audio
pack audio.kiv --level 5 audio.kiv audio
pack audio-solid.kiv --solid --level 3 audio-solid.kiv data/docs/a.txt audio
pack password0.kiv --level 0 --password-file pass password0.kiv data/docs
pack password3.kiv --level 3 --password-file pass password3.kiv data/docs data/table.bin
pack password-solid.kiv --solid --level 4 --password-file pass password-solid.kiv data/docs
pack comment.kiv --level 2 --comment-file comment.txt comment.kiv data/docs
pack comment-stored.kiv --level 0 --comment-file note.txt comment-stored.kiv data/docs/a.txt
pack entry-comment.kiv --level 1 --entry-comment data/docs/lisezmoi.txt=note.txt entry-comment.kiv data
pack volumes.kiv --level 0 --volume-size 1200 volumes.kiv data/docs data/table.bin
pack volumes-packed.kiv --level 3 --volume-size 1100 volumes-packed.kiv data audio
pack volumes-password.kiv --level 0 --password-file pass --volume-size 900 volumes-password.kiv data/docs

# ---- Seeds ----
# Only the corpora made here: fuzz_pe_image, fuzz_windows_names and
# fuzz_shown_text keep their hand-made seeds.
for t in fuzz_block_reader fuzz_test_command fuzz_unpack fuzz_decoder_differential fuzz_cipher; do
  rm -rf "${corpus:?}/$t"
done
python3 - "$corpus" <<'EOF'
import os, struct, sys, zlib

corpus = sys.argv[1]
SEPARATOR = b"--kiv-next-volume--"   # tests/fuzz/fuzz_harness.h
MARKER = b"Kiv!\x1a\x07\x00"

def put(target, name, data):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data)

def volumes(name):
    """The archive and the volumes after it: name, then name without .kiv + .k00, ..."""
    parts = [open(name, "rb").read()]
    stem = name[:-4]
    n = 0
    while os.path.exists("%s.k%02d" % (stem, n)):
        parts.append(open("%s.k%02d" % (stem, n), "rb").read())
        n += 1
    return parts

def entries(archive):
    """(flags, unp_size, method, packed bytes) of every file block."""
    pos = archive.index(MARKER) + 7
    head_size = struct.unpack_from("<H", archive, pos + 5)[0]
    pos += head_size
    found = []
    while pos + 7 <= len(archive):
        kind, flags, size = archive[pos + 2], *struct.unpack_from("<HH", archive, pos + 3)
        data_size = struct.unpack_from("<I", archive, pos + 7)[0] if flags & 0x8000 else 0
        if kind == 0x74:
            unp_size = struct.unpack_from("<I", archive, pos + 11)[0]
            method = archive[pos + 25]
            found.append((flags, unp_size, method, archive[pos + size:pos + size + data_size]))
        pos += size + data_size
    return found

def chain(items, encrypted, seed=0):
    """A decoder input (tests/fuzz/unpack_chain.h) for up to four entries."""
    flags = len(items) - 1
    for i, (solid, _, _) in enumerate(items):
        flags |= solid << (2 + i)
    flags |= 0x40 if encrypted else 0
    flags |= 0x80 if seed else 0
    head = bytes([flags]) + struct.pack("<I", seed)
    for _, unp_size, packed in items:
        head += struct.pack("<IH", unp_size, len(packed) & 0xFFFF)
    return head + b"".join(packed for _, _, packed in items)

names = [line.strip() for line in open("archives.list")]
decoder_seeds = []
for name in names:
    parts = volumes(name)
    stem = name[:-4]
    whole = SEPARATOR.join(parts)
    for target in ("fuzz_block_reader", "fuzz_test_command"):
        put(target, stem, whole)
    if len(parts) > 1:
        continue
    # Packed entries that stand whole in one volume, in runs of up to four
    # as the archive holds them, solid flags and all.
    packed = [(bool(f & 0x10), u, d) for f, u, m, d in entries(parts[0])
              if m != 0x30 and not f & 0x03 and f & 0xE0 != 0xE0]
    encrypted = any(f & 0x04 for f, _, _, _ in entries(parts[0]))
    for start in range(0, len(packed), 4):
        decoder_seeds.append(("%s-%d" % (stem, start // 4), chain(packed[start:start + 4], encrypted)))
    # Each entry alone, as the first of a chain (a solid one then starts
    # from the zero state, as the first entry of a damaged archive would).
    if len(packed) > 1:
        for n, item in enumerate(packed):
            decoder_seeds.append(("%s-entry%d" % (stem, n), chain([item], encrypted)))

# One archive behind a few bytes of something else, as in a self-extracting
# program: the reader finds it by its marker.
first = open("level3.kiv", "rb").read()
for target in ("fuzz_block_reader", "fuzz_test_command"):
    put(target, "behind-prefix", b"MZ" + bytes(range(1, 120)) + first)

# Blocks that kivpack never writes: a sub-block and a block of an unknown
# type between two file blocks (both stepped over by their sizes), a main
# header whose checksum fails, a set whose last volume is missing.
def crc16(data):
    return struct.pack("<H", zlib.crc32(data) & 0xFFFF)
def block(kind, flags, body, data=b""):
    head = bytes([kind]) + struct.pack("<HH", flags | (0x8000 if data else 0), 7 + len(body) + (4 if data else 0))
    if data:
        head += struct.pack("<I", len(data))
    head += body
    return crc16(head) + head + data
level0 = open("level0.kiv", "rb").read()
file_blocks = 7 + 13  # the marker and a main header without a comment
for kind, name in ((0x77, "sub-block"), (0x7A, "unknown-block")):
    extra = block(kind, 0, b"", b"not interpreted")
    for target in ("fuzz_block_reader", "fuzz_test_command"):
        put(target, name, level0[:file_blocks] + extra + level0[file_blocks:])
broken = bytearray(first)
broken[7] ^= 0xFF
for target in ("fuzz_block_reader", "fuzz_test_command"):
    put(target, "broken-main-header", bytes(broken))
    put(target, "volume-missing", volumes("volumes.kiv")[0])

# Decoder inputs: each packed entry run, and a few with the buffers seeded
# with stale bytes.
for n, (name, data) in enumerate(decoder_seeds):
    for target in ("fuzz_unpack", "fuzz_decoder_differential"):
        put(target, name, data)
        if n % 3 == 0:
            put(target, name + "-stale", bytes([data[0] | 0x80]) + struct.pack("<I", 0x2545F491 + n) + data[5:])

# Cipher inputs: password length less one, password, data.
def cipher(password, data):
    return bytes([len(password) - 1]) + password + data
samples = [
    (b"fuzz", b""),
    (b"fuzz", bytes(range(15))),
    (b"s3cret mot", bytes(range(16))),
    (b"s3cret mot", bytes(range(17))),
    (b"x", b"\x42" * 16),
    (b"0123456789abcdef", bytes(range(200))),
    (b"0123456789abcdefg", open("data/docs/lisezmoi.txt", "rb").read()[:512]),
    (bytes(range(1, 128)), bytes(range(64))),
    (b"\xe9t\xe9", b"\x00" * 48),
]
# Passwords of every block count and of odd and even lengths; data of
# whole and partial blocks.
for length in (1, 2, 3, 15, 16, 17, 31, 32, 33, 64, 100, 126, 127):
    password = bytes((length * 31 + i * 17) % 255 + 1 for i in range(length))
    samples.append((password, bytes((i * length) & 0xFF for i in range(length * 3))))
for n, (password, data) in enumerate(samples):
    put("fuzz_cipher", "cipher-%d" % n, cipher(password, data))
EOF

python3 "$top/tests/fuzz/seeds_for_kivpack_read.py"
python3 "$top/tests/fuzz/seeds_for_pack_roundtrip.py"

for t in "$corpus"/*; do
  echo "$(basename "$t"): $(ls "$t" | wc -l) files, $(du -sb "$t" | cut -f1) bytes"
done
