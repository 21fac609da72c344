#!/usr/bin/env python3
"""The annotation layer's part of a map archive, decoded from the byte layout with the
class library's archive reader and the graphic objects' layouts:

    annot_check.py check DIR   decode DIR/anchored.arc that annotdoc_test stored: a
                               32-bit anchor count, 36-byte records (32-bit id, four
                               doubles), then the frame as the archive's first object

    annot_check.py container DIR
                               decode the map that annotcontainer_test's container
                               saved in DIR/annot.stg (storage "Object1", native
                               stream "Contents"): the annotation part after the
                               document's other parts, with the rectangles the
                               container's user dragged (DIR/annot.log, "drawn=" in
                               the view's client pixels, "drawview.dpi="), and the
                               pictures the container played into DIB sections
                               (pres, draw_loaded, getdata_first, getdata_running)

    annot_check.py placed DIR   decode the map the main job's container saved in
                               DIR/map.stg (scripts/run.sh): every annotation lies
                               where the user drew it (DIR/map.log, "drawn="), after
                               the map was zoomed out and back

    annot_check.py shipped DIR  measure the pictures of annotshipped_test's run (DIR/shipped.log,
                               "drawn=" in the view's client pixels): the vector
                               pattern dialog's grid shows the installed patterns'
                               previews (vector_grid.bmp); the rectangle given the
                               first pattern shows its bricks, and the one given a
                               texture shows a texture, in the server's window
                               (draw_screen.bmp, at "drawview.origin"), in the
                               container's metafile played by Wine (getdata_first.bmp)
                               at the window's brick size, and on the printed page
                               (shipped.ps rendered by Ghostscript, compared with the
                               container's picture by scripts/compare_printed.py)

    annot_check.py anchors DIR  check DIR/anchors.txt that annotanchor_test wrote
                               against the formulas: the anchored rectangle keeps its
                               map coordinates within a pixel when the map is zoomed
                               by 2 (and doubles its size), the free one stays, then
                               follows the window by the truncating rescaling

The stored map holds three objects on the map area and one beside it, so the count is
3, the ids are 1, 2, 3 in table order, and while stored each anchored object's
attribute word holds its id. Exit status 0 when everything matches, 1 otherwise.
"""

import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "classlib", "tests"))
sys.path.insert(0, os.path.join(ROOT, "objects", "tests"))
from archive_reader import ArchiveError, Reader, read_records  # noqa: E402
import graphics_archive  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "app", "tests"))
import docarchive_check  # noqa: E402
import oleroundtrip_check  # noqa: E402


def decode(data):
    r = Reader(data, graphics_archive.LAYOUTS)
    count = r.u32()
    records = read_records(r, "i4d", count)
    frame = r.obj()
    return count, records, frame, len(data) - r.pos


def check(directory):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: got %r want %r" % (what, got, want))

    with open(os.path.join(directory, "anchored.arc"), "rb") as f:
        data = f.read()
    count, records, frame, left = decode(data)
    expect("anchor count", count, 3)
    expect("ids", [rec[0] for rec in records], [1, 2, 3])
    expect("bytes of the table", 4 + 36 * count, 112)
    expect("frame class", frame.cls if frame else None, "WGraphicFrame")
    expect("bytes after the frame", left, 0)
    children = frame.fields["children"] if frame else []
    expect("children", [c.cls for c in children], ["WGraphicShape"] * 4)
    # Front first: the last one added (anchored), the partly covering one, the one
    # beside the map, the first one.
    expect("stored words", [c.fields["attributes"] for c in children], [1, 2, 0, 3])
    for i, c in enumerate(children):
        expect("shape %d geometry" % i, c.fields["geometry"].cls, "WGeoRect")
    # A damaged table is refused before the frame is read.
    try:
        decode(data[:4 + 36 * 2])
        failures.append("a cut table was read")
    except ArchiveError:
        pass
    for line in failures:
        print(line)
    if not failures:
        print("%s: %d anchors, %d objects OK" % (directory, count, len(children)))
    return 1 if failures else 0


