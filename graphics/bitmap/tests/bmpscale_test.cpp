// Row scaling kernels: the documented cases as a table, the vertical weights through
// single-row impulses, and random rows of 1-, 3- and 4-byte pixels in both directions
// written to scale.bin, where exact integer references in Python check every byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "graphics/bitmap/kernels/bmpscale.h"
#include "graphics/bitmap/bmpalloc.h"

namespace {

// Shrinks one row of B-byte pixels to W, which must not exceed the source width. The weight table
// is made for this W and can't be kept for another. Eight bytes of 0xB0 follow the row so that
// callers can detect a write past its end.
std::vector<uint8_t> Shrink(int B, const std::vector<uint8_t> &src, int32_t W)
{
    uint32_t table[256];
    BmpScaleWeightTable(table, static_cast<uint32_t>(W));
    std::vector<uint8_t> out(static_cast<size_t>(W) * B + 8, 0xB0);
    const int32_t w0 = static_cast<int32_t>(src.size()) / B;
    if (B == 1)
        BmpScaleRowByteAverage(table, out.data(), W, src.data(), w0);
    else if (B == 3)
        BmpScaleRowRgbAverage(table, out.data(), W, src.data(), w0);
    else
        BmpScaleRowCmykAverage(table, out.data(), W, src.data(), w0);
    return out;
}

// The counterpart for W at or above the source width; it needs no weight table but leaves the same
// guard bytes.
std::vector<uint8_t> Enlarge(int B, const std::vector<uint8_t> &src, int32_t W)
{
    std::vector<uint8_t> out(static_cast<size_t>(W) * B + 8, 0xB0);
    const int32_t w0 = static_cast<int32_t>(src.size()) / B;
    if (B == 1)
        BmpScaleRowByteInterpolate(out.data(), W, src.data(), w0);
    else if (B == 3)
        BmpScaleRowRgbInterpolate(out.data(), W, src.data(), w0);
    else
        BmpScaleRowCmykInterpolate(out.data(), W, src.data(), w0);
    return out;
}

TEST(BmpScaleTest, DocumentedRows)
{
    // Shrinking averages by covered area: 4 onto 3 weighs pixels 3-1, 2-2, 1-3 out of 4, so 255 /
    // 4 = 63, 510 / 4 = 127, 765 / 4 = 191. The enlarged rows fit a source position of j * w0 / W
    // - 1/2, held inside the row. At 3 onto 3 that is -1/2, 1/2, 3/2, giving 10, 20, 40, so
    // enlarging to the same width is not a copy, while shrinking to it is.
    struct Case {
        bool shrink;
        std::vector<uint8_t> src;
        int32_t W;
        std::vector<uint8_t> want;
    } cases[] = {
        {true, {10, 20, 30}, 1, {20}},
        {true, {0, 255, 0, 255}, 3, {63, 127, 191}},
        {true, {9, 8, 7, 6}, 4, {9, 8, 7, 6}},
        {false, {0, 200}, 4, {0, 0, 100, 200}},
        {false, {77}, 5, {77, 77, 77, 77, 77}},
        {false, {10, 30, 50}, 3, {10, 20, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.shrink ? "shrink " : "enlarge ") << c.src.size() << " onto " << c.W);
        std::vector<uint8_t> got = c.shrink ? Shrink(1, c.src, c.W) : Enlarge(1, c.src, c.W);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + c.W), c.want);
        EXPECT_EQ(got[c.W], 0xB0); // nothing past the row
    }
}

TEST(BmpScaleTest, RingRotation)
{
    int32_t n = 0;
    uint8_t **ring = BmpScaleAllocRing(5, &n, 7, 3, 3);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(n, 4); // 7 / 3 + 2
    // The array has n + 1 usable pointers: ring[n] repeats ring[0], and a rotation has to renew
    // that copy too.
    std::vector<uint8_t *> before(ring, ring + n);
    EXPECT_EQ(BmpScaleRotateRing(ring, n, 0), 0);
    EXPECT_EQ(std::vector<uint8_t *>(ring, ring + n), before);
    // A full turn puts each pointer back where it was but still returns n.
    EXPECT_EQ(BmpScaleRotateRing(ring, n, n), n);
    EXPECT_EQ(std::vector<uint8_t *>(ring, ring + n), before);
    BmpScaleRotateRing(ring, n, 1);
    EXPECT_EQ(ring[0], before[1]);
    EXPECT_EQ(ring[n - 1], before[0]);
    EXPECT_EQ(ring[n], ring[0]); // the copy follows
    BmpFree(ring);
    ring = BmpScaleAllocRing(5, &n, 3, 7, 1);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(n, 2);
    BmpFree(ring);
}

