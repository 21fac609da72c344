/*
 * Paints horizontal runs of a single colour into 1-bit, grey, RGB, CMYK and 8-bit indexed rows.
 * BmpSelectBrushKernel picks a kernel by pixel type and by the masks and opacity in use, and that
 * kernel blends the colour under the merge mode where the type supports it. When the colour can
 * simply be stored, BmpSelectSolidRunKernel offers a quicker fill instead, and null when it
 * cannot. The fill reads a repeated pixel pattern, which BmpSolidPattern has to prepare beforehand
 * for the same image and colour.
 */
#include "graphics/bitmap/kernels/bmpbrushk.h"

#include <cstring>

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmpmergek.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace {

// Arguments are the destination pixel, the colour components, the weight and the merge mode. As a
// template argument the rule is fixed for each painter instead of being chosen per pixel.
typedef void (*PixelRule)(uint8_t *, const uint8_t *, int, int);

// Column is the second index of BmpBrushKernelTable and tells BmpKernelWeight which of the masks
// and the opacity make up the weight. Masks are indexed by pixel while dst moves by Bytes, so
// pixel 2 of an RGB run lies at byte 6 but uses mask byte 2.
template <PixelRule Rule, int Bytes, int Column>
int Paint(uint8_t *dst, const ClrColor *colour, const uint8_t *mask, const uint8_t *mask2, int opacity,
          int32_t count, int mode)
{
    opacity &= 255;
    for (int32_t i = 0; i < count; ++i, dst += Bytes)
        Rule(dst, colour->comp, BmpKernelWeight<Column>(mask, mask2, opacity, i), mode);
    return 1;
}

// CMYK hands the whole run to one merge call instead of applying a rule pixel by pixel, so it
// needs only the column.
template <int Column>
int PaintCmyk(uint8_t *dst, const ClrColor *colour, const uint8_t *mask, const uint8_t *mask2, int opacity,
              int32_t count, int mode)
{
    BmpMergeCmykRun<Column>(dst, colour->comp, 0, mask, mask2, opacity, count, mode);
    return 1;
}

inline int On(const ClrColor *colour)
{
    // All four components count, so {0, 0, 0, 1} sets bits too; components a caller does not use
    // must be zero for the result to be 0.
    return (colour->comp[0] | colour->comp[1] | colour->comp[2] | colour->comp[3]) != 0;
}

/* The modes in which the grey rule takes the colour as it is: normal, every unknown code,
 * and those grey treats as normal. */
inline bool GreyTakesColour(int mode)
{
    // BmpBrushGrey and BmpSelectSolidRunKernel both ask here, which keeps the stored fill and the
    // brush in agreement about the modes.
    return mode == BMP_MERGE_NORMAL || mode < 0 || mode > BMP_MERGE_SUBTRACT ||
           (mode >= BMP_MERGE_HUE && mode <= BMP_MERGE_CHANNEL4);
}

/* n bytes of a pattern of period Bytes stored from dst in pieces of 16, 8 or 4 bytes: the
 * piece at byte k of the run starts at pattern byte k mod Bytes, and the last piece ends
 * at the run's end, overlapping the one before it with the same bytes. */
template <int Bytes>
inline void StorePattern(uint8_t *dst, const uint8_t *pattern, int32_t n)
{
    // The furthest read starts at phase Bytes - 1 and takes 16 bytes, so a 3-byte period needs 18
    // bytes of pattern.
    static_assert(Bytes - 1 + 16 <= BMP_SOLID_PATTERN, "a piece reads past the pattern");
    if (n >= 16) {
        int phase = 0;
        // Stops with 1 to 16 bytes left for the closing piece. For 40 RGB bytes the pieces start
        // at 0, 16 and 24; the last reads from phase 24 % 3 = 0 and rewrites bytes 24 to 31 with
        // equal values.
        for (int32_t k = 0; n - k > 16; k += 16) {
            std::memcpy(dst + k, pattern + phase, 16);
            // For RGB the phase runs 0, 1, 2, 0, as 16 % 3 is 1; both terms are below Bytes, so
            // one subtraction is enough. Periods 1 and 4 divide 16 and stay at phase 0.
            phase += 16 % Bytes;
            if (phase >= Bytes)
                phase -= Bytes;
        }
        std::memcpy(dst + n - 16, pattern + (n - 16) % Bytes, 16);
    } else if (n >= 8) {
        // Two pieces cover 8 to 15 bytes: with 10 RGB bytes the second starts at byte 2 and so
        // reads from pattern byte 2.
        std::memcpy(dst, pattern, 8);
        std::memcpy(dst + n - 8, pattern + (n - 8) % Bytes, 8);
    } else if (n >= 4) {
        std::memcpy(dst, pattern, 4);
        std::memcpy(dst + n - 4, pattern + (n - 4) % Bytes, 4);
    } else {
        for (int32_t k = 0; k < n; ++k)
            dst[k] = pattern[k];
    }
}

} // namespace

