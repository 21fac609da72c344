/*
 * Turns pixel rows into palette indices while passing each pixel's colour error on to its
 * neighbours. The public functions choose how a source pixel is read and leave the rest to
 * Diffuse. That loop keeps one row of whole errors per channel in the caller's buffer, applies the
 * weights only when reading them, and overwrites the slots as it goes. The index the matcher
 * returns is used directly on dstPalette, so the two must belong together.
 */
#include "graphics/bitmap/kernels/bmpdiffuse.h"

#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpprogress.h"

namespace {

/* Source colour of pixel x as blue, green, red. */
typedef void (*Fetch)(const uint8_t *row, int32_t x, const BmpPalette *palette, int *bgr);

void FetchRgb(const uint8_t *row, int32_t x, const BmpPalette *, int *bgr)
{
    const uint8_t *p = row + 3 * x;
    bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2];
}

// The channels start equal but are diffused separately, since the chosen palette entry may be
// coloured.
void FetchGrey(const uint8_t *row, int32_t x, const BmpPalette *, int *bgr)
{
    bgr[0] = bgr[1] = bgr[2] = row[x];
}

// The index is not checked, so the palette must hold an entry for every index in the rows.
void FetchIndex(const uint8_t *row, int32_t x, const BmpPalette *palette, int *bgr)
{
    const uint8_t *p = palette->entries + 3 * row[x];
    bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2];
}

int Diffuse(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, BmpPalette *dstPalette, int32_t dstStride,
            const uint8_t *src, const BmpPalette *srcPalette, int32_t srcStride, int16_t *errors, int32_t slotOffset,
            BmpMatcher *matcher, Fetch fetch)
{
    // An empty rectangle counts as done even with null pointers; otherwise a null argument gives
    // 0.
    if (!dst || !dstPalette || !src || !errors || !matcher || width <= 0 || height <= 0)
        return height <= 0 || width <= 0;
    // Each channel has a spare slot at both ends, so x - d and x + d stay inside it. With width 4,
    // blue takes slots 0-5 with pixel 0 at slot 1, and green's pixel 0 is at slot 7.
    int16_t *row[3];
    for (int c = 0; c < 3; ++c)
        row[c] = errors + slotOffset + c * (width + 2) + 1; // slot of pixel x is row[c][x]
    BmpProgress progress;
    BmpProgressBegin(&progress, ctx, height);
    for (int32_t y = 0; y < height; ++y, dst += dstStride, src += srcStride) {
        if (!BmpProgressStep(&progress))
            return 0;
        const int d = y & 1 ? -1 : 1;
        const int32_t start = d > 0 ? 0 : width - 1;
        int running[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c)
            row[c][start - d] = 0; // the slot beyond the end this row starts at
        // The previous pixel's error is written to its slot only after the current
        // pixel has read that slot's value from the row above.
        for (int32_t i = 0, x = start; i < width; ++i, x += d) {
            int s[3];
            fetch(src, x, srcPalette, s);
            int value[3];
            for (int c = 0; c < 3; ++c) {
                // The sum is in sixteenths. On the first row, a source of 100 after an error of
                // -24 gives 1600 - 168 = 1432, and so 89.
                int sum = 16 * s[c] + 7 * running[c];
                if (y > 0)
                    sum += row[c][x - d] + 5 * row[c][x] + 3 * row[c][x + d];
                int v = sum / 16;
                // Clamping before the match keeps the new error within -255 to 255, which fits a
                // 16-bit slot.
                value[c] = v < 0 ? 0 : v > 255 ? 255 : v;
            }
            if (i > 0)
                for (int c = 0; c < 3; ++c)
                    row[c][x - d] = static_cast<int16_t>(running[c]);
            // The matcher is given red first, while value is held blue first.
            int index = BmpMatcherNearest(matcher, value[2], value[1], value[0], dstPalette->entries);
            dst[x] = static_cast<uint8_t>(index);
            const uint8_t *e = dstPalette->entries + 3 * index;
            for (int c = 0; c < 3; ++c)
                running[c] = value[c] - e[c];
        }
        // The loop stores each error one pixel late, so the last one is still pending here.
        const int32_t last = d > 0 ? width - 1 : 0;
        for (int c = 0; c < 3; ++c) {
            row[c][last] = static_cast<int16_t>(running[c]);
            row[c][last + d] = 0;
        }
    }
    return 1;
}

} // namespace

int BmpDiffuseRgbToPalette(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, BmpPalette *dstPalette,
                           int32_t dstStride, const uint8_t *src, int32_t srcStride, int16_t *errors,
                           int32_t slotOffset, BmpMatcher *matcher)
{
    return Diffuse(ctx, width, height, dst, dstPalette, dstStride, src, nullptr, srcStride, errors, slotOffset,
                   matcher, FetchRgb);
}

int BmpDiffuseGreyToPalette(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, BmpPalette *dstPalette,
                            int32_t dstStride, const uint8_t *src, int32_t srcStride, int16_t *errors,
                            int32_t slotOffset, BmpMatcher *matcher)
{
    return Diffuse(ctx, width, height, dst, dstPalette, dstStride, src, nullptr, srcStride, errors, slotOffset,
                   matcher, FetchGrey);
}

int BmpDiffuseIndexToPalette(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, BmpPalette *dstPalette,
                             int32_t dstStride, const uint8_t *src, const BmpPalette *srcPalette, int32_t srcStride,
                             int16_t *errors, int32_t slotOffset, BmpMatcher *matcher)
{
    // Diffuse does not check the source palette, because the other two callers pass null for it.
    if (!srcPalette)
        return 0;
    return Diffuse(ctx, width, height, dst, dstPalette, dstStride, src, srcPalette, srcStride, errors, slotOffset,
                   matcher, FetchIndex);
}
