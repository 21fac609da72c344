/* Runs and one-pixel lines painted into an image under the raster context. Coordinates
 * are image pixels, row 0 at the bottom; colours are pixel colour records. */
#ifndef NORVA_BITMAP_BMPLINE_H
#define NORVA_BITMAP_BMPLINE_H

#include <cstdint>

#include "graphics/colour/colour.h"

/* The sign of a step: -1, 0 or 1. */
inline int BmpSign(int64_t v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

struct BmpContext;
struct BmpImage;
struct BmpPoint;

/* Entries of the smooth line's coverage table (distances 0 to 1.5 pixels in 1/256). */
constexpr int BMP_LINE_FILTER_SIZE = 384;

/* Pixels x .. x + length - 1 of row y, clipped to the image, under the context's paint
 * operation, opacity, merge mode, mask and region. 0 when nothing is inside. */
int32_t BmpPaintRun(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t length, const ClrColor *colour);
/* Rows y .. y + length - 1 of column x, likewise. */
int32_t BmpPaintColumn(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t length,
                       const ClrColor *colour);
/* The run painter of 1-bit images; 0 for a paint operation other than 1-4. */
int32_t BmpPaintRunMono(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t length,
                        const ClrColor *colour);

/* A one-pixel line, leaving out the given numbers of pixels at its ends. Pixels off the
 * image are skipped; a segment wholly outside draws nothing and gives 1. The lines leave
 * the context's current point alone (the polyline and outline operations set it). */
int32_t BmpDrawLine(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                    int32_t skipStart, int32_t skipEnd, const ClrColor *colour);
/* The run-slice drawing of a line that is neither level, vertical nor diagonal. */
int32_t BmpDrawLineRuns(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                        int32_t skipStart, int32_t skipEnd, const ClrColor *colour);
/* The anti-aliased line: three pixels a step with coverage from the filter table. */
int32_t BmpDrawLineSmooth(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                          int32_t skipStart, int32_t skipEnd, const ClrColor *colour);
int32_t BmpDrawLineSmoothSlope(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                               int32_t skipStart, int32_t skipEnd, const ClrColor *colour, const uint8_t *table);

/* Builds the coverage table (128 x (width + 2) bytes, freed with BmpFree) into *table;
 * 0 without memory or when a filter value leaves 0..1. Only width 1 is used. */
int BmpBuildLineFilter(uint8_t **table, int width);
/* The filter function: the share of a unit disc beyond a chord at a / 256, weighted. */
double BmpLineFilterValue(int a);

#endif
