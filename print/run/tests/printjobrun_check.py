#!/usr/bin/env python3
"""Renders the stream job printjobrun_test leaves and compares its plates with its composite.

- composite.ps: two sheets of three CMYK pages two to a sheet, rendered in CMYK;
- plates.ps: the same job with separations: four plates (cyan, magenta, yellow, black) per
  sheet, each rendered in grey. The darkness of every pixel of a plate page must equal the
  ink's component of the composite sheet at that pixel.
- mode1.ps, mode0.ps (when present): the job through the stand-in printer in output modes
  1 and 0; Ghostscript renders two pages without error, each with something drawn (in mode
  1 the job itself ends the last sheet, which Wine's driver does not).

usage: printjobrun_check.py WORKDIR
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

DPI = 36


def render(path, device, ext):
    out = tempfile.mkdtemp(prefix="jobrun")
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r%d" % DPI,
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


def main(workdir):
    failures = []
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
    sys.exit(main(sys.argv[1]))
