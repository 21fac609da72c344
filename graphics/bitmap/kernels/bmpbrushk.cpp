#include "graphics/bitmap/kernels/bmpbrushk.h"

#include <cstring>

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace {

typedef void (*PixelRule)(uint8_t *, const uint8_t *, int, int);

template <PixelRule Rule, int Bytes, int Column>
int Paint(uint8_t *dst, const ClrColor *colour, const uint8_t *mask, const uint8_t *mask2, int opacity,
          int32_t count, int mode)
{
    opacity &= 255;
    for (int32_t i = 0; i < count; ++i, dst += Bytes)
        Rule(dst, colour->comp, BmpKernelWeight<Column>(mask, mask2, opacity, i), mode);
    return 1;
}

template <int Column>
int PaintCmyk(uint8_t *dst, const ClrColor *colour, const uint8_t *mask, const uint8_t *mask2, int opacity,
              int32_t count, int mode)
{
    opacity &= 255;
    int weights[BMP_CMYK_CHUNK];
    for (int32_t done = 0; done < count; done += BMP_CMYK_CHUNK) {
        int n = count - done < BMP_CMYK_CHUNK ? count - done : BMP_CMYK_CHUNK;
        for (int i = 0; i < n; ++i)
            weights[i] = BmpKernelWeight<Column>(mask, mask2, opacity, done + i);
        BmpMergeChunkCmyk(dst + 4 * done, colour->comp, 0, weights, n, mode);
    }
    return 1;
}

inline int On(const ClrColor *colour)
{
    return (colour->comp[0] | colour->comp[1] | colour->comp[2] | colour->comp[3]) != 0;
}

} // namespace

BMP_BRUSH_KERNEL(BmpInertBrushKernel)
{
    (void)dst, (void)extra, (void)colour, (void)mask, (void)mask2, (void)opacity, (void)count, (void)mergeMode;
    return 0;
}

BMP_BRUSH_KERNEL(BmpBrushGrey)
{
    (void)extra;
    // Normal and the modes grey treats as normal fill the run with whole words.
    const bool plain = mergeMode == BMP_MERGE_NORMAL || mergeMode < 0 || mergeMode > BMP_MERGE_SUBTRACT ||
                       (mergeMode >= BMP_MERGE_HUE && mergeMode <= BMP_MERGE_CHANNEL4);
    if (plain) {
        if (count > 0)
            std::memset(dst, colour->comp[0], static_cast<size_t>(count));
        return 1;
    }
    return Paint<BmpMergePixelGrey, 1, 0>(dst, colour, mask, mask2, opacity, count, mergeMode);
}

BMP_BRUSH_KERNEL(BmpBrushRgb)
{
    (void)extra;
    return Paint<BmpMergePixelRgb, 3, 0>(dst, colour, mask, mask2, opacity, count, mergeMode);
}

