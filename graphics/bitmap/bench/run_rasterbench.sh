#!/bin/bash
# Times rasterbench (optimised build, under Wine) against Cairo on the same work: the US
# counties of the sample map filled into a 2000 x 1250 RGB image (even-odd, one colour per
# class) without antialiasing, the same rings with Cairo's grey antialiasing against the
# supersampled route, 10^5 random hairlines, and linear and radial gradients over the
# whole image. The rings come from gdiutils' clipbench, on the same whole pixels on both
# sides. Both clear the image inside the timing of the fills; Cairo's county paths are made
# beforehand and appended whole (three Python calls a county remain in its time), its
# hairlines take three Python calls each inside its time, and its gradients are continuous
# where ours are fountains of 256 steps. Ours is 24-bit, Cairo's RGB24 32-bit. Prints the
# ratios (ours / Cairo); speed only, the pixels are not compared. Cairo runs first under
# NORVA_BENCH_ANCHOR_FIRST=1 (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build graphics/bitmap/bench/run_rasterbench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
wine "$BUILD_DIR/graphics/geometry/clipbench.exe" "$ROOT/data" 1 "$(wine_windows_path "$WORK/polygons.txt")" </dev/null >/dev/null
run_ours() {
    ours="$(wine "$BUILD_DIR/graphics/bitmap/rasterbench.exe" "$(wine_windows_path "$WORK/polygons.txt")" </dev/null |
            tr -d '\r')"
}
run_anchor() {
    theirs="$(/usr/bin/python3 - "$WORK/polygons.txt" <<'PY'
import math, sys, time
import cairo
import numpy as np

path = sys.argv[1]
counties = {}
for line in open(path):
    t = line.split()
    if t[0] == "county":
        pts = list(map(float, t[3:]))
        counties.setdefault(t[1], []).append(list(zip(pts[0::2], pts[1::2])))
xs = [x for rs in counties.values() for r in rs for x, _ in r]
ys = [y for rs in counties.values() for r in rs for _, y in r]
s = min(1980 / (max(xs) - min(xs) + 1), 1230 / (max(ys) - min(ys) + 1))
# Ours truncates each point to a whole pixel; Cairo gets the same pixels, half a pixel on,
# as it samples pixel centres.
rings = [[[(int(10 + (x - min(xs)) * s) + 0.5, int(10 + (y - min(ys)) * s) + 0.5) for x, y in r] for r in rs]
         for rs in counties.values()]
colours = [(230, 25, 75), (60, 180, 75), (255, 225, 25), (0, 130, 200), (245, 130, 48), (145, 30, 180),
           (70, 240, 240), (240, 50, 230)]
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 2000, 1250)


def best(work):
    fastest = 1e30
    for _ in range(3):
        start = time.perf_counter()
        work()
        surface.flush()
        fastest = min(fastest, (time.perf_counter() - start) * 1000)
    return fastest


# Each county's path made once before the timing, so that Python's call for every point
# is not counted: the timed loop appends it whole (three calls a county remain).
scratch = cairo.Context(surface)
paths = []
for i, rs in enumerate(rings):
    for ring in rs:
        scratch.move_to(*ring[0])
        for p in ring[1:]:
            scratch.line_to(*p)
        scratch.close_path()
    r, g, b = colours[i % 8]
    paths.append(((r / 255, g / 255, b / 255), scratch.copy_path()))
    scratch.new_path()


def fill(antialias):
    cr = cairo.Context(surface)
    # The image cleared first, as ours clears it inside its timing.
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.set_antialias(antialias)
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    for colour, path in paths:
        cr.set_source_rgb(*colour)
        cr.append_path(path)
        cr.fill()


ends = np.random.default_rng(1).integers(0, [2000, 1250], (100000, 2, 2)) + 0.5


def lines():
    cr = cairo.Context(surface)
    cr.set_antialias(cairo.ANTIALIAS_NONE)
    cr.set_line_width(1)
    cr.set_source_rgb(0.08, 0.08, 0.47)
    for (x0, y0), (x1, y1) in ends:
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.stroke()


def gradient(radial):
    cr = cairo.Context(surface)
    if radial:
        g = cairo.RadialGradient(1000, 625, 0, 1000, 625, math.hypot(1000, 625))
    else:
        a = math.radians(30)
        g = cairo.LinearGradient(0, 1250, 2000 * math.cos(a) ** 2, 1250 - 2000 * math.cos(a) * math.sin(a))
    g.add_color_stop_rgb(0, 0, 0, 0.5)
    g.add_color_stop_rgb(1, 1, 1, 0)
    cr.set_source(g)
    cr.paint()


theirs = {"fill": best(lambda: fill(cairo.ANTIALIAS_NONE)), "smooth": best(lambda: fill(cairo.ANTIALIAS_GRAY)),
          "lines": best(lines), "linear": best(lambda: gradient(False)), "radial": best(lambda: gradient(True))}
print(" ".join(f"cairo_{k}_ms={v:.2f}" for k, v in theirs.items()))
PY
)"
}
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = (dict(kv.split("=") for kv in a.split()) for a in sys.argv[1:3])
print("ratios (ours / cairo): " + " ".join(f"{k}={float(ours[k + '_ms']) / float(theirs['cairo_%s_ms' % k]):.2f}"
                                           for k in ("fill", "smooth", "lines", "linear", "radial")))
PY
