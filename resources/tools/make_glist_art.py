#!/usr/bin/env python3
"""Writes the cell pictures of the graphic list box, made by rule: an eye and a
pencil, each 12 wide and 20 high, the 'on' image above the 'off' image. The
background is 800080, which the list box shows in the window colour. Run again after
changing a rule; the files in ../art are kept with the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os

import make_ctlmisc_art as art

ART = art.ART
BLACK, SHADOW, WHITE, KEY, BLUE = 0, 1, 3, 5, 6
# The shared writer reads its palette from its module: two more entries for these.
art.PALETTE[KEY] = 0x800080
art.PALETTE[BLUE] = 0x0000C0
write_bmp4 = art.write_bmp4


def eye(on):
    rows = [[KEY] * 12 for _ in range(10)]
    for y in range(10):
        for x in range(12):
            dx, dy = (x - 5.5) / 5.5, (y - 4.5) / 3.2
            if dx * dx + dy * dy <= 1.0:
                rows[y][x] = WHITE if on else SHADOW
            if 0.75 <= dx * dx + dy * dy <= 1.0:
                rows[y][x] = BLACK
            if on and (x - 5.5) ** 2 + (y - 4.5) ** 2 <= 4:
                rows[y][x] = BLUE
    return rows


def pencil(on):
    rows = [[KEY] * 12 for _ in range(10)]
    for i in range(8):
        x, y = 2 + i, 8 - i
        for t in (0, 1):
            if 0 <= y - t < 10:
                rows[y - t][x] = BLACK if on else SHADOW
    if not on:
        for i in range(10):
            rows[i][min(11, i + 1)] = BLACK
    return rows


def main():
    write_bmp4(os.path.join(ART, "glist_eye.bmp"), eye(True) + eye(False))
    write_bmp4(os.path.join(ART, "glist_pencil.bmp"), pencil(True) + pencil(False))


if __name__ == "__main__":
    main()
