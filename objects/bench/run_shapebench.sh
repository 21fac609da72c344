#!/bin/bash
# 10^4 shapes: drawn through the display driver into a 2000 x 1250 DIB section
# (shapebench, under Wine) against Cairo filling and stroking the same paths into an
# image surface of the same size, without antialiasing as our display driver. Cairo's paths
# are made before its timing and appended whole, so Python's per-point calls are not
# counted (six calls a shape remain). Prints both medians and the ratio (ours / Cairo).
# Speed only. Cairo runs first under NORVA_BENCH_ANCHOR_FIRST=1 (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build objects/bench/run_shapebench.sh [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-3}"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export NORVA_BINARY_DIR="$BUILD_DIR"
run_ours() { ours="$(wine "$BUILD_DIR/bin/shapebench.exe" "$ROUNDS" </dev/null | tr -d '\r')"; }
run_anchor() {
    # Ours writes the paths; run first, the anchor has them without ours' timing.
    [ -f shapebench.paths ] || bench_inputs "$BUILD_DIR/bin/shapebench.exe" >/dev/null
    theirs="$(/usr/bin/python3 - "$ROUNDS" <<'PY'
import statistics, sys, time
import cairo
rounds = int(sys.argv[1])
W, H, WW, WH = 2000, 1250, 200000, 125000
shapes = []
for line in open("shapebench.paths"):
    v = [int(x) for x in line.split()]
    r, g, b, width, n = v[:5]
    pts = [(v[5 + 3 * i], v[6 + 3 * i], v[7 + 3 * i]) for i in range(n)]
    shapes.append(((r / 255, g / 255, b / 255), width, pts))
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, W, H)


def placed(cr):
    cr.translate(0, H)
    cr.scale(W / WW, -H / WH)


# Each shape's path made once before the timing, so that Python's call for every point is
# not counted: the timed loop appends the path whole (a few calls a shape remain).
scratch = cairo.Context(surface)
placed(scratch)
paths = []
for colour, width, pts in shapes:
    i = 0
    while i < len(pts):
        x, y, node = pts[i]
        kind = node >> 6
        if kind == 0:
            scratch.move_to(x, y)
        elif kind == 3:
            (x2, y2, _), (x3, y3, _) = pts[i + 1], pts[i + 2]
            scratch.curve_to(x, y, x2, y2, x3, y3)
            i += 2
            node = pts[i][2]
        else:
            scratch.line_to(x, y)
        if node & 0x08 and kind != 0:
            scratch.close_path()
        i += 1
    paths.append((colour, max(width, 1), scratch.copy_path()))
    scratch.new_path()
times = []
for _ in range(rounds):
    cr = cairo.Context(surface)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    placed(cr)
    # Our display driver draws without antialiasing.
    cr.set_antialias(cairo.ANTIALIAS_NONE)
    start = time.perf_counter()
    for colour, width, path in paths:
        cr.append_path(path)
        cr.set_source_rgb(*colour)
        cr.fill_preserve()
        cr.set_source_rgb(0, 0, 0)
        cr.set_line_width(width)
        cr.stroke()
    surface.flush()
    times.append(time.perf_counter() - start)
print("cairo_ms=%.1f" % (statistics.median(times) * 1000))
PY
)"
}
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = (dict(kv.split("=", 1) for kv in a.split()) for a in sys.argv[1:3])
print("ratio=%.2f (ours / Cairo)" % (float(ours["render_ms"]) / float(theirs["cairo_ms"])))
PY
