"""Checks the path text fits that textpath_test wrote.

textpath.txt: for each fit, a transcription of the placement rules (direction, anchor,
start position, arc positions, points and angles on the engine's flattened baseline path)
recomputes every character from the engine's advances; and each character's middle (its
origin moved by half its width along its angle) must lie at the baseline distance from
the original curves, flattened finely here and measured with shapely.

collisions.txt: the placed glyph outlines of a fit with collision avoidance; two
neighbouring characters (the one nearer the anchor being the neighbour) may cross only
where the engine gave up shifting the character."""
import math
import sys

from shapely.geometry import LineString, Point
from shapely.ops import unary_union

failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 40:
        print(message)


def away(v):
    return int(math.floor(v + 0.5)) if v > 0 else -int(math.floor(-v + 0.5))


def trunc_div2(v):
    return int(v / 2) if v >= 0 else -int(-v / 2)


def bezier(p0, p1, p2, p3, t):
    u = 1 - t
    return tuple(u**3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t**3 * d for a, b, c, d in zip(p0, p1, p2, p3))


def subpaths(nodes, steps):
    """Node path (type, x, y) flattened with `steps` pieces per Bezier segment."""
    out = []
    for i, (t, x, y) in enumerate(nodes):
        kind = t >> 6
        if kind == 0:
            out.append([(x, y)])
        elif kind == 3:
            continue
        elif kind == 2:
            c1, c2 = nodes[i - 2][1:], nodes[i - 1][1:]
            p0 = out[-1][-1]
            out[-1].extend(bezier(p0, c1, c2, (x, y), k / steps) for k in range(1, steps + 1))
        else:
            out[-1].append((x, y))
    return out


