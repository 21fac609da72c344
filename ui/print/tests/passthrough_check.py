#!/usr/bin/env python3
"""Renders the pass-through job printcaps_test leaves (the stand-in printer's output) with
Ghostscript: the driver's document must run without error and the inch square the engine
drew must stand in the middle of the Letter page, where the setup's page origin puts it.

usage: passthrough_check.py PSFILE
"""
import subprocess
import sys
import os

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import scratch  # noqa: E402


def main():
    path = sys.argv[1]
    png = os.path.join(scratch.folder("passthrough"), "page.png")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dUseFastColor=true",
                             "-sDEVICE=png16m", "-r72", "-o", png, path], capture_output=True, text=True)
    if result.returncode != 0 or "Error" in result.stdout + result.stderr:
        print("FAIL: Ghostscript:", result.stdout + result.stderr)
        return 1
    img = np.asarray(Image.open(png).convert("L")).astype(int)
    if img.shape != (792, 612):
        print("FAIL: page size", img.shape)
        return 1
    ys, xs = np.where(img < 128)
    if len(xs) == 0:
        print("FAIL: nothing drawn")
        return 1
    # Page rectangle of 2 inches centred on the paper: the square spans 270..342 x 360..432
    # in points from the bottom left, rows 360..432 from the top.
    box = (xs.min(), xs.max(), ys.min(), ys.max())
    want = (270, 341, 360, 431)
    if any(abs(a - b) > 1 for a, b in zip(box, want)):
        print("FAIL: square at", box, "expected", want)
        return 1
    print("pass-through square at", box)
    return 0


if __name__ == "__main__":
    sys.exit(scratch.run(main))
