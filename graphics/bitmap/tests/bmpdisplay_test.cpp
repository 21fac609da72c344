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

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpdisplay.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "testsupport/msgboxes.h"

namespace bmpdisplay_test {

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
        // One to one, a window that starts inside the image and ends short of its right
        // edge: its bands are copied, where a whole-width band goes from the image's rows.
        Canvas canvas(100, 60);
        const BmpRect dc = {5, 6, 84, 45}, ir = {7, 44, 86, 5};
        ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), image, &dc, &ir), 1);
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
    BmpTilePlan tiles = {};
    tiles.dstW = tiles.srcW = 64, tiles.dstH = tiles.srcH = 10, tiles.identity = 1;
    tiles.ratio[0] = tiles.ratio[1] = tiles.ratio[2] = tiles.ratio[3] = 1;
    EXPECT_EQ(BmpCreateDisplayJob(nullptr, 0, &tiles, images[0]), nullptr);
    for (BmpImage *image : images) {
        ASSERT_NE(image, nullptr);
        BmpDisplayJob *job = BmpCreateDisplayJob(display_, 0, &tiles, image);
        EXPECT_NE(job, nullptr) << image->type;
        BmpDestroyDisplayJob(job);
        BmpDestroy(image);
    }
    EXPECT_EQ(BmpCreateDisplayJob(display_, 0, &tiles, nullptr), nullptr);
    BmpDestroyDisplayJob(nullptr);
    BmpDestroyPalette(palette);
    display_->depth = depth;
}


