#include "graphics/bitmap/kernels/bmpcopy.h"

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/bmpxfer.h"

namespace {

enum Kind { MONO = 0, BYTE = 1, RGB = 3, CMYK = 4, IDX8 = 8 };  // named Kind:: below: windows.h has BYTE and RGB too

template <int DstKind, int SrcKind>
int32_t CopyRow(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *, const uint8_t *srcRow,
                const uint8_t *, const uint8_t *)
{
    BmpForEachRowPiece<DstKind, SrcKind>(state, dstRow, srcRow, dstRegionRow, state->dstRegionX, state->width, 0,
                                         [&](uint8_t *d, uintptr_t dExtra, uint8_t *s, uintptr_t sExtra, int32_t,
                                             int32_t count) {
                                             state->kernel(d, dExtra, s, sExtra, nullptr, nullptr, state->opacity,
                                                           count, state->mergeMode);
                                         });
    return 1;
}

bool Indexed8(const BmpImage *image)
{
    return image->type == BMP_INDEXED && image->bitsPerPixel == 8;
}

} // namespace

#define BMP_COPY_ROW(name, dstKind, srcKind)                                                                        \
    BMP_ROW_PROC(name)                                                                                              \
    {                                                                                                               \
        return CopyRow<dstKind, srcKind>(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow,             \
                                         srcMaskRow);                                                               \
    }

BMP_COPY_ROW(BmpCopyRowMonoFromMono, Kind::MONO, Kind::MONO)
BMP_COPY_ROW(BmpCopyRowGreyFromMono, Kind::BYTE, Kind::MONO)
BMP_COPY_ROW(BmpCopyRowRgbFromMono, Kind::RGB, Kind::MONO)
BMP_COPY_ROW(BmpCopyRowIdx8FromMono, Kind::IDX8, Kind::MONO)
BMP_COPY_ROW(BmpCopyRowMonoFromGrey, Kind::MONO, Kind::BYTE)
BMP_COPY_ROW(BmpCopyRowGreyFromGrey, Kind::BYTE, Kind::BYTE)
BMP_COPY_ROW(BmpCopyRowRgbFromGrey, Kind::RGB, Kind::BYTE)
BMP_COPY_ROW(BmpCopyRowIdx8FromGrey, Kind::IDX8, Kind::BYTE)
BMP_COPY_ROW(BmpCopyRowMonoFromRgb, Kind::MONO, Kind::RGB)
BMP_COPY_ROW(BmpCopyRowGreyFromRgb, Kind::BYTE, Kind::RGB)
BMP_COPY_ROW(BmpCopyRowRgbFromRgb, Kind::RGB, Kind::RGB)
BMP_COPY_ROW(BmpCopyRowIdx8FromRgb, Kind::IDX8, Kind::RGB)
BMP_COPY_ROW(BmpCopyRowMonoFromIdx8, Kind::MONO, Kind::IDX8)
BMP_COPY_ROW(BmpCopyRowGreyFromIdx8, Kind::BYTE, Kind::IDX8)
BMP_COPY_ROW(BmpCopyRowRgbFromIdx8, Kind::RGB, Kind::IDX8)
BMP_COPY_ROW(BmpCopyRowIdx8FromIdx8, Kind::IDX8, Kind::IDX8)
BMP_COPY_ROW(BmpCopyRowCmykFromCmyk, Kind::CMYK, Kind::CMYK)

const BmpRowProc BmpCopyRowProcs[BMP_PAIR_COUNT] = {
    BmpCopyRowMonoFromMono, BmpCopyRowGreyFromMono, BmpCopyRowRgbFromMono,  BmpCopyRowIdx8FromMono,
    BmpCopyRowMonoFromGrey, BmpCopyRowGreyFromGrey, BmpCopyRowRgbFromGrey,  BmpCopyRowIdx8FromGrey,
    BmpCopyRowMonoFromRgb,  BmpCopyRowGreyFromRgb,  BmpCopyRowRgbFromRgb,   BmpCopyRowIdx8FromRgb,
    BmpCopyRowMonoFromIdx8, BmpCopyRowGreyFromIdx8, BmpCopyRowRgbFromIdx8,  BmpCopyRowIdx8FromIdx8,
    BmpCopyRowCmykFromCmyk,
};

