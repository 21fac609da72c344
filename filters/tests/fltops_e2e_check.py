#!/usr/bin/env python3
"""The RI files the import operation wrote, read from the form's description, against
Pillow's decoding of the BMP files they came from.

    fltops_e2e_check.py DIR   every NAME of DIR/manifest.txt: DIR/NAME.ri decodes to
                              the red, green, blue bytes of DIR/NAME.rgb

The form: a 14-byte lead ("RI", 32-bit total, two 16-bit zeros, 32-bit pixel offset from
the file's start), the 68-byte header (17 little-endian four-byte fields: type, version,
width, height, planes, bits per pixel, stride, size, ..., palette offset at 44, pixel
offset at 48, both from the header), a palette record (12 bytes, then blue-green-red
triples, its count at +2) or none for grey (type 5) and black and white (type 6, 1 is
white), the rows with their padding in the order the bitmap engine keeps them in memory
(bottom-up: the first row stored is the picture's bottom row).
"""
import os
import struct
import sys


def decode(data):
    if data[:2] != b"RI":
        raise ValueError("no RI lead")
    total, _, _, lead_offset = struct.unpack_from("<IHHI", data, 2)
    if total != len(data):
        raise ValueError(f"total {total} for {len(data)} bytes")
    h = struct.unpack_from("<17I", data, 14)
    kind, width, height, planes, depth, stride, size = h[0], h[2], h[3], h[4], h[5], h[6], h[7]
    palette_at, pixels_at = h[11], h[12]
    if planes != 1 or size != stride * height or lead_offset != 14 + pixels_at:
        raise ValueError(f"header {h}")
    palette = []
    if palette_at:
        count = struct.unpack_from("<H", data, 14 + palette_at + 2)[0]
        base = 14 + palette_at + 12
        palette = [tuple(data[base + 3 * i: base + 3 * i + 3]) for i in range(count)]
    elif kind == 5:
        palette = [(v, v, v) for v in range(256)]
    elif kind == 6:
        palette = [(0, 0, 0), (255, 255, 255)]
    rgb = bytearray()
    for y in reversed(range(height)):
        row = data[14 + pixels_at + stride * y:][:stride]
        for x in range(width):
            if depth == 24:
                b, g, r = row[3 * x: 3 * x + 3]
            else:
                per = 8 // depth
                index = row[x // per] >> (8 - depth * (x % per + 1)) & ((1 << depth) - 1)
                b, g, r = palette[index]
            rgb += bytes((r, g, b))
    return width, height, bytes(rgb)


def main(folder):
    with open(os.path.join(folder, "manifest.txt")) as f:
        entries = [line.split() for line in f if line.strip()]
    failures = 0
    for name, w, h in entries:
        with open(os.path.join(folder, name + ".rgb"), "rb") as f:
            want = f.read()
        try:
            with open(os.path.join(folder, name + ".ri"), "rb") as f:
                got = decode(f.read())
        except (OSError, ValueError, IndexError, struct.error) as e:
            print(f"{name}: {e}")
            failures += 1
            continue
        if got[:2] != (int(w), int(h)) or got[2] != want:
            bad = sum(a != b for a, b in zip(got[2], want))
            print(f"{name}: {got[:2]} with {bad} differing bytes")
            failures += 1
    print(f"{len(entries) - failures} passed, {failures} failed")
    return 1 if failures or not entries else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
