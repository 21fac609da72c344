#!/usr/bin/env python3
"""A numpy port of the colour views' layout and point-colour mappings, checked against
the grids clrviews_test wrote.

    views_ref.py check FOLDER
"""
import sys
from pathlib import Path

import numpy as np


def tdiv(a, b):
    """Division truncating toward zero, as C does."""
    a, b = np.asarray(a, dtype=np.int64), np.asarray(b, dtype=np.int64)
    q = np.abs(a) // np.abs(b)
    return np.where((a < 0) ^ (b < 0), -q, q)


def layout(left, top, right, bottom):
    W, H = right - left + 1, bottom - top + 1
    r = min(tdiv(H - 10, 2), tdiv(W - 30, 2))
    d = tdiv(H, 2) - 10 if W > H else tdiv(W, 2) - 8
    R = tdiv(d, 2)
    sl, st, sr, sb = 2 * r + 12, 6, W - 5, H - 6
    if W - 2 * r - 17 > tdiv(2 * r, 7):
        sr = 2 * r + 12 + tdiv(2 * r, 7)
    c = tdiv(sr + 5, 2)
    g = dict(W=W, H=H, r=r, cx=r + 4, cy=tdiv(H, 2), d=d, tx=r + 12, ty=tdiv(H, 2), R=R,
             rx=r + 12 + tdiv(d, 2) + 5, ry=tdiv(H, 4) + 5, slider=(sl, st, sr, sb), ramp=(c - 40, 5, c + 40, H - 6))
    q = tdiv(H - 24, 2)
    s = tdiv(q, 2)
    g["O"], g["A"] = (r + 4, q + 12), [(r + 4, 12), (9, q + 12 + s), (2 * r - 1, q + 12 + s)]
    g["bottom"], g["ul"], g["ur"] = (r + 4, q + 12 + 2 * s), (9, s + 12), (2 * r - 1, s + 12)
    return {k: (int(v) if np.ndim(v) == 0 else v) for k, v in g.items()}


def slider_value(s, y):
    y = np.clip(y, s[1], s[3])
    return tdiv(255 * (s[3] - y), s[3] - s[1])


def hsb(g, x, y):
    dx, dy = x - g["rx"], y - g["ry"]
    d2 = dx * dx + dy * dy
    R = g["R"]
    inner = max(R - 8, 0)
    part = np.where(d2 > R * R, 1, np.where(d2 > inner * inner, 3, 0))
    hue = np.degrees(np.arctan2((g["ry"] - y).astype(float), (x - g["rx"]).astype(float)))
    hue = np.where(hue < 0, hue + 360, hue).astype(np.int64)
    hue = np.where(hue >= 360, hue - 360, hue)
    d2x = 2 * g["d"]
    l = np.clip(x - (g["tx"] - g["d"]), 0, d2x)
    m = np.clip((g["ty"] + g["d"]) - y, 0, d2x)
    m = np.minimum(m, d2x - l)
    s = np.where(d2x - l > 0, tdiv(255 * (d2x - l - m), np.maximum(d2x - l, 1)), 0)
    b = tdiv(255 * (d2x - l), d2x)
    return part, hue, s, b


def plane(g):
    return g["cx"] - g["r"], 5, g["cx"] + g["r"], g["H"] - 5


def lab_pick(g, x, y):
    pl = plane(g)
    x, y = np.clip(x, pl[0], pl[2]), np.clip(y, pl[1], pl[3])
    half = max(tdiv(g["H"] - 10, 2), 1)
    dx, dy = x - g["cx"], g["cy"] - y
    a = np.clip(tdiv(dx * np.where(dx >= 0, 127, 128), g["r"]), -128, 127)
    b = np.clip(tdiv(dy * np.where(dy >= 0, 127, 128), half), -128, 127)
    return a, b


