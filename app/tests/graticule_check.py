#!/usr/bin/env python3
"""Checks what graticule_test leaves in its folder, independently of the program.

    graticule_check.py write DIR   writes DIR/graticule_record.bin, a grid's archive
                                   record made from the format description, which
                                   graticule_test reads
    graticule_check.py check DIR   reads DIR/graticule_record.bin (written by the
                                   test) with its own decoder; then, for each map the
                                   test drew, finds the grid's lines in the picture
                                   and checks that they lie where PROJ's projection of
                                   their latitude or longitude puts them on the drawn
                                   map. Exit 77 (skip) when PROJ's `proj` is missing
                                   and the record matched.

The record: parallels, meridians, frame, labels, automatic as 16-bit values; parallel,
meridian and frame colour, parallel and meridian interval and two spare values as
32-bit values; all little-endian.

The pictures: <name>_plain.bmp (the map alone), <name>_grid.bmp (the map with the
grid's parallels in red and meridians in blue) and <name>_grid.txt (the map area,
the data's geographic extents and the sea colour). The drawn map's box is the
projection of the data's extents, so a value projects into it linearly in map units.
The engine's sphere has a radius of 0.9 / pi map units (0.005 map units a degree).
Standard library only, and the `proj` program.
"""
import os
import shutil
import struct
import subprocess
import sys

RECORD = struct.Struct('<5H3I4i')
FIELDS = ('parallels', 'meridians', 'frame', 'labels', 'automatic', 'parallel colour', 'meridian colour',
          'frame colour', 'parallel interval', 'meridian interval', 'spare 1', 'spare 2')
# What graticule_test stores (only the low 16 bits of its labels switch 0x10002).
FROM_TEST = (1, 0, 1, 2, 0, 0x00123456, 0x00ABCDEF, 0x00C0C0C0, 45, -7, 0x01020304, -2)
# What this script writes for the test to read.
FOR_TEST = (0, 1, 1, 1, 0x8001, 0x000080FF, 0x00FF0000, 0x00102030, 900, 1800, -1, 123456789)

RADIUS = 0.9 / 3.141592653589793
PROJECTIONS = {'world': '+proj=eqc', 'usstates': '+proj=merc'}
RED, BLUE = (255, 0, 0), (0, 0, 255)
TOLERANCE = 2.0  # pixels


def read_bmp(path):
    """(width, height, rows of (r, g, b)), top row first; 24-bit uncompressed only."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] != b'BM':
        raise ValueError('%s: not a BMP' % path)
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height, planes, bits, compression = struct.unpack_from('<iiHHI', data, 18)
    if bits != 24 or compression != 0:
        raise ValueError('%s: %d bits, compression %d' % (path, bits, compression))
    stride = (width * 3 + 3) & ~3
    rows = []
    for r in range(abs(height)):
        start = offset + r * stride
        row = [(data[start + 3 * x + 2], data[start + 3 * x + 1], data[start + 3 * x]) for x in range(width)]
        rows.append(row)
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


def rgb(colorref):
    return (colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF)


def read_findings(path):
    found = {'parallel': [], 'meridian': []}
    with open(path) as f:
        for line in f:
            words = line.split()
            if words[0] in ('area', 'inside'):
                found[words[0]] = [int(w) for w in words[1:]]
            elif words[0] == 'extents':
                found['extents'] = [float(w) for w in words[1:]]
            elif words[0] == 'colours':
                found['sea'] = rgb(int(words[1]))
            else:
                found[words[0]].append((int(words[1]), int(words[2])))
    return found


def project(proj_args, points):
    """PROJ's forward projection of (lat, lon) points, in map units."""
    text = ''.join('%.12f %.12f\n' % (lon, lat) for lat, lon in points)
    out = subprocess.run(['proj', '-f', '%.12f', '+over'] + proj_args.split() + ['+R=%.17g' % RADIUS],
                         input=text, capture_output=True, text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines()]