// What a job holds for each kind of display and source: the four tiles (which of them are
// headers over the source tile's pixels), the conversion with its error row, and the
// information block describing the output tile.
TEST_F(BmpDisplayTest, JobTilesAndInformationBlock)
{
    enum Src { RGB, CMYK, GREY, MONO, IDX4, IDX1 };
    enum Proc { SEPARATE, HEADER }; // output tile: its own pixels, or the source tile's
    const struct {
        int depth, mode, scaleX, scaleY, src;
        int dw, dh, sw, sh;
        bool nibble;
        int srcW, srcH;
        uint32_t convType; // 0: no converted tile
        int outW, outH;
        uint32_t outType;
        int out;
        bool convert, diffuses;
        int bits, entries;
    } cases[] = {
        // Direct colour: enlarging across -> whole tile, reducing -> rows or plain.
        {32, 1, 1, 1, RGB, 30, 20, 20, 20, false, 20, 20, BMP_RGB, 30, 20, BMP_RGB, SEPARATE, false, false, 24, 0},
        {32, 1, 1, 1, RGB, 20, 10, 30, 20, false, 20, 10, BMP_RGB, 20, 10, BMP_RGB, HEADER, false, false, 24, 0},
        {32, 1, 1, 0, RGB, 20, 10, 30, 20, false, 30, 20, BMP_RGB, 30, 20, BMP_RGB, HEADER, false, false, 24, 0},
        {32, 1, 0, 1, CMYK, 30, 20, 20, 20, false, 20, 20, BMP_RGB, 20, 20, BMP_RGB, HEADER, false, false, 24, 0},
        {32, 1, 1, 1, IDX4, 20, 20, 20, 20, true, 20, 20, BMP_INDEXED, 20, 20, BMP_INDEXED, HEADER, false, false, 8, 256},
        {16, 2, 1, 1, RGB, 20, 20, 20, 20, false, 20, 20, BMP_RGB, 20, 20, BMP_RGB, SEPARATE, true, true, 24, 0},
        {16, 3, 1, 1, GREY, 20, 20, 20, 20, false, 20, 20, BMP_GREY, 20, 20, BMP_GREY, SEPARATE, true, false, 8, 256},
        // Palette screens: scaled to the device size, reduced into the screen's form.
        {8, 3, 1, 1, CMYK, 20, 20, 10, 10, false, 20, 20, BMP_RGB, 20, 20, BMP_INDEXED, SEPARATE, true, false, 8, 256},
        {8, 2, 1, 1, IDX4, 20, 20, 10, 10, true, 20, 20, BMP_INDEXED, 20, 20, BMP_INDEXED, SEPARATE, true, true, 8, 256},
        {8, 6, 1, 1, RGB, 20, 20, 10, 10, false, 20, 20, BMP_RGB, 20, 20, BMP_INDEXED, SEPARATE, true, false, 8, 256},
        {4, 3, 1, 1, RGB, 20, 20, 10, 10, false, 20, 20, BMP_RGB, 20, 20, BMP_INDEXED, SEPARATE, true, false, 4, 16},
        {1, 2, 1, 1, GREY, 20, 20, 10, 10, false, 20, 20, BMP_GREY, 20, 20, BMP_MONO, SEPARATE, true, true, 1, 2},
        {1, 4, 1, 1, RGB, 20, 20, 10, 10, false, 20, 20, BMP_RGB, 20, 20, BMP_RGB, HEADER, false, false, 24, 0},
        // One-bit images go out as they are at the device size.
        {32, 1, 1, 1, MONO, 20, 20, 10, 10, false, 20, 20, 0, 20, 20, BMP_MONO, HEADER, false, false, 1, 2},
        {8, 2, 1, 1, IDX1, 20, 20, 10, 10, false, 20, 20, 0, 20, 20, BMP_INDEXED, HEADER, false, false, 1, 2},
    };
    BmpPalette *std16 = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpPalette *two = BmpCreatePalette(BMP_PAL_COLOUR, 2);
    BmpSetPaletteEntry(two, 0, 10, 20, 30);
    BmpSetPaletteEntry(two, 1, 200, 210, 220);
    BmpPalette *screen = display_->standardPalette;
    const int depth = display_->depth;
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n) {
        const auto &c = cases[n];
        SCOPED_TRACE(n);
        display_->depth = c.depth;
        display_->standardPalette = c.depth == 4 ? std16 : screen;
        display_->scaleSwitchX = c.scaleX, display_->scaleSwitchY = c.scaleY;
        ASSERT_EQ(BmpSetDisplayDither(display_, c.mode), 1);
        BmpImage *image = c.src == RGB    ? BmpCreate(BMP_RGB, 8, 8, 0, 0)
                          : c.src == CMYK ? BmpCreate(BMP_CMYK, 8, 8, 0, 0)
                          : c.src == GREY ? BmpCreate(BMP_GREY, 8, 8, 0, 0)
                          : c.src == MONO ? BmpCreate(BMP_MONO, 8, 8, 0, 0)
                          : c.src == IDX4 ? BmpCreateIndexed(std16, 8, 8, 4, 1, 0, 0)
                                          : BmpCreateIndexed(two, 8, 8, 1, 1, 0, 0);
        ASSERT_NE(image, nullptr);
        BmpTilePlan tiles = {c.dw, c.dh, c.sw, c.sh, {c.dw, c.sw, c.dh, -c.sh}, 0};
        BmpDisplayJob *job = BmpCreateDisplayJob(display_, 0, &tiles, image);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->flag, 1);
        EXPECT_EQ(job->display, display_);
        EXPECT_EQ(job->sourcePalette, image->palette);
        EXPECT_EQ(job->nibbleTile != nullptr, c.nibble);
        if (c.nibble) {
            EXPECT_EQ(job->nibbleTile->bitsPerPixel, 4);
            EXPECT_EQ(job->nibbleTile->width, c.sw);
            EXPECT_EQ(job->nibbleTile->height, c.sh);
        }
        const BmpImage *src = job->sourceTile;
        ASSERT_NE(src, nullptr);
        EXPECT_EQ(src->type, image->type);
        EXPECT_EQ(src->width, c.srcW);
        EXPECT_EQ(src->height, c.srcH);
        if (image->type == BMP_INDEXED) {
            EXPECT_EQ(src->palette, image->palette);
            EXPECT_EQ(src->bitsPerPixel, image->bitsPerPixel == 1 ? 1 : 8);
        }
        if (c.convType != 0) {
            ASSERT_NE(job->convertedTile, nullptr);
            EXPECT_EQ(job->convertedTile->type, c.convType);
            EXPECT_EQ(job->convertedTile->pixels, src->pixels) << "a header over the source tile";
        }
        const BmpImage *out = job->outputTile;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->type, c.outType);
        EXPECT_EQ(out->width, c.outW);
        EXPECT_EQ(out->height, c.outH);
        EXPECT_EQ(out->pixels == src->pixels, c.out == HEADER);
        EXPECT_EQ(job->convert != nullptr, c.convert);
        EXPECT_EQ(job->diffuses, c.diffuses ? 1 : 0);
        EXPECT_EQ(job->errors != nullptr, c.convert) << "an error row with every conversion";
        if (c.convert) {
            EXPECT_EQ(job->errorBytes, static_cast<uint32_t>((c.outW * 3 + 12) * 2));
        }
        EXPECT_NE(job->tileProc, nullptr);

        ASSERT_NE(job->info, nullptr);
        const BITMAPINFOHEADER &h = job->info->bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.outW);
        EXPECT_EQ(h.biHeight, c.outH);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(h.biSizeImage, out->size);
        EXPECT_EQ(h.biXPelsPerMeter, 0);
        EXPECT_EQ(h.biClrUsed, static_cast<DWORD>(c.entries));
        EXPECT_EQ(h.biClrImportant, static_cast<DWORD>(c.entries));
        // The block's table is the one BmpFillTileColorTable gives for the output tile.
        RGBQUAD table[256];
        ASSERT_EQ(BmpFillTileColorTable(display_, out, table), c.entries);
        EXPECT_EQ(std::memcmp(job->info->bmiColors, table, 4 * c.entries), 0);
        BmpDestroyDisplayJob(job);
        BmpDestroy(image);
    }
    // A type no display takes, and a tile plan without pixels.
    BmpImage *odd = BmpCreate(BMP_RGB, 4, 4, 0, 0);
    odd->type = 2;
    BmpTilePlan tiles = {8, 8, 8, 8, {1, 1, 1, 1}, 1};
    EXPECT_EQ(BmpCreateDisplayJob(display_, 0, &tiles, odd), nullptr);
    odd->type = BMP_RGB;
    tiles.dstW = 0;
    EXPECT_EQ(BmpCreateDisplayJob(display_, 0, &tiles, odd), nullptr);
    BmpDestroy(odd);
    display_->standardPalette = screen;
    display_->depth = depth;
    display_->scaleSwitchX = display_->scaleSwitchY = 1;
    BmpDestroyPalette(two);
    BmpDestroyPalette(std16);
}

