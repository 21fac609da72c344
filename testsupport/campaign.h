// How many cases a long campaign (mutation runs, exhaustive sweeps) runs. The suite runs a
// fixed, seeded sample; scripts/long-tests.sh sets NORVA_LONG_TESTS=1 and the same code runs
// the full campaign. Seeds stay the same either way, so the sample is the campaign's start.
#pragma once

#include <cstdlib>

namespace testsupport {

inline bool LongTests() {
    const char *value = std::getenv("NORVA_LONG_TESTS");
    return value && value[0] == '1';
}

// `sample` cases in the suite, `full` in the long run.
inline int CampaignCases(int sample, int full) { return LongTests() ? full : sample; }

}  // namespace testsupport
