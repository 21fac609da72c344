// Pixel and run painting, lines, polygon and path filling and ellipses. Table cases
// here; generated lines, polygons, paths and ellipses are written to raster.txt and
// raster.bin for Python ports of the rules and for Cairo (bitmap_raster_ref.py).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpellipse.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpline.h"
#include "graphics/bitmap/bmppaint.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmppoly.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpbrush.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/tests/bmptestdump.h"
#include "testsupport/msgboxes.h"

namespace bmpraster_test {

// Components are stored through the CLR_RED, CLR_GREEN and CLR_BLUE indices, so callers don't
// depend on the order inside comp. The casts keep the low eight bits, so arguments are expected in
// 0 .. 255; 256 would become 0. The braces zero the fields not set here.
ClrColor Rgb(int r, int g, int b)
{
    ClrColor c{};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[CLR_RED] = static_cast<uint8_t>(r), c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

// Uses only the first component; the others stay 0 from the value initialisation. As in Rgb, v is
// cut to eight bits.
ClrColor Grey(int v)
{
    ClrColor c{};
    c.model = CLR_GREY;
    c.paletteType = 5;
    c.comp[0] = static_cast<uint8_t>(v);
    return c;
}

/* A context filling with white under the winding rule. */
BmpContext *FillContext(uint32_t rule, uint32_t kind = BMP_FILL_UNIFORM)
{
    // The caller owns the context and must pass it to BmpDestroyContext. The rule is the caller's
    // choice and goes in as the last fill parameter; the background is set to the same white as
    // the fill.
    BmpContext *ctx = BmpCreateContext();
    const ClrColor white = Rgb(255, 255, 255), black = Rgb(0, 0, 0);
    BmpSetFillParams(ctx->fill, kind, 1, 1, &white, nullptr, &black, &black, 0, 50, 50, 0, nullptr, nullptr, rule);
    ctx->backColor = white;
    return ctx;
}

// Clears the pixels explicitly, because the tests read 0 as "nothing painted here". The caller
// destroys the image, and does so before reusing the pointer for the next one.
BmpImage *Blank(int32_t w, int32_t h)
{
    BmpImage *image = BmpCreate(BMP_GREY, w, h, 0, 0);
    BmpFillBytes(image, 0);
    return image;
}

// Reads one byte per pixel, so it suits grey images only; other types need their own offsets or
// accessors. There is no bounds check: x and y must lie inside the image. Row 0 is the first row
// in memory, and rows are stride bytes apart, which may be more than the width.
int Px(const BmpImage *image, int32_t x, int32_t y)
{
    return image->pixels[y * image->stride + x];
}

/* Cases for the Python checkers: one text line each, the image in the binary file. */
struct Recorder {
    // Both files are created in the working directory and emptied by the open mode, so a run
    // replaces the results of the previous one. The destructor closes them, which also flushes the
    // last cases.
    FILE *text = std::fopen("raster.txt", "w");
    FILE *bin = std::fopen("raster.bin", "wb");
    ~Recorder()
    {
        std::fclose(text);
        std::fclose(bin);
    }
    // The text line and the image are tied together only by their order: the n-th line describes
    // the n-th image. Both must therefore be written in the same call, and a case must not be
    // added to one file alone.
    void Add(const std::string &line, const BmpImage *image)
    {
        std::fprintf(text, "%s\n", line.c_str());
        DumpImage(bin, image);
    }
};

Recorder &Out()
{
    // A function-local static is built on the first call and destroyed at normal program exit. The
    // tests thus share one pair of files, and a run that records no case never opens them.
    static Recorder recorder;
    return recorder;
}

// Every number gets a leading space, so the result can be appended straight to a keyword or to
// other numbers: the points (1, 2) and (3, 4) give " 1 2 3 4". An empty list gives an empty
// string.
std::string Points(const std::vector<BmpPoint> &points)
{
    std::string s;
    for (const BmpPoint &p : points)
        s += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    return s;
}

TEST(BmpPaintTest, PixelsAndRuns)
{
    BmpContext *ctx = BmpCreateContext();
    // OR paints red into black whatever the opacity.
    BmpImage *rgb = BmpCreate(BMP_RGB, 8, 2, 0, 0);
    BmpFillBytes(rgb, 0);
    ctx->paintOp = 3;
    ctx->opacity = 0;
    const ClrColor red = Rgb(255, 0, 0);
    EXPECT_EQ(BmpPaintRun(ctx, rgb, 1, -3, 5, &red), 1); // x = 0 and 1 only
    // RGB pixels are three bytes with red at offset 2. The run covers x = -3 .. 1 in row 1, so
    // after clipping the red bytes of pixels 0 and 1 are set, while that of pixel 2, at offset 6 +
    // 2, stays 0.
    EXPECT_EQ(rgb->pixels[rgb->stride + 2], 255);
    EXPECT_EQ(rgb->pixels[rgb->stride + 3 + 2], 255);
    EXPECT_EQ(rgb->pixels[rgb->stride + 6 + 2], 0);
    // Five pixels from x = -5 end at x = -1, and row 2 lies past an image two rows high. Runs with
    // nothing left after clipping report 0, unlike the partly visible run above.
    EXPECT_EQ(BmpPaintRun(ctx, rgb, 1, -5, 5, &red), 0);
    EXPECT_EQ(BmpPaintRun(ctx, rgb, 2, 0, 5, &red), 0);

    // 1-bit: AND with 0 clears, with 1 keeps; OR and XOR.
    BmpImage *mono = BmpCreate(BMP_MONO, 16, 1, 0, 0);
    BmpFillBytes(mono, 0xFF);
    ClrColor bw{};
    bw.model = CLR_BLACKWHITE;
    ctx->paintOp = 2;
    ctx->opacity = 255;
    // The leftmost pixel is the highest bit of a byte, so x = 3 is bit 0x10 and clearing it turns
    // 0xFF into 0xEF. ANDing pixel 4 with 1 afterwards must leave that byte as it is.
    BmpSetMonoPixel(mono, 3, 0, &bw, 255, 2, 0);
    EXPECT_EQ(mono->pixels[0], 0xEF);
    bw.comp[0] = 1;
    BmpSetMonoPixel(mono, 4, 0, &bw, 255, 2, 0);
    EXPECT_EQ(mono->pixels[0], 0xEF);
    ctx->paintOp = 4;
    // The XOR run covers x = 6 .. 9 and so crosses a byte boundary: the low two bits of the first
    // byte flip (0xEF to 0xEC) and the high two of the second (0xFF to 0x3F).
    EXPECT_EQ(BmpPaintRun(ctx, mono, 0, 6, 4, &bw), 1);
    EXPECT_EQ(mono->pixels[0], 0xEC);
    EXPECT_EQ(mono->pixels[1], 0x3F);

    // Indexed: operation 2 leaves an 8-bit image alone and is refused on 4 bits.
    BmpPalette *pal = BmpCreatePalette(BMP_PAL_STD16, 16);
    BmpImage *idx4 = BmpCreateIndexed(pal, 8, 1, 4, 1, 0, 0);
    BmpFillBytes(idx4, 0);
    ClrColor index{};
    index.model = CLR_PALETTE_INDEX;
    index.comp[0] = 5;
    ctx->paintOp = 2;
    // The two depths differ in the result as well as in the pixels: the 4-bit run reports 0,
    // whereas the 8-bit run below reports 1 although it changes nothing.
    EXPECT_EQ(BmpPaintRun(ctx, idx4, 0, 0, 3, &index), 0);
    EXPECT_EQ(idx4->pixels[0], 0);
    // This palette is created in place, so idx8->palette is the only pointer to it. It has to be
    // destroyed through the image before the image itself goes.
    BmpImage *idx8 = BmpCreateIndexed(BmpCreatePalette(BMP_PAL_STD236, 236), 8, 1, 8, 1, 0, 0);
    BmpFillBytes(idx8, 7);
    EXPECT_EQ(BmpPaintRun(ctx, idx8, 0, 0, 3, &index), 1);
    EXPECT_EQ(idx8->pixels[0], 7);
    ctx->paintOp = 1;
    // Operation 1 stores the index itself. The run starts at x = 1 and is two long, so pixel 0
    // keeps the 7 from the fill and pixels 1 and 2 become 5.
    EXPECT_EQ(BmpPaintRun(ctx, idx8, 0, 1, 2, &index), 1);
    EXPECT_EQ(idx8->pixels[0], 7);
    EXPECT_EQ(idx8->pixels[1], 5);
    EXPECT_EQ(idx8->pixels[2], 5);

    // Nibbles: index 5 at x = 2 and 9 at x = 3 make 0x59; runs from odd and even x.
    ClrColor nine = index;
    nine.comp[0] = 9;
    // Even x takes the high half of a byte and odd x the low half. Writing the second pixel must
    // not disturb the first, which the whole-byte check on 0x59 shows.
    EXPECT_EQ(BmpPlotPixel(idx4, 2, 0, &index, 255, 1, 0), 1);
    EXPECT_EQ(BmpPlotPixel(idx4, 3, 0, &nine, 255, 1, 0), 1);
    EXPECT_EQ(idx4->pixels[1], 0x59);
    EXPECT_EQ(BmpGetNibble(idx4, 2, 0), 5);
    EXPECT_EQ(BmpGetNibble(idx4, 3, 0), 9);
    uint8_t row[4] = {0x11, 0x11, 0x11, 0x11};
    // Four nibbles from x = 1 are the low half of byte 0, both halves of byte 1 and the high half
    // of byte 2. The untouched halves keep their 1, hence 0x1A, 0xAA, 0xA1.
    BmpFillNibbles(row, 1, 4, 0xA);
    EXPECT_EQ(row[0], 0x1A);
    EXPECT_EQ(row[1], 0xAA);
    EXPECT_EQ(row[2], 0xA1);

    // Plotting: outside the image 0, outside the region 1 with nothing painted.
    BmpImage *grey = Blank(8, 4);
    const ClrColor white = Rgb(255, 255, 255);
    EXPECT_EQ(BmpPlotPixel(grey, 8, 0, &white, 255, 1, 0), 0);
    EXPECT_EQ(BmpPlotPixel(grey, 0, -1, &white, 255, 1, 0), 0);
    BmpImage *stencil = BmpCreate(BMP_MONO, 8, 4, 0, 0);
    BmpFillBytes(stencil, 0);
    stencil->pixels[0] = 0x0F; // pixels 4-7 of row 0
    BmpSetRegion(grey, BmpRegionFromMono(stencil));
    // With the region set, only x = 4 .. 7 of row 0 accept paint. A plot at x = 1 still reports 1,
    // so the result alone can't tell whether a pixel changed; the value has to be read back.
    EXPECT_EQ(BmpPlotPixel(grey, 1, 0, &white, 255, 1, 0), 1);
    EXPECT_EQ(Px(grey, 1, 0), 0);
    EXPECT_EQ(BmpPlotPixel(grey, 5, 0, &white, 255, 1, 0), 1);
    EXPECT_EQ(Px(grey, 5, 0), 255);
    const ClrColor hundred = Grey(100);
    // A run over the whole row is cut by the region too: x = 3 stays 0 and x = 4 takes the grey
    // value 100.
    EXPECT_EQ(BmpPaintRun(ctx, grey, 0, 0, 8, &hundred), 1);
    EXPECT_EQ(Px(grey, 3, 0), 0);
    EXPECT_EQ(Px(grey, 4, 0), 100);

    // Reading back: grey 128 as RGB (128, 128, 128); outside black and 0.
    grey->pixels[grey->stride + 2] = 128;
    ClrColor got{};
    EXPECT_EQ(BmpGetPixelColor(&got, grey, 2, 1), 1);
    EXPECT_EQ(got.model, CLR_RGB);
    EXPECT_EQ(got.comp[0], 128);
    EXPECT_EQ(got.comp[1], 128);
    EXPECT_EQ(got.comp[2], 128);
    // The colour still holds 128 in three components from the read before, so the zeros show that
    // a read outside the image overwrites its output as well as returning 0.
    EXPECT_EQ(BmpGetPixelColor(&got, grey, 8, 1), 0);
    EXPECT_EQ(got.comp[0] | got.comp[1] | got.comp[2], 0);
    int r = 0, g = 0, b = 0;
    // Pixel 3 of the 4-bit image still holds index 9 from the nibble checks. Reading it must give
    // the RGB values of palette entry 9, not the index.
    BmpGetPaletteEntry(pal, &r, &g, &b, 9);
    EXPECT_EQ(BmpGetPixelColor(&got, idx4, 3, 0), 1);
    EXPECT_EQ(got.comp[CLR_RED], r);
    EXPECT_EQ(got.comp[CLR_BLUE], b);

    BmpDestroy(rgb);
    BmpDestroy(mono);
    // Indexed images leave their palettes to the caller.
    BmpDestroyPalette(idx8->palette);
    BmpDestroy(idx4);
    BmpDestroy(idx8);
    BmpDestroyPalette(pal);
    BmpDestroy(grey);
    BmpDestroy(stencil);
    BmpDestroyContext(ctx);
}

TEST(BmpLineTest, RunSlicesAndLeftOutPixels)
{
    BmpContext *ctx = BmpCreateContext();
    const ClrColor c = Grey(255);
    struct Case {
        BmpPoint a, b;
        // A non-zero s0 leaves out point a, and a non-zero s1 leaves out point b. In the first
        // case the line from x = 10 to x = 2 drops its start, so 2 .. 9 is painted; the last case
        // drops both ends of 0 .. 10.
        int s0, s1;
        std::vector<std::vector<int>> rows; // per row: first and last x painted
    } cases[] = {
        {{10, 5}, {2, 5}, 1, 0, {{}, {}, {}, {}, {}, {2, 9}}},
        {{0, 0}, {10, 2}, 0, 0, {{0, 2}, {3, 7}, {8, 10}}},
        {{10, 0}, {0, 2}, 0, 0, {{8, 10}, {3, 7}, {0, 2}}},
        {{0, 0}, {10, 2}, 1, 1, {{1, 2}, {3, 7}, {8, 9}}},
    };
    for (const Case &k : cases) {
        BmpImage *image = Blank(16, 8);
        EXPECT_EQ(BmpDrawLine(ctx, image, &k.a, &k.b, k.s0, k.s1, &c), 1);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // Rows beyond the table and rows with an empty entry must stay blank. The size and
                // emptiness checks have to come first, since they guard the indexing after them.
                const bool want = y < static_cast<int>(k.rows.size()) && !k.rows[y].empty() && x >= k.rows[y][0] &&
                                  x <= k.rows[y][1];
                EXPECT_EQ(Px(image, x, y) == 255, want) << k.a.x << "," << k.a.y << " x=" << x << " y=" << y;
            }
        BmpDestroy(image);
    }
    // Wholly outside: nothing and 1.
    BmpImage *image = Blank(16, 8);
    const BmpPoint far1{-20, -20}, far2{-5, -3};
    // Success is reported even when no part of the line is visible, unlike BmpPaintRun, which
    // gives 0 in that case.
    EXPECT_EQ(BmpDrawLine(ctx, image, &far1, &far2, 0, 0, &c), 1);
    for (uint32_t i = 0; i < image->size; ++i)
        ASSERT_EQ(image->pixels[i], 0);
    // A 45-degree line entering from below the image still draws its visible part.
    const BmpPoint d1{-5, -5}, d2{7, 7};
    // The line runs from (-5, -5) to (7, 7), so it enters the image at (0, 0) and the visible part
    // is the eight pixels x = y = 0 .. 7.
    EXPECT_EQ(BmpDrawLine(ctx, image, &d1, &d2, 0, 0, &c), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Px(image, i, i), 255) << i;
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

TEST(BmpLineTest, SmoothDiagonalAndFilterTable)
{
    uint8_t *table = nullptr;
    // The builder allocates the table and hands it over through the pointer, so the test has to
    // release it with BmpFree. The table is also written to linefilter.bin unchanged.
    ASSERT_EQ(BmpBuildLineFilter(&table, 1), 1);
    FILE *file = std::fopen("linefilter.bin", "wb");
    std::fwrite(table, 1, BMP_LINE_FILTER_SIZE, file);
    std::fclose(file);
    BmpContext *ctx = BmpCreateContext();
    ctx->opacity = 200;
    BmpImage *image = Blank(8, 8);
    const BmpPoint a{0, 0}, b{3, 3};
    const ClrColor c = Grey(255);
    EXPECT_EQ(BmpDrawLineSmooth(ctx, image, &a, &b, 0, 0, &c), 1);
    // The expected values repeat the kernel's integer arithmetic. The centre pixels take the full
    // opacity of 200, and the pixels beside them take 200 scaled by a table byte over 255, rounded
    // down.
    const int centre = 200, side = 200 * table[181] / 255;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Px(image, i, i), centre);
        // The neighbours are checked for the first three steps only. The last pixel is (3, 3), and
        // the one to its right, (4, 3), must stay 0, which is checked after the loop.
        if (i < 3) {
            EXPECT_EQ(Px(image, i + 1, i), side);
            EXPECT_EQ(Px(image, i, i + 1), side);
        }
    }
    EXPECT_EQ(Px(image, 4, 3), 0);
    BmpFree(table);
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

TEST(BmpLineTest, GeneratedLinesForPython)
{
    // The C++ standard fixes the output of mt19937, and the values are reduced with a plain
    // remainder instead of a library distribution, so the same cases come out on every platform.
    // Adding or removing a draw changes all later cases.
    std::mt19937 random(7);
    BmpContext *ctx = BmpCreateContext();
    const ClrColor c = Grey(255);
    for (int i = 0; i < 400; ++i) {
        // The range reaches 15 pixels past both sides of the image. For a limit of 40 the
        // remainder is 0 .. 69, giving -15 .. 54 against valid columns 0 .. 39.
        auto coord = [&](int limit) { return static_cast<int32_t>(random() % (limit + 30)) - 15; };
        // Braced initialisers are evaluated from left to right, so the order of the draws is
        // fixed: a.x, a.y, b.x, b.y. The same values passed as function arguments would have no
        // guaranteed order.
        BmpPoint a{coord(40), coord(30)}, b{coord(40), coord(30)};
        if (i % 5 == 0) { // diagonals, often entering from outside
            // Replaces b with a point 1 .. 40 steps away in both directions. The two signs are
            // drawn separately, so all four diagonal directions occur.
            const int32_t n = static_cast<int32_t>(random() % 40) + 1;
            b = BmpPoint{a.x + (random() % 2 ? n : -n), a.y + (random() % 2 ? n : -n)};
        }
        const int s0 = static_cast<int>(random() % 2), s1 = static_cast<int>(random() % 2);
        BmpImage *image = Blank(40, 30);
        EXPECT_EQ(BmpDrawLine(ctx, image, &a, &b, s0, s1, &c), 1);
        Out().Add("line" + Points({a, b}) + " " + std::to_string(s0) + " " + std::to_string(s1), image);
        BmpDestroy(image);
    }
    BmpDestroyContext(ctx);
}

/* Shapes for the scan fill: nested squares both ways round, a star, a level-topped
 * triangle, self-crossing shapes, random polygons. */
std::vector<std::vector<std::vector<BmpPoint>>> Shapes()
{
    // The nesting is shape, figure, point. The figures of one shape are filled together in a
    // single call, so the inner squares interact with the outer ones.
    std::vector<std::vector<std::vector<BmpPoint>>> shapes = {
        {{{5, 5}, {55, 5}, {55, 55}, {5, 55}}, {{15, 15}, {45, 15}, {45, 45}, {15, 45}}},
        {{{5, 5}, {55, 5}, {55, 55}, {5, 55}}, {{15, 15}, {15, 45}, {45, 45}, {45, 15}}},
        {{{32, 60}, {20, 4}, {60, 40}, {4, 40}, {44, 4}}},
        {{{4, 10}, {58, 50}, {10, 50}}},
        {{{6, 6}, {58, 58}, {58, 6}, {6, 58}}},
        {{{3, 30}, {61, 33}, {40, 2}, {30, 62}, {20, 2}}},
        {{{-20, 10}, {30, -15}, {80, 40}, {20, 90}}},
        {{{10, 10}}, {{20, 30}, {50, 35}}, {{40, 40}, {60, 50}, {45, 60}}},
        // A diagonal line entering from outside, then a triangle: the fill goes on.
        {{{-6, -6}, {20, 20}}, {{30, 30}, {50, 34}, {40, 60}}},
    };
    // The generator is local and restarted with the same seed, so every call returns the same
    // list: nine fixed shapes followed by 40 random ones. The tests that call this function
    // therefore work on identical shapes.
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) {
        std::vector<BmpPoint> figure;
        // Random figures have 3 .. 11 vertices with coordinates from -10 to 73, so they reach up
        // to ten pixels past every side of a 64 x 64 image. They aren't kept from crossing
        // themselves.
        const int n = 3 + static_cast<int>(random() % 9);
        for (int k = 0; k < n; ++k)
            figure.push_back(BmpPoint{static_cast<int32_t>(random() % 84) - 10, static_cast<int32_t>(random() % 84) - 10});
        shapes.push_back({figure});
    }
    return shapes;
}

