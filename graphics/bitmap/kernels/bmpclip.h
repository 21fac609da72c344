/* Clipping of a segment with integer end points to a closed axis-parallel rectangle
 * (Nicholl-Lee-Nicholl: the position of the first end point picks one of three cases,
 * the others are brought to them by mirrors and a quarter turn). */
#ifndef NORVA_BITMAP_KERNELS_BMPCLIP_H
#define NORVA_BITMAP_KERNELS_BMPCLIP_H

#include "graphics/bitmap/bmpcontext.h"

/* x min, y max, x max, y min (left, top, right, bottom with top >= bottom); closed, a
 * single point is a valid rectangle. */
typedef BmpRect BmpClipRect;

/* 1 with the end points of the part inside (in the direction first to second) when the
 * closed segment meets the rectangle, 0 when it misses (the outputs are then undefined).
 * An end point inside is returned as it is; an entry or exit point on a vertical edge X
 * has y = y1 + (X - x1)(y2 - y1) / (x2 - x1), on a horizontal edge Y
 * x = x1 + (Y - y1)(x2 - x1) / (y2 - y1), each division truncating toward zero. Products
 * are formed wide enough to be exact for any 32-bit coordinates. */
int BmpClipLine(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                const BmpClipRect *rect);

/* The three cases, same contract; each expects the first point where its name says:
 * inside the rectangle; left of it with y min <= y <= y max; left of and above it.
 * A first point elsewhere gives 0. */
int BmpClipLineInside(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                      const BmpClipRect *rect);
int BmpClipLineEdge(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                    const BmpClipRect *rect);
int BmpClipLineCorner(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                      const BmpClipRect *rect);

/* The rectangle turned with the point map (x, y) -> (y, -x): x min = y min, y max =
 * -x min, x max = y max, y min = -x max. */
void BmpClipRectTurn(BmpClipRect *out, const BmpClipRect *rect);

#endif
