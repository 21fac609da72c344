// Speed of the RGB/CMYK row conversions on a 4000 x 4000 picture. Prints the
// milliseconds of each direction; colour/bench/run_bench.sh compares them with the
// reference library. Not a test.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "clrcms.h"

namespace {

// One picture is filled once, then converted row by row to CMYK and from that result back to RGB,
// three times over the same buffers. Allocation and filling happen before the clock starts, and
// the fastest round of each direction is reported.
const int kSize = 4000;

// The picture both sides convert: the same formula in run_bench.sh.
void Fill(std::vector<uint8_t> &rgb, int stride) {
    for (int y = 0; y < kSize; ++y) {
        uint8_t *row = &rgb[static_cast<size_t>(stride) * y];
        for (int x = 0; x < kSize; ++x) {
            // The casts keep the low 8 bits: x = 40, y = 10 gives 290, stored as 34.
            row[3 * x + 2] = static_cast<uint8_t>(x * 7 + y);
            row[3 * x + 1] = static_cast<uint8_t>(x + y * 5);
            row[3 * x] = static_cast<uint8_t>(x * y);
        }
    }
}

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    // Multiplying by 1000.0 first keeps fractions of a millisecond; only differences between two
    // calls mean anything.
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
    const int stride = CmsRgbStride(kSize);
    std::vector<uint8_t> rgb(static_cast<size_t>(stride) * kSize), cmyk(static_cast<size_t>(4) * kSize * kSize),
        back(rgb.size());
    Fill(rgb, stride);
    // Starts above any real time, so the first round always replaces it.
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
        double start = Now();
        for (int y = 0; y < kSize; ++y) {
            // CMYK rows are packed at 4 * kSize = 16000 bytes, while RGB rows are stride bytes
            // apart.
            CmsRgbRowsToCmyk(nullptr, &cmyk[static_cast<size_t>(4) * kSize * y], &rgb[static_cast<size_t>(stride) * y],
                             kSize, 1);
        }
        const double middle = Now();
        for (int y = 0; y < kSize; ++y) {
            CmsCmykRowsToRgb(nullptr, &back[static_cast<size_t>(stride) * y], &cmyk[static_cast<size_t>(4) * kSize * y],
                             kSize, 1);
        }
        const double end = Now();
        if (middle - start < best[0]) best[0] = middle - start;
        if (end - middle < best[1]) best[1] = end - middle;
    }
    unsigned checksum = 0;
    // Samples every 4099th byte of the round trip; unsigned overflow simply wraps.
    for (size_t i = 0; i < back.size(); i += 4099) checksum = checksum * 31 + back[i];
    std::printf("rgb_to_cmyk_ms=%.1f\ncmyk_to_rgb_ms=%.1f\nchecksum=%u\n", best[0], best[1], checksum);
    return 0;
}
