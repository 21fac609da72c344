/* Transfer-mode drivers: the scheme every mode follows to pick the type-pair driver for
 * two images, and the copy mode (copy with conversion, scaling, merge mode and opacity,
 * confined to the destination's region when asked). */
#ifndef NORVA_BITMAP_KERNELS_BMPCOPY_H
#define NORVA_BITMAP_KERNELS_BMPCOPY_H

#include <cstdint>

#include "graphics/bitmap/bmpxfer.h"
#include "graphics/bitmap/kernels/bmpmergek.h"

struct BmpContext;
struct BmpImage;
struct BmpRect;

/* The seventeen supported (destination from source) pairs; a mode owns one row
 * procedure for each, in this order. */
enum BmpXferPair : int {
    BMP_PAIR_MONO_FROM_MONO,
    BMP_PAIR_GREY_FROM_MONO,
    BMP_PAIR_RGB_FROM_MONO,
    BMP_PAIR_IDX8_FROM_MONO,
    BMP_PAIR_MONO_FROM_GREY,
    BMP_PAIR_GREY_FROM_GREY,
    BMP_PAIR_RGB_FROM_GREY,
    BMP_PAIR_IDX8_FROM_GREY,
    BMP_PAIR_MONO_FROM_RGB,
    BMP_PAIR_GREY_FROM_RGB,
    BMP_PAIR_RGB_FROM_RGB,
    BMP_PAIR_IDX8_FROM_RGB,
    BMP_PAIR_MONO_FROM_IDX8,
    BMP_PAIR_GREY_FROM_IDX8,
    BMP_PAIR_RGB_FROM_IDX8,
    BMP_PAIR_IDX8_FROM_IDX8,
    BMP_PAIR_CMYK_FROM_CMYK,
    BMP_PAIR_COUNT
};

/* The pairs in that order as (name part, destination kind, source kind), the kinds named
 * as the transfer kernels name them (MONO, BYTE, RGB, CMYK, IDX8): X(arg, ...) for each,
 * for the lists every mode keeps by pair. */
#define BMP_FOR_EACH_PAIR(X, arg)    \
    X(arg, MonoFromMono, MONO, MONO) \
    X(arg, GreyFromMono, BYTE, MONO) \
    X(arg, RgbFromMono, RGB, MONO)   \
    X(arg, Idx8FromMono, IDX8, MONO) \
    X(arg, MonoFromGrey, MONO, BYTE) \
    X(arg, GreyFromGrey, BYTE, BYTE) \
    X(arg, RgbFromGrey, RGB, BYTE)   \
    X(arg, Idx8FromGrey, IDX8, BYTE) \
    X(arg, MonoFromRgb, MONO, RGB)   \
    X(arg, GreyFromRgb, BYTE, RGB)   \
    X(arg, RgbFromRgb, RGB, RGB)     \
    X(arg, Idx8FromRgb, IDX8, RGB)   \
    X(arg, MonoFromIdx8, MONO, IDX8) \
    X(arg, GreyFromIdx8, BYTE, IDX8) \
    X(arg, RgbFromIdx8, RGB, IDX8)   \
    X(arg, Idx8FromIdx8, IDX8, IDX8) \
    X(arg, CmykFromCmyk, CMYK, CMYK)

/* Helpers for it: a name of a family, and a row procedure's declaration. */
#define BMP_PAIR_NAME(Prefix, Pair, dstKind, srcKind) Prefix##Pair,
#define BMP_PAIR_ROW_PROC(Prefix, Pair, dstKind, srcKind) BMP_ROW_PROC(Prefix##Pair);

/* Picks the type-pair driver for the two images and runs it with the mode's row
 * procedures (the second one for the intermediate type of the scaled path); 0 for a
 * pair no driver supports, with nothing written. */
int32_t BmpRunModeDriver(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                         const BmpRect *srcRect, uint32_t flags, const BmpRowProc procs[BMP_PAIR_COUNT]);

/* Copy mode. 1 done, 0 unsupported pair or failure. */
int32_t BmpBlitCopy(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                    uint32_t flags);

/* Copy row procedures: the state's merge kernel over the row, or over each segment of the
 * row inside the destination region's spans. */
#define BMP_ROW_PROC(name)                                                                                          \
    int32_t name(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *dstMaskRow,             \
                 const uint8_t *srcRow, const uint8_t *srcRegionRow, const uint8_t *srcMaskRow)
/* A row procedure that hands its arguments to the instance given (which may hold commas). */
#define BMP_ROW_PROC_OF(name, ...)                                                                                  \
    BMP_ROW_PROC(name)                                                                                              \
    {                                                                                                               \
        return __VA_ARGS__(state, dstRow, dstRegionRow, dstMaskRow, srcRow, srcRegionRow, srcMaskRow);              \
    }
BMP_FOR_EACH_PAIR(BMP_PAIR_ROW_PROC, BmpCopyRow)

/* The copy procedures in pair order. */
extern const BmpRowProc BmpCopyRowProcs[BMP_PAIR_COUNT];

/* Pointer and extra of a side at a pixel offset from the row's first pixel: the bit
 * position for 1-bit rows, the palette for indexed rows, else 0. Kind: 0 1-bit, 1 one
 * byte, 3 RGB, 4 CMYK, 8 indexed 8-bit. */
template <int Kind>
inline void BmpRowSideAt(uint8_t *row, int32_t bitOffset, const BmpPalette *palette, int32_t offset, uint8_t **at,
                         uintptr_t *extra)
{
    if (Kind == 0) {
        const int64_t bit = static_cast<int64_t>(bitOffset) + offset;
        *at = row + bit / 8;
        *extra = static_cast<uintptr_t>(bit % 8);
    } else if (Kind == 8) {
        *at = row + offset;
        *extra = reinterpret_cast<uintptr_t>(palette);
    } else {
        *at = row + static_cast<int64_t>(offset) * Kind;
        *extra = 0;
    }
}

/* The pieces of a row inside a region row's spans: for each segment of x0 .. x0 + width
 * - 1 (the whole width without a row), piece(destination, its extra, source, its
 * extra, pixel offset, count) with both sides advanced to base + the segment's offset
 * from x0. */
template <int DstKind, int SrcKind, typename Piece>
void BmpForEachRowPiece(const BmpRowState *state, uint8_t *dstRow, const uint8_t *srcRow, const uint8_t *regionRow,
                        int32_t x0, int32_t width, int32_t base, Piece piece)
{
    BmpForEachSpanSegment(regionRow, x0, width, [&](int32_t offset, int32_t count) {
        uint8_t *d, *s;
        uintptr_t dExtra, sExtra;
        BmpRowSideAt<DstKind>(dstRow, state->dstBitOffset, state->dstPalette, base + offset, &d, &dExtra);
        BmpRowSideAt<SrcKind>(const_cast<uint8_t *>(srcRow), state->srcBitOffset, state->srcPalette, base + offset,
                              &s, &sExtra);
        piece(d, dExtra, s, sExtra, base + offset, count);
    });
}

#endif
