"""Runs the outline benchmark under Wine, strokes the same zigzag with Cairo's stroker
(width, round caps and joins, dash pattern, at the same device scale) and reports the
ratio of the two times. Cairo runs first under NORVA_BENCH_ANCHOR_FIRST=1
(scripts/benchorder.py).
Usage: outline_cairo_bench.py path/to/outlinebench.exe"""
import os
import re
import subprocess
import sys
import time

import cairo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import benchorder  # noqa: E402


def cairo_seconds(width, on, off, segments):
    surface = cairo.ImageSurface(cairo.FORMAT_A8, 16, 16)
    ctx = cairo.Context(surface)
    # Our counting device takes a tenth of the page units as its pixels: Cairo strokes at
    # the same device scale, so that its round joins and ends are flattened as finely.
    ctx.scale(0.1, 0.1)
    ctx.move_to(0, 0)
    for i in range(1, segments + 1):
        ctx.line_to(i * 300.0, 4000.0 if i % 2 else 0.0)
    ctx.set_line_width(width)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_dash([on * width, off * width])
    start = time.perf_counter()
    ctx.stroke_extents()  # the stroker's geometry without rasterising
    return time.perf_counter() - start


def anchor(exe):
    # Ours writes the path's figures; run first, the anchor has them without ours' timing.
    if not os.path.exists('outlinebench_path.txt'):
        subprocess.run(['wine', exe], capture_output=True, env=dict(os.environ, NORVA_BENCH_INPUTS_ONLY='1'))
    width, on, off, segments = map(int, open('outlinebench_path.txt').read().split())
    return cairo_seconds(width, on, off, segments)


def main(exe):
    out, theirs = benchorder.sides(lambda: subprocess.run(['wine', exe], capture_output=True, text=True).stdout,
                                   lambda: anchor(exe))
    ours = float(re.search(r'seconds ([0-9.]+)', out).group(1))
    print(out.strip())
    print('Cairo stroker: %.3f s; ratio ours / Cairo %.2f' % (theirs, ours / theirs if theirs else float('inf')))


if __name__ == '__main__':
    main(sys.argv[1])
