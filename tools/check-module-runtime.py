#!/usr/bin/env python3
"""Checks that the GUI module unwinds with the same runtime as the program.

An error raised in the module and caught in zel is unwound through the frames of both. The
module takes the routines of that unwinding (the unwinder's, the personality routines, the
C++ exception runtime's) from the libraries it is linked against, unless zel exports them.
A routine that zel holds a copy of and does not export is then in the process twice, and
the two copies keep separate state: a frame read by the one while the other unwinds ends
the process. Every such routine the module imports must be one that zel either exports or
does not hold. Run with the program and the module as arguments."""

import re
import subprocess
import sys

UNWINDING = re.compile(r"^(_Unwind_\w+|__cxa_\w+|__gxx_personality_v0|__gcc_personality_v0)$")


def symbols(path, table):
    """(defined, undefined) names of the file's symbol table: "--syms" for all of them,
    "--dyn-syms" for the dynamic one."""
    out = subprocess.run(["readelf", table, "--wide", path], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].endswith(":"):
            continue
        name = re.sub(r"@.*", "", fields[7])
        (undefined if fields[6] == "UND" else defined).add(name)
    return defined, undefined


def main():
    if len(sys.argv) != 3:
        print("usage: check-module-runtime.py <zel> <zel-gui.so>", file=sys.stderr)
        return 2
    program, module = sys.argv[1:]
    held, _ = symbols(program, "--syms")
    exported, _ = symbols(program, "--dyn-syms")
    _, imported = symbols(module, "--dyn-syms")
    twice = sorted(name for name in imported if UNWINDING.match(name) and name in held - exported)
    for name in twice:
        print(f"{name}: the module takes it from a shared library while zel holds its own copy")
    return 1 if twice else 0


if __name__ == "__main__":
    sys.exit(main())
