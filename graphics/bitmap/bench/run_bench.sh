#!/bin/bash
# Times bitmapbench (optimised build, under Wine) against pixman on the same sizes: a
# SRC composite of a1 images at odd offsets for the bit-row copy, and pixman's region
# made from an a1 image for the region builder; 32-bit composites (SRC, OVER through an
# a8 mask, ADD, MULTIPLY, DIFFERENCE, LIGHTEN, DARKEN, HSL_HUE) for the RGB merge
# kernels, a solid OVER through an a1 mask for painting through a stencil, and
# ImageMagick's +dither -remap onto the same 256 colours (its time less that of a plain
# read and write of the same files) for the nearest-colour mapping; for the transfers a
# SRC composite of 4000 x 4000 pixels (copy), 2000 x 2000 onto 4000 x 4000 through a 1/2
# transform with the NEAREST and BILINEAR filters (enlargements) and 4000 x 4000 onto
# 2000 x 2000 through a 2x transform with a separable convolution of two taps of 1/2 each
# way, the same 2 x 2 average as ours (the shrunk pixels compared: pixman rounds the
# average, ours truncates); for the logical transfers
# (logicbench) IN, ADD, XOR and OUT_REVERSE between a1 images at odd offsets for the
# one-bit AND, OR, XOR and AND NOT (the same results on one-bit alpha; pixman's bit order
# differs), OVER through an a8 mask for the source-mask RGB merge, and ImageMagick's
# flip and flop through its Python library (python3-wand) for the flips. Prints the ratios (ours /
# theirs). Ours are 24-bit, pixman's x8r8g8b8. The 8-bit mask is a whole 4000 x 4000 one on
# both sides. pixman's MULTIPLY also works the alpha terms (zero on these opaque pixels) and
# rounds the product where ours truncates it; other results than the shrink's are not
# compared, some mode definitions differing. pixman is Debian's i386 build run under the same
# processor emulation as our code (scripts/anchors/pixman_bench.c; its hue merge, minutes
# emulated, only with BENCH_HUE=1); ImageMagick runs natively, on one thread
# (scripts/magickbench.py). The anchors run first under NORVA_BENCH_ANCHOR_FIRST=1
# (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build graphics/bitmap/bench/run_bench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export BUILD_DIR="$(cd "${BUILD_DIR:-$ROOT/build}" && pwd)"
source "$ROOT/scripts/wine-session.sh" && wine_session_start >/dev/null
source "$ROOT/scripts/benchorder.sh"
# Both sides write their shrunk pixels into the working folder.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
anchor="$(bash "$ROOT/scripts/anchors/build.sh" pixman_bench)"
run_ours() {
    ours="$( (wine "$BUILD_DIR/graphics/bitmap/bitmapbench.exe"; wine "$BUILD_DIR/graphics/bitmap/logicbench.exe") \
            </dev/null | tr -d '\r')"
}
run_anchor() {
    theirs="$("$anchor" ${BENCH_HUE:+hue})"
    # The same 256 colours and picture through ImageMagick (natively, one thread, a plain read
    # and write of the same files taken off), and its flips through its Python library.
    native="$(PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - <<'PY'
import os, sys, tempfile, time
import numpy as np
import magickbench

def best(work):
    fastest = 1e30
    for _ in range(3):
        start = time.perf_counter()
        work()
        fastest = min(fastest, (time.perf_counter() - start) * 1000)
    return fastest

n = 4000
i = np.arange(n * n, dtype=np.uint64)
pic_a = np.zeros((n * n, 4), np.uint8)
for c in range(3):
    pic_a[:, c] = (((i * 2654435761) & 0xFFFFFFFF) >> (8 * c + 5)) & 255
entries = (((np.arange(768) * 97 + 13) * 31 >> 2) & 255).astype(np.uint8).reshape(256, 3)[:, ::-1]
with tempfile.TemporaryDirectory() as folder:
    picture = os.path.join(folder, "picture.ppm")
    colours = os.path.join(folder, "colours.ppm")
    with open(picture, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (n, n) + pic_a.reshape(n, n, 4)[:, :, 2::-1].tobytes())
    with open(colours, "wb") as f:
        f.write(b"P6 256 1 255\n" + np.ascontiguousarray(entries).tobytes())
    out = os.path.join(folder, "out.ppm")
    remap, plain = magickbench.work_ms([picture, "+dither", "-remap", colours, out], [picture, out])
print(f"magick_threads={magickbench.threads()} magick_remap256_ms={remap:.2f} magick_plain_ms={plain:.2f}")
try:
    from wand.image import Image
except ImportError:
    sys.exit(0)
rgb = np.random.default_rng(7).integers(0, 256, (n, n, 3), dtype=np.uint8)
with Image.from_array(rgb) as picture:
    print(f"magick_flip_v_ms={best(picture.flip):.2f} magick_flip_h_ms={best(picture.flop):.2f}")
PY
)"
}
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$ours" "$theirs" "$native" <<'PY'
import sys
import numpy as np
ours = dict(item.split("=") for item in sys.argv[1].split())
pixman = {k[len("pixman_"):-len("_ms")]: float(v) for k, v in (item.split("=") for item in sys.argv[2].split())}
magick = dict(item.split("=") for item in sys.argv[3].split())

