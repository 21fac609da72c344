/*
 * Merges runs of source pixels into destination pixels under a merge mode, weighted by up to two
 * masks and an opacity. BmpSetupRowState finds the first row's pointers and asks
 * BmpSelectMergeKernel for a kernel, which the table yields by source kind, destination kind, mask
 * count and opacity. Kernels for rows of one kind go through SameKind or CmykRun, which try fast
 * row loops before the general pixel rule; kernels for differing kinds convert the row, or blend
 * it through one mask. The two extra arguments of a kernel carry a bit offset for 1-bit rows and a
 * palette pointer for indexed ones.
 */
#include "graphics/bitmap/kernels/bmpmergek.h"

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Arguments are destination pixel, source pixel, weight and mode; a negative weight means
// unweighted.
typedef void (*PixelRule)(uint8_t *, const uint8_t *, int, int);

/* A row of grey or RGB pixels under one per-channel mode known when compiled: the rule
 * inlines without its dispatch, and unweighted rows run as one loop over the bytes. */
template <int Mode, int Bytes, int Column>
void ChannelRow(uint8_t *dst, const uint8_t *src, const uint8_t *mask, const uint8_t *mask2, int opacity,
                int32_t count)
{
    // Column is the table column of the kernel: 0 unweighted, 1 one mask, 2 opacity, 3 one mask
    // and opacity, 4 two masks, 5 two masks and opacity. With no weight to look up per pixel,
    // pixel borders stop mattering and the row is just count x Bytes bytes.
    if (Column == 0) {
        const int32_t n = count * Bytes;
        for (int32_t i = 0; i < n; ++i)
            dst[i] = static_cast<uint8_t>(BmpChannelRule(Mode, dst[i], src[i], -1, false));
        return;
    }
    for (int32_t i = 0; i < count; ++i, dst += Bytes, src += Bytes) {
        // One weight per pixel, shared by its channels, so the mask index advances by pixels while
        // the rows advance by Bytes.
        const int w = BmpKernelWeight<Column>(mask, mask2, opacity, i);
        for (int c = 0; c < Bytes; ++c)
            dst[c] = static_cast<uint8_t>(BmpChannelRule(Mode, dst[c], src[c], w, false));
    }
}

/* The modes grey and RGB pixels both merge channel by channel (BmpMergePixelGrey,
 * BmpMergePixelRgb); false for the rest. */
template <int Bytes, int Column>
bool ChannelRows(uint8_t *dst, const uint8_t *src, const uint8_t *mask, const uint8_t *mask2, int opacity,
                 int32_t count, int mode)
{
// Turns the mode known at run time into a template argument, so the choice is made once per row
// and not once per byte.
#define BMP_CHANNEL_ROW(m)                                                                                      \
    case m: ChannelRow<m, Bytes, Column>(dst, src, mask, mask2, opacity, count); return true
    switch (mode) {
        BMP_CHANNEL_ROW(1);
        BMP_CHANNEL_ROW(2);
        BMP_CHANNEL_ROW(3);
        BMP_CHANNEL_ROW(8);
        BMP_CHANNEL_ROW(9);
        BMP_CHANNEL_ROW(17);
        BMP_CHANNEL_ROW(18);
        BMP_CHANNEL_ROW(19);
        BMP_CHANNEL_ROW(20);
        BMP_CHANNEL_ROW(21);
    case 7:
        // Luminance on one channel is the multiply.
        if (Bytes != 1)
            return false;
        ChannelRow<3, Bytes, Column>(dst, src, mask, mask2, opacity, count);
        return true;
    default:
        // The normal blend keeps the pixel rule here; with one mask it has a row of its own.
        return false;
    }
#undef BMP_CHANNEL_ROW
}

/* The largest of a pixel's three bytes, the brightness the whole-pixel modes compare. */
inline int Max3(const uint8_t *p)
{
    // Example: (10, 200, 30) gives 200.
    const int ab = p[0] > p[1] ? p[0] : p[1];
    return ab > p[2] ? ab : p[2];
}

/* Unweighted if-lighter (5) or if-darker (6) on RGB rows, five pixels a 16-byte step: the
 * brightness of each pixel gathers in its first byte, the choice spreads over its three,
 * and the step's sixteenth byte (the next pixel's first) is written back as it was read.
 * Returns the pixels done; the rows must not overlap. */
template <int Mode>
int32_t IfBrighterRgbWide(uint8_t *dst, const uint8_t *src, int32_t count)
{
    int32_t i = 0;
#ifdef __SSE2__
    // Marks bytes 0, 3, 6, 9 and 12, the first bytes of the five pixels. Byte 15 also begins a
    // pixel but stays clear, because its other two bytes lie beyond the step.
    const __m128i firsts = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    // Five pixels are 15 bytes but 16 are read and written, so a sixth pixel has to exist. A count
    // of 11 takes steps at 0 and 5 and leaves one pixel for the caller's loop.
    for (; count - i >= 6; i += 5) {
        uint8_t *d = dst + 3 * i;
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * i));
        // Shifting right by one and two bytes brings a pixel's second and third byte onto its
        // first, where the maximum of the three forms. The other positions mix neighbouring pixels
        // and are discarded by firsts.
        const __m128i db = _mm_max_epu8(dv, _mm_max_epu8(_mm_srli_si128(dv, 1), _mm_srli_si128(dv, 2)));
        const __m128i sb = _mm_max_epu8(sv, _mm_max_epu8(_mm_srli_si128(sv, 1), _mm_srli_si128(sv, 2)));
        // All ones where the source's brightness is not above the pixel's.
        const __m128i notAbove = _mm_cmpeq_epi8(_mm_min_epu8(sb, db), sb);
        // Equal brightness counts as not above, so mode 6 takes the source on a tie and mode 5
        // keeps the destination, as in the scalar loop of IfBrighterRow.
        __m128i take = Mode == 6 ? _mm_and_si128(notAbove, firsts) : _mm_andnot_si128(notAbove, firsts);
        // Copies each pixel's decision from its first byte to the next two. The last decision sits
        // at byte 12 and reaches byte 14 at most, so byte 15 keeps the destination's value.
        take = _mm_or_si128(take, _mm_or_si128(_mm_slli_si128(take, 1), _mm_slli_si128(take, 2)));
        const __m128i out = _mm_or_si128(_mm_and_si128(take, sv), _mm_andnot_si128(take, dv));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), out);
    }
