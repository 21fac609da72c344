#!/usr/bin/env python3
"""Makes the sample map overlays from the public-domain TopoJSON of the npm
packages world-atlas (Natural Earth countries) and us-atlas (Census states and
counties).

    (scripts/setup.sh installs the packages: npm install --prefix /var/cache/norva/npm
     world-atlas@2.0.2 us-atlas@3.0.1)
    atlas2zr.py text /var/cache/norva/npm/node_modules OUTDIR
    atlas2zr.py check-text /var/cache/norva/npm/node_modules DATADIR
    atlas2zr.py write|check /var/cache/norva/npm/node_modules OUTDIR   (overlays by dlwriter.py)

"text" writes World.zrm, USStates.zrm, USCounties.zrm, the feature texts that the
engine's tool zrmapbuild turns into the overlays (tools/mapdata/build_maps.sh runs
both; its comment and zrmapbuild.cpp describe the text), with the class files, the
style sheet, and each overlay's region class file and index files. "check-text"
compares those with DATADIR and the texts and overlays with the digests
build_maps.sh recorded in atlas.sha256.

Outputs (display-list data bases with an overlay header in structure 0):
    World.zr      countries, plate carree (projection 1)
    USStates.zr   states, Mercator (projection 2)
    USCounties.zr counties, Mercator (projection 2)
Each has two classification systems. System 1 (COUNTRY, STATE, COUNTY) has six
colour classes that give the outlines; system 2 (WREGION, SREGION, CREGION) gives
every feature a class of its own, numbered from 0 in the order of the keys, whose
area rendition is the feature's fill. The application colours one region by
updating that one class. Each overlay carries a rendition table (CTABLE) per system
and its colour list (COLORMAP), whose colours are the style sheet's.
    COUNTRY.ZRC, STATE.ZRC, COUNTY.ZRC
                  class files of the colour systems: they turn the outlines into
                  style references (borders), and the names into their map's
                  names' style reference, which the overlays zrmapbuild makes
                  carry themselves: each map's names show within its own range
                  of scales even where the class file is not found
    WREGION.ZRC, SREGION.ZRC, CREGION.ZRC
                  class files of the region systems: they turn each region's fill
                  into the style reference of its colour class
    ZrStyleSheet  the style sheet those references resolve in
    World.zrC, USStates.zrC, USCounties.zrC
                  the region class files the application reads: a first line whose
                  second character is the separator, then per region
                  "key;A m0 m0 R<fill rendition> 0 <class in system 2> <name>"
    World.DB1, ...  index 1 of the domain (dBASE): region name -> region key
    World.DB2, ...  index 2: region key -> region name, one record per region
Region keys are the sources' ids (ISO 3166 numeric, FIPS); a feature without an id
of its own, or whose id an earlier feature has, gets its name in capitals, letters
and digits only. Region names in index 1 are the features' names, for counties
followed by ", " and the state (an independent city that shares its county's name
has " city" after it).

Every feature is its own structure: BOUNDING_BOX, FEATURE (name, key), a BRANCH
that leaves a feature outside the window, a COMPARE of its region class word with
a BRANCH that leaves a region switched off, VREND of the region's fill, one FILL
per outer ring, VREND of the outline, one LINE per ring, (in the overlays zrmapbuild
makes) VREND of the name, a centred TEXT of the name at the label point, VEND, RET.
Coordinates are
stored relative to the overlay's centre and stretched by its unit scale;
structure 0 enters the features through a CALL_SCALED that undoes both.
"""
import heapq
import json
import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'engine', 'tests', 'fixtures'))
import dlwriter as dw  # noqa: E402
import dbfwriter  # noqa: E402

PLATE_CARREE, MERCATOR = 1, 2
CLASS_COLOURS = 6  # classes 0..5 colour the map so that neighbours mostly differ

