#!/usr/bin/env python3
"""Writes the bitmaps of the fountain-fill dialog: the steps lock (two 13 x 13
images side by side, open then closed), the three blend-mode buttons (16 x 16: a
straight arrow, and arcs turning one way and the other) and the preset buttons (two
12 x 12 images, plus then minus). Black on the face colour, so that the 3-D look
recolours them. Run again after changing a rule; the files in ../art are kept with
the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import math
import os

from make_ctlmisc_art import ART, BLACK, FACE, write_bmp4


def blank(w, h):
    return [[FACE] * w for _ in range(h)]


def lock(closed):
    """A padlock: a 7 x 5 body and a shackle over it, open (lifted to the right) or shut."""
    rows = blank(13, 13)
    for y in range(7, 12):
        for x in range(3, 10):
            rows[y][x] = BLACK
    left, right = (4, 8) if closed else (7, 11)
    top = 2 if closed else 1
    for y in range(top, 7 if closed else 5):
        rows[y][left] = BLACK
        rows[y][right] = BLACK
    for x in range(left, right + 1):
        rows[top][x] = BLACK
    if not closed:
        for y in range(5, 7):
            rows[y][left] = BLACK
    return rows


def direct():
    """A straight arrow from left to right."""
    rows = blank(16, 16)
    for x in range(2, 13):
        rows[7][x] = BLACK
        rows[8][x] = BLACK
    for i in range(4):
        rows[7 - i][12 - i] = BLACK
        rows[8 + i][12 - i] = BLACK
    return rows


def arc(clockwise):
    """Three quarters of a circle with an arrow head at its end."""
    rows = blank(16, 16)
    for step in range(0, 271, 3):
        a = math.radians(step if not clockwise else 180 - step)
        x, y = 8 + 5 * math.cos(a), 8 - 5 * math.sin(a)
        rows[int(round(y))][int(round(x))] = BLACK
    end = math.radians(270 if not clockwise else -90)
    ex, ey = int(round(8 + 5 * math.cos(end))), int(round(8 - 5 * math.sin(end)))
    sign = 1 if not clockwise else -1
    for i in range(3):
        rows[ey - i][ex + sign * i] = BLACK
        rows[ey + i][ex + sign * i] = BLACK
    return rows


def plus_minus():
    rows = blank(24, 12)
    for x in range(2, 10):
        rows[5][x] = rows[6][x] = BLACK
        rows[5][x + 12] = rows[6][x + 12] = BLACK
    for y in range(2, 10):
        rows[y][5] = rows[y][6] = BLACK
    return rows


def side_by_side(a, b):
    return [ra + rb for ra, rb in zip(a, b)]


if __name__ == "__main__":
    write_bmp4(os.path.join(ART, "ffill_lock.bmp"), side_by_side(lock(False), lock(True)))
    write_bmp4(os.path.join(ART, "ffill_direct.bmp"), direct())
    write_bmp4(os.path.join(ART, "ffill_rainbow_up.bmp"), arc(False))
    write_bmp4(os.path.join(ART, "ffill_rainbow_down.bmp"), arc(True))
    write_bmp4(os.path.join(ART, "ffill_presets.bmp"), plus_minus())