#else
    (void)dst, (void)src, (void)count;
#endif
    // Without SSE2 this is 0, and the caller's scalar loop does the whole row.
    return i;
}

/* If-lighter (5) and if-darker (6), whole pixels: the pixel moved toward the source by its
 * weight (or replaced, unweighted) is kept only when its brightness is above (5), or not
 * above (6), the pixel's own. The same bytes as BmpMergePixelGrey and BmpMergePixelRgb. */
template <int Mode, int Bytes, int Column>
void IfBrighterRow(uint8_t *dst, const uint8_t *src, const uint8_t *mask, const uint8_t *mask2, int opacity,
                   int32_t count)
{
    static_assert(Bytes == 1 || Bytes == 3, "grey or RGB");
    int32_t i = 0;
    if (Bytes == 1 && Column == 0) {
        // One channel: the smaller (6) or larger (5) of the two.
        for (; i < count; ++i)
            dst[i] = Mode == 6 ? (src[i] < dst[i] ? src[i] : dst[i]) : (src[i] > dst[i] ? src[i] : dst[i]);
        return;
    }
    const size_t size = static_cast<size_t>(count) * Bytes;
    // The wide step reads 16 bytes before it writes any, so on overlapping rows it could miss
    // bytes the scalar loop would already have changed. Such rows skip it and start the loop at 0.
    if (Bytes == 3 && Column == 0 && (dst + size <= src || src + size <= dst))
        i = IfBrighterRgbWide<Mode>(dst, src, count);
    for (; i < count; ++i) {
        uint8_t *d = dst + i * Bytes;
        const uint8_t *s = src + i * Bytes;
        const int w = BmpKernelWeight<Column>(mask, mask2, opacity, i);
        // The result is built aside because its brightness decides whether any of it is written;
        // writing channel by channel would spoil the comparison.
        uint8_t o[Bytes];
        for (int c = 0; c < Bytes; ++c)
            o[c] = static_cast<uint8_t>(w < 0 ? s[c] : BmpBlendToward(d[c], s[c], w));
        const int bd = Bytes == 1 ? d[0] : Max3(d), bo = Bytes == 1 ? o[0] : Max3(o);
        // On a tie mode 5 leaves the pixel and mode 6 writes it. This shows on RGB: (100, 0, 0)
        // and (0, 100, 0) both have brightness 100, so unweighted mode 6 replaces the first by the
        // second although neither is darker.
        if (Mode == 5 ? bd < bo : bd >= bo)
            for (int c = 0; c < Bytes; ++c)
                d[c] = o[c];
    }
}

/* d + (s - d) x w / 255 with the quotient truncated, as BmpBlendToward, in 16-bit unsigned
 * steps the compiler can run 8 or 16 bytes at a time: |s - d| x w stays below 65536. */
inline uint8_t PlainByte(unsigned d, unsigned s, unsigned w)
{
    // Working on the absolute difference rounds the step toward the destination in both
    // directions. For d = 100, s = 200, w = 128: a = 100, x = 12800, q = (12800 + 1 + 50) >> 8 =
    // 50, giving 150; with d and s exchanged the result is 200 - 50 = 150 as well.
    const uint16_t a = static_cast<uint16_t>(s >= d ? s - d : d - s);
    const uint16_t x = static_cast<uint16_t>(a * w);
    // Division by 255 without a divide. The largest x is 255 x 255 = 65025, where the sum is
    // 65280, still within 16 bits, and q is 255, so a full weight lands exactly on the source.
    const uint16_t q = static_cast<uint16_t>((x + 1 + (x >> 8)) >> 8);
    return static_cast<uint8_t>(s >= d ? d + q : d - q);
}

// The three blocks must not overlap, as __restrict promises the compiler. N is fixed when
// compiled, which gives the loop a constant length to vectorise.
template <int N>
inline void PlainBytes(uint8_t *__restrict d, const uint8_t *__restrict s, const uint8_t *__restrict w)
{
    for (int b = 0; b < N; ++b)
        d[b] = PlainByte(d[b], s[b], w[b]);
}

/* The normal mode through one mask, 16 pixels at a time: a run of clear mask bytes keeps
 * the destination, a run of full ones copies the source, the rest blends every byte by its
 * pixel's mask byte. The same bytes as the pixel rule. */
