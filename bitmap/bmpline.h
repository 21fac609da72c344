/* Runs and one-pixel lines painted into an image under the raster context. */
#ifndef NORVA_BITMAP_BMPLINE_H
#define NORVA_BITMAP_BMPLINE_H

#include <cstdint>

#include "clrcolor.h"

struct BmpContext;
struct BmpImage;
struct BmpPoint;

/* Pixels x .. x + length - 1 of row y, clipped to the image, under the context's paint
 * operation, opacity, merge mode, mask and region. */
int32_t BmpPaintRun(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t length, const ClrColor *colour);
/* A one-pixel line, leaving out the given numbers of pixels at its ends. */
int32_t BmpDrawLine(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                    int32_t skipStart, int32_t skipEnd, const ClrColor *colour);

#endif
