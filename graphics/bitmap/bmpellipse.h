/* Axis-aligned ellipses centred on the raster context's current point (image pixels):
 * one-pixel and anti-aliased outlines, midpoint discs one run a row, fills through a
 * 1-bit stencil and supersampled discs through a coverage mask. A w x h ellipse paints
 * exactly w x h pixels; an even width adds the pixel on the left of every span, an even
 * height moves the lower half down one row. */
#ifndef NORVA_BITMAP_BMPELLIPSE_H
#define NORVA_BITMAP_BMPELLIPSE_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpImage;
struct BmpPoint;

/* Sizes in source units; outline in the line colour without a fill, else filled. */
int32_t BmpPaintEllipse(BmpContext *ctx, BmpImage *image, int32_t width, int32_t height);
int32_t BmpEllipseOutline(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, const ClrColor *colour, int32_t cx,
                          int32_t cy);
int32_t BmpEllipseOutlineSmooth(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, const ClrColor *colour,
                                int32_t cx, int32_t cy);
int32_t BmpEllipseFilled(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, const ClrColor *colour, int32_t cx,
                         int32_t cy);
int32_t BmpEllipseFountain(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, int32_t cx, int32_t cy);

/* A default context filling with uniform white, the winding rule copied from ctx. */
BmpContext *BmpCreateStencilContext(const BmpContext *ctx);

/* The four mirror points of (x, y), each once; opacity scaled by coverage / 255. */
int32_t BmpPlotEllipsePoints(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, const BmpPoint *centre,
                             int evenWidth, int evenHeight, int swap, const ClrColor *colour, int coverage);
/* The two spans of half-length x on rows cy + y and cy - y - f (columns when swapped). */
int32_t BmpPaintEllipseSpans(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, const BmpPoint *centre,
                             int evenWidth, int evenHeight, int swap, const ClrColor *colour);

#endif
