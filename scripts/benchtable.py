"""The benchmarks scripts/bench.sh runs, how their output is read, and the table it prints.

    benchtable.py ROOT BUILD WORK ROUNDS LOG [name ...]

Each benchmark: a name, the command (run in a folder of its own) and its rows. A row names
what is compared, a pattern for our time and one for the anchor's (the first group a number;
None for a figure with no anchor, whose spread is then of our times), the anchor's name,
where the anchor runs, and optionally a pattern for the anchor's native time printed beside
it. scripts/benchtable_test.py reads captured outputs with these rows.
"""
import os
import re
import statistics
import subprocess
import sys

E, N = "emulated", "native"
NUM = r"([0-9.]+)"
# How every ImageMagick anchor is run and timed (scripts/magickbench.py): on one thread, and
# less a plain command reading the same input and writing the same output format.
MAGICK = "ImageMagick on one thread, its process start, reading and writing taken off"


def benchmarks(root, build):
    def wine(exe, *args):
        return "wine %s %s" % (os.path.join(build, exe), " ".join(args))

    return [
        ("zrbench", wine("engine/zrbench.exe", os.path.join(root, "data"), "3", "-"), [
            ("engine refresh, %s" % m, "the engine's refresh of %s in a 2000 x 1250 DIB section (interpreting "
             "its display list, mapping coordinates to pixels, applying the styles) against plain GDI drawing the "
             "same features with the fewest calls (read out once in device pixels; brushes and pens made once, "
             "each feature's fill one PolyPolygon stroked with its boundary pen, other lines batched into "
             "PolyPolylines, a brush or pen selected only when it changes; at least 97 %% of the drawn pixels "
             "alike): the ratio is the engine's cost over the platform at its best" % m,
             r"%s[^\n]*\n\s*engine %s ms" % (re.escape(m), NUM),
             r"%s[^\n]*\n\s*engine [0-9.]+ ms, GDI %s ms" % (re.escape(m), NUM), "GDI", E)
            for m in ("USCounties.zr", "USStates.zr", "World.zr")]),
        ("pathbench", "bash %s/graphics/gdi/bench/run_pathbench.sh 3" % root, [
            ("GduDrawPath counties", "every county filled in a colour of its own and outlined, against PolyPolygon "
             "with a brush made for each county", r"path_ms=" + NUM, r"polypolygon_brushes_ms=" + NUM, "GDI", E),
            ("GduDrawPath counties, one brush", "the same counties against PolyPolygon with one brush and one pen "
             "made once for all (GDI's least work for these polygons; the passes alternate round by round)",
             r"against one brush: ours %s ms" % NUM, r"against one brush: ours [0-9.]+ ms, GDI %s ms" % NUM, "GDI", E),
            ("3-pixel outlines", "every county's outline 3 pixels wide against Cairo's stroke of the same rings "
             "(i386 Cairo, mitre joins bevelled below 45 degrees, butt ends). Ours is a thin outline on a "
             "display, where a pen is stroked as a shape only from 4 pixels: GDI polylines with a solid "
             "3-pixel pen, whose joins and ends are the pen's own (round)",
             r"\boutline3_ms=" + NUM, r"cairo_outline3_ms=" + NUM, "Cairo", E, r"cairo_outline3_native_ms=" + NUM),
            ("device colour", "one fill colour to a device colour, microseconds a call; the anchor column is "
             "our brush made and deleted (ClrCreateBrush), no outside anchor", r"colorref_us=" + NUM,
             r"brush_us=" + NUM, "our brush", E),
        ]),
        ("psfillbench", "bash %s/dlls/psimport/bench/run_psfillbench.sh 3" % root, [
            ("PS fill: hatch page", "a full-page dense hatch imported at 300 dpi against Ghostscript "
             "rendering it into raw pixels (i386 Ghostscript library; an empty page's time taken off both)",
             r"hatch page: ours %s ms" % NUM, r"hatch page: ours [0-9.]+ ms, Ghostscript %s ms" % NUM,
             "Ghostscript", E),
        ] + [
            ("PS fill: %s a path" % k, "the cost of one painted path on %s, against Ghostscript's (i386; an "
             "empty page's time taken off both; microseconds a path)" % {"counties": "a page of every US county in its own colour",
                                                     "3000 squares": "3,000 squares as 3,000 fills"}[k],
             r"per painted path, %s \([0-9]+ paths\): ours %s us" % (k, NUM),
             r"per painted path, %s [^\n]*Ghostscript %s us" % (k, NUM), "Ghostscript", E)
            for k in ("counties", "3000 squares")
        ] + [
            ("PS fill: 3000 fills", "3,000 squares as 3,000 fills against the same squares as one fill",
             r"3000 fills: %s ms" % NUM, r"3000 fills: [0-9.]+ ms, one fill: %s ms" % NUM, "one fill", E),
        ]),
        ("psdriverbench", "bash %s/drawing/drivers/postscript/bench/run_psdriverbench.sh 100000 3" % root, [
            ("PS driver time", "100,000 filled shapes written as PostScript against Cairo's PostScript surface "
             "(i386 Cairo; both make, write and close their file inside the timing)", r"ours_ms=" + NUM, r"cairo_ms=" + NUM, "Cairo", E),
            ("PS driver bytes", "the same document's bytes per object", r"ours_bytes_per_object=" + NUM,
             r"cairo_bytes_per_object=" + NUM, "Cairo", "-"),
        ]),
        ("psimagebench", "bash %s/drawing/drivers/postscript/bench/run_psimagebench.sh 1000 3" % root, [
            ("PS image time", "a 1000 x 1000 RGB picture written as PostScript (level 2, base-85) against Cairo's "
             "PostScript surface at level 2, which compresses the pixels first (i386 Cairo)", r"\bours_ms=" + NUM,
             r"\bcairo_ms=" + NUM, "Cairo", E),
            ("PS image bytes", "the same document's size in bytes", r"\bours_bytes=" + NUM, r"\bcairo_bytes=" + NUM,
             "Cairo", "-"),
            ("base-85 image data", "the bytes of a JPEG (about 2 MB) as base-85 image data in the driver's rows "
             "against Cairo writing an image that carries that JPEG as it is (neither compresses; each a whole "
             "document, its own prolog and page set-up)",
             r"\bours_base85_ms=" + NUM, r"\bcairo_jpeg_ms=" + NUM, "Cairo", E),
        ]),
        ("placebench", "bash %s/drawing/drivers/display/bench/run_placebench.sh 3" % root, [
            ("image placement", "a 4000 x 4000 image placed tile by tile against one StretchDIBits (seconds)",
             r"tiled placement " + NUM, r"one StretchDIBits " + NUM, "GDI", E),
            ("image placement turned", "the same image turned by 30 degrees, nearest-neighbour, against Cairo's "
             "image surface painting the same turn (i386 Cairo; ours 24-bit, anchor x8r8g8b8; the pixels each "
             "drew are printed)",
             r"turn ratio=[0-9.]+ \(ours %s ms" % NUM, r"Cairo's %s ms" % NUM, "Cairo", E),
        ]),
        ("clipbench", "bash %s/graphics/geometry/bench/run_clipbench.sh 3" % root, [
            ("clip: %s" % k, "every county clipped against %s, against Clipper (i386)"
             % {"rect": "the west half of the map", "state": "one state's outline"}[k],
             r"\b%s: ours %s ms" % (k, NUM), r"\b%s: ours [0-9.]+ ms, Clipper %s ms" % (k, NUM), "Clipper", E,
             r"\b%s: [^\n]*pyclipper native %s ms" % (k, NUM))
            for k in ("rect", "state")]),
        ("colourbench", "bash %s/graphics/colour/bench/run_bench.sh" % root, [
            ("RGB to CMYK rows", "4000 x 4000 RGB to CMYK rows, one call a row, against LittleCMS's 8-bit "
             "transform through a device link sampled from the same formula (i386 LittleCMS; same bytes out)",
             r"\brgb_to_cmyk_ms=" + NUM, r"lcms_rgb_to_cmyk_ms=" + NUM, "LittleCMS", E),
        ]),
        ("bitmapbench", "bash %s/graphics/bitmap/bench/run_bench.sh" % root, [
            ("bitmap: %s" % k, what, r"\b%s: ours %s ms" % (k, NUM),
             r"\b%s: ours [0-9.]+ ms, [A-Za-z0-9 ]+? %s ms" % (k, NUM), anchor, where)
            for k, what, anchor, where in [
                (k, "%s (i386 pixman; ours 24-bit, anchor x8r8g8b8)" % what, "pixman (i386)", E) for k, what in [
                    ("merge_src", "4000 x 4000 pixels merged in the source mode (a copy through the merge kernel) "
                     "against pixman's SRC composite"),
                    ("merge_over_a8", "4000 x 4000 pixels merged through an 8-bit mask of the same size (16 MB) "
                     "against pixman's OVER through an a8 mask of the same values"),
                    ("merge_add", "4000 x 4000 pixels added into others against pixman's ADD"),
                    ("merge_multiply", "4000 x 4000 opaque pixels multiplied into others against pixman's MULTIPLY, "
                     "whose blend also works the alpha terms (zero on opaque pixels); pixman rounds the product, "
                     "ours truncates it"),
                    ("merge_difference", "4000 x 4000 pixels merged by their difference against pixman's "
                     "DIFFERENCE"),
                    ("merge_lighten", "4000 x 4000 pixels merged by the lighter of each channel against pixman's "
                     "LIGHTEN"),
                    ("merge_darken", "4000 x 4000 pixels merged by the darker of each channel against pixman's "
                     "DARKEN"),
                    ("paintspans", "a colour painted through a 4000 x 4000 one-bit stencil against pixman's solid "
                     "OVER through an a1 mask"),
                    ("blit_copy", "a 4000 x 4000 copy against pixman's SRC composite"),
                    ("blit_nearest2x", "2000 x 2000 enlarged onto 4000 x 4000, nearest neighbour, against pixman's "
                     "NEAREST filter"),
                    ("blit_linear2x", "2000 x 2000 enlarged onto 4000 x 4000, interpolating, against pixman's "
                     "BILINEAR filter"),
                    ("blit_shrink_half", "4000 x 4000 shrunk onto 2000 x 2000 by the 2 x 2 average against pixman's "
                     "separable convolution made the same 2 x 2 average; pixels within one level, pixman rounding "
                     "the average where ours truncates it"),
                    ("srcmask_rgb", "4000 x 4000 pixels copied through the source picture's own 8-bit mask "
                     "against pixman's OVER through an a8 mask")]
            ] + [
                ("logic_%s" % k, "4000 x 4000 one-bit pictures combined by %s at odd bit offsets against pixman's "
                 "%s between a1 images (the same results on one-bit alpha; i386 pixman)" % (k.upper().replace(
                     "ANDNOT", "AND NOT"), op), "pixman (i386)", E)
                for k, op in (("and", "IN"), ("or", "ADD"), ("xor", "XOR"), ("andnot", "OUT_REVERSE"))
            ] + [
                ("remap256", "4000 x 4000 noise mapped to 256 given colours, nearest, undithered, against +dither "
                 "-remap (%s)" % MAGICK, "ImageMagick", N),
            ] + [
                ("flip_rgb_%s" % k, "a 4000 x 4000 RGB picture flipped in place %s against ImageMagick's %s through "
                 "its Python library (python3-wand, in the Python process; best of three on both)" % (way, op),
                 "ImageMagick", N) for k, way, op in (("v", "top to bottom", "flip"), ("h", "left to right", "flop"))
            ]] + [
            ("bitmap: %s" % k, "%s against pixman's %s (i386 pixman)" % (what, op), r"\b%s_ms=%s" % (k, NUM),
             r"\bpixman_%s_ms=%s" % (short, NUM), "pixman (i386)", E)
            for k, short, what, op in (
                ("copybits", "copy", "4000 rows of 4000 one-bit pixels copied at odd bit offsets",
                 "SRC composite of a1 images at the same offsets"),
                ("region_from_mono", "region", "a region built from a 4000 x 4000 one-bit picture",
                 "region made from an a1 image"))]),
        ("fontbench", wine("graphics/fonts/fontbench.exe"), [
            ("glyphs rasterised", "94 glyphs rasterised anew at each of 20 sizes (24 to 43 pixels), skewed, "
             "against Wine's 1-bit GetGlyphOutline bitmaps of the same glyphs, sizes and transform; both from the "
             "font's outline (Wine loads it inside the call, ours fetches it through GetGlyphOutline's native "
             "outline inside its time); the inked pixels of both printed (ours 3 % fewer); milliseconds a glyph", r"rasterise cold " + NUM,
             r"system GGO_BITMAP " + NUM, "Wine", E),
            ("glyphs cached", "a glyph taken from our cache (the same glyphs at 24 to 27 pixels, skewed) against "
             "Wine rasterising them at the same sizes; Wine keeps no glyph bitmaps, so unequal work: the cache's "
             "gain; milliseconds a glyph", r"ms/glyph, cached " + NUM, r"system GGO_BITMAP at them " + NUM, "Wine", E),
            ("character drawing", "a 54-character run at 18 pixels drawn directly at given positions against "
             "ExtTextOutA of the same run with the same advances, both black on a transparent background; "
             "milliseconds a run",
             r"draw run " + NUM, r"system text " + NUM, "Wine", E),
        ]),
        ("udxbench", wine("drawing/udxbench.exe"), [
            ("drawing context", "10^6 PolyCurve calls through a drawing context and two pass-through filters "
             "into a counting driver against the same calls on that driver directly (our own code on both sides, "
             "nothing drawn: the cost of the chain; seconds)",
             r"chain " + NUM, r"driver " + NUM, "driver", E),
        ]),
        ("udxrasterbench", "/usr/bin/python3 %s/drawing/bench/raster_bench.py %s"
         % (root, os.path.join(build, "drawing/udxrasterbench.exe")), [
            ("raster driver polygons", "10^5 small polygons filled by the raster driver into a 2000 x 2000 24-bit "
             "image against Cairo's image surface (x8r8g8b8), no antialiasing (Python's Cairo; seconds; Cairo's time "
             "includes Python's loop, seven calls and two random numbers a polygon)",
             r"polygons: %s s" % NUM, r"polygons: [0-9.]+ s, Cairo %s s" % NUM, "Cairo", N),
            ("raster driver turned image", "a 4000 x 4000 grey image turned by 30 degrees about its centre onto a "
             "4000 x 4000 canvas, nearest pixel, by the raster driver against -distort SRT (%s, here the making "
             "of the image in the command; its pixels 16 bits a channel, ours 24-bit; one run each; seconds)"
             % MAGICK,
             r"rotated image: %s s" % NUM, r"rotated image: [0-9.]+ s, ImageMagick %s s" % NUM, "ImageMagick", N),
        ]),
        ("flatbench", "bash %s/graphics/geometry/bench/run_flatbench.sh 5000 3" % root, [
            ("flattening", "20,000 Bezier segments of one path flattened against cairo_copy_path_flat, its "
             "tolerance set to give as many points a segment (i386 Cairo)", r"ours_ms=" + NUM, r"cairo_ms=" + NUM,
             "Cairo", E),
        ]),
        ("nmfbench", "bash %s/metafile/players/bench/run_nmfbench.sh 10000 3" % root, [
            ("token metafile time", "10,000 filled shapes (psdriverbench's) written as a token metafile against "
             "Cairo's SVG surface (i386 Cairo)", r"ours_ms=" + NUM, r"cairo_ms=" + NUM, "Cairo", E),
            ("token metafile bytes", "the same file's bytes per object", r"ours_bytes_per_object=" + NUM,
             r"svg_bytes_per_object=" + NUM, "Cairo", "-"),
        ]),
        ("emfbench", wine("metafile/players/emfbench.exe"), [
            ("EMF playback", "an enhanced metafile of 50,000 records read by our importer into a counting driver "
             "that draws nothing, against the platform playing it into a recording device context: both turn every "
             "record into drawing calls for a sink that draws nothing, ours counting them, the platform's "
             "recording them again (seconds)",
             r"importer " + NUM + " s", r"platform " + NUM + " s", "GDI", E),
        ]),
        ("brushbench", "bash %s/graphics/bitmap/bench/run_brushbench.sh" % root, [
            ("image turned 30 degrees, %s" % k, "a 4000 x 4000 picture turned by 30 degrees, %s, against pixman's "
             "affine transform (i386 pixman; ours 24-bit, anchor x8r8g8b8, which also writes every pixel of the "
             "turned box)" % k,
             r"turn 30 degrees, %s: ours %s ms" % (k, NUM), r"turn 30 degrees, %s: ours [0-9.]+ ms, pixman %s ms"
             % (k, NUM), "pixman", E, r"turn 30 degrees, %s: [^\n]*\(native %s ms" % (k, NUM))
            for k in ("nearest", "bilinear")] + [
            ("quadrilateral mapping", "a 2000 x 2000 picture mapped onto a quadrilateral (inverse bilinear "
             "mapping, bilinear interpolation) against -distort BilinearForward with -filter point -interpolate "
             "bilinear, its elliptical resampling off (%s)" % MAGICK, r"quadrilateral, bilinear: ours %s ms" % NUM,
             r"quadrilateral, bilinear: ours [0-9.]+ ms, ImageMagick %s ms" % NUM, "ImageMagick", N)] + [
            ("brush kernels, %s" % k, "one colour painted into 200 rows of 2000 %s pixels by each of the 132 "
             "brush kernels (22 merge modes, six kernel columns: masked through an 8-bit ramp, translucent or "
             "plain) against pixman's solid OVER through an a8 mask of the same ramp onto %s (Python's pixman): "
             "the median kernel; the program prints each kernel and the spread of their ratios"
             % (k.upper() if k != "grey" else k, "a8" if k == "grey" else "x8r8g8b8"),
             r"brush kernels, %s \(\d+ kernels\): ours %s ms" % (k, NUM),
             r"brush kernels, %s [^\n]*pixman %s ms" % (k, NUM), "pixman", N)
            for k in ("grey", "rgb", "cmyk")] + [
            ("wide strokes, %s" % k, "200 polylines stroked 12 wide with mitre joins, %s, against Cairo (Python's "
             "Cairo; ours 24-bit, anchor x8r8g8b8)" % {"plain": "no antialiasing", "aa": "grey antialiasing"}[k],
             r"200 wide strokes, %s: ours %s ms" % (k, NUM), r"200 wide strokes, %s: ours [0-9.]+ ms, Cairo %s ms"
             % (k, NUM), "Cairo", N) for k in ("plain", "aa")]),
        ("drawimage_bench", "bash %s/filters/tests/run_drawimage_bench.sh" % root, [
            ("image reduction, %s" % k, "a 2000 x 2000 picture reduced to a 236-colour palette, %s (%s)" % (
                {"ordered": "ordered dithering against -ordered-dither o8x8,6, one pass on each side (its six "
                            "levels a channel are the palette's cube: no -remap after it)",
                 "diffused": "error diffusion against -dither FloydSteinberg -remap"}[k], MAGICK),
             r"%s\s+ours\s+%s ms" % (k, NUM), r"%s\s+ours\s+[0-9.]+ ms\s+ImageMagick\s+%s ms" % (k, NUM),
             "ImageMagick", N) for k in ("ordered", "diffused")]),
        ("textbench", wine("text/textbench.exe"), [
            ("text measuring", "the cells of a long text measured against GetTextExtentExPointA",
             r"MeasureCells of \d+ characters: %s ms" % NUM, r"GetTextExtentExPointA: %s ms" % NUM, "Wine", E),
            ("text reflow", "a 32,000-character text measured and broken into lines 600 pixels wide against "
             "DrawTextA's word wrap (DT_CALCRECT) of the same text, font and width; both measure the characters "
             "inside their time; both line counts printed (949 against 988)",
             r"Reflow of \d+ characters into \d+ lines: %s ms" % NUM, r"DrawTextA word wrap: %s ms" % NUM, "Wine",
             E),
            ("text lines drawn", "100 laid-out lines drawn, every character at its position, against ExtTextOutA "
             "of the same lines at the same positions (its advances), both on a transparent background",
             r"Drawing \d+ lines: %s ms" % NUM, r"ExtTextOutA of the same lines: %s ms" % NUM, "Wine", E),
        ]),
        ("editbench", wine("text/editbench.exe"), [
            ("typing", "100 characters typed into a 32,000-character paragraph, undo on and the window brought up "
             "to date each key, against the system's edit control taking them by EM_REPLACESEL (rounds in turn); "
             "both wrap at 672 pixels, the control's formatting rectangle set to the engine's 672 x 480 frame; they "
             "still break lines differently (of the engine's first 25 line starts, 4 shared)",
             r"engine:\s+%s ms" % NUM, r"edit control:\s+%s ms" % NUM, "Wine", E),
        ]),
        ("rasterbench", "bash %s/graphics/bitmap/bench/run_rasterbench.sh" % root, [
            ("raster: %s" % k, "%s into a 2000 x 1250 RGB image against Cairo (Python's Cairo; ours 24-bit, anchor "
             "x8r8g8b8; %s)" % (what, note), r"\b%s_ms=%s" % (k, NUM), r"\bcairo_%s_ms=%s" % (k, NUM), "Cairo", N)
            for k, what, note in (
                ("fill", "every US county filled, no antialiasing", "the same whole-pixel points on both; the image "
                 "cleared first on both; Cairo's paths made beforehand, three Python calls a county in its time"),
                ("smooth", "the same counties with grey antialiasing", "the same clearing and calls"),
                ("lines", "100,000 random hairlines", "Cairo's time includes three Python calls a line"),
                ("linear", "a linear gradient over the image", "ours a fountain of 256 steps, Cairo's continuous"),
                ("radial", "a radial gradient over the image", "ours a fountain of 256 steps, Cairo's continuous"))]),
        ("reducebench", "bash %s/graphics/bitmap/bench/run_reducebench.sh" % root, [
            ("reduce: %s" % k, "a 4000 x 4000 picture: %s (%s)" % (what, MAGICK), r"\b%s: ours %s ms" % (k, NUM),
             r"\b%s: ours [0-9.]+ ms, ImageMagick %s ms" % (k, NUM), "ImageMagick", N)
            for k, what in [("ed236", "error diffusion onto the standard 236 colours against -dither FloydSteinberg "
                                      "-remap"),
                            ("bayer236", "the ordered (Bayer) matrix onto the 6 x 6 x 6 cube against -ordered-dither "
                                         "o8x8,6")] + [
                ("pal" + m, "a 256-colour palette built by %s and every pixel mapped to it, undithered, against "
                            "+dither -colors 256 (its own colour tree, every pixel mapped)" % how)
                for m, how in (("box", "box cuts"), ("tree", "the colour tree"), ("pop", "popularity"))]] + [
            ("reduce: display output", "2000 x 1250 pixels through the display output against a bare "
             "StretchDIBits of the same pixels", r"draw: ours %s ms" % NUM, r"StretchDIBits %s ms" % NUM, "GDI",
             E)]),
        ("xformbench", "bash %s/graphics/colour/bench/run_xformbench.sh" % root, [
            ("colour chain", "a per-channel transform chain over 4000 x 4000 pixels against a device link of its "
             "three tone curves (LittleCMS)", r"\bchain_ms=" + NUM, r"reference_tone_curves_ms=" + NUM,
             "LittleCMS", N),
            ("gradient map", "a gradient map over the same pixels against -colorspace gray then -clut: two passes "
             "over the pixels against our one, ImageMagick having no single operation for it (%s; its output "
             "null:)" % MAGICK, r"\bgradient_ms=" + NUM, r"reference_clut_ms=" + NUM, "ImageMagick", N),
        ]),
        ("platebench", "bash %s/drawing/drivers/printer/bench/run_platebench.sh 4000 3" % root, [
            ("plate images", "the four grey plates of a 4000 x 4000 CMYK picture against -separate into four raw "
             "grey files (%s; the plain command reads the 64 MB and writes it back as one raw CMYK file; "
             "seconds)" % MAGICK, r"ours: [^\n]*median_s=" + NUM, r"imagemagick: median_s=" + NUM, "ImageMagick", N),
        ]),
        ("viewbench", "bash %s/ui/colour/bench/run_viewbench.sh" % root, [
            ("L*a*b* view", "the colour control's L*a*b* view image (background, 291 x 292 grid, slider) against "
             "LittleCMS (through Pillow, numpy filling the pixels) building the same view: the same grid worked out "
             "and converted to sRGB, the slider's column converted and spread", r"\blab_ms=" + NUM, r"reference_lab_ms=" + NUM, "LittleCMS", N),
            ("HSB view", "the colour control's HSB view image (no outside anchor)", r"\bhsb_ms=" + NUM, None, "-",
             "-"),
        ]),
        ("psbench", "bash %s/print/postscript/bench/run_psbench.sh 3" % root, [
            ("PS path writer time", "10^6 path points written as PostScript against Cairo's PostScript surface on "
             "the same rings, each a whole document with its file made and closed (Python's Cairo, its paths made "
             "beforehand: six Python calls a ring in its time; seconds)", r"writer: [^\n]*seconds=" + NUM,
             r"cairo: seconds=" + NUM,
             "Cairo", N),
            ("PS path writer bytes", "the same document's size in bytes", r"writer: [^\n]*bytes=" + NUM,
             r"cairo: [^\n]*bytes=" + NUM, "Cairo", "-"),
            ("PS path writer rendering", "Ghostscript rendering our document against rendering Cairo's, at 150 dpi "
             "into PNG (natively, a process each; seconds)", r"ghostscript: ours_seconds=" + NUM,
             r"ghostscript: [^\n]*cairo_seconds=" + NUM, "Ghostscript", N),
        ]),
        ("shapebench", "bash %s/objects/bench/run_shapebench.sh 3" % root, [
            ("shapes drawn", "10,000 shapes drawn through the display driver into a 2000 x 1250 DIB section against "
             "Cairo filling and stroking the same paths, no antialiasing on either (Python's Cairo, its paths made "
             "beforehand: six Python calls a shape in its time)", r"render_ms=" + NUM, r"cairo_ms=" + NUM,
             "Cairo", N),
        ]),
        ("outlinebench", "/usr/bin/python3 %s/drawing/helpers/bench/outline_cairo_bench.py %s"
         % (root, os.path.join(build, "drawing/helpers/outlinebench.exe")), [
            ("dashed wide pen", "a wide dashed pen along a 100,000-segment polyline against Cairo's stroker at the "
             "same device scale (Python's Cairo; seconds)", r"seconds " + NUM, r"Cairo stroker: %s s" % NUM, "Cairo", N),
        ]),
        ("themebench", wine("bin/themebench.exe", os.path.join(root, "data"), "3"), [
            ("first %s" % k, "the first %s of every US county (the colouring alone: the 3,142 rows of data bound "
             "to the counties and their colours set, nothing drawn) set against one refresh of the map (our own "
             "engine); not the same work: the colouring's cost in refreshes" % k,
             r"first %s:\s+%s ms" % (k, NUM), r"one refresh of the map:\s+%s ms" % NUM, "our refresh", E)
            for k in ("range theme", "map-object fill")]),
        ("textpathbench", wine("text/textpathbench.exe"), [
            ("text on a path", "500 characters fitted onto an ellipse with collision avoidance, one fit (the "
             "mean of five; nothing drawn; no outside anchor: the time is the figure)", r"collision avoidance: %s ms" % NUM, None, "-", "-"),
            ("typing on a path", "50 characters typed into 500 of path text, each measured, its outline pieces "
             "built and the text placed again through the outline cache; the time for all 50 (nothing drawn; no "
             "outside anchor)", r"outline cache: %s ms" % NUM, None, "-", "-"),
        ]),
    ]


