/* Error-diffusion kernels: one diffusion step shared by the 1-bit, 5-bit, 236- and
 * 16-colour families, rows left to right with the Floyd-Steinberg weights gathered from
 * the row above; the any-palette kernels hand over to the serpentine kernels. */
#include "graphics/bitmap/kernels/bmpditherk.h"

#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmpdiffuse.h"
#include "graphics/bitmap/kernels/bmpditherrow.h"

namespace {

/* slots[x], slots[x + 1], slots[x + 2]: upper-left, upper and upper-right errors of column
 * x; slots[x] then takes the error left of x in this row. */
inline int Step(int16_t *slots, int32_t x, int s, int left)
{
    // The weights 7, 1, 5 and 3 add up to 16, so errors are spread without gain. With s = 100,
    // left = 16 and a clear row above, v = (1600 + 112) / 16 = 107. The division truncates toward
    // zero, for negative sums too.
    const int v = (16 * s + 7 * left + slots[x] + 5 * slots[x + 1] + 3 * slots[x + 2]) / 16;
    // Stored only after the three upper slots were read. The next column starts at slots[x + 1],
    // so one array can serve as the old and the new row at once. slots[x] now holds the error of
    // column x - 1, which is what the next row expects as its upper-left value.
    slots[x] = static_cast<int16_t>(left);
    return v;
}

inline int Clamp(int v) { return v <= 0 ? 0 : v >= 255 ? 255 : v; }

/* Blue, green, red of pixel i (grey: the value three times). */
template <BmpDitherSource K>
inline void Source(const uint8_t *row, int32_t i, const uint8_t *entries, int s[3])
{
    if (K == SRC_RGB) {
        s[0] = row[3 * i], s[1] = row[3 * i + 1], s[2] = row[3 * i + 2];
    } else if (K == SRC_INDEX) {
        const uint8_t *e = entries + 3 * row[i];
        s[0] = e[0], s[1] = e[1], s[2] = e[2];
    } else {
        s[0] = s[1] = s[2] = row[i];
    }
}

/* ---- 1-bit ---- */

template <BmpDitherSource K>
int DiffuseMono(BmpContext *ctx, int16_t *errors, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,
                int dstBit, const uint8_t *src, int32_t srcStride, const BmpPalette *srcPalette)
{
    // The luminance of the 256 entries is worked out once, so an indexed pixel costs one lookup.
    // The weights 1, 6 and 3 add up to 10: white gives 2550 / 10 = 255, which still fits the byte.
    uint8_t luminance[256];
    if (K == SRC_INDEX) {
        const uint8_t *e = BmpDitherEntries(srcPalette);
        for (int i = 0; i < 256; ++i)
            luminance[i] = static_cast<uint8_t>((e[3 * i] + 6 * e[3 * i + 1] + 3 * e[3 * i + 2]) / 10);
    }
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        BmpBitPacker out(dst + static_cast<intptr_t>(r) * dstStride, dstBit);
        int left = 0;
        for (int32_t i = 0; i < width; ++i) {
            int s;
            if (K == SRC_RGB)
                s = (in[3 * i] + 6 * in[3 * i + 1] + 3 * in[3 * i + 2]) / 10;
            else if (K == SRC_INDEX)
                s = luminance[in[i]];
            else
                s = in[i];
            const int v = Step(errors, i, s, left);
            // v needs no clamp: errors within -127..127 give v within -127..382, and taking 255
            // off from 128 upwards brings it back to -127..127. For example v = 200 sets the bit
            // and passes on -55.
            const int bit = v >= 128;
            left = bit ? v - 255 : v;
            out.Put(bit);
        }
        out.Finish();
        // Step stores an error one column late, so the last column's error has to be stored here;
        // the next row reads it as the upper error of column width - 1. Slot width + 1 is read
        // there as well, but these rows do not write it.
        if (width > 0)
            errors[width] = static_cast<int16_t>(left);
    });
}

/* ---- 5 bits a channel (primed) ---- */

template <int C>
void Row5Bit(int16_t *errors, int32_t width, const uint8_t *in, uint8_t *out, const int start[C])
{
    // Each channel has its own run of width + 2 slots, so errors must hold C * (width + 2) values.
    // With a null out the row is diffused just the same, but only the errors change.
    int left[C];
    for (int k = 0; k < C; ++k)
        left[k] = start[k];
    for (int32_t i = 0; i < width; ++i)
        for (int k = 0; k < C; ++k) {
            // Clamping comes before the split, so the remainder stays within 0..7 and the stored
            // value within 0..248: c = 107 writes 104 and passes on 3.
            const int c = Clamp(Step(errors + k * (width + 2), i, in[C * i + k], left[k]));
            if (out)
                out[C * i + k] = static_cast<uint8_t>(c & ~7);
            left[k] = c & 7;
        }
    for (int k = 0; k < C; ++k)
        errors[k * (width + 2) + width] = static_cast<int16_t>(left[k]);
}

