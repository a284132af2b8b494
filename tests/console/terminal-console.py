#!/usr/bin/env python3
"""The console on a pseudo-terminal: editing keys, completion, history, undo, hidden input
and the terminal's size, checked through what the console prints for each entered line."""
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ZEL = sys.argv[1]
COLS, ROWS = 60, 20

LEFT, RIGHT, UP, DOWN = "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B"
HOME, END, DELETE, CTRL_LEFT = "\x1b[H", "\x1b[F", "\x1b[3~", "\x1b[1;5D"


class Console:
    def __init__(self, *args):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(ZEL, [ZEL] + list(args or ["--cli"]))
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.seen = ""

    def read_until(self, text, timeout=10.0):
        end = time.time() + timeout
        while text not in self.seen:
            left = end - time.time()
            if left <= 0:
                raise AssertionError(f"timed out waiting for {text!r}; output so far:\n{self.seen!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError(f"console ended waiting for {text!r}:\n{self.seen!r}")
                self.seen += chunk.decode("utf-8", "replace")
        at = self.seen.index(text) + len(text)
        got, self.seen = self.seen[:at], self.seen[at:]
        return got

    def send(self, keys):
        # Keys one write each, so that an escape sequence is never split.
        for k in keys:
            os.write(self.fd, k.encode())
            time.sleep(0.02)

    def enter(self, *keys, expect):
        self.read_until(">> ")
        self.send(list(keys) + ["\r"])
        return self.read_until(expect)

    def wait(self):
        _, status = os.waitpid(self.pid, 0)
        return os.WEXITSTATUS(status)


def chars(text):
    return list(text)


failures = []
ran = []


def case(name, body):
    ran.append(name)
    try:
        body()
    except AssertionError as e:
        failures.append(f"{name}: {e}")


c = Console()
c.read_until("Type HELP")

cases = [
    # name, keys, expected output after Enter
    ("size", chars("system/console/size"), f"== {COLS}x{ROWS}"),
    ("left and backspace", chars("1 + 25") + [LEFT, "\x7f"], "== 6"),
    ("home and end", chars("+ 2") + [HOME] + chars("1 ") + [END] + chars(" * 2"), "== 6"),
    ("ctrl+a and ctrl+e", chars("0 + 4") + ["\x01"] + chars("1") + ["\x05"] + chars("0"), "== 50"),
    ("delete", chars("1 + 23") + [LEFT, LEFT, DELETE], "== 4"),
    ("word back", chars("2 * 3 junk") + ["\x08"], "== 6"),
    ("word left", chars("5 * 3") + [CTRL_LEFT] + chars("2"), "== 115"),
    ("ctrl+k", chars("garbage") + ["\x0b"] + chars("7"), "== 7"),
    ("undo", chars("123") + ["\x1a", "\x1a"], "== 1"),
    ("redo", chars("123") + ["\x1a", "\x1a", "\x19"], "== 12"),
    ("tab, one candidate", chars("prob") + ["\t"] + chars(" 5"), "== 5"),
    ("escape", chars("1 +") + ["\x1b"], "(escape)"),
    ("wide characters", chars('length? "日本"'), "== 2"),
    # system/console/init titles the terminal with its title sequence
    ("title", chars('system/console/init "Zel test"'), "\x1b]0;Zel test\x07"),
]
for name, keys, expected in cases:
    case(name, lambda: c.enter(*keys, expect=expected))


def several_candidates():
    # The candidates are listed after the prompt, the input extended to their common part.
    c.read_until(">> ")
    c.send(chars("shift-l") + ["\t"])
    c.read_until(">> shift-left shift-logical")
    c.read_until(">> shift-l")
    c.send(chars("eft 1 1") + ["\r"])
    c.read_until("== 2")


def history():
    c.enter(*chars("10 + 1"), expect="== 11")
    # Up shows the last line, Down gives back the line being edited with its caret.
    c.enter(*chars("9"), UP, DOWN, *chars("9"), expect="== 99")
    c.enter(UP, UP, expect="== 11")
    # A line equal to the newest entry is not entered twice.
    c.enter(*chars("10 + 1"), expect="== 11")
    c.enter(*chars("copy/part next system/console/history 2"), expect='== ["10 + 1" "99"]')


def hidden():
    c.read_until(">> ")
    c.send(chars('x: ask/hide "word: "') + ["\r"])
    c.read_until("word: ")
    c.send(chars("secret") + ["\r"])
    shown = c.read_until('== "secret"')
    if "secret" in shown.replace('== "secret"', ""):
        raise AssertionError(f"hidden input echoed: {shown!r}")
    if "******" not in shown:
        raise AssertionError(f"hidden input not shown as stars: {shown!r}")
    c.enter(*chars('find system/console/history "secret"'), expect="== none")


def interrupted():
    # Ctrl+C while code runs halts it and the console goes on; each loop below runs on
    # the evaluator's quick paths or through calls until then.
    for code in ["forever []", "x: 0 while [true] [x: x + 1]", "loop 2000000000 [1 + 1]",
                 "repeat i 2000000000 []", "f: does [f2] f2: does [1] forever [f]", "wait 600"]:
        c.read_until(">> ")
        c.send(chars(code) + ["\r"])
        time.sleep(0.3)
        c.send(["\x03"])
        c.read_until("(halted)", timeout=5)
    c.enter(*chars("1 + 1"), expect="== 2")


def interrupted_at_ask():
    # Ctrl+C at a prompt of ask or input halts as it does while code runs; at the console's
    # own prompt it drops the pending entry. Escape only cancels the line.
    c.read_until(">> ")
    c.send(chars('forever [x: ask "q> " print mold x]') + ["\r"])
    c.read_until("q> ")
    c.send(chars("typed") + ["\x1b"])
    c.read_until("q> ")
    c.send(chars("typed") + ["\x03"])
    c.read_until("(halted)", timeout=5)
    c.enter(*chars("[1 +"), expect="[    ")
    c.send(chars("2") + ["\x03"])
    c.read_until("(halted)", timeout=5)
    c.enter(*chars("input"), expect="\r\n")
    c.send(["\x03"])
    c.read_until("(halted)", timeout=5)
    c.enter(*chars("3 + 4"), expect="== 7")


case("several candidates", several_candidates)
case("ctrl+c halts", interrupted)
case("ctrl+c at ask halts", interrupted_at_ask)
case("history", history)
case("hidden input", hidden)

# Ctrl+D on an empty line ends the input, and the console quits.
c.read_until(">> ")
c.send(["\x04"])
status = c.wait()
if status != 0:
    failures.append(f"exit status after Ctrl+D: {status}")


def title_to_pipe():
    # With standard output a pipe, the title goes nowhere: no sequence is written.
    with tempfile.NamedTemporaryFile("w", suffix=".zel") as script:
        script.write('Zel []\nsystem/console/init "Zel test"\nprint "done"\n')
        script.flush()
        r = subprocess.run([ZEL, script.name], capture_output=True, timeout=60)
    if r.returncode != 0 or r.stdout != b"done\n":
        raise AssertionError(f"status {r.returncode}, output {r.stdout!r}, errors {r.stderr!r}")


case("title to a pipe", title_to_pipe)


def script_on_terminal(text, steps):
    """Runs the script on the terminal: each step sends its keys, then waits for its text."""
    with tempfile.NamedTemporaryFile("w", suffix=".zel") as script:
        script.write(text)
        script.flush()
        t = Console(script.name)
        try:
            for keys, expected in steps:
                t.send(keys)
                t.read_until(expected)
        except AssertionError:
            os.kill(t.pid, signal.SIGKILL)
            t.wait()
            raise
        status = t.wait()
        if status != 0:
            raise AssertionError(f"exit status {status}")


# A script ends at Ctrl+C, with status 130, while it runs and at its prompt alike, and
# leaves the terminal's modes as they were.
def script_interrupted(text, steps):
    with tempfile.NamedTemporaryFile("w", suffix=".zel") as script:
        script.write(text)
        script.flush()
        t = Console(script.name)
        for keys, expected in steps:
            t.send(keys)
            t.read_until(expected)
        t.send(["\x03"])
        status = t.wait()
        if status != 130:
            raise AssertionError(f"exit status {status}")
        cooked = termios.ICANON | termios.ECHO | termios.ISIG
        if termios.tcgetattr(t.fd)[3] & cooked != cooked:
            raise AssertionError("terminal left in raw mode")


case("a script ends at ctrl+c", lambda: script_interrupted(
    'Zel [] print "looping" forever []\n', [([], "looping")]))
case("a script ends at ctrl+c at its prompt", lambda: script_interrupted(
    'Zel [] forever [x: ask "q> " print mold x]\n', [([], "q> "), (chars("a") + ["\r"], '"a"'), ([], "q> ")]))

# Standard input read to its end on the terminal: the lines typed until Ctrl+D on an empty
# line. input and ask give none at each end of input.
case("read of standard input on the terminal", lambda: script_on_terminal(
    'Zel [] print ["lines" mold read/lines %/dev/stdin]\n',
    [(chars("a\rb\r"), "b"), (["\x04"], 'lines ["a" "b"]')]))
case("input at the end of input on the terminal", lambda: script_on_terminal(
    'Zel [] print ["first" mold input] print ["then" mold input] print ["last" mold ask "? "]\n',
    [(chars("x\r"), 'first "x"'), (["\x04"], "then none"), (["\x04"], "last none")]))

for f in failures:
    print("FAILED", f)
total = len(ran) + 1  # and the end of input
print(f"{total - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
