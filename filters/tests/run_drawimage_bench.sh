#!/bin/bash
# Times drawimage_bench (optimised build, under Wine) against ImageMagick on the same
# 2000 x 2000 picture and 236-colour palette: ordered dithering (8 x 8 matrix, six
# levels a channel, the palette's colour cube: one pass on both sides, "-ordered-dither
# o8x8,6", whose levels are the cube's entries) and Floyd-Steinberg error diffusion
# remapped to the palette. Prints each time and the ratio (ours / theirs); ImageMagick runs
# on one thread and its time is less that of a plain read and write of the same file
# (scripts/magickbench.py). ImageMagick runs first under NORVA_BENCH_ANCHOR_FIRST=1
# (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build filters/tests/run_drawimage_bench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/wine-session.sh" && wine_session_start >/dev/null
source "$ROOT/scripts/benchorder.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"; wine_session_stop' EXIT
run_ours() { ours="$(cd "$work" && wine "$BUILD_DIR/filters/drawimage_bench.exe" </dev/null | tr -d '\r')"; }
run_anchor() {
    # Ours writes the picture and the palette; run first, the anchor has them without ours' timing.
    [ -f "$work/image.ppm" ] || (cd "$work" && bench_inputs "$BUILD_DIR/filters/drawimage_bench.exe" >/dev/null)
    theirs="$(PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - "$work" <<'PY'
import sys
import magickbench
work = sys.argv[1]
# Fifteen rounds: the ordered work (tens of milliseconds) is small beside the reading and
# writing taken off, and the fastest of each side needs many tries on a loaded machine. The
# ordered matrix's six levels a channel are the palette's cube: no remapping after it.
ordered = magickbench.work_ms(["image.ppm", "-ordered-dither", "o8x8,6", "ordered.ppm"], ["image.ppm", "plain.ppm"],
                              15, cwd=work)
diffused = magickbench.work_ms(["image.ppm", "-dither", "FloydSteinberg", "-remap", "palette.ppm", "diffused.ppm"],
                               ["image.ppm", "plain.ppm"], 15, cwd=work)
print("threads=%d ordered=%f,%f diffused=%f,%f" % ((magickbench.threads(),) + ordered + diffused))
PY
)"
}
bench_sides run_ours run_anchor
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours = dict(item.split("=") for item in sys.argv[1].split())
theirs = dict(item.split("=") for item in sys.argv[2].split())
print("ImageMagick threads: %s" % theirs["threads"])
for name in ("ordered", "diffused"):
    mine = float(ours[name])
    theirs_ms, plain = map(float, theirs[name].split(","))
    print("%-9s ours %8.1f ms  ImageMagick %8.1f ms  ratio %.2f  (a plain read and write, %.1f ms, taken off)"
          % (name, mine, theirs_ms, mine / theirs_ms, plain))
PY
