/*
 * Combines source pixels with destination pixels by one of five bitwise operations, converting
 * between 1-bit, grey, RGB and 8-bit indexed pixels; CMYK combines only with CMYK. A blit function
 * passes its operation to RunLogic, which hands the matching row of BmpLogicRowProcs to the mode
 * driver. A row procedure cuts its row into pieces and BmpLogicSpan does the work on each.
 * Operation and pixel kinds are template arguments, so choices between them are fixed at compile
 * time. BmpLogicSpans and BmpLogicBits offer the same work without the driver.
 */
#include "graphics/bitmap/kernels/bmplogic.h"

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpxfer.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace {

// For BYTE, RGB and CMYK the value is also the number of bytes per pixel, and BmpLogicSpan
// multiplies by it. MONO and IDX8 are mere labels.
enum Kind { MONO = 0, BYTE = 1, RGB = 3, CMYK = 4, IDX8 = 8 };  // named Kind:: below: windows.h has BYTE and RGB too

// With d = 0xF0 and s = 0x3C, AND gives 0x30, AND_NOT 0xC0 and the default, the inversion, 0xC3.
// The inversion takes the source alone and ignores d.
template <int Op>
inline uint8_t Apply(uint8_t d, uint8_t s)
{
    switch (Op) {
    case BMP_LOGIC_AND: return static_cast<uint8_t>(d & s);
    case BMP_LOGIC_OR: return static_cast<uint8_t>(d | s);
    case BMP_LOGIC_XOR: return static_cast<uint8_t>(d ^ s);
    case BMP_LOGIC_AND_NOT: return static_cast<uint8_t>(d & ~s);
    default: return static_cast<uint8_t>(~s);
    }
}

// The position is 64 bits wide because callers add a start bit to a pixel number.
inline int BitAt(const uint8_t *row, int64_t p)
{
    return (row[p >> 3] >> (7 - (p & 7))) & 1;
}

// The weights add up to 10, so three equal values give that value back; other results are
// truncated.
inline int Luma(int b, int g, int r)
{
    return (b + 6 * g + 3 * r) / 10;
}

/* take (1-8) source bits from bit position p, left-aligned in a byte. Only the bytes
 * holding those bits are read. */
inline uint8_t SourceBits(const uint8_t *src, int64_t p, int take)
{
    const uint8_t *q = src + (p >> 3);
    const int o = static_cast<int>(p & 7);
    // The second byte is fetched only when the bits cross into it, so a run ending in the first
    // byte is not read past. For p = 6 and take = 4, two bits come from each byte, and the mask
    // 0xf0 clears the rest.
    uint32_t v = static_cast<uint32_t>(q[0]) << 8;
    if (o + take > 8)
        v |= q[1];
    return static_cast<uint8_t>(((v << o) >> 8) & (0xff00u >> take));
}

/* Bits of a destination byte from bit o (0 = most significant) for take bits. */
inline uint8_t BitsMask(int o, int take)
{
    // For o = 2 and take = 3 this is 0x3f & ~0x07 = 0x38. o + take must not exceed 8.
    return static_cast<uint8_t>((0xffu >> o) & ~(0xffu >> (o + take)));
}

// bits must already be lined up with the destination byte; bits outside mask keep their value.
template <int Op>
inline void Combine(uint8_t *byte, uint8_t bits, uint8_t mask)
{
    *byte = static_cast<uint8_t>((*byte & ~mask) | (Apply<Op>(*byte, bits) & mask));
}

// Works in three stages: a partial byte up to the next destination boundary, whole bytes, and a
// partial byte at the end. With dstBit = 3 and count = 20 these take 5, 8 and 7 bits.
template <int Op>
void LogicBits(uint8_t *dst, int dstBit, const uint8_t *src, int srcBit, int32_t count)
{
    if (count <= 0)
        return;
    int64_t s = srcBit;
    int32_t done = 0;
    uint8_t *d = dst;
    if (dstBit) {
        // A run that ends inside the first byte is limited by count and finished here.
        const int take = count < 8 - dstBit ? count : 8 - dstBit;
        Combine<Op>(d, static_cast<uint8_t>(SourceBits(src, s, take) >> dstBit), BitsMask(dstBit, take));
        done += take, s += take, ++d;
    }
    // Source and destination now share byte boundaries. This case needs its own loop: the shifting
    // one reads q[1], which for o = 0 could lie past the end of the source run.
    if ((s & 7) == 0) {
        const uint8_t *q = src + (s >> 3);
        for (; count - done >= 8; done += 8, s += 8)
            *d = Apply<Op>(*d, *q++), ++d;
    } else {
        const uint8_t *q = src + (s >> 3);
        // With o from 1 to 7, eight bits always reach into q[1], so that byte belongs to the run.
        const int o = static_cast<int>(s & 7);
        for (; count - done >= 8; done += 8, s += 8, ++q)
            *d = Apply<Op>(*d, static_cast<uint8_t>((q[0] << o) | (q[1] >> (8 - o)))), ++d;
    }
    if (count > done) {
        // Fewer than eight bits are left; s was advanced with the loops above, so it is still the
        // position of the next source bit.
        const int take = count - done;
        Combine<Op>(d, SourceBits(src, s, take), BitsMask(0, take));
    }
}

/* Source pixel k as blue, green, red (1-bit as 0 or 255). */
template <int SK>
inline void SourceColour(const uint8_t *s, uintptr_t extra, int32_t k, int c[3])
{
    // The meaning of extra depends on the kind: the start bit for 1-bit pixels, a palette pointer
    // for indexed ones. Grey and RGB do not use it.
    if (SK == Kind::MONO) {
        c[0] = c[1] = c[2] = BitAt(s, static_cast<int64_t>(extra) + k) ? 255 : 0;
    } else if (SK == Kind::BYTE) {
        c[0] = c[1] = c[2] = s[k];
    } else if (SK == Kind::RGB) {
        c[0] = s[3 * k], c[1] = s[3 * k + 1], c[2] = s[3 * k + 2];
    } else {
        const BmpPalette *palette = reinterpret_cast<const BmpPalette *>(extra);
        // Without a palette an indexed pixel counts as black.
        const uint8_t *t = palette ? palette->entries + 3 * s[k] : nullptr;
        c[0] = t ? t[0] : 0, c[1] = t ? t[1] : 0, c[2] = t ? t[2] : 0;
    }
}

// Decides whether colours may be matched in this palette: it must be the standard 236-colour kind
// or have a lookup of kind 1 attached. It is false for null, so callers may use the palette after
// a true result.
bool HasLookup(const BmpPalette *palette)
{
    return palette && (palette->kind == BMP_PAL_STD236 || (palette->lookupKind == 1 && palette->lookup));
}

// dExtra and sExtra follow the rule of SourceColour: a start bit for 1-bit pixels, a palette
// pointer for indexed ones. The branches are tried in order, and the same-kind cases come first
// because they need no colour conversion. Indexed to indexed is kept out of them, as combining two
// index numbers says nothing about their colours.
template <int Op, int DK, int SK>
void BmpLogicSpan(uint8_t *d, uintptr_t dExtra, const uint8_t *s, uintptr_t sExtra, int32_t n)
{
    if (n <= 0)
        return;
    if (DK == Kind::MONO && SK == Kind::MONO) {
        LogicBits<Op>(d, static_cast<int>(dExtra), s, static_cast<int>(sExtra), n);
    } else if (DK == SK && DK != Kind::IDX8) {
        // Grey, Kind::RGB and Kind::CMYK from their own type: every stored byte.
        const int64_t bytes = static_cast<int64_t>(n) * DK;
        for (int64_t i = 0; i < bytes; ++i)
            d[i] = Apply<Op>(d[i], s[i]);
    } else if (DK == Kind::MONO) {
        // Bits visited from the first to the last, a destination byte at a time.
        int64_t p = static_cast<int64_t>(dExtra);
        for (int32_t k = 0; k < n;) {
            // Takes as many pixels as fit up to the end of the destination byte: ten pixels from
            // bit 5 are done as 3 and then 7.
            const int o = static_cast<int>(p & 7);
            const int take = n - k < 8 - o ? n - k : 8 - o;
            uint8_t bits = 0;
            for (int j = 0; j < take; ++j) {
                int v;
                if (SK == Kind::BYTE) {
                    v = s[k + j];
                } else {
                    int c[3];
                    SourceColour<SK>(s, sExtra, k + j, c);
                    v = Luma(c[0], c[1], c[2]);
                }
                // The inversion has its own threshold, and a value of 128 sets the bit under both
                // rules. Flipping the plain bit afterwards would clear it for 128.
                const int bit = Op == BMP_LOGIC_INVERT ? v <= 128 : v >= 128;
                bits = static_cast<uint8_t>(bits | bit << (7 - o - j));
            }
            const uint8_t mask = BitsMask(o, take);
            uint8_t *byte = d + (p >> 3);
            if (Op == BMP_LOGIC_INVERT) // the bits already hold the inverted rule
                *byte = static_cast<uint8_t>((*byte & ~mask) | (bits & mask));
            else
                Combine<Op>(byte, bits, mask);
            k += take, p += take;
        }
    } else if (DK == Kind::BYTE) {
        for (int32_t k = 0; k < n; ++k) {
            int c[3];
            SourceColour<SK>(s, sExtra, k, c);
            // Other sources are combined channel by channel with the grey destination, and
            // luminance is taken last. For AND with d = 15 and blue 16, green 0, red 255 the
            // channels become 0, 0 and 15, giving 45 / 10 = 4. Taking luminance first would give
            // 78 & 15 = 14.
            if (SK == Kind::MONO)
                d[k] = Apply<Op>(d[k], static_cast<uint8_t>(c[0]));
            else if (Op == BMP_LOGIC_INVERT)
                d[k] = static_cast<uint8_t>(Luma(255 - c[0], 255 - c[1], 255 - c[2]));
            else
                d[k] = static_cast<uint8_t>(Luma(Apply<Op>(d[k], static_cast<uint8_t>(c[0])),
                                                 Apply<Op>(d[k], static_cast<uint8_t>(c[1])),
                                                 Apply<Op>(d[k], static_cast<uint8_t>(c[2]))));
        }
    } else if (DK == Kind::RGB) {
        for (int32_t k = 0; k < n; ++k) {
            int c[3];
            // Grey and 1-bit sources deliver one value three times, so it meets each destination
            // channel separately.
            SourceColour<SK>(s, sExtra, k, c);
            for (int i = 0; i < 3; ++i)
                d[3 * k + i] = Apply<Op>(d[3 * k + i], static_cast<uint8_t>(c[i]));
        }
    } else if (DK == Kind::IDX8 && SK == Kind::MONO) {
        BmpPalette *palette = reinterpret_cast<BmpPalette *>(dExtra);
        const bool lookup = HasLookup(palette);
        // Black and white once per span; index 0 for both without a lookup.
        const int black = lookup ? BmpPaletteMatchIndex(palette, 0, 0, 0) : 0;
        const int white = lookup ? BmpPaletteMatchIndex(palette, 255, 255, 255) : 0;
        for (int32_t k = 0; k < n; ++k) {
            const int bit = BitAt(s, static_cast<int64_t>(sExtra) + k);
            // -1 means the pixel keeps its index. That suits cases where the operation leaves the
            // colour alone, such as AND with white or OR with black.
            int write = -1;
            switch (Op) {
            case BMP_LOGIC_AND: write = bit ? -1 : black; break;
            case BMP_LOGIC_OR: write = bit ? white : -1; break;
            case BMP_LOGIC_AND_NOT: write = bit ? black : -1; break;
            case BMP_LOGIC_INVERT: write = bit ? black : white; break;
            default:
                // Here the operation is XOR. A clear bit changes nothing, and a set one needs the
                // nearest match for the complement of the pixel's present colour. The test of
                // lookup also protects the palette access.
                if (bit && lookup) {
                    const uint8_t *t = palette->entries + 3 * d[k];
                    write = BmpPaletteMatchIndex(palette, 255 - t[2], 255 - t[1], 255 - t[0]);
                }
                break;
            }
            // A match that returned a negative number also ends here, and the pixel is kept.
            if (write >= 0)
                d[k] = static_cast<uint8_t>(write);
        }
    } else if (DK == Kind::IDX8) {
        BmpPalette *palette = reinterpret_cast<BmpPalette *>(dExtra);
        if (!HasLookup(palette))
            return; // no index can be found: every pixel keeps its value
        for (int32_t k = 0; k < n; ++k) {
            int c[3];
            SourceColour<SK>(s, sExtra, k, c);
            // The operation works on the colours behind the indices, and the result is matched
            // back to an index. Entries are stored blue first while the matcher is given red
            // first, hence t[2] before t[0].
            const uint8_t *t = palette->entries + 3 * d[k];
            const int index = BmpPaletteMatchIndex(palette, Apply<Op>(t[2], static_cast<uint8_t>(c[2])),
                                                   Apply<Op>(t[1], static_cast<uint8_t>(c[1])),
                                                   Apply<Op>(t[0], static_cast<uint8_t>(c[0])));
            if (index >= 0)
                d[k] = static_cast<uint8_t>(index);
        }
    }
}

// The template arguments carry the operation and kinds into the lambda, so it captures nothing.
// The piece's start position, its fifth argument, is not needed.
template <int Op, int DK, int SK>
int32_t BmpLogicRow(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *,
                    const uint8_t *srcRow, const uint8_t *, const uint8_t *)
{
    BmpForEachRowPiece<DK, SK>(state, dstRow, srcRow, dstRegionRow, state->dstRegionX, state->width, 0,
                               [](uint8_t *d, uintptr_t dExtra, uint8_t *s, uintptr_t sExtra, int32_t,
                                  int32_t count) { BmpLogicSpan<Op, DK, SK>(d, dExtra, s, sExtra, count); });
    return 1;
}

// The order is the pair numbering of both tables: destinations 1-bit, grey, RGB and indexed for
// each source in that same order, then CMYK. Moving an entry makes a pair number select the wrong
// conversion without a compile error.
#define BMP_LOGIC_PAIRS(F, op)                                                                          \
    {                                                                                                   \
        F<op, Kind::MONO, Kind::MONO>, F<op, Kind::BYTE, Kind::MONO>, F<op, Kind::RGB, Kind::MONO>, F<op, Kind::IDX8, Kind::MONO>, F<op, Kind::MONO, Kind::BYTE>,   \
            F<op, Kind::BYTE, Kind::BYTE>, F<op, Kind::RGB, Kind::BYTE>, F<op, Kind::IDX8, Kind::BYTE>, F<op, Kind::MONO, Kind::RGB>, F<op, Kind::BYTE, Kind::RGB>, \
            F<op, Kind::RGB, Kind::RGB>, F<op, Kind::IDX8, Kind::RGB>, F<op, Kind::MONO, Kind::IDX8>, F<op, Kind::BYTE, Kind::IDX8>, F<op, Kind::RGB, Kind::IDX8>,  \
            F<op, Kind::IDX8, Kind::IDX8>, F<op, Kind::CMYK, Kind::CMYK>                                                        \
    }

} // namespace