def annotation_extent(pixels, per_inch):
    """Annotation units across a client extent: pixels / LOGPIXELS in single
    precision, times 254000, plus 0.5, truncated, absolute value."""
    import numpy as np
    inches = np.float32(pixels) / np.float32(per_inch)
    return abs(int(inches * np.float32(254000.0) + np.float32(0.5)))


def device_to_units(px, extent_px, extent_units):
    """Wine's device-to-logical conversion of one coordinate, rounded to nearest."""
    v = px * extent_units / extent_px
    return int(math.floor(v + 0.5))


def rescale_free(b, n, o):
    """The free objects' rescaling: bounds b (left, top, right, bottom) from the old
    rectangle o to the new one n, all in annotation units with y upwards."""
    w, h = abs(b[2] - b[0]), abs(b[1] - b[3])
    wn, wo = n[2] - n[0], o[2] - o[0]
    hn, ho = n[1] - n[3], o[1] - o[3]
    left = int(b[0] * wn / wo)
    right = int(left + w * wn / wo)
    top = int(b[1] * hn / ho)
    bottom = int(top - h * hn / ho)
    return [left, top, right, bottom]


def check_anchors(directory):
    failures = []
    values = {}
    with open(os.path.join(directory, "anchors.txt")) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = [float(v) for v in value.split()]
    dpi_x, dpi_y = values["dpi"]
    before, after = values["anchored.pixels.before"], values["anchored.pixels.after"]
    map_before, map_after = values["anchored.map.before"], values["anchored.map.after"]
    if values["zoom"][0] != 2.0:
        failures.append("zoom %r, not 2" % values["zoom"])
    # The map is twice as large: so is the rectangle, within a pixel each way.
    for what, i, j in (("width", 0, 2), ("height", 1, 3)):
        got, want = after[j] - after[i], 2 * (before[j] - before[i])
        if abs(got - want) > 1:
            failures.append("anchored %s %r after zoom, want %r" % (what, got, want))
    # Its corners are where they were on the map, within one pixel of the zoomed map.
    per_pixel_x = abs(map_after[2] - map_after[0]) / max(1.0, after[2] - after[0])
    per_pixel_y = abs(map_after[3] - map_after[1]) / max(1.0, after[3] - after[1])
    for k in range(4):
        tolerance = (per_pixel_x if k % 2 == 0 else per_pixel_y) * 1.0001
        if abs(map_after[k] - map_before[k]) > tolerance:
            failures.append("map coordinate %d moved from %r to %r (a pixel is %r)"
                            % (k, map_before[k], map_after[k], tolerance))
    if values["free.units.zoomed"] != values["free.units.before"]:
        failures.append("the free rectangle moved with the map: %r" % values["free.units.zoomed"])
    # The window from 300 x 180 to its new size: both rectangles converted in the new
    # window's mapping, then the truncating formula.
    old_w, old_h, new_w, new_h = [int(v) for v in values["resize"]]
    ext_x, ext_y = annotation_extent(new_w, dpi_x), annotation_extent(new_h, dpi_y)
    n = [0, 0, device_to_units(new_w, new_w, ext_x), device_to_units(new_h, new_h, -ext_y)]
    o = [0, 0, device_to_units(old_w, new_w, ext_x), device_to_units(old_h, new_h, -ext_y)]
    want = rescale_free([int(v) for v in values["free.units.zoomed"]], n, o)
    got = [int(v) for v in values["free.units.resized"]]
    if got != want:
        failures.append("free rectangle after the resize %r, the formula gives %r" % (got, want))
    for line in failures:
        print(line)
    if not failures:
        print("%s: anchored kept its map place, free followed the window: OK" % directory)
    return 1 if failures else 0


def native_stream(path):
    """The native stream of storage "Object1": read with olefile when it is there,
    else with the compound-file reader of oleroundtrip_check.py."""
    try:
        import olefile
    except ImportError:
        olefile = None
    if olefile is not None:
        with olefile.OleFileIO(path) as ole:
            return ole.openstream(["Object1", "Contents"]).read()
    with open(path, "rb") as f:
        cfb = oleroundtrip_check.CompoundFile(f.read())
    storage = cfb.children(cfb.children(0)["Object1"])
    return cfb.read(storage["Contents"])


