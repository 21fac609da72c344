/* Ordered and threshold dither kernels, the 16-colour decomposition and the single-colour
 * helpers of the standard palettes. */
#include "graphics/bitmap/kernels/bmpditherk.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmpditherrow.h"
#include "graphics/colour/colour.h"

#include <cstring>

namespace {

/* Matrix positions are non-negative remainders: falling rows go below 0. */
inline int Wrap(int32_t value, int n)
{
    // The remainder takes the sign of the dividend in C++, so -3 with n = 8 gives -3 and is lifted
    // to 5.
    const int r = static_cast<int>(value % n);
    return r < 0 ? r + n : r;
}

/* Blue, green, red of pixel i of a row. */
template <BmpDitherSource K>
inline const uint8_t *Colour(const uint8_t *row, int32_t i, const uint8_t *paletteEntries, uint8_t *scratch)
{
    // RGB and indexed pixels are returned as pointers into the row or the palette. Only grey uses
    // scratch, so a grey result lasts until the next call with the same buffer.
    if (K == SRC_RGB)
        return row + 3 * i;
    if (K == SRC_INDEX)
        return paletteEntries + 3 * row[i];
    scratch[0] = scratch[1] = scratch[2] = row[i];
    return scratch;
}

// The table is filled on the first call and kept for the life of the process; callers share this
// one buffer and must not free it.
const uint8_t *Std236Entries()
{
    static uint8_t entries[BMP_PALETTE_MAX * 3];
    static bool ready = false;
    if (!ready) {
        BmpFillPalette236(entries);
        ready = true;
    }
    return entries;
}

/* ---- 1-bit through the state's screen ---- */

template <BmpDitherSource K>
int OrderedMono(BmpContext *ctx, BmpDither *state, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,
                int dstBit, const uint8_t *src, int32_t srcStride, const BmpPalette *srcPalette, int32_t x, int32_t y)
{
    // Both early exits return 0 before a row has been written.
    const BmpScreenDescriptor *screen = BmpDitherGetScreen(state);
    if (!screen)
        return 0;
    const int n = screen->size;
    auto *thresholds = static_cast<int16_t *>(BmpAlloc(static_cast<uint32_t>(n * n * sizeof(int16_t))));
    if (!thresholds)
        return 0;
    // Luminance is left as the undivided sum 3 red + 6 green + blue, at most 2550, so colour
    // sources need thresholds ten times those of grey. With 64 levels the step is 4 for grey and
    // 40 for colour, and a screen cell of 10 becomes 40 or 400.
    const int step = (K == SRC_GREY ? 256 : 2560) / screen->levels;
    for (int k = 0; k < n * n; ++k)
        thresholds[k] = static_cast<int16_t>(step * screen->screen[k]);
    // Filled for indexed sources only, so that each pixel costs one lookup; the largest sum, 2550,
    // fits 16 bits.
    int16_t luminance[256];
    if (K == SRC_INDEX) {
        const uint8_t *e = BmpDitherEntries(srcPalette);
        for (int i = 0; i < 256; ++i)
            luminance[i] = static_cast<int16_t>(3 * e[3 * i + 2] + 6 * e[3 * i + 1] + e[3 * i]);
    }
    const int done = BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        // The screen row moves forward with r here, while the 8 x 8 matrix kernels below that take
        // an origin use y - r.
        const int16_t *matrixRow = thresholds + n * Wrap(y + r, n);
        BmpBitPacker out(dst + static_cast<intptr_t>(r) * dstStride, dstBit);
        for (int32_t i = 0; i < width; ++i) {
            int lum;
            if (K == SRC_RGB)
                lum = 3 * in[3 * i + 2] + 6 * in[3 * i + 1] + in[3 * i];
            else if (K == SRC_INDEX)
                lum = luminance[in[i]];
            else
                lum = in[i];
            // The comparison is strict, so a black pixel stays clear even where the threshold is
            // 0.
            out.Put(lum > matrixRow[Wrap(x + i, n)]);
        }
        out.Finish();
    });
    // The row callback reads this buffer, so it can be released only after BmpDitherRows has
    // returned.
    BmpFree(thresholds);
    return done;
}

/* ---- 16-colour decomposition ---- */

