#!/usr/bin/env python3
"""The rectangles the map view invalidates for the graticule, worked out from the
formulas on their own, for viewdata_test to compare with the view's update region.

Usage: viewgrid_reference.py DAVEVEV_RC OUTPUT

Each case is one line

    case NAME ROUTINE ARGS... | MAP_L MAP_T MAP_R MAP_B TICK LABEL_HEIGHT
         PARALLELS MERIDIANS FIRST_PAR PAR_INTERVAL FIRST_MER MER_INTERVAL POSITIONS...

followed by its rectangles ("rect L T R B") and "end". The hemisphere letters of the
labels are read from the resource script, as the program loads them.
"""
import math
import os
import re
import sys


def hemispheres(rc_path):
    with open(rc_path, encoding="latin-1") as f:
        text = f.read()
    out = {}
    for key in ("NORTH", "SOUTH", "EAST", "WEST"):
        m = re.search(r'IDS_TEXT_%s\s+"([^"]*)"' % key, text)
        out[key] = m.group(1)
    return out


def c_div(a, b):
    return int(a / b) if (a >= 0) == (b > 0) else -(abs(a) // abs(b))


def c_mod(a, b):
    return a - c_div(a, b) * b


def coordinate(minutes, longitude, hemi):
    text = str(abs(c_div(minutes, 60)))
    rest = abs(c_mod(minutes, 60))
    if rest:
        text += ".%02d" % rest
    if minutes == 0:
        return text
    if not longitude:
        return text + (hemi["NORTH"] if minutes > 0 else hemi["SOUTH"])
    if abs(minutes) != 10800:
        return text + (hemi["EAST"] if minutes > 0 else hemi["WEST"])
    return text


def labels(g, hemi):
    out = []
    for k in range(g["parallels"]):
        out.append(coordinate(g["first_par"] + k * g["par_interval"], False, hemi))
    for k in range(g["meridians"]):
        v = g["first_mer"] + k * g["mer_interval"]
        while v < -10800:
            v += 21600
        while v > 10800:
            v -= 21600
        out.append(coordinate(v, True, hemi))
    return out


def counts(g):
    positions = len(g["positions"])
    p = max(0, min(g["parallels"], positions))
    m = max(0, min(g["meridians"], positions - p))
    return p, m


def line(x1, y1, x2, y2):
    return [(min(x1, x2) - 1, min(y1, y2) - 1, max(x1, x2) + 1, max(y1, y2) + 1)]


def parallels(g):
    L, T, R, B = g["map"]
    p, _ = counts(g)
    out = []
    for y in g["positions"][:p]:
        out += line(L, y, R, y)
    return out


def meridians(g):
    L, T, R, B = g["map"]
    p, m = counts(g)
    out = []
    for x in g["positions"][p:p + m]:
        out += line(x, T, x, B)
    return out


def frame(b, rect):
    L, T, R, B = rect
    return [(L, T, L + b, B), (R - b, T, R, B), (L + b, T, R - b, T + b), (L + b, B - b, R - b, B)]


def grid_labels(g, hemi):
    L, T, R, B = g["map"]
    p, m = counts(g)
    cut = dict(g, parallels=p, meridians=m)
    n = max([len(s) for s in labels(cut, hemi)] + [0])
    h0 = g["label_height"]
    w = math.trunc(h0 * n * 1.25 * 0.7)
    h = math.trunc(h0 * 1.2)
    mg = g["tick"]
    out = []
    for y in g["positions"][:p]:
        out.append((L + 2 * mg, y - h, L + 2 * mg + w, y))
        out.append((R - 2 * mg - w, y - h, R - 2 * mg, y))
    half = c_div(w, 2)
    for x in g["positions"][p:p + m]:
        left = max(x - half, L)
        right = min(x + half, R)
        out.append((left, T + mg, right, T + mg + h))
        out.append((left, B - mg - h, right, B - mg))
    return out


def whole_grid(g, hemi):
    return parallels(g) + meridians(g) + frame(g["tick"] + 3, g["map"]) + grid_labels(g, hemi)


def grid(map_rect, tick, label_height, par, mer, first_par, par_int, first_mer, mer_int, positions):
    return {"map": map_rect, "tick": tick, "label_height": label_height, "parallels": par,
            "meridians": mer, "first_par": first_par, "par_interval": par_int,
            "first_mer": first_mer, "mer_interval": mer_int, "positions": positions}


def main():
    hemi = hemispheres(sys.argv[1])
    output = sys.argv[2]
    os.makedirs(os.path.dirname(output), exist_ok=True)

    map_rect = (0, 50, 300, 300)
    # Parallels 15.30S, 0.30N and 16.30N; meridians 175E, 180 and 175W, the first
    # near the left edge and the last near the right one.
    world = grid(map_rect, 4, 10.5, 3, 3, -930, 960, 10500, 300, [260, 170, 80, 12, 150, 292])
    # Whole degrees, and counts that claim more positions than there are.
    short = grid(map_rect, 5, 14.0, 4, 9, 0, 120, -600, 60, [280, 200, 120, 40, 150])
    empty = grid(map_rect, 3, 10.0, 0, 0, 0, 60, 0, 60, [])
    wide = grid((20, 60, 380, 290), 3, 8.0, 2, 2, 5400, 600, 0, 5400, [200, 100, 120, 250])

    cases = [
        ("line-down-left", ["line", 10, 20, 5, 40], world, line(10, 20, 5, 40)),
        ("line-point", ["line", 100, 100, 100, 100], world, line(100, 100, 100, 100)),
        ("parallels", ["parallels"], world, parallels(world)),
        ("meridians", ["meridians"], world, meridians(world)),
        ("parallels-cut", ["parallels"], short, parallels(short)),
        ("meridians-cut", ["meridians"], short, meridians(short)),
        ("frame", ["frame", 7], world, frame(7, map_rect)),
        ("labels", ["labels"], world, grid_labels(world, hemi)),
        ("labels-cut", ["labels"], short, grid_labels(short, hemi)),
        ("labels-wide", ["labels"], wide, grid_labels(wide, hemi)),
        ("labels-none", ["labels"], empty, grid_labels(empty, hemi)),
        ("all-off", ["alloff"], world, whole_grid(world, hemi)),
        ("all-on", ["allon"], short, whole_grid(short, hemi)),
    ]
    with open(output, "w") as f:
        for name, routine, g, rects in cases:
            head = [name] + [str(v) for v in routine] + ["|"]
            head += [str(v) for v in g["map"]]
            head += [str(g[k]) for k in ("tick", "label_height", "parallels", "meridians", "first_par",
                                          "par_interval", "first_mer", "mer_interval")]
            head += [str(v) for v in g["positions"]]
            f.write("case " + " ".join(head) + "\n")
            for r in rects:
                f.write("rect %d %d %d %d\n" % r)
            f.write("end\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
