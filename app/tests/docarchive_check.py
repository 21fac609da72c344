#!/usr/bin/env python3
"""The map document's archive, read and written from its byte layout alone (standard
library only), beside docarchive_test.

    docarchive_check.py write FOLDER   archives for the test to load (py_*.bin), each
                                       with its description (py_*.expect)
    docarchive_check.py read FOLDER    reads the archives the test saved (*.bin) and
                                       compares each with the description the test
                                       wrote of its document (*.expect)

The archive, little-endian: the main part (title, tracker, backgrounds, domain names
with zoom and centre, legend colours, text blocks, page, area rectangles and flags,
layout preset, category fill styles, highlight position), the data table, the
graticule, the view part and the annotation layer (map anchors, then the frame as the
archive's first object). A description is one key=value line per field; doubles are
given by their bits ("d:" and 16 hex digits) so both sides print them alike.
"""
import os
import struct
import sys
import unittest

FRAME_CLASS = b'WGraphicFrame'
NEW_CLASS_TAG = 0x8000
GRATICULE_BYTES = 5 * 2 + 7 * 4


class Truncated(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise Truncated('%d bytes wanted at %d of %d' % (n, self.at, len(self.data)))
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def unpack(self, fmt):
        return struct.unpack('<' + fmt, self.take(struct.calcsize('<' + fmt)))

    def u16(self):
        return self.unpack('H')[0]

    def u32(self):
        return self.unpack('I')[0]

    def i32(self):
        return self.unpack('i')[0]

    def f64(self):
        return self.unpack('d')[0]

    def string(self):
        n = self.unpack('B')[0]
        if n == 0xFF:
            n = self.u16()
            if n == 0xFFFE:
                raise ValueError('0xFFFE is not a string length')
            if n == 0xFFFF:
                n = self.u32()
        return self.take(n).decode('latin-1')


class Writer:
    def __init__(self):
        self.out = bytearray()

    def pack(self, fmt, *values):
        self.out += struct.pack('<' + fmt, *values)

    def string(self, text):
        b = text.encode('latin-1')
        n = len(b)
        if n < 0xFF:
            self.pack('B', n)
        elif n < 0xFFFE:
            self.pack('BH', 0xFF, n)
        else:
            self.pack('BHI', 0xFF, 0xFFFF, n)
        self.out += b


def bits(d):
    return 'd:%016x' % struct.unpack('<Q', struct.pack('<d', d))[0]


def read_font(r):
    numbers = list(r.unpack('5i')) + [v & 0xFF for v in r.unpack('8I')]
    return ','.join(str(v) for v in numbers) + ',' + r.string()


def write_font(w, font):
    numbers, face = font
    w.pack('5i', *numbers[:5])
    w.pack('8I', *numbers[5:])
    w.string(face)


def read_archive(data):
    """The description of an archive, and facts of its layout."""
    r, d, facts = Reader(data), {}, {}
    read_document_parts(r, d, facts)
    return read_annotation_part(r, d, facts)


def annotation_part_offset(data):
    """Where the annotation layer's part begins: after the main part, the data table,
    the graticule and the view part."""
    r = Reader(data)
    read_document_parts(r, {}, {})
    return r.at


def read_document_parts(r, d, facts):
    d['title'] = r.string()
    d['tracker'] = '%d,%d,%d,%d' % r.unpack('4i')
    d['tracker_style'] = str(r.u32())
    d['aux'] = str(r.u16())
    d['setup'] = str(r.u16())
    n = r.u32()
    d['bg_entries'] = str(n)
    for i in range(n):
        d['bg.%d' % i] = '%d,%d,%d,%d' % r.unpack('HHIi')
    d['table_switch'] = str(r.u16())
    names = r.u32()
    d['names'] = str(names)
    for i in range(names):
        d['name.%d' % i] = r.string()
    if names:
        for key in ('zoom', 'centre_x', 'centre_y'):
            d[key] = bits(r.f64())
    ranges = r.u32()
    d['ranges'] = str(ranges)
    for i in range(ranges):
        colour = r.u32()
        facts.setdefault('colour_high_bytes', []).append(colour >> 24)
        d['legend.%d' % i] = str(colour)
    highlight = r.u32()
    facts['highlight_high_byte'] = highlight >> 24
    d['highlight_colour'] = str(highlight)
    d['nodata'] = str(r.u16())
    d['categorical'] = str(r.u16())
    blocks = r.u32()
    d['blocks'] = str(blocks)
    for b in range(blocks):
        k = 'block.%d.' % b
        lines = r.i32()
        d[k + 'lines'] = str(lines)
        for i in range(lines):
            line = k + 'line.%d' % i
            d[line] = r.string()
            d[line + '.font'] = read_font(r)
            d[line + '.colour'] = str(r.u32())
            for field in ('x', 'y', 'height', 'scale'):
                d[line + '.' + field] = bits(r.f64())
            d[line + '.align'] = str(r.i32())
        labels = r.i32()
        d[k + 'labels'] = str(labels)
        for i in range(labels):
            d[k + 'label.%d' % i] = r.string()
        d[k + 'label_font'] = read_font(r)
        d[k + 'label_colour'] = str(r.u32())
        d[k + 'label_height'] = bits(r.f64())
        d[k + 'label_scale'] = bits(r.f64())
    d['page'] = '%d,%d' % r.unpack('II')
    rects = r.u32()
    d['rects'] = str(rects)
    for i in range(rects):
        left, right, top, bottom = r.unpack('4i')  # this order on purpose
        d['rect.%d' % i] = '%d,%d,%d,%d' % (left, top, right, bottom)
    for i in range(rects):
        d['shown.%d' % i] = str(r.u16())
    d['preset'] = str(r.u32())
    styles = r.u32()
    d['styles'] = str(styles)
    for i in range(styles):
        d['style.%d' % i] = str(r.i32())
    d['highlight_x'] = bits(r.f64())
    d['highlight_y'] = bits(r.f64())
    facts['main_end'] = r.at

    rows = r.i32()
    d['table.rows'] = str(rows)
    for i in range(rows):
        d['table.row.%d' % i] = '|'.join(r.string() for _ in range(3))
    d['table.domain'] = str(r.i32())
    d['graticule'] = r.take(GRATICULE_BYTES).hex()

    d['zoom_in'] = bits(r.f64())
    d['zoom_out'] = bits(r.f64())
    d['thematic'] = str(r.u16())
    d['dimension'] = str(r.u32())
    d['decimals'] = str(r.u32())
    d['value_scale'] = bits(r.f64())
    d['distance_unit'] = str(r.u32())


def read_annotation_part(r, d, facts):
    data = r.data
    anchors = r.u32()
    facts['anchors'] = anchors
    for _ in range(anchors):
        r.unpack('I4d')
    facts['frame_at'] = r.at
    tag, schema, name_length = r.unpack('HHH')
    facts['frame_class'] = (tag, schema, r.take(name_length))
    bounds = r.unpack('4i')
    facts['frame_object'] = (bounds,) + r.unpack('IIIii')  # attributes, owns, point flag, point
    children = r.u16()
    facts['frame_children'] = children
    if children:
        raise ValueError('child objects are not expected')
    d['frame.pair'] = '%d,%d' % r.unpack('ii')
    d['frame.value'] = str(r.u32())
    facts['left'] = len(data) - r.at
    return d, facts


def read_description(path):
    with open(path, 'rb') as f:
        text = f.read().decode('latin-1')
    d = {}
    for line in text.split('\n'):
        if '=' in line:
            key, value = line.split('=', 1)
            d[key] = value
    return d


# ---- archives written from the layout ----

def default_font(face='Arial', height=0, weight=0, italic=0, charset=0):
    return ([height, 0, 0, 0, weight, italic, 0, 0, charset, 4, 0, 2, 0x22], face)


def write_block(w, lines, labels, label_font, label_colour, label_height, label_scale):
    w.pack('i', len(lines))
    for text, font, colour, x, y, height, scale, align in lines:
        w.string(text)
        write_font(w, font)
        w.pack('I4di', colour, x, y, height, scale, align)
    w.pack('i', len(labels))
    for label in labels:
        w.string(label)
    write_font(w, label_font)
    w.pack('Idd', label_colour, label_height, label_scale)


def write_archive(doc):
    w = Writer()
    w.string(doc['title'])
    w.pack('4iIHH', *doc['tracker'], doc['tracker_style'], doc['aux'], doc['setup'])
    w.pack('I', len(doc['bg']))
    for entry in doc['bg']:
        w.pack('HHIi', *entry)
    w.pack('H', 0)
    w.pack('I', len(doc['names']))
    for name in doc['names']:
        w.string(name)
    if doc['names']:
        w.pack('3d', *doc['zoom_centre'])
    w.pack('I', len(doc['legend']))
    for colour in doc['legend']:
        w.pack('I', colour)
    w.pack('IHH', doc['highlight_colour'], doc['nodata'], doc['categorical'])
    w.pack('I', len(doc['blocks']))
    for block in doc['blocks']:
        write_block(w, *block)
    w.pack('II', *doc['page'])
    w.pack('I', len(doc['rects']))
    for left, top, right, bottom in doc['rects']:
        w.pack('4i', left, right, top, bottom)
    for flag in doc['shown']:
        w.pack('H', flag)
    w.pack('I', doc['preset'])
    w.pack('I', len(doc['styles']))
    for style in doc['styles']:
        w.pack('i', style)
    w.pack('dd', *doc['highlight'])
    w.pack('i', len(doc['table']))
    for row in doc['table']:
        for text in row:
            w.string(text)
    w.pack('i', doc['table_domain'])
    w.pack('5H', *doc['graticule_flags'])
    w.pack('7I', *doc['graticule_values'])
    w.pack('ddHIIdI', *doc['view'])
    w.pack('I', len(doc['anchors']))
    for anchor in doc['anchors']:
        w.pack('I4d', *anchor)
    w.pack('HHH', NEW_CLASS_TAG, 1, len(FRAME_CLASS))
    w.out += FRAME_CLASS
    w.pack('4iIIIiiH', 0, 0, 0, 0, 0, 1, 0, 0, 0, 0)
    w.pack('iiI', *doc['frame'])
    return bytes(w.out)


def full_map():
    """A map laid out by hand with two domains, every text block in use and a title
    whose length needs the long prefix."""
    title_font = default_font(height=-20, weight=700, italic=1, charset=0xEE)
    return {
        'title': 'Karte ' + 'x' * 248 + '\xe9',  # 255 characters
        'tracker': (5, 6, 105, 206), 'tracker_style': 0x41, 'aux': 0xBEEF, 'setup': 2,
        'bg': [(2, 2, 0x800000, -1), (1, 1, 0xFFFFFF, 0), (0, 0, 0x00FF00, 5), (3, 2, 0x123456, 2),
               (4, 2, 0x445566, -1)],
        'names': ['World', 'Alpha'], 'zoom_centre': (2.5, 12.5, -40.25),
        'legend': [0x010203 * (i + 1) & 0xFFFFFF for i in range(16)],
        'highlight_colour': 0x445566, 'nodata': 0, 'categorical': 1,
        'blocks': [
            ([('Population', title_font, 0xFFFFFF, 0.5, 0.1, 24.0, 1.0, 6),
              ('1990', default_font(), 0x0000FF, 0.25, 0.6, 12.0, 1.0, 2)],
             [], default_font(), 0, 0.0, 1.0),
            ([('Legend', default_font(face='Times New Roman'), 0x0000FF, 0.5, 0.015, 8.0, 1.2, 0)],
             ['0 - 10', '10 - 20', ''], default_font(height=9), 9, 6.5, 0.8),
            ([], [], default_font(face='Courier'), 9, 4.0, 1.0),
        ],
        'page': (800, 600),
        'rects': [(0, 0, 800, 75), (600, 75, 800, 600), (0, 75, 600, 600)],
        'shown': [1, 0, 1],
        'preset': 0, 'styles': [0, 5, -1], 'highlight': (10.5, -20.25),
        'table': [('France', '58.1', 'West'), ('Poland', '38.6', ' ')], 'table_domain': 4,
        'graticule_flags': (1, 0, 1, 1, 0), 'graticule_values': (0xFF, 0xFF00, 0xC0C0C0, 600, 900, 1, 1),
        'view': (2.0, 0.5, 1, 2, 3, 0.001, 1),
        'anchors': [],
        'frame': (200, 200, 0xFFFFFF),
    }


def bare_map():
    """Saved before its view made the areas: two background entries, no rectangles,
    no domains; two map anchors that the loader passes over."""
    return {
        'title': 'Map', 'tracker': (0, 0, 0, 0), 'tracker_style': 0, 'aux': 0, 'setup': 0,
        'bg': [(0, 2, 0x800000, -1), (1, 2, 0xFFFFFF, -1)],
        'names': [], 'zoom_centre': None,
        'legend': [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF],
        'highlight_colour': 0x00FFFF, 'nodata': 1, 'categorical': 0,
        'blocks': [
            ([('Title', default_font(), 0xFFFFFF, 0.5, 0.1, 0.0, 1.0, 6)], [], default_font(), 0, 0.0, 1.0),
            ([], [], default_font(), 9, 0.0, 0.8),
            ([], [], default_font(), 9, 0.0, 1.0),
        ],
        'page': (0, 0), 'rects': [], 'shown': [], 'preset': 1, 'styles': [], 'highlight': (10000.0, 0.0),
        'table': [], 'table_domain': -1,
        'graticule_flags': (0, 0, 0, 0, 1), 'graticule_values': (255, 255, 0xC0C0C0, 0, 0, 1, 1),
        'view': (1.5, 0.75, 0, 2, 0, 1.0, 0),
        'anchors': [(1, 1.0, 2.0, 3.0, 4.0), (2, -1.0, -2.0, -3.0, -4.0)],
        'frame': (200, 200, 0xFFFFFF),
    }


def write_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    for name, doc in (('py_full', full_map()), ('py_bare', bare_map())):
        data = write_archive(doc)
        description, facts = read_archive(data)
        assert facts['left'] == 0
        with open(os.path.join(folder, name + '.bin'), 'wb') as f:
            f.write(data)
        with open(os.path.join(folder, name + '.expect'), 'wb') as f:
            f.write(''.join('%s=%s\n' % kv for kv in sorted(description.items())).encode('latin-1'))
        print('wrote', os.path.join(folder, name + '.bin'), len(data), 'bytes')


# ---- the archives the test saved ----

class SavedArchives(unittest.TestCase):
    folder = '.'

    def load(self, name):
        with open(os.path.join(self.folder, name + '.bin'), 'rb') as f:
            data = f.read()
        description, facts = read_archive(data)
        return data, description, facts, read_description(os.path.join(self.folder, name + '.expect'))

    def test_every_saved_archive_is_what_its_document_held(self):
        names = sorted(n[:-4] for n in os.listdir(self.folder) if n.endswith('.bin'))
        for name in ('full', 'bare', 'twice', 'clamp', 'title254', 'title255', 'wizard'):
            self.assertIn(name, names)
        for name in names:
            with self.subTest(name):
                data, description, facts, expected = self.load(name)
                self.assertEqual(facts['left'], 0, 'bytes after the annotation frame')
                self.assertEqual(description, expected)
                # Colours keep their high byte clear; no anchors are written; the frame
                # is the archive's first object, of its own class, with no children.
                self.assertEqual(set(facts.get('colour_high_bytes', [0])), {0})
                self.assertEqual(facts['highlight_high_byte'], 0)
                self.assertEqual(description['table_switch'], '0')
                self.assertEqual(facts['anchors'], 0)
                self.assertEqual(facts['frame_class'], (NEW_CLASS_TAG, 1, FRAME_CLASS))
                self.assertEqual(facts['frame_object'], ((0, 0, 0, 0), 0, 1, 0, 0, 0))
                self.assertEqual(facts['frame_children'], 0)
                self.assertEqual(data[facts['frame_at'] - 4:facts['frame_at']], b'\0\0\0\0')

    def test_string_lengths_254_and_255(self):
        data, description, _, _ = self.load('title254')
        self.assertEqual(data[0], 254)
        self.assertEqual(len(description['title']), 254)
        data, description, _, _ = self.load('title255')
        self.assertEqual(data[:3], b'\xff\xff\x00')
        self.assertEqual(len(description['title']), 255)

    def test_before_the_view_two_background_entries_and_no_rectangles(self):
        _, description, _, _ = self.load('bare')
        self.assertEqual(description['bg_entries'], '2')
        self.assertEqual(description['rects'], '0')
        self.assertEqual(description['names'], '0')
        self.assertNotIn('zoom', description)

    def test_a_map_with_areas_and_domains(self):
        _, description, _, _ = self.load('full')
        self.assertEqual(description['bg_entries'], '5')
        self.assertEqual(description['rects'], '3')
        self.assertEqual(description['rect.1'], '480,60,640,480')
        self.assertEqual(description['names'], '2')
        self.assertEqual(description['zoom'], bits(2.5))
        self.assertEqual(description['highlight_colour'], str(0xABCDEF))
        self.assertEqual(description['blocks'], '3')

    def test_saving_twice_names_each_domain_once(self):
        _, description, _, _ = self.load('twice')
        self.assertEqual(description['names'], '2')
        self.assertEqual((description['name.0'], description['name.1']), ('Alpha', 'Beta'))

    def test_zoom_factors_are_stored_as_they_are(self):
        _, description, _, _ = self.load('clamp')
        self.assertEqual(description['zoom_in'], bits(12.0))
        self.assertEqual(description['zoom_out'], bits(0.001))


class OwnRoundTrip(unittest.TestCase):
    def test_the_fixtures_read_back_and_every_shorter_archive_is_short(self):
        for doc in (full_map(), bare_map()):
            data = write_archive(doc)
            _, facts = read_archive(data)
            self.assertEqual(facts['left'], 0)
            for n in range(len(data)):
                with self.assertRaises(Truncated):
                    read_archive(data[:n])


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('read', 'write'):
        sys.exit(__doc__)
    if sys.argv[1] == 'write':
        write_fixtures(sys.argv[2])
        sys.exit(0)
    SavedArchives.folder = sys.argv[2]
    result = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
