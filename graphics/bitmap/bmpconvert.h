/* Conversion of a rectangle between pixel types, with dithering where colours reduce. */
#ifndef NORVA_BITMAP_BMPCONVERT_H
#define NORVA_BITMAP_BMPCONVERT_H

#include <cstdint>

struct BmpContext;
struct BmpImage;

/* Copies the width x height rectangle at (sx, sy) of src to (dx, dy) of dst, converting
 * the pixel type and dithering by the context's dither mode; 1 done, 0 refused, failed or
 * cancelled (rows done before a cancel stay converted). Nothing is clipped or scaled. */
int BmpConvert(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
               int32_t width, int32_t height);

/* 1 when all six numbers are >= 0 and both rectangles lie inside their images. */
int BmpConvertCheckRects(const BmpImage *dst, int32_t dx, int32_t dy, const BmpImage *src, int32_t sx, int32_t sy,
                         int32_t width, int32_t height);

/* Observation seam: when set, receives the name of every kernel or driver a conversion
 * hands its rectangle to (two-stage conversions report both stages). */
typedef void (*BmpConvertTraceProc)(const char *kernel, uintptr_t user);
void BmpConvertSetTrace(BmpConvertTraceProc proc, uintptr_t user);

#endif
