/*
 * Transfers pixels weighted by the destination's mask or limited to the source's region. The two
 * entry points check that the mask or region is there, settle the flags and pass a table of row
 * procedures to BmpRunMaskedDriver, which splits the rectangle where the mask ends and gives the
 * parts to the mode driver. The row procedures cut a row by the destination region, in the region
 * modes by the source region too, and run the state's kernel on what remains.
 */
#include "graphics/bitmap/kernels/bmpmaskxfer.h"

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpxfer.h"

namespace {

enum Kind { MONO = 0, BYTE = 1, RGB = 3, CMYK = 4, IDX8 = 8 };  // named Kind:: below: windows.h has BYTE and RGB too

template <int DstKind, int SrcKind>
int32_t MaskRow(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *dstMaskRow,
                const uint8_t *srcRow, const uint8_t *, const uint8_t *)
{
    BmpForEachRowPiece<DstKind, SrcKind>(
        state, dstRow, srcRow, dstRegionRow, state->dstRegionX, state->width, 0,
        [&](uint8_t *d, uintptr_t dExtra, uint8_t *s, uintptr_t sExtra, int32_t at, int32_t count) {
            // A piece may begin inside the row, so the mask pointer moves by the same pixel offset
            // as the piece.
            state->kernel(d, dExtra, s, sExtra, dstMaskRow ? dstMaskRow + at : nullptr, nullptr, state->opacity,
                          count, state->mergeMode);
        });
    return 1;
}

template <int DstKind, int SrcKind>
int32_t RegionSpan(const BmpRowState *state, uint8_t *dst, int dstBit, uint8_t *dstMask, const uint8_t *src,
                   int srcBit, int32_t count, const uint8_t *srcRegionRow, int32_t srcX)
{
    // j counts from the start of the span, so one value places the pixels and the mask byte. The
    // sides go through BmpRowSideAt because on a 1-bit row a pixel offset moves the bit position
    // as well as the byte.
    BmpForEachSpanSegment(srcRegionRow, srcX, count, [&](int32_t j, int32_t n) {
        uint8_t *d, *s;
        uintptr_t dExtra, sExtra;
        BmpRowSideAt<DstKind>(dst, dstBit, state->dstPalette, j, &d, &dExtra);
        BmpRowSideAt<SrcKind>(const_cast<uint8_t *>(src), srcBit, state->srcPalette, j, &s, &sExtra);
        state->kernel(d, dExtra, s, sExtra, dstMask ? dstMask + j : nullptr, nullptr, state->opacity, n,
                      state->mergeMode);
    });
    return 1;
}

/* Each destination piece (pixel offset, count) to the span procedure, its first pixel
 * at source column state->srcRegionX + offset. */
template <int DstKind, int SrcKind, BmpRegionSpanProc Span>
int32_t RegionRow(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *dstMaskRow,
                  const uint8_t *srcRow, const uint8_t *srcRegionRow, const uint8_t *)
{
    if (!srcRegionRow)
        return 1; // nothing of the source region lies on this row
    BmpForEachRowPiece<DstKind, SrcKind>(
        state, dstRow, srcRow, dstRegionRow, state->dstRegionX, state->width, 0,
        [&](uint8_t *d, uintptr_t dExtra, uint8_t *s, uintptr_t sExtra, int32_t at, int32_t count) {
            // The extra is a bit offset on 1-bit rows but a palette pointer on indexed ones, which
            // must not be cut down to int; those pass 0, and RegionSpan takes the palettes from
            // the state.
            Span(state, d, DstKind == Kind::MONO ? static_cast<int>(dExtra) : 0, dstMaskRow ? dstMaskRow + at : nullptr, s,
                 SrcKind == Kind::MONO ? static_cast<int>(sExtra) : 0, count, srcRegionRow, state->srcRegionX + at);
        });
    return 1;
}

} // namespace

