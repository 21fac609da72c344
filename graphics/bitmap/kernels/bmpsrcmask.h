/* Transfers through the source's mask (modes 10-13 and the automatic mode when the
 * source carries a mask), optionally limited to the source's region and weighted by
 * the destination's mask as well; the destination's region always limits the pixels
 * that change. Mode-driver interface: rectangles already clipped; equal sizes only. */
#ifndef NORVA_BITMAP_KERNELS_BMPSRCMASK_H
#define NORVA_BITMAP_KERNELS_BMPSRCMASK_H

#include <cstdint>

#include "graphics/bitmap/kernels/bmpcopy.h"

struct BmpContext;
struct BmpImage;
struct BmpRect;

/* 0 when the source has no mask. The destination-mask and source-region flags are
 * dropped when the images do not carry them. */
int32_t BmpBlitSourceMask(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                          const BmpRect *srcRect, uint32_t flags);

/* Row procedures in pair order: the row cut by the destination region, each piece cut
 * again by the source region, every remaining run handed to the state's kernel with
 * the source mask first and the destination mask (or none) second. */
extern const BmpRowProc BmpSourceMaskRowProcs[BMP_PAIR_COUNT];

#endif
