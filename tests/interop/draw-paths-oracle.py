#!/usr/bin/env python3
"""The draw dialect's shape paths and perspective images against ImageMagick, at test time:

    draw-paths-oracle.py ZEL FOLDER

Each SVG path of the table is drawn by `shape` (the same path in the sub-dialect) and by
ImageMagick's `-draw "path '...'"`; each image by three or four points by `image` and by
ImageMagick's `-distort Perspective` with the same corners. The pictures must agree within
8 per channel on 99% of their pixels (for images: of the pixels inside the quadrilateral).

ImageMagick places pixel centres on whole coordinates and fills every pixel whose centre
lies within half a pixel of the path, so its fills stand half a pixel out all round. The
paths are therefore drawn 8 times larger, without anti-aliasing, by both: ImageMagick's
shifted by half a pixel, ours with a pen of one pixel (round joins and caps) in the fill's
colour, which stands out by the same half pixel; both pictures are then averaged down by
8 in each direction. Its resampling reads past the picture's edge, so the image cases take
the edge pixels there (-virtual-pixel edge), and count only pixels whose centre lies half
a pixel or more inside the quadrilateral."""

import re
import subprocess
import sys
from pathlib import Path

SIDE = 100
ZOOM = 8

# Relative commands follow no close: after one the path's pen stays where the figure
# ended, where SVG goes back to the figure's start.
PATHS = [
    ("arc, large and clockwise", "M 30 50 A 30 30 0 1 1 70 50 Z"),
    ("arc, small and clockwise", "M 30 50 A 30 30 0 0 1 70 50 L 70 90 L 30 90 Z"),
    ("arc, small and counter-clockwise, axes turned", "M 20 50 A 45 30 -15 0 0 80 60 L 80 90 L 20 90 Z"),
    ("arc, large and counter-clockwise, axes turned", "M 35 40 A 35 22 20 1 0 65 60 Z"),
    ("arc whose radii grow to join its ends", "M 20 40 A 10 5 0 0 1 80 60 Z"),
    ("half ellipse, its radii just joining its ends", "M 20 50 A 30 20 0 1 1 80 50 Z"),
    ("relative arcs", "M 10 50 a 25 25 0 0 1 40 0 a 20 15 0 1 0 40 0 l 0 40 l -80 0 Z"),
    ("cubic curves, two in one command", "M 10 90 C 20 10 40 10 50 50 60 90 80 90 90 10 L 90 95 L 10 95 Z"),
    ("smooth cubics mirror the last control point",
     "M 10 60 C 15 10 35 10 40 60 S 65 110 70 60 S 95 10 95 60 L 95 95 L 10 95 Z"),
    ("relative cubic and smooth cubic", "M 10 60 c 5 -50 25 -50 30 0 s 25 50 30 0 L 70 95 L 10 95 Z"),
    ("smooth cubic after a line starts at the pen", "M 10 80 L 30 40 S 60 10 90 60 Z"),
    ("quadratic curves, two in one command", "M 10 80 Q 30 0 50 80 70 0 90 80 Z"),
    ("smooth quadratics mirror the last control point", "M 10 50 Q 25 10 40 50 T 70 50 T 95 50 L 95 95 L 10 95 Z"),
    ("relative quadratic and smooth quadratics", "M 10 50 q 15 -40 30 0 t 30 0 t 25 0 L 95 95 L 10 95 Z"),
    # (edges on whole coordinates would fall on ties of the two aliased fills)
    ("lines across and down, absolute and relative", "M 10.3 10.6 H 50.2 V 40.7 h 30 v 40 L 10.3 90.4 Z"),
    ("two figures", "M 10 10 L 40 10 L 10 40 Z M 60 60 L 90 60 L 90 90 Z"),
]

# Corners of the destination: upper-left, upper-right, lower-right[, lower-left]; with
# three the lower-left one is below the first, level with the third.
IMAGES = [
    ("four points", [(10, 20), (90, 5), (80, 95), (5, 70)]),
    ("three points", [(10, 10), (90, 20), (70, 90)]),
    ("four points, mirrored", [(90, 10), (15, 5), (10, 90), (95, 80)]),
]
SOURCE = (40, 30)

# The sub-dialect's word for each SVG command, and how many numbers a group takes.
COMMANDS = {"M": ("move", 2), "L": ("line", 2), "H": ("hline", 1), "V": ("vline", 1), "A": ("arc", 7),
            "C": ("curve", 6), "S": ("curv", 4), "Q": ("qcurve", 4), "T": ("qcurv", 2), "Z": ("close", 0)}


def number(v):
    return str(int(v)) if v == int(v) else repr(v)


def point(x, y):
    return f"{int(x)}x{int(y)}" if x == int(x) and y == int(y) else f"({x}, {y})"


