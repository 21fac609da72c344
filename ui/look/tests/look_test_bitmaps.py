#!/usr/bin/env python3
"""Writes the bitmaps and the cursor of look_test.rc into look_test_files/.

Each picture is described here and again, by the same simple rule, in
look_test.cpp, which checks what the look draws from it. Run it again after
changing a picture; the files it writes are kept with the test."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "look_test_files")


def row_bytes(values, bitcount):
    """Packs one row of palette indexes (or 0xRRGGBB values at 24 bits), padded
    to a multiple of four bytes."""
    if bitcount == 24:
        data = b"".join(struct.pack("<BBB", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF) for v in values)
    else:
        per_byte = 8 // bitcount
        data = bytearray()
        for start in range(0, len(values), per_byte):
            byte = 0
            for k, v in enumerate(values[start:start + per_byte]):
                byte |= v << (8 - bitcount * (k + 1))
            data.append(byte)
        data = bytes(data)
    return data + b"\0" * (-len(data) % 4)


def write_bmp(name, width, height, bitcount, palette, rows=None, raw_rows=None, clr_used=0,
              header_height=None, bits_override=None):
    """rows: top-down lists of pixel values; raw_rows: top-down packed rows as
    given. The file stores them bottom-up, after a table of len(palette) entries
    (each 0xRRGGBB stored as blue, green, red, 0)."""
    if bits_override is not None:
        bits = bits_override
    else:
        if raw_rows is None:
            raw_rows = [row_bytes(r, bitcount) for r in rows]
        bits = b"".join(reversed(raw_rows))
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height if header_height is None else header_height, 1,
                       bitcount, 0, len(bits), 2835, 2835, clr_used, 0)
    offset = 14 + len(info) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(head + info + table + bits)


def write_cursor(name):
    """A 32 x 32 one-bit cursor: a black double arrow on a white outline, hot spot
    in the middle."""
    width = height = 32
    xor_rows, and_rows = [], []
    for y in range(height):
        xor_row, and_row = [], []
        for x in range(width):
            on = abs(x - 16) <= (abs(y - 16) // 2) and 2 <= y <= 29
            xor_row.append(0)
            and_row.append(0 if on else 1)
        xor_rows.append(row_bytes(xor_row, 1))
        and_rows.append(row_bytes(and_row, 1))
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 1, 0, 0, 0, 0, 0, 0)
    table = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = info + table + b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, 16, 16, len(image), 6 + 16)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(directory + entry + image)


# The sixteen colours of colours.bmp: the four of the standard colour map, the two
# of the second map, then colours no map touches.
COLOURS16 = [0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x800000, 0x800080, 0xFF0000, 0x00FF00,
             0x0000FF, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0x102030, 0x405060, 0x708090]


def pad16(palette):
    """Fills a 4-bit colour table up to its sixteen entries with colours no map
    touches."""
    return palette + [0x0A0B0C + 0x010101 * i for i in range(16 - len(palette))]


def main():
    os.makedirs(OUT, exist_ok=True)

    # 8 x 8 picture of the pattern brush: red where (x + 2y) % 3 == 0, else blue.
    write_bmp("pattern.bmp", 8, 8, 24, [],
              rows=[[0xFF0000 if (x + 2 * y) % 3 == 0 else 0x0000FF for x in range(8)] for y in range(8)])

    # 16 x 16, 4 x 4 blocks: block (bx, by) has palette index by * 4 + bx.
    write_bmp("colours.bmp", 16, 16, 4, COLOURS16,
              rows=[[(y // 4) * 4 + x // 4 for x in range(16)] for y in range(16)])

    # 8 x 8 light grey, a black square at (2..5, 2..5), a white pixel at (6, 6).
    emboss = [[0] * 8 for _ in range(8)]
    for y in range(2, 6):
        for x in range(2, 6):
            emboss[y][x] = 1
    emboss[6][6] = 2
    write_bmp("emboss.bmp", 8, 8, 4, pad16([0xC0C0C0, 0x000000, 0xFFFFFF]), rows=emboss)

    # 8 x 8 light grey with a black falling diagonal, loaded by the name "ARROWU".
    write_bmp("arrow.bmp", 8, 8, 4, pad16([0xC0C0C0, 0x000000]),
              rows=[[1 if x == y else 0 for x in range(8)] for y in range(8)])

    # Short colour tables: the bits follow right after the table, and bytes that
    # look like mapped colours lie where a 16-entry table would be read.
    # 1 bit, 32 x 2, two entries; rows C0 C0 C0 00 and 80 80 80 00.
    write_bmp("onebit.bmp", 32, 2, 1, [0x203040, 0x506070],
              raw_rows=[bytes([0xC0, 0xC0, 0xC0, 0x00]), bytes([0x80, 0x80, 0x80, 0x00])])
    # 8 bits, 8 x 2, two entries (biClrUsed 2).
    write_bmp("eightbit.bmp", 8, 2, 8, [0x112233, 0x445566],
              rows=[[0, 1, 0, 1, 1, 0, 0, 1], [1, 1, 0, 0, 0, 0, 1, 1]], clr_used=2)
    # 4 bits, 8 x 2, four entries (biClrUsed 4), two of them mapped.
    write_bmp("fourbit.bmp", 8, 2, 4, [0xC0C0C0, 0x808080, 0x102030, 0x405060],
              rows=[[0, 1, 2, 3, 3, 2, 1, 0], [2, 2, 0, 0, 1, 1, 3, 3]], clr_used=4)
    # 24 bits, 4 x 2: no colour table at all, so nothing is mapped.
    write_bmp("truecolour.bmp", 4, 2, 24, [],
              rows=[[0xC0C0C0, 0x000000, 0xFFFFFF, 0x808080], [0x123456, 0xC0C0C0, 0x800000, 0x000000]])

    # Damaged: a colour table far longer than the file, and bits cut short.
    write_bmp("badtable.bmp", 8, 2, 4, [0xC0C0C0, 0x808080],
              rows=[[0, 1, 0, 1, 0, 1, 0, 1]] * 2, clr_used=0x40000000)
    write_bmp("truncated.bmp", 64, 64, 8, [0x000000, 0xFFFFFF], bits_override=bytes(16), clr_used=2)

    write_cursor("spin.cur")


if __name__ == "__main__":
    main()
