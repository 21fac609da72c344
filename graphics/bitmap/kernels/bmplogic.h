/* Logical and inverting transfer modes (AND, OR, XOR, AND NOT, invert in place, copy
 * inverted) on the stored values: bytes of grey, RGB and CMYK pixels, bits of 1-bit
 * pixels, colours of palette entries. Mode-driver interface: rectangles already
 * clipped; only the destination-region flag is honoured. */
#ifndef NORVA_BITMAP_KERNELS_BMPLOGIC_H
#define NORVA_BITMAP_KERNELS_BMPLOGIC_H

#include <cstdint>

#include "graphics/bitmap/kernels/bmpcopy.h"

struct BmpContext;
struct BmpImage;
struct BmpPalette;
struct BmpRect;

enum BmpLogicOp : int {
    BMP_LOGIC_AND,
    BMP_LOGIC_OR,
    BMP_LOGIC_XOR,
    BMP_LOGIC_AND_NOT,
    BMP_LOGIC_INVERT, /* the destination becomes the complement of the source */
    BMP_LOGIC_OPS
};

int32_t BmpBlitAnd(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                   uint32_t flags);
int32_t BmpBlitOr(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                  uint32_t flags);
int32_t BmpBlitXor(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                   uint32_t flags);
int32_t BmpBlitAndNot(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                      uint32_t flags);
/* Invert in place (the dispatcher passes the destination as the source) and copy
 * inverted are the same operation: destination = complement of source. */
int32_t BmpBlitInvert(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect,
                      uint32_t flags);

/* Row procedures of each operation in pair order (BmpXferPair). They walk the
 * destination region's spans and ignore masks and the source region. */
extern const BmpRowProc BmpLogicRowProcs[BMP_LOGIC_OPS][BMP_PAIR_COUNT];

/* 1-bit from 1-bit: count bits from the source bit offset combined into the
 * destination from its bit offset; no bit outside the run changes. Source bits are
 * shifted into place on the fly, so the call needs no buffer and always succeeds. */
void BmpLogicBits(int op, uint8_t *dst, int dstBit, const uint8_t *src, int srcBit, int32_t count);

/* One span of a converting pair: destination (bit offset or palette as extra), source
 * (bit offset or palette), count. Kinds as BmpRowSideAt. */
typedef void (*BmpLogicSpanProc)(uint8_t *dst, uintptr_t dstExtra, const uint8_t *src, uintptr_t srcExtra,
                                 int32_t count);
extern const BmpLogicSpanProc BmpLogicSpans[BMP_LOGIC_OPS][BMP_PAIR_COUNT];

#endif