TEST(BmpPolyTest, ScanFillsForPython)
{
    for (uint32_t rule : {0u, 1u}) {
        for (const auto &shape : Shapes()) {
            // The fill takes the points of all figures in one array, with a second array giving
            // the length of each figure. Two squares become eight points and the lengths {4, 4}.
            std::vector<BmpPoint> all;
            std::vector<int32_t> lengths;
            // The case line is the rule, the number of figures, the length of each figure and then
            // all points. A reader needs the lengths first to split the points up again.
            std::string line = "poly " + std::to_string(rule) + " " + std::to_string(shape.size());
            for (const auto &figure : shape) {
                lengths.push_back(static_cast<int32_t>(figure.size()));
                line += " " + std::to_string(figure.size());
                all.insert(all.end(), figure.begin(), figure.end());
            }
            BmpContext *ctx = FillContext(rule);
            BmpImage *image = Blank(64, 64);
            // The rule is passed here as an argument as well as stored in the context's fill; the
            // two are kept equal.
            EXPECT_EQ(BmpScanFillPolygons(ctx, image, all.data(), static_cast<int32_t>(all.size()), lengths.data(),
                                          static_cast<int32_t>(lengths.size()), rule),
                      1);
            Out().Add(line + Points(all), image);
            BmpDestroy(image);
            BmpDestroyContext(ctx);
        }
    }
}