def yiq_pick(g, x, y):
    pl = plane(g)
    x, y = np.clip(x, pl[0], pl[2]), np.clip(y, pl[1], pl[3])
    H = g["H"]
    return np.clip(tdiv((x - (g["cx"] - g["r"])) * 255, 2 * g["r"]), 0, 255), np.clip(tdiv(((H - 5) - y) * 255, H - 10), 0, 255)


def pixel_values(g, x, y):
    r, H = g["r"], g["H"]
    i = tdiv(255 * (x - (g["cx"] - r)), 2 * r)
    q = tdiv(255 * ((H - 5) - y), H - 10)
    return i - 128, q - 128, i, q


def hls_radius(g, L):
    r = g["r"]
    return tdiv(L * (r - 1), 127) + 1 if L <= 127 else tdiv((255 - L) * (r - 1), 127) + 1


def hls_pick(g, x, y, L):
    dx, dy = x - g["cx"], g["cy"] - y
    dist = np.sqrt(dx.astype(float) ** 2 + dy.astype(float) ** 2)
    rho = hls_radius(g, L)
    inside = dist <= rho
    hue = np.degrees(np.arctan2(dy.astype(float), dx.astype(float)))
    hue = np.where(hue < 0, hue + 360, hue).astype(np.int64)
    hue = np.where(hue >= 360, hue - 360, hue)
    sat = np.minimum((dist * 255 / rho).astype(np.int64), 255)
    return inside.astype(np.int64), np.where(inside, hue, -1), np.where(inside, sat, -1)


def in_polygon(poly, x, y):
    inside = np.zeros(x.shape, dtype=bool)
    n = len(poly)
    for i in range(n):
        xi, yi = poly[i]
        xj, yj = poly[i - 1]
        crosses = (yi > y) != (yj > y)
        with np.errstate(divide="ignore", invalid="ignore"):
            cx = xj + (xi - xj) * (y - yj) / np.where(yi - yj == 0, 1, yi - yj)
        inside ^= crosses & (x < cx)
    return inside


def along(o, end, x, y):
    dx, dy = end[0] - o[0], end[1] - o[1]
    if abs(dx) >= abs(dy):
        return np.clip(tdiv(255 * (x - o[0]), dx), 0, 255) if dx else np.zeros_like(x)
    return np.clip(tdiv(255 * (y - o[1]), dy), 0, 255)


def meet(o, onto, through, px, py):
    ondx, ondy, thdx, thdy = onto[0] - o[0], onto[1] - o[1], through[0] - o[0], through[1] - o[1]
    m1, m2 = int(tdiv(ondy * 10000, ondx)), int(tdiv(thdy * 10000, thdx))
    xs = tdiv(10000 * (py - o[1]) + m1 * o[0] - m2 * px, m1 - m2)
    return xs, o[1] + tdiv(m1 * (xs - o[0]), 10000)


def cube(g, x, y):
    O, (a1, a2, a3) = g["O"], g["A"]
    f1 = in_polygon([a1, O, a2, g["ul"]], x, y)
    f2 = in_polygon([a1, O, a3, g["ur"]], x, y) & ~f1
    f3 = in_polygon([O, a3, g["bottom"], a2], x, y) & ~f1 & ~f2
    face = np.where(f1, 1, np.where(f2, 2, np.where(f3, 3, 0)))
    c = [np.zeros_like(x) for _ in range(3)]
    for k, a in ((1, a2), (2, a3)):
        yy = y + tdiv((a[1] - O[1]) * (O[0] - x), a[0] - O[0])
        c0 = np.clip(tdiv(255 * (yy - O[1]), a1[1] - O[1]), 0, 255)
        ck = np.clip(tdiv(255 * (O[0] - x), O[0] - a[0]), 0, 255)
        sel = face == k
        c[0] = np.where(sel, c0, c[0])
        c[k] = np.where(sel, ck, c[k])
    mx, my = meet(O, a2, a3, x, y)
    c[1] = np.where(face == 3, along(O, a2, mx, my), c[1])
    mx, my = meet(O, a3, a2, x, y)
    c[2] = np.where(face == 3, along(O, a3, mx, my), c[2])
    return face, c


