/*
 * Merges single pixels of grey, RGB, CMYK, 1-bit and 8-bit indexed rows under a numeric merge mode
 * and a weight, and picks the kernel that paints one flat colour onto an image. A negative weight
 * means full strength without blending, and other weights run on a scale of 255.
 * BmpSelectColorKernel takes a row from the image type and a column from mask and opacity; the
 * grey, RGB and CMYK kernels it returns work out the weight and hand the pixel to a BmpMergePixel
 * function. Modes that judge or move a whole colour convert CMYK to RGB first, one pixel at a time
 * or in batches through BmpMergeChunkCmyk. Three-byte colours are ordered blue, green, red
 * throughout.
 */
#include "graphics/bitmap/kernels/bmpmergemode.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/colour/colour.h"

namespace {

inline int Blend(int d, int t, int w)
{
    return BmpBlendToward(d, t, w);
}

inline int Max3(int a, int b, int c)
{
    return a > b ? (a > c ? a : c) : (b > c ? b : c);
}

inline int ChannelRule(int mode, int d, int s, int w, bool cmyk)
{
    return BmpChannelRule(mode, d, s, w, cmyk);
}

/* The modes that touch channels one by one: 13 on (the first Channels modes from 13 on
 * address one byte), the per-channel rules, and normal for every other code. */
template <int Channels, bool Cmyk>
inline void ChannelModes(uint8_t *d, const uint8_t *s, int w, int mode)
{
    // Only as many codes as there are channels count here: RGB takes 13 to 15, CMYK 13 to 16. Mode
    // 16 on RGB therefore falls through to the normal rule, and mode 14 on RGB changes only the
    // green byte.
    if (mode >= 13 && mode < 13 + Channels) {
        int c = mode - 13;
        d[c] = static_cast<uint8_t>(w < 0 ? s[c] : Blend(d[c], s[c], w));
        return;
    }
    // Modes 5, 6, 7 and 10 to 12 are missing from this list because the RGB and CMYK callers deal
    // with them before coming here.
    const bool perChannel = (mode >= 1 && mode <= 4) || mode == 8 || mode == 9 || (mode >= 17 && mode <= 21);
    for (int c = 0; c < Channels; ++c)
        d[c] = static_cast<uint8_t>(perChannel ? ChannelRule(mode, d[c], s[c], w, Cmyk)
                                               : w < 0 ? s[c] : Blend(d[c], s[c], w));
}

// The division truncates toward zero: 100 toward 50 at weight 128 is 100 + (-6400 / 255) = 100 -
// 25 = 75. Hue is moved along the plain number line as well, so 350 toward 10 at weight 128 gives
// 180.
inline int Move(int d, int s, int w)
{
    return w < 0 ? s : d + w * (s - d) / 255;
}

/* The RGB form of one CMYK pixel (blue, green, red), default settings. */
inline void CmykToRgb(uint8_t *bgr, const uint8_t *cmyk)
{
    uint8_t row[4];
    CmsCmykRowsToRgb(nullptr, row, cmyk, 1, 1);
    bgr[0] = row[0];
    bgr[1] = row[1];
    bgr[2] = row[2];
}

// Brightness is the largest of the converted red, green and blue, the same measure the RGB modes 5
// and 6 compare.
inline int CmykBrightness(const uint8_t *cmyk)
{
    uint8_t bgr[3];
    CmykToRgb(bgr, cmyk);
    return Max3(bgr[0], bgr[1], bgr[2]);
}

/* Moves one HSB component of d toward s's; writes the result back as blue, green, red. */
inline void MoveHsb(int mode, int w, int dh, int ds, int dv, int sh, int ss, int sv, uint8_t *bgr)
{
    // Mode 10 moves hue, 11 saturation, and any other code brightness, so callers must pass only
    // 10 to 12.
    if (mode == 10)
        dh = Move(dh, sh, w);
    else if (mode == 11)
        ds = Move(ds, ss, w);
    else
        dv = Move(dv, sv, w);
    int r, g, b;
    BmpHsbToRgbValues(dh, ds, dv, &r, &g, &b);
    bgr[0] = static_cast<uint8_t>(b);
    bgr[1] = static_cast<uint8_t>(g);
    bgr[2] = static_cast<uint8_t>(r);
}

// CMYK pixels get their components from ClrRgbToHsbValues and RGB pixels from BmpRgbToHsbValues,
// but both return through BmpHsbToRgbValues in MoveHsb. The three must therefore agree on the
// scale of the components.
inline void HsbOfCmyk(const uint8_t *cmyk, int *h, int *s, int *v)
{
    uint8_t bgr[3];
    CmykToRgb(bgr, cmyk);
    int16_t hh, ss, vv;
    ClrRgbToHsbValues(&hh, &ss, &vv, bgr[2], bgr[1], bgr[0]);
    *h = hh;
    *s = ss;
    *v = vv;
}

} // namespace

