#!/usr/bin/env python3
"""Renders the stream job printjobrun_test leaves and compares its plates with its composite.

- composite.ps: two sheets of three CMYK pages two to a sheet, rendered in CMYK;
- plates.ps: the same job with separations: four plates (cyan, magenta, yellow, black) per
  sheet, each rendered in grey. The darkness of every pixel of a plate page must equal the
  ink's component of the composite sheet at that pixel.
- text.ps: one 4-inch page at the Letter sheet's lower left corner with a black H (1 inch,
  origin at the page's centre) and a black half-inch square 1.5 inches left of and below
  it: the square's ink and the letter's ink each lie where the drawing put them, so text
  and paths share one origin.
- bounds1.ps to bounds3.ps (two pages of different, different and equal ink), composite.ps,
  plates.ps, text.ps, blank.ps: each page's ink, as Ghostscript's bbox device finds it, lies
  inside the document's %%BoundingBox and inside the page's %%PageBoundingBox, which pages
  give exactly when their ink differs; for documents of filled rectangles the boxes are
  the ink itself (within their point of widening) where it lies on the paper.
- mode1.ps, mode0.ps (when present): the job through the stand-in printer in output modes
  1 and 0; Ghostscript renders two pages without error, each with something drawn (in mode
  1 the job itself ends the last sheet, which Wine's driver does not).
- dashes.ps: three strips outlined in red dashed 4 on and 4 off (pens: a hairline, 1 pt,
  4 pt, top to bottom) printed in output mode 0, rendered at the printer's resolution
  (dashes.txt), against the view's drawing of them (dashes_view.bmp): along each strip's
  top edge as many dashes as the view shows, and their length the view's at the page's
  scale (the printed strips' width over the view's) within a fifth and two pixels; the
  same along the left edge of a blue L below them outlined by a dashed hairline, which
  lies where the view has it (its box from the first strip's corner within 0.03 inch).

usage: printjobrun_check.py WORKDIR
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from compare_printed import median, runs_along  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import scratch  # noqa: E402

DPI = 36


def render(path, device, ext, dpi=DPI):
    out = scratch.folder("jobrun")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r%d" % dpi,
                             "-o", os.path.join(out, "p%d." + ext), path], capture_output=True, text=True)
    if result.returncode != 0 or "Error" in result.stdout + result.stderr:
        raise AssertionError("%s: Ghostscript: %s" % (path, result.stdout + result.stderr))
    names = sorted((f for f in os.listdir(out) if f.endswith("." + ext)), key=lambda f: int(f[1:-len(ext) - 1]))
    return [os.path.join(out, f) for f in names]


def read_pam(path):
    with open(path, "rb") as f:
        data = f.read()
    header_end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in data[:header_end].split(b"\n")[1:-2] if b" " in line)
    w, h, depth = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])
    return np.frombuffer(data[header_end:header_end + w * h * depth], dtype=np.uint8).reshape(h, w, depth).astype(int)


def ink_box(page, x0, y0, x1, y1):
    """Bounding box in inches from the 4-inch page's centre (y up) of the ink inside the
    given region (same units), or None; and the inked pixel count."""
    rows, cols = page.shape[:2]

    def col(x):
        return int(round((x + 2) * DPI))

    def row(y):
        return int(round(rows - (y + 2) * DPI))

    region = page[max(row(y1), 0):max(row(y0), 0), max(col(x0), 0):max(col(x1), 0)] < 128
    ys, xs = np.nonzero(region)
    if len(xs) == 0:
        return None, 0
    left, top = col(x0), row(y1)
    to_x = lambda c: (left + c) / DPI - 2
    to_y = lambda r: (rows - (top + r)) / DPI - 2
    return (to_x(xs.min()), to_y(ys.max() + 1), to_x(xs.max() + 1), to_y(ys.min())), len(xs)


def check_text(workdir, failures):
    pages = [np.asarray(Image.open(p).convert("L")).astype(int)
             for p in render(os.path.join(workdir, "text.ps"), "pnggray", "png")]
    if len(pages) != 1:
        failures.append("text.ps: %d pages, expected 1" % len(pages))
        return
    page = pages[0]
    # Everything inked on the sheet, then the square's and the letter's parts of it.
    every, total = ink_box(page, -2, -2, 6.5 - 2, 11 - 2)
    square, square_count = ink_box(page, -1.75, -1.75, -0.75, -0.75)
    letter, letter_count = ink_box(page, -0.25, -0.25, 1, 1)
    tolerance = 0.06
    expected_square = (-1.5, -1.5, -1.0, -1.0)
    if square is None or any(abs(a - b) > tolerance for a, b in zip(square, expected_square)):
        failures.append("text.ps: square ink at %s, expected %s" % (square, expected_square))
    # DejaVu Sans's H: from 0.1 to 0.65 em across, from the baseline to 0.73 em high.
    expected_letter = (0.1, 0.0, 0.65, 0.73)
    if letter is None or any(abs(a - b) > tolerance for a, b in zip(letter, expected_letter)):
        failures.append("text.ps: letter ink at %s, expected %s" % (letter, expected_letter))
    if total != square_count + letter_count:
        failures.append("text.ps: %d inked pixels outside the square and the letter (all ink %s)"
                        % (total - square_count - letter_count, every))


def coloured(picture, channel):
    """Where a picture shows the pure primary of the channel (0 red, 2 blue)."""
    others = [c for c in range(3) if c != channel]
    return (picture[:, :, channel] > 165) & (picture[:, :, others[0]] < 90) & (picture[:, :, others[1]] < 90)


def ink_edges(ink, gap):
    """Groups of the ink of a mask, top to bottom (rows apart by more than gap): for each,
    its box (top, bottom, left, right, in pixels, the ends excluded) and the dashes along
    its top edge, the rows from its top where ink fills a fifth of the width or more."""
    rows = np.nonzero(ink.any(axis=1))[0]
    groups, start = [], 0
    for i in range(1, len(rows) + 1):
        if i == len(rows) or rows[i] - rows[i - 1] > gap:
            groups.append((rows[start], rows[i - 1] + 1))
            start = i
    edges = []
    for top, bottom in groups:
        cols = np.nonzero(ink[top:bottom].any(axis=0))[0]
        width = cols[-1] + 1 - cols[0]
        band = top
        while band < bottom and ink[band].sum() >= width / 5:
            band += 1
        edges.append(((top, bottom, cols[0], cols[-1] + 1),
                      runs_along(ink[top:max(band, top + 1)].any(axis=0)[cols[0]:cols[-1] + 1])))
    return edges


def dashes_match(name, runs, view_runs, scale, failures):
    """As many dashes as the view's (within two) and their length the view's at the page's
    scale within a fifth and two pixels; the two at each end may meet the next side's."""
    middle, expected = median(runs[2:-2]), median(view_runs[2:-2]) * scale
    ok = abs(len(runs) - len(view_runs)) <= 2 and abs(middle - expected) <= 0.2 * expected + 2
    print("dashes.%s: %d dashes of %d px printed; the view's %d of %d px x %.2f = %.1f %s"
          % (name, len(runs), middle, len(view_runs), median(view_runs[2:-2]), scale, expected,
             "ok" if ok else "WRONG"))
    if not ok:
        failures.append("dashes.%s: printed %d dashes of %d px, the view %d of %.1f px at the page's scale"
                        % (name, len(runs), middle, len(view_runs), expected))