# Overlay colour list: (index, red, green, blue). 9..14 are the class fills, 15 the
# outlines (the style sheet's colours 20..26), 16 the sea-blue that style sheets may
# use as background.
COLOURS = [(9, 0xE9, 0xDC, 0xB5), (10, 0xCF, 0xE2, 0xBC), (11, 0xEE, 0xC9, 0xBB),
           (12, 0xC4, 0xD6, 0xE8), (13, 0xE0, 0xCF, 0xE2), (14, 0xF3, 0xEA, 0xBD),
           (15, 0x55, 0x55, 0x55), (16, 0xAA, 0xD3, 0xDF)]


def fill_rendition(cls):
    """A region's own fill: colour 9 + class, no background, style 0."""
    return (9 + cls) | 0xFF00


# ---- TopoJSON ---------------------------------------------------------------------

def decode_arcs(topo):
    """Absolute (lon, lat) arcs from the quantized, delta-encoded arcs."""
    t = topo.get('transform')
    out = []
    for arc in topo['arcs']:
        pts, x, y = [], 0, 0
        for p in arc:
            if t:
                x += p[0]
                y += p[1]
                pts.append((x * t['scale'][0] + t['translate'][0], y * t['scale'][1] + t['translate'][1]))
            else:
                pts.append((p[0], p[1]))
        out.append(pts)
    return out


def ring(arcs, indices):
    pts = []
    for i in indices:
        a = arcs[i] if i >= 0 else list(reversed(arcs[~i]))
        pts.extend(a if not pts else a[1:])
    return pts


def polygons(arcs, geom):
    """List of polygons, each a list of rings (outer first)."""
    if geom.get('type') == 'Polygon':
        return [[ring(arcs, r) for r in geom['arcs']]]
    if geom.get('type') == 'MultiPolygon':
        return [[ring(arcs, r) for r in poly] for poly in geom['arcs']]
    return []


# ---- Projection and simplification -------------------------------------------------

def project(ptype, lon, lat, shift_east):
    if shift_east and lon > 0:
        lon -= 360.0
    if ptype == PLATE_CARREE:
        return lon * 0.005, lat * 0.005
    lat = max(-85.0, min(85.0, lat))
    return lon * 0.005, math.log(math.tan(math.radians(lat * 0.5 + 45))) * 0.2864788978927615


def unproject(ptype, x, y):
    if ptype == PLATE_CARREE:
        return x / 0.005, y / 0.005
    return x / 0.005, math.degrees(2 * math.atan(math.exp(y / 0.2864788978927615))) - 90.0


def ring_distance(x, y, r):
    """Distance from (x, y) to the ring's edges, negative outside (even-odd)."""
    inside, best = False, float('inf')
    for (ax, ay), (bx, by) in zip(r, r[1:] + r[:1]):
        if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
            inside = not inside
        dx, dy = bx - ax, by - ay
        t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2)
    return math.sqrt(best) * (1 if inside else -1)


def label_point(r):
    """The point of the ring farthest from its edges, to a hundredth of its smaller
    side: cells are split best-first while a cell could still hold a farther point.
    The centroid lies outside a bent ring (Michigan, Florida's keys), this never."""
    xs, ys = [p[0] for p in r], [p[1] for p in r]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    size = min(x1 - x0, y1 - y0)
    if size <= 0 or not planar_area(r):
        return (x0 + x1) / 2, (y0 + y1) / 2
    precision = size / 100
    h = size / 2
    queue, count = [], 0

    def push(x, y, half):
        nonlocal count
        d = ring_distance(x, y, r)
        heapq.heappush(queue, (-(d + half * math.sqrt(2)), count, d, x, y, half))
        count += 1

    x = x0
    while x < x1:
        y = y0
        while y < y1:
            push(x + h, y + h, h)
            y += size
        x += size
    area = planar_area(r)
    cx = sum((a[0] + b[0]) * (a[0] * b[1] - b[0] * a[1]) for a, b in zip(r, r[1:] + r[:1])) / (6 * area)
    cy = sum((a[1] + b[1]) * (a[0] * b[1] - b[0] * a[1]) for a, b in zip(r, r[1:] + r[:1])) / (6 * area)
    best = (ring_distance(cx, cy, r), cx, cy)
    while queue:
        bound, _, d, x, y, half = heapq.heappop(queue)
        if d > best[0]:
            best = (d, x, y)
        if -bound - best[0] <= precision:
            continue
        half /= 2
        for sx in (-1, 1):
            for sy in (-1, 1):
                push(x + sx * half, y + sy * half, half)
    return best[1], best[2]


