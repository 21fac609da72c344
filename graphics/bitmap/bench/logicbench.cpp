// Speed of the logical transfers between 4000 x 4000 one-bit pictures at odd bit offsets
// (AND, OR, XOR, AND NOT), of a source-mask merge between RGB pictures of that size, and
// of the in-place flips of an RGB and a one-bit picture both ways. Prints milliseconds
// (best of three); graphics/bitmap/bench/run_bench.sh compares them with other pixel
// libraries. Not a test.
#include <cstdint>
#include <cstdio>
#include <random>

#include "graphics/bitmap/bench/benchtime.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"

namespace {

const int kSize = 4000;

void Randomise(uint8_t *bytes, uint32_t size, std::mt19937 &random)
{
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(random());
}

} // namespace

int main()
{
    std::mt19937 random(11);
    BmpImage *a = BmpCreate(BMP_MONO, kSize, kSize, 0, 0), *b = BmpCreate(BMP_MONO, kSize, kSize, 0, 0);
    Randomise(a->pixels, a->size, random);
    Randomise(b->pixels, b->size, random);
    const struct {
        const char *name;
        int mode;
    } ops[] = {{"and", BMP_BLIT_AND}, {"or", BMP_BLIT_OR}, {"xor", BMP_BLIT_XOR}, {"andnot", BMP_BLIT_AND_NOT}};
    for (const auto &op : ops) {
        const double took =
            BenchBest([&] { BmpBlit(nullptr, b, 3, 0, kSize - 8, kSize, a, 5, 0, kSize - 8, kSize, op.mode); });
        std::printf("logic_%s_ms=%.2f ", op.name, took);
    }
    BmpImage *s = BmpCreate(BMP_RGB, kSize, kSize, 0, 0), *d = BmpCreate(BMP_RGB, kSize, kSize, 0, 0);
    Randomise(s->pixels, s->size, random);
    Randomise(d->pixels, d->size, random);
    BmpMask *mask = BmpCreateMask(kSize, kSize);
    Randomise(mask->data, mask->size, random);
    BmpSetMask(s, mask);
    const double merge =
        BenchBest([&] { BmpBlit(nullptr, d, 0, 0, kSize, kSize, s, 0, 0, kSize, kSize, BMP_BLIT_SRC_MASK); });
    const double flipV =
        BenchBest([&] { BmpBlit(nullptr, d, 0, 0, kSize, kSize, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_VERTICAL); });
    const double flipH =
        BenchBest([&] { BmpBlit(nullptr, d, 0, 0, kSize, kSize, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL); });
    const double monoV =
        BenchBest([&] { BmpBlit(nullptr, a, 0, 0, kSize, kSize, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_VERTICAL); });
    const double monoH =
        BenchBest([&] { BmpBlit(nullptr, a, 0, 0, kSize, kSize, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL); });
    std::printf("srcmask_rgb_ms=%.2f flip_rgb_v_ms=%.2f flip_rgb_h_ms=%.2f flip_mono_v_ms=%.2f flip_mono_h_ms=%.2f\n",
                merge, flipV, flipH, monoV, monoH);
    for (BmpImage *image : {a, b, s, d})
        BmpDestroy(image);
    return 0;
}
