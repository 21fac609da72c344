/*
 * Selects the transfer driver for a pair of images and supplies the row procedures of the plain
 * copy mode. Control goes from BmpBlitCopy to BmpRunModeDriver, which turns both images into kinds
 * and looks the pair up in kXferRoutes. The driver found there receives one or two row procedures
 * out of the mode's table. In copy mode these are instances of CopyRow, which hand the pieces of a
 * row to the merge kernel held in the row state. Another mode can share the routing by passing its
 * own table in BmpXferPair order.
 */
#include "graphics/bitmap/kernels/bmpcopy.h"

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/bmpxfer.h"

namespace {

// BYTE, RGB and CMYK equal their bytes per pixel because BmpRowSideAt multiplies the pixel offset
// by them; MONO and IDX8 only select its special branches.
enum Kind { MONO = 0, BYTE = 1, RGB = 3, CMYK = 4, IDX8 = 8 };  // named Kind:: below: windows.h has BYTE and RGB too

template <int DstKind, int SrcKind>
int32_t CopyRow(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *, const uint8_t *srcRow,
                const uint8_t *, const uint8_t *)
{
    // The base is 0 because both row pointers already stand at the row's first pixel; dstRegionX
    // only places that pixel within the region row. For a segment at offset 5, an RGB side moves
    // on 15 bytes, and a 1-bit side with bit offset 6 moves to byte 1, bit 3.
    BmpForEachRowPiece<DstKind, SrcKind>(state, dstRow, srcRow, dstRegionRow, state->dstRegionX, state->width, 0,
                                         [&](uint8_t *d, uintptr_t dExtra, uint8_t *s, uintptr_t sExtra, int32_t,
                                             int32_t count) {
                                             state->kernel(d, dExtra, s, sExtra, nullptr, nullptr, state->opacity,
                                                           count, state->mergeMode);
                                         });
    return 1;
}

/* The kind of an image's pixels for the transfer drivers; -1 for layouts they do not take. */
int KindOf(const BmpImage *image)
{
    switch (image->type) {
    case BMP_MONO: return Kind::MONO;
    case BMP_GREY: return Kind::BYTE;
    case BMP_RGB: return Kind::RGB;
    case BMP_CMYK: return Kind::CMYK;
    // Indexed images of other depths get -1, which matches no route, so the lookup ends in 0.
    case BMP_INDEXED: return image->bitsPerPixel == 8 ? Kind::IDX8 : -1;
    default: return -1;
    }
}

/* The driver of each pair of kinds, with the row procedure of its pair and the one it
 * falls back to (-1 for none). */
struct XferRoute {
    int dst, src;
    BmpXferDriver driver;
    int first, second;
};

// Each pair stands here once, so the order of the rows does not affect the lookup. A fallback
// keeps the destination and changes the source to the intermediate type: 1-bit into RGB falls back
// to RGB from RGB.
const XferRoute kXferRoutes[] = {
    {Kind::RGB, Kind::RGB, BmpXferRgbFromRgb, BMP_PAIR_RGB_FROM_RGB, -1},
    {Kind::CMYK, Kind::CMYK, BmpXferCmykFromCmyk, BMP_PAIR_CMYK_FROM_CMYK, -1},
    {Kind::BYTE, Kind::BYTE, BmpXferGreyFromGrey, BMP_PAIR_GREY_FROM_GREY, -1},
    {Kind::MONO, Kind::MONO, BmpXferMonoFromMono, BMP_PAIR_MONO_FROM_MONO, BMP_PAIR_MONO_FROM_GREY},
    {Kind::IDX8, Kind::IDX8, BmpXferIdx8FromIdx8, BMP_PAIR_IDX8_FROM_IDX8, BMP_PAIR_IDX8_FROM_RGB},
    {Kind::RGB, Kind::BYTE, BmpXferRgbFromGrey, BMP_PAIR_RGB_FROM_GREY, -1},
    {Kind::RGB, Kind::MONO, BmpXferRgbFromMono, BMP_PAIR_RGB_FROM_MONO, BMP_PAIR_RGB_FROM_RGB},
    {Kind::RGB, Kind::IDX8, BmpXferRgbFromIdx8, BMP_PAIR_RGB_FROM_IDX8, BMP_PAIR_RGB_FROM_RGB},
    {Kind::BYTE, Kind::RGB, BmpXferGreyFromRgb, BMP_PAIR_GREY_FROM_RGB, -1},
    {Kind::BYTE, Kind::MONO, BmpXferGreyFromMono, BMP_PAIR_GREY_FROM_MONO, BMP_PAIR_GREY_FROM_GREY},
    {Kind::BYTE, Kind::IDX8, BmpXferGreyFromIdx8, BMP_PAIR_GREY_FROM_IDX8, BMP_PAIR_GREY_FROM_GREY},
    {Kind::MONO, Kind::RGB, BmpXferMonoFromRgb, BMP_PAIR_MONO_FROM_RGB, -1},
    {Kind::MONO, Kind::BYTE, BmpXferMonoFromGrey, BMP_PAIR_MONO_FROM_GREY, -1},
    {Kind::MONO, Kind::IDX8, BmpXferMonoFromIdx8, BMP_PAIR_MONO_FROM_IDX8, BMP_PAIR_MONO_FROM_RGB},
    {Kind::IDX8, Kind::RGB, BmpXferIdx8FromRgb, BMP_PAIR_IDX8_FROM_RGB, -1},
    {Kind::IDX8, Kind::BYTE, BmpXferIdx8FromGrey, BMP_PAIR_IDX8_FROM_GREY, -1},
    {Kind::IDX8, Kind::MONO, BmpXferIdx8FromMono, BMP_PAIR_IDX8_FROM_MONO, BMP_PAIR_IDX8_FROM_GREY},
};

} // namespace

