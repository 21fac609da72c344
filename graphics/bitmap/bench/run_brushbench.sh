#!/bin/bash
# Times brushbench (optimised build, under Wine) against pixman compositing a solid
# colour OVER through an a8 mask of the same ramp onto 2000 x 200 pixels (x8r8g8b8 for
# RGB and CMYK, a8 for grey), and prints each kernel's time with its ratio (ours /
# theirs). Speed only: pixman's OVER is not any of the merge modes, so results are not
# compared. Then: the 30-degree turn of a 4000 x 4000 picture against pixman's affine
# transform with the same matrix and filter (Debian's i386 pixman under the same processor
# emulation, scripts/anchors/pixman_bench.c; the native library's time in brackets; pixman
# writes x8r8g8b8 and every pixel of the turned box, ours 24-bit and the turned image's
# pixels), the quadrilateral mapping against
# ImageMagick's BilinearForward distort with plain bilinear interpolation ("-filter point",
# which turns its default elliptical resampling off, and "-interpolate bilinear"; one
# thread, its time less that of a plain read and write of the same file,
# scripts/magickbench.py), and the wide strokes against Cairo strokes of the same polylines (miter
# joins with a very high limit, no antialiasing and grey antialiasing). Each kind's kernels
# are summed up as the median kernel against the anchor, with the spread of their ratios.
# The anchors run first under NORVA_BENCH_ANCHOR_FIRST=1 (scripts/benchorder.sh).
#
#     BUILD_DIR=/path/to/build graphics/bitmap/bench/run_brushbench.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/wine-session.sh" && wine_session_start >/dev/null
source "$ROOT/scripts/benchorder.sh"
anchor="$(bash "$ROOT/scripts/anchors/build.sh" pixman_bench)"
run_ours() { ours="$(wine "$BUILD_DIR/graphics/bitmap/brushbench.exe" </dev/null | tr -d '\r')"; }
run_anchor() {
    turn="$("$anchor" turn)"
    native="$(PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - <<'PY'
import ctypes, math, os, tempfile, time
import numpy as np
import magickbench
pixman = ctypes.CDLL("libpixman-1.so.0")
pixman.pixman_image_create_bits.restype = ctypes.c_void_p
pixman.pixman_image_create_bits.argtypes = [ctypes.c_uint32, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
pixman.pixman_image_composite32.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p] + [ctypes.c_int32] * 8
pixman.pixman_image_unref.argtypes = [ctypes.c_void_p]
class Colour(ctypes.Structure):
    _fields_ = [("red", ctypes.c_uint16), ("green", ctypes.c_uint16), ("blue", ctypes.c_uint16),
                ("alpha", ctypes.c_uint16)]
pixman.pixman_image_create_solid_fill.restype = ctypes.c_void_p
pixman.pixman_image_create_solid_fill.argtypes = [ctypes.POINTER(Colour)]
figures = {}

def best(work):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1000)
    return min(times)

w, h = 2000, 200
X8R8G8B8 = (32 << 24) | (2 << 16) | (8 << 8) | (8 << 4) | 8
A8 = (8 << 24) | (1 << 16) | (8 << 12)
mask_buf = np.ascontiguousarray(np.tile((np.arange(w) * 7 & 255).astype(np.uint8), (h, 1)))
mask = pixman.pixman_image_create_bits(A8, w, h, mask_buf.ctypes.data, w)
solid = pixman.pixman_image_create_solid_fill(ctypes.byref(Colour(200 * 257, 120 * 257, 40 * 257, 65535)))
for name, fmt, bpp in (("x8r8g8b8", X8R8G8B8, 4), ("a8", A8, 1)):
    buf = np.ascontiguousarray((np.arange(w * h * bpp, dtype=np.uint64) * 2654435761 >> 13).astype(np.uint8))
    dst = pixman.pixman_image_create_bits(fmt, w, h, buf.ctypes.data, w * bpp)
    figures["over_%s_ms" % name] = best(lambda: pixman.pixman_image_composite32(3, solid, mask, dst, 0, 0, 0, 0, 0, 0, w, h))
    pixman.pixman_image_unref(dst)