// Takes channels of 0 to 255 and gives hue in whole degrees from 0 to 359, with saturation and
// brightness from 0 to 255. Greys, black included, get hue 0 and saturation 0.
void BmpRgbToHsbValues(int red, int green, int blue, int *hue, int *saturation, int *brightness)
{
    int mx = Max3(red, green, blue);
    int mn = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
    int delta = mx - mn;
    int s = mx == 0 ? 0 : delta * 255 / mx;
    int h = 0;
    // For channels up to 255, any nonzero delta gives a saturation of at least 1, so this test
    // also keeps the hue division below from dividing by zero.
    if (s != 0) {
        int x;
        if (red == mx)
            x = green - blue;
        else if (green == mx)
            x = blue - red + 2 * delta;
        else
            x = red - green + 4 * delta;
        // x places the hue in units of delta, 60 degrees each, and delta / 2 rounds positive
        // values. For red 255, green 0, blue 128, x is -128 and h is (-7680 + 127) / 255 = -29,
        // which wraps to 331.
        h = (60 * x + delta / 2) / delta;
        if (h < 0)
            h += 360;
    }
    *hue = h;
    *saturation = s;
    *brightness = mx;
}

// Inverse of BmpRgbToHsbValues, in 16.16 fixed point. Hue 90, saturation 255, brightness 200 falls
// in sector 1 with f = 32768, so p = 0 and q = 100, giving red 100, green 200, blue 0.
void BmpHsbToRgbValues(int hue, int saturation, int brightness, int *red, int *green, int *blue)
{
    const int v = brightness;
    if (saturation == 0) {
        *red = *green = *blue = v;
        return;
    }
    const int32_t s = saturation * 65536 / 255;
    const int32_t f = (hue % 60) * 65536 / 60;
    const int32_t p = ((65536 - s) * v + 32768) >> 16;
    // Both factors are halved before multiplying so that the product stays within 2^30 and fits 32
    // bits; shifting by 14 instead of 16 makes up for the two halvings.
    const int32_t q = ((65536 - (((f >> 1) * (s >> 1)) >> 14)) * v + 32768) >> 16;
    const int32_t t = ((65536 - ((((65536 - f) >> 1) * (s >> 1)) >> 14)) * v + 32768) >> 16;
    int r, g, b;
    // The remainder by 6 lets a hue of 360 land in sector 0 again.
    switch ((hue / 60) % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    *red = r;
    *green = g;
    *blue = b;
}

void BmpRgbToHsb(ClrColor *out, int red, int green, int blue)
{
    int h, s, v;
    BmpRgbToHsbValues(red, green, blue, &h, &s, &v);
    *out = ClrColor{};
    out->model = CLR_HSB;
    out->paletteType = 5;
    // Hue goes up to 359 and does not fit a byte, so it is stored as a short at index 0, while
    // saturation and brightness take bytes 2 and 3. BmpHsbToRgb reads the same layout.
    ClrSetShort(out, 0, h);
    out->comp[2] = static_cast<uint8_t>(s);
    out->comp[3] = static_cast<uint8_t>(v);
}

void BmpHsbToRgb(ClrColor *out, const ClrColor *hsb)
{
    int r, g, b;
    // The components are read before *out is cleared, so out and hsb may be the same object.
    BmpHsbToRgbValues(ClrGetShort(hsb, 0), hsb->comp[2], hsb->comp[3], &r, &g, &b);
    *out = ClrColor{};
    out->model = CLR_RGB;
    out->paletteType = 5;
    out->comp[CLR_BLUE] = static_cast<uint8_t>(b);
    out->comp[CLR_GREEN] = static_cast<uint8_t>(g);
    out->comp[CLR_RED] = static_cast<uint8_t>(r);
}

// Combines the two weights first, then moves current toward target, truncating at both divisions.
// Target 200, current 100 and weights 128 and 128 give 16384 / 255 = 64, then 100 + 6400 / 255 =
// 125.
int BmpBlendByte(int target, int current, int a, int b)
{
    return static_cast<uint8_t>(current + (a * b / 255) * (target - current) / 255);
}

// The three factors are multiplied before the single division by 255 x 255, which loses less than
// dividing after each one. With all three at 255 the product is 16581375, well within an int, and
// the weight is exactly 255.
int BmpBlendByteMasks(int target, int current, int m1, int m2, int opacity)
{
    return static_cast<uint8_t>(current + (opacity * m1 * m2 / 65025) * (target - current) / 255);
}

// Luminance is taken from the converted RGB with weights of 1 for blue, 6 for green and 3 for red,
// out of 10. Mode 7 uses the same sum for RGB pixels and in the chunk version, so the three places
// must stay alike.
int BmpCmykLuminance(int cyan, int magenta, int yellow, int black)
{
    const uint8_t cmyk[4] = {static_cast<uint8_t>(cyan), static_cast<uint8_t>(magenta), static_cast<uint8_t>(yellow),
                             static_cast<uint8_t>(black)};
    uint8_t bgr[3];
    CmykToRgb(bgr, cmyk);
    return (bgr[0] + 6 * bgr[1] + 3 * bgr[2]) / 10;
}

void BmpCmykPixelToHsb(ClrColor *out, const uint8_t *pixel)
{
    int h, s, v;
    HsbOfCmyk(pixel, &h, &s, &v);
    *out = ClrColor{};
    out->model = CLR_HSB;
    out->paletteType = 5;
    ClrSetShort(out, 0, h);
    out->comp[2] = static_cast<uint8_t>(s);
    out->comp[3] = static_cast<uint8_t>(v);
}

void BmpCmykToHsb(ClrColor *out, int cyan, int magenta, int yellow, int black)
{
    const uint8_t cmyk[4] = {static_cast<uint8_t>(cyan), static_cast<uint8_t>(magenta), static_cast<uint8_t>(yellow),
                             static_cast<uint8_t>(black)};
    BmpCmykPixelToHsb(out, cmyk);
}

// Returns 1 only when the first colour is strictly darker; equal brightness gives 0.
int BmpCmykDarker(int c1, int m1, int y1, int k1, int c2, int m2, int y2, int k2)
{
    const uint8_t a[4] = {static_cast<uint8_t>(c1), static_cast<uint8_t>(m1), static_cast<uint8_t>(y1),
                          static_cast<uint8_t>(k1)};
    const uint8_t b[4] = {static_cast<uint8_t>(c2), static_cast<uint8_t>(m2), static_cast<uint8_t>(y2),
                          static_cast<uint8_t>(k2)};
    return CmykBrightness(a) < CmykBrightness(b) ? 1 : 0;
}

void BmpMergePixelGrey(uint8_t *d, const uint8_t *s, int w, int mode)
{
    switch (mode) {
    case 5:
    case 6: {
        // The comparison is made against the already blended value, not the raw source. Mode 5
        // keeps the result only if it is brighter than the destination, mode 6 only if it is no
        // brighter.
        int o = w < 0 ? s[0] : Blend(d[0], s[0], w);
        if (mode == 5 ? d[0] < o : d[0] >= o)
            d[0] = static_cast<uint8_t>(o);
        return;
    }
    case 1: case 2: case 3: case 4: case 7: case 8: case 9:
    case 17: case 18: case 19: case 20: case 21:
        // Mode 7 needs no luminance step here, since a grey pixel has just one byte. Modes 10 to
        // 16, which address hue, saturation, brightness or a colour channel, end in the normal
        // rule below.
        d[0] = static_cast<uint8_t>(ChannelRule(mode, d[0], s[0], w, false));
        return;
    default:
        d[0] = static_cast<uint8_t>(w < 0 ? s[0] : Blend(d[0], s[0], w));
        return;
    }
}

void BmpMergePixelRgb(uint8_t *d, const uint8_t *s, int w, int mode)
{
    switch (mode) {
    case 5:
    case 6: {
        uint8_t o[3];
        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<uint8_t>(w < 0 ? s[c] : Blend(d[c], s[c], w));
        // One brightness decides for the whole pixel, so the three bytes are replaced together or
        // not at all and channels of the two colours never mix.
        int bd = Max3(d[0], d[1], d[2]), bo = Max3(o[0], o[1], o[2]);
        if (mode == 5 ? bd < bo : bd >= bo)
            d[0] = o[0], d[1] = o[1], d[2] = o[2];
        return;
    }
    case 7: {
        // Scales the destination by the source's luminance, so a white source (l = 255) changes
        // nothing. For d = 200 and l = 128, a negative weight gives 25600 / 255 = 100, and weight
        // 128 gives 200 - 3251200 / 65025 = 151.
        int l = (s[0] + 6 * s[1] + 3 * s[2]) / 10;
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<uint8_t>(w < 0 ? d[c] * l / 255 : d[c] + (l - 255) * w * d[c] / 65025);
        return;
    }
    case 10:
    case 11:
    case 12: {
        int dh, ds, dv, sh, ss, sv;
        // Bytes are stored blue first, hence index 2 for red. Both pixels are broken down before
        // MoveHsb writes its result over d.
        BmpRgbToHsbValues(s[2], s[1], s[0], &sh, &ss, &sv);
        BmpRgbToHsbValues(d[2], d[1], d[0], &dh, &ds, &dv);
        MoveHsb(mode, w, dh, ds, dv, sh, ss, sv, d);
        return;
    }
    default:
        ChannelModes<3, false>(d, s, w, mode);
        return;
    }
}

void BmpMergePixelCmyk(uint8_t *d, const uint8_t *s, int w, int mode)
{
    switch (mode) {
    case 5:
    case 6: {
        uint8_t o[4];
        for (int c = 0; c < 4; ++c)
            o[c] = static_cast<uint8_t>(w < 0 ? s[c] : Blend(d[c], s[c], w));
        int bd = CmykBrightness(d), bo = CmykBrightness(o);
        if (mode == 5 ? bd < bo : bd >= bo)
            for (int c = 0; c < 4; ++c)
                d[c] = o[c];
        return;
    }
    case 7: {
        int l = BmpCmykLuminance(s[0], s[1], s[2], s[3]);
        for (int c = 0; c < 4; ++c)
            d[c] = static_cast<uint8_t>(w < 0 ? d[c] * l / 255 : d[c] + (l - 255) * w * d[c] / 65025);
        return;
    }
    case 10:
    case 11:
    case 12: {
        int dh, ds, dv, sh, ss, sv;
        HsbOfCmyk(s, &sh, &ss, &sv);
        HsbOfCmyk(d, &dh, &ds, &dv);
        uint8_t bgr[4] = {0, 0, 0, 0};
        MoveHsb(mode, w, dh, ds, dv, sh, ss, sv, bgr);
        // The pixel is rebuilt from RGB, so all four inks may change even though only one
        // component was moved.
        CmsRgbRowsToCmyk(nullptr, d, bgr, 1, 1);
        return;
    }
    default:
        ChannelModes<4, true>(d, s, w, mode);
        return;
    }
}

// Batch form of BmpMergePixelCmyk with one weight per pixel; it repeats that function's rules so
// that a row needs only a few converter calls, and a rule changed in one must be changed in the
// other. Destination pixels are packed four bytes apart, while srcStep sets the source spacing, so
// a step of 0 applies one colour to the whole run.
void BmpMergeChunkCmyk(uint8_t *d, const uint8_t *s, int srcStep, const int *weights, int count, int mode)
{
    if (count <= 0)
        return;
    // Pixels past the limit are left untouched and nothing is reported back, so a caller with a
    // longer row has to split it into chunks itself.
    if (count > BMP_CMYK_CHUNK)
        count = BMP_CMYK_CHUNK;
    // The remaining modes work on ink bytes directly and gain nothing from batched conversion.
    if (!(mode == 5 || mode == 6 || mode == 7 || mode == 10 || mode == 11 || mode == 12)) {
        for (int i = 0; i < count; ++i, d += 4, s += srcStep)
            BmpMergePixelCmyk(d, s, weights[i], mode);
        return;
    }
    uint8_t source[4 * BMP_CMYK_CHUNK], rgbA[3 * BMP_CMYK_CHUNK + 4], rgbB[3 * BMP_CMYK_CHUNK + 4];
    // Packs the source pixels tightly, since the row converter is given no pixel step.
    for (int i = 0; i < count; ++i)
        std::memcpy(source + 4 * i, s + i * srcStep, 4);
    if (mode == 5 || mode == 6) {
        uint8_t blended[4 * BMP_CMYK_CHUNK];
        for (int i = 0; i < 4 * count; ++i) {
            // i counts bytes, so the four inks of a pixel share one weight: byte 6 is the third
            // ink of pixel 1.
            int w = weights[i / 4];
            blended[i] = static_cast<uint8_t>(w < 0 ? source[i] : Blend(d[i], source[i], w));
        }
        // The destination must be converted before the loop below overwrites any of it.
        CmsCmykRowsToRgb(nullptr, rgbA, d, count, 1);
        CmsCmykRowsToRgb(nullptr, rgbB, blended, count, 1);
        for (int i = 0; i < count; ++i) {
            int bd = Max3(rgbA[3 * i], rgbA[3 * i + 1], rgbA[3 * i + 2]);
            int bo = Max3(rgbB[3 * i], rgbB[3 * i + 1], rgbB[3 * i + 2]);
            if (mode == 5 ? bd < bo : bd >= bo)
                std::memcpy(d + 4 * i, blended + 4 * i, 4);
        }
        return;
    }
    // Modes 7 and 10 to 12 all need the source in RGB; mode 7 returns before the destination is
    // converted because it scales the ink bytes as they are.
    CmsCmykRowsToRgb(nullptr, rgbB, source, count, 1);
    if (mode == 7) {
        for (int i = 0; i < count; ++i) {
            const uint8_t *t = rgbB + 3 * i;
            int l = (t[0] + 6 * t[1] + 3 * t[2]) / 10, w = weights[i];
            for (int c = 0; c < 4; ++c) {
                uint8_t &x = d[4 * i + c];
                x = static_cast<uint8_t>(w < 0 ? x * l / 255 : x + (l - 255) * w * x / 65025);
            }
        }
        return;
    }
    CmsCmykRowsToRgb(nullptr, rgbA, d, count, 1);
    for (int i = 0; i < count; ++i) {
        int16_t dh, ds, dv, sh, ss, sv;
        const uint8_t *a = rgbA + 3 * i, *b = rgbB + 3 * i;
        ClrRgbToHsbValues(&dh, &ds, &dv, a[2], a[1], a[0]);
        ClrRgbToHsbValues(&sh, &ss, &sv, b[2], b[1], b[0]);
        // The result replaces the destination's RGB in place, which works because its components
        // were already read into dh, ds and dv. The final call then converts the whole batch back
        // to CMYK.
        MoveHsb(mode, weights[i], dh, ds, dv, sh, ss, sv, rgbA + 3 * i);
    }
    CmsRgbRowsToCmyk(nullptr, d, rgbA, count, 1);
}

// Returns the index chosen for a colour, or -1 when the palette is null or has no way to match.
// The 236-colour kind is tested first, so any lookup such a palette carries is not used. Callers
// must check for -1 before narrowing to a byte.
int BmpPaletteMatchIndex(BmpPalette *palette, int red, int green, int blue)
{
    if (!palette)
        return -1;
    if (palette->kind == BMP_PAL_STD236)
        return BmpStd236Index(red, green, blue);
    if (palette->lookupKind == 1 && palette->lookup)
        return BmpMatcherNearest(palette->lookup, red, green, blue, palette->entries);
    return -1;
}

/* ---- single-colour kernels ---------------------------------------------------------- */

void BmpColorNone(uint8_t *, uintptr_t, const ClrColor *, const uint8_t *, int, int)
{
}

namespace {

// Bits count from the most significant: offset 0 is 128 and offset 7 is 1. Only the low three bits
// of extra are used, so pixel must already point at the right byte. The bit is set if any of the
// four component bytes is nonzero, otherwise cleared.
inline void PutBit(uint8_t *pixel, uintptr_t extra, const ClrColor *colour)
{
    uint8_t bit = static_cast<uint8_t>(128 >> (extra & 7));
    if (colour->comp[0] | colour->comp[1] | colour->comp[2] | colour->comp[3])
        *pixel |= bit;
    else
        *pixel &= static_cast<uint8_t>(~bit);
}

typedef void (*PixelRule)(uint8_t *, const uint8_t *, int, int);


// Bit 0 of Column stands for a mask and bit 1 for opacity, matching the table's column order. Rule
// is a template argument, so each kernel is tied to its pixel function at compile time.
template <PixelRule Rule, int Column>
void ColourKernel(uint8_t *pixel, uintptr_t, const ClrColor *colour, const uint8_t *mask, int opacity, int mode)
{
    Rule(pixel, colour->comp, BmpKernelWeight<Column>(mask, nullptr, opacity & 255, 0), mode);
}

} // namespace

void BmpColorMono(uint8_t *pixel, uintptr_t extra, const ClrColor *colour, const uint8_t *, int, int)
{
    PutBit(pixel, extra, colour);
}

// One bit cannot hold partial coverage, so any nonzero mask value writes the colour in full; the
// translucent variants treat opacity the same way.
void BmpColorMonoMasked(uint8_t *pixel, uintptr_t extra, const ClrColor *colour, const uint8_t *mask, int, int)
{
    if (mask[0])
        PutBit(pixel, extra, colour);
}

void BmpColorMonoTranslucent(uint8_t *pixel, uintptr_t extra, const ClrColor *colour, const uint8_t *, int opacity,
                             int)
{
    if (opacity & 255)
        PutBit(pixel, extra, colour);
}

void BmpColorMonoMaskedTranslucent(uint8_t *pixel, uintptr_t extra, const ClrColor *colour, const uint8_t *mask,
                                   int opacity, int)
{
    if ((opacity & 255) && mask[0])
        PutBit(pixel, extra, colour);
}

// Defines the four variants of one pixel kind in table column order: plain, masked, translucent,
// masked and translucent.
#define BMP_COLOUR_KERNELS(Kind, Rule)                                                                          \
    void BmpColor##Kind(uint8_t *p, uintptr_t e, const ClrColor *c, const uint8_t *m, int o, int mode)          \
    {                                                                                                           \
        ColourKernel<Rule, 0>(p, e, c, m, o, mode);                                                             \
    }                                                                                                           \
    void BmpColor##Kind##Masked(uint8_t *p, uintptr_t e, const ClrColor *c, const uint8_t *m, int o, int mode)  \
    {                                                                                                           \
        ColourKernel<Rule, 1>(p, e, c, m, o, mode);                                                             \
    }                                                                                                           \
    void BmpColor##Kind##Translucent(uint8_t *p, uintptr_t e, const ClrColor *c, const uint8_t *m, int o,       \
                                     int mode)                                                                  \
    {                                                                                                           \
        ColourKernel<Rule, 2>(p, e, c, m, o, mode);                                                             \
    }                                                                                                           \
    void BmpColor##Kind##MaskedTranslucent(uint8_t *p, uintptr_t e, const ClrColor *c, const uint8_t *m, int o, \
                                           int mode)                                                            \
    {                                                                                                           \
        ColourKernel<Rule, 3>(p, e, c, m, o, mode);                                                             \
    }

