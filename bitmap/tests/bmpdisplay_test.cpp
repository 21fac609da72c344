// Display output under the platform's own GDI: images drawn into 24-bit DIB sections are
// read back with GetDIBits and written with their inputs to display.bin, where numpy
// checks every pixel against a nearest mapping (or the ordered 236-colour dither of a
// palette screen) and the background bands. The tiles sent are recorded through the
// output seam; the description, plan and raster operations are checked here.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bmpcontext.h"
#include "bmpdisplay.h"
#include "bmpdither.h"
#include "bmpimage.h"
#include "bmppal.h"
#include "msgboxes.h"

namespace {

struct Sent {
    int x, y, w, h, sw, sh;
    DWORD rop;
};
std::vector<Sent> gSent;

int WINAPI RecordTile(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void *bits,
                      const BITMAPINFO *info, UINT usage, DWORD rop)
{
    gSent.push_back({x, y, w, h, sw, sh, rop});
    return StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
}

/* A memory DC over a 24-bit DIB section filled with a marker colour. */
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h)
    {
        BITMAPINFO info = Info();
        dc_ = CreateCompatibleDC(nullptr);
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        HBRUSH marker = CreateSolidBrush(RGB(7, 77, 177));
        RECT all = {0, 0, w, h};
        FillRect(dc_, &all, marker);
        DeleteObject(marker);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    /* Rows bottom-up, 3 bytes a pixel, no padding. */
    std::vector<uint8_t> Read() const
    {
        GdiFlush();
        BITMAPINFO info = Info();
        const int stride = (3 * w_ + 3) / 4 * 4;
        std::vector<uint8_t> padded(static_cast<size_t>(stride) * h_), tight;
        GetDIBits(dc_, bitmap_, 0, h_, padded.data(), &info, DIB_RGB_COLORS);
        for (int y = 0; y < h_; ++y)
            tight.insert(tight.end(), padded.begin() + y * stride, padded.begin() + y * stride + 3 * w_);
        return tight;
    }
    /* Blue, green, red of a pixel, rows counted down from the top. */
    void Pixel(int x, int y, uint8_t out[3]) const
    {
        const std::vector<uint8_t> all = Read();
        std::memcpy(out, &all[(static_cast<size_t>(h_ - 1 - y) * w_ + x) * 3], 3);
    }
    int w_, h_;

private:
    BITMAPINFO Info() const
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w_, h_, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        return info;
    }
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

BmpImage *RandomRgb(int w, int h, std::mt19937 &random)
{
    BmpImage *image = BmpCreate(BMP_RGB, w, h, 0, 0);
    for (uint32_t i = 0; i < image->size; ++i)
        image->pixels[i] = static_cast<uint8_t>(random());
    return image;
}

void Put32(FILE *f, int32_t v) { std::fwrite(&v, 4, 1, f); }

/* One scene for the checker: what was drawn where, and what the canvas shows. */
void Dump(FILE *f, int kind, const BmpImage *image, const BmpRect &dc, const BmpRect *ir, const BmpDisplay *display,
          const Canvas &canvas)
{
    Put32(f, kind);
    Put32(f, image->width), Put32(f, image->height);
    for (int y = 0; y < image->height; ++y)
        std::fwrite(BmpPixelAddress(image, 0, y), 1, 3 * image->width, f);
    Put32(f, dc.left), Put32(f, dc.top), Put32(f, dc.right), Put32(f, dc.bottom);
    const BmpRect whole = {0, image->height - 1, image->width - 1, 0};
    const BmpRect *r = ir ? ir : &whole;
    Put32(f, r->left), Put32(f, r->top), Put32(f, r->right), Put32(f, r->bottom);
    std::fwrite(display->background, 1, 3, f);
    Put32(f, canvas.w_), Put32(f, canvas.h_);
    const std::vector<uint8_t> bits = canvas.Read();
    std::fwrite(bits.data(), 1, bits.size(), f);
}

class BmpDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        display_ = BmpCreateDisplay();
        ASSERT_NE(display_, nullptr);
        const ClrColor green = {CLR_RGB, 5, 0, {30, 200, 10, 0}}; // blue, green, red
        BmpSetDisplayBackground(display_, &green);
        gSent.clear();
    }
    void TearDown() override
    {
        BmpSetDisplayOutputProc(nullptr);
        EXPECT_EQ(BmpDestroyDisplay(display_), 1);
    }
    BmpDisplay *display_ = nullptr;
    testsupport::MessageBoxRecorder boxes_;
};

TEST_F(BmpDisplayTest, DescriptionAndDitherModes)
{
    EXPECT_GT(display_->depth, 8) << "the test screen is a true-colour one";
    EXPECT_EQ(BmpGetDisplayDither(display_), 1);
    EXPECT_EQ(BmpGetPaletteKind(display_->standardPalette), BMP_PAL_STD236);
    EXPECT_EQ(display_->background[1], 200);
    EXPECT_EQ(BmpSetDisplayDither(display_, 6), 1);
    EXPECT_EQ(BmpGetDisplayDither(display_), 1) << "6 on a true-colour screen is 1";
    EXPECT_EQ(BmpSetDisplayDither(display_, 2), 1);
    EXPECT_EQ(BmpGetDisplayDither(display_), 2);
    EXPECT_EQ(BmpSetDisplayDither(display_, 9), 0);
    EXPECT_EQ(BmpGetDisplayDither(display_), 0) << "an invalid mode leaves no state";
    EXPECT_EQ(BmpGetDisplayDither(nullptr), 0);
    EXPECT_EQ(BmpSetDisplayDither(display_, 3), 1);
    EXPECT_EQ(BmpSetDisplayScaleX(display_, 0), display_);
    EXPECT_EQ(display_->scaleSwitchX, 0);

    const struct {
        int op;
        uint32_t rop;
    } rops[] = {{1, SRCCOPY}, {2, SRCAND}, {3, SRCPAINT}, {4, SRCINVERT}, {0xB8074A, 0xB8074A}, {7, SRCCOPY}};
    BmpContext *ctx = BmpCreateContext();
    for (const auto &r : rops) {
        ctx->paintOp = r.op;
        EXPECT_EQ(BmpDisplayRop(display_, ctx), r.rop) << r.op;
    }
    BmpDestroyContext(ctx);

    BmpTilePlan plan;
    const BmpTileMapping same = {5, 7, 5, -7};
    EXPECT_EQ(BmpPlanDisplayTiles(&plan, &same, 0, 0), 1);
    EXPECT_EQ(plan.identity, 1);
    const BmpTileMapping threeTwo = {3, 1, 2, 1};
    BmpPlanDisplayTiles(&plan, &threeTwo, 1, 0);
    EXPECT_EQ(plan.dstW, 81);
    EXPECT_EQ(plan.srcW, 54);
    EXPECT_EQ(plan.dstH, 303);
    EXPECT_EQ(plan.srcH, 303);
    EXPECT_EQ(BmpTypeRowBytes(BMP_CMYK, 5), 20);
    EXPECT_EQ(BmpTypeRowBytes(BMP_RGB, 5), 16);
}