template <int Bytes>
void PlainMaskedRow(uint8_t *dst, const uint8_t *src, const uint8_t *mask, int32_t count)
{
    enum { kPixels = 16, kBytes = kPixels * Bytes };
    int32_t i = 0;
    for (; i + kPixels <= count; i += kPixels) {
        const uint8_t *m = mask + i;
        uint8_t *d = dst + i * Bytes;
        const uint8_t *s = src + i * Bytes;
        // The AND stays 255 only if all sixteen mask bytes are 255, and the OR stays 0 only if all
        // are 0. A single 254 among full bytes makes all 254 and sends the block to the blend.
        unsigned all = 255, any = 0;
        for (int k = 0; k < kPixels; ++k)
            all &= m[k], any |= m[k];
        if (any == 0)
            continue;
        if (all == 255) {
            std::memcpy(d, s, kBytes);
            continue;
        }
        // A grey pixel is one byte, so the mask bytes already line up with the pixel bytes.
        if (Bytes == 1) {
            PlainBytes<kBytes>(d, s, m);
            continue;
        }
        // Repeats each mask byte once per channel so that weights and pixel bytes run in step: for
        // RGB, mask bytes 10, 20 become 10, 10, 10, 20, 20, 20.
        uint8_t w[kBytes];
        for (int k = 0; k < kPixels; ++k)
            for (int c = 0; c < Bytes; ++c)
                w[k * Bytes + c] = m[k];
        PlainBytes<kBytes>(d, s, w);
    }
    // The last pixels, fewer than 16, use the same arithmetic one byte at a time, so a pixel's
    // result does not depend on where the blocks fall.
    for (; i < count; ++i)
        for (int c = 0; c < Bytes; ++c)
            dst[i * Bytes + c] = PlainByte(dst[i * Bytes + c], src[i * Bytes + c], mask[i]);
}

// Common body of the grey and RGB kernels. The tests run from the cheapest path to the most
// general: plain copy, plain blend through one mask, channel modes, whole-pixel brightness modes,
// and last the pixel rule, which takes whatever is left.
template <PixelRule Rule, int Bytes, int Column>
inline void SameKind(uint8_t *dst, const uint8_t *src, const uint8_t *mask, const uint8_t *mask2, int opacity,
                     int32_t count, int mode)
{
    // The copy uses memmove because the rows may overlap. The test on count keeps a negative one
    // from turning into a huge size_t length.
    if (Column == 0 && BmpMergeModeIsPlain(mode) && count > 0) {
        // The normal mode (and every unknown one) takes the source as it is.
        std::memmove(dst, src, static_cast<size_t>(count) * Bytes);
        return;
    }
    const size_t size = static_cast<size_t>(count) * Bytes;
    // Weighted plain rows of other columns, and overlapping ones, fall through to the pixel rule
    // at the end.
    if (Column == 1 && BmpMergeModeIsPlain(mode) && (dst + size <= src || src + size <= dst)) {
        // Rows that overlap keep the pixel rule's order of reads and writes.
        PlainMaskedRow<Bytes>(dst, src, mask, count);
        return;
    }
    // Keeps the low eight bits, so 255 stays 255 but 256 would become 0.
    opacity &= 255;
    // False means nothing was written, so the row can still be handed to a later path.
    if (ChannelRows<Bytes, Column>(dst, src, mask, mask2, opacity, count, mode))
        return;
    if (mode == BMP_MERGE_IF_LIGHTER) {
        IfBrighterRow<BMP_MERGE_IF_LIGHTER, Bytes, Column>(dst, src, mask, mask2, opacity, count);
        return;
    }
    if (mode == BMP_MERGE_IF_DARKER) {
        IfBrighterRow<BMP_MERGE_IF_DARKER, Bytes, Column>(dst, src, mask, mask2, opacity, count);
        return;
    }
    // Reached by the weighted plain mode without a row loop of its own, and by modes ChannelRows
    // declines, among them luminance on RGB.
    for (int32_t i = 0; i < count; ++i, dst += Bytes, src += Bytes)
        Rule(dst, src, BmpKernelWeight<Column>(mask, mask2, opacity, i), mode);
}

// The CMYK counterpart of SameKind. Its one shortcut is the unweighted plain copy, which needs a
// source packed at four bytes per pixel; another srcStep has to go through BmpMergeCmykRun, which
// is told the step.
template <int Column>
inline void CmykRun(uint8_t *dst, const uint8_t *src, int srcStep, const uint8_t *mask, const uint8_t *mask2,
                    int opacity, int32_t count, int mode)
{
    if (Column == 0 && BmpMergeModeIsPlain(mode) && count > 0 && srcStep == 4) {
        std::memmove(dst, src, static_cast<size_t>(count) * 4);
        return;
    }
    BmpMergeCmykRun<Column>(dst, src, srcStep, mask, mask2, opacity, count, mode);
}

// Valid for the extra of an indexed row only; for a 1-bit row the same argument holds a bit
// offset.
inline BmpPalette *PaletteOf(uintptr_t extra)
{
    return reinterpret_cast<BmpPalette *>(extra);
}

// Only the position inside a byte is kept: 10 gives 2.
inline int BitOf(uintptr_t extra)
{
    return static_cast<int>(extra & 7);
}

// Truncates the whole weighted sum, so m = 0 gives d and m = 255 gives s. It is not
// interchangeable with PlainByte: d = 200, s = 100, m = 128 gives 38200 / 255 = 149 here and 150
// there.
inline int Mix(int d, int s, int m)
{
    return (d * (255 - m) + s * m) / 255;
}

// Whole-number weights of six parts green, three red and one blue. White gives 2550 / 10 = 255,
// and pure red gives 765 / 10 = 76.
inline int GreyOf(const uint8_t *bgr)
{
    return (6 * bgr[1] + 3 * bgr[2] + bgr[0]) / 10;
}

// Colour of any index when there is no palette, so that callers of Entry need no null test.
const uint8_t kBlack[3] = {0, 0, 0};

// Entries are three bytes each in blue, green, red order. The index is not checked here and must
// lie within the palette.
inline const uint8_t *Entry(const BmpPalette *palette, int index)
{
    return palette ? palette->entries + 3 * index : kBlack;
}

/* Blends the destination index's colour toward a source colour and writes the match;
 * a palette without the 236-colour kind or a matcher keeps the index. */