int32_t BmpRunModeDriver(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                         const BmpRect *srcRect, uint32_t flags, const BmpRowProc procs[BMP_PAIR_COUNT])
{
    if (!dst || !src || !dstRect || !srcRect || !procs || !dst->pixels || !src->pixels)
        return 0;
    if (!BmpXferRectInside(dst, dstRect) || !BmpXferRectInside(src, srcRect))
        return 0;
    BmpXferDriver driver = nullptr;
    int first = -1, second = -1;
    const uint32_t d = dst->type, s = src->type;
    if (d == s) {
        if (dst->bitsPerPixel != src->bitsPerPixel)
            return 0;
        switch (d) {
        case BMP_RGB: driver = BmpXferRgbFromRgb; first = BMP_PAIR_RGB_FROM_RGB; break;
        case BMP_CMYK: driver = BmpXferCmykFromCmyk; first = BMP_PAIR_CMYK_FROM_CMYK; break;
        case BMP_GREY: driver = BmpXferGreyFromGrey; first = BMP_PAIR_GREY_FROM_GREY; break;
        case BMP_MONO:
            driver = BmpXferMonoFromMono;
            first = BMP_PAIR_MONO_FROM_MONO;
            second = BMP_PAIR_MONO_FROM_GREY;
            break;
        case BMP_INDEXED:
            if (dst->bitsPerPixel == 8) {
                driver = BmpXferIdx8FromIdx8;
                first = BMP_PAIR_IDX8_FROM_IDX8;
                second = BMP_PAIR_IDX8_FROM_RGB;
            }
            break;
        default: break;
        }
    } else if (d == BMP_RGB) {
        if (s == BMP_GREY) {
            driver = BmpXferRgbFromGrey, first = BMP_PAIR_RGB_FROM_GREY;
        } else if (s == BMP_MONO) {
            driver = BmpXferRgbFromMono, first = BMP_PAIR_RGB_FROM_MONO, second = BMP_PAIR_RGB_FROM_RGB;
        } else if (Indexed8(src)) {
            driver = BmpXferRgbFromIdx8, first = BMP_PAIR_RGB_FROM_IDX8, second = BMP_PAIR_RGB_FROM_RGB;
        }
    } else if (d == BMP_GREY) {
        if (s == BMP_RGB) {
            driver = BmpXferGreyFromRgb, first = BMP_PAIR_GREY_FROM_RGB;
        } else if (s == BMP_MONO) {
            driver = BmpXferGreyFromMono, first = BMP_PAIR_GREY_FROM_MONO, second = BMP_PAIR_GREY_FROM_GREY;
        } else if (Indexed8(src)) {
            driver = BmpXferGreyFromIdx8, first = BMP_PAIR_GREY_FROM_IDX8, second = BMP_PAIR_GREY_FROM_GREY;
        }
    } else if (d == BMP_MONO) {
        if (s == BMP_RGB) {
            driver = BmpXferMonoFromRgb, first = BMP_PAIR_MONO_FROM_RGB;
        } else if (s == BMP_GREY) {
            driver = BmpXferMonoFromGrey, first = BMP_PAIR_MONO_FROM_GREY;
        } else if (Indexed8(src)) {
            driver = BmpXferMonoFromIdx8, first = BMP_PAIR_MONO_FROM_IDX8, second = BMP_PAIR_MONO_FROM_RGB;
        }
    } else if (Indexed8(dst)) {
        if (s == BMP_RGB) {
            driver = BmpXferIdx8FromRgb, first = BMP_PAIR_IDX8_FROM_RGB;
        } else if (s == BMP_GREY) {
            driver = BmpXferIdx8FromGrey, first = BMP_PAIR_IDX8_FROM_GREY;
        } else if (s == BMP_MONO) {
            driver = BmpXferIdx8FromMono, first = BMP_PAIR_IDX8_FROM_MONO, second = BMP_PAIR_IDX8_FROM_GREY;
        }
    }
    if (!driver)
        return 0;
    return driver(ctx, dst, dstRect, src, srcRect, flags, procs[first], second >= 0 ? procs[second] : nullptr);
}

int32_t BmpBlitCopy(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                    uint32_t flags)
{
    if (!dst || !src || !dstRect || !srcRect || !dst->pixels || !src->pixels)
        return 0;
    if (!BmpXferRectInside(dst, dstRect) || !BmpXferRectInside(src, srcRect))
        return 0;
    // Whole-factor reduction of 1-bit into grey. It writes every pixel of the rectangle
    // plainly, so it is taken only where the general path would do the same: no
    // destination region in effect, full opacity and the normal merge mode.
    if (dst->type == BMP_GREY && src->type == BMP_MONO && !BmpXferUsesRegion(dst, flags, BMP_XFER_DST_REGION) &&
        (!ctx || (ctx->opacity == 255 && ctx->mergeMode == 0))) {
        const int reduced = BmpReduceMonoToGrey(dst, dstRect, src, srcRect);
        if (reduced)
            return reduced;
    }
    return BmpRunModeDriver(ctx, dst, dstRect, src, srcRect, flags, BmpCopyRowProcs);
}
