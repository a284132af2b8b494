#!/usr/bin/env python3
"""The console window's configuration file, read by python: zel runs its console window on
the headless display, driven by steps, in a HOME of each case's own, and this script reads
what it saved.

Cases: the first start saves the header and the eleven keys with their defaults; a file with
a text for font-size, an unknown key, a position off the screen's corner and 150 history
entries loads with font-size 11 and the rest kept, and saves the newest 100 inputs and the
position with 0 for a negative coordinate; the close box saves as quit does; a HOME where
nothing can be written reports the failed save, and quit still ends zel with status 0. A file
that does not read as a configuration (a key without its value) is kept aside with a report
on standard error, and the defaults replace it. A save replaces the file in one step: the
folder never sees the file removed, and a save that cannot be written leaves it whole.

Usage: console-config.py ZEL WORK-FOLDER"""

import ctypes
import os
import pathlib
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys

ZEL = os.path.abspath(sys.argv[1])
WORK = pathlib.Path(sys.argv[2])
KEYS = ["win-pos", "win-size", "font-name", "font-size", "font-color", "background", "mouse-paste?",
        "menu-bar?", "dark-mode?", "buffer-lines", "history"]
HEADER = ['Zel [', '\tPurpose: "Zel Console Configuration File"', ']', '']
failures = []


def check(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r}, expected {expected!r}")


def config_file(case):
    return WORK / case / ".zel" / "Zel-Console" / "console-cfg.zel"


IN_MOVED_FROM, IN_MOVED_TO, IN_DELETE = 0x40, 0x80, 0x200
EVENT_NAMES = {IN_MOVED_FROM: "moved-from", IN_MOVED_TO: "moved-to", IN_DELETE: "deleted"}


def watch(folder):
    """A non-blocking inotify descriptor on the folder's removals and renames."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, str(folder).encode(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0:
        sys.exit(f"inotify: {os.strerror(ctypes.get_errno())}")
    return fd


def watched_events(fd):
    """The (event, name) pairs the folder saw, in their order."""
    events = []
    while True:
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            break
        at = 0
        while at < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
            events += [(EVENT_NAMES[bit], name) for bit in EVENT_NAMES if mask & bit]
            at += 16 + length
    os.close(fd)
    return events


def file_size_limit(limit):
    """For the child: files it writes stop at `limit` bytes, the write failing (not the
    process ending) beyond."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limited


def run(case, steps, home=None, config=None, watching=False, limit=None):
    """zel's console in the case's folder, which is its HOME unless another is given, with
    the configuration file written first when one is given. Watching, the result carries the
    events of the configuration's folder while zel ran; with a limit, zel writes no file
    beyond that many bytes."""
    folder = WORK / case
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    if config is not None:
        config_file(case).parent.mkdir(parents=True)
        config_file(case).write_text(config, encoding="utf-8")
    fd = watch(config_file(case).parent) if watching else None
    (folder / "case.steps").write_text("\n".join(steps) + "\n", encoding="utf-8")
    env = dict(os.environ, ZEL_DISPLAY="headless", ZEL_HEADLESS_STEPS=str(folder / "case.steps"),
               ZEL_HEADLESS_LIMIT="600000", DISPLAY="", HOME=str(home or folder), LANG="C.UTF-8")
    done = subprocess.run([ZEL], cwd=folder, env=env, capture_output=True, text=True, timeout=60,
                          preexec_fn=file_size_limit(limit) if limit else None)
    if watching:
        done.events = watched_events(fd)
    return done


def read_config(path):
    """The header's lines and the keys with their values' texts, one key a line."""
    lines = path.read_text(encoding="utf-8").split("\n")
    values = {}
    order = []
    for line in lines[len(HEADER):]:
        m = re.match(r"^([a-z?-]+): (.*)$", line)
        if m:
            order.append(m.group(1))
            values[m.group(1)] = m.group(2)
    return lines[:len(HEADER)], order, values


def contents(path):
    """The file's text, or None when there is no such file."""
    return path.read_text(encoding="utf-8") if path.exists() else None


def history_entries(text):
    return re.findall(r'"((?:[^"^]|\^.)*)"', text)


