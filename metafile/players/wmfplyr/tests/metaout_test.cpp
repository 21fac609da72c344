// One scene (a pattern-filled polygon with an outline, an RGB image, a line of text, a
// solid rectangle) drawn through the display driver into a DIB section and through the
// metafile-context driver into a Windows and an enhanced metafile. Each metafile is
// played back by the platform and by the importer; every element's box must look as the
// display drew it, and the importer's enhanced playback as the platform's. The pictures
// are written beside the test for a person to look at.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "metafile/players/emfplyr/emfplyr.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/gdutest.h"
#include "metafile/players/wmfplyr/tests/metafilepage.h"
#include "metafile/players/metastart.h"
#include "testsupport/patternblock.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "metafile/players/wmfplyr/wmfplyr.h"

namespace {

using namespace metafiletest;

// Pixels as 0xRRGGBB, top row first.
using Pixels = std::vector<uint32_t>;

struct Element {
    const char *name;
    RECT box;  // pixels of the page, y down
    bool flipShows;
};
const Element kElements[] = {
    {"pattern polygon", {7, 7, 93, 93}, true},
    {"image", {108, 8, 192, 72}, true},
    {"text", {6, 100, 194, 146}, true},
    // A solid rectangle looks the same upside down.
    {"rectangle", {118, 150, 192, 192}, false},
};

// Page units of a pixel position (x right, y down from the page's top), `unit` page
// units a pixel.
POINT At(int32_t unit, int x, int y) { return {x * unit, (kSize - y) * unit}; }

ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = 5;
    c.paletteType = 5;
    c.comp[CLR_RED] = static_cast<uint8_t>(r);
    c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

// An 8 by 8 one-bit checker of 4-pixel squares.
MemHandle CheckerPattern() {
    return testsupport::PatternBlock(8, 8, [](int x, int y) { return (y < 4) == (x < 4); });
}

// Four coloured quarters and a light stripe: turned over or mirrored it differs.
BmpImage *QuarterImage() {
    BmpImage *image = BmpCreate(BMP_RGB, 16, 12, 0, 0);
    if (!image) return nullptr;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t *p = BmpPixelAddress(image, x, y);
            int r, g, b;
            if (y < 6) r = x < 8 ? 220 : 30, g = x < 8 ? 30 : 180, b = 30;
            else r = x < 8 ? 30 : 230, g = x < 8 ? 30 : 200, b = x < 8 ? 220 : 20;
            if (y == 1 && x < 12) r = g = b = 250;
            p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
        }
    return image;
}

int Face() {
    FaceInfo info = {};
    int notFound = 1;
    FMFindFaceByName("Tahoma", &info, &notFound);
    return notFound ? 0 : info.faceIndex;
}

// A house filled with a checker in blue and yellow, with a 3-pixel black outline.
void DrawHouse(UdxFront *ctx, int32_t unit, MemHandle pattern) {
    FillRecord checker = {};
    checker.type = FILL_MONOBITMAP1;
    checker.twoColor.pattern = pattern;
    checker.twoColor.tileWidth = 16 * unit;
    checker.twoColor.tileHeight = 16 * unit;
    checker.twoColor.foreground = Rgb(0, 0, 160);
    checker.twoColor.background = Rgb(255, 230, 0);
    OutlineRecord outline = {};
    outline.flags = 2;
    outline.width = 3 * unit;
    outline.stretch = 100;
    MtxIdentity(&outline.transform);
    outline.color = Rgb(0, 0, 0);
    UdxStyle style = {};
    style.fill = &checker;
    style.outline = &outline;
    const POINT house[6] = {At(unit, 10, 90), At(unit, 90, 90), At(unit, 90, 40),
                            At(unit, 50, 10), At(unit, 10, 40), At(unit, 10, 90)};
    const uint8_t houseNodes[6] = {0x08, 0x40, 0x40, 0x40, 0x40, 0x48};
    const WorldRect houseBounds = {10 * unit, 190 * unit, 90 * unit, 110 * unit};
    EXPECT_EQ(0, UdxPolyCurve(ctx, &style, 6, house, houseNodes, &houseBounds, nullptr));
}

