"""Checks shaped_bands.txt (written by textlayout_test) with shapely: every band of
segments lies inside the outline, and its segments are the stretches where the band's
upper and lower edges both run inside the outline with its hole."""
import sys

from shapely.geometry import LineString, Polygon

failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 30:
        print(message)


def stretches(shape, y):
    cut = shape.intersection(LineString([(-10**7, y), (10**7, y)]))
    parts = getattr(cut, "geoms", [cut])
    return sorted((round(g.bounds[0]), round(g.bounds[2])) for g in parts if not g.is_empty and g.length > 0)


def main(path):
    subpaths, bands = [], []
    for line in open(path):
        v = line.split()
        if v[0] == "node":
            t, x, y = int(v[1]), int(v[2]), int(v[3])
            if t == 0:
                subpaths.append([])
            subpaths[-1].append((x, y))
        else:
            further, baseline, x0, x1, h, last = (int(a) for a in v[1:])
            if not further:
                bands.append((baseline, h, []))
            bands[-1][2].append((x0, x1))
    shape = Polygon(subpaths[0], subpaths[1:])
    previous = None
    for baseline, h, segs in bands:
        if previous is not None and baseline >= previous:
            fail("band at %d does not lie below the one before (%d)" % (baseline, previous))
        previous = baseline
        lower, upper = stretches(shape, baseline), stretches(shape, baseline + h - 5)
        want = []
        for a0, a1 in upper:
            for b0, b1 in lower:
                s, e = max(a0, b0), min(a1, b1)
                if s < e:
                    want.append((s, e))
        if segs != want[: len(segs)] or (len(segs) < len(want) and (baseline, h, segs) != bands[-1]):
            fail("band at %d: segments %s, shapely %s" % (baseline, segs, want))
    if not any(len(s) == 2 for _, _, s in bands):
        fail("no band crosses the hole")
    print("%d bands checked, %d differences" % (len(bands), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