# The first start: the defaults, in their order, then the two keys added after them; the
# history holds the quit that ended the run.
done = run("first", ["type quit", "key enter"])
check("first start status", done.returncode, 0)
header, order, values = read_config(config_file("first"))
check("header", header, HEADER)
check("keys", order, KEYS)
check("defaults", [values[k] for k in KEYS],
      ["(200, 200)", "640x480", '"Monospace"', "11", "0.0.0", "252.252.252", "false", "true", "no",
       "10000", '["quit"]'])

# A text for font-size falls back to 11, the rest is kept; 150 inputs and the quit keep the
# newest 100;
# a position off the screen's top-left corner is saved with 0 for the negative coordinate.
history = " ".join(f'"h{i}"' for i in range(150))
done = run("kept", ["eval gui-console-ctx/cfg/font-size", "eval gui-console-ctx/win/offset: (-20, 30)",
                    "type quit", "key enter"],
           config='Zel [Purpose: "Zel Console Configuration File"]\n'
                  f'win-pos: (300, 250) font-size: "big" font-color: 10.20.30 extra: "mine" history: [{history}]\n')
folder = config_file("kept")
check("kept status", done.returncode, 0)
check("font-size as loaded", done.stdout.split("\n")[0], "11")
header, order, values = read_config(folder)
check("kept keys", sorted(order), sorted(KEYS + ["extra"]))
check("kept values", [values["font-size"], values["font-color"], values["extra"], values["win-pos"]],
      ["11", "10.20.30", '"mine"', "(0, 30)"])
entries = history_entries(values["history"])
check("history kept", (len(entries), entries[0], entries[1], entries[-1]), (100, "quit", "h0", "h98"))
check("nothing left beside the file", sorted(p.name for p in folder.parent.iterdir()), ["console-cfg.zel"])

# The window's close box saves as quit does, and ends zel with status 0.
done = run("closed", ["eval gui-console-ctx/win/size: 700x500", "close"])
check("closed status", done.returncode, 0)
check("closed size", read_config(config_file("closed"))[2].get("win-size"), "700x500")

# Nothing can be written under HOME: the save is reported, quit still ends with status 0.
done = run("unwritable", ["type quit", "key enter"], home=pathlib.Path("/dev/null"))
check("unwritable status", done.returncode, 0)
check("unwritable report", done.stdout.startswith(
    "*** Console configuration not saved: /dev/null/.zel/Zel-Console/console-cfg.zel\n"), True)

# A last key without its value: the file is kept aside, reported on standard error, and the
# defaults replace it; the console runs, and quit saves the defaults.
broken = 'Zel [Purpose: "Zel Console Configuration File"]\nwin-pos: (300, 250) font-size: 12\nhistory:\n'
done = run("broken", ["eval gui-console-ctx/cfg/font-size", "type quit", "key enter"], config=broken)
folder = config_file("broken")
check("broken status", done.returncode, 0)
check("broken font-size", done.stdout.split("\n")[0], "11")
check("broken report", done.stderr,
      f"*** Console configuration file unreadable: {folder}, kept as {folder}.bad\n")
check("broken kept aside", contents(pathlib.Path(f"{folder}.bad")), broken)
check("broken saved", read_config(folder)[2].get("win-pos"), "(200, 200)")

# A save replaces the file by renaming the new one over it: the file is never removed, so
# that a crash at any moment leaves a configuration.
done = run("replaced", ["type quit", "key enter"], config='Zel []\nfont-size: 14\n', watching=True)
check("replaced status", done.returncode, 0)
check("replaced file never gone", [e for e in done.events if e[1] == "console-cfg.zel" and e[0] != "moved-to"], [])
check("replaced by a rename", ("moved-to", "console-cfg.zel") in done.events, True)
check("replaced font-size", read_config(config_file("replaced"))[2].get("font-size"), "14")

# A save that cannot be written whole (files stop at 2000 bytes, the configuration holds
# more) is reported, and the file stays as it was with nothing left beside it.
long_history = " ".join(f'"{i:0>60}"' for i in range(90))
whole = f'Zel []\nfont-size: 14 history: [{long_history}]\n'
done = run("cut-short", ["type quit", "key enter"], config=whole, limit=2000)
folder = config_file("cut-short")
check("cut-short status", done.returncode, 0)
check("cut-short report", done.stdout.startswith(f"*** Console configuration not saved: {folder}\n"), True)
check("cut-short file", contents(folder), whole)
check("cut-short nothing beside", sorted(p.name for p in folder.parent.iterdir()), ["console-cfg.zel"])

for failure in failures:
    print(failure)
print("passed" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
