#!/usr/bin/env python3
"""zel under a limit on its address space (ulimit -v): it starts and runs a script, and an
allocation past the limit raises no-memory, which try catches, and the script goes on;
bytes read whole from a device, a file, a pipe or a program too.

usage: address-space.py ZEL [--sanitized]

A sanitizer build maps terabytes of shadow memory before main, which no small limit
allows: there the start-up runs are skipped, and the allocation runs under a limit of the
address space the process holds at start-up plus 256 MB."""
import os
import resource
import subprocess
import sys
import tempfile

MB = 1 << 20

START_UP = 'Zel [] print "started"\n'

# Each row: an allocation that cannot fit, and the result try gives for it.
PAST_LIMIT = r'''Zel []
rows: [
    "one request past the limit" [make binary! 2000000000]
    "a series doubling" [s: copy #{00} loop 40 [append s s]]
    "many small series" [b: copy [] forever [append/only b copy [1 2 3]]]
    "a device read whole" [read/binary %/dev/zero]
    "a device read as text" [read %/dev/zero]
    "a sparse file read as text" [read %SPARSE]
    "a program's output" [call/output "head -c 600000000 /dev/zero" s: copy #{}]
    "a program's output as text" [call/output "head -c 600000000 /dev/zero" s: copy ""]
]
foreach [name code] rows [
    e: try code
    s: b: none
    print [name either error? e [reduce [e/type e/id]] [mold e]]
]
recycle
x: copy [] loop 1000 [append x copy "abc"]
print ["after:" length? x]
'''

EXPECTED = [
    "one request past the limit internal no-memory",
    "a series doubling internal no-memory",
    "many small series internal no-memory",
    "a device read whole internal no-memory",
    "a device read as text internal no-memory",
    "a sparse file read as text internal no-memory",
    "a program's output internal no-memory",
    "a program's output as text internal no-memory",
    "after: 1000",
]

# Standard input read whole, 600 MB of it piped in.
READ_STDIN = r'''Zel []
e: try [read/binary %/dev/stdin]
print form either error? e [reduce [e/type e/id]] [length? e]
'''
PIPED_BYTES = 600_000_000

# One line of standard input, 600 MB with no line end: gathered outside the series, as
# long as a line is.
INPUT_LINE = r'''Zel []
e: try [input]
print form either error? e [reduce [e/type e/id]] [length? e]
'''

# Natives that copy their data out of a series before working on it, in a process of their
# own so that what the rows above left behind does not decide what fits: a copy that does
# not fit beside the data is no-memory too. Not in the sanitizer build, whose allocator
# ends the process on a request it cannot map, whatever the program would do with it.
LARGE_COPIES = r'''Zel []
b: append/dup make binary! 150000000 #{00} 150000000
foreach code [[checksum b 'sha256] [compress b 'zlib] [checksum to string! #{} 'md5]] [
    e: try code
    print form either error? e [reduce [e/type e/id]] [type? e]
]
'''

# Natives, actions and routines that work on large values, alone for the same reason as
# the copies above: each one that cannot have the memory it needs raises no-memory, having
# left the values it was given as they were (b keeps its length).
LARGE_CHANGES = r'''Zel []
b: append/dup make binary! 150000000 #{00} 150000000
rows: [
    [enbase b]
    [enbase/base b 16]
    [sort b]
    [sort/stable b]
    [append b b]
    [insert b b]
    [rejoin [#{00} b b]]
    [dehex append/dup copy "" "%41" 8000000]
]
foreach code rows [
    e: try code
    print form reduce [either error? e [reduce [e/type e/id]] [type? e] length? b]
]
'''

# A text decoded where it lies, into a binary made at once: 120 MB of digits give their
# 60 MB under the limit.
DECODE = r'''Zel []
t: append/dup copy "" "00" 60000000
e: try [debase/base t 16]
print form either error? e [reduce [e/type e/id]] [reduce [type? e length? e]]
'''

# Buffers that grow with their input outside the collector's series: the merge scratch of a
# stable sort (its record numbers fit, the scratch does not), and the scan's buffer of the
# values a text holds.
GROWN_BUFFERS = r'''Zel []
b: append/dup make binary! 30000000 #{00} 30000000
e: try [sort/stable b]
print form reduce [either error? e [reduce [e/type e/id]] [type? e] length? b]
s: append/dup copy "" "1 " 12000000
e: try [load s]
print form reduce [either error? e [reduce [e/type e/id]] [type? e] length? s]
'''


