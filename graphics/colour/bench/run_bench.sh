#!/bin/bash
# Times the RGB/CMYK row conversions of colourbench (optimised build, under Wine)
# against the reference colour-management library transforming the same 4000 x 4000
# pixels from its sRGB to its Lab profile through Pillow, and prints the ratios.
# Speed only: the results are not compared.
#
#     BUILD_DIR=/path/to/build graphics/colour/bench/run_bench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
source "$ROOT/scripts/wine-session.sh"
wine_session_start >/dev/null
ours="$(wine "$BUILD_DIR/graphics/colour/colourbench.exe" </dev/null | tr -d '\r')"
echo "$ours"
/usr/bin/python3 - "$ours" <<'PY'
import sys, time
import numpy as np
from PIL import Image, ImageCms
ours = dict(line.split("=") for line in sys.argv[1].split())
n = 4000
y, x = np.mgrid[0:n, 0:n].astype(np.int64)
rgb = np.stack([(x * 7 + y) & 255, (x + y * 5) & 255, (x * y) & 255], -1).astype(np.uint8)
image = Image.fromarray(rgb, "RGB")
transform = ImageCms.buildTransform(ImageCms.createProfile("sRGB"), ImageCms.createProfile("LAB"), "RGB", "LAB")
best = 1e30
for _ in range(3):
    start = time.perf_counter()
    ImageCms.applyTransform(image, transform)
    best = min(best, (time.perf_counter() - start) * 1000)
print(f"reference_srgb_to_lab_ms={best:.1f}")
for key in ("rgb_to_cmyk_ms", "cmyk_to_rgb_ms"):
    print(f"ratio_{key[:-3]}={float(ours[key]) / best:.3f}")
PY