def container_log(path):
    entries = []
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            entries.append((key, value))
    return entries


def check_container(directory):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: got %r want %r" % (what, got, want))

    log = container_log(os.path.join(directory, "annot.log"))
    drawn = [tuple(int(v) for v in value.split()) for key, value in log if key == "drawn"]
    dpi = [int(value.split()[0]) for key, value in log if key == "drawview.dpi"]
    expect("rectangles dragged", len(drawn), 4)
    expect("the view's resolution logged", len(dpi), 1)
    data = native_stream(os.path.join(directory, "annot.stg"))
    r = Reader(data, graphics_archive.LAYOUTS)
    r.pos = docarchive_check.annotation_part_offset(data)
    count = r.u32()
    records = read_records(r, "i4d", count)
    expect("anchor count", count, 3)
    expect("ids", [rec[0] for rec in records], [1, 2, 3])
    expect("36-byte records", r.pos - 4 - docarchive_check.annotation_part_offset(data), 36 * count)
    frame = r.obj()
    expect("frame class", frame.cls if frame else None, "WGraphicFrame")
    children = frame.fields["children"] if frame else []
    expect("children", [c.cls for c in children], ["WGraphicShape"] * 4)
    expect("geometries", [c.fields["geometry"].cls for c in children], ["WGeoRect"] * 4)
    # Front first: the last one dragged (beside the map) is free; the three before it
    # were captured front to back, so the table numbers them from the front.
    expect("stored words", [c.fields["attributes"] for c in children], [0, 1, 2, 3])
    if len(drawn) == 4 and len(children) == 4 and dpi:
        # Each shape where the drag put it: client pixels / dpi * 254000, y downwards
        # negative, within a pixel.
        unit = 254000.0 / dpi[0]
        for child, (x0, y0, x1, y1) in zip(children, reversed(drawn)):
            left, top, right, bottom = child.fields["bounds"]
            got = (min(left, right), max(top, bottom), max(left, right), min(top, bottom))
            want = (x0 * unit, -y0 * unit, x1 * unit, -y1 * unit)
            # The outline of width 5 may widen the bounds by a few units.
            if any(abs(g - w) > unit + 10 for g, w in zip(got, want)):
                failures.append("shape bounds %r, dragged %r" % (got, want))
    if count == 3 and len(drawn) == 4 and sorted(rec[0] for rec in records) == [1, 2, 3]:
        # The map's working coordinates are an affine image of the view's pixels over
        # the world's drawing: the six corners of the records (the rectangles dragged
        # third, second and first) fit one such map within a pixel.
        import numpy as np
        screen = {1: drawn[2], 2: drawn[1], 3: drawn[0]}
        rows, targets = [], []
        for rec in records:
            l, t, r, b = screen[rec[0]]
            rows += [[l, t, 1], [r, b, 1]]
            targets += [rec[1:3], rec[3:5]]
        a, b = np.array(rows, float), np.array(targets, float)
        fit = np.linalg.lstsq(a, b, rcond=None)[0]
        per_pixel = max(np.abs(fit[:2]).sum(axis=0))
        worst = np.abs(a @ fit - b).max()
        if per_pixel <= 0 or worst > per_pixel:
            failures.append("the records do not follow the screen: off by %r map units, %r per pixel; "
                            "records %r" % (worst, per_pixel, records))
    failures += check_pictures(directory, drawn)
    for line in failures:
        print(line)
    if not failures:
        print("%s: %d anchors, %d objects in the container's file OK" % (directory, count, len(children)))
    return 1 if failures else 0


def layout_extent(path):
    """The layout's extent in the stored presentation: the first window extent its
    metafile sets other than the picture's own (0.01 mm) extent."""
    with open(path, "rb") as f:
        cfb = oleroundtrip_check.CompoundFile(f.read())
    storage = cfb.children(cfb.children(0)["Object1"])
    pres = oleroundtrip_check.presentation(cfb.read(storage["\x02OlePres000"]))
    records, n_objects = oleroundtrip_check.metafile_records(pres["data"])
    _, extents = oleroundtrip_check.painted_rectangles(records, n_objects)
    for w, h in extents:
        if (w, h) != (pres["cx"], pres["cy"]) and w > 0 and h > 0:
            return w, h
    return None


