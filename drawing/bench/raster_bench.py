"""Runs the raster driver benchmark under Wine and the same work with Cairo (10^5
polygons into a 2000 x 2000 image surface, no anti-aliasing) and ImageMagick (a 4000 x
4000 image turned by 30 degrees about its centre onto a 4000 x 4000 canvas with -distort
SRT, nearest pixel, outside the image the background; one thread, its time less that of
making the same image with nothing done to it, scripts/magickbench.py); prints the ratios. The
anchors run first under NORVA_BENCH_ANCHOR_FIRST=1 (scripts/benchorder.py).
Usage: raster_bench.py path/to/udxrasterbench.exe"""
import os
import random
import re
import subprocess
import sys
import time

import cairo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import benchorder  # noqa: E402
import magickbench  # noqa: E402


def cairo_polygons():
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 2000, 2000)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    rnd = random.Random(1)
    start = time.perf_counter()
    for i in range(100000):
        x, y = rnd.randrange(1950), rnd.randrange(1950)
        ctx.move_to(x, y)
        ctx.line_to(x + 40, y + 5)
        ctx.line_to(x + 30, y + 45)
        ctx.line_to(x + 3, y + 30)
        ctx.close_path()
        ctx.set_source_rgb((i & 255) / 255, ((i >> 3) & 255) / 255, ((i >> 6) & 255) / 255)
        ctx.fill()
    surface.flush()
    return time.perf_counter() - start


def magick_rotate():
    # Seconds, one run as ours. The same grey as ours (90); with rows counted downward, -30
    # is our counter-clockwise turn; "-filter point" leaves each pixel to "-interpolate".
    image = ['-size', '4000x4000', 'xc:rgb(90,90,90)']
    print(f"ImageMagick threads: {magickbench.threads()}")
    work, plain = magickbench.work_ms(image + ['-background', 'white', '-virtual-pixel', 'background', '-filter',
                                              'point', '-interpolate', 'nearest', '-distort', 'SRT', '-30', 'null:'],
                                      image + ['null:'], rounds=1)
    print(f"ImageMagick's turn: making the image and the process, {plain / 1000:.3f} s, taken off ImageMagick's time")
    return work / 1000


def anchors():
    try:
        rotated = magick_rotate()
    except (OSError, subprocess.CalledProcessError):
        rotated = None
    return cairo_polygons(), rotated


def main(exe):
    out, (theirs_poly, theirs_rot) = benchorder.sides(
        lambda: subprocess.run(['wine', exe], capture_output=True, text=True).stdout, anchors)
    ours_poly = float(re.search(r'polygons ([0-9.]+)', out).group(1))
    ours_rot = float(re.search(r'rotated ([0-9.]+)', out).group(1))
    print(f"polygons: {ours_poly:.3f} s, Cairo {theirs_poly:.3f} s, ratio {ours_poly / theirs_poly:.2f}")
    if theirs_rot is not None:
        print(f"rotated image: {ours_rot:.3f} s, ImageMagick {theirs_rot:.3f} s, ratio {ours_rot / theirs_rot:.2f}")
    else:
        print(f"rotated image: {ours_rot:.3f} s (no ImageMagick)")


if __name__ == '__main__':
    main(sys.argv[1])
