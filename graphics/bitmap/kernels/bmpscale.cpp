/*
 * Resamples rows of bytes in whole numbers, by area averaging when shrinking and linear blending
 * when enlarging. The horizontal functions are instances of two templates that take the pixel size
 * as parameter. The vertical ones produce at most one destination row per call and leave their
 * state with the caller: accumulator and collected weight for shrinking, a phase for enlarging.
 * Before averaging, the weight table must be filled with the destination size as factor, W along
 * rows and H down columns, and the vertical sums must start from zero.
 */
#include "graphics/bitmap/kernels/bmpscale.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/kernels/bmpdivide.h"

#include <algorithm>
#include <cstring>

namespace {

/* Truncating division by a fixed divisor through its reciprocal, corrected to the exact
 * quotient; numerators stay below 2^52, where the estimate is off by one at most. */
class Divider {
public:
    explicit Divider(uint64_t d) : d_(d), inverse_(1.0 / static_cast<double>(d)) {}
    uint32_t operator()(uint64_t n) const
    {
        // The reciprocal is rounded, so the estimate can land on either side of the quotient; the
        // tests below settle it with whole products.
        uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * inverse_);
        if (q * d_ > n)
            --q;
        else if ((q + 1) * d_ <= n)
            ++q;
        return static_cast<uint32_t>(q);
    }

private:
    uint64_t d_;
    double inverse_;
};

typedef BmpDivider32 Divider32;

/* floor(d x t / (2H)) for t = -255 .. 255, so that a blend toward b with phase d is
 * a + table[b - a + 255]: (2H - d) a + d b = 2H a + d (b - a). */
void BlendTable(int32_t *table, int64_t d, int64_t twoH)
{
    // C++ division rounds toward zero, so a negative n needs its magnitude rounded up to get the
    // floor. With d = 1, twoH = 4, t = -255 the entry is -(258 / 4) = -64; plain division would
    // give -63, and a blend from 255 toward 0 would yield 192 instead of 191.
    for (int t = -255; t <= 255; ++t) {
        const int64_t n = d * t;
        table[t + 255] = static_cast<int32_t>(n >= 0 ? n / twoH : -((-n + twoH - 1) / twoH));
    }
}

// With w0 = 3, W = 2 and bytes 10, 20, 40, the first pixel collects 2 x 10 + 1 x 20 = 40 and
// becomes 13; the other unit of 20 carries over, and 20 + 2 x 40 = 100 gives 33.
template <int B, typename Sum, typename Over>
void AverageWith(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    Sum sum[B] = {};
    const Over over(static_cast<Sum>(w0));
    int64_t a = 0; // weight collected for the current destination pixel
    for (int32_t k = 0; k < W - 1; ++k, out += B) {
        while (a + W <= w0) {
            for (int c = 0; c < B; ++c)
                sum[c] += table[src[c]];
            a += W;
            src += B;
        }
        // The boundary falls between two source pixels, so the next one belongs whole to the
        // following destination pixel and starts its sum.
        if (a == w0) {
            for (int c = 0; c < B; ++c) {
                out[c] = static_cast<uint8_t>(over(sum[c]));
                sum[c] = table[src[c]];
            }
            a = W;
        } else {
            // Source pixel j straddles the boundary: r of it here, the rest in the next pixel.
            const int64_t r = w0 - a;
            a = W - r;
            for (int c = 0; c < B; ++c) {
                out[c] = static_cast<uint8_t>(over(sum[c] + static_cast<Sum>(r) * src[c]));
                sum[c] = static_cast<Sum>(a) * src[c];
            }
        }
        src += B;
    }
    // The last destination pixel stays out of the loop above, which always reads one source pixel
    // more to start the next sum; here that read would pass the end of the row.
    while (a + W <= w0) {
        for (int c = 0; c < B; ++c)
            sum[c] += table[src[c]];
        a += W;
        src += B;
    }
    for (int c = 0; c < B; ++c)
        out[c] = static_cast<uint8_t>(over(sum[c]));
}

/* Sums reach 255 x w0 x W: 32 bits suffice for every row the engine meets in practice. */
template <int B>
void Average(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    if (W < 1 || W > w0)
        return;
    // The product is formed in 64 bits so that the test itself cannot wrap. w0 = W = 4104 still
    // takes 32-bit sums, 4105 the 64-bit ones.
    if (255ull * static_cast<uint64_t>(w0) * static_cast<uint64_t>(W) < 0xFFFFFFFFull)
        AverageWith<B, uint32_t, Divider32>(table, out, W, src, w0);
    else
        AverageWith<B, uint64_t, Divider>(table, out, W, src, w0);
}

