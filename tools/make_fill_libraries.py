#!/usr/bin/env python3
"""Writes the default pattern libraries into a custom directory: the two-colour pattern
library TESSIVAN.BPT and the tile index tiles\\tiles.ini with its tile pictures (24-bit
BMP files, read through the BMP import filter). Existing files are kept unless
--replace is given: they hold the user's own changes.

    python3 tools/make_fill_libraries.py CUSTOMDIR [--replace]

Pattern library: uint16 count, 200 uint32 entry offsets (0 for no entry), the entries
from byte 802. Entry: a 40-byte BITMAPINFOHEADER (1 plane, 1 bit, no compression, no
colour counts), two RGBQUAD colours (black, white), rows of ((w + 15) // 16) * 2 bytes,
top row first (as a monochrome device bitmap holds them); a set bit is white.
"""

import math
import os
import struct
import sys

MAX_PATTERNS = 200
ENTRIES_AT = 802


def row_bytes(w):
    return (w + 15) // 16 * 2


def pattern_entry(w, h, black):
    """black(x, y) with y = 0 the top row; returns the entry's bytes."""
    rb = row_bytes(w)
    bits = bytearray()
    for y in range(h):
        row = bytearray(rb)
        for x in range(w):
            if not black(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        bits += row
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(bits), 2835, 2835, 0, 0)
    return header + bytes([0, 0, 0, 0, 255, 255, 255, 0]) + bytes(bits)


def library(entries):
    assert len(entries) <= MAX_PATTERNS
    offsets, body, at = [], bytearray(), ENTRIES_AT
    for e in entries:
        offsets.append(at)
        body += e
        at += len(e)
    offsets += [0] * (MAX_PATTERNS - len(offsets))
    return struct.pack("<H", len(entries)) + struct.pack("<200I", *offsets) + bytes(body)


def default_patterns():
    def circle(cx, cy, r):
        return lambda x, y: (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r

    dot = circle(8, 8, 3.2)
    wave = lambda x, y: abs(y - (8 + 5 * math.sin(2 * math.pi * x / 32))) < 1.3
    return [
        (8, 8, lambda x, y: (x // 4 + y // 4) % 2 == 0),                       # checks
        (16, 16, lambda x, y: y % 8 < 2),                                        # rules
        (16, 16, lambda x, y: x % 8 < 2),                                        # columns
        (16, 16, lambda x, y: (x + y) % 8 < 2),                                  # slants
        (16, 16, lambda x, y: (x + y) % 8 == 0 or (x - y) % 8 == 0),             # lattice
        (32, 16, lambda x, y: y % 8 == 7 or (x + (16 if y >= 8 else 0)) % 32 == 0),  # courses
        (16, 16, dot),                                                            # spots
        (32, 16, wave),                                                           # swell
        (32, 32, lambda x, y: abs(math.hypot(x % 16 - 7.5, y % 16 - 7.5) - 6) < 1),  # rings
        (32, 32, lambda x, y: x % 16 == 0 or y % 16 == 0),                        # graph
        (32, 8, lambda x, y: (x + y) % 8 == 0 if (x // 8) % 2 == 0 else (x - y) % 8 == 0),  # chevron
        (32, 32, lambda x, y: abs(x % 16 - 8) + abs(y % 16 - 8) == 7),            # lozenges
        (32, 32, lambda x, y: ((x // 8 + y // 8) % 2 == 0 and y % 8 in (1, 2, 5, 6)) or
         ((x // 8 + y // 8) % 2 == 1 and x % 8 in (1, 2, 5, 6))),               # weave
        (64, 64, lambda x, y: (x * x + y * y) // 97 % 2 == 0),                   # ripples
    ]


def bmp24(w, h, colour):
    """colour(x, y) -> (r, g, b) with y = 0 the top row."""
    stride = (w * 3 + 3) & ~3
    rows = bytearray()
    for y in reversed(range(h)):
        row = bytearray()
        for x in range(w):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        rows += row + bytes(stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + header + bytes(rows)


def default_tiles():
    def bricks(x, y):
        course = y // 16
        shift = 16 if course % 2 else 0
        if y % 16 == 15 or (x + shift) % 32 == 31:
            return (200, 200, 190)
        return (170 + (x * 7 + y * 3) % 30, 60, 40)

    def checks(x, y):
        return (30, 90, 160) if (x // 16 + y // 16) % 2 == 0 else (240, 220, 120)

    def rings(x, y):
        d = math.hypot(x - 31.5, y - 31.5)
        v = int(127 + 80 * math.sin(d * 0.9))
        return (v + 40, v, v // 2)

    def waves(x, y):
        v = math.sin((x + 6 * math.sin(y * 0.2)) * 0.3)
        return (20, int(110 + 60 * v), int(190 + 50 * v))

    def mosaic(x, y):
        k = (x // 8 * 5 + y // 8 * 3) % 4
        base = [(200, 60, 60), (60, 160, 80), (60, 80, 200), (230, 200, 70)][k]
        return (250, 250, 250) if x % 8 == 0 or y % 8 == 0 else base

    def dusk(x, y):
        return (int(40 + 3 * y), int(20 + 1.5 * y), int(120 + x))

    return [("bricks.bmp", bricks), ("checks.bmp", checks), ("rings.bmp", rings),
            ("waves.bmp", waves), ("mosaic.bmp", mosaic), ("dusk.bmp", dusk)]


def write(path, data, replace):
    if os.path.exists(path) and not replace:
        return False
    with open(path, "wb") as f:
        f.write(data)
    return True


def main(argv):
    if not argv or argv[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    custom = argv[0]
    replace = "--replace" in argv[1:]
    tiles = os.path.join(custom, "tiles")
    os.makedirs(tiles, exist_ok=True)
    entries = [pattern_entry(w, h, f) for w, h, f in default_patterns()]
    write(os.path.join(custom, "TESSIVAN.BPT"), library(entries), replace)
    names = []
    for name, colour in default_tiles():
        write(os.path.join(tiles, name), bmp24(64, 64, colour), replace)
        names.append(name)
    index = "[Tiles]\r\nnTiles=%d\r\ndefaultTile=0\r\n" % len(names)
    index += "".join("%d=%s\r\n" % (i, n) for i, n in enumerate(names))
    write(os.path.join(tiles, "tiles.ini"), index.encode("ascii"), replace)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