template <int C>
int Diffuse5Bit(BmpContext *ctx, int16_t *errors, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,
                const uint8_t *src, int32_t srcStride)
{
    // The start values are read from the first pixel, so an empty row has to leave before that; it
    // counts as done.
    if (width <= 0)
        return 1;
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        int start[C];
        // The top row has no row above it, so it is diffused once without output. The errors left
        // by that pass stand in for the row above when the row is then written.
        if (r == 0) {
            for (int k = 0; k < C; ++k)
                start[k] = 0;
            Row5Bit<C>(errors, width, in, nullptr, start);
        }
        // The error to the left of column 0 is taken to be the first pixel's own remainder: a
        // value of 107 starts the row with 3 instead of 0.
        for (int k = 0; k < C; ++k)
            start[k] = in[k] % 8;
        Row5Bit<C>(errors, width, in, dst + static_cast<intptr_t>(r) * dstStride, start);
    });
}

/* ---- standard 236 colours (primed) ---- */

template <BmpDitherSource K>
void Row236(int16_t *errors, int32_t width, const uint8_t *in, const uint8_t *srcEntries, uint8_t *out,
            const uint8_t *table, const uint8_t *entries, const int start[3])
{
    // A grey source diffuses one value and uses one run of width + 2 slots; the other kinds use
    // three.
    constexpr int C = K == SRC_GREY ? 1 : 3;
    int left[3] = {start[0], start[1], start[2]};
    int s[3];
    for (int32_t i = 0; i < width; ++i) {
        Source<K>(in, i, srcEntries, s);
        int c[3], index;
        for (int k = 0; k < C; ++k)
            c[k] = Clamp(Step(errors + k * (width + 2), i, s[k], left[k]));
        if (K == SRC_GREY) {
            // The part of the table from 768 maps a grey value straight to an index. The error is
            // measured against the third byte of the entry alone.
            index = table[768 + c[0]];
            left[0] = c[0] - entries[3 * index + 2];
        } else {
            // Three equal values take the grey part of the table; otherwise the index is the sum
            // of the parts at 0, 256 and 512 for red, green and blue. The clamp keeps each
            // subscript inside its part of 256 bytes.
            if (c[0] == c[1] && c[1] == c[2])
                index = table[768 + c[0]];
            else
                index = table[c[2]] + table[256 + c[1]] + table[512 + c[0]];
            for (int k = 0; k < 3; ++k)
                left[k] = c[k] - entries[3 * index + k];
        }
        if (out)
            out[i] = static_cast<uint8_t>(index);
    }
    for (int k = 0; k < C; ++k)
        errors[k * (width + 2) + width] = static_cast<int16_t>(left[k]);
}

template <BmpDitherSource K>
int Diffuse236(BmpContext *ctx, BmpDither *state, int16_t *errors, int32_t width, int32_t height, uint8_t *dst,
               int32_t dstStride, const BmpPalette *dstPalette, const uint8_t *src, int32_t srcStride,
               const BmpPalette *srcPalette)
{
    // The missing table is tested before the width, so it fails even for an empty rectangle.
    if (!state || !state->table)
        return 0;
    if (width <= 0)
        return 1;
    const uint8_t *table = state->table;
    const uint8_t *entries = dstPalette ? dstPalette->entries : BmpStd236EntryTable();
    const uint8_t *srcEntries = BmpDitherEntries(srcPalette);
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        int start[3] = {0, 0, 0};
        // This pass only fills the errors, as for the 5-bit rows. It starts from 0, the written
        // pass from the first pixel's own error.
        if (r == 0)
            Row236<K>(errors, width, in, srcEntries, nullptr, table, entries, start);
        int s[3];
        Source<K>(in, 0, srcEntries, s);
        if (K == SRC_GREY) {
            start[0] = s[0] - entries[3 * table[768 + s[0]] + 2];
        } else {
            // Pixel 0 is matched undiffused, through the three partial tables; what the match
            // misses becomes the error left of column 0.
            const int index = table[s[2]] + table[256 + s[1]] + table[512 + s[0]];
            for (int k = 0; k < 3; ++k)
                start[k] = s[k] - entries[3 * index + k];
        }
        Row236<K>(errors, width, in, srcEntries, dst + static_cast<intptr_t>(r) * dstStride, table, entries, start);
    });
}

/* ---- standard 16 colours ---- */

