#!/bin/bash
# Times bitmapbench (optimised build, under Wine) against pixman on the same sizes: a
# SRC composite of a1 images at odd offsets for the bit-row copy, and pixman's region
# made from an a1 image for the region builder; 32-bit composites (SRC, OVER through an
# a8 mask, ADD, MULTIPLY, DIFFERENCE, LIGHTEN, DARKEN, HSL_HUE) for the RGB merge
# kernels, a solid OVER through an a1 mask for painting through a stencil, and
# ImageMagick's +dither -remap onto the same 256 colours (a whole command, files and
# all) for the nearest-colour mapping; for the transfers a SRC composite of 4000 x 4000
# pixels (copy), 2000 x 2000 onto 4000 x 4000 through a 1/2 transform with the NEAREST and
# BILINEAR filters (enlargements) and 4000 x 4000 onto 2000 x 2000 through a 2x transform
# with a separable box convolution (area-average shrink); for the logical transfers
# (logicbench) IN, ADD, XOR and OUT_REVERSE between a1 images at odd offsets for the
# one-bit AND, OR, XOR and AND NOT (the same results on one-bit alpha; pixman's bit order
# differs), OVER through an a8 mask for the source-mask RGB merge, and ImageMagick's
# flip and flop through its Python library (python3-wand) for the flips. Prints the ratios (ours /
# theirs). Speed only: the pixel formats (pixman's are 32-bit) and some mode definitions
# differ, so the results are not compared.
#
#     BUILD_DIR=/path/to/build graphics/bitmap/bench/run_bench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/wine-session.sh" && wine_session_start >/dev/null
ours="$( (wine "$BUILD_DIR/graphics/bitmap/bitmapbench.exe"; wine "$BUILD_DIR/graphics/bitmap/logicbench.exe") </dev/null | tr -d '\r')"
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

# Transfers: the same noise at 4000 x 4000 (pic_a) and at 2000 x 2000.
pixman.pixman_image_set_transform.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
pixman.pixman_image_set_filter.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
pixman.pixman_filter_create_separable_convolution.restype = ctypes.c_void_p
pixman.pixman_filter_create_separable_convolution.argtypes = [ctypes.POINTER(ctypes.c_int)] + [ctypes.c_int32] * 2 + [ctypes.c_int] * 6
NEAREST, BILINEAR, SEPARABLE_CONVOLUTION, KERNEL_BOX, ONE = 3, 4, 6, 1, 1 << 16
h = n // 2
j = np.arange(h * h, dtype=np.uint64)
pic_h = np.zeros((h * h, 4), np.uint8)
for c in range(3):
    pic_h[:, c] = (((j * 2654435761) & 0xFFFFFFFF) >> (8 * c + 5)) & 255
pic_h = np.ascontiguousarray(pic_h.reshape(h, h * 4))
out_h = np.empty_like(pic_h)
img_h = pixman.pixman_image_create_bits(X8R8G8B8, h, h, pic_h.ctypes.data, h * 4)
img_oh = pixman.pixman_image_create_bits(X8R8G8B8, h, h, out_h.ctypes.data, h * 4)

def scaled(image, factor):
    matrix = (ctypes.c_int32 * 9)(int(factor * ONE), 0, 0, 0, int(factor * ONE), 0, 0, 0, ONE)
    pixman.pixman_image_set_transform(image, matrix)

def composite(source, target, size):
    return lambda: pixman.pixman_image_composite32(SRC, source, None, target, 0, 0, 0, 0, 0, 0, size, size)

theirs = {"copy": best(composite(img_a, img_w, n))}
scaled(img_h, 0.5)
pixman.pixman_image_set_filter(img_h, NEAREST, None, 0)
theirs["nearest2x"] = best(composite(img_h, img_w, n))
pixman.pixman_image_set_filter(img_h, BILINEAR, None, 0)
theirs["linear2x"] = best(composite(img_h, img_w, n))
scaled(img_a, 2.0)
count = ctypes.c_int(0)
params = pixman.pixman_filter_create_separable_convolution(ctypes.byref(count), 2 * ONE, 2 * ONE, KERNEL_BOX,
                                                           KERNEL_BOX, KERNEL_BOX, KERNEL_BOX, 1, 1)
pixman.pixman_image_set_filter(img_a, SEPARABLE_CONVOLUTION, params, count.value)
theirs["shrink_half"] = best(composite(img_a, img_oh, h))
for name in ("copy", "nearest2x", "shrink_half", "linear2x"):
    mine = float(ours["blit_%s_ms" % name])
    print(f"blit_{name}: ours {mine:.1f} ms, pixman {theirs[name]:.1f} ms, ratio {mine / theirs[name]:.3f}")
for image in (solid, img_m, img_w, img_a, src, img_h, img_oh):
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

# Logical transfers, source-mask merge and flips (logicbench).
def ratio(name, mine, theirs, who):
    print(f"{name}: ours {mine:.1f} ms, {who} {theirs:.1f} ms, ratio {mine / theirs:.3f}")

ARGB, OVER, IN, OUT_REVERSE, XOR, ADD = 0x20028888, 3, 5, 8, 11, 12
stride1 = (n + 31) // 32 * 4
bits_a = rng.integers(0, 256, (n, stride1), dtype=np.uint8)
bits_b = rng.integers(0, 256, (n, stride1), dtype=np.uint8)
img_a = pixman.pixman_image_create_bits(A1, n, n, bits_a.ctypes.data, stride1)
img_b = pixman.pixman_image_create_bits(A1, n, n, bits_b.ctypes.data, stride1)
for name, op in (("and", IN), ("or", ADD), ("xor", XOR), ("andnot", OUT_REVERSE)):
    theirs = best(lambda: pixman.pixman_image_composite32(op, img_a, None, img_b, 5, 0, 0, 0, 3, 0, n - 8, n))
    ratio("logic_" + name, float(ours["logic_%s_ms" % name]), theirs, "pixman")

pic_s = rng.integers(0, 2 ** 32, n * n, dtype=np.uint32)
pic_d = rng.integers(0, 2 ** 32, n * n, dtype=np.uint32)
mask = rng.integers(0, 256, (n, n), dtype=np.uint8)
img_s = pixman.pixman_image_create_bits(ARGB, n, n, pic_s.ctypes.data, 4 * n)
img_d = pixman.pixman_image_create_bits(ARGB, n, n, pic_d.ctypes.data, 4 * n)
img_m = pixman.pixman_image_create_bits(A8, n, n, mask.ctypes.data, n)
theirs = best(lambda: pixman.pixman_image_composite32(OVER, img_s, img_m, img_d, 0, 0, 0, 0, 0, 0, n, n))
ratio("srcmask_rgb", float(ours["srcmask_rgb_ms"]), theirs, "pixman OVER a8")
for image in (img_a, img_b, img_s, img_d, img_m):
    pixman.pixman_image_unref(image)

try:
    from wand.image import Image
except ImportError:
    print("ImageMagick's Python library (python3-wand) is missing: flips not compared")
    sys.exit(0)
rgb = rng.integers(0, 256, (n, n, 3), dtype=np.uint8)
with Image.from_array(rgb) as picture:
    theirs_v = best(picture.flip)
    theirs_h = best(picture.flop)
ratio("flip_rgb_v", float(ours["flip_rgb_v_ms"]), theirs_v, "ImageMagick flip")
ratio("flip_rgb_h", float(ours["flip_rgb_h_ms"]), theirs_h, "ImageMagick flop")
PY
