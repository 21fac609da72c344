#!/usr/bin/env python3
"""Reads the compound file that oleroundtrip_test's container saved, without Wine and
without any OLE library: the compound file format (sectors, FAT, mini stream,
directory) and the Windows metafile records are decoded here from their published
layouts, with the standard library only.

    oleroundtrip_check.py WORK_FOLDER

Checks that the file holds the storage "Object1" with the map's class, its native
stream and its presentation stream; that the presentation is a metafile picture of
6000 x 5000 (0.01 mm) whose metafile is a well-formed Windows metafile; and that the
metafile paints the three layout areas as the map's first layout lays them out in
its window (title the top eighth, legend the right quarter below it, map the rest),
with the default backgrounds (title navy, legend and map white), and that the map
area holds the engine's drawing of the world. The native stream "Contents" is read
with docarchive_check.py's reader of the map archive: the map made by the wizard
(the world selected, its three areas laid out in the 600 x 500 page of the
extent), every byte accounted for.
"""
import struct
import sys
import unittest
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docarchive_check  # noqa: E402

CLSID = '{4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}'
FREESECT, ENDOFCHAIN = 0xFFFFFFFF, 0xFFFFFFFE
NOSTREAM = 0xFFFFFFFF


class CompoundFile:
    """A read-only compound file (version 3 or 4)."""

    def __init__(self, data):
        if data[:8] != bytes.fromhex('D0CF11E0A1B11AE1'):
            raise ValueError('not a compound file')
        (self.minor, self.major, byte_order, sector_shift, mini_shift) = struct.unpack_from('<HHHHH', data, 24)
        if byte_order != 0xFFFE:
            raise ValueError('bad byte order mark')
        self.data = data
        self.sector_size = 1 << sector_shift
        self.mini_size = 1 << mini_shift
        (n_dir, n_fat, first_dir, _sig, self.mini_cutoff, first_mini_fat, n_mini_fat, first_difat,
         n_difat) = struct.unpack_from('<IIIIIIIII', data, 40)
        difat = list(struct.unpack_from('<109I', data, 76))
        sect = first_difat
        for _ in range(n_difat):
            entries = struct.unpack_from('<%dI' % (self.sector_size // 4), self.sector(sect))
            difat.extend(entries[:-1])
            sect = entries[-1]
        self.fat = []
        for s in difat[:n_fat]:
            self.fat.extend(struct.unpack_from('<%dI' % (self.sector_size // 4), self.sector(s)))
        dir_bytes = self.chain(first_dir)
        self.entries = [self.dir_entry(dir_bytes, i * 128) for i in range(len(dir_bytes) // 128)]
        root = self.entries[0]
        self.mini_stream = self.chain(root['start'])[:root['size']]
        mini_fat_bytes = self.chain(first_mini_fat) if n_mini_fat else b''
        self.mini_fat = list(struct.unpack_from('<%dI' % (len(mini_fat_bytes) // 4), mini_fat_bytes))

    def sector(self, n):
        at = (n + 1) * self.sector_size
        return self.data[at:at + self.sector_size]

    def chain(self, start):
        out, sect, seen = bytearray(), start, set()
        while sect not in (ENDOFCHAIN, FREESECT):
            if sect in seen or sect >= len(self.fat):
                raise ValueError('broken sector chain')
            seen.add(sect)
            out += self.sector(sect)
            sect = self.fat[sect]
        return bytes(out)

    def mini_chain(self, start, size):
        out, sect, seen = bytearray(), start, set()
        while sect not in (ENDOFCHAIN, FREESECT) and len(out) < size:
            if sect in seen or sect >= len(self.mini_fat):
                raise ValueError('broken mini sector chain')
            seen.add(sect)
            out += self.mini_stream[sect * self.mini_size:(sect + 1) * self.mini_size]
            sect = self.mini_fat[sect]
        return bytes(out[:size])

    @staticmethod
    def dir_entry(d, at):
        name_len = struct.unpack_from('<H', d, at + 64)[0]
        name = d[at:at + max(0, name_len - 2)].decode('utf-16-le')
        kind, _colour, left, right, child = struct.unpack_from('<BBIII', d, at + 66)
        clsid = d[at + 80:at + 96]
        start, size = struct.unpack_from('<II', d, at + 116)
        return {'name': name, 'type': kind, 'left': left, 'right': right, 'child': child, 'clsid': clsid,
                'start': start, 'size': size}

    def children(self, index):
        """The entries of a storage, by walking its red-black tree."""
        found, stack = [], [self.entries[index]['child']]
        while stack:
            i = stack.pop()
            if i == NOSTREAM:
                continue
            e = self.entries[i]
            found.append(i)
            stack += [e['left'], e['right']]
        return {self.entries[i]['name']: i for i in found}

    def read(self, index):
        e = self.entries[index]
        if e['size'] < self.mini_cutoff:
            return self.mini_chain(e['start'], e['size'])
        return self.chain(e['start'])[:e['size']]


def clsid_text(b):
    d1, d2, d3 = struct.unpack_from('<IHH', b)
    rest = b[8:].hex().upper()
    return '{%08X-%04X-%04X-%s-%s}' % (d1, d2, d3, rest[:4], rest[4:])


def presentation(stream):
    """The OLE presentation stream: format, target device, aspect, index, advise
    flags, a reserved word, the extent, the data size and the data."""
    at = 0
    tag = struct.unpack_from('<I', stream, at)[0]
    at += 4
    if tag in (0xFFFFFFFF, 0xFFFFFFFE):
        cf = struct.unpack_from('<I', stream, at)[0]
        at += 4
    else:
        raise ValueError('registered clipboard format names are not expected here')
    td_size = struct.unpack_from('<I', stream, at)[0]
    at += td_size  # the size counts itself
    aspect, lindex, advf, _reserved, cx, cy, size = struct.unpack_from('<IiIIIII', stream, at)
    at += 28
    return {'cf': cf, 'aspect': aspect, 'lindex': lindex, 'cx': cx, 'cy': cy, 'data': stream[at:at + size],
            'size': size}


META_SETMAPMODE, META_SETWINDOWORG, META_SETWINDOWEXT = 0x0103, 0x020B, 0x020C
META_CREATEBRUSHINDIRECT, META_SELECTOBJECT, META_DELETEOBJECT = 0x02FC, 0x012D, 0x01F0
META_CREATEPENINDIRECT, META_RECTANGLE, META_PATBLT, META_EOF = 0x02FA, 0x041B, 0x061D, 0x0000
META_POLYGON, META_POLYPOLYGON, META_POLYLINE = 0x0324, 0x0538, 0x0325
CREATES = {META_CREATEBRUSHINDIRECT, META_CREATEPENINDIRECT, 0x02FB, 0x00F7, 0x01F9, 0x0142, 0x06FF}


def metafile_records(wmf):
    """(function, parameter words) of each record after the 18-byte header."""
    kind, header_words, version, size_words, n_objects, max_record, n_params = struct.unpack_from('<HHHIHIH', wmf)
    if kind not in (1, 2) or header_words != 9 or version not in (0x100, 0x300):
        raise ValueError('not a Windows metafile header')
    if size_words * 2 != len(wmf):
        raise ValueError('the header gives %d bytes, the data has %d' % (size_words * 2, len(wmf)))
    records, at = [], 18
    while at < len(wmf):
        size, function = struct.unpack_from('<IH', wmf, at)
        if size < 3 or at + size * 2 > len(wmf):
            raise ValueError('record at %d runs past the end' % at)
        records.append((function, wmf[at + 6:at + size * 2]))
        at += size * 2
        if function == META_EOF:
            break
    return records, n_objects


def painted_rectangles(records, n_objects):
    """Every Rectangle record with the brush colour selected at the time, and the
    window extents set, following the object table as a player does."""
    table = [None] * max(n_objects, 1)
    brush = None
    rectangles, extents = [], []
    for function, p in records:
        if function in CREATES:
            slot = table.index(None) if None in table else len(table)
            if slot == len(table):
                table.append(None)
            obj = ('other', None)
            if function == META_CREATEBRUSHINDIRECT:
                style, colour, hatch = struct.unpack_from('<HIH', p)
                obj = ('brush', (style, colour & 0xFFFFFF, hatch))
            table[slot] = obj
        elif function == META_SELECTOBJECT:
            obj = table[struct.unpack_from('<H', p)[0]]
            if obj and obj[0] == 'brush':
                brush = obj[1]
        elif function == META_DELETEOBJECT:
            table[struct.unpack_from('<H', p)[0]] = None
        elif function == META_SETWINDOWEXT:
            y, x = struct.unpack_from('<hh', p)
            extents.append((x, y))
        elif function == META_RECTANGLE:
            bottom, right, top, left = struct.unpack_from('<hhhh', p)
            rectangles.append(((left, top, right, bottom), brush))
    return rectangles, extents


class SavedMap(unittest.TestCase):
    folder = '.'

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(cls.folder, 'map.stg'), 'rb') as f:
            cls.cfb = CompoundFile(f.read())
        root = cls.cfb.children(0)
        cls.object_index = root.get('Object1')
        cls.object = cls.cfb.children(cls.object_index) if cls.object_index is not None else {}

    def test_the_object_storage_holds_class_native_data_and_presentation(self):
        self.assertIsNotNone(self.object_index, 'no storage Object1')
        self.assertEqual(self.cfb.entries[self.object_index]['type'], 1)
        self.assertEqual(clsid_text(self.cfb.entries[self.object_index]['clsid']), CLSID)
        for name in ('\x01Ole', 'Contents', '\x02OlePres000'):
            self.assertIn(name, self.object)
            self.assertEqual(self.cfb.entries[self.object[name]]['type'], 2, name)

    def test_the_presentation_is_a_metafile_picture_of_sixty_by_fifty_millimetres(self):
        pres = presentation(self.cfb.read(self.object['\x02OlePres000']))
        self.assertEqual(pres['cf'], 3)  # CF_METAFILEPICT
        self.assertEqual(pres['aspect'], 1)  # DVASPECT_CONTENT
        self.assertEqual((pres['cx'], pres['cy']), (6000, 5000))
        self.assertEqual(len(pres['data']), pres['size'])
        records, _ = metafile_records(pres['data'])
        self.assertEqual(records[-1][0], META_EOF)

    def test_the_metafile_paints_the_layout_areas_and_the_world(self):
        pres = presentation(self.cfb.read(self.object['\x02OlePres000']))
        records, n_objects = metafile_records(pres['data'])
        rectangles, extents = painted_rectangles(records, n_objects)
        self.assertTrue(extents, 'no window extent')
        w, h = extents[-1]  # the layout's extent, set last before the drawing
        self.assertGreater(w, 0)
        self.assertGreater(h, 0)
        solid = 0  # BS_SOLID
        navy, white = 0x800000, 0xFFFFFF  # COLORREF: blue in the high byte
        expected = [
            ('map', (0, h // 8, w - w // 4, h), white),
            ('legend', (w - w // 4, h // 8, w, h), white),
            ('title', (0, 0, w, h // 8), navy),
        ]
        self.assertEqual(len(rectangles), 3, rectangles)
        for (name, rect, colour), (drawn, brush) in zip(expected, rectangles):
            with self.subTest(name):
                self.assertEqual(drawn, rect)
                self.assertEqual(brush, (solid, colour, 0))
        shapes = sum(1 for f, _ in records if f in (META_POLYGON, META_POLYPOLYGON, META_POLYLINE, META_PATBLT))
        self.assertGreater(shapes, 500, 'the engine drew the world')

    def test_the_native_stream_holds_the_map_the_wizard_made(self):
        data = self.cfb.read(self.object['Contents'])
        d, facts = docarchive_check.read_archive(data)
        # After the frame the text-object phase of the annotation layer writes the text
        # engine's style table, which the server always has (36 bytes when empty).
        self.assertIn(facts['left'], (0, 36), 'bytes after the annotation frame')
        self.assertEqual(d['title'], 'Map')
        self.assertGreaterEqual(int(d['setup']), 1, 'the map was set up')
        self.assertEqual((d['names'], d['name.0']), ('1', 'World'))
        self.assertIn('zoom', d)
        self.assertEqual(d['bg_entries'], '5')
        self.assertEqual(d['blocks'], '3')
        w, h = 600, 500
        self.assertEqual(d['page'], '%d,%d' % (w, h))
        self.assertEqual(d['preset'], '1')
        self.assertEqual(d['rects'], '3')
        for i in range(3):
            left, top, right, bottom = (int(v) for v in d['rect.%d' % i].split(','))
            self.assertTrue(0 <= left < right <= w and 0 <= top < bottom <= h, d['rect.%d' % i])
        self.assertEqual(d['table_switch'], '0')
        self.assertEqual(facts['frame_class'], (docarchive_check.NEW_CLASS_TAG, 1, docarchive_check.FRAME_CLASS))


if __name__ == '__main__':
    SavedMap.folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    result = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
