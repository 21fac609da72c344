"""The order of a benchmark's two sides, for the benchmark scripts in Python: scripts/bench.sh
sets NORVA_BENCH_ANCHOR_FIRST=1 on every other round, so that caches left cold and the first run
of shared code fall on each side in turn (testsupport/benchorder.h is the programs' half,
scripts/benchorder.sh the shell scripts')."""
import os


def anchor_first():
    return os.environ.get("NORVA_BENCH_ANCHOR_FIRST", "0") not in ("", "0")


def sides(ours, anchor):
    """Calls both, the anchor first when asked; returns (what ours gave, what the anchor gave)."""
    if anchor_first():
        theirs = anchor()
        return ours(), theirs
    mine = ours()
    return mine, anchor()
