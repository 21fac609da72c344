#!/usr/bin/env python3
"""The L*a*b* plane of the colour control against the colour-management library through
Pillow: every pixel of the plane within 1 of the reference conversion of its L, a*, b*.

    lab_ref.py check SHOTS_FOLDER
"""
import sys
from pathlib import Path

import numpy as np
from PIL import Image, ImageCms


def main(folder):
    L, cx, r, left, top, right, bottom = [int(v) for v in (folder / "labimage.txt").read_text().split()]
    with Image.open(folder / "labimage.bmp") as im:
        got = np.asarray(im.convert("RGB")).astype(np.int64)
    H = got.shape[0]
    ys, xs = np.mgrid[top:bottom + 1, left:right + 1]
    a = (255 * (xs - (cx - r))) // (2 * r) - 128
    b = np.trunc(255 * ((H - 5) - ys) / (H - 10)).astype(np.int64) - 128
    lab = np.stack([np.full_like(a, L), a & 255, b & 255], axis=-1).astype(np.uint8)
    transform = ImageCms.buildTransform(ImageCms.createProfile("LAB"), ImageCms.createProfile("sRGB"), "LAB", "RGB",
                                        flags=ImageCms.FLAGS["NOTPRECALC"])
    ref = np.asarray(ImageCms.applyTransform(Image.fromarray(lab, "LAB"), transform)).astype(np.int64)
    diff = np.abs(got[top:bottom + 1, left:right + 1] - ref).max(axis=-1)
    print(f"{diff.size} plane pixels at L {L}, {int((diff > 1).sum())} beyond 1, largest {int(diff.max())}")
    return 1 if (diff > 1).any() else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[2])))
