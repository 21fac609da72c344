#!/usr/bin/env python3
"""Checks the separated page and the marks that psseps_test wrote.

usage: psseps_check.py WORKDIR

WORKDIR holds psseps.txt (page offset, patches with their CMYK fill, the documents with
their layouts and cells), psseps.ps and psmarks2x2.ps.
- Every plate page rendered by Ghostscript in grey shows each patch at 1 - the plate's ink
  component (the registration colour black on every plate), and the stroke likewise.
- The "@crop" and "@reg_lng" lines of the documents lie where this file's own tables of
  the marks put them, and the rendered crop marks are dark on every plate.
psplates.txt lists the objects of psplates.ps (four process and two spot plates):
- an image shows every pixel at 1 - the plate's component of its CMYK value (RGB images
  as the engine converted them) on a process plate, and nothing on a spot plate;
- a placed EPS file's CMYK and RGB patches (RGB with full black generation) likewise, its
  grey patch as it is on every plate;
- a fountain between spot inks shows the plate ink's tint ramp on that ink's plate only.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

UNIT = 72.0 / 254000.0
INKS = ["Cyan", "Magenta", "Yellow", "Black"]
DPI = 72


def trunc_half(v):
    """An integer halving rounded toward zero."""
    return int(v / 2)


def crop_marks(rows, columns, cell_index, cell, page_marks=True):
    """(angle, x, y, length) of every crop mark around one cell, in the writer's order."""
    left, top, right, bottom = cell
    several = rows > 1 or columns > 1
    length, c = (80, 12700) if several else (240, 38100)
    if several and page_marks:
        row, column = divmod(cell_index, columns)
        marks = []
        if row == rows - 1:
            marks += [(0, left, bottom - c), (0, right, bottom - c)]
        if column == 0:
            marks += [(270, left - c, bottom), (270, left - c, top)]
        if column == columns - 1:
            marks += [(90, right + c, top), (90, right + c, bottom)]
        if row == 0:
            marks += [(180, left, top + c), (180, right, top + c)]
    else:
        marks = [(0, left, bottom - c), (270, left - c, bottom), (180, left, top + c), (270, left - c, top),
                 (180, right, top + c), (90, right + c, top), (0, right, bottom - c), (90, right + c, bottom)]
    return [(a, x, y, length) for a, x, y in marks]


def long_registration_marks(cell):
    left, top, right, bottom = cell
    d = 50800
    mid_x = left + trunc_half(right - left)
    mid_y = bottom + trunc_half(top - bottom)
    return [(mid_x, top + d, 0), (mid_x, bottom - d, 0), (left - d, mid_y, 1), (right + d, mid_y, 1)]


def read_pgm(path):
    data = path.read_bytes()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; "#" starts a comment line
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height]
    return np.frombuffer(pixels, dtype=np.uint8).reshape(height, width)


def render(ps, out, size_points):
    pattern = out / (ps.stem + "-%d.pgm")
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", f"-r{DPI}",
                    f"-dDEVICEWIDTHPOINTS={size_points}", f"-dDEVICEHEIGHTPOINTS={size_points}", "-dFIXEDMEDIA",
                    f"-sOutputFile={pattern}", str(ps)], check=True, capture_output=True)
    return [read_pgm(p) for p in sorted(out.glob(ps.stem + "-*.pgm"), key=lambda p: int(p.stem.split("-")[-1]))]


def rgb_to_cmyk(r, g, b):
    """Full black generation: the darkest component is all black."""
    top = max(r, g, b)
    return [top - r, top - g, top - b, 1 - top]


