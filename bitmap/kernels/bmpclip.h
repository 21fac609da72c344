/* Clipping of a segment with integer end points to an inclusive rectangle. */
#ifndef NORVA_BITMAP_KERNELS_BMPCLIP_H
#define NORVA_BITMAP_KERNELS_BMPCLIP_H

#include "../bmpcontext.h"

/* Nonzero with the end points of the part inside (in the direction first to second)
 * when the closed segment meets the rectangle (left, top, right, bottom, top >= bottom),
 * 0 when it misses. An end point inside is returned as it is; an entry or exit point on
 * a vertical edge X has y = y1 + (X - x1)(y2 - y1) / (x2 - x1), on a horizontal edge Y
 * x = x1 + (Y - y1)(x2 - x1) / (y2 - y1), each division truncating toward zero. Exact
 * for any 32-bit coordinates. */
int BmpClipLine(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                const BmpRect *rect);

#endif
