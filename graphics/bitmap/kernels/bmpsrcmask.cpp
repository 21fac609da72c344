#include "graphics/bitmap/kernels/bmpsrcmask.h"

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpxfer.h"
#include "graphics/bitmap/kernels/bmpmaskxfer.h"

namespace {

enum Kind { MONO = 0, BYTE = 1, RGB = 3, CMYK = 4, IDX8 = 8 };  // named Kind:: below: windows.h has BYTE and RGB too

/* A destination piece from its first pixel (bit positions for 1-bit sides, else 0):
 * the whole piece without a source region row, else each run of it inside the source
 * region's spans from source column srcX; masks advance with the pixels. */
template <int DstKind, int SrcKind>
void BmpSourceMaskSpan(const BmpRowState *state, uint8_t *dst, int dstBit, uint8_t *dstMask, const uint8_t *src,
                       int srcBit, const uint8_t *srcMask, int32_t count, const uint8_t *srcRegionRow, int32_t srcX)
{
    BmpForEachSpanSegment(srcRegionRow, srcX, count, [&](int32_t j, int32_t n) {
        uint8_t *d, *s;
        uintptr_t dExtra, sExtra;
        BmpRowSideAt<DstKind>(dst, dstBit, state->dstPalette, j, &d, &dExtra);
        BmpRowSideAt<SrcKind>(const_cast<uint8_t *>(src), srcBit, state->srcPalette, j, &s, &sExtra);
        state->kernel(d, dExtra, s, sExtra, srcMask ? srcMask + j : nullptr, dstMask ? dstMask + j : nullptr,
                      state->opacity, n, state->mergeMode);
    });
}

/* The row cut by the destination region, each piece handed to the span procedure with
 * its source column state->srcRegionX + offset. */
template <int DstKind, int SrcKind>
int32_t BmpSourceMaskRow(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *dstMaskRow,
                         const uint8_t *srcRow, const uint8_t *srcRegionRow, const uint8_t *srcMaskRow)
{
    BmpForEachRowPiece<DstKind, SrcKind>(
        state, dstRow, srcRow, dstRegionRow, state->dstRegionX, state->width, 0,
        [&](uint8_t *d, uintptr_t dExtra, uint8_t *s, uintptr_t sExtra, int32_t at, int32_t count) {
            BmpSourceMaskSpan<DstKind, SrcKind>(
                state, d, DstKind == Kind::MONO ? static_cast<int>(dExtra) : 0, dstMaskRow ? dstMaskRow + at : nullptr, s,
                SrcKind == Kind::MONO ? static_cast<int>(sExtra) : 0, srcMaskRow ? srcMaskRow + at : nullptr, count,
                srcRegionRow, state->srcRegionX + at);
        });
    return 1;
}

} // namespace

const BmpRowProc BmpSourceMaskRowProcs[BMP_PAIR_COUNT] = {
    BmpSourceMaskRow<Kind::MONO, Kind::MONO>, BmpSourceMaskRow<Kind::BYTE, Kind::MONO>, BmpSourceMaskRow<Kind::RGB, Kind::MONO>,
    BmpSourceMaskRow<Kind::IDX8, Kind::MONO>, BmpSourceMaskRow<Kind::MONO, Kind::BYTE>, BmpSourceMaskRow<Kind::BYTE, Kind::BYTE>,
    BmpSourceMaskRow<Kind::RGB, Kind::BYTE>,  BmpSourceMaskRow<Kind::IDX8, Kind::BYTE>, BmpSourceMaskRow<Kind::MONO, Kind::RGB>,
    BmpSourceMaskRow<Kind::BYTE, Kind::RGB>,  BmpSourceMaskRow<Kind::RGB, Kind::RGB>,   BmpSourceMaskRow<Kind::IDX8, Kind::RGB>,
    BmpSourceMaskRow<Kind::MONO, Kind::IDX8>, BmpSourceMaskRow<Kind::BYTE, Kind::IDX8>, BmpSourceMaskRow<Kind::RGB, Kind::IDX8>,
    BmpSourceMaskRow<Kind::IDX8, Kind::IDX8>, BmpSourceMaskRow<Kind::CMYK, Kind::CMYK>,
};

int32_t BmpBlitSourceMask(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                          const BmpRect *srcRect, uint32_t flags)
{
    if (!dst || !src || !BmpXferUsesMask(src, BMP_XFER_SRC_MASK, BMP_XFER_SRC_MASK))
        return 0;
    flags |= BMP_XFER_SRC_MASK;
    if (!BmpXferUsesMask(dst, flags, BMP_XFER_DST_MASK))
        flags &= ~BMP_XFER_DST_MASK;
    if (!BmpXferUsesRegion(src, flags, BMP_XFER_SRC_REGION))
        flags &= ~BMP_XFER_SRC_REGION;
    return BmpRunMaskedDriver(ctx, dst, dstRect, src, srcRect, flags, BmpSourceMaskRowProcs);
}
