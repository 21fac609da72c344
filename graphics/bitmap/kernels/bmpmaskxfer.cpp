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
            state->kernel(d, dExtra, s, sExtra, dstMaskRow ? dstMaskRow + at : nullptr, nullptr, state->opacity,
                          count, state->mergeMode);
        });
    return 1;
}

template <int DstKind, int SrcKind>
int32_t RegionSpan(const BmpRowState *state, uint8_t *dst, int dstBit, uint8_t *dstMask, const uint8_t *src,
                   int srcBit, int32_t count, const uint8_t *srcRegionRow, int32_t srcX)
{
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
            Span(state, d, DstKind == Kind::MONO ? static_cast<int>(dExtra) : 0, dstMaskRow ? dstMaskRow + at : nullptr, s,
                 SrcKind == Kind::MONO ? static_cast<int>(sExtra) : 0, count, srcRegionRow, state->srcRegionX + at);
        });
    return 1;
}

} // namespace

BMP_ROW_PROC(BmpMaskRowMonoFromMono)
{
    return MaskRow<Kind::MONO, Kind::MONO>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanMonoFromMono)
{
    return RegionSpan<Kind::MONO, Kind::MONO>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowMonoFromMono)
{
    return RegionRow<Kind::MONO, Kind::MONO, BmpRegionSpanMonoFromMono>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowGreyFromMono)
{
    return MaskRow<Kind::BYTE, Kind::MONO>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanGreyFromMono)
{
    return RegionSpan<Kind::BYTE, Kind::MONO>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowGreyFromMono)
{
    return RegionRow<Kind::BYTE, Kind::MONO, BmpRegionSpanGreyFromMono>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowRgbFromMono)
{
    return MaskRow<Kind::RGB, Kind::MONO>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanRgbFromMono)
{
    return RegionSpan<Kind::RGB, Kind::MONO>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowRgbFromMono)
{
    return RegionRow<Kind::RGB, Kind::MONO, BmpRegionSpanRgbFromMono>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                          srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowIdx8FromMono)
{
    return MaskRow<Kind::IDX8, Kind::MONO>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanIdx8FromMono)
{
    return RegionSpan<Kind::IDX8, Kind::MONO>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowIdx8FromMono)
{
    return RegionRow<Kind::IDX8, Kind::MONO, BmpRegionSpanIdx8FromMono>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowMonoFromGrey)
{
    return MaskRow<Kind::MONO, Kind::BYTE>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanMonoFromGrey)
{
    return RegionSpan<Kind::MONO, Kind::BYTE>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowMonoFromGrey)
{
    return RegionRow<Kind::MONO, Kind::BYTE, BmpRegionSpanMonoFromGrey>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowGreyFromGrey)
{
    return MaskRow<Kind::BYTE, Kind::BYTE>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanGreyFromGrey)
{
    return RegionSpan<Kind::BYTE, Kind::BYTE>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowGreyFromGrey)
{
    return RegionRow<Kind::BYTE, Kind::BYTE, BmpRegionSpanGreyFromGrey>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowRgbFromGrey)
{
    return MaskRow<Kind::RGB, Kind::BYTE>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanRgbFromGrey)
{
    return RegionSpan<Kind::RGB, Kind::BYTE>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowRgbFromGrey)
{
    return RegionRow<Kind::RGB, Kind::BYTE, BmpRegionSpanRgbFromGrey>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                          srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowIdx8FromGrey)
{
    return MaskRow<Kind::IDX8, Kind::BYTE>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanIdx8FromGrey)
{
    return RegionSpan<Kind::IDX8, Kind::BYTE>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowIdx8FromGrey)
{
    return RegionRow<Kind::IDX8, Kind::BYTE, BmpRegionSpanIdx8FromGrey>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowMonoFromRgb)
{
    return MaskRow<Kind::MONO, Kind::RGB>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanMonoFromRgb)
{
    return RegionSpan<Kind::MONO, Kind::RGB>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowMonoFromRgb)
{
    return RegionRow<Kind::MONO, Kind::RGB, BmpRegionSpanMonoFromRgb>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                          srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowGreyFromRgb)
{
    return MaskRow<Kind::BYTE, Kind::RGB>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanGreyFromRgb)
{
    return RegionSpan<Kind::BYTE, Kind::RGB>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowGreyFromRgb)
{
    return RegionRow<Kind::BYTE, Kind::RGB, BmpRegionSpanGreyFromRgb>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                          srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowRgbFromRgb)
{
    return MaskRow<Kind::RGB, Kind::RGB>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanRgbFromRgb)
{
    return RegionSpan<Kind::RGB, Kind::RGB>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowRgbFromRgb)
{
    return RegionRow<Kind::RGB, Kind::RGB, BmpRegionSpanRgbFromRgb>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow,
                                                        srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowIdx8FromRgb)
{
    return MaskRow<Kind::IDX8, Kind::RGB>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanIdx8FromRgb)
{
    return RegionSpan<Kind::IDX8, Kind::RGB>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowIdx8FromRgb)
{
    return RegionRow<Kind::IDX8, Kind::RGB, BmpRegionSpanIdx8FromRgb>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                          srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowMonoFromIdx8)
{
    return MaskRow<Kind::MONO, Kind::IDX8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanMonoFromIdx8)
{
    return RegionSpan<Kind::MONO, Kind::IDX8>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowMonoFromIdx8)
{
    return RegionRow<Kind::MONO, Kind::IDX8, BmpRegionSpanMonoFromIdx8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowGreyFromIdx8)
{
    return MaskRow<Kind::BYTE, Kind::IDX8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanGreyFromIdx8)
{
    return RegionSpan<Kind::BYTE, Kind::IDX8>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowGreyFromIdx8)
{
    return RegionRow<Kind::BYTE, Kind::IDX8, BmpRegionSpanGreyFromIdx8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowRgbFromIdx8)
{
    return MaskRow<Kind::RGB, Kind::IDX8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanRgbFromIdx8)
{
    return RegionSpan<Kind::RGB, Kind::IDX8>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowRgbFromIdx8)
{
    return RegionRow<Kind::RGB, Kind::IDX8, BmpRegionSpanRgbFromIdx8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                          srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowIdx8FromIdx8)
{
    return MaskRow<Kind::IDX8, Kind::IDX8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanIdx8FromIdx8)
{
    return RegionSpan<Kind::IDX8, Kind::IDX8>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowIdx8FromIdx8)
{
    return RegionRow<Kind::IDX8, Kind::IDX8, BmpRegionSpanIdx8FromIdx8>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

BMP_ROW_PROC(BmpMaskRowCmykFromCmyk)
{
    return MaskRow<Kind::CMYK, Kind::CMYK>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);
}

