#!/usr/bin/env python3
"""Writes the pictures of the resource library that are made by rule rather than
drawn: the look's 8 x 8 pattern (a 50 % checkerboard of the two halftone colours)
and the spin arrows' double-arrow cursor. Run again after changing a rule; the
files in ../art are kept with the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os
import struct

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")


def line_points(x0, y0, x1, y1):
    """The pixels of a straight line from (x0, y0) to (x1, y1), both ends included."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        yield x0, y0
        if (x0, y0) == (x1, y1):
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def pack_1bit(bits):
    data = bytearray()
    for start in range(0, len(bits), 8):
        byte = 0
        for k, b in enumerate(bits[start:start + 8]):
            byte |= b << (7 - k)
        data.append(byte)
    return bytes(data) + b"\0" * (-len(data) % 4)


def dib_1bit(width, rows, palette, height_field):
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in palette)
    bits = b"".join(pack_1bit(r) for r in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height_field, 1, 1, 0, len(bits), 0, 0, 2, 0)
    return info + table, bits


def main():
    os.makedirs(ART, exist_ok=True)
    rows = [[(x + y) & 1 for x in range(8)] for y in range(8)]
    head, bits = dib_1bit(8, rows, [0x000000, 0xFFFFFF], 8)
    offset = 14 + len(head)
    with open(os.path.join(ART, "look_pattern.bmp"), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset) + head + bits)

    # Up and down arrows joined by a bar: black on a transparent ground, hot spot
    # in the middle.
    size = 32
    xor_rows, and_rows = [], []
    for y in range(size):
        reach = min(y - 4, 27 - y)  # widening from each tip towards the middle
        row_and = []
        for x in range(size):
            arrow = 0 <= reach < 6 and abs(x - 15.5) <= reach + 0.5
            bar = 10 <= y <= 21 and 14 <= x <= 17
            row_and.append(0 if (arrow or bar) else 1)
        and_rows.append(pack_1bit(row_and))
        xor_rows.append(pack_1bit([0] * size))
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    table = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = info + table + b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 16, 16, len(image), 6 + 16)
    with open(os.path.join(ART, "spin.cur"), "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)


if __name__ == "__main__":
    main()
