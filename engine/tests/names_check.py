#!/usr/bin/env python3
"""Checks the names that zrrefresh_test saw the display device write for the shipped
sample maps: where each was written must lie inside its region's outline in the
atlas the maps were made from (shapely), and the fitted US States map must name
every state of the atlas once.

    names_check.py ATLAS_MODULES FOLDER

FOLDER holds names_usstates.txt and names_world.txt: per name the region's key, the
longitude and latitude of the pixel it was written at, the size of that pixel in
degrees (longitude, latitude) and the name, separated by tabs."""
import os
import sys

from shapely.geometry import MultiPolygon, Point, Polygon
from shapely.ops import unary_union

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools', 'mapdata'))
import atlas2zr  # noqa: E402

# A written point may lie this many of its pixels outside the outline: the engine
# rounds it to a whole pixel, and the outline it was found in was simplified.
PIXELS_OFF = 1.5


def outlines(modules, path, objects, keep=lambda g: True):
    """Region name -> its outline (lon, lat) from a TopoJSON file of the atlas."""
    import json
    topo = json.load(open(os.path.join(modules, path)))
    arcs = atlas2zr.decode_arcs(topo)
    out = {}
    for g in topo['objects'][objects]['geometries']:
        if not keep(g):
            continue
        parts = []
        for poly in atlas2zr.polygons(arcs, g):
            shape = Polygon(poly[0], poly[1:]).buffer(0)
            if not shape.is_empty:
                parts.append(shape)
        if parts:
            out[g['properties']['name']] = unary_union(parts)
    return out


def read_names(path):
    rows = []
    for line in open(path, encoding='latin-1'):
        key, lon, lat, dlon, dlat, name = line.rstrip('\n').split('\t')
        rows.append((key, float(lon), float(lat), abs(float(dlon)), abs(float(dlat)), name))
    return rows


def check(rows, regions, what):
    """Failures of the rows against the outlines."""
    fails, inside = [], 0
    for key, lon, lat, dlon, dlat, name in rows:
        shape = regions.get(name)
        if shape is None:
            fails.append('%s: %s (%s) is no region of the atlas' % (what, name, key))
            continue
        # The maps keep the Aleutians west of the date line; the atlas east of it.
        off = min(shape.distance(Point(lon + turn, lat)) for turn in (-360.0, 0.0, 360.0))
        inside += off == 0.0
        if off > PIXELS_OFF * max(dlon, dlat):
            fails.append('%s: %s written at %.3f %.3f, %.3f degrees outside it' % (what, name, lon, lat, off))
    print('%s: %d names, %d strictly inside their regions' % (what, len(rows), inside))
    return fails


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    modules, folder = argv[1], argv[2]
    fails, checks = [], 0

    states = outlines(modules, 'us-atlas/states-10m.json', 'states',
                      lambda g: str(g.get('id', ''))[:2].isdigit() and int(str(g['id'])[:2]) <= 56)
    rows = read_names(os.path.join(folder, 'names_usstates.txt'))
    fails += check(rows, states, 'US States')
    written = sorted(r[5] for r in rows)
    missing = sorted(set(states) - set(written))
    twice = sorted({n for n in written if written.count(n) > 1})
    checks += 2
    if missing:
        fails.append('US States: no name for %s' % ', '.join(missing))
    if twice:
        fails.append('US States: written more than once: %s' % ', '.join(twice))
    checks += len(rows)

    countries = outlines(modules, 'world-atlas/countries-50m.json', 'countries')
    rows = read_names(os.path.join(folder, 'names_world.txt'))
    fails += check(rows, countries, 'World')
    checks += len(rows)

    for f in fails:
        print(f)
    print('%d passed, %d failed' % (checks - len(fails), len(fails)))
    return 1 if fails else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
