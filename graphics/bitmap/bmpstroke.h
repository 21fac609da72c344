/* Wide polylines: segment bands and join pieces filled into a one-bit stencil (or a
 * supersampled one averaged into a coverage mask), then painted once in the context's
 * second colour. */
#ifndef NORVA_BITMAP_BMPSTROKE_H
#define NORVA_BITMAP_BMPSTROKE_H

#include <cstdint>

#include "graphics/bitmap/bmpcontext.h"

struct BmpImage;

enum : uint32_t {
    BMP_STROKE_CLOSED = 1,
    BMP_JOIN_NONE = 2,   /* segments end square at the vertices */
    BMP_JOIN_BEVEL = 4,
    BMP_JOIN_ROUND = 8,
    BMP_JOIN_MITER = 16,
};

/* The band of the segment p0 to p1, width w: p0 + h, p1 + h, p1 + h - v, p0 + h - v. */
struct BmpSegmentQuad {
    BmpPoint corner[4];
    BmpPoint v, h;
};
void BmpSegmentQuadFor(BmpSegmentQuad *quad, const BmpPoint *p0, const BmpPoint *p1, int32_t width);

/* Points in source coordinates, width in image pixels. Non-zero on success; 0 for a
 * missing argument, fewer than 2 points, a width below 1, a join style that is not
 * exactly one of the four (widths above 1), a wide stroke reaching 2^30 pixels past the
 * image's corner, or no memory. Anti-aliasing supersamples less for far points. */
int BmpStrokePolyline(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count, int32_t width,
                      uint32_t flags);
/* Fills the stroke's polygons (points in stencil pixels) into a one-bit stencil with the
 * stencil context; 0 at the first failing fill. */
int BmpStrokeToStencil(BmpContext *ctx, BmpImage *stencil, const BmpPoint *points, int32_t count, int32_t width,
                       uint32_t flags);
/* The miter between r-q and q-s: end points of the r-q polygon and the start points of
 * the next; 0 when the segments are parallel (nothing written). */
int BmpMiterJoin(const BmpPoint *r, const BmpPoint *q, const BmpPoint *s, BmpPoint end[2], BmpPoint carried[2],
                 int32_t width);
/* The bounding box of a mitered stroke; 0 with fewer than 2 points. */
int BmpStrokeBounds(BmpRect *rect, const BmpPoint *points, int32_t count, int32_t width, uint32_t flags);

#endif