inline int Decompose16(int red, int green, int blue, int t)
{
    // Rounds 0-255 to 0-64 steps: 255 gives 257 / 4 = 64, which exceeds every threshold up to 63,
    // and 0 gives 0, which exceeds none.
    int w[3] = {(red + 2) / 4, (green + 2) / 4, (blue + 2) / 4}; // red, green, blue
    int maxC, midC, minC;
    // Sorts the channels so that maxC >= midC >= minC. With ties it does not matter which branch
    // wins, because equal weights get equal coverages below.
    if (w[0] >= w[1] && w[1] >= w[2])
        maxC = 0, midC = 1, minC = 2;
    else if (w[0] >= w[2] && w[2] >= w[1])
        maxC = 0, midC = 2, minC = 1;
    else if (w[1] >= w[0] && w[0] >= w[2])
        maxC = 1, midC = 0, minC = 2;
    else if (w[1] >= w[2] && w[2] >= w[0])
        maxC = 1, midC = 2, minC = 0;
    else if (w[2] >= w[0] && w[0] >= w[1])
        maxC = 2, midC = 0, minC = 1;
    else
        maxC = 2, midC = 1, minC = 0;
    // c[] and bright are coverages out of 64: how many of the thresholds 0-63 switch that bit on.
    int c[3], bright;
    const int mx = w[maxC], md = w[midC], mn = w[minC];
    // Up to half intensity the dark colours suffice: each weight is doubled and the bright bit
    // stays off.
    if (mx <= 32) {
        c[0] = 2 * w[0], c[1] = 2 * w[1], c[2] = 2 * w[2];
        bright = 0;
    } else {
        // Above half intensity the strongest channel is on at every threshold and the bright bit
        // takes over gradually, from 2 at mx = 33 to 64 at mx = 64. The two forms for the other
        // channels agree where the sum is 64: mx = 40, md = 24 gives 48 either way. Red 200, green
        // 100, blue 0 has weights 50, 25, 0, so coverages 64, 39, 0 and bright 36; t = 20 gives
        // index 11, t = 37 gives 3 and t = 50 gives 1.
        c[maxC] = 64;
        c[midC] = mx + md <= 64 ? 2 * md : md - mx + 64;
        c[minC] = mx + mn <= 64 ? 2 * mn : mn - mx + 64;
        bright = 2 * mx - 64;
    }
    // For thresholds 0-63 the bright bit never appears alone, since whenever it is set the
    // strongest channel is set as well.
    return (c[0] > t ? 1 : 0) | (c[1] > t ? 2 : 0) | (c[2] > t ? 4 : 0) | (bright > t ? 8 : 0);
}

// Bytes chooses one index per byte, where dstBit plays no part in the position, or packed 4-bit
// indices starting at dstBit.
template <BmpDitherSource K, bool Bytes>
int Ordered16(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride, int dstBit,
              const uint8_t *src, int32_t srcStride, const BmpPalette *srcPalette, int32_t x, int32_t y)
{
    const uint8_t *entries = BmpDitherEntries(srcPalette);
    uint8_t scratch[3];
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        uint8_t *outRow = dst + static_cast<intptr_t>(r) * dstStride;
        // The matrix row falls as the image row rises: y = 2 and r = 5 give -3, wrapped to 5.
        const int row = Wrap(y - r, 8);
        BmpNibblePacker nibbles(outRow, dstBit);
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t *c = Colour<K>(in, i, entries, scratch);
            // The column is the major index here, the transpose of the lookup in the grey branch
            // of Ordered236.
            const int t = kClrBayer8[8 * Wrap(x + i, 8) + row];
            const int index = Decompose16(c[2], c[1], c[0], t);
            if (Bytes)
                outRow[i] = static_cast<uint8_t>(index);
            else
                nibbles.Put(index);
        }
    });
}

/* ---- 236 colours and 5 bits through the state's level tables ---- */