TEST_F(BmpDisplayTest, ScenesForPython)
{
    std::mt19937 random(2024);
    FILE *out = std::fopen("display.bin", "wb");
    ASSERT_NE(out, nullptr);
    BmpImage *image = RandomRgb(100, 50, random);
    {
        // 100 x 50 into 200 x 100: corners (left, top) -> (0, 49), far corner -> (99, 0).
        Canvas canvas(240, 130);
        const BmpRect dc = {20, 15, 219, 114};
        ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), image, &dc, nullptr), 1);
        uint8_t p[3];
        canvas.Pixel(20, 15, p);
        EXPECT_EQ(std::memcmp(p, BmpPixelAddress(image, 0, 49), 3), 0);
        canvas.Pixel(219, 114, p);
        EXPECT_EQ(std::memcmp(p, BmpPixelAddress(image, 99, 0), 3), 0);
        Dump(out, 0, image, dc, nullptr, display_, canvas);
    }
    {
        // An image rectangle reaching 10 pixels past every edge: background bands.
        Canvas canvas(250, 150);
        const BmpRect dc = {5, 5, 244, 144}, ir = {-10, 59, 109, -10};
        ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), image, &dc, &ir), 1);
        uint8_t p[3];
        canvas.Pixel(5, 5, p);
        EXPECT_EQ(p[1], 200) << "background in the top band";
        Dump(out, 0, image, dc, &ir, display_, canvas);
    }
    {
        // A window on the image, scaled by 3 / 2 across and 5 / 3 down (partial cells).
        Canvas canvas(200, 120);
        const BmpRect dc = {3, 4, 152, 103}, ir = {10, 44, 109, -15};
        BmpDrawToDC(display_, canvas.dc(), image, &dc, &ir);
        Dump(out, 0, image, dc, &ir, display_, canvas);
    }
    {
        // A 256-colour screen with ordered dithering into the 236-colour cube.
        display_->depth = 8;
        ASSERT_EQ(BmpSetDisplayDither(display_, 3), 1);
        BmpImage *small = RandomRgb(37, 23, random);
        Canvas canvas(60, 40);
        const BmpRect dc = {9, 6, 45, 28};
        ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), small, &dc, nullptr), 1);
        Dump(out, 1, small, dc, nullptr, display_, canvas);
        // Clustered dots are not a colour screen: plain thresholds into the cube.
        ASSERT_EQ(BmpSetDisplayDither(display_, 4), 1);
        Canvas other(60, 40);
        ASSERT_EQ(BmpDrawToDC(display_, other.dc(), small, &dc, nullptr), 1);
        Dump(out, 2, small, dc, nullptr, display_, other);
        // Error diffusion across the bands: every pixel is one of the 236 colours.
        ASSERT_EQ(BmpSetDisplayDither(display_, 2), 1);
        Canvas third(60, 40);
        ASSERT_EQ(BmpDrawToDC(display_, third.dc(), small, &dc, nullptr), 1);
        const std::vector<uint8_t> bits = third.Read();
        int outside = 0;
        for (int y = 6; y <= 28; ++y)
            for (int x = 9; x <= 45; ++x) {
                const uint8_t *p = &bits[(static_cast<size_t>(39 - y) * 60 + x) * 3];
                int found = 0;
                for (int i = 0; i < 236 && !found; ++i)
                    found = std::memcmp(p, display_->standardPalette->entries + 3 * i, 3) == 0;
                outside += !found;
            }
        EXPECT_EQ(outside, 0);
        BmpDestroy(small);
    }
    BmpDestroy(image);
    std::fclose(out);
}

TEST_F(BmpDisplayTest, OneToOneBands)
{
    std::mt19937 random(7);
    BmpSetDisplayOutputProc(RecordTile);
    for (int rows : {300, 305}) {
        gSent.clear();
        BmpImage *image = RandomRgb(40, rows, random);
        Canvas canvas(60, rows + 10);
        const BmpRect dc = {10, 5, 49, 5 + rows - 1};
        ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), image, &dc, nullptr), 1);
        ASSERT_EQ(gSent.size(), rows == 300 ? 30u : 31u) << rows;
        int y = 5;
        for (size_t i = 0; i < gSent.size(); ++i) {
            const int h = rows == 305 && i == 0 ? 5 : 10;
            EXPECT_EQ(gSent[i].x, 10) << i;
            EXPECT_EQ(gSent[i].y, y) << i;
            EXPECT_EQ(gSent[i].w, 40) << i;
            EXPECT_EQ(gSent[i].h, h) << i;
            EXPECT_EQ(gSent[i].sh, h) << i;
            EXPECT_EQ(gSent[i].rop, static_cast<DWORD>(SRCCOPY)) << i;
            y += h;
        }
        // Every pixel arrives where it belongs.
        const std::vector<uint8_t> bits = canvas.Read();
        int wrong = 0;
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < 40; ++x) {
                const int canvasRow = canvas.h_ - 1 - (5 + r); // bottom-up
                wrong += std::memcmp(&bits[(static_cast<size_t>(canvasRow) * 60 + 10 + x) * 3],
                                     BmpPixelAddress(image, x, rows - 1 - r), 3) != 0;
            }
        EXPECT_EQ(wrong, 0) << rows;
        BmpDestroy(image);
    }
}

