#!/usr/bin/env python3
"""After viewprint_test: renders the PostScript job the view printed (viewprint.ps) with
Ghostscript and compares it, area by area, with the view's own drawing of the same
layout (viewprint_view.bmp) through scripts/compare_printed.py: the title (top eighth),
the legend (right quarter below it), the map (the rest) and the annotation's rectangle.
Then the job with the pattern-filled ellipse (viewprint_pattern.ps), fitted to the view's
size the same way: inside the ellipse both colours of its checker in about equal shares
and in squares of the tile's size, in the corners of its box neither (the fill keeps to
its path). Then the job with three dashed outlines (viewprint_dashes.ps, widths 0, 1 pt
and 4 pt), rendered at the printer's resolution: along each strip's top edge, red
dashes about as many and as long as the pattern makes, not one solid line, and as long
as the view's (viewprint_dashes_view.bmp) at the page's scale. Then the ellipse filled with a tile larger than itself
(viewprint_tile.ps): inside, the printed colours where the view has them; around its box,
neither colour. Last the same comparison for an ellipse with a full-colour picture tile
(viewprint_picture.ps), four colours, and for one with a tile too large to be made as one
bitmap (viewprint_bigtile.ps), drawn straight onto the page.
Last the graticule printed with lines every 30 degrees (gridprint.ps, and
gridprint_large.ps with 12-point labels): Ghostscript must finish each page; a second
run with glyphshow redefined reports where each glyph's ink lies, glyphs shown one after
another make a label; the labels must lie inside the map area, clear of each other and
of the title and legend areas, and name multiples of 30 degrees; and the preview's page
(gridprint_preview.bmp) must show label ink across the same lines, edge by edge, as the
paper does.

    viewprint_check.py <gs> <test work folder>
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import compare_printed  # noqa: E402
from compare_printed import median, runs_along  # noqa: E402

DPI = 100


def read_facts(path):
    """Lines of a name and whole numbers, as the test writes them."""
    facts = {}
    with open(path) as f:
        for line in f:
            key, *values = line.split()
            facts[key] = [int(v) for v in values]
    return facts


def render(gs, work, stem, dpi=DPI):
    """<stem>.ps rendered by Ghostscript into <stem>.ppm; its path."""
    page = os.path.join(work, stem + ".ppm")
    subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", f"-r{dpi}",
                    f"-sOutputFile={page}", os.path.join(work, stem + ".ps")], check=True)
    return page


def fitted_page(gs, work, stem, vw, vh):
    """The printed page of <stem>.ps fitted to the view's size, as a function of a pixel."""
    fitted = os.path.join(work, stem + "_fitted.ppm")
    sys.argv = ["compare_printed.py", render(gs, work, stem), os.path.join(work, stem + "_view.bmp"), "--view",
                str(vw), str(vh), "--dpi", str(DPI), "--fitted-out", fitted]
    compare_printed.main()
    w, _, pix = compare_printed.read_ppm(fitted)
    return lambda x, y: tuple(pix[(y * w + x) * 3:(y * w + x) * 3 + 3])


def main():
    gs, work = sys.argv[1], sys.argv[2]
    facts = read_facts(os.path.join(work, "viewprint.txt"))
    vw, vh = facts["view"]
    l, t, r, b = facts["annotation"]
    page = render(gs, work, "viewprint")
    annotation = f"{l * 1000 // vw},{t * 1000 // vh},{r * 1000 // vw},{b * 1000 // vh}"
    sys.argv = ["compare_printed.py", page, os.path.join(work, "viewprint_view.bmp"), "--view", str(vw), str(vh),
                "--dpi", str(DPI), "--area", "title:0,0,1000,125", "--area", "legend:750,125,1000,1000",
                "--area", "map:0,125,750,1000", "--area", "annotation:" + annotation,
                "--fitted-out", os.path.join(work, "viewprint_fitted.ppm")]
    result = compare_printed.main()
    failed = 1 if result else 0
    if check_pattern(gs, work):
        failed += 1
    if check_dashes(gs, work):
        failed += 1
    if check_large_tile(gs, work):
        failed += 1
    for stem, label in (("viewprint_picture", "picture"), ("viewprint_bigtile", "bigtile")):
        if check_picture(gs, work, stem, label):
            failed += 1
    for stem in ("gridprint", "gridprint_large"):
        if check_grid_labels(gs, work, stem):
            failed += 1
    print("summary: %d passed, %d failed, 0 skipped" % (8 - failed, failed))
    return 1 if failed else 0


