/* In-place flips of a rectangle, top to bottom and left to right (the source arguments
 * are ignored). Stored values move unchanged; region, mask, opacity and merge mode play
 * no part; the context only reports progress. Mode-driver interface: rectangle already
 * clipped. 1 done, 0 for an unhandled layout, a failed buffer or a progress stop. */
#ifndef NORVA_BITMAP_KERNELS_BMPFLIP_H
#define NORVA_BITMAP_KERNELS_BMPFLIP_H

#include <cstdint>

struct BmpContext;
struct BmpImage;
struct BmpRect;

int32_t BmpBlitFlipVertical(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                            const BmpRect *srcRect, uint32_t flags);
int32_t BmpBlitFlipHorizontal(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                              const BmpRect *srcRect, uint32_t flags);

/* Per layout: (context, image, rectangle). */
#define BMP_FLIP_PROC(name) int32_t name(BmpContext *ctx, BmpImage *image, const BmpRect *rect)
BMP_FLIP_PROC(BmpFlipHorizontalMono);
BMP_FLIP_PROC(BmpFlipHorizontalNibble);
BMP_FLIP_PROC(BmpFlipHorizontalByte);
BMP_FLIP_PROC(BmpFlipHorizontalRgb);
BMP_FLIP_PROC(BmpFlipHorizontalCmyk);
BMP_FLIP_PROC(BmpFlipVerticalMono);
BMP_FLIP_PROC(BmpFlipVerticalNibble);
BMP_FLIP_PROC(BmpFlipVerticalByte);
BMP_FLIP_PROC(BmpFlipVerticalRgb);
BMP_FLIP_PROC(BmpFlipVerticalCmyk);

#endif
