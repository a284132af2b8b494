#!/usr/bin/env python3
"""The other side of deflate_test's round trips at test time: python3's zlib and gzip
modules and the gzip command, run on the inputs the test generates.

    codec-interop.py compress [--modules] FOLDER NAME...   writes what they make of FOLDER/NAME
    codec-interop.py check [--modules] FOLDER NAME...      decodes our FOLDER/NAME.ours.* with them

Small inputs are compressed at every level by every tool; inputs of a megabyte or more, to
keep the run short, at a level of each of zlib's match finders (0 stores, 1-3 take the
first match, 4-9 defer matches). `check` prints each of ours that one of them
did not decode to its input, and fails then.

With --modules, for many inputs in one run, the gzip command is left out and each level is
written in one envelope of the modules', the envelopes taking turns from one level and one
input to the next."""

import gzip
import pathlib
import subprocess
import sys
import zlib

LARGE = 1 << 20


def raw_deflate(data, level):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


# The modules' envelopes: the maker's part of the file's name, its extension, how it
# compresses, and the levels for a large input.
MODULES = [
    ("zlib", "zlib", zlib.compress, (0, 1, 9)),
    ("raw", "deflate", raw_deflate, (6,)),
    ("module", "gz", lambda data, level: gzip.compress(data, level, mtime=0), (6,)),
]


def gzip_command(flags, data=None, path=None):
    args = ["gzip", *flags] + ([str(path)] if path else [])
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def compress(folder, name, turn):
    """Every envelope at its levels when `turn` is None, else one envelope a level from it."""
    source = folder / name
    data = source.read_bytes()
    small = len(data) < LARGE
    for index, (maker, extension, encode, large_levels) in enumerate(MODULES):
        for level in range(10) if small else large_levels:
            if turn is None or (turn + level) % len(MODULES) == index:
                (folder / f"{name}.{maker}.{level}.{extension}").write_bytes(encode(data, level))
    if turn is not None:
        return
    # The command stores the file's name (FNAME) unless told not to.
    for level in range(1, 10) if small else (1,):
        flags = [f"-{level}", "-c"] + (["-n"] if level % 2 else [])
        (folder / f"{name}.command.{level}.gz").write_bytes(gzip_command(flags, path=source))


def check(folder, name, command):
    data = (folder / name).read_bytes()
    failed = []
    for packed in sorted(folder.glob(f"{name}.ours.*")):
        blob = packed.read_bytes()
        kind = packed.suffix
        decoders = {
            ".deflate": [lambda b: zlib.decompress(b, -15)],
            ".zlib": [lambda b: zlib.decompress(b, 15), zlib.decompress],
            ".gz": [lambda b: zlib.decompress(b, 31), gzip.decompress]
            + ([lambda b: gzip_command(["-dc"], data=b)] if command else []),
        }[kind]
        for decode in decoders:
            try:
                ok = decode(blob) == data
            except Exception as e:  # a decoder's refusal is a failure like a wrong result
                print(f"{packed.name}: {e}")
                ok = False
            if not ok:
                failed.append(packed.name)
    for f in failed:
        print("not decoded to its input:", f)
    return not failed


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    modules_only = args[0] == "--modules"
    if modules_only:
        args = args[1:]
    folder, names = pathlib.Path(args[0]), args[1:]
    if mode == "compress":
        for turn, name in enumerate(names):
            compress(folder, name, turn if modules_only else None)
        return 0
    return 0 if all([check(folder, name, not modules_only) for name in names]) else 1


sys.exit(main())
