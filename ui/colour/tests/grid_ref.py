#!/usr/bin/env python3
"""A numpy port of the blend grid: the top and bottom rows blended between their corners,
then every column from its top to its bottom cell, in 16.16 fixed point as the colour
library's blend does; compared with the grids clrgrid_test wrote.

    grid_ref.py check FOLDER
"""
import sys
from pathlib import Path

import numpy as np


def blend(start, end, i, n):
    w = (i * 65536) // n if n > 0 else 0
    return (start * (65536 - w) + end * w + 32768) >> 16


def check(path):
    rows = [list(map(int, l.split())) for l in path.read_text().split("\n") if l.strip()]
    r, c, model = rows[0]
    corners = np.array([row[1:] for row in rows[1:5]], dtype=np.int64)
    got = np.array([row[1:] for row in rows[5:]], dtype=np.int64).reshape(r, c, 4)
    models = np.array([row[0] for row in rows[5:]])
    channels = 3 if model not in (2,) else 4
    j = np.arange(c)
    top = np.stack([blend(corners[0, k], corners[1, k], j, c - 1) for k in range(4)], -1)
    bottom = np.stack([blend(corners[2, k], corners[3, k], j, c - 1) for k in range(4)], -1)
    expected = np.zeros((r, c, 4), dtype=np.int64)
    for i in range(r):
        expected[i] = blend(top, bottom, i, r - 1) if 0 < i < r - 1 else (top if i == 0 else bottom)
    bad = np.argwhere((got[..., :channels] != expected[..., :channels]).any(-1))
    print(f"{path.name}: {r}x{c} cells, model {model}, {len(bad)} differ")
    if len(bad):
        i, k = bad[0]
        print(f"  first at row {i} column {k}: {got[i, k]} != {expected[i, k]}")
    want_model = 2 if model == 2 else 5
    return len(bad) == 0 and (models == want_model).all()


if __name__ == "__main__":
    ok = all(check(p) for p in sorted(Path(sys.argv[2]).glob("grid_*.txt")))
    sys.exit(0 if ok else 1)
