#!/usr/bin/env python3
"""A box's drop shadow drawn by `draw` against ImageMagick's Gaussian blur, at test time:

    shadow-oracle.py ZEL FOLDER

For each case zel draws, on white, a coloured box casting a black shadow of a blur at an
offset, and saves the picture as PNG in FOLDER; ImageMagick's convert draws the same box
in black at the offset, blurs the whole picture with -blur 0xS, where S is the blur /
1.8799711, and draws the box itself over it. Every channel of every pixel of the two must
agree within 6. zel runs on the GUI module's headless display."""

import os
import subprocess
import sys
from pathlib import Path

ZEL = os.path.abspath(sys.argv[1])
FOLDER = Path(sys.argv[2])
CONVERT = "/usr/bin/convert"
WIDTH, HEIGHT = 200, 160
TOLERANCE = 6

# box corners (left, top, right, bottom), offset, blur, the box's colour
CASES = [
    ((50, 40, 130, 100), (12, 8), 10, (255, 0, 0)),
    ((60, 30, 120, 110), (-6, 5), 3, (0, 0, 255)),
    ((40, 50, 150, 90), (0, 0), 24, (0, 160, 0)),
]


def raw_rgb(path):
    run = subprocess.run([CONVERT, str(path), "-depth", "8", "rgb:-"], capture_output=True, timeout=60)
    if run.returncode != 0:
        sys.exit(f"convert could not read {path}: {run.stderr.decode(errors='replace')}")
    return run.stdout


def expected(path, box, offset, blur, colour):
    left, top, right, bottom = box
    dx, dy = offset
    # a rectangle's corners are the first and the last pixel it covers
    shadow = f"rectangle {left + dx},{top + dy} {right - 1 + dx},{bottom - 1 + dy}"
    shape = f"rectangle {left},{top} {right - 1},{bottom - 1}"
    subprocess.run([CONVERT, "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "+antialias", "-fill", "black",
                    "-draw", shadow, "-blur", f"0x{blur / 1.8799711:.4f}",
                    "-fill", "rgb({},{},{})".format(*colour), "-draw", shape, str(path)], check=True, timeout=60)


def drawn(path, box, offset, blur, colour):
    left, top, right, bottom = box
    script = FOLDER / "shadow.zel"
    script.write_text(
        "Zel []\n"
        f"img: draw {WIDTH}x{HEIGHT} [pen off fill-pen {'.'.join(map(str, colour))} "
        f"shadow {offset[0]}x{offset[1]} {blur} 0.0.0 box {left}x{top} {right}x{bottom}]\n"
        f"save %{path} img\n")
    env = dict(os.environ, ZEL_DISPLAY="headless", DISPLAY="")
    run = subprocess.run([ZEL, "--cli", str(script)], env=env, capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        sys.exit(f"zel failed: {run.stdout}{run.stderr}")


FOLDER.mkdir(parents=True, exist_ok=True)
failures = 0
for n, (box, offset, blur, colour) in enumerate(CASES):
    ours, theirs = FOLDER / f"drawn-{n}.png", FOLDER / f"expected-{n}.png"
    drawn(ours, box, offset, blur, colour)
    expected(theirs, box, offset, blur, colour)
    a, b = raw_rgb(ours), raw_rgb(theirs)
    if len(a) != len(b) or len(a) != WIDTH * HEIGHT * 3:
        print(f"FAILED case {n}: {len(a)} and {len(b)} bytes")
        failures += 1
        continue
    worst = max(abs(x - y) for x, y in zip(a, b))
    far = sum(1 for x, y in zip(a, b) if abs(x - y) > TOLERANCE)
    if far:
        at = next(i for i, (x, y) in enumerate(zip(a, b)) if abs(x - y) > TOLERANCE) // 3
        print(f"FAILED case {n} (blur {blur}): {far} channels differ by more than {TOLERANCE}, "
              f"the worst by {worst}, the first at {at % WIDTH}x{at // WIDTH}")
        failures += 1
    else:
        print(f"case {n} (blur {blur}): within {worst}")
print(f"{failures} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
