#!/bin/bash
# The four grey plates of a 4000 x 4000 CMYK picture made by the printer driver's plate
# images (platebench, under Wine, an optimised build) against ImageMagick's -separate of
# the same raw pixels into four raw grey files, on one thread, its time less that of a plain
# read of the same file written back as raw CMYK (as many bytes; scripts/magickbench.py), so
# both sides time the plates in memory. Prints both medians and the ratio (ours /
# ImageMagick's). Speed only.
#
#     BUILD_DIR=/path/to/build drawing/drivers/printer/bench/run_platebench.sh [side] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
SIDE="${1:-4000}"
ROUNDS="${2:-3}"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
run_ours() { ours="$(wine "$BUILD_DIR/bin/platebench.exe" "$SIDE" "$ROUNDS" </dev/null 2>/dev/null | tr -d '\r' | tail -1)"; }
run_anchor() {
    # Ours writes the picture; run first, the anchor has it without ours' timing.
    [ -f platebench.cmyk ] || bench_inputs "$BUILD_DIR/bin/platebench.exe" "$SIDE" >/dev/null
    theirs="$(PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - "$SIDE" "$ROUNDS" <<'PY'
import statistics, sys
import magickbench
side, rounds = sys.argv[1], int(sys.argv[2])
raw = ["-size", f"{side}x{side}", "-depth", "8", "cmyk:platebench.cmyk"]
print(f"ImageMagick threads: {magickbench.threads()}")
work, plain = magickbench.work_ms(raw + ["-separate", "gray:plate_%d.gray"], raw + ["cmyk:plain.cmyk"], rounds,
                                  statistics.median)
print(f"imagemagick: median_s={work / 1000:.3f} (a plain read and write, median {plain / 1000:.3f} s, taken off)")
PY
)"
}
bench_sides run_ours run_anchor
echo "ours: $ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import re, sys
ours = dict(kv.split("=", 1) for kv in sys.argv[1].split())
theirs = float(re.search(r"imagemagick: median_s=([0-9.]+)", sys.argv[2]).group(1))
print(f"ratio (ours / ImageMagick's): {float(ours['median_s']) / theirs:.2f}")
PY
