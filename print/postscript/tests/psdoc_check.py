#!/usr/bin/env python3
"""Checks the PostScript document pswriter_test leaves (psdoc.ps) from outside: its
document-structuring comments read by this parser, Ghostscript renderings (picture and
bounding box), ps2pdf and psselect, and the display driver's picture of the same drawing
(display.bmp beside the document).

usage: psdoc_check.py PSFILE
"""
import os
import re
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import scratch  # noqa: E402

INCH = 72.0  # points
PAGE = 432   # the test page: 6 inches


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def dsc(lines):
    check(lines[0] == "%!PS-Adobe-3.0", "first line %r" % lines[0])
    end = lines.index("%%EndComments") if "%%EndComments" in lines else fail("no %%EndComments")
    header = lines[:end]
    keys = [l.split(":")[0] for l in header[1:] if l.startswith("%%")]
    order = ["%%BoundingBox", "%%Title", "%%For", "%%CreationDate", "%%DocumentProcessColors",
             "%%DocumentSuppliedResources"]
    check([k for k in keys if k in order] == order, "header order %r" % keys)
    box = [l for l in header if l.startswith("%%BoundingBox:")][0]
    bbox = [int(v) for v in box.split(":")[1].split()]
    check(len(bbox) == 4 and bbox[0] < bbox[2] and bbox[1] < bbox[3], "bounding box %r" % box)
    check(re.match(r"%%CreationDate: \w{3} \w{3} \d\d \d\d:\d\d:\d\d \d{4}$",
                   [l for l in header if l.startswith("%%CreationDate")][0]), "creation date form")
    inks = [l for l in header if l.startswith("%%DocumentProcessColors:")][0].split()[1:]
    check(inks == ["Cyan", "Magenta", "Yellow", "Black"], "process colours %r" % inks)
    check("%%DocumentSuppliedResources: (atend)" in header, "resources at end")

    # Begin/end pairs nest and close in order.
    pairs = {"%%BeginProlog": "%%EndProlog", "%%BeginSetup": "%%EndSetup",
             "%%BeginResource": "%%EndResource"}
    stack = []
    for line in lines[end:]:
        key = line.split(":")[0]
        if key in pairs:
            stack.append(pairs[key])
        elif key in pairs.values():
            check(stack and stack[-1] == key, "unbalanced %s" % key)
            stack.pop()
    check(not stack, "left open: %r" % stack)
    at = {k: lines.index(k) for k in ("%%BeginProlog", "%%EndProlog", "%%BeginSetup", "%%EndSetup",
                                       "%%Trailer")}
    page = next(i for i, l in enumerate(lines) if l.startswith("%%Page:"))
    check(at["%%BeginProlog"] < at["%%EndProlog"] < at["%%BeginSetup"] < at["%%EndSetup"] < page
          < at["%%Trailer"], "section order")
    trailer = lines[at["%%Trailer"]:]
    check("%%DocumentSuppliedResources: procset NorvaDict" in trailer, "trailer resources")
    # Supplied fonts follow the procedure set once per name; needed fonts start their own
    # comment, then continue it.
    supplied = trailer.index("%%DocumentSuppliedResources: procset NorvaDict")
    check(trailer[supplied + 1:supplied + 6] == ["%%+ font Times-Roman", "%%DocumentNeededResources: font Helvetica",
                                                 "%%+ font Courier", "%%Pages: 1", "%%EOF"],
          "trailer font comments and page count %r" % trailer[supplied + 1:supplied + 6])
    check([l for l in lines if l.strip()][-1] == "%%EOF", "ends with %%EOF")
    check(not any(l.startswith("userdict begin") for l in lines), "file output has no userdict wrapper")
    check(any(l == "%%BeginResource: procset NorvaDict 6.0 0" for l in lines), "procset resource line")
    return bbox