def simplify(pts, tol):
    """Douglas-Peucker on a list of (x, y); keeps the ends."""
    return [p for p, k in zip(pts, simplify_keep(pts, tol)) if k]


def simplify_keep(pts, tol):
    """Which points Douglas-Peucker keeps."""
    if len(pts) < 3 or tol <= 0:
        return [True] * len(pts)
    keep = [False] * len(pts)
    keep[0] = keep[-1] = True
    stack = [(0, len(pts) - 1)]
    while stack:
        a, b = stack.pop()
        ax, ay = pts[a]
        bx, by = pts[b]
        dx, dy = bx - ax, by - ay
        d2 = dx * dx + dy * dy
        best, at = -1.0, -1
        for i in range(a + 1, b):
            px, py = pts[i]
            if d2 == 0:
                dist = (px - ax) ** 2 + (py - ay) ** 2
            else:
                dist = (dy * (px - ax) - dx * (py - ay)) ** 2 / d2
            if dist > best:
                best, at = dist, i
        if at >= 0 and best > tol * tol:
            keep[at] = True
            stack.append((a, at))
            stack.append((at, b))
    return keep


# ---- Overlay ---------------------------------------------------------------------

class Layer:
    def __init__(self, name, ptype, system, region_system, shift_east, tol):
        self.name, self.ptype, self.system, self.region_system = name, ptype, system, region_system
        self.shift_east, self.tol = shift_east, tol
        self.features = []  # (name, key, class, fills, lines): projected rings
        self.geo = []  # (name, key, class, fills, lines): the same rings' (lon, lat) points
        self.labels = {}  # key -> the region's name in thematic data
        self.points = {}  # key -> (lon, lat) where the feature's name is written
        self.regions = {}  # key -> class number in the region system, once finished

    def unique_key(self, key, name):
        """The source's id, or for a feature without one (or whose id an earlier
        feature took) its name in capitals, letters and digits only."""
        if key and key not in self.labels:
            return key
        named = re.sub('[^A-Z0-9]', '', name.upper())
        if not named or named in self.labels:
            raise ValueError('%s: no key for feature %r (id %r)' % (self.name, name, key))
        return named

    def finish(self):
        """Numbers the regions in the order of their keys."""
        self.regions = {k: n for n, k in enumerate(sorted(self.labels))}
        folded = {}
        for key, label in self.labels.items():
            if label.upper() in folded:
                raise ValueError('%s: %s and %s are both named %r' % (self.name, folded[label.upper()], key, label))
            folded[label.upper()] = key
        return self

    def add(self, name, key, cls, polys, label=None):
        """polys: lists of rings of (lon, lat), outer ring first. A feature that the
        simplification would shrink to a point or a stroke keeps more of its points,
        so that it still has an area to draw and to pick."""
        for tol in (self.tol, self.tol / 4, self.tol / 16, self.tol / 64, 0.0):
            fills, lines, gfills, glines = self.rings(polys, tol)
            if any(len(set(r)) >= 3 for r in fills + lines):
                break
        if fills or lines:
            key = self.unique_key(key, name)
            self.labels[key] = label if label is not None else name
            self.features.append((name, key, cls, fills, lines))
            self.geo.append((name, key, cls, gfills, glines))
            if fills:
                largest = max(fills, key=lambda r: abs(planar_area(r)))
                self.points[key] = unproject(self.ptype, *label_point(largest))

    def rings(self, polys, tol):
        fills, lines, gfills, glines = [], [], [], []
        for poly in polys:
            # A ring round the pole comes as a strip along the pole with the coast as
            # its hole: in the plane the coast is the outline to fill.
            degenerate = abs(planar_area(unwrap(poly[0]))) < 1e-6
            for k, r in enumerate(poly):
                if k == 0 or degenerate:
                    for piece in ([r] if self.shift_east else split_fill(r)):
                        p, g = self.prepare(piece, tol)
                        if len(p) >= 3:
                            fills.append(p)
                            gfills.append(g)
                for piece in ([r] if self.shift_east else split_line(r)):
                    p, g = self.prepare(piece, tol)
                    if len(p) >= 2:
                        lines.append(p)
                        glines.append(g)
        return fills, lines, gfills, glines

    def prepare(self, pts, tol):
        """Simplified projected ring and its points as (lon, lat), shifted west when
        the layer keeps east longitudes on the far side of the date line."""
        geo = [(lon - 360.0 if self.shift_east and lon > 0 else lon, lat) for lon, lat in pts]
        proj = [project(self.ptype, lon, lat, False) for lon, lat in geo]
        keep = simplify_keep(proj, tol)
        return ([p for p, k in zip(proj, keep) if k], [g for g, k in zip(geo, keep) if k])