inline void BlendIndex(uint8_t *dst, BmpPalette *palette, const uint8_t *sourceBgr, int m)
{
    // Indices cannot be blended as numbers, so the entry's colour is blended and looked up again.
    // A mask byte of 0 takes the same way, matching the entry's own colour.
    const uint8_t *p = Entry(palette, *dst);
    int b = Mix(p[0], sourceBgr[0], m), g = Mix(p[1], sourceBgr[1], m), r = Mix(p[2], sourceBgr[2], m);
    // The match takes red, green, blue, the reverse of the order in the entries.
    int index = BmpPaletteMatchIndex(palette, r, g, b);
    if (index >= 0)
        *dst = static_cast<uint8_t>(index);
}

// Tested once per row before the indexed blends, so a palette that cannot be matched, or a null
// one, leaves the whole row unchanged without blending any pixel.
inline bool Matchable(const BmpPalette *palette)
{
    return palette && (palette->kind == BMP_PAL_STD236 || (palette->lookupKind == 1 && palette->lookup));
}

} // namespace

// Fills the table where a combination has no kernel and is the answer for unsupported images, so a
// selected kernel is never null and can be called without a test; the destination then stays as it
// was.
BMP_MERGE_KERNEL(BmpMergeNone)
{
    (void)dst, (void)dstExtra, (void)src, (void)srcExtra, (void)mask, (void)mask2, (void)opacity, (void)count,
        (void)mergeMode;
}

// Defines five kernels per kind, the last template argument being the table column. Column 4, two
// masks at full opacity, is missing because grey and RGB define it separately below.
#define BMP_SAME_KIND(Kind, Rule, Bytes)                                                                        \
    BMP_MERGE_KERNEL(BmpMerge##Kind)                                                                            \
    {                                                                                                           \
        (void)dstExtra, (void)srcExtra;                                                                         \
        SameKind<Rule, Bytes, 0>(dst, src, mask, mask2, opacity, count, mergeMode);                             \
    }                                                                                                           \
    BMP_MERGE_KERNEL(BmpMerge##Kind##Masked)                                                                    \
    {                                                                                                           \
        (void)dstExtra, (void)srcExtra;                                                                         \
        SameKind<Rule, Bytes, 1>(dst, src, mask, mask2, opacity, count, mergeMode);                             \
    }                                                                                                           \
    BMP_MERGE_KERNEL(BmpMerge##Kind##Translucent)                                                               \
    {                                                                                                           \
        (void)dstExtra, (void)srcExtra;                                                                         \
        SameKind<Rule, Bytes, 2>(dst, src, mask, mask2, opacity, count, mergeMode);                             \
    }                                                                                                           \
    BMP_MERGE_KERNEL(BmpMerge##Kind##MaskedTranslucent)                                                         \
    {                                                                                                           \
        (void)dstExtra, (void)srcExtra;                                                                         \
        SameKind<Rule, Bytes, 3>(dst, src, mask, mask2, opacity, count, mergeMode);                             \
    }                                                                                                           \
    BMP_MERGE_KERNEL(BmpMerge##Kind##TwoMaskTranslucent)                                                        \
    {                                                                                                           \
        (void)dstExtra, (void)srcExtra;                                                                         \
        SameKind<Rule, Bytes, 5>(dst, src, mask, mask2, opacity, count, mergeMode);                             \
    }

BMP_SAME_KIND(Grey, BmpMergePixelGrey, 1)
BMP_SAME_KIND(Rgb, BmpMergePixelRgb, 3)

#undef BMP_SAME_KIND

BMP_MERGE_KERNEL(BmpMergeGreyTwoMask)
{
    (void)dstExtra, (void)srcExtra;
    SameKind<BmpMergePixelGrey, 1, 4>(dst, src, mask, mask2, opacity, count, mergeMode);
}

// The 4 passed as srcStep declares the source packed, which lets column 0 use the plain copy.
#define BMP_CMYK_KERNEL(name, column)                                                                           \
    BMP_MERGE_KERNEL(name)                                                                                      \
    {                                                                                                           \
        (void)dstExtra, (void)srcExtra;                                                                         \
        CmykRun<column>(dst, src, 4, mask, mask2, opacity, count, mergeMode);                                   \
    }

BMP_CMYK_KERNEL(BmpMergeCmyk, 0)
BMP_CMYK_KERNEL(BmpMergeCmykMasked, 1)
BMP_CMYK_KERNEL(BmpMergeCmykTranslucent, 2)
BMP_CMYK_KERNEL(BmpMergeCmykMaskedTranslucent, 3)
BMP_CMYK_KERNEL(BmpMergeCmykTwoMaskTranslucent, 5)

#undef BMP_CMYK_KERNEL

BMP_MERGE_KERNEL(BmpMergeRgbTwoMask)
{
    (void)dstExtra, (void)srcExtra;
    // These modes go to the named runs, which take the source before the destination and have no
    // opacity argument. That loses nothing, since the table picks this kernel only at opacity 255.
    switch (mergeMode) {
    case 5: BmpMergeRgbLighterRun(src, dst, mask, mask2, count); return;
    case 6: BmpMergeRgbDarkerRun(src, dst, mask, mask2, count); return;
    case 7: BmpMergeRgbLuminanceRun(src, dst, mask, mask2, count); return;
    default: SameKind<BmpMergePixelRgb, 3, 4>(dst, src, mask, mask2, opacity, count, mergeMode); return;
    }
}

BMP_MERGE_KERNEL(BmpMergeCmykTwoMask)
{
    (void)dstExtra, (void)srcExtra;
    // Unlike RGB, luminance has no run of its own here; mode 7 goes through the default with the
    // rest.
    switch (mergeMode) {
    case 5: BmpMergeCmykLighterRun(src, dst, mask, mask2, count); return;
    case 6: BmpMergeCmykDarkerRun(src, dst, mask, mask2, count); return;
    default: CmykRun<4>(dst, src, 4, mask, mask2, opacity, count, mergeMode); return;
    }
}

void BmpMergeRgbLighterRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2, int32_t count)
{
    // Template argument 4 selects weighting by both masks, and 255 stands for full opacity since
    // the run receives none. The other named runs below follow the same pattern.
    SameKind<BmpMergePixelRgb, 3, 4>(dst, src, mask, mask2, 255, count, 5);
}

void BmpMergeRgbDarkerRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2, int32_t count)
{
    SameKind<BmpMergePixelRgb, 3, 4>(dst, src, mask, mask2, 255, count, 6);
}

void BmpMergeRgbLuminanceRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2,
                             int32_t count)
{
    SameKind<BmpMergePixelRgb, 3, 4>(dst, src, mask, mask2, 255, count, 7);
}

void BmpMergeCmykLighterRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2,
                            int32_t count)
{
    CmykRun<4>(dst, src, 4, mask, mask2, 255, count, 5);
}

void BmpMergeCmykDarkerRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2,
                           int32_t count)
{
    CmykRun<4>(dst, src, 4, mask, mask2, 255, count, 6);
}

