#!/usr/bin/env python3
"""Writes the print marks' bitmaps: the registration mark as the preview shows it (a
15 x 15 circle with its cross, black on white), the same inverted, and the 8 x 8
one-bit pattern of the preview's text placeholders. Run again after changing a rule;
the files in ../art are kept with the script.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os
import struct

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")


def write_1bit(name, rows):
    """rows: top row first, 1 = white, 0 = black."""
    width, height = len(rows[0]), len(rows)
    stride = ((width + 31) // 32) * 4
    bits = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, v in enumerate(row):
            if v:
                line[x // 8] |= 0x80 >> (x % 8)
        bits += bytes(line)
    table = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(bits), 0, 0, 2, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    with open(os.path.join(ART, name), "wb") as f:
        f.write(head + info + table + bits)


def registration(size=15):
    c = size // 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d2 = (x - c) ** 2 + (y - c) ** 2
            ring = (c - 3.5) ** 2 <= d2 <= (c - 2.5) ** 2
            cross = x == c or y == c
            row.append(0 if ring or cross else 1)
        rows.append(row)
    return rows


def main():
    mark = registration()
    write_1bit("printmarks_reg.bmp", mark)
    write_1bit("printmarks_reg_neg.bmp", [[1 - v for v in row] for row in mark])
    write_1bit("printmarks_placeholder.bmp", [[(x + y) % 2 for x in range(8)] for y in range(8)])


if __name__ == "__main__":
    main()