TEST_F(BmpDisplayTest, GreyTintsAndCmykRows)
{
    // A grey image without palette under tint 4 shows level 0 as blue 255, green 255, red 0.
    BmpImage *grey = BmpCreate(BMP_GREY, 4, 2, 0, 0);
    BmpFillBytes(grey, 0);
    display_->channelTint = 4;
    Canvas canvas(8, 4);
    const BmpRect dc = {0, 0, 3, 1};
    ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), grey, &dc, nullptr), 1);
    uint8_t p[3];
    canvas.Pixel(1, 1, p);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    display_->channelTint = 0;
    // CMYK without colour settings: the plain formula (cyan 255 leaves green and blue).
    BmpImage *cmyk = BmpCreate(BMP_CMYK, 4, 2, 0, 0);
    for (uint32_t i = 0; i < cmyk->size; i += 4)
        cmyk->pixels[i] = 255, cmyk->pixels[i + 1] = 0, cmyk->pixels[i + 2] = 55, cmyk->pixels[i + 3] = 0;
    ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), cmyk, &dc, nullptr), 1);
    canvas.Pixel(2, 0, p);
    EXPECT_EQ(p[0], 200); // blue 255 - yellow 55
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    // One-bit images go out as they are (set bits white); 4-bit indexed ones are unpacked
    // and shown through their palette.
    BmpImage *mono = BmpCreate(BMP_MONO, 4, 2, 0, 0);
    BmpFillBytes(mono, 0xA0); // 1 0 1 0
    ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), mono, &dc, nullptr), 1);
    for (int x = 0; x < 4; ++x) {
        canvas.Pixel(x, 1, p);
        EXPECT_EQ(p[1], x % 2 == 0 ? 255 : 0) << x;
    }
    BmpImage *nibbles = BmpCreate(BMP_REQ_STD16, 4, 2, 0, 0);
    BmpFillBytes(nibbles, 0x9C); // bright red, bright blue
    ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), nibbles, &dc, nullptr), 1);
    canvas.Pixel(0, 0, p);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[0], 0);
    canvas.Pixel(1, 0, p);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[0], 255);
    BmpDestroy(nibbles);
    BmpDestroy(mono);
    EXPECT_EQ(BmpDrawToDC(display_, canvas.dc(), nullptr, &dc, nullptr), 0);
    EXPECT_EQ(BmpDrawToDC(display_, canvas.dc(), cmyk, nullptr, nullptr), 0);
    BmpDestroy(cmyk);
    BmpDestroy(grey);
}


