#!/usr/bin/env python3
"""The placement transform of a text geometry recomputed with numpy.

    text_placement.py FILE   FILE holds: x y dx dy angle a b tx c d ty (one line), the
                             text created at (x, y), moved by (dx, dy), turned by angle
                             tenths of a degree, and the six values it reported.
Exit status 0 when the reported transform is the product, 1 otherwise."""
import sys

import numpy as np


def main(path):
    values = [float(v) for v in open(path).read().split()]
    x, y, dx, dy, angle = values[:5]
    got = np.array(values[5:11]).reshape(2, 3)
    place = np.array([[1, 0, x + dx], [0, 1, y + dy], [0, 0, 1]])
    t = np.radians(angle / 10.0)
    turn = np.array([[np.cos(t), -np.sin(t), 0], [np.sin(t), np.cos(t), 0], [0, 0, 1]])
    want = (turn @ place)[:2]
    if not np.allclose(got, want, rtol=0, atol=1e-6):
        print("placement: got %s want %s" % (got.tolist(), want.tolist()))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
