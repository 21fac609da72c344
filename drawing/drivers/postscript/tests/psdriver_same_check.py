"""Holds the documents psdriver_test wrote (drawing.ps, shapes.ps, plain.ps) to the same
drawings as the driver has written them all along, every object in full (reference/*.ps.gz:
the object comment, the box, each object's fill and pen attributes, each point on a line of
its own): byte for byte but for the creation date, and rendered by Ghostscript equal pixel
for pixel at the 72 dpi of the driver's picture test and at a printer's 300 dpi.

usage: psdriver_same_check.py GS WORKDIR
"""
import gzip
import os
import re
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testsupport"))
import scratch  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
INCHES = 6
DOCUMENTS = ("drawing", "shapes", "plain")
RESOLUTIONS = (72, 300)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def undated(data):
    return re.sub(rb"^%%CreationDate: [^\r\n]*", b"%%CreationDate:", data, count=1, flags=re.M)


def first_difference(ours, theirs):
    lines = zip(ours.split(b"\n"), theirs.split(b"\n"))
    for number, (a, b) in enumerate(lines, 1):
        if a != b:
            return "line %d: %r, not %r" % (number, a, b)
    return "lengths %d and %d" % (len(ours), len(theirs))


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
    folder = scratch.folder("psdriversame")
    for name in DOCUMENTS:
        written = os.path.join(work, name + ".ps")
        if not os.path.exists(written):
            fail("no %s in %s" % (name + ".ps", work))
        reference = os.path.join(folder, name + "-reference.ps")
        with gzip.open(os.path.join(HERE, "reference", name + ".ps.gz"), "rb") as source:
            expected = source.read()
        with open(reference, "wb") as target:
            target.write(expected)
        with open(written, "rb") as source:
            got = source.read()
        if undated(got) != undated(expected):
            fail("%s differs from the reference, %s" % (name, first_difference(undated(got), undated(expected))))
        print("%s: the same text" % name)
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
    sys.exit(scratch.run(main))