BMP_REGION_SPAN(BmpRegionSpanCmykFromCmyk)
{
    return RegionSpan<Kind::CMYK, Kind::CMYK>(state, dst, dstBit, dstMask, src, srcBit, count, srcRegionRow, srcX);
}

BMP_ROW_PROC(BmpRegionRowCmykFromCmyk)
{
    return RegionRow<Kind::CMYK, Kind::CMYK, BmpRegionSpanCmykFromCmyk>(state, dstRow, dstRegionRow, dstMaskRow, srcRow,
                                                            srcRegionRow, srcMaskRow);
}

const BmpRowProc BmpMaskRowProcs[BMP_PAIR_COUNT] = {
    BmpMaskRowMonoFromMono, BmpMaskRowGreyFromMono, BmpMaskRowRgbFromMono, BmpMaskRowIdx8FromMono,
    BmpMaskRowMonoFromGrey, BmpMaskRowGreyFromGrey, BmpMaskRowRgbFromGrey, BmpMaskRowIdx8FromGrey,
    BmpMaskRowMonoFromRgb,  BmpMaskRowGreyFromRgb,  BmpMaskRowRgbFromRgb,  BmpMaskRowIdx8FromRgb,
    BmpMaskRowMonoFromIdx8, BmpMaskRowGreyFromIdx8, BmpMaskRowRgbFromIdx8, BmpMaskRowIdx8FromIdx8,
    BmpMaskRowCmykFromCmyk,
};

const BmpRowProc BmpRegionRowProcs[BMP_PAIR_COUNT] = {
    BmpRegionRowMonoFromMono, BmpRegionRowGreyFromMono, BmpRegionRowRgbFromMono, BmpRegionRowIdx8FromMono,
    BmpRegionRowMonoFromGrey, BmpRegionRowGreyFromGrey, BmpRegionRowRgbFromGrey, BmpRegionRowIdx8FromGrey,
    BmpRegionRowMonoFromRgb,  BmpRegionRowGreyFromRgb,  BmpRegionRowRgbFromRgb,  BmpRegionRowIdx8FromRgb,
    BmpRegionRowMonoFromIdx8, BmpRegionRowGreyFromIdx8, BmpRegionRowRgbFromIdx8, BmpRegionRowIdx8FromIdx8,
    BmpRegionRowCmykFromCmyk,
};

int32_t BmpRunMaskedDriver(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                           const BmpRect *srcRect, uint32_t flags, const BmpRowProc procs[BMP_PAIR_COUNT])
{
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
    const BmpRect pieces[3] = {
        {dstRect->left, top, right, dstRect->bottom},
        {dstRect->left > maskRight ? dstRect->left : maskRight + 1, dstRect->top, dstRect->right, dstRect->bottom},
        {dstRect->left, dstRect->top, right, dstRect->bottom > maskTop ? dstRect->bottom : maskTop + 1},
    };
    const int32_t dx = srcRect->left - dstRect->left, dy = srcRect->bottom - dstRect->bottom;
    for (int i = 0; i < 3; ++i) {
        const BmpRect &d = pieces[i];
        if (BmpXferWidth(&d) == 0 || BmpXferHeight(&d) == 0)
            continue;
        const BmpRect s{d.left + dx, d.top + dy, d.right + dx, d.bottom + dy};
        const uint32_t pieceFlags = i == 0 ? flags : flags & ~static_cast<uint32_t>(BMP_XFER_DST_MASK);
        if (!BmpRunModeDriver(ctx, dst, &d, src, &s, pieceFlags, procs))
            return 0;
    }
    return 1;
}

int32_t BmpBlitMasked(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                      uint32_t flags)
{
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
    if (!BmpXferUsesMask(dst, flags, BMP_XFER_DST_MASK))
        flags &= ~BMP_XFER_DST_MASK;
    return BmpRunMaskedDriver(ctx, dst, dstRect, src, srcRect, flags, BmpRegionRowProcs);
}
