#!/usr/bin/env python3
"""The console window's configuration file, read by python: zel runs its console window on
the headless display, driven by steps, in a HOME of each case's own, and this script reads
what it saved.

Cases: the first start saves the header and the eleven keys with their defaults; a file with
a text for font-size, an unknown key, a position off the screen's corner and 150 history
entries loads with font-size 11 and the rest kept, and saves the newest 100 inputs and the
position with 0 for a negative coordinate; the close box saves as quit does; a HOME where
nothing can be written reports the failed save, and quit still ends zel with status 0.

Usage: console-config.py ZEL WORK-FOLDER"""

import os
import pathlib
import re
import shutil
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


def run(case, steps, home=None, config=None):
    """zel's console window in the case's folder, which is its HOME unless another is
    given, with the configuration file written first when one is given."""
    folder = WORK / case
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    if config is not None:
        config_file(case).parent.mkdir(parents=True)
        config_file(case).write_text(config, encoding="utf-8")
    (folder / "case.steps").write_text("\n".join(steps) + "\n", encoding="utf-8")
    env = dict(os.environ, ZEL_DISPLAY="headless", ZEL_HEADLESS_STEPS=str(folder / "case.steps"),
               ZEL_HEADLESS_LIMIT="600000", DISPLAY="", HOME=str(home or folder), LANG="C.UTF-8")
    return subprocess.run([ZEL, "--gui"], cwd=folder, env=env, capture_output=True, text=True, timeout=60)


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

for failure in failures:
    print(failure)
print("passed" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
