#!/usr/bin/env python3
"""After viewprint_test: renders the PostScript job the view printed (viewprint.ps) with
Ghostscript and compares it, area by area, with the view's own drawing of the same
layout (viewprint_view.bmp) through scripts/compare_printed.py: the title (top eighth),
the legend (right quarter below it), the map (the rest) and the annotation's rectangle.
Then the job with the pattern-filled ellipse (viewprint_pattern.ps), fitted to the view's
size the same way: inside the ellipse both colours of its checker in about equal shares
and in squares of the tile's size, in the corners of its box neither (the fill keeps to
its path).

    viewprint_check.py <gs> <test work folder>
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import compare_printed  # noqa: E402

DPI = 100


def read_facts(path):
    """Lines of a name and whole numbers, as the test writes them."""
    facts = {}
    with open(path) as f:
        for line in f:
            key, *values = line.split()
            facts[key] = [int(v) for v in values]
    return facts


def main():
    gs, work = sys.argv[1], sys.argv[2]
    facts = read_facts(os.path.join(work, "viewprint.txt"))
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
    failed = 1 if result else 0
    if check_pattern(gs, work):
        failed += 1
    print("summary: %d passed, %d failed, 0 skipped" % (2 - failed, failed))
    return 1 if failed else 0


BLUE, GREEN = (0, 0, 255), (0, 128, 0)


def near(pixel, colour, within=60):
    return all(abs(pixel[i] - colour[i]) <= within for i in range(3))


def check_pattern(gs, work):
    """1 when the printed pattern is wrong (or missing), else 0."""
    facts = read_facts(os.path.join(work, "viewprint_pattern.txt"))
    vw, vh = facts["view"]
    l, t, r, b = facts["ellipse"]
    square = facts["square"][0]
    page = os.path.join(work, "viewprint_pattern.ppm")
    fitted = os.path.join(work, "viewprint_pattern_fitted.ppm")
    subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", f"-r{DPI}",
                    f"-sOutputFile={page}", os.path.join(work, "viewprint_pattern.ps")], check=True)
    sys.argv = ["compare_printed.py", page, os.path.join(work, "viewprint_pattern_view.bmp"), "--view", str(vw),
                str(vh), "--dpi", str(DPI), "--fitted-out", fitted]
    compare_printed.main()
    w, h, pix = compare_printed.read_ppm(fitted)
    at = lambda x, y: tuple(pix[(y * w + x) * 3:(y * w + x) * 3 + 3])
    cx, cy, rx, ry = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2
    inside, corners = [], []
    for y in range(t, b):
        for x in range(l, r):
            d = ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2
            if d < 0.8:
                inside.append(at(x, y))
            elif d > 1.25:
                corners.append(at(x, y))
    blue = sum(1 for p in inside if near(p, BLUE)) / len(inside)
    green = sum(1 for p in inside if near(p, GREEN)) / len(inside)
    stray = sum(1 for p in corners if near(p, BLUE) or near(p, GREEN))
    # Runs of one colour along the ellipse's middle row: the squares' width.
    runs, run, last = [], 0, None
    for x in range(int(cx - rx * 0.8), int(cx + rx * 0.8)):
        kind = "b" if near(at(x, int(cy)), BLUE) else "g" if near(at(x, int(cy)), GREEN) else None
        if kind == last:
            run += 1
        else:
            if last is not None:
                runs.append(run)
            run, last = 1, kind
    inner = sorted(runs[1:-1]) or [0]
    median = inner[len(inner) // 2]
    ok = 0.3 <= blue <= 0.7 and 0.3 <= green <= 0.7 and stray == 0 and abs(median - square) <= square * 0.25
    print(f"pattern.blue={blue:.3f} pattern.green={green:.3f} pattern.corners={stray} "
          f"pattern.square={median}/{square} {'ok' if ok else 'WRONG'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