class Flat:
    """A flattened path as the engine wrote it: points, node types and cumulative lengths."""

    def __init__(self, values):
        self.types = values[0::4]
        self.pts = list(zip(values[1::4], values[2::4]))
        self.lengths = values[3::4]
        self.length = self.lengths[-1]

    def at(self, d):
        lengths, n = self.lengths, len(self.pts)
        lo, hi = 0, n - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if lengths[mid] > d:
                hi = mid
            else:
                lo = mid
        start = lo - 1
        for j in range(lo, n - 1):
            if self.types[j + 1] >> 6 != 0:
                start = j
                break
        if start < 0:
            return self.pts[lo], None
        a, b = self.pts[start], self.pts[start + 1]
        span = lengths[start + 1] - lengths[start]
        if span == 0:
            p = a
        else:
            f = (d - lengths[start]) / span
            p = (a[0] + int(f * (b[0] - a[0])), a[1] + int(f * (b[1] - a[1])))
        angle = int(math.degrees(math.atan2(b[1] - a[1], b[0] - a[0])))
        return p, angle

    def nearest(self, q):
        best, arc = None, 0
        for i in range(1, len(self.pts)):
            if self.types[i] >> 6 != 1:
                continue
            a, b = self.pts[i - 1], self.pts[i]
            dx, dy = b[0] - a[0], b[1] - a[1]
            span = dx * dx + dy * dy
            f = 0 if span == 0 else max(0.0, min(1.0, ((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / span))
            foot = (a[0] + f * dx, a[1] + f * dy)
            gap = math.hypot(q[0] - foot[0], q[1] - foot[1])
            if best is None or gap < best:
                best, arc = gap, self.lengths[i - 1] + math.hypot(foot[0] - a[0], foot[1] - a[1])
        return arc

    def side_point(self, side):
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        vertical = side in (1, 3)
        greatest = side in (1, 4)
        line = trunc_div2(min(xs) + max(xs)) if vertical else trunc_div2(min(ys) + max(ys))
        best = None
        for i in range(1, len(self.pts)):
            if self.types[i] >> 6 != 1:
                continue
            a, b = self.pts[i - 1], self.pts[i]
            pa, pb = (a[0], b[0]) if vertical else (a[1], b[1])
            qa, qb = (a[1], b[1]) if vertical else (a[0], b[0])
            if min(pa, pb) <= line <= max(pa, pb):
                q = qa if pa == pb else qa + (line - pa) / (pb - pa) * (qb - qa)
                if best is None or (q > best if greatest else q < best):
                    best = q
        return (line, best) if vertical else (best, line)


def check_fit(case):
    h, name = case["header"], case["name"]
    shape, base = Flat(case["shape"]), Flat(case["baseline"])
    chars = case["chars"]
    L = base.length
    closed = h["kind"] in (2, 3)
    d, offset_angle = (-1, 180) if h["side"] else (1, 0)
    if h["reverse"]:
        d, offset_angle = -d, (0 if h["side"] else 180)
    starts = [c["start"] for c in chars]
    smallest = min(starts)
    largest_i = max(range(len(chars)), key=lambda i: (starts[i], i))
    extent_end = starts[largest_i] + chars[largest_i]["width"]
    middle = trunc_div2(smallest + extent_end)
    if closed or h["alignment"] == 3:
        anchor = min(range(len(chars)), key=lambda i: (abs(starts[i] - middle), i))
    elif h["alignment"] == 2:
        anchor = len(chars) - 1
    else:
        anchor = 0
    tolerance = 6
    if h["fixed"]:
        S = away(h["fraction"] * L / 10000)
    else:
        l = 0
        if h["distance"]:
            p, _ = shape.at(min(abs(h["distance"]), shape.length))
            l = base.nearest(p)
            if h["distance"] < 0:
                l = -l
        if not closed:
            b = L if h["side"] else 0
            if h["alignment"] == 2:
                off = L - extent_end
            elif h["alignment"] == 3:
                off = trunc_div2(L) - middle
            else:
                off = -smallest
        else:
            side = h["alignment"] if 1 <= h["alignment"] <= 4 else 1
            b = base.nearest(shape.side_point(side))
            off = -middle
        S = b + (l + off) * d
        if abs(away(S * 10000 / L) - h["fraction"]) > 1:
            fail(f"{name}: start fraction {h['fraction']}, model {S * 10000 / L:.1f}")
        S = away(h["fraction"] * L / 10000)  # the engine's start, within half a ten-thousandth
        tolerance += L // 20000 + 2
    for i, c in enumerate(chars):
        if c["code"] == 13:
            continue
        w = c["width"]
        arc = S + d * (c["start"] + c["shift"] + w // 2)
        inside = True
        if closed:
            arc %= L
        elif arc < 0 or arc > L:
            arc, inside = (0 if arc < 0 else L), False
        if inside != bool(c["inside"]):
            fail(f"{name} char {i}: inside {c['inside']}, model {inside}")
        if abs(arc - c["arc"]) > tolerance:
            fail(f"{name} char {i}: arc {c['arc']}, model {arc}")
            continue
        p, angle = base.at(c["arc"])
        t = 0 if h["orientation"] == 1 else angle + offset_angle
        t %= 360
        if t > 180:
            t -= 360
        along = math.radians(offset_angle if h["orientation"] == 3 else t)
        x, y = away(p[0] - w / 2 * math.cos(along)), away(p[1] - w / 2 * math.sin(along))
        slack = 4 if t * 1000000 == c["angle"] else w / 2 * math.radians(1) + 4
        if abs(c["angle"] - t * 1000000) > 1000000 and not (abs(abs(c["angle"]) - 180000000) <= 1000000 and abs(abs(t) - 180) <= 1):
            fail(f"{name} char {i}: angle {c['angle']}, model {t}")
        if abs(x - c["x"]) > slack or abs(y - c["y"]) > slack:
            fail(f"{name} char {i}: origin ({c['x']}, {c['y']}), model ({x}, {y})")
    # Where the characters stand, against the original curves flattened finely here.
    curve = unary_union([LineString(s) for s in subpaths(case["path"], 400) if len(s) > 1])
    B = abs(h["baseline"])
    for i, c in enumerate(chars):
        if not c["inside"] or c["code"] == 13:
            continue
        t = math.radians(offset_angle if h["orientation"] == 3 else c["angle"] / 1e6)
        mid = Point(c["x"] + c["width"] / 2 * math.cos(t), c["y"] + c["width"] / 2 * math.sin(t))
        gap = curve.distance(mid)
        if abs(gap - B) > 400:
            fail(f"{name} char {i}: middle {gap:.0f} from the curve, baseline distance {B}")


def read_fits(path):
    cases = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "case":
            values = dict(zip(words[2::2], map(int, words[3::2])))
            cases.append({"name": words[1], "header": values, "chars": []})
        elif words[0] == "path":
            v = list(map(int, words[1:]))
            cases[-1]["path"] = list(zip(v[0::3], v[1::3], v[2::3]))
        elif words[0] in ("shape", "baseline"):
            cases[-1][words[0]] = list(map(int, words[1:]))
        elif words[0] == "char":
            keys = ["code", "start", "width", "shift", "x", "y", "angle", "arc", "inside", "limited"]
            cases[-1]["chars"].append(dict(zip(keys, map(int, words[1:]))))
    return cases


def read_outlines(lines, tag):
    chars = []
    for words in lines:
        if words[0] != tag:
            continue
        v = list(map(int, words[6:]))
        nodes = list(zip(v[0::3], v[1::3], v[2::3]))
        outline = unary_union([LineString(s) for s in subpaths(nodes, 32) if len(s) > 1])
        chars.append({"shift": int(words[3]), "limited": int(words[5]), "outline": outline})
    return chars


def crossings(chars, anchor):
    """Characters that cross their neighbour on the anchor's side."""
    out = []
    for i in range(len(chars)):
        j = i + 1 if i < anchor else i - 1
        if i != anchor and chars[i]["outline"].intersects(chars[j]["outline"]):
            out.append(i)
    return out


def check_collisions(path):
    lines = [l.split() for l in open(path) if l.strip()]
    anchor = int(lines[0][1])
    chars, plain = read_outlines(lines, "char"), read_outlines(lines, "plain")
    if chars[anchor]["shift"] != 0:
        fail(f"collisions: the anchor {anchor} moved by {chars[anchor]['shift']}")
    # The fixed start comes back through ten-thousandths of the length: within 60 units.
    if chars[anchor]["outline"].hausdorff_distance(plain[anchor]["outline"]) > 60:
        fail("collisions: the anchor does not stand where it stands without avoidance")
    for i, c in enumerate(chars):
        if c["limited"] and c["shift"]:
            fail(f"collisions: char {i} gave up but stays shifted by {c['shift']}")
    for i in crossings(chars, anchor):
        if not chars[i]["limited"]:
            fail(f"collisions: char {i} crosses its neighbour (shift {chars[i]['shift']})")
    if not crossings(plain, anchor):
        fail("collisions: without avoidance no neighbours cross; the case shows nothing")


def main():
    cases = read_fits(sys.argv[1])
    if len(cases) < 8:
        fail(f"only {len(cases)} fits written")
    for case in cases:
        check_fit(case)
    check_collisions(sys.argv[2])
    print(f"{len(cases)} fits and one collision case checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