def check_dashes(workdir, failures):
    facts = dict(line.split() for line in open(os.path.join(workdir, "dashes.txt")))
    dpi, view_dpi = int(facts["dpi"]), int(facts["view"])
    pages = [np.asarray(Image.open(p).convert("RGB")).astype(int)
             for p in render(os.path.join(workdir, "dashes.ps"), "png16m", "png", dpi)]
    view = np.asarray(Image.open(os.path.join(workdir, "dashes_view.bmp")).convert("RGB")).astype(int)
    if len(pages) != 1:
        failures.append("dashes.ps: %d pages, expected 1" % len(pages))
        return
    # The strips lie 0.6 inch apart.
    printed, shown = ink_edges(coloured(pages[0], 0), 0.3 * dpi), ink_edges(coloured(view, 0), 0.3 * view_dpi)
    if len(printed) != 3 or len(shown) != 3:
        failures.append("dashes: %d strips printed, %d in the view, expected 3" % (len(printed), len(shown)))
        return
    # The hairline strip's width (its pen a pixel on both) gives the page's scale.
    width = lambda box: box[3] - box[2]
    scale = (width(printed[0][0]) - 1) / (width(shown[0][0]) - 1)
    for name, (_, runs), (_, view_runs) in zip(("hairline", "1pt", "4pt"), printed, shown):
        dashes_match(name, runs, view_runs, scale, failures)
    # The letter's left edge, read as the top edge of the picture turned on its diagonal.
    letter = [ink_edges(coloured(picture, 2).T, 0.3 * d) for picture, d in ((pages[0], dpi), (view, view_dpi))]
    if [len(e) for e in letter] != [1, 1]:
        failures.append("dashes: %s outlined letters printed and in the view, expected 1" % [len(e) for e in letter])
        return
    dashes_match("letter", letter[0][0][1], letter[1][0][1], scale, failures)
    # It lies where the view has it beside the hairline strip (top left corners, turned).
    (box, _), (view_box, _) = letter[0][0], letter[1][0]
    strip, view_strip = printed[0][0], shown[0][0]
    offset = (box[2] - strip[0], box[0] - strip[2], box[3] - strip[0], box[1] - strip[2])
    view_offset = [v * scale for v in (view_box[2] - view_strip[0], view_box[0] - view_strip[2],
                                       view_box[3] - view_strip[0], view_box[1] - view_strip[2])]
    if any(abs(a - b) > 0.03 * dpi for a, b in zip(offset, view_offset)):
        failures.append("dashes: the letter's box from the strip %s px printed, the view's %s at the page's scale"
                        % (offset, ["%.0f" % v for v in view_offset]))


