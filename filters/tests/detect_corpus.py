#!/usr/bin/env python3
"""Writes the detection corpus: one small file per format family, built from the byte
layouts of each format, and a manifest of "file hint expected" lines (hexadecimal ids;
the hint is the id an extension would suggest, 0 for none). Usage: detect_corpus.py DIR"""
import os
import struct
import sys


def bmp(header_size=40):
    width, height = 3, 2
    stride = 12
    pixels = bytes(range(stride * height))
    if header_size == 12:
        info = struct.pack('<IHHHH', 12, width, height, 1, 24)
    else:
        info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    return b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + info + pixels


def tiff(order='<', software=None, extra8=None):
    mark = b'II' if order == '<' else b'MM'
    entries = []
    tail = b''
    if software is not None:
        text = software + b'\0'
        entries.append(struct.pack(order + 'HHII', 305, 2, len(text), 0))  # offset patched below
        tail = text
    entries.append(struct.pack(order + 'HHIHH', 256, 3, 1, 4, 0))
    entries.append(struct.pack(order + 'HHIHH', 257, 3, 1, 4, 0))
    ifd_offset = 8 if extra8 is None else 8 + len(extra8)
    ifd = struct.pack(order + 'H', len(entries)) + b''.join(entries) + struct.pack(order + 'I', 0)
    text_offset = ifd_offset + len(ifd)
    if software is not None:
        ifd = ifd[:2] + struct.pack(order + 'HHII', 305, 2, len(tail), text_offset) + ifd[14:]
    head = mark + struct.pack(order + 'HI', 42, ifd_offset)
    return head + (extra8 or b'') + ifd + tail + bytes(16)


def jpeg(components=3):
    app0 = b'\xff\xe0' + struct.pack('>H', 16) + b'JFIF\0\x01\x01\0\0\x01\0\x01\0\0'
    dqt = b'\xff\xdb' + struct.pack('>H', 67) + bytes(65)
    frame = b'\xff\xc0' + struct.pack('>HBHHB', 8 + 3 * components, 8, 16, 16, components)
    frame += b''.join(bytes([i + 1, 0x11, 0]) for i in range(components))
    return b'\xff\xd8' + app0 + dqt + frame + b'\xff\xda' + bytes(20) + b'\xff\xd9'


def cgm_binary():
    def command(cls, elem, params):
        n = len(params)
        if n < 31:
            head = struct.pack('>H', cls << 12 | elem << 5 | n)
        else:
            head = struct.pack('>HH', cls << 12 | elem << 5 | 31, n)
        return head + params + (b'\0' if n % 2 else b'')

    name = b'corpus drawing'
    return (command(0, 1, bytes([len(name)]) + name) + command(1, 1, struct.pack('>H', 1)) +
            command(0, 3, b'\x01p') + command(0, 2, b''))


def placeable_wmf():
    body = struct.pack('<HHHIHIH', 1, 9, 0x300, 12 + 3, 0, 3, 0) + struct.pack('<IH', 3, 0)
    head = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 100, 100, 1440, 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack_from('<H', head, i)[0]
    return head + struct.pack('<H', checksum) + body + bytes(40)


