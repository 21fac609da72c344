/*
 * Converts rows of pixels between 1-bit, 4-bit, 8-bit and 24-bit forms, scales rows by nearest
 * neighbour, shrinks 1-bit images into grey and copies single colour channels. Colour reaches grey
 * or black and white through one weighted sum, and reaches an index through a palette search that
 * is cached wherever the source is a byte. The stretchers share one column walk, either run
 * directly for a row or stored first as an offset table for many rows. The row functions take bare
 * pointers and counts, so the caller must supply buffers that are large enough; the rectangle
 * functions find their rows through the image.
 */
#include "graphics/bitmap/bmprowconv.h"

#include <cstring>

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmpcopy.h"
#include "graphics/bitmap/kernels/bmpmaskxfer.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace {

// The weights add up to 10, so the sum runs from 0 to 2550. Pure green gives 6 x 255 = 1530, which
// is grey 153.
inline int Luma(const uint8_t *bgr)
{
    return bgr[0] + 6 * bgr[1] + 3 * bgr[2];
}

/* Nearest index of a colour for a destination palette: the 236-colour index for the
 * standard palette, the matcher when there is one, else the palette's nearest entry. */
inline int IndexFor(BmpPalette *palette, int red, int green, int blue)
{
    if (!palette)
        return 0;
    // A negative match means that this palette has no quicker way, so its entries are searched.
    // The order here is red, green, blue while pixels are stored blue first, hence the reversed
    // subscripts at the calls.
    int index = BmpPaletteMatchIndex(palette, red, green, blue);
    return index >= 0 ? index : BmpPaletteNearest(palette, red, green, blue);
}

const uint8_t kBlack[3] = {0, 0, 0};

// Without a palette every index reads as black, so the index conversions need no null test of
// their own.
inline const uint8_t *Entry(const BmpPalette *palette, int index)
{
    return palette ? palette->entries + 3 * index : kBlack;
}

} // namespace

void BmpRowMonoToGrey(uint8_t *dst, const uint8_t *src, int srcBit, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = BmpRowBit(src, srcBit + i) ? 255 : 0;
}

void BmpRowMonoToRgbBW(uint8_t *dst, const uint8_t *src, int srcBit, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, dst += 3)
        dst[0] = dst[1] = dst[2] = BmpRowBit(src, srcBit + i) ? 255 : 0;
}

void BmpRowMonoToIdx8(uint8_t *dst, const uint8_t *src, int srcBit, int32_t count, BmpPalette *palette)
{
    if (count <= 0)
        return;
    // Only two colours can occur, so both searches are done once, ahead of the loop.
    const uint8_t white = static_cast<uint8_t>(BmpPaletteNearest(palette, 255, 255, 255));
    const uint8_t black = static_cast<uint8_t>(BmpPaletteNearest(palette, 0, 0, 0));
    for (int32_t i = 0; i < count; ++i)
        dst[i] = BmpRowBit(src, srcBit + i) ? white : black;
}

void BmpRowGreyToMono(uint8_t *dst, int dstBit, const uint8_t *src, int32_t count)
{
    // Grey 127 becomes 0 and 128 becomes 1.
    for (int32_t i = 0; i < count; ++i)
        BmpPutRowBit(dst, dstBit + i, src[i] >= 128);
}

void BmpRowGreyToRgb(uint8_t *dst, const uint8_t *src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, dst += 3)
        dst[0] = dst[1] = dst[2] = src[i];
}

namespace {

/* dst[i] = index(src[i]), each byte value's index looked up once a row. */
template <class Index>
inline void IndexBytesOnce(uint8_t *dst, const uint8_t *src, int32_t count, Index index)
{
    // The cache holds int rather than bytes so that -1 can mark a value not yet looked up, apart
    // from the valid indices 0 to 255.
    int cache[256];
    for (int v = 0; v < 256; ++v)
        cache[v] = -1;
    for (int32_t i = 0; i < count; ++i) {
        int v = src[i];
        // Looked up on first use, so a short row pays only for the values it contains, and a long
        // one for at most 256.
        if (cache[v] < 0)
            cache[v] = index(v);
        dst[i] = static_cast<uint8_t>(cache[v]);
    }
}

} // namespace