BMP_MERGE_KERNEL(BmpMergeMonoMasked)
{
    (void)mask2, (void)opacity, (void)mergeMode;
    // A bit cannot hold a blend, so opacity and mode are ignored and the mask alone steers the
    // copy.
    if (count > 0)
        BmpCopyBitsMasked(dst, BitOf(dstExtra), src, BitOf(srcExtra), mask, count);
}

BMP_MERGE_KERNEL(BmpMergeMonoTwoMask)
{
    (void)opacity, (void)mergeMode;
    if (count > 0)
        BmpCopyBitsMasked2(dst, BitOf(dstExtra), src, BitOf(srcExtra), mask, mask2, count);
}

// Indices are copied as numbers and no palette is consulted, so colours carry over only where both
// palettes agree. The masks act as switches: two bytes of 1 copy the pixel just as two of 255 do,
// and a 0 in either keeps it.
BMP_MERGE_KERNEL(BmpMergeIdx8TwoMask)
{
    (void)dstExtra, (void)srcExtra, (void)opacity, (void)mergeMode;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i] && mask2[i])
            dst[i] = src[i];
}

/* ---- mask blends of rows of different kinds ----------------------------------------- */

void BmpBlendMaskMonoFromGrey(uint8_t *dst, int dstBit, const uint8_t *mask, const uint8_t *src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The bit is widened to 0 or 255, blended, then cut at 128. A set bit under a source of 0
        // stays set at mask 127, where the blend is 128, and clears at mask 128, where it is 127.
        int v = BmpRowBit(dst, dstBit + i) ? 255 : 0;
        BmpPutRowBit(dst, dstBit + i, Mix(v, src[i], mask[i]) >= 128);
    }
}

void BmpBlendMaskMonoFromRgb(uint8_t *dst, int dstBit, const uint8_t *mask, const uint8_t *src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, src += 3) {
        int v = BmpRowBit(dst, dstBit + i) ? 255 : 0, m = mask[i];
        // The channels are blended first and reduced to grey afterwards, so the threshold judges
        // the colour the pixel would have had.
        const uint8_t blended[3] = {static_cast<uint8_t>(Mix(v, src[0], m)), static_cast<uint8_t>(Mix(v, src[1], m)),
                                    static_cast<uint8_t>(Mix(v, src[2], m))};
        BmpPutRowBit(dst, dstBit + i, GreyOf(blended) >= 128);
    }
}

void BmpBlendMaskGreyFromMono(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int srcBit, int32_t count)
{
    // A source bit stands for 0 or 255, so a full mask byte writes pure black or white and lower
    // ones an intermediate grey.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(Mix(dst[i], BmpRowBit(src, srcBit + i) ? 255 : 0, mask[i]));
}

void BmpBlendMaskRgbFromMono(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int srcBit, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, dst += 3) {
        int s = BmpRowBit(src, srcBit + i) ? 255 : 0;
        for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>(Mix(dst[c], s, mask[i]));
    }
}

void BmpBlendMaskIdx8FromMono(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                              int srcBit, int32_t count)
{
    if (!Matchable(dstPalette))
        return;
    for (int32_t i = 0; i < count; ++i) {
        // The bit becomes a grey colour with three equal channels, the form BlendIndex expects of
        // a source.
        uint8_t s = BmpRowBit(src, srcBit + i) ? 255 : 0;
        const uint8_t bgr[3] = {s, s, s};
        BlendIndex(dst + i, dstPalette, bgr, mask[i]);
    }
}

void BmpBlendMaskRgbFromGrey(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, dst += 3)
        for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>(Mix(dst[c], src[i], mask[i]));
}

void BmpBlendMaskGreyFromRgb(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int32_t count)
{
    // Here the source is reduced to grey before the blend, because the destination has a single
    // channel to blend toward.
    for (int32_t i = 0; i < count; ++i, src += 3)
        dst[i] = static_cast<uint8_t>(Mix(dst[i], GreyOf(src), mask[i]));
}

void BmpBlendMaskIdx8FromIdx8(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                              const BmpPalette *srcPalette, int32_t count)
{
    if (!Matchable(dstPalette))
        return;
    // Blends colours, not indices, so the two palettes may differ. A null source palette blends
    // toward black.
    for (int32_t i = 0; i < count; ++i)
        BlendIndex(dst + i, dstPalette, Entry(srcPalette, src[i]), mask[i]);
}

