#!/bin/bash
# Times the colour control's HSB and L*a*b* view images (viewbench, optimised build under
# Wine) and the reference colour-management library (through Pillow) converting the same
# L*a*b* grid to sRGB, and prints the ratio. Speed only.
#
#     BUILD_DIR=/path/to/build fills/colourui/bench/run_viewbench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
source "$ROOT/scripts/wine-session.sh"
wine_session_start >/dev/null
ours="$(wine "$BUILD_DIR/fills/colourui/viewbench.exe" </dev/null | tr -d '\r')"
echo "$ours"
/usr/bin/python3 - "$ours" <<'PY'
import sys, time
import numpy as np
from PIL import Image, ImageCms
ours = dict(line.split("=", 1) for line in sys.argv[1].split())
w, h = int(ours["plane_width"]), int(ours["plane_height"])
ys, xs = np.mgrid[0:h, 0:w]
lab = np.stack([np.full_like(xs, 128), (255 * xs // (2 * (w // 2)) - 128) & 255,
                (255 * (h - 1 - ys) // max(h - 1, 1) - 128) & 255], -1).astype(np.uint8)
t = ImageCms.buildTransform(ImageCms.createProfile("LAB"), ImageCms.createProfile("sRGB"), "LAB", "RGB")
image = Image.fromarray(lab, "LAB")
rounds = 20
start = time.perf_counter()
for _ in range(rounds):
    ImageCms.applyTransform(image, t)
ref = (time.perf_counter() - start) * 1000 / rounds
print(f"reference_lab_ms={ref:.3f}")
print(f"lab_ratio={float(ours['lab_ms']) / ref:.2f} (ours / reference)")
PY
