# Sourced by the benchmark scripts: the order of a benchmark's two sides. scripts/bench.sh
# sets NORVA_BENCH_ANCHOR_FIRST=1 on every other round, so that caches left cold and the
# first run of shared code fall on each side in turn (testsupport/benchorder.h is the
# programs' half, scripts/benchorder.py the Python scripts').
#
#     bench_sides OURS ANCHOR     runs the two commands (shell functions), the anchor's first when asked
#     bench_inputs PROGRAM ARGS   runs one of our programs under Wine only to write the files its
#                                 anchor reads (and print what it reads from its output)
#     bench_listed ...            both sides of a benchmark whose anchor draws the shapes ours lists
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

# bench_listed PROGRAM LIST OBJECTS ROUNDS ANCHOR [ANCHOR ARGS]: our PROGRAM (OBJECTS ROUNDS, under
# Wine; its last line into $ours) and an anchor that draws the shapes PROGRAM lists in LIST
# (ANCHOR LIST ROUNDS [ANCHOR ARGS]; its output into $theirs), in the round's order.
bench_listed() {
    local program="$1" list="$2" objects="$3" rounds="$4" anchor="$5"
    shift 5
    local -a extra=("$@")
    _bench_listed_ours() { ours="$(wine "$program" "$objects" "$rounds" </dev/null 2>/dev/null | tr -d '\r' | tail -1)"; }
    _bench_listed_anchor() {
        # Ours lists the shapes; when the anchor goes first it has them listed without ours' timing.
        [ -f "$list" ] || bench_inputs "$program" "$objects" >/dev/null
        theirs="$("$anchor" "$list" "$rounds" "${extra[@]}")"
    }
    bench_sides _bench_listed_ours _bench_listed_anchor
}
