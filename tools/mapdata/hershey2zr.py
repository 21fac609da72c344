#!/usr/bin/env python3
"""Makes the engine's system overlays (the stroke fonts, the symbol set, the button
set) from the public-domain Hershey fonts of /usr/share/hershey-fonts.

Each output is a display-list data base whose structure 0 is an overlay header and
whose structure n draws the glyph of character code n with LINE instructions. A
glyph cell is the unit square of stored values (0 to 32767): the advance is one
cell, the baseline at 0, capitals about 7/8 of the cell high, descenders below 0.

    hershey2zr.py write OUTDIR   writes ZrFont, ZrFont2, ZrComplex, ZrSymbols, ZrButtons
    hershey2zr.py check OUTDIR   fails when OUTDIR's files differ from a fresh build
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'engine', 'tests', 'fixtures'))
import dlwriter as dw  # noqa: E402

FONT_DIR = '/usr/share/hershey-fonts'
UNITS_PER_CELL = 24.0  # Hershey units across one glyph cell
BASELINE = 9           # Hershey y of the baseline (y grows downwards there)

# (output name, source font, first character code of its glyphs)
OUTPUTS = [
    ('ZrFont', 'rowmans.jhf', 32),    # roman simplex: the engine's scalable text font
    ('ZrFont2', 'futural.jhf', 32),   # sans simplex: stands in for the device font
    ('ZrComplex', 'rowmand.jhf', 32), # roman duplex: heavier text
    ('ZrSymbols', 'markers.jhf', 32), # point symbols (squares, circles, crosses, ...)
]


def read_jhf(path):
    """Glyphs of a .jhf file: list of (left, right, strokes), strokes lists of (x, y)."""
    text = open(path, 'rb').read().decode('ascii')
    glyphs = []
    lines = text.replace('\r', '').split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if len(line) < 8:
            continue
        count = int(line[5:8])
        body = line[8:]
        # Long glyphs continue on following lines.
        while len(body) < 2 * count and i < len(lines):
            body += lines[i]
            i += 1
        left = ord(body[0]) - ord('R')
        right = ord(body[1]) - ord('R')
        strokes, stroke = [], []
        for k in range(1, count):
            pair = body[2 * k:2 * k + 2]
            if pair == ' R':
                if stroke:
                    strokes.append(stroke)
                stroke = []
                continue
            stroke.append((ord(pair[0]) - ord('R'), ord(pair[1]) - ord('R')))
        if stroke:
            strokes.append(stroke)
        glyphs.append((left, right, strokes))
    return glyphs


def stored(v):
    return max(-32768, min(32767, int(round(v * 32768.0))))


def glyph_structure(glyph):
    left, right, strokes = glyph
    instrs = []
    for s in strokes:
        pts = [(stored(0.5 + x / UNITS_PER_CELL), stored((BASELINE - y) / UNITS_PER_CELL)) for x, y in s]
        if len(pts) == 1:
            pts.append(pts[0])
        instrs.append(dw.line(pts))
    instrs.append(dw.ret())
    return b''.join(i.file for i in instrs)


def header_structure(name):
    t = dw.tag(ptype=1, centre=(0.5, 0.5), half=(0.5, 0.5), unit=1.0, systems=(), series=b'',
               params=[0.0] * 16, producer=b'hershey2zr.py ' + name.encode(), version=b'norva 1.0')
    return t.file + dw.ret().file


def font_db(name, source, first):
    glyphs = read_jhf(os.path.join(FONT_DIR, source))
    slots = [None] * 256
    slots[0] = (header_structure(name), None)
    for k, g in enumerate(glyphs):
        code = first + k
        if code < 256:
            slots[code] = (glyph_structure(g), None)
    return dw.data_base(slots, slot_count=256, reverse=False)


def buttons_db():
    """The button set: structure n draws button face n as a stroke picture. Faces
    1 to 4 are the arrows (left, right, up, down), 5 a plus and 6 a minus."""
    faces = {
        1: [[(0.75, 0.2), (0.25, 0.5), (0.75, 0.8), (0.75, 0.2)]],
        2: [[(0.25, 0.2), (0.75, 0.5), (0.25, 0.8), (0.25, 0.2)]],
        3: [[(0.2, 0.25), (0.5, 0.75), (0.8, 0.25), (0.2, 0.25)]],
        4: [[(0.2, 0.75), (0.5, 0.25), (0.8, 0.75), (0.2, 0.75)]],
        5: [[(0.2, 0.5), (0.8, 0.5)], [(0.5, 0.2), (0.5, 0.8)]],
        6: [[(0.2, 0.5), (0.8, 0.5)]],
    }
    slots = [None] * 16
    slots[0] = (header_structure('ZrButtons'), None)
    for code, strokes in faces.items():
        instrs = [dw.line([(stored(x), stored(y)) for x, y in s]) for s in strokes] + [dw.ret()]
        slots[code] = (b''.join(i.file for i in instrs), None)
    return dw.data_base(slots, slot_count=16, reverse=False)


def build():
    out = {name: font_db(name, source, first) for name, source, first in OUTPUTS}
    out['ZrButtons'] = buttons_db()
    return out


def main(argv):
    if len(argv) != 3 or argv[1] not in ('write', 'check'):
        print(__doc__)
        return 2
    if not os.path.isdir(FONT_DIR):
        print('hershey2zr: %s is missing (package hershey-fonts-data)' % FONT_DIR)
        return 77
    files = build()
    bad = 0
    for name, data in sorted(files.items()):
        path = os.path.join(argv[2], name)
        if argv[1] == 'write':
            with open(path, 'wb') as f:
                f.write(data)
        elif not os.path.exists(path) or open(path, 'rb').read() != data:
            print('hershey2zr: %s differs from a fresh build' % path)
            bad = 1
    return bad


if __name__ == '__main__':
    sys.exit(main(sys.argv))
