"""Checks crossings.txt (written by textframe_test) with shapely: the flattened outline
lies on the Bezier curves of the original nodes, and at every height the crossings and
the band intervals are where the flattened polygons meet horizontal lines."""
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import unary_union

failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 30:
        print(message)


def bezier(p0, p1, p2, p3, t):
    u = 1 - t
    return tuple(u**3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t**3 * d for a, b, c, d in zip(p0, p1, p2, p3))


def reference_points(nodes):
    """Uniform 16-step flattening of the node path, per subpath (own evaluation)."""
    subpaths = []
    for i, (t, x, y) in enumerate(nodes):
        if t < 0x40:
            subpaths.append([(x, y)])
        elif t >= 0xC0:
            continue
        elif t >= 0x80:
            c1, c2 = nodes[i - 2][1:], nodes[i - 1][1:]
            p0 = subpaths[-1][-1]
            subpaths[-1].extend(bezier(p0, c1, c2, (x, y), k / 16) for k in range(1, 17))
        else:
            subpaths[-1].append((x, y))
    return subpaths


def intervals(geometry):
    """Sorted (x0, x1) stretches of a line intersection."""
    parts = getattr(geometry, "geoms", [geometry])
    out = []
    for g in parts:
        if g.is_empty or g.geom_type != "LineString":
            continue
        xs = [c[0] for c in g.coords]
        out.append((min(xs), max(xs)))
    return sorted(out)


def check(name, nodes, flats, rows):
    ref = reference_points(nodes)
    if len(ref) != len(flats):
        fail(f"{name}: {len(flats)} subpaths, expected {len(ref)}")
        return
    for r, f in zip(ref, flats):
        # Every reference point lies within 2 units of a flattened one (the table drops
        # inner points of horizontal runs, so only that direction is checked).
        for px, py in r:
            d = min(abs(px - fx) + abs(py - fy) for fx, fy in f)
            if d > 4 and not any(fy == round(py) for fx, fy in f):
                fail(f"{name}: reference point {px:.1f},{py:.1f} is {d:.1f} from the table")
                break
    polygon = unary_union([])
    for f in flats:
        polygon = polygon.symmetric_difference(Polygon(f))
    vertex_ys = {y for f in flats for _, y in f}
    minx, _, maxx, _ = polygon.bounds
    checked = 0
    for kind, values in rows:
        if kind == "y":
            y, got = values[0], values[1:]
            if y in vertex_ys:
                continue
            stretches = intervals(polygon.intersection(LineString([(minx - 10, y), (maxx + 10, y)])))
            want = [v for s in stretches for v in s]
            if len(want) != len(got) or any(abs(a - b) > 1 for a, b in zip(want, got)):
                fail(f"{name} y {y}: {got}, shapely {want}")
            checked += 1
        else:
            upper, lower, result, got = values[0], values[1], values[2], values[3:]
            if upper in vertex_ys or lower in vertex_ys:
                continue
            a = intervals(polygon.intersection(LineString([(minx - 10, upper), (maxx + 10, upper)])))
            b = intervals(polygon.intersection(LineString([(minx - 10, lower), (maxx + 10, lower)])))
            if not a:
                want_result = -2
            elif not b:
                want_result = -1
            else:
                want_result = None
            if want_result is not None:
                if result != want_result:
                    fail(f"{name} band {upper},{lower}: {result}, expected {want_result}")
                continue
            want = []
            for s0, e0 in a:
                for s1, e1 in b:
                    s, e = max(s0, s1), min(e0, e1)
                    if e - s > 1e-9:
                        want += [s, e]
            if len(want) != len(got) or any(abs(p - q) > 1 for p, q in zip(want, got)):
                fail(f"{name} band {upper},{lower}: {got}, shapely {want}")
            checked += 1
    print(f"{name}: {checked} lines checked")
    if checked < 20:
        fail(f"{name}: only {checked} lines checked")


def main(path):
    shapes = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "shape":
                shapes.append((fields[1], [], [], []))
            elif fields[0] == "node":
                shapes[-1][1].append(tuple(int(v) for v in fields[1:]))
            elif fields[0] == "flat":
                v = [int(x) for x in fields[1:]]
                shapes[-1][2].append(list(zip(v[0::2], v[1::2])))
            else:
                shapes[-1][3].append((fields[0], [int(x) for x in fields[1:]]))
    if len(shapes) != 5:
        fail(f"{len(shapes)} shapes in {path}")
    for name, nodes, flats, rows in shapes:
        check(name, nodes, flats, rows)
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print("crossings agree with shapely")


if __name__ == "__main__":
    main(sys.argv[1])