#define BMP_COPY_ROW(Prefix, Pair, dstKind, srcKind) BMP_ROW_PROC_OF(Prefix##Pair, CopyRow<Kind::dstKind, Kind::srcKind>)

BMP_FOR_EACH_PAIR(BMP_COPY_ROW, BmpCopyRow)

#undef BMP_COPY_ROW

const BmpRowProc BmpCopyRowProcs[BMP_PAIR_COUNT] = {BMP_FOR_EACH_PAIR(BMP_PAIR_NAME, BmpCopyRow)};

int32_t BmpRunModeDriver(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                         const BmpRect *srcRect, uint32_t flags, const BmpRowProc procs[BMP_PAIR_COUNT])
{
    if (!dst || !src || !dstRect || !srcRect || !procs || !dst->pixels || !src->pixels)
        return 0;
    if (!BmpXferRectInside(dst, dstRect) || !BmpXferRectInside(src, srcRect))
        return 0;
    // KindOf looks at the depth of indexed images only, so unequal depths within one type are
    // turned away here.
    if (dst->type == src->type && dst->bitsPerPixel != src->bitsPerPixel)
        return 0;
    const int d = KindOf(dst), s = KindOf(src);
    for (const XferRoute &route : kXferRoutes) {
        if (route.dst == d && route.src == s)
            return route.driver(ctx, dst, dstRect, src, srcRect, flags, procs[route.first],
                                route.second >= 0 ? procs[route.second] : nullptr);
    }
    return 0;
}

int32_t BmpBlitCopy(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                    uint32_t flags)
{
    if (!dst || !src || !dstRect || !srcRect || !dst->pixels || !src->pixels)
        return 0;
    // BmpRunModeDriver repeats these checks, but the reduction below can write before it is
    // reached.
    if (!BmpXferRectInside(dst, dstRect) || !BmpXferRectInside(src, srcRect))
        return 0;
    // Whole-factor reduction of 1-bit into grey. It writes every pixel of the rectangle
    // plainly, so it is taken only where the general path would do the same: no
    // destination region in effect, full opacity and the normal merge mode.
    if (dst->type == BMP_GREY && src->type == BMP_MONO && !BmpXferUsesRegion(dst, flags, BMP_XFER_DST_REGION) &&
        (!ctx || (ctx->opacity == 255 && ctx->mergeMode == 0))) {
        // A null context counts as full opacity with normal merging. A result of 0 passes the same
        // rectangles on to the general path.
        const int reduced = BmpReduceMonoToGrey(dst, dstRect, src, srcRect);
        if (reduced)
            return reduced;
    }
    return BmpRunModeDriver(ctx, dst, dstRect, src, srcRect, flags, BmpCopyRowProcs);
}