void BmpRowGreyToIdx8(uint8_t *dst, const uint8_t *src, int32_t count, BmpPalette *palette)
{
    if (count <= 0)
        return;
    IndexBytesOnce(dst, src, count, [&](int v) { return IndexFor(palette, v, v, v); });
}

void BmpRowRgbToMono(uint8_t *dst, int dstBit, const uint8_t *src, int32_t count)
{
    // 1275 is half of 2550. For neutral pixels this agrees with the grey threshold: 127 gives 1270
    // and stays 0, 128 gives 1280 and becomes 1.
    for (int32_t i = 0; i < count; ++i, src += 3)
        BmpPutRowBit(dst, dstBit + i, Luma(src) >= 1275);
}

void BmpRowRgbToGrey(uint8_t *dst, const uint8_t *src, int32_t count)
{
    // The largest sum, 2550, gives 255, so the quotient always fits a byte; the remainder is
    // dropped.
    for (int32_t i = 0; i < count; ++i, src += 3)
        dst[i] = static_cast<uint8_t>(Luma(src) / 10);
}

void BmpRowRgbToIdx8(uint8_t *dst, const uint8_t *src, int32_t count, BmpPalette *palette)
{
    // Searched anew for each pixel, as a 24-bit colour is too wide a key for the byte cache.
    for (int32_t i = 0; i < count; ++i, src += 3)
        dst[i] = static_cast<uint8_t>(IndexFor(palette, src[2], src[1], src[0]));
}

void BmpRowIdx8ToMonoByLuma(uint8_t *dst, int dstBit, const uint8_t *src, int32_t count, const BmpPalette *palette)
{
    // The limit is 1280 here, the same as grey S / 10 of at least 128. Sums from 1275 to 1279 are
    // therefore 0 for indexed pixels but 1 in BmpRowRgbToMono.
    for (int32_t i = 0; i < count; ++i)
        BmpPutRowBit(dst, dstBit + i, Luma(Entry(palette, src[i])) >= 1280);
}

void BmpRowIdx8ToGrey(uint8_t *dst, const uint8_t *src, int32_t count, const BmpPalette *palette)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(Luma(Entry(palette, src[i])) / 10);
}

void BmpIndexToRgbRow(uint8_t *dst, const uint8_t *src, int32_t count, const BmpPalette *palette)
{
    for (int32_t i = 0; i < count; ++i, dst += 3)
        std::memcpy(dst, Entry(palette, src[i]), 3);
}

void BmpRowIdx4ToRgb(uint8_t *dst, const uint8_t *src, int lowFirst, int32_t count, const BmpPalette *palette)
{
    // p counts nibbles, an even one being the high half of its byte. From byte 0x5A a normal start
    // reads 5 and then 10; lowFirst skips the 5.
    for (int32_t i = 0, p = lowFirst ? 1 : 0; i < count; ++i, ++p, dst += 3) {
        int index = p & 1 ? src[p >> 1] & 15 : src[p >> 1] >> 4;
        std::memcpy(dst, Entry(palette, index), 3);
    }
}

void BmpRowIdx8ToIdx8(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *src, const BmpPalette *srcPalette,
                      int32_t count)
{
    if (count <= 0)
        return;
    // The test compares pointers, not contents: equal colours in two palette objects still go
    // through the search. With one shared palette the indices keep their meaning, and memmove
    // allows the rows to overlap.
    if (dstPalette == srcPalette) {
        std::memmove(dst, src, count);
        return;
    }
    IndexBytesOnce(dst, src, count, [&](int v) {
        const uint8_t *t = Entry(srcPalette, v);
        return IndexFor(dstPalette, t[2], t[1], t[0]);
    });
}

