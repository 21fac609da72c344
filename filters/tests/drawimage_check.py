"""Recomputes with numpy the palette indices that drawimage_test read back from its 8-, 4-
and 1-bit surfaces, from the ordered-dithering rules of the image drawing, and compares
them pixel for pixel (8-bit indices by the colours they stand for, as the grey ramp's
ends repeat cube entries)."""
import struct
import sys

import numpy as np


def bayer(n):
    m = np.zeros((1, 1), int)
    while m.shape[0] < n:
        m = np.block([[4 * m, 4 * m + 2], [4 * m + 3, 4 * m + 1]])
    return m


B = bayer(8)


def palette236():
    cube = [(r, g, b) for r in range(6) for g in range(6) for b in range(6)]
    rgb = [(51 * r, 51 * g, 51 * b) for r, g, b in cube] + [(n * 255 // 19,) * 3 for n in range(20)]
    return np.array(rgb)


P236 = palette236()


def expect8(rgb, xs, ys):
    r, g, b = (rgb[..., i].astype(int) for i in (2, 1, 0))
    t = B[ys % 8, xs % 8]

    def level(c):
        q = c // 51
        return np.minimum(q + (51 * t < 63 * (c % 51)), 5)

    out = 36 * level(r) + 6 * level(g) + level(b)
    grey = (r == g) & (g == b)
    v = r
    lv = v // 13
    lv = lv + ((lv != 19) & (t * 13 < (v % 13) * 63))
    gi = 216 + lv
    gi = np.where(v == 0, 0, np.where(v == 255, 215, gi))
    return np.where(grey, gi, out)


def expect4(rgb, xs, ys):
    r, g, b = (((rgb[..., i].astype(int) + 2) // 4) for i in (2, 1, 0))
    ch = np.stack([r, g, b])
    mx = ch.max(0)
    t = B[xs % 8, ys % 8]  # Bayer[x mod 8][y mod 8]
    share = np.where(mx > 32, 0, 2 * ch)
    # largest 64 when it exceeds 32; the others by their sum with the largest
    big = mx > 32
    other = np.where(ch + mx <= 64, 2 * ch, ch - mx + 64)
    share = np.where(big, np.where(ch == mx, 64, other), 2 * ch)
    # ties for the largest: only one channel is the largest (red before green before blue)
    first = np.argmax(ch == mx, axis=0)
    for k in range(3):
        share[k] = np.where(big & (ch[k] == mx) & (first != k), other[k], share[k])
    inten = np.where(big, 2 * mx - 64, 0)
    bits = [(share[k] > t).astype(int) << k for k in range(3)]
    return bits[0] | bits[1] | bits[2] | ((inten > t).astype(int) << 3)


def expect1(pix, xs, ys, grey):
    if grey:
        bright = pix.astype(int)
        thr = B[ys % 8, xs % 8] * (256 // 63)
    else:
        bright = 6 * pix[..., 1].astype(int) + 3 * pix[..., 2].astype(int) + pix[..., 0].astype(int)
        thr = B[ys % 8, xs % 8] * (2560 // 63)
    return (bright > thr).astype(int)


def main(path):
    data = open(path, "rb").read()
    at = 0
    cases = 0
    while at < len(data):
        depth, mode, kind, w, h, ox, oy = struct.unpack_from("<7i", data, at)
        at += 28
        n = 3 if kind == 1 else 1
        pix = np.frombuffer(data, np.uint8, w * h * n, at).reshape(h, w, n) if n == 3 else \
            np.frombuffer(data, np.uint8, w * h, at).reshape(h, w)
        at += w * h * n
        got = np.frombuffer(data, np.uint8, w * h, at).reshape(h, w).astype(int)
        at += w * h
        ys, xs = np.mgrid[oy:oy + h, ox:ox + w]
        rgb = pix if n == 3 else np.repeat(pix[..., None], 3, axis=2)
        if depth == 8:
            want = expect8(rgb, xs, ys)
            bad = np.any(P236[want] != P236[got], axis=-1)
        elif depth == 4:
            want = expect4(rgb, xs, ys)
            bad = want != got
        else:
            want = expect1(pix, xs, ys, n == 1)
            bad = want != got
        if bad.any():
            y, x = np.argwhere(bad)[0]
            print(f"case {cases} (depth {depth}, type {kind}): {bad.sum()} pixels differ, first at {x},{y}: "
                  f"pixel {rgb[y, x]}, want {want[y, x]}, got {got[y, x]}")
            return 1
        cases += 1
    print(f"{cases} cases agree")
    return 0 if cases == 7 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
