// Image drawing onto 8-, 4- and 1-bit DIB sections with forced display descriptions. The
// pixels drawn are written out with the images for drawimage_check.py, which recomputes
// the palette indices from the dithering rules with numpy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "filters/drawimage.h"

namespace {

/* A display of the given depth and dither mode, its palette and dither state made here. */
struct ForcedDisplay {
    BmpDisplay d{};
    ForcedDisplay(int depth, int mode, int backgroundRgb = 0x102030) {
        d.depth = d.bitsPixel = depth;
        d.planes = 1;
        d.standardPalette = depth == 1   ? BmpCreatePalette(BMP_PAL_BLACK_WHITE, 2)
                            : depth == 4 ? BmpCreatePalette(BMP_PAL_STD16, 16)
                                         : BmpCreatePalette(BMP_PAL_STD236, 236);
        const int target = depth == 1 ? BMP_DITHER_MONO : depth <= 8 ? BMP_DITHER_PALETTE : BMP_DITHER_DIRECT;
        d.dither = BmpCreateDither(mode, d.standardPalette, target);
        d.background[0] = backgroundRgb & 255;
        d.background[1] = (backgroundRgb >> 8) & 255;
        d.background[2] = (backgroundRgb >> 16) & 255;
    }
    ~ForcedDisplay() {
        BmpDestroyDither(d.dither);
        BmpDestroyPalette(d.standardPalette);
    }
};

/* A DIB section whose colour table is the screen's standard palette (the 8-bit one filled
 * up with colours of its own, so every index reads back as itself). */
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t *bits = nullptr;
    int width, height, depth, stride;
    Surface(int w, int h, int bpp) : width(w), height(h), depth(bpp) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD c[256];
        } info = {};
        info.h.biSize = sizeof info.h;
        info.h.biWidth = w;
        info.h.biHeight = -h;
        info.h.biPlanes = 1;
        info.h.biBitCount = static_cast<WORD>(bpp);
        uint8_t triples[768] = {};
        if (bpp == 8) {
            BmpFillPalette236(triples);
            for (int i = 236; i < 256; ++i) triples[3 * i] = static_cast<uint8_t>(i), triples[3 * i + 1] = 7;
        } else if (bpp == 4) {
            BmpFillPalette16(triples);
        } else if (bpp == 1) {
            std::memset(triples + 3, 255, 3);
        }
        const int colours = bpp <= 8 ? 1 << bpp : 0;
        for (int i = 0; i < colours; ++i) info.c[i] = {triples[3 * i], triples[3 * i + 1], triples[3 * i + 2], 0};
        info.h.biClrUsed = colours;
        dc = CreateCompatibleDC(nullptr);
        void *p = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t *>(p);
        old = SelectObject(dc, bitmap);
        stride = (w * bpp + 31) / 32 * 4;
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    int At(int x, int y) const {
        GdiFlush();
        const uint8_t *row = bits + y * stride;
        switch (depth) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
        case 8: return row[x];
        default: return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
        }
    }
};

/* Device (x, y) shows image pixel (x - ox, height - 1 - (y - oy)): one to one, rows
 * turned over as images keep them bottom up. */
BmpContext *OneToOne(int ox, int oy, int imageHeight) {
    BmpContext *ctx = BmpCreateContext();
    BmpSetScale(ctx, 1, -1, 1, 1);
    BmpPoint source{ox, oy}, origin{0, imageHeight - 1};
    BmpSetSourceOrigin(nullptr, ctx, &source);
    BmpSetImageOrigin(nullptr, ctx, &origin);
    return ctx;
}

void RandomPixels(BmpImage *image, uint32_t streamNo) {
    std::mt19937 random(streamNo);
    for (uint32_t i = 0; i < image->size; ++i) image->pixels[i] = static_cast<uint8_t>(random());
    // Some grey pixels in colour images: they take the grey ramp.
    if (image->type == BMP_RGB)
        for (int32_t y = 0; y < image->height; ++y)
            for (int32_t x = 0; x < image->width; x += 3) {
                uint8_t *p = image->pixels + y * image->stride + 3 * x;
                p[1] = p[2] = p[0];
            }
}

void Put32(FILE *f, int32_t v) { std::fwrite(&v, 4, 1, f); }

/* Case record for the checker: depth, mode, type, width, height, device origin, the
 * image's pixels top row first (3 bytes or 1 byte a pixel), the indices read back. */
void WriteCase(FILE *f, int depth, int mode, const BmpImage *image, int ox, int oy, const Surface &s) {
    const int bytes = image->type == BMP_RGB ? 3 : 1;
    for (int32_t v : {depth, mode, static_cast<int32_t>(image->type), image->width, image->height, ox, oy}) Put32(f, v);
    for (int32_t r = image->height - 1; r >= 0; --r) std::fwrite(image->pixels + r * image->stride, 1, bytes * image->width, f);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint8_t v = static_cast<uint8_t>(s.At(ox + x, oy + y));
            std::fwrite(&v, 1, 1, f);
        }
}

