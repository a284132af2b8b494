#!/usr/bin/env python3
"""Standard input read a line at a time by input, fed from a pipe and from a file: line
ends, the last line without one, empty lines, NUL bytes, bytes that are no UTF-8, a line of
10 MB; and read %/dev/stdin, read/lines and a child process after some lines were read,
which go on from the first line not read."""
import os
import subprocess
import sys
import tempfile

ZEL = sys.argv[1]

LINES = 'n: 0 while [line: input] [n: n + 1 print [n length? line mold line]] print mold input\n'
big = b"y" * 10_000_000
cases = [
    # name, script, standard input, output for a pipe, output for a file (None: the same)
    ("line ends", LINES, b"a\r\n\nc\x00d\r\nlast", '1 1 "a"\n2 0 ""\n3 3 "c^@d"\n4 4 "last"\nnone\n', None),
    # read as text from the system is: a byte that is no UTF-8 as U+DC00 plus the byte
    ("no UTF-8", LINES, b"\xff\xc3\xa9\xe2\x82\n", '1 4 "^(DCFF)\u00e9^(DCE2)^(DC82)"\nnone\n', None),
    ("a lone CR is kept", LINES, b"a\rb\n\r\n", '1 3 "a^Mb"\n2 0 ""\nnone\n', None),
    ("no input", LINES, b"", "none\n", None),
    ("a line of 10 MB", 'print length? input print mold input print mold input\n',
     big + b"\r\nshort\n", '10000000\n"short"\nnone\n', None),
    ("read after input", 'print mold input print mold read %/dev/stdin print mold read %/dev/stdin\n',
     b"one\ntwo\nthree\n", '"one"\n"two^/three^/"\n""\n', None),
    ("read/lines after input", 'print mold input print mold read/lines %/dev/stdin print mold input\n',
     b"one\ntwo\r\nthree", '"one"\n["two" "three"]\nnone\n', None),
    ("read/part and /seek after input",
     'print mold input print mold read/seek/part %/dev/stdin 1 3 print mold input\n',
     b"one\ntwo\nthree\n", '"one"\n"wo^/"\n"three"\n', None),
    ("input after read", 'print mold read %/dev/stdin print mold input\n', b"x\ny", '"x^/y"\nnone\n', None),
    ("ask", 'print mold ask "? " print mold ask "? "\n', b"yes\n", '? "yes"\n? none\n', None),
    # A child that reads standard input: from a file it goes on where the lines stopped;
    # from a pipe, the lines read ahead stay with the program's own next input.
    ("a child process", 'print mold input out: copy "" call/wait/output "cat" out print mold out print mold input\n',
     b"one\ntwo\nthree\n", '"one"\n""\n"two"\n', '"one"\n"two^/three^/"\nnone\n'),
]

failures = []
with tempfile.TemporaryDirectory() as root:
    script = os.path.join(root, "script.zel")
    data = os.path.join(root, "input")
    for name, code, stdin, piped, from_file in cases:
        with open(script, "w") as f:
            f.write("Zel []\n" + code)
        with open(data, "wb") as f:
            f.write(stdin)
        for feed, expected in [("pipe", piped), ("file", from_file or piped)]:
            try:
                if feed == "pipe":
                    run = subprocess.run([ZEL, script], input=stdin, capture_output=True, timeout=60)
                else:
                    with open(data, "rb") as f:
                        run = subprocess.run([ZEL, script], stdin=f, capture_output=True, timeout=60)
            except subprocess.TimeoutExpired:
                failures.append(f"{name} from a {feed}: still running after 60 s")
                continue
            out = run.stdout.decode("utf-8", "replace")
            if run.returncode != 0 or out != expected:
                failures.append(f"{name} from a {feed}: status {run.returncode}, output {out[:300]!r}, "
                                f"expected {expected!r}, errors {run.stderr[:300]!r}")

for f in failures:
    print("FAILED", f)
print(f"{len(cases) * 2 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
