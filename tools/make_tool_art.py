#!/usr/bin/env python3
"""Writes the graphic tools' cursors and handle marks into resources/art:
32 by 32 monochrome cursors (black figures with a white rim) and 15 by 15 marks drawn
white on black (they are shown with a source-invert blit).

    python3 tools/make_tool_art.py resources/art

The pictures are drawn by this project (its own work, under the project's
licence).
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "tools"))
from make_art import line_points  # noqa: E402


def line(pix, x0, y0, x1, y1):
    pix.update(line_points(x0, y0, x1, y1))


def poly(pix, pts, closed=False):
    for a, b in zip(pts, pts[1:] + (pts[:1] if closed else [])):
        line(pix, *a, *b)


def arrow(pix, x0, y0, x1, y1, head=3):
    """A line with heads at both ends."""
    line(pix, x0, y0, x1, y1)
    for (ax, ay), (bx, by) in (((x0, y0), (x1, y1)), ((x1, y1), (x0, y0))):
        ux = (bx > ax) - (bx < ax)
        uy = (by > ay) - (by < ay)
        # the two barbs turned 45 degrees back from the tip
        for px, py in ((-uy, ux), (uy, -ux)):
            line(pix, ax, ay, ax + head * (ux + px), ay + head * (uy + py))


def arc(pix, cx, cy, r, a0, a1):
    import math
    prev = None
    for k in range(33):
        a = math.radians(a0 + (a1 - a0) * k / 32)
        p = (round(cx + r * math.cos(a)), round(cy - r * math.sin(a)))
        if prev:
            line(pix, *prev, *p)
        prev = p


def cursor(figure, hot):
    """The .cur bytes: figure pixels black, one pixel of white around them."""
    rim = set()
    for x, y in figure:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                rim.add((x + dx, y + dy))
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):  # bottom-up
        xor_bits = and_bits = 0
        for x in range(32):
            bit = 1 << (31 - x)
            if (x, y) in figure:
                pass  # black: AND 0, XOR 0
            elif (x, y) in rim:
                xor_bits |= bit  # white
            else:
                and_bits |= bit  # transparent
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    image = header + struct.pack("<II", 0x000000, 0xFFFFFF) + b"".join(xor_rows) + b"".join(and_rows)
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(image), 22) + image


def mark(figure):
    """A 15 by 15 24-bit bitmap, figure white on black."""
    row = (15 * 3 + 3) & ~3
    data = b""
    for y in range(14, -1, -1):
        r = b"".join(b"\xff\xff\xff" if (x, y) in figure else b"\x00\x00\x00" for x in range(15))
        data += r + b"\x00" * (row - len(r))
    info = struct.pack("<IiiHHIIiiII", 40, 15, 15, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54) + info + data


def cursors():
    out = {}
    p = set()  # 25601: cross hair for drawing
    line(p, 15, 4, 15, 26)
    line(p, 4, 15, 26, 15)
    out["tool_draw.cur"] = (p, (15, 15))
    for name, a0 in (("tool_rotate.cur", 20),):  # 25602: turning arrow
        p = set()
        arc(p, 15, 15, 9, a0, a0 + 250)
        arrow(p, 22, 8, 24, 6, 3)
        line(p, 14, 15, 16, 15)
        line(p, 15, 14, 15, 16)
        out[name] = (p, (15, 15))
    p = set()  # 25603: skew along a vertical side
    arrow(p, 15, 5, 15, 25)
    line(p, 8, 9, 8, 21)
    line(p, 22, 9, 22, 21)
    out["tool_skew_v.cur"] = (p, (15, 15))
    p = set()  # 25604: skew along a horizontal side
    arrow(p, 5, 15, 25, 15)
    line(p, 9, 8, 21, 8)
    line(p, 9, 22, 21, 22)
    out["tool_skew_h.cur"] = (p, (15, 15))
    p = set()  # 25606: corner scale
    arrow(p, 7, 7, 23, 23, 4)
    out["tool_scale_corner.cur"] = (p, (15, 15))
    p = set()  # 25607: horizontal scale
    arrow(p, 4, 15, 26, 15, 4)
    out["tool_scale_h.cur"] = (p, (15, 15))
    p = set()  # 25608: vertical scale
    arrow(p, 15, 4, 15, 26, 4)
    out["tool_scale_v.cur"] = (p, (15, 15))
    p = set()  # 25609: move
    arrow(p, 4, 15, 26, 15, 3)
    arrow(p, 15, 4, 15, 26, 3)
    out["tool_move.cur"] = (p, (15, 15))
    p = set()  # 25610: rubber band
    line(p, 8, 2, 8, 14)
    line(p, 2, 8, 14, 8)
    poly(p, [(12, 12), (26, 12), (26, 24), (12, 24)], closed=True)
    out["tool_band.cur"] = (p, (8, 8))
    p = set()  # 25611: centre mark
    arc(p, 15, 15, 6, 0, 360)
    line(p, 15, 5, 15, 25)
    line(p, 5, 15, 25, 15)
    out["tool_centre.cur"] = (p, (15, 15))
    p = set()  # 25612: node editing, an arrow with a node box
    poly(p, [(2, 2), (2, 18), (6, 14), (9, 21), (11, 20), (8, 13), (13, 13)], closed=True)
    poly(p, [(16, 16), (22, 16), (22, 22), (16, 22)], closed=True)
    out["tool_nodes.cur"] = (p, (2, 2))
    return out


def marks():
    out = {}
    # Corner turning arrows, one per corner: the arc opens toward the outside.
    for name, (cx, cy, a0) in {"tool_mark_bl.bmp": (12, 2, 180), "tool_mark_br.bmp": (2, 2, 270),
                               "tool_mark_tl.bmp": (12, 12, 90), "tool_mark_tr.bmp": (2, 12, 0)}.items():
        p = set()
        arc(p, cx, cy, 9, a0, a0 + 90)
        out[name] = {(x, y) for x, y in p if 0 <= x < 15 and 0 <= y < 15}
        for x, y in list(out[name]):
            out[name].add((min(14, x + 1), y))
    p = set()
    arc(p, 7, 7, 4, 0, 360)
    line(p, 7, 1, 7, 13)
    line(p, 1, 7, 13, 7)
    out["tool_mark_centre.bmp"] = p
    p = set()
    arrow(p, 1, 7, 13, 7, 3)
    out["tool_mark_skew_h.bmp"] = p
    p = set()
    arrow(p, 7, 1, 7, 13, 3)
    out["tool_mark_skew_v.bmp"] = p
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    for name, (figure, hot) in cursors().items():
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write(cursor({(x, y) for x, y in figure if 0 <= x < 32 and 0 <= y < 32}, hot))
    for name, figure in marks().items():
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write(mark(figure))
    return 0


if __name__ == "__main__":
    sys.exit(main())