def run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    lines = data.decode("latin-1").replace("\r\n", "\n").split("\n")
    bbox = dsc(lines)
    work = scratch.folder("psdoc")

    png = os.path.join(work, "page.png")
    # Plain CMYK to RGB (no colour profiles), so that the expected colours are exact.
    rc, out = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dUseFastColor=true", "-sDEVICE=png16m", "-r72",
                   "-g%dx%d" % (PAGE, PAGE), "-dFIXEDMEDIA", "-o", png, path])
    check(rc == 0 and "Error" not in out, "Ghostscript: %s" % out)
    rc, out = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", path])
    check(rc == 0, "bbox device: %s" % out)
    found = re.search(r"%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+)", out)
    check(found, "no bounding box from Ghostscript: %s" % out)
    drawn = [int(v) for v in found.groups()]
    check(drawn[0] >= bbox[0] and drawn[1] >= bbox[1] and drawn[2] <= bbox[2] and drawn[3] <= bbox[3],
          "drawn %r outside the declared %r" % (drawn, bbox))
    pdf = os.path.join(work, "doc.pdf")
    rc, out = run(["ps2pdf", path, pdf])
    check(rc == 0 and os.path.getsize(pdf) > 1000, "ps2pdf: %s" % out)
    rc, out = run(["psselect", "-p1", path, os.path.join(work, "one.ps")])
    check(rc == 0, "psselect: %s" % out)

    img = np.asarray(Image.open(png).convert("RGB")).astype(int)

    def at(x_in, y_in):
        """The pixel at page coordinates in inches from the page centre, y up."""
        x = int(round((x_in + 3) * INCH))
        y = int(round(PAGE - (y_in + 3) * INCH))
        return img[y, x]

    def near(pixel, rgb, tolerance=40):
        return all(abs(int(p) - c) <= tolerance for p, c in zip(pixel, rgb))

    samples = [
        ((-2.0, 2.0), (255, 0, 0), "uniform red square"),
        ((-2.0, -1.5), (0, 0, 255), "blue polygon written split"),
        ((2.0, -1.5), (0, 255, 0), "green rectangle"),
        ((2.0, -1.01), (0, 0, 0), "its black frame"),
        ((-1.2, 2.0), (0, 0, 0), "mitred outline"),
        ((-0.9, -1.5), (255, 0, 0), "custom fountain start"),
        ((0.0, -1.5), (255, 255, 0), "custom fountain middle stop"),
        ((0.9, -1.5), (0, 0, 255), "custom fountain end"),
    ]
    for (x, y), rgb, what in samples:
        check(near(at(x, y), rgb, 60), "%s: %r, expected %r" % (what, tuple(at(x, y)), rgb))

    # The split polygon covers its whole disc (radius half an inch).
    box = img[int(PAGE - 2.0 * INCH):int(PAGE - 1.0 * INCH), int(0.5 * INCH):int(1.5 * INCH)]
    blue = np.sum((box[:, :, 2] > 200) & (box[:, :, 0] < 60) & (box[:, :, 1] < 60))
    disc = np.pi * (0.5 * INCH) ** 2
    check(abs(blue - disc) < 0.04 * disc, "polygon area %d, disc %.0f" % (blue, disc))

    # Fountains: linear grows darker to the right; radial and square are dark in the
    # middle; every kind shows many grey levels.
    def grey(x, y):
        return int(np.mean(at(x, y)))
    check(grey(-2.4, 0.6) > grey(-1.6, 0.6) + 150, "linear fountain direction")
    for left, name in ((-1.2, "radial"), (1.4, "square")):
        check(grey(left + 0.5, 0.6) + 60 < grey(left + 0.05, 0.15), "%s fountain centre" % name)
    for left, name in ((-2.5, "linear"), (-1.2, "radial"), (0.1, "conical"), (1.4, "square")):
        x0 = int(round((left + 3) * INCH)) + 2
        y0 = int(round(PAGE - (1.1 + 3) * INCH)) + 2
        levels = len(np.unique(img[y0:y0 + 68, x0:x0 + 68].mean(axis=2).astype(int)))
        check(levels > 20, "%s fountain has %d grey levels" % (name, levels))

    # Dashes: the dashed square's top edge alternates ink and paper.
    row = int(round(PAGE - (2.5 + 3) * INCH))
    edge = img[row, int((0.2 + 3) * INCH):int((1.0 + 3) * INCH)]
    inked = (edge[:, 0] < 128)
    changes = int(np.sum(inked[1:] != inked[:-1]))
    check(changes >= 4, "dashed edge changes %d times" % changes)

    # The calligraphic curve leaves green ink.
    curve = img[int(PAGE - (2.8 + 3) * INCH):int(PAGE - (1.2 + 3) * INCH), int((1.4 + 3) * INCH):int((2.6 + 3) * INCH)]
    check(np.sum((curve[:, :, 1] > 200) & (curve[:, :, 0] < 60)) > 100, "calligraphic curve")
    # The display driver's picture of the same drawing (display.bmp beside the document):
    # equal away from edges and band edges, where either picture changes within 2 pixels.
    display = np.asarray(Image.open(os.path.join(os.path.dirname(path), "display.bmp")).convert("RGB")).astype(int)
    check(display.shape == img.shape, "display picture size %r" % (display.shape,))

    def flat(picture):
        pad = np.pad(picture, ((2, 2), (2, 2), (0, 0)), mode="edge")
        spread = np.zeros(picture.shape[:2], int)
        for dy in range(5):
            for dx in range(5):
                window = pad[dy:dy + picture.shape[0], dx:dx + picture.shape[1]]
                spread = np.maximum(spread, np.abs(window - picture).max(axis=2))
        return spread <= 24
    compared = flat(img) & flat(display)
    check(compared.mean() > 0.7, "only %.0f%% of the page is away from edges" % (100 * compared.mean()))
    differing = (np.abs(img - display).max(axis=2) > 40) & compared
    check(differing.sum() == 0, "%d pixels differ from the display driver's picture, first at %r"
          % (differing.sum(), tuple(np.argwhere(differing)[0]) if differing.any() else None))
    print("psdoc.ps: structure, rendering, bounding box, ps2pdf, psselect and the display driver agree")


if __name__ == "__main__":
    sys.exit(scratch.run(main))