void DrawScene(UdxFront *ctx, int32_t unit, MemHandle pattern, UdxImage *image, int face) {
    DrawHouse(ctx, unit, pattern);

    // The image over 80 by 60 pixels.
    const WorldRect imageRect = {110 * unit, 190 * unit, 190 * unit, 130 * unit};
    const UdxStyle plain = {};
    EXPECT_EQ(0, UdxDrawImage(ctx, &plain, image, 5, &imageRect, nullptr, &imageRect, 0, 0));

    // A line of dark red text, 28 pixels, its baseline 135 pixels down.
    const char *text = "Norva 42";
    const int n = static_cast<int>(std::strlen(text));
    std::vector<uint16_t> codes(text, text + n);
    std::vector<int32_t> widths(n);
    AffineMatrix identity;
    MtxIdentity(&identity);
    const int32_t size = 28 * unit;
    FontHandle font = FMCreateFont(nullptr, face, 0, size, &identity, 0, 0);
    FMGetCharWidths(font, codes.data(), n, widths.data());
    FMReleaseFont(font);
    std::vector<POINT> positions(n);
    POINT pen = At(unit, 12, 135);
    for (int i = 0; i < n; ++i) {
        positions[i] = pen;
        pen.x += widths[i];
    }
    FillRecord red = {};
    red.type = FILL_UNIFORM;
    red.uniform.color = Rgb(160, 0, 0);
    UdxStyle textStyle = {};
    textStyle.fill = &red;
    const WorldRect textBox = {10 * unit, 105 * unit, 190 * unit, 58 * unit};
    EXPECT_EQ(0, UdxSimpleWideText(ctx, &textStyle, face, 0, size, 0, &identity, positions.data(), codes.data(), n,
                                   &textBox));

    // A green rectangle without outline.
    FillRecord green = {};
    green.type = FILL_UNIFORM;
    green.uniform.color = Rgb(0, 150, 0);
    OutlineRecord none = {};
    none.flags = 1;
    UdxStyle rectStyle = {};
    rectStyle.fill = &green;
    rectStyle.outline = &none;
    const POINT rect[5] = {At(unit, 120, 190), At(unit, 190, 190), At(unit, 190, 152), At(unit, 120, 152),
                           At(unit, 120, 190)};
    const uint8_t rectNodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    const WorldRect rectBounds = {120 * unit, 48 * unit, 190 * unit, 10 * unit};
    EXPECT_EQ(0, UdxPolyCurve(ctx, &rectStyle, 5, rect, rectNodes, &rectBounds, nullptr));
}

// Draws through the metafile-context driver, as the application's container drawing
// does (complex objects left to the filters).
void RecordScene(CGIContext *cgi, const std::function<void(UdxFront *)> &draw) {
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    options.complexObjects = 1;
    UdxFront *ctx = UdxCreate(UDX_DEV_METAFILE_DC, &options);
    EXPECT_NE(nullptr, ctx);
    if (ctx) {
        draw(ctx);
        UdxDestroy(ctx);
    }
}

// Page units of a Windows metafile's record unit (the window-side mapping's step).
constexpr int32_t kMetaUnit = 846;

// A Windows metafile context of the page that records only its window, as the
// container's does: one record unit a pixel of the page, y up.
CGIContext *WindowsMetafileContext() {
    CGIContext *cgi = CGICreateMetaFile(nullptr);
    if (!cgi) return nullptr;
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowExt(cgi, kSize * kMetaUnit, -kSize * kMetaUnit);
    CGISetWindowOrg(cgi, 0, kSize * kMetaUnit);
    return cgi;
}

// The platform's playback of a Windows metafile of the page, one unit a pixel.
Pixels PlayWindowsMetafile(HMETAFILE wmf);

Pixels SurfacePixels(const testsupport::DibSurface &s) {
    GdiFlush();
    Pixels v(s.bits(), s.bits() + kSize * kSize);
    for (uint32_t &p : v) p &= 0xFFFFFF;
    return v;
}

bool SavePixels(const Pixels &pixels, const std::string &name) {
    testsupport::DibSurface s(kSize, kSize);
    GdiFlush();
    std::memcpy(const_cast<uint32_t *>(s.bits()), pixels.data(), pixels.size() * 4);
    return s.saveBmp(name);
}

Pixels PlayWindowsMetafile(HMETAFILE wmf) {
    testsupport::DibSurface s(kSize, kSize);
    SetMapMode(s.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(s.dc(), kSize, kSize, nullptr);
    SetViewportExtEx(s.dc(), kSize, kSize, nullptr);
    EXPECT_TRUE(PlayMetaFile(s.dc(), wmf));
    return SurfacePixels(s);
}
constexpr double kElementTolerance = 0.02, kPlayerTolerance = 0.01;

struct MetafileOutput : ::testing::Test {
    gdutest::Started started;
    MemHandle pattern = 0;
    BmpImage *bits = nullptr;
    UdxImage *image = nullptr;
    int face = 0;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        BlkStoreInit();
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
        pattern = CheckerPattern();
        bits = QuarterImage();
        ASSERT_NE(nullptr, bits);
        image = UdxCreateImageFromBitmap(bits);
        ASSERT_NE(0u, pattern);
        ASSERT_NE(nullptr, image);
        face = Face();
    }
    void TearDown() override {
        if (image) UdxReleaseImage(image);
        BmpDestroy(bits);
        if (pattern) MemFree(pattern);
        UdxStopMetafiles();
    }
};