def run(zel, script_text, limit, folder, piped=0):
    """zel on the script under the limit; with `piped`, that many zero bytes on its input."""
    path = os.path.join(folder, "script.zel")
    with open(path, "w") as f:
        f.write(script_text)

    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    if not piped:
        return subprocess.run([zel, path], capture_output=True, text=True, timeout=600,
                              preexec_fn=set_limit if limit else None)
    with subprocess.Popen(["head", "-c", str(piped), "/dev/zero"], stdout=subprocess.PIPE) as source:
        r = subprocess.run([zel, path], stdin=source.stdout, capture_output=True, text=True, timeout=600,
                           preexec_fn=set_limit if limit else None)
        source.stdout.close()
        source.kill()
    return r


def loader_gave_up(zel, limit, folder):
    """Whether the system's loader failed before it handed control to the program: just
    above the limit where it refuses with status 127, it maps every library but may crash
    setting up thread-local storage, before any code of zel runs. LD_DEBUG=files makes it
    say when it hands control over."""
    path = os.path.join(folder, "script.zel")

    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    r = subprocess.run([zel, path], capture_output=True, text=True, timeout=600,
                       preexec_fn=set_limit, env=dict(os.environ, LD_DEBUG="files"))
    return "transferring control" not in r.stderr


def start_up_size(zel, folder):
    """The address space a run holds once its script runs."""
    r = run(zel, 'Zel [] print read %/proc/self/status\n', None, folder)
    for line in r.stdout.splitlines():
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024
    raise SystemExit("no VmSize in:\n" + r.stdout + r.stderr)


def main():
    zel = sys.argv[1]
    sanitized = "--sanitized" in sys.argv[2:]
    failures = []

    def check(what, r, status, out_lines, err=""):
        got = r.stdout.splitlines()
        if r.returncode != status or got != out_lines or err not in r.stderr:
            failures.append(f"{what}: status {r.returncode} (expected {status})\n"
                            f"  stdout {got!r}\n  expected {out_lines!r}\n  stderr {r.stderr!r}")

    with tempfile.TemporaryDirectory() as folder:
        if sanitized:
            print("start-up under 1 GB and 256 MB: skipped, the sanitizer's shadow memory needs more")
            limit = start_up_size(zel, folder) + 256 * MB
        else:
            for size in (1024, 256):
                check(f"start-up under {size} MB", run(zel, START_UP, size * MB, folder), 0, ["started"])
            # Too little for start-up: told plainly, with status 1. The system's loader maps
            # the libraries in less than start-up takes, so going down a megabyte at a time
            # from a limit that starts, the first run that does not start is stopped by
            # start-up itself.
            size = 32
            while size > 1:
                r = run(zel, START_UP, size * MB, folder)
                if r.stdout != "started\n":
                    check(f"start-up under {size} MB", r, 1, [], "*** Start-up Error: not enough memory")
                    break
                size -= 1
            # From there down in steps of 32 KB, until the system's loader refuses to start
            # the program or fails before handing it control: every run starts or stops with
            # start-up's report; memory that runs out anywhere in start-up is never a runtime
            # error.
            for kb in range((size + 1) * 1024, 0, -32):
                r = run(zel, START_UP, kb * 1024, folder)
                if r.returncode == 127 or (r.returncode < 0 and loader_gave_up(zel, kb * 1024, folder)):
                    break
                if r.stdout != "started\n":
                    check(f"start-up under {kb} KB", r, 1, [], "*** Start-up Error: not enough memory")
            limit = 256 * MB
        # A file that reports its size but holds no blocks: read as text, its bytes would
        # not fit twice under the limit.
        sparse = os.path.join(folder, "sparse")
        with open(sparse, "wb") as f:
            f.truncate(600 * MB)
        past_limit = PAST_LIMIT.replace("SPARSE", sparse)
        check(f"allocation past a limit of {limit // MB} MB", run(zel, past_limit, limit, folder), 0, EXPECTED)
        check(f"standard input past a limit of {limit // MB} MB", run(zel, READ_STDIN, limit, folder, PIPED_BYTES),
              0, ["internal no-memory"])
        if not sanitized:
            check(f"large copies under a limit of {limit // MB} MB", run(zel, LARGE_COPIES, limit, folder), 0,
                  ["internal no-memory", "internal no-memory", "binary"])
            check(f"large changes under a limit of {limit // MB} MB", run(zel, LARGE_CHANGES, limit, folder), 0,
                  ["internal no-memory 150000000"] * 8)
            check(f"a large decode under a limit of {limit // MB} MB", run(zel, DECODE, limit, folder), 0,
                  ["binary 60000000"])
            check(f"grown buffers under a limit of {limit // MB} MB", run(zel, GROWN_BUFFERS, limit, folder), 0,
                  ["internal no-memory 30000000", "internal no-memory 24000000"])
            check(f"a line of standard input past a limit of {limit // MB} MB",
                  run(zel, INPUT_LINE, limit, folder, PIPED_BYTES), 0, ["internal no-memory"])

    for f in failures:
        print(f)
    print(f"{'FAILED' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