// Fills the table's gaps and answers for images without a row. It writes nothing and returns 0,
// whereas the painting kernels return 1.
BMP_BRUSH_KERNEL(BmpInertBrushKernel)
{
    (void)dst, (void)extra, (void)colour, (void)mask, (void)mask2, (void)opacity, (void)count, (void)mergeMode;
    return 0;
}

BMP_BRUSH_KERNEL(BmpBrushGrey)
{
    (void)extra;
    // Normal and the modes grey treats as normal fill the run with whole words.
    if (GreyTakesColour(mergeMode)) {
        // The guard matters because a negative count would turn into a huge size_t.
        if (count > 0)
            std::memset(dst, colour->comp[0], static_cast<size_t>(count));
        return 1;
    }
    return Paint<BmpMergePixelGrey, 1, 0>(dst, colour, mask, mask2, opacity, count, mergeMode);
}

/* A kernel handing its run to one of the painters above (the painter may have commas). */
#define BMP_BRUSH_PAINT(name, ...)                                                                            \
    BMP_BRUSH_KERNEL(name)                                                                                    \
    {                                                                                                         \
        (void)extra;                                                                                          \
        return __VA_ARGS__(dst, colour, mask, mask2, opacity, count, mergeMode);                              \
    }

// Covers columns 1 to 5 only. Column 0 is defined separately, since grey has its own opaque kernel
// with the quick fill.
#define BMP_BRUSH_KINDS(Kind, Rule, Bytes)                                                                    \
    BMP_BRUSH_PAINT(BmpBrush##Kind##Masked, Paint<Rule, Bytes, 1>)                                            \
    BMP_BRUSH_PAINT(BmpBrush##Kind##Translucent, Paint<Rule, Bytes, 2>)                                       \
    BMP_BRUSH_PAINT(BmpBrush##Kind##MaskedTranslucent, Paint<Rule, Bytes, 3>)                                 \
    BMP_BRUSH_PAINT(BmpBrush##Kind##Masked2, Paint<Rule, Bytes, 4>)                                           \
    BMP_BRUSH_PAINT(BmpBrush##Kind##Masked2Translucent, Paint<Rule, Bytes, 5>)

BMP_BRUSH_PAINT(BmpBrushRgb, Paint<BmpMergePixelRgb, 3, 0>)
BMP_BRUSH_KINDS(Grey, BmpMergePixelGrey, 1)
BMP_BRUSH_KINDS(Rgb, BmpMergePixelRgb, 3)

BMP_BRUSH_PAINT(BmpBrushCmyk, PaintCmyk<0>)
BMP_BRUSH_PAINT(BmpBrushCmykMasked, PaintCmyk<1>)
BMP_BRUSH_PAINT(BmpBrushCmykTranslucent, PaintCmyk<2>)
BMP_BRUSH_PAINT(BmpBrushCmykMaskedTranslucent, PaintCmyk<3>)
BMP_BRUSH_PAINT(BmpBrushCmykMasked2, PaintCmyk<4>)
BMP_BRUSH_PAINT(BmpBrushCmykMasked2Translucent, PaintCmyk<5>)

#undef BMP_BRUSH_KINDS
#undef BMP_BRUSH_PAINT

BMP_BRUSH_KERNEL(BmpBrushMono)
{
    (void)mask, (void)mask2, (void)opacity, (void)mergeMode;
    // For 1-bit rows extra carries the bit position of the first pixel, of which the low three
    // bits count: 13 means bit 5 of the byte at dst. The merge mode plays no part in the 1-bit
    // kernels.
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
    // The first component is a palette index here, not a colour, and is stored unchanged.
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
    // In this kernel extra is the palette's address, not a bit position, so a caller must fill it
    // according to the image type.
    BmpPalette *palette = reinterpret_cast<BmpPalette *>(extra);
    if (!palette || count <= 0)
        return 1;
    const bool standard = palette->kind == BMP_PAL_STD236;
    // The lookup is taken as a matcher only when lookupKind is 1.
    BmpMatcher *matcher = palette->lookupKind == 1 ? palette->lookup : nullptr;
    if (!standard && !matcher)
        return 1;
    const uint8_t *entries = palette->entries;
    for (int32_t i = 0; i < count; ++i) {
        // Skipped rather than mixed, because matching an unchanged colour back could give a
        // different index, for example when two entries hold the same colour.
        if (!mask[i])
            continue;
        int bgr[3];
        BmpMixPaletteEntries(bgr, entries, dst[i], colour->comp[0], mask[i]);
        // The mixed colour is held blue first and both lookups take red first, hence the reversed
        // order.
        dst[i] = static_cast<uint8_t>(standard ? BmpStd236Index(bgr[2], bgr[1], bgr[0])
                                               : BmpMatcherNearest(matcher, bgr[2], bgr[1], bgr[0], entries));
    }
    return 1;
}

// Rows follow BmpKernelRow: 1-bit, grey, RGB, CMYK, indexed. Columns are plain, one mask, opacity,
// one mask with opacity, two masks, and two masks with opacity. Indexed rows have only the first
// two; the other combinations draw nothing.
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

// The result is never null. Without a context the brush counts as opaque. The two masks are only
// counted, so a coverage mask alone and an image mask alone select the same column, and both
// together at opacity 128 give column 5.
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

BMP_SOLID_RUN_KERNEL(BmpSolidRunMono)
{
    // The pattern serves only as a flag here: its first byte, 0xFF or 0x00, gives the value of the
    // bits.
    if (count > 0)
        BmpWriteBitRun(dst, static_cast<int>(extra & 7), count, pattern[0] != 0);
}

BMP_SOLID_RUN_KERNEL(BmpSolidRunByte)
{
    (void)extra;
    if (count > 0)
        StorePattern<1>(dst, pattern, count);
}

BMP_SOLID_RUN_KERNEL(BmpSolidRunRgb)
{
    (void)extra;
    // StorePattern counts bytes, and dst must point at the first byte of a pixel because the
    // pattern starts with a whole one.
    if (count > 0)
        StorePattern<3>(dst, pattern, 3 * count);
}

BMP_SOLID_RUN_KERNEL(BmpSolidRunCmyk)
{
    (void)extra;
    if (count > 0)
        StorePattern<4>(dst, pattern, 4 * count);
}

// Indexed by the same row number as the brush table; indexed pixels share the byte fill because
// only the index is stored.
const BmpSolidRunKernel BmpSolidRunKernelTable[5] = {BmpSolidRunMono, BmpSolidRunByte, BmpSolidRunRgb,
                                                     BmpSolidRunCmyk, BmpSolidRunByte};

// The buffer must have room for BMP_SOLID_PATTERN bytes, all of which are written. For RGB {10,
// 20, 30} byte 17 is 30, since 17 % 3 is 2; grey and indexed images repeat the first component
// alone.
void BmpSolidPattern(uint8_t *pattern, const BmpImage *image, const ClrColor *colour)
{
    int period = 1;
    uint8_t pixel[4] = {colour->comp[0], colour->comp[1], colour->comp[2], colour->comp[3]};
    switch (BmpKernelRow(image)) {
    case 0: pixel[0] = On(colour) ? 0xFF : 0x00; break;
    case 2: period = 3; break;
    case 3: period = 4; break;
    default: break;
    }
    for (int i = 0; i < BMP_SOLID_PATTERN; ++i)
        pattern[i] = pixel[i % period];
}

BmpSolidRunKernel BmpSelectSolidRunKernel(const BmpContext *ctx, const BmpImage *image)
{
    const int row = BmpKernelRow(image);
    // Null tells the caller to use the ordinary brush. A missing context leads here too, unlike in
    // BmpSelectBrushKernel. Masks are not examined, so a caller has to rule them out before using
    // the fill.
    if (row < 0 || !ctx || ctx->opacity < 255)
        return nullptr;
    // The 1-bit and indexed brushes store the colour in every mode.
    const int mode = ctx->mergeMode;
    // Grey has its own test because its kernel also stores the colour unchanged in modes such as
    // hue, while RGB and CMYK depend on BmpMergeModeIsPlain.
    if ((row == 1 && !GreyTakesColour(mode)) || ((row == 2 || row == 3) && !BmpMergeModeIsPlain(mode)))
        return nullptr;
    return BmpSolidRunKernelTable[row];
}
