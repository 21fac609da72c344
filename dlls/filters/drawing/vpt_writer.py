#!/usr/bin/env python3
"""Writes the project's RIFF drawing files (vector patterns), as README.md describes.

    vpt_writer.py DIRECTORY      writes the sample vector patterns into DIRECTORY

The functions are also imported by the tests' fixture writers.
"""
import os
import struct
import sys

FORMS = {300: b"VKX ", 404: b"VKX4", 501: b"VKX5", 600: b"vkx6"}

MOVE, LINE, CURVE, CONTROL, CLOSED = 0x00, 0x40, 0x80, 0xC0, 0x08
INCH = 254000


def chunk(cid, data):
    """A chunk: id, length, data and a pad byte after an odd length."""
    return cid + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")


def riff_list(ltype, chunks):
    return chunk(b"LIST", ltype + b"".join(chunks))


def riff(form, chunks):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def dib(width, height, bits, pixel, palette=None):
    """A bottom-up device-independent bitmap: 40-byte header, colour table, rows.
    pixel(x, y) gives an index (up to 8 bits) or an (r, g, b) triple (24 bits), y
    counted from the top."""
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            v = pixel(x, y)
            if bits == 24:
                row[3 * x:3 * x + 3] = bytes((v[2], v[1], v[0]))
            elif bits == 8:
                row[x] = v
            else:
                per = 8 // bits
                row[x // per] |= v << (8 - bits * (x % per + 1))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    table = b""
    if bits <= 8:
        palette = palette or [(0, 0, 0), (255, 255, 255)]
        table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                         len(palette) if bits <= 8 else 0, 0)
    return header + table + pixels


def shape(points, nodes, fill=None, pen=None, width=0):
    """One shape of the "pdrw" chunk."""
    head = struct.pack("<B3sB3siI", 1 if fill else 0, bytes(fill or (0, 0, 0)), 1 if pen else 0,
                       bytes(pen or (0, 0, 0)), width, len(points))
    body = b"".join(struct.pack("<ii", x, y) for x, y in points)
    node_bytes = bytes(nodes) + b"\0" * ((4 - len(nodes) % 4) % 4)
    return head + body + node_bytes


def rectangle(left, top, right, bottom, **style):
    pts = [(left, top), (right, top), (right, bottom), (left, bottom), (left, top)]
    return shape(pts, [MOVE, LINE, LINE, LINE, LINE | CLOSED], **style)


def rect_chunk(version, rect):
    """"ptrt": thousandths of an inch in 16 bits (501), internal units (600)."""
    if version == 501:
        return chunk(b"ptrt", struct.pack("<4h", *(v // 254 for v in rect)))
    return chunk(b"ptrt", struct.pack("<4i", *rect))


def drawing(version, preview, shapes, rect=None):
    """A whole file of the version: preview, optional tile rectangle, shapes."""
    doc = []
    if rect is not None and version in (501, 600):
        doc.append(rect_chunk(version, rect))
    doc.append(chunk(b"pdrw", b"".join(shapes)))
    if version == 300:
        top = [riff_list(b"page", [chunk(b"imhd", b"\0" * 14 + preview)])]
    else:
        top = [chunk(b"DISP", struct.pack("<I", 8) + preview)]
    return riff(FORMS[version], top + [riff_list(b"doc ", doc)])


# ---- the samples -------------------------------------------------------------------

BRICK = (178, 34, 34)
MORTAR = (230, 230, 220)


def bricks():
    half = INCH // 2
    shapes = [rectangle(0, INCH, INCH, 0, fill=MORTAR)]
    for row, top in enumerate((INCH, half)):
        shift = 0 if row == 0 else INCH // 4
        for k in range(-1, 2):
            left = k * half + shift
            l, r = max(left + 6000, 0), min(left + half - 6000, INCH)
            if r > l:
                shapes.append(rectangle(l, top - 6000, r, top - half + 6000, fill=BRICK))
    palette = [(255, 255, 255), MORTAR, BRICK]
    pixel = lambda x, y: 2 if (y % 12) not in (0, 11) and ((x + (6 if y >= 12 else 0)) % 12) not in (0, 11) else 1
    return drawing(600, dib(24, 24, 8, pixel, palette + [(0, 0, 0)] * 253), shapes, (0, INCH, INCH, 0))


def waves():
    third = INCH // 3
    pts = [(0, third), (third, 2 * third), (2 * third, 0), (INCH, third), (INCH, 0), (0, 0), (0, third)]
    nodes = [MOVE, CONTROL, CONTROL, CURVE, LINE, LINE, LINE | CLOSED]
    shapes = [shape(pts, nodes, fill=(30, 90, 200), pen=(0, 0, 80), width=2540)]
    pixel = lambda x, y: (30, 90, 200) if y > 12 + int(4 * ((x - 12) / 12.0) ** 3 - 4 * (x - 12) / 12.0) else (255, 255, 255)
    return drawing(501, dib(24, 24, 24, pixel), shapes, (0, INCH, INCH, 0))


def dots():
    r = INCH // 8
    shapes = []
    for cx, cy in ((INCH // 4, INCH // 4), (3 * INCH // 4, 3 * INCH // 4)):
        shapes.append(rectangle(cx - r, cy + r, cx + r, cy - r, fill=(20, 140, 60)))
    pixel = lambda x, y: 1 if (x // 6 + y // 6) % 2 == 0 and (x // 12) == (y // 12) else 0
    return drawing(300, dib(24, 24, 1, pixel, [(255, 255, 255), (20, 140, 60)]), shapes)


SAMPLES = {"BRICKS.VPT": bricks, "WAVES.VPT": waves, "DOTS.VPT": dots}


def main(directory):
    os.makedirs(directory, exist_ok=True)
    for name, make in SAMPLES.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(make())
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