TEST(BmpPolyTest, FarCoordinatesMatchTheFullWalk)
{
    // Vertices thousands of pixels out: the Python port walks every row of them.
    const std::vector<std::vector<BmpPoint>> shapes = {
        {{-9000, 20}, {9000, 31}, {40, 7000}},
        {{-5000, -7000}, {6000, 12}, {30, 9000}, {-4000, 50}},
        {{20, -30000}, {23, 30000}, {60, 30}},
        {{-50000, -20000}, {50000, 20017}, {-40000, 20050}},
        {{-20000, -20000}, {20000, 20000}, {20000, -19990}},
    };
    for (uint32_t rule : {0u, 1u})
        for (const auto &figure : shapes) {
            BmpContext *ctx = FillContext(rule);
            BmpImage *image = Blank(64, 64);
            EXPECT_EQ(BmpFillPolygon(ctx, image, figure.data(), static_cast<int32_t>(figure.size())), 1);
            // Same layout as the lines of the other polygon test, with the figure count fixed at
            // 1, so one reader handles both.
            Out().Add("poly " + std::to_string(rule) + " 1 " + std::to_string(figure.size()) + Points(figure), image);
            BmpDestroy(image);
            BmpDestroyContext(ctx);
        }
    // Two thousand million pixels out: only the image's rows are kept, and the pixels
    // inside follow the edges' lines.
    BmpContext *ctx = FillContext(1);
    BmpImage *image = Blank(64, 64);
    // Every coordinate fits in 32 bits, but the sides are 4000000000 long, more than a signed
    // 32-bit value can hold. Edge differences and products therefore need wider arithmetic. The
    // square covers the whole image, so every pixel must be white.
    const BmpPoint huge[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000},
                             {-2000000000, 2000000000}};
    EXPECT_EQ(BmpFillPolygon(ctx, image, huge, 4), 1);
    for (uint32_t i = 0; i < image->size; ++i)
        ASSERT_EQ(image->pixels[i], 255) << i;
    // Without this the white left by the square would hide pixels that the triangle fails to
    // paint.
    BmpFillBytes(image, 0);
    // The diagonal x = y through the image as the edge of a huge triangle.
    const BmpPoint triangle[] = {{-2000000000, -2000000000}, {2000000000, 2000000000}, {2000000000, -2000000000}};
    EXPECT_EQ(BmpFillPolygon(ctx, image, triangle, 3), 1);
    // The triangle lies on the side where x is at least y, and pixels exactly on the diagonal
    // belong to it. At (5, 5) white is expected, at (4, 5) black.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(Px(image, x, y), x >= y ? 255 : 0) << x << "," << y;
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

