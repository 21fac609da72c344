#!/usr/bin/env python3
"""Writes the toolbar pictures of the resource library: the application's button
strips (bitmaps 10 and 11), the framework's strips (21519, 24 x 24 cells, and 21520,
16 x 16 cells) and the three button-drag cursors (21671 move, 21672 copy, 21673 no
drop). With --test DIR it writes instead the strips the toolbar tests draw from:
every cell one flat colour that names its row and column (see cell_colour).

Strips are grids of cells: row r, column c is the cell whose left edge is c times
the cell width and top edge r times the cell height. Grey 0xC0C0C0 is the button
face (the look recolours it), so glyphs never use it. The pictures themselves are
drawn in toolbar_glyphs.py; a 24 x 24 cell holds its 16 x 16 picture in the middle.

CELLS_21520 is the one map of who takes which cell of the framework strips; other
parts of the system cut cells of 21520 too, and a new user adds its cells here.

The pictures are drawn by this project (its own work, under the project's
licence)."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_art import pack_1bit  # noqa: E402
import toolbar_glyphs  # noqa: E402

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")
COLUMNS = 10
FRAMEWORK_ROWS = 28
APP_ROWS = 8

# (row, column): user. Rows are those of the framework strips (image row - 1000).
CELLS_21520 = {}
for col in (0, 1, 2, 3, 4, 5, 7, 8, 9):
    CELLS_21520[(0, col)] = "toolbar tools (33043-33049, 33056-33058)"
for col in (4, 6, 7, 8, 9):
    CELLS_21520[(1, col)] = "toolbar outline buttons (33060-33065)"
CELLS_21520[(1, 6)] = "toolbar outline button 33062; outline page colour 1011 (x 96, y 16)"
for col in range(10):
    CELLS_21520[(2, col)] = "toolbar outline widths (33072-33080)"
for col in range(10):
    CELLS_21520[(3, col)] = "toolbar fill buttons (33081-33096)"
for col in (1, 2, 3):
    CELLS_21520[(6, col)] = "toolbar edit buttons (57634-57637)"
CELLS_21520[(11, 1)] = "toolbar fill button 33089"
for col in (2, 3, 4, 5):
    CELLS_21520[(11, col)] = "fill page type buttons (6005, 6006, 6007, 6021)"
CELLS_21520[(18, 6)] = "fill page type button 6023"
CELLS_21520[(14, 9)] = "toolbar pan 32787"
for col in (0, 1, 2):
    CELLS_21520[(15, col)] = "toolbar text buttons (33040-33042)"
for col in (6, 7, 8, 9):
    CELLS_21520[(15, col)] = "text alignment buttons (x 96-144, y 240)"
for col in (0, 1):
    CELLS_21520[(16, col)] = "text alignment buttons"
CELLS_21520[(21, 8)] = "toolbar star 33046"
for col in (6, 7):
    CELLS_21520[(27, col)] = "text alignment apply-always button"

# Application strips (bitmaps 10 and 11): rows 0, 1, 2 and 7 are used by the table.
CELLS_APP = {(0, 0): "", (0, 1): "", (0, 2): "", (0, 4): "", (1, 5): "", (1, 6): "", (1, 7): "", (1, 8): "",
             (2, 0): "", (7, 0): ""}

PALETTE = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF] + toolbar_glyphs.EXTRA
FACE = 7


def write_bmp8(path, width, height, pixels, palette):
    """pixels[y][x] palette indices, top row first."""
    stride = (width + 3) & ~3
    rows = b"".join(bytes(pixels[y]) + b"\0" * (stride - width) for y in reversed(range(height)))
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in palette)
    table += b"\0" * (4 * (256 - len(palette)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 0, 0, 256, 0)
    offset = 14 + len(info) + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + table + rows)


def glyph(pixels, left, top, size, picture):
    """The 16 x 16 picture in the middle of the cell."""
    inset = (size - toolbar_glyphs.SIZE) // 2
    for y, row in enumerate(picture.rows()):
        for x, letter in enumerate(row):
            pixels[top + inset + y][left + inset + x] = toolbar_glyphs.LETTERS[letter]


def strip(path, cell, rows, cells):
    width, height = COLUMNS * cell, rows * cell
    pixels = [[FACE] * width for _ in range(height)]
    for (r, c), picture in cells.items():
        glyph(pixels, c * cell, r * cell, cell, picture)
    write_bmp8(path, width, height, pixels, PALETTE)


def cell_colour(strip_no, row, col):
    """The test strips' flat colour of a cell: red names the strip and row, green the
    column; blue stays 0x4D so no cell meets the look's grey map."""
    return ((strip_no * 40 + row * 8 + 3) << 16) | ((col * 20 + 5) << 8) | 0x4D