template <BmpDitherSource K>
int Ordered236(BmpContext *ctx, BmpDither *state, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,
               const uint8_t *src, int32_t srcStride, const BmpPalette *srcPalette, int32_t x, int32_t y)
{
    // The table is required for every source kind, although the grey branch takes its result from
    // the Bayer matrix alone.
    if (!state || !state->table)
        return 0;
    const uint8_t *entries = BmpDitherEntries(srcPalette);
    uint8_t scratch[3];
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        uint8_t *out = dst + static_cast<intptr_t>(r) * dstStride;
        const int row = Wrap(y - r, 8);
        for (int32_t i = 0; i < width; ++i) {
            // The table holds 256 output levels for each of the 64 matrix positions: 2048 bytes
            // per matrix row, 256 per column, 16384 in all.
            const uint8_t *q = state->table + 2048 * row + 256 * Wrap(x + i, 8);
            if (K == SRC_GREY) {
                // Between the two grey entries that bracket v, by the Bayer value.
                const int v = in[i], t = kClrBayer8[8 * row + Wrap(x + i, 8)];
                // Grey 100 gives l = 7 and remainder 9; 13 x t < 567 holds up to t = 43, so those
                // positions take entry 224 and the others 223. An exact multiple of 13 never steps
                // up, and the limit keeps the index at 235 or below.
                int l = v / 13;
                if (13 * t < 63 * (v % 13) && l < 19)
                    ++l;
                out[i] = static_cast<uint8_t>(216 + (l > 19 ? 19 : l));
            } else {
                const uint8_t *c = Colour<K>(in, i, entries, scratch);
                // Blue counts 1, green 6 and red 36, so table levels of 0-5 give a colour cube
                // index of 0-215.
                out[i] = static_cast<uint8_t>(q[c[0]] + 6 * q[c[1]] + 36 * q[c[2]]);
            }
        }
    });
}

template <int Channels>
int Ordered5Bit(BmpContext *ctx, BmpDither *state, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,
                const uint8_t *src, int32_t srcStride, int32_t x, int32_t y)
{
    if (!state || !state->table)
        return 0;
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        uint8_t *out = dst + static_cast<intptr_t>(r) * dstStride;
        const int row = Wrap(y - r, 8);
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t *q = state->table + 2048 * row + 256 * Wrap(x + i, 8);
            // The channels of a pixel share one matrix position and are mapped independently, so
            // the output keeps the byte layout of the input.
            for (int k = 0; k < Channels; ++k)
                out[Channels * i + k] = q[in[Channels * i + k]];
        }
    });
}

/* ---- any palette through its matcher ---- */

template <BmpDitherSource K>
int OrderedPalette(BmpContext *ctx, BmpDither *state, int32_t width, int32_t height, uint8_t *dst,
                   int32_t dstStride, BmpPalette *dstPalette, const uint8_t *src, int32_t srcStride,
                   const BmpPalette *srcPalette)
{
    // Here state->table has another layout than in the kernels above: one byte per palette entry,
    // naming the substitute index for that entry.
    BmpMatcher *matcher = BmpDitherMatcher(dstPalette);
    if (!matcher || !state || !state->table)
        return 0;
    const uint8_t *entries = dstPalette->entries;
    // The value returned here is the scale against which each pixel's squared error is measured
    // below.
    const int64_t worst = BmpMatcherGetTree(matcher, entries);
    const uint8_t *neighbour = state->table;
    const uint8_t *sourceEntries = BmpDitherEntries(srcPalette);
    uint8_t scratch[3];
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        uint8_t *out = dst + static_cast<intptr_t>(r) * dstStride;
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t *c = Colour<K>(in, i, sourceEntries, scratch);
            const int e = BmpMatcherNearest(matcher, c[2], c[1], c[0], entries);
            const int d0 = entries[3 * e] - c[0], d1 = entries[3 * e + 1] - c[1], d2 = entries[3 * e + 2] - c[2];
            const int64_t distance = d0 * d0 + d1 * d1 + d2 * d2;
            // The position comes from r and i alone, as this kernel takes no origin; the pattern
            // starts at the first pixel of the area.
            const int64_t t = kClrBayer8[8 * (r % 8) + i % 8];
            // The larger the error, the more matrix positions take the substitute. With worst =
            // 630 and distance 100, 6300 > 630 x t holds for t = 0-9, so ten of the thresholds
            // 0-63 switch. An exact match has distance 0 and keeps its own entry.
            out[i] = static_cast<uint8_t>(63 * distance > t * worst ? neighbour[e] : e);
        }
    });
}

/* ---- thresholds ---- */