void BmpBlendMaskRgbFromIdx8(uint8_t *dst, const uint8_t *mask, const uint8_t *src, const BmpPalette *srcPalette,
                             int32_t count)
{
    for (int32_t i = 0; i < count; ++i, dst += 3) {
        // The entry is fetched once per pixel; its channel order is that of the destination pixel,
        // so the channels pair up directly.
        const uint8_t *t = Entry(srcPalette, src[i]);
        for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>(Mix(dst[c], t[c], mask[i]));
    }
}

void BmpBlendMaskGreyFromIdx8(uint8_t *dst, const uint8_t *mask, const uint8_t *src, const BmpPalette *srcPalette,
                              int32_t count)
{
    // Palette lookup, reduction to grey and blend, in that order; a null source palette counts as
    // black.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(Mix(dst[i], GreyOf(Entry(srcPalette, src[i])), mask[i]));
}

void BmpBlendMaskIdx8FromGrey(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                              int32_t count)
{
    if (!Matchable(dstPalette))
        return;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t bgr[3] = {src[i], src[i], src[i]};
        BlendIndex(dst + i, dstPalette, bgr, mask[i]);
    }
}

void BmpBlendMaskIdx8FromRgb(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                             int32_t count)
{
    if (!Matchable(dstPalette))
        return;
    // RGB pixels are stored in the channel order of palette entries, so the source pixel itself
    // serves as the colour to blend toward.
    for (int32_t i = 0; i < count; ++i, src += 3)
        BlendIndex(dst + i, dstPalette, src, mask[i]);
}

/* ---- kernels of pairs of different kinds -------------------------------------------- */

#define BMP_UNUSED_KERNEL_ARGS (void)dstExtra, (void)srcExtra, (void)mask, (void)mask2, (void)opacity, (void)mergeMode

// This and the kernels down to BmpMergeIdx8Masked fit the blends above to the common kernel
// signature. They sit in the one-mask column of the table, read one mask byte per pixel and so
// need a mask, and ignore opacity, second mask and merge mode.
BMP_MERGE_KERNEL(BmpMergeGreyFromMonoMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskGreyFromMono(dst, mask, src, BitOf(srcExtra), count);
}
BMP_MERGE_KERNEL(BmpMergeRgbFromMonoMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskRgbFromMono(dst, mask, src, BitOf(srcExtra), count);
}
// The two extras differ in meaning here: the destination's is its palette, the source's a bit
// offset.
BMP_MERGE_KERNEL(BmpMergeIdx8FromMonoMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskIdx8FromMono(dst, PaletteOf(dstExtra), mask, src, BitOf(srcExtra), count);
}
// The reverse case: the destination's extra is the bit offset, and the grey source needs none.
BMP_MERGE_KERNEL(BmpMergeMonoFromGreyMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskMonoFromGrey(dst, BitOf(dstExtra), mask, src, count);
}
BMP_MERGE_KERNEL(BmpMergeRgbFromGreyMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskRgbFromGrey(dst, mask, src, count);
}
BMP_MERGE_KERNEL(BmpMergeIdx8FromGreyMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskIdx8FromGrey(dst, PaletteOf(dstExtra), mask, src, count);
}
BMP_MERGE_KERNEL(BmpMergeMonoFromRgbMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskMonoFromRgb(dst, BitOf(dstExtra), mask, src, count);
}
BMP_MERGE_KERNEL(BmpMergeGreyFromRgbMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskGreyFromRgb(dst, mask, src, count);
}
BMP_MERGE_KERNEL(BmpMergeIdx8FromRgbMasked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskIdx8FromRgb(dst, PaletteOf(dstExtra), mask, src, count);
}
BMP_MERGE_KERNEL(BmpMergeGreyFromIdx8Masked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskGreyFromIdx8(dst, mask, src, PaletteOf(srcExtra), count);
}
BMP_MERGE_KERNEL(BmpMergeRgbFromIdx8Masked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskRgbFromIdx8(dst, mask, src, PaletteOf(srcExtra), count);
}
// Although both rows are indexed, this blends through the palettes, unlike BmpMergeIdx8TwoMask,
// which copies indices.
BMP_MERGE_KERNEL(BmpMergeIdx8Masked)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpBlendMaskIdx8FromIdx8(dst, PaletteOf(dstExtra), mask, src, PaletteOf(srcExtra), count);
}