def picture(w, h):
    y, x = np.mgrid[0:h, 0:w]
    return np.dstack([x & 255, y & 255, ((x + y) // 2) & 255]).astype(np.uint8)

# The turn: the matrix of the engine's rotation (about the centre, into the turned box);
# pixman maps destination pixels back, so it gets the inverse.
angle = 30 * 3.14159265 * 0.005555555555555556
a, b, c, d = math.cos(angle), -math.sin(angle), math.sin(angle), math.cos(angle)
tx, ty = -(a * 2000 + b * 2000), -(c * 2000 + d * 2000)
xs = [int(a * x + b * y + tx) for x, y in ((0, 0), (0, 3999), (3999, 3999), (3999, 0))]
ys = [int(c * x + d * y + ty) for x, y in ((0, 0), (0, 3999), (3999, 3999), (3999, 0))]
tx, ty = tx - min(xs), ty - min(ys)
dw, dh = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
det = a * d - b * c
inv = [[d / det, -b / det, (b * ty - d * tx) / det], [-c / det, a / det, (c * tx - a * ty) / det], [0, 0, 1]]
class Transform(ctypes.Structure):
    _fields_ = [("matrix", (ctypes.c_int32 * 3) * 3)]
t = Transform()
for i in range(3):
    for j in range(3):
        t.matrix[i][j] = int(round(inv[i][j] * 65536))
pixman.pixman_image_set_transform.argtypes = [ctypes.c_void_p, ctypes.POINTER(Transform)]
pixman.pixman_image_set_filter.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
rgb = picture(4000, 4000)
src_buf = np.ascontiguousarray(np.dstack([rgb, np.zeros((4000, 4000, 1), np.uint8)]))
dst_buf = np.zeros((dh, dw, 4), np.uint8)
src = pixman.pixman_image_create_bits(X8R8G8B8, 4000, 4000, src_buf.ctypes.data, 4000 * 4)
dst = pixman.pixman_image_create_bits(X8R8G8B8, dw, dh, dst_buf.ctypes.data, dw * 4)
pixman.pixman_image_set_transform(src, ctypes.byref(t))
for name, flt in (("nearest", 3), ("bilinear", 4)):
    pixman.pixman_image_set_filter(src, flt, None, 0)
    figures["turn_%s_native_ms" % name] = best(
        lambda: pixman.pixman_image_composite32(1, src, None, dst, 0, 0, 0, 0, 0, 0, dw, dh))
pixman.pixman_image_unref(src)
pixman.pixman_image_unref(dst)
del src_buf, dst_buf, rgb

# The quadrilateral: ImageMagick's bilinear distort of the same picture, corners in rows
# counted downward, each pixel interpolated bilinearly as ours ("-filter point" leaves the
# lookup to "-interpolate"; without it the distort resamples with an elliptical filter).
with tempfile.TemporaryDirectory() as work:
    ppm = os.path.join(work, "in.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6 2000 2000 255\n")
        f.write(np.ascontiguousarray(picture(2000, 2000)[:, :, ::-1]).tobytes())
    out = os.path.join(work, "out.ppm")
    corners = "0,0 150,99 1999,0 1850,299 1999,1999 1950,1899 0,1999 50,1699"
    figures["magick_threads"] = magickbench.threads()
    figures["quad_ms"], figures["quad_plain_ms"] = magickbench.work_ms(
        [ppm, "-virtual-pixel", "black", "-filter", "point", "-interpolate", "bilinear", "-distort",
         "BilinearForward", corners, out], [ppm, out])

# The strokes: Cairo strokes of the same polylines.
try:
    import cairo
except ImportError:
    cairo = None
if cairo is not None:
    state = 12345
    def rand(n):
        global state
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        return (state >> 8) % n
    pts = []
    for _ in range(200 * 6):
        x = rand(2000)
        pts.append((x, rand(1250)))
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 2000, 1250)
    for name, aa in (("plain", cairo.ANTIALIAS_NONE), ("aa", cairo.ANTIALIAS_GRAY)):
        def draw():
            cr = cairo.Context(surface)
            cr.set_antialias(aa)
            cr.set_line_width(12)
            cr.set_line_join(cairo.LINE_JOIN_MITER)
            cr.set_miter_limit(1e6)
            cr.set_source_rgb(200 / 255, 60 / 255, 20 / 255)
            for i in range(200):
                line = pts[6 * i:6 * i + 6]
                cr.move_to(*line[0])
                for p in line[1:]:
                    cr.line_to(*p)
                cr.stroke()
            surface.flush()
        figures["stroke_%s_ms" % name] = best(draw)
print(" ".join("%s=%s" % (k, v) for k, v in figures.items()))
PY
)"
}
bench_sides run_ours run_anchor
echo "$turn"
/usr/bin/python3 - "$ours" "$turn" "$native" <<'PY'
import statistics, sys
ours = dict(item.split("=") for item in sys.argv[1].split())
emulated = dict(item.split("=") for item in sys.argv[2].split())
native = {k: float(v) for k, v in (item.split("=") for item in sys.argv[3].split())}
reference = {"x8r8g8b8": native["over_x8r8g8b8_ms"], "a8": native["over_a8_ms"]}
print("pixman OVER through a8: x8r8g8b8 %.3f ms, a8 %.3f ms" % (reference["x8r8g8b8"], reference["a8"]))
print("colour library boxes suppressed: %s" % ours.pop("message_boxes", "0"))
later = {k: ours.pop(k) for k in list(ours) if not k.startswith("brush_")}
for key, value in ours.items():
    theirs = reference["a8" if "_grey_" in key else "x8r8g8b8"]
    print(f"{key[:-3]}: ours {float(value):.3f} ms, pixman {theirs:.3f} ms, ratio {float(value) / theirs:.2f}")