def planar_area(r):
    return 0.5 * sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(r, r[1:] + r[:1]))


def unwrap(r):
    out = [r[0]]
    for lon, lat in r[1:]:
        prev = out[-1][0]
        while lon - prev > 180:
            lon -= 360
        while lon - prev < -180:
            lon += 360
        out.append((lon, lat))
    return out


def clip_x(r, limit, keep_below):
    """Sutherland-Hodgman against the vertical line x = limit."""
    out = []
    n = len(r)
    for i in range(n):
        a, b = r[i - 1], r[i]
        ina = a[0] <= limit if keep_below else a[0] >= limit
        inb = b[0] <= limit if keep_below else b[0] >= limit
        if ina != inb:
            t = (limit - a[0]) / (b[0] - a[0])
            out.append((limit, a[1] + t * (b[1] - a[1])))
        if inb:
            out.append(b)
    return out


def split_fill(r):
    """A ring that crosses the date line becomes its pieces on either side."""
    u = unwrap(r)
    lo, hi = min(p[0] for p in u), max(p[0] for p in u)
    if lo >= -180 and hi <= 180:
        return [r]
    pieces = []
    for shift in (-360, 0, 360):
        moved = [(lon + shift, lat) for lon, lat in u]
        piece = clip_x(clip_x(moved, 180.0, True), -180.0, False)
        if len(piece) >= 3:
            pieces.append(piece)
    return pieces


def split_line(r):
    """A line is cut where it jumps across the date line, and the made-up edge that
    closes a polar ring along the pole is left out."""
    pieces, cur = [], [r[0]]
    for a, b in zip(r, r[1:]):
        if abs(b[0] - a[0]) > 180 or (a[1] < -89.9 and b[1] < -89.9):
            if len(cur) >= 2:
                pieces.append(cur)
            cur = [b]
        else:
            cur.append(b)
    if len(cur) >= 2:
        pieces.append(cur)
    return pieces


def feature_structure(f, region, centre, unit):
    name, key, cls, fills, lines = f

    def q(p):
        return (max(-32767, min(32767, int(round((p[0] - centre[0]) * unit * 32768)))),
                max(-32767, min(32767, int(round((p[1] - centre[1]) * unit * 32768)))))

    rings = [[q(p) for p in r] for r in lines]
    outer = [[q(p) for p in r] for r in fills]
    xs = [x for r in rings for x, _ in r]
    ys = [y for r in rings for _, y in r]
    word, bit = divmod(region, 16)
    word += 1  # the region system's words follow the colour system's one
    ident_fill = dw.key(3, 2, region) & 0xFFFFFFFF
    ident_line = dw.key(1, 1, cls) & 0xFFFFFFFF
    data = name.encode('latin-1', 'replace') + b'\0' + key.encode('ascii') + b'\0'
    body = [dw.bbox(min(xs), max(xs), min(ys), max(ys)), dw.uda(1, data), dw.branch(0, 0x8081),
            dw.compare16(1, 1 << bit, word), dw.branch(0, 0x40), dw.uda_longword(7, ident_fill)]
    for r in outer:
        body.append(dw.fill(dedupe(r)))
    body.append(dw.uda_longword(7, ident_line))
    for r in rings:
        body.append(dw.line(dedupe(r)))
    body += [dw.uda(14, b''), dw.ret()]
    return b''.join(i.file for i in body)


