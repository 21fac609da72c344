"""Each plate picture of the printer driver against the display driver's picture of the
same CMYK drawing: where the display shows an ink colour, the plate shows black at that
ink's per cent of the plate's component (white for none)."""
import struct
import sys

import numpy as np


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise SystemExit(f"{path}: {bits} bits")
    stride = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, stride * abs(height), offset).reshape(abs(height), stride)
    pixels = rows[:, : width * 3].reshape(abs(height), width, 3)[:, :, ::-1]  # RGB
    return pixels[::-1] if height > 0 else pixels


def main(folder):
    inks, black = [], {}
    for line in open(f"{folder}/colours.txt"):
        word, *values = line.split()
        values = [int(v) for v in values]
        if word == "ink":
            inks.append((values[:4], tuple(values[4:])))
        else:
            black[values[0]] = tuple(values[1:])
    white = (255, 255, 255)
    shown = read_bmp(f"{folder}/display.bmp").astype(int)
    failures = 0
    for plate in range(4):
        picture = read_bmp(f"{folder}/plate{plate}.bmp").astype(int)
        expected = np.zeros_like(shown)
        expected[:] = white
        covered = np.zeros(shown.shape[:2], bool)
        for cmyk, rgb in inks:
            where = np.all(shown == rgb, axis=2)
            covered |= where
            expected[where] = black[cmyk[plate]] if cmyk[plate] else white
        untouched = np.all(shown == white, axis=2)
        if not np.all(covered | untouched):
            print(f"plate {plate}: display colours outside the drawing's inks")
            failures += 1
        wrong = np.any(picture != expected, axis=2)
        count = int(wrong.sum())
        print(f"plate {plate}: {count} pixels differ of {wrong.size}")
        if count:
            y, x = np.argwhere(wrong)[0]
            print(f"  first at ({x}, {y}): got {picture[y, x]}, want {expected[y, x]}")
            failures += 1
        if not np.any(np.all(picture != white, axis=2)):
            print(f"plate {plate}: nothing printed")
            failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1])