LETTER = (612, 792)

# The stream documents whose boxes are checked against Ghostscript's ink: (file, the boxes
# are the ink itself rather than a frame around it, pages give boxes of their own).
BOXED = (("bounds1.ps", True, True), ("bounds2.ps", True, True), ("bounds3.ps", True, False),
         ("composite.ps", True, True), ("plates.ps", False, True), ("text.ps", False, False),
         ("blank.ps", True, False))


def ink_boxes(path):
    """Each page's ink as Ghostscript's bbox device finds it on a Letter page (None for a
    blank page)."""
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox",
                             "-dDEVICEWIDTHPOINTS=%d" % LETTER[0], "-dDEVICEHEIGHTPOINTS=%d" % LETTER[1],
                             "-dFIXEDMEDIA", path], capture_output=True, text=True)
    output = result.stdout + result.stderr
    if result.returncode != 0 or "Error" in output:
        raise AssertionError("%s: Ghostscript: %s" % (path, output))
    boxes = [tuple(float(v) for v in line.split()[1:5]) for line in output.splitlines()
             if line.startswith("%%HiResBoundingBox:")]
    return [None if b[2] <= b[0] or b[3] <= b[1] else b for b in boxes]


def comment_boxes(text, keyword):
    return [tuple(int(v) for v in line.split()[1:5]) for line in text.splitlines() if line.startswith(keyword + " ")]


def on_paper(box):
    return (max(box[0], 0), max(box[1], 0), min(box[2], LETTER[0]), min(box[3], LETTER[1]))


def check_box(name, box, ink, tight, failures):
    """ink lies inside the box; a tight box is the ink itself, widened by the box's point
    and rounding, where it lies on the paper."""
    if ink is None:
        if tight and box != (0, 0, 0, 0):
            failures.append("%s: box %s around no ink" % (name, box))
        return
    if not (box[0] <= ink[0] + 0.01 and box[1] <= ink[1] + 0.01 and box[2] >= ink[2] - 0.01 and
            box[3] >= ink[3] - 0.01):
        failures.append("%s: ink %s outside the box %s" % (name, ink, box))
    elif tight and any(abs(a - b) > 2 for a, b in zip(on_paper(box), ink)):
        failures.append("%s: box %s (on the paper %s) wider than the ink %s" % (name, box, on_paper(box), ink))


