#!/usr/bin/env python3
"""The console's command line: switches before the script, a lone "--", the script's
folder, header faults and failing scripts, with standard input not a terminal; each case
runs without a display and again on the headless display, where a named script still runs
in the terminal and the console without a script reads the pipe."""
import os
import signal
import subprocess
import sys
import tempfile

ZEL = os.path.abspath(sys.argv[1])
failures = []

with tempfile.TemporaryDirectory() as root:
    sub = os.path.join(root, "sub")
    os.mkdir(sub)

    def write(path, text):
        with open(path, "w") as f:
            f.write(text)

    write(os.path.join(root, "--odd.zel"), 'Zel [] print ["odd" mold system/options/args]\n')
    write(os.path.join(sub, "where.zel"),
          'Zel [] print [mold system/options/args mold system/script/args system/console/catch?]\n'
          'print mold get-current-dir\n')
    write(os.path.join(root, "noheader.zel"), "print 1\n")
    write(os.path.join(root, "fails.zel"), 'text before Zel [Title: "Fails"] print "ran" 1 / 0\n')
    write(os.path.join(root, "directive.zel"), 'Zel [] print "never"\n#do [1 / 0]\n')
    write(os.path.join(root, "halts.zel"), 'Zel [] print "a" halt print "b"\n')
    write(os.path.join(root, "kept.zel"), 'Zel [] print "ran" try [1 / 0]\n')
    write(os.path.join(root, "asks.zel"), 'Zel [] print ["answered" ask "? "] quit/return 3\n')
    write(os.path.join(root, "lines.zel"),
          'Zel [] n: 0 while [line: input] [n: n + 1 print ["got" line]] print ["end" mold input n]\n')
    write(os.path.join(root, "stdin.zel"), 'Zel [] print mold read %/dev/stdin\n')
    write(os.path.join(root, "stdin-lines.zel"), 'Zel [] print mold read/lines %/dev/stdin\n')

    cases = [
        # arguments, standard input, exit status, standard output holds, standard error holds
        (["--", "--odd.zel", "x"], "", 0, 'odd ["x"]', None),
        (["--catch", "sub/where.zel", "a b", "c"], "1 + 2\n",
         0, '["a b" "c"] {"a b" c} true\n', None),
        (["--catch", "sub/where.zel"], "1 + 2\n", 0, '/sub/"\n== 3\n', None),
        (["--cli", "noheader.zel"], "", 1, None, "*** Error: Zel header not found!"),
        (["--catch", "noheader.zel"], "1 + 2\n", 1, "== 3\n", "*** Error: Zel header not found!"),
        (["--cli", "fails.zel"], "", 254, "ran", "Fails: *** Math Error: attempt to divide by zero"),
        # A preprocessor fault stops the program as a failure; kept open, the console goes on.
        (["directive.zel"], "", 254, "*** Preprocessor Error in #do", None),
        (["--catch", "directive.zel"], "1 + 2\n", 0, "(halted)\n== 3\n", None),
        # The script's own halt ends the script only.
        (["halts.zel"], "", 0, "a\n(halted)\n", None),
        (["--catch", "fails.zel"], "", 1, "ran\n", "*** Math Error: attempt to divide by zero"),
        # A script that cannot be read is a failure too; kept open, the console goes on.
        (["--cli", "missing.zel"], "", 254, "", "*** Access Error: cannot open: %missing.zel"),
        (["--catch", "missing.zel"], "", 1, "", "*** Access Error: cannot open: %missing.zel"),
        (["asks.zel"], "print 7\n", 3, "answered print 7\n", None),
        # At the end of input, input gives none, again and again; a line "quit" is data.
        (["lines.zel"], "a\nquit\nb", 0, "got a\ngot quit\ngot b\nend none 3\n", None),
        (["stdin.zel"], "x\ny\n", 0, '"x^/y^/"\n', None),
        (["stdin-lines.zel"], "x\ny\n", 0, '["x" "y"]\n', None),
        (["--cli"], "print 7\n", 0, "7\n", None),
        ([], "print 7\n", 0, "7\n", None),
        (["--cli"], "cd sub\nls\n", 0, "\twhere.zel", None),
        (["--cli"], "no-such-word\n", 1, "", "*** Script Error: no-such-word has no value"),
        # From a pipe, a failed entry is reported on standard error, the others still run,
        # and the status is 1; an entry left open at the end is the syntax error it is.
        ([], "print 1\n1 / 0\nprint 2\n", 1, "1\n2\n", "*** Math Error: attempt to divide by zero"),
        ([], "x: [1 2\n", 1, "", "*** Syntax Error: (line 1) missing ] at [1 2"),
        ([], 'print "a"\n{b\n', 1, "a\n", "*** Syntax Error: (line 1) invalid string at {b"),
        ([], "1 +\n", 1, "", "*** Script Error: + is missing its value2 argument"),
        ([], "]\nprint 3\n", 1, "3\n", "*** Syntax Error: (line 1) missing [ at ]"),
        ([], "print 1\nhalt\n", 0, "1\n(halted)\n", None),
        # An entry whose value is an error it caught, or made, is shown as before and did
        # not fail; an entry that raised fails whatever came after it.
        ([], 'e: try [1 / 0]\nprint "next"\n', 0, "next\n", "*** Math Error: attempt to divide by zero"),
        ([], 'make error! "kept"\n', 0, "", "*** User Error: kept"),
        ([], 'try [1 / 0]\n1 / 0\nprint 3\n', 1, "3\n", "*** Math Error: attempt to divide by zero"),
        (["--catch", "kept.zel"], "print 4\n", 0, "ran\n4\n", "*** Math Error: attempt to divide by zero"),
    ]
    # Each case runs with no display named, then on the headless display.
    displays = [{"ZEL_DISPLAY": "", "DISPLAY": ""}, {"ZEL_DISPLAY": "headless", "DISPLAY": ""}]
    for display in displays:
        for args, stdin, status, out, err in cases:
            name = " ".join(["ZEL_DISPLAY=" + display["ZEL_DISPLAY"]] + args)
            try:
                run = subprocess.run([ZEL] + args, input=stdin, capture_output=True, text=True, cwd=root,
                                     env=dict(os.environ, COLUMNS="80", **display), timeout=30)
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: still running after 30 s")
                continue
            if run.returncode != status:
                failures.append(f"{name}: status {run.returncode}, expected {status}\n{run.stdout}\n{run.stderr}")
            if out is not None and out not in run.stdout:
                failures.append(f"{name}: output {run.stdout!r} lacks {out!r}")
            if err is not None and err not in run.stderr:
                failures.append(f"{name}: errors {run.stderr!r} lack {err!r}")

    # The console reading expressions from a pipe writes no banner and no prompt: only the
    # results and errors.
    for args in (["--cli"], [], ["--catch", "sub/where.zel"]):
        run = subprocess.run([ZEL] + args, input="print 7\n[1\n2]\n1 / 0\n", capture_output=True, text=True,
                             cwd=root, timeout=30, env=dict(os.environ, ZEL_DISPLAY="", DISPLAY=""))
        if (run.returncode != 1 or "7\n== [1\n2]\n" not in run.stdout or ">>" in run.stdout or "--==" in run.stdout
                or "*** Math Error: attempt to divide by zero" not in run.stderr):
            failures.append(f"console {args} on a pipe: status {run.returncode}, output {run.stdout!r}, "
                            f"errors {run.stderr!r}")

    # Standard input read whole from a file as from a pipe.
    with open(os.path.join(root, "input.txt"), "w") as f:
        f.write("x\ny\n")
    for script, expected in [("stdin.zel", '"x^/y^/"\n'), ("stdin-lines.zel", '["x" "y"]\n'),
                             ("lines.zel", "got x\ngot y\nend none 2\n")]:
        try:
            with open(os.path.join(root, "input.txt")) as stdin:
                run = subprocess.run([ZEL, script], stdin=stdin, capture_output=True, text=True, cwd=root,
                                     timeout=30)
        except subprocess.TimeoutExpired:
            failures.append(f"{script} < input.txt: still running after 30 s")
            continue
        if run.returncode != 0 or run.stdout != expected:
            failures.append(f"{script} < input.txt: status {run.returncode}, output {run.stdout!r}, "
                            f"errors {run.stderr!r}")

    # A script read from what can be read only once (a pipe, a process substitution, a FIFO)
    # is read once: its header found and its code run from that text.
    piped = 'Zel [Title: "piped"] print [system/script/header/title mold system/options/args]\n'
    write(os.path.join(root, "piped.zel"), piped)
    fifo = os.path.join(root, "script.fifo")
    os.mkfifo(fifo)
    sources = [
        ("a pipe", ["sh", "-c", f'cat piped.zel | "{ZEL}" /dev/stdin a']),
        ("a process substitution", ["bash", "-c", f'"{ZEL}" <(cat piped.zel) a']),
        # the writer ends once the script has its text; a second read would wait for ever
        ("a FIFO", ["sh", "-c", f'cat piped.zel > script.fifo & "{ZEL}" script.fifo a; wait']),
    ]
    for name, command in sources:
        # in a session of its own, so that a hang ends with every process the case started
        run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=root,
                               env=dict(os.environ, ZEL_DISPLAY="", DISPLAY=""), start_new_session=True)
        try:
            out, err = run.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            run.communicate()
            failures.append(f"script from {name}: still running after 30 s")
            continue
        if run.returncode != 0 or out != 'piped ["a"]\n':
            failures.append(f"script from {name}: status {run.returncode}, output {out!r}, errors {err!r}")

for f in failures:
    print("FAILED", f)
print(f"{len(cases) * len(displays) * 3 + 9 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