void BmpBuildNibbleMaps(uint8_t *low, uint8_t *high, const BmpPalette *source, BmpPalette *destination)
{
    if (!low || !high || !source || !destination)
        return;
    // Slots from the source count up to 15 are left as they were, so the caller must fill them
    // beforehand if pixels can hold such indices.
    int n = source->count < 16 ? source->count : 16;
    for (int i = 0; i < n; ++i) {
        const uint8_t *t = source->entries + 3 * i;
        int d;
        if (destination->kind == BMP_PAL_STD16)
            d = BmpStd16NearestDirect(t[2], t[1], t[0]);
        else if (destination->lookupKind == 1 && destination->lookup)
            d = BmpMatcherNearest(destination->lookup, t[2], t[1], t[0], destination->entries);
        else
            d = BmpPaletteNearest(destination, t[2], t[1], t[0]);
        // Index 9 is stored as 0x09 and 0x90, so BmpMapNibbleRun can merge either half without
        // shifting.
        low[i] = static_cast<uint8_t>(d & 15);
        high[i] = static_cast<uint8_t>((d & 15) << 4);
    }
}

void BmpMapNibbleRun(uint8_t *dst, int dstLowFirst, const uint8_t *src, int srcLowFirst, int32_t count,
                     const uint8_t *low, const uint8_t *high)
{
    // Pixel by pixel: each source nibble through the table of the nibble it lands in.
    for (int32_t i = 0, s = srcLowFirst ? 1 : 0, d = dstLowFirst ? 1 : 0; i < count; ++i, ++s, ++d) {
        int index = s & 1 ? src[s >> 1] & 15 : src[s >> 1] >> 4;
        uint8_t &byte = dst[d >> 1];
        // The other nibble of the byte is kept, which preserves the neighbours of a run that
        // starts or ends in mid-byte.
        byte = d & 1 ? static_cast<uint8_t>((byte & 0xF0) | low[index])
                     : static_cast<uint8_t>((byte & 0x0F) | high[index]);
    }
}

// Over all source rows the counts add up to destinationRows, so a caller can walk the source once
// and emit each row as often as told. A row outside the source gives 0.
int32_t BmpScaleRowCount(int32_t sourceRows, int32_t destinationRows, int32_t row)
{
    const int64_t s = sourceRows, d = destinationRows, i = row;
    if (s <= 0 || d <= 0 || i < 0 || i >= s)
        return 0;
    if (d >= s && d % s == 0)
        return static_cast<int32_t>(d / s);
    if (d > s) {
        // f(k) is the number of destination rows finished after k source rows, and a row's count
        // is the difference of two neighbours. For 3 rows onto 5, f gives 0, 2, 4, 5, so the
        // counts are 2, 2, 1.
        auto f = [s, d](int64_t k) {
            int64_t q = k * d / s, r = k * d % s;
            return r != 0 && 2 * r >= k ? q + 1 : q;
        };
        return static_cast<int32_t>(f(i + 1) - f(i));
    }
    // Handled apart because d - 1 would be 0, the range below empty, and no row would be chosen.
    if (d == 1)
        return i == 0 ? 1 : 0;
    // A row is kept when a multiple of S - 1 falls in [a, b). For 5 rows onto 3 the ranges start
    // at 0, 2, 4, 6, 8 and the multiples are 0, 4, 8, so rows 0, 2 and 4 stay; first and last are
    // always among those kept.
    const int64_t a = i * (d - 1), b = (i + 1) * (d - 1), step = s - 1;
    const int64_t first = (a + step - 1) / step * step; // the smallest multiple of S - 1 at or after a
    return first < b ? 1 : 0;
}

