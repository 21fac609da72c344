#!/usr/bin/env python3
"""Writes the cell strip of winutil_test.rc into winutil_test_files/cells.bmp.

The strip holds 3 images of 6 x 5 pixels side by side, in two rows: the images of
a selected list item on top, those of an unselected one below. Image (cell c,
row r) is filled with palette index k = 1 + 3 r + c, whose colour is
(red 30 + 30 k, green 240 - 30 k, blue 60 + 20 k); winutil_test.cpp uses the same
rule. Run it again after changing the strip; the file is kept with the test."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "winutil_test_files")

CELL_W, CELL_H, CELLS, ROWS = 6, 5, 3, 2


def colour(k):
    return (30 + 30 * k, 240 - 30 * k, 60 + 20 * k)


def main():
    width, height = CELL_W * CELLS, CELL_H * ROWS
    colours = [(0, 0, 0)] + [colour(k) for k in range(1, CELLS * ROWS + 1)]
    row_size = (width + 3) // 4 * 4
    pixels = bytearray()
    for top_y in reversed(range(height)):  # bottom-up rows
        row = bytes(1 + 3 * (top_y // CELL_H) + x // CELL_W for x in range(width))
        pixels += row + b"\0" * (row_size - width)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 0, 0, len(colours), 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "cells.bmp"), "wb") as f:
        f.write(header + info + table + bytes(pixels))


if __name__ == "__main__":
    main()