def parse(rows, output):
    """label -> (ours, anchor, native or None) for every row whose figures the output holds."""
    found = {}
    for row in rows:
        label, ours_re, anchor_re = row[0], row[2], row[3]
        mo = re.search(ours_re, output)
        ma = re.search(anchor_re, output) if anchor_re else None
        if mo and (ma or not anchor_re):
            mn = re.search(row[6], output) if len(row) > 6 else None
            found[label] = (float(mo.group(1)), float(ma.group(1)) if ma else None, float(mn.group(1)) if mn else None)
    return found


def fmt(v):
    return "%.3g" % v if v < 100 else "%.0f" % v


def table(all_rows, results, rounds):
    """The table's lines; results: label -> list of (ours, anchor, native or None)."""
    lines = ["| benchmark | row | what it does | ours | anchor | where | ratio (median of rounds) | ratio of medians "
             "| spread (%d rounds) |" % rounds,
             "|---|---|---|---|---|---|---|---|---|"]
    for name, row in all_rows:
        label, what, anchor, where = row[0], row[1], row[4], row[5]
        runs = results.get(label, [])
        if not runs:
            lines.append("| %s | %s | %s | - | %s | %s | no result | - | - |" % (name, label, what, anchor, where))
            continue
        ours = statistics.median(p[0] for p in runs)
        if runs[0][1] is None:
            # A figure of its own, with no anchor to compare.
            times = [p[0] for p in runs]
            lines.append("| %s | %s | %s | %s | - | - | - | - | %s-%s |" % (
                name, label, what, fmt(ours), fmt(min(times)), fmt(max(times))))
            continue
        theirs = statistics.median(p[1] for p in runs)
        natives = [p[2] for p in runs if p[2] is not None]
        native = " (native %s)" % fmt(statistics.median(natives)) if natives else ""
        ratios = [p[0] / p[1] for p in runs if p[1] > 0]
        ratio = "%.2f" % statistics.median(ratios) if ratios else "nan"
        of_medians = "%.2f" % (ours / theirs) if theirs > 0 else "nan"
        spread = "%.2f-%.2f" % (min(ratios), max(ratios)) if ratios else "-"
        lines.append("| %s | %s | %s | %s | %s %s%s | %s | %s | %s | %s |" % (
            name, label, what, fmt(ours), anchor, fmt(theirs), native, where, ratio, of_medians, spread))
    return lines


