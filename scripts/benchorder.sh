# Sourced by the benchmark scripts: the order of a benchmark's two sides. scripts/bench.sh
# sets NORVA_BENCH_ANCHOR_FIRST=1 on every other round, so that caches left cold and the
# first run of shared code fall on each side in turn (testsupport/benchorder.h is the
# programs' half, scripts/benchorder.py the Python scripts').
#
#     bench_sides OURS ANCHOR     runs the two commands (shell functions), the anchor's first when asked
#     bench_inputs PROGRAM ARGS   runs one of our programs under Wine only to write the files its
#                                 anchor reads (and print what it reads from its output)
bench_anchor_first() { [[ "${NORVA_BENCH_ANCHOR_FIRST:-0}" != 0 ]]; }

bench_sides() {
    if bench_anchor_first; then
        "$2"
        "$1"
    else
        "$1"
        "$2"
    fi
}

bench_inputs() { NORVA_BENCH_INPUTS_ONLY=1 wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