TEST_F(MetafileOutput, MetafilesPlayBackAsTheDisplayDraws) {
    Page display;
    ASSERT_NE(nullptr, display.ctx);
    DrawScene(display.ctx, kUnit, pattern, image, face);
    const Pixels want = display.Pixels();
    SavePixels(want, "display.bmp");
    // The display drew each element: nothing of a box is left white.
    for (const Element &e : kElements) {
        const Pixels white(want.size(), 0xFFFFFF);
        EXPECT_GT(Differing(white, want, e.box), 0.05) << e.name;
    }

    // The Windows metafile records only its window, as the container's does: 846 page
    // units a record unit, here one unit a pixel of the page.
    CGIContext *wcgi = WindowsMetafileContext();
    ASSERT_NE(nullptr, wcgi);
    RecordScene(wcgi, [&](UdxFront *ctx) { DrawScene(ctx, kMetaUnit, pattern, image, face); });
    HMETAFILE wmf = CloseMetaFile(CGIDetachDC(wcgi));
    ASSERT_NE(nullptr, wmf);
    DeleteMetaFile(CopyMetaFileA(wmf, "scene.wmf"));

    // The enhanced metafile's frame, in hundredths of a millimetre, is a whole number of
    // the screen's pixels (the screen it refers to), so that the platform plays it one
    // pixel for one: a square of `frame` pixels with the page in its top left corner.
    HDC screen = GetDC(nullptr);
    const int resX = GetDeviceCaps(screen, HORZRES), resY = GetDeviceCaps(screen, VERTRES);
    const int mmX = GetDeviceCaps(screen, HORZSIZE), mmY = GetDeviceCaps(screen, VERTSIZE);
    ReleaseDC(nullptr, screen);
    int side = kSize;
    while (side < 4 * kSize && ((side * mmX * 100) % resX || (side * mmY * 100) % resY)) ++side;
    const RECT frame = {0, 0, side * mmX * 100 / resX, side * mmY * 100 / resY};
    CGIContext *ecgi = CGICreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(nullptr, ecgi);
    CGISetMapMode(ecgi, MM_ANISOTROPIC);
    CGISetWindowOrg(ecgi, 0, 0);
    CGISetWindowExt(ecgi, kSize * kUnit, kSize * kUnit);
    CGISetViewportOrg(ecgi, 0, kSize);
    CGISetViewportExt(ecgi, kSize, -kSize);
    RecordScene(ecgi, [&](UdxFront *ctx) { DrawScene(ctx, kUnit, pattern, image, face); });
    HENHMETAFILE emf = CloseEnhMetaFile(CGIDetachDC(ecgi));
    ASSERT_NE(nullptr, emf);
    DeleteEnhMetaFile(CopyEnhMetaFileA(emf, "scene.emf"));

    struct Output {
        const char *name;
        std::function<Pixels()> play;
    };
    const Output outputs[] = {
        {"wmf-platform", [&] { return PlayWindowsMetafile(wmf); }},
        {"wmf-importer",
         [&] {
             Page page;
             EXPECT_EQ(0, WmfPlay(page.ctx, wmf, &kTarget, 0));
             return page.Pixels();
         }},
        {"emf-platform",
         [&] {
             testsupport::DibSurface s(side, side);
             const RECT whole = {0, 0, side, side};
             EXPECT_TRUE(PlayEnhMetaFile(s.dc(), emf, &whole));
             GdiFlush();
             Pixels v(kSize * kSize);
             for (int y = 0; y < kSize; ++y)
                 for (int x = 0; x < kSize; ++x) v[y * kSize + x] = s.bits()[y * side + x] & 0xFFFFFF;
             return v;
         }},
        {"emf-importer",
         [&] {
             Page page;
             const WorldRect target = {0, kSize * kUnit, side * kUnit, (kSize - side) * kUnit};
             EXPECT_EQ(0, EmfPlay(page.ctx, emf, &target, 0));
             return page.Pixels();
         }},
    };
    std::vector<Pixels> played;
    for (const Output &o : outputs) {
        SCOPED_TRACE(o.name);
        played.push_back(o.play());
        SavePixels(played.back(), std::string(o.name) + ".bmp");
        for (const Element &e : kElements) {
            const double d = Differing(want, played.back(), e.box);
            std::printf("figure %-13s %-16s %5.1f %%\n", o.name, e.name, 100 * d);
            EXPECT_LE(d, kElementTolerance) << e.name;
        }
    }
    // The importer's enhanced playback against the platform's, over the whole page.
    const double players = Differing(played[2], played[3], kWholePage);
    std::printf("figure emf importer against the platform %5.2f %%\n", 100 * players);
    EXPECT_LE(players, kPlayerTolerance);
    DeleteMetaFile(wmf);
    DeleteEnhMetaFile(emf);
}