def check_bounding_boxes(workdir, failures):
    """Every page's ink lies inside the document's %%BoundingBox, and inside its own
    %%PageBoundingBox where the pages give one (only where their ink differs)."""
    for name, tight, per_page in BOXED:
        path = os.path.join(workdir, name)
        text = open(path, encoding="latin-1").read()
        inks = ink_boxes(path)
        documents, pages = comment_boxes(text, "%%BoundingBox:"), comment_boxes(text, "%%PageBoundingBox:")
        if len(documents) != 1:
            failures.append("%s: %d bounding boxes" % (name, len(documents)))
            continue
        drawn = [i for i in inks if i is not None]
        union = (min(i[0] for i in drawn), min(i[1] for i in drawn), max(i[2] for i in drawn),
                 max(i[3] for i in drawn)) if drawn else None
        check_box(name, documents[0], union, tight, failures)
        for page, ink in enumerate(inks):
            check_box("%s page %d" % (name, page + 1), documents[0], ink, False, failures)
        if not per_page:
            if pages:
                failures.append("%s: %d page boxes, expected none" % (name, len(pages)))
            continue
        if len(pages) != len(inks):
            failures.append("%s: %d page boxes for %d pages" % (name, len(pages), len(inks)))
            continue
        for page, (box, ink) in enumerate(zip(pages, inks)):
            check_box("%s page %d" % (name, page + 1), box, ink, tight, failures)
        print("%s: the document's box %s holds every page's ink; the pages' boxes %s"
              % (name, documents[0], pages))


def main(workdir):
    failures = []
    check_text(workdir, failures)
    check_dashes(workdir, failures)
    check_bounding_boxes(workdir, failures)
    composite = [read_pam(p) for p in render(os.path.join(workdir, "composite.ps"), "pamcmyk32", "pam")]
    plates = [np.asarray(Image.open(p)).astype(int) for p in render(os.path.join(workdir, "plates.ps"), "pnggray", "png")]
    if len(composite) != 2:
        failures.append("composite: %d pages, expected 2" % len(composite))
    if len(plates) != 4 * len(composite):
        failures.append("plates: %d pages, expected %d" % (len(plates), 4 * len(composite)))
    for sheet, picture in enumerate(composite):
        if picture[:, :, :].max() == 0:
            failures.append("composite sheet %d is empty" % sheet)
        for ink in range(4):
            index = sheet * 4 + ink
            if index >= len(plates):
                break
            darkness = 255 - plates[index]
            if darkness.shape != picture.shape[:2]:
                failures.append("sheet %d plate %d: size %s, composite %s" % (sheet, ink, darkness.shape, picture.shape))
                continue
            wrong = np.abs(darkness - picture[:, :, ink]) > 40
            if wrong.mean() > 0.002:
                failures.append("sheet %d plate %d: %.2f%% of the pixels differ from the composite's ink"
                                % (sheet, ink, 100 * wrong.mean()))
            if picture[:, :, ink].max() > 0 and darkness.max() == 0:
                failures.append("sheet %d plate %d is blank" % (sheet, ink))
    for name in ("mode1.ps", "mode0.ps"):
        path = os.path.join(workdir, name)
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            continue
        pages = [np.asarray(Image.open(p)).astype(int) for p in render(path, "pnggray", "png")]
        if len(pages) != 2:
            failures.append("%s: %d pages, expected 2" % (name, len(pages)))
        for i, page in enumerate(pages):
            if (page < 128).sum() == 0:
                failures.append("%s: page %d is blank" % (name, i + 1))
    if failures:
        print("\n".join(failures))
        return 1
    print("plates match the composite; printer jobs render")
    return 0


if __name__ == "__main__":
    sys.exit(scratch.run(main, sys.argv[1]))
