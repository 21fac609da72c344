// Speed of the one-bit row copy at odd bit offsets and of building a region from a
// one-bit picture, 4000 x 4000 pixels; of mapping a 24-bit picture of that size to a
// 256-colour palette through the nearest-colour matcher, of the RGB merge kernels in
// several modes (one with an 8-bit mask) and of painting a colour through a one-bit
// stencil; and of transfers between RGB pictures: a same-size copy, a 2x nearest
// enlargement (2000 x 2000 onto 4000 x 4000), a 1/2 area-average shrink and a 2x linear
// enlargement. Prints milliseconds (best of three); `bitmapbench transfers` times the
// transfers alone, for rounds beside their anchor. graphics/bitmap/bench/run_bench.sh
// compares them with another pixel library. Not a test.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bench/benchtime.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/kernels/bmpmergek.h"

namespace {

const int kSize = 4000;

} // namespace

int main(int argc, char **argv)
{
    const bool transfersOnly = argc > 1 && std::strcmp(argv[1], "transfers") == 0;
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
    double copy = transfersOnly ? 0 : BenchBest([&] {
        for (int y = 0; y < kSize; ++y)
            BmpCopyBits(target->pixels + y * target->stride, 5, source->pixels + y * source->stride, 3, kSize - 8);
    });
    double region = transfersOnly ? 0 : BenchBest([&] { BmpDestroyRegion(BmpRegionFromMono(source)); });
    if (!transfersOnly)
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
    double remap = transfersOnly ? 0 : BenchBest([&] {
        BmpPaletteResetMatcher(palette);
        for (int y = 0; y < kSize; ++y)
            BmpRowRgbToIdx8(indexed->pixels + y * indexed->stride, rgbA->pixels + y * rgbA->stride, kSize, palette);
    });
    if (!transfersOnly)
        std::printf("remap256_ms=%.2f\n", remap);

    // A whole mask of the picture's size (16 MB), as the anchor reads, rather than one row
    // kept in the cache.
    std::vector<uint8_t> mask(static_cast<size_t>(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            mask[static_cast<size_t>(y) * kSize + x] = static_cast<uint8_t>(x * 7);
    struct Mode {
        const char *name;
        int mode;
        bool masked;
    } const modes[] = {{"src", 0, false}, {"over_a8", 0, true}, {"add", 1, false}, {"multiply", 3, false},
                       {"difference", 17, false}, {"lighten", 8, false}, {"darken", 6, false}, {"hue", 10, false}};
    for (const Mode &m : modes) {
        if (transfersOnly)
            break;
        double took = BenchBest([&] {
            std::memcpy(work->pixels, rgbB->pixels, work->size);
            for (int y = 0; y < kSize; ++y) {
                uint8_t *d = work->pixels + y * work->stride;
                const uint8_t *src = rgbA->pixels + y * rgbA->stride;
                if (m.masked)
                    BmpMergeRgbMasked(d, 0, src, 0, mask.data() + static_cast<size_t>(y) * kSize, nullptr, 255, kSize,
                                      m.mode);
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
    if (!transfersOnly) {
        double spans = BenchBest([&] { BmpPaintSpans(ctx, work, 0, 0, kSize, kSize, source, 0, 0, &colour, 0); });
        std::printf("paintspans_ms=%.2f\n", spans);
    }

    // Transfers; rgbA is the 4000 x 4000 picture, half a 2000 x 2000 one of the same noise.
    BmpImage *half = BmpCreate(BMP_RGB, kSize / 2, kSize / 2, 0, 0);
    if (!half)
        return 1;
    const int n = kSize, h = kSize / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
            for (int c = 0; c < 3; ++c)
                half->pixels[y * half->stride + 3 * x + c] =
                    static_cast<uint8_t>((static_cast<uint32_t>(y * h + x) * 2654435761u) >> (8 * c + 5));
    BmpImage *halfOut = BmpCreate(BMP_RGB, h, h, 0, 0);
    if (!halfOut)
        return 1;
    double copyRgb = BenchBest([&] { BmpBlit(nullptr, work, 0, 0, n, n, rgbA, 0, 0, n, n, BMP_BLIT_COPY); });
    double nearest = BenchBest([&] { BmpBlit(nullptr, work, 0, 0, n, n, half, 0, 0, h, h, BMP_BLIT_COPY); });
    BmpSetResampleMode(ctx, 2);
    double shrink = BenchBest([&] { BmpBlit(ctx, halfOut, 0, 0, h, h, rgbA, 0, 0, n, n, BMP_BLIT_COPY); });
    double linear = BenchBest([&] { BmpBlit(ctx, work, 0, 0, n, n, half, 0, 0, h, h, BMP_BLIT_COPY); });
    std::printf("blit_copy_ms=%.2f blit_nearest2x_ms=%.2f blit_shrink_half_ms=%.2f blit_linear2x_ms=%.2f\n", copyRgb,
                nearest, shrink, linear);
    // The shrunk pixels' bytes, which the script compares with the anchor's.
    if (FILE *shrunk = std::fopen("shrink_half.bgr", "wb")) {
        for (int y = 0; y < h; ++y)
            std::fwrite(halfOut->pixels + y * halfOut->stride, 1, static_cast<size_t>(3 * h), shrunk);
        std::fclose(shrunk);
    }
    BmpDestroy(halfOut);
    BmpDestroy(half);
    BmpDestroyContext(ctx);
    BmpDestroy(indexed);
    BmpDestroy(work);
    BmpDestroy(rgbB);
    BmpDestroy(rgbA);
    BmpDestroy(target);
    BmpDestroy(source);
    return 0;
}
