#!/bin/bash
# 10^6 path points through the PostScript path writer against Cairo's PostScript surface
# on the same rings: writing time, file size and Ghostscript rendering time, as ratios. Both
# times take the whole document, the file made and closed; Cairo's paths are made before
# its timing and appended whole (Python's six calls a ring remain in its time). Cairo runs
# and renders first under NORVA_BENCH_ANCHOR_FIRST=1 (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build print/postscript/bench/run_psbench.sh [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-3}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
psbench() {
    (cd "$WORK" && NORVA_BINARY_DIR="$BUILD_DIR" NORVA_SOURCE_DIR="$(wine_windows_path "$ROOT")" wine \
        "$BUILD_DIR/print/postscript/psbench.exe" "$(wine_windows_path "$WORK/ours.ps")" \
        "$(wine_windows_path "$WORK/rings.txt")" "$@" </dev/null | tr -d '\r')
}
run_ours() { ours="$(psbench "$ROUNDS")"; }
run_anchor() {
    # Ours writes the rings; run first, the anchor has them without ours' timing.
    [ -f "$WORK/rings.txt" ] || (export NORVA_BENCH_INPUTS_ONLY=1; psbench >/dev/null)
    theirs="$(/usr/bin/python3 - "$WORK" "$ROUNDS" <<'PY'
import os, sys, time
import cairo

work, rounds = sys.argv[1], int(sys.argv[2])
rings = []
for line in open(os.path.join(work, "rings.txt")):
    v = list(map(float, line.split()[1:]))
    rings.append(list(zip(v[0::2], v[1::2])))
# Each ring's path made once before the timing (on a scratch surface of the same space),
# so that Python's call for every point is not counted: the timed loop appends the path
# whole, six calls a ring remaining.
scratch = cairo.Context(cairo.ImageSurface(cairo.FORMAT_A8, 1, 1))
paths = []
for ring in rings:
    scratch.move_to(ring[0][0], 720 - ring[0][1])
    for x, y in ring[1:]:
        scratch.line_to(x, 720 - y)
    scratch.close_path()
    paths.append(scratch.copy_path())
    scratch.new_path()
best = 1e30
path = os.path.join(work, "cairo.ps")
for _ in range(rounds):
    start = time.perf_counter()
    surface = cairo.PSSurface(path, 576, 720)
    cr = cairo.Context(surface)
    cr.set_line_width(500 * 72 / 254000)
    for ring in paths:
        cr.append_path(ring)
        cr.set_source_rgb(0.4, 1, 1)
        cr.fill_preserve()
        cr.set_source_rgb(0, 0, 0)
        cr.stroke()
    surface.finish()
    best = min(best, time.perf_counter() - start)
print("cairo: seconds=%.4f bytes=%d" % (best, os.path.getsize(path)))
PY
)"
}
bench_sides run_ours run_anchor
echo "writer: $ours"
echo "$theirs"
PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - "$WORK" "$ROUNDS" "$ours" "$theirs" <<'PY'
import os, subprocess, sys, time
import benchorder

work, rounds = sys.argv[1], int(sys.argv[2])
ours, cairo = (dict(kv.split("=") for kv in a.replace("cairo:", "").split()) for a in sys.argv[3:5])
def render(ps):
    start = time.perf_counter()
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r150",
                    "-o", os.path.join(work, "out.png"), ps], check=True, capture_output=True)
    return time.perf_counter() - start
gs_ours, gs_cairo = benchorder.sides(lambda: min(render(os.path.join(work, "ours.ps")) for _ in range(rounds)),
                                     lambda: min(render(os.path.join(work, "cairo.ps")) for _ in range(rounds)))
print("ghostscript: ours_seconds=%.4f cairo_seconds=%.4f" % (gs_ours, gs_cairo))
print("ratios (writer / Cairo): time %.2f, size %.2f, Ghostscript rendering %.2f"
      % (float(ours["seconds"]) / float(cairo["seconds"]), int(ours["bytes"]) / int(cairo["bytes"]),
         gs_ours / gs_cairo))
PY
