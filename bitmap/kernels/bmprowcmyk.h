/* Conversion row kernels to and from 32-bit CMYK through the colour library. */
#ifndef NORVA_BITMAP_KERNELS_BMPROWCMYK_H
#define NORVA_BITMAP_KERNELS_BMPROWCMYK_H

#include <cstdint>

struct BmpContext;
struct BmpImage;

/* Converts width x rows pixels from row 0 of a CMYK image into row 0 of an RGB image;
 * 0 on failure or when progress stops it. */
int BmpRowsCmykToRgb(BmpContext *ctx, BmpImage *rgb, const BmpImage *cmyk, int32_t width, int32_t rows);

#endif
