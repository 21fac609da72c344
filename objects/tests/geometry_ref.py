#!/usr/bin/env python3
"""Recomputes what wgeometry_test wrote to its results.txt from the rules of the
transform, the path and the polygon geometries (a port in plain double arithmetic,
with numpy's matrix algebra as a second check of products and inverses).

    python3 geometry_ref.py check results.txt
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "graphics", "geometry", "tests", "fixtures"))
from mtx_ref import f64, rnd  # noqa: E402  the matrix port's decoding and rounding rules

RAD_PER_TENTH = 0.0017453292519943
failures = []


def close(what, got, want, rel=1e-12, absolute=1e-7):
    if not np.allclose(np.asarray(got, float), np.asarray(want, float), rtol=rel, atol=absolute, equal_nan=True):
        failures.append("%s: got %s want %s" % (what, list(got), list(want)))


def exact(what, got, want):
    if list(got) != list(want):
        failures.append("%s: got %s want %s" % (what, list(got), list(want)))


# ---- the transform (a, b, tx, c, d, ty) ----

def translate(t, dx, dy):
    a, b, tx, c, d, ty = t
    return [a, b, tx + dx, c, d, ty + dy]


def rotate(t, angle):
    if angle % 3600 == 0:
        return list(t)
    th = angle * RAD_PER_TENTH
    C, S = math.cos(th), math.sin(th)
    a, b, tx, c, d, ty = t
    return [C * a - S * c, C * b - S * d, C * tx - S * ty, S * a + C * c, S * b + C * d, S * tx + C * ty]


def rotate_about(t, angle, cx, cy):
    if angle % 3600 == 0:
        return list(t)
    return translate(rotate(translate(t, -cx, -cy), angle), cx, cy)


def scale_about(t, sx, sy, cx, cy):
    a, b, tx, c, d, ty = translate(t, -cx, -cy)
    if sx != 1.0:
        a, b, tx = a * sx, b * sx, tx * sx
    if sy != 1.0:
        c, d, ty = c * sy, d * sy, ty * sy
    return translate([a, b, tx, c, d, ty], cx, cy)


def skew(t, ax, ay, cx, cy):
    a, b, tx, c, d, ty = translate(t, -cx, -cy)
    t1, t2 = math.tan(ax * RAD_PER_TENTH), math.tan(ay * RAD_PER_TENTH)
    k = 1 - t1 * t2
    return translate([a - t1 * c, b - t1 * d, tx - t1 * ty, k * c + t2 * a, k * d + t2 * b, k * ty + t2 * tx], cx, cy)


def multiply(t, o):
    a, b, tx, c, d, ty = t
    oa, ob, otx, oc, od, oty = o
    return [oa * a + ob * c, oa * b + ob * d, oa * tx + ob * ty + otx,
            oc * a + od * c, oc * b + od * d, oc * tx + od * ty + oty]


def invert(t):
    a, b, tx, c, d, ty = t
    det = a * d - b * c
    if -0.00000001 < det < 0.00000001:
        return 0, [0.0] * 6
    return 1, [d / det, -b / det, (b * ty - d * tx) / det, -c / det, a / det, (c * tx - a * ty) / det]


def apply(t, pts):
    a, b, tx, c, d, ty = t
    return [(rnd(a * x + b * y + tx), rnd(c * x + d * y + ty)) for x, y in pts]


def mat(t):
    a, b, tx, c, d, ty = t
    return np.array([[a, b, tx], [c, d, ty], [0, 0, 1]], float)


def check_transform(line):
    parts = line.split("|")
    head = parts[0].split()[1:]
    base = [f64(x) for x in head[0:6]]
    angle, cx, cy = int(head[6]), int(head[7]), int(head[8])
    sx, sy = f64(head[9]), f64(head[10])
    ax, ay = int(head[11]), int(head[12])
    other = [f64(x) for x in head[13:19]]
    got = [[f64(x) for x in p.split()] for p in parts[1:6]]
    last = parts[6].split()
    ok, inv = int(last[0]), [f64(x) for x in last[1:]]
    close("rotate %d" % angle, got[0], rotate(base, angle))
    close("rotate about", got[1], rotate_about(base, angle, cx, cy))
    close("scale about", got[2], scale_about(base, sx, sy, cx, cy))
    close("skew", got[3], skew(base, ax, ay, cx, cy))
    close("multiply", got[4], multiply(base, other))
    close("multiply by numpy", mat(got[4]).ravel(), (mat(other) @ mat(base)).ravel(), rel=1e-9, absolute=1e-6)
    want_ok, want_inv = invert(base)
    exact("invert flag", [ok], [want_ok])
    close("invert", inv, want_inv, rel=1e-9, absolute=1e-9)
    if ok:
        close("invert by numpy", mat(inv).ravel(), np.linalg.inv(mat(base)).ravel(), rel=1e-7, absolute=1e-6)


def check_points(line):
    tok = line.split()[1:]
    t = [f64(x) for x in tok[0:6]]
    nums = [int(x) for x in tok[6:]]
    for i in range(0, len(nums), 4):
        x, y, gx, gy = nums[i:i + 4]
        exact("transform point (%d, %d)" % (x, y), [gx, gy], list(apply(t, [(x, y)])[0]))


# ---- paths ----

class Path:
    def __init__(self):
        self.pts, self.nodes, self.start = [], [], 0

    def move(self, x, y):
        self.start = len(self.pts)
        self.pts.append((x, y))
        self.nodes.append(0x04)

    def line(self, x, y):
        self.pts.append((x, y))
        self.nodes.append(0x44)

    def curve(self, c1, c2, e):
        self.pts += [c1, c2, e]
        self.nodes += [0xD0, 0xD0, 0x94]

    def close(self):
        self.nodes[-1] = (self.nodes[-1] | 0x08) & ~0x04
        self.nodes[self.start] |= 0x08

    def transform(self, t):
        self.pts = apply(t, self.pts)


def ctrunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def round_rect(L, T, R, B, r):
    d = r + ctrunc_div(9 * r, -20)
    p = Path()
    p.move(L + r, T)
    p.line(R - r, T)
    p.curve((R - d, T), (R, T - d), (R, T - r))
    p.line(R, B + r)
    p.curve((R, B + d), (R - d, B), (R - r, B))
    p.line(L + r, B)
    p.curve((L + d, B), (L, B + d), (L, B + r))
    p.line(L, T - r)
    p.curve((L, T - d), (L + d, T), (L + r, T))
    p.close()
    return p


def parse_path(text):
    nums = [int(x) for x in text.split()]
    n = nums[0]
    pts = [(nums[1 + 3 * i], nums[2 + 3 * i]) for i in range(n)]
    nodes = [nums[3 + 3 * i] for i in range(n)]
    return pts, nodes


def check_round_rect(line):
    head, path = line.split("|")
    r, L, T, R, B = [int(x) for x in head.split()[1:]]
    pts, nodes = parse_path(path)
    want = round_rect(L, T, R, B, r)
    exact("round rect %d nodes" % r, nodes, want.nodes)
    exact("round rect %d points" % r, pts, want.pts)
    exact("round rect node count", [len(nodes)], [17])


def angle_tenths(p, q):
    dx, dy = float(q[0] - p[0]), float(q[1] - p[1])
    if dx == 0 and dy == 0:
        return 0
    return int(math.atan2(dx, dy) * 572.9577951308232)


def length32(p, q):
    return np.float32(math.hypot(float(q[0] - p[0]), float(q[1] - p[1])))


def fit_between(path, A, B):
    P0, Pn = path.pts[0], path.pts[-1]
    lab, lp = length32(A, B), length32(P0, Pn)
    t = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]
    t = translate(t, -P0[0], -P0[1])
    t = rotate(t, angle_tenths(P0, Pn))
    factor = float(np.float32(lab / lp)) if lp != 0 else 1.0
    t = scale_about(t, 1.0, factor, 0, 0)
    t = rotate(t, -angle_tenths(A, B))
    t = translate(t, A[0], A[1])
    path.transform(t)


def vertex(i, step):
    if i == 0:
        return (500, 1000)
    t = rotate_about([1.0, 0.0, 0.0, 0.0, 1.0, 0.0], i * step, 500, 500)
    return apply(t, [(500, 1000)])[0]


def check_star(line):
    head, path = line.split("|")
    nums = [int(x) for x in head.split()[1:]]
    n, verts = nums[0], nums[1:]
    step = 3600 // n
    want = [vertex(i, step) for i in range(n)]
    exact("star %d vertices" % n, [tuple(verts[2 * i:2 * i + 2]) for i in range(n)], want)
    side = Path()
    side.move(0, 0)
    side.line(0, 500)
    side.line(0, 1000)
    fit_between(side, want[0], want[1 % n])
    side.pts[0], side.pts[-1] = want[0], want[1 % n]  # the template's ends lie on the vertices
    # A new star's middle node is its inner corner: 191 units from the centre, half a
    # step past vertex 0.
    side.pts[1] = apply(rotate_about([1.0, 0.0, 0.0, 0.0, 1.0, 0.0], step // 2, 500, 500), [(500, 691)])[0]
    out = Path()
    out.move(*want[0])
    for i in range(1, n):
        fit_between(side, want[i - 1], want[i])
        out.pts += side.pts[1:]
        out.nodes += side.nodes[1:]
    fit_between(side, want[n - 1], want[0])
    out.pts += side.pts[1:]
    out.nodes += side.nodes[1:]
    out.pts[-1] = want[0]
    out.close()
    pts, nodes = parse_path(path)
    exact("star %d nodes" % n, nodes, out.nodes)
    if len(pts) != len(out.pts) or max(max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(pts, out.pts)) > 1:
        failures.append("star %d points: got %s want %s" % (n, pts[:6], out.pts[:6]))
    # The stars' points lie on their vertices (even nodes), within the rounding of the
    # fitted sides.
    for i in range(0, len(pts) - 1, 2):
        v = want[(i // 2) % n]
        if abs(pts[i][0] - v[0]) > 1 or abs(pts[i][1] - v[1]) > 1:
            failures.append("star %d: node %d is not vertex %d" % (n, i, i // 2))
            break


def check_ellipse(line):
    head, tail = line.split("|")
    start, end, pie = [int(x) for x in head.split()[1:]]
    whole, h0x, h0y, h1x, h1y = [int(x) for x in tail.split()]
    e = (end + 360000000) % 360000000 if end + 360000000 >= 0 else -((-(end + 360000000)) % 360000000)
    s = (start + 360000000) % 360000000 if start + 360000000 >= 0 else -((-(start + 360000000)) % 360000000)
    exact("ellipse %d %d whole" % (start, end), [whole], [0 if abs(e - s) > 2000000 else 1])

    def handle(angle):
        a = angle * 1.7453292519943e-8
        return [rnd(math.cos(a) * 500) + 500, rnd(math.sin(a) * 500) + 500]

    exact("ellipse handle 0", [h0x, h0y], handle(start))
    exact("ellipse handle 1", [h1x, h1y], handle(end))


def check(path):
    counts = {}
    with open(path) as f:
        for line in f:
            kind = line.split(" ", 1)[0]
            counts[kind] = counts.get(kind, 0) + 1
            {"T": check_transform, "P": check_points, "RR": check_round_rect, "SV": check_star,
             "EL": check_ellipse}[kind](line.strip())
    for kind, least in (("T", 400), ("P", 400), ("RR", 7), ("SV", 11), ("EL", 300)):
        if counts.get(kind, 0) < least:
            failures.append("only %d %s lines" % (counts.get(kind, 0), kind))


def main(argv):
    if len(argv) != 3 or argv[1] != "check":
        print(__doc__)
        return 2
    check(argv[2])
    for f in failures[:30]:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
