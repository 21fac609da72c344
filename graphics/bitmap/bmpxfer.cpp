/*
 * Copies a rectangle from one image to another with conversion between pixel types, and with
 * scaling where the rectangles differ in size. The drivers made by the macro bind a PairPlan and
 * hand it with two row procedures to RunPair, which chooses a plain row loop, the resampler or
 * Stretch. The row procedures do the pixel work, while the loops here keep pixel rows, region
 * records and masks in step, starting at the rectangle's bottom row. Rectangles include their
 * right and top edges.
 */
#include "graphics/bitmap/bmpxfer.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/kernels/bmpcopy.h"

#include <cstring>

namespace {

/* A row record with one gap and no span. */
const uint8_t kNoSpans[8] = {6, 0, 0, 0, 0, 0, 0, 0};

uint32_t ReadLength(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

/* The rows a loop walks on the destination side: pixels, region records and mask. */
struct DstRows {
    uint8_t *pixel;
    uint8_t *mask;
    BmpRegionRows region;
    bool useRegion;
    int32_t stride, maskStride;

    // Null and a record without spans mean different things to the row procedure: null when no
    // region applies, kNoSpans when a region applies but has no record for this row.
    const uint8_t *Region() const { return useRegion ? BmpRegionRowsCurrent(&region) : nullptr; }
    // Has to be called once per destination row, also for rows a stretch repeats; skipping it
    // would put region and mask out of step with the pixels.
    void Next()
    {
        pixel += stride;
        if (mask)
            mask += maskStride;
        if (useRegion)
            BmpRegionRowsNext(&region);
    }
};

DstRows DestinationRows(const BmpImage *dst, const BmpRect *rect, uint32_t flags, uint8_t *pixel, uint8_t *mask)
{
    DstRows rows{};
    rows.pixel = pixel;
    rows.mask = mask;
    rows.stride = dst->stride;
    rows.maskStride = dst->mask ? dst->mask->stride : 0;
    rows.useRegion = BmpXferUsesRegion(dst, flags, BMP_XFER_DST_REGION) != 0;
    if (rows.useRegion)
        BmpRegionRowsBegin(&rows.region, dst->region, rect->bottom);
    return rows;
}

/* Header-only image that gives a state side its pixel type and palette. */
BmpImage TemporaryHeader(uint32_t type, const BmpImage *dst, const BmpImage *indexedLike)
{
    BmpImage h{};
    h.version = 1;
    h.width = dst->width;
    h.height = dst->height;
    h.planes = 1;
    if (indexedLike) {
        h.type = BMP_INDEXED;
        // The palette is borrowed from the source image, which the flag below records, so the
        // header must neither free nor outlive it.
        h.palette = indexedLike->palette;
        h.bitsPerPixel = indexedLike->bitsPerPixel;
        h.planes = indexedLike->planes;
        h.flags = BMP_PALETTE_NOT_OWNED;
    } else {
        h.type = type;
        h.bitsPerPixel = type == BMP_RGB ? 24 : type == BMP_CMYK ? 32 : type == BMP_MONO ? 1 : 8;
    }
    h.stride = BmpStrideFor(h.width, h.bitsPerPixel);
    return h;
}

// How one source and destination pair is scaled. The resampler works with rows of interType from
// shrink or enlarge, Stretch with rows of stretchType from stretch; the two bools say which route
// needs the second row procedure because its rows are no longer of the source's type. Mono to
// grey, for example, resamples as grey and uses second, but stretches as mono and uses first.
struct PairPlan {
    uint32_t interType;
    BmpShrinkFetchProc shrink;
    BmpEnlargeFetchProc enlarge;
    bool scaledSecond;
    uint32_t stretchType; /* 0: indexed like the source */
    BmpStretchRowProc stretch;
    bool stretchSecond;
    int32_t gatherBytes; /* whole-byte source pixels the stretch copies as they are; 0 if it converts */
};

// Scales by repeating or dropping pixels in two stages: state b describes source to intermediate
// row, state a intermediate row to destination. A source row is stretched across once and then
// written to each destination row it covers, so repeated rows cost no second stretch.
int32_t Stretch(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                uint32_t flags, BmpRowProc proc, const PairPlan &plan)
{
    const int32_t W = BmpXferWidth(dstRect), H = BmpXferHeight(dstRect);
    const int32_t w0 = BmpXferWidth(srcRect), h0 = BmpXferHeight(srcRect);
    if (W == 0 || H == 0)
        return 1;
    if (w0 == 0 || h0 == 0 || !proc)
        return 0;
    // The stretch reads neither a source region nor a source mask.
    if (BmpXferUsesRegion(src, flags, BMP_XFER_SRC_REGION) || BmpXferUsesMask(src, flags, BMP_XFER_SRC_MASK))
        return 0;
    if (!BmpXferMaskCovers(dst, dstRect, flags, BMP_XFER_DST_MASK))
        return 0;
    BmpImage header = TemporaryHeader(plan.stretchType, dst, plan.stretchType ? nullptr : src);

    BmpRowState a, b;
    uint8_t *dRow = nullptr, *dMask = nullptr, *unusedMask = nullptr;
    const uint8_t *dRegion = nullptr, *unusedRow = nullptr, *unusedRegion = nullptr, *unusedSrcMask = nullptr;
    BmpSetupRowState(&a, ctx, &dRow, &dRegion, &dMask, &unusedRow, &unusedRegion, &unusedSrcMask, dst, dstRect,
                     &header, dstRect, flags & (BMP_XFER_DST_REGION | BMP_XFER_DST_MASK));
    // The buffer out starts with the rectangle's first pixel, so a bit offset derived from
    // dstRect->left does not apply to it.
    a.srcBitOffset = 0;
    uint8_t *hRow = nullptr;
    const uint8_t *sRow = nullptr, *sRegion = nullptr, *sMask = nullptr;
    BmpSetupRowState(&b, ctx, &hRow, &unusedRegion, &unusedMask, &sRow, &sRegion, &sMask, &header, dstRect, src,
                     srcRect, 0);

    const int32_t bytes = (header.bitsPerPixel + 7) / 8;
    uint8_t *conv = static_cast<uint8_t *>(BmpAlloc(static_cast<uint32_t>(bytes) * static_cast<uint32_t>(w0)));
    uint8_t *out = static_cast<uint8_t *>(BmpAlloc(static_cast<uint32_t>(bytes) * static_cast<uint32_t>(W)));
    // Other than whole factors the source columns are found once for every row.
    int32_t *columns = plan.gatherBytes && W % w0 != 0
                           ? static_cast<int32_t *>(BmpAlloc(4u * static_cast<uint32_t>(W)))
                           : nullptr;
    if (columns)
        BmpStretchColumns(columns, W, w0, plan.gatherBytes);
    // A missing column table is a failure only where one was needed: W = 300 from w0 = 100 goes
    // through plan.stretch, W = 250 or W = 50 through the table if gatherBytes is set.
    int32_t result = conv && out && (columns || !plan.gatherBytes || W % w0 == 0) ? 1 : 0;
    if (result) {
        DstRows rows = DestinationRows(dst, dstRect, flags, dRow, dMask);
        // A copy its kernel makes as it is, of the same kind and with no region: each
        // source row is stretched straight into its first destination row, and the rows
        // it repeats onto are copies of that one.
        const bool asIs = dst->type == header.type && !rows.useRegion && BmpKernelCopiesAsIs(&a) &&
                          (proc == BmpCopyRowRgbFromRgb || proc == BmpCopyRowGreyFromGrey ||
                           proc == BmpCopyRowCmykFromCmyk);
        BmpProgress progress;
        BmpProgressBegin(&progress, ctx, h0);
        for (int32_t i = 0; i < h0; ++i, sRow += src->stride) {
            if (!BmpProgressStep(&progress)) {
                result = 0;
                break;
            }
            // k is the number of destination rows that source row i fills, 0 for a row dropped
            // when shrinking. The loop then still steps sRow, but not the destination.
            const int32_t k = BmpScaleRowCount(h0, H, i);
            if (k <= 0)
                continue;
            // rows.Next() moves rows.pixel on, so into keeps the address of the first row for the
            // copies made from it.
            uint8_t *into = asIs ? rows.pixel : out;
            if (columns)
                BmpStretchRowGather(into, sRow, columns, W, plan.gatherBytes);
            else
                plan.stretch(&b, conv, into, sRow, b.srcBitOffset, W, w0);
            for (int32_t j = 0; j < k; ++j, rows.Next()) {
                if (!asIs)
                    proc(&a, rows.pixel, rows.Region(), rows.mask, out, nullptr, nullptr);
                else if (j > 0)
                    std::memcpy(rows.pixel, into, static_cast<size_t>(bytes) * static_cast<size_t>(W));
            }
        }
    }
    BmpFree(conv);
    BmpFree(out);
    BmpFree(columns);
    return result;
}

int32_t RunPair(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                uint32_t flags, BmpRowProc first, BmpRowProc second, const PairPlan &plan)
{
    if (!dst || !src || !dstRect || !srcRect)
        return 0;
    // Only the extents matter here, not the positions. Of the scaled transfers, those with a null
    // context, resample mode 1 or a source one row high go to Stretch.
    if (dstRect->right - dstRect->left == srcRect->right - srcRect->left &&
        dstRect->top - dstRect->bottom == srcRect->top - srcRect->bottom)
        return BmpXferUnscaled(ctx, dst, dstRect, src, srcRect, flags, first);
    if (ctx && ctx->resampleMode != 1 && srcRect->top != srcRect->bottom)
        return BmpXferScaled(ctx, dst, dstRect, src, srcRect, flags, plan.interType, plan.shrink, plan.enlarge,
                             plan.scaledSecond ? second : first);
    return Stretch(ctx, dst, dstRect, src, srcRect, flags, plan.stretchSecond ? second : first, plan);
}

const PairPlan kRgbPlan = {BMP_RGB, BmpFetchShrinkRgb, BmpFetchEnlargeRgb, false, BMP_RGB, BmpStretchRowRgb, false,
                           3};
const PairPlan kBytePlan = {BMP_GREY, BmpFetchShrinkByte, BmpFetchEnlargeByte, false, BMP_GREY, BmpStretchRowByte,
                            false, 1};
// Averaged palette indexes would name unrelated colours, so the resampler fetches RGB and second
// converts it. Stretching only repeats or drops pixels, so it can keep the indexes and use first.
const PairPlan kIndexRgbPlan = {BMP_RGB, BmpFetchShrinkIndexRgb, BmpFetchEnlargeIndexRgb, true, 0,
                                BmpStretchRowIndex, false, 1};
// One-bit pixels are not whole bytes, so gatherBytes is 0 and the stretch runs through
// BmpStretchRowMono at any factor.
const PairPlan kMonoGreyPlan = {BMP_GREY, BmpFetchShrinkMonoGrey, BmpFetchEnlargeMonoGrey, true, BMP_MONO,
                                BmpStretchRowMono, false, 0};

} // namespace

// Variadic because the commas in a brace list would otherwise split it into several macro
// arguments.
#define BMP_XFER_PAIR(name, ...)                                                                                    \
    BMP_XFER_DRIVER(name)                                                                                           \
    {                                                                                                               \
        static const PairPlan plan = __VA_ARGS__;                                                                   \
        return RunPair(ctx, dst, dstRect, src, srcRect, flags, first, second, plan);                                \
    }

// Mono to mono is the one pair below with stretchSecond set: its stretch turns bits into grey
// bytes, so the second procedure has to take the row from there.
BMP_XFER_PAIR(BmpXferRgbFromRgb, kRgbPlan)
BMP_XFER_PAIR(BmpXferCmykFromCmyk,
              {BMP_CMYK, BmpFetchShrinkCmyk, BmpFetchEnlargeCmyk, false, BMP_CMYK, BmpStretchRowCmyk, false, 4})
BMP_XFER_PAIR(BmpXferGreyFromGrey, kBytePlan)
BMP_XFER_PAIR(BmpXferMonoFromMono, {BMP_GREY, BmpFetchShrinkMonoGrey, BmpFetchEnlargeMonoGrey, true, BMP_GREY,
                                    BmpStretchRowMonoGrey, true, 0})
BMP_XFER_PAIR(BmpXferIdx8FromIdx8, kIndexRgbPlan)
BMP_XFER_PAIR(BmpXferMonoFromGrey, kBytePlan)
BMP_XFER_PAIR(BmpXferMonoFromIdx8, kIndexRgbPlan)
BMP_XFER_PAIR(BmpXferMonoFromRgb, kRgbPlan)
BMP_XFER_PAIR(BmpXferGreyFromMono, kMonoGreyPlan)
BMP_XFER_PAIR(BmpXferGreyFromIdx8, {BMP_GREY, BmpFetchShrinkIndexGrey, BmpFetchEnlargeIndexGrey, true, 0,
                                    BmpStretchRowIndex, false, 1})
BMP_XFER_PAIR(BmpXferGreyFromRgb, kRgbPlan)
BMP_XFER_PAIR(BmpXferRgbFromMono, {BMP_RGB, BmpFetchShrinkMonoRgb, BmpFetchEnlargeMonoRgb, true, BMP_MONO,
                                   BmpStretchRowMono, false, 0})
BMP_XFER_PAIR(BmpXferRgbFromGrey, kBytePlan)
BMP_XFER_PAIR(BmpXferRgbFromIdx8, kIndexRgbPlan)
BMP_XFER_PAIR(BmpXferIdx8FromRgb, kRgbPlan)
BMP_XFER_PAIR(BmpXferIdx8FromMono, kMonoGreyPlan)
BMP_XFER_PAIR(BmpXferIdx8FromGrey, kBytePlan)

int32_t BmpXferUnscaled(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                        const BmpRect *srcRect, uint32_t flags, BmpRowProc proc)
{
    if (!dst || !src || !dstRect || !srcRect || !proc)
        return 0;
    if (dstRect->top < dstRect->bottom)
        return 1;
    // Checked once for all rows, since the loop steps the mask pointers without looking at their
    // limits.
    if (!BmpXferMaskCovers(dst, dstRect, flags, BMP_XFER_DST_MASK) ||
        !BmpXferMaskCovers(src, srcRect, flags, BMP_XFER_SRC_MASK))
        return 0;
    BmpRowState state;
    uint8_t *dRow = nullptr, *dMask = nullptr;
    const uint8_t *dRegion = nullptr, *sRow = nullptr, *sRegion = nullptr, *sMask = nullptr;
    BmpSetupRowState(&state, ctx, &dRow, &dRegion, &dMask, &sRow, &sRegion, &sMask, dst, dstRect, src, srcRect,
                     flags);
    DstRows rows = DestinationRows(dst, dstRect, flags, dRow, dMask);
    const bool useSrcRegion = BmpXferUsesRegion(src, flags, BMP_XFER_SRC_REGION) != 0;
    BmpRegionRows srcRegion{};
    if (useSrcRegion)
        BmpRegionRowsBegin(&srcRegion, src->region, srcRect->bottom);
    const int32_t srcMaskStride = src->mask ? src->mask->stride : 0;

    const bool reporting = ctx && ctx->progress;
    BmpProgress progress;
    const int32_t count = BmpXferHeight(dstRect);
    BmpProgressBegin(&progress, ctx, count);
    int32_t result = 1;
    for (int32_t r = 0; r < count; ++r) {
        if (reporting && !BmpProgressStep(&progress))
            return 0;
        const int32_t done = proc(&state, rows.pixel, rows.Region(), rows.mask, sRow,
                                  useSrcRegion ? BmpRegionRowsCurrent(&srcRegion) : nullptr, sMask);
        // Keeps bit 0 of each row's result, so one failing row makes the whole transfer return 0.
        // Without ctx->progress the remaining rows are still processed; with it the loop stops at
        // the failing row.
        result &= done;
        if (reporting && !done)
            return 0;
        rows.Next();
        sRow += src->stride;
        if (useSrcRegion)
            BmpRegionRowsNext(&srcRegion);
        if (sMask)
            sMask += srcMaskStride;
    }
    return result;
}

void BmpRegionRowsBegin(BmpRegionRows *rows, const BmpRegion *region, int32_t y)
{
    rows->region = region;
    rows->y = y;
    // Only the first row is looked up; later ones are reached by stepping over records, so rows
    // have to be taken in ascending y without gaps.
    rows->row = BmpRegionRow(region, y);
}

const uint8_t *BmpRegionRowsCurrent(const BmpRegionRows *rows)
{
    return rows->row ? rows->row : kNoSpans;
}

void BmpRegionRowsNext(BmpRegionRows *rows)
{
    ++rows->y;
    const BmpRegion *region = rows->region;
    if (!rows->row || !region || rows->y >= region->height) {
        rows->row = nullptr;
        return;
    }
    // Step over the record by its own length, never past the region's block.
    const uint32_t at = static_cast<uint32_t>(rows->row - region->data) + ReadLength(rows->row);
    if (at >= region->size || region->size - at < 6) {
        rows->row = nullptr;
        return;
    }
    const uint32_t length = ReadLength(region->data + at);
    // A record length has to be even, at least 6 and inside the block. Comparing with size - at
    // avoids a sum that could wrap: in a block of 20 bytes a record at 14 may have length 6 but
    // not 8.
    rows->row = length < 6 || (length & 1) || length > region->size - at ? nullptr : region->data + at;
}

int BmpXferUsesRegion(const BmpImage *image, uint32_t flags, uint32_t flag)
{
    return image && (flags & flag) && image->region && image->region->data ? 1 : 0;
}

int BmpXferMaskCovers(const BmpImage *image, const BmpRect *rect, uint32_t flags, uint32_t flag)
{
    if (!BmpXferUsesMask(image, flags, flag) || BmpXferWidth(rect) == 0 || BmpXferHeight(rect) == 0)
        return 1;
    const BmpMask *m = image->mask;
    // The edges are inclusive, so right = width - 1 is the last column the mask covers.
    return rect->left >= 0 && rect->bottom >= 0 && rect->right < m->width && rect->top < m->height ? 1 : 0;
}

int BmpXferRectInside(const BmpImage *image, const BmpRect *rect)
{
    if (!image || !rect)
        return 0;
    if (rect->right < rect->left || rect->top < rect->bottom)
        return 1;
    return rect->left >= 0 && rect->bottom >= 0 && rect->right < image->width && rect->top < image->height ? 1 : 0;
}

int32_t BmpXferWidth(const BmpRect *rect)
{
    // Both edges count: left 3 and right 3 is one column, left 3 and right 2 is none.
    return rect->right < rect->left ? 0 : rect->right - rect->left + 1;
}

int32_t BmpXferHeight(const BmpRect *rect)
{
    return rect->top < rect->bottom ? 0 : rect->top - rect->bottom + 1;
}

int BmpXferUsesMask(const BmpImage *image, uint32_t flags, uint32_t flag)
{
    return image && (flags & flag) && image->mask && image->mask->data ? 1 : 0;
}

// The stretch procedures share one signature so that a plan can hold any of them; those for
// whole-byte pixels need neither the conversion buffer nor the bit offset.
void BmpStretchRowByte(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0)
{
    BmpStretchRow8(out, src, W, w0);
}

void BmpStretchRowIndex(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0)
{
    BmpStretchRow8(out, src, W, w0);
}

void BmpStretchRowRgb(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0)
{
    BmpStretchRow24(out, src, W, w0);
}

void BmpStretchRowCmyk(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0)
{
    BmpStretchRow32(out, src, W, w0);
}

void BmpStretchRowMono(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int srcBit, int32_t W,
                       int32_t w0)
{
    BmpStretchRow1(out, src, srcBit, W, w0);
}

void BmpStretchRowMonoGrey(const BmpRowState *, uint8_t *conv, uint8_t *out, const uint8_t *src, int srcBit,
                           int32_t W, int32_t w0)
{
    // Grey bytes for the whole source row go into conv first, so conv has to hold w0 bytes; the
    // stretch then repeats bytes instead of bits.
    BmpRowMonoToGrey(conv, src, srcBit, w0);
    BmpStretchRow8(out, conv, W, w0);
}

#undef BMP_XFER_PAIR
