#!/usr/bin/env python3
"""Checks the GDI printer marks pictures of printgdimarks_test against the marks' rules
written out again here: every crop mark, registration mark and densitometer patch is
placed from the marked rectangle, the sheet mapping (origin at the centre, y up, mirrored
for emulsion down) and each mark's own mapping, and its pixels are sampled; nothing may
be drawn outside the marks.

usage: gdimarks_check.py WORKDIR   (WORKDIR holds cases.txt and the .ppm pictures)"""

import math
import os
import sys

import numpy as np

INCH = 254000
NEGATIVE, EMULSION, COLOURED = 1 << 6, 1 << 10, 1 << 24
TINTS = [0, 5, 25, 50, 75, 95, 100]
PATCH = 70612


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos:pos + w * h * 3], dtype=np.uint8).reshape(h, w, 3)


def round_half_up(v):
    return int(math.floor(v + 0.5))


class Case:
    def __init__(self, line, folder):
        f = line.split()
        self.name = f[0]
        self.image = read_ppm(os.path.join(folder, f[1]))
        self.w, self.h, self.dpi = int(f[2]), int(f[3]), int(f[4])
        self.l, self.t, self.r, self.b = (int(v) for v in f[5:9])
        self.options, self.rows, self.cols = int(f[9]), int(f[10]), int(f[11])
        paper = int(f[12])  # COLORREF: 0x00BBGGRR
        self.paper = (paper & 255, (paper >> 8) & 255, (paper >> 16) & 255)
        self.negative = bool(self.options & NEGATIVE)
        self.mirror = -1 if self.options & EMULSION else 1
        self.boxes = []
        self.failures = []

    def device(self, x, y):
        """Sheet point to device pixel, as the sheet mapping rounds it."""
        return (round_half_up(x * self.mirror * self.dpi / INCH) + self.w // 2,
                round_half_up(-y * self.dpi / INCH) + self.h // 2)

    def local(self, origin, units, lx, ly):
        """A point of a mark's own mapping (units to the inch, x mirrored with emulsion down)."""
        return (origin[0] + round_half_up(lx * self.mirror * self.dpi / units),
                origin[1] + round_half_up(-ly * self.dpi / units))

    def pixel(self, p):
        return tuple(int(v) for v in self.image[p[1], p[0]])

    def expect(self, what, p, colour):
        got = self.pixel(p)
        if any(abs(a - b) > 1 for a, b in zip(got, colour)):
            self.failures.append("%s at %s: %s, expected %s" % (what, p, got, colour))

    def box(self, a, b, margin=2):
        self.boxes.append((min(a[0], b[0]) - margin, min(a[1], b[1]) - margin,
                           max(a[0], b[0]) + margin, max(a[1], b[1]) + margin))


def inverted(colour, on):
    return tuple(255 - c for c in colour) if on else colour


BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def crop_marks(c):
    several = c.rows > 1 or c.cols > 1
    length, d = (20320, 12700) if several else (60960, 38100)
    l, t, r, b = c.l, c.t, c.r, c.b
    marks = [(l, b - d, 0), (l - d, b, 270), (r, b - d, 0), (r + d, b, 90),
             (l, t + d, 180), (l - d, t, 270), (r, t + d, 180), (r + d, t, 90)]
    pen = inverted(BLACK, c.negative)
    for x, y, angle in marks:
        p = c.device(x, y)
        s = 1 if angle in (90, 180) else -1
        end = c.local(p, 182880, length * s, 0) if angle in (90, 270) else c.local(p, 182880, 0, length * s)
        c.box(p, end)
        dx, dy = end[0] - p[0], end[1] - p[1]
        n = max(abs(dx), abs(dy))
        for f in (0.15, 0.5, 0.85):
            c.expect("crop %d line" % angle, (p[0] + round(dx * f), p[1] + round(dy * f)), pen)
        beyond = (p[0] + round(dx * (n + 4) / n), p[1] + round(dy * (n + 4) / n))
        c.expect("crop %d beyond its end" % angle, beyond, c.paper)
        side = (p[0] + round(dx / 2) + (4 if dx == 0 else 0), p[1] + round(dy / 2) + (4 if dy == 0 else 0))
        c.expect("crop %d beside" % angle, side, c.paper)


def registration_marks(c):
    d = 50800
    l, t, r, b = c.l, c.t, c.r, c.b
    places = [(l - d, b - d), (l - d, t + d), (r + d, t + d), (r + d, b - d),
              (l - d, b + d), (l - d, t - d), (r + d, t - d), (r + d, b + d)]
    for i, (x, y) in enumerate(places):
        inverting = c.negative != (i >= 4)
        pen, brush = inverted(BLACK, inverting), inverted(WHITE, inverting)
        p = c.device(x, y)
        c.box(c.local(p, 288, -32, 32), c.local(p, 288, 32, -32))
        for lx, ly in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            c.expect("registration %d cross" % i, (p[0] + 3 * lx, p[1] + 3 * ly), pen)
            c.expect("registration %d arm" % i, (p[0] + 10 * lx, p[1] + 10 * ly), pen)
        for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
            c.expect("registration %d inside" % i, (p[0] + 3 * sx, p[1] + 3 * sy), brush)
            c.expect("registration %d outside" % i, (p[0] + 8 * sx, p[1] + 8 * sy), c.paper)


def tint_bars(c):
    l, t, r, b = c.l, c.t, c.r, c.b
    origins = [(l - 50800, b + 101600), (l - 50800, t - 595884), (r + 121412, t - 595884), (r + 121412, b + 101600)]
    plain = c.negative or not (c.options & COLOURED)
    for place, (x, y) in enumerate(origins):
        ink = 3 if plain else place
        p = c.device(x, y)
        c.box(p, c.local(p, INCH, -PATCH, 7 * PATCH))
        for i, tint in enumerate(TINTS):
            v = (100 - tint) * 255 // 100
            colour = [(v, 255, 255), (255, v, 255), (255, 255, v), (v, v, v)][ink]
            centre = c.local(p, INCH, -PATCH / 2, i * PATCH + PATCH / 2)
            c.expect("scale %d patch %d" % (place, i), centre, inverted(colour, c.negative))


def nothing_else(c):
    ink = np.any(c.image != np.array(c.paper, dtype=np.uint8), axis=2)
    for x0, y0, x1, y1 in c.boxes:
        ink[max(0, y0):max(0, y1 + 1), max(0, x0):max(0, x1 + 1)] = False
    ys, xs = np.nonzero(ink)
    if len(xs):
        c.failures.append("%d pixels drawn outside the marks, first at (%d, %d)" % (len(xs), xs[0], ys[0]))


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "cases.txt")) as f:
        cases = [Case(line, folder) for line in f if line.strip()]
    if len(cases) < 6:
        print("too few pictures: %d" % len(cases))
        return 1
    failed = 0
    for c in cases:
        crop_marks(c)
        registration_marks(c)
        tint_bars(c)
        nothing_else(c)
        for message in c.failures[:12]:
            print("%s: %s" % (c.name, message))
        failed += bool(c.failures)
        print("%s: %s" % (c.name, "FAILED (%d)" % len(c.failures) if c.failures else "ok"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