def shape_block(svg):
    """The SVG path as the sub-dialect: a lowercase command is its relative lit-word."""
    out = []
    for letter, args in re.findall(r"([A-Za-z])([^A-Za-z]*)", svg):
        word, size = COMMANDS[letter.upper()]
        values = [float(v) for v in args.split()]
        out.append(("'" if letter.islower() else "") + word)
        if letter.upper() == "A":
            for i in range(0, len(values), 7):
                rx, ry, angle, large, sweep, x, y = values[i:i + 7]
                out += [point(x, y), number(rx), number(ry), number(angle)]
                out += (["large"] if large else []) + (["sweep"] if sweep else [])
        elif size == 1:
            out += [number(v) for v in values]
        else:
            out += [point(values[i], values[i + 1]) for i in range(0, len(values), 2)]
    return " ".join(out)


def pixels(*convert_args):
    """The RGB bytes of what ImageMagick's convert makes of its arguments."""
    return subprocess.run(["convert", *convert_args, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout


def disagreeing(a, b, counted):
    """How many of the counted pixels differ by more than 8 in a channel, and of how many."""
    bad = total = 0
    for y in range(SIDE):
        for x in range(SIDE):
            if not counted(x + 0.5, y + 0.5):
                continue
            i = (y * SIDE + x) * 3
            total += 1
            bad += max(abs(a[i + c] - b[i + c]) for c in range(3)) > 8
    return bad, total


def inside(corners, margin):
    def test(x, y):
        for k in range(4):
            (x0, y0), (x1, y1) = corners[k], corners[(k + 1) % 4]
            length = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
            # the distance to the edge's right side, inward for corners in the screen's
            # clockwise order; a mirrored quadrilateral is counter-clockwise
            if orientation(corners) * ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)) / length < margin:
                return False
        return True
    return test


def orientation(corners):
    area = sum(corners[k][0] * corners[(k + 1) % 4][1] - corners[(k + 1) % 4][0] * corners[k][1] for k in range(4))
    return 1 if area > 0 else -1


def main():
    zel, folder = sys.argv[1], Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    w, h = SOURCE
    lines = ["Zel []",
             f"src: make image! {w}x{h}",
             # smooth ramps, so that the two resamplings meet within the tolerance
             f"repeat y {h} [repeat x {w} [poke src y - 1 * {w} + x to tuple! reduce [x * 6 y * 8 150 - (x * 3) + (y * 3)]]]",
             f"save %{folder}/source.png src"]
    for n, (_, svg) in enumerate(PATHS):
        side = SIDE * ZOOM
        lines.append(f"save %{folder}/path-{n}.png draw {side}x{side} [scale {ZOOM} {ZOOM} anti-alias off "
                     f"pen 0.0.0 fill-pen 0.0.0 line-width {1 / ZOOM} line-join round line-cap round "
                     f"shape [{shape_block(svg)}]]")
    for n, (_, corners) in enumerate(IMAGES):
        lines.append(f"save %{folder}/image-{n}.png draw {SIDE}x{SIDE} [image src "
                     + " ".join(point(x, y) for x, y in corners) + "]")
    script = folder / "draw-paths.zel"
    script.write_text("\n".join(lines) + "\n")
    subprocess.run([zel, "--cli", str(script)], check=True)

    failures = []
    everywhere = lambda x, y: True  # noqa: E731
    for n, (name, svg) in enumerate(PATHS):
        side = SIDE * ZOOM
        ours = pixels(str(folder / f"path-{n}.png"), "-scale", f"{SIDE}x{SIDE}")
        theirs = pixels("-size", f"{side}x{side}", "xc:white", "+antialias", "-fill", "black", "-stroke", "none",
                        "-draw", f"affine {ZOOM},0,0,{ZOOM},-0.5,-0.5 path '{svg}'", "-scale", f"{SIDE}x{SIDE}")
        bad, total = disagreeing(ours, theirs, everywhere)
        if bad > total // 100:
            failures.append(f"{name}: {bad} of {total} pixels differ ({svg} / {shape_block(svg)})")
    for n, (name, corners) in enumerate(IMAGES):
        if len(corners) == 3:
            corners = corners + [(corners[0][0], corners[2][1])]
        ours = pixels(str(folder / f"image-{n}.png"))
        pairs = zip([(0, 0), (w, 0), (w, h), (0, h)], corners)
        theirs = pixels(str(folder / "source.png"), "-virtual-pixel", "edge", "-define",
                        f"distort:viewport={SIDE}x{SIDE}+0+0", "-distort", "Perspective",
                        " ".join(f"{sx},{sy} {dx},{dy}" for (sx, sy), (dx, dy) in pairs),
                        "-background", "white", "-flatten")
        bad, total = disagreeing(ours, theirs, inside(corners, 0.5))
        if total == 0 or bad > total // 100:
            failures.append(f"image by {name}: {bad} of {total} pixels inside differ")
    for failure in failures:
        print(failure)
    print(f"{len(PATHS) + len(IMAGES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