def check_plates(work, tmp, failures):
    """Images, a placed EPS file and spot fountains on every plate of psplates.ps."""
    lines = iter((work / "psplates.txt").read_text().splitlines())
    offset, images, eps, patches, ramps, pages_expected = None, [], None, [], [], 0
    for line in lines:
        f = line.split()
        if f[0] == "page":
            offset = (int(f[1]), int(f[2]))
        elif f[0] == "image":
            rect, w, h = [int(v) for v in f[1:5]], int(f[5]), int(f[6])
            rows = [[int(v) for v in next(lines).split()] for _ in range(h)]
            images.append((rect, w, h, rows))
        elif f[0] == "eps":
            eps = [int(v) for v in f[1:5]]
        elif f[0] == "patch":
            patches.append((f[1], [float(v) for v in f[2:]]))
        elif line.startswith("ramp|"):
            g = line.split("|")
            ramps.append(([int(v) for v in g[1:5]], g[5], int(g[6]) / 100.0, g[7], int(g[8]) / 100.0))
        elif f[0] == "doc":
            pages_expected = int(f[2])

    def pixel(img, x, y):
        px, py = (x + offset[0]) * UNIT, (y + offset[1]) * UNIT
        return int(round(px * DPI / 72.0 - 0.5)), int(round(img.shape[0] - py * DPI / 72.0 - 0.5))

    def region(img, x0, y0, x1, y1, inset=3):
        c0, r1 = pixel(img, x0, y0)
        c1, r0 = pixel(img, x1, y1)
        return img[r0 + inset:r1 - inset + 1, c0 + inset:c1 - inset + 1]

    def expect(label, area, want, what, tolerance=2):
        if area.size == 0 or abs(int(area.min()) - want) > tolerance or abs(int(area.max()) - want) > tolerance:
            failures.append(f"{label}: {what}: grey {area.min() if area.size else None}.."
                            f"{area.max() if area.size else None}, expected {want}")

    path = work / "psplates.ps"
    text = path.read_bytes().decode("latin-1")
    pages = text.split("\r\n%%Page:")[1:]
    size_points = round(2 * offset[0] * UNIT)
    rendered = render(path, tmp, size_points)
    if len(pages) != pages_expected or len(rendered) != len(pages):
        failures.append(f"psplates.ps: {len(pages)} pages, {len(rendered)} rendered, {pages_expected} plates")
        return
    for page, img in zip(pages, rendered):
        ink = re.search(r"%%NorvaPlate: ([^\r\n]+)", page).group(1)
        label = f"psplates.ps ({ink})"
        plate = INKS.index(ink) if ink in INKS else None
        for rect, w, h, rows in images:
            left, bottom, right, top = rect
            for row in range(h):
                for x in range(w):
                    want = 255 if plate is None else 255 - rows[row][4 * x + plate]
                    area = region(img, left + (right - left) * x // w, top - (top - bottom) * (row + 1) // h,
                                  left + (right - left) * (x + 1) // w, top - (top - bottom) * row // h)
                    expect(label, area, want, f"image {rect} pixel {(x, row)}")
        left, bottom, right, top = eps
        for n, (kind, values) in enumerate(patches):
            if kind == "gray":
                want = round(255 * values[0])
            else:
                cmyk = values if kind == "cmyk" else rgb_to_cmyk(*values)
                want = 255 if plate is None else round(255 * (1 - cmyk[plate]))
            area = region(img, left + (right - left) * n // len(patches), bottom,
                          left + (right - left) * (n + 1) // len(patches), top)
            expect(label, area, want, f"EPS patch {kind} {values}")
        for rect, first, first_tint, last, last_tint in ramps:
            left, bottom, right, top = rect
            for f in (0.1, 0.3, 0.5, 0.7, 0.9):
                tint = (1 - f) * first_tint * (first == ink) + f * last_tint * (last == ink)
                x = left + int((right - left) * f)
                area = region(img, x - 2540, bottom, x + 2540, top, inset=0)[3:-3]
                expect(label, area, round(255 * (1 - tint)), f"ramp {first} -> {last} at {f}", tolerance=6)


def main():
    work = Path(sys.argv[1])
    failures = []
    patches, strokes, docs = [], [], []
    offset = None
    for line in (work / "psseps.txt").read_text().splitlines():
        f = line.split()
        if f[0] == "page":
            offset = (int(f[1]), int(f[2]))
        elif f[0] == "patch":
            patches.append(([int(v) for v in f[1:5]], [int(v) for v in f[5:9]]))
        elif f[0] == "stroke":
            strokes.append(([int(v) for v in f[1:5]], int(f[5]), [int(v) for v in f[6:10]]))
        elif f[0] == "doc":
            docs.append({"file": f[1], "rows": int(f[2]), "columns": int(f[3]), "plates": int(f[4]), "cells": []})
        elif f[0] == "cell":
            docs[-1]["cells"].append((int(f[1]), tuple(int(v) for v in f[2:6])))

    def pt(x, y):
        return (x + offset[0]) * UNIT, (y + offset[1]) * UNIT

    size_points = round(2 * offset[0] * UNIT)

    def pixel(img, x, y):
        px, py = pt(x, y)
        return int(round(px * DPI / 72.0 - 0.5)), int(round(img.shape[0] - py * DPI / 72.0 - 0.5))

    def region(img, x0, y0, x1, y1, inset=3):
        c0, r1 = pixel(img, x0, y0)
        c1, r0 = pixel(img, x1, y1)
        return img[r0 + inset:r1 - inset + 1, c0 + inset:c1 - inset + 1]

    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        for doc in docs:
            text = (work / doc["file"]).read_bytes().decode("latin-1")
            pages = text.split("\r\n%%Page:")[1:]
            if len(pages) != doc["plates"]:
                failures.append(f"{doc['file']}: {len(pages)} pages, {doc['plates']} plates")
                continue
            images = render(work / doc["file"], tmp, size_points)
            if len(images) != len(pages):
                failures.append(f"{doc['file']}: Ghostscript gave {len(images)} pages")
                continue
            for n, (page, img) in enumerate(zip(pages, images)):
                ink = re.search(r"%%NorvaPlate: (\w+)", page)
                label = f"{doc['file']} page {n + 1} ({ink.group(1) if ink else 'composite'})"
                # The marks as written, against the tables.
                crops = [(int(a), float(x), float(y), int(length)) for a, x, y, length in
                         re.findall(r"(\d+) ([-\d.]+) ([-\d.]+) (\d+) @crop\r\n", page)]
                expected = []
                for index, cell in doc["cells"]:
                    expected += crop_marks(doc["rows"], doc["columns"], index, cell)
                if len(crops) != len(expected):
                    failures.append(f"{label}: {len(crops)} crop marks, expected {len(expected)}")
                for got, want in zip(crops, expected):
                    wx, wy = pt(want[1], want[2])
                    if got[0] != want[0] or got[3] != want[3] or abs(got[1] - wx) > 1e-4 or abs(got[2] - wy) > 1e-4:
                        failures.append(f"{label}: crop mark {got}, expected {(want[0], wx, wy, want[3])}")
                    # Rendered: the mark's middle is dark (on every plate).
                    a, length_units = want[0], want[3] * 254
                    dx, dy = {0: (0, -1), 90: (1, 0), 180: (0, 1), 270: (-1, 0)}[a]
                    mx, my = want[1] + dx * length_units / 2, want[2] + dy * length_units / 2
                    col, row = pixel(img, mx, my)
                    window = img[max(row - 1, 0):row + 2, max(col - 1, 0):col + 2]
                    if window.min() > 128:
                        failures.append(f"{label}: no crop mark drawn at {(a, mx, my)} (min {window.min()})")
                if doc["plates"] > 1:
                    regs = [(float(x), float(y), int(k)) for x, y, k in
                            re.findall(r"([-\d.]+) ([-\d.]+) ([01]) @reg_lng\r\n", page)]
                    want_regs = long_registration_marks(doc["cells"][0][1])
                    if "Negative registration" in page or len(regs) != 4:
                        failures.append(f"{label}: registration marks {regs}")
                    for got, want in zip(regs, want_regs):
                        wx, wy = pt(want[0], want[1])
                        if got[2] != want[2] or abs(got[0] - wx) > 1e-4 or abs(got[1] - wy) > 1e-4:
                            failures.append(f"{label}: registration mark {got}, expected {(wx, wy, want[2])}")
                        col, row = pixel(img, want[0], want[1])
                        if img[row - 1:row + 2, col - 1:col + 2].min() > 128:
                            failures.append(f"{label}: no registration mark drawn at {want}")
                if not ink:
                    continue
                plate = INKS.index(ink.group(1))
                # Every object: 1 - the plate's component; the registration colour black.
                for rect, cmyk in patches:
                    want = 0 if cmyk[0] < 0 else round(255 * (1 - cmyk[plate] / 100.0))
                    area = region(img, *rect)
                    if area.size == 0 or abs(int(area.min()) - want) > 2 or abs(int(area.max()) - want) > 2:
                        failures.append(f"{label}: patch {rect} {cmyk}: grey {area.min()}..{area.max()}, "
                                        f"expected {want}")
                for rect, width, cmyk in strokes:
                    want = round(255 * (1 - cmyk[plate] / 100.0))
                    x0, y0, x1, y1 = rect
                    half = width // 2
                    band = region(img, x0 + half, y1 - half // 2, x1 - half, y1 + half // 2, inset=1)
                    if band.size == 0 or abs(int(np.median(band)) - want) > 2:
                        failures.append(f"{label}: stroke {cmyk}: grey {np.median(band) if band.size else None}, "
                                        f"expected {want}")
                # The paper between the objects stays white.
                if img[10:20, 10:20].min() < 250:
                    failures.append(f"{label}: the paper's corner is not white")
        check_plates(work, tmp, failures)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