// Colour tables by output tile, written out from the rules rather than from the engine's
// standard palettes.
TEST_F(BmpDisplayTest, TileColourTables)
{
    auto same = [](const RGBQUAD &q, int b, int g, int r) {
        return q.rgbBlue == b && q.rgbGreen == g && q.rgbRed == r && q.rgbReserved == 0;
    };
    RGBQUAD table[256];
    BmpImage *mono = BmpCreate(BMP_MONO, 4, 4, 0, 0);
    ASSERT_EQ(BmpFillTileColorTable(display_, mono, table), 2);
    EXPECT_TRUE(same(table[0], 0, 0, 0));
    EXPECT_TRUE(same(table[1], 255, 255, 255));

    BmpPalette *two = BmpCreatePalette(BMP_PAL_COLOUR, 2);
    BmpSetPaletteEntry(two, 0, 10, 20, 30); // red, green, blue
    BmpSetPaletteEntry(two, 1, 200, 210, 220);
    BmpImage *idx1 = BmpCreateIndexed(two, 4, 4, 1, 1, 0, 0);
    ASSERT_EQ(BmpFillTileColorTable(display_, idx1, table), 2);
    EXPECT_TRUE(same(table[0], 30, 20, 10));
    EXPECT_TRUE(same(table[1], 220, 210, 200));

    // The standard 16 colours: index 4b + 2g + r at 128 (0-7) or 255 (9-15), 8 light grey.
    auto check16 = [&](int count) {
        for (int i = 0; i < 16; ++i) {
            const int level = i < 8 ? 128 : 255, bits = i & 7;
            const int b = bits & 4 ? level : 0, g = bits & 2 ? level : 0, r = bits & 1 ? level : 0;
            const bool ok = i == 8 ? same(table[i], 192, 192, 192) : same(table[i], b, g, r);
            EXPECT_TRUE(ok) << i;
        }
        for (int i = 16; i < count; ++i) EXPECT_TRUE(same(table[i], 0, 0, 0)) << i;
    };
    BmpPalette *std236 = display_->standardPalette;
    BmpImage *idx4 = BmpCreateIndexed(std236, 4, 4, 4, 1, 0, 0);
    BmpImage *idx8 = BmpCreateIndexed(two, 4, 4, 8, 1, 0, 0);
    if (idx4 == nullptr) { // a 236-colour palette does not fit 4 bits: any 16-entry one does
        BmpPalette *sixteen = BmpCreatePalette(BMP_PAL_COLOUR, 16);
        idx4 = BmpCreateIndexed(sixteen, 4, 4, 4, 1, 0, 0);
        idx4->flags &= ~BMP_PALETTE_NOT_OWNED;
    }
    ASSERT_NE(idx4, nullptr);
    ASSERT_EQ(BmpFillTileColorTable(display_, idx4, table), 16);
    check16(16);

    // 8-bit tiles: the tile's palette on a true-colour screen; on a 256-colour one the
    // 236 colours unless the mode is 1, and the 16 colours in mode 6.
    ASSERT_EQ(BmpFillTileColorTable(display_, idx8, table), 256);
    EXPECT_TRUE(same(table[1], 220, 210, 200));
    EXPECT_TRUE(same(table[2], 0, 0, 0));
    const int depth = display_->depth;
    display_->depth = 8;
    ASSERT_EQ(BmpSetDisplayDither(display_, 3), 1);
    ASSERT_EQ(BmpFillTileColorTable(display_, idx8, table), 256);
    for (int i = 0; i < 236; ++i) {
        const int r = i / 36, g = i / 6 % 6, b = i % 6;
        const int grey = 255 * (i - 216) / 19;
        const bool ok = i < 216 ? same(table[i], 51 * b, 51 * g, 51 * r) : same(table[i], grey, grey, grey);
        ASSERT_TRUE(ok) << i;
    }
    BmpImage *greyWithPalette = BmpCreate(BMP_GREY, 4, 4, 0, 0);
    greyWithPalette->palette = two;
    greyWithPalette->flags |= BMP_PALETTE_NOT_OWNED;
    ASSERT_EQ(BmpFillTileColorTable(display_, greyWithPalette, table), 256);
    EXPECT_TRUE(same(table[1], 51, 0, 0)) << "the screen's palette";
    ASSERT_EQ(BmpSetDisplayDither(display_, 1), 1);
    ASSERT_EQ(BmpFillTileColorTable(display_, greyWithPalette, table), 256);
    EXPECT_TRUE(same(table[1], 220, 210, 200)) << "mode 1: its own";
    ASSERT_EQ(BmpSetDisplayDither(display_, 6), 1);
    ASSERT_EQ(BmpFillTileColorTable(display_, idx8, table), 256);
    check16(256);
    display_->depth = depth;
    ASSERT_EQ(BmpSetDisplayDither(display_, 1), 1);

    // Grey without palette by channel tint, at levels 0, 100 and 255.
    BmpImage *grey = BmpCreate(BMP_GREY, 4, 4, 0, 0);
    for (int tint = 0; tint <= 7; ++tint) {
        display_->channelTint = tint;
        ASSERT_EQ(BmpFillTileColorTable(display_, grey, table), 256);
        for (int v : {0, 100, 255}) {
            const int want[8][3] = {{v, v, v},     {v, 0, 0},   {0, v, 0},     {0, 0, v},
                                    {255, 255, v}, {255, v, 255}, {v, 255, 255}, {v, v, v}};
            EXPECT_TRUE(same(table[v], want[tint][0], want[tint][1], want[tint][2])) << tint << " " << v;
        }
    }
    display_->channelTint = 4;
    BmpFillTileColorTable(display_, grey, table);
    EXPECT_TRUE(same(table[0], 255, 255, 0)) << "tint 4, entry 0";
    display_->channelTint = 0;

    BmpImage *rgb = BmpCreate(BMP_RGB, 4, 4, 0, 0);
    EXPECT_EQ(BmpFillTileColorTable(display_, rgb, table), 0);
    EXPECT_EQ(BmpFillTileColorTable(nullptr, rgb, table), 0);
    for (BmpImage *image : {mono, idx1, idx4, idx8, greyWithPalette, grey, rgb}) BmpDestroy(image);
    BmpDestroyPalette(two);
}