BLUE, GREEN = (0, 0, 255), (0, 128, 0)


def near(pixel, colour, within=60):
    return all(abs(pixel[i] - colour[i]) <= within for i in range(3))


def check_pattern(gs, work):
    """1 when the printed pattern is wrong (or missing), else 0."""
    facts = read_facts(os.path.join(work, "viewprint_pattern.txt"))
    vw, vh = facts["view"]
    l, t, r, b = facts["ellipse"]
    square = facts["square"][0]
    at = fitted_page(gs, work, "viewprint_pattern", vw, vh)
    cx, cy, rx, ry = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2
    inside, corners = [], []
    for y in range(t, b):
        for x in range(l, r):
            d = ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2
            if d < 0.8:
                inside.append(at(x, y))
            elif d > 1.25:
                corners.append(at(x, y))
    blue = sum(1 for p in inside if near(p, BLUE)) / len(inside)
    green = sum(1 for p in inside if near(p, GREEN)) / len(inside)
    stray = sum(1 for p in corners if near(p, BLUE) or near(p, GREEN))
    # Runs of one colour along the ellipse's middle row: the squares' width.
    runs, run, last = [], 0, None
    for x in range(int(cx - rx * 0.8), int(cx + rx * 0.8)):
        kind = "b" if near(at(x, int(cy)), BLUE) else "g" if near(at(x, int(cy)), GREEN) else None
        if kind == last:
            run += 1
        else:
            if last is not None:
                runs.append(run)
            run, last = 1, kind
    inner = sorted(runs[1:-1]) or [0]
    median = inner[len(inner) // 2]
    ok = 0.3 <= blue <= 0.7 and 0.3 <= green <= 0.7 and stray == 0 and abs(median - square) <= square * 0.25
    print(f"pattern.blue={blue:.3f} pattern.green={green:.3f} pattern.corners={stray} "
          f"pattern.square={median}/{square} {'ok' if ok else 'WRONG'}")
    return 0 if ok else 1


RED = (255, 0, 0)


def check_dashes(gs, work):
    """1 when an edge of the dashed strips prints solid, without its dashes, or with dashes
    of another length than the view's at the page's scale, else 0."""
    facts = read_facts(os.path.join(work, "viewprint_dashes.txt"))
    dpi = facts["dpi"][0]
    ox, oy = facts["offset"]
    scale = facts["scale1000"][0] / 1000
    w, h, pix = compare_printed.read_ppm(render(gs, work, "viewprint_dashes", dpi))
    at = lambda x, y: tuple(pix[(y * w + x) * 3:(y * w + x) * 3 + 3])
    vw, _, vpix = compare_printed.read_bmp(os.path.join(work, "viewprint_dashes_view.bmp"))
    view = lambda x, y: tuple(vpix[(y * vw + x) * 3:(y * vw + x) * 3 + 3])
    wrong = 0
    for key in sorted(k for k in facts if k.startswith("edge")):
        left, top, right, dash, pen, vleft, vtop, vright = facts[key]
        band = pen // 2 + 2
        # Leave out the corners, where the side's dash may meet the edge's.
        xs = range(left + ox + 2 * dash, right + ox - 2 * dash)
        runs = runs_along(any(near(at(x, y), RED, 90) for y in range(top + oy - band, top + oy + band + 1))
                          for x in xs)
        vdash = max(1, round(dash / scale))
        vband = max(1, round(pen / scale)) // 2 + 1
        vruns = runs_along(any(near(view(x, y), RED, 90) for y in range(vtop - vband, vtop + vband + 1))
                           for x in range(vleft + 2 * vdash, vright - 2 * vdash))
        expected = len(xs) / (2 * dash)
        longest = max(runs) if runs else 0
        # The inner dashes (the first and last may be cut by the window) against the view's
        # at the page's scale: the same length within a fifth and two of the printer's pixels.
        printed, shown = median(runs[1:-1]), median(vruns[1:-1]) * scale
        same = abs(printed - shown) <= 0.2 * shown + 2
        ok = max(3, 0.4 * expected) <= len(runs) <= 1.4 * expected + 1 and longest <= 1.5 * dash + pen + 3 and same
        print(f"dashes.{key}: {len(runs)} dashes (about {expected:.0f} expected), the longest {longest} "
              f"pixels, the middle {printed} (dash {dash}; the view's {median(vruns[1:-1])} px x {scale:.2f} = "
              f"{shown:.1f}) {'ok' if ok else 'WRONG'}")
        wrong += 0 if ok else 1
    return 1 if wrong else 0


def compare_ellipse(gs, work, stem, colours, label):
    """1 when the printed ellipse of <stem> differs from the view's, else 0: inside, the
    printed pixels take the view's colour (of those given) at 90 % or more; around its
    box, none of them."""
    facts = read_facts(os.path.join(work, stem + ".txt"))
    vw, vh = facts["view"]
    l, t, r, b = facts["ellipse"]
    printed = fitted_page(gs, work, stem, vw, vh)
    vw2, _, vpix = compare_printed.read_bmp(os.path.join(work, stem + "_view.bmp"))
    view = lambda x, y: tuple(vpix[(y * vw2 + x) * 3:(y * vw2 + x) * 3 + 3])
    kind = lambda p: next((i for i, c in enumerate(colours) if near(p, c)), None)
    cx, cy, rx, ry = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2
    inside = same = around = 0
    for y in range(max(0, t - 30), min(vh, b + 30)):
        for x in range(max(0, l - 30), min(vw, r + 30)):
            d = ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2
            if d < 0.8:
                inside += 1
                same += kind(printed(x, y)) == kind(view(x, y)) and kind(view(x, y)) is not None
            elif d > 1.25 and kind(printed(x, y)) is not None:
                around += 1
    share = same / inside if inside else 0
    ok = share >= 0.9 and around == 0
    print(f"{label}.same={share:.3f} {label}.around={around} {'ok' if ok else 'WRONG'}")
    return 0 if ok else 1


def check_large_tile(gs, work):
    """1 when the printed ellipse with the large tile differs from the view's, else 0."""
    return compare_ellipse(gs, work, "viewprint_tile", (BLUE, GREEN), "tile")


MAGENTA, CYAN = (255, 0, 255), (0, 255, 255)


def check_picture(gs, work, stem, label):
    """1 when the ellipse with the full-colour tile of <stem> printed otherwise than the
    view shows it (or not at all), else 0."""
    return compare_ellipse(gs, work, stem, (BLUE, GREEN, MAGENTA, CYAN), label)


# glyphshow as the job calls it, reporting first where the glyph's ink lies: the current
# font copied with the glyph at code 65 gives its outline through charpath. One line a
# glyph: G name red green blue, the current point before and after (device pixels), the
# ink's box (device pixels) and whether the glyph has ink.
GLYPH_REPORT = r"""
/_g 24 dict def
/_enc 256 array def 0 1 255 { _enc exch /.notdef put } for
/_num 40 string def
/_glyphshow /glyphshow load def
/glyphshow {
  _g begin
  /name exch def
  currentpoint /cy exch def /cx exch def
  _enc 65 name put
  currentfont dup length dict begin
    { 1 index /FID ne { def } { pop pop } ifelse } forall
    /Encoding _enc def
    currentdict
  end
  /_InkFont exch definefont /ink exch def
  gsave ink setfont newpath cx cy moveto (A) false charpath flattenpath
    { pathbbox } stopped { 0 0 0 0 /inked 0 def } { /inked 1 def } ifelse
  grestore
  /ury exch def /urx exch def /lly exch def /llx exch def
  currentrgbcolor /b exch def /gr exch def /r exch def
  cx cy transform /sy exch def /sx exch def
  name _glyphshow
  currentpoint transform /ey exch def /ex exch def
  llx lly transform /y0 exch def /x0 exch def
  urx ury transform /y1 exch def /x1 exch def
  (G ) print name _num cvs print
  [r gr b sx sy ex ey x0 y0 x1 y1 inked] { ( ) print _num cvs print } forall
  (\n) print
  end
} def
"""

DIGITS = {"zero": "0", "one": "1", "two": "2", "three": "3", "four": "4", "five": "5", "six": "6", "seven": "7",
          "eight": "8", "nine": "9", "period": "."}


def shown_labels(gs, work, stem, dpi, colour):
    """The labels of <stem>.ps in the colour: (text, box in device pixels), a box being
    left, top, right, bottom around its glyphs' ink."""
    prolog = os.path.join(work, "glyphreport.ps")
    with open(prolog, "w") as f:
        f.write(GLYPH_REPORT)
    out = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                          "-sDEVICE=nullpage", f"-r{dpi}", prolog, os.path.join(work, stem + ".ps")],
                         capture_output=True, text=True)
    labels, last = [], None
    for line in out.stdout.splitlines():
        if not line.startswith("G "):
            continue
        name, *numbers = line.split()[1:]
        r, g, b, sx, sy, ex, ey, x0, y0, x1, y1, inked = (float(v) for v in numbers)
        if not near((round(r * 255), round(g * 255), round(b * 255)), colour, 4):
            last = None
            continue
        text = DIGITS.get(name, name if len(name) == 1 else "?")
        box = (min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)) if inked else None
        if last is not None and abs(sx - last[0]) < 0.5 and abs(sy - last[1]) < 0.5:
            label = labels[-1]
            label[0] += text
        else:
            label = [text, None]
            labels.append(label)
        if box:
            old = label[1]
            label[1] = box if old is None else (min(old[0], box[0]), min(old[1], box[1]), max(old[2], box[2]),
                                                max(old[3], box[3]))
        label.append(box)
        last = (ex, ey)
    return out.returncode, [(l[0], l[1], [b for b in l[2:] if b]) for l in labels if l[1]]


