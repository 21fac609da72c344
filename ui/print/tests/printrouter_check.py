#!/usr/bin/env python3
"""Renders the documents printrouter_test leaves with Ghostscript and checks where things lie.

- stream.ps (output mode 2): three pages; each sheet's half-inch square stands half an inch
  above the previous sheet's.
- printer.ps (mode 1, through the printer driver): two pages; the square of each sheet at
  the paper's centre (raised half an inch on the second), and the eight crop marks around
  the page rectangle (2 inches centred) where the marks table puts them: nothing else dark.
- gdi.ps (mode 0, GDI through the same driver): two pages with the squares as in mode 1;
  the second page is mirrored, so its square, drawn an inch right of the centre, stands an
  inch left of it.

usage: printrouter_check.py WORKDIR
"""
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import scratch  # noqa: E402

DPI = 144
S = DPI / 72.0
PAGE_W, PAGE_H = 612, 792  # Letter, points


def render(path):
    out = scratch.folder("router")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r%d" % DPI,
                             "-o", os.path.join(out, "p%d.png"), path], capture_output=True, text=True)
    if result.returncode != 0 or "Error" in result.stdout + result.stderr:
        raise AssertionError("%s: Ghostscript: %s" % (path, result.stdout + result.stderr))
    pages = sorted(f for f in os.listdir(out) if f.endswith(".png"))
    return [np.asarray(Image.open(os.path.join(out, f))).astype(int) for f in sorted(pages, key=lambda f: int(f[1:-4]))]


def dark_box(img):
    ys, xs = np.where(img < 128)
    if len(xs) == 0:
        return None
    return xs.min() / S, xs.max() / S, ys.min() / S, ys.max() / S


# ---- The crop marks (a port of the marks table) ----
INCH_PT = 72.0


def crop_marks(left, top, right, bottom, several_cells=False):
    """Segments ((x0, y0), (x1, y1)) in points, y up, for a position (L, T, R, B) in points
    relative to the sheet's origin."""
    length, c = (80, 12700) if several_cells else (240, 38100)
    c_pt = c * 72.0 / 254000
    l_pt = length * 0.072
    table = [(0, left, bottom - c_pt), (270, left - c_pt, bottom), (180, left, top + c_pt),
             (270, left - c_pt, top), (180, right, top + c_pt), (90, right + c_pt, top),
             (0, right, bottom - c_pt), (90, right + c_pt, bottom)]
    segments = []
    for angle, x, y in table:
        a = math.radians(angle)
        # "@crop": translate, rotate, a line from (0, 0) to (0, -length).
        dx, dy = l_pt * math.sin(a), -l_pt * math.cos(a)
        segments.append(((x, y), (x + dx, y + dy)))
    return segments


def to_pixels(x, y):
    """Sheet points (origin at the paper's centre, y up) to pixel column and row."""
    return (PAGE_W / 2 + x) * S, (PAGE_H / 2 - y) * S


def check_marks_and_square(img, square_y, failures, label):
    h, w = img.shape
    expected = np.zeros_like(img, dtype=bool)
    segments = crop_marks(-72, 72, 72, -72)
    yy, xx = np.mgrid[0:h, 0:w]
    for (x0, y0), (x1, y1) in segments:
        (c0, r0), (c1, r1) = to_pixels(x0, y0), to_pixels(x1, y1)
        lo_c, hi_c = min(c0, c1) - 2.5, max(c0, c1) + 2.5
        lo_r, hi_r = min(r0, r1) - 2.5, max(r0, r1) + 2.5
        expected |= (xx >= lo_c) & (xx <= hi_c) & (yy >= lo_r) & (yy <= hi_r)
        # every mark is drawn along its whole length
        for t in np.linspace(0.05, 0.95, 12):
            c, r = c0 + (c1 - c0) * t, r0 + (r1 - r0) * t
            patch = img[int(r) - 2:int(r) + 3, int(c) - 2:int(c) + 3]
            if patch.size == 0 or patch.min() >= 160:
                failures.append("%s: crop mark %s missing near %.1f,%.1f" % (label, ((x0, y0), (x1, y1)), c, r))
                break
    (sc0, sr0), (sc1, sr1) = to_pixels(-18, square_y + 18), to_pixels(18, square_y - 18)
    expected |= (xx >= sc0 - 2.5) & (xx <= sc1 + 2.5) & (yy >= sr0 - 2.5) & (yy <= sr1 + 2.5)
    inner = img[int(sr0) + 3:int(sr1) - 3, int(sc0) + 3:int(sc1) - 3]
    if inner.size == 0 or inner.max() >= 128:
        failures.append("%s: square at y %d not solid" % (label, square_y))
    stray = (img < 128) & ~expected
    if stray.any():
        ys, xs = np.where(stray)
        failures.append("%s: %d dark pixels outside the marks and the square, e.g. at %d,%d" %
                        (label, len(xs), xs[0], ys[0]))


def check_square(img, square_x, square_y, failures, label):
    box = dark_box(img)
    want = (PAGE_W / 2 + square_x - 18, PAGE_W / 2 + square_x + 18, PAGE_H / 2 - square_y - 18,
            PAGE_H / 2 - square_y + 18)
    if box is None or any(abs(a - b) > 2 for a, b in zip(box, want)):
        failures.append("%s: square at %s, expected %s" % (label, box, want))


def main():
    work = sys.argv[1]
    failures = []

    pages = render(os.path.join(work, "stream.ps"))
    if len(pages) != 3:
        failures.append("stream.ps: %d pages, expected 3" % len(pages))
    else:
        boxes = [dark_box(p) for p in pages]
        if any(b is None for b in boxes):
            failures.append("stream.ps: an empty page: %s" % boxes)
        else:
            for i, b in enumerate(boxes):
                if abs((b[1] - b[0]) - 36) > 2 or abs((b[3] - b[2]) - 36) > 2:
                    failures.append("stream.ps page %d: square %s is not half an inch" % (i + 1, b))
                if i and (abs(b[0] - boxes[0][0]) > 1 or abs((boxes[0][2] - b[2]) - 36 * i) > 1.5):
                    failures.append("stream.ps page %d: square %s not %d pt above page 1's %s" %
                                    (i + 1, b, 36 * i, boxes[0]))

    pages = render(os.path.join(work, "printer.ps"))
    if len(pages) != 2:
        failures.append("printer.ps: %d pages, expected 2" % len(pages))
    for i, page in enumerate(pages[:2]):
        check_marks_and_square(page, 36 * i, failures, "printer.ps page %d" % (i + 1))

    pages = render(os.path.join(work, "gdi.ps"))
    if len(pages) != 2:
        failures.append("gdi.ps: %d pages, expected 2" % len(pages))
    for i, page in enumerate(pages[:2]):
        # the second sheet is mirrored: its square drawn an inch right prints an inch left
        check_square(page, -72 * i, 36 * i, failures, "gdi.ps page %d" % (i + 1))

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("router documents: 3 stream pages, 2 printer pages with crop marks, 2 GDI pages")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(scratch.run(main))
