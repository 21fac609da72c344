/* The interpolating loop of transfers between rectangles of different sizes: each
 * source row is fetched into the intermediate pixel type at the destination width, rows
 * are combined vertically by area average (fewer destination rows) or linearly (as many
 * or more), and every finished row goes to the mode's row procedure. */
#include "graphics/bitmap/bmpxfer.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/kernels/bmpscale.h"

#include <cstring>

namespace {

// Refuses sizes above 0x7FFFFFFF before the cast, because BmpAlloc gets 32 bits: 4 bytes times
// 0x40000001 pixels is 0x100000004, which the cast alone would turn into a request for 4 bytes.
void *Alloc(uint64_t bytes)
{
    return bytes > 0x7FFFFFFFu ? nullptr : BmpAlloc(static_cast<uint32_t>(bytes));
}

} // namespace

// Setup refuses what the loop cannot handle, then describes the destination row in state d and the
// source row in state s. Two lambdas do the stepping: fetch takes the next source row, emit
// delivers the next destination row. Horizontal and vertical directions are chosen separately, so
// 100 x 50 to 50 x 100 averages across and interpolates upward. A stop by the progress check
// returns 0, and the rows already emitted stay written.
int32_t BmpXferScaled(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                      const BmpRect *srcRect, uint32_t flags, uint32_t interType, BmpShrinkFetchProc shrink,
                      BmpEnlargeFetchProc enlarge, BmpRowProc proc)
{
    if (!dst || !src || !dstRect || !srcRect || !shrink || !enlarge || !proc)
        return 0;
    if (interType != BMP_RGB && interType != BMP_CMYK && interType != BMP_GREY)
        return 0;
    const int32_t W = BmpXferWidth(dstRect), H = BmpXferHeight(dstRect);
    const int32_t w0 = BmpXferWidth(srcRect), h0 = BmpXferHeight(srcRect);
    // The destination is tested first, so an empty destination is done even when the source is
    // empty too; only then does an empty source count as a refusal.
    if (W == 0 || H == 0)
        return 1;
    if (w0 == 0 || h0 == 0)
        return 0;
    // Resampled rows no longer match the source's pixels one to one, and emit passes null for both
    // source-side arguments, so a transfer that would need a source region or mask is refused.
    if (BmpXferUsesRegion(src, flags, BMP_XFER_SRC_REGION) || BmpXferUsesMask(src, flags, BMP_XFER_SRC_MASK))
        return 0;
    if (!BmpXferMaskCovers(dst, dstRect, flags, BMP_XFER_DST_MASK))
        return 0;

    // Header of the intermediate type: it gives state D its source kind (and kernel).
    BmpImage header{};
    // The header describes pixels without holding any. It takes the destination's width and height
    // so that dstRect is valid for it as well, both as source of d and as destination of s.
    header.type = interType;
    header.version = 1;
    header.width = dst->width;
    header.height = dst->height;
    header.planes = 1;
    header.bitsPerPixel = interType == BMP_RGB ? 24 : interType == BMP_CMYK ? 32 : 8;
    header.stride = BmpStrideFor(header.width, header.bitsPerPixel);

    BmpRowState d, s;
    uint8_t *dRow = nullptr, *dMask = nullptr, *unusedMask = nullptr, *hRow = nullptr;
    const uint8_t *dRegion = nullptr, *unusedRow = nullptr, *unusedRegion = nullptr, *unusedSrcMask = nullptr;
    const uint8_t *sRow = nullptr, *sRegion = nullptr, *sMask = nullptr;
    BmpSetupRowState(&d, ctx, &dRow, &dRegion, &dMask, &unusedRow, &unusedRegion, &unusedSrcMask, dst, dstRect,
                     &header, dstRect, flags & (BMP_XFER_DST_REGION | BMP_XFER_DST_MASK));
    // The out buffer starts at the first pixel of the row whatever the left edge of dstRect is, so
    // no bit offset may remain from the rectangle.
    d.srcBitOffset = 0;
    // State s serves the fetch procedures, which take the source bit offset and palette from it;
    // of its row pointers only sRow is used.
    BmpSetupRowState(&s, ctx, &hRow, &unusedRegion, &unusedMask, &sRow, &sRegion, &sMask, &header, dstRect, src,
                     srcRect, 0);

    const int32_t B = header.bitsPerPixel / 8, R = W * B;
    const bool shrinking = W < w0;
    int32_t n = 0;
    uint8_t *out = static_cast<uint8_t *>(Alloc(static_cast<uint64_t>(R)));
    // Sized for the wider of the two rows, since a converted source row takes w0 pixels of the
    // intermediate type before it is scaled: 300 RGB pixels shrunk to 100 need 900 bytes, not 300.
    uint8_t *conv = static_cast<uint8_t *>(Alloc(static_cast<uint64_t>(B) * static_cast<uint64_t>(W > w0 ? W : w0)));
    uint8_t **ring = BmpScaleAllocRing(W, &n, h0, H, B);
    // Only the vertical average sums rows, so a null accumulator counts as a failure just when H <
    // h0.
    uint64_t *acc = H < h0 ? BmpScaleAllocAccumulator(W, B) : nullptr;
    int32_t result = out && conv && ring && (H >= h0 || acc) ? 1 : 0;

    if (result) {
        uint32_t widthTable[256], heightTable[256];
        BmpScaleWeightTable(widthTable, static_cast<uint32_t>(W));
        BmpScaleWeightTable(heightTable, static_cast<uint32_t>(H));
        int32_t fetched = 0;
        // Source rows can be fetched only once and in order, because each call moves sRow on by
        // one stride; fetched tells the shrinking loop when the source is used up.
        auto fetch = [&](uint8_t *into) {
            if (shrinking)
                shrink(&s, conv, widthTable, into, W, sRow, w0);
            else
                enlarge(&s, conv, into, W, sRow, w0);
            sRow += src->stride;
            ++fetched;
        };

        BmpRegionRows regionRows{};
        const bool useRegion = BmpXferUsesRegion(dst, flags, BMP_XFER_DST_REGION) != 0;
        if (useRegion)
            BmpRegionRowsBegin(&regionRows, dst->region, dstRect->bottom);
        const int32_t maskStride = dst->mask ? dst->mask->stride : 0;
        BmpProgress progress;
        BmpProgressBegin(&progress, ctx, H);
        // Must run once per finished destination row: it moves the row, the mask and the region on
        // together, and skipping one of them would shift the clipping against the pixels. A null
        // region row means the whole width.
        auto emit = [&]() {
            proc(&d, dRow, useRegion ? BmpRegionRowsCurrent(&regionRows) : nullptr, dMask, out, nullptr, nullptr);
            dRow += dst->stride;
            if (dMask)
                dMask += maskStride;
            if (useRegion)
                BmpRegionRowsNext(&regionRows);
        };

        if (H < h0) {
            // Area average: the ring holds the fetched rows not yet consumed, in order.
            int32_t held = 0, collected = 0;
            for (int32_t k = 0; k < H; ++k) {
                if (!BmpProgressStep(&progress)) {
                    result = 0;
                    break;
                }
                // Slots 0 to held - 1 are the waiting rows in source order, so held is also the
                // next free slot. The test on fetched keeps sRow from running past the last source
                // row.
                while (held < n && fetched < h0)
                    fetch(ring[held++]);
                const int32_t used = BmpScaleReduceRows(heightTable, R, ring, h0, out, H, &collected, k, acc);
                held -= used;
                BmpScaleRotateRing(ring, n, used); // consumed buffers go behind the rows still held
                emit();
            }
        } else {
            // From here a is the lower and b the upper of two neighbouring source rows; c is the
            // position the kernels return and, with phase, carries over from one output row to the
            // next.
            uint8_t *a = ring[0], *b = ring[1];
            fetch(a);
            int32_t c = 0, phase = 0, k = 0;
            for (; k < H && c == 0; ++k) {
                if (!BmpProgressStep(&progress)) {
                    result = 0;
                    break;
                }
                c = BmpScaleEnlargeFirst(R, h0, H, a, b, out, c, &phase);
                emit();
            }
            // A source of one row has no second row to read. Then b stands for the same row, the
            // blending loop is passed over once c reaches 1, and the last loop repeats that row.
            if (h0 > 1)
                fetch(b);
            else
                b = a;
            int32_t have = 1; // the source row held in b
            for (; result && k < H && c < h0; ++k) {
                if (!BmpProgressStep(&progress)) {
                    result = 0;
                    break;
                }
                // The blend has moved past the row in b: b becomes the lower row and the older
                // buffer is reused for the next one, so two buffers serve any source height.
                if (c > have) {
                    uint8_t *freed = a;
                    a = b;
                    b = freed;
                    fetch(b);
                    have = c;
                }
                c = BmpScaleEnlargeBlend(R, h0, H, a, b, out, c, &phase);
                emit();
            }
            // Above the last source row there is nothing to blend with, so the remaining rows
            // repeat b. The copy is needed because emit hands over out.
            for (; result && k < H; ++k) {
                if (!BmpProgressStep(&progress)) {
                    result = 0;
                    break;
                }
                std::memcpy(out, b, static_cast<size_t>(R));
                emit();
            }
        }
    }
    BmpFree(out);
    BmpFree(conv);
    BmpFree(ring);
    BmpFree(acc);
    return result;
}

