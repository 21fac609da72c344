#!/bin/bash
# Times GduDrawPath (uniform fill and thin outline) on every county of the US counties
# sample map in a 2000 x 1250 DIB section against GDI's PolyPolygon on the same points
# (with one brush made once for all, and with each county's brush made for it, whose page
# must be the same pixels: bytes_unlike_gdi=0),
# and 3-pixel outlines against Cairo's stroke of the same rings (the same whole device
# pixels, mitre joins bevelled below 45 degrees on both); prints the ratios. Cairo is
# Debian's i386 build run under the same processor emulation as our code (scripts/anchors);
# its native time through Python is printed beside it.
#
#     BUILD_DIR=/path/to/build graphics/gdi/bench/run_pathbench.sh [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-5}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
wine "$BUILD_DIR/graphics/geometry/clipbench.exe" "$ROOT/data" 1 "$(wine_windows_path "$WORK/polygons.txt")" </dev/null >/dev/null
anchor="$(bash "$ROOT/scripts/anchors/build.sh" cairo_outline)"
run_ours() {
    ours="$(cd "$WORK" && NORVA_BINARY_DIR="$BUILD_DIR" wine "$BUILD_DIR/graphics/gdi/pathbench.exe" \
            "$(wine_windows_path "$WORK/polygons.txt")" "$ROUNDS" </dev/null | tr -d '\r')"
}
run_anchor() { emulated="$("$anchor" "$WORK/polygons.txt" "$ROUNDS")"; }
bench_sides run_ours run_anchor
echo "$ours"
echo "$emulated"
PYTHONPATH="$ROOT/graphics/geometry/bench" /usr/bin/python3 - "$WORK/polygons.txt" "$ROUNDS" "$ours" "$emulated" <<'PY'
import statistics, sys, time
import cairo
from countyrings import county_rings, fitted

path, rounds, ours = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ours = dict(kv.split("=") for kv in ours.split())
emulated = float(sys.argv[4].split("=")[1])
# pathbench's whole device pixels, half a pixel on for Cairo's pixel centres (as the anchor).
rings = [[(int(x) + 0.5, 1250 - int(y) + 0.5) for x, y in r] for r in fitted(county_rings(path), 10, 1980, 1230)]
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 2000, 1250)
times = []
for _ in range(rounds):
    cr = cairo.Context(surface)
    cr.set_antialias(cairo.ANTIALIAS_NONE)
    cr.set_line_width(3)
    cr.set_line_join(cairo.LINE_JOIN_MITER)
    cr.set_miter_limit(2.6131259297527530)  # bevelled below 45 degrees, as ours
    cr.set_line_cap(cairo.LINE_CAP_BUTT)
    start = time.perf_counter()
    for r in rings:
        cr.move_to(*r[0])
        for p in r[1:]:
            cr.line_to(*p)
        cr.close_path()
        cr.stroke()
    surface.flush()
    times.append(time.perf_counter() - start)
native = statistics.median(times) * 1000
print(f"cairo_outline3_native_ms={native:.2f}")
print(f"against one brush: ours {float(ours['path_ms']):.2f} ms, GDI {float(ours['polypolygon_ms']):.2f} ms,"
      f" ratio {float(ours['path_over_one_brush_by_round']):.2f} by round"
      f" ({ours['path_over_one_brush_low']}-{ours['path_over_one_brush_high']}),"
      f" processor time {ours['cpu_path_over_one_brush_summed']}")
print(f"ratio path/polypolygon={float(ours['path_ms']) / float(ours['polypolygon_ms']):.2f}"
      f" path/polypolygon_brushes={float(ours['path_ms']) / float(ours['polypolygon_brushes_ms']):.2f}"
      f" (by round {ours['path_over_brushes_by_round']}, processor time {ours['cpu_path_over_brushes_by_round']})"
      f" outline3/cairo={float(ours['outline3_ms']) / emulated:.2f}"
      f" (against native Cairo {float(ours['outline3_ms']) / native:.2f})")
PY