// RunLogic uses the operation code as the first subscript, so the lists must stand in the order of
// the BMP_LOGIC_ values.
const BmpRowProc BmpLogicRowProcs[BMP_LOGIC_OPS][BMP_PAIR_COUNT] = {
    BMP_LOGIC_PAIRS(BmpLogicRow, BMP_LOGIC_AND),    BMP_LOGIC_PAIRS(BmpLogicRow, BMP_LOGIC_OR),
    BMP_LOGIC_PAIRS(BmpLogicRow, BMP_LOGIC_XOR),    BMP_LOGIC_PAIRS(BmpLogicRow, BMP_LOGIC_AND_NOT),
    BMP_LOGIC_PAIRS(BmpLogicRow, BMP_LOGIC_INVERT),
};

// Must keep the same order of operations and pairs as the row table.
const BmpLogicSpanProc BmpLogicSpans[BMP_LOGIC_OPS][BMP_PAIR_COUNT] = {
    BMP_LOGIC_PAIRS(BmpLogicSpan, BMP_LOGIC_AND),    BMP_LOGIC_PAIRS(BmpLogicSpan, BMP_LOGIC_OR),
    BMP_LOGIC_PAIRS(BmpLogicSpan, BMP_LOGIC_XOR),    BMP_LOGIC_PAIRS(BmpLogicSpan, BMP_LOGIC_AND_NOT),
    BMP_LOGIC_PAIRS(BmpLogicSpan, BMP_LOGIC_INVERT),
};