namespace {

/* Source rows as the intermediate pixels the scaling kernels read. */
const uint8_t *AsIs(const BmpRowState *, uint8_t *, const uint8_t *src, int32_t)
{
    // No conversion is needed, so conv stays untouched and the kernel reads the source row itself.
    return src;
}

const uint8_t *MonoAsGrey(const BmpRowState *state, uint8_t *conv, const uint8_t *src, int32_t w0)
{
    // A 1-bit row may start inside a byte, hence the bit offset; the result is one byte for each
    // pixel.
    BmpRowMonoToGrey(conv, src, state->srcBitOffset, w0);
    return conv;
}

const uint8_t *MonoAsRgb(const BmpRowState *state, uint8_t *conv, const uint8_t *src, int32_t w0)
{
    BmpRowMonoToRgbBW(conv, src, state->srcBitOffset, w0);
    return conv;
}

const uint8_t *IndexAsRgb(const BmpRowState *state, uint8_t *conv, const uint8_t *src, int32_t w0)
{
    // Indexes must become colours before scaling: the average of indexes 2 and 4 is 3, an entry
    // that may have nothing to do with either colour.
    BmpIndexToRgbRow(conv, src, w0, state->srcPalette);
    return conv;
}

const uint8_t *IndexAsGrey(const BmpRowState *state, uint8_t *conv, const uint8_t *src, int32_t w0)
{
    BmpRowIdx8ToGrey(conv, src, w0, state->srcPalette);
    return conv;
}

} // namespace

