#!/usr/bin/env python3
"""Writes the map view's layout tool cursors: zoom in and zoom out (a lens with a
plus or a minus, hot spot in the lens), pan (a four-way arrow, hot spot in the
middle) and distance measure (a cross hair with a small ruler mark, hot spot at
the crossing). Black outlines on a transparent ground, 32 x 32.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os
import struct

from make_art import pack_1bit

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")
SIZE = 32


def write_cursor(name, black, hot):
    """black(x, y) -> True where the cursor is black; everything else transparent."""
    xor_rows, and_rows = [], []
    for y in range(SIZE):
        row = [black(x, y) for x in range(SIZE)]
        and_rows.append(pack_1bit([0 if b else 1 for b in row]))
        xor_rows.append(pack_1bit([0] * SIZE))
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    table = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = info + table + b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    with open(os.path.join(ART, name), "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)


def lens(x, y, sign):
    cx, cy, r = 11, 11, 8
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    ring = (r - 1) ** 2 <= d2 <= (r + 1) ** 2
    handle = 17 <= x <= 27 and 17 <= y <= 27 and abs((x - 17) - (y - 17)) <= 1
    bar = cy == y and 7 <= x <= 15
    post = sign == "+" and cx == x and 7 <= y <= 15
    return ring or handle or bar or post


def pan(x, y):
    c = 15.5
    dx, dy = abs(x - c), abs(y - c)
    shaft = (dx <= 1 and dy <= 12) or (dy <= 1 and dx <= 12)
    head_v = 2 <= min(y, 31 - y) <= 7 and dx <= min(y, 31 - y) - 2.5
    head_h = 2 <= min(x, 31 - x) <= 7 and dy <= min(x, 31 - x) - 2.5
    return shaft or head_v or head_h


def measure(x, y):
    cross = (x == 15 and 3 <= y <= 27 and abs(y - 15) > 2) or (y == 15 and 3 <= x <= 27 and abs(x - 15) > 2)
    ruler = 22 <= y <= 23 and 18 <= x <= 30
    ticks = 19 <= y <= 21 and x in (18, 22, 26, 30)
    return cross or ruler or ticks


def main():
    os.makedirs(ART, exist_ok=True)
    write_cursor("view_zoomin.cur", lambda x, y: lens(x, y, "+"), (11, 11))
    write_cursor("view_zoomout.cur", lambda x, y: lens(x, y, "-"), (11, 11))
    write_cursor("view_pan.cur", pan, (15, 15))
    write_cursor("view_measure.cur", measure, (15, 15))


if __name__ == "__main__":
    main()