template <BmpDitherSource K>
int Diffuse16(BmpContext *ctx, int16_t *errors, int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,
              const BmpPalette *dstPalette, int dstBit, const uint8_t *src, int32_t srcStride,
              const BmpPalette *srcPalette)
{
    // Filled only when there is no destination palette. The rows run before BmpDitherRows returns,
    // so the pointer into this local array stays valid for them.
    uint8_t standard[BMP_PALETTE_MAX * 3];
    const uint8_t *entries = dstPalette ? dstPalette->entries : (BmpFillPalette16(standard), standard);
    const uint8_t *srcEntries = BmpDitherEntries(srcPalette);
    return BmpDitherRows(ctx, height, [&](int32_t r) {
        const uint8_t *in = src + static_cast<intptr_t>(r) * srcStride;
        BmpNibblePacker out(dst + static_cast<intptr_t>(r) * dstStride, dstBit);
        int left[3] = {0, 0, 0}, s[3], v[3];
        for (int32_t i = 0; i < width; ++i) {
            Source<K>(in, i, srcEntries, s);
            // Grey sources use three channels here as well, so errors must hold 3 * (width + 2)
            // values for each source kind.
            for (int k = 0; k < 3; ++k)
                v[k] = Step(errors + k * (width + 2), i, s[k], left[k]);
            // The thresholds get clamped values, red first. The mask keeps the index within 0..15,
            // as the nibble and the first 16 entries require.
            const int index = BmpStd16Threshold(Clamp(v[2]), Clamp(v[1]), Clamp(v[0])) & 0x0F;
            // The error comes from the unclamped v, so an overshoot is carried on: v = 270 against
            // an entry value of 255 passes on 15.
            for (int k = 0; k < 3; ++k)
                left[k] = v[k] - entries[3 * index + k];
            out.Put(index);
        }
        if (width > 0)
            for (int k = 0; k < 3; ++k)
                errors[k * (width + 2) + width] = static_cast<int16_t>(left[k]);
    });
}

} // namespace

// Only a lookup of kind 1 is accepted; a palette with another kind, or with none, has one attached
// first. The palette may therefore change, and the lookup is read from it again afterwards.
BmpMatcher *BmpDitherMatcher(BmpPalette *palette)
{
    if (!palette)
        return nullptr;
    if ((palette->lookupKind != 1 || !palette->lookup) && !BmpPaletteAttachMatcher(palette, 1))
        return nullptr;
    return palette->lookup;
}

// The names in these argument lists are parameters that BMP_DITHER_DEF declares, so the lists work
// only inside its functions.
#define EDMONO_ARGS ctx, errors, width, height, dst, dstStride, dstBit, src, srcStride, srcPalette
BMP_DITHER_DEF(BmpEdRgbToMono) { return DiffuseMono<SRC_RGB>(EDMONO_ARGS); }
BMP_DITHER_DEF(BmpEdIndexToMono) { return DiffuseMono<SRC_INDEX>(EDMONO_ARGS); }
BMP_DITHER_DEF(BmpEdGreyToMono) { return DiffuseMono<SRC_GREY>(EDMONO_ARGS); }

#define ED5_ARGS ctx, errors, width, height, dst, dstStride, src, srcStride
BMP_DITHER_DEF(BmpEdRgbTo5Bit) { return Diffuse5Bit<3>(ED5_ARGS); }
BMP_DITHER_DEF(BmpEdGreyTo5Bit) { return Diffuse5Bit<1>(ED5_ARGS); }

// Of the families here only this one passes on state, which carries the index table.
#define ED236_ARGS ctx, state, errors, width, height, dst, dstStride, dstPalette, src, srcStride, srcPalette
BMP_DITHER_DEF(BmpEdRgbTo236) { return Diffuse236<SRC_RGB>(ED236_ARGS); }
BMP_DITHER_DEF(BmpEdIndexTo236) { return Diffuse236<SRC_INDEX>(ED236_ARGS); }
BMP_DITHER_DEF(BmpEdGreyTo236) { return Diffuse236<SRC_GREY>(ED236_ARGS); }

#define ED16_ARGS ctx, errors, width, height, dst, dstStride, dstPalette, dstBit, src, srcStride, srcPalette
BMP_DITHER_DEF(BmpEdRgbTo16) { return Diffuse16<SRC_RGB>(ED16_ARGS); }
BMP_DITHER_DEF(BmpEdGreyTo16) { return Diffuse16<SRC_GREY>(ED16_ARGS); }
BMP_DITHER_DEF(BmpEdIndexTo16) { return Diffuse16<SRC_INDEX>(ED16_ARGS); }

/* The any-palette kernels hand the whole rectangle to the serpentine kernels. */
BMP_DITHER_DEF(BmpEdRgbToPalette)
{
    // Without a matcher the kernel returns 0 before a pixel is written.
    BmpMatcher *m = BmpDitherMatcher(dstPalette);
    return m ? BmpDiffuseRgbToPalette(ctx, width, height, dst, dstPalette, dstStride, src, srcStride, errors, 0, m) : 0;
}
BMP_DITHER_DEF(BmpEdGreyToPalette)
{
    BmpMatcher *m = BmpDitherMatcher(dstPalette);
    return m ? BmpDiffuseGreyToPalette(ctx, width, height, dst, dstPalette, dstStride, src, srcStride, errors, 0, m) : 0;
}
BMP_DITHER_DEF(BmpEdIndexToPalette)
{
    BmpMatcher *m = BmpDitherMatcher(dstPalette);
    return m ? BmpDiffuseIndexToPalette(ctx, width, height, dst, dstPalette, dstStride, src, srcPalette, srcStride,
                                        errors, 0, m)
             : 0;
}
