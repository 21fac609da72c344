/* The engine's one entry for moving pixels between images, by transfer mode; the
 * rectangle fills, the fills through stencils, regions and masks, and the reading of one
 * pixel's colour. */
#ifndef NORVA_BITMAP_BMPBLIT_H
#define NORVA_BITMAP_BMPBLIT_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpImage;
struct BmpMask;
struct BmpPoint;
struct BmpRect;
struct BmpRegion;

enum BmpTransferMode : int {
    BMP_BLIT_COPY = 1,
    BMP_BLIT_AND = 2,
    BMP_BLIT_OR = 3,
    BMP_BLIT_XOR = 4,
    BMP_BLIT_AND_NOT = 5,
    BMP_BLIT_INVERT = 6,            /* the destination rectangle in place */
    BMP_BLIT_DST_MASK = 7,
    BMP_BLIT_SRC_REGION = 8,
    BMP_BLIT_SRC_REGION_DST_MASK = 9,
    BMP_BLIT_SRC_MASK = 10,
    BMP_BLIT_SRC_MASK_REGION = 11,
    BMP_BLIT_SRC_MASK_DST_MASK = 12,
    BMP_BLIT_SRC_MASK_REGION_DST_MASK = 13,
    BMP_BLIT_AUTO = 14,             /* chosen from what the two images carry */
    BMP_BLIT_FLIP_VERTICAL = 15,    /* in place */
    BMP_BLIT_FLIP_HORIZONTAL = 16,  /* in place */
    BMP_BLIT_COPY_INVERTED = 17,
};

/* (x, y) and (sx, sy) are the bottom-left pixels of the two rectangles; rectangles of
 * different sizes scale. The driver's result, or 0 when the rectangles miss their
 * images or the mode is unknown. Modes 6, 15 and 16 ignore the source arguments. */
int BmpBlit(BmpContext *ctx, BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpImage *src,
            int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, int mode);
/* Clips both rectangles against their images (scaling them together when the sizes
 * differ); 0 when nothing remains. Exact for any 32-bit positions and sizes. */
int BmpClipTransfer(const BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpRect *dstRect,
                    const BmpImage *src, int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, BmpRect *srcRect);
/* Runs the driver that suits what the images carry, on rectangles already clipped. */
int BmpBlitAuto(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect);

/* Paints the rectangle (source coordinates, mapped through the context) with a colour.
 * Zero or negative extents paint nothing and give 0. */
int BmpFillRect(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height,
                const ClrColor *colour);
/* Paints the rectangle at point with the context's area fill by the fill's kind. */
int BmpFillRectWithFill(BmpContext *ctx, BmpImage *image, const BmpPoint *point, int32_t width, int32_t height);
/* Paints the area fill through a 1-bit stencil at point, over rect's width and height. */
int BmpFillThroughStencilImage(BmpContext *ctx, BmpImage *image, const BmpImage *stencil, const BmpPoint *point,
                               const BmpRect *rect);
/* The same through a region, an 8-bit mask or both (neither gives 0). */
int BmpFillThroughMask(BmpContext *ctx, BmpImage *image, BmpRegion *region, BmpMask *mask, const BmpPoint *point,
                       const BmpRect *rect);
/* The colour of the pixel at a source point (which becomes the current point). */
int BmpGetColorAtPoint(ClrColor *colour, BmpContext *ctx, BmpImage *image, int32_t x, int32_t y);

#endif