def test_strip(path, strip_no, cell, rows):
    colours = [cell_colour(strip_no, r, c) for r in range(rows) for c in range(COLUMNS)]
    width, height = COLUMNS * cell, rows * cell
    pixels = [[(y // cell) * COLUMNS + x // cell for x in range(width)] for y in range(height)]
    write_bmp8(path, width, height, pixels, colours)


def cursor(path, mark):
    """An arrow with a small box below it; mark adds a plus (copy) or a bar (no drop)."""
    size = 32
    black = set()
    for y in range(16):
        for x in range(y // 2 + 1):
            black.add((x, y))
    for x in range(6, 20):
        black.add((x, 20))
        black.add((x, 29))
    for y in range(20, 30):
        black.add((6, y))
        black.add((19, y))
    if mark == "copy":
        for k in range(22, 29):
            black.add((12, k))
            black.add((k - 9, 25))
    elif mark == "nodrop":
        for k in range(8, 18):
            black.add((k, 22 + (k - 8) * 6 // 10))
    xor_rows = [pack_1bit([0] * size) for _ in range(size)]
    and_rows = [pack_1bit([0 if (x, y) in black else 1 for x in range(size)]) for y in range(size)]
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    table = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = info + table + b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 0, 0, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--test":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        test_strip(os.path.join(out, "app24.bmp"), 0, 24, 4)
        test_strip(os.path.join(out, "app16.bmp"), 1, 16, 4)
        test_strip(os.path.join(out, "fw24.bmp"), 2, 24, 4)
        test_strip(os.path.join(out, "fw16.bmp"), 3, 16, 4)
        return
    os.makedirs(ART, exist_ok=True)
    # Every cell given out has its picture, and no picture sits in a cell nobody uses.
    assert set(toolbar_glyphs.FRAMEWORK) <= set(CELLS_21520), set(toolbar_glyphs.FRAMEWORK) - set(CELLS_21520)
    assert set(toolbar_glyphs.APPLICATION) == set(CELLS_APP)
    missing = set(CELLS_21520) - set(toolbar_glyphs.FRAMEWORK)
    assert missing <= {(2, 1), (3, 9)}, missing  # cells of the width and fill rows without a button
    strip(os.path.join(ART, "toolbar_app24.bmp"), 24, APP_ROWS, toolbar_glyphs.APPLICATION)
    strip(os.path.join(ART, "toolbar_app16.bmp"), 16, APP_ROWS, toolbar_glyphs.APPLICATION)
    strip(os.path.join(ART, "toolbar_fw24.bmp"), 24, FRAMEWORK_ROWS, toolbar_glyphs.FRAMEWORK)
    strip(os.path.join(ART, "toolbar_fw16.bmp"), 16, FRAMEWORK_ROWS, toolbar_glyphs.FRAMEWORK)
    cursor(os.path.join(ART, "toolbar_move.cur"), "move")
    cursor(os.path.join(ART, "toolbar_copy.cur"), "copy")
    cursor(os.path.join(ART, "toolbar_nodrop.cur"), "nodrop")


if __name__ == "__main__":
    main()
