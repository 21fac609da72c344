#!/bin/bash
# Times reducebench (optimised build, under Wine) against ImageMagick on the same 4000 x
# 4000 picture: error diffusion onto the standard 236 colours against "-dither
# FloydSteinberg -remap" with that palette, the Bayer matrix against "-ordered-dither
# o8x8,6" (the 6 x 6 x 6 cube), and each palette builder with every pixel mapped to its
# palette, undithered, against "+dither -colors 256"; ImageMagick on one thread and its
# time less that of a plain read and write of the same files (scripts/magickbench.py).
# Prints the display output's ratio to a bare StretchDIBits of the same 2000 x 1250
# pixels too. Speed only; the results are compared by the tests. ImageMagick runs first under
# NORVA_BENCH_ANCHOR_FIRST=1 (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build graphics/bitmap/bench/run_reducebench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/wine-session.sh" && wine_session_start >/dev/null
source "$ROOT/scripts/benchorder.sh"
run_ours() { ours="$(wine "$BUILD_DIR/graphics/bitmap/reducebench.exe" </dev/null | tr -d '\r')"; }
run_anchor() {
    theirs="$(PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - <<'PY'
import os, tempfile
import numpy as np
import magickbench
n = 4000
x = np.arange(n)[None, :]
y = np.arange(n)[:, None]
noise = ((x.astype(np.int64) * 2654435761 & 0xFFFFFFFF) ^ (y.astype(np.int64) * 40503 & 0xFFFFFFFF)) >> 28
blue = (x * 255 // (n - 1) + noise) & 255
green = (y * 255 // (n - 1) + noise) & 255
red = ((x + y) * 255 // (2 * n - 2) + noise) & 255
rgb = np.stack([red, green, blue], axis=2).astype(np.uint8)[::-1]  # row 0 of the image is the bottom
cube = [(51 * r, 51 * g, 51 * b) for r in range(6) for g in range(6) for b in range(6)]
palette = np.array(cube + [(255 * m // 19,) * 3 for m in range(20)], np.uint8)

with tempfile.TemporaryDirectory() as folder:
    picture, colours, out = (os.path.join(folder, name) for name in ("p.ppm", "c.ppm", "o.ppm"))
    with open(picture, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (n, n) + rgb.tobytes())
    with open(colours, "wb") as f:
        f.write(b"P6 236 1 255\n" + palette.tobytes())
    runs = {
        "ed236": [picture, "-dither", "FloydSteinberg", "-remap", colours, out],
        "bayer236": [picture, "-ordered-dither", "o8x8,6", out],
        "palette": [picture, "+dither", "-colors", "256", out],
    }
    # Five rounds: the ordered matrix's work is small beside the reading and writing taken off.
    theirs = {name: magickbench.work_ms(args, [picture, out], 5) for name, args in runs.items()}
print(f"threads={magickbench.threads()} " + " ".join("%s=%f,%f" % ((k,) + v) for k, v in theirs.items()))
PY
)"
}
bench_sides run_ours run_anchor
echo "$ours"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours = dict(item.split("=") for item in sys.argv[1].split())
theirs = dict(item.split("=") for item in sys.argv[2].split())
print(f"ImageMagick threads: {theirs['threads']}")
for name, mine in (("ed236", "ed236_ms"), ("bayer236", "bayer236_ms"), ("palette", "palbox_ms"),
                   ("palette", "paltree_ms"), ("palette", "palpop_ms")):
    work, plain = map(float, theirs[name].split(","))
    print(f"{mine[:-3]}: ours {float(ours[mine]):.1f} ms, ImageMagick {work:.1f} ms, "
          f"ratio {float(ours[mine]) / work:.3f} (a plain read and write, {plain:.1f} ms, taken off)")
print(f"draw: ours {float(ours['draw_ms']):.1f} ms, StretchDIBits {float(ours['stretchdibits_ms']):.1f} ms, "
      f"ratio {float(ours['draw_ratio']):.3f}")
PY
