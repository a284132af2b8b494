#!/usr/bin/env python3
"""BT.601 YUV to RGB, from the standard's own formulas, as the camera tests' oracle.

Prints one line per (Y, U, V) of a grid over 0..255 (the limits and the range ends
included): Y U V, then B G R over the full range, then B G R over the limited range (Y 16..235,
U and V 16..240), each rounded to the nearest and clamped to 0..255."""

KR, KB = 0.299, 0.114
KG = 1 - KR - KB


def rgb(y, u, v):
    r = y + 2 * (1 - KR) * v
    b = y + 2 * (1 - KB) * u
    g = (y - KR * r - KB * b) / KG
    return [max(0, min(255, int(c + 0.5) if c >= 0 else 0)) for c in (b, g, r)]


def full(y, u, v):
    return rgb(y, u - 128, v - 128)


def limited(y, u, v):
    return rgb((y - 16) * 255 / 219, (u - 128) * 255 / 224, (v - 128) * 255 / 224)


levels = sorted(set(range(0, 256, 17)) | {1, 15, 16, 17, 128, 235, 236, 239, 240, 241, 254, 255})
for y in levels:
    for u in levels:
        for v in levels:
            print(y, u, v, *full(y, u, v), *limited(y, u, v))
