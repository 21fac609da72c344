#!/usr/bin/env python3
"""Compares a printed map page, as Ghostscript rendered it, with the map as the server
drew it for the container, area by area.

    compare_printed.py page.ppm reference.bmp [--view W H --dpi R] [--preview]
        [--imageable L B R T] [--page-height PT] [--tolerance T]
        --area name:l,t,r,b ...

The page (binary PPM at R dpi) holds the view's layout of W by H pixels fitted into the
printer's imageable area (PostScript points, origin bottom left), its proportions kept
and centred, as the view prints it; without --view the rectangle is the bounding box of
the page's marks (the layout's frames). That rectangle is scaled to the reference picture
(a 24-bit BMP of the container's picture, which stretches the same layout to its own
size). Each area (thousandths of the layout) is then compared in cells of 4 by 4
reference pixels: the mean of each colour channel per cell, so that pen widths and
glyph edges that differ by a pixel between the printer and the screen do not count.
With --preview the page is a picture of the print preview's window (a BMP): the page is
cut from its ground first, then treated as a rendered page (--dpi is then unused).
An area fails when the mean difference of its cells exceeds the tolerance (in levels
of 255); the page fails when it is blank where the reference is not.
"""
import argparse
import struct
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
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
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    at += 1
    return w, h, data[at:at + w * h * 3]


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise ValueError(f"{path}: {bits}-bit, 24 expected")
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src = y if h < 0 else abs(h) - 1 - y
        row = data[offset + src * stride:offset + src * stride + w * 3]
        rows.append(row)
    # BGR to RGB
    rgb = bytearray()
    for row in rows:
        for x in range(w):
            b, g, r = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            rgb += bytes((r, g, b))
    return w, abs(h), bytes(rgb)


def read_picture(path):
    with open(path, "rb") as f:
        magic = f.read(2)
    return read_bmp(path) if magic == b"BM" else read_ppm(path)


def page_on_ground(pix, w, h):
    """The page of a print preview: the box of what differs from the ground (the colour
    of the top left corner), less the page's one-pixel frame. The page and its width."""
    ground = pix[0:3]
    rows = [y for y in range(h) if any(pix[(y * w + x) * 3:(y * w + x) * 3 + 3] != ground for x in range(w))]
    if not rows:
        return None
    top, bottom = rows[0] + 1, rows[-1]
    cols = [x for x in range(w) if any(pix[(y * w + x) * 3:(y * w + x) * 3 + 3] != ground for y in rows)]
    left, right = cols[0] + 1, cols[-1]
    page = bytearray()
    for y in range(top, bottom):
        page += pix[(y * w + left) * 3:(y * w + right) * 3]
    return right - left, bottom - top, bytes(page)


