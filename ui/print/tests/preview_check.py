#!/usr/bin/env python3
"""Checks the preview screenshots written by preview_test against this file's own port of
the control's mapping: the paper with its frame, the printable area's dotted edges and the
page cells (crossed grey boxes) must lie where the mapping puts them, and a page picture
drawn through StretchDIBits ("BadPreview") must look like the one drawn by stretching a
bitmap. Usage: preview_check.py WORKDIR"""
import os
import struct
import sys

import numpy as np


def read_bmp(path):
    data = open(path, 'rb').read()
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    bits = struct.unpack_from('<H', data, 28)[0]
    assert bits == 24, path
    stride = (width * 3 + 3) & ~3
    rows = np.frombuffer(data, np.uint8, stride * abs(height), offset).reshape(abs(height), stride)
    image = rows[:, :width * 3].reshape(abs(height), width, 3)[:, :, ::-1]  # RGB
    return image[::-1] if height > 0 else image


def read_values(path):
    values = {'cell': []}
    for line in open(path):
        key, *numbers = line.split()
        numbers = [int(n) for n in numbers]
        if key == 'cell':
            values['cell'].append(numbers)
        else:
            values[key] = numbers
    return values


class Mapping:
    """Sheet (y up, origin at the paper's centre) to device pixels, as the control maps."""

    def __init__(self, v):
        cw, ch = v['client']
        r = v['corner'][0]
        w, h = v['paper']
        ext = max(w, h)
        self.ext = ext + (ext * (r + 21)) // ch
        self.m = min(cw, ch)
        self.origin = ((r + cw) // 2, (r + ch) // 2)

    def __call__(self, x, y):
        return (self.origin[0] + x * self.m / self.ext, self.origin[1] - y * self.m / self.ext)


def near(image, x, y, colour, reach=1):
    """Whether a pixel within reach of (x, y) has the colour (within 8 per channel)."""
    h, w, _ = image.shape
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            xx, yy = int(round(x)) + dx, int(round(y)) + dy
            if 0 <= xx < w and 0 <= yy < h and np.all(np.abs(image[yy, xx].astype(int) - colour) <= 8):
                return True
    return False


def at(image, x, y):
    return image[int(round(y)), int(round(x))].astype(int)


WHITE, BLACK, GREY, LIGHT = (255, 255, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192)


def check_sheet(name, work, failures):
    image = read_bmp(os.path.join(work, name + '.bmp'))
    v = read_values(os.path.join(work, name + '.txt'))
    to = Mapping(v)
    pw, ph = v['paper']
    left, top = to(-pw // 2, ph // 2)
    right, bottom = to(pw - pw // 2, ph // 2 - ph)

    def expect(ok, what):
        if not ok:
            failures.append('%s: %s' % (name, what))

    mid_y = (top + bottom) / 2
    expect(near(image, right, mid_y, BLACK), 'paper frame at x=%.1f' % right)
    expect(near(image, right + 4, mid_y, GREY, 0), 'grey beyond the paper at x=%.1f' % (right + 4))
    expect(near(image, (left + right) / 2, bottom + 4, GREY, 0), 'grey below the paper')
    expect(near(image, left + 2, mid_y, WHITE, 0), 'white paper inside its left edge')
    # The printable area's edges: dotted, so some dark pixel along a stretch of each.
    aw, ah = v['printable']
    al, at_ = to(-aw // 2, ah // 2)
    ar, ab = to(-aw // 2 + aw, ah // 2 - ah)
    ys = np.arange(int(mid_y) - 6, int(mid_y) + 6)
    column = [image[y, int(round(ar)) + d] for y in ys for d in (-1, 0, 1)]
    expect(any(np.all(c < 64) for c in column), 'dotted right edge of the printable area at x=%.1f' % ar)
    for cell in v['cell']:
        cl, ct = to(cell[0], cell[1])
        cr, cb = to(cell[2], cell[3])
        cl, cr = min(cl, cr), max(cl, cr)
        ct, cb = min(ct, cb), max(ct, cb)
        # Off the diagonals, level with the centre: cells may reach past the printable area,
        # which clips them.
        expect(near(image, cl + 3 * (cr - cl) / 4, (ct + cb) / 2, LIGHT, 1), 'grey page box in cell %s' % cell)
        expect(near(image, cl, (ct + cb) / 2 + 5, BLACK, 1), 'frame of cell %s at x=%.1f' % (cell, cl))
        expect(near(image, (cl + cr) / 2, (ct + cb) / 2, BLACK, 1), 'diagonals cross at the centre of %s' % cell)
    return image, v, to


def check_pictures(work, failures):
    a = read_bmp(os.path.join(work, 'preview_contents.bmp')).astype(float)
    b = read_bmp(os.path.join(work, 'preview_bad.bmp')).astype(float)
    v = read_values(os.path.join(work, 'preview_contents.txt'))
    to = Mapping(v)
    cell = v['cell'][0]
    cl, ct = to(cell[0], cell[1])
    cr, cb = to(cell[2], cell[3])
    x0, x1, y0, y1 = int(cl) + 2, int(cr) - 2, int(ct) + 2, int(cb) - 2
    pa, pb = a[y0:y1, x0:x1], b[y0:y1, x0:x1]
    difference = np.mean(np.abs(pa - pb))
    if difference > 6:
        failures.append('stretched and packed pictures differ by %.1f on average' % difference)
    # The page: a cyan band over its upper third, a magenta square low on the left.
    h, w = pa.shape[:2]
    band = pa[h // 8, w // 2]
    square = pa[h - h // 5, w // 5 + 2]
    if not (band[0] < 80 and band[1] > 160 and band[2] > 160):
        failures.append('no cyan band at the top of the page picture: %s' % band)
    if not (square[1] < 80 and square[0] > 160 and square[2] > 160):
        failures.append('no magenta square low on the left: %s' % square)


def check_magenta(work, failures):
    colour = read_bmp(os.path.join(work, 'preview_contents.bmp')).astype(float)
    grey = read_bmp(os.path.join(work, 'preview_magenta.bmp')).astype(float)
    v = read_values(os.path.join(work, 'preview_magenta.txt'))
    to = Mapping(v)
    cell = v['cell'][0]
    cl, ct = to(cell[0], cell[1])
    cr, cb = to(cell[2], cell[3])
    x0, x1, y0, y1 = int(cl) + 2, int(cr) - 2, int(ct) + 2, int(cb) - 2
    g = grey[y0:y1, x0:x1]
    if np.max(np.abs(g[:, :, 0] - g[:, :, 1])) > 8 or np.max(np.abs(g[:, :, 1] - g[:, :, 2])) > 8:
        failures.append('the magenta plate picture is not grey')
    # Magenta ink is 255 minus the green of the colour picture; the plate shows it as grey.
    difference = np.mean(np.abs(g[:, :, 1] - colour[y0:y1, x0:x1, 1]))
    if difference > 12:
        failures.append('the magenta plate differs from the magenta channel by %.1f on average' % difference)


def content_box(image, background=245):
    """The picture cropped to what is not white (or grey outside the paper)."""
    ink = np.any(image < background, axis=2) & ~np.all(np.abs(image - 128) <= 8, axis=2)
    ys, xs = np.nonzero(ink)
    return image[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


def resample(image, w, h):
    ys = (np.arange(h) + 0.5) * image.shape[0] / h
    xs = (np.arange(w) + 0.5) * image.shape[1] / w
    return image[ys.astype(int)][:, xs.astype(int)]


def ssim(a, b):
    """Structural similarity of two grey images (one window over the whole image)."""
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    ma, mb = a.mean(), b.mean()
    va, vb = a.var(), b.var()
    cov = ((a - ma) * (b - mb)).mean()
    return ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2))


def check_against_ghostscript(work, failures):
    import subprocess
    import tempfile
    ps = os.path.join(work, 'preview_page.ps')
    if not os.path.exists(ps):
        failures.append('no PostScript of the page')
        return
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'page.bmp')
        subprocess.run(['gs', '-q', '-dNOPAUSE', '-dBATCH', '-dSAFER', '-sDEVICE=bmp16m', '-r24',
                        '-sOutputFile=' + out, ps], check=True, capture_output=True)
        rendered = read_bmp(out).astype(float)
    v = read_values(os.path.join(work, 'preview_contents.txt'))
    to = Mapping(v)
    cell = v['cell'][0]
    cl, ct = to(cell[0], cell[1])
    cr, cb = to(cell[2], cell[3])
    picture = read_bmp(os.path.join(work, 'preview_contents.bmp')).astype(float)
    picture = picture[int(ct) + 4:int(cb) - 3, int(cl) + 4:int(cr) - 3]
    a, b = content_box(picture), content_box(rendered)
    size = (40, 40)
    a, b = resample(a, *size), resample(b, *size)
    # The two renderers turn CMYK into RGB differently: compare where each ink lies (red
    # low: cyan ink, green low: magenta ink) and the overall lightness.
    planes = (('cyan ink', lambda i: (i[:, :, 0] < 128) * 255.0), ('magenta ink', lambda i: (i[:, :, 1] < 128) * 255.0),
              ('lightness', lambda i: i.mean(axis=2)))
    for name, plane in planes:
        similarity = ssim(plane(a), plane(b))
        if similarity < 0.8:
            failures.append('page picture against Ghostscript, %s: similarity %.2f' % (name, similarity))


def main():
    work = sys.argv[1]
    failures = []
    for name in ('preview_1x1', 'preview_2x2'):
        check_sheet(name, work, failures)
    check_pictures(work, failures)
    check_magenta(work, failures)
    check_against_ghostscript(work, failures)
    for f in failures:
        print('FAIL', f)
    print('checked the preview screenshots: %d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
