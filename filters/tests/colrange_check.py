"""Recomputes with numpy the colour range masks that colrange_test wrote, from the
images, palettes and ranges beside them, and compares them bit for bit."""
import struct
import sys

import numpy as np


def main(path):
    data = open(path, "rb").read()
    at = 0

    def take(n):
        nonlocal at
        chunk = data[at:at + n]
        at += n
        return chunk

    def i32():
        return struct.unpack("<i", take(4))[0]

    cases = 0
    while at < len(data):
        kind, bits, w, h, stride, setting, count, comps = (i32() for _ in range(8))
        ranges = []
        for _ in range(count):
            low = np.frombuffer(take(4), np.uint8).astype(int)
            high = np.frombuffer(take(4), np.uint8).astype(int)
            ranges.append((low, high))
        entries = i32()
        palette = np.frombuffer(take(3 * entries), np.uint8).reshape(-1, 3).astype(int)
        pixels = np.frombuffer(take(stride * h), np.uint8).reshape(h, stride)
        mstride = i32()
        mask = np.frombuffer(take(mstride * h), np.uint8).reshape(h, mstride)

        def inside(values, n):
            hit = np.zeros(values.shape[:-1], bool)
            for low, high in ranges:
                hit |= np.all((values >= low[:n]) & (values <= high[:n]), axis=-1)
            return hit

        if kind in (1, 3):
            values = pixels[:, :w * comps].reshape(h, w, comps).astype(int)
            match = inside(values, comps)
        elif kind == 5:
            match = inside(pixels[:, :w, None].astype(int), 1)
        else:
            table = inside(palette, 3)
            if bits == 8:
                index = pixels[:, :w]
            else:
                nibbles = np.stack([pixels >> 4, pixels & 15], axis=-1).reshape(h, -1)
                index = nibbles[:, :w]
            match = table[index]
        expected = match if setting else ~match
        got = np.unpackbits(mask, axis=1)[:, :w].astype(bool)
        assert np.array_equal(got, expected), (kind, bits, setting, np.argwhere(got != expected)[:5])
        cases += 1
    assert cases >= 10, cases
    print("masks agree: %d images" % cases)


if __name__ == "__main__":
    main(sys.argv[1])
