/* Brush-through-mask row kernels (one colour painted into a run through up to two
 * coverage masks and the opacity, by the merge mode) and their table. */
#ifndef NORVA_BITMAP_KERNELS_BMPBRUSHK_H
#define NORVA_BITMAP_KERNELS_BMPBRUSHK_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpImage;

/* extra: the bit offset 0-7 of the first pixel for 1-bit rows, the BmpPalette for
 * indexed rows. colour: in the destination's model (comp[0] holds the index for indexed
 * rows). 1 when the kernel ran; the inert kernel writes nothing and returns 0. */
typedef int (*BmpBrushKernel)(uint8_t *dst, uintptr_t extra, const ClrColor *colour, const uint8_t *mask,
                              const uint8_t *mask2, int opacity, int32_t count, int mergeMode);

#define BMP_BRUSH_KERNEL(name)                                                                                  \
    int name(uint8_t *dst, uintptr_t extra, const ClrColor *colour, const uint8_t *mask, const uint8_t *mask2,  \
             int opacity, int32_t count, int mergeMode)

BMP_BRUSH_KERNEL(BmpInertBrushKernel);
BMP_BRUSH_KERNEL(BmpBrushMono);
BMP_BRUSH_KERNEL(BmpBrushMonoMasked);
BMP_BRUSH_KERNEL(BmpBrushMonoTranslucent);
BMP_BRUSH_KERNEL(BmpBrushMonoMaskedTranslucent);
BMP_BRUSH_KERNEL(BmpBrushMonoMasked2);
BMP_BRUSH_KERNEL(BmpBrushMonoMasked2Translucent);
BMP_BRUSH_KERNEL(BmpBrushGrey);
BMP_BRUSH_KERNEL(BmpBrushGreyMasked);
BMP_BRUSH_KERNEL(BmpBrushGreyTranslucent);
BMP_BRUSH_KERNEL(BmpBrushGreyMaskedTranslucent);
BMP_BRUSH_KERNEL(BmpBrushGreyMasked2);
BMP_BRUSH_KERNEL(BmpBrushGreyMasked2Translucent);
BMP_BRUSH_KERNEL(BmpBrushRgb);
BMP_BRUSH_KERNEL(BmpBrushRgbMasked);
BMP_BRUSH_KERNEL(BmpBrushRgbTranslucent);
BMP_BRUSH_KERNEL(BmpBrushRgbMaskedTranslucent);
BMP_BRUSH_KERNEL(BmpBrushRgbMasked2);
BMP_BRUSH_KERNEL(BmpBrushRgbMasked2Translucent);
BMP_BRUSH_KERNEL(BmpBrushCmyk);
BMP_BRUSH_KERNEL(BmpBrushCmykMasked);
BMP_BRUSH_KERNEL(BmpBrushCmykTranslucent);
BMP_BRUSH_KERNEL(BmpBrushCmykMaskedTranslucent);
BMP_BRUSH_KERNEL(BmpBrushCmykMasked2);
BMP_BRUSH_KERNEL(BmpBrushCmykMasked2Translucent);
BMP_BRUSH_KERNEL(BmpBrushIndex8);
BMP_BRUSH_KERNEL(BmpBrushIndex8Masked);

/* Solid runs: one pixel value stored over a run in wide pieces, the same bytes as the
 * plain brush kernel (column 0) writes wherever BmpSelectSolidRunKernel offers one. The
 * pattern is the pixel's bytes repeated from byte 0 (BmpSolidPattern); extra as above. */
constexpr int BMP_SOLID_PATTERN = 32;
typedef void (*BmpSolidRunKernel)(uint8_t *dst, uintptr_t extra, const uint8_t *pattern, int32_t count);

#define BMP_SOLID_RUN_KERNEL(name) void name(uint8_t *dst, uintptr_t extra, const uint8_t *pattern, int32_t count)

BMP_SOLID_RUN_KERNEL(BmpSolidRunMono);
BMP_SOLID_RUN_KERNEL(BmpSolidRunByte);
BMP_SOLID_RUN_KERNEL(BmpSolidRunRgb);
BMP_SOLID_RUN_KERNEL(BmpSolidRunCmyk);

/* Rows as the brush table's. */
extern const BmpSolidRunKernel BmpSolidRunKernelTable[5];

/* The pattern of a colour in the image's model (as the brush kernels take it):
 * BMP_SOLID_PATTERN bytes; for 1-bit images all 0x00 or all 0xFF. */
void BmpSolidPattern(uint8_t *pattern, const BmpImage *image, const ClrColor *colour);

/* The solid-run kernel for the image when the context's plain brush kernel would store
 * the colour unchanged (opaque, a merge mode that takes the colour as it is); null when
 * it would not or the image has no table row. The image's mask is not looked at. */
BmpSolidRunKernel BmpSelectSolidRunKernel(const BmpContext *ctx, const BmpImage *image);

/* Rows 1-bit, grey, RGB, CMYK, 8-bit indexed; columns: no mask 0/2, one mask 1/3, two
 * masks 4/5, the odd-numbered later ones translucent. */
extern const BmpBrushKernel BmpBrushKernelTable[5][6];

/* Both the coverage flag and the destination's mask give column 4/5, one of them 1/3,
 * neither 0/2; translucent when the opacity is below 255. */
BmpBrushKernel BmpSelectBrushKernel(const BmpContext *ctx, const BmpImage *image, int coverageMask);

#endif
