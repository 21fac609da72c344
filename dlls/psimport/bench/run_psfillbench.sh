#!/bin/bash
# A full-page dense hatch: the interpreter library importing it into the display driver
# at 300 dpi (psfillbench, under Wine) against Ghostscript rendering the same document
# at 300 dpi (raw pixels, its start-up on an empty page timed alone and taken off); and
# 3,000 squares imported as 3,000 fills against the same squares as one fill.
# Prints both medians and the ratio (ours / theirs). Speed only.
#
#     BUILD_DIR=/path/to/build dlls/psimport/bench/run_psfillbench.sh [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-5}"
source "$ROOT/scripts/wine-session.sh"
wine_session_start >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# The scratch configuration finds the resource library through the build folder.
NORVA_BINARY_DIR="$(winepath -w "$BUILD_DIR" 2>/dev/null </dev/null | tr -d '\r')"
export NORVA_BINARY_DIR
ours="$(wine "$BUILD_DIR/bin/psfillbench.exe" psfillbench.ps "$ROUNDS" </dev/null 2>/dev/null | tr -d '\r')"
echo "$ours"
printf '%%!PS\nshowpage\n' >empty.ps
/usr/bin/python3 - "$ours" "$ROUNDS" <<'PY'
import statistics, subprocess, sys, time
ours = dict(kv.split("=", 1) for kv in sys.argv[1].split())
rounds = int(sys.argv[2])
def median(doc):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r300", "-dDEVICEWIDTHPOINTS=612",
                        "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA", "-sOutputFile=out.ppm", doc], check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000
full, empty = median("psfillbench.ps"), median("empty.ps")
theirs = max(0.1, full - empty)
print("gs_ms=%.1f gs_startup_ms=%.1f gs_render_ms=%.1f" % (full, empty, theirs))
print("ratio=%.2f (ours / Ghostscript)" % (float(ours["import_ms"]) / theirs))
print("ratio 3000 fills / one fill=%.2f" % (float(ours["squares_ms"]) / float(ours["squares_one_fill_ms"])))
PY
