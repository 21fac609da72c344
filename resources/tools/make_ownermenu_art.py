#!/usr/bin/env python3
"""Writes the check and radio marks of the owner-drawn menus: 16 x 16 colour
bitmaps (so that they are copied as they are), a black tick or dot on the face
colour. Run again after changing a rule; the files in ../art are kept with the
scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os

from make_ctlmisc_art import ART, BLACK, FACE, write_bmp4

SIZE = 16


def check():
    """A tick three pixels thick: down from (4, 7) to (6, 9), then up to (11, 4)."""
    rows = [[FACE] * SIZE for _ in range(SIZE)]
    points = [(4 + i, 7 + i) for i in range(3)] + [(7 + i, 8 - i) for i in range(5)]
    for x, y in points:
        for dy in range(3):
            rows[y + dy][x] = BLACK
    return rows


def radio():
    """A round dot of radius 3 in the middle."""
    rows = [[FACE] * SIZE for _ in range(SIZE)]
    c = (SIZE - 1) / 2
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - c) ** 2 + (y - c) ** 2 <= 3.2 ** 2:
                rows[y][x] = BLACK
    return rows


if __name__ == "__main__":
    write_bmp4(os.path.join(ART, "menu_check.bmp"), check())
    write_bmp4(os.path.join(ART, "menu_radio.bmp"), radio())
