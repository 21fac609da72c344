#!/bin/bash
# A page of 100000 filled rectangles and circles (a quarter outlined) written as PostScript
# by the driver into a stream job (psdriverbench, under Wine) against Cairo's PostScript
# surface drawing the same shapes. Prints both medians, the document sizes and the ratios
# (ours / Cairo's). Speed and size only. Cairo is Debian's i386 build run under the same
# processor emulation as our code (scripts/anchors).
#
#     BUILD_DIR=/path/to/build drawing/drivers/postscript/bench/run_psdriverbench.sh [objects] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
OBJECTS="${1:-100000}"
ROUNDS="${2:-3}"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
NORVA_BINARY_DIR="$(wine_windows_path "$BUILD_DIR")"
NORVA_SOURCE_DIR="$(wine_windows_path "$ROOT")"
export NORVA_BINARY_DIR NORVA_SOURCE_DIR
ANCHOR="$(bash "$ROOT/scripts/anchors/build.sh" cairo_ps)"
bench_listed "$BUILD_DIR/bin/psdriverbench.exe" psdriverbench.txt "$OBJECTS" "$ROUNDS" "$ANCHOR"
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" "$(wc -l < psdriverbench.txt)" <<'PY'
import sys
ours = dict(kv.split("=", 1) for kv in sys.argv[1].split())
cairo = dict(kv.split("=", 1) for kv in sys.argv[2].split())
shapes = int(sys.argv[3])
theirs, size = float(cairo["cairo_ms"]), int(cairo["cairo_bytes"])
print("ours_bytes_per_object=%.1f cairo_bytes_per_object=%.1f" % (int(ours["ours_bytes"]) / shapes, size / shapes))
print("time ratio=%.2f size ratio=%.2f (ours / Cairo's)" % (float(ours["ours_ms"]) / theirs, int(ours["ours_bytes"]) / size))
PY
