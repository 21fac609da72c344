#!/bin/bash
# Runs the README's benchmarks unattended in one Wine session and prints one table:
# benchmark, what it does, ours, anchor, the ratio (ours / anchor) as the median of the
# rounds' ratios and as the ratio of the two medians, and the spread of the ratio over the
# rounds. Rounds alternate: every benchmark runs once per round, so a change of the
# machine's load falls on all of them alike; even rounds run the list forward and each
# benchmark's own side first, odd rounds run it backward and the anchor first
# (NORVA_BENCH_ANCHOR_FIRST=1, which every benchmark program and script reads through
# testsupport/benchorder.h, scripts/benchorder.sh or scripts/benchorder.py), so that cold
# caches and the emulator's first translation of shared code fall on both sides alike.
#
#     BUILD_DIR=/path/to/build scripts/bench.sh [rounds] [name ...]
#
# Names pick benchmarks (the first column); without names all run. BENCH_LOG=file keeps
# every program's own output. The build is the optimised one scripts/build.sh makes.
#
# Where the anchor runs: GDI anchors (PolyPolygon, StretchDIBits, text output) and anchors
# inside the same program run under Wine and the same processor emulation as our code; so do
# Cairo, Clipper, pixman, LittleCMS and the fill interpreter's Ghostscript, as Debian's i386
# builds called by small 32-bit programs (scripts/anchors, built with gcc's multilib).
# ImageMagick and the other benchmarks' Ghostscript run natively (ImageMagick on one thread,
# its process start, reading and writing taken off: scripts/magickbench.py). The "where"
# column says which; a native anchor's ratio also
# measures the emulator (memory loops 4.5 to 6 times slower emulated, vectorised and
# double-precision loops far more). Where a native figure is printed beside an emulated
# anchor, it is in brackets. The benchmarks and the reading of their output are in
# scripts/benchtable.py.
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
NORVA_BINARY_DIR="$(wine_windows_path "$BUILD_DIR")"
export NORVA_BINARY_DIR
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"; wine_session_stop' EXIT
# Every program's message boxes are answered (or printed) by the program; standard input
# is closed so no prompt can wait.
/usr/bin/python3 "$ROOT/scripts/benchtable.py" "$ROOT" "$BUILD_DIR" "$WORK" "$ROUNDS" "${BENCH_LOG:-}" "$@" </dev/null