// The span procedure is a template argument of the row procedure, so the call to it is fixed when
// compiled.
#define BMP_MASK_AND_REGION_ROWS(Prefix, Pair, dstKind, srcKind)                                                      \
    BMP_ROW_PROC_OF(BmpMaskRow##Pair, MaskRow<Kind::dstKind, Kind::srcKind>)                                          \
    BMP_REGION_SPAN(BmpRegionSpan##Pair)                                                                              \
    {                                                                                                                 \
        return RegionSpan<Kind::dstKind, Kind::srcKind>(state, dst, dstBit, dstMask, src, srcBit, count,              \
                                                        srcRegionRow, srcX);                                          \
    }                                                                                                                 \
    BMP_ROW_PROC_OF(BmpRegionRow##Pair, RegionRow<Kind::dstKind, Kind::srcKind, BmpRegionSpan##Pair>)

BMP_FOR_EACH_PAIR(BMP_MASK_AND_REGION_ROWS, )

#undef BMP_MASK_AND_REGION_ROWS

const BmpRowProc BmpMaskRowProcs[BMP_PAIR_COUNT] = {BMP_FOR_EACH_PAIR(BMP_PAIR_NAME, BmpMaskRow)};

const BmpRowProc BmpRegionRowProcs[BMP_PAIR_COUNT] = {BMP_FOR_EACH_PAIR(BMP_PAIR_NAME, BmpRegionRow)};

int32_t BmpRunMaskedDriver(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                           const BmpRect *srcRect, uint32_t flags, const BmpRowProc procs[BMP_PAIR_COUNT])
{
    // Splitting makes sense only for two valid rectangles of equal size and a mask that ends
    // inside the destination's. Anything else, bad arguments included, goes to the mode driver
    // unchanged, and its result is returned.
    if (!dst || !src || !dstRect || !srcRect || !BmpXferUsesMask(dst, flags, BMP_XFER_DST_MASK) ||
        BmpXferMaskCovers(dst, dstRect, flags, BMP_XFER_DST_MASK) || !BmpXferRectInside(dst, dstRect) ||
        !BmpXferRectInside(src, srcRect) || BmpXferWidth(dstRect) != BmpXferWidth(srcRect) ||
        BmpXferHeight(dstRect) != BmpXferHeight(srcRect))
        return BmpRunModeDriver(ctx, dst, dstRect, src, srcRect, flags, procs);
    // The mask starts at the image's corner: the part of the rectangle inside it, the
    // columns to its right and the rows above it (over the mask's columns).
    const int32_t maskRight = dst->mask->width - 1, maskTop = dst->mask->height - 1;
    const int32_t right = dstRect->right < maskRight ? dstRect->right : maskRight;
    const int32_t top = dstRect->top < maskTop ? dstRect->top : maskTop;
    // The pieces do not overlap. Columns 0 to 9 and rows 0 to 9 under a mask 6 wide and 4 high
    // give columns 0-5 of rows 0-3, columns 6-9 of rows 0-9, and columns 0-5 of rows 4-9.
    const BmpRect pieces[3] = {
        {dstRect->left, top, right, dstRect->bottom},
        {dstRect->left > maskRight ? dstRect->left : maskRight + 1, dstRect->top, dstRect->right, dstRect->bottom},
        {dstRect->left, dstRect->top, right, dstRect->bottom > maskTop ? dstRect->bottom : maskTop + 1},
    };
    // Equal sizes make one shift valid for all corners of a piece.
    const int32_t dx = srcRect->left - dstRect->left, dy = srcRect->bottom - dstRect->bottom;
    for (int i = 0; i < 3; ++i) {
        const BmpRect &d = pieces[i];
        if (BmpXferWidth(&d) == 0 || BmpXferHeight(&d) == 0)
            continue;
        const BmpRect s{d.left + dx, d.top + dy, d.right + dx, d.bottom + dy};
        // Outside the mask there are no mask bytes to read, so the flag is dropped there.
        const uint32_t pieceFlags = i == 0 ? flags : flags & ~static_cast<uint32_t>(BMP_XFER_DST_MASK);
        if (!BmpRunModeDriver(ctx, dst, &d, src, &s, pieceFlags, procs))
            return 0;
    }
    return 1;
}

int32_t BmpBlitMasked(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                      uint32_t flags)
{
    // The flag itself is passed in place of the caller's flags, so the test asks whether a mask
    // exists, requested or not.
    if (!dst || !BmpXferUsesMask(dst, BMP_XFER_DST_MASK, BMP_XFER_DST_MASK))
        return 0;
    return BmpRunMaskedDriver(ctx, dst, dstRect, src, srcRect, flags | BMP_XFER_DST_MASK, BmpMaskRowProcs);
}

int32_t BmpBlitRegion(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                      uint32_t flags)
{
    if (!src || !dst || !BmpXferUsesRegion(src, BMP_XFER_SRC_REGION, BMP_XFER_SRC_REGION))
        return 0;
    flags |= BMP_XFER_SRC_REGION;
    // With the flag gone, BmpRunMaskedDriver goes straight to the mode driver without splitting.
    if (!BmpXferUsesMask(dst, flags, BMP_XFER_DST_MASK))
        flags &= ~BMP_XFER_DST_MASK;
    return BmpRunMaskedDriver(ctx, dst, dstRect, src, srcRect, flags, BmpRegionRowProcs);
}