def dedupe(r):
    out = [r[0]]
    for p in r[1:]:
        if p != out[-1]:
            out.append(p)
    if len(out) < 2:
        out.append(out[0])
    return out


def overlay_bytes(layer):
    xs = [x for f in layer.features for r in f[3] + f[4] for x, _ in r]
    ys = [y for f in layer.features for r in f[3] + f[4] for _, y in r]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    centre = ((x0 + x1) / 2, (y0 + y1) / 2)
    half = ((x1 - x0) / 2, (y1 - y0) / 2)
    unit = 0.9999 / max(1e-4, half[0], half[1])
    # Renditions: outlines colour 15 per colour class; every region its own fill.
    outlines = [(dw.key(1, 1, c), 15 | 0xFF00) for c in range(CLASS_COLOURS)]
    fills = [(dw.key(3, 2, layer.regions[f[1]]), fill_rendition(f[2])) for f in layer.features]
    tag = dw.tag(ptype=layer.ptype, centre=centre, half=half, unit=unit,
                 systems=((layer.system, 0, 1), (layer.region_system, 1, region_words(layer))),
                 series=b'', params=[0.0] * 16, producer=b'atlas2zr.py', version=b'norva 1.0')
    # Keys are the sources' own identifiers: picked keys need no overlay prefix.
    tag_file = bytearray(tag.file)
    struct.pack_into('>i', tag_file, 4 + 328, 0)
    tag = dw.Instr(bytes(tag_file), bytes(tag_file))
    head = [tag,
            dw.colormap(COLOURS), dw.ctable(1, outlines), dw.ctable(2, fills),
            dw.attr(1, 0, 0), dw.attr(3, 0, 2),  # outlines black, fills grey until renditions apply
            dw.call_scaled(1, 0, centre[0], centre[1], 1.0 / unit), dw.ret()]
    slots = [(b''.join(i.file for i in head), None)]
    calls = [dw.call(2 + k) for k in range(len(layer.features))] + [dw.ret()]
    slots.append((b''.join(i.file for i in calls), None))
    for f in layer.features:
        slots.append((feature_structure(f, layer.regions[f[1]], centre, unit), None))
    return dw.data_base(slots, slot_count=len(slots), reverse=False)