// Turns an operation known only at run time into the matching template. A null pointer, a start
// bit outside 0..7 or an unknown operation leaves the destination untouched, as does a count of
// zero or less.
void BmpLogicBits(int op, uint8_t *dst, int dstBit, const uint8_t *src, int srcBit, int32_t count)
{
    if (!dst || !src || dstBit < 0 || dstBit > 7 || srcBit < 0 || srcBit > 7)
        return;
    switch (op) {
    case BMP_LOGIC_AND: LogicBits<BMP_LOGIC_AND>(dst, dstBit, src, srcBit, count); break;
    case BMP_LOGIC_OR: LogicBits<BMP_LOGIC_OR>(dst, dstBit, src, srcBit, count); break;
    case BMP_LOGIC_XOR: LogicBits<BMP_LOGIC_XOR>(dst, dstBit, src, srcBit, count); break;
    case BMP_LOGIC_AND_NOT: LogicBits<BMP_LOGIC_AND_NOT>(dst, dstBit, src, srcBit, count); break;
    case BMP_LOGIC_INVERT: LogicBits<BMP_LOGIC_INVERT>(dst, dstBit, src, srcBit, count); break;
    default: break;
    }
}

namespace {

// op is used as a subscript unchecked; the callers below pass constants.
int32_t RunLogic(int op, BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src,
                 const BmpRect *srcRect, uint32_t flags)
{
    // Masks and the source region play no part in these modes.
    return BmpRunModeDriver(ctx, dst, dstRect, src, srcRect, flags & BMP_XFER_DST_REGION, BmpLogicRowProcs[op]);
}

} // namespace

#define BMP_LOGIC_DRIVER(name, op)                                                                              \
    int32_t name(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect, \
                 uint32_t flags)                                                                                \
    {                                                                                                           \
        return RunLogic(op, ctx, dst, dstRect, src, srcRect, flags);                                            \
    }

// The five drivers differ only in the operation they pass on.
BMP_LOGIC_DRIVER(BmpBlitAnd, BMP_LOGIC_AND)
BMP_LOGIC_DRIVER(BmpBlitOr, BMP_LOGIC_OR)
BMP_LOGIC_DRIVER(BmpBlitXor, BMP_LOGIC_XOR)
BMP_LOGIC_DRIVER(BmpBlitAndNot, BMP_LOGIC_AND_NOT)
BMP_LOGIC_DRIVER(BmpBlitInvert, BMP_LOGIC_INVERT)