def ratio(name, mine, theirs, who):
    print(f"{name}: ours {mine:.1f} ms, {who} {theirs:.1f} ms, ratio {mine / theirs:.3f}")

print(f"pixman_copy_ms={pixman['copybits']:.2f} pixman_region_ms={pixman['region_from_mono']:.2f}")
print(f"ratio_copybits={float(ours['copybits_ms']) / pixman['copybits']:.3f} "
      f"ratio_region_from_mono={float(ours['region_from_mono_ms']) / pixman['region_from_mono']:.3f}")
for name in ("merge_src", "merge_over_a8", "merge_add", "merge_multiply", "merge_difference", "merge_lighten",
             "merge_darken", "merge_hue", "paintspans", "blit_copy", "blit_nearest2x", "blit_shrink_half",
             "blit_linear2x"):
    if name not in pixman:  # the hue merge only when asked (BENCH_HUE=1)
        continue
    ratio(name, float(ours[name + "_ms"]), pixman[name], "pixman")
# The shrunk pixels of both sides, byte by byte.
mine, theirs = (np.fromfile(f, np.uint8).astype(int) for f in ("shrink_half.bgr", "pixman_shrink_half.bgr"))
if mine.size == theirs.size:
    print("blit_shrink_half pixels: %.2f %% of the bytes equal, the largest difference %d" %
          (100 * np.mean(mine == theirs), np.abs(mine - theirs).max()))

print(f"ImageMagick threads: {magick['magick_threads']}")
ratio("remap256", float(ours["remap256_ms"]), float(magick["magick_remap256_ms"]), "ImageMagick")
print(f"remap256: a plain read and write, {float(magick['magick_plain_ms']):.1f} ms, taken off ImageMagick's time")

# Logical transfers, source-mask merge (logicbench) and flips.
for name in ("and", "or", "xor", "andnot"):
    ratio("logic_" + name, float(ours["logic_%s_ms" % name]), pixman["logic_" + name], "pixman")
ratio("srcmask_rgb", float(ours["srcmask_rgb_ms"]), pixman["srcmask_rgb"], "pixman OVER a8")
if "magick_flip_v_ms" not in magick:
    print("ImageMagick's Python library (python3-wand) is missing: flips not compared")
    sys.exit(0)
ratio("flip_rgb_v", float(ours["flip_rgb_v_ms"]), float(magick["magick_flip_v_ms"]), "ImageMagick flip")
ratio("flip_rgb_h", float(ours["flip_rgb_h_ms"]), float(magick["magick_flip_h_ms"]), "ImageMagick flop")
PY