def overlap(a, b):
    return max(a[0], b[0]) < min(a[2], b[2]) and max(a[1], b[1]) < min(a[3], b[3])


def check_grid_labels(gs, work, stem):
    """1 when the printed graticule labels of <stem> are unreadable (Ghostscript stops,
    no labels, labels over each other or outside the map area, values off the 30-degree
    intervals) or label other lines than the preview does, else 0."""
    facts = read_facts(os.path.join(work, stem + ".txt"))
    vw, vh = facts["view"]
    dpi = facts["dpi"][0]
    ox, oy = facts["offset"]
    fl, ft, fr, fb = facts["fitted"]
    colour = tuple(facts["label"])
    page = os.path.join(work, stem + ".ppm")
    rendered = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r50",
                               f"-sOutputFile={page}", os.path.join(work, stem + ".ps")],
                              capture_output=True, text=True)
    if rendered.returncode != 0:
        print(f"{stem}: Ghostscript stopped ({rendered.returncode}): {rendered.stdout.strip()[:300]} WRONG")
        return 1
    code, labels = shown_labels(gs, work, stem, dpi, colour)

    # Layout units to device pixels of the page (the printer's pixels and its offset),
    # and to the preview's pixels.
    def paper(r):
        return (ox + fl + r[0] * (fr - fl) / vw, oy + ft + r[1] * (fb - ft) / vh,
                ox + fl + r[2] * (fr - fl) / vw, oy + ft + r[3] * (fb - ft) / vh)
    pl, pt, pr, pb = facts["preview"]
    to_preview_x = lambda x: (x - ox - fl) / (fr - fl) * (pr - pl) + pl
    to_preview_y = lambda y: (y - oy - ft) / (fb - ft) * (pb - pt) + pt
    title, legend, area = paper(facts["title"]), paper(facts["legend"]), paper(facts["map"])

    wrong = []
    if code != 0 or len(labels) < 8:
        wrong.append(f"{len(labels)} labels read (Ghostscript {code})")
    for text, box, _ in labels:
        if not (box[0] >= area[0] - 1 and box[1] >= area[1] - 1 and box[2] <= area[2] + 1 and box[3] <= area[3] + 1):
            wrong.append(f"{text} outside the map area")
        for name, other in (("title", title), ("legend", legend)):
            if overlap(box, other):
                wrong.append(f"{text} over the {name}")
        digits = "".join(c for c in text if c.isdigit() or c == ".")
        if not digits or float(digits) % 30 != 0:
            wrong.append(f"{text} is no multiple of 30 degrees")
    for i, (a, ba, _) in enumerate(labels):
        for b, bb, _ in labels[i + 1:]:
            if overlap(ba, bb):
                wrong.append(f"{a} over {b}")

    # The same lines labelled in the preview: for each line and edge a window across the
    # line where its label is (the middle of a meridian's at the top or bottom edge, the
    # middle height of a parallel's at the left or right edge), inked on paper when a
    # label glyph's ink reaches into it, in the preview when a pixel has the labels'
    # colour there.
    w, h, pix = compare_printed.read_bmp(os.path.join(work, stem + "_preview.bmp"))
    ml, mt, mr, mb = (to_preview_x(area[0]), to_preview_y(area[1]), to_preview_x(area[2]), to_preview_y(area[3]))
    heights = sorted((b[3] - b[1]) * (pb - pt) / (fb - ft) for _, b, _ in labels)
    cap = heights[len(heights) // 2] if heights else 10
    glyphs = [(to_preview_x(g[0]), to_preview_y(g[1]), to_preview_x(g[2]), to_preview_y(g[3]))
              for _, _, boxes in labels for g in boxes]
    windows = []
    band = (mb - mt) * 0.12
    for x in facts["meridians"]:
        px = pl + x * (pr - pl) / vw
        windows.append((f"meridian {x} top", (px - 2, mt, px + 2, mt + band)))
        windows.append((f"meridian {x} bottom", (px - 2, mb - band, px + 2, mb)))
    side = (mr - ml) * 0.25
    for y in facts["parallels"]:
        py = pt + y * (pb - pt) / vh - cap / 2
        windows.append((f"parallel {y} left", (ml, py - 1, ml + side, py + 1)))
        windows.append((f"parallel {y} right", (mr - side, py - 1, mr, py + 1)))
    differ = []
    for name, (x0, y0, x1, y1) in windows:
        on_paper = any(overlap((x0, y0, x1, y1), g) for g in glyphs)
        shown = any(near(tuple(pix[(y * w + x) * 3:(y * w + x) * 3 + 3]), colour)
                    for y in range(max(0, int(y0)), min(h, int(y1) + 1))
                    for x in range(max(0, int(x0)), min(w, int(x1) + 1)))
        if on_paper != shown:
            differ.append(f"{name}: {'labelled' if on_paper else 'bare'} on paper, "
                          f"{'labelled' if shown else 'bare'} in the preview")
    labelled = sum(1 for name, box in windows if any(overlap(box, g) for g in glyphs))
    if differ:
        wrong.append("; ".join(differ[:6]))
    texts = " ".join(t for t, _, _ in labels)
    print(f"{stem}: {len(labels)} labels ({texts}), {labelled} of {len(windows)} line ends labelled on paper "
          f"{'ok' if not wrong else 'WRONG: ' + '; '.join(wrong[:12])}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