// Defines both fetch procedures of one source kind. The row is converted at its own width w0 first
// and scaled to W afterwards, which is why conv has to hold w0 pixels.
#define BMP_FETCH_PAIR(name, convert, kernel)                                                                      \
    void BmpFetchShrink##name(const BmpRowState *state, uint8_t *conv, const uint32_t *table, uint8_t *out,      \
                              int32_t W, const uint8_t *src, int32_t w0)                                         \
    {                                                                                                            \
        BmpScaleRow##kernel##Average(table, out, W, convert(state, conv, src, w0), w0);                          \
    }                                                                                                            \
    void BmpFetchEnlarge##name(const BmpRowState *state, uint8_t *conv, uint8_t *out, int32_t W,                  \
                               const uint8_t *src, int32_t w0)                                                   \
    {                                                                                                            \
        BmpScaleRow##kernel##Interpolate(out, W, convert(state, conv, src, w0), w0);                             \
    }

// The last argument has to fit the intermediate type passed to BmpXferScaled: Byte for grey, Rgb
// for RGB, Cmyk for CMYK. Otherwise the kernel's pixel size differs from the one the buffers were
// sized with.
BMP_FETCH_PAIR(Byte, AsIs, Byte)
BMP_FETCH_PAIR(MonoGrey, MonoAsGrey, Byte)
BMP_FETCH_PAIR(MonoRgb, MonoAsRgb, Rgb)
BMP_FETCH_PAIR(Rgb, AsIs, Rgb)
BMP_FETCH_PAIR(IndexRgb, IndexAsRgb, Rgb)
BMP_FETCH_PAIR(IndexGrey, IndexAsGrey, Byte)
BMP_FETCH_PAIR(Cmyk, AsIs, Cmyk)

#undef BMP_FETCH_PAIR
