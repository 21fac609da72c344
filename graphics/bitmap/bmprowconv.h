/* Row-level conversions between pixel types, the 4-bit palette translation, the row
 * counts and stretchers of nearest-neighbour scaling, the box reduction of 1-bit images
 * into grey, the channel copies and the choice of the row writer's copy procedure.
 * Luminance of blue, green, red: S = B + 6 G + 3 R, grey S / 10. */
#ifndef NORVA_BITMAP_BMPROWCONV_H
#define NORVA_BITMAP_BMPROWCONV_H

#include <cstdint>

#include "graphics/bitmap/kernels/bmpmergek.h"

struct BmpContext;
struct BmpImage;
struct BmpPalette;
struct BmpRect;

/* Conversions into 1-bit rows write count bits from the bit offset and keep every bit
 * outside them. Indexed destinations map through the 236-colour index, the palette's
 * matcher, or else the palette's nearest entry. */
void BmpRowMonoToGrey(uint8_t *dst, const uint8_t *src, int srcBit, int32_t count);
void BmpRowMonoToRgbBW(uint8_t *dst, const uint8_t *src, int srcBit, int32_t count);
void BmpRowMonoToIdx8(uint8_t *dst, const uint8_t *src, int srcBit, int32_t count, BmpPalette *palette);
void BmpRowGreyToMono(uint8_t *dst, int dstBit, const uint8_t *src, int32_t count);
void BmpRowGreyToRgb(uint8_t *dst, const uint8_t *src, int32_t count);
void BmpRowGreyToIdx8(uint8_t *dst, const uint8_t *src, int32_t count, BmpPalette *palette);
void BmpRowRgbToMono(uint8_t *dst, int dstBit, const uint8_t *src, int32_t count);
void BmpRowRgbToGrey(uint8_t *dst, const uint8_t *src, int32_t count);
void BmpRowRgbToIdx8(uint8_t *dst, const uint8_t *src, int32_t count, BmpPalette *palette);
void BmpRowIdx8ToMonoByLuma(uint8_t *dst, int dstBit, const uint8_t *src, int32_t count, const BmpPalette *palette);
void BmpRowIdx8ToGrey(uint8_t *dst, const uint8_t *src, int32_t count, const BmpPalette *palette);
void BmpIndexToRgbRow(uint8_t *dst, const uint8_t *src, int32_t count, const BmpPalette *palette);
void BmpRowIdx4ToRgb(uint8_t *dst, const uint8_t *src, int lowFirst, int32_t count, const BmpPalette *palette);
void BmpRowIdx8ToIdx8(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *src, const BmpPalette *srcPalette,
                      int32_t count);

/* 4-bit translation: low[i] is the destination index nearest to source entry i, high[i]
 * the same shifted into the high nibble. */
void BmpBuildNibbleMaps(uint8_t *low, uint8_t *high, const BmpPalette *source, BmpPalette *destination);
void BmpMapNibbleRun(uint8_t *dst, int dstLowFirst, const uint8_t *src, int srcLowFirst, int32_t count,
                     const uint8_t *low, const uint8_t *high);

/* Destination rows that source row i of S gives under nearest-row scaling onto D rows. */
int32_t BmpScaleRowCount(int32_t sourceRows, int32_t destinationRows, int32_t row);
void BmpStretchRow8(uint8_t *dst, const uint8_t *src, int32_t n, int32_t m);
void BmpStretchRow24(uint8_t *dst, const uint8_t *src, int32_t n, int32_t m);
void BmpStretchRow32(uint8_t *dst, const uint8_t *src, int32_t n, int32_t m);
void BmpStretchRow1(uint8_t *dst, const uint8_t *src, int srcBit, int32_t n, int32_t m);
/* The same stretch of rows of whole-byte pixels (1, 3 or 4 bytes) through a table made once
 * for many rows: offsets[j] is the byte offset of destination pixel j's source pixel. */
void BmpStretchColumns(int32_t *offsets, int32_t n, int32_t m, int32_t bytes);
void BmpStretchRowGather(uint8_t *dst, const uint8_t *src, const int32_t *offsets, int32_t n, int32_t bytes);

/* 1 when done; 0 when the factors do not qualify and the ordinary path must run. */
int BmpReduceMonoToGrey(BmpImage *grey, const BmpRect *dstRect, const BmpImage *mono, const BmpRect *srcRect);

/* Channel copies between an RGB or CMYK rectangle and a grey image (rectangles already
 * checked by the callers); CMYK bytes are complemented. 0 when progress stops them. */
int BmpExtractChannelRows(BmpContext *ctx, BmpImage *grey, int32_t dx, int32_t dy, int32_t width, int32_t rows,
                          const BmpImage *source, int32_t sx, int32_t sy, int channel);
int BmpInsertChannelRows(BmpContext *ctx, BmpImage *target, int32_t dx, int32_t dy, int32_t width, int32_t rows,
                         const BmpImage *grey, int32_t gx, int32_t gy, int channel);

/* The same-type row copy of the image's kind, or its destination-mask form when flag
 * bit 3 is set; none for other kinds. */
BmpRowProc BmpSelectPutRowProc(const BmpImage *image, uint32_t flags);

#endif