#define BMP_BRUSH_KINDS(Kind, Rule, Bytes)                                                                     \
    BMP_BRUSH_KERNEL(BmpBrush##Kind##Masked)                                                                   \
    {                                                                                                          \
        (void)extra;                                                                                           \
        return Paint<Rule, Bytes, 1>(dst, colour, mask, mask2, opacity, count, mergeMode);                     \
    }                                                                                                          \
    BMP_BRUSH_KERNEL(BmpBrush##Kind##Translucent)                                                              \
    {                                                                                                          \
        (void)extra;                                                                                           \
        return Paint<Rule, Bytes, 2>(dst, colour, mask, mask2, opacity, count, mergeMode);                     \
    }                                                                                                          \
    BMP_BRUSH_KERNEL(BmpBrush##Kind##MaskedTranslucent)                                                        \
    {                                                                                                          \
        (void)extra;                                                                                           \
        return Paint<Rule, Bytes, 3>(dst, colour, mask, mask2, opacity, count, mergeMode);                     \
    }                                                                                                          \
    BMP_BRUSH_KERNEL(BmpBrush##Kind##Masked2)                                                                  \
    {                                                                                                          \
        (void)extra;                                                                                           \
        return Paint<Rule, Bytes, 4>(dst, colour, mask, mask2, opacity, count, mergeMode);                     \
    }                                                                                                          \
    BMP_BRUSH_KERNEL(BmpBrush##Kind##Masked2Translucent)                                                       \
    {                                                                                                          \
        (void)extra;                                                                                           \
        return Paint<Rule, Bytes, 5>(dst, colour, mask, mask2, opacity, count, mergeMode);                     \
    }

BMP_BRUSH_KINDS(Grey, BmpMergePixelGrey, 1)
BMP_BRUSH_KINDS(Rgb, BmpMergePixelRgb, 3)

#define BMP_BRUSH_CMYK(name, column)                                                                            \
    BMP_BRUSH_KERNEL(name)                                                                                      \
    {                                                                                                           \
        (void)extra;                                                                                            \
        return PaintCmyk<column>(dst, colour, mask, mask2, opacity, count, mergeMode);                          \
    }

BMP_BRUSH_CMYK(BmpBrushCmyk, 0)
BMP_BRUSH_CMYK(BmpBrushCmykMasked, 1)
BMP_BRUSH_CMYK(BmpBrushCmykTranslucent, 2)
BMP_BRUSH_CMYK(BmpBrushCmykMaskedTranslucent, 3)
BMP_BRUSH_CMYK(BmpBrushCmykMasked2, 4)
BMP_BRUSH_CMYK(BmpBrushCmykMasked2Translucent, 5)

#undef BMP_BRUSH_CMYK

#undef BMP_BRUSH_KINDS

BMP_BRUSH_KERNEL(BmpBrushMono)
{
    (void)mask, (void)mask2, (void)opacity, (void)mergeMode;
    if (count > 0)
        BmpWriteBitRun(dst, static_cast<int>(extra & 7), count, On(colour));
    return 1;
}

BMP_BRUSH_KERNEL(BmpBrushMonoMasked)
{
    (void)mask2, (void)opacity, (void)mergeMode;
    if (count > 0)
        BmpWriteBitsMasked(dst, static_cast<int>(extra & 7), mask, count, On(colour));
    return 1;
}

BMP_BRUSH_KERNEL(BmpBrushMonoTranslucent)
{
    (void)mask, (void)mask2, (void)mergeMode;
    if (count > 0)
        BmpWriteBitRunTranslucent(dst, static_cast<int>(extra & 7), count, On(colour), opacity & 255);
    return 1;
}

BMP_BRUSH_KERNEL(BmpBrushMonoMaskedTranslucent)
{
    (void)mask2, (void)mergeMode;
    if (count > 0)
        BmpWriteBitsMaskedTranslucent(dst, static_cast<int>(extra & 7), mask, count, On(colour), opacity & 255);
    return 1;
}

BMP_BRUSH_KERNEL(BmpBrushMonoMasked2)
{
    (void)opacity, (void)mergeMode;
    if (count > 0)
        BmpWriteBitsMasked2(dst, static_cast<int>(extra & 7), mask, mask2, count, On(colour));
    return 1;
}

BMP_BRUSH_KERNEL(BmpBrushMonoMasked2Translucent)
{
    (void)mergeMode;
    if (count > 0)
        BmpWriteBitsMasked2Translucent(dst, static_cast<int>(extra & 7), mask, mask2, count, On(colour),
                                       opacity & 255);
    return 1;
}

BMP_BRUSH_KERNEL(BmpBrushIndex8)
{
    (void)extra, (void)mask, (void)mask2, (void)opacity, (void)mergeMode;
    if (count > 0)
        std::memset(dst, colour->comp[0], static_cast<size_t>(count));
    return 1;
}

/* The palette colours of pixel and brush mixed by the mask byte and matched back to an
 * index: the 236-colour palette by its direct index, any other through its matcher;
 * the choice is made once for the run, and without either the run stays as it is. */
BMP_BRUSH_KERNEL(BmpBrushIndex8Masked)
{
    (void)mask2, (void)opacity, (void)mergeMode;
    BmpPalette *palette = reinterpret_cast<BmpPalette *>(extra);
    if (!palette || count <= 0)
        return 1;
    const bool standard = palette->kind == BMP_PAL_STD236;
    BmpMatcher *matcher = palette->lookupKind == 1 ? palette->lookup : nullptr;
    if (!standard && !matcher)
        return 1;
    const uint8_t *entries = palette->entries;
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i])
            continue;
        int bgr[3];
        BmpMixPaletteEntries(bgr, entries, dst[i], colour->comp[0], mask[i]);
        dst[i] = static_cast<uint8_t>(standard ? BmpStd236Index(bgr[2], bgr[1], bgr[0])
                                               : BmpMatcherNearest(matcher, bgr[2], bgr[1], bgr[0], entries));
    }
    return 1;
}

const BmpBrushKernel BmpBrushKernelTable[5][6] = {
    {BmpBrushMono, BmpBrushMonoMasked, BmpBrushMonoTranslucent, BmpBrushMonoMaskedTranslucent, BmpBrushMonoMasked2,
     BmpBrushMonoMasked2Translucent},
    {BmpBrushGrey, BmpBrushGreyMasked, BmpBrushGreyTranslucent, BmpBrushGreyMaskedTranslucent, BmpBrushGreyMasked2,
     BmpBrushGreyMasked2Translucent},
    {BmpBrushRgb, BmpBrushRgbMasked, BmpBrushRgbTranslucent, BmpBrushRgbMaskedTranslucent, BmpBrushRgbMasked2,
     BmpBrushRgbMasked2Translucent},
    {BmpBrushCmyk, BmpBrushCmykMasked, BmpBrushCmykTranslucent, BmpBrushCmykMaskedTranslucent, BmpBrushCmykMasked2,
     BmpBrushCmykMasked2Translucent},
    {BmpBrushIndex8, BmpBrushIndex8Masked, BmpInertBrushKernel, BmpInertBrushKernel, BmpInertBrushKernel,
     BmpInertBrushKernel},
};

BmpBrushKernel BmpSelectBrushKernel(const BmpContext *ctx, const BmpImage *image, int coverageMask)
{
    int row = BmpKernelRow(image);
    if (row < 0)
        return BmpInertBrushKernel;
    bool translucent = ctx && ctx->opacity < 255;
    int masks = (coverageMask ? 1 : 0) + (image->mask ? 1 : 0);
    int column = masks == 2 ? (translucent ? 5 : 4) : masks == 1 ? (translucent ? 3 : 1) : (translucent ? 2 : 0);
    return BmpBrushKernelTable[row][column];
}
