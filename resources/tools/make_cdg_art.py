#!/usr/bin/env python3
"""Writes the colour dialog's glyph strip (bitmap 14404): fourteen 12 x 12 cells side
by side, black on the face colour so that the 3-D look recolours them. The on-screen
palette bar draws cell 3 (no colour: a cross), 6 and 7 (scroll left and right:
triangles) and 12 (its pop-up: a triangle pointing up); the gamut button draws cell
13 (an arrow pointing left, to the swatch it takes). The other cells are blank. Drawn
by this project; run again after changing a rule; the file in ../art is kept with the
scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os

from make_ctlmisc_art import ART, BLACK, FACE, write_bmp4

CELL, CELLS = 12, 14

PICTURES = {
    3: ["............",
        "............",
        "..00....00..",
        "...00..00...",
        "....0000....",
        ".....00.....",
        "....0000....",
        "...00..00...",
        "..00....00..",
        "............",
        "............",
        "............"],
    6: ["............",
        "............",
        ".......0....",
        "......00....",
        ".....000....",
        "....0000....",
        ".....000....",
        "......00....",
        ".......0....",
        "............",
        "............",
        "............"],
    12: ["............",
         "............",
         "............",
         "............",
         ".....0......",
         "....000.....",
         "...00000....",
         "..0000000...",
         "............",
         "............",
         "............",
         "............"],
    13: ["............",
         ".....00.....",
         "....00......",
         "...00.......",
         "..00........",
         ".0000000000.",
         ".0000000000.",
         "..00........",
         "...00.......",
         "....00......",
         ".....00.....",
         "............"],
}
PICTURES[7] = [row[::-1][1:] + "." for row in PICTURES[6]]  # the left triangle turned round


def main():
    rows = [[FACE] * (CELL * CELLS) for _ in range(CELL)]
    for cell, picture in PICTURES.items():
        for y, row in enumerate(picture):
            for x, c in enumerate(row):
                if c == "0":
                    rows[y][cell * CELL + x] = BLACK
    write_bmp4(os.path.join(ART, "cdg_glyphs.bmp"), rows)


if __name__ == "__main__":
    main()