def round_plan(chosen, r):
    """Round r's order of the benchmarks and whether each runs its anchor first: forward with
    ours first in even rounds, backward with the anchor first in odd ones, so that neither the
    place in the run nor the side that starts falls on the same benchmark or side every round."""
    odd = r % 2 == 1
    return (list(reversed(chosen)) if odd else list(chosen)), odd


def main(argv):
    root, build, work, rounds, log = argv[1], argv[2], argv[3], int(argv[4]), argv[5]
    wanted = set(argv[6:])
    chosen = [b for b in benchmarks(root, build) if not wanted or b[0] in wanted]
    results = {}
    logf = open(log, "w") if log else None
    for r in range(rounds):
        order, anchor_first = round_plan(chosen, r)
        env = dict(os.environ, NORVA_BENCH_ANCHOR_FIRST="1" if anchor_first else "0")
        for name, command, rows in order:
            folder = os.path.join(work, "%s-%d" % (name, r))
            os.makedirs(folder, exist_ok=True)
            try:
                run = subprocess.run(command, shell=True, cwd=folder, env=env, capture_output=True,
                                     text=True, timeout=3600, stdin=subprocess.DEVNULL)
                out = run.stdout.replace("\r", "") + "\n" + run.stderr.replace("\r", "")
            except subprocess.TimeoutExpired:
                out = "timed out"
            if logf:
                logf.write("== %s round %d, %s first\n%s\n" % (name, r + 1, "anchor" if anchor_first else "ours",
                                                               out))
                logf.flush()
            for label, figures in parse(rows, out).items():
                results.setdefault(label, []).append(figures)
    print("\n".join(table([(name, row) for name, _, rows in chosen for row in rows], results, rounds)))


if __name__ == "__main__":
    main(sys.argv)
