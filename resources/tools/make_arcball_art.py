#!/usr/bin/env python3
"""Writes the pictures of the arcball control, made by rule: the buttons' bitmap
(two 12 x 12 cells side by side: reset at x = 0, a turning ring with an arrow head;
switch at x = 12, three lines of figures) in the colours the 3-D look maps to the
system colours, and the two cursors (over the ball: a ring with a cross; while
dragging: a filled ball). Run again after changing a rule; the files in ../art are
kept with the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_art import pack_1bit  # noqa: E402
from make_ctlmisc_art import write_bmp4  # noqa: E402  (same four look colours first)

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")
BLACK, SHADOW, FACE, WHITE = 0, 1, 2, 3


def buttons():
    rows = [[FACE] * 24 for _ in range(12)]
    for y in range(12):
        for x in range(12):
            r = math.hypot(x - 5.5, y - 5.5)
            angle = math.degrees(math.atan2(5.5 - y, x - 5.5)) % 360
            if 3.2 <= r <= 4.8 and not 20 < angle < 70:
                rows[y][x] = BLACK
    for x, y in [(8, 1), (9, 1), (10, 1), (10, 2), (10, 3)]:  # arrow head at the gap
        rows[y][x] = BLACK
    for top in (2, 5, 8):
        for x in range(14, 22):
            rows[top][x] = BLACK if x not in (16, 19) else FACE
    return rows


def write_cursor(path, black, hot):
    size = 32
    xor_rows = [pack_1bit([0] * size) for _ in range(size)]
    and_rows = [pack_1bit([0 if (x, y) in black else 1 for x in range(size)]) for y in range(size)]
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    table = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = info + table + b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, hot, hot, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)


def main():
    os.makedirs(ART, exist_ok=True)
    write_bmp4(os.path.join(ART, "arcball_buttons.bmp"), buttons())
    ring = {(x, y) for x in range(32) for y in range(32) if 8.5 <= math.hypot(x - 15, y - 15) <= 10}
    ring |= {(15, k) for k in range(10, 21)} | {(k, 15) for k in range(10, 21)}
    write_cursor(os.path.join(ART, "arcball.cur"), ring, 15)
    ball = {(x, y) for x in range(32) for y in range(32) if math.hypot(x - 15, y - 15) <= 9}
    write_cursor(os.path.join(ART, "arcball_drag.cur"), ball, 15)


if __name__ == "__main__":
    main()
