#!/usr/bin/env python3
"""After viewprint_test: renders the PostScript job the view printed (viewprint.ps) with
Ghostscript and compares it, area by area, with the view's own drawing of the same
layout (viewprint_view.bmp) through scripts/compare_printed.py: the title (top eighth),
the legend (right quarter below it), the map (the rest) and the annotation's rectangle.

    viewprint_check.py <gs> <test work folder>
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import compare_printed  # noqa: E402

DPI = 100


def main():
    gs, work = sys.argv[1], sys.argv[2]
    facts = {}
    with open(os.path.join(work, "viewprint.txt")) as f:
        for line in f:
            key, *values = line.split()
            facts[key] = [int(v) for v in values]
    vw, vh = facts["view"]
    l, t, r, b = facts["annotation"]
    page = os.path.join(work, "viewprint.ppm")
    subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", f"-r{DPI}",
                    f"-sOutputFile={page}", os.path.join(work, "viewprint.ps")], check=True)
    annotation = f"{l * 1000 // vw},{t * 1000 // vh},{r * 1000 // vw},{b * 1000 // vh}"
    sys.argv = ["compare_printed.py", page, os.path.join(work, "viewprint_view.bmp"), "--view", str(vw), str(vh),
                "--dpi", str(DPI), "--area", "title:0,0,1000,125", "--area", "legend:750,125,1000,1000",
                "--area", "map:0,125,750,1000", "--area", "annotation:" + annotation,
                "--fitted-out", os.path.join(work, "viewprint_fitted.ppm")]
    result = compare_printed.main()
    print("summary: %d passed, %d failed, 0 skipped" % (1 - result, result))
    return result


if __name__ == "__main__":
    sys.exit(main())
