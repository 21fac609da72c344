/* Painting single pixels into an image under the raster context, and reading a pixel
 * back as a colour. */
#ifndef NORVA_BITMAP_BMPPAINT_H
#define NORVA_BITMAP_BMPPAINT_H

#include <cstdint>

#include "clrcolor.h"

struct BmpImage;

/* The colour of pixel (x, y); 0 outside the image. */
int BmpGetPixelColor(ClrColor *out, const BmpImage *image, int32_t x, int32_t y);

#endif