// A clip the metafile context leaves to the clip filter cuts the pattern fill too, and the
// pattern keeps its place.
TEST_F(MetafileOutput, AClippedPatternFillStaysInsideItsClip) {
    auto clipped = [&](UdxFront *ctx, int32_t unit) {
        GduShape left = {};
        left.kind = GDU_SHAPE_RECT;
        left.b = 0, left.a = kSize * unit, left.d = 50 * unit, left.c = 0;  // the page's left quarter
        ASSERT_EQ(0, UdxAddClippingRegion(ctx, &left, 0));
        DrawHouse(ctx, unit, pattern);
        EXPECT_EQ(0, UdxRemoveLastClippingRegion(ctx));
    };
    Page display;
    ASSERT_NE(nullptr, display.ctx);
    clipped(display.ctx, kUnit);
    const Pixels want = display.Pixels();
    SavePixels(want, "clipped-display.bmp");
    CGIContext *cgi = WindowsMetafileContext();
    ASSERT_NE(nullptr, cgi);
    RecordScene(cgi, [&](UdxFront *ctx) { clipped(ctx, kMetaUnit); });
    HMETAFILE wmf = CloseMetaFile(CGIDetachDC(cgi));
    ASSERT_NE(nullptr, wmf);
    const Pixels got = PlayWindowsMetafile(wmf);
    DeleteMetaFile(wmf);
    SavePixels(got, "clipped-wmf-platform.bmp");
    const double d = Differing(want, got, kElements[0].box);
    std::printf("figure clipped pattern polygon %5.1f %%\n", 100 * d);
    EXPECT_LE(d, kElementTolerance);
    // Nothing right of the clip.
    const RECT right = {52, 0, 100, 100};
    EXPECT_EQ(0, Differing(Pixels(want.size(), 0xFFFFFF), got, right));
}

// A container plays the picture at its own size: played at half size, the house's checker
// has squares of half the size (a pattern brush would keep the player's pixels, 8 of
// them a square at any size), and the fill keeps to the house.
TEST_F(MetafileOutput, APatternPlayedAtHalfSizeHasSquaresOfHalfTheSize) {
    CGIContext *cgi = WindowsMetafileContext();
    ASSERT_NE(nullptr, cgi);
    RecordScene(cgi, [&](UdxFront *ctx) { DrawHouse(ctx, kMetaUnit, pattern); });
    HMETAFILE wmf = CloseMetaFile(CGIDetachDC(cgi));
    ASSERT_NE(nullptr, wmf);
    testsupport::DibSurface s(kSize, kSize);
    SetMapMode(s.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(s.dc(), kSize, kSize, nullptr);
    SetViewportExtEx(s.dc(), kSize / 2, kSize / 2, nullptr);
    EXPECT_TRUE(PlayMetaFile(s.dc(), wmf));
    DeleteMetaFile(wmf);
    const Pixels got = SurfacePixels(s);
    SavePixels(got, "half-wmf-platform.bmp");
    // Runs of the blue along a row through the house's walls (x 5 to 45 at half size).
    std::vector<int> runs;
    int run = 0;
    for (int x = 7; x < 43; ++x) {
        const bool blue = got[30 * kSize + x] == 0x0000A0;
        if (blue) ++run;
        if ((!blue || x == 42) && run > 0) runs.push_back(run), run = 0;
    }
    ASSERT_GE(runs.size(), 3u);
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs[runs.size() / 2], 4) << "blue runs " << runs.size();
    // Nothing of the checker outside the house's box.
    int outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if ((x < 4 || x > 46 || y < 4 || y > 46) && (got[y * kSize + x] == 0x0000A0 || got[y * kSize + x] == 0xFFE600))
                ++outside;
    EXPECT_EQ(outside, 0);
}

// The tolerance sees a missing, turned over or recoloured element in every box.
TEST_F(MetafileOutput, TheToleranceCatchesWrongElements) {
    Page display;
    ASSERT_NE(nullptr, display.ctx);
    DrawScene(display.ctx, kUnit, pattern, image, face);
    const Pixels want = display.Pixels();
    for (const Element &e : kElements) {
        SCOPED_TRACE(e.name);
        const RECT &b = e.box;
        Pixels missing = want, flipped = want, recoloured = want;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) {
                const uint32_t p = want[y * kSize + x];
                missing[y * kSize + x] = 0xFFFFFF;
                flipped[y * kSize + x] = want[(b.bottom - 1 - (y - b.top)) * kSize + x];
                recoloured[y * kSize + x] = (p >> 8) | (p & 0xFF) << 16;  // red, green, blue turned round
            }
        EXPECT_GT(Differing(want, missing, b), kElementTolerance);
        EXPECT_GT(Differing(want, recoloured, b), kElementTolerance);
        if (e.flipShows) {
            EXPECT_GT(Differing(want, flipped, b), kElementTolerance);
        }
    }
}

}  // namespace
