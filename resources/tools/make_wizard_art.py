#!/usr/bin/env python3
"""Writes the pictures of the map-creation wizard: the two-choice page's buttons and
the first page's picture (a globe on a page). The first choice, "Leave out", shows a
page of three regions in plain colours; the second, "Use labels", the same regions each
hatched in black with a pattern of its own (cross, diagonal, horizontal), as the map
draws its first three label categories. Up with a raised frame, down and focus sunken.
Made by rule; run again after changing a rule; the files in ../art are kept with the
scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os

import make_ctlmisc_art as art

ART = art.ART
BLACK, SHADOW, FACE, WHITE = 0, 1, 2, 3
LAND, SEA, RUST, SAND = 6, 7, 9, 10
art.PALETTE[LAND] = 0x40A040
art.PALETTE[SEA] = 0x3070D0
art.PALETTE[8] = 0x202020  # unused now; kept so that the globe's file stays as it was
# The choices' regions in colours of their own, as a map colours its ranges.
CHOICE_PALETTE = list(art.PALETTE)
CHOICE_PALETTE[RUST] = 0xD04040
CHOICE_PALETTE[SAND] = 0xE0C040
write_bmp4 = art.write_bmp4

# The choices' regions: (left, top, right, bottom), colour, and the hatch of their
# label category, the map's first three (cross, forward diagonal, horizontal): whether
# a point, counted from the region's corner, is on a line (no line runs along an edge).
REGIONS = (
    ((7, 7, 20, 17), LAND, lambda x, y: x % 4 == 0 or y % 4 == 2),
    ((10, 21, 26, 29), SAND, lambda x, y: (x - y) % 4 == 0),
    ((24, 9, 40, 21), RUST, lambda x, y: y % 4 == 3),
)


def framed(w, h, down):
    rows = [[FACE] * w for _ in range(h)]
    light, dark = (SHADOW, WHITE) if down else (WHITE, SHADOW)
    for x in range(w):
        rows[0][x] = light
        rows[h - 1][x] = WHITE if down else BLACK
        rows[h - 2][x] = dark
    for y in range(h):
        rows[y][0] = light
        rows[y][w - 1] = WHITE if down else BLACK
        rows[y][w - 2] = dark
    return rows


def choice(labels, down):
    """A 48 x 36 page of three regions; with labels, each hatched by its category."""
    w, h = 48, 36
    rows = framed(w, h, down)
    s = 1 if down else 0
    for y in range(4 + s, 32 + s):
        for x in range(4 + s, 44 + s):
            rows[y][x] = SEA
    for (x0, y0, x1, y1), colour, on_hatch in REGIONS:
        for y in range(y0, y1):
            for x in range(x0, x1):
                edge = y in (y0, y1 - 1) or x in (x0, x1 - 1)
                hatch = labels and on_hatch(x - x0, y - y0)
                rows[y + s][x + s] = BLACK if edge or hatch else colour
    return rows


def globe():
    """A 64 x 64 globe: sea disc, a few land rows, a graticule."""
    n = 64
    rows = [[WHITE] * n for _ in range(n)]
    c, r = 31.5, 28.0
    for y in range(n):
        for x in range(n):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= r:
                rows[y][x] = SEA
                if (x * 7 + y * 3) % 23 < 8 and abs(y - c) < 20:
                    rows[y][x] = LAND
                if x % 10 == 1 or y % 10 == 1:
                    rows[y][x] = SHADOW
            elif d <= r + 1.5:
                rows[y][x] = BLACK
    return rows


def main():
    write_bmp4(os.path.join(ART, "wizard_choice_up1.bmp"), choice(False, False), CHOICE_PALETTE)
    write_bmp4(os.path.join(ART, "wizard_choice_up2.bmp"), choice(True, False), CHOICE_PALETTE)
    write_bmp4(os.path.join(ART, "wizard_choice_down1.bmp"), choice(False, True), CHOICE_PALETTE)
    write_bmp4(os.path.join(ART, "wizard_choice_down2.bmp"), choice(True, True), CHOICE_PALETTE)
    write_bmp4(os.path.join(ART, "wizard_globe.bmp"), globe())


if __name__ == "__main__":
    main()
