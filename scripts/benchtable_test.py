"""Reads a captured output of every benchmark (scripts/bench-samples/NAME.txt, as
scripts/bench.sh's BENCH_LOG keeps it) with the rows of scripts/benchtable.py and checks the
figures each row takes, that each row takes its own (with a row's figure removed, that row
has no result and the others keep theirs), and the table's lines. Exits 1 on a failure."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import benchtable  # noqa: E402

# Benchmark -> row -> (ours, anchor, native or None), read by hand from the samples.
EXPECTED = {
    "zrbench": {"engine refresh, USCounties.zr": (199.86, 153.08, None),
                "engine refresh, USStates.zr": (34.3, 31.11, None),
                "engine refresh, World.zr": (112.1, 90.19, None)},
    "pathbench": {"GduDrawPath counties": (538.69, 185.17, None),
                  "GduDrawPath counties, one brush": (538.69, 112.63, None),
                  "3-pixel outlines": (900.44, 692.28, 34.19),
                  "device colour": (4.82, 6.45, None)},
    "psfillbench": {"PS fill: hatch page": (2653.6, 1969.6, None), "PS fill: counties a path": (421.9, 125.0, None),
                    "PS fill: 3000 squares a path": (141.0, 54.9, None), "PS fill: 3000 fills": (432.1, 395.4, None)},
    "psdriverbench": {"PS driver time": (39313.8, 19130.0, None), "PS driver bytes": (305.6, 47.3, None)},
    "psimagebench": {"PS image time": (367.0, 3557.7, None), "PS image bytes": (3836992.0, 3672190.0, None),
                     "base-85 image data": (177.2, 823.2, None)},
    "placebench": {"image placement": (0.126, 0.045, None), "image placement turned": (1187.0, 851.65, None)},
    "clipbench": {"clip: rect": (241.62, 502.53, 16.07), "clip: state": (1253.97, 2870.66, 97.91)},
    "colourbench": {"RGB to CMYK rows": (277.7, 11191.3, None)},
    "bitmapbench": {"bitmap: merge_src": (87.4, 94.4, None), "bitmap: merge_over_a8": (1624.2, 925.5, None),
                    "bitmap: merge_add": (372.0, 216.7, None), "bitmap: merge_multiply": (432.8, 777.3, None),
                    "bitmap: merge_difference": (347.5, 900.1, None), "bitmap: merge_lighten": (332.3, 870.7, None),
                    "bitmap: merge_darken": (1801.8, 865.6, None), "bitmap: paintspans": (1052.7, 115.3, None),
                    "bitmap: blit_copy": (52.5, 50.5, None), "bitmap: blit_nearest2x": (303.2, 71.9, None),
                    "bitmap: blit_linear2x": (1991.8, 1559.0, None),
                    "bitmap: blit_shrink_half": (1305.0, 1190.4, None),
                    "bitmap: srcmask_rgb": (1653.1, 727.7, None), "bitmap: logic_and": (17.5, 587.1, None),
                    "bitmap: logic_or": (17.7, 247.2, None), "bitmap: logic_xor": (22.2, 979.6, None),
                    "bitmap: logic_andnot": (28.1, 584.1, None), "bitmap: remap256": (27290.1, 140483.5, None),
                    "bitmap: flip_rgb_v": (67.6, 3167.8, None), "bitmap: flip_rgb_h": (156.9, 3679.4, None),
                    "bitmap: copybits": (36.33, 553.31, None), "bitmap: region_from_mono": (134.07, 1855.63, None)},
    "fontbench": {"glyphs rasterised": (0.63, 0.1601, None), "glyphs cached": (0.0021, 0.1819, None),
                  "character drawing": (0.2513, 0.1205, None)},
    "udxbench": {"drawing context": (0.213, 0.042, None)},
    "udxrasterbench": {"raster driver polygons": (38.691, 3.12, None), "raster driver turned image": (29.127, 17.068, None)},
    "flatbench": {"flattening": (158.47, 3745.96, None)},
    "nmfbench": {"token metafile time": (946.1, 1809.3, None), "token metafile bytes": (156.5, 92.5, None)},
    "emfbench": {"EMF playback": (0.102, 0.324, None)},
    "brushbench": {"image turned 30 degrees, nearest": (1688.723, 751.96, 177.303),
                   "image turned 30 degrees, bilinear": (8949.527, 1795.82, 427.807),
                   "quadrilateral mapping": (10059.228, 1348.605, None), "wide strokes, plain": (1885.531, 26.696, None),
                   "wide strokes, aa": (60655.53, 137.378, None)},
    "drawimage_bench": {"image reduction, ordered": (162.9, 137.0, None), "image reduction, diffused": (190.1, 1295.0, None)},
    "textbench": {"text measuring": (30.64, 33.43, None), "text reflow": (52.2, 796.9, None),
                  "text lines drawn": (178.2, 31.4, None)},
    "textpathbench": {"text on a path": (264.6, None, None), "typing on a path": (11025.7, None, None)},
    "editbench": {"typing": (1470.1, 141736.7, None)},
    "rasterbench": {"raster: fill": (266.01, 19.97, None), "raster: smooth": (1728.85, 34.33, None),
                    "raster: lines": (75306.26, 5937.7, None), "raster: linear": (2249.63, 76.29, None),
                    "raster: radial": (1899.52, 132.88, None)},
    "reducebench": {"reduce: ed236": (910.6, 1974.1, None), "reduce: bayer236": (119.4, 261.3, None),
                    "reduce: palbox": (1428.6, 3017.1, None), "reduce: paltree": (5562.6, 3017.1, None),
                    "reduce: palpop": (1397.5, 3017.1, None), "reduce: display output": (23.0, 5.2, None)},
    "xformbench": {"colour chain": (224.6, 152.9, None), "gradient map": (96.6, 3194.0, None)},
    "platebench": {"plate images": (0.796, 7.721, None)},
    "viewbench": {"L*a*b* view": (436.008, 12.136, None), "HSB view": (6.594, None, None)},
    "psbench": {"PS path writer time": (65.5649, 5.8712, None),
                "PS path writer bytes": (22556660.0, 27193888.0, None)},
    "outlinebench": {"dashed wide pen": (7.475209, 41.078, None)},
    "shapebench": {"shapes drawn": (10711.9, 1853.1, None)},
    "themebench": {"first range theme": (711.3, 909.6, None), "first map-object fill": (562.9, 909.6, None)},
}

failures = []
passed = 0


def unit(pattern, output):
    """The unit printed beside the pattern's figure: after it ("12.5 ms", "0.3 s") or in the name
    before it ("render_ms=", "seconds=")."""
    match = re.search(pattern, output)
    after = re.match(r"\s*(ms|us|s)\b", output[match.end(1):])
    before = re.search(r"(?:^|[_\s])(ms|us|s|seconds|bytes|bytes_per_object)[=\s]$", output[:match.start(1)])
    found = after.group(1) if after else before.group(1) if before else None
    return "s" if found == "seconds" else found


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("FAILED: " + what)


benchmarks = benchtable.benchmarks("/root", "/build")
check(sorted(EXPECTED) == sorted(b[0] for b in benchmarks), "every benchmark has a sample and expected figures")
for name, _, rows in benchmarks:
    path = os.path.join(HERE, "bench-samples", name + ".txt")
    if not os.path.exists(path) or name not in EXPECTED:
        check(False, "%s: sample %s" % (name, path))
        continue
    sample = open(path, encoding="utf-8").read()
    found = benchtable.parse(rows, sample)
    check(found == EXPECTED[name], "%s: figures %s, expected %s" % (name, found, EXPECTED[name]))
    for row in rows:
        # The row's own figure removed: its result goes, the others stay.
        match = re.search(row[2], sample)
        if not match:
            continue
        cut = sample[:match.start(1)] + "x" + sample[match.end(1):]
        # A figure two rows share goes from both.
        others = {k: v for k, v in EXPECTED[name].items() if k != row[0] and k not in
                  {r[0] for r in rows if r[2] == row[2]}}
        check(benchtable.parse(rows, cut) == others, "%s: %s reads only its own figure" % (name, row[0]))
    check(benchtable.parse(rows, "timed out") == {}, "%s: a timed-out run gives no result" % name)
    # The unit the output prints beside each figure: a row not in milliseconds says so.
    for row in (r for r in rows if r[0] in found):
        units = {unit(pattern, sample) for pattern in row[2:4] if pattern}
        said = {"us": r"\bmicroseconds\b", "s": r"\bseconds\b", "bytes": r"\bbytes\b",
                "bytes_per_object": r"\bbytes per object\b"}
        check(len(units) == 1 and (units == {"ms"} and not re.search(r"\b(micro)?seconds\b", row[1])
                                   or units != {"ms"} and re.search(said.get(min(units), "^$"), row[1])),
              "%s: %s printed in %s, and its description says so" % (name, row[0], sorted(units)))

# The table: medians over rounds, the median of the rounds' ratios beside the ratio of the
# medians (3 against 2.5 here), the ratio's spread, the native figure in brackets, and a row
# without result.
rows = [("demo", ("a", "what a", "", "", "Cairo", "emulated")), ("demo", ("b", "what b", "", "", "GDI", "emulated"))]
lines = benchtable.table(rows, {"a": [(4.0, 2.0, 1.0), (9.0, 3.0, 3.0), (5.0, 1.0, None)]}, 3)
check(lines[0].count("|") == lines[1].count("|") == lines[2].count("|") == lines[3].count("|") == 10,
      "header, rule and rows have the same columns: " + " / ".join(lines[:4]))
check(lines[2] == "| demo | a | what a | 5 | Cairo 2 (native 2) | emulated | 3.00 | 2.50 | 2.00-5.00 |",
      "table row: " + lines[2])
check(lines[3] == "| demo | b | what b | - | GDI | emulated | no result | - | - |", "table row without result: " + lines[3])
# A figure with no anchor: its own median and spread.
lines = benchtable.table([("demo", ("c", "what c", "", None, "-", "-"))], {"c": [(4.0, None, None), (6.0, None, None),
                                                                           (5.0, None, None)]}, 3)
check(lines[2] == "| demo | c | what c | 5 | - | - | - | - | 4-6 |", "row without anchor: " + lines[2])

# Rounds alternate the order of the benchmarks and the side that runs first.
plans = [benchtable.round_plan(["a", "b", "c"], r) for r in range(3)]
check(plans == [(["a", "b", "c"], False), (["c", "b", "a"], True), (["a", "b", "c"], False)], "round plans: %s" % plans)

print("benchtable: %d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
