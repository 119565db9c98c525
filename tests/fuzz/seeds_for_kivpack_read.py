#!/usr/bin/env python3
"""Derives the seeds of fuzz_kivpack_read from those of fuzz_extract.

A fuzz_extract seed is the length of its standard input (byte 0, modulo 64),
that input, and the archive.  Each becomes a fuzz_kivpack_read seed with the
same archive and options chosen in turn (verb, overwrite policy, verbose
listing, a path asked for); a seed whose input types a password gives its
first line as the password file.  make-seeds.sh runs this after the others.

    tests/fuzz/seeds_for_kivpack_read.py
"""
import hashlib
import os

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.join(here, "corpus", "fuzz_extract")
target = os.path.join(here, "corpus", "fuzz_kivpack_read")
os.makedirs(target, exist_ok=True)

# byte 0: verb + 3 * overwrite + 9 * verbose + 18 * path asked for
LIST, TEST, EXTRACT = 0, 1, 2
NEVER, ALWAYS, RENAME = 0, 3, 6
VERBOSE, PATH = 9, 18
CHOICES = [EXTRACT + NEVER, LIST + VERBOSE, TEST, EXTRACT + RENAME, EXTRACT + ALWAYS + PATH, LIST + PATH]

for n, name in enumerate(sorted(os.listdir(source))):
    data = open(os.path.join(source, name), "rb").read()
    if not data:
        continue
    typed = data[1:1 + data[0] % 64]
    archive = data[1 + len(typed):]
    password = typed.split(b"\n")[0] if b"\n" in typed else b""
    for options in (CHOICES[n % len(CHOICES)], EXTRACT + NEVER):
        seed = bytes([options, len(password[:31])]) + password[:31]
        if options // PATH & 1:  # the folder most seeds hold
            seed += bytes([4]) + b"data"
        seed += archive
        with open(os.path.join(target, hashlib.sha1(seed).hexdigest()), "wb") as f:
            f.write(seed)