def resample(src, sw, sh, box, dw, dh):
    """The box (left, top, right, bottom in source pixels, floats) averaged into dw x dh."""
    left, top, right, bottom = box
    out = bytearray(dw * dh * 3)
    xs = [(left + (right - left) * i / dw) for i in range(dw + 1)]
    ys = [(top + (bottom - top) * j / dh) for j in range(dh + 1)]
    for j in range(dh):
        y0, y1 = int(ys[j]), max(int(ys[j]) + 1, int(ys[j + 1]))
        for i in range(dw):
            x0, x1 = int(xs[i]), max(int(xs[i]) + 1, int(xs[i + 1]))
            acc, n = [0, 0, 0], 0
            for y in range(max(0, y0), min(sh, y1)):
                base = y * sw * 3
                for x in range(max(0, x0), min(sw, x1)):
                    p = base + 3 * x
                    acc[0] += src[p]
                    acc[1] += src[p + 1]
                    acc[2] += src[p + 2]
                    n += 1
            o = (j * dw + i) * 3
            if n:
                out[o:o + 3] = bytes(a // n for a in acc)
            else:
                out[o:o + 3] = b"\xff\xff\xff"
    return bytes(out)


def cell_means(pix, w, h, rect, cell):
    l, t, r, b = rect
    cells = []
    for cy in range(t, b, cell):
        for cx in range(l, r, cell):
            acc, n = [0, 0, 0], 0
            for y in range(cy, min(b, cy + cell)):
                for x in range(cx, min(r, cx + cell)):
                    p = (y * w + x) * 3
                    acc[0] += pix[p]
                    acc[1] += pix[p + 1]
                    acc[2] += pix[p + 2]
                    n += 1
            cells.append(tuple(a / n for a in acc))
    return cells


def inked_box(pix, w, h):
    """The bounding box of the page's marks (the layout's frames and fills), or None."""
    rows = [y for y in range(h) if min(pix[y * w * 3:(y + 1) * w * 3]) < 200]
    if not rows:
        return None
    top, bottom = rows[0], rows[-1] + 1
    left, right = w, 0
    for y in range(top, bottom):
        line = pix[y * w * 3:(y + 1) * w * 3]
        for x in range(w):
            if min(line[3 * x:3 * x + 3]) < 200:
                left = min(left, x)
                break
        for x in range(w - 1, left - 1, -1):
            if min(line[3 * x:3 * x + 3]) < 200:
                right = max(right, x + 1)
                break
    return (left, top, right, bottom)


def ink(cells):
    """Share of cells that are not white."""
    return sum(1 for c in cells if min(c) < 230) / max(1, len(cells))


def runs_along(inked):
    """The lengths of the inked runs of a row of booleans (a printed line's dashes)."""
    runs, run = [], 0
    for ink in list(inked) + [False]:
        if ink:
            run += 1
        elif run:
            runs.append(run)
            run = 0
    return runs


def median(values):
    ordered = sorted(values) or [0]
    return ordered[len(ordered) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("page")
    ap.add_argument("reference")
    ap.add_argument("--view", nargs=2, type=int, help="the layout's size; without it the marks' bounding box")
    ap.add_argument("--dpi", type=float, help="the page's resolution; needed with --view")
    ap.add_argument("--imageable", nargs=4, type=float, default=[18, 18, 594, 774])
    ap.add_argument("--page-height", type=float, default=792)
    ap.add_argument("--tolerance", type=float, default=16)
    ap.add_argument("--cell", type=int, default=4)
    ap.add_argument("--area", action="append", default=[])
    ap.add_argument("--preview", action="store_true",
                    help="the page is a print preview's window (a BMP): the page on its ground")
    ap.add_argument("--fitted-out", help="writes the fitted page rectangle as a PPM of the reference's size")
    a = ap.parse_args()

    pw, ph, page = read_picture(a.page)
    if a.preview:
        found = page_on_ground(page, pw, ph)
        if found is None:
            print("preview: no page")
            return 1
        pw, ph, page = found
        print("preview.page=%d %d" % (pw, ph))
    rw, rh, ref = read_bmp(a.reference)
    if a.view:
        if a.dpi is None:
            ap.error("--view needs --dpi")
        vw, vh = a.view
        il, ib, ir, it = a.imageable
        # The view fits the layout into the imageable area and centres it.
        aw, ah = ir - il, it - ib
        scale = min(aw / vw, ah / vh)
        fw, fh = vw * scale, vh * scale
        left_pt = il + (aw - fw) / 2
        top_pt = (a.page_height - it) + (ah - fh) / 2
        k = a.dpi / 72.0
        box = (left_pt * k, top_pt * k, (left_pt + fw) * k, (top_pt + fh) * k)
    else:
        box = inked_box(page, pw, ph)
        if box is None:
            print("printed page: blank")
            return 1
    print("printed.box=%d %d %d %d" % tuple(int(v) for v in box))
    printed = resample(page, pw, ph, box, rw, rh)
    if a.fitted_out:
        with open(a.fitted_out, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (rw, rh) + printed)

    failed = False
    whole = (0, 0, rw, rh)
    page_ink = ink(cell_means(printed, rw, rh, whole, a.cell))
    ref_ink = ink(cell_means(ref, rw, rh, whole, a.cell))
    print(f"printed.ink={page_ink:.3f} reference.ink={ref_ink:.3f}")
    if page_ink < 0.5 * ref_ink:
        print("printed page: blank where the map is drawn")
        failed = True
    for area in a.area:
        name, coords = area.split(":")
        l, t, r, b = (int(v) for v in coords.split(","))
        # An object reaching past the layout is compared where it lies on the page.
        rect = (rw * min(l, 1000) // 1000, rh * min(t, 1000) // 1000, rw * min(r, 1000) // 1000,
                rh * min(b, 1000) // 1000)
        pc = cell_means(printed, rw, rh, rect, a.cell)
        rc = cell_means(ref, rw, rh, rect, a.cell)
        diff = sum(abs(p[i] - q[i]) for p, q in zip(pc, rc) for i in range(3)) / (3 * max(1, len(pc)))
        ok = diff <= a.tolerance and ink(pc) >= 0.5 * ink(rc)
        print(f"area.{name}={diff:.1f} ink={ink(pc):.3f}/{ink(rc):.3f} {'ok' if ok else 'DIFFERS'}")
        failed = failed or not ok
    print(f"tolerance={a.tolerance}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