// For w0 = 2, W = 4 and bytes 0, 100 the output is 0, 0, 50, 100: one copy of the first pixel,
// blends at c = 0 and c = 4 of 8, then one copy of the last.
template <int B>
void Interpolate(uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    if (w0 < 1 || W < w0)
        return;
    const int64_t twoW = 2 * static_cast<int64_t>(W), step = 2 * static_cast<int64_t>(w0);
    int32_t k = 0;
    int64_t c = 0;
    for (; c < W && k < W; c += step, ++k, out += B)
        std::memcpy(out, src, B);
    c -= W; // the position of pixel k past the first source pixel
    int32_t n = w0;
    const Divider over(static_cast<uint64_t>(twoW));
    const Divider32 over32(static_cast<uint32_t>(twoW < 0xFFFFFFFFll ? twoW : 1));
    // The two weights add up to twoW, so a blend is at most 255 x twoW; this fits 32 bits up to W
    // = 8421504.
    const bool narrow = 255 * twoW < 0xFFFFFFFFll;
    // n counts the source pixels from the current one to the last, so n > 1 guarantees the
    // right-hand neighbour that the blend reads.
    for (; n > 1 && k < W; ++k, out += B) {
        const uint32_t c32 = static_cast<uint32_t>(c), rest = static_cast<uint32_t>(twoW - c);
        for (int i = 0; i < B; ++i)
            out[i] = static_cast<uint8_t>(narrow ? over32(rest * src[i] + c32 * src[i + B])
                                                 : over(static_cast<uint64_t>((twoW - c) * src[i] + c * src[i + B])));
        c += step;
        // One subtraction is enough: W >= w0 makes step at most twoW, and c was below twoW before
        // it.
        if (c >= twoW) {
            c -= twoW;
            src += B;
            --n;
        }
    }
    for (; k < W; ++k, out += B)
        std::memcpy(out, src, B);
}

} // namespace

void BmpScaleRowByteAverage(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    Average<1>(table, out, W, src, w0);
}

void BmpScaleRowRgbAverage(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    Average<3>(table, out, W, src, w0);
}

void BmpScaleRowCmykAverage(const uint32_t *table, uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    Average<4>(table, out, W, src, w0);
}

void BmpScaleRowByteInterpolate(uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    Interpolate<1>(out, W, src, w0);
}

void BmpScaleRowRgbInterpolate(uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    Interpolate<3>(out, W, src, w0);
}

void BmpScaleRowCmykInterpolate(uint8_t *out, int32_t W, const uint8_t *src, int32_t w0)
{
    Interpolate<4>(out, W, src, w0);
}

// Entries are exact up to f = 16843009, where 255 x f is 4294967295.
void BmpScaleWeightTable(uint32_t *table, uint32_t f)
{
    for (uint32_t v = 0; v < 256; ++v)
        table[v] = v * f;
}

uint64_t *BmpScaleAllocAccumulator(int32_t W, int32_t B)
{
    const uint64_t count = static_cast<uint64_t>(W < 0 ? 0 : W) * static_cast<uint64_t>(B < 0 ? 0 : B);
    if (count * sizeof(uint64_t) > 0x7FFFFFFFu)
        return nullptr;
    uint64_t *acc = static_cast<uint64_t *>(BmpAlloc(static_cast<uint32_t>(count * sizeof(uint64_t))));
    // BmpScaleReduceRows adds to the sums before it first stores any, so they must start at zero.
    if (acc)
        std::memset(acc, 0, static_cast<size_t>(count * sizeof(uint64_t)));
    return acc;
}

uint8_t **BmpScaleAllocRing(int32_t W, int32_t *n, int32_t h0, int32_t H, int32_t B)
{
    // One reduction takes at most h0 / H + 1 rows: for h0 = 10, H = 4 that is 3, and the ring has
    // 4.
    const int32_t count = H > 0 && H < h0 ? h0 / H + 2 : 2;
    const uint64_t rowBytes = (static_cast<uint64_t>(W < 0 ? 0 : W) * static_cast<uint64_t>(B < 0 ? 0 : B) + 3) & ~3ull;
    const uint64_t table = 2 * static_cast<uint64_t>(count) * sizeof(uint8_t *);
    const uint64_t total = table + rowBytes * static_cast<uint64_t>(count);
    if (total > 0x7FFFFFFFu)
        return nullptr;
    uint8_t **ring = static_cast<uint8_t **>(BmpAlloc(static_cast<uint32_t>(total)));
    if (!ring)
        return nullptr;
    uint8_t *rows = reinterpret_cast<uint8_t *>(ring) + table;
    // The second half repeats the first, so n consecutive entries can be read from any start below
    // n without wrapping the index.
    for (int32_t i = 0; i < count; ++i)
        ring[i] = ring[count + i] = rows + rowBytes * static_cast<uint64_t>(i);
    if (n)
        *n = count;
    return ring;
}

// Only addresses move, never pixels: A B C D with k = 1 becomes B C D A, and the copy behind is
// renewed to match. With k = 0 or k = n the order already stands.
int32_t BmpScaleRotateRing(uint8_t **ring, int32_t n, int32_t k)
{
    if (ring && n > 0 && k > 0 && k < n) {
        std::rotate(ring, ring + k, ring + n);
        std::copy(ring, ring + n, ring + n);
    }
    return k;
}

