#!/usr/bin/env python3
"""Writes the outline dialogs' pictures into resources/art: the arrowhead editor's
background grid, the six glyphs beside the pen dialog's line-end and corner buttons
(black figures on white, shown at half size with an AND blit) and the nib cursor.

    python3 tools/make_outline_art.py resources/art

The pictures are drawn by this project (its own work, under the project's
licence).
"""

import os
import struct
import sys


def bmp(width, height, black):
    """A 24-bit bitmap, white with the pixels of `black` (x, y from the top) set to the
    grey each maps to."""
    row = (width * 3 + 3) & ~3
    data = b""
    for y in range(height - 1, -1, -1):
        r = b"".join(bytes([black.get((x, y), 255)] * 3) for x in range(width))
        data += r + b"\x00" * (row - len(r))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54) + info + data


def fill(pix, x0, y0, x1, y1, level=0):
    for y in range(y0, y1):
        for x in range(x0, x1):
            pix[(x, y)] = level


def editor_back():
    """A light grid every 8 pixels, darker every 32, centred on the view."""
    w, h = 240, 200
    pix = {}
    for x in range(w):
        for y in range(h):
            dx, dy = (x - w // 2) % 32, (y - h // 2) % 32
            if dx == 0 or dy == 0:
                pix[(x, y)] = 200
            elif (x - w // 2) % 8 == 0 or (y - h // 2) % 8 == 0:
                pix[(x, y)] = 232
    return bmp(w, h, pix)


def line_end(style):
    """A thick line ending near the right: butt, round or square cap; a thin centre line
    shows where the path ends."""
    w, h, end, half = 32, 24, 20, 6
    pix = {}
    fill(pix, 2, 12 - half, end, 12 + half)
    if style == 1:
        for y in range(12 - half, 12 + half):
            for x in range(end, end + half):
                if (x - end + 0.5) ** 2 + (y - 12 + 0.5) ** 2 <= half * half:
                    pix[(x, y)] = 0
    elif style == 2:
        fill(pix, end, 12 - half, end + half, 12 + half)
    for x in range(2, end + 1):
        pix[(x, 12)] = 255
    return bmp(w, h, pix)


def corner(style):
    """A thick right-angled corner: mitred, round or bevelled outside."""
    w, h, t = 32, 32, 8
    pix = {}
    fill(pix, 4, 4, 28, 4 + t)   # horizontal arm along the top
    fill(pix, 4, 4, 4 + t, 28)   # vertical arm down the left
    if style == 1:
        for y in range(4, 4 + t):
            for x in range(4, 4 + t):
                if (x - (4 + t) + 0.5) ** 2 + (y - (4 + t) + 0.5) ** 2 > t * t:
                    pix.pop((x, y), None)
    elif style == 2:
        for y in range(4, 4 + t):
            for x in range(4, 4 + t):
                if (x - 4) + (y - 4) < t:
                    pix.pop((x, y), None)
    return bmp(w, h, pix)


def nib_cursor():
    """A 32 by 32 monochrome cursor: a slanted nib outline with its hot spot at the centre."""
    figure = set()
    for k in range(-9, 10):
        figure.add((15 + k, 15 - k // 2 - 3))
        figure.add((15 + k, 15 - k // 2 + 3))
    for d in range(-3, 4):
        figure.add((6, 15 + 4 + d))
        figure.add((24, 15 - 5 + d))
    figure.add((15, 15))
    rim = {(x + dx, y + dy) for x, y in figure for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):
        xor_bits = and_bits = 0
        for x in range(32):
            bit = 1 << (31 - x)
            if (x, y) in figure:
                pass
            elif (x, y) in rim:
                xor_bits |= bit
            else:
                and_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    image = header + struct.pack("<II", 0x000000, 0xFFFFFF) + b"".join(xor_rows) + b"".join(and_rows)
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, 15, 15, len(image), 22) + image


def main(folder):
    files = {"outline_editor_back.bmp": editor_back(), "outline_nib.cur": nib_cursor()}
    for style in range(3):
        files["outline_end%d.bmp" % style] = line_end(style)
        files["outline_corner%d.bmp" % style] = corner(style)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
