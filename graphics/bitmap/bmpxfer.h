/* The frame every image-to-image transfer runs on: one driver per pair of pixel types
 * (destination from source) that moves rows at the same size, stretches them by nearest
 * neighbour or interpolates them, handing each destination row to the transfer mode's
 * row procedure. The frame never looks at the transfer mode. Rows count upward from the
 * bottom row of each rectangle. */
#ifndef NORVA_BITMAP_BMPXFER_H
#define NORVA_BITMAP_BMPXFER_H

#include <cstdint>

#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/kernels/bmpmergek.h"

struct BmpContext;
struct BmpImage;
struct BmpRect;

/* Transfer flags: which regions and masks are used (each only when the image has it). */
enum : uint32_t {
    BMP_XFER_DST_REGION = 1,
    BMP_XFER_SRC_REGION = 2,
    BMP_XFER_SRC_MASK = 4,
    BMP_XFER_DST_MASK = 8,
};

/* (state, conversion buffer, output row, source row, source bit offset, destination
 * width, source width): one nearest-neighbour row. */
typedef void (*BmpStretchRowProc)(const BmpRowState *state, uint8_t *conv, uint8_t *out, const uint8_t *src,
                                  int srcBit, int32_t W, int32_t w0);
/* Fetch procedures of the interpolating loop: a source row into W intermediate pixels. */
typedef void (*BmpShrinkFetchProc)(const BmpRowState *state, uint8_t *conv, const uint32_t *table, uint8_t *out,
                                   int32_t W, const uint8_t *src, int32_t w0);
typedef void (*BmpEnlargeFetchProc)(const BmpRowState *state, uint8_t *conv, uint8_t *out, int32_t W,
                                    const uint8_t *src, int32_t w0);
#define BMP_SHRINK_FETCH(name)                                                                                    \
    void name(const BmpRowState *state, uint8_t *conv, const uint32_t *table, uint8_t *out, int32_t W,            \
              const uint8_t *src, int32_t w0)
#define BMP_ENLARGE_FETCH(name)                                                                                   \
    void name(const BmpRowState *state, uint8_t *conv, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)

/* A type-pair driver: first is the row procedure for (destination, source), second the
 * one for (destination, intermediate type) where the driver's scaled or stretched path
 * needs it (ignored otherwise). 1 done, 0 refused, failed or stopped. */
typedef int32_t (*BmpXferDriver)(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                                 const BmpRect *srcRect, uint32_t flags, BmpRowProc first, BmpRowProc second);

#define BMP_XFER_DRIVER(name)                                                                                     \
    int32_t name(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,   \
                 uint32_t flags, BmpRowProc first, BmpRowProc second)

BMP_XFER_DRIVER(BmpXferRgbFromRgb);
BMP_XFER_DRIVER(BmpXferCmykFromCmyk);
BMP_XFER_DRIVER(BmpXferGreyFromGrey);
BMP_XFER_DRIVER(BmpXferMonoFromMono);
BMP_XFER_DRIVER(BmpXferIdx8FromIdx8);
BMP_XFER_DRIVER(BmpXferMonoFromGrey);
BMP_XFER_DRIVER(BmpXferMonoFromIdx8);
BMP_XFER_DRIVER(BmpXferMonoFromRgb);
BMP_XFER_DRIVER(BmpXferGreyFromMono);
BMP_XFER_DRIVER(BmpXferGreyFromIdx8);
BMP_XFER_DRIVER(BmpXferGreyFromRgb);
BMP_XFER_DRIVER(BmpXferRgbFromMono);
BMP_XFER_DRIVER(BmpXferRgbFromGrey);
BMP_XFER_DRIVER(BmpXferRgbFromIdx8);
BMP_XFER_DRIVER(BmpXferIdx8FromRgb);
BMP_XFER_DRIVER(BmpXferIdx8FromMono);
BMP_XFER_DRIVER(BmpXferIdx8FromGrey);

/* Same-size loop: the row procedure once per destination row, bottom to top. An empty
 * destination rectangle gives 1. With progress a row procedure's 0 stops at once. */
int32_t BmpXferUnscaled(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                        const BmpRect *srcRect, uint32_t flags, BmpRowProc proc);
/* Interpolating loop: rows fetched into the intermediate pixel type at the destination
 * width (area average when shrinking, linear when enlarging), combined vertically the
 * same way, each finished row handed to proc. */
