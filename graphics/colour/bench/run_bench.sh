#!/bin/bash
# Times the RGB/CMYK row conversions of colourbench (optimised build, under Wine) against
# LittleCMS converting the same 4000 x 4000 pixels to CMYK, row by row, through an RGB to
# CMYK device link sampled from the plain formula our rows take without a colour set-up
# (scripts/anchors/lcms_rows.c: Debian's i386 LittleCMS under the same processor emulation;
# it checks that its bytes equal the formula's). Prints the ratio.
#
#     BUILD_DIR=/path/to/build graphics/colour/bench/run_bench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
anchor="$(bash "$ROOT/scripts/anchors/build.sh" lcms_rows)"
run_ours() { ours="$(wine "$BUILD_DIR/graphics/colour/colourbench.exe" </dev/null | tr -d '\r')"; }
run_anchor() { theirs="$("$anchor")"; }
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours = dict(line.split("=") for line in sys.argv[1].split())
theirs = dict(item.split("=") for item in sys.argv[2].split())
print("ratio_rgb_to_cmyk=%.3f" % (float(ours["rgb_to_cmyk_ms"]) / float(theirs["lcms_rgb_to_cmyk_ms"])))
PY
