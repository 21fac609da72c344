#!/bin/bash
# Runs the README's benchmarks unattended in one Wine session and prints one table:
# benchmark, what it does, ours, anchor, ratio (ours / anchor) and the spread of the ratio
# over the rounds. Rounds alternate: every benchmark runs once per round, so a change of
# the machine's load falls on all of them alike.
#
#     BUILD_DIR=/path/to/build scripts/bench.sh [rounds] [name ...]
#
# Names pick benchmarks (the first column); without names all run. BENCH_LOG=file keeps
# every program's own output. The build is the optimised one scripts/build.sh makes.
#
# Where the anchor runs: GDI anchors (PolyPolygon, StretchDIBits, text output) and anchors
# inside the same program run under Wine and the same processor emulation as our code;
# Ghostscript, Cairo (Python), pyclipper, pixman (ctypes), LittleCMS (Pillow) and
# ImageMagick run natively. The "where" column says which; a native anchor's ratio also
# measures the emulator (memory loops 4.5 to 6 times slower emulated, vectorised and
# double-precision loops far more).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-3}"
shift || true
source "$ROOT/scripts/wine-session.sh"
wine_session_start >/dev/null || exit 1
# The benchmark scripts find this session and leave it running (wine_session_start).
export NORVA_WINE_SESSION="$WINEPREFIX"
NORVA_BINARY_DIR="$(winepath -w "$BUILD_DIR" 2>/dev/null </dev/null | tr -d '\r')"
export NORVA_BINARY_DIR
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"; wine_session_stop' EXIT
# Every program's message boxes are answered (or printed) by the program; standard input
# is closed so no prompt can wait.
/usr/bin/python3 - "$ROOT" "$BUILD_DIR" "$WORK" "$ROUNDS" "${BENCH_LOG:-}" "$@" </dev/null <<'PY'
import os, re, statistics, subprocess, sys

root, build, work, rounds, log = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
wanted = set(sys.argv[6:])
env = dict(os.environ)

def wine(exe, *args):
    return "wine %s %s" % (os.path.join(build, exe), " ".join(args))

# Each benchmark: a name, the command (run in a folder of its own), and its rows. A row
# names what is compared, a pattern for our time and one for the anchor's (the first
# group a number), the anchor's name and where it runs.
E, N = "emulated", "native"
NUM = r"([0-9.]+)"
benchmarks = [
    ("zrbench", wine("engine/zrbench.exe", os.path.join(root, "data"), "3", "-"), [
        ("engine refresh, %s" % m, "the engine's refresh of %s in a 2000 x 1250 DIB against plain GDI "
         "drawing the same picture" % m,
         r"%s[^\n]*\n\s*engine %s ms" % (re.escape(m), NUM), r"%s[^\n]*\n\s*engine [0-9.]+ ms, GDI %s ms" % (re.escape(m), NUM),
         "GDI", E) for m in ("USCounties.zr", "USStates.zr", "World.zr")]),
    ("pathbench", "bash %s/graphics/gdi/bench/run_pathbench.sh 3" % root, [
        ("GduDrawPath counties", "every county filled and outlined, a brush each, against PolyPolygon "
         "with a brush made for each county", r"path_ms=" + NUM, r"polypolygon_brushes_ms=" + NUM, "GDI", E),
        ("3-pixel outlines", "every county's outline 3 pixels wide against Cairo's stroke",
         r"outline3_ms=" + NUM, r"cairo_outline3_ms=" + NUM, "Cairo", N),
        ("device colour", "one fill colour to a device colour, microseconds a call; the anchor column is "
         "our brush made and deleted (ClrCreateBrush), no outside anchor", r"colorref_us=" + NUM,
         r"brush_us=" + NUM, "our brush", E),
    ]),
    ("psfillbench", "bash %s/dlls/psimport/bench/run_psfillbench.sh 3" % root, [
        ("PS fill: hatch page", "a full-page dense hatch imported at 300 dpi against Ghostscript "
         "rendering it (its start-up taken off)", r"import_ms=" + NUM, r"gs_render_ms=" + NUM, "Ghostscript", N),
        ("PS fill: 3000 fills", "3,000 squares as 3,000 fills against the same squares as one fill",
         r"squares_ms=" + NUM, r"squares_one_fill_ms=" + NUM, "one fill", E),
    ]),
    ("psdriverbench", "bash %s/drawing/drivers/postscript/bench/run_psdriverbench.sh 100000 3" % root, [
        ("PS driver time", "100,000 filled shapes written as PostScript against Cairo's PostScript surface",
         r"ours_ms=" + NUM, r"cairo_ms=" + NUM, "Cairo", N),
        ("PS driver bytes", "the same document's bytes per object", r"ours_bytes_per_object=" + NUM,
         r"cairo_bytes_per_object=" + NUM, "Cairo", "-"),
    ]),
    ("placebench", wine("drawing/drivers/display/placebench.exe", "3"), [
        ("image placement", "a 4000 x 4000 image placed tile by tile against one StretchDIBits",
         r"tiled placement " + NUM, r"one StretchDIBits " + NUM, "GDI", E),
    ]),
    ("clipbench", "bash %s/graphics/geometry/bench/run_clipbench.sh 3" % root, [
        ("clip: %s" % k, "every county clipped against %s, against pyclipper"
         % {"rect": "the west half of the map", "state": "one state's outline"}[k],
         r"%s[^\n]*: ours %s ms" % (k, NUM), r"%s[^\n]*: ours [0-9.]+ ms, pyclipper %s ms" % (k, NUM), "pyclipper", N)
        for k in ("rect", "state")]),
    ("colourbench", "bash %s/graphics/colour/bench/run_bench.sh" % root, [
        ("RGB to CMYK rows", "4000 x 4000 RGB to CMYK rows against an sRGB to Lab transform",
         r"rgb_to_cmyk_ms=" + NUM, r"reference_srgb_to_lab_ms=" + NUM, "LittleCMS", N),
    ]),
    ("bitmapbench", "bash %s/graphics/bitmap/bench/run_bench.sh" % root, [
        ("bitmap: %s" % k, "%s on the same pixels" % k, r"\b%s: ours %s ms" % (k, NUM),
         r"\b%s: ours [0-9.]+ ms, \w+ %s ms" % (k, NUM), "pixman/ImageMagick", N)
        for k in ("merge_multiply", "merge_over_a8", "blit_copy", "blit_nearest2x", "blit_linear2x", "blit_shrink_half",
                  "remap256")]),
    ("fontbench", wine("graphics/fonts/fontbench.exe"), [
        ("glyphs cached", "a cached glyph against Wine's glyph bitmap", r"cached " + NUM,
         r"system GGO_BITMAP " + NUM, "Wine", E),
        ("character drawing", "a run drawn directly against Wine's text output", r"draw run " + NUM,
         r"system text " + NUM, "Wine", E),
    ]),
    ("udxbench", wine("drawing/udxbench.exe"), [
        ("drawing context", "PolyCurve calls through the filter chain against the driver directly",
         r"chain " + NUM, r"driver " + NUM, "driver", E),
    ]),
]