TEST(DrawImageRect, DriverChoice) {
    struct Row {
        int depth, mode;
        uint32_t type;
        DrawImageDriver driver;
    } rows[] = {
        {1, 3, BMP_RGB, DRAWIMAGE_1BIT},     {1, 2, BMP_CMYK, DRAWIMAGE_1BIT},      {1, 3, BMP_MONO, DRAWIMAGE_MONO},
        {1, 1, BMP_RGB, DRAWIMAGE_GENERIC},  {4, 3, BMP_GREY, DRAWIMAGE_4BIT},      {4, 2, BMP_INDEXED, DRAWIMAGE_4BIT},
        {8, 6, BMP_RGB, DRAWIMAGE_4BIT},     {8, 6, BMP_INDEXED, DRAWIMAGE_GENERIC}, {8, 3, BMP_CMYK, DRAWIMAGE_8BIT},
        {8, 2, BMP_GREY, DRAWIMAGE_8BIT},    {8, 3, BMP_MONO, DRAWIMAGE_MONO},      {8, 3, BMP_INDEXED, DRAWIMAGE_GENERIC},
        {24, 3, BMP_RGB, DRAWIMAGE_GENERIC}, {24, 2, BMP_MONO, DRAWIMAGE_GENERIC},  {8, 1, BMP_GREY, DRAWIMAGE_GENERIC},
    };
    for (const Row &r : rows)
        EXPECT_EQ(DrawImageChooseDriver(r.depth, r.mode, r.type), r.driver) << r.depth << " " << r.mode << " " << r.type;
}

TEST(DrawImageRect, OrderedIndicesForTheChecker) {
    FILE *f = std::fopen("drawimage.bin", "wb");
    ASSERT_NE(f, nullptr);
    struct Case {
        int depth, mode;
        uint32_t type;
    } cases[] = {{8, 3, BMP_RGB}, {8, 3, BMP_GREY}, {4, 3, BMP_RGB}, {4, 3, BMP_GREY}, {8, 6, BMP_RGB},
                 {1, 3, BMP_RGB}, {1, 3, BMP_GREY}};
    uint32_t stream = 11;
    for (const Case &c : cases) {
        ForcedDisplay display(c.depth, c.mode);
        ASSERT_NE(display.d.dither, nullptr);
        BmpImage *image = BmpCreate(c.type, 37, 29, 0, 0);
        RandomPixels(image, stream++);
        // An origin off the 8-pixel grid shows the thresholds follow device positions.
        const int ox = 5, oy = 3;
        Surface s(48, 40, c.depth == 8 && c.mode == 6 ? 4 : c.depth);
        BmpContext *ctx = OneToOne(ox, oy, image->height);
        EXPECT_EQ(DrawImageRect(&display.d, ctx, s.dc, ox, oy, image->width, image->height, image), 1);
        WriteCase(f, c.depth == 8 && c.mode == 6 ? 4 : c.depth, c.mode, image, ox, oy, s);
        BmpDestroyContext(ctx);
        BmpDestroy(image);
    }
    std::fclose(f);
}

