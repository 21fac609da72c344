#!/bin/bash
# Times bitmapbench (optimised build, under Wine) against pixman on the same sizes: a
# SRC composite of a1 images at odd offsets for the bit-row copy, and pixman's region
# made from an a1 image for the region builder; 32-bit composites (SRC, OVER through an
# a8 mask, ADD, MULTIPLY, DIFFERENCE, LIGHTEN, DARKEN, HSL_HUE) for the RGB merge
# kernels, a solid OVER through an a1 mask for painting through a stencil, and
# ImageMagick's +dither -remap onto the same 256 colours (a whole command, files and
# all) for the nearest-colour mapping. Prints the ratios (ours / theirs). Speed only:
# the pixel formats and some mode definitions differ, so the results are not compared.
#
#     BUILD_DIR=/path/to/build bitmap/bench/run_bench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/wine-session.sh" && wine_session_start >/dev/null
ours="$(wine "$BUILD_DIR/bitmap/bitmapbench.exe" </dev/null | tr -d '\r')"
echo "$ours"
/usr/bin/python3 - "$ours" <<'PY'
import ctypes, sys, time
import numpy as np
ours = dict(item.split("=") for item in sys.argv[1].split())
pixman = ctypes.CDLL("libpixman-1.so.0")
pixman.pixman_image_create_bits.restype = ctypes.c_void_p
pixman.pixman_image_create_bits.argtypes = [ctypes.c_uint32, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
pixman.pixman_image_composite32.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p] + [ctypes.c_int32] * 8
pixman.pixman_region32_init_from_image.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
pixman.pixman_region32_fini.argtypes = [ctypes.c_void_p]
pixman.pixman_image_unref.argtypes = [ctypes.c_void_p]
A1 = (1 << 24) | (1 << 16) | (1 << 12)  # bpp 1, alpha type, 1 alpha bit
SRC = 1
n = 4000
stride = (n + 31) // 32 * 4
rng = np.random.default_rng(7)
# Runs of random length, like the picture of bitmapbench.
runs = rng.integers(1, 41, n * n // 10)
bits = np.repeat(np.arange(len(runs)) % 2, runs)[: n * n].reshape(n, n).astype(np.uint8)
packed = np.zeros((n, stride), np.uint8)
packed[:, : (n + 7) // 8] = np.packbits(bits, axis=1, bitorder="little")
source = np.ascontiguousarray(packed)
target = np.zeros_like(source)
src = pixman.pixman_image_create_bits(A1, n, n, source.ctypes.data, stride)
dst = pixman.pixman_image_create_bits(A1, n, n, target.ctypes.data, stride)

def best(work):
    fastest = 1e30
    for _ in range(3):
        start = time.perf_counter()
        work()
        fastest = min(fastest, (time.perf_counter() - start) * 1000)
    return fastest

copy = best(lambda: pixman.pixman_image_composite32(SRC, src, None, dst, 3, 0, 0, 0, 5, 0, n - 8, n))
def region():
    buffer = ctypes.create_string_buffer(64)
    pixman.pixman_region32_init_from_image(buffer, src)
    pixman.pixman_region32_fini(buffer)
made = best(region)
print(f"pixman_copy_ms={copy:.2f} pixman_region_ms={made:.2f}")
print(f"ratio_copybits={float(ours['copybits_ms']) / copy:.3f} "
      f"ratio_region_from_mono={float(ours['region_from_mono_ms']) / made:.3f}")
pixman.pixman_image_unref(dst)

# 32-bit pictures of the same noise as bitmapbench's 24-bit ones.
i = np.arange(n * n, dtype=np.uint64)
def noise(mult, shift):
    h = (i * mult) & 0xFFFFFFFF
    px = np.zeros((n * n, 4), np.uint8)
    for c in range(3):
        px[:, c] = (h >> (8 * c + shift)) & 255
    return px.reshape(n, n * 4)
pic_a, pic_b = noise(2654435761, 5), noise(2246822519, 3)
work_buf = np.empty_like(pic_b)
X8R8G8B8 = (32 << 24) | (2 << 16) | (8 << 8) | (8 << 4) | 8
A8 = (8 << 24) | (1 << 16) | (8 << 12)
img_a = pixman.pixman_image_create_bits(X8R8G8B8, n, n, pic_a.ctypes.data, n * 4)
img_w = pixman.pixman_image_create_bits(X8R8G8B8, n, n, work_buf.ctypes.data, n * 4)
mask_row = (np.arange(n) * 7 & 255).astype(np.uint8)
mask_buf = np.ascontiguousarray(np.tile(mask_row, (n, 1)))
img_m = pixman.pixman_image_create_bits(A8, n, n, mask_buf.ctypes.data, n)
ops = {"src": (1, None), "over_a8": (3, img_m), "add": (12, None), "multiply": (0x30, None),
       "difference": (0x39, None), "lighten": (0x34, None), "darken": (0x33, None), "hue": (0x3b, None)}
for name, (op, mask) in ops.items():
    def run():
        work_buf[...] = pic_b
        pixman.pixman_image_composite32(op, img_a, mask, img_w, 0, 0, 0, 0, 0, 0, n, n)
    theirs = best(run)
    print(f"merge_{name}: ours {float(ours['merge_%s_ms' % name]):.1f} ms, pixman {theirs:.1f} ms, "
          f"ratio {float(ours['merge_%s_ms' % name]) / theirs:.3f}")

class Colour(ctypes.Structure):
    _fields_ = [("red", ctypes.c_uint16), ("green", ctypes.c_uint16), ("blue", ctypes.c_uint16),
                ("alpha", ctypes.c_uint16)]
pixman.pixman_image_create_solid_fill.restype = ctypes.c_void_p
pixman.pixman_image_create_solid_fill.argtypes = [ctypes.POINTER(Colour)]
solid = pixman.pixman_image_create_solid_fill(ctypes.byref(Colour(200 * 257, 120 * 257, 40 * 257, 65535)))
theirs = best(lambda: pixman.pixman_image_composite32(3, solid, src, img_w, 0, 0, 0, 0, 0, 0, n, n))
print(f"paintspans: ours {float(ours['paintspans_ms']):.1f} ms, pixman {theirs:.1f} ms, "
      f"ratio {float(ours['paintspans_ms']) / theirs:.3f}")
for image in (solid, img_m, img_w, img_a, src):
    pixman.pixman_image_unref(image)

# The same 256 colours and picture through ImageMagick.
import os, subprocess, tempfile
entries = (((np.arange(768) * 97 + 13) * 31 >> 2) & 255).astype(np.uint8).reshape(256, 3)[:, ::-1]
with tempfile.TemporaryDirectory() as folder:
    picture = os.path.join(folder, "picture.ppm")
    colours = os.path.join(folder, "colours.ppm")
    with open(picture, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (n, n) + pic_a.reshape(n, n, 4)[:, :, 2::-1].tobytes())
    with open(colours, "wb") as f:
        f.write(b"P6 256 1 255\n" + np.ascontiguousarray(entries).tobytes())
    theirs = best(lambda: subprocess.run(["convert", picture, "+dither", "-remap", colours,
                                          os.path.join(folder, "out.ppm")], check=True))
print(f"remap256: ours {float(ours['remap256_ms']):.1f} ms, ImageMagick {theirs:.1f} ms, "
      f"ratio {float(ours['remap256_ms']) / theirs:.3f}")
PY
