#!/bin/bash
# The PostScript fill interpreter importing documents into the display driver at 300 dpi
# (psfillbench, under Wine) against Ghostscript rendering the same documents at 300 dpi into
# raw pixels (Debian's i386 library under the same processor emulation,
# scripts/anchors/gs_render.c; one instance, its start-up not timed): a full-page dense
# hatch, 3,000 squares as 3,000 fills, the same squares as one fill, a page with every US
# county filled in a colour of its own (one fill a county ring, from the sample map's points
# as clipbench writes them) and an empty page. Both sides take the empty page's time off
# each document (the start and end of a document, the page's clearing and output) and count
# the cost of a painted path on the counties page and the 3,000 squares. Rounds alternate:
# one of ours, one of Ghostscript's (Ghostscript's first under NORVA_BENCH_ANCHOR_FIRST=1,
# scripts/benchorder.sh). Prints the medians and the ratios (ours / theirs).
# Speed only.
#
#     BUILD_DIR=/path/to/build dlls/psimport/bench/run_psfillbench.sh [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-5}"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# The scratch configuration finds the resource library through the build folder.
NORVA_BINARY_DIR="$(wine_windows_path "$BUILD_DIR")"
export NORVA_BINARY_DIR
wine "$BUILD_DIR/graphics/geometry/clipbench.exe" "$ROOT/data" 1 "$(wine_windows_path "$WORK/polygons.txt")" \
    </dev/null >/dev/null
# The counties page: each ring scaled onto the page inside half-inch margins, y upward as
# the map's, in a colour of its own.
rings="$(PYTHONPATH="$ROOT/graphics/geometry/bench" /usr/bin/python3 - "$WORK/polygons.txt" "$WORK/counties.ps" <<'PY'
import sys
from countyrings import county_rings, fitted
rings = fitted(county_rings(sys.argv[1]), 18, 576, 756)
with open(sys.argv[2], "w", newline="") as f:
    f.write("%!PS-Adobe-3.0\r/PSFillDict 50 dict def PSFillDict begin save\r")
    for i, r in enumerate(rings):
        f.write("%.3f %.3f %.3f setrgbcolor newpath\r" % (i * 37 % 256 / 255, i * 91 % 256 / 255, i * 53 % 256 / 255))
        for k, (x, y) in enumerate(r):
            f.write("%.2f %.2f %s\r" % (x, y, "lineto" if k else "moveto"))
        f.write("closepath fill\r")
    f.write("restore end showpage\r")
print(len(rings))
PY
)"
anchor="$(bash "$ROOT/scripts/anchors/build.sh" gs_render)"
docs=(psfillbench.ps psfillsquares.ps psfillsquares1.ps psfillempty.ps counties.ps)
ours=()
theirs=()
# Ours writes its own four documents (the same text each run) for Ghostscript to read.
if bench_anchor_first; then bench_inputs "$BUILD_DIR/bin/psfillbench.exe" psfillbench.ps >/dev/null; fi
run_ours() {
    ours+=("$(wine "$BUILD_DIR/bin/psfillbench.exe" psfillbench.ps 1 counties.ps </dev/null 2>/dev/null | tr -d '\r')")
}
run_anchor() { theirs+=("$("$anchor" 1 "${docs[@]}")"); }
for ((r = 0; r < ROUNDS; ++r)); do
    bench_sides run_ours run_anchor
done
printf '%s\n' "${ours[@]}" "${theirs[@]}"
/usr/bin/python3 - "$rings" "${#ours[@]}" "${ours[@]}" "${theirs[@]}" <<'PY'
import statistics, sys
rings, n = int(sys.argv[1]), int(sys.argv[2])
ours = [dict(kv.split("=", 1) for kv in line.split()) for line in sys.argv[3:3 + n]]
gs = [dict(kv.split("=", 1) for kv in line.split()) for line in sys.argv[3 + n:3 + 2 * n]]
# Each figure is the median over the rounds of that round's ratio, so a change of load
# between rounds falls on both sides; the spread of the ratios is printed beside it.
def per_round(mine, theirs, paths):
    ratios, a, b = [], [], []
    for o, g in zip(ours, gs):
        x = max(0.01, float(o[mine]) - float(o["empty_ms"])) / paths
        y = max(0.01, float(g[theirs]) - float(g["psfillempty_ms"])) / paths
        a.append(x), b.append(y), ratios.append(x / y)
    return statistics.median(a), statistics.median(b), statistics.median(ratios), min(ratios), max(ratios)
print("gs_hatch_ms=%.1f gs_squares_ms=%.1f gs_squares_one_fill_ms=%.1f gs_empty_ms=%.1f gs_counties_ms=%.1f"
      % tuple(statistics.median(float(g[k]) for g in gs) for k in
              ("psfillbench_ms", "psfillsquares_ms", "psfillsquares1_ms", "psfillempty_ms", "counties_ms")))
print("hatch page: ours %.1f ms, Ghostscript %.1f ms, ratio %.2f (%.2f-%.2f)"
      % per_round("import_ms", "psfillbench_ms", 1))
for name, paths, mine, theirs in (("counties", rings, "counties_ms", "counties_ms"),
                                  ("3000 squares", 3000, "squares_ms", "psfillsquares_ms")):
    a, b, r, low, high = per_round(mine, theirs, paths)
    print("per painted path, %s (%d paths): ours %.1f us, Ghostscript %.1f us, ratio %.2f (%.2f-%.2f)"
          % (name, paths, a * 1000, b * 1000, r, low, high))
print("3000 fills: %.1f ms, one fill: %.1f ms, ratio %.2f" % (
    statistics.median(float(o["squares_ms"]) for o in ours), statistics.median(float(o["squares_one_fill_ms"]) for o in ours),
    statistics.median(float(o["squares_ms"]) / float(o["squares_one_fill_ms"]) for o in ours)))
PY
