/* Merge modes: how a source value combines with a destination pixel under a weight, the
 * engine's 16.16 HSB conversions, the CMYK support operations and the single-colour
 * merge kernels with their table. */
#ifndef NORVA_BITMAP_KERNELS_BMPMERGEMODE_H
#define NORVA_BITMAP_KERNELS_BMPMERGEMODE_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpImage;

enum BmpMergeMode : int {
    BMP_MERGE_NORMAL = 0,
    BMP_MERGE_ADD = 1,
    BMP_MERGE_ADD_MINUS_WHITE = 2,
    BMP_MERGE_MULTIPLY = 3,
    BMP_MERGE_DIVIDE = 4,
    BMP_MERGE_IF_LIGHTER = 5,
    BMP_MERGE_IF_DARKER = 6,
    BMP_MERGE_LUMINANCE = 7,
    BMP_MERGE_LIGHTER = 8,
    BMP_MERGE_INVERSE = 9,
    BMP_MERGE_HUE = 10,
    BMP_MERGE_SATURATION = 11,
    BMP_MERGE_BRIGHTNESS = 12,
    BMP_MERGE_CHANNEL1 = 13,
    BMP_MERGE_CHANNEL2 = 14,
    BMP_MERGE_CHANNEL3 = 15,
    BMP_MERGE_CHANNEL4 = 16,
    BMP_MERGE_DIFFERENCE = 17,
    BMP_MERGE_XOR = 18,
    BMP_MERGE_OR = 19,
    BMP_MERGE_AND = 20,
    BMP_MERGE_SUBTRACT = 21,
};

/* HSB records: model 6, hue 0-359 as a 16-bit value in comp[0-1], saturation comp[2],
 * brightness comp[3]. RGB records: model 5, blue, green, red. */
void BmpRgbToHsb(ClrColor *out, int red, int green, int blue);
void BmpHsbToRgb(ClrColor *out, const ClrColor *hsb);
void BmpRgbToHsbValues(int red, int green, int blue, int *hue, int *saturation, int *brightness);
void BmpHsbToRgbValues(int hue, int saturation, int brightness, int *red, int *green, int *blue);

/* Exact quotients by 255 without a divide: x / 255 = (x + 1 + (x >> 8)) >> 8 for
 * 0 <= x < 65535, which holds every product of two bytes. */
inline int BmpDiv255(int x)
{
    return (x + 1 + (x >> 8)) >> 8;
}

/* x / 255 truncated toward zero as C divides, |x| < 65535. */
inline int BmpDivTrunc255(int x)
{
    const int sign = x >> 31;
    return (BmpDiv255((x ^ sign) - sign) ^ sign) - sign;
}

/* x / 65025 for 0 <= x < 2^32: (x / 255) / 255, the inner quotient by the multiplier and
 * shift that divide every 32-bit value by 255 exactly. */
inline int BmpDiv65025(uint32_t x)
{
    return BmpDiv255(static_cast<int>((static_cast<uint64_t>(x) * 0x80808081u) >> 39));
}

/* d moved toward t by w / 255: d + (t - d) x w / 255, the quotient truncated. */
inline int BmpBlendToward(int d, int t, int w)
{
    return d + BmpDivTrunc255((t - d) * w);
}

/* The per-channel rules of a destination byte d and source byte s under weight w (0-255,
 * negative for the unweighted rules); CMYK swaps add and add-minus-white and keeps the
 * smaller value in mode 8, so that those modes lighten (less ink) as they do on RGB. Inline
 * so that a row loop of one known mode loses the dispatch. */
inline int BmpChannelRule(int mode, int d, int s, int w, bool cmyk)
{
    if (cmyk && (mode == 1 || mode == 2))
        mode = 3 - mode;
    if (w < 0) {
        switch (mode) {
        case 1: return d + s > 255 ? 255 : d + s;
        case 2: return d + s - 255 < 0 ? 0 : d + s - 255;
        case 3:
        case 7: return BmpDiv255(d * s);
        case 4: return s > 0 ? (d * 255 / s > 255 ? 255 : d * 255 / s) : 255;
        case 8: return cmyk ? (s < d ? s : d) : (s > d ? s : d);
        case 9: return 255 - s;
        case 17: return d > s ? d - s : s - d;
        case 18: return d ^ s;
        case 19: return d | s;
        case 20: return d & s;
        case 21: return d - s < 0 ? 0 : d - s;
        default: return s;
        }
    }
    switch (mode) {
    case 1: {
        int v = d + BmpDiv255(w * s);
        return v > 255 ? 255 : v;
    }
    case 2: {
        int v = d - BmpDiv255(w * (255 - s));
        return v < 0 ? 0 : v;
    }
    case 3:
    case 7: return d - BmpDiv65025(static_cast<uint32_t>((255 - s) * w * d));
    case 4: {
        if (s == 0)
            return d + BmpDiv255(w * (255 - d));
        int v = d + w * d * (255 - s) / (s * 255);
        return v > 255 ? 255 : v;
    }
    case 8: {
        int o = BmpBlendToward(d, s, w);
        return cmyk ? (o <= d ? o : d) : (o >= d ? o : d);
    }
    case 9: return BmpBlendToward(d, 255 - s, w);
    case 17: {
        int v = d - BmpDiv255(w * s);
        return v < 0 ? -v : v;
    }
    case 18: return BmpBlendToward(d, d ^ s, w);
    case 19: return BmpBlendToward(d, d | s, w);
    case 20: return BmpBlendToward(d, d & s, w);
    case 21: {
        int v = d - BmpDiv255(w * s);
        return v < 0 ? 0 : v;
    }
    default: return BmpBlendToward(d, s, w);
    }
}

