#!/usr/bin/env python3
"""Writes the bitmaps of the fill panels: the four fountain kind glyphs side by side
(28 x 23 each: linear, radial, conical, square), drawn in black and the shadow grey on
the face colour so that the 3-D look recolours them, and the 8 x 8 brush that paints
the sample of a PostScript fill. Run again after changing a rule; the files in ../art
are kept with the scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import math
import os

from make_ctlmisc_art import ART, BLACK, FACE, SHADOW, WHITE, write_bmp4

W, H = 28, 23


def glyph(kind):
    rows = [[FACE] * W for _ in range(H)]
    cx, cy = (W - 1) / 2, (H - 1) / 2
    for y in range(3, H - 3):
        for x in range(5, W - 5):
            dx, dy = x - cx, y - cy
            if kind == 0:
                t = (x - 5) / (W - 11)
            elif kind == 1:
                t = min(1.0, math.hypot(dx, dy) / 9.0)
            elif kind == 2:
                t = (math.atan2(dy, dx) + math.pi) / (2 * math.pi)
            else:
                t = min(1.0, max(abs(dx), abs(dy)) / 9.0)
            # Three bands from dark to light.
            rows[y][x] = BLACK if t < 0.34 else SHADOW if t < 0.67 else WHITE
    for x in range(5, W - 5):
        rows[3][x] = rows[H - 4][x] = BLACK
    for y in range(3, H - 3):
        rows[y][5] = rows[y][W - 6] = BLACK
    return rows


def postscript_brush():
    return [[BLACK if (x + y) % 4 == 0 or (x - y) % 8 == 0 else WHITE for x in range(8)] for y in range(8)]


if __name__ == "__main__":
    kinds = [glyph(k) for k in range(4)]
    write_bmp4(os.path.join(ART, "fill_fountain_kinds.bmp"), [sum((g[y] for g in kinds), []) for y in range(H)])
    write_bmp4(os.path.join(ART, "fill_postscript_brush.bmp"), postscript_brush())