namespace {

/* Source pixel of destination pixel j when m pixels are stretched onto n: the first i with
 * (i + 1) n >= (j + 1) m, that is floor(((j + 1) m - 1) / n), walked as quotient and
 * remainder in 32 bits. */
template <typename Visit>
void ForEachColumn(int32_t n, int32_t m, Visit visit)
{
    // Both n and m must be at least 1, which the callers test, as N divides here. Five pixels onto
    // three visit sources 1, 3, 4; three onto five visit 0, 1, 1, 2, 2.
    const uint32_t N = static_cast<uint32_t>(n), M = static_cast<uint32_t>(m);
    const uint32_t stepQ = M / N, stepR = M % N;
    uint32_t q = (M - 1) / N, r = (M - 1) % N;
    for (int32_t j = 0; j < n; ++j) {
        visit(j, static_cast<int32_t>(q));
        q += stepQ;
        r += stepR;
        // Both r and stepR are below N, so one subtraction brings r back into range.
        if (r >= N)
            r -= N, ++q;
    }
}

template <int Bytes>
void StretchRow(uint8_t *dst, const uint8_t *src, int32_t n, int32_t m)
{
    if (n <= 0 || m <= 0)
        return;
    // Equal widths also come this way, as a plain copy with a factor of 1. The result matches the
    // general walk, only without its remainder steps.
    if (n % m == 0) {
        // A whole factor: each source pixel n / m times over.
        const int32_t times = n / m;
        for (int32_t i = 0; i < m; ++i, src += Bytes) {
            uint8_t pixel[Bytes];
            std::memcpy(pixel, src, Bytes);
            for (int32_t k = 0; k < times; ++k, dst += Bytes)
                std::memcpy(dst, pixel, Bytes);
        }
        return;
    }
    ForEachColumn(n, m, [&](int32_t j, int32_t i) { std::memcpy(dst + j * Bytes, src + i * Bytes, Bytes); });
}

template <int Bytes>
void Gather(uint8_t *dst, const uint8_t *src, const int32_t *offsets, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, dst += Bytes)
        std::memcpy(dst, src + offsets[j], Bytes);
}

} // namespace

void BmpStretchColumns(int32_t *offsets, int32_t n, int32_t m, int32_t bytes)
{
    // The offsets are already multiplied by the pixel size, so the table fits only rows gathered
    // with the same bytes and n.
    if (n > 0 && m > 0)
        ForEachColumn(n, m, [&](int32_t j, int32_t i) { offsets[j] = i * bytes; });
}

void BmpStretchRowGather(uint8_t *dst, const uint8_t *src, const int32_t *offsets, int32_t n, int32_t bytes)
{
    // The size is chosen once per row so that each copy inside has a fixed length; other sizes
    // leave dst untouched.
    switch (bytes) {
    case 1: Gather<1>(dst, src, offsets, n); break;
    case 3: Gather<3>(dst, src, offsets, n); break;
    case 4: Gather<4>(dst, src, offsets, n); break;
    default: break;
    }
}

void BmpStretchRow8(uint8_t *dst, const uint8_t *src, int32_t n, int32_t m)
{
    StretchRow<1>(dst, src, n, m);
}

void BmpStretchRow24(uint8_t *dst, const uint8_t *src, int32_t n, int32_t m)
{
    StretchRow<3>(dst, src, n, m);
}

void BmpStretchRow32(uint8_t *dst, const uint8_t *src, int32_t n, int32_t m)
{
    StretchRow<4>(dst, src, n, m);
}

void BmpStretchRow1(uint8_t *dst, const uint8_t *src, int srcBit, int32_t n, int32_t m)
{
    if (n <= 0 || m <= 0)
        return;
    // Clears whole bytes, so the loop only has to set ones. Unlike the conversions into 1-bit
    // rows, this also zeroes the spare bits of the last byte: 10 pixels clear 16 bits.
    std::memset(dst, 0, (n + 7) / 8);
    ForEachColumn(n, m, [&](int32_t j, int32_t i) {
        if (BmpRowBit(src, srcBit + i))
            BmpPutRowBit(dst, j, true);
    });
}

