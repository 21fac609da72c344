#!/usr/bin/env python3
"""Checks the page of images psimage_test leaves (psimage.ps with psimage.txt beside it):
the rows after every "@BMP" call decode (base-85 with base64.a85decode, or hexadecimal)
to the source rows, and Ghostscript's rendering shows every image cell in its colour at
the place its matrix gives, away from cell edges.

psimage.txt: per image a line "kind W H left top right bottom a b tx c d ty width height"
(the matrix maps the rectangle to page units, x' = a x + b y + tx) and H lines of the
source rows, top first, in hexadecimal.

usage: psimage_check.py FOLDER
"""
import base64
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

INCH = 254000
SIDE = 432  # six inches at 72 dpi


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def read_listing(path):
    images, lines = [], open(path).read().split("\n")
    i = 0
    while i < len(lines) and lines[i]:
        f = lines[i].split()
        kind, w, h = f[0], int(f[1]), int(f[2])
        palette = None
        if kind.startswith("idx"):  # blue, green, red entries of the colour table
            i += 1
            palette = np.frombuffer(bytes.fromhex(lines[i]), np.uint8).reshape(-1, 3)
        l, t, r, b = (int(v) for v in f[3:7])
        m = [float(v) for v in f[7:13]]
        width, height = int(f[13]), int(f[14])
        rows = [bytes.fromhex(lines[i + 1 + k]) for k in range(h)]
        if palette is not None:  # expanded through the table to blue, green, red rows
            bits = int(kind[3:])
            rows = [palette[np.unpackbits(np.frombuffer(row, np.uint8)).reshape(-1, bits)[:w]
                            .dot(1 << np.arange(bits)[::-1])].tobytes() for row in rows]
        images.append(dict(kind=kind, w=w, h=h, rect=(l, t, r, b), m=m, width=width, height=height, rows=rows))
        i += 1 + h
    return images


def decoded_rows(text, at, image):
    """The data after the call at offset at: base-85 up to "~>", else hexadecimal."""
    w, h, kind = image["w"], image["h"], image["kind"]
    per = {"grey": w, "cmyk": 4 * w, "mono": (w + 7) // 8}.get(kind, 3 * w)
    tail = text[at:]
    end85 = tail.find("~>")
    nextcall = tail.find("@BMP")
    if kind in ("grey", "cmyk"):
        if end85 < 0 or (0 <= nextcall < end85):
            fail("%s: no base-85 data" % kind)
        data = base64.a85decode("".join(tail[:end85].split()))
    else:
        digits = "".join(c for c in tail[: 2 * per * h + 4 * h + 64] if c in "0123456789abcdef")
        data = bytes.fromhex(digits[: 2 * per * h])
    if len(data) != per * h:
        fail("%s: %d bytes decoded, %d wanted" % (kind, len(data), per * h))
    return [data[k * per:(k + 1) * per] for k in range(h)]


def cmyk_to_rgb(c, m, y, k):
    return tuple(int(round(255 * (1 - min(1.0, v / 255.0 + k / 255.0)))) for v in (c, m, y))


def expected_colour(image, rows, col, top):
    row = rows[top]
    kind = image["kind"]
    if kind == "grey":
        g = row[col]
        return (g, g, g)
    if kind == "cmyk":
        return cmyk_to_rgb(*row[4 * col:4 * col + 4])
    if kind != "mono":  # rgb and the indexed images
        return tuple(row[3 * col:3 * col + 3])
    bit = (row[col // 8] >> (7 - col % 8)) & 1
    # The black (clear) pixels in the outline's blue over the yellow box, as the display
    # paints a one-bit image's black pixels in the colour and lets the fill show elsewhere.
    return (255, 255, 0) if bit else (0, 0, 255)


def main():
    folder = sys.argv[1]
    text = open(os.path.join(folder, "psimage.ps"), "rb").read().decode("latin-1")
    images = read_listing(os.path.join(folder, "psimage.txt"))
    calls = [i + len("@BMP\r\n") for i in range(len(text)) if text.startswith("@BMP\r\n", i)]
    if len(calls) != len(images):
        fail("%d calls for %d images" % (len(calls), len(images)))

    written = []
    for image, at in zip(images, calls):
        rows = decoded_rows(text, at, image)
        src = image["rows"]
        if image["kind"] == "rgb" or image["kind"].startswith("idx"):
            # Blue, green, red in the source; red first in the output, through the output
            # conversion without a profile.
            for k in range(image["h"]):
                a = np.frombuffer(src[k], np.uint8).reshape(-1, 3)[:, ::-1].astype(int)
                b = np.frombuffer(rows[k], np.uint8).reshape(-1, 3).astype(int)
                if np.abs(a - b).max() > 2:
                    fail("rgb row %d: %r against %r" % (k, b.tolist(), a.tolist()))
        elif rows != src:
            fail("%s rows differ: %r against %r" % (image["kind"], rows, src))
        written.append(rows)

    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "page.png")
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor=true", "-sDEVICE=png16m",
                        "-r72", "-g%dx%d" % (SIDE, SIDE), "-sOutputFile=" + png,
                        os.path.join(folder, "psimage.ps")], check=True)
        page = np.asarray(Image.open(png).convert("RGB")).astype(int)

    for image, rows in zip(images, written):
        a, b, tx, c, d, ty = image["m"]
        inverse = np.linalg.inv(np.array([[a, b], [c, d]]))
        l, t, r, bot = image["rect"]
        w, h = image["w"], image["h"]
        width, height = image["width"], abs(image["height"])
        checked = bad = 0
        worst = None
        for py in range(SIDE):
            for px in range(SIDE):
                u = (px + 0.5) * INCH / 72.0 - 3 * INCH
                v = (SIDE - py - 0.5) * INCH / 72.0 - 3 * INCH
                x, y = inverse.dot([u - tx, v - ty])
                fx, fy = (x - l) / width * w, (t - y) / height * h
                if not (0 <= fx < w and 0 <= fy < h):
                    continue
                # Away from cell edges: a pixel's reach is about 1/72 inch.
                margin = 1.5 * INCH / 72.0
                if min(fx % 1, 1 - fx % 1) * width / w < margin or min(fy % 1, 1 - fy % 1) * height / h < margin:
                    continue
                want = expected_colour(image, rows, int(fx), int(fy))
                got = tuple(page[py, px])
                checked += 1
                if max(abs(p - q) for p, q in zip(want, got)) > 3:
                    bad += 1
                    worst = worst or (px, py, want, got)
        if checked < 50:
            fail("%s: only %d pixels inside cells" % (image["kind"], checked))
        if bad:
            fail("%s: %d of %d pixels differ, first %r" % (image["kind"], bad, checked, worst))
        print("%s: %d pixels agree" % (image["kind"], checked))
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
