/* Transfers through the destination's mask (mode 7) and limited to the source's region
 * (modes 8 and 9, the latter weighted by the destination's mask as well). Copies with
 * conversion like the copy mode; mode-driver interface, rectangles already clipped. */
#ifndef NORVA_BITMAP_KERNELS_BMPMASKXFER_H
#define NORVA_BITMAP_KERNELS_BMPMASKXFER_H

#include <cstdint>

#include "graphics/bitmap/kernels/bmpcopy.h"

struct BmpContext;
struct BmpImage;
struct BmpRect;

/* The mode driver for a transfer weighted by the destination's mask (flag set), where the
 * mask may cover only part of the destination rectangle: the covered part is weighted,
 * the rest transferred unweighted. Equal sizes; otherwise exactly the mode driver. */
int32_t BmpRunMaskedDriver(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                           const BmpRect *srcRect, uint32_t flags, const BmpRowProc procs[BMP_PAIR_COUNT]);

/* 0 when the destination has no mask. */
int32_t BmpBlitMasked(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                      uint32_t flags);
/* 0 when the source has no region with row data; without a destination mask the mask
 * flag is dropped (mode 9 then equals mode 8). Equal sizes only. */
int32_t BmpBlitRegion(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                      uint32_t flags);

/* Row procedures of the destination-mask mode: the destination mask row as the
 * kernel's first mask, cut by the destination region. */
BMP_FOR_EACH_PAIR(BMP_PAIR_ROW_PROC, BmpMaskRow)

/* Region span procedures: (state, destination, its bit position (1-bit rows, else 0),
 * destination mask or null, source, its bit position, count, source region row, source
 * column of the first pixel). The piece is cut by the source region's spans and each
 * run handed to the state's kernel with the destination mask as first mask. 1. */
#define BMP_REGION_SPAN(name)                                                                              \
    int32_t name(const BmpRowState *state, uint8_t *dst, int dstBit, uint8_t *dstMask, const uint8_t *src, \
                 int srcBit, int32_t count, const uint8_t *srcRegionRow, int32_t srcX)
typedef int32_t (*BmpRegionSpanProc)(const BmpRowState *state, uint8_t *dst, int dstBit, uint8_t *dstMask,
                                     const uint8_t *src, int srcBit, int32_t count, const uint8_t *srcRegionRow,
                                     int32_t srcX);
#define BMP_PAIR_REGION_SPAN(Prefix, Pair, dstKind, srcKind) BMP_REGION_SPAN(Prefix##Pair);
BMP_FOR_EACH_PAIR(BMP_PAIR_REGION_SPAN, BmpRegionSpan)
#undef BMP_PAIR_REGION_SPAN

/* Row procedures of the source-region modes: each piece of the destination row (cut by
 * the destination region) goes to the pair's span procedure. */
BMP_FOR_EACH_PAIR(BMP_PAIR_ROW_PROC, BmpRegionRow)

/* Both families in pair order. */
extern const BmpRowProc BmpMaskRowProcs[BMP_PAIR_COUNT];
extern const BmpRowProc BmpRegionRowProcs[BMP_PAIR_COUNT];

#endif