def check_pictures(directory, drawn):
    """The pictures the container played into DIB sections: the presentation stream
    of the saved file (pres), the cache of the loaded object (draw_loaded) and what
    the server drew before the save and after the reload (getdata_first,
    getdata_running). The presentation's units span the layout's extent, so a
    rectangle dragged at view pixel p lies at p * picture width / layout width: blue
    inside, red along its left and top edges, no blue just left of it; the one dragged
    beside the map is clipped away with the rest of the map area's outside."""
    from PIL import Image
    failures = []
    extent = layout_extent(os.path.join(directory, "annot.stg"))
    if extent is None:
        return ["no layout extent in the presentation"]
    blue, red = (0, 0, 255), (255, 0, 0)
    # The wizard's world carries the map-object fill: without it the map has no places
    # for the anchors.
    map_objects = (170, 255, 170)
    for name in ("pres", "draw_loaded", "getdata_first", "getdata_running"):
        image = Image.open(os.path.join(directory, name + ".bmp")).convert("RGB")
        w, h = image.size
        px = image.load()
        filled = sum(1 for c in image.getdata() if c == map_objects)
        if filled < w * h // 50:
            failures.append("%s: the world is not drawn (%d pixels of the map-object fill)" % (name, filled))

        def count(colour, x0, y0, x1, y1):
            return sum(1 for y in range(max(0, y0), min(h, y1)) for x in range(max(0, x0), min(w, x1))
                       if px[x, y] == colour)
        for k, (x0, y0, x1, y1) in enumerate(drawn):
            l, t = round(x0 * w / extent[0]), round(y0 * h / extent[1])
            r, b = round(x1 * w / extent[0]), round(y1 * h / extent[1])
            cx, cy = (l + r) // 2, (t + b) // 2
            where = "%s rectangle at %d,%d" % (name, l, t)
            if k == len(drawn) - 1:
                # The last one lies beside the map: annotations are clipped to the map
                # area in the container's picture as in the view, so none of it shows.
                if count(blue, l, t, r, b) != 0:
                    failures.append("%s: drawn beside the map area" % where)
                continue
            if px[cx, cy] != blue:
                failures.append("%s: %r inside, not blue" % (where, px[cx, cy]))
            inner = (r - l - 6) * (b - t - 6)
            if count(blue, l + 3, t + 3, r - 3, b - 3) < inner * 9 // 10:
                failures.append("%s: not blue inside" % where)
            if count(red, l - 2, cy - 5, l + 3, cy + 5) == 0:
                failures.append("%s: no red along the left edge" % where)
            if count(red, cx - 5, t - 2, cx + 5, t + 3) == 0:
                failures.append("%s: no red along the top edge" % where)
            if count(blue, l - 8, t, l - 3, b) != 0:
                failures.append("%s: blue left of it" % where)
    return failures


