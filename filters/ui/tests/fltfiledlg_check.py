"""Samples for the import file dialog's test and the checks of what it leaves behind.

write DIR: BMP samples written from the format description (a 120 x 80 gradient, 8-bit
grey ramp and colour palette pictures, a 500 x 2 strip), a three-page test file and the
long-named files that overflow the dialog's list.
check DIR: the painted previews (through the test's own filter calls and through the
project's filter libraries) against a Pillow-scaled copy of the gradient, and the
settings files of the accepted runs read back with configparser.
"""
import configparser
import os
import struct
import sys

import numpy as np
from PIL import Image


def write_bmp(path, pixels, palette=None):
    """pixels: rows top first; (h, w, 3) RGB, or (h, w) indices with a palette."""
    h, w = pixels.shape[:2]
    if palette is None:
        stride = (w * 3 + 3) & ~3
        body = bytearray()
        for row in pixels[::-1]:
            line = row[:, ::-1].astype(np.uint8).tobytes()
            body += line + b"\0" * (stride - len(line))
        bits, table = 24, b""
    else:
        stride = (w + 3) & ~3
        body = bytearray()
        for row in pixels[::-1]:
            line = row.astype(np.uint8).tobytes()
            body += line + b"\0" * (stride - len(line))
        bits = 8
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(body), 2835, 2835,
                         len(palette) if palette else 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + table + bytes(body))


def gradient():
    y, x = np.mgrid[0:80, 0:120]
    return np.stack([x * 255 // 119, y * 255 // 79, (x + y) * 255 // 198], axis=2).astype(np.uint8)


def write(folder):
    samples = os.path.join(folder, "samples")
    os.makedirs(samples, exist_ok=True)
    write_bmp(os.path.join(samples, "gradient.bmp"), gradient())
    idx = np.arange(256, dtype=np.uint8).reshape(16, 16)
    write_bmp(os.path.join(samples, "grey8.bmp"), idx, [(i, i, i) for i in range(256)])
    write_bmp(os.path.join(samples, "palette8.bmp"), idx, [(i, 255 - i, (i * 7) & 255) for i in range(256)])
    strip = np.zeros((2, 500, 3), np.uint8)
    strip[:, :, 0] = 255
    write_bmp(os.path.join(samples, "strip.bmp"), strip)
    with open(os.path.join(samples, "three.pgs"), "wb") as f:
        f.write(b"PAGES3\0\0")
    # Read by the paged test library, which takes any file the detection gives it.
    with open(os.path.join(samples, "three.gif"), "wb") as f:
        f.write(b"GIF89a" + bytes(26))
    for i in range(45):
        with open(os.path.join(samples, "long_%02d_%s.bmp" % (i, "0" * 120)), "wb") as f:
            f.write(b"BM")
    return 0


def check_preview(path, failures):
    if not os.path.exists(path):
        failures.append("%s: not written" % os.path.basename(path))
        return
    raw = np.fromfile(path, np.uint8).reshape(96, 96, 3)[:, :, ::-1].astype(int)
    # 120 x 80 in a 96 x 96 box: 96 x 64, centred vertically.
    want = np.asarray(Image.fromarray(gradient()).resize((96, 64), Image.BILINEAR)).astype(int)
    got = raw[16:80]
    diff = np.abs(got - want)
    if diff.mean() > 4 or diff.max() > 24:
        failures.append("%s differs: mean %.2f max %d" % (os.path.basename(path), diff.mean(), diff.max()))
    for band in (raw[:16], raw[80:]):
        if (band != band[0, 0]).any():
            failures.append("%s: the box outside the picture is not one colour" % os.path.basename(path))


def check_settings(path, expected, failures):
    ini = configparser.ConfigParser()
    ini.optionxform = str
    ini.read(path, encoding="latin-1")
    section = ini["Import Dialog"] if ini.has_section("Import Dialog") else {}
    for key, value in expected.items():
        if section.get(key) != value:
            failures.append("%s: %s = %r, expected %r" % (os.path.basename(path), key, section.get(key), value))
    if not str(section.get("Folder", "")).lower().endswith("\\samples"):
        failures.append("%s: Folder = %r" % (os.path.basename(path), section.get("Folder")))


def check(folder):
    failures = []
    for painted in ("preview.bgr", "libs_preview.bgr"):
        check_preview(os.path.join(folder, painted), failures)
    check_settings(os.path.join(folder, "accept.ini"),
                   {"Action": "3", "Preview": "1", "NoOptionsDialog": "1", "Choice": "2", "Details": "1"}, failures)
    check_settings(os.path.join(folder, "libs.ini"),
                   {"Action": "0", "Preview": "1", "NoOptionsDialog": "0", "Details": "1"}, failures)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(write(sys.argv[2]) if sys.argv[1] == "write" else check(sys.argv[2]))
