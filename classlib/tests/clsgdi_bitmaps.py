#!/usr/bin/env python3
"""Writes the bitmaps of clsgdi_test.rc and clsctrl_test.rc into clsgdi_files/.

All are 24-bit, bottom-up BMP files:
- up.bmp, down.bmp, focus.bmp, disabled.bmp: 20 x 14, one colour each
  (200, 0, 0), (0, 160, 0), (0, 0, 200) and (128, 128, 128) as (red, green, blue):
  the four faces of the bitmap-button test.
- strip.bmp: 48 x 16, three images of 16 x 16 side by side filled with
  (255, 0, 0), (0, 255, 0) and (0, 0, 255), each with its top-left 4 x 4 corner in
  the mask colour (255, 0, 255): the image-list tests.
- checker.bmp: 8 x 8, black and white squares of one pixel, black where x + y is
  even: the pattern-brush tests.
The tests use the same rules. Run it again after changing a bitmap; the files are
kept with the tests."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "clsgdi_files")


def write_bmp(name, width, height, pixel):
    """pixel(x, y) gives (r, g, b) with y counted from the top."""
    row_size = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        data += row + b"\0" * (row_size - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 0, 0, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + info + bytes(data))


def main():
    os.makedirs(OUT, exist_ok=True)
    faces = {"up": (200, 0, 0), "down": (0, 160, 0), "focus": (0, 0, 200), "disabled": (128, 128, 128)}
    for name, colour in faces.items():
        write_bmp(name + ".bmp", 20, 14, lambda x, y, c=colour: c)
    images = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]

    def strip(x, y):
        if x % 16 < 4 and y < 4:
            return (255, 0, 255)
        return images[x // 16]

    write_bmp("strip.bmp", 48, 16, strip)
    write_bmp("checker.bmp", 8, 8, lambda x, y: (0, 0, 0) if (x + y) % 2 == 0 else (255, 255, 255))


if __name__ == "__main__":
    main()