BMP_COLOUR_KERNELS(Grey, BmpMergePixelGrey)
BMP_COLOUR_KERNELS(Rgb, BmpMergePixelRgb)
BMP_COLOUR_KERNELS(Cmyk, BmpMergePixelCmyk)

#undef BMP_COLOUR_KERNELS

void BmpColorIdx8(uint8_t *pixel, uintptr_t, const ClrColor *colour, const uint8_t *, int, int)
{
    *pixel = colour->comp[0];
}

// Mixes two palette colours, leaving the result as blue, green, red. A byte of 10 mixed with 200
// at m = 128 gives (1270 + 25600) / 255 = 105. m must lie in 0 to 255.
void BmpMixPaletteEntries(int *bgr, const uint8_t *entries, int pixelIndex, int colourIndex, int m)
{
    const uint8_t *p = entries + 3 * pixelIndex, *c = entries + 3 * colourIndex;
    for (int i = 0; i < 3; ++i)
        bgr[i] = (p[i] * (255 - m) + c[i] * m) / 255;
}

// Indices cannot be blended, so the two palette colours are mixed and the result is matched back
// to an index. extra carries the palette pointer here, and comp[0] is the colour's index. Even a
// mask of 255 goes through the matcher, so the index written is the matcher's choice rather than
// comp[0] itself.
void BmpColorIdx8Masked(uint8_t *pixel, uintptr_t extra, const ClrColor *colour, const uint8_t *mask, int, int)
{
    BmpPalette *palette = reinterpret_cast<BmpPalette *>(extra);
    const int m = mask[0];
    if (!m || !palette)
        return;
    int mixed[3];
    BmpMixPaletteEntries(mixed, palette->entries, *pixel, colour->comp[0], m);
    int index = BmpPaletteMatchIndex(palette, mixed[2], mixed[1], mixed[0]);
    // With no match available the pixel keeps its old index.
    if (index >= 0)
        *pixel = static_cast<uint8_t>(index);
}

