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

/* Run painters per pixel type, for runs the caller has clipped to the image; regions and
 * masks honoured. 1, except the 4-bit painter refuses operations 2-4 with 0. */
int32_t BmpPaintRunRgb(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t count, const ClrColor *colour);
int32_t BmpPaintRunCmyk(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t count,
                        const ClrColor *colour);
int32_t BmpPaintRunGrey(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t count,
                        const ClrColor *colour);
int32_t BmpPaintRunIdx8(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t count,
                        const ClrColor *colour);
int32_t BmpPaintRunIdx4(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t count,
                        const ClrColor *colour);

/* Column painters (column x, rows y .. y + count - 1, clipped by the caller). */
int32_t BmpPaintColumnMono(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count,
                           const ClrColor *colour);
int32_t BmpPaintColumnIdx4(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count,
                           const ClrColor *colour);
int32_t BmpPaintColumnGrey(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count,
                           const ClrColor *colour);
int32_t BmpPaintColumnIdx8(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count,
                           const ClrColor *colour);
int32_t BmpPaintColumnRgb(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count,
                          const ClrColor *colour);
int32_t BmpPaintColumnCmyk(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count,
                           const ClrColor *colour);

/* Pixel setters for coordinates inside the image (not checked). */
void BmpSetRgbPixel(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                    int mergeMode);
void BmpSetCmykPixel(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                     int mergeMode);
void BmpSetGreyPixel(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                     int mergeMode);
void BmpSetIdx8Pixel(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                     int mergeMode);
void BmpSetMonoPixel(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                     int mergeMode);
void BmpSetNibble(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                  int mergeMode);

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
