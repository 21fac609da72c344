#!/bin/bash
# Times GduClipPathToShape on every county of the US counties sample map (clipbench,
# optimised build, under Wine) against Clipper's intersection of the same polygons with the
# same clips, prints both and their ratio, and counts the counties whose clipped areas the
# two disagree on. Clipper is Debian's i386 build run under the same processor emulation as
# our code (scripts/anchors); pyclipper, the same library natively through Python, is
# printed beside it.
#
#     BUILD_DIR=/path/to/build graphics/geometry/bench/run_clipbench.sh [rounds] [state key]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
ROUNDS="${1:-5}"
STATE="${2:-21}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/scripts/benchorder.sh"
wine_session_start >/dev/null
ANCHOR="$(bash "$ROOT/scripts/anchors/build.sh" clipper_clip)"
run_ours() {
    ours="$(wine "$BUILD_DIR/graphics/geometry/clipbench.exe" "$ROOT/data" "$ROUNDS" \
            "$(wine_windows_path "$WORK/polygons.txt")" "$STATE" </dev/null | tr -d '\r')"
}
run_anchor() {
    # Ours writes the polygons; run first, the anchor has them from one round of ours.
    [ -f "$WORK/polygons.txt" ] || wine "$BUILD_DIR/graphics/geometry/clipbench.exe" "$ROOT/data" 1 \
        "$(wine_windows_path "$WORK/polygons.txt")" "$STATE" </dev/null >/dev/null
    theirs="$("$ANCHOR" "$WORK/polygons.txt" "$ROUNDS" "$WORK/clipper_areas.txt")"
}
bench_sides run_ours run_anchor
echo "$ours"
echo "$theirs"
/usr/bin/python3 - "$WORK/polygons.txt" "$ROUNDS" "$ours" "$theirs" "$WORK/clipper_areas.txt" <<'PY'
import statistics, sys, time
import pyclipper

path, rounds, ours = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ours = dict(kv.split("=") for kv in ours.split())
emulated = dict(kv.split("=") for kv in sys.argv[4].split())
clipped = {t[0]: (float(t[1]), float(t[2])) for t in (line.split() for line in open(sys.argv[5]))}
rect, state, counties, areas = None, [], {}, {}
order = []
for line in open(path):
    t = line.split()
    if t[0] == "rect":
        l, b, r, top = map(int, t[1:5])
        rect = [(l, b), (r, b), (r, top), (l, top)]
    elif t[0] in ("state", "county"):
        v = list(map(int, t[3:]))
        ring = list(zip(v[0::2], v[1::2]))
        if t[0] == "state":
            state.append(ring)
        else:
            if t[1] not in counties:
                counties[t[1]] = []
                order.append(t[1])
            counties[t[1]].append(ring)
    elif t[0] == "areas":
        areas[t[1]] = (float(t[2]), float(t[3]))


def clip_all(clip):
    for key in order:
        pc = pyclipper.Pyclipper()
        pc.AddPaths(counties[key], pyclipper.PT_SUBJECT, True)
        pc.AddPaths(clip, pyclipper.PT_CLIP, True)
        pc.Execute(pyclipper.CT_INTERSECTION, pyclipper.PFT_EVENODD, pyclipper.PFT_EVENODD)


for index, (name, clip) in enumerate((("rect", [rect]), ("state", state))):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        clip_all(clip)
        times.append((time.perf_counter() - start) * 1000)
    native = statistics.median(times)
    theirs = float(emulated["clipper_%s_ms" % name])
    # Areas: the outline of a clipped county moves by at most a unit where it is cut.
    off = []
    for key in order:
        perimeter = sum(abs(a[0] - b[0]) + abs(a[1] - b[1]) for ring in counties[key] for a, b in zip(ring, ring[1:] + ring[:1]))
        if abs(clipped[key][index] - areas[key][index]) > perimeter + 1:
            off.append("%s (%.0f against %.0f)" % (key, areas[key][index], clipped[key][index]))
    print("%s: ours %.2f ms, Clipper %.2f ms, ratio %.2f (pyclipper native %.2f ms); areas differ in %d of %d counties %s" %
          (name, float(ours[name + "_ms"]), theirs, float(ours[name + "_ms"]) / theirs, native, len(off), len(order),
           " ".join(off[:5])))
PY
