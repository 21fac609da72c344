/* Conversion of a rectangle between pixel types, with dithering where colours reduce. */
#ifndef NORVA_BITMAP_BMPCONVERT_H
#define NORVA_BITMAP_BMPCONVERT_H

#include <cstdint>

struct BmpContext;
struct BmpImage;

/* Copies the width x height rectangle at (sx, sy) of src to (dx, dy) of dst, converting
 * the pixel type; 1 done, 0 refused, failed or cancelled. Nothing is clipped. */
int BmpConvert(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
               int32_t width, int32_t height);

#endif
