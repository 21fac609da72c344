#!/usr/bin/env python3
"""Writes the rendering library's pattern for fills it cannot show on screen (fills
that only a PostScript printer renders): an 8 x 8 one-bit diagonal hatch, black on
white. Run again after changing the rule; the file in ../art is kept with the script.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os
import struct

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")


def main():
    rows = [[1 if (x + y) % 4 else 0 for x in range(8)] for y in range(8)]
    bits = b""
    for row in reversed(rows):
        byte = 0
        for k, b in enumerate(row):
            byte |= b << (7 - k)
        bits += bytes([byte]) + b"\0\0\0"
    table = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    info = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, 1, 0, len(bits), 0, 0, 2, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    with open(os.path.join(ART, "gdu_psfill.bmp"), "wb") as f:
        f.write(head + info + table + bits)


if __name__ == "__main__":
    main()