def check_file(path):
    lines = path.read_text().split("\n")
    rect = [int(v) for v in lines[0].split()[1:]]
    g = layout(*rect)
    geo = [int(v) for v in lines[1].split()[1:]]
    want = [g["W"], g["H"], g["r"], g["cx"], g["cy"], g["d"], g["tx"], g["ty"], g["R"], g["rx"], g["ry"], *g["slider"], *g["ramp"]]
    problems = []
    if geo != want:
        problems.append(f"geometry {geo} != {want}")
    pts = [int(v) for v in lines[2].split()[1:]]
    wantpts = [*g["O"], *g["A"][0], *g["A"][1], *g["A"][2], *g["bottom"], *g["ul"], *g["ur"]]
    if pts != wantpts:
        problems.append(f"cube points {pts} != {wantpts}")
    prow = [l.split() for l in lines if l.startswith("p ")]
    nums = np.array([[int(t) for t in row if t.lstrip("-").isdigit()] for row in prow], dtype=np.int64)
    x, y = nums[:, 0], nums[:, 1]
    part, hue, s, b = hsb(g, x, y)
    la, lb = lab_pick(g, x, y)
    yi, yq = yiq_pick(g, x, y)
    pa, pb, pi, pq = pixel_values(g, x, y)
    face, c = cube(g, x, y)
    cols = [part, hue, s, b, la, lb, yi, yq, pa, pb, pi, pq, face, c[0], c[1], c[2], slider_value(g["slider"], y)]
    for L in (0, 60, 127, 128, 200, 255):
        cols.extend(hls_pick(g, x, y, L))
    names = ["hsb part", "hsb hue", "hsb sat", "hsb bri", "lab a", "lab b", "yiq i", "yiq q", "lab px a", "lab px b",
             "yiq px i", "yiq px q", "cube face", "cube c1", "cube c2", "cube c3", "slider"] + \
            [f"hls {L} {k}" for L in (0, 60, 127, 128, 200, 255) for k in ("in", "hue", "sat")]
    expected = np.stack(cols, axis=1)
    got = nums[:, 2:]
    for k, name in enumerate(names):
        bad = np.nonzero(got[:, k] != expected[:, k])[0]
        # Hues can differ by one where atan2 lands exactly on a whole degree.
        if name.endswith("hue"):
            bad = bad[np.abs(got[bad, k] - expected[bad, k]) > 1]
        if bad.size:
            i = bad[0]
            problems.append(f"{name}: {bad.size} points differ, first at ({x[i]}, {y[i]}) {got[i, k]} != {expected[i, k]}")
    crow = np.array([[int(t) for t in l.split() if t.lstrip("-").isdigit()] for l in lines if l.startswith("c ")], dtype=np.int64)
    v, w = crow[:, 0], crow[:, 1]
    k = tdiv(w * 2 * g["d"], 255)
    tri = np.stack([g["tx"] + g["d"] - k, g["ty"] + tdiv(v * k, 255) + g["d"] - k], axis=1)
    r, H = g["r"], g["H"]
    labp = np.stack([tdiv(r * v * 2, 255) + g["cx"] - r, H - tdiv(w * (H - 10), 255) - 5], axis=1)
    yiqp = labp
    sl = g["slider"]
    sy = sl[3] + tdiv(v * (sl[1] - sl[3] - 1), 255)
    exp = np.concatenate([tri, labp, yiqp, sy[:, None]], axis=1)
    if not (crow[:, 2:] == exp).all():
        i = np.nonzero((crow[:, 2:] != exp).any(axis=1))[0][0]
        problems.append(f"colour to point differs at {crow[i, :2]}: {crow[i, 2:]} != {exp[i]}")
    return len(prow), problems


def main(folder):
    failures = 0
    for path in sorted(folder.glob("rect*.txt")):
        n, problems = check_file(path)
        print(f"{path.name}: {n} points, {len(problems)} problems")
        for p in problems:
            print("  " + p)
        failures += len(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[2])))
