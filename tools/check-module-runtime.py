#!/usr/bin/env python3
"""Checks that the GUI module runs on the program's C++ runtime, and writes what zel links
and exports so that it does.

An error raised in the module and caught in zel is unwound through the frames of both. The
module takes the routines of that unwinding (the unwinder's, the personality routines, the
C++ exception runtime's), and the rest of the C++ runtime (operator new, the containers'
out-of-line parts, threads, files), from the libraries it is linked against, unless zel
exports them. A routine that zel holds a copy of and does not export is then in the process
twice, and the two copies keep separate state: a frame read by the one while the other
unwinds ends the process. And a module that needs the shared C++ runtime maps a second copy
of all of it, a megabyte resident, beside the one zel carries. Every routine the module
imports must be one that zel either exports or does not hold, and while zel carries the C++
runtime the module needs no shared one.

  check-module-runtime.py <zel> <zel-gui.so>
      the check
  check-module-runtime.py --exports <zel-gui.so> <libstdc++.a> <script.ld> <exports.list>
      writes, for zel's link, the names of the C++ runtime that the module imports: a linker
      script that pulls them in from the archive, and a dynamic list that exports them"""

import re
import subprocess
import sys

UNWINDING = re.compile(r"^(_Unwind_\w+|__cxa_\w+|__gxx_personality_v0|__gcc_personality_v0)$")


def symbols(path, table):
    """(defined, undefined) names of the file's symbol table: "--syms" for all of them,
    "--dyn-syms" for the dynamic one. Of an archive, the global ones its members define."""
    out = subprocess.run(["readelf", table, "--wide", path], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].endswith(":") or fields[4] == "LOCAL":
            continue
        name = re.sub(r"@.*", "", fields[7])
        (undefined if fields[6] == "UND" else defined).add(name)
    return defined, undefined


def needed(path):
    """The shared libraries the file names as needed."""
    out = subprocess.run(["readelf", "--dynamic", "--wide", path], capture_output=True,
                         text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", out)


def check(program, module):
    held, _ = symbols(program, "--syms")
    exported, _ = symbols(program, "--dyn-syms")
    _, imported = symbols(module, "--dyn-syms")
    twice = sorted(name for name in imported if name in held - exported)
    for name in twice:
        kind = "a routine of the unwinding" if UNWINDING.match(name) else "part of the C++ runtime"
        print(f"{name}: {kind} the module takes from a shared library while zel holds its own copy")
    second = [lib for lib in needed(module) if lib.startswith("libstdc++")] if "__cxa_throw" in held else []
    for lib in second:
        print(f"{lib}: the module needs a second C++ runtime beside the one zel carries")
    return 1 if twice or second else 0


def write_if_changed(path, text):
    """Writes the file unless it holds the text already: zel is linked again only when the
    module imports other parts of the runtime, not each time the module is."""
    try:
        with open(path) as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w") as out:
        out.write(text)


def write_exports(module, archive, script, dynamic_list):
    _, imported = symbols(module, "--dyn-syms")
    runtime, _ = symbols(archive, "--syms")
    names = sorted(imported & runtime)
    write_if_changed(script, "/* The C++ runtime that the GUI module takes from zel. */\nEXTERN(\n" +
                     "".join(f"  {name}\n" for name in names) + ")\n")
    write_if_changed(dynamic_list, "{\n" + "".join(f"  {name};\n" for name in names) + "};\n")
    return 0


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--exports":
        return write_exports(*sys.argv[2:])
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[-1], file=sys.stderr)
        return 2
    return check(*sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
