// The colours a sweep over RGB runs: all 2^24 in the long run (NORVA_LONG_TESTS=1), else
// every 61st colour (each 8x8x8 matcher cell and every value of every component met many
// times), all 256 greys and every colour whose components are extremes or mid-points.
// bitmap_kernels_ref.py (sweep_colours) picks the same set from the length of a result.
#ifndef NORVA_BITMAP_TESTS_BMPCOLOURSET_H
#define NORVA_BITMAP_TESTS_BMPCOLOURSET_H

#include <cstdint>
#include <vector>

#include "testsupport/campaign.h"

inline bool InColourSample(uint32_t c)
{
    auto edge = [](uint32_t v) { return v <= 1 || v == 127 || v == 128 || v >= 254; };
    const uint32_t r = c >> 16, g = (c >> 8) & 255, b = c & 255;
    return c % 61 == 0 || (r == g && g == b) || (edge(r) && edge(g) && edge(b));
}

/* The colours as red << 16 | green << 8 | blue, ascending. */
inline std::vector<uint32_t> SweepColours()
{
    std::vector<uint32_t> colours;
    const bool all = testsupport::LongTests();
    colours.reserve(all ? 1u << 24 : 280000);
    for (uint32_t c = 0; c < (1u << 24); ++c)
        if (all || InColourSample(c))
            colours.push_back(c);
    return colours;
}

#endif