def runs(flags):
    """Middles of the runs of set flags."""
    middles, start = [], None
    for i, on in enumerate(flags + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            middles.append((start + i - 1) / 2.0)
            start = None
    return middles


def check_record(folder):
    with open(os.path.join(folder, 'graticule_record.bin'), 'rb') as f:
        data = f.read()
    if len(data) != RECORD.size:
        return ['record: %d bytes, not %d' % (len(data), RECORD.size)]
    errors = []
    for name, got, want in zip(FIELDS, RECORD.unpack(data), FROM_TEST):
        if got != want:
            errors.append('record: %s is %r, not %r' % (name, got, want))
    return errors


def check_map(folder, name):
    errors = []
    found = read_findings(os.path.join(folder, name + '_grid.txt'))
    left, top, right, bottom = found['area']
    lat_min, lat_max, lon_min, lon_max = found['extents']
    sea = found['sea']

    # The drawn map's box, from the picture without the grid.
    _, _, plain = read_bmp(os.path.join(folder, name + '_plain.bmp'))
    xs, ys = [], []
    for y in range(top + 1, bottom - 1):
        for x in range(left + 1, right - 1):
            if plain[y][x] not in (sea, (0, 0, 0)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return ['%s: no map in the plain picture' % name]
    box = (min(xs), min(ys), max(xs), max(ys))

    # The lines, from the picture with the grid: rows mostly red, columns mostly blue.
    _, _, grid = read_bmp(os.path.join(folder, name + '_grid.bmp'))
    width, height = right - left, bottom - top
    red_rows = runs([sum(grid[y][x] == RED for x in range(left, right)) > width // 2
                     for y in range(top, bottom)])
    blue_columns = runs([sum(grid[y][x] == BLUE for y in range(top, bottom)) > height // 2
                         for x in range(left, right)])
    red_rows = [top + r for r in red_rows]
    blue_columns = [left + c for c in blue_columns]

    args = PROJECTIONS[name]
    corners = project(args, [(lat_min, lon_min), (lat_max, lon_max)])
    (x0, y0), (x1, y1) = corners
    values = [(v / 60.0, lon_min) for v, _ in found['parallel']] + [(lat_min, v / 60.0) for v, _ in found['meridian']]
    projected = project(args, values)
    parallels = projected[:len(found['parallel'])]
    meridians = projected[len(found['parallel']):]
    expected_rows = [box[1] + (y1 - y) / (y1 - y0) * (box[3] - box[1]) for _, y in parallels]
    expected_columns = [box[0] + (x - x0) / (x1 - x0) * (box[2] - box[0]) for x, _ in meridians]

    for what, pictured, expected, listed in (('parallels', red_rows, expected_rows, found['parallel']),
                                             ('meridians', blue_columns, expected_columns, found['meridian'])):
        if len(pictured) != len(expected):
            errors.append('%s: %d %s in the picture, %d listed' % (name, len(pictured), what, len(expected)))
            continue
        for got, want, (value, position) in zip(sorted(pictured), sorted(expected), sorted(listed, key=lambda p: p[1])):
            if abs(got - want) > TOLERANCE:
                errors.append('%s: the line of %d minutes lies at %.1f, PROJ puts it at %.1f' % (name, value, got, want))
            if abs(got - position) > 0.5:
                errors.append('%s: the line of %d minutes lies at %.1f, the test listed %d' % (name, value, got, position))
    print('%s: %d parallels, %d meridians where PROJ puts them (map box %s)' %
          (name, len(red_rows), len(blue_columns), box))
    return errors


def main(argv):
    if len(argv) != 3 or argv[1] not in ('write', 'check'):
        print(__doc__)
        return 2
    folder = argv[2]
    if argv[1] == 'write':
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, 'graticule_record.bin'), 'wb') as f:
            f.write(RECORD.pack(*FOR_TEST))
        return 0
    errors = check_record(folder)
    if shutil.which('proj') is None:
        for e in errors:
            print(e)
        print('no PROJ: the pictures are not checked')
        return 1 if errors else 77
    for name in sorted(PROJECTIONS):
        errors += check_map(folder, name)
    for e in errors:
        print(e)
    print('%d error(s)' % len(errors))
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
