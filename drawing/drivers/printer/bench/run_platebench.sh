#!/bin/bash
# The four grey plates of a 4000 x 4000 CMYK picture made by the printer driver's plate
# images (platebench, under Wine, an optimised build) against ImageMagick's -separate of
# the same raw pixels. Prints both medians and the ratio (ours / ImageMagick's). Speed only.
#
#     BUILD_DIR=/path/to/build drawing/drivers/printer/bench/run_platebench.sh [side] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
SIDE="${1:-4000}"
ROUNDS="${2:-3}"
source "$ROOT/scripts/wine-session.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
ours="$(wine "$BUILD_DIR/bin/platebench.exe" "$SIDE" "$ROUNDS" </dev/null 2>/dev/null | tr -d '\r' | tail -1)"
echo "ours: $ours"
/usr/bin/python3 - "$ours" "$SIDE" "$ROUNDS" <<'PY'
import statistics, subprocess, sys, time
ours = dict(kv.split("=", 1) for kv in sys.argv[1].split())
side, rounds = sys.argv[2], int(sys.argv[3])
times = []
for _ in range(rounds):
    start = time.perf_counter()
    subprocess.run(["convert", "-size", f"{side}x{side}", "-depth", "8", "cmyk:platebench.cmyk",
                    "-separate", "gray:plate_%d.gray"], check=True)
    times.append(time.perf_counter() - start)
theirs = statistics.median(times)
print(f"imagemagick: median_s={theirs:.3f}")
print(f"ratio (ours / ImageMagick's): {float(ours['median_s']) / theirs:.2f}")
PY
