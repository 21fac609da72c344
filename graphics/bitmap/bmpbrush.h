/* Brushes: a small 8-bit mask with a colour, stamped through the raster context. */
#ifndef NORVA_BITMAP_BMPBRUSH_H
#define NORVA_BITMAP_BMPBRUSH_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpImage;
struct BmpMask;

struct BmpBrush {
    int16_t size;
    int16_t shape;
    int16_t aspect;
    int16_t angle;
    int16_t hardness;
    int16_t density;
    int16_t falloff;
    ClrColor colour;
    BmpMask *mask; /* owned */
};

/* A brush with a copy of the colour; shape 2 with a mask holds a copy of that mask,
 * other shapes build theirs (a brush whose mask cannot be built has none). Null
 * without memory. */
BmpBrush *BmpCreateBrush(int size, int shape, int aspect, int angle, int hardness, int density, int falloff,
                         const ClrColor *colour, const BmpMask *mask);
/* Builds the mask of a round or square brush from rings of rising grey; 0 on failure
 * (the brush keeps no half-built mask). */
int BmpBuildBrushMask(BmpBrush *brush);
/* The grey level of ring k of n between low (outermost) and high; falloff 1 linear,
 * 2 steep, 3 quadratic, others linear. */
int BmpBrushRampLevel(int falloff, int high, int low, int k, int n);
/* old (when given) is cleared to model 0, then receives the previous colour. */
void BmpSetBrushColor(ClrColor *old, BmpBrush *brush, const ClrColor *colour);
void BmpGetBrushColor(ClrColor *out, const BmpBrush *brush);
/* Stamps the context's brush centred on the mapped source point. */
int BmpStampBrush(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y);
/* A new image holding image turned by whole degrees about its centre: the same size with
 * keepSize 1, else the turned bounding box; background paints it first (null: zero
 * bytes). Null on failure. */
BmpImage *BmpRotateImage(BmpContext *ctx, BmpImage *image, int angle, int keepSize, const ClrColor *background);
BmpImage *BmpRotateImageSimple(BmpContext *ctx, BmpImage *image, int angle, int keepSize);

/* Destroys the brush's mask and frees it; null accepted. */
int BmpDestroyBrush(BmpBrush *brush);

/* Paints colour into the image rectangle (x, y, width, height) weighted by the mask from
 * its pixel (mx, my), under the context's opacity and merge mode; the image's own mask
 * weighs the pixels it covers (it may be smaller than the image). 0 when nothing of the
 * rectangle meets both, or for 4-bit and other unsupported pixel types. */
int BmpStampMask(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height,
                 const BmpMask *mask, int32_t mx, int32_t my, const ClrColor *colour);

#endif