TEST(BmpPolyTest, CrossingsPerRowAndCounts)
{
    // A comb whose teeth cross row 1 exactly n times.
    auto comb = [](int teeth) {
        // Each tooth climbs from row 0 to row 3 and comes down again, so it crosses row 1 twice.
        // The teeth are joined along row 0 and the outline is closed through row -2, which adds no
        // crossing of row 1.
        std::vector<BmpPoint> p;
        for (int i = 0; i < teeth; ++i) {
            p.push_back(BmpPoint{4 * i, 0});
            p.push_back(BmpPoint{4 * i + 1, 3});
            p.push_back(BmpPoint{4 * i + 2, 3});
            p.push_back(BmpPoint{4 * i + 3, 0});
        }
        p.push_back(BmpPoint{4 * teeth, -2});
        p.push_back(BmpPoint{0, -2});
        return p;
    };
    BmpContext *ctx = FillContext(0);
    // Wide enough for the larger comb, whose rightmost point is at 4 * 2561 = 10244; the width is
    // 10252. Clipping at the right side therefore plays no part in the result.
    BmpImage *image = Blank(4 * 2561 + 8, 8);
    std::vector<BmpPoint> ok = comb(2560), over = comb(2561);
    // A null length array with a count of 0 treats all points as one figure. The comb of 2560
    // teeth crosses row 1 5120 times and is accepted; one more tooth makes 5122 crossings and the
    // fill returns 0.
    EXPECT_EQ(BmpScanFillPolygons(ctx, image, ok.data(), static_cast<int32_t>(ok.size()), nullptr, 0, 0), 1);
    EXPECT_EQ(BmpScanFillPolygons(ctx, image, over.data(), static_cast<int32_t>(over.size()), nullptr, 0, 0), 0);
    BmpDestroy(image);
    // Counts, repeats, missing contexts and fills.
    image = Blank(16, 16);
    // The fourth point repeats the first, and the calls below use the array with different counts:
    // 4 passes the repeat, 3 leaves it out, 1 uses only (1, 1).
    const BmpPoint tri[] = {{1, 1}, {10, 1}, {5, 8}, {1, 1}};
    // A negative count is refused, while a count of 0 succeeds with nothing to do. The comparison
    // further down also relies on these calls leaving the image blank.
    EXPECT_EQ(BmpFillPolygon(ctx, image, tri, -1), 0);
    EXPECT_EQ(BmpFillPolygon(ctx, image, tri, 0), 1);
    EXPECT_EQ(BmpFillPolygon(nullptr, image, tri, 3), 0);
    BmpImage *withRepeat = Blank(16, 16);
    EXPECT_EQ(BmpFillPolygon(ctx, withRepeat, tri, 4), 1);
    EXPECT_EQ(BmpFillPolygon(ctx, image, tri, 3), 1);
    // An explicitly repeated first point must change nothing against the implied closing edge, so
    // the two images have to match byte for byte.
    EXPECT_EQ(std::memcmp(image->pixels, withRepeat->pixels, image->size), 0);
    // One point sets one pixel; two draw a line with both ends.
    BmpFillBytes(image, 0);
    EXPECT_EQ(BmpFillPolygon(ctx, image, tri, 1), 1);
    EXPECT_EQ(Px(image, 1, 1), 255);
    const BmpPoint two[] = {{2, 5}, {9, 5}};
    EXPECT_EQ(BmpFillPolygon(ctx, image, two, 2), 1);
    EXPECT_EQ(Px(image, 2, 5), 255);
    EXPECT_EQ(Px(image, 9, 5), 255);
    // A one-point figure outside the image ends the fill with 0.
    const BmpPoint outside[] = {{40, 40}};
    EXPECT_EQ(BmpFillPolygon(ctx, image, outside, 1), 0);
    BmpDestroy(image);
    BmpDestroy(withRepeat);
    BmpDestroyContext(ctx);
}

TEST(BmpPolyTest, OtherPixelTypes)
{
    // The CMYK image converts through the colour library, which may ask about missing
    // colour management.
    testsupport::MessageBoxRecorder boxes;
    // The same triangle into 1-bit, 8-bit indexed, CMYK and RGB images covers the same
    // pixels as in a grey one.
    const BmpPoint tri[] = {{1, 1}, {30, 4}, {9, 20}};
    BmpContext *ctx = FillContext(0);
    const ClrColor yellow = Rgb(255, 255, 0); // light enough to set 1-bit pixels
    // Replaces the white fill that FillContext set up. The context is then shared by the grey
    // reference and the other four images.
    BmpSetFillParams(ctx->fill, BMP_FILL_UNIFORM, 1, 1, &yellow, nullptr, &yellow, &yellow, 0, 50, 50, 0, nullptr,
                     nullptr, 0);
    BmpImage *grey = Blank(32, 24);
    ASSERT_EQ(BmpFillPolygon(ctx, grey, tri, 3), 1);
    BmpPalette *pal = BmpCreatePalette(BMP_PAL_STD236, 236);
    // The background bytes are 0, so the indexed comparison tells painted pixels from unpainted
    // ones only as long as this index is not 0 itself.
    const int yellowIndex = BmpPaletteNearest(pal, 255, 255, 0);
    BmpImage *images[] = {BmpCreate(BMP_MONO, 32, 24, 0, 0), BmpCreateIndexed(pal, 32, 24, 8, 1, 0, 0),
                          BmpCreate(BMP_CMYK, 32, 24, 0, 0), BmpCreate(BMP_RGB, 32, 24, 0, 0)};
    for (BmpImage *image : images) {
        BmpFillBytes(image, 0);
        ASSERT_EQ(BmpFillPolygon(ctx, image, tri, 3), 1) << image->type;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                // The grey image serves as a coverage map: only whether a pixel is non-zero
                // matters, not which grey level yellow became.
                const bool in = Px(grey, x, y) != 0;
                int got;
                switch (image->type) {
                case BMP_MONO: got = BmpGetBit(image, x, y) ? 1 : 0; break;
                case BMP_INDEXED: got = BmpGetByte(image, x, y) == yellowIndex ? 1 : 0; break;
                // Yellow gives 255 at offset 2 of both the CMYK and the RGB pixel, so the two
                // cases differ only in the pixel size of four or three bytes. In the RGB image
                // that byte is red.
                case BMP_CMYK: got = image->pixels[y * image->stride + 4 * x + 2] == 255 ? 1 : 0; break;
                default: got = image->pixels[y * image->stride + 3 * x + 2] == 255 ? 1 : 0; break;
                }
                EXPECT_EQ(got, in ? 1 : 0) << image->type << ": " << x << "," << y;
            }
        BmpDestroy(image);
    }
    // The indexed image used this palette, so it is released only after the loop has destroyed
    // that image.
    BmpDestroyPalette(pal);
    BmpDestroy(grey);
    BmpDestroyContext(ctx);
}