def check_placed(directory):
    failures = []
    log = container_log(os.path.join(directory, "map.log"))
    drawn = [tuple(int(v) for v in value.split()) for key, value in log if key == "drawn"]
    dpi = [int(value.split()[0]) for key, value in log if key == "drawview.dpi"]
    if not drawn or not dpi:
        print("no drawings or no resolution in the container's log")
        return 1
    data = native_stream(os.path.join(directory, "map.stg"))
    r = Reader(data, graphics_archive.LAYOUTS)
    r.pos = docarchive_check.annotation_part_offset(data)
    read_records(r, "i4d", r.u32())
    frame = r.obj()
    children = frame.fields["children"] if frame else []
    if len(children) != len(drawn):
        print("%d objects in the file, %d drawn" % (len(children), len(drawn)))
        return 1
    unit = 254000.0 / dpi[0]
    # Front first: the last one drawn is child 0.
    for child, (x0, y0, x1, y1) in zip(children, reversed(drawn)):
        left, top, right, bottom = child.fields["bounds"]
        got = [min(left, right) / unit, -max(top, bottom) / unit, max(left, right) / unit,
               -min(top, bottom) / unit]
        kind = child.fields["geometry"].cls if "geometry" in child.fields and child.fields["geometry"] else child.cls
        where = "%s drawn at %d,%d,%d,%d lies at %s" % (kind, x0, y0, x1, y1, ",".join("%.1f" % v for v in got))
        if kind in ("WGeoRect", "WGeoEllipse"):
            # The drag is the shape's box; its outline may widen it by a few units.
            if any(abs(g - w) > 1.1 for g, w in zip(got, (x0, y0, x1, y1))):
                failures.append(where)
        elif got[0] < x0 - 3 or got[1] < y0 - 3 or got[2] > x1 + 3 or got[3] > y1 + 3 or abs(got[0] - x0) > 3:
            # A star fills part of its drag, a text starts at its click: inside the
            # box, from its left.
            failures.append(where)
    for line in failures:
        print(line)
    if not failures:
        print("%s: %d annotations where they were drawn" % (directory, len(children)))
    return 1 if failures else 0


# The sample patterns' colours (dlls/filters/drawing/vpt_writer.py): bricks and mortar,
# the dots' green, the waves' blue.
BRICK, MORTAR, DOT, WAVE = (178, 34, 34), (230, 230, 220), (20, 140, 60), (30, 90, 200)


def near(pixel, colour, levels=24):
    return all(abs(a - b) <= levels for a, b in zip(pixel, colour))


def share(pixels, colour, levels=24):
    return sum(1 for p in pixels if near(p, colour, levels)) / max(1, len(pixels))


def inside(image, box, inset):
    l, t, r, b = box
    px = image.load()
    return [px[x, y] for y in range(t + inset, b - inset) for x in range(l + inset, r - inset)]


def brick_joints(image, box):
    """Changes between brick and mortar along the box's rows and along its columns, per
    100 pixels of a row or column on the average: how finely the pattern is laid."""
    l, t, r, b = box
    px = image.load()

    def changes(points):
        kinds = ["b" if near(px[x, y], BRICK) else "m" if near(px[x, y], MORTAR) else None for x, y in points]
        kinds = [k for k in kinds if k]
        return sum(1 for a, c in zip(kinds, kinds[1:]) if a != c)
    xs, ys = range(l + 3, r - 3), range(t + 3, b - 3)
    across = sum(changes([(x, y) for x in xs]) for y in ys) / max(1, len(ys))
    down = sum(changes([(x, y) for y in ys]) for x in xs) / max(1, len(xs))
    return 100.0 * across / max(1, len(xs)), 100.0 * down / max(1, len(ys))