// From here to BmpMergeCvtIndexToIndex the kernels replace the destination by the converted
// source. They form the unweighted column of the table, so masks, opacity and merge mode have no
// effect on them.
BMP_MERGE_KERNEL(BmpMergeCvtBitsToBits)
{
    BMP_UNUSED_KERNEL_ARGS;
    if (count > 0)
        BmpCopyBits(dst, BitOf(dstExtra), src, BitOf(srcExtra), count);
}
BMP_MERGE_KERNEL(BmpMergeCvtBitsToGrey)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowMonoToGrey(dst, src, BitOf(srcExtra), count);
}
BMP_MERGE_KERNEL(BmpMergeCvtBitsToRgb)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowMonoToRgbBW(dst, src, BitOf(srcExtra), count);
}
// The destination's palette is passed along because the output is an index into it.
BMP_MERGE_KERNEL(BmpMergeCvtBitsToIndex)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowMonoToIdx8(dst, src, BitOf(srcExtra), count, PaletteOf(dstExtra));
}
BMP_MERGE_KERNEL(BmpMergeCvtGreyToBits)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowGreyToMono(dst, BitOf(dstExtra), src, count);
}
BMP_MERGE_KERNEL(BmpMergeCvtGreyToRgb)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowGreyToRgb(dst, src, count);
}
BMP_MERGE_KERNEL(BmpMergeCvtGreyToIndex)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowGreyToIdx8(dst, src, count, PaletteOf(dstExtra));
}
BMP_MERGE_KERNEL(BmpMergeCvtRgbToBits)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowRgbToMono(dst, BitOf(dstExtra), src, count);
}
BMP_MERGE_KERNEL(BmpMergeCvtRgbToGrey)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowRgbToGrey(dst, src, count);
}
BMP_MERGE_KERNEL(BmpMergeCvtRgbToIndex)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowRgbToIdx8(dst, src, count, PaletteOf(dstExtra));
}
BMP_MERGE_KERNEL(BmpMergeCvtIndexToBits)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowIdx8ToMonoByLuma(dst, BitOf(dstExtra), src, count, PaletteOf(srcExtra));
}
BMP_MERGE_KERNEL(BmpMergeCvtIndexToGrey)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowIdx8ToGrey(dst, src, count, PaletteOf(srcExtra));
}
BMP_MERGE_KERNEL(BmpMergeCvtIndexToRgb)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpIndexToRgbRow(dst, src, count, PaletteOf(srcExtra));
}
// Both palettes are needed: one gives an index its colour, the other is the one the result refers
// to.
BMP_MERGE_KERNEL(BmpMergeCvtIndexToIndex)
{
    BMP_UNUSED_KERNEL_ARGS;
    BmpRowIdx8ToIdx8(dst, PaletteOf(dstExtra), src, PaletteOf(srcExtra), count);
}

#undef BMP_UNUSED_KERNEL_ARGS

/* ---- the image-into-image table ----------------------------------------------------- */

#define N BmpMergeNone
// A row is 5 x source group + destination kind, the kinds running 1-bit, grey, RGB, CMYK, indexed;
// the columns are those of Column. Grey into RGB through one opaque mask is row 5 x 1 + 2 = 7,
// column 1, BmpMergeRgbFromGreyMasked. Pairs of differing kinds have nothing beyond the first two
// columns, so at reduced opacity or with two masks they write nothing, and CMYK merges only with
// CMYK.
const BmpMergeKernel BmpMergeKernelTable[25][6] = {
    // RGB source
    {BmpMergeCvtRgbToBits, BmpMergeMonoFromRgbMasked, N, N, N, N},
    {BmpMergeCvtRgbToGrey, BmpMergeGreyFromRgbMasked, N, N, N, N},
    {BmpMergeRgb, BmpMergeRgbMasked, BmpMergeRgbTranslucent, BmpMergeRgbMaskedTranslucent, BmpMergeRgbTwoMask,
     BmpMergeRgbTwoMaskTranslucent},
    {N, N, N, N, N, N},
    {BmpMergeCvtRgbToIndex, BmpMergeIdx8FromRgbMasked, N, N, N, N},
    // grey source
    {BmpMergeCvtGreyToBits, BmpMergeMonoFromGreyMasked, N, N, N, N},
    {BmpMergeGrey, BmpMergeGreyMasked, BmpMergeGreyTranslucent, BmpMergeGreyMaskedTranslucent, BmpMergeGreyTwoMask,
     BmpMergeGreyTwoMaskTranslucent},
    {BmpMergeCvtGreyToRgb, BmpMergeRgbFromGreyMasked, N, N, N, N},
    {N, N, N, N, N, N},
    {BmpMergeCvtGreyToIndex, BmpMergeIdx8FromGreyMasked, N, N, N, N},
    // 1-bit source
    {BmpMergeCvtBitsToBits, BmpMergeMonoMasked, N, N, BmpMergeMonoTwoMask, N},
    {BmpMergeCvtBitsToGrey, BmpMergeGreyFromMonoMasked, N, N, N, N},
    {BmpMergeCvtBitsToRgb, BmpMergeRgbFromMonoMasked, N, N, N, N},
    {N, N, N, N, N, N},
    {BmpMergeCvtBitsToIndex, BmpMergeIdx8FromMonoMasked, N, N, N, N},
    // CMYK source
    {N, N, N, N, N, N},
    {N, N, N, N, N, N},
    {N, N, N, N, N, N},
    {BmpMergeCmyk, BmpMergeCmykMasked, BmpMergeCmykTranslucent, BmpMergeCmykMaskedTranslucent, BmpMergeCmykTwoMask,
     BmpMergeCmykTwoMaskTranslucent},
    {N, N, N, N, N, N},
    // 8-bit indexed source
    {BmpMergeCvtIndexToBits, N, N, N, N, N},
    {BmpMergeCvtIndexToGrey, BmpMergeGreyFromIdx8Masked, N, N, N, N},
    {BmpMergeCvtIndexToRgb, BmpMergeRgbFromIdx8Masked, N, N, N, N},
    {N, N, N, N, N, N},
    {BmpMergeCvtIndexToIndex, BmpMergeIdx8Masked, N, N, BmpMergeIdx8TwoMask, N},
};
#undef N

namespace {

/* Storage group of a source kind (kinds in the row order 1-bit, grey, RGB, CMYK, indexed). */
const int kGroupOfKind[5] = {2, 1, 0, 3, 4};

// Opaque rows with 0, 1 or 2 masks use columns 0, 1 and 4, translucent ones 2, 3 and 5. The order
// must match the table and the column arguments of the kernels.
inline int Column(int masks, bool opaque)
{
    return masks == 2 ? (opaque ? 4 : 5) : masks == 1 ? (opaque ? 1 : 3) : (opaque ? 0 : 2);
}

} // namespace

