"""Renders the documents psdriver_test wrote (drawing.ps, shapes.ps, plain.ps) with
Ghostscript beside the same drawings as the driver wrote them with every object in full
(reference/*.ps.gz: the object comment, the box, each object's fill and pen attributes,
each point on a line of its own) and requires the pages equal pixel for pixel, at the
72 dpi of the driver's picture test and at a printer's 300 dpi.

usage: psdriver_same_check.py GS WORKDIR
"""
import gzip
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
INCHES = 6
DOCUMENTS = ("drawing", "shapes", "plain")
RESOLUTIONS = (72, 300)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def render(gs, path, dpi, folder):
    png = os.path.join(folder, "%s-%d.png" % (os.path.basename(path), dpi))
    side = INCHES * dpi
    result = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r%d" % dpi,
                             "-g%dx%d" % (side, side), "-dFIXEDMEDIA", "-o", png, path],
                            capture_output=True, text=True)
    output = result.stdout + result.stderr
    if result.returncode != 0 or "Error" in output:
        fail("Ghostscript on %s: %s" % (path, output))
    return np.asarray(Image.open(png).convert("RGB"))


def main():
    gs, work = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="psdriversame")
    for name in DOCUMENTS:
        written = os.path.join(work, name + ".ps")
        if not os.path.exists(written):
            fail("no %s in %s" % (name + ".ps", work))
        reference = os.path.join(folder, name + "-reference.ps")
        with gzip.open(os.path.join(HERE, "reference", name + ".ps.gz"), "rb") as source, \
                open(reference, "wb") as target:
            target.write(source.read())
        for dpi in RESOLUTIONS:
            ours, theirs = render(gs, written, dpi, folder), render(gs, reference, dpi, folder)
            # A blank page on both sides would agree: the drawing must mark the page.
            if (ours < 250).any(axis=2).mean() < 0.01:
                fail("%s at %d dpi: the page is almost blank" % (name, dpi))
            differing = (ours != theirs).any(axis=2)
            if differing.any():
                fail("%s at %d dpi: %d pixels differ from the reference, first at %r"
                     % (name, dpi, differing.sum(), tuple(np.argwhere(differing)[0])))
            print("%s at %d dpi: the same page" % (name, dpi))


if __name__ == "__main__":
    main()
