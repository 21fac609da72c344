#!/usr/bin/env python3
"""Checks the pattern editor's drawings kept by pateditor_test in DIR/out.

For each drawing NAME: NAME.txt holds the grid rectangle (client pixels), the size n and
pen, and the mouse messages posted (message, key flags, x, y); NAME.bmp is the dialog's
client area captured from the screen after the messages ran; NAME.bpt the pattern
library after OK, whose last entry is the drawing.

The cells are replayed here from the editor's rules: a left press, double click or a
move with the left button paints black, the right button (without the left) white; the
pointer in half-cells hx = n * (x - left) * 2 // width (0 .. 2n - 1), the first cell
(hx - pen + 1) >> 1, pen x pen cells from there, cells outside the grid left out, points
outside the grid ignored. The capture is decoded at the middle of each cell (black or
not) and the library entry from its bits (a cleared bit is black, row 0 first).
"""

import os
import struct
import sys

WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK = 0x200, 0x201, 0x203
WM_RBUTTONDOWN, WM_RBUTTONDBLCLK = 0x204, 0x206
MK_LBUTTON, MK_RBUTTON = 1, 2


def replay(grid, n, pen, events):
    left, top, right, bottom = grid
    w, h = right - left, bottom - top
    black = [[False] * n for _ in range(n)]

    def first(pos, origin, length):
        half = min(max(n * (pos - origin) * 2 // length, 0), 2 * n - 1)
        return (half - pen + 1) >> 1

    for message, keys, x, y in events:
        lbutton = bool(keys & MK_LBUTTON) or message in (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK)
        rbutton = bool(keys & MK_RBUTTON) or message in (WM_RBUTTONDOWN, WM_RBUTTONDBLCLK)
        if message not in (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK):
            continue
        if not (lbutton or rbutton) or not (left <= x < right and top <= y < bottom):
            continue
        x0, y0 = first(x, left, w), first(y, top, h)
        for cy in range(y0, y0 + pen):
            for cx in range(x0, x0 + pen):
                if 0 <= cx < n and 0 <= cy < n:
                    black[cy][cx] = lbutton
    return black


def read_bmp(path):
    d = open(path, "rb").read()
    if d[:2] != b"BM":
        raise ValueError("not a BMP")
    start = struct.unpack_from("<I", d, 10)[0]
    _, w, h, _, bits = struct.unpack_from("<IiiHH", d, 14)
    if bits != 24:
        raise ValueError("%d bits per pixel" % bits)
    stride = (w * 3 + 3) & ~3
    top_down = h < 0
    h = abs(h)

    def pixel(x, y):
        row = y if top_down else h - 1 - y
        b, g, r = d[start + row * stride + 3 * x:start + row * stride + 3 * x + 3]
        return r, g, b

    return w, h, pixel


def decode_capture(path, grid, n):
    left, top, right, bottom = grid
    w, h = right - left, bottom - top
    _, _, pixel = read_bmp(path)
    cells = []
    for cy in range(n):
        y = (top + h * cy // n + top + h * (cy + 1) // n) // 2
        row = []
        for cx in range(n):
            x = (left + w * cx // n + left + w * (cx + 1) // n) // 2
            row.append(pixel(x, y) == (0, 0, 0))
        cells.append(row)
    return cells


def decode_library(path, n):
    d = open(path, "rb").read()
    count = struct.unpack_from("<H", d)[0]
    off = struct.unpack_from("<I", d, 2 + 4 * (count - 1))[0]
    _, w, h, planes, bits = struct.unpack_from("<IiiHH", d, off)
    if (w, h, planes, bits) != (n, n, 1, 1):
        raise ValueError("entry is %dx%d, %d planes, %d bits" % (w, h, planes, bits))
    colours = d[off + 40:off + 48]
    if colours != bytes([0, 0, 0, 0, 255, 255, 255, 0]):
        raise ValueError("colours %s" % colours.hex())
    rb = (n + 15) // 16 * 2
    body = d[off + 48:off + 48 + rb * n]
    return [[not (body[y * rb + x // 8] >> (7 - x % 8)) & 1 for x in range(n)] for y in range(n)]


def show(cells):
    return "\n".join("".join("#" if c else "." for c in row) for row in cells)


def check_one(out, name):
    grid, n, pen, events = None, 0, 0, []
    for line in open(os.path.join(out, name + ".txt")):
        parts = line.split()
        if parts[0] == "grid":
            grid = tuple(int(v) for v in parts[1:5])
        elif parts[0] == "size":
            n, pen = int(parts[1]), int(parts[3])
        elif parts[0] == "event":
            events.append(tuple(int(v) for v in parts[1:5]))
    expected = replay(grid, n, pen, events)
    problems = []
    if not any(any(r) for r in expected) or all(all(r) for r in expected):
        problems.append("the drawing is all one colour")
    screen = decode_capture(os.path.join(out, name + ".bmp"), grid, n)
    stored = decode_library(os.path.join(out, name + ".bpt"), n)
    for what, cells in (("screen", screen), ("library", stored)):
        if cells != expected:
            problems.append("%s differs from the replay:\n%s\nexpected:\n%s" % (what, show(cells), show(expected)))
    return problems


def main(folder):
    out = os.path.join(folder, "out")
    failures = 0
    for name in ("pen2", "pen8", "pen1"):
        try:
            problems = check_one(out, name)
        except (OSError, ValueError, struct.error) as e:
            problems = [str(e)]
        for p in problems:
            print("%s: %s" % (name, p))
        failures += bool(problems)
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