// Chooses by the number of masks, not by which side they come from. A single mask therefore
// selects a one-mask kernel, and that kernel expects it as its first mask argument even if it
// belongs to the source.
BmpMergeKernel BmpSelectMergeKernel(const BmpContext *ctx, const BmpImage *dst, const uint8_t *dstMask,
                                    const BmpImage *src, const uint8_t *srcMask)
{
    if (!dst)
        return BmpMergeNone;
    // Without a source the pair is taken as two rows of the destination's kind.
    if (!src)
        src = dst;
    int dstRow = BmpKernelRow(dst), srcRow = BmpKernelRow(src);
    // A negative row marks an image no kernel handles; it must not reach the table index.
    if (dstRow < 0 || srcRow < 0)
        return BmpMergeNone;
    // No context means full opacity, as in BmpSetupRowState.
    bool opaque = !ctx || ctx->opacity == 255;
    int masks = (dstMask ? 1 : 0) + (srcMask ? 1 : 0);
    return BmpMergeKernelTable[5 * kGroupOfKind[srcRow] + dstRow][Column(masks, opaque)];
}

namespace {

// Where one image's share of the transfer begins. Region and mask stay null when not asked for or
// not present, and the kernel choice counts masks by that.
struct Side {
    uint8_t *pixel;
    const uint8_t *region;
    uint8_t *mask;
};

Side SetupSide(const BmpImage *image, const BmpRect *rect, bool useRegion, bool useMask, BmpPalette **palette,
               int32_t *bitOffset, int32_t *regionX)
{
    Side side{};
    *palette = image->palette;
    *bitOffset = (image->bitsPerPixel * rect->left) % 8;
    // Rows are counted from the rectangle's bottom, so this is its lowest row. Pixel and bit
    // offset split the same bit position: at 1 bit per pixel, left = 13 gives byte 1 and bit 5.
    // The 64-bit products keep large images from overflowing.
    side.pixel = image->pixels + static_cast<int64_t>(rect->bottom) * image->stride +
                 static_cast<int64_t>(rect->left) * image->bitsPerPixel / 8;
    *regionX = 0;
    // The column is reported beside the region row because that row is not advanced to the
    // rectangle's left edge, unlike the pixel and mask pointers.
    if (useRegion && image->region && image->region->data) {
        side.region = BmpRegionRow(image->region, rect->bottom);
        *regionX = rect->left;
    }
    // The mask holds one byte per pixel and shares the image's origin, so the rectangle's corner
    // has to lie inside it.
    if (useMask && image->mask)
        side.mask = image->mask->data + static_cast<int64_t>(image->mask->stride) * rect->bottom + rect->left;
    return side;
}

} // namespace

// Names the three unweighted kernels that reduce to a memmove in the plain mode. 1-bit and indexed
// rows give false even when no conversion is needed.
bool BmpKernelCopiesAsIs(const BmpRowState *state)
{
    return (state->kernel == BmpMergeGrey || state->kernel == BmpMergeRgb || state->kernel == BmpMergeCmyk) &&
           BmpMergeModeIsPlain(state->mergeMode);
}

void BmpSetupRowState(BmpRowState *state, const BmpContext *ctx, uint8_t **dstRow, const uint8_t **dstRegionRow,
                      uint8_t **dstMaskRow, const uint8_t **srcRow, const uint8_t **srcRegionRow,
                      const uint8_t **srcMaskRow, const BmpImage *dst, const BmpRect *dstRect, const BmpImage *src,
                      const BmpRect *srcRect, uint32_t flags)
{
    // The state is required, the output pointers are optional. Where an image or its rectangle is
    // missing, the caller's pointers for that side are left untouched.
    if (!state)
        return;
    *state = BmpRowState{};
    Side d{}, s{};
    if (dst && dstRect) {
        // Both edges belong to the rectangle: left 2 and right 5 make 4 pixels. A right edge below
        // the left one gives width 0.
        state->width = dstRect->right < dstRect->left ? 0 : dstRect->right - dstRect->left + 1;
        // Flag bits as used here: 1 destination region, 8 destination mask, and below 2 source
        // region, 4 source mask.
        d = SetupSide(dst, dstRect, flags & 1, flags & 8, &state->dstPalette, &state->dstBitOffset,
                      &state->dstRegionX);
        if (dstRow)
            *dstRow = d.pixel;
        if (dstRegionRow)
            *dstRegionRow = d.region;
        if (dstMaskRow)
            *dstMaskRow = d.mask;
    }
    if (src && srcRect) {
        s = SetupSide(src, srcRect, flags & 2, flags & 4, &state->srcPalette, &state->srcBitOffset,
                      &state->srcRegionX);
        if (srcRow)
            *srcRow = s.pixel;
        if (srcRegionRow)
            *srcRegionRow = s.region;
        if (srcMaskRow)
            *srcMaskRow = s.mask;
    }
    state->mergeMode = ctx ? ctx->mergeMode : 0;
    state->opacity = ctx ? ctx->opacity : 255;
    // A mask counts toward the kernel only if the caller supplied a place to receive its row. If
    // the source's place or the source is missing, the destination stands in as source, so the
    // kernel is one for two rows of the destination's kind.
    if (dst && dstMaskRow) {
        if (src && srcMaskRow)
            state->kernel = BmpSelectMergeKernel(ctx, dst, d.mask, src, s.mask);
        else
            state->kernel = BmpSelectMergeKernel(ctx, dst, d.mask, dst, nullptr);
    } else {
        // No masks are counted on this path, whatever the flags say, so the kernel comes from an
        // unmasked column.
        state->kernel = BmpSelectMergeKernel(ctx, dst, nullptr, src, nullptr);
    }
}