/* d + (a x b / 255) x (t - d) / 255. */
int BmpBlendByte(int target, int current, int a, int b);
/* d + (o x m1 x m2 / 65025) x (t - d) / 255: the weight is one division of the triple
 * product, not two divisions by 255 in a row. */
int BmpBlendByteMasks(int target, int current, int m1, int m2, int opacity);
/* The palette entries of a pixel's index and the colour's index mixed by a coverage
 * byte m, as blue, green, red: (p x (255 - m) + c x m) / 255. */
void BmpMixPaletteEntries(int *bgr, const uint8_t *entries, int pixelIndex, int colourIndex, int m);
/* Luminance (blue + 6 green + 3 red) / 10 of the colour's RGB form. */
int BmpCmykLuminance(int cyan, int magenta, int yellow, int black);
void BmpCmykPixelToHsb(ClrColor *out, const uint8_t *pixel);
void BmpCmykToHsb(ClrColor *out, int cyan, int magenta, int yellow, int black);
/* 1 when the first colour's RGB form has a smaller largest channel than the second's. */
int BmpCmykDarker(int c1, int m1, int y1, int k1, int c2, int m2, int y2, int k2);

/* One pixel merged by the mode with weight w (0-255), or by the unweighted rules when w
 * is negative. s is the source value in the pixel's byte order. */
void BmpMergePixelGrey(uint8_t *d, const uint8_t *s, int w, int mode);
void BmpMergePixelRgb(uint8_t *d, const uint8_t *s, int w, int mode);
void BmpMergePixelCmyk(uint8_t *d, const uint8_t *s, int w, int mode);

/* Weight of pixel i by kernel column: 0 none (-1, the unweighted rules), 1 the first
 * mask, 2 the opacity, 3 mask x opacity / 255, 4 m1 x m2 / 255, 5 o x m1 x m2 / 65025. */
template <int Column>
inline int BmpKernelWeight(const uint8_t *mask, const uint8_t *mask2, int opacity, int32_t i)
{
    switch (Column) {
    case 0: return -1;
    case 1: return mask[i];
    case 2: return opacity;
    case 3: return BmpDiv255(mask[i] * opacity);
    case 4: return BmpDiv255(mask[i] * mask2[i]);
    default: return BmpDiv65025(static_cast<uint32_t>(opacity * mask[i] * mask2[i]));
    }
}

/* Up to BMP_CMYK_CHUNK CMYK pixels at once, each with its own weight (negative for the
 * unweighted rules); the source advances srcStep bytes per pixel (0 for one colour).
 * The whole-pixel modes convert the chunk's RGB forms in one row call each. */
constexpr int BMP_CMYK_CHUNK = 64;
void BmpMergeChunkCmyk(uint8_t *d, const uint8_t *s, int srcStep, const int *weights, int count, int mode);

/* count CMYK pixels through the chunk merge, weighted by kernel column (see above). */
template <int Column>
inline void BmpMergeCmykRun(uint8_t *d, const uint8_t *s, int srcStep, const uint8_t *mask, const uint8_t *mask2,
                            int opacity, int32_t count, int mode)
{
    opacity &= 255;
    int weights[BMP_CMYK_CHUNK];
    for (int32_t done = 0; done < count; done += BMP_CMYK_CHUNK) {
        int n = count - done < BMP_CMYK_CHUNK ? count - done : BMP_CMYK_CHUNK;
        for (int i = 0; i < n; ++i)
            weights[i] = BmpKernelWeight<Column>(mask, mask2, opacity, done + i);
        BmpMergeChunkCmyk(d + 4 * done, s + srcStep * done, srcStep, weights, n, mode);
    }
}

/* Single-colour kernels: (pixel, bit position or palette, colour in the destination's
 * model, mask byte or none, opacity, merge mode). */
typedef void (*BmpColorKernel)(uint8_t *pixel, uintptr_t extra, const ClrColor *colour, const uint8_t *mask,
                               int opacity, int mergeMode);

void BmpColorNone(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorMono(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorMonoMasked(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorMonoTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorMonoMaskedTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorGrey(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorGreyMasked(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorGreyTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorGreyMaskedTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorRgb(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorRgbMasked(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorRgbTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorRgbMaskedTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorCmyk(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorCmykMasked(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorCmykTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorCmykMaskedTranslucent(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorIdx8(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);
void BmpColorIdx8Masked(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int);

/* Rows: 1-bit, grey, RGB, CMYK, 8-bit indexed. Columns: opaque, opaque with mask,
 * translucent, translucent with mask. */
extern const BmpColorKernel BmpColorKernelTable[5][4];
BmpColorKernel BmpSelectColorKernel(const BmpImage *image, int opacity);

/* The table row of an image's kind (0 1-bit, 1 grey, 2 RGB, 3 CMYK, 4 8-bit indexed),
 * -1 for images no table has a row for. */
int BmpKernelRow(const BmpImage *image);

/* The index of a blended colour on an indexed palette: the 236-colour index for the
 * standard palette, the matcher's answer for a palette with one, else -1. */
struct BmpPalette;
int BmpPaletteMatchIndex(BmpPalette *palette, int red, int green, int blue);

#endif
