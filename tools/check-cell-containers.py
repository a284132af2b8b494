#!/usr/bin/env python3
"""Checks that no C++ heap container holds cells or nodes under runtime/.

The collector sees the evaluation stack, series, registered roots and the native stack; a
cell or node kept in a std::vector, a std::deque, a std::map or the like lives on the C++
heap, which it does not scan, so what the cell names may be freed under it. Each such line
is listed and the check fails. Run with the source root as the only argument (default: the
parent of this script's folder)."""

import pathlib
import re
import sys

CONTAINERS = r"(?:vector|deque|list|forward_list|set|multiset|unordered_set|unordered_multiset|" \
             r"map|multimap|unordered_map|unordered_multimap|unique_ptr|shared_ptr)"
OPENING = re.compile(r"std::" + CONTAINERS + r"\s*<")
ELEMENT = re.compile(r"\b(?:zel::)?(?:Cell|Node)\b")


def template_arguments(code, start):
    """The text of the template argument list opening just before `start`, up to its closing
    angle bracket (or the line's end): nested lists are part of it, what follows is not."""
    depth = 1
    for at in range(start, len(code)):
        if code[at] == "<":
            depth += 1
        elif code[at] == ">":
            depth -= 1
            if depth == 0:
                return code[start:at]
        elif code[at] in ";{}()":
            return code[start:at]
    return code[start:]


def holds_cells(code):
    """Whether a container on this line has a Cell, a Node or a pointer to one among its
    template arguments."""
    return any(ELEMENT.search(template_arguments(code, found.end())) for found in OPENING.finditer(code))


def offending_lines(root):
    for path in sorted((root / "runtime").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            code = line.split("//", 1)[0]
            if holds_cells(code):
                yield f"{path.relative_to(root)}:{number}: {line.strip()}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    lines = list(offending_lines(root))
    for line in lines:
        print(line)
    if lines:
        print("cells or nodes in a C++ heap container, out of the collector's sight: keep them on the "
              "evaluation stack, in a series or in a registered root")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
