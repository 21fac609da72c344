#!/bin/bash
# Times the colour control's HSB and L*a*b* view images (viewbench, optimised build under
# Wine) and the reference colour-management library (through Pillow, numpy filling the
# pixels) building the same L*a*b* view: the background, the same grid converted to sRGB
# and the slider's column; prints the ratio. Speed only.
#
#     BUILD_DIR=/path/to/build ui/colour/bench/run_viewbench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
run_ours() { ours="$(wine "$BUILD_DIR/ui/colour/viewbench.exe" </dev/null | tr -d '\r')"; }
run_anchor() {
    # The view's layout is ours; run first, the anchor has it without ours' timing.
    local given="${ours:-$(bench_inputs "$BUILD_DIR/ui/colour/viewbench.exe")}"
    theirs="$(/usr/bin/python3 - "$given" <<'PY'
import sys, time
import numpy as np
from PIL import Image, ImageCms
ours = dict(line.split("=", 1) for line in sys.argv[1].split())
W, H = int(ours["view_width"]), int(ours["view_height"])
cx, r = int(ours["centre_x"]), int(ours["max_radius"])
pl, pt, pr, pb = map(int, ours["plane"].split(","))
sl, st, sr, sb = map(int, ours["slider"].split(","))
t = ImageCms.buildTransform(ImageCms.createProfile("LAB"), ImageCms.createProfile("sRGB"), "LAB", "RGB")
rounds = 20
start = time.perf_counter()
for i in range(rounds):
    # The whole view as ours builds it: the background, the plane's grid worked out and
    # converted, and the slider's column (lightness 0 to 255, a and b of the colour, 0)
    # converted and spread over its width. a and b are stored as signed bytes.
    view = np.empty((H, W, 3), np.uint8)
    view[:] = 0
    xs, ys = np.arange(pl, pr + 1), np.arange(pt, pb + 1)
    lab = np.empty((pb - pt + 1, pr - pl + 1, 3), np.uint8)
    lab[..., 0] = 40 + i % 150
    lab[..., 1] = ((255 * (xs - (cx - r)) // (2 * r) - 128) & 255)[None, :]
    lab[..., 2] = ((255 * ((H - 5) - ys) // (H - 10) - 128) & 255)[:, None]
    view[pt:pb + 1, pl:pr + 1] = np.asarray(ImageCms.applyTransform(Image.fromarray(lab, "LAB"), t))
    height = sb - st + 1
    column = np.zeros((height, 1, 3), np.uint8)
    column[:, 0, 0] = np.arange(height) * 255 // height
    rgb = np.asarray(ImageCms.applyTransform(Image.fromarray(column, "LAB"), t))
    view[st:sb + 1, sl:sr + 1] = rgb[::-1]
ref = (time.perf_counter() - start) * 1000 / rounds
print(f"reference_lab_ms={ref:.3f}")
PY
)"
}
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = (dict(line.split("=", 1) for line in a.split()) for a in sys.argv[1:3])
print(f"lab_ratio={float(ours['lab_ms']) / float(theirs['reference_lab_ms']):.2f} (ours / reference)")
PY
