"""Renders the PostScript driver's drawing (drawing.ps, written by psdriver_test) with
Ghostscript and compares it with the display driver's picture of the same drawing
(display.bmp): equal away from edges, where either picture changes within 2 pixels.
A few spots are also checked by colour, so that two blank pictures cannot agree.
Then renders unbounded.ps, shapes drawn without bounds, and checks them by colour.

usage: psdriver_check.py GS WORKDIR
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testsupport"))
import scratch  # noqa: E402

PAGE = 432   # 6 inches at 72 dpi
INCH = 72


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def flat(picture):
    pad = np.pad(picture, ((2, 2), (2, 2), (0, 0)), mode="edge")
    spread = np.zeros(picture.shape[:2], int)
    for dy in range(5):
        for dx in range(5):
            window = pad[dy:dy + picture.shape[0], dx:dx + picture.shape[1]]
            spread = np.maximum(spread, np.abs(window - picture).max(axis=2))
    return spread <= 24


def at(picture, x_in, y_in):
    """The pixel at page coordinates in inches from the page centre, y up."""
    return picture[int(round(PAGE - (y_in + 3) * INCH)), int(round((x_in + 3) * INCH))]


def near(pixel, rgb, tolerance=40):
    return all(abs(int(p) - c) <= tolerance for p, c in zip(pixel, rgb))


def main():
    gs, work = sys.argv[1], sys.argv[2]
    path = os.path.join(work, "drawing.ps")
    check(os.path.exists(path), "no drawing.ps in %s" % work)
    img = render(gs, path)
    display = np.asarray(Image.open(os.path.join(work, "display.bmp")).convert("RGB")).astype(int)
    check(display.shape == img.shape, "display picture size %r" % (display.shape,))

    spots = [
        ("red square", -1.5, 1.5, (255, 0, 0)),
        ("blue disc", 1.5, 1.5, (0, 0, 255)),
        ("paper", 0, 2.8, (255, 255, 255)),
        ("mapped triangle", 0, -0.15, (255, 0, 255)),
        ("grey under the screen", -2, -0.7, (128, 128, 128)),
    ]
    for name, x, y, rgb in spots:
        for picture, which in ((img, "Ghostscript"), (display, "display")):
            check(near(at(picture, x, y), rgb), "%s in the %s picture: %r" % (name, which, at(picture, x, y)))
    # Green text below the clip's top edge, none above it.
    text = img[int(PAGE - (-1.7 + 3) * INCH):int(PAGE - (-2.0 + 3) * INCH), int(0.2 * INCH):int(3 * INCH)]
    check(np.sum((text[:, :, 1] > 200) & (text[:, :, 0] < 60) & (text[:, :, 2] < 60)) > 200, "green text")
    above = img[int(PAGE - (-1.2 + 3) * INCH):int(PAGE - (-1.65 + 3) * INCH), int(0.2 * INCH):int(3 * INCH)]
    check(np.sum((above[:, :, 1] > 200) & (above[:, :, 0] < 60)) == 0, "text above the clip")

    compared = flat(img) & flat(display)
    check(compared.mean() > 0.7, "only %.0f%% of the page is away from edges" % (100 * compared.mean()))
    differing = (np.abs(img - display).max(axis=2) > 40) & compared
    check(differing.sum() == 0, "%d pixels differ from the display driver's picture, first at %r"
          % (differing.sum(), tuple(np.argwhere(differing)[0]) if differing.any() else None))
    print("drawing.ps: Ghostscript's rendering equals the display driver's picture away from edges")
    check_unbounded(gs, work)


def render(gs, path):
    png = os.path.join(scratch.folder("psdriver"), "page.png")
    result = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dUseFastColor=true", "-sDEVICE=png16m",
                             "-r72", "-g%dx%d" % (PAGE, PAGE), "-dFIXEDMEDIA", "-o", png, path],
                            capture_output=True, text=True)
    output = result.stdout + result.stderr
    check(result.returncode == 0 and "Error" not in output, "Ghostscript on %s: %s" % (path, output))
    return np.asarray(Image.open(png).convert("RGB")).astype(int)


def check_unbounded(gs, work):
    """unbounded.ps: shapes drawn without bounds. Each lies where it was drawn, and the disc's
    fountain, laid out over a frame the driver took from the disc's points, runs from cyan
    at its left edge to yellow at its right."""
    path = os.path.join(work, "unbounded.ps")
    check(os.path.exists(path), "no unbounded.ps in %s" % work)
    img = render(gs, path)
    spots = [
        ("red square", -1.5, 1.5, (255, 0, 0)),
        ("fountain's left end", 0.6, 1.5, (0, 255, 255)),
        ("fountain's right end", 2.4, 1.5, (255, 255, 0)),
        ("magenta rectangle", -1.5, -1.0, (255, 0, 255)),
        ("blue ellipse", 1.5, -1.0, (0, 0, 255)),
        ("paper", 0, 0, (255, 255, 255)),
    ]
    for name, x, y, rgb in spots:
        check(near(at(img, x, y), rgb), "unbounded.ps: %s: %r, expected %r" % (name, tuple(at(img, x, y)), rgb))
    # The half-inch H at (-2.7, -2.7) and the grey image below the ellipse.
    letter = img[int(PAGE - (-2.2 + 3) * INCH):int(PAGE - (-2.7 + 3) * INCH), int(0.3 * INCH):int(0.7 * INCH)]
    check((letter.max(axis=2) < 100).sum() > 20, "unbounded.ps: no letter")
    image = img[int(PAGE - (-2.1 + 3) * INCH):int(PAGE - (-2.7 + 3) * INCH), int(3.6 * INCH):int(5.4 * INCH)]
    check(len(np.unique(image.reshape(-1, 3), axis=0)) >= 6, "unbounded.ps: no grey image")
    print("unbounded.ps: the shapes without bounds lie where they were drawn; the fountain spans its disc")


if __name__ == "__main__":
    sys.exit(scratch.run(main))
