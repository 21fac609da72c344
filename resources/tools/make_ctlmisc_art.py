#!/usr/bin/env python3
"""Writes the pictures of the circle control and the scroll slider, made by rule:
the three dials (full turn, half turn, quarter turn), the two needle-tip icons and
the slider's thumb cells (highlight, shadow and mask side by side; small and large,
horizontal and vertical). The dials are drawn in the four colours the 3-D look maps
to the system colours (black, 808080, c0c0c0, white). Run again after changing a
rule; the files in ../art are kept with the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import math
import os
import struct

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")

BLACK, SHADOW, FACE, WHITE, RED = 0, 1, 2, 3, 4
PALETTE = [0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0xC00000] + [0x000000] * 11


def write_bmp4(path, rows, palette=None):
    """A 4-bit BMP of palette indexes, rows top first; PALETTE unless another is given."""
    height, width = len(rows), len(rows[0])
    stride = ((width + 7) // 8) * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for x in range(0, width, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < width else 0
            line.append((hi << 4) | lo)
        line += b"\0" * (stride - len(line))
        data += line
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in palette or PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(data), 0, 0, 16, 0)
    offset = 14 + len(info) + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data)


def dial(span):
    """72 x 72: a sunken disc, white over the angles the dial offers (0 to span,
    counter-clockwise from three o'clock), face elsewhere, black ticks every 45
    degrees and a centre dot."""
    size, c = 72, 35.5
    rows = [[FACE] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, c - y
            r = math.hypot(dx, dy)
            angle = math.degrees(math.atan2(dy, dx)) % 360
            inside = span >= 360 or angle <= span + 0.5 or angle >= 359.5
            if r <= 33:
                rows[y][x] = WHITE if inside else FACE
            if 33 < r <= 35:
                # Sunken rim: shadow at the upper left, highlight at the lower right.
                rows[y][x] = SHADOW if dx + dy > 0 else WHITE
            if r <= 2.5:
                rows[y][x] = BLACK
    for a in range(0, 360, 45):
        if span < 360 and a > span:
            continue
        for k in range(64):
            r = 30 + 3 * k / 63
            x = int(round(c + r * math.cos(math.radians(a))))
            y = int(round(c - r * math.sin(math.radians(a))))
            rows[y][x] = BLACK
    return rows


def write_icon(path, pixels):
    """A 32 x 32 icon: `pixels` maps (x, y) to an RGB value; the rest is clear."""
    size = 32
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            rgb = pixels.get((x, y), 0)
            xor += struct.pack("<BBB", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF)
        bits = 0
        line = bytearray()
        for x in range(size):
            bits = (bits << 1) | (0 if (x, y) in pixels else 1)
            if x % 8 == 7:
                line.append(bits)
                bits = 0
        mask += line
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + entry + image)


def tip_ball():
    # A red ball of radius 4 centred at (6, 6), with a dark rim.
    px = {}
    for y in range(13):
        for x in range(13):
            r = math.hypot(x - 6, y - 6)
            if r <= 4.5:
                px[(x, y)] = 0x000000 if r > 3.5 else 0xD02020
    return px


def tip_diamond():
    # A hollow black diamond centred at (6, 6).
    px = {}
    for y in range(13):
        for x in range(13):
            d = abs(x - 6) + abs(y - 6)
            if 4 <= d <= 5:
                px[(x, y)] = 0x000000
    return px


def thumb_shape(along, across):
    """Inside-test of a horizontal thumb `along` wide and `across` high, pointing up."""
    half = along // 2
    def inside(x, y):
        return y >= half - min(x, along - 1 - x) and 0 <= x < along and 0 <= y < across
    return inside


def thumb_cells():
    # 48 x 64: columns highlight (x 0), shadow (x 16), mask (x 32); rows horizontal
    # small (y 0), large (y 16), vertical small (y 32), large (y 48).
    rows = [[WHITE] * 48 for _ in range(64)]
    for y in range(64):
        for x in range(16):
            rows[y][x] = BLACK  # the highlight cell adds nothing outside its edges
    for base, along, across, vertical in ((0, 10, 10, False), (16, 15, 14, False),
                                          (32, 10, 10, True), (48, 15, 14, True)):
        inside = thumb_shape(along, across)
        def at(x, y):
            # A vertical thumb is the horizontal one turned to point left.
            return inside(y, x) if vertical else inside(x, y)
        w, h = (across, along) if vertical else (along, across)
        for y in range(h):
            for x in range(w):
                if not at(x, y):
                    continue
                rows[base + y][32 + x] = BLACK  # mask: black inside the thumb
                top_left = not at(x - 1, y) or not at(x, y - 1)
                bottom_right = not at(x + 1, y) or not at(x, y + 1)
                inner = not at(x + 2, y) or not at(x, y + 2)
                if bottom_right:
                    rows[base + y][16 + x] = BLACK
                elif inner:
                    rows[base + y][16 + x] = SHADOW
                elif top_left:
                    rows[base + y][x] = WHITE
    return rows


def main():
    os.makedirs(ART, exist_ok=True)
    write_bmp4(os.path.join(ART, "circle_dial360.bmp"), dial(360))
    write_bmp4(os.path.join(ART, "circle_dial180.bmp"), dial(180))
    write_bmp4(os.path.join(ART, "circle_dial90.bmp"), dial(90))
    write_icon(os.path.join(ART, "circle_tip.ico"), tip_ball())
    write_icon(os.path.join(ART, "circle_tip2.ico"), tip_diamond())
    write_bmp4(os.path.join(ART, "slider_thumb.bmp"), thumb_cells())


if __name__ == "__main__":
    main()
