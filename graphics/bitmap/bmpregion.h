/* Regions: per row, alternating runs of pixels outside (gaps) and inside (spans),
 * starting with a gap. Row records lie one after another in the data block, row 0
 * first: a 32-bit length (the record's bytes, this field included) and (length - 4) / 2
 * unsigned 16-bit run values. A run never exceeds 65528; a longer one is continued
 * after a zero run of the other kind. */
#ifndef NORVA_BITMAP_BMPREGION_H
#define NORVA_BITMAP_BMPREGION_H

#include <cstddef>
#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpImage;

constexpr uint32_t BMP_REGION_MAX_RUN = 65528;

struct BmpRegion {
    /* The record form, as the image file stores it (the data pointer there becomes 4). */
    int32_t width;
    int32_t height;
    uint32_t reserved;
    uint32_t size;     /* allocated bytes of data, at least what the records use */
    uint8_t *data;
    /* Offset of each row record in data, rebuilt with the records; not stored. */
    uint32_t *rowOffsets;
};
static_assert(offsetof(BmpRegion, data) == 16, "the stored region header is five 32-bit words");

BmpRegion *BmpCreateRegion(int32_t width, int32_t height);
int BmpDestroyRegion(BmpRegion *region);
int BmpClearRegion(BmpRegion *region);
BmpRegion *BmpDuplicateRegion(const BmpRegion *region);
BmpRegion *BmpRegionFromMono(const BmpImage *image);
BmpImage *BmpRegionToMono(const BmpRegion *region);
int BmpRegionFromBits(BmpRegion *region, const uint8_t *bits, int32_t stride);
int BmpRegionToBits(BmpImage *image, const BmpRegion *region);
int BmpCombineRegion(BmpRegion *a, int32_t x, int32_t y, int32_t width, int32_t height, const BmpRegion *b,
                     int32_t x2, int32_t y2, int mode);

/* Checks a stored data block: height records, each at least 6 bytes, of even length
 * and inside the block. 1 when sound. */
int BmpCheckRegionData(const uint8_t *data, uint32_t size, int32_t height);
/* A region over a stored data block (taken over on success, a BmpAlloc block); null,
 * with the block left to the caller, when the check refuses it. */
BmpRegion *BmpRegionFromStored(int32_t width, int32_t height, uint8_t *data, uint32_t size);

/* The record of row y, or null for a row outside 0 .. height - 1. */
const uint8_t *BmpRegionRow(const BmpRegion *region, int32_t y);
int BmpRunFindSpan(const uint8_t *row, int32_t x, int32_t *start, int32_t *length);
int BmpRunNextSpan(const uint8_t *row, int32_t *distance, int32_t *length, int index);
int BmpPointInRegion(const BmpRegion *region, int32_t x, int32_t y);
/* Run values of a record and their number. */
uint32_t BmpRunCount(const uint8_t *row);
uint32_t BmpRunValue(const uint8_t *row, uint32_t index);

int32_t BmpNextBit(const uint8_t **cursor, int32_t position, int32_t limit, int wanted);
int BmpPaintSpans(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height,
                  const BmpImage *stencil, int32_t stencilX, int32_t stencilY, const ClrColor *colour,
                  int percent);

#endif
