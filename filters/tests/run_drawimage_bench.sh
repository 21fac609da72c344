#!/bin/bash
# Times drawimage_bench (optimised build, under Wine) against ImageMagick on the same
# 2000 x 2000 picture and 236-colour palette: ordered dithering (8 x 8 matrix, six
# levels a channel, the palette's colour cube) and Floyd-Steinberg error diffusion
# remapped to the palette. Prints each time and the ratio (ours / theirs); ImageMagick's
# time is less that of a plain read and write of the same file.
#
#     BUILD_DIR=/path/to/build filters/tests/run_drawimage_bench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/wine-session.sh" && wine_session_start >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"; wine_session_stop' EXIT
ours="$(cd "$work" && wine "$BUILD_DIR/filters/drawimage_bench.exe" </dev/null | tr -d '\r')"
/usr/bin/python3 - "$ours" "$work" <<'PY'
import subprocess, sys, time
ours = dict(item.split("=") for item in sys.argv[1].split())
work = sys.argv[2]

def best(args):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run(["convert"] + args, cwd=work, check=True)
        times.append((time.perf_counter() - start) * 1000)
    return min(times)

plain = best(["image.ppm", "plain.ppm"])
theirs = {
    "ordered": best(["image.ppm", "-ordered-dither", "o8x8,6", "-remap", "palette.ppm", "ordered.ppm"]) - plain,
    "diffused": best(["image.ppm", "-dither", "FloydSteinberg", "-remap", "palette.ppm", "diffused.ppm"]) - plain,
}
for name in ("ordered", "diffused"):
    mine = float(ours[name])
    print("%-9s ours %8.1f ms  ImageMagick %8.1f ms  ratio %.2f" % (name, mine, theirs[name], mine / max(theirs[name], 0.001)))
PY