# Each kind's kernels (every merge mode and colour) summed up: the median kernel against the
# anchor, with the spread of the kernels' ratios.
for kind, who in (("grey", "a8"), ("rgb", "x8r8g8b8"), ("cmyk", "x8r8g8b8")):
    times = [float(v) for k, v in ours.items() if k.startswith("brush_%s_" % kind)]
    if times:
        mine, theirs = statistics.median(times), reference[who]
        print(f"brush kernels, {kind} ({len(times)} kernels): ours {mine:.3f} ms (the median kernel), pixman "
              f"{theirs:.3f} ms, ratio {mine / theirs:.2f} ({min(times) / theirs:.2f}-{max(times) / theirs:.2f})")

def report(name, key, theirs, who):
    if key in later:
        print(f"{name}: ours {float(later[key]):.3f} ms, {who} {theirs:.3f} ms, ratio {float(later[key]) / theirs:.2f}")
    else:
        print(f"{name}: no time from brushbench")

for name in ("nearest", "bilinear"):
    key = f"rotate30_{name}_ms"
    if key in later:
        theirs = float(emulated[f"pixman_turn_{name}_ms"])
        print(f"turn 30 degrees, {name}: ours {float(later[key]):.3f} ms, pixman {theirs:.3f} ms (native "
              f"{native[f'turn_{name}_native_ms']:.3f} ms), ratio {float(later[key]) / theirs:.2f}")
    else:
        print(f"turn 30 degrees, {name}: no time from brushbench")
print(f"ImageMagick threads: {int(native['magick_threads'])}")
report("quadrilateral, bilinear", "quad_bilinear_ms", native["quad_ms"], "ImageMagick")
print(f"quadrilateral: a plain read and write, {native['quad_plain_ms']:.1f} ms, taken off ImageMagick's time")
if "stroke_plain_ms" not in native:
    print("strokes: no Cairo for this python")
else:
    for name in ("plain", "aa"):
        report(f"200 wide strokes, {name}", f"stroke_{name}_ms", native[f"stroke_{name}_ms"], "Cairo")
PY