// Rows 0 .. h0 - 1 onto H rows by area average; row `hot` holds 210, the others 0, so
// each output is 210 x (the hot row's weight) / h0.
std::vector<int> Reduce(int32_t h0, int32_t H, int32_t hot)
{
    uint32_t table[256];
    BmpScaleWeightTable(table, static_cast<uint32_t>(H));
    std::vector<std::vector<uint8_t>> rows(h0, std::vector<uint8_t>(4, 0));
    rows[hot].assign(4, 210);
    uint64_t *acc = BmpScaleAllocAccumulator(1, 1);
    std::vector<int> out;
    // b and the accumulator carry state from one output row to the next, so the calls must run
    // with k rising from 0 and nothing reset between them.
    int32_t b = 0, at = 0;
    for (int32_t k = 0; k < H; ++k) {
        std::vector<uint8_t *> ring;
        for (int32_t i = at; i < h0; ++i)
            ring.push_back(rows[i].data());
        // A null entry closes the list after the last source row, and is the only entry left once
        // the rows run out.
        ring.push_back(nullptr);
        uint8_t value = 0;
        at += BmpScaleReduceRows(table, 1, ring.data(), h0, &value, H, &b, k, acc);
        out.push_back(value);
    }
    EXPECT_EQ(at, h0) << "every source row is consumed once";
    BmpFree(acc);
    return out;
}

TEST(BmpScaleTest, VerticalWeights)
{
    // 7 rows onto 3: 3-3-1, 2-3-2, 1-3-3 out of 7.
    const int weights[7][3] = {{3, 0, 0}, {3, 0, 0}, {1, 2, 0}, {0, 3, 0}, {0, 2, 1}, {0, 0, 3}, {0, 0, 3}};
    for (int hot = 0; hot < 7; ++hot) {
        std::vector<int> got = Reduce(7, 3, hot);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[k], 210 * weights[hot][k] / 7) << "row " << hot << " into " << k;
    }
    for (int hot = 0; hot < 6; ++hot)
        EXPECT_EQ(Reduce(6, 3, hot)[hot / 2], 105);
    for (int hot = 0; hot < 5; ++hot)
        EXPECT_EQ(Reduce(5, 1, hot)[0], 42);

    // 3 rows onto 7: 0 and 1 copy row 0, then 9/5, 3/11, 11/3, 5/9 of 14, then row 2.
    const uint8_t a[1] = {140}, b[1] = {0};
    const int blends[4] = {9, 3, 11, 5};
    // c and d are handed from call to call, so the order is fixed: two first rows, four blends and
    // one last row make the 7.
    int32_t d = 0, c = 0;
    uint8_t out = 0;
    c = BmpScaleEnlargeFirst(1, 3, 7, a, b, &out, c, &d);
    EXPECT_EQ(c, 0);
    c = BmpScaleEnlargeFirst(1, 3, 7, a, b, &out, c, &d);
    EXPECT_EQ(c, 1);
    for (int k = 0; k < 4; ++k) {
        c = BmpScaleEnlargeBlend(1, 3, 7, a, b, &out, c, &d);
        EXPECT_EQ(out, 140 * blends[k] / 14) << "blend " << k;
    }
    EXPECT_EQ(c, 3);
    // Set to 1 so that the expected 0 has to be written by the call.
    out = 1;
    BmpScaleEnlargeLast(1, 3, 7, a, b, &out, c, &d);
    EXPECT_EQ(out, 0); // row B
}

TEST(BmpScaleTest, RandomRowsForPython)
{
    std::mt19937 random(4242);
    FILE *file = std::fopen("scale.bin", "wb");
    ASSERT_NE(file, nullptr);
    for (int round = 0; round < 1500; ++round) {
        const int32_t B = round % 3 == 0 ? 1 : round % 3 == 1 ? 3 : 4;
        // The first 1000 rounds stay at 40 pixels or fewer, where odd ratios are frequent; the
        // rest go up to 700.
        int32_t w0 = 1 + static_cast<int32_t>(random() % (round < 1000 ? 40 : 700));
        int32_t W = 1 + static_cast<int32_t>(random() % (round < 1000 ? 40 : 700));
        const int32_t shrink = W <= w0 ? static_cast<int32_t>(random() % 2) : 0;
        // Enlarging needs W at or above w0, so a pair drawn the other way round is swapped. Equal
        // widths can go either way.
        if (!shrink && W < w0)
            std::swap(W, w0);
        std::vector<uint8_t> src(static_cast<size_t>(w0) * B);
        // About a quarter of the bytes are forced to 0 or 255, to press the sums against both ends
        // of the range.
        for (uint8_t &v : src)
            v = random() % 4 == 0 ? static_cast<uint8_t>(random() % 2 * 255) : static_cast<uint8_t>(random());
        std::vector<uint8_t> out = shrink ? Shrink(B, src, W) : Enlarge(B, src, W);
        ASSERT_EQ(out[static_cast<size_t>(W) * B], 0xB0);
        // Each record is four 32-bit numbers, then w0 * B source bytes and W * B result bytes. The
        // guard bytes are left out.
        const int32_t head[4] = {B, w0, W, shrink};
        std::fwrite(head, sizeof head, 1, file);
        std::fwrite(src.data(), 1, src.size(), file);
        std::fwrite(out.data(), 1, static_cast<size_t>(W) * B, file);
    }
    std::fclose(file);
}

} // namespace
