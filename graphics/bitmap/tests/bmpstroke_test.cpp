// Wide polylines. A table of strokes without anti-aliasing is written to strokes.bin and
// compared by a Cairo checker with Cairo's own strokes of the same polylines (same join,
// a very high miter limit, butt or round caps): they may differ only along edges. The
// rest is checked here: refusals, the supersampling factor, translucent strokes painted
// once, and a miter spike into an image that ends at a no-access page.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <vector>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpstroke.h"

namespace bmpstroke_test {

ClrColor Grey(int level)
{
    ClrColor c{};
    c.model = CLR_RGB;
    c.comp[0] = c.comp[1] = c.comp[2] = static_cast<uint8_t>(level);
    return c;
}

BmpContext *LineContext(int level)
{
    BmpContext *ctx = BmpCreateContext();
    const ClrColor c = Grey(level);
    BmpSetBackColor(nullptr, ctx, &c);
    return ctx;
}

TEST(BmpStroke, TableForCairo)
{
    const std::vector<std::vector<BmpPoint>> lines = {
        {{10, 10}, {100, 20}},
        {{10, 10}, {60, 80}, {110, 15}},
        {{15, 20}, {100, 25}, {60, 85}},
        {{20, 20}, {90, 20}, {90, 80}, {20, 80}},
        {{10, 50}, {40, 70}, {70, 30}, {110, 60}},
        {{10, 40}, {50, 40}, {100, 40}},  // collinear
        {{30, 30}, {95, 75}, {20, 60}},
    };
    FILE *out = std::fopen("strokes.bin", "wb");
    ASSERT_NE(out, nullptr);
    for (const auto &line : lines)
        for (uint32_t join : {BMP_JOIN_NONE, BMP_JOIN_BEVEL, BMP_JOIN_ROUND, BMP_JOIN_MITER})
            for (uint32_t closed : {0u, 1u})
                for (int32_t width : {5, 10}) {
                    BmpImage *image = BmpCreate(BMP_GREY, 120, 100, 0, 0);
                    BmpFillBytes(image, 0);
                    BmpContext *ctx = LineContext(255);
                    EXPECT_NE(BmpStrokePolyline(ctx, image, line.data(), static_cast<int32_t>(line.size()), width,
                                                join | closed),
                              0);
                    const int32_t head[5] = {static_cast<int32_t>(join), static_cast<int32_t>(closed), width,
                                             static_cast<int32_t>(line.size()), image->stride};
                    std::fwrite(head, sizeof head, 1, out);
                    std::fwrite(line.data(), sizeof(BmpPoint), line.size(), out);
                    std::fwrite(image->pixels, 1, image->size, out);
                    BmpDestroyContext(ctx);
                    BmpDestroy(image);
                }
    std::fclose(out);
}

TEST(BmpStroke, Refusals)
{
    BmpImage *image = BmpCreate(BMP_GREY, 20, 20, 0, 0);
    BmpContext *ctx = LineContext(255);
    const BmpPoint two[2] = {{2, 2}, {15, 15}};
    EXPECT_EQ(BmpStrokePolyline(ctx, image, two, 2, 0, BMP_JOIN_BEVEL), 0);
    EXPECT_EQ(BmpStrokePolyline(ctx, image, two, 1, 3, BMP_JOIN_BEVEL), 0);
    EXPECT_EQ(BmpStrokePolyline(ctx, image, two, 2, 3, BMP_JOIN_BEVEL | BMP_JOIN_ROUND), 0);
    EXPECT_EQ(BmpStrokePolyline(ctx, image, two, 2, 3, 0), 0);
    EXPECT_EQ(BmpStrokePolyline(nullptr, image, two, 2, 3, BMP_JOIN_NONE), 0);
    BmpFillBytes(image, 0);
    EXPECT_NE(BmpStrokePolyline(ctx, image, two, 2, 1, BMP_JOIN_BEVEL | BMP_JOIN_ROUND), 0)
        << "width 1 does not look at the join";
    EXPECT_EQ(*BmpPixelAddress(image, 9, 9), 255);
    EXPECT_EQ(*BmpPixelAddress(image, 9, 10), 0);
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

// Bevel pieces sit at the vertices where one segment meets the next: a closed triangle
// differs from its unjoined stroke at all three corners, the open one only at its middle
// vertex, and nowhere away from the corners.
TEST(BmpStroke, BevelPiecesOnlyWhereSegmentsMeet)
{
    const BmpPoint tri[3] = {{20, 20}, {100, 25}, {55, 90}};
    const int32_t width = 9;
    for (uint32_t closed : {0u, 1u}) {
        BmpImage *plain = BmpCreate(BMP_GREY, 120, 110, 0, 0);
        BmpImage *bevel = BmpCreate(BMP_GREY, 120, 110, 0, 0);
        BmpFillBytes(plain, 0);
        BmpFillBytes(bevel, 0);
        BmpContext *ctx = LineContext(255);
        ASSERT_NE(BmpStrokePolyline(ctx, plain, tri, 3, width, BMP_JOIN_NONE | closed), 0);
        ASSERT_NE(BmpStrokePolyline(ctx, bevel, tri, 3, width, BMP_JOIN_BEVEL | closed), 0);
        bool atVertex[3] = {false, false, false};
        int elsewhere = 0;
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 120; ++x) {
                if (*BmpPixelAddress(plain, x, y) == *BmpPixelAddress(bevel, x, y))
                    continue;
                bool any = false;
                for (int i = 0; i < 3; ++i) {
                    const int dx = x - tri[i].x, dy = y - tri[i].y;
                    if (dx * dx + dy * dy <= width * width) {
                        atVertex[i] = true;
                        any = true;
                    }
                }
                elsewhere += any ? 0 : 1;
            }
        EXPECT_EQ(elsewhere, 0) << closed;
        EXPECT_EQ(atVertex[0], closed == 1u) << closed;
        EXPECT_TRUE(atVertex[1]) << closed;
        EXPECT_EQ(atVertex[2], closed == 1u) << closed;
        BmpDestroyContext(ctx);
        BmpDestroy(bevel);
        BmpDestroy(plain);
    }
}

// Every painted pixel of a translucent stroke has the same value, however many pieces
// overlap there: the stencil is painted once.
TEST(BmpStroke, TranslucentStrokesPaintOnce)
{
    BmpImage *image = BmpCreate(BMP_GREY, 80, 80, 0, 0);
    BmpFillBytes(image, 0);
    BmpContext *ctx = LineContext(200);
    BmpSetOpacity(ctx, 128);
    const BmpPoint star[5] = {{10, 10}, {70, 40}, {10, 70}, {40, 5}, {45, 75}};
    ASSERT_NE(BmpStrokePolyline(ctx, image, star, 5, 9, BMP_JOIN_ROUND | BMP_STROKE_CLOSED), 0);
    std::set<int> values;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) values.insert(*BmpPixelAddress(image, x, y));
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.count(0), 1u);
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

