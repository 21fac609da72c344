// How many cases a long campaign (mutation runs, exhaustive sweeps) runs. The suite runs a
// fixed, seeded sample; scripts/long-tests.sh sets NORVA_LONG_TESTS=1 and the same code runs
// the full campaign. Seeds stay the same either way, so the sample is the campaign's start.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testsupport {

inline bool LongTests() {
    const char *value = std::getenv("NORVA_LONG_TESTS");
    return value && value[0] == '1';
}

// `sample` cases in the suite, `full` in the long run.
inline int CampaignCases(int sample, int full) { return LongTests() ? full : sample; }

// A campaign too long for one processor runs as several programs side by side, each on
// every n-th case (NORVA_CAMPAIGN_SHARD=k/n, set by the entries norva_test_campaign_shards
// adds). A sharded campaign makes each case from its own number, so the cases are the
// same however they are shared out.
inline bool CampaignRunsCase(int index) {
    static const auto shard = [] {
        std::pair<int, int> kn{0, 1};
        if (const char *value = std::getenv("NORVA_CAMPAIGN_SHARD")) {
            int k = 0, n = 0;
            if (std::sscanf(value, "%d/%d", &k, &n) == 2 && n > 0 && k >= 0 && k < n) kn = {k, n};
        }
        return kn;
    }();
    return index % shard.second == shard.first;
}

}  // namespace testsupport
