// Speed of colour transform chains on a 4000 x 4000 picture: a per-channel chain
// (tint, invert, brightness) and a gradient map. Prints the milliseconds of each and
// the chain's tone curve per channel; graphics/colour/bench/run_xformbench.sh times the same
// work with other tools. Not a test.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/colour/bench/benchpicture.h"
#include "graphics/colour/clrxform.h"
#include "testsupport/benchorder.h"

namespace {

using bench::kSize;

ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {CLR_RGB, 5, 0, {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0}};
    return c;
}

double Best(ClrChain *chain, std::vector<uint8_t> &rgb) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        bench::Fill(rgb, 3 * kSize);
        const double start = bench::Now();
        ClrChainApplyRows(chain, rgb.data(), kSize * kSize);
        const double took = bench::Now() - start;
        if (took < best) best = took;
    }
    return best;
}

}  // namespace

int main() {
    std::vector<uint8_t> rgb(static_cast<size_t>(3) * kSize * kSize);
    const ClrColor tint = Rgb(200, 100, 50), from = Rgb(20, 40, 200), to = Rgb(250, 220, 10);

    ClrChain *chain = ClrChainCreate();
    ClrChainAdd(chain, ClrXformCreate(&tint, 400, 0));
    ClrChainAdd(chain, ClrXformCreate(nullptr, 0, 3));
    ClrChainAdd(chain, ClrXformCreate(nullptr, 120, 4));
    // Without the times, the curves and the gradient alone for an anchor that runs first.
    const bool timed = !testsupport::BenchInputsOnly();
    if (timed) std::printf("chain_ms=%.1f\n", Best(chain, rgb));
    // The chain's curve per channel (red, green, blue), for the other side's tone curves.
    for (int channel = 2; channel >= 0; --channel) {
        std::printf("curve%d=", 2 - channel);
        for (int v = 0; v < 256; ++v) {
            uint8_t pixel[3] = {0, 0, 0};
            pixel[channel] = static_cast<uint8_t>(v);
            ClrChainApplyRows(chain, pixel, 1);
            std::printf("%d%s", pixel[channel], v < 255 ? "," : "\n");
        }
    }
    ClrChainDestroy(chain);

    ClrChain *gradient = ClrChainCreate();
    ClrChainAdd(gradient, ClrXformCreate2(&from, 0, 8, &to));
    if (timed) std::printf("gradient_ms=%.1f\n", Best(gradient, rgb));
    std::printf("gradient=");
    for (int l = 0; l < 256; ++l) {
        uint8_t pixel[3] = {static_cast<uint8_t>(l), static_cast<uint8_t>(l), static_cast<uint8_t>(l)};
        ClrChainApplyRows(gradient, pixel, 1);
        std::printf("%d:%d:%d%s", pixel[2], pixel[1], pixel[0], l < 255 ? "," : "\n");
    }
    ClrChainDestroy(gradient);
    return 0;
}
