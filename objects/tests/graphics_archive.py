#!/usr/bin/env python3
"""Archive forms of the graphic objects (frame, group, shape, the geometries and their
path), read and written from the byte layouts on top of the class library's archive
reader; the geometry port of geometry_ref.py recomputes the paths it can.

    graphics_archive.py write DIR   write DIR/good.arc (a frame of shapes and groups) and
                                    DIR/bad-*.arc, damaged copies the loader must refuse
    graphics_archive.py check DIR   decode DIR/frame.arc and DIR/empty.arc that the C++
                                    test stored, against DIR/frame.txt
    graphics_archive.py check-texts DIR
                                    decode DIR/frame.arc of wgraphictext_test: graphic
                                    texts on paths, their text objects and the style
                                    block the brackets write after the frame

Exit status 0 when everything matches, 1 with a message otherwise.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "classlib", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "fills", "tests"))
sys.path.insert(0, HERE)
import archive_reader  # noqa: E402
from archive_reader import ArchiveError, Obj, Reader, Writer  # noqa: E402
import fillarchive_check  # noqa: E402
import geometry_ref  # noqa: E402

failures = []


def expect(what, got, want):
    if got != want:
        failures.append("%s: got %r want %r" % (what, got, want))


# ---------------------------------------------------------------- reading

def read_graphic(r):
    return {"bounds": [r.i32() for _ in range(4)], "attributes": r.u32()}


def read_group_part(r):
    f = read_graphic(r)
    f["owns"] = r.u32()
    f["has_ref"] = r.u32()
    f["ref"] = [r.i32(), r.i32()]
    f["children"] = [r.obj() for _ in range(r.count())]
    return f


def read_frame(r):
    f = read_group_part(r)
    f["pair"] = [r.i32(), r.i32()]
    f["value"] = r.u32()
    return f


def read_shape(r):
    f = read_graphic(r)
    f["geometry"] = r.obj()
    f["fill"] = r.obj()
    f["outline"] = r.obj()
    f["ref"] = [r.i32(), r.i32()]
    return f


def read_path(r):
    n = r.i32()
    words = [r.u32(), r.u32()]
    bounds = [r.i32() for _ in range(4)]
    if n < 0:
        raise ArchiveError("path count %d" % n)
    pts = [(r.i32(), r.i32()) for _ in range(n)]
    nodes = list(r.take(n))
    return {"count": n, "words": words, "bounds": bounds, "points": pts, "nodes": nodes}


def read_polygon(r):
    f = {"bounds": [r.i32() for _ in range(4)]}
    f["rect"] = [r.i32() for _ in range(4)]
    f["transform"] = [r.f64() for _ in range(6)]
    return f


def read_rect(r):
    f = read_polygon(r)
    f["radius"], f["max_radius"] = r.i32(), r.i32()
    return f


def read_ellipse(r):
    f = read_polygon(r)
    f["start"], f["end"], f["pie"] = r.i32(), r.i32(), r.i32()
    return f


def read_star(r):
    f = read_polygon(r)
    f["template"] = read_path(r)
    f["points"] = r.i32()
    return f


def read_curve(r):
    return {"bounds": [r.i32() for _ in range(4)], "path": read_path(r)}


def read_text(r):
    f = read_shape(r)
    f["path_object"] = r.obj()
    return f


def read_geotext(r):
    return {"bounds": [r.i32() for _ in range(4)], "text": archive_reader.read_text_object(r)}


LAYOUTS = dict(fillarchive_check.LAYOUTS)
LAYOUTS.update({
    "WGraphicFrame": read_frame,
    "WGraphicGroup": read_group_part,
    "WGraphicShape": read_shape,
    "WGraphicText": read_text,
    "WGeoRect": read_rect,
    "WGeoEllipse": read_ellipse,
    "WGeoStar": read_star,
    "WGeoCurve": read_curve,
    "WGeoText": read_geotext,
})


# ---------------------------------------------------------------- writing

def write_graphic(w, f):
    for v in f["bounds"]:
        w.i32(v)
    w.u32(f.get("attributes", 0))


def write_group(w, o):
    f = o.fields
    write_graphic(w, f)
    w.u32(f.get("owns", 1))
    w.u32(f.get("has_ref", 0))
    w.i32(f.get("ref", [0, 0])[0])
    w.i32(f.get("ref", [0, 0])[1])
    w.count(f.get("count", len(f["children"])))
    for c in f["children"]:
        w.obj(c)


def write_frame(w, o):
    write_group(w, o)
    w.i32(o.fields["pair"][0])
    w.i32(o.fields["pair"][1])
    w.u32(o.fields["value"])


def write_shape(w, o):
    f = o.fields
    write_graphic(w, f)
    w.obj(f["geometry"])
    w.obj(None)
    w.obj(None)
    w.i32(f["ref"][0])
    w.i32(f["ref"][1])


def write_path(w, p):
    w.i32(p.get("count", len(p["points"])))
    w.u32(0)
    w.u32(0)
    for v in (0, 0, 0, 0):
        w.i32(v)
    for x, y in p["points"]:
        w.i32(x)
        w.i32(y)
    w.out += bytes(p["nodes"])


def write_polygon(w, f):
    for v in f["bounds"] + f["rect"]:
        w.i32(v)
    for v in f["transform"]:
        w.f64(v)


def write_rect(w, o):
    write_polygon(w, o.fields)
    w.i32(o.fields["radius"])
    w.i32(o.fields["max_radius"])


def write_ellipse(w, o):
    write_polygon(w, o.fields)
    for k in ("start", "end", "pie"):
        w.i32(o.fields[k])


def write_star(w, o):
    write_polygon(w, o.fields)
    write_path(w, o.fields["template"])
    w.i32(o.fields["points"])


def write_curve(w, o):
    for v in o.fields["bounds"]:
        w.i32(v)
    write_path(w, o.fields["path"])


WRITERS = {"WGraphicFrame": write_frame, "WGraphicGroup": write_group, "WGraphicShape": write_shape,
           "WGeoRect": write_rect, "WGeoEllipse": write_ellipse, "WGeoStar": write_star, "WGeoCurve": write_curve}

IDENTITY = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]
LOCAL = [0, 1000, 1000, 0]


def shape(geometry, bounds=(0, 10, 10, 0)):
    return Obj("WGraphicShape", 1, bounds=list(bounds), geometry=geometry, ref=[5, 5])


def rect_geometry(radius=0):
    return Obj("WGeoRect", 1, bounds=[0, 60, 100, 0], rect=[0, 60, 100, 0], transform=IDENTITY, radius=radius,
               max_radius=30)


def star_geometry(points=7, template=None):
    template = template or {"points": [(500, 1000), (700, 800), (800, 600)], "nodes": [0x04, 0x44, 0x44]}
    scale = [0.2, 0.0, 100.0, 0.0, 0.2, 100.0]
    return Obj("WGeoStar", 1, bounds=[0, 0, 0, 0], rect=LOCAL, transform=scale, template=template, points=points)


def curve_geometry(nodes=None, count=None):
    pts = [(0, 0), (0, 100), (100, 100), (100, 0), (0, 0), (200, 0), (220, 80), (280, 80), (300, 0)]
    nodes = nodes or [0x0C, 0x44, 0x44, 0x44, 0x48, 0x04, 0xD0, 0xD0, 0x94]
    path = {"points": pts, "nodes": nodes}
    if count is not None:
        path["count"] = count
    return Obj("WGeoCurve", 1, bounds=[0, 100, 300, 0], path=path)


def frame(children, **extra):
    f = dict(bounds=[0, 0, 0, 0], children=children, pair=[200, 200], value=0xFFFFFF)
    f.update(extra)
    return Obj("WGraphicFrame", 1, **f)


def group(children, **extra):
    f = dict(bounds=[0, 0, 0, 0], children=children)
    f.update(extra)
    return Obj("WGraphicGroup", 1, **f)


def archive(root):
    w = Writer(WRITERS)
    w.obj(root)
    return bytes(w.out)


def good_frame():
    ellipse = Obj("WGeoEllipse", 1, bounds=[0, 0, 0, 0], rect=LOCAL, transform=[0.3, 0.0, 10.0, 0.0, 0.2, 20.0],
                  start=30000000, end=200000000, pie=1)
    inner = group([shape(ellipse), shape(curve_geometry())])
    return frame([shape(rect_geometry(7)), inner, shape(star_geometry())])


def damaged():
    """Each a whole archive the loader must refuse."""
    out = {}
    out["star-0-points"] = frame([shape(star_geometry(0))])
    out["star-1-point"] = frame([shape(star_geometry(1))])
    out["star-257-points"] = frame([shape(star_geometry(257))])
    out["star-template-1-node"] = frame([shape(star_geometry(5, {"points": [(1, 1)], "nodes": [0x04]}))])
    out["path-count-huge"] = frame([shape(curve_geometry(count=0x7FFFFFF0))])
    out["path-count-negative"] = frame([shape(curve_geometry(count=-5))])
    out["path-lone-control"] = frame([shape(curve_geometry(nodes=[0x0C, 0x44, 0x44, 0x44, 0x48, 0x04, 0xD0, 0x44, 0x94]))])
    out["path-no-start"] = frame([shape(curve_geometry(nodes=[0x44] * 9))])
    out["path-open-close"] = frame([shape(curve_geometry(nodes=[0x0C, 0x44, 0x44, 0x44, 0x44, 0x04, 0xD0, 0xD0, 0x94]))])
    out["child-not-graphic"] = frame([rect_geometry()])
    out["geometry-not-geometry"] = frame([Obj("WGraphicShape", 1, bounds=[0, 1, 1, 0], geometry=group([]), ref=[0, 0])])
    g = group([])
    g.fields["children"] = [g]
    out["group-contains-itself"] = frame([g])
    outer = group([])
    middle = group([outer])
    outer.fields["children"] = [middle]
    out["groups-contain-each-other"] = frame([outer])
    f = frame([])
    f.fields["children"] = [f]
    out["frame-contains-itself"] = f
    out["children-beyond-the-end"] = frame([shape(rect_geometry())], count=70000)
    shared = rect_geometry()
    out["geometry-shared"] = frame([shape(shared), shape(shared)])
    out["null-child"] = frame([None])
    return {k: archive(v) for k, v in out.items()}


def write(directory):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "good.arc"), "wb") as f:
        f.write(archive(good_frame()))
    for name, data in damaged().items():
        with open(os.path.join(directory, "bad-%s.arc" % name), "wb") as f:
            f.write(data)
    return 0


# ---------------------------------------------------------------- checking


def map_document_frame():
    """The bytes the map document writes by hand for its empty root frame."""
    w = Writer({})
    w.u16(0x8000)
    w.u16(1)
    name = b"WGraphicFrame"
    w.u16(len(name))
    w.out += name
    for _ in range(4):
        w.i32(0)
    w.u32(0)
    w.u32(1)
    w.u32(0)
    w.i32(0)
    w.i32(0)
    w.u16(0)
    w.i32(200)
    w.i32(200)
    w.u32(0xFFFFFF)
    return bytes(w.out)


def walk(o, out):
    out.append(o)
    for c in o.fields.get("children", []):
        walk(c, out)


def rect_path(g):
    L, T, R, B = g["rect"]
    if g["radius"]:
        p = geometry_ref.round_rect(L, T, R, B, g["radius"])
    else:
        p = geometry_ref.Path()
        p.move(L, T)
        for x, y in ((R, T), (R, B), (L, B), (L, T)):
            p.line(x, y)
        p.close()
    p.transform(g["transform"])
    return p.pts, p.nodes


def check(directory):
    with open(os.path.join(directory, "empty.arc"), "rb") as f:
        expect("empty frame bytes", f.read(), map_document_frame())

    with open(os.path.join(directory, "frame.arc"), "rb") as f:
        data = f.read()
    r = Reader(data, LAYOUTS)
    root = r.obj()
    expect("bytes left", r.pos, len(data))
    expect("root", root.cls, "WGraphicFrame")
    schemas = dict(r.classes)
    for name in ("WGraphicFrame", "WGraphicGroup", "WGraphicShape", "WGeoRect", "WGeoEllipse", "WGeoStar",
                 "WGeoCurve", "WFillHandle", "WOutlineHandle"):
        expect("schema of " + name, schemas.get(name), 1)
    expect("frame pair", root.fields["pair"], [200, 200])
    expect("frame value", root.fields["value"], 0xFFFFFF)
    objects = []
    walk(root, objects)
    expect("object classes", [o.cls for o in objects],
           ["WGraphicFrame", "WGraphicShape", "WGraphicGroup", "WGraphicShape", "WGraphicGroup", "WGraphicShape",
            "WGraphicShape"])

    # What the C++ side built from each shape's geometry: name, bounds, then the path.
    expected = {}
    with open(os.path.join(directory, "frame.txt")) as f:
        for line in f:
            name, rest = line.split(":", 1)
            expected[name] = geometry_ref.parse_path(rest)
    shapes = [o for o in objects if o.cls == "WGraphicShape"]
    by_kind = {}
    for s in shapes:
        g = s.fields["geometry"]
        by_kind[g.cls] = (s, g)
        b = s.fields["bounds"]
        pts = expected[g.cls][0]
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        expect(g.cls + " shape bounds", b, [min(xs), max(ys), max(xs), min(ys)])
        expect(g.cls + " fill handle", s.fields["fill"] is not None and s.fields["fill"].cls, "WFillHandle")
        expect(g.cls + " outline handle", s.fields["outline"] is not None and s.fields["outline"].cls,
               "WOutlineHandle")
        expect(g.cls + " geometry bounds", g.fields["bounds"], b)
    s, g = by_kind["WGeoRect"]
    expect("rectangle radius", (g.fields["radius"], g.fields["max_radius"]), (12, 50))
    expect("rectangle path", rect_path(g.fields), expected["WGeoRect"])
    s, g = by_kind["WGeoStar"]
    expect("star points", g.fields["points"], 7)
    expect("star template nodes", g.fields["template"]["nodes"], [0x04, 0x44, 0x44])
    s, g = by_kind["WGeoEllipse"]
    expect("ellipse angles", (g.fields["start"], g.fields["end"], g.fields["pie"]), (45000000, 300000000, 1))
    s, g = by_kind["WGeoCurve"]
    path = g.fields["path"]
    expect("curve figures", sum(1 for n in path["nodes"] if n < 64), 2)
    expect("curve path", (path["points"], path["nodes"]), expected["WGeoCurve"])
    expect("curve path bounds", path["bounds"][0], min(p[0] for p in path["points"]))
    return 0


# The frame of texts on paths that wgraphictext_test stores inside the brackets, front
# to back: a free text, a text on that text, a text on a curve, and the curve.
TEXT_CHILDREN = ["Free", "On a text", "On the curve", None]
CURVE_POINTS = [(0, 0), (100000, 300000), (400000, 300000), (508000, 0)]
PLACEMENT = {5: 4, 7: 1}  # the stored placement header: baseline mode 4, alignment 1


def handles_of(texts, styles):
    """Every handle the texts and the style block name: (where, object)."""
    out = []
    for i, t in enumerate(texts):
        out += [("text %d shape fill" % i, t.fields["fill"]), ("text %d shape outline" % i, t.fields["outline"])]
        for k, p in enumerate(t.fields["geometry"].fields["text"]["paragraphs"]):
            for a, entry in enumerate(p["attrs"]):
                for kind in ("fill", "outline"):
                    if entry[kind] is not None:
                        out.append(("text %d paragraph %d entry %d %s" % (i, k, a, kind), entry[kind]))
    for s in styles["styles"]:
        for kind in ("fill", "outline", "bullet_fill", "bullet_outline"):
            if s[kind] is not None:
                out.append(("style %d %s" % (s["number"], kind), s[kind]))
    return out


def check_texts(directory):
    with open(os.path.join(directory, "frame.arc"), "rb") as f:
        data = f.read()
    r = Reader(data, LAYOUTS)
    root = r.obj()
    styles = archive_reader.read_text_styles(r)
    expect("bytes left after the style block", len(data) - r.pos, 0)
    expect("root", root.cls, "WGraphicFrame")
    schemas = dict(r.classes)
    for name in ("WGraphicFrame", "WGraphicText", "WGraphicShape", "WGeoText", "WGeoCurve"):
        expect("schema of " + name, schemas.get(name), 1)
    children = root.fields["children"]
    expect("children", [c.cls for c in children], ["WGraphicText"] * 3 + ["WGraphicShape"])
    if len(children) != 4:
        return
    texts, curve = children[:3], children[3]
    for i, t in enumerate(texts):
        g = t.fields["geometry"]
        expect("text %d geometry" % i, g.cls, "WGeoText")
        expect("text %d characters" % i, archive_reader.text_of(g.fields["text"]), TEXT_CHILDREN[i])
        expect("text %d frame ids" % i, [fr["id"] for fr in g.fields["text"]["frames"]], [1])
        expect("text %d free text" % i, g.fields["text"]["free"], True)
    expect("curve points", curve.fields["geometry"].fields["path"]["points"], CURVE_POINTS)

    # The path objects are object references: the text on the curve stores the curve
    # (the frame's list meets it later as a back reference), the text on a text refers
    # back to the free text stored before it.
    free, on_text, on_curve = texts
    expect("free text follows nothing", free.fields["path_object"], None)
    expect("text on a text follows the free text", on_text.fields["path_object"] is free, True)
    expect("text on the curve follows the curve", on_curve.fields["path_object"] is curve, True)
    expect("curve stored after the geometry of the text that follows it",
           on_curve.fields["geometry"].offset < curve.offset, True)
    # Each object is stored once: the two path objects are named twice (stored, then
    # referred back to), every other object of the frame once.
    for o in r.objects:
        if o.cls in ("WRefCountFill", "WRefCountOutline"):
            continue  # shared values: one record, any number of handles
        want = 2 if o is free or o is curve else 1
        expect("%s at %d named" % (o.cls, o.offset), o.met, want)

    # On a path the engine keeps the placement header and one placement per character.
    for i, t in enumerate(texts):
        text = t.fields["geometry"].fields["text"]
        on_path = t is not free
        expect("text %d path block" % i, text["path"] is not None, on_path)
        if on_path and text["path"] is not None:
            for at, v in PLACEMENT.items():
                expect("text %d header word %d" % (i, at), text["path"][at], v)
        for k, p in enumerate(text["paragraphs"]):
            placed = p["placements"] is not None
            expect("text %d paragraph %d placements" % (i, k), placed, on_path)
    # The text on a text has one character with a fill of its own: an attribute entry
    # whose handle the engine wrote as an object reference, named by the second cell.
    for i, t in enumerate(texts):
        p = t.fields["geometry"].fields["text"]["paragraphs"][0]
        own = [k for k, entry in enumerate(p["attrs"]) if entry["fill"] is not None]
        expect("text %d entries with a fill" % i, len(own), 1 if t is on_text else 0)
        if t is on_text and own:
            expect("cells naming the entry", [k for k, c in enumerate(p["cells"]) if c["attr"] == own[0]], [1])
    m = free.fields["geometry"].fields["text"]["frames"][0]["matrix"]
    expect("free text placement", m, [1.0, 0.0, 300000.0, 0.0, 1.0, -300000.0])

    # The style block after the frame: the styles the texts use, their fonts by name,
    # and every handle read as an object of its own class.
    numbers = {s["number"] for s in styles["styles"]}
    for i, t in enumerate(texts):
        for p in t.fields["geometry"].fields["text"]["paragraphs"]:
            expect("text %d style %d stored" % (i, p["style"]), p["style"] in numbers, True)
    expect("fonts named", bool(styles["fonts"]) and all(f["name"] for f in styles["fonts"]), True)
    handles = handles_of(texts, styles)
    # A slot says whether its handle follows, never where the handle lay in memory.
    for s in styles["styles"]:
        for kind, value in sorted(s["slots"].items()):
            expect("style %d %s slot" % (s["number"], kind), value, 1 if s[kind] is not None else 0)
    for where, h in handles:
        want = "WOutlineHandle" if "outline" in where else "WFillHandle"
        expect(where, h.cls, want)
    expect("style handles", any(w.startswith("style") for w, _ in handles), True)
    # Shared values are stored once: no two records of a class hold the same value.
    for cls in ("WRefCountFill", "WRefCountOutline"):
        values = [repr(sorted(o.fields.items())) for o in r.objects if o.cls == cls]
        expect("distinct %s records" % cls, len(values), len(set(values)))
    print("%s: %d objects, %d styles, %d handles" % (directory, len(r.objects), len(styles["styles"]), len(handles)))


def main(argv):
    if len(argv) != 3 or argv[1] not in ("write", "check", "check-texts"):
        print(__doc__)
        return 2
    try:
        if argv[1] == "write":
            return write(argv[2])
        if argv[1] == "check-texts":
            check_texts(argv[2])
        else:
            check(argv[2])
    except ArchiveError as e:
        failures.append("archive error: %s" % e)
    for f in failures[:30]:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
