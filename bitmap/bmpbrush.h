/* Brushes: a small 8-bit mask with a colour, stamped through the raster context. */
#ifndef NORVA_BITMAP_BMPBRUSH_H
#define NORVA_BITMAP_BMPBRUSH_H

#include <cstdint>

#include "clrcolor.h"

struct BmpContext;
struct BmpImage;
struct BmpMask;

struct BmpBrush {
    int16_t size;
    int16_t shape;
    int16_t aspect;
    int16_t angle;
    int16_t hardness;
    int16_t density;
    int16_t falloff;
    ClrColor colour;
    BmpMask *mask; /* owned */
};

/* Destroys the brush's mask and frees it; null accepted. */
int BmpDestroyBrush(BmpBrush *brush);

/* Paints colour into the image rectangle (x, y, width, height) weighted by the mask from
 * its pixel (mx, my), under the context's opacity and merge mode. 0 when nothing of the
 * rectangle meets both, or for 4-bit and other unsupported pixel types. */
int BmpStampMask(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height,
                 const BmpMask *mask, int32_t mx, int32_t my, const ClrColor *colour);

#endif