// Each grey pixel becomes the share of set bits in its block of fx by fy source pixels. The
// rectangles include both edges, with top at or above bottom, and must lie inside their images,
// since only their proportions are tested here.
int BmpReduceMonoToGrey(BmpImage *grey, const BmpRect *dstRect, const BmpImage *mono, const BmpRect *srcRect)
{
    if (!grey || !mono || !dstRect || !srcRect || grey->type != BMP_GREY || mono->type != BMP_MONO)
        return 0;
    const int32_t dw = dstRect->right - dstRect->left + 1, dh = dstRect->top - dstRect->bottom + 1;
    const int32_t sw = srcRect->right - srcRect->left + 1, sh = srcRect->top - srcRect->bottom + 1;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || sw % dw || sh % dh)
        return 0;
    const int32_t fx = sw / dw, fy = sh / dh;
    // At most 255 bits a block lets the count fit the grey byte it is gathered in.
    if (fx > 8 || fx * fy > 255 || (fx == 1 && fy == 1))
        return 0;
    uint8_t table[256];
    // For 2 x 2 blocks the counts 0 to 4 become 0, 63, 127, 191, 255.
    for (int c = 0; c <= fx * fy; ++c)
        table[c] = static_cast<uint8_t>(c * 255 / (fx * fy));
    for (int32_t r = 0; r < dh; ++r) {
        // The output row itself serves as the counter, so it must start at zero and is turned into
        // grey only after all fy source rows are added.
        uint8_t *out = BmpPixelAddress(grey, dstRect->left, dstRect->bottom + r);
        std::memset(out, 0, dw);
        for (int32_t k = 0; k < fy; ++k) {
            const uint8_t *in = mono->pixels + static_cast<int64_t>(srcRect->bottom + r * fy + k) * mono->stride;
            for (int32_t x = 0; x < dw; ++x)
                for (int32_t b = 0; b < fx; ++b)
                    out[x] = static_cast<uint8_t>(out[x] + BmpRowBit(in, srcRect->left + x * fx + b));
        }
        for (int32_t x = 0; x < dw; ++x)
            out[x] = table[out[x]];
    }
    return 1;
}

namespace {

/* One channel of a colour rectangle copied out into a grey one (ToGrey) or back in,
 * row by row under progress; CMYK values are complemented either way. */
template <bool ToGrey>
int ChannelRows(BmpContext *ctx, const BmpImage *grey, int32_t gx, int32_t gy, const BmpImage *colour, int32_t cx,
                int32_t cy, int32_t width, int32_t rows, int channel)
{
    int step = colour->bitsPerPixel / 8;
    bool complement = colour->type == BMP_CMYK;
    BmpProgress progress;
    BmpProgressBegin(&progress, ctx, rows);
    for (int32_t r = 0; r < rows; ++r) {
        // Stopping leaves the rows already copied in place.
        if (!BmpProgressStep(&progress))
            return 0;
        uint8_t *g = BmpPixelAddress(grey, gx, gy + r);
        uint8_t *c = BmpPixelAddress(colour, cx, cy + r) + channel;
        for (int32_t x = 0; x < width; ++x, c += step) {
            // Complementing twice gives the value back, so a CMYK channel extracted and inserted
            // again is unchanged: 40 becomes 215, then 40.
            const uint8_t in = ToGrey ? *c : g[x];
            (ToGrey ? g[x] : *c) = complement ? static_cast<uint8_t>(255 - in) : in;
        }
    }
    return 1;
}

} // namespace

int BmpExtractChannelRows(BmpContext *ctx, BmpImage *grey, int32_t dx, int32_t dy, int32_t width, int32_t rows,
                          const BmpImage *source, int32_t sx, int32_t sy, int channel)
{
    return ChannelRows<true>(ctx, grey, dx, dy, source, sx, sy, width, rows, channel);
}

int BmpInsertChannelRows(BmpContext *ctx, BmpImage *target, int32_t dx, int32_t dy, int32_t width, int32_t rows,
                         const BmpImage *grey, int32_t gx, int32_t gy, int channel)
{
    // The images swap roles against extraction: the grey one is read and the colour one written,
    // though ChannelRows takes both in the same order.
    return ChannelRows<false>(ctx, grey, gx, gy, target, dx, dy, width, rows, channel);
}

BmpRowProc BmpSelectPutRowProc(const BmpImage *image, uint32_t flags)
{
    // The order must follow the numbers BmpKernelRow returns, as its result is the subscript.
    static const int kSameType[5] = {BMP_PAIR_MONO_FROM_MONO, BMP_PAIR_GREY_FROM_GREY, BMP_PAIR_RGB_FROM_RGB,
                                     BMP_PAIR_CMYK_FROM_CMYK, BMP_PAIR_IDX8_FROM_IDX8};
    const int row = BmpKernelRow(image);
    // Kinds without a kernel row yield null, which the caller must test before calling the
    // procedure.
    if (row < 0)
        return nullptr;
    return (flags & 8 ? BmpMaskRowProcs : BmpCopyRowProcs)[kSameType[row]];
}