int32_t BmpXferScaled(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                      const BmpRect *srcRect, uint32_t flags, uint32_t interType, BmpShrinkFetchProc shrink,
                      BmpEnlargeFetchProc enlarge, BmpRowProc proc);

/* Row scalers of the nearest-neighbour stretch. */
void BmpStretchRowByte(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0);
void BmpStretchRowIndex(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0);
void BmpStretchRowRgb(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0);
void BmpStretchRowCmyk(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int, int32_t W, int32_t w0);
void BmpStretchRowMono(const BmpRowState *, uint8_t *, uint8_t *out, const uint8_t *src, int srcBit, int32_t W,
                       int32_t w0);
void BmpStretchRowMonoGrey(const BmpRowState *, uint8_t *conv, uint8_t *out, const uint8_t *src, int srcBit,
                           int32_t W, int32_t w0);

/* Fetch procedures (the source-side state gives bit offset and palette). */
BMP_SHRINK_FETCH(BmpFetchShrinkByte);
BMP_ENLARGE_FETCH(BmpFetchEnlargeByte);
BMP_SHRINK_FETCH(BmpFetchShrinkMonoGrey);
BMP_ENLARGE_FETCH(BmpFetchEnlargeMonoGrey);
BMP_SHRINK_FETCH(BmpFetchShrinkMonoRgb);
BMP_ENLARGE_FETCH(BmpFetchEnlargeMonoRgb);
BMP_SHRINK_FETCH(BmpFetchShrinkRgb);
BMP_ENLARGE_FETCH(BmpFetchEnlargeRgb);
BMP_SHRINK_FETCH(BmpFetchShrinkIndexRgb);
BMP_ENLARGE_FETCH(BmpFetchEnlargeIndexRgb);
BMP_SHRINK_FETCH(BmpFetchShrinkIndexGrey);
BMP_ENLARGE_FETCH(BmpFetchEnlargeIndexGrey);
BMP_SHRINK_FETCH(BmpFetchShrinkCmyk);
BMP_ENLARGE_FETCH(BmpFetchEnlargeCmyk);

/* Rows of a region taken one after another, bottom up. A row past the region's rows
 * (or a damaged record) reads as a row without spans, so nothing there is touched. */
struct BmpRegionRows {
    const BmpRegion *region;
    const uint8_t *row; /* null past the region */
    int32_t y;
};
void BmpRegionRowsBegin(BmpRegionRows *rows, const BmpRegion *region, int32_t y);
const uint8_t *BmpRegionRowsCurrent(const BmpRegionRows *rows);
void BmpRegionRowsNext(BmpRegionRows *rows);

/* Whether a flag's region or mask is used for this image. */
int BmpXferUsesRegion(const BmpImage *image, uint32_t flags, uint32_t flag);
int BmpXferUsesMask(const BmpImage *image, uint32_t flags, uint32_t flag);
/* 0 when a mask in use does not cover the rectangle (its rows would be read past
 * its end), else 1. */
int BmpXferMaskCovers(const BmpImage *image, const BmpRect *rect, uint32_t flags, uint32_t flag);
/* 1 when the rectangle is empty or lies wholly inside the image. Mode drivers refuse
 * rectangles that reach outside their images: they write and read without clipping. */
int BmpXferRectInside(const BmpImage *image, const BmpRect *rect);
/* Pixels across and rows of an inclusive rectangle, 0 when it is empty that way. */
int32_t BmpXferWidth(const BmpRect *rect);
int32_t BmpXferHeight(const BmpRect *rect);

/* The segments [begin, end) of x0 .. x0 + width - 1 inside the spans of a region row, in
 * order; segment(offset from x0, count) for each. Without a row, the whole width. */
template <typename Segment>
void BmpForEachSpanSegment(const uint8_t *regionRow, int32_t x0, int32_t width, Segment segment)
{
    if (!regionRow) {
        segment(0, width);
        return;
    }
    int32_t start = 0, length = 0, advance = 0;
    int index = BmpRunFindSpan(regionRow, x0, &start, &length);
    const int64_t limit = static_cast<int64_t>(x0) + width;
    int64_t at = start, begin = start > x0 ? start : x0;
    while (index >= 0 && at < limit) {
        const int64_t end = at + length < limit ? at + length : limit;
        if (end > begin)
            segment(static_cast<int32_t>(begin - x0), static_cast<int32_t>(end - begin));
        index = BmpRunNextSpan(regionRow, &advance, &length, index);
        at += advance;
        begin = at;
    }
}

#endif
