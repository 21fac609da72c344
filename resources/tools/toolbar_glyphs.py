"""The button pictures of the toolbar strips, 16 x 16 each, drawn by this project
(its own work, under the project's licence). Each picture is a text pixel map or a
few lines of drawing code over a small canvas; make_toolbar_art.py places them in
the cells of the strips (the 24 x 24 strips take the same picture in the middle of
the cell).

Letters of the pixel maps (index of the strips' colour table in brackets):
  .  button face, left for the look to recolour (7)
  k  black (0)     g  dark grey 808080 (8)   w  white (15)   l  light grey (16)
  r  red (9)       m  dark red (1)           y  yellow (11)  o  olive (3)
  b  blue (12)     n  navy (4)               c  cyan (14)    t  teal (6)
  e  green (2)     G  bright green (10)      p  magenta (13) v  purple (5)
  O  orange (17)   B  brown (18)             s  sand (19)
  1 to 8  the fountain's ramp from navy to white (20 to 27)
Black, 808080, face grey and white are the colours the look maps to the system's
button colours; the others stay as they are."""

import math

from make_art import line_points

EXTRA = [0xDCDCDC, 0xFF8000, 0x996633, 0xE8C888] + [
    ((0x00 + (0xFF - 0x00) * k // 7) << 16) | ((0x00 + (0xFF - 0x00) * k // 7) << 8) | (0x80 + (0xFF - 0x80) * k // 7)
    for k in range(8)]
LETTERS = {".": 7, "k": 0, "m": 1, "e": 2, "o": 3, "n": 4, "v": 5, "t": 6, "g": 8, "r": 9, "G": 10,
           "y": 11, "b": 12, "p": 13, "c": 14, "w": 15, "l": 16, "O": 17, "B": 18, "s": 19}
for _k in range(8):
    LETTERS[str(_k + 1)] = 20 + _k
FACE = LETTERS["."]
SIZE = 16


class Canvas:
    """A 16 x 16 picture of letters; drawing calls take inclusive pixel bounds."""

    def __init__(self):
        self.px = [["."] * SIZE for _ in range(SIZE)]

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c
        return self

    def map(self, rows, x=0, y=0):
        """Lays a pixel map over the picture; its '.' cells leave what lies below."""
        for j, row in enumerate(rows):
            for i, c in enumerate(row):
                if c != ".":
                    self.set(x + i, y + j, c)
        return self

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)
        return self

    def rect(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)
        return self

    def line(self, x0, y0, x1, y1, c):
        for x, y in line_points(x0, y0, x1, y1):
            self.set(x, y, c)
        return self

    def shape(self, inside, fill, edge="k"):
        """Fills the pixels whose centres inside(x, y) accepts and edges them: a pixel
        inside with a neighbour outside takes the edge colour."""
        on = [[inside(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]
        for y in range(SIZE):
            for x in range(SIZE):
                if not on[y][x]:
                    continue
                rim = any(not (0 <= x + dx < SIZE and 0 <= y + dy < SIZE and on[y + dy][x + dx])
                          for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                if rim and edge:
                    self.set(x, y, edge)
                elif fill:
                    self.set(x, y, fill)
        return self

    def ellipse(self, cx, cy, rx, ry, fill=None, edge="k"):
        return self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, fill, edge)

    def polygon(self, points, fill=None, edge="k"):
        def inside(x, y):
            hit = False
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit
        return self.shape(inside, fill, edge)

    def text(self, x, y, s, c="k"):
        """Digits of a 3 x 5 font."""
        for ch in s:
            for j, row in enumerate(DIGITS[ch]):
                for i, bit in enumerate(row):
                    if bit == "#":
                        self.set(x + i, y + j, c)
            x += 4
        return self

    def rows(self):
        return ["".join(r) for r in self.px]


DIGITS = {
    "1": [".#.", "##.", ".#.", ".#.", "###"], "2": ["##.", "..#", ".#.", "#..", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "8": [".#.", "#.#", ".#.", "#.#", ".#."],
}


def pixmap(text):
    rows = [r for r in text.strip("\n").split("\n")]
    assert len(rows) == SIZE and all(len(r) == SIZE for r in rows), text
    return Canvas().map(rows)


# ---- Tools -----------------------------------------------------------------------------

SELECT = pixmap("""
................
..k.............
..kk............
..kwk...........
..kwwk..........
..kwwwk.........
..kwwwwk........
..kwwwwwk.......
..kwwwwwwk......
..kwwwwwwwk.....
..kwwwwwkkkk....
..kwwkwwk.......
..kwk.kwwk......
..kk..kwwk......
..k....kwwk.....
........kk......
""")

SHAPE_EDIT = pixmap("""
................
..k.............
..kk............
..kkk...........
..kkkk..........
..kkkkk.........
..kkkkkk........
..kkkkkkk.......
..kkkkkkkk......
..kkkkkkkkk.....
..kkkkkk........
..kk.kkkk.......
..k..kkkk.kkkk..
......kkk.kwwk..
..........kwwk..
..........kkkk..
""")

FREEHAND = pixmap("""
................
...........kk...
..........kwwk..
.........kyykk..
........kyyyk...
.......kyyyk....
......kyyyk.....
.....kyyyk......
....ksyyk.......
....kssk........
...kkkk.........
...kk...........
..k.............
.k..kkk....k....
..kk...kkkk.....
................
""")

TEXT_A = pixmap("""
................
.......kk.......
.......kk.......
......kkkk......
......k.kk......
.....kk.kkk.....
.....k...kk.....
....kk...kkk....
....kkkkkkkk....
...kk.....kkk...
...k.......kk...
..kk.......kkk..
.kkkk.....kkkkk.
................
................
................
""")


def magnifier(sign):
    c = Canvas().ellipse(6, 6, 5.2, 5.2, fill="w")
    c.set(4, 3, "c"), c.set(3, 4, "c"), c.set(5, 3, "c"), c.set(3, 5, "c")
    for k in range(4):
        c.line(9 + k, 10 + k, 10 + k, 10 + k, "k")
        c.line(10 + k, 9 + k, 10 + k, 10 + k, "k")
    c.fill(13, 13, 14, 14, "k")
    if sign:
        c.line(4, 6, 8, 6, "k")
    if sign == "+":
        c.line(6, 4, 6, 8, "k")
    return c


RECTANGLE = Canvas().rect(1, 3, 14, 12, "k")
ELLIPSE = Canvas().ellipse(8, 8, 7.2, 5.2)


def star():
    pts = []
    for k in range(10):
        r = 8.0 if k % 2 == 0 else 3.4
        a = math.radians(-90 + 36 * k)
        pts.append((8 + r * math.cos(a), 8.6 + r * math.sin(a)))
    return Canvas().polygon(pts, fill="y")




def bezier():
    """An arch through a node at its top, whose handle runs along the tangent there."""
    c = Canvas()
    prev = None
    for x in range(1, 16):
        y = int(round(14 - 10 * math.sin((x - 1) / 14 * math.pi)))
        if prev:
            c.line(*prev, x, y, "k")
        prev = (x, y)
    c.line(2, 4, 14, 4, "b")
    c.fill(1, 3, 3, 5, "b").fill(13, 3, 15, 5, "b")
    return c.rect(7, 3, 9, 5, "k").set(8, 4, "w")


LABEL = Canvas().polygon([(1, 8), (5, 3), (15, 3), (15, 13), (5, 13)], fill="y")
LABEL.fill(4, 7, 5, 8, "k")
LABEL.line(8, 6, 13, 6, "k").line(8, 8, 13, 8, "k").line(8, 10, 11, 10, "k")

PAN = pixmap("""
.......kk.......
...kk.kwwkkk....
..kwwkkwwkwwk...
..kwwkkwwkwwk...
...kwwkwwkwwkkk.
...kwwkwwkwwkwwk
.kkkwwwwwwwwkwwk
kwwkwwwwwwwwwwk.
kwwwwwwwwwwwwwk.
.kwwwwwwwwwwwwk.
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
...kwwwwwwwwk...
....kwwwwwwwk...
....kwwwwwwwk...
....kkkkkkkkk...
""")

MEASURE = Canvas().fill(0, 5, 15, 10, "y").rect(0, 5, 15, 10, "k")
for _x in range(2, 15, 2):
    MEASURE.line(_x, 6, _x, 7 if _x % 4 else 8, "k")

# ---- Outline ---------------------------------------------------------------------------

NIB = pixmap("""
................
.....kkkkkk.....
.....kggggk.....
.....kkkkkk.....
....kwwwwwwk....
....kwwwwwwk....
...kwwwkkwwwk...
...kwwwkkwwwk...
...kwwwwkwwwk...
....kwwwkwwk....
....kwwwkwwk....
.....kwwkwk.....
.....kwwkwk.....
......kwkk......
.......kk.......
................
""")


def colour_wheel(ring):
    c = Canvas()
    quarters = ["r", "y", "G", "b"]

    def colour(x, y):
        a = math.degrees(math.atan2(y - 8, x - 8)) % 360
        return quarters[int(a // 90)]

    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
            if r <= 7.2 and (not ring or r >= 3.6):
                c.set(x, y, colour(x + 0.5, y + 0.5))
    c.ellipse(8, 8, 7.2, 7.2, fill=None)
    if ring:
        c.ellipse(8, 8, 4.4, 4.4, fill=None)
        for y in range(SIZE):
            for x in range(SIZE):
                if math.hypot(x + 0.5 - 8, y + 0.5 - 8) < 3.4:
                    c.set(x, y, ".")
    return c


def cross():
    c = Canvas()
    for k in range(2, 14):
        c.fill(k, k, k + 1, k, "k")
        c.fill(k, 15 - k, k + 1, 15 - k, "k")
    return c


def no_outline():
    """The cross over a dotted frame: no line round the shape."""
    c = cross()
    for k in range(0, 16, 2):
        for x, y in ((k, 0), (k, 15), (0, k), (15, k)):
            c.set(x, y, "g")
    return c


def width_line(px, label=""):
    c = Canvas()
    top = 8 - px // 2
    left = 1 + (len(label) * 4 if label else 0)
    c.fill(left, top, 14, top + px - 1, "k")
    if label:
        c.text(1, 6, label)
    return c


def outline_colour(colour):
    return Canvas().rect(1, 1, 14, 14, "k").fill(2, 2, 13, 13, colour).rect(5, 5, 10, 10, "k").fill(6, 6, 9, 9, ".")


def fill_colour(colour):
    return Canvas().rect(1, 1, 14, 14, "k").fill(2, 2, 13, 13, colour)


# ---- Fill ------------------------------------------------------------------------------

BUCKET = pixmap("""
................
.....kkk........
....k...k.......
....k...kk......
....k..kwwk.....
....k.kwwwwk....
...kkkwwwwwwk...
..kwwwkwwwwwwk..
.kwwwwwkwwwwwkb.
kwwwwwwwkwwwkbbb
.kwwwwwwwwwkbbbb
..kwwwwwwwk.bbbb
...kwwwwwk..bbbb
....kwwwk....bb.
.....kwk........
......k.........
""")


def two_colour():
    c = fill_colour("w")
    for y in range(2, 14):
        for x in range(2, 14):
            if ((x - 2) // 3 + (y - 2) // 3) % 2 == 0:
                c.set(x, y, "k")
    return c


def vector_pattern():
    c = fill_colour("w")
    for y in range(2, 14):
        for x in range(2, 14):
            d = (x + y) % 6
            if d == 0:
                c.set(x, y, "r")
            elif d == 3:
                c.set(x, y, "b")
    return c


def texture():
    c = fill_colour("s")
    for y in range(2, 14):
        for x in range(2, 14):
            h = (x * 7 + y * 13 + (x * y) % 5) % 9
            if h == 0:
                c.set(x, y, "B")
            elif h == 4:
                c.set(x, y, "o")
            elif h == 7:
                c.set(x, y, "w")
    return c


def fountain():
    c = Canvas()
    for x in range(2, 14):
        c.fill(x, 2, x, 13, str(1 + (x - 2) * 7 // 11))
    return c.rect(1, 1, 14, 14, "k")


POSTSCRIPT = fill_colour("w").map([
    "kkk...kk.",
    "k..k.k..k",
    "k..k.k...",
    "kkk...kk.",
    "k.......k",
    "k....k..k",
    "k.....kk.",
], 3, 4)


def full_colour():
    c = Canvas()
    tiles = [["r", "y", "r"], ["b", "G", "b"], ["r", "y", "r"]]
    for j in range(3):
        for i in range(3):
            c.fill(2 + 4 * i, 2 + 4 * j, 5 + 4 * i, 5 + 4 * j, tiles[j][i])
    return c.rect(1, 1, 14, 14, "k")


# ---- Edit ------------------------------------------------------------------------------

CUT = pixmap("""
................
...k.......k....
...k.......k....
...kk.....kk....
....k.....k.....
....kk...kk.....
.....k...k......
.....kk.kk......
......kkk.......
......nkn.......
...nnnn.nnnn....
..n..n...n..n...
..n..n...n..n...
..n..n...n..n...
...nn.....nn....
................
""")

COPY = pixmap("""
................
.kkkkkk.........
.kwwwwkk........
.kwkkwkwk.......
.kwwwwkkkkkk....
.kwkkkkwwwwkk...
.kwwwkwkkwkwk...
.kwkkkwwwwkkkk..
.kwwwkwkkkkwwk..
.kkkkkwwwwwwwk..
.....kwkkkkkwk..
.....kwwwwwwwk..
.....kwkkkkkwk..
.....kwwwwwwwk..
.....kkkkkkkkk..
................
""")

PASTE = pixmap("""
................
.....kkkk.......
.kkkkwwwwkkkk...
.koookkkkoook...
.kooooooooook...
.kooooooooook...
.kooookkkkkkkk..
.kooookwwwwwwk..
.kooookwkkkkwk..
.kooookwwwwwwk..
.kooookwkkkkwk..
.kooookwwwwwwk..
.kooookwkkkwwk..
.kkkkkkwwwwwwk..
.......kkkkkkk..
................
""")

# ---- Text ------------------------------------------------------------------------------

BOLD = pixmap("""
................
................
..kkkkkkkk......
...kkk..kkk.....
...kkk..kkk.....
...kkk..kkk.....
...kkkkkkk......
...kkk..kkk.....
...kkk...kkk....
...kkk...kkk....
...kkk..kkk.....
..kkkkkkkk......
................
................
................
................
""")

ITALIC = pixmap("""
................
................
.......kkkkk....
.........kk.....
.........kk.....
........kk......
........kk......
.......kk.......
.......kk.......
......kk........
......kk........
....kkkkk.......
................
................
................
................
""")

UNDERLINE = pixmap("""
................
..kkkk...kkkk...
...kk.....kk....
...kk.....kk....
...kk.....kk....
...kk.....kk....
...kk.....kk....
...kk.....kk....
...kk.....kk....
....kk...kk.....
.....kkkkk......
................
..kkkkkkkkkkk...
................
................
................
""")


def alignment(kind):
    lengths = [13, 8, 11, 6, 12, 7]
    c = Canvas()
    for k, n in enumerate(lengths):
        y = 2 + 2 * k
        last = k == len(lengths) - 1
        if kind == "left":
            c.line(1, y, n, y, "k")
        elif kind == "overhang":
            c.line(3 if k % 2 else 1, y, (3 if k % 2 else 1) + n - 2, y, "k")
        elif kind == "centre":
            left = 1 + (14 - n) // 2
            c.line(left, y, left + n - 1, y, "k")
        elif kind == "right":
            c.line(15 - n, y, 14, y, "k")
        elif kind == "justify":
            c.line(1, y, 6 if last else 14, y, "k")
        elif kind == "full":
            c.line(1, y, 14, y, "k")
    if kind == "overhang":
        c.line(2, 1, 2, 13, "g")
        for k in range(0, 6, 2):
            c.set(1, 2 + 2 * k, "k")
    return c


def padlock(shut):
    c = Canvas()
    c.fill(3, 7, 12, 14, "y").rect(3, 7, 12, 14, "k")
    c.fill(7, 9, 8, 11, "k")
    if shut:
        c.rect(5, 2, 10, 7, "k").fill(6, 3, 9, 6, ".")
        c.set(5, 2, "."), c.set(10, 2, ".")
        c.line(6, 2, 9, 2, "k")
    else:
        c.rect(9, 0, 14, 7, "k").fill(10, 1, 13, 6, ".")
        c.set(9, 0, "."), c.set(14, 0, ".")
        c.fill(9, 4, 9, 6, ".")
    return c


# ---- Map pages and views ---------------------------------------------------------------

GRID = Canvas().fill(1, 1, 14, 14, "w")
for _k in (4, 7, 10):
    GRID.line(_k, 1, _k, 14, "b").line(1, _k + 1, 14, _k + 1, "b")
GRID.rect(1, 1, 14, 14, "k")

LEGEND = Canvas()
for _k, _c in enumerate("ryG"):
    _y = 1 + 5 * _k
    LEGEND.fill(1, _y, 4, _y + 3, _c).rect(1, _y, 4, _y + 3, "k")
    LEGEND.line(7, _y + 1, 14 - 2 * _k, _y + 1, "k")

DISPLAY = Canvas().fill(1, 1, 14, 10, "c").rect(0, 0, 15, 11, "k")
DISPLAY.polygon([(3, 4), (7, 3), (10, 5), (9, 9), (4, 9)], fill="G", edge="e")
DISPLAY.fill(6, 12, 9, 12, "k").fill(3, 13, 12, 14, "k")

LAYOUT = Canvas().fill(2, 0, 13, 15, "w").rect(2, 0, 13, 15, "k")
LAYOUT.fill(4, 2, 11, 3, "k").fill(4, 5, 11, 10, "b").rect(4, 12, 8, 13, "g")

DATA_TABLE = Canvas().fill(0, 2, 15, 13, "w").fill(0, 2, 15, 4, "n")
for _x in (5, 10):
    DATA_TABLE.line(_x, 2, _x, 13, "g")
for _y in (7, 10):
    DATA_TABLE.line(0, _y, 15, _y, "g")
DATA_TABLE.rect(0, 2, 15, 13, "k")

ZOOM_PAGE = Canvas().fill(4, 3, 11, 12, "w").rect(4, 3, 11, 12, "k")
for _x, _y, _dx, _dy in ((0, 0, 1, 1), (15, 0, -1, 1), (0, 15, 1, -1), (15, 15, -1, -1)):
    ZOOM_PAGE.line(_x, _y, _x + 3 * _dx, _y, "k").line(_x, _y, _x, _y + 3 * _dy, "k")

FONT = pixmap("""
................
................
....kk..........
....kk..........
...kkkk.........
...k.kk.........
..kk.kkk........
..k...kk..kkk...
.kkkkkkkk....k..
.k.....kk.kkkk..
kk.....kkk...k..
kkk...kkkkkkkkk.
................
................
................
................
""")  # "Aa": the font and its size, apart from the text tool's "A"

# ---- The strips' cells -----------------------------------------------------------------

# (row, column): the picture of that cell of the framework strips (21519, 21520).
FRAMEWORK = {
    (0, 0): SELECT, (0, 1): SHAPE_EDIT, (0, 2): RECTANGLE, (0, 3): ELLIPSE, (0, 4): FREEHAND,
    (0, 5): TEXT_A, (0, 7): magnifier(""), (0, 8): magnifier("+"), (0, 9): magnifier("-"),
    (1, 4): NIB, (1, 6): colour_wheel(True), (1, 7): no_outline(), (1, 8): width_line(1), (1, 9): width_line(2),
    (2, 0): width_line(3, "2"), (2, 2): width_line(4, "4"), (2, 3): width_line(5, "8"),
    (2, 4): width_line(2, "1"), (2, 5): width_line(6, "12"),
    (2, 6): outline_colour("w"), (2, 7): outline_colour("k"), (2, 8): outline_colour("g"),
    (2, 9): outline_colour("l"),
    (3, 0): BUCKET, (3, 1): colour_wheel(False), (3, 2): two_colour(), (3, 3): texture(),
    (3, 4): fill_colour("l"), (3, 5): cross(), (3, 6): fill_colour("w"), (3, 7): fill_colour("k"),
    (3, 8): fill_colour("g"),
    (6, 1): CUT, (6, 2): COPY, (6, 3): PASTE,
    (11, 1): fountain(), (11, 2): two_colour(), (11, 3): vector_pattern(), (11, 4): texture(),
    (11, 5): POSTSCRIPT, (18, 6): full_colour(),
    (14, 9): PAN,
    (15, 0): BOLD, (15, 1): ITALIC, (15, 2): UNDERLINE,
    (15, 6): alignment("overhang"), (15, 7): alignment("centre"), (15, 8): alignment("right"),
    (15, 9): alignment("full"), (16, 0): alignment("justify"), (16, 1): alignment("left"),
    (21, 8): star(),
    (27, 6): padlock(True), (27, 7): padlock(False),
}

# (row, column): the picture of that cell of the application's strips (10, 11).
APPLICATION = {
    (0, 0): bezier(), (0, 1): MEASURE, (0, 2): GRID, (0, 4): LABEL,
    (1, 5): LEGEND, (1, 6): DISPLAY, (1, 7): LAYOUT, (1, 8): DATA_TABLE,
    (2, 0): ZOOM_PAGE, (7, 0): FONT,
}
