/* A 1-bit mask of the pixels of an image whose colour lies in any of a list of
 * colour ranges (to make a colour of an imported picture transparent, say). */
#ifndef NORVA_FILTERS_COLRANGE_H
#define NORVA_FILTERS_COLRANGE_H

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"

/* The mask (pixel type 6, the image's size; the caller destroys it), or null for an
 * unsupported image, no memory or a stop from the progress callback. With `set`
 * matching pixels get 1 and all others 0; without, the reverse. The range colours are
 * converted in place to the image's own component order. */
BmpImage *MakeColourRangeMask(BmpContext *ctx, const BmpImage *image, ClrColor *low, ClrColor *high, int count,
                              int set);

#endif
