/* Conversion rows to and from 32-bit CMYK through the colour library's row converters,
 * which apply colour management when it is active. Arguments as the converting driver's
 * (rectangles already checked); 1 done, 0 when a row buffer cannot be had, the pair is
 * not theirs or progress stops them (rows already done stay). */
#ifndef NORVA_BITMAP_KERNELS_BMPROWCMYK_H
#define NORVA_BITMAP_KERNELS_BMPROWCMYK_H

#include <cstdint>

struct BmpContext;
struct BmpImage;

int BmpRowsCmykToRgb(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                     int32_t width, int32_t height);
/* Grey (6 G + 3 R + B) / 10 of the converted colour. */
int BmpRowsCmykToGrey(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height);
int BmpRowsGreyToCmyk(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height);
int BmpRowsRgbToCmyk(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                     int32_t width, int32_t height);

#endif
