#!/usr/bin/env python3
"""Writes the toolbars dialog's check images: three 15 x 15 cells in a 24-bit bitmap on
pure blue, which the dialog makes transparent. Cell 0 is a blank, cell 1 an empty
check box (unchecked) and cell 2 a check box with its tick (checked). Run again after
changing a rule; the file in ../art is kept with the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os
import struct

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")
BLUE, BLACK, GREY, WHITE = (0, 0, 255), (0, 0, 0), (128, 128, 128), (255, 255, 255)
CELL, CELLS = 15, 3


def pixel(cell, x, y):
    if cell == 0 or not (1 <= x <= 13 and 1 <= y <= 13):
        return BLUE
    if x in (1, 13) or y in (1, 13):
        return GREY if (x == 1 or y == 1) else BLACK
    if cell == 2:
        # A tick: down from (4, 7) to (6, 9), then up to (10, 5), three pixels thick.
        for dy in range(3):
            if 4 <= x <= 6 and y == x + 3 + dy - 0:
                return BLACK
            if 6 <= x <= 10 and y == 15 - x + dy - 0:
                return BLACK
    return WHITE


def write():
    width, height = CELL * CELLS, CELL
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x // CELL, x % CELL, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows += row
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(rows), 0, 0, 14 + len(header))
    with open(os.path.join(ART, "toolbars_checks.bmp"), "wb") as f:
        f.write(head + header + rows)


if __name__ == "__main__":
    write()
