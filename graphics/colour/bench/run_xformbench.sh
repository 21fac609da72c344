#!/bin/bash
# Times the transform chains of xformbench (optimised build, under Wine) against other
# tools doing the same work on the same 4000 x 4000 pixels, and prints the ratios:
# the per-channel chain against a device link of the chain's three tone curves in the
# reference colour-management library (through ctypes), the gradient map against
# ImageMagick's -clut after a grey conversion (two passes over the pixels where ours makes
# one: ImageMagick has no single operation for it; one thread, its time less that of a
# plain read of the same picture, scripts/magickbench.py). Speed only: the results are not
# compared. The anchors run first under NORVA_BENCH_ANCHOR_FIRST=1 (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build graphics/colour/bench/run_xformbench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
run_ours() { ours="$(wine "$BUILD_DIR/graphics/colour/xformbench.exe" </dev/null | tr -d '\r')"; }
run_anchor() {
    # The curves and the gradient are ours; run first, the anchor has them without ours' timing.
    local given="${ours:-$(bench_inputs "$BUILD_DIR/graphics/colour/xformbench.exe")}"
    theirs="$(PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - "$given" <<'PY'
import ctypes, ctypes.util, os, sys, tempfile, time
import numpy as np
import magickbench
ours = dict(line.split("=", 1) for line in sys.argv[1].split())
n = 4000
y, x = np.mgrid[0:n, 0:n].astype(np.int64)
rgb = np.ascontiguousarray(np.stack([(x * 7 + y) & 255, (x + y * 5) & 255, (x * y) & 255], -1).astype(np.uint8))

lcms = ctypes.CDLL(ctypes.util.find_library("lcms2") or "liblcms2.so.2")
lcms.cmsBuildTabulatedToneCurve16.restype = ctypes.c_void_p
lcms.cmsBuildTabulatedToneCurve16.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint16)]
lcms.cmsCreateLinearizationDeviceLink.restype = ctypes.c_void_p
lcms.cmsCreateLinearizationDeviceLink.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p)]
lcms.cmsCreateTransform.restype = ctypes.c_void_p
lcms.cmsCreateTransform.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32,
                                    ctypes.c_uint32, ctypes.c_uint32]
lcms.cmsDoTransform.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
curves = (ctypes.c_void_p * 3)()
for c in range(3):
    values = [int(v) * 257 for v in ours["curve%d" % c].split(",")]
    curves[c] = lcms.cmsBuildTabulatedToneCurve16(None, 256, (ctypes.c_uint16 * 256)(*values))
link = lcms.cmsCreateLinearizationDeviceLink(0x52474220, curves)  # 'RGB '
TYPE_RGB_8 = (4 << 16) | (3 << 3) | 1
transform = lcms.cmsCreateTransform(link, TYPE_RGB_8, None, TYPE_RGB_8, 0, 0)
out = np.empty_like(rgb)
best = 1e30
for _ in range(3):
    start = time.perf_counter()
    lcms.cmsDoTransform(transform, rgb.ctypes.data, out.ctypes.data, n * n)
    best = min(best, (time.perf_counter() - start) * 1000)
print(f"reference_tone_curves_ms={best:.1f}")

with tempfile.TemporaryDirectory() as work:
    picture, clut = os.path.join(work, "in.ppm"), os.path.join(work, "clut.ppm")
    with open(picture, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (n, n) + rgb.tobytes())
    ramp = [tuple(int(v) for v in e.split(":")) for e in ours["gradient"].split(",")]
    with open(clut, "wb") as f:
        f.write(b"P6 256 1 255\n" + bytes(v for e in ramp for v in e))
    theirs, read = magickbench.work_ms([picture, "-colorspace", "gray", clut, "-clut", "null:"], [picture, "null:"])
    print(f"ImageMagick threads: {magickbench.threads()}")
    print(f"reference_clut_ms={theirs:.1f} (reading {read:.1f} taken off)")
PY
)"
}
bench_sides run_ours run_anchor
echo "$ours" | grep '_ms='
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import re, sys
ours = dict(line.split("=", 1) for line in sys.argv[1].split())
theirs = {k: float(v) for k, v in re.findall(r"(\w+_ms)=([0-9.]+)", sys.argv[2])}
print(f"ratio_chain={float(ours['chain_ms']) / theirs['reference_tone_curves_ms']:.3f}")
print(f"ratio_gradient={float(ours['gradient_ms']) / theirs['reference_clut_ms']:.3f}")
PY