template <BmpDitherSource K>
int Threshold236(BmpContext *ctx, BmpDither *state, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,
                 const uint8_t *src, int32_t srcStride, const BmpPalette *srcPalette)
{
    // An indexed source resolves its 256 palette entries once up front and needs no state; the
    // other sources fail with 0 when the state has no table.
    uint8_t map[256];
    if (K == SRC_INDEX) {
        const uint8_t *e = BmpDitherEntries(srcPalette);
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<uint8_t>(BmpStd236Index(e[3 * i + 2], e[3 * i + 1], e[3 * i]));
    } else if (!state || !state->table) {
        return 0;
    }
    // May be null for an indexed source, whose loop reads only map.
    const uint8_t *t = state ? state->table : nullptr;
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        uint8_t *out = dst + static_cast<intptr_t>(r) * dstStride;
        for (int32_t i = 0; i < width; ++i) {
            // The table is four runs of 256 bytes: red, green, blue and grey. The three colour
            // runs already carry their share of the index, so adding them completes it.
            if (K == SRC_RGB)
                out[i] = static_cast<uint8_t>(t[in[3 * i + 2]] + t[256 + in[3 * i + 1]] + t[512 + in[3 * i]]);
            else if (K == SRC_GREY)
                out[i] = t[768 + in[i]];
            else
                out[i] = map[in[i]];
        }
    });
}

template <BmpDitherSource K>
int Threshold16(BmpContext *ctx, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride, int dstBit,
                const uint8_t *src, int32_t srcStride, const BmpPalette *srcPalette)
{
    // Only the indexed variant reads these entries; Colour ignores them for RGB and grey.
    const uint8_t *entries = BmpDitherEntries(srcPalette);
    uint8_t scratch[3];
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        BmpNibblePacker out(dst + static_cast<intptr_t>(r) * dstStride, dstBit);
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t *c = Colour<K>(in, i, entries, scratch);
            // The index comes back in both nibbles, and the mask keeps one for the packer.
            out.Put(BmpStd16Threshold(c[2], c[1], c[0]) & 0x0F);
        }
    });
}

} // namespace

// These argument lists use the parameter names that BMP_DITHER_DEF declares, so the two must be
// changed together.
#define ORD_ARGS ctx, state, width, height, dst, dstStride, dstBit, src, srcStride, srcPalette, x, y

BMP_DITHER_DEF(BmpOrdRgbToMono) { return OrderedMono<SRC_RGB>(ORD_ARGS); }
BMP_DITHER_DEF(BmpOrdIndexToMono) { return OrderedMono<SRC_INDEX>(ORD_ARGS); }
BMP_DITHER_DEF(BmpOrdGreyToMono) { return OrderedMono<SRC_GREY>(ORD_ARGS); }

#define ORD5_ARGS ctx, state, width, height, dst, dstStride, src, srcStride, x, y
BMP_DITHER_DEF(BmpOrdRgbTo5Bit) { return Ordered5Bit<3>(ORD5_ARGS); }
BMP_DITHER_DEF(BmpOrdGreyTo5Bit) { return Ordered5Bit<1>(ORD5_ARGS); }

#define ORD236_ARGS ctx, state, width, height, dst, dstStride, src, srcStride, srcPalette, x, y
BMP_DITHER_DEF(BmpOrdRgbTo236) { return Ordered236<SRC_RGB>(ORD236_ARGS); }
BMP_DITHER_DEF(BmpOrdGreyTo236) { return Ordered236<SRC_GREY>(ORD236_ARGS); }
BMP_DITHER_DEF(BmpOrdIndexTo236) { return Ordered236<SRC_INDEX>(ORD236_ARGS); }

// No state is passed: the 16-colour kernels work from the pixel and the fixed matrix alone.
#define ORD16_ARGS ctx, width, height, dst, dstStride, dstBit, src, srcStride, srcPalette, x, y
BMP_DITHER_DEF(BmpOrdRgbTo16) { return Ordered16<SRC_RGB, false>(ORD16_ARGS); }
BMP_DITHER_DEF(BmpOrdGreyTo16) { return Ordered16<SRC_GREY, false>(ORD16_ARGS); }
BMP_DITHER_DEF(BmpOrdIndexTo16) { return Ordered16<SRC_INDEX, false>(ORD16_ARGS); }
BMP_DITHER_DEF(BmpOrdRgbTo16Bytes) { return Ordered16<SRC_RGB, true>(ORD16_ARGS); }
BMP_DITHER_DEF(BmpOrdGreyTo16Bytes) { return Ordered16<SRC_GREY, true>(ORD16_ARGS); }
BMP_DITHER_DEF(BmpOrdIndexTo16Bytes) { return Ordered16<SRC_INDEX, true>(ORD16_ARGS); }

