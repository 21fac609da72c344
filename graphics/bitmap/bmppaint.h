/* Painting single pixels and runs into an image under the raster context, and reading a
 * pixel back as a colour. Colours arrive already in the image's model (indexed images:
 * the index in comp[0]); operation 1 paints through the kernels, 2-4 AND, OR and XOR
 * the stored bytes. */
#ifndef NORVA_BITMAP_BMPPAINT_H
#define NORVA_BITMAP_BMPPAINT_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpImage;

#define BMP_RUN_PAINTER(name)                                                                                  \
    int32_t name(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t count, const ClrColor *colour)
#define BMP_COLUMN_PAINTER(name)                                                                               \
    int32_t name(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count, const ClrColor *colour)
#define BMP_PIXEL_SETTER(name)                                                                                 \
    void name(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp, int mergeMode)

/* Run painters per pixel type, for runs the caller has clipped to the image; regions and
 * masks honoured. 1, except the 4-bit painter refuses operations 2-4 with 0. */
BMP_RUN_PAINTER(BmpPaintRunRgb);
BMP_RUN_PAINTER(BmpPaintRunCmyk);
BMP_RUN_PAINTER(BmpPaintRunGrey);
BMP_RUN_PAINTER(BmpPaintRunIdx8);
BMP_RUN_PAINTER(BmpPaintRunIdx4);

/* Column painters (column x, rows y .. y + count - 1, clipped by the caller). */
BMP_COLUMN_PAINTER(BmpPaintColumnMono);
BMP_COLUMN_PAINTER(BmpPaintColumnIdx4);
BMP_COLUMN_PAINTER(BmpPaintColumnGrey);
BMP_COLUMN_PAINTER(BmpPaintColumnIdx8);
BMP_COLUMN_PAINTER(BmpPaintColumnRgb);
BMP_COLUMN_PAINTER(BmpPaintColumnCmyk);

/* Pixel setters for coordinates inside the image (not checked). */
BMP_PIXEL_SETTER(BmpSetRgbPixel);
BMP_PIXEL_SETTER(BmpSetCmykPixel);
BMP_PIXEL_SETTER(BmpSetGreyPixel);
BMP_PIXEL_SETTER(BmpSetIdx8Pixel);
BMP_PIXEL_SETTER(BmpSetMonoPixel);
BMP_PIXEL_SETTER(BmpSetNibble);

/* One pixel: 0 outside the image, 1 (nothing painted) outside the image's region. The
 * colour is converted to the image's model here. */
int32_t BmpPlotPixel(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                     int mergeMode);

/* The colour of pixel (x, y) as an RGB record (CMYK images: a CMYK record); RGB black
 * and 0 outside the image. */
int BmpGetPixelColor(ClrColor *out, const BmpImage *image, int32_t x, int32_t y);
int BmpGetBit(const BmpImage *image, int32_t x, int32_t y);
int BmpGetNibble(const BmpImage *image, int32_t x, int32_t y);
int BmpGetByte(const BmpImage *image, int32_t x, int32_t y);
void BmpGetRgbPixel(ClrColor *out, const BmpImage *image, int32_t x, int32_t y);
void BmpGetCmykPixel(ClrColor *out, const BmpImage *image, int32_t x, int32_t y);

/* Writes the low four bits of value into count nibbles of a 4-bit row from pixel x. */
void BmpFillNibbles(uint8_t *row, int32_t x, int32_t count, int value);

#endif
