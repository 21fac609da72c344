#!/usr/bin/env python3
"""Writes the roll-up pictures: the group caption buttons (roll up, roll down, close,
each two 12 x 12 cells; the menu button's strip holds the plain and the pinned look),
the tree pictures (three 16 x 16 cells on white: group, open page, page) and the five
drag cursors (a page outline, doubled for several roll-ups, with a plus over a
group). Run again after changing a rule; the files in ../art are kept with the
scripts.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os

from make_ctlmisc_art import ART, BLACK, FACE, SHADOW, WHITE, write_bmp4
from make_view_cursors import write_cursor

CELL = 12


def button(draw):
    """Two cells side by side: face with a black glyph, then the same sunken."""
    rows = [[FACE] * (2 * CELL) for _ in range(CELL)]
    for cell in range(2):
        ox = cell * CELL
        for y in range(CELL):
            for x in range(CELL):
                edge_hi = x == 0 or y == 0
                edge_lo = x == CELL - 1 or y == CELL - 1
                if edge_hi or edge_lo:
                    rows[y][ox + x] = (SHADOW if edge_hi else WHITE) if cell else (WHITE if edge_hi else SHADOW)
                elif draw(x, y, cell):
                    rows[y][ox + x] = BLACK
    return rows


def roll_up(x, y, _cell):
    # A triangle pointing up.
    return 4 <= y <= 7 and abs(x - 5.5) <= (y - 3) - 0.5


def roll_down(x, y, _cell):
    return 4 <= y <= 7 and abs(x - 5.5) <= (8 - y) - 0.5


def close(x, y, _cell):
    return 3 <= x <= 8 and 3 <= y <= 8 and (x - y in (0, 1) or x + y in (11, 12))


def menu(x, y, cell):
    # A pin: lying (not kept open) in the first cell, standing in the second.
    if cell == 0:
        return (y == 5 and 2 <= x <= 6) or (x == 7 and 3 <= y <= 7) or (y in (4, 6) and 8 <= x <= 9)
    return (x == 5 and 6 <= y <= 9) or (y == 5 and 3 <= x <= 7) or (x in (4, 6) and 2 <= y <= 4)


def tree():
    rows = [[WHITE] * 48 for _ in range(16)]
    for cell in range(3):
        ox = cell * 16
        for y in range(16):
            for x in range(16):
                outline = (x in (2, 13) and 2 <= y <= 13) or (y in (2, 13) and 2 <= x <= 13)
                if cell == 0:
                    # A group: a box with a title bar.
                    if outline or (y == 5 and 2 <= x <= 13):
                        rows[y][ox + x] = BLACK
                    elif 3 <= y <= 4 and 3 <= x <= 12:
                        rows[y][ox + x] = SHADOW
                else:
                    page = (x in (4, 11) and 2 <= y <= 13) or (y in (2, 13) and 4 <= x <= 11)
                    if page:
                        rows[y][ox + x] = BLACK
                    elif 5 <= x <= 10 and 3 <= y <= 12:
                        rows[y][ox + x] = FACE if cell == 1 else WHITE
                    if cell == 1 and y in (5, 7, 9) and 6 <= x <= 9:
                        rows[y][ox + x] = BLACK
    return rows


def drag_cursor(several, plus):
    def black(x, y):
        def page(ox, oy):
            return (x in (ox, ox + 9) and oy <= y <= oy + 11) or (y in (oy, oy + 11) and ox <= x <= ox + 9)
        arrow = x <= 1 and y <= 6 or (x == y and x <= 6)
        shape = page(8, 10) or (several and page(11, 7) and not (9 <= x <= 16 and 11 <= y <= 20))
        cross = plus and ((y == 26 and 20 <= x <= 28) or (x == 24 and 22 <= y <= 30))
        return arrow or shape or cross
    return black


if __name__ == "__main__":
    write_bmp4(os.path.join(ART, "rollup_up.bmp"), button(roll_up))
    write_bmp4(os.path.join(ART, "rollup_down.bmp"), button(roll_down))
    write_bmp4(os.path.join(ART, "rollup_close.bmp"), button(close))
    write_bmp4(os.path.join(ART, "rollup_menu.bmp"), button(menu))
    write_bmp4(os.path.join(ART, "rollup_tree.bmp"), tree())
    write_cursor("rollup_drag_one.cur", drag_cursor(False, False), (0, 0))
    write_cursor("rollup_drag_spare.cur", drag_cursor(False, False), (0, 0))
    write_cursor("rollup_drop_one.cur", drag_cursor(False, True), (0, 0))
    write_cursor("rollup_drag_many.cur", drag_cursor(True, False), (0, 0))
    write_cursor("rollup_drop_many.cur", drag_cursor(True, True), (0, 0))
