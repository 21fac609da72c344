#!/usr/bin/env python3
"""Writes the default outline libraries into a custom directory: the arrowhead library
(ARROWHDS.NAH, resource string 22553) and the dash-style file (DASHSTYL.TXT, 22555).
An existing file is kept unless --replace is given: they hold the user's own changes.

    python3 tools/make_outline_libraries.py CUSTOMDIR [--replace]

Arrowhead units: the line ends at the origin coming from negative x, y grows upwards,
the stem is 127000 units wide. Record: int32 inset, uint16 n, uint16 points offset from
byte 4 (n + 6), uint16 reserved, n node bytes, n points (int32 x, y), one spare byte.
File: int16 count, count uint32 offsets, the records.
"""

import math
import os
import struct
import sys

START, LINE, CURVE, CONTROL, CLOSED, MARKED = 0x00, 0x40, 0x80, 0xC0, 0x08, 0x04
INCH = 254000


def record(inset, figures):
    """figures: lists of (node byte, x, y); the first of each is its start node."""
    nodes, points = [], []
    for fig in figures:
        for node, x, y in fig:
            nodes.append(node)
            points.append((int(round(x)), int(round(y))))
    n = len(nodes)
    body = struct.pack("<iHHH", inset, n, n + 6, 0) + bytes(nodes)
    body += b"".join(struct.pack("<ii", x, y) for x, y in points)
    return body + b"\0"


def closed(pts):
    """A closed polygon figure: the first point repeated at the end, both ends carrying
    the closed bit and only the start twin the mark, as the curve library keeps them."""
    return [(START | CLOSED | MARKED, *pts[0])] + [(LINE | MARKED, x, y) for x, y in pts[1:]] + \
        [(LINE | CLOSED, *pts[0])]


def open_line(pts):
    return [(START, *pts[0])] + [(LINE | MARKED, x, y) for x, y in pts[1:]]


def circle(cx, cy, r):
    """A closed circle of four Bezier quarters."""
    k = 0.5523 * r
    fig = [(START | CLOSED | MARKED, cx + r, cy)]
    quarters = [((cx + r, cy + k), (cx + k, cy + r), (cx, cy + r)),
                ((cx - k, cy + r), (cx - r, cy + k), (cx - r, cy)),
                ((cx - r, cy - k), (cx - k, cy - r), (cx, cy - r)),
                ((cx + k, cy - r), (cx + r, cy - k), (cx + r, cy))]
    for c1, c2, end in quarters:
        fig += [(CONTROL, *c1), (CONTROL, *c2), (CURVE | MARKED, *end)]
    fig[-1] = (CURVE | CLOSED, *fig[-1][1:])
    return fig


def arrowheads():
    s = INCH // 4  # a quarter inch
    return [
        record(s, [closed([(-s, s // 2), (s // 4, 0), (-s, -s // 2)])]),                     # triangle
        record(s, [closed([(-s * 3 // 2, s // 3), (s // 4, 0), (-s * 3 // 2, -s // 3)])]),     # slim triangle
        record(s // 2, [closed([(-s, s // 2), (s // 4, 0), (-s, -s // 2), (-s * 2 // 3, 0)])]),  # barbed
        record(0, [open_line([(-s, s // 2), (0, 0), (-s, -s // 2)])]),                       # open V
        record(s // 4, [circle(-s // 4, 0, s // 4)]),                                         # round dot
        record(s // 4, [closed([(-s // 2, s // 4), (0, s // 4), (0, -s // 4), (-s // 2, -s // 4)])]),  # square
        record(s // 3, [closed([(-s * 2 // 3, 0), (-s // 3, s // 3), (0, 0), (-s // 3, -s // 3)])]),   # diamond
        record(0, [closed([(-s // 12, s // 2), (s // 12, s // 2), (s // 12, -s // 2), (-s // 12, -s // 2)])]),  # bar
        record(s, [closed([(-s, s // 2), (0, 0), (-s, -s // 2)]),
                   closed([(-s * 2, s // 2), (-s, 0), (-s * 2, -s // 2)])]),                  # double
    ]


def library(records):
    out = bytearray(struct.pack("<h", len(records)))
    at = 2 + 4 * len(records)
    for r in records:
        out += struct.pack("<I", at)
        at += len(r)
    for r in records:
        assert len(r) == 9 * struct.unpack_from("<H", r, 4)[0] + 11
        out += r
    return bytes(out)


# Element count, then dash and gap lengths in pen widths.
DASH_STYLES = """1 2
1 4
2 4 2
2 8 2
2 1 3
2 12 4
4 6 2 1 2
4 8 2 2 2
6 8 2 1 2 1 2
2 1 1
4 12 3 3 3
6 4 2 4 2 1 2
"""


def main(argv):
    folder = argv[1]
    replace = "--replace" in argv[2:]
    os.makedirs(folder, exist_ok=True)
    files = {"ARROWHDS.NAH": library(arrowheads()), "DASHSTYL.TXT": DASH_STYLES.encode("ascii")}
    for name, data in files.items():
        path = os.path.join(folder, name)
        if replace or not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