/* Another image as RGB rows, for the checker: CMYK by the plain formula, indexed through
 * its palette. */
BmpImage *AsRgb(const BmpImage *image)
{
    BmpImage *rgb = BmpCreate(BMP_RGB, image->width, image->height, 0, 0);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint8_t *p = BmpPixelAddress(image, 0, y);
            uint8_t *q = BmpPixelAddress(rgb, x, y);
            if (image->type == BMP_CMYK) {
                const uint8_t *s = p + 4 * x;
                for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(s[2 - k] + s[3] < 255 ? 255 - s[2 - k] - s[3] : 0);
            } else {
                const int index = (p[x / 2] >> (x % 2 ? 0 : 4)) & 15;
                std::memcpy(q, image->palette->entries + 3 * index, 3);
            }
        }
    return rgb;
}

// Every way a tile is made on a true-colour screen, pixel for pixel against numpy's nearest
// mapping: enlarged whole tiles, reduced rows, partial cells where the image rectangle
// starts outside the image between cells, CMYK and 4-bit sources; every tile the engine
// scales goes to StretchDIBits one to one.
TEST_F(BmpDisplayTest, TileProceduresForPython)
{
    std::mt19937 random(99);
    FILE *out = std::fopen("display_tiles.bin", "wb");
    ASSERT_NE(out, nullptr);
    BmpImage *rgb = RandomRgb(100, 50, random);
    BmpImage *cmyk = BmpCreate(BMP_CMYK, 60, 40, 0, 0);
    for (uint32_t i = 0; i < cmyk->size; ++i) cmyk->pixels[i] = static_cast<uint8_t>(random() % 160);
    BmpImage *nibbles = BmpCreate(BMP_REQ_STD16, 61, 37, 0, 0);
    for (uint32_t i = 0; i < nibbles->size; ++i) nibbles->pixels[i] = static_cast<uint8_t>(random());
    BmpSetDisplayOutputProc(RecordTile);
    const struct {
        const BmpImage *image;
        int scaleX, scaleY;
        BmpRect dc, ir; // ir.left > ir.right: the whole image
    } scenes[] = {
        {rgb, 1, 1, {4, 3, 153, 77}, {-3, 49, 96, 0}},        // 3/2 across: whole tiles
        {rgb, 0, 1, {2, 2, 71, 41}, {0, 49, 99, 0}},          // 7/10 by 4/5: rows scaled here
        {rgb, 1, 1, {1, 1, 139, 90}, {-7, 55, 92, -4}},       // 139/100 by 90/60, partial everywhere
        {rgb, 1, 1, {0, 0, 99, 49}, {1, 0, 0, 1}},            // one to one
        {cmyk, 1, 1, {5, 5, 94, 84}, {1, 0, 0, 1}},           // 3/2 by 2
        {cmyk, 0, 1, {0, 0, 44, 29}, {1, 0, 0, 1}},           // 3/4 by 3/4
        {nibbles, 1, 1, {3, 2, 124, 75}, {1, 0, 0, 1}},       // 2 by 2
        {nibbles, 1, 1, {0, 0, 40, 24}, {-2, 35, 58, 2}},     // 41/61 by 23/34
    };
    for (const auto &s : scenes) {
        SCOPED_TRACE(&s - scenes);
        display_->scaleSwitchX = s.scaleX, display_->scaleSwitchY = s.scaleY;
        gSent.clear();
        Canvas canvas(s.dc.right + 8, s.dc.bottom + 6);
        const BmpRect *ir = s.ir.left <= s.ir.right ? &s.ir : nullptr;
        ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), s.image, &s.dc, ir), 1);
        EXPECT_FALSE(gSent.empty());
        for (const Sent &t : gSent) {
            EXPECT_EQ(t.w, t.sw) << "engine-scaled tiles go out one to one";
            EXPECT_EQ(t.h, t.sh);
        }
        BmpImage *shown = s.image->type == BMP_RGB ? nullptr : AsRgb(s.image);
        Dump(out, 0, shown ? shown : s.image, s.dc, ir, display_, canvas);
        BmpDestroy(shown);
    }
    display_->scaleSwitchX = display_->scaleSwitchY = 1;

    // The 16-colour decomposition on a 256-colour screen in mode 6 (8-bit tiles through the
    // 16-colour table) and on a 16-colour screen (4-bit tiles), scaled and one to one.
    const int depth = display_->depth;
    BmpPalette *screen = display_->standardPalette;
    BmpPalette *std16 = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *small = RandomRgb(37, 23, random);
    const struct {
        int depth, mode;
        BmpRect dc;
    } screens[] = {{8, 6, {3, 2, 58, 36}}, {8, 6, {0, 0, 36, 22}}, {4, 3, {5, 1, 78, 46}}, {4, 2, {0, 0, 36, 22}}};
    for (const auto &s : screens) {
        SCOPED_TRACE(s.depth * 10 + s.mode);
        display_->depth = s.depth;
        display_->standardPalette = s.depth == 4 ? std16 : screen;
        ASSERT_EQ(BmpSetDisplayDither(display_, s.mode), 1);
        Canvas canvas(s.dc.right + 4, s.dc.bottom + 4);
        ASSERT_EQ(BmpDrawToDC(display_, canvas.dc(), small, &s.dc, nullptr), 1);
        if (s.mode != 2) {
            Dump(out, 3, small, s.dc, nullptr, display_, canvas);
            continue;
        }
        // Error diffusion: every pixel is one of the 16 colours.
        const std::vector<uint8_t> bits = canvas.Read();
        int outside = 0;
        for (int y = s.dc.top; y <= s.dc.bottom; ++y)
            for (int x = s.dc.left; x <= s.dc.right; ++x) {
                const uint8_t *p = &bits[(static_cast<size_t>(canvas.h_ - 1 - y) * canvas.w_ + x) * 3];
                int found = 0;
                for (int i = 0; i < 16 && !found; ++i) found = std::memcmp(p, std16->entries + 3 * i, 3) == 0;
                outside += !found;
            }
        EXPECT_EQ(outside, 0);
    }
    display_->standardPalette = screen;
    display_->depth = depth;
    ASSERT_EQ(BmpSetDisplayDither(display_, 1), 1);
    BmpDestroyPalette(std16);
    BmpDestroy(small);
    BmpDestroy(nibbles);
    BmpDestroy(cmyk);
    BmpDestroy(rgb);
    std::fclose(out);
}

}  // namespace bmpdisplay_test
