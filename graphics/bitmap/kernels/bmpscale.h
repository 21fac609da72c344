/* Row scaling for the interpolating transfer: area-average shrinking and linear
 * enlarging of rows of 1-, 3- and 4-byte pixels, and the vertical steps that combine
 * rows. Every byte of a pixel is scaled alone. For w0 source pixels onto W destination
 * pixels, source pixel j covers [jW, (j + 1)W) and destination pixel k [k w0, (k + 1) w0)
 * on a common axis, so every source pixel weighs W and every destination pixel collects
 * w0; all divisions truncate. Rows vertically work the same way with h0 and H. */
#ifndef NORVA_BITMAP_KERNELS_BMPSCALE_H
#define NORVA_BITMAP_KERNELS_BMPSCALE_H

#include <cstdint>

/* Shrink w0 pixels to W (1 <= W <= w0); table holds v x W. */
void BmpScaleRowByteAverage(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0);
void BmpScaleRowRgbAverage(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0);
void BmpScaleRowCmykAverage(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0);
/* Enlarge w0 pixels to W (W >= w0 >= 1): destination pixel k sits at 2 k w0 - W in units
 * of 1 / (2W); before the first source pixel it copies it, past the last the last. */
void BmpScaleRowByteInterpolate(uint8_t *out, int32_t W, const uint8_t *src, int32_t w0);
void BmpScaleRowRgbInterpolate(uint8_t *out, int32_t W, const uint8_t *src, int32_t w0);
void BmpScaleRowCmykInterpolate(uint8_t *out, int32_t W, const uint8_t *src, int32_t w0);

/* Entry v = v x f, v = 0..255. */
void BmpScaleWeightTable(uint32_t *table, uint32_t f);
/* W x B zeroed sums (BmpAlloc), null without memory. Sums are 64-bit so that no row of
 * any size the engine can hold overflows them. */
uint64_t *BmpScaleAllocAccumulator(int32_t W, int32_t B);
/* The ring: 2n row addresses (the n followed by a copy) and the n buffers of W x B bytes
 * rounded up to 4, in one BmpAlloc block; n = h0 / H + 2 when H < h0, else 2. */
uint8_t **BmpScaleAllocRing(int32_t W, int32_t *n, int32_t h0, int32_t H, int32_t B);
/* Moves entries k .. n - 1 to the front, 0 .. k - 1 behind them; returns k. */
int32_t BmpScaleRotateRing(uint8_t **ring, int32_t n, int32_t k);

/* One destination row k of the vertical area average; b (collected weight) and the
 * accumulator carry over between calls. Returns the ring rows consumed. */
int32_t BmpScaleReduceRows(const uint32_t *table, int32_t R, uint8_t *const *ring, int32_t h0, uint8_t *out,
                           int32_t H, int32_t *b, int32_t k, uint64_t *acc);
/* The three phases of row interpolation, the phase d in units of 1 / (2H). */
int32_t BmpScaleEnlargeFirst(int32_t R, int32_t h0, int32_t H, const uint8_t *a, const uint8_t *b, uint8_t *out,
                             int32_t c, int32_t *d);
int32_t BmpScaleEnlargeBlend(int32_t R, int32_t h0, int32_t H, const uint8_t *a, const uint8_t *b, uint8_t *out,
                             int32_t c, int32_t *d);
int32_t BmpScaleEnlargeLast(int32_t R, int32_t h0, int32_t H, const uint8_t *a, const uint8_t *b, uint8_t *out,
                            int32_t c, int32_t *d);

#endif