TEST(DrawImageRect, EdgeCasesOfTheRules) {
    ForcedDisplay display(8, 3);
    BmpImage *image = BmpCreate(BMP_RGB, 16, 8, 0, 0);
    Surface s(16, 8, 8);
    BmpContext *ctx = OneToOne(0, 0, 8);
    // Grey 135 takes 226 or 227 by position (5 of 13 steps up: Bayer values below 25);
    // 130 lies on a step and is 226 everywhere; 0 and 255 are fixed.
    for (int level : {135, 130, 0, 255}) {
        std::memset(image->pixels, level, image->size);
        ASSERT_EQ(DrawImageRect(&display.d, ctx, s.dc, 0, 0, 16, 8, image), 1);
        int seen[256] = {};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) ++seen[s.At(x, y)];
        if (level == 135) {
            EXPECT_EQ(seen[227], 2 * 25);
            EXPECT_EQ(seen[226] + seen[227], 128);
        } else if (level == 130) {
            EXPECT_EQ(seen[226], 128);
        } else {
            EXPECT_EQ(seen[level == 0 ? 0 : 215], 128);
        }
    }
    // On a 4-bit screen pure red sets red and intensity everywhere.
    ForcedDisplay four(4, 3);
    Surface s4(16, 8, 4);
    for (int32_t i = 0; i < 16 * 8; ++i) {
        uint8_t *p = image->pixels + (i / 16) * image->stride + 3 * (i % 16);
        p[0] = p[1] = 0, p[2] = 255;
    }
    ASSERT_EQ(DrawImageRect(&four.d, ctx, s4.dc, 0, 0, 16, 8, image), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(s4.At(x, y), 9) << x << "," << y;
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

TEST(DrawImageRect, ErrorDiffusionKeepsExactPaletteColours) {
    // A palette colour has no error to pass on: every pixel takes its own entry.
    ForcedDisplay display(8, 2);
    BmpImage *image = BmpCreate(BMP_RGB, 20, 12, 0, 0);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            uint8_t *p = image->pixels + y * image->stride + 3 * x;
            p[0] = 153, p[1] = 102, p[2] = 51;  // blue, green, red levels 3, 2, 1
        }
    Surface s(20, 12, 8);
    BmpContext *ctx = OneToOne(0, 0, 12);
    ASSERT_EQ(DrawImageRect(&display.d, ctx, s.dc, 0, 0, 20, 12, image), 1);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(s.At(x, y), 36 * 1 + 6 * 2 + 3);
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

TEST(DrawImageRect, MarginsAndOutsideTarget) {
    ForcedDisplay display(24, 1, 0x336699);
    BmpImage *image = BmpCreate(BMP_RGB, 4, 4, 0, 0);
    std::memset(image->pixels, 0, image->size);
    Surface s(12, 12, 24);
    BmpContext *ctx = OneToOne(4, 4, 4);
    // The target reaches two pixels past the image all round.
    ASSERT_EQ(DrawImageRect(&display.d, ctx, s.dc, 2, 2, 8, 8, image), 1);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool target = x >= 2 && x < 10 && y >= 2 && y < 10, inside = x >= 4 && x < 8 && y >= 4 && y < 8;
            const int expect = !target ? 0 : inside ? 0 : 0x336699;
            ASSERT_EQ(s.At(x, y), expect) << x << "," << y;
        }
    // Wholly outside: only the background, and success.
    BmpContext *away = OneToOne(100, 100, 4);
    ASSERT_EQ(DrawImageRect(&display.d, away, s.dc, 0, 0, 3, 3, image), 1);
    EXPECT_EQ(s.At(1, 1), 0x336699);
    BmpDestroyContext(away);
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

int g_bands = 0, g_maxBytes = 0;
int WINAPI CountingBlit(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void *bits,
                        const BITMAPINFO *info, UINT usage, DWORD rop) {
    ++g_bands;
    const int bytes = (info->bmiHeader.biWidth * info->bmiHeader.biBitCount + 31) / 32 * 4 * h;
    if (bytes > g_maxBytes) g_maxBytes = bytes;
    return StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
}

TEST(DrawImageRect, BandsOfRowsWiderThanTheLimit) {
    EXPECT_EQ(DrawImageBandRows(3 * 25000), 1);
    EXPECT_EQ(DrawImageBandRows(100), 655);
    // Rows of 75,000 bytes: one row a band, drawn to the end.
    ForcedDisplay display(24, 1);
    BmpImage *image = BmpCreate(BMP_RGB, 25000, 3, 0, 0);
    std::memset(image->pixels, 200, image->size);
    Surface s(25000, 3, 24);
    BmpContext *ctx = OneToOne(0, 0, 3);
    DrawImageSetBlitProc(CountingBlit);
    g_bands = 0;
    EXPECT_EQ(DrawImageRect(&display.d, ctx, s.dc, 0, 0, 25000, 3, image), 1);
    DrawImageSetBlitProc(nullptr);
    EXPECT_EQ(g_bands, 3);
    EXPECT_EQ(s.At(24999, 2), 0xC8C8C8);
    // Narrow rows share bands within the limit.
    BmpImage *tall = BmpCreate(BMP_GREY, 300, 700, 0, 0);
    std::memset(tall->pixels, 9, tall->size);
    Surface s2(300, 700, 24);
    BmpContext *ctx2 = OneToOne(0, 0, 700);
    DrawImageSetBlitProc(CountingBlit);
    g_bands = g_maxBytes = 0;
    EXPECT_EQ(DrawImageRect(&display.d, ctx2, s2.dc, 0, 0, 300, 700, tall), 1);
    DrawImageSetBlitProc(nullptr);
    EXPECT_LE(g_maxBytes, DRAWIMAGE_BAND_BYTES);
    EXPECT_EQ(g_bands, (700 + 217) / 218);
    EXPECT_EQ(s2.At(150, 699), 0x090909);
    BmpDestroyContext(ctx2);
    BmpDestroy(tall);
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

int StopAtOnce(uint32_t, uint32_t, uintptr_t) { return 0; }

TEST(DrawImageRect, ProgressStopsAndPaintOperation) {
    ForcedDisplay display(24, 1);
    BmpImage *image = BmpCreate(BMP_RGB, 4, 4, 0, 0);
    std::memset(image->pixels, 0xFF, image->size);
    Surface s(4, 4, 24);
    PatBlt(s.dc, 0, 0, 4, 4, WHITENESS);
    BmpContext *ctx = OneToOne(0, 0, 4);
    // Paint operation 4 inverts: white on white gives black.
    BmpSetPaintOp(ctx, 4);
    ASSERT_EQ(DrawImageRect(&display.d, ctx, s.dc, 0, 0, 4, 4, image), 1);
    EXPECT_EQ(s.At(2, 2), 0);
    BmpSetPaintOp(ctx, 1);
    ctx->progress = StopAtOnce;
    EXPECT_EQ(DrawImageRect(&display.d, ctx, s.dc, 0, 0, 4, 4, image), 0);
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

}  // namespace
