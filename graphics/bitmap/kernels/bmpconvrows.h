/* Conversion rows that need no dithering: expanding 1-bit and 4-bit rows, mapping
 * indices through tables, nearest entries (threshold) and the indexed and grey
 * conversions. Rectangle kernels walk height rows of width pixels from first pixel
 * addresses; bit offsets name the first pixel inside its byte (0-7 for 1-bit rows,
 * pixel 0 in the top bit; 0 or 4 for 4-bit rows, 0 the high nibble). Written nibbles
 * and bits keep the rest of their byte. Every call returns 1, or 0 when progress asks
 * to stop (rows already done stay), a buffer cannot be had or the pair is not handled. */
#ifndef NORVA_BITMAP_KERNELS_BMPCONVROWS_H
#define NORVA_BITMAP_KERNELS_BMPCONVROWS_H

#include <cstdint>

struct BmpContext;
struct BmpImage;
struct BmpPalette;

/* Colours as blue + 256 green + 65536 red. */
int BmpRowMonoToRgb(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                    int32_t srcStride, int32_t width, int32_t height, uint32_t clear, uint32_t set);
int BmpRowMonoTo32(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                   int32_t srcStride, int32_t width, int32_t height, uint32_t clear, uint32_t set);
/* bit0, bit1: the bits of source indices 0 and 1 (equal: a run; 0, 1: a copy; 1, 0:
 * an inverted copy). */
int BmpRowIdx1ToMono(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, int bit0, int bit1);
int BmpRowMonoToNibbles(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                        int srcBit, int32_t srcStride, int32_t width, int32_t height, int clear, int set);
int BmpRowMonoToBytes(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                      int32_t srcStride, int32_t width, int32_t height, int clear, int set);
int BmpRowIdx4ToMono(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, const uint8_t *table16);
int BmpRowIdx4ToIdx4(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, const BmpPalette *srcPalette,
                     BmpPalette *dstPalette);
int BmpRowIdx4ToBytes(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                      int32_t srcStride, int32_t width, int32_t height, const uint8_t *table16);
int BmpRowIdx8ToMono(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                     int32_t srcStride, int32_t width, int32_t height, const uint8_t *table256);
int BmpRowIdx8ToNibbles(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                        int32_t srcStride, int32_t width, int32_t height, const uint8_t *table256);
int BmpRowIdx8ToBytes(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                      int32_t width, int32_t height, const uint8_t *table256);
/* Bit 1 where the pixel is strictly nearer the second of the two blue, green, red
 * triples than the first. */
int BmpRowRgbToTwoColours(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                          int32_t srcStride, int32_t width, int32_t height, const uint8_t *twoEntries);
int BmpRowsIdx8ToRgb(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                     int32_t width, int32_t height, const BmpPalette *palette);
int BmpRowsIdx4ToRgb(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, const BmpPalette *palette);
int BmpRowsRgbTo236(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                    int32_t width, int32_t height);
/* The palette's matcher must be attached. */
int BmpRowsRgbToPalette8(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                         int32_t width, int32_t height, BmpPalette *palette);
int BmpRowsRgbToPalette4(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                         int32_t srcStride, int32_t width, int32_t height, BmpPalette *palette);
int BmpRowsRgbToStd16(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                      int32_t srcStride, int32_t width, int32_t height);

/* Conversion procedures: the converting driver's arguments (rectangles already
 * checked). Grey is 8-bit grey; the threshold ones serve dither mode 1. */
#define BMP_CONVERT_PROC(name)                                                                                    \
    int name(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,       \
             int32_t width, int32_t height)
typedef int (*BmpConvertProc)(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                              int32_t sy, int32_t width, int32_t height);
BMP_CONVERT_PROC(BmpRowsRgbToIndexed);
BMP_CONVERT_PROC(BmpRowsGreyToIndexed);
BMP_CONVERT_PROC(BmpRowsIndexedToRgb);
BMP_CONVERT_PROC(BmpRowsIndexedToGrey);
BMP_CONVERT_PROC(BmpRowsIndexedToCmyk);
BMP_CONVERT_PROC(BmpRowsMonoToCmyk);

#endif