def check_shipped(directory):
    from PIL import Image
    failures = []
    log = container_log(os.path.join(directory, "shipped.log"))
    value = dict(log)
    drawn = [tuple(int(v) for v in v.split()) for key, v in log if key == "drawn"]
    if len(drawn) != 2 or "drawview.origin" not in value or "drawview.client" not in value:
        print("no drawings, view origin or view size in the container's log")
        return 1
    vector_box, texture_box = drawn
    ox, oy = (int(v) for v in value["drawview.origin"].split())
    vw, vh = (int(v) for v in value["drawview.client"].split())

    # The grid the user chooses from shows each pattern's preview.
    grid = Image.open(os.path.join(directory, "vector_grid.bmp")).convert("RGB")
    cells = list(grid.getdata())
    for name, colour in (("BRICKS", BRICK), ("DOTS", DOT), ("WAVES", WAVE)):
        count = sum(1 for p in cells if near(p, colour, 8))
        if count < 20:
            failures.append("vector_grid: %s's preview is not shown (%d pixels of %r)" % (name, count, colour))

    def measure(name, image, vbox, tbox):
        """Bricks in the vector pattern's rectangle, a texture in the other's; the
        vector rectangle's joints per 100 pixels."""
        got = inside(image, vbox, 3)
        brick, mortar = share(got, BRICK), share(got, MORTAR)
        grey = share(got, (128, 128, 128), 4)
        if brick < 0.4 or mortar < 0.04 or grey > 0.05:
            failures.append("%s: the vector pattern's rectangle at %r holds %.0f %% brick, %.0f %% mortar, "
                            "%.0f %% flat grey" % (name, vbox, 100 * brick, 100 * mortar, 100 * grey))
        tex = inside(image, tbox, 3)
        colours = {}
        for p in tex:
            key = tuple(v // 32 for v in p)
            colours[key] = colours.get(key, 0) + 1
        main = sorted(colours.values(), reverse=True)
        flat = share(tex, (128, 128, 128), 4) + share(tex, (0, 0, 255), 4)
        if len(main) < 2 or main[1] < 0.05 * len(tex) or flat > 0.05:
            failures.append("%s: the texture's rectangle at %r shows no texture (colours %r, %.0f %% flat)"
                            % (name, tbox, main[:4], 100 * flat))
        return brick_joints(image, vbox)

    screen = Image.open(os.path.join(directory, "draw_screen.bmp")).convert("RGB")
    on_screen = lambda b: (b[0] + ox, b[1] + oy, b[2] + ox, b[3] + oy)
    joints = measure("the server's window", screen, on_screen(vector_box), on_screen(texture_box))

    # The container's metafile as Wine plays it: the layout's extent stretched over the
    # picture.
    picture = Image.open(os.path.join(directory, "getdata_first.bmp")).convert("RGB")
    w, h = picture.size
    extent = layout_extent(os.path.join(directory, "shipped.stg"))
    if extent is None:
        print("no layout extent in the presentation")
        return 1
    cw, ch = extent
    scaled = lambda b: (round(b[0] * w / cw), round(b[1] * h / ch), round(b[2] * w / cw), round(b[3] * h / ch))
    played = measure("the container's metafile", picture, scaled(vector_box), scaled(texture_box))
    # The tiles keep their size in the layout: the picture's joints per 100 of its pixels
    # are the window's times the layout's pixels per picture pixel.
    print("bricks' joints per 100 pixels: window %.1f, %.1f; container's picture %.1f, %.1f"
          % (joints + played))
    for axis, ratio in ((0, cw / w), (1, ch / h)):
        want = joints[axis] * ratio
        if want <= 0 or not 0.7 <= played[axis] / want <= 1.4:
            failures.append("the container's metafile lays the bricks %s at %.1f joints per 100 pixels, the "
                            "window's size gives %.1f" % ("across" if axis == 0 else "down", played[axis], want))

    # The printed page against the container's picture, each rectangle as an area.
    ps = os.path.join(directory, "shipped.ps")
    ppm = os.path.join(directory, "shipped.ppm")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100",
                             "-sOutputFile=" + ppm, ps], capture_output=True, text=True)
    if result.returncode != 0 or not os.path.exists(ppm):
        failures.append("shipped.ps: Ghostscript: %s" % (result.stdout + result.stderr))
    else:
        areas = []
        for name, (l, t, r, b) in (("vector", vector_box), ("texture", texture_box)):
            areas += ["--area", "%s:%d,%d,%d,%d" % (name, l * 1000 // cw, t * 1000 // ch, r * 1000 // cw,
                                                     b * 1000 // ch)]
        compare = os.path.join(ROOT, "scripts", "compare_printed.py")
        result = subprocess.run([sys.executable, compare, ppm, os.path.join(directory, "getdata_first.bmp"),
                                 "--dpi", "100"] + areas, capture_output=True, text=True)
        print(result.stdout.strip())
        if result.returncode != 0:
            failures.append("the printed page: %s" % (result.stdout + result.stderr).strip())
    for line in failures:
        print(line)
    if not failures:
        print("%s: the shipped patterns and texture in the grid, the window, the container's picture and on paper"
              % directory)
    return 1 if failures else 0


if __name__ == "__main__":
    modes = {"check": check, "container": check_container, "anchors": check_anchors, "placed": check_placed,
             "shipped": check_shipped}
    if len(sys.argv) != 3 or sys.argv[1] not in modes:
        print(__doc__)
        sys.exit(2)
    sys.exit(modes[sys.argv[1]](sys.argv[2]))