def word_document():
    data = bytearray(1024)
    data[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
    record = 512 + 128
    data[record:record + 24] = 'WordDocument'.encode('utf-16-le')
    data[record + 68:record + 72] = b'\xff\xff\xff\xff'
    return bytes(data)


def record_chain():
    records = [
        bytes([2, 2, 0, 0x55]),
        bytes([1, 2, 0xAA, 0xBB]),
        bytes([2, 2, 1, 0x7E]), bytes([2, 2, 1, 0x10]), bytes([2, 2, 1, 0x7F]),
        bytes([2, 3, 4, 0x7E, 0]), bytes([2, 2, 4, 0x20]), bytes([2, 2, 4, 0x7F]),
        bytes([2, 2, 2, 0x7E]), bytes(8),
    ]
    return b''.join(records)


def mac_paint():
    data = bytearray(640)
    data[3] = 2
    data[65:69] = b'PNTG'
    # first row: 72 white bytes as one repeat run, then a literal run of the next row
    return bytes(data) + bytes([257 - 72, 0, 3, 1, 2, 3, 4]) + bytes(64)


def targa(kind, depth, map_entry=0):
    """An 18-byte header of a 2 by 2 image, then its pixels (and map)."""
    mapped = 1 if map_entry else 0
    header = struct.pack('<BBBHHBHHHHBB', 0, mapped, kind, 0, 2 if mapped else 0, map_entry, 0, 0, 2, 2, depth, 0)
    return header + bytes(2 * map_entry // 8 * mapped) + bytes(4 * depth // 8)


def icon_directory(kind):
    """One 32 by 32 entry of 0x130 bytes at offset 22 (a cursor's hot spot at 16, 16)."""
    planes, bits = (16, 16) if kind == 2 else (1, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 2, 0, planes, bits, 0x130, 22)
    return struct.pack('<HHH', 0, kind, 1) + entry + bytes(0x130)


def executable():
    data = bytearray(256)
    data[0:2] = b'MZ'
    struct.pack_into('<I', data, 60, 128)
    data[128:132] = b'PE\0\0'
    return bytes(data)


def function_codes():
    data = bytearray(b' ' * 200)
    for at in (2, 10):
        data[at] = 0xD1
        data[at + 4] = 0xFF
    return bytes(data)


CASES = [
    # name, hint, expected, bytes
    ('bitmap.bmp', 0x301, 0x301, bmp(40)),
    ('bitmap_os2.bmp', 0, 0x301, bmp(12)),
    ('bitmap_named.gif', 0x305, 0x301, bmp(40)),
    ('intel.tif', 0, 0x304, tiff('<')),
    ('motorola.tif', 0, 0x304, tiff('>')),
    ('own_scan.tif', 0, 0x700, tiff('<', b'Norva GLIMMERCAST 2.0')),
    ('tally.tif', 0, 0x605, tiff('<', extra8=b'NorvaTALLY')),
    ('tally3df.tif', 0, 0x605, tiff('>', extra8=b'3DF.')),
    ('photo.jpg', 0, 0x306, jpeg(3)),
    ('grey.jpg', 0, 0x306, jpeg(1)),
    ('picture.gif', 0, 0x305, b'GIF89a' + struct.pack('<HH', 1, 1) + bytes(20)),
    ('picture.pcx', 0, 0x302, bytes([10, 5, 1, 8]) + bytes(124)),
    ('picture.tga', 0, 0x303, targa(2, 24)),
    ('grey.tga', 0, 0x303, targa(3, 8)),
    ('mapped.tga', 0, 0x303, targa(1, 8, map_entry=24)),
    # icon and cursor directories share the Targa header's first bytes, not the rest
    ('icon.ico', 0x310, 0x310, icon_directory(1)),
    ('icon_unnamed.ico', 0, 0x310, icon_directory(1)),
    ('cursor.cur', 0x311, 0x311, icon_directory(2)),
    ('cursor_unnamed.cur', 0, 0x311, icon_directory(2)),
    ('program.exe', 0, 0x311, executable()),
    ('program_hint.exe', 0x312, 0x312, executable()),
    ('photo.psd', 0, 0x314, b'8BPS' + bytes(30)),
    ('paint.mac', 0, 0x317, mac_paint()),
    ('drawing.cgm', 0, 0x500, cgm_binary()),
    ('clear.cgm', 0, 0x500, b'  begmf "corpus";\r\nmfversion 1;\r\n'),
    ('plot.plt', 0, 0x501, b'IN;SP1;PU0,0;PD100,100,200,0;LBLabel text\x03;PE<=abc;CI50;PU;SP0;'),
    ('plot_esc.plt', 0, 0x501, b'\x1b.(;\x1b.I81;;17:IN;PA10,10;PD;PU;\x1b%0B'),
    ('drawing.dxf', 0, 0x510, b'  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n'),
    ('binary.dxf', 0, 0x510, b'Norva Binary DXF 1' + b'\x1a\0' + bytes([0, 0, 2, 0])),
    ('paper.eps', 0, 0x509, b'%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n'),
    ('paper.ps', 0, 0x50A, b'%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n'),
    ('placeable.wmf', 0, 0x50E, placeable_wmf()),
    ('tokens.nmf', 0, 0x50F, b'@NorvaMF 1.0\r\nBEGINFILE 0 0 1000 1000\r\n'),
    ('chain.dat', 0, 0x505, record_chain()),
    ('wpc_graphic.wpg', 0, 0x507, b'\xffWPC' + bytes([16, 0, 0, 0, 1, 22, 1, 0]) + bytes(20)),
    ('wpc_text.doc', 0, 0x80B, b'\xffWPC' + bytes([16, 0, 0, 0, 1, 10, 1, 0]) + b'\x90' * 20),
    ('movie.avi', 0, 0x600, b'RIFF' + struct.pack('<I', 100) + b'AVI LIST' + bytes(92)),
    ('sound.wav', 0, 0x603, b'RIFF' + struct.pack('<I', 100) + b'WAVEfmt ' + bytes(92)),
    ('sound_hint.wav', 0x601, 0x601, b'RIFF' + struct.pack('<I', 100) + b'WAVEfmt ' + bytes(92)),
    ('song.mid', 0, 0x611, b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + bytes(8)),
    ('sound.aif', 0, 0x609, b'FORM' + struct.pack('>I', 40) + b'AIFFCOMM' + bytes(30)),
    ('binary.nmx', 0, 0x702, b'RIFF' + struct.pack('<I', 4) + b'NMX1'),
    # The drawing files' oldest form: "WL" and then anything.
    ('own_old.vkx', 0, 0x703, b'WL' + bytes(range(0x80, 0x100))),
    ('own_old_named.vkx', 0x703, 0x703, b'WL' + bytes(range(0x80, 0x100))),
] + [
    # Every form type of the drawing files, templates included, bare and with a body.
    ('own_%s%s.vpt' % (name, tail), 0, 0x703, b'RIFF' + struct.pack('<I', 4 + len(body)) + form + body)
    for name, form in (('vkx', b'VKX '), ('vkx4', b'VKX4'), ('vkst', b'VKST'), ('vkx5', b'VKX5'), ('vkt5', b'VKT5'),
                       ('vkx6', b'vkx6'), ('vkt6', b'vkt6'), ('vkx6_upper', b'VKX6'))
    for tail, body in (('', b''), ('_body', bytes(range(0x80, 0x100))))
] + [
    # Neither a near form nor "WL" that is too short to be a drawing file is one.
    ('own_near.vkx', 0, 0, b'RIFF' + struct.pack('<I', 132) + b'VKX7' + bytes(range(0x80, 0x100))),
    ('own_short.vkx', 0, 0, b'WL' + bytes(range(0x80, 0x89))),
] + [
    ('letter.txt', 0, 0x800, b'Dear reader,\r\n' + b'this is a plain letter with words.\r\n' * 40),
    ('unix.txt', 0, 0x800, b'one line of plain text\n' * 60),
    ('letter.rtf', 0x80A, 0x80A, b'{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Serif;}} Hello}\r\n'),
    ('letter_plain.rtf', 0, 0x800, b'{\\rtf1\\ansi Hello}\r\n'),
    ('report.doc', 0, 0x801, word_document()),
    ('marker.bin', 0, 0x60C, bytes.fromhex('EDDEAD0B03') + b'\xc8' * 40),
    ('codes.dat', 0x80E, 0x80E, function_codes()),
    ('versions.txt', 0x81C, 0x81C, b'[ver]\r\n\t4\r\nmore text here'),
    ('noise.bin', 0, 0, bytes(range(0x80, 0x100)) * 2),
    ('any_drawing.dat', 0x50C, 0x50C, bytes(range(0x80, 0x100))),
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'manifest.txt'), 'w') as manifest:
        for name, hint, expected, data in CASES:
            with open(os.path.join(out, name), 'wb') as f:
                f.write(data)
            manifest.write('%s %x %x\n' % (name, hint, expected))


if __name__ == '__main__':
    main()
