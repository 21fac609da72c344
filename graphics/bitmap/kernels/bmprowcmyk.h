/* Conversion rows to and from 32-bit CMYK through the colour library's row converters,
 * which apply colour management when it is active. Arguments as the converting driver's
 * (rectangles already checked); 1 done, 0 when a row buffer cannot be had, the pair is
 * not theirs or progress stops them (rows already done stay). */
#ifndef NORVA_BITMAP_KERNELS_BMPROWCMYK_H
#define NORVA_BITMAP_KERNELS_BMPROWCMYK_H

#include <cstdint>

#include "graphics/bitmap/kernels/bmpconvrows.h"

BMP_CONVERT_PROC(BmpRowsCmykToRgb);
/* Grey (6 G + 3 R + B) / 10 of the converted colour. */
BMP_CONVERT_PROC(BmpRowsCmykToGrey);
BMP_CONVERT_PROC(BmpRowsGreyToCmyk);
BMP_CONVERT_PROC(BmpRowsRgbToCmyk);

#endif
