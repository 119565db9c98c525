#!/usr/bin/env python3
"""Makes the seeds of fuzz_pack_roundtrip: a few kinds of data (text, runs,
random bytes, 8- and 16-bit sound, mono and stereo) with the target's two
bytes of options in front: every level, chains of one to three entries,
solid or not, fed whole or in pieces.  make-seeds.sh runs this.

    tests/fuzz/seeds_for_pack_roundtrip.py
"""
import hashlib
import math
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))
target = os.path.join(here, "corpus", "fuzz_pack_roundtrip")
os.makedirs(target, exist_ok=True)
random.seed(11)

words = b"le module lit son archive bloc par bloc et teste chaque entree ".split()
text = b" ".join(random.choice(words) for _ in range(1200))[:6000]
runs = b"".join(bytes([random.choice([0, 0x20, 0xFF, random.randrange(256)])]) * random.randrange(1, 300)
                for _ in range(60))[:8000]
noise = bytes(random.randrange(256) for _ in range(3000))

def sound(frames, bits, channels):
    out = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = math.sin(2 * math.pi * (220 + 110 * c) * i / 8000) * 0.6 + random.uniform(-0.01, 0.01)
            out += struct.pack("<h", int(v * 32000)) if bits == 16 else bytes([int(128 + v * 120) & 0xFF])
    return bytes(out)

kinds = [text, runs, noise, sound(6000, 16, 2), sound(8000, 8, 1), sound(5000, 16, 1), b"", b"a", b"\0" * 5000,
         text[:2000] + sound(3000, 16, 2) + text[:2000]]
for n, data in enumerate(kinds):
    level = n % 5
    entries = n % 3
    options = level + 5 * entries
    pieces = (n * 7) % 64
    solid = n % 4
    seed = bytes([options, solid | pieces << 2]) + data
    with open(os.path.join(target, hashlib.sha1(seed).hexdigest()), "wb") as f:
        f.write(seed)
