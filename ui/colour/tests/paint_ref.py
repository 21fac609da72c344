#!/usr/bin/env python3
"""Paint pictures: a source picture of four coloured quarters, and the check that the
picture loaded into the colour dialog's paint area shows the top-left anchored part of
the source with the destination's proportions (a port of the fitting rule).

    paint_ref.py write FOLDER
    paint_ref.py check FOLDER
"""
import sys
from pathlib import Path

import numpy as np
from PIL import Image

QUARTERS = [[(220, 30, 30), (30, 200, 40)], [(20, 40, 210), (240, 220, 20)]]
SOURCES = {"wide.bmp": (300, 100), "near.bmp": (150, 100), "tall.bmp": (60, 200)}


def source(width, height):
    img = np.zeros((height, width, 3), dtype=np.uint8)
    for qy in range(2):
        for qx in range(2):
            img[qy * height // 2:(qy + 1) * height // 2, qx * width // 2:(qx + 1) * width // 2] = QUARTERS[qy][qx]
    return img


def fit(sw, sh, dw, dh):
    w, h = sw, sh
    if dw // dh >= 1:
        if sw // sh > 1:
            h = sw * dh // dw
        else:
            w = sh * dw // dh
    elif sh // sw > 1:
        w = sh * dw // dh
    else:
        h = sw * dh // dw
    if h > sh:
        h, w = sh, sh * dw // dh
    if w > sw:
        w, h = sw, sw * dh // dw
    return max(w, 1), max(h, 1)


def write(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name, (w, h) in SOURCES.items():
        Image.fromarray(source(w, h)).save(folder / name)


def check(folder):
    failures = 0
    for name, (sw, sh) in SOURCES.items():
        with Image.open(folder / ("loaded_" + name)) as im:
            got = np.asarray(im.convert("RGB")).astype(int)
        dh, dw = got.shape[:2]
        w, h = fit(sw, sh, dw, dh)
        src = source(sw, sh)
        checked = bad = 0
        for y in range(dh):
            for x in range(dw):
                sx, sy = (x + 0.5) * w / dw, (y + 0.5) * h / dh
                # Skip pixels near a quarter's edge, where scaling rules may differ.
                if min(abs(sx - sw / 2), abs(sy - sh / 2)) < 2 * max(w / dw, h / dh, 1):
                    continue
                checked += 1
                if (got[y, x] != src[int(sy), int(sx)]).any():
                    bad += 1
        print(f"{name}: destination {dw}x{dh}, source part {w}x{h}, {checked} pixels checked, {bad} differ")
        failures += bad > 0 or checked < dw * dh // 2
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(Path(sys.argv[2]))
    else:
        sys.exit(check(Path(sys.argv[2])))
