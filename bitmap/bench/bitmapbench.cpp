// Speed of the one-bit row copy at odd bit offsets and of building a region from a
// one-bit picture, 4000 x 4000 pixels; of mapping a 24-bit picture of that size to a
// 256-colour palette through the nearest-colour matcher, of the RGB merge kernels in
// several modes (one with an 8-bit mask) and of painting a colour through a one-bit
// stencil. Prints milliseconds (best of three);
// bitmap/bench/run_bench.sh compares them with another pixel library. Not a test.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bmpbits.h"
#include "bmpimage.h"
#include "bmpcontext.h"
#include "bmppal.h"
#include "bmpregion.h"
#include "bmprowconv.h"
#include "kernels/bmpmergek.h"

namespace {

const int kSize = 4000;

double Now()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Work>
double Best(Work work)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        double start = Now();
        work();
        double took = Now() - start;
        best = took < best ? took : best;
    }
    return best;
}

} // namespace

int main()
{
    BmpImage *source = BmpCreate(BMP_MONO, kSize, kSize, 0, 0);
    BmpImage *target = BmpCreate(BMP_MONO, kSize, kSize, 0, 0);
    if (!source || !target)
        return 1;
    // Runs of random length, as in scanned line art, rather than noise.
    std::mt19937 random(7);
    for (int y = 0; y < kSize; ++y) {
        int x = 0, on = 0;
        while (x < kSize) {
            int run = 1 + static_cast<int>(random() % 40);
            if (on)
                BmpSetBitRun(source->pixels + y * source->stride, x, x + run > kSize ? kSize - x : run, 1);
            else
                BmpSetBitRun(source->pixels + y * source->stride, x, x + run > kSize ? kSize - x : run, 0);
            x += run;
            on ^= 1;
        }
    }
    BmpFillBytes(target, 0);
    double copy = Best([&] {
        for (int y = 0; y < kSize; ++y)
            BmpCopyBits(target->pixels + y * target->stride, 5, source->pixels + y * source->stride, 3, kSize - 8);
    });
    double region = Best([&] { BmpDestroyRegion(BmpRegionFromMono(source)); });
    std::printf("copybits_ms=%.2f region_from_mono_ms=%.2f\n", copy, region);

    // 24-bit pictures from the same generator the script uses: bytes of a multiplicative
    // hash of the pixel index, so both sides work on the same kind of noise.
    BmpImage *rgbA = BmpCreate(BMP_RGB, kSize, kSize, 0, 0), *rgbB = BmpCreate(BMP_RGB, kSize, kSize, 0, 0);
    BmpImage *work = BmpCreate(BMP_RGB, kSize, kSize, 0, 0);
    BmpImage *indexed = BmpCreateIndexed(BmpCreatePalette(BMP_PAL_COLOUR, 256), kSize, kSize, 8, 1, 0, 0);
    if (!rgbA || !rgbB || !work || !indexed)
        return 1;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int c = 0; c < 3; ++c) {
                uint32_t i = static_cast<uint32_t>(y * kSize + x);
                rgbA->pixels[y * rgbA->stride + 3 * x + c] = static_cast<uint8_t>((i * 2654435761u) >> (8 * c + 5));
                rgbB->pixels[y * rgbB->stride + 3 * x + c] = static_cast<uint8_t>((i * 2246822519u) >> (8 * c + 3));
            }
    BmpPalette *palette = indexed->palette;
    for (int i = 0; i < 768; ++i)
        palette->entries[i] = static_cast<uint8_t>((i * 97 + 13) * 31 >> 2);
    BmpPaletteAttachMatcher(palette, 1);
    double remap = Best([&] {
        BmpPaletteResetMatcher(palette);
        for (int y = 0; y < kSize; ++y)
            BmpRowRgbToIdx8(indexed->pixels + y * indexed->stride, rgbA->pixels + y * rgbA->stride, kSize, palette);
    });
    std::printf("remap256_ms=%.2f\n", remap);

    std::vector<uint8_t> mask(kSize);
    for (int x = 0; x < kSize; ++x)
        mask[x] = static_cast<uint8_t>(x * 7);
    struct Mode {
        const char *name;
        int mode;
        bool masked;
    } const modes[] = {{"src", 0, false}, {"over_a8", 0, true}, {"add", 1, false}, {"multiply", 3, false},
                       {"difference", 17, false}, {"lighten", 8, false}, {"darken", 6, false}, {"hue", 10, false}};
    for (const Mode &m : modes) {
        double took = Best([&] {
            std::memcpy(work->pixels, rgbB->pixels, work->size);
            for (int y = 0; y < kSize; ++y) {
                uint8_t *d = work->pixels + y * work->stride;
                const uint8_t *src = rgbA->pixels + y * rgbA->stride;
                if (m.masked)
                    BmpMergeRgbMasked(d, 0, src, 0, mask.data(), nullptr, 255, kSize, m.mode);
                else
                    BmpMergeRgb(d, 0, src, 0, nullptr, nullptr, 255, kSize, m.mode);
            }
        });
        std::printf("merge_%s_ms=%.2f\n", m.name, took);
    }

    BmpContext *ctx = BmpCreateContext();
    ClrColor colour{};
    colour.model = CLR_RGB;
    colour.paletteType = 5;
    colour.comp[0] = 40, colour.comp[1] = 120, colour.comp[2] = 200;
    double spans = Best([&] { BmpPaintSpans(ctx, work, 0, 0, kSize, kSize, source, 0, 0, &colour, 100); });
    std::printf("paintspans_ms=%.2f\n", spans);
    BmpDestroyContext(ctx);
    BmpDestroy(indexed);
    BmpDestroy(work);
    BmpDestroy(rgbB);
    BmpDestroy(rgbA);
    BmpDestroy(target);
    BmpDestroy(source);
    return 0;
}