#define ORDPAL_ARGS ctx, state, width, height, dst, dstStride, dstPalette, src, srcStride, srcPalette
BMP_DITHER_DEF(BmpOrdRgbToPalette) { return OrderedPalette<SRC_RGB>(ORDPAL_ARGS); }
BMP_DITHER_DEF(BmpOrdIndexToPalette) { return OrderedPalette<SRC_INDEX>(ORDPAL_ARGS); }
BMP_DITHER_DEF(BmpOrdGreyToPalette) { return OrderedPalette<SRC_GREY>(ORDPAL_ARGS); }

#define THR_ARGS ctx, state, width, height, dst, dstStride, src, srcStride, srcPalette
BMP_DITHER_DEF(BmpThrRgbTo236) { return Threshold236<SRC_RGB>(THR_ARGS); }
BMP_DITHER_DEF(BmpThrGreyTo236) { return Threshold236<SRC_GREY>(THR_ARGS); }
BMP_DITHER_DEF(BmpThrIndexTo236) { return Threshold236<SRC_INDEX>(THR_ARGS); }

#define THR16_ARGS ctx, width, height, dst, dstStride, dstBit, src, srcStride, srcPalette
BMP_DITHER_DEF(BmpThrRgbTo16) { return Threshold16<SRC_RGB>(THR16_ARGS); }
BMP_DITHER_DEF(BmpThrIndexTo16) { return Threshold16<SRC_INDEX>(THR16_ARGS); }
BMP_DITHER_DEF(BmpThrGreyTo16) { return Threshold16<SRC_GREY>(THR16_ARGS); }

int BmpStd16Threshold(int red, int green, int blue)
{
    // One channel above 170 raises the threshold for all three, so weaker channels drop out of a
    // bright colour. Red 200, green 100, blue 0 gives index 9, while 100, 100, 0 stays at
    // threshold 85 and gives 3.
    int threshold = 85, index = 0;
    if (red > 170 || green > 170 || blue > 170)
        threshold = 170, index = 8;
    if (red > threshold)
        index |= 1;
    if (green > threshold)
        index |= 2;
    if (blue > threshold)
        index |= 4;
    // The index fills both halves of the byte, 9 becoming 0x99, so it serves either nibble
    // position.
    return index | index << 4;
}

int BmpDither236(int red, int green, int blue, int x, int y)
{
    // Takes a single position, with y as the major index and increasing downward through the
    // matrix.
    const int t = kClrBayer8[8 * Wrap(y, 8) + Wrap(x, 8)];
    if (red == green && green == blue) {
        const int v = red;
        // Pure black and white use the cube corners 0 and 215, whereas the grey row kernel gives
        // 216 and 235 for the same values.
        if (v <= 0)
            return 0;
        if (v >= 255)
            return 215;
        int l = v / 13;
        if (13 * t < 63 * (v % 13) && l < 19)
            ++l;
        return 216 + l;
    }
    // The six cube levels lie 51 apart. A channel of 100 gives level 1 and remainder 49, and 51 x
    // t < 3087 raises it to 2 for t up to 60. Multiples of 51, including 255, stay undithered.
    auto level = [t](int c) {
        int l = c / 51;
        if (51 * t < 63 * (c % 51) && l < 5)
            ++l;
        return l;
    };
    return 36 * level(red) + 6 * level(green) + level(blue);
}

int BmpStd236Grey(int index)
{
    // The grey entries spread evenly from 0 at index 216 to 255 at 235; index 225 gives 9 x 255 /
    // 19 = 120.
    if (index >= 216 && index <= 235)
        return (index - 216) * 255 / 19;
    if (index < 0 || index > 235)
        return 0;
    // Splits the cube index into red, green and blue levels and weighs them 3, 6 and 1 as
    // OrderedMono does. Index 120 is 3, 2, 0, so (459 + 612 + 0) / 10 = 107.
    const int i = index / 36, j = index / 6 % 6, k = index % 6;
    return (3 * 51 * i + 6 * 51 * j + 51 * k) / 10;
}

const uint8_t *BmpStd236EntryTable()
{
    return Std236Entries();
}
