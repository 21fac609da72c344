#!/usr/bin/env python3
"""Checks the files mdpostscript_test wrote: the structuring comments and their order,
the page set-up, colours, split polygons and image passes read from the text, and
Ghostscript rendering every page without error, keeping every mark inside the
declared box, showing labels as written and drawing the sample map close to the
display device's picture of it. Exit 77 when Ghostscript is missing."""
import os
import re
import shutil
import subprocess
import sys

FAILS = []


def check(ok, what):
    if not ok:
        FAILS.append(what)
    return ok


def read(folder, name):
    with open(os.path.join(folder, name), 'rb') as f:
        return f.read().decode('latin-1')


DSC_ORDER = ['%!PS-Adobe-3.0', '%%Title:', '%%Creator:', '%%CreationDate:', '%%DocumentFonts:',
             '%%DocumentSuppliedResources:', '%%BoundingBox:', '%%Pages:', '%%LanguageLevel:',
             '%%EndComments', '%%BeginProlog', '%%BeginResource:', '%%EndResource', '%%EndProlog',
             '%%BeginSetup', '%%EndSetup', '%%EOF']


def check_structure(name, text):
    check('\r\n' in text and '\n' not in text.replace('\r\n', ''), name + ': lines end in CR LF')
    lines = text.split('\r\n')
    dsc = [l for l in lines if l.startswith('%')]
    at = []
    for key in DSC_ORDER:
        found = [i for i, l in enumerate(dsc) if l.startswith(key)]
        if not check(len(found) == 1, '%s: %s once' % (name, key)):
            return None
        at.append(found[0])
    check(at == sorted(at), name + ': comments in order')
    check(lines[0] == '%!PS-Adobe-3.0' and text.endswith('showpage\r\n%%EOF\r\n'), name + ': starts and ends')
    header = dict((l.split(':', 1)[0], l.split(':', 1)[1].strip()) for l in dsc if ':' in l)
    check(re.fullmatch(r'Zentrova Engine \d+\.\d+', header['%%Creator']) is not None, name + ': creator')
    check(re.fullmatch(r'\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}',
                       [l for l in lines if l.startswith('%%CreationDate: ')][0][16:]) is not None,
          name + ': creation date')
    check(header['%%DocumentFonts'] == 'Courier-Bold', name + ': fonts')
    check(header['%%DocumentSuppliedResources'] == 'procset (Patterns DevelopersKit)', name + ': resource')
    check(header['%%Pages'] == '1' and header['%%LanguageLevel'] == '1', name + ': pages and level')
    for proc in ('/PATmp', '/PATsp', '/PATusp', '/setcmykcolor where',
                 '*** PATstroke Warning: Path is too complex, stroking with gray'):
        check(proc in text, '%s: procset has %s' % (name, proc))
    setup = text.split('%%BeginSetup\r\n')[1].split('%%EndSetup')[0]
    return header, setup


def paths(text):
    """(colour, points) of every filled path, in order; the points of one path as
    (x, y) pairs."""
    out = []
    colour = None
    current = None
    tokens = text.split('%%EndSetup')[1].split()
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if re.fullmatch(r'C\d+', t):
            colour = t
        elif t == 'newpath' and i + 3 < len(tokens) and tokens[i + 3] == 'moveto':
            current = [(float(tokens[i + 1]), float(tokens[i + 2]))]
            i += 3
        elif t == 'L' and current is not None:
            current.append((float(tokens[i - 2]), float(tokens[i - 1])))
        elif t == 'fill' and current is not None:
            out.append((colour, current))
            current = None
        elif t in ('S', 'stroke'):
            current = None
        i += 1
    return out


