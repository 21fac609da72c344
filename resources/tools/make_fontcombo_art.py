#!/usr/bin/env python3
"""Writes the face-kind pictures of the toolbar's face-name box, 20 wide and 12 high,
on white (the image list's mask colour): an outlined letter for faces of the outline
service, a filled letter for faces of the graphics interface and a small printer for
faces resident in a device. Run again after changing a rule; the files in ../art are
kept with the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os

import make_ctlmisc_art as art

ART = art.ART
BLACK, SHADOW, FACE, WHITE, RED = 0, 1, 2, 3, 4
GREEN, BLUE = 7, 8
art.PALETTE[GREEN] = 0x007000
art.PALETTE[BLUE] = 0x0000A0
write_bmp4 = art.write_bmp4

# A capital A, 9 wide and 10 high: '#' stroke, '.' counter.
LETTER = [
    "....#....",
    "...#.#...",
    "...#.#...",
    "..#...#..",
    "..#...#..",
    ".#######.",
    ".#.....#.",
    "#.......#",
    "#.......#",
    "##.....##",
]


def blank():
    return [[WHITE] * 20 for _ in range(12)]


def letter(colour, filled):
    """The letter at (5, 1); filled draws the stroke twice as thick."""
    rows = blank()
    for y, line in enumerate(LETTER):
        for x, c in enumerate(line):
            if c == "#":
                rows[1 + y][5 + x] = colour
                if filled and x + 1 < len(line):
                    rows[1 + y][6 + x] = colour
    return rows


def printer():
    """Paper over a grey body with a green lamp."""
    rows = blank()
    for y in range(1, 5):
        for x in range(6, 14):
            rows[y][x] = BLACK if x in (6, 13) or y == 1 else WHITE
    for y in range(5, 10):
        for x in range(3, 17):
            edge = x in (3, 16) or y in (5, 9)
            rows[y][x] = BLACK if edge else SHADOW
    rows[7][14] = GREEN
    for x in range(6, 14):
        rows[10][x] = BLACK
    return rows


def main():
    write_bmp4(os.path.join(ART, "fontcombo_outline.bmp"), letter(RED, False))
    write_bmp4(os.path.join(ART, "fontcombo_gdi.bmp"), letter(BLUE, True))
    write_bmp4(os.path.join(ART, "fontcombo_device.bmp"), printer())


if __name__ == "__main__":
    main()
