"""The county rings clipbench writes to its polygon file (`county KEY COUNT x y ...` lines),
for the benchmarks that draw the same counties with another renderer."""


def county_rings(path):
    """Every county ring of the file, in its order, as lists of (x, y)."""
    rings = []
    for line in open(path):
        t = line.split()
        if t[0] == "county":
            p = list(map(int, t[3:]))
            rings.append(list(zip(p[0::2], p[1::2])))
    return rings


def fitted(rings, margin, width, height):
    """The rings scaled by one factor into width x height, offset by the margin from the
    origin; y keeps the map's direction."""
    xs = [x for r in rings for x, _ in r]
    ys = [y for r in rings for _, y in r]
    s = min(width / (max(xs) - min(xs) + 1), height / (max(ys) - min(ys) + 1))
    return [[(margin + (x - min(xs)) * s, margin + (y - min(ys)) * s) for x, y in r] for r in rings]
