#!/usr/bin/env python3
"""Writes the picture of the tab control test's bitmap tab: 40 x 24, 24 bits, all
pure red (ff0000), so that the test finds it on the screen by its colour and size."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write_bmp24(path, width, height, rgb):
    stride = (width * 3 + 3) // 4 * 4
    row = bytes([rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF]) * width
    data = (row + b"\0" * (stride - len(row))) * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 0, 0, 0, 0)
    offset = 14 + len(info)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + data)


if __name__ == "__main__":
    write_bmp24(os.path.join(HERE, "tabctl_test_files", "red.bmp"), 40, 24, 0xFF0000)