TEST(BmpPolyTest, PathsForPython)
{
    // Paths with Bezier segments: the Python port flattens them by the same halving.
    struct PathCase {
        std::vector<BmpPoint> points;
        // Runs parallel to points, one node per point. 0 starts a figure, 1 is a line to the
        // point, and 3, 3, 2 are the two control points and the end point of a Bezier segment. The
        // closed flag is added to the node that ends a figure.
        std::vector<uint32_t> nodes;
    };
    const uint32_t C = BMP_NODE_CLOSED;
    // The third path covers unusual but valid input: two starts in a row, and a Bezier segment
    // that follows a closed node without a new start. It must succeed like the others.
    const std::vector<PathCase> paths = {
        {{{10, 10}, {10, 60}, {60, 60}, {60, 10}, {35, 30}, {10, 10}}, {0, 3, 3, 2, 1, 1 | C}},
        {{{5, 32}, {5, 70}, {59, 70}, {59, 32}, {59, -6}, {5, -6}, {5, 32}, {20, 20}, {44, 20}, {44, 44}, {20, 44}},
         {0, 3, 3, 2, 3, 3, 2 | C, 0, 1, 1, 1 | C}},
        {{{2, 2}, {2, 2}, {62, 2}, {62, 62}, {2, 62}, {40, 40}, {50, 20}, {30, 10}}, {0, 0, 1, 1, 1 | C, 3, 3, 2}},
        {{{20, 20}, {25, 50}, {45, 50}, {50, 20}}, {0, 3, 3, 2 | C}},
    };
    for (uint32_t rule : {0u, 1u})
        for (const PathCase &pc : paths) {
            BmpContext *ctx = FillContext(rule);
            BmpImage *image = Blank(64, 64);
            const BmpPath path{static_cast<int32_t>(pc.points.size()), pc.points.data(), pc.nodes.data()};
            EXPECT_EQ(BmpRenderPath(ctx, image, &path), 1);
            std::string nodes;
            for (uint32_t n : pc.nodes)
                nodes += " " + std::to_string(n);
            // The line gives the rule, the number of points, all nodes and then all points. One
            // count is enough because both lists have the same length.
            Out().Add("path " + std::to_string(rule) + " " + std::to_string(pc.points.size()) + nodes +
                          Points(pc.points),
                      image);
            BmpDestroy(image);
            BmpDestroyContext(ctx);
        }
    // Malformed paths fail without drawing; open paths draw nothing with a fill.
    BmpContext *ctx = FillContext(0);
    BmpImage *image = Blank(64, 64);
    const BmpPoint p[] = {{1, 1}, {20, 1}, {20, 20}, {1, 20}};
    // The first list has control points with no start before them, and the second an end point
    // without its two control points; both must give 0. The third is well formed but lacks the
    // closed flag, so it gives 1 and stays invisible.
    const uint32_t controlFirst[] = {3, 3, 2, 1 | C}, lonelyEnd[] = {0, 2, 1, 1 | C}, open[] = {0, 1, 1, 1};
    const BmpPath bad1{4, p, controlFirst}, bad2{4, p, lonelyEnd}, unclosed{4, p, open};
    EXPECT_EQ(BmpRenderPath(ctx, image, &bad1), 0);
    EXPECT_EQ(BmpRenderPath(ctx, image, &bad2), 0);
    EXPECT_EQ(BmpRenderPath(ctx, image, &unclosed), 1);
    // Checks all three calls at once: neither the refused paths nor the open one may have left a
    // pixel behind.
    for (uint32_t i = 0; i < image->size; ++i)
        ASSERT_EQ(image->pixels[i], 0);
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

TEST(BmpPolyTest, BezierSegmentCounts)
{
    BmpContext *ctx = BmpCreateContext();
    struct {
        int32_t span, segments;
    } cases[] = {{29, 4}, {30, 8}, {159, 8}, {160, 16}, {649, 16}, {650, 32}};
    // The cases come in pairs one pixel apart, so each pair pins a threshold exactly: a span of 29
    // gives 4 segments and 30 gives 8. The control points sit near the thirds of the span, using
    // integer division, so the horizontal extent decides the count.
    for (auto &k : cases) {
        const BmpPoint a{0, 0}, b{k.span / 3, 5}, c{2 * k.span / 3, 5}, d{k.span, 0};
        EXPECT_EQ(BmpFlattenSegments(ctx, &a, &b, &c, &d), k.segments) << k.span;
    }
    BmpDestroyContext(ctx);
}

TEST(BmpPolyTest, OutlinesPaintSharedPointsOnce)
{
    // Under XOR a pixel painted twice would come back to 0.
    const BmpPoint points[] = {{2, 2}, {30, 5}, {40, 30}, {20, 42}, {-4, 18}};
    // The three ways to draw an outline are 0 for a polyline, 1 for a polygon without a fill and 2
    // for an open path. All must paint the same pixels as single lines, apart from the closing
    // edge that only the polygon has.
    for (int kind : {0, 1, 2}) {
        BmpContext *ctx = FillContext(0, BMP_FILL_NONE);
        ctx->paintOp = 4;
        BmpImage *image = Blank(48, 48);
        int32_t result;
        if (kind == 0) {
            result = BmpDrawPolyline(ctx, image, points, 5);
        } else if (kind == 1) {
            result = BmpFillPolygon(ctx, image, points, 5); // no fill: the closed outline
        } else {
            const uint32_t nodes[] = {0, 1, 1, 1, 1};
            const BmpPath path{5, points, nodes};
            result = BmpRenderPath(ctx, image, &path);
        }
        EXPECT_EQ(result, 1) << kind;
        // All three ways leave the current position at the first point, (2, 2), even though the
        // open figures end at (-4, 18).
        EXPECT_EQ(ctx->currentX, 2);
        EXPECT_EQ(ctx->currentY, 2);
        BmpImage *plain = Blank(48, 48);
        // The reference is drawn with operation 1, where painting a shared corner again keeps it
        // at 255. Both end points are included, so under XOR the corners would cancel out.
        ctx->paintOp = 1;
        const ClrColor c = Grey(255);
        // Five points give five edges when closed and four when open. The remainder in the loop
        // leads the fifth edge from the last point back to the first.
        const int segments = kind == 1 ? 5 : 4;
        for (int i = 0; i < segments; ++i)
            BmpDrawLine(ctx, plain, &points[i], &points[(i + 1) % 5], 0, 0, &c);
        int painted = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                // (The open figures' last point, left out, lies off the image.)
                const int want = Px(plain, x, y);
                EXPECT_EQ(Px(image, x, y), want) << kind << ": " << x << "," << y;
                painted += want != 0;
            }
        // Guards against both images being empty, in which case every comparison above would
        // succeed without testing anything.
        EXPECT_GT(painted, 80);
        BmpDestroy(plain);
        BmpDestroy(image);
        BmpDestroyContext(ctx);
    }
}

