#!/usr/bin/env python3
"""Writes the pictures of the map property sheet's layout buttons, made by rule: for
each of the nine layout presets a 48 x 36 page showing where the preset puts the
title (dark band), the legend (hatched box) and the map (blue), in quarters of the
width and eighths of the height as the presets arrange them. The up picture has a
raised frame, the down (and focus) picture a sunken one with the page moved by one
pixel. Run again after changing a rule; the files in ../art are kept with the
scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os

import make_ctlmisc_art as art

ART = art.ART
BLACK, SHADOW, FACE, WHITE = 0, 1, 2, 3
TITLE, MAP = 6, 7
art.PALETTE[TITLE] = 0x404040
art.PALETTE[MAP] = 0x3070D0
write_bmp4 = art.write_bmp4

W, H = 48, 36
PAGE = (4, 4, 44, 32)  # left, top, right, bottom of the page inside the frame


def areas(p):
    """Title, legend and map rectangles of preset p in a page of w x h (None: hidden)."""
    w, h = PAGE[2] - PAGE[0], PAGE[3] - PAGE[1]
    qw, qh = w // 4, h // 8
    table = {
        1: ((0, 0, w, qh), (w - qw, qh, w, h), (0, qh, w - qw, h)),
        2: ((0, 0, w, qh), (0, h - qh, w, h), (0, qh, w, h - qh)),
        3: (None, (0, h - qh, w, h), (0, 0, w, h - qh)),
        4: ((0, 0, w, qh), (0, qh, qw, h), (qw, qh, w, h)),
        5: (None, (w - qw, 0, w, h), (0, 0, w - qw, h)),
        6: ((0, h - qh, w, h), None, (0, 0, w, h - qh)),
        7: ((0, h - qh, w, h), (w - qw, 0, w, h - qh), (0, 0, w - qw, h - qh)),
        8: ((0, 0, w, qh), None, (0, qh, w, h)),
        9: (None, None, (0, 0, w, h)),
    }
    return table[p]


def picture(p, down):
    rows = [[FACE] * W for _ in range(H)]
    light, dark = (SHADOW, WHITE) if down else (WHITE, SHADOW)
    for x in range(W):
        rows[0][x] = light
        rows[H - 1][x] = BLACK if not down else WHITE
        rows[H - 2][x] = dark
    for y in range(H):
        rows[y][0] = light
        rows[y][W - 1] = BLACK if not down else WHITE
        rows[y][W - 2] = dark
    shift = 1 if down else 0
    left, top, right, bottom = (v + shift for v in PAGE)
    for y in range(top, bottom):
        for x in range(left, right):
            rows[y][x] = WHITE
    title, legend, mapr = areas(p)

    def fill(rect, colour, hatch=False):
        if rect is None:
            return
        x0, y0, x1, y1 = rect
        for y in range(top + y0, top + y1):
            for x in range(left + x0, left + x1):
                edge = y in (top + y0, top + y1 - 1) or x in (left + x0, left + x1 - 1)
                if hatch:
                    rows[y][x] = BLACK if edge or (x + y) % 3 == 0 else WHITE
                else:
                    rows[y][x] = BLACK if edge else colour

    fill(mapr, MAP)
    fill(legend, None, hatch=True)
    fill(title, TITLE)
    for y in range(top - 1, bottom + 1):
        rows[y][left - 1] = BLACK
        rows[y][right] = BLACK
    for x in range(left - 1, right + 1):
        rows[top - 1][x] = BLACK
        rows[bottom][x] = BLACK
    return rows


def main():
    for p in range(1, 10):
        write_bmp4(os.path.join(ART, "layout_up%d.bmp" % p), picture(p, False))
        write_bmp4(os.path.join(ART, "layout_down%d.bmp" % p), picture(p, True))


if __name__ == "__main__":
    main()