def gs(args, stdin=None):
    return subprocess.run(['gs', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-q'] + args, capture_output=True,
                          timeout=240)


def read_ppm(data):
    fields = []
    at = 0
    while len(fields) < 4:
        end = data.index(b'\n', at)
        line = data[at:end].split(b'#')[0]
        fields += line.split()
        at = end + 1
    assert fields[0] == b'P6'
    return int(fields[1]), int(fields[2]), data[at:]


def read_bmp(path):
    with open(path, 'rb') as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], 'little')
    width = int.from_bytes(data[18:22], 'little', signed=True)
    height = int.from_bytes(data[22:26], 'little', signed=True)
    bits = int.from_bytes(data[28:30], 'little')
    assert bits == 24
    stride = (width * 3 + 3) & ~3
    rows = []
    for r in range(abs(height)):
        src = abs(height) - 1 - r if height > 0 else r
        row = data[offset + src * stride:offset + src * stride + width * 3]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    return width, abs(height), rows


def main():
    folder = sys.argv[1]
    names = sorted(n for n in os.listdir(folder) if n.endswith('.ps'))
    check('shapes.ps' in names and 'map.ps' in names, 'the test wrote its files')
    headers = {}
    for name in names:
        if name in ('short.ps', 'fuzz.ps'):
            continue
        got = check_structure(name, read(folder, name))
        if got:
            headers[name] = got

    # Page set-up.
    letter = '0 0 612 792'
    for name, box in (('default.ps', letter), ('portrait.ps', letter), ('bbox_a4_portrait.ps', '0 0 596 842'),
                      ('bbox_a4_landscape.ps', '0 0 596 842'), ('bbox_letter_landscape.ps', letter)):
        check(headers[name][0]['%%BoundingBox'] == box, name + ': bounding box ' + box)
    check(headers['portrait.ps'][1] ==
          '18.000000 18.000000 translate 0.960000 -0.960000 scale 0.0 -786.000000 translate\r\n',
          'portrait set-up has no rotate')
    check(headers['default.ps'][1] ==
          '18.000000 18.000000 translate 0.960000 -0.960000 scale 0.0 -786.000000 translate\r\n'
          '90 rotate 0 -598 translate\r\n', 'landscape set-up rotates')
    colours = read(folder, 'colours.ps')
    check('/C9 {1.000000 setgray} def\r\n/C10 {1.000000 setgray} def\r\n' in colours, 'two whites are C9 and C10')

    # Polygons: 999 points one path, 1000 split into pieces of at most 1000.
    shapes = read(folder, 'shapes.ps')
    filled = paths(shapes)
    whole = [p for c, p in filled if c == 'C4' and all(80 <= x <= 220 for x, _ in p)]
    check(len(whole) == 1 and len(whole[0]) == 999, '999 points are one path')
    pieces = [p for c, p in filled if c == 'C4' and all(280 <= x <= 420 for x, _ in p)]
    check(len(pieces) == 2 and all(3 <= len(p) <= 1000 for p in pieces),
          '1000 points are split in two: %s' % [len(p) for p in pieces])
    comb = [p for c, p in filled if c == 'C4' and all(490 <= x <= 760 for x, _ in p)]
    check(len(comb) >= 5 and all(len(p) <= 1000 for p in comb) and sum(len(p) for p in comb) >= 5000,
          '5000-point comb is written in pieces: %s' % [len(p) for p in comb])
    check(re.search(r'C4 newpath[^f]*fill\r\n', shapes.split('/C8')[1]) is not None, 'small fill written whole')
    box = [p for c, p in filled if c == 'C5']
    check(box == [[(600, 50), (600, 100), (650, 100), (650, 50)]], 'fill box covers its last row and column')

    # Image passes: index 7 in C3 and C5, index 2 in C2 only.
    image = shapes.split('DSM grestore gsave 610 520 translate\r\n')
    if check(len(image) == 2, 'image placed at origin plus offsets'):
        passes = re.findall(r'^    C(\d)\r\n    64 2 true \[40 0 0 2 0 0\]\r\n     <([0-9A-F\s]*)>',
                            image[1].split('  SSM')[0], re.M)
        rows = lambda hexes: re.findall('.{16}', ''.join(hexes.split()))  # 64 bits a row
        got = dict((int(n), rows(hexes)) for n, hexes in passes)
        check(sorted(got) == [2, 3, 5], 'image passes C2, C3, C5: %s' % sorted(got))
        check(got.get(3) == ['FFFFFFFFFF000000', '0000000000000000'] and
              got.get(2) == ['0000000000000000', 'FFFFFFFFFF000000'],
              'pass masks hold the pixels of their rows: %s' % got)
    check('  (A\\(b\\)c\\\\d\\)\\007) show\r\n' in shapes, 'label escaped')

    if not shutil.which('gs'):
        print('\n'.join(FAILS) or 'structure checks passed; Ghostscript missing, rendering not checked')
        return 1 if FAILS else 77

    # Every page renders without error.
    for name in names:
        if name in ('short.ps',):
            continue
        r = gs(['-sDEVICE=png16m', '-r36', '-o', os.devnull, os.path.join(folder, name)])
        check(r.returncode == 0 and b'Error' not in r.stdout + r.stderr,
              '%s renders: %s' % (name, (r.stdout + r.stderr)[-300:]))

    # Both halves of the split circle are filled (landscape letter at 72 dpi: device
    # x, y lands on column 18 + (598 - y) * 0.96, row 792 - 18 - (786 - x) * 0.96).
    r = gs(['-sDEVICE=ppmraw', '-r72', '-sPAPERSIZE=letter', '-dFIXEDMEDIA', '-o', '-',
            os.path.join(folder, 'shapes.ps')])
    sw, sh, shaped = read_ppm(r.stdout)

    def shape_at(x, y):
        col, row = round(18 + (598 - y) * 0.96), round(792 - 18 - (786 - x) * 0.96)
        o = 3 * (row * sw + col)
        return tuple(shaped[o:o + 3])

    green = (0, 255, 0)
    for x, y in ((350, 400), (300, 400), (400, 400), (350, 350), (350, 450), (150, 400)):
        check(shape_at(x, y) == green, 'filled circle at %d,%d: %s' % (x, y, shape_at(x, y)))
    check(shape_at(350, 470) == (255, 255, 255), 'outside the circle is paper')

    # Labels show as written, and a label cannot end its string.
    for name, want in (('shapes.ps', 'A(b)c\\d)'), ('inject.ps', ') show quit (')):
        r = gs(['-sDEVICE=txtwrite', '-o', '-', os.path.join(folder, name)])
        check(want in r.stdout.decode('latin-1'), '%s shows %r: %r' % (name, want, r.stdout[:200]))
    r = gs(['-sDEVICE=bbox', '-o', os.devnull, os.path.join(folder, 'inject.ps')])
    hi = re.search(rb'%%HiResBoundingBox: ([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+)', r.stderr)
    # The red mark drawn after the label at device (700..710, 500..510), landscape: page
    # x 18 + (598 - 510) * 0.96.
    check(hi is not None and float(hi.group(1)) < 18 + 88 * 0.96 + 1, 'inject.ps ran past the label')

    # The pattern: bitmap columns 0 to 15 of 32 set, 4 device pixels each, so device
    # x 0-63 of every 128 is painted red and the rest left white; solid blue after it.
    r = gs(['-sDEVICE=ppmraw', '-r75', '-sPAPERSIZE=letter', '-dFIXEDMEDIA', '-o', '-',
            os.path.join(folder, 'pattern.ps')])
    tw, th, tiles = read_ppm(r.stdout)

    def tile(x, y):
        o = 3 * ((y + 20) * tw + x + 19)
        return tuple(tiles[o:o + 3])

    red, blue, paper = (255, 0, 0), (0, 0, 255), (255, 255, 255)
    for x, y, want in ((10, 30, red), (50, 200, red), (138, 100, red), (180, 100, red), (80, 30, paper),
                       (120, 200, paper), (200, 60, paper), (250, 250, paper), (320, 20, blue), (270, 20, paper)):
        check(tile(x, y) == want, 'pattern at %d,%d is %s, not %s' % (x, y, tile(x, y), want))

    # Every mark inside the declared box; corner marks reach the printable area's edges.
    for name in names:
        if not name.startswith('bbox_'):
            continue
        declared = [float(v) for v in headers[name][0]['%%BoundingBox'].split()]
        w, h = map(int, read(folder, name + '.size').split())
        dpi = 150 if 'DPI = 150' in read(folder, name + '.setup') else 75
        landscape = 'LANDSCAPE' in read(folder, name + '.setup')
        right = 18 + (h if landscape else w) * 72.0 / dpi
        top = 18 + (w if landscape else h) * 72.0 / dpi
        r = gs(['-sDEVICE=bbox', '-o', os.devnull, os.path.join(folder, name)])
        hi = re.search(rb'%%HiResBoundingBox: ([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+)', r.stderr)
        if not check(hi is not None, name + ': bbox found'):
            continue
        x0, y0, x1, y1 = (float(v) for v in hi.groups())
        check(x0 >= declared[0] and y0 >= declared[1] and x1 <= declared[2] and y1 <= declared[3],
              '%s: marks %s inside %s' % (name, (x0, y0, x1, y1), declared))
        check(abs(x0 - 18) < 1.5 and abs(y0 - 18) < 1.5 and abs(x1 - right) < 1.5 and abs(y1 - top) < 1.5,
              '%s: marks %s at the printable corners %s' % (name, (x0, y0, x1, y1), (18, 18, right, top)))

    # The sample map against the display device's picture. At 75 dpi a device pixel is
    # a raster pixel; the display's own aspect may stretch its picture, so the two
    # are laid over each other by the boxes of their ink.
    r = gs(['-sDEVICE=ppmraw', '-r75', '-sPAPERSIZE=letter', '-dFIXEDMEDIA', '-o', '-',
            os.path.join(folder, 'map.ps')])
    pw, ph, raster = read_ppm(r.stdout)
    dw, dh, display = read_bmp(os.path.join(folder, 'map_display.bmp'))
    left, top = map(int, read(folder, 'map_window.txt').split())
    white = (255, 255, 255)

    def near(a, b):
        return sum(abs(p - q) for p, q in zip(a, b)) < 90

    def page(x, y):
        if 0 <= x < pw and 0 <= y < ph:
            o = 3 * (y * pw + x)
            return tuple(raster[o:o + 3])
        return white

    def ink_box(width, height, at):
        xs, ys = [], []
        for y in range(height):
            for x in range(width):
                if not near(at(x, y), white):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    # Inside the window, less its hairline frame.
    ox, oy = left + 19 + 2, top + 20 + 2
    pbox = ink_box(dw - 4, dh - 4, lambda x, y: page(x + ox, y + oy))
    dbox = ink_box(dw, dh, lambda x, y: display[y][x])
    if check(pbox is not None and dbox is not None, 'both pictures have ink'):
        sx = (pbox[2] - pbox[0]) / max(1, dbox[2] - dbox[0])
        sy = (pbox[3] - pbox[1]) / max(1, dbox[3] - dbox[1])
        check(abs(sx - 1) < 0.02 and abs(sy - 1) < 0.1, 'map scale alike: %.3f %.3f' % (sx, sy))
        agree = inked = found = total = 0
        for y in range(dbox[1], dbox[3] + 1, 2):
            for x in range(dbox[0], dbox[2] + 1, 2):
                want = display[y][x]
                px = ox + pbox[0] + round((x - dbox[0]) * sx)
                py = oy + pbox[1] + round((y - dbox[1]) * sy)
                hit = any(near(want, page(px + dx, py + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                total += 1
                agree += hit
                if not near(want, white):
                    inked += 1
                    found += hit
        check(inked > total * 0.1, 'the display picture shows the map (%d of %d inked)' % (inked, total))
        check(agree > total * 0.95 and found > inked * 0.9,
              'map pictures agree: %d of %d samples, %d of %d inked' % (agree, total, found, inked))

    print('\n'.join(FAILS) or 'all checks passed')
    return 1 if FAILS else 0


if __name__ == '__main__':
    sys.exit(main())