TEST(BmpEllipseTest, SmoothOutlineAndStamp)
{
    BmpContext *ctx = FillContext(0, BMP_FILL_NONE);
    ctx->antiAlias = 1;
    // The ellipse is centred on the current position. A size of 21 gives a radius of 10, so the
    // outline passes through x = 10 and x = 30 in row 20.
    ctx->currentX = 20, ctx->currentY = 20;
    BmpImage *image = Blank(41, 41);
    EXPECT_EQ(BmpPaintEllipse(ctx, image, 21, 21), 1);
    // Strong coverage on the circle of radius 10, none at the centre or far outside,
    // and the same on the four sides.
    EXPECT_GT(Px(image, 30, 20), 150);
    EXPECT_GT(Px(image, 20, 30), 150);
    EXPECT_EQ(Px(image, 30, 20), Px(image, 10, 20));
    EXPECT_EQ(Px(image, 20, 30), Px(image, 20, 10));
    EXPECT_EQ(Px(image, 20, 20), 0);
    EXPECT_EQ(Px(image, 34, 20), 0);
    // The point (27, 27) is 7 pixels from the centre both ways, about 9.9 in distance and so close
    // to the circle. Its mirror image must have the same coverage.
    EXPECT_EQ(Px(image, 27, 27), Px(image, 13, 13));
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

TEST(BmpPaintTest, StampThroughMask)
{
    BmpContext *ctx = BmpCreateContext();
    BmpMask *mask = BmpCreateMask(4, 4);
    BmpFillMask(mask, 128);
    // One byte differs from the rest so that the test can see which part of the mask was used.
    mask->data[0] = 255; // mask pixel (0, 0)
    const ClrColor white = Rgb(255, 255, 255);
    BmpImage *grey = Blank(6, 6);
    // The rectangle at (-1, -1) loses its first column and row, and so does the mask.
    EXPECT_EQ(BmpStampMask(ctx, grey, -1, -1, 4, 4, mask, 0, 0, &white), 1);
    // Clipping leaves a 3 x 3 area, read from mask pixel (1, 1) onwards. The 255 at (0, 0) must
    // not show up: if the mask were not shifted along with the rectangle, the image's corner would
    // be 255 instead of 128.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Px(grey, x, y), x < 3 && y < 3 ? 128 : 0) << x << "," << y;
    // Without clipping, the image's corner now meets mask pixel (0, 0) and becomes fully white.
    EXPECT_EQ(BmpStampMask(ctx, grey, 0, 0, 2, 2, mask, 0, 0, &white), 1);
    EXPECT_EQ(Px(grey, 0, 0), 255);
    // The first call starts right of an image six wide, the second right of a mask four wide.
    // Either way no area remains and the result is 0.
    EXPECT_EQ(BmpStampMask(ctx, grey, 6, 0, 2, 2, mask, 0, 0, &white), 0);
    EXPECT_EQ(BmpStampMask(ctx, grey, 0, 0, 2, 2, mask, 4, 0, &white), 0);
    BmpImage *idx4 = BmpCreateIndexed(BmpCreatePalette(BMP_PAL_STD16, 16), 8, 2, 4, 1, 0, 0);
    BmpFillBytes(idx4, 0x33);
    // On a 4-bit image the stamp reports 1 but leaves the pixels alone: the byte is still 0x33.
    EXPECT_EQ(BmpStampMask(ctx, idx4, 0, 0, 4, 2, mask, 0, 0, &white), 1);
    EXPECT_EQ(idx4->pixels[0], 0x33);
    BmpDestroyPalette(idx4->palette);
    BmpDestroy(idx4);
    BmpDestroy(grey);
    BmpDestroyMask(mask);
    BmpDestroyContext(ctx);
}

TEST(BmpEllipseTest, MidpointCasesAndEdges)
{
    BmpContext *ctx = FillContext(0);
    const ClrColor c = Grey(255);
    // 3 x 3 paints the centre row only.
    BmpImage *image = Blank(16, 16);
    EXPECT_EQ(BmpEllipseFilled(ctx, image, 3, 3, &c, 8, 8), 1);
    int count = 0;
    for (uint32_t i = 0; i < image->size; ++i)
        count += image->pixels[i] == 255;
    // The count shows that no pixel outside the centre row is white; the sum after it shows that
    // the three white ones are x = 7, 8 and 9.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Px(image, 7, 8) + Px(image, 8, 8) + Px(image, 9, 8), 3 * 255);
    BmpDestroy(image);
    // 11 x 11: rows cy + 5 and cy + 4.
    image = Blank(32, 32);
    EXPECT_EQ(BmpEllipseFilled(ctx, image, 11, 11, &c, 16, 16), 1);
    for (int x = 0; x < 32; ++x) {
        EXPECT_EQ(Px(image, x, 21) == 255, x >= 14 && x <= 18) << x;
        EXPECT_EQ(Px(image, x, 20) == 255, x >= 13 && x <= 19) << x;
    }
    BmpDestroy(image);
    // 10 x 10: the widest rows span cx - 5 .. cx + 4.
    image = Blank(32, 32);
    EXPECT_EQ(BmpEllipseFilled(ctx, image, 10, 10, &c, 16, 16), 1);
    // An even width has no middle pixel, so the extra one goes to the left: with cx = 16 the row
    // covers 11 .. 20, and both neighbours must stay 0.
    EXPECT_EQ(Px(image, 11, 16), 255);
    EXPECT_EQ(Px(image, 20, 16), 255);
    EXPECT_EQ(Px(image, 10, 16), 0);
    EXPECT_EQ(Px(image, 21, 16), 0);
    BmpDestroy(image);
    BmpDestroyContext(ctx);

    // Generated ellipses, many crossing the image's edges, for the Python port.
    std::mt19937 random(5);
    // The three sizes appear twice because the first three cases are filled and the next three
    // outlined.
    const int32_t fixed[][2] = {{3, 3}, {11, 11}, {10, 10}, {3, 3}, {11, 11}, {10, 10}};
    for (int i = 0; i < 120; ++i) {
        // These values are drawn even for the fixed cases, which then overwrite them. Sizes run
        // from 1 to 40 and centres from -6 to 53, around an image 48 pixels wide and high.
        int32_t w = 1 + static_cast<int32_t>(random() % 40), h = 1 + static_cast<int32_t>(random() % 40);
        int32_t cx = static_cast<int32_t>(random() % 60) - 6, cy = static_cast<int32_t>(random() % 60) - 6;
        if (i < 6) // the sizes above, filled and outlined, in the middle
            w = fixed[i][0], h = fixed[i][1], cx = cy = 24;
        // After the fixed cases every third ellipse is an outline and the others are filled. The
        // flag also ends the recorded line, since the two kinds cover different pixels.
        const int outline = i < 6 ? i >= 3 : i % 3 == 0;
        BmpContext *e = FillContext(0, outline ? BMP_FILL_NONE : BMP_FILL_UNIFORM);
        e->currentX = cx, e->currentY = cy;
        BmpImage *img = Blank(48, 48);
        // A thin outline goes to the rectangle outline, which reports 0 when a side row
        // lies off the image; the pixels are checked either way.
        const int32_t result = BmpPaintEllipse(e, img, w, h);
        if (!outline || (w > 2 && h > 2)) {
            EXPECT_EQ(result, 1) << w << "x" << h << " at " << cx << "," << cy;
        }
        Out().Add("ellipse " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(cx) + " " +
                      std::to_string(cy) + " " + std::to_string(outline),
                  img);
        BmpDestroy(img);
        BmpDestroyContext(e);
    }
}

TEST(BmpAntialiasTest, SupersampledShapesForCairo)
{
    std::mt19937 random(3);
    for (int i = 0; i < 12; ++i) {
        // Sizes run from 6 to 55. Around the centre (32, 32) even the largest disc stays inside
        // the 64 x 64 image, so these cases are free of clipping.
        const int32_t w = 6 + static_cast<int32_t>(random() % 50), h = 6 + static_cast<int32_t>(random() % 50);
        BmpContext *ctx = FillContext(0);
        ctx->antiAlias = 1;
        ctx->currentX = 32, ctx->currentY = 32;
        BmpImage *image = Blank(64, 64);
        EXPECT_EQ(BmpPaintEllipse(ctx, image, w, h), 1);
        // The smoothed drawing must hand the context back as it was given, with smoothing still on
        // and the paint operation still 1.
        EXPECT_EQ(ctx->antiAlias, 1);
        EXPECT_EQ(ctx->paintOp, 1);
        Out().Add("aadisc " + std::to_string(w) + " " + std::to_string(h) + " 32 32", image);
        BmpDestroy(image);
        BmpDestroyContext(ctx);
    }
    for (uint32_t rule : {0u, 1u})
        for (const auto &shape : Shapes()) {
            // Keeps shapes with a single figure of at least three points, because BmpFillPolygon
            // takes one figure and no length array. The nested squares and the mixed shapes are
            // skipped.
            if (shape.size() != 1 || shape[0].size() < 3)
                continue;
            BmpContext *ctx = FillContext(rule);
            ctx->antiAlias = 1;
            BmpImage *image = Blank(64, 64);
            EXPECT_EQ(BmpFillPolygon(ctx, image, shape[0].data(), static_cast<int32_t>(shape[0].size())), 1);
            EXPECT_EQ(ctx->antiAlias, 1);
            Out().Add("aapoly " + std::to_string(rule) + " " + std::to_string(shape[0].size()) + Points(shape[0]),
                      image);
            BmpDestroy(image);
            BmpDestroyContext(ctx);
        }
}

TEST(BmpAntialiasTest, SmoothLinesForCairo)
{
    std::mt19937 random(13);
    BmpContext *ctx = BmpCreateContext();
    const ClrColor c = Grey(255);
    for (int i = 0; i < 40; ++i) {
        // Coordinates run from 4 to 43, which leaves four free pixels on every side of the 48 x 48
        // image for the soft edges of the line.
        const BmpPoint a{static_cast<int32_t>(random() % 40) + 4, static_cast<int32_t>(random() % 40) + 4};
        const BmpPoint b{static_cast<int32_t>(random() % 40) + 4, static_cast<int32_t>(random() % 40) + 4};
        BmpImage *image = Blank(48, 48);
        EXPECT_EQ(BmpDrawLineSmooth(ctx, image, &a, &b, 0, 0, &c), 1);
        Out().Add("aaline" + Points({a, b}), image);
        BmpDestroy(image);
    }
    BmpDestroyContext(ctx);
}

TEST(BmpAntialiasTest, PaintOperationComesBack)
{
    // The masked paint runs with the operation's merge mode; the context keeps its own.
    for (int op : {2, 3, 4}) {
        // The operation and merge mode are set before drawing and compared afterwards. A polygon
        // and an ellipse are both drawn in between, since each has its own smoothed path and
        // either could leave a changed value behind.
        BmpContext *ctx = FillContext(0);
        ctx->antiAlias = 1;
        ctx->paintOp = op;
        ctx->mergeMode = 0;
        ctx->currentX = 10, ctx->currentY = 10;
        BmpImage *image = Blank(32, 32);
        const BmpPoint tri[] = {{2, 2}, {20, 4}, {8, 18}};
        EXPECT_EQ(BmpFillPolygon(ctx, image, tri, 3), 1);
        EXPECT_EQ(BmpPaintEllipse(ctx, image, 9, 7), 1);
        EXPECT_EQ(ctx->paintOp, op);
        EXPECT_EQ(ctx->mergeMode, 0);
        EXPECT_EQ(ctx->antiAlias, 1);
        BmpDestroy(image);
        BmpDestroyContext(ctx);
    }
}

/* A two-colour linear fountain as the context's fill. */
void LinearFountain(BmpContext *ctx)
{
    // Each colour belongs to the position with the same index, so the first one applies at 0 and
    // the second at 100. The first equals the uniform paint colour of the mask test below.
    const ClrColor steps[2] = {Rgb(250, 240, 20), Rgb(20, 60, 230)};
    const uint32_t positions[2] = {0, 100};
    BmpSetFillParams(ctx->fill, BMP_FILL_LINEAR, 16, 2, steps, positions, &steps[0], &steps[1], 30, 50, 50, 0,
                     nullptr, nullptr, 0);
}

/* Paints through a stencil whose set bits are the columns 1 .. 10 of every row. */
int32_t PaintStencilSpans(BmpContext *ctx, BmpImage *image, const ClrColor *colour)
{
    // The signature matches the draw pointer in the mask test's table, so this helper can be
    // listed there directly. The stencil is as large as the 12 x 8 images painted there.
    BmpImage *stencil = BmpCreate(BMP_MONO, 12, 8, 0, 0);
    if (!stencil)
        return 0;
    BmpFillBytes(stencil, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 1; x <= 10; ++x)
            stencil->pixels[y * stencil->stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    // The loops above set bits from the highest down, so every stencil row starts with the bytes
    // 0x7F and 0xE0: x = 1 .. 7 and x = 8 .. 10. Columns 0 and 11 stay clear and must not be
    // painted.
    const int result = BmpPaintSpans(ctx, image, 0, 0, 12, 8, stencil, 0, 0, colour, 0);
    BmpDestroy(stencil);
    return result;
}

TEST(BmpPaintTest, MaskSmallerThanTheImage)
{
    // The colour library may ask about missing colour management for CMYK.
    testsupport::MessageBoxRecorder boxes;
    // Every painting primitive on images whose mask covers only the lower left 5 x 3
    // pixels (or has no bytes): pixels the mask covers follow its byte (0 untouched, 255
    // as without a mask), all others are painted as on the same image without a mask.
    // A region of that size takes in its own pixels only.
    static const BmpPoint s[] = {{0, 0}, {11, 5}}, d[] = {{0, 1}, {6, 7}}, t[] = {{0, 0}, {11, 2}, {3, 7}};
    // Fountains go through the transfer kernels: on 1-bit images they show no translucent
    // paint, and smoothed ones on indexed images meet the two-mask kernel, which copies
    // wherever both weights are non-zero, so their covered pixels are not compared there.
    enum { FOUNTAIN = 1, SMOOTHED_FOUNTAIN = 3 };
    struct Drawing {
        const char *name;
        // A plain function pointer accepts only lambdas without captures. That is why the point
        // arrays above are static: static locals can be used without capturing them.
        int32_t (*draw)(BmpContext *, BmpImage *, const ClrColor *);
        int kind;
    };
    // The calls receive the colour already converted for the image, while those that ignore it
    // paint with the context's fill. Adding or removing an entry changes the expected total at the
    // end of the test.
    const Drawing drawings[] = {
        {"smooth slope", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             return BmpDrawLineSmooth(c, i, &s[0], &s[1], 0, 0, k); }, 0},
        {"smooth diagonal", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             return BmpDrawLineSmooth(c, i, &d[0], &d[1], 0, 0, k); }, 0},
        {"line runs", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             return BmpDrawLine(c, i, &s[0], &s[1], 0, 0, k); }, 0},
        {"run across the mask's edge", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             // The mask covers x = 0 .. 4 and rows 0 .. 2. This run passes its right edge, the
             // next starts inside it at x = 3, and the one in row 5 never meets it.
             return BmpPaintRun(c, i, 1, 0, 12, k); }, 0},
        {"run from inside the mask's width", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             return BmpPaintRun(c, i, 2, 3, 9, k); }, 0},
        {"run above the mask", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             return BmpPaintRun(c, i, 5, 0, 12, k); }, 0},
        {"columns", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             // Column 2 passes through the mask and then leaves it above row 2, while column 8
             // misses it altogether. The product is 0 if either call fails.
             return BmpPaintColumn(c, i, 2, 0, 8, k) * BmpPaintColumn(c, i, 8, 0, 8, k); }, 0},
        {"polygon", [](BmpContext *c, BmpImage *i, const ClrColor *) { return BmpFillPolygon(c, i, t, 3); }, 0},
        {"smooth ellipse", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             return BmpEllipseOutlineSmooth(c, i, 9, 6, k, 5, 3); }, 0},
        {"filled ellipse", [](BmpContext *c, BmpImage *i, const ClrColor *k) {
             return BmpEllipseFilled(c, i, 7, 5, k, 4, 2); }, 0},
        {"supersampled polygon", [](BmpContext *c, BmpImage *i, const ClrColor *) {
             c->antiAlias = 1;
             return BmpFillPolygon(c, i, t, 3); }, 0},
        {"supersampled disc", [](BmpContext *c, BmpImage *i, const ClrColor *) {
             c->antiAlias = 1;
             c->currentX = 5, c->currentY = 3;
             return BmpPaintEllipse(c, i, 9, 6); }, 0},
        {"fountain polygon", [](BmpContext *c, BmpImage *i, const ClrColor *) {
             // Replaces the uniform fill that the main loop sets before every drawing.
             LinearFountain(c);
             return BmpFillPolygon(c, i, t, 3); }, FOUNTAIN},
        {"smoothed fountain polygon", [](BmpContext *c, BmpImage *i, const ClrColor *) {
             LinearFountain(c);
             c->antiAlias = 1;
             return BmpFillPolygon(c, i, t, 3); }, SMOOTHED_FOUNTAIN},
        {"fountain disc", [](BmpContext *c, BmpImage *i, const ClrColor *) {
             LinearFountain(c);
             c->currentX = 5, c->currentY = 3;
             return BmpPaintEllipse(c, i, 9, 6); }, FOUNTAIN},
        {"smoothed fountain disc", [](BmpContext *c, BmpImage *i, const ClrColor *) {
             LinearFountain(c);
             c->antiAlias = 1;
             c->currentX = 5, c->currentY = 3;
             return BmpPaintEllipse(c, i, 9, 6); }, SMOOTHED_FOUNTAIN},
        {"spans through a stencil", PaintStencilSpans, 0},
    };
    BmpPalette *pal = BmpCreatePalette(BMP_PAL_STD236, 236);
    const ClrColor paint = Rgb(250, 240, 20);
    int checked = 0;
    for (const uint32_t type : {BMP_GREY, BMP_RGB, BMP_CMYK, BMP_MONO, BMP_INDEXED})
        for (const int opacity : {255, 128})
            for (const int fill : {0, 255, -1, -2}) // -1: a mask header without bytes, -2: a region
                for (const Drawing &drawing : drawings) {
                    // Two identical images are painted: the first without a mask as the reference,
                    // the second with the mask or region attached.
                    BmpImage *images[2];
                    for (BmpImage *&image : images) {
                        image = type == BMP_INDEXED ? BmpCreateIndexed(pal, 12, 8, 8, 1, 0, 0)
                                                    : BmpCreate(type, 12, 8, 0, 0);
                        ASSERT_NE(image, nullptr);
                        BmpFillBytes(image, type == BMP_MONO ? 0 : 0x40);
                    }
                    BmpImage *plain = images[0], *masked = images[1];
                    BmpMask *mask = BmpCreateMask(5, 3);
                    ASSERT_NE(mask, nullptr);
                    // Remembers the mask's buffer, because the header-only case sets the data
                    // pointer to null. It is put back before the mask is destroyed so that the
                    // buffer is released with it.
                    uint8_t *bytes = mask->data;
                    if (fill >= 0)
                        BmpFillMask(mask, fill);
                    else
                        mask->data = nullptr;
                    // For the region case a full 5 x 3 bitmap is turned into a region. The mask
                    // created above is then never attached, but it is still cleaned up at the end.
                    BmpImage *inside = fill == -2 ? BmpCreate(BMP_MONO, 5, 3, 0, 0) : nullptr;
                    if (inside) {
                        BmpFillBytes(inside, 0xFF);
                        BmpSetRegion(masked, BmpRegionFromMono(inside));
                        ASSERT_NE(masked->region, nullptr);
                        BmpDestroy(inside);
                    } else {
                        BmpSetMask(masked, mask);
                    }
                    const std::string what = std::string(drawing.name) + ", type " + std::to_string(type) +
                                             ", opacity " + std::to_string(opacity) + ", mask " +
                                             std::to_string(fill);
                    int32_t results[2];
                    for (int k = 0; k < 2; ++k) {
                        // Each image gets a new context, since the drawings change its fill,
                        // smoothing and current position. Those changes must not carry over to the
                        // second image or the next drawing.
                        BmpContext *ctx = FillContext(0);
                        BmpSetFillParams(ctx->fill, BMP_FILL_UNIFORM, 1, 1, &paint, nullptr, &paint, &paint, 0, 50, 50,
                                         0, nullptr, nullptr, 0);
                        ctx->opacity = static_cast<uint8_t>(opacity);
                        ClrColor pixel{};
                        // Converts the paint to the form the image needs, so the drawings can pass
                        // the colour on without knowing the image type.
                        BmpPixelColorFor(&pixel, images[k], &paint);
                        results[k] = drawing.draw(ctx, images[k], &pixel);
                        BmpDestroyContext(ctx);
                    }
                    // A mask must not change the reported result, even where it hides part of the
                    // drawing.
                    EXPECT_EQ(results[1], results[0]) << what;
                    // An untouched image with the same background gives the expected value for
                    // pixels that must not change.
                    BmpImage *before = type == BMP_INDEXED ? BmpCreateIndexed(pal, 12, 8, 8, 1, 0, 0)
                                                           : BmpCreate(type, 12, 8, 0, 0);
                    BmpFillBytes(before, type == BMP_MONO ? 0 : 0x40);
                    int changed = 0;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 12; ++x) {
                            const bool covered = x < 5 && y < 3;
                            if (covered && type == BMP_INDEXED && drawing.kind == SMOOTHED_FOUNTAIN && fill > 0)
                                continue;
                            // With a region, covered pixels match the unmasked drawing and the
                            // rest the background. With a mask of 0 it is the reverse: (2, 1) must
                            // keep the background while (7, 1) is painted. In the remaining cases
                            // every pixel matches the unmasked drawing.
                            const BmpImage *expected = fill == -2 ? (covered ? plain : before)
                                                       : covered && fill == 0 ? before : plain;
                            ClrColor want{}, got{};
                            // Reading colours through the accessor makes one comparison work for
                            // all five image types, 1-bit pixels included. Four components are
                            // compared so that the black of CMYK counts too.
                            BmpGetPixelColor(&want, expected, x, y);
                            BmpGetPixelColor(&got, masked, x, y);
                            EXPECT_EQ(std::memcmp(got.comp, want.comp, 4), 0) << what << " at " << x << "," << y;
                            ClrColor old{};
                            BmpGetPixelColor(&old, before, x, y);
                            changed += std::memcmp(got.comp, old.comp, 4) != 0;
                        }
                    // Indexed images take no translucent paint; everything else shows.
                    const bool blank = opacity < 255 && (type == BMP_INDEXED || (type == BMP_MONO && drawing.kind));
                    // The region case is left out because some drawings lie wholly outside it: the
                    // run in row 5 cannot change anything when only rows 0 .. 2 are open.
                    if (!blank && fill != -2) {
                        EXPECT_GT(changed, 0) << what;
                    }
                    ++checked;
                    BmpDestroy(before);
                    // The order matters: detach the mask from the image, restore its buffer, then
                    // destroy it. The image is destroyed after that and no longer refers to it.
                    BmpSetMask(masked, nullptr);
                    mask->data = bytes;
                    BmpDestroyMask(mask);
                    BmpDestroy(masked);
                    BmpDestroy(plain);
                }
    // Five types, two opacities, four mask kinds and 17 drawings make 680 combinations. The count
    // fails if a loop is cut short or the table changes size.
    EXPECT_EQ(checked, 5 * 2 * 4 * 17);
    BmpDestroyPalette(pal);
}

}  // namespace bmpraster_test
