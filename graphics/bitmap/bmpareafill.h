/* Area-fill rendering (uniform, the linear, radial, rectangular and conical fountains
 * with their colour ramps, tiled and callback images), the conversion of colours into an
 * image's pixel model and the clip record of a raster context. */
#ifndef NORVA_BITMAP_BMPAREAFILL_H
#define NORVA_BITMAP_BMPAREAFILL_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpFill;
struct BmpImage;

/* A context's clip record: an image whose region limits painting (owned). */
struct BmpContextClip {
    BmpImage *image;
};

/* Releases a context's clip record (the image's region, the image, the record); 1 when
 * both destroys succeed; null accepted. */
int BmpDestroyContextClip(void *record);

/* The colour in the model of the image's pixels: RGB for RGB and indexed images, CMYK
 * 0-255 for CMYK, HSB for type 4, grey for grey, black and white for 1-bit. A record
 * already in that model is copied; other types leave out untouched. */
void BmpColorToPixel(ClrColor *out, const BmpImage *image, const ClrColor *colour);
/* The pixel colour painters take: the nearest palette index for indexed images, else
 * BmpColorToPixel. */
void BmpPixelColorFor(ClrColor *out, const BmpImage *image, const ClrColor *colour);

/* Renders the context's area fill into the whole image. */
int BmpRenderFill(BmpContext *ctx, BmpImage *image);
/* Rows y .. y + rows - 1 from x for width pixels in the fill's first step colour. */
int BmpFillUniform(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t rows);
/* Tiles from the area's bottom-left corner, each transferred on its own. */
int BmpFillTiled(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height);
/* The callback's image for the area's size, laid as a tile; its result is the tiling's. */
int BmpFillFromCallback(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height);

/* A fountain's levels per pixel, row 0 the area's bottom row. */
struct BmpFillMap {
    int32_t width;
    int32_t height;
    int32_t bytesPerValue; /* 1 when the level count is below 257, else 2 */
    int32_t stride;        /* width rounded up to a multiple of 4, times bytesPerValue */
    uint8_t *values;       /* follows the header in the same block */
};

BmpFillMap *BmpCreateFillMap(int32_t width, int32_t height, uint32_t levels);
int BmpDestroyFillMap(BmpFillMap *map);
uint32_t BmpFillMapGet(const BmpFillMap *map, int32_t x, int32_t y);
void BmpFillMapSet(BmpFillMap *map, int32_t x, int32_t y, uint32_t value);

/* The geometries; 0 only without memory. */
int BmpFillMapLinear(BmpFillMap *map, int32_t angle, uint32_t levels);
int BmpFillMapRadial(BmpFillMap *map, int32_t cx, int32_t cy, uint32_t levels);
int BmpFillMapRectangular(BmpFillMap *map, int32_t cx, int32_t cy, uint32_t levels);
int BmpFillMapConical(BmpFillMap *map, int32_t angle, int32_t cx, int32_t cy, uint32_t levels);

void BmpFillCentre(int32_t *x, int32_t *y, const BmpFill *fill, int32_t width, int32_t height);
/* Installs an edge-padded copy of the context's fill; the replaced descriptor, or null
 * when no pad applies. */
BmpFill *BmpPadFill(BmpContext *ctx);
/* count colour records of the model (5, 3, 9 or 8) from the fill's steps. */
int BmpBuildFillRamp(const BmpFill *fill, ClrColor *ramp, int model, uint32_t count);
/* Colours every pixel of the image from the map's levels. */
int BmpColorFillMap(BmpContext *ctx, BmpImage *image, const BmpFillMap *map);

#endif
