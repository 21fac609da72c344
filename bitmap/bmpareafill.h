/* Area-fill rendering, the conversion of colours into an image's pixel model and the
 * clip record of a raster context. */
#ifndef NORVA_BITMAP_BMPAREAFILL_H
#define NORVA_BITMAP_BMPAREAFILL_H

#include "clrcolor.h"

struct BmpContext;
struct BmpImage;

/* Releases a context's clip record; 1 on success, null accepted. */
int BmpDestroyContextClip(void *record);

/* The colour in the model of the image's pixels: RGB for RGB and indexed images, CMYK
 * 0-255 for CMYK, HSB for type 4, grey for grey, black and white for 1-bit. A record
 * already in that model is copied; other types leave out untouched. */
void BmpColorToPixel(ClrColor *out, const BmpImage *image, const ClrColor *colour);

/* Renders the context's area fill into the whole image. */
int BmpRenderFill(BmpContext *ctx, BmpImage *image);

#endif
