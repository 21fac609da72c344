#!/usr/bin/env python3
"""Writes the size table of the toolbar's size box for fontcombos_test: for a point
size and a text's vertical scale, the format size in 1/254000 inch
(points x 254000 / (scale x 72) + 0.5, truncated) and the point size read back from it
(size x scale x 72 x 0.0000039370079 + 0.5, truncated, in single precision). A scale
of 0 counts as 1 and a negative one as its magnitude. Only cases whose results do not
depend on the precision of the arithmetic are written."""

import os
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def usable(scale):
    scale = f32(scale)
    return 1.0 if scale == 0 else abs(scale)


def format_size(points, scale):
    return int(points * 254000.0 / (usable(scale) * 72.0) + 0.5)


def read_back(size, scale):
    s = usable(scale)
    single = f32(f32(f32(f32(f32(size) * s) * 72.0) * f32(0.0000039370079)) + 0.5)
    double = size * s * 72.0 * 0.0000039370079 + 0.5
    return int(single), int(double)


CASES = [(12, 2.0), (24, 1.0), (24, 2.0), (6, 1.0), (200, 1.0), (10, 0.5), (12, 0.0), (12, -2.0),
         (72, 1.5), (13, 3.0), (100, 0.25), (9, 1.25), (36, 0.75), (150, 4.0)]


def main():
    out = sys.argv[1]
    lines = ["# points scale format-size points-read-back"]
    for points, scale in CASES:
        size = format_size(points, scale)
        single, double = read_back(size, scale)
        if single != double:
            continue
        lines.append("%d %r %d %d" % (points, scale, size, single))
    # The worked example: 12 points on a text twice as tall.
    assert "12 2.0 21167 12" in lines
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d cases written" % (len(lines) - 1))


if __name__ == "__main__":
    main()
