#!/usr/bin/env python3
"""Runs the examples of the user documentation and compares what they print.

usage: check-examples.py ZEL FILE.md...

A fenced block whose info string is `zel run` is an example: it is run as a script by ZEL,
in a fresh folder of its own (the current one while it runs), and the fenced blocks right
after it say what it is given and what it must give:

    ```stdin      what the script reads from standard input (optional)
    ```steps      input for its windows: the headless display's steps (optional), one each
                  time the event loop would wait (`type TEXT`, `key NAME`, `mouse click X Y`,
                  `eval CODE`, which prints the value of CODE, `close`...)
    ```output     its standard output, exactly (required)
    ```stderr     its standard error, exactly (optional: without it, nothing)

Only blank lines may stand between these blocks. `zel run status=N` expects exit status N
(0 without it); `zel run args=a,b` passes arguments (quote the option for spaces:
`zel run "args=a b,c"`). A script without a `Zel [...]` header
is given an empty one, so that the guide can show code alone. The environment the test sets
(the headless display, the fonts, a fresh HOME outside the example's folder, so that a
listing of the folder shows what a user would see) is what GUI examples run in.

Every failing example is reported as FILE:LINE with the difference; the run fails when one
example fails, when an example has no output block, or when no example was found at all.
"""
import difflib
import os
import re
import shlex
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(```+)\s*(.*)$")


def blocks(path):
    """The fenced blocks of a Markdown file: (line of the opening fence, info string, text)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, info, start = m.group(1), m.group(2).strip(), i
        body = []
        i += 1
        while i < len(lines) and not lines[i].startswith(fence):
            body.append(lines[i])
            i += 1
        end = i
        i += 1
        found.append((start + 1, end + 1, info, "\n".join(body) + "\n" if body else ""))
    return found, lines


def examples(path):
    """Each example of a file: its line, options, script, stdin, output and stderr."""
    found, lines = blocks(path)
    result, errors = [], []
    for n, (line, end, info, text) in enumerate(found):
        words = shlex.split(info)
        if words[:2] != ["zel", "run"]:
            continue
        options = dict(w.split("=", 1) for w in words[2:] if "=" in w)
        given = {}
        last_end = end
        for nxt in found[n + 1:]:
            between = lines[last_end:nxt[0] - 1]
            if any(l.strip() for l in between) or nxt[2] not in ("stdin", "steps", "output", "stderr") or nxt[2] in given:
                break
            given[nxt[2]] = nxt[3]
            last_end = nxt[1]
        if "output" not in given:
            errors.append(f"{path}:{line}: an example without an output block after it")
            continue
        result.append((line, options, text, given.get("stdin", ""), given.get("steps"), given["output"],
                       given.get("stderr", "")))
    return result, errors


def run(zel, script, options, stdin, steps=None):
    with tempfile.TemporaryDirectory(prefix="zel-example-") as folder, \
            tempfile.TemporaryDirectory(prefix="zel-example-home-") as home:
        if not re.search(r"^Zel\s*\[", script, re.M):
            script = "Zel []\n" + script
        with open(os.path.join(folder, "example.zel"), "w", encoding="utf-8") as f:
            f.write(script)
        args = options["args"].split(",") if "args" in options else []
        env = dict(os.environ, HOME=home)
        if steps is not None:
            with open(os.path.join(folder, "example.steps"), "w", encoding="utf-8") as f:
                f.write(steps)
            env["ZEL_HEADLESS_STEPS"] = os.path.join(folder, "example.steps")
        p = subprocess.run([zel, "example.zel", *args], cwd=folder, input=stdin.encode(),
                           capture_output=True, timeout=120, env=env)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def difference(label, expected, got):
    diff = difflib.unified_diff(expected.splitlines(), got.splitlines(), "written", "printed", lineterm="")
    return f"  {label}:\n" + "\n".join("    " + l for l in diff)


def main():
    zel, pages = os.path.abspath(sys.argv[1]), sys.argv[2:]
    failures, count = [], 0
    for page in pages:
        found, errors = examples(page)
        failures += errors
        for line, options, script, stdin, steps, output, stderr in found:
            count += 1
            where = f"{page}:{line}"
            try:
                status, out, err = run(zel, script, options, stdin, steps)
            except subprocess.TimeoutExpired:
                failures.append(f"{where}: the example did not end within 120 s")
                continue
            want = int(options.get("status", "0"))
            problems = []
            if status != want:
                problems.append(f"  status {status}, written {want}")
            if out.rstrip("\n") != output.rstrip("\n"):
                problems.append(difference("standard output", output, out))
            if err.rstrip("\n") != stderr.rstrip("\n"):
                problems.append(difference("standard error", stderr, err))
            if problems:
                failures.append(f"{where}: the output differs from the one written\n" + "\n".join(problems))
    for f in failures:
        print(f)
    if count == 0:
        print("no example found")
        return 1
    print(f"{count} examples, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
