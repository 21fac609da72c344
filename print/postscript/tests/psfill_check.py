#!/usr/bin/env python3
"""Checks the pages psimage_test leaves with Ghostscript:
- pspattern.ps: a vector pattern fill (half-inch cells whose lower left quarter is cyan,
  from the top-left corner of the square (-2, 2)-(0, 0) inches) and a bitmap pattern fill
  (one-inch cells of an 8 x 8 bitmap, blue where a bit is clear and yellow where it is
  set, over (0.5, -0.5)-(2.5, -2.5)) equal, away from cell edges, a numpy tiling of their
  cells; white elsewhere.
- psrows.ps: bitmap patterns of the sizes psrows.txt lists (width, height, and the
  top-left corner in internal units of the rectangle that one tile fills, 0.05 inch a
  pattern pixel), blue in their top-left mark (x < 5, y < 4) and yellow elsewhere: every
  pattern pixel is found upright in its place.
- psoverprint.ps: "O" and "R" switch the overprint mode on and off.

usage: psfill_check.py FOLDER
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SIDE = 432  # six inches at 72 dpi, the page's centre at (0, 0)
WHITE, CYAN, BLUE, YELLOW = (255, 255, 255), (0, 255, 255), (0, 0, 255), (255, 255, 0)
ROWS = [0xF0, 0xF0, 0xC3, 0x81, 0x0F, 0x0F, 0x3C, 0x01]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def render(path, tmp):
    png = os.path.join(tmp, "page.png")
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor=true", "-sDEVICE=png16m",
                    "-r72",
                    "-g%dx%d" % (SIDE, SIDE), "-sOutputFile=" + png, path], check=True)
    return np.asarray(Image.open(png).convert("RGB")).astype(int)


def expected_page():
    """The wanted colour of every pixel centre and whether it lies clear of edges."""
    want = np.full((SIDE, SIDE, 3), 255, int)
    clear = np.ones((SIDE, SIDE), bool)
    c = np.arange(SIDE) + 0.5
    x, y = c[None, :] / 72.0 - 3, 3 - c[:, None] / 72.0  # inches
    x, y = np.broadcast_to(x, (SIDE, SIDE)), np.broadcast_to(y, (SIDE, SIDE))
    near = 2.0 / 72  # a pixel and a half either side of an edge

    def edge(v, step):
        r = np.mod(v, step)
        return (r < near) | (step - r < near)

    # Vector pattern: from the corner (-2, 2), cells of 0.5; cyan where the cell's x is
    # below 0.25 and its depth from the cell's top beyond 0.25.
    inside = (x > -2) & (x < 0) & (y > 0) & (y < 2)
    u, v = x + 2, 2 - y
    cyan = inside & (np.mod(u, 0.5) < 0.25) & (np.mod(v, 0.5) > 0.25)
    want[cyan] = CYAN
    clear &= ~(edge(u, 0.25) & (u > -near) & (u < 2 + near) & (v > -near) & (v < 2 + near))
    clear &= ~(edge(v, 0.25) & (u > -near) & (u < 2 + near) & (v > -near) & (v < 2 + near))
    # Bitmap pattern: the numpy tiling of the 8 x 8 cell (one inch) from (0.5, -0.5).
    bits = np.array([[(row >> (7 - k)) & 1 for k in range(8)] for row in ROWS], bool)
    inside = (x > 0.5) & (x < 2.5) & (y < -0.5) & (y > -2.5)
    u, v = x - 0.5, -0.5 - y
    tiled = np.tile(bits, (3, 3))
    cols, rows = np.clip((u * 8).astype(int), 0, 23), np.clip((v * 8).astype(int), 0, 23)
    mask = tiled[rows, cols]
    want[inside & ~mask] = BLUE
    want[inside & mask] = YELLOW
    box = (u > -near) & (u < 2 + near) & (v > -near) & (v < 2 + near)
    clear &= ~(box & (edge(u, 0.125) | edge(v, 0.125)))
    return want, clear


def check_rows(folder):
    """Each pattern pixel's centre in psrows.ps, rendered at 144 dpi (7.2 pixels a
    pattern pixel), shows the colour of the pattern pixel drawn there."""
    dpi, inch, pixel = 144, 254000, 0.05
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "rows.png")
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor=true", "-sDEVICE=png16m",
                        "-r%d" % dpi, "-g%dx%d" % (6 * dpi, 6 * dpi), "-sOutputFile=" + png,
                        os.path.join(folder, "psrows.ps")], check=True)
        page = np.asarray(Image.open(png).convert("RGB")).astype(int)
    cases = [tuple(int(v) for v in line.split()) for line in open(os.path.join(folder, "psrows.txt")) if line.strip()]
    if len(cases) < 4:
        fail("psrows.txt lists %d patterns" % len(cases))
    for w, h, left, top in cases:
        wrong = []
        for py in range(h):
            for px in range(w):
                x = (left / inch + (px + 0.5) * pixel + 3) * dpi
                y = (3 - (top / inch - (py + 0.5) * pixel)) * dpi
                want = BLUE if px < 5 and py < 4 else YELLOW
                got = tuple(page[int(y), int(x)])
                if max(abs(a - b) for a, b in zip(got, want)) > 3:
                    wrong.append((px, py, got))
        if wrong:
            fail("pattern %d x %d: %d of %d pixels wrong, first %r" % (w, h, len(wrong), w * h, wrong[0]))
    print("pattern rows: %d patterns upright" % len(cases))


def main():
    folder = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        page = render(os.path.join(folder, "pspattern.ps"), tmp)
    want, clear = expected_page()
    diff = np.abs(page - want).max(axis=2) > 3
    bad = diff & clear
    if bad.any():
        py, px = np.argwhere(bad)[0]
        fail("%d of %d pixels differ, first at (%d, %d): %r for %r"
             % (bad.sum(), clear.sum(), px, py, tuple(page[py, px]), tuple(want[py, px])))
    for colour, name in ((CYAN, "cyan"), (BLUE, "blue"), (YELLOW, "yellow")):
        if ((want == colour).all(axis=2) & clear).sum() < 500:
            fail("too few %s pixels checked" % name)
    print("patterns: %d pixels agree" % clear.sum())

    check_rows(folder)

    out = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage",
                          os.path.join(folder, "psoverprint.ps")], check=True, capture_output=True, text=True)
    if out.stdout.split() != ["true", "false", "true", "false"]:
        fail("overprint switches: %r" % out.stdout)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