results = {}  # row label -> list of (ours, anchor)
meta = {}
logf = open(log, "w") if log else None
for r in range(rounds):
    for name, command, rows in benchmarks:
        if wanted and name not in wanted:
            continue
        folder = os.path.join(work, "%s-%d" % (name, r))
        os.makedirs(folder, exist_ok=True)
        try:
            run = subprocess.run(command, shell=True, cwd=folder, env=env, capture_output=True, text=True,
                                 timeout=3600, stdin=subprocess.DEVNULL)
            out = run.stdout.replace("\r", "") + "\n" + run.stderr.replace("\r", "")
        except subprocess.TimeoutExpired:
            out = "timed out"
        if logf:
            logf.write("== %s round %d\n%s\n" % (name, r + 1, out))
            logf.flush()
        for label, what, ours_re, anchor_re, anchor, where in rows:
            meta[label] = (name, what, anchor, where)
            mo, ma = re.search(ours_re, out), re.search(anchor_re, out)
            results.setdefault(label, [])
            if mo and ma:
                results[label].append((float(mo.group(1)), float(ma.group(1))))

def fmt(v):
    return "%.3g" % v if v < 100 else "%.0f" % v

print("| benchmark | row | what it does | ours | anchor | where | ratio | spread (%d rounds) |" % rounds)
print("|---|---|---|---|---|---|---|---|")
for label, (name, what, anchor, where) in meta.items():
    pairs = results.get(label, [])
    if not pairs:
        print("| %s | %s | %s | - | %s | %s | no result | - |" % (name, label, what, anchor, where))
        continue
    ours = statistics.median(p[0] for p in pairs)
    theirs = statistics.median(p[1] for p in pairs)
    ratios = [p[0] / p[1] for p in pairs if p[1] > 0]
    ratio = statistics.median(ratios) if ratios else float("nan")
    spread = "%.2f-%.2f" % (min(ratios), max(ratios)) if ratios else "-"
    print("| %s | %s | %s | %s | %s %s | %s | %.2f | %s |" % (name, label, what, fmt(ours), anchor, fmt(theirs),
                                                          where, ratio, spread))
PY
