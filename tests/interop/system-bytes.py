#!/usr/bin/env python3
"""Bytes from the system that are not UTF-8: arguments, the current folder, HOME, the
environment and folder entries reach a script as strings (python's surrogate-escape
decoding is the oracle for their characters) and go back to the system unchanged: an
argument handed to a program, the folder and a listed file opened again, and a file's text
printed."""
import os
import subprocess
import sys
import tempfile

ZEL = os.path.abspath(sys.argv[1])

PROBE = r"""Zel []
codes: func [s][collect [foreach c s [keep to-integer c]]]
; the bytes a program receives as its argument, as hex
passed: func [s /local out][out: copy #{} call/output rejoin [{printf '%s' '} s {'}] out  enbase/base out 16]
foreach a system/options/args [print ["arg" mold codes a passed a]]
print ["cwd" mold codes what-dir exists? what-dir]
print ["home" mold codes get-env "HOME" mold codes system/options/cache]
print ["env" mold codes select list-env "ODD" mold codes get-env "ODD"]
foreach f sort read %./ [if #"n" = first f [print ["entry" mold codes f exists? f mold read f]]]
print ["text" read %text.txt]
"""

ARGS = [b"a\xffb", b"caf\xc3\xa9", b"\xed\xb2\x80", b"x\xe2\x82", b"\xef\xbb\xbfbom"]
FOLDER = b"d\xfe"
HOME = b"/home/h\xff"
ODD = b"v\xc0\xafw"
NAME = b"n\x80.txt"
TEXT = b"caf\xe9 \xc3\xa9 \xff"


def codes(raw):
    return "[" + " ".join(str(ord(c)) for c in raw.decode("utf-8", "surrogateescape")) + "]"


failures = []
with tempfile.TemporaryDirectory() as root:
    folder = os.path.join(root.encode(), FOLDER)
    os.mkdir(folder)
    with open(os.path.join(folder, b"probe.zel"), "w") as f:
        f.write(PROBE)
    with open(os.path.join(folder, NAME), "w") as f:
        f.write("inside")
    with open(os.path.join(folder, b"text.txt"), "wb") as f:
        f.write(TEXT)
    env = {**os.environb, b"HOME": HOME, b"ODD": ODD}
    run = subprocess.run([ZEL, b"probe.zel"] + ARGS, cwd=folder, env=env, capture_output=True, timeout=60)
    expected = [f"arg {codes(a)} {a.hex().upper()}" for a in ARGS] + [
        f"cwd {codes(folder + b'/')} true",
        f"home {codes(HOME)} {codes(HOME + b'/.zel/')}",
        f"env {codes(ODD)} {codes(ODD)}",
        f'entry {codes(NAME)} true "inside"',
    ]
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    if run.returncode != 0:
        failures.append(f"status {run.returncode}\n{run.stderr.decode('utf-8', 'replace')}")
    for want in expected:
        if want not in lines:
            failures.append(f"missing line {want!r}")
    if b"text " + TEXT + b"\n" not in run.stdout:
        failures.append(f"printed text not {TEXT!r}")

for f in failures:
    print("FAILED", f)
print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