namespace {

/* One destination row of the vertical area average with sums of type Sum: every sum
 * stays below 255 x h0 (the destination row collects a weight of h0). */
template <typename Sum, typename Over>
int32_t ReduceRows(const uint32_t *table, int32_t R, uint8_t *const *ring, int32_t h0, uint8_t *out, int32_t H,
                   int32_t *b, int32_t k, Sum *acc)
{
    int32_t i = 0;
    int64_t collected = *b;
    const Over over(static_cast<Sum>(h0));
    auto add = [&](const uint8_t *row) {
        for (int32_t x = 0; x < R; ++x)
            acc[x] += table[row[x]];
    };
    // With h0 = 3, H = 2 and a column 10, 20, 40, the first call writes 40 / 3 = 13, leaves 20 in
    // acc and 1 in b, and returns 2; the second adds 80, writes 33 and returns 1.
    if (k < H - 1) {
        for (;;) {
            const uint8_t *row = ring[i++];
            const int64_t c = H + collected;
            if (c <= h0) {
                add(row);
                collected = c;
                continue;
            }
            if (collected == h0) {
                for (int32_t x = 0; x < R; ++x) {
                    out[x] = static_cast<uint8_t>(over(acc[x]));
                    acc[x] = table[row[x]];
                }
                collected = H;
            } else {
                const Sum r = static_cast<Sum>(h0 - collected);
                collected = collected + H - h0;
                const Sum rest = static_cast<Sum>(collected);
                for (int32_t x = 0; x < R; ++x) {
                    out[x] = static_cast<uint8_t>(over(acc[x] + r * row[x]));
                    acc[x] = rest * row[x];
                }
            }
            break;
        }
    } else {
        // No row follows the last one, so this loop stops at full weight without fetching another.
        // Neither acc nor b is reset here; a new picture needs both cleared.
        while (H + collected <= h0) {
            add(ring[i++]);
            collected += H;
        }
        for (int32_t x = 0; x < R; ++x)
            out[x] = static_cast<uint8_t>(over(acc[x]));
    }
    *b = static_cast<int32_t>(collected);
    // A row split across the boundary counts as consumed, since its remainder is already in acc.
    return i;
}

} // namespace

int32_t BmpScaleReduceRows(const uint32_t *table, int32_t R, uint8_t *const *ring, int32_t h0, uint8_t *out,
                           int32_t H, int32_t *b, int32_t k, uint64_t *acc)
{
    // Columns of any picture under 16 million rows sum in 32 bits, in the first half of the
    // block (the choice depends on h0 alone, so it holds from call to call).
    if (255ull * static_cast<uint64_t>(h0 < 0 ? 0 : h0) < 0xFFFFFFFFull)
        return ReduceRows<uint32_t, Divider32>(table, R, ring, h0, out, H, b, k, reinterpret_cast<uint32_t *>(acc));
    // Reached from h0 = 16843009 up.
    return ReduceRows<uint64_t, Divider>(table, R, ring, h0, out, H, b, k, acc);
}

// Repeats the first source row until the phase reaches its centre, H units down. Taking H off then
// makes the phase count from that centre, as the blend expects, and c + 1 reports the change.
int32_t BmpScaleEnlargeFirst(int32_t R, int32_t h0, int32_t H, const uint8_t *a, const uint8_t *, uint8_t *out,
                             int32_t c, int32_t *d)
{
    std::memcpy(out, a, static_cast<size_t>(R));
    *d += 2 * h0;
    if (*d >= H) {
        *d -= H;
        return c + 1;
    }
    return c;
}

int32_t BmpScaleEnlargeBlend(int32_t R, int32_t h0, int32_t H, const uint8_t *a, const uint8_t *b, uint8_t *out,
                             int32_t c, int32_t *d)
{
    const int64_t twoH = 2 * static_cast<int64_t>(H);
    int32_t table[511];
    // One table per row replaces a division per byte. The phase must lie in 0 .. 2H - 1, which
    // keeps each result between a and b.
    BlendTable(table, *d, twoH);
    for (int32_t x = 0; x < R; ++x)
        out[x] = static_cast<uint8_t>(a[x] + table[b[x] - a[x] + 255]);
    *d += 2 * h0;
    if (*d >= twoH) {
        *d -= 2 * H;
        return c + 1;
    }
    return c;
}

int32_t BmpScaleEnlargeLast(int32_t R, int32_t h0, int32_t H, const uint8_t *, const uint8_t *b, uint8_t *out,
                            int32_t c, int32_t *d)
{
    // Half a source row, H units, lies below the last centre; past that nothing is written and d
    // stays.
    if (*d < H) {
        std::memcpy(out, b, static_cast<size_t>(R));
        *d += 2 * h0;
    }
    return c;
}
