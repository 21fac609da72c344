#!/bin/bash
# Image placement: placebench (under Wine) places a 4000 x 4000 image tile by tile against
# one StretchDIBits of the same pixels (both in the program), then turned by 30 degrees;
# scripts/anchors/cairo_turn.c paints the same turn with Cairo's image surface (Debian's i386
# Cairo under the same processor emulation, nearest-neighbour as ours). Prints both lines
# and the turn's ratio (ours / Cairo's).
#
#     BUILD_DIR=/path/to/build drawing/drivers/display/bench/run_placebench.sh [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-3}"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
ANCHOR="$(bash "$ROOT/scripts/anchors/build.sh" cairo_turn)"
run_ours() { ours="$(wine "$BUILD_DIR/drawing/drivers/display/placebench.exe" "$ROUNDS" </dev/null | tr -d '\r')"; }
run_anchor() { theirs="$("$ANCHOR" "$ROUNDS")"; }
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import re, sys
turned = float(re.search(r"turned 30 degrees ([0-9.]+) s", sys.argv[1]).group(1)) * 1000
cairo = dict(kv.split("=", 1) for kv in sys.argv[2].split())
print("turn ratio=%.2f (ours %.1f ms / Cairo's %s ms)" % (turned / float(cairo["cairo_turn_ms"]), turned,
                                                          cairo["cairo_turn_ms"]))
PY