// Anti-aliased strokes: coverage from an 8 x 8 cell (64 levels) up to 200 pixels, from a
// 4 x 4 cell (16 levels) above.
TEST(BmpStroke, SupersamplingFactor)
{
    for (int tall : {200, 201}) {
        BmpImage *image = BmpCreate(BMP_GREY, 60, 260, 0, 0);
        BmpFillBytes(image, 0);
        BmpContext *ctx = LineContext(255);
        ctx->antiAlias = 1;
        // Points inflated by the width give a box of 2 + 2 x width + span rows.
        const int32_t w = 3, span = tall - 1 - 2 * w;
        const BmpPoint line[2] = {{10, 10}, {40, 10 + span}};
        ASSERT_NE(BmpStrokePolyline(ctx, image, line, 2, w, BMP_JOIN_BEVEL), 0);
        EXPECT_EQ(ctx->antiAlias, 1);
        std::set<int> levels;
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 60; ++x) levels.insert(*BmpPixelAddress(image, x, y));
        if (tall == 201)
            EXPECT_LE(levels.size(), 17u);
        else
            EXPECT_GT(levels.size(), 17u);
        BmpDestroyContext(ctx);
        BmpDestroy(image);
    }
}

// A band running far out of the image: supersampled coordinates would pass 32 bits, so
// the far end lowers the supersampling; the part inside is the same band either way.
// Past half the 32-bit range the stroke is refused and nothing is painted.
TEST(BmpStroke, FarPointsKeepTheBandInPlace)
{
    const struct {
        int32_t end;
        int drawn;
    } cases[] = {{1000, 1}, {100000000, 1}, {300000000, 1}, {600000000, 1}, {1100000000, 0}, {2000000000, 0}};
    BmpImage *image = BmpCreate(BMP_RGB, 100, 100, 0, 0);
    for (const auto &c : cases)
        for (int aa : {0, 1}) {
            BmpFillBytes(image, 0);
            BmpContext *ctx = LineContext(255);
            ctx->antiAlias = aa;
            const BmpPoint line[2] = {{50, 50}, {c.end, 50}};
            EXPECT_EQ(BmpStrokePolyline(ctx, image, line, 2, 5, BMP_JOIN_BEVEL) != 0, c.drawn != 0)
                << c.end << " " << aa;
            int stray = 0, missing = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x) {
                    const bool on = BmpPixelAddress(image, x, y)[0] != 0;
                    if (on && (!c.drawn || x < 49 || y < 47 || y > 53)) ++stray;
                    if (!on && c.drawn && x >= 51 && y >= 49 && y <= 51) ++missing;
                }
            EXPECT_EQ(stray, 0) << c.end << " " << aa;
            EXPECT_EQ(missing, 0) << c.end << " " << aa;
            BmpDestroyContext(ctx);
        }
    BmpDestroy(image);
}

// A near reversal with the miter style makes a spike far past the points; its box is
// cut to the image and nothing outside the pixels is touched (the page after them has
// no access).
TEST(BmpStroke, MiterSpikeStaysInsideTheImage)
{
    const BmpPoint spike[3] = {{5, 20}, {30, 25}, {5, 21}};
    BmpRect bounds;
    ASSERT_EQ(BmpStrokeBounds(&bounds, spike, 3, 12, BMP_JOIN_MITER), 1);
    EXPECT_GT(bounds.right, 300) << "a very sharp miter reaches far outside the points";

    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int32_t w = 40, h = 40, stride = BmpStrideFor(w, 24);
    const size_t bytes = static_cast<size_t>(stride) * h;
    const size_t pages = (bytes + info.dwPageSize - 1) / info.dwPageSize;
    auto *block = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, (pages + 1) * info.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(block + pages * info.dwPageSize, info.dwPageSize, PAGE_NOACCESS, &old));
    BmpImage *image = BmpAttachPixels(BMP_RGB, w, h, 0, 0, block + pages * info.dwPageSize - bytes);
    for (int aa : {0, 1}) {
        BmpFillBytes(image, 0);
        BmpContext *ctx = LineContext(255);
        ctx->antiAlias = aa;
        EXPECT_NE(BmpStrokePolyline(ctx, image, spike, 3, 12, BMP_JOIN_MITER), 0) << aa;
        EXPECT_GT(BmpPixelAddress(image, 39, 22)[0], 0) << "the spike runs to the image's edge";
        BmpDestroyContext(ctx);
    }
    BmpDestroy(image);
    VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace bmpstroke_test
