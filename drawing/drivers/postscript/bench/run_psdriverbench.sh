#!/bin/bash
# A page of 100000 filled rectangles and circles (a quarter outlined) written as PostScript
# by the driver into a stream job (psdriverbench, under Wine) against Cairo's PostScript
# surface drawing the same shapes. Prints both medians, the document sizes and the ratios
# (ours / Cairo's). Speed and size only.
#
#     BUILD_DIR=/path/to/build drawing/drivers/postscript/bench/run_psdriverbench.sh [objects] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
OBJECTS="${1:-100000}"
ROUNDS="${2:-3}"
source "$ROOT/scripts/wine-session.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
NORVA_BINARY_DIR="$(winepath -w "$BUILD_DIR" 2>/dev/null </dev/null | tr -d '\r')"
NORVA_SOURCE_DIR="$(winepath -w "$ROOT" 2>/dev/null </dev/null | tr -d '\r')"
export NORVA_BINARY_DIR NORVA_SOURCE_DIR
ours="$(wine "$BUILD_DIR/bin/psdriverbench.exe" "$OBJECTS" "$ROUNDS" </dev/null 2>/dev/null | tr -d '\r' | tail -1)"
echo "$ours"
/usr/bin/python3 - "$ours" "$ROUNDS" <<'PY'
import os, statistics, sys, time
import cairo
ours = dict(kv.split("=", 1) for kv in sys.argv[1].split())
rounds = int(sys.argv[2])
shapes = [tuple(int(v) for v in line.split()) for line in open("psdriverbench.txt")]
def draw():
    surface = cairo.PSSurface("cairo.ps", 432, 432)
    cr = cairo.Context(surface)
    cr.set_line_width(0.5)
    for kind, x, y, size, c, m, yel, k, outlined in shapes:
        top = 432 - y - size
        if kind == 0:
            cr.rectangle(x, top, size, size)
        else:
            cr.new_sub_path()
            cr.arc(x + size / 2, top + size / 2, size / 2, 0, 6.283185307179586)
        cr.set_source_rgb((1 - c / 100) * (1 - k / 100), (1 - m / 100) * (1 - k / 100), (1 - yel / 100) * (1 - k / 100))
        if outlined:
            cr.fill_preserve()
            cr.set_source_rgb(0, 0, 0)
            cr.stroke()
        else:
            cr.fill()
    surface.finish()
times = []
for _ in range(rounds):
    start = time.perf_counter()
    draw()
    times.append((time.perf_counter() - start) * 1000)
theirs, size = statistics.median(times), os.path.getsize("cairo.ps")
print("cairo_ms=%.1f cairo_bytes=%d" % (theirs, size))
print("ours_bytes_per_object=%.1f cairo_bytes_per_object=%.1f" % (int(ours["ours_bytes"]) / len(shapes), size / len(shapes)))
print("time ratio=%.2f size ratio=%.2f (ours / Cairo's)" % (float(ours["ours_ms"]) / theirs, int(ours["ours_bytes"]) / size))
PY
