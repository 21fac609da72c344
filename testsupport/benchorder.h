/* The order of a benchmark's two sides. scripts/bench.sh alternates it from round to round,
 * NORVA_BENCH_ANCHOR_FIRST=1 on every other one, so that the emulator's first translation of
 * shared code and caches left cold fall on each side in turn. NORVA_BENCH_INPUTS_ONLY=1 asks a
 * program only to write the files its anchor reads and stop, for an anchor that runs first.
 * scripts/benchorder.sh and scripts/benchorder.py are the wrappers' half. */
#ifndef NORVA_TESTSUPPORT_BENCHORDER_H
#define NORVA_TESTSUPPORT_BENCHORDER_H

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool BenchFlag(const char *name) {
    const char *value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

inline bool BenchAnchorFirst() { return BenchFlag("NORVA_BENCH_ANCHOR_FIRST"); }
inline bool BenchInputsOnly() { return BenchFlag("NORVA_BENCH_INPUTS_ONLY"); }

/* Runs both sides, the anchor's first when asked. */
template <typename Ours, typename Anchor>
void BenchSides(Ours &&ours, Anchor &&anchor) {
    if (BenchAnchorFirst()) {
        anchor();
        ours();
    } else {
        ours();
        anchor();
    }
}

}  // namespace testsupport

#endif
