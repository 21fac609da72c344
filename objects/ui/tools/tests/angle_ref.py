#!/usr/bin/env python3
"""Recomputes what wtoolangle_test wrote to its results.txt from the rules of the
tools' angle constraint, on top of the matrix port's angle between two rays.

    python3 angle_ref.py check results.txt
"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "graphics", "geometry", "tests", "fixtures"))
from mtx_ref import angle_between  # noqa: E402


def trunc(v):
    return int(v)


def constrain(step, flags, x0, y0, x, y):
    if step == 0 or not flags & 8:
        return 0, x, y
    r = abs(x - x0) or abs(y - y0)
    a = angle_between(x0, y0, x0 + r, y0, x, y)
    n = (abs(a) + step // 2) // step
    snapped = n * step if a > 0 else -(n * step)
    length = math.hypot(x - x0, y - y0)
    rad = snapped * 1e-6 * 0.017453292519943
    return 8, trunc(x0 + length * math.cos(rad)), trunc(y0 + length * math.sin(rad))


def main(argv):
    if len(argv) != 3 or argv[1] != "check":
        print(__doc__)
        return 2
    failures, lines = [], 0
    with open(argv[2]) as f:
        for line in f:
            step, flags, x0, y0, x, y, result, gx, gy = [int(v) for v in line.split()]
            lines += 1
            want = constrain(step, flags, x0, y0, x, y)
            if (result, gx, gy) != want:
                failures.append("%s: got %s want %s" % (line.strip(), (result, gx, gy), want))
    if lines < 2000:
        failures.append("only %d lines" % lines)
    for f in failures[:20]:
        print(f)
    print("%d failures in %d lines" % (len(failures), lines))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