// Rows follow BmpKernelRow and columns the formula in BmpSelectColorKernel, so the order of
// entries must change together with both. Indexed images have no translucent variants: at less
// than full opacity nothing is drawn.
const BmpColorKernel BmpColorKernelTable[5][4] = {
    {BmpColorMono, BmpColorMonoMasked, BmpColorMonoTranslucent, BmpColorMonoMaskedTranslucent},
    {BmpColorGrey, BmpColorGreyMasked, BmpColorGreyTranslucent, BmpColorGreyMaskedTranslucent},
    {BmpColorRgb, BmpColorRgbMasked, BmpColorRgbTranslucent, BmpColorRgbMaskedTranslucent},
    {BmpColorCmyk, BmpColorCmykMasked, BmpColorCmykTranslucent, BmpColorCmykMaskedTranslucent},
    {BmpColorIdx8, BmpColorIdx8Masked, BmpColorNone, BmpColorNone},
};

// Gives the table row for an image, or -1 for a null image, an unknown type or an indexed image
// that is not 8 bits deep.
int BmpKernelRow(const BmpImage *image)
{
    if (!image)
        return -1;
    switch (image->type) {
    case BMP_MONO: return 0;
    case BMP_GREY: return 1;
    case BMP_RGB: return 2;
    case BMP_CMYK: return 3;
    case BMP_INDEXED: return image->bitsPerPixel == 8 ? 4 : -1;
    default: return -1;
    }
}

// Always returns a callable kernel: images without a table row get BmpColorNone, which does
// nothing, so callers need no null check.
BmpColorKernel BmpSelectColorKernel(const BmpImage *image, int opacity)
{
    int row = BmpKernelRow(image);
    if (row < 0)
        return BmpColorNone;
    // Starts at the masked translucent column, then takes off 2 for full opacity and 1 for a
    // missing mask. Opacity 255 with a mask gives 1, masked; opacity 128 without one gives 2,
    // translucent.
    int column = 3 - ((opacity & 255) == 255 ? 2 : 0) - (image->mask ? 0 : 1);
    return BmpColorKernelTable[row][column];
}