def region_words(layer):
    return max(1, (len(layer.regions) + 15) // 16)


def layer_text(layer):
    """The feature text zrmapbuild reads: header items (with the style class of the
    layer's names), then per feature its key,
    colour class, region class and name, its label point (inside its largest fill
    ring) and its fill and line rings as (lon, lat) points."""
    out = ['ZRMAP 1', 'PROJECTION %d' % layer.ptype, 'SYSTEM %s' % layer.system,
           'REGIONS %s' % layer.region_system, 'PRODUCER atlas2zr.py', 'NAMES %X' % NAMES[layer.system][0]]
    for name, key, cls, fills, lines in layer.geo:
        out.append('FEATURE %s\t%d\t%d\t%s' % (key, cls, layer.regions[key],
                                               name.replace('\t', ' ').replace('\n', ' ')))
        if key in layer.points:
            out.append('LABEL %r %r' % layer.points[key])
        for kind, rings in (('FILL', fills), ('LINE', lines)):
            for r in rings:
                out.append('%s %d' % (kind, len(r)))
                out.extend('%r %r' % p for p in r)
    out.append('END')
    return ('\n'.join(out) + '\n').encode('latin-1', 'replace')


# ---- Class files and style sheet -------------------------------------------------------

# Style classes the class files refer to: fills 0x100 + colour class, outlines 0x200,
# and each map's names a class of their own, so that each map names its features
# within a range of scales of its own.
STYLE_FILL, STYLE_OUTLINE = 0x100, 0x200
# System: (names' style class, miles per unit up to which the names show). The fitted
# US States map (about 14000 miles per unit at the main job's 1000 pixels of a 1280-pixel
# screen) names its states; the whole world (28000 and more, even across the whole
# screen) and the fitted counties map name nothing: there the names would pile up.
# Countries are named from a third of the world across, counties a few states across.
NAMES = {'STATE': (0x300, 20000), 'COUNTY': (0x301, 1000), 'COUNTRY': (0x302, 10000)}
# Style-sheet colour numbers: (number, red, green, blue); 20..25 the class fills, 26 the
# outlines.
STYLE_COLOURS = [(20, 0xE9, 0xDC, 0xB5), (21, 0xCF, 0xE2, 0xBC), (22, 0xEE, 0xC9, 0xBB),
                 (23, 0xC4, 0xD6, 0xE8), (24, 0xE0, 0xCF, 0xE2), (25, 0xF3, 0xEA, 0xBD),
                 (26, 0x55, 0x55, 0x55)]


def class_file(system):
    """A "V" class file: per colour class its outline and its features' names as
    style references (flag S) of the system's single class word. The fills are the
    regions' own."""
    lines = [',; 1V', ';%s classes: name;type lower upper flag rendition attribute bit attribute description'
             % system]
    for c in range(CLASS_COLOURS):
        lines.append('Colour %d outline;L m 0 m 0 S %x 0 %d 0 border' % (c, STYLE_OUTLINE, c))
        lines.append('Colour %d name;T m 0 m 0 S %x 0 %d 0 name' % (c, NAMES[system][0], c))
    return ('\r\n'.join(lines) + '\r\n').encode('ascii')


def region_style_file(layer):
    """The "V" class file of the region system: each region's fill as the style
    reference of its colour class. Without it a region fills with the raw colour of
    the overlay's own table, which names a palette entry of the device."""
    lines = [',; %dV' % region_words(layer),
             ';%s classes: key;type lower upper flag rendition attribute bit attribute description'
             % layer.region_system]
    for f in sorted(layer.features, key=lambda f: layer.regions[f[1]]):
        lines.append('%s;A m 0 m 0 S %x 0 %d 0 fill' % (f[1], STYLE_FILL + f[2], layer.regions[f[1]]))
    return ('\r\n'.join(lines) + '\r\n').encode('ascii')


REGION_LINE_LIMIT = 99  # the application reads class-file lines of up to 99 characters


def region_class_file(layer, overlay):
    """The application's class file of an overlay: the separator as the second
    character of the first line, then per region in the order of its class its key,
    the separator and "A m0 m0 R<fill rendition> 0 <class> <name>"."""
    by_key = {f[1]: f for f in layer.features}
    lines = ['R; %s %d %s' % (layer.region_system, len(layer.regions), overlay),
             ';key;kind lower upper rendition attribute class name']
    for key in sorted(layer.regions, key=layer.regions.get):
        name, _, cls, _, _ = by_key[key]
        line = '%s;A m0 m0 R%X 0 %d %s' % (key, fill_rendition(cls), layer.regions[key], name)
        if ';' in key or len(line.encode('cp1252')) > REGION_LINE_LIMIT:
            raise ValueError('%s: class line of %s cannot be read back' % (overlay, key))
        lines.append(line)
    return ('\r\n'.join(lines) + '\r\n').encode('cp1252')


def index_files(layer):
    """Index 1 (region name -> key, in the order of the names) and index 2 (key ->
    region name, in the order of the keys), one record per region."""
    keys = sorted(layer.regions)
    by_name = sorted(((layer.labels[k], k) for k in keys), key=lambda r: (r[0].upper(), r[0]))
    by_key = [(k, layer.labels[k]) for k in keys]
    w1, w2 = dbfwriter.widths(by_name), dbfwriter.widths(by_key)
    db1 = dbfwriter.table([('NAME', w1[0]), ('KEY', w1[1])], by_name)
    db2 = dbfwriter.table([('KEY', w2[0]), ('NAME', w2[1])], by_key)
    return db1, db2


def style_sheet():
    """Ranges with the class fills without outlines (every feature draws its rings as
    lines), the borders and the names, written flat at each feature's label point.
    The ranges break at every map's name limit; in a range beyond a map's limit its
    names have a priority of 0, which keeps them from being drawn."""
    out = ['; Sample maps: class fills and borders; each map\'s names flat at label points up close.']
    out.extend('RGB %d %02X %02X %02X' % c for c in STYLE_COLOURS)
    bounds = [0] + sorted({limit for _, limit in NAMES.values()}) + [1000000000]
    for low, high in zip(bounds, bounds[1:]):
        out.append('SCALE %d M per %d M per N' % (low, high))
        for c in range(CLASS_COLOURS):
            out.append('%X A AFG=%d AFS=0 STY=-1' % (STYLE_FILL + c, 20 + c))
        out.append('%X L FG=26 WID=1' % STYLE_OUTLINE)
        for cls, limit in sorted(NAMES.values()):
            out.append('%X T FG=26 BG=-1 OFF=0' % cls if high <= limit else '%X T PRI=0' % cls)
    return ('\r\n'.join(out) + '\r\n').encode('ascii')


# ---- Sources ------------------------------------------------------------------------

def world(modules):
    topo = json.load(open(os.path.join(modules, 'world-atlas', 'countries-50m.json')))
    arcs = decode_arcs(topo)
    layer = Layer('World', PLATE_CARREE, 'COUNTRY', 'WREGION', False, 0.0004)
    for g in topo['objects']['countries']['geometries']:
        ident = str(g.get('id', '') or '')
        name = g.get('properties', {}).get('name', '')
        cls = (int(ident) if ident.isdigit() else sum(map(ord, name))) % CLASS_COLOURS
        layer.add(name, ident, cls, polygons(arcs, g))
    return layer.finish()


def us(modules, kind):
    topo = json.load(open(os.path.join(modules, 'us-atlas', '%s-10m.json' % kind)))
    arcs = decode_arcs(topo)
    system, regions = ('STATE', 'SREGION') if kind == 'states' else ('COUNTY', 'CREGION')
    layer = Layer('US' + kind, MERCATOR, system, regions, True, 0.0002 if kind == 'states' else 0.0004)
    states = {}
    if kind == 'counties':
        st = json.load(open(os.path.join(modules, 'us-atlas', 'states-10m.json')))
        states = {str(g['id']): g['properties']['name'] for g in st['objects']['states']['geometries']}
    kept = []
    for g in topo['objects'][kind]['geometries']:
        ident = str(g.get('id', '') or '')
        # The fifty states and the District; the territories lie far out in the Pacific
        # and the Caribbean and would shrink the map to a corner.
        if not ident[:2].isdigit() or int(ident[:2]) > 56:
            continue
        kept.append((ident, g.get('properties', {}).get('name', ''), g))
    labels = county_labels(kept, states) if kind == 'counties' else {}
    for ident, name, g in kept:
        cls = (int(ident) if ident.isdigit() else 0) % CLASS_COLOURS
        layer.add(name, ident, cls, polygons(arcs, g), labels.get(ident))
    return layer.finish()


def county_labels(kept, states):
    """"County, State"; where a state has a county and an independent city of one
    name (the city's code is 500 or more), the city's name gets " city" as the
    census writes it."""
    count = {}
    for ident, name, _ in kept:
        count[(ident[:2], name)] = count.get((ident[:2], name), 0) + 1
    labels = {}
    for ident, name, _ in kept:
        if count[(ident[:2], name)] > 1 and ident[2:].isdigit() and int(ident[2:]) >= 500:
            name += ' city'
        labels[ident] = '%s, %s' % (name, states.get(ident[:2], ident[:2]))
    return labels


def build_text(modules, layers=None):
    """Feature texts for zrmapbuild plus the class files and the style sheet; the
    layers go to the list given."""
    out = {}
    for fname, layer in (('World', world(modules)), ('USStates', us(modules, 'states')),
                         ('USCounties', us(modules, 'counties'))):
        if layers is not None:
            layers.append(layer)
        out[fname + '.zrm'] = layer_text(layer)
        out[layer.system + '.ZRC'] = class_file(layer.system)
        add_region_files(out, fname + '.zr', layer)
    out['ZrStyleSheet'] = style_sheet()
    return out


def add_region_files(out, overlay, layer):
    """The region system's class file, and beside the overlay the application's
    region class file "<overlay>C" and the two index files, named by the overlay's
    name less its last two characters followed by DB1 and DB2."""
    out[layer.region_system + '.ZRC'] = region_style_file(layer)
    out[overlay + 'C'] = region_class_file(layer, overlay)
    out[overlay[:-2] + 'DB1'], out[overlay[:-2] + 'DB2'] = index_files(layer)


def build(modules):
    out = {}
    for fname, layer in (('World.zr', world(modules)), ('USStates.zr', us(modules, 'states')),
                         ('USCounties.zr', us(modules, 'counties'))):
        out[fname] = overlay_bytes(layer)
        out[layer.system + '.ZRC'] = class_file(layer.system)
        add_region_files(out, fname, layer)
    out['ZrStyleSheet'] = style_sheet()
    return out


DIGESTS = os.path.join(HERE, 'atlas.sha256')


def check_text(modules, data):
    """The class files and style sheet in data must be what is made now, and the
    feature texts and the overlays in data what build_maps.sh recorded."""
    import hashlib
    layers = []
    files = build_text(modules, layers)
    recorded = {}
    if os.path.exists(DIGESTS):
        for line in open(DIGESTS):
            digest, name = line.split()
            recorded[name] = digest
    bad = 0
    # A name belongs inside its feature, clear of the border it used to be written on.
    for layer in layers:
        for name, key, _, fills, _ in layer.features:
            if fills and key not in layer.points:
                print('atlas2zr: %s: %s has no label point' % (layer.name, name))
                bad = 1
                continue
            if not fills:
                continue
            x, y = project(layer.ptype, *layer.points[key], False)
            largest = max(fills, key=lambda r: abs(planar_area(r)))
            # (a county simplified to a stroke has no inside)
            if planar_area(largest) and ring_distance(x, y, largest) <= 0:
                print('atlas2zr: %s: the label point of %s lies outside its largest ring' % (layer.name, name))
                bad = 1
    for name, content in sorted(files.items()):
        if name.endswith('.zrm'):
            if recorded.get(name) != hashlib.sha256(content).hexdigest():
                print('atlas2zr: %s differs from the one data/ was built from' % name)
                bad = 1
            zr = os.path.join(data, name[:-4] + '.zr')
            got = hashlib.sha256(open(zr, 'rb').read()).hexdigest() if os.path.exists(zr) else None
            if got is None or recorded.get(name[:-4] + '.zr') != got:
                print('atlas2zr: %s is not what build_maps.sh made' % zr)
                bad = 1
        else:
            path = os.path.join(data, name)
            if not os.path.exists(path) or open(path, 'rb').read() != content:
                print('atlas2zr: %s differs from a fresh build' % path)
                bad = 1
    return bad


def main(argv):
    if len(argv) != 4 or argv[1] not in ('write', 'check', 'text', 'check-text'):
        print(__doc__)
        return 2
    if not os.path.isdir(os.path.join(argv[2], 'world-atlas')):
        print('atlas2zr: %s has no world-atlas (scripts/setup.sh installs the npm packages)' % argv[2])
        return 77
    if argv[1] == 'check-text':
        return check_text(argv[2], argv[3])
    if argv[1] == 'text':
        for name, data in sorted(build_text(argv[2]).items()):
            with open(os.path.join(argv[3], name), 'wb') as f:
                f.write(data)
        return 0
    files = build(argv[2])
    bad = 0
    for name, data in sorted(files.items()):
        path = os.path.join(argv[3], name)
        if argv[1] == 'write':
            with open(path, 'wb') as f:
                f.write(data)
        elif not os.path.exists(path) or open(path, 'rb').read() != data:
            print('atlas2zr: %s differs from a fresh build' % path)
            bad = 1
    return bad


if __name__ == '__main__':
    sys.exit(main(sys.argv))
