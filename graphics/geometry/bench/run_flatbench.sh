#!/bin/bash
# Path flattening: BezFlattenPath over one path of closed Bezier figures (flatbench, under
# Wine) against Cairo flattening the same curves (cairo_copy_path_flat) with its tolerance
# set so that it writes as many points a segment. Cairo is Debian's i386 build run under
# the same processor emulation as our code (scripts/anchors). Prints both medians and the
# ratio (ours / Cairo's).
#
#     BUILD_DIR=/path/to/build graphics/geometry/bench/run_flatbench.sh [figures] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
FIGURES="${1:-20000}"
ROUNDS="${2:-5}"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
ANCHOR="$(bash "$ROOT/scripts/anchors/build.sh" cairo_flat)"
flatten() { wine "$BUILD_DIR/graphics/geometry/flatbench.exe" "$FIGURES" "$1" </dev/null 2>/dev/null | tr -d '\r' | tail -1; }
run_ours() { ours="$(flatten "$ROUNDS")"; }
run_anchor() {
    # Ours writes the curves and gives the points a segment Cairo's tolerance is set for; run
    # first, the anchor has them from one round of ours.
    local given="${ours:-$(flatten 1)}" per
    per="$(sed -n 's/.*points_per_segment=\([0-9.]*\).*/\1/p' <<<"$given")"
    theirs="$("$ANCHOR" flatbench.txt "$ROUNDS" "${per:-16}")"
}
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours = dict(kv.split("=", 1) for kv in sys.argv[1].split())
cairo = dict(kv.split("=", 1) for kv in sys.argv[2].split())
print("time ratio=%.2f (ours / Cairo's)" % (float(ours["ours_ms"]) / float(cairo["cairo_ms"])))
PY
