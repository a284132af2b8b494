#!/usr/bin/env python3
"""The cache folder the start-up gives system/options/cache: the folder .zel/ under HOME,
read as a local path (a run of "/" is one), or under /tmp when HOME is unset or empty."""
import os
import subprocess
import sys
import tempfile

ZEL = os.path.abspath(sys.argv[1])

CASES = [
    (None, "%/tmp/.zel/"),
    ("", "%/tmp/.zel/"),
    ("/home/u", "%/home/u/.zel/"),
    ("/home/u/", "%/home/u/.zel/"),
    ("//home//u//", "%/home/u/.zel/"),
    ("/", "%/.zel/"),
]

failures = []
with tempfile.TemporaryDirectory() as root:
    probe = os.path.join(root, "probe.zel")
    with open(probe, "w") as f:
        f.write("Zel []\nprint mold system/options/cache\n")
    for home, expected in CASES:
        env = {k: v for k, v in os.environ.items() if k != "HOME"}
        if home is not None:
            env["HOME"] = home
        run = subprocess.run([ZEL, probe], env=env, capture_output=True, text=True, timeout=60)
        if run.stdout.strip() != expected:
            failures.append(f"HOME={home!r}: expected {expected}, got {run.stdout!r} {run.stderr!r}")

for f in failures:
    print("FAILED", f)
print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