// The point and rectangle mappings of a view agree with what the drawing shows: every
// device pixel of a 100 x 50 image drawn into 200 x 100 shows the image pixel that
// BmpMapFromDevice names, and the covered rectangle is the whole device rectangle.
TEST_F(BmpDisplayTest, ViewMappingsMatchTheDrawing)
{
    const int L = 3, T = 5;
    BmpImage *image = BmpCreate(BMP_RGB, 100, 50, 0, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t *p = BmpPixelAddress(image, x, y);
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 99;
        }
    Canvas canvas(210, 110);
    const BmpRect dc = {L, T, L + 199, T + 99};
    ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), image, &dc, nullptr), 1);

    BmpDisplayView view = {};
    const BmpTileMapping mapping = {200, 100, 100, -50};
    BmpPlanDisplayTiles(&view.plan, &mapping, 0, 0);
    view.deviceX = L, view.deviceY = T, view.imageX = 0, view.imageY = 49;
    view.limitLeft = L, view.limitTop = T, view.limitRight = L + 199, view.limitBottom = T + 99;

    int32_t x = 0, y = 0;
    BmpMapFromDevice(&x, &y, &view, L, T);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 49);
    BmpMapFromDevice(&x, &y, &view, L + 199, T + 99);
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 0);
    BmpMapToDevice(&x, &y, &view, 99, 0);
    EXPECT_EQ(x, L + 198);
    EXPECT_EQ(y, T + 98);

    const std::vector<uint8_t> bits = canvas.Read();
    for (int dy = T; dy <= T + 99; dy += 7)
        for (int dx = L; dx <= L + 199; dx += 3) {
            BmpMapFromDevice(&x, &y, &view, dx, dy);
            const uint8_t *p = &bits[(static_cast<size_t>(canvas.h_ - 1 - dy) * canvas.w_ + dx) * 3];
            ASSERT_EQ(p[0], x) << dx << "," << dy;
            ASSERT_EQ(p[1], y) << dx << "," << dy;
        }

    const struct {
        BmpRect image, device;
    } rects[] = {
        {{0, 49, 99, 0}, {L, T, L + 199, T + 99}},
        {{10, 10, 10, 10}, {L + 20, T + 78, L + 21, T + 79}},
        {{-5, 60, 200, -9}, {L, T, L + 199, T + 99}},  // limited by the view's area
    };
    for (const auto &c : rects) {
        BmpRect out;
        BmpMapRectToDevice(&out, &view, &c.image);
        EXPECT_TRUE(BmpRectEqual(&out, &c.device)) << out.left << " " << out.top << " " << out.right << " " << out.bottom;
    }
    int32_t w = 0, h = 0;
    BmpScaleExtent(&w, &h, &view.plan, 7, 3);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, -6) << "the vertical terms keep their signs";
    BmpRect a = {0, 10, 10, 0}, b = {5, 20, 30, 3}, out;
    BmpIntersectTileRect(&out, &a, &b);
    const BmpRect both = {5, 10, 10, 3};
    EXPECT_TRUE(BmpRectEqual(&out, &both));
    BmpDestroy(image);
}

// Jobs: one per drawing, for every kind of source, with the dither state and error row
// of the conversion its display needs (here a palette display diffusing errors).
TEST_F(BmpDisplayTest, JobsForEachKindOfSource)
{
    const int depth = display_->depth;
    display_->depth = 8;
    ASSERT_EQ(BmpSetDisplayDither(display_, 2), 1);
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *images[] = {BmpCreate(BMP_RGB, 4, 4, 0, 0), BmpCreate(BMP_CMYK, 4, 4, 0, 0),
                          BmpCreate(BMP_GREY, 4, 4, 0, 0), BmpCreate(BMP_MONO, 4, 4, 0, 0),
                          BmpCreateIndexed(palette, 4, 4, 4, 1, 0, 0)};
    EXPECT_EQ(BmpCreateDisplayJob(nullptr, 0, 64, 10, images[0]), nullptr);
    for (BmpImage *image : images) {
        ASSERT_NE(image, nullptr);
        BmpDisplayJob *job = BmpCreateDisplayJob(display_, 0, 64, 10, image);
        EXPECT_NE(job, nullptr) << image->type;
        BmpDestroyDisplayJob(job);
        BmpDestroy(image);
    }
    EXPECT_EQ(BmpCreateDisplayJob(display_, 0, 64, 10, nullptr), nullptr);
    BmpDestroyDisplayJob(nullptr);
    BmpDestroyPalette(palette);
    display_->depth = depth;
}

} // namespace
