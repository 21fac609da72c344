// Speed of the RGB/CMYK row conversions on a 4000 x 4000 picture. Prints the
// milliseconds of each direction; graphics/colour/bench/run_bench.sh compares them with the
// reference library. Not a test.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/base.h"
#include "graphics/colour/bench/benchpicture.h"
#include "graphics/colour/clrcms.h"

using bench::Fill;
using bench::kSize;
using bench::Now;

// Without a colour configuration the library reports it in a message box: printed, so the
// benchmark runs unattended.
static int PrintBox(HWND, const char *text, const char *, UINT) {
    std::fprintf(stderr, "box: %s\n", text ? text : "");
    return IDOK;
}

int main() {
    UiSetMessageBoxHook(PrintBox);
    const int stride = CmsRgbStride(kSize);
    std::vector<uint8_t> rgb(static_cast<size_t>(stride) * kSize), cmyk(static_cast<size_t>(4) * kSize * kSize),
        back(rgb.size());
    Fill(rgb, stride);
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
        double start = Now();
        for (int y = 0; y < kSize; ++y) {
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
    for (size_t i = 0; i < back.size(); i += 4099) checksum = checksum * 31 + back[i];
    std::printf("rgb_to_cmyk_ms=%.1f\ncmyk_to_rgb_ms=%.1f\nchecksum=%u\n", best[0], best[1], checksum);
    return 0;
}
