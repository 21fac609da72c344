/* Serpentine error diffusion into 8-bit indices of an arbitrary palette through its
 * nearest-colour matcher: even rows left to right, odd rows right to left, 7/16 from the
 * pixel before and 1/16, 5/16, 3/16 from the row above behind, above and ahead. */
#ifndef NORVA_BITMAP_KERNELS_BMPDIFFUSE_H
#define NORVA_BITMAP_KERNELS_BMPDIFFUSE_H

#include <cstdint>

struct BmpContext;
struct BmpMatcher;
struct BmpPalette;

/* errors: three rows (blue, green, red) of width + 2 signed slots from slot offset on,
 * zero-filled by the caller. 1 when every row is done, 0 when progress stops the loop. */
int BmpDiffuseRgbToPalette(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, BmpPalette *dstPalette,
                           int32_t dstStride, const uint8_t *src, int32_t srcStride, int16_t *errors,
                           int32_t slotOffset, BmpMatcher *matcher);
int BmpDiffuseGreyToPalette(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, BmpPalette *dstPalette,
                            int32_t dstStride, const uint8_t *src, int32_t srcStride, int16_t *errors,
                            int32_t slotOffset, BmpMatcher *matcher);
int BmpDiffuseIndexToPalette(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, BmpPalette *dstPalette,
                             int32_t dstStride, const uint8_t *src, const BmpPalette *srcPalette, int32_t srcStride,
                             int16_t *errors, int32_t slotOffset, BmpMatcher *matcher);

#endif
