/* Mapping a rectangle of an image onto an arbitrary quadrilateral of another (or of a
 * new image the size of the quadrilateral's box): the rectangle's corners go to the four
 * points and the inside follows the inverse bilinear mapping. Folded (bow-tie) and
 * concave shapes are cut into triangles. Positions are in quarter pixels inside. */
#ifndef NORVA_BITMAP_BMPQUAD_H
#define NORVA_BITMAP_BMPQUAD_H

#include <cstdint>

#include "graphics/bitmap/bmpcontext.h"

struct BmpImage;

/* The rectangle's corners (left, top), (right, top), (right, bottom), (left, bottom) go
 * to points[0..3]. dst null: a new image of the points' box (the points taken relative
 * to its lower-left corner), painted with the context's first colour unless the source
 * has a region. Returns the destination, or null on failure (a new destination is then
 * destroyed; a given one keeps what was written). Indexed destinations and points or
 * rectangle sides beyond 2^27 pixels from the origin are refused. The context's
 * resampling mode 2 blends, except for indexed sources. */
BmpImage *BmpRenderTransformed(BmpContext *ctx, BmpImage *dst, BmpImage *src, const BmpRect *srcRect,
                               const BmpPoint points[4]);

/* The crossing-parity test of a point against four corners. */
int BmpPointInQuad(const BmpPoint *point, const BmpPoint corners[4]);
/* Intersection of the lines a0a1 and b0b1, truncated; bounded: inside both edges' ranges
 * and at no end point. 0 when there is none. */
int BmpIntersectEdges(BmpPoint *out, const BmpPoint *a0, const BmpPoint *a1, const BmpPoint *b0,
                      const BmpPoint *b1, int bounded);

#endif
