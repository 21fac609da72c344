// Windows and enhanced metafiles written by the platform's own GDI are played twice: by
// the platform into one DIB section and by the importer through the display driver into
// another. Covered pixels agree apart from edges; hatches come out in their flat colours.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/base.h"
#include "testsupport/campaign.h"
#include "testsupport/mutate.h"
#include "testsupport/heapcheck.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "metafile/players/emfplyr/emfplyr.h"
#include "testsupport/gdutest.h"
#include "metafile/players/wmfplyr/tests/metafilepage.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "metafile/players/wmfplyr/wmfplyr.h"
#include "metafile/players/metastart.h"
#include "metafile/players/players.h"
#include "metafile/writers/mfwriters.h"

namespace {

using namespace metafiletest;

struct Comparison {
    int inner = 0, edge = 0, covered = 0;
};

// Pixels differing where the platform's picture is uniform over a 3 x 3 block count as
// inner differences; `skip` leaves out areas (hatches) that are compared otherwise.
Comparison Compare(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got,
                   const std::function<bool(int, int)> &skip = nullptr) {
    Comparison c;
    for (int y = 1; y < kSize - 1; ++y)
        for (int x = 1; x < kSize - 1; ++x) {
            if (skip && skip(x, y)) continue;
            const uint32_t p = want[y * kSize + x];
            c.covered += p != 0xFFFFFF;
            if (p == got[y * kSize + x]) continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) uniform = uniform && want[(y + dy) * kSize + x + dx] == p;
            ++(uniform ? c.inner : c.edge);
        }
    return c;
}

// The importer's playback (`kind` emf or wmf) agrees with the platform's in all but 1 %
// of the page, measured as the fidelity check measures (an edge a pixel apart does not
// count); both figures are printed, pixel for pixel and within a pixel.
void ExpectPlayersAgree(const char *kind, const char *name, const std::vector<uint32_t> &platform,
                        const std::vector<uint32_t> &importer) {
    const double exact = Differing(platform, importer, kWholePage);
    const double nearby = DifferingNearby(platform, importer, kWholePage);
    std::printf("figure %s %-44s importer against the platform %5.2f %% (%5.2f %% pixel for pixel)\n", kind, name,
                100 * nearby, 100 * exact);
    EXPECT_LE(nearby, 0.01) << name;
}

std::vector<uint32_t> PlatformPixels(const std::function<void(HDC)> &play) {
    testsupport::DibSurface s(kSize, kSize);
    play(s.dc());
    GdiFlush();
    std::vector<uint32_t> v(s.bits(), s.bits() + kSize * kSize);
    for (uint32_t &p : v) p &= 0xFFFFFF;
    return v;
}

// The platform's playback of an enhanced metafile's bytes onto the page.
std::vector<uint32_t> PlatformPixels(const std::vector<uint8_t> &emf) {
    HENHMETAFILE m = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    EXPECT_NE(nullptr, m);
    const std::vector<uint32_t> v = PlatformPixels([&](HDC dc) {
        const RECT r = {0, 0, kSize, kSize};
        EXPECT_TRUE(PlayEnhMetaFile(dc, m, &r));
    });
    DeleteEnhMetaFile(m);
    return v;
}

// Every shape record in one drawing, with object reuse, a saved state and stock objects.
void DrawShapes(HDC dc) {
    HPEN green = CreatePen(PS_SOLID, 3, RGB(0, 128, 0));
    HBRUSH red = CreateSolidBrush(RGB(220, 30, 30));
    HGDIOBJ oldPen = SelectObject(dc, green);
    HGDIOBJ oldBrush = SelectObject(dc, red);
    Rectangle(dc, 10, 10, 60, 50);
    SaveDC(dc);
    HBRUSH blue = CreateSolidBrush(RGB(20, 40, 200));
    SelectObject(dc, blue);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 70, 10, 130, 50);
    const POINT tri[3] = {{140, 50}, {165, 10}, {190, 50}};
    Polygon(dc, tri, 3);
    RestoreDC(dc, -1);
    // The stock pen went back with the state; the own pen is selected again.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, green);
    RoundRect(dc, 10, 60, 70, 110, 20, 20);
    DeleteObject(SelectObject(dc, oldBrush));  // red goes, a new brush takes its slot
    HBRUSH yellow = CreateSolidBrush(RGB(230, 200, 20));
    SelectObject(dc, yellow);
    Pie(dc, 80, 60, 140, 120, 140, 90, 110, 60);
    Chord(dc, 140, 60, 195, 115, 195, 60, 140, 115);
    const POINT polys[7] = {{10, 120}, {50, 120}, {30, 150}, {60, 120}, {95, 120}, {95, 150}, {60, 150}};
    const INT counts[2] = {3, 4};
    PolyPolygon(dc, polys, counts, 2);
    HPEN thick = CreatePen(PS_SOLID, 5, RGB(120, 0, 120));
    SelectObject(dc, thick);
    MoveToEx(dc, 110, 130, nullptr);
    LineTo(dc, 190, 190);
    const POINT line[3] = {{10, 190}, {60, 160}, {100, 190}};
    Polyline(dc, line, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(green);
    DeleteObject(blue);
    DeleteObject(yellow);
    DeleteObject(thick);
}

HENHMETAFILE RecordEmf(const std::function<void(HDC)> &draw) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    // A white frame over the whole square fixes the picture's bounds to the page.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, 0, 0, kSize, kSize);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    draw(dc);
    return CloseEnhMetaFile(dc);
}

struct MetafilePlay : ::testing::Test {
    gdutest::Started started;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        BlkStoreInit();
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
    }
    void TearDown() override { UdxStopMetafiles(); }
};

TEST_F(MetafilePlay, WindowsMetafileShapesMatchThePlatform) {
    HMETAFILE m = RecordWmf(DrawShapes);
    ASSERT_NE(nullptr, m);
    const std::vector<uint32_t> want = PlatformPixels([&](HDC dc) { PlayMetaFile(dc, m); });
    Page page;
    ASSERT_NE(nullptr, page.ctx);
    EXPECT_EQ(0, WmfPlay(page.ctx, m, &kTarget, 0));
    const Comparison c = Compare(want, page.Pixels());
    EXPECT_GT(c.covered, 12000);
    EXPECT_LT(c.inner, 40);
    EXPECT_LT(c.edge, 1500);
    DeleteMetaFile(m);
}

TEST_F(MetafilePlay, EnhancedMetafileShapesMatchThePlatform) {
    HENHMETAFILE m = RecordEmf(DrawShapes);
    ASSERT_NE(nullptr, m);
    const std::vector<uint32_t> want = PlatformPixels([&](HDC dc) {
        const RECT r = {0, 0, kSize, kSize};
        PlayEnhMetaFile(dc, m, &r);
    });
    Page page;
    EXPECT_EQ(0, EmfPlay(page.ctx, m, &kTarget, 0));
    const Comparison c = Compare(want, page.Pixels());
    EXPECT_GT(c.covered, 12000);
    EXPECT_LT(c.inner, 40);
    EXPECT_LT(c.edge, 2500);
    ExpectPlayersAgree("emf", "shapes", want, page.Pixels());
    DeleteEnhMetaFile(m);
}

// Pens of width 0 and 1 are one pixel wide on the platform; the importer's lines are as
// heavy, not three units.
TEST_F(MetafilePlay, EnhancedThinPensAreAsHeavyAsThePlatformDraws) {
    HENHMETAFILE m = RecordEmf([](HDC dc) {
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        for (int width : {0, 1}) {
            HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
            HGDIOBJ old = SelectObject(dc, pen);
            Rectangle(dc, 20 + 80 * width, 20, 90 + 80 * width, 180);
            MoveToEx(dc, 10, 190 - 5 * width, nullptr);
            LineTo(dc, 190, 190 - 5 * width);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    });
    ASSERT_NE(nullptr, m);
    const std::vector<uint32_t> want = PlatformPixels([&](HDC dc) {
        const RECT r = {0, 0, kSize, kSize};
        PlayEnhMetaFile(dc, m, &r);
    });
    Page page;
    EXPECT_EQ(0, EmfPlay(page.ctx, m, &kTarget, 0));
    DeleteEnhMetaFile(m);
    const std::vector<uint32_t> got = page.Pixels();
    auto dark = [](const std::vector<uint32_t> &v) {
        return std::count_if(v.begin(), v.end(), [](uint32_t p) { return (p & 0xFF) < 128; });
    };
    const long platform = dark(want), importer = dark(got);
    EXPECT_GT(platform, 900);
    EXPECT_NEAR(platform, importer, platform / 5);
    ExpectPlayersAgree("emf", "thin pens", want, got);
}

// Pictures the platform blows up, evenly or not, onto the page, each with the part of
// its drawing a Windows metafile's window maps onto the page (an enhanced one, recorded
// with no frame, maps its drawing's own bounds). Those that select no pen draw with the
// device's stock black pen, width 0.
struct StretchedPens {
    const char *name;
    RECT window;
    std::function<void(HDC)> draw;
};

const StretchedPens kStretchedPens[] = {
    {"a triangle of eight pixels filling the page", {1, 1, 6, 10},
     [](HDC dc) {
         HBRUSH red = CreateSolidBrush(RGB(220, 30, 30));
         HGDIOBJ old = SelectObject(dc, red);
         const POINT tri[3] = {{1, 1}, {5, 9}, {1, 9}};
         Polygon(dc, tri, 3);
         DeleteObject(SelectObject(dc, old));
     }},
    {"a long thin quadrilateral, 4000 by 10 units", {0, 0, 4001, 11},
     [](HDC dc) {
         const POINT quad[4] = {{0, 2}, {4000, 0}, {3000, 10}, {10, 8}};
         Polygon(dc, quad, 4);
     }},
    {"a three-unit pen, 20 by 100 units", {8, 2, 92, 18},
     [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 160));
         HGDIOBJ old = SelectObject(dc, pen);
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         Rectangle(dc, 10, 4, 90, 16);
         DeleteObject(SelectObject(dc, old));
     }},
    {"one-unit columns and hairlines, 160 by 40 units", {0, 0, 160, 41},
     [](HDC dc) {
         HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
         HGDIOBJ oldPen = SelectObject(dc, red);
         for (int x = 0; x < 160; ++x) {
             HBRUSH b = CreateSolidBrush(RGB(10 * (x % 16), 255 - 10 * (x % 16), 7));
             HGDIOBJ old = SelectObject(dc, b);
             PatBlt(dc, x, 0, 1, 21, PATCOPY);
             DeleteObject(SelectObject(dc, old));
             SelectObject(dc, x % 2 ? GetStockObject(BLACK_PEN) : red);
             MoveToEx(dc, x, 30, nullptr);
             LineTo(dc, x, 40);
         }
         SelectObject(dc, oldPen);
         DeleteObject(red);
     }},
};

// A pen of width 0 stays one pixel of the page, and a wider one is its width along the
// mapping's x axis with a round nib. The importer started with a pen one logical unit
// wide (the device starts with the stock black pen, width 0) and drew width 0 as one
// logical unit, both stretched with the mapping (40 %, 9 % and 5 % of the page differed
// in files the map engine and the graphics interface write), and wide pens with a nib as
// uneven as the mapping.
TEST_F(MetafilePlay, EnhancedPensKeepThePlatformsWidthsWhenThePictureIsStretched) {
    for (const StretchedPens &c : kStretchedPens) {
        SCOPED_TRACE(c.name);
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        c.draw(dc);
        HENHMETAFILE m = CloseEnhMetaFile(dc);
        ASSERT_NE(nullptr, m);
        const std::vector<uint8_t> bytes = EmfBytes(m);
        DeleteEnhMetaFile(m);
        Page page;
        EXPECT_EQ(0, EmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 0));
        ExpectPlayersAgree("emf", c.name, PlatformPixels(bytes), page.Pixels());
    }
}

// The same pictures in Windows metafiles, played by the platform with the window mapped
// onto the whole page. The importer had the same faults as in enhanced playback (its
// start pen and width 0 one logical unit, wide pens with an uneven nib).
TEST_F(MetafilePlay, WindowsMetafilePensKeepThePlatformsWidthsWhenThePictureIsStretched) {
    for (const StretchedPens &c : kStretchedPens) {
        SCOPED_TRACE(c.name);
        HDC dc = CreateMetaFileA(nullptr);
        SetWindowOrgEx(dc, c.window.left, c.window.top, nullptr);
        SetWindowExtEx(dc, c.window.right - c.window.left, c.window.bottom - c.window.top, nullptr);
        c.draw(dc);
        HMETAFILE m = CloseMetaFile(dc);
        ASSERT_NE(nullptr, m);
        const std::vector<uint32_t> want = PlatformPixels([&](HDC page) {
            SetMapMode(page, MM_ANISOTROPIC);
            SetViewportExtEx(page, kSize, kSize, nullptr);
            EXPECT_TRUE(PlayMetaFile(page, m));
        });
        Page page;
        EXPECT_EQ(0, WmfPlay(page.ctx, m, &kTarget, 0));
        DeleteMetaFile(m);
        ExpectPlayersAgree("wmf", c.name, want, page.Pixels());
    }
}

// Images of 1, 8, 24 and 32 bits per pixel, stretched and shifted, through StretchDIBits.
void DrawImages(HDC dc) {
    struct Info {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info = {};
    info.h.biSize = sizeof info.h;
    info.h.biPlanes = 1;
    std::vector<uint8_t> bits(64 * 64 * 4);
    const int depths[4] = {1, 8, 24, 32};
    for (int k = 0; k < 4; ++k) {
        const int bpp = depths[k], w = 16, h = 12;
        info.h.biWidth = w;
        info.h.biHeight = h;
        info.h.biBitCount = static_cast<WORD>(bpp);
        info.h.biClrUsed = bpp >= 24 ? 0 : (1u << bpp);
        for (int i = 0; i < 256; ++i) info.colours[i] = RGBQUAD{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 0};
        info.colours[0] = RGBQUAD{200, 30, 10, 0};
        info.colours[1] = RGBQUAD{10, 180, 240, 0};
        const int stride = ((w * bpp + 31) / 32) * 4;
        info.h.biSizeImage = static_cast<DWORD>(stride * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t *row = bits.data() + y * stride;
                const int v = (x / 4 + y / 3) % 2;
                if (bpp == 1) row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
                else if (bpp == 8) row[x] = static_cast<uint8_t>(v ? 40 : 1);
                else {
                    uint8_t *p = row + bpp / 8 * x;
                    p[0] = uint8_t(v * 200), p[1] = uint8_t(x * 15), p[2] = uint8_t(y * 20);
                }
            }
        StretchDIBits(dc, 6 + 48 * k, 20, 44, 36, 0, 0, w, h, bits.data(), reinterpret_cast<BITMAPINFO *>(&info),
                      DIB_RGB_COLORS, SRCCOPY);
        StretchDIBits(dc, 6 + 48 * k, 110, 32, 48, 4, 3, 8, 6, bits.data(), reinterpret_cast<BITMAPINFO *>(&info),
                      DIB_RGB_COLORS, SRCCOPY);
        std::fill(bits.begin(), bits.end(), 0);
    }
}

TEST_F(MetafilePlay, ImagesMatchThePlatform) {
    HMETAFILE w = RecordWmf(DrawImages);
    HENHMETAFILE e = RecordEmf(DrawImages);
    const std::vector<uint32_t> wantW = PlatformPixels([&](HDC dc) { PlayMetaFile(dc, w); });
    const std::vector<uint32_t> wantE = PlatformPixels([&](HDC dc) {
        const RECT r = {0, 0, kSize, kSize};
        PlayEnhMetaFile(dc, e, &r);
    });
    Page pw, pe;
    EXPECT_EQ(0, WmfPlay(pw.ctx, w, &kTarget, 0));
    EXPECT_EQ(0, EmfPlay(pe.ctx, e, &kTarget, 0));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const Comparison c = Compare(k ? wantE : wantW, (k ? pe : pw).Pixels());
        EXPECT_GT(c.covered, 8000);
        EXPECT_LT(c.inner, 60);
    }
    ExpectPlayersAgree("emf", "images", wantE, pe.Pixels());
    DeleteMetaFile(w);
    DeleteEnhMetaFile(e);
}

// A blue picture of 120 by 80 pixels with a red mark in its upper left corner, drawn at
// (x, y) of the reference device, or at the logical origin with the viewport origin
// moved there.
HENHMETAFILE MarkedPicture(int x, int y, bool byViewport) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    if (byViewport) {
        SetViewportOrgEx(dc, x, y, nullptr);
        x = y = 0;
    }
    HBRUSH blue = CreateSolidBrush(RGB(20, 40, 200)), red = CreateSolidBrush(RGB(220, 30, 30));
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, blue);
    Rectangle(dc, x, y, x + 121, y + 81);
    SelectObject(dc, red);
    Rectangle(dc, x, y, x + 41, y + 31);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
    DeleteObject(red);
    return CloseEnhMetaFile(dc);
}

// The picture lands on the target wherever the target lies: the picture's top left
// corner at the target's left and top, its bottom right at the right and bottom. The
// platform plays the same file into the target's pixels (a y-down target turns the
// picture over for both).
TEST_F(MetafilePlay, EnhancedMetafilesLandOnTheirTarget) {
    struct Case {
        const char *name;
        int pictureX, pictureY;
        bool byViewport;
        int left, top, right, bottom; /* the target in pixels of the page, y up */
    };
    const Case cases[] = {
        {"at the origin", 0, 0, false, 0, 80, 120, 0},
        {"away from the origin, stretched", 0, 0, false, 40, 130, 190, 70},
        {"y down", 0, 0, false, 30, 40, 150, 120},
        {"picture away from the device origin", 30, 20, false, 60, 190, 180, 110},
        {"picture moved by the viewport origin, y down", 30, 20, true, 20, 100, 140, 180},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HENHMETAFILE m = MarkedPicture(c.pictureX, c.pictureY, c.byViewport);
        ASSERT_NE(nullptr, m);
        const std::vector<uint32_t> want = PlatformPixels([&](HDC dc) {
            const RECT r = {c.left, kSize - c.top, c.right, kSize - c.bottom};
            PlayEnhMetaFile(dc, m, &r);
        });
        Page page;
        const WorldRect target = {c.left * kUnit, c.top * kUnit, c.right * kUnit, c.bottom * kUnit};
        EXPECT_EQ(0, EmfPlay(page.ctx, m, &target, 0));
        DeleteEnhMetaFile(m);
        const std::vector<uint32_t> got = page.Pixels();
        ExpectPlayersAgree("emf", c.name, want, got);
        const int area = std::abs((c.right - c.left) * (c.top - c.bottom));
        const Comparison d = Compare(want, got);
        EXPECT_GT(d.covered, area * 9 / 10);
        EXPECT_LT(d.covered, area * 11 / 10);
        EXPECT_LT(d.inner, 20);
        EXPECT_LT(d.edge, 2 * (std::abs(c.right - c.left) + std::abs(c.top - c.bottom)) * 3);
        // The mark: red at the target's top left corner, blue at its bottom right.
        const int markX = c.left + (c.right - c.left) / 8, markY = c.top - (c.top - c.bottom) / 8;
        const int farX = c.right - (c.right - c.left) / 8, farY = c.bottom + (c.top - c.bottom) / 8;
        EXPECT_EQ(0xDC1E1Eu, got[(kSize - markY) * kSize + markX]);
        EXPECT_EQ(0x1428C8u, got[(kSize - farY) * kSize + farX]);
    }
}

// A Windows metafile from 16-bit words: the header, the records given, the end record.
struct WmfWriter {
    std::vector<uint16_t> words;
    void Record(uint16_t function, std::initializer_list<int> params) {
        const uint32_t size = 3 + static_cast<uint32_t>(params.size());
        words.push_back(static_cast<uint16_t>(size));
        words.push_back(static_cast<uint16_t>(size >> 16));
        words.push_back(function);
        for (int p : params) words.push_back(static_cast<uint16_t>(p));
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint16_t> all = {1, 9, 0x300, 0, 0, 8, 64, 0, 0};  // room for 8 objects
        all.insert(all.end(), words.begin(), words.end());
        all.insert(all.end(), {3, 0, 0});
        const uint32_t total = static_cast<uint32_t>(all.size());
        all[3] = static_cast<uint16_t>(total);
        all[4] = static_cast<uint16_t>(total >> 16);
        std::vector<uint8_t> b(2 * all.size());
        std::memcpy(b.data(), all.data(), b.size());
        return b;
    }
};

uint32_t At(const std::vector<uint32_t> &v, int x, int y) { return v[y * kSize + x]; }

TEST_F(MetafilePlay, HatchedBrushesFillWithTheirFlatColours) {
    // Cross hatch (4) in black: opaque white background, then transparent.
    WmfWriter w;
    w.Record(0x020C, {kSize, kSize});        // window extent
    w.Record(0x02FC, {2, 0, 0, 4});          // hatched brush, black, cross
    w.Record(0x012D, {0});
    w.Record(0x02FA, {5, 0, 0, 0, 0});       // null pen
    w.Record(0x012D, {1});
    w.Record(0x041B, {90, 90, 10, 10});      // opaque (the start mode)
    w.Record(0x0102, {1});                   // transparent
    w.Record(0x041B, {190, 190, 110, 110});
    const std::vector<uint8_t> bytes = w.Bytes();
    Page page;
    EXPECT_EQ(0, WmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 0));
    const std::vector<uint32_t> got = page.Pixels();
    EXPECT_EQ(0xCCCCCCu, At(got, 50, 50));
    EXPECT_EQ(0xFFFFFFu, At(got, 150, 150));
    // The platform covers the same square with its hatch lines.
    HMETAFILE m = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    const std::vector<uint32_t> want = PlatformPixels([&](HDC dc) { PlayMetaFile(dc, m); });
    DeleteMetaFile(m);
    int dark = 0;
    for (int y = 12; y < 88; ++y)
        for (int x = 12; x < 88; ++x) dark += At(want, x, y) == 0;
    EXPECT_GT(dark, 76 * 76 / 8);

    // The enhanced player lightens the hatch colour: 71 % for the cross hatch.
    HENHMETAFILE e = RecordEmf([](HDC dc) {
        HBRUSH b = CreateHatchBrush(HS_CROSS, RGB(0, 0, 200));
        SelectObject(dc, b);
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 20, 20, 120, 120);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(b);
    });
    Page ep;
    EXPECT_EQ(0, EmfPlay(ep.ctx, e, &kTarget, 0));
    // The platform draws hatch lines where the importer lays the flat colour: the two
    // differ over the square by design, so the figure is printed and not held to 1 %.
    const std::vector<uint32_t> hatched = PlatformPixels([&](HDC dc) {
        const RECT r = {0, 0, kSize, kSize};
        PlayEnhMetaFile(dc, e, &r);
    });
    std::printf("figure emf %-44s importer against the platform %5.2f %% (flat hatch, by design)\n", "hatch",
                100 * DifferingNearby(hatched, ep.Pixels(), kWholePage));
    DeleteEnhMetaFile(e);
    const uint32_t c = At(ep.Pixels(), 70, 70);
    EXPECT_EQ(RGB(0, 0, 0) | (73u << 16) | (73u << 8) | (200u + 29 * 55 / 100), c) << std::hex << c;
}

// A full-colour pattern brush (four coloured quarters of 12 x 10 pixels) fills a square
// and a triangle: the players lay its pixels where the platform does, in both formats.
void DrawColourPattern(HDC dc) {
    struct {
        BITMAPINFOHEADER h;
        uint8_t bits[10][36];  // rows of 12 pixels, bottom up
    } dib = {};
    dib.h.biSize = sizeof dib.h;
    dib.h.biWidth = 12;
    dib.h.biHeight = 10;
    dib.h.biPlanes = 1;
    dib.h.biBitCount = 24;
    const COLORREF quarter[4] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(30, 40, 200), RGB(240, 200, 20)};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const COLORREF c = quarter[(y < 5 ? 2 : 0) + (x < 6 ? 0 : 1)];
            dib.bits[y][3 * x] = GetBValue(c), dib.bits[y][3 * x + 1] = GetGValue(c), dib.bits[y][3 * x + 2] = GetRValue(c);
        }
    HBRUSH brush = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
    HGDIOBJ old = SelectObject(dc, brush);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 15, 15, 95, 95);
    const POINT tri[3] = {{110, 180}, {150, 105}, {190, 180}};
    Polygon(dc, tri, 3);
    SelectObject(dc, old);
    DeleteObject(brush);
}

TEST_F(MetafilePlay, FullColourPatternBrushesLayTheirPixelsAsThePlatform) {
    HMETAFILE wmf = RecordWmf(DrawColourPattern);
    HENHMETAFILE emf = RecordEmf(DrawColourPattern);
    ASSERT_NE(nullptr, wmf);
    ASSERT_NE(nullptr, emf);
    const struct {
        const char *name;
        std::function<void(HDC)> platform;
        std::function<int(UdxFront *)> player;
    } cases[] = {
        {"windows metafile", [&](HDC dc) { PlayMetaFile(dc, wmf); },
         [&](UdxFront *ctx) { return WmfPlay(ctx, wmf, &kTarget, 0); }},
        {"enhanced metafile",
         [&](HDC dc) {
             const RECT r = {0, 0, kSize, kSize};
             PlayEnhMetaFile(dc, emf, &r);
         },
         [&](UdxFront *ctx) { return EmfPlay(ctx, emf, &kTarget, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> want = PlatformPixels(c.platform);
        Page page;
        ASSERT_NE(nullptr, page.ctx);
        EXPECT_EQ(0, c.player(page.ctx));
        const Comparison d = Compare(want, page.Pixels());
        // The square and the triangle cover about 9,400 pixels, most inside a quarter.
        EXPECT_GT(d.covered, 9000);
        EXPECT_LT(d.inner, 60);
        EXPECT_LT(d.edge, 1500);
        if (std::strcmp(c.name, "enhanced metafile") == 0)
            ExpectPlayersAgree("emf", "full-colour pattern", want, page.Pixels());
    }
    DeleteMetaFile(wmf);
    DeleteEnhMetaFile(emf);
}

TEST_F(MetafilePlay, RecordsThatCannotBePlayedStopThePlayback) {
    struct Case {
        const char *name;
        std::function<void(WmfWriter &)> records;
        int result;
        bool drawnAfter;
    };
    const Case cases[] = {
        {"bitblt", [](WmfWriter &w) { w.Record(0x0922, {0, 0x20, 0xCC, 0, 0, 10, 10, 0, 0}); }, 1, false},
        {"unknown object", [](WmfWriter &w) { w.Record(0x012D, {7}); }, 1, false},
        {"restore without save", [](WmfWriter &w) { w.Record(0x0127, {static_cast<uint16_t>(-1)}); }, 1, false},
        {"polygon count past the record", [](WmfWriter &w) { w.Record(0x0324, {500, 1, 1, 50, 50}); }, 1, false},
        {"polypolygon counts past the record", [](WmfWriter &w) { w.Record(0x0538, {2, 3, 30000, 1, 1}); }, 1,
         false},
        {"font record cut short", [](WmfWriter &w) { w.Record(0x02FB, {10, 0}); }, 1, false},
        {"image without bits", [](WmfWriter &w) { w.Record(0x0F43, {0x20, 0xCC, 0, 10, 10, 0, 0, 10, 10, 0, 0, 40, 0, 10, 0, 10, 0, 1, 24}); }, 1, false},
        {"zero scale denominators",
         [](WmfWriter &w) {
             w.Record(0x0410, {0, 1, 0, 1});
             w.Record(0x0412, {0, 3, 0, 3});
         },
         0, true},
        {"justification with no breaks", [](WmfWriter &w) { w.Record(0x020A, {5, 0}); }, 0, true},
        {"pattern brush of a cut bitmap", [](WmfWriter &w) { w.Record(0x0142, {3, 0, 40, 0, 8, 0, 8, 0, 1, 8}); }, 0,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WmfWriter w;
        w.Record(0x020C, {kSize, kSize});
        w.Record(0x02FC, {0, 0xFF, 0, 0});  // red brush
        w.Record(0x012D, {0});
        c.records(w);
        w.Record(0x041B, {150, 150, 50, 50});
        const std::vector<uint8_t> bytes = w.Bytes();
        Page page;
        EXPECT_EQ(c.result, WmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 0));
        EXPECT_EQ(c.drawnAfter ? 0xFF0000u : 0xFFFFFFu, At(page.Pixels(), 100, 100));
    }
}

TEST_F(MetafilePlay, ImportReadsPlaceableAndPlainFiles) {
    HMETAFILE m = RecordWmf(DrawShapes);
    const std::vector<uint8_t> plain = WmfBytes(m);
    const std::vector<uint32_t> want = PlatformPixels([&](HDC dc) { PlayMetaFile(dc, m); });
    DeleteMetaFile(m);
    // The placeable header: key, handle, box, units per inch, reserved, checksum.
    const uint8_t header[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0xF6, 0xFF, 0xF6, 0xFF, 100, 0, 100, 0,
                                0x40, 0x1F, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> placeable(sizeof header + plain.size());
    std::memcpy(placeable.data(), header, sizeof header);
    std::memcpy(placeable.data() + sizeof header, plain.data(), plain.size());
    auto write = [](const char *name, const std::vector<uint8_t> &b) {
        FILE *f = std::fopen(name, "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    };
    write("placeable.wmf", placeable);
    write("plain.wmf", plain);
    write("short.wmf", {1, 2, 3});
    write("rejected.wmf", std::vector<uint8_t>(20, 0x41));
    for (const char *name : {"placeable.wmf", "plain.wmf"}) {
        SCOPED_TRACE(name);
        Page page;
        EXPECT_EQ(0, ImportWindowsMetafile(page.ctx, name, &kTarget, 0));
        const Comparison c = Compare(want, page.Pixels());
        EXPECT_GT(c.covered, 12000);
        EXPECT_LT(c.inner, 40);
    }
    Page page;
    EXPECT_EQ(2, ImportWindowsMetafile(page.ctx, "short.wmf", &kTarget, 0));
    EXPECT_EQ(2, ImportWindowsMetafile(page.ctx, "missing.wmf", &kTarget, 0));
    EXPECT_EQ(0, ImportWindowsMetafile(page.ctx, "rejected.wmf", &kTarget, 0));
}

TEST_F(MetafilePlay, KeepAspectFitsAWidePictureIntoASquare) {
    WmfWriter w;
    w.Record(0x0103, {8});                  // anisotropic
    w.Record(0x020C, {100, 200});           // window twice as wide as high
    w.Record(0x02FC, {0, 0xFF, 0, 0});
    w.Record(0x012D, {0});
    w.Record(0x041B, {100, 200, 0, 0});     // the whole window
    const std::vector<uint8_t> bytes = w.Bytes();
    Page page;
    EXPECT_EQ(0, WmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 1));
    const std::vector<uint32_t> got = page.Pixels();
    int red = 0, top = kSize, bottom = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (At(got, x, y) == 0xFF0000u) ++red, top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_NEAR(kSize * kSize / 2, red, 3 * kSize);
    EXPECT_NEAR(kSize / 2, bottom - top + 1, 3);
}

// An enhanced metafile from 32-bit fields: header (bounds and frame = the page, on a
// reference device of the page's pixels, 50 mm square), records, end.
struct EmfWriter {
    std::vector<uint32_t> fields;
    uint32_t records = 0;
    void Record(uint32_t type, std::initializer_list<uint32_t> values) {
        fields.push_back(type);
        fields.push_back(8 + 4 * static_cast<uint32_t>(values.size()));
        fields.insert(fields.end(), values);
        ++records;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint32_t> all(27, 0);
        all[0] = 1;
        all[1] = 108;
        all[4] = all[5] = kSize;   // bounds right, bottom
        all[8] = all[9] = 5000;    // frame
        all[10] = 0x464D4520;      // signature
        all[11] = 0x10000;
        all[13] = records + 2;
        all[14] = kHandles;
        all[18] = all[19] = kSize;  // device in pixels
        all[20] = all[21] = 50;     // and in millimetres
        all.insert(all.end(), fields.begin(), fields.end());
        all.insert(all.end(), {14, 20, 0, 16, 20});
        all[12] = 4 * static_cast<uint32_t>(all.size());
        std::vector<uint8_t> b(4 * all.size());
        std::memcpy(b.data(), all.data(), b.size());
        return b;
    }
    // Slots of the handle table, the metafile's own (0) included.
    static constexpr uint32_t kHandles = 16;
};

TEST_F(MetafilePlay, EnhancedObjectsAreFoundByTheirHandleNumbers) {
    constexpr uint32_t kStockBlackBrush = 0x80000004, kStockNullPen = 0x80000008;
    struct Case {
        const char *name;
        std::function<void(EmfWriter &)> records;
        int result;
        uint32_t colour;  // at the square's centre, as 0x00BBGGRR
    };
    const Case cases[] = {
        {"handle numbers after a stock selection",
         [&](EmfWriter &w) {
             w.Record(39, {1, 0, 0x0000FF, 0});  // red brush, handle 1
             w.Record(39, {2, 0, 0x00FF00, 0});  // green brush, handle 2
             w.Record(37, {kStockBlackBrush});
             w.Record(37, {2});
         },
         0, 0x00FF00},
        {"a freed handle taken by a new object",
         [&](EmfWriter &w) {
             w.Record(39, {1, 0, 0x0000FF, 0});
             w.Record(39, {2, 0, 0x00FF00, 0});
             w.Record(40, {1});
             w.Record(39, {1, 0, 0xFF0000, 0});  // blue, handle 1 again
             w.Record(37, {1});
         },
         0, 0xFF0000},
        {"stock brush selected directly", [&](EmfWriter &w) { w.Record(37, {kStockBlackBrush}); }, 0, 0x000000},
        {"unknown handle", [&](EmfWriter &w) { w.Record(37, {9}); }, 1, 0xFFFFFF},
        {"bitblt", [&](EmfWriter &w) { w.Record(76, {0, 0, 0, 0, 0, 0, 10, 10, 0xCC0020}); }, 1, 0xFFFFFF},
        {"second header", [&](EmfWriter &w) { w.Record(1, {0, 0, 0, 10, 10}); }, 1, 0xFFFFFF},
        {"polygon count past the record", [&](EmfWriter &w) { w.Record(3, {0, 0, 9, 9, 1000000, 1, 1}); }, 1, 0xFFFFFF},
        {"image offset past the record",
         [&](EmfWriter &w) { w.Record(81, {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 5000, 40, 5040, 16, 0, 0xCC0020, 4, 4}); }, 1,
         0xFFFFFF},
        {"a window extent set alone",
         [&](EmfWriter &w) {
             w.Record(17, {8});      // anisotropic
             w.Record(9, {1, 1});    // the viewport's extent stays the device's (1, 1)
             w.Record(39, {1, 0, 0x00FF00, 0});
             w.Record(37, {1});
         },
         0, 0x00FF00},
        {"zero scale denominators", [&](EmfWriter &w) {
             w.Record(39, {1, 0, 0x00FF00, 0});
             w.Record(37, {1});
             w.Record(32, {1, 0, 1, 0});
             w.Record(31, {5, 0, 5, 0});
         }, 0, 0x00FF00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmfWriter w;
        w.Record(37, {kStockNullPen});
        c.records(w);
        w.Record(43, {50, 50, 150, 150});
        const std::vector<uint8_t> bytes = w.Bytes();
        Page page;
        EXPECT_EQ(c.result, EmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 0));
        const uint32_t got = At(page.Pixels(), 100, 100);
        const uint32_t want = (c.colour & 0xFF) << 16 | (c.colour & 0xFF00) | (c.colour >> 16 & 0xFF);
        EXPECT_EQ(want, got) << std::hex << got;
        // The platform plays on past a record the importer stops at.
        if (c.result == 0) ExpectPlayersAgree("emf", c.name, PlatformPixels(bytes), page.Pixels());
    }
}

// Objects are created into slots out of order, slots freed and filled again (one while
// its brush is still selected, which keeps drawing with it), and a freed slot selected:
// each square takes the brush and pen the platform gives it.
TEST_F(MetafilePlay, EnhancedObjectSlotsFreedAndReusedOutOfOrder) {
    constexpr uint32_t kStockBlackBrush = 0x80000004, kStockNullPen = 0x80000008;
    constexpr uint32_t red = 0x1E1EDC, green = 0x28A01E, blue = 0xC82814, yellow = 0x14C8E6, cyan = 0xC8C814;
    EmfWriter w;
    auto square = [&](uint32_t x, uint32_t y) { w.Record(43, {x, y, x + 50, y + 50}); };
    w.Record(37, {kStockNullPen});
    w.Record(39, {3, 0, red, 0});
    w.Record(39, {1, 0, green, 0});
    w.Record(39, {2, 0, blue, 0});
    w.Record(37, {2});
    square(10, 10);
    w.Record(40, {1});
    w.Record(38, {1, 0, 5, 0, 0});  // a black pen, 5 wide, in the freed slot
    w.Record(37, {1});
    w.Record(37, {3});
    square(70, 10);
    w.Record(40, {3});
    w.Record(39, {3, 0, yellow, 0});
    square(130, 10);
    w.Record(37, {3});
    w.Record(37, {kStockNullPen});
    square(10, 70);
    w.Record(40, {2});
    w.Record(37, {2});
    square(70, 70);
    w.Record(39, {2, 0, cyan, 0});
    w.Record(37, {2});
    square(130, 70);
    w.Record(37, {kStockBlackBrush});
    square(10, 130);
    w.Record(37, {1});
    w.Record(37, {2});
    square(70, 130);
    for (uint32_t slot : {1, 2, 3}) w.Record(40, {slot});
    const std::vector<uint8_t> bytes = w.Bytes();
    Page page;
    EXPECT_EQ(0, EmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 0));
    const std::vector<uint32_t> got = page.Pixels(), want = PlatformPixels(bytes);
    const struct {
        int x, y;
        uint32_t colour;  // 0x00BBGGRR
        bool edge;        // the black pen's edge on the square's left side
    } squares[] = {{10, 10, blue, false},   {70, 10, red, true},     {130, 10, red, true},  {10, 70, yellow, false},
                   {70, 70, yellow, false}, {130, 70, cyan, false},  {10, 130, 0, false},   {70, 130, cyan, true}};
    for (const auto &q : squares) {
        SCOPED_TRACE(testing::Message() << "square at " << q.x << ", " << q.y);
        const uint32_t rgb = (q.colour & 0xFF) << 16 | (q.colour & 0xFF00) | (q.colour >> 16 & 0xFF);
        EXPECT_EQ(rgb, At(want, q.x + 25, q.y + 25)) << "the platform";
        EXPECT_EQ(rgb, At(got, q.x + 25, q.y + 25)) << std::hex << At(got, q.x + 25, q.y + 25);
        EXPECT_EQ(q.edge ? 0u : rgb, At(got, q.x + 1, q.y + 25)) << std::hex << At(got, q.x + 1, q.y + 25);
    }
    ExpectPlayersAgree("emf", "object slots reused out of order", want, got);
}

// The platform records a pattern fill (PatBlt) as a bit transfer without a source: the
// importer fills with the brush, white or black as the operation says and plays on; a
// transfer from a bitmap still stops it.
TEST_F(MetafilePlay, EnhancedPatternFillsRecordedAsTransfersWithoutASource) {
    HENHMETAFILE m = RecordEmf([](HDC dc) {
        HBRUSH red = CreateSolidBrush(RGB(220, 30, 30));
        HGDIOBJ old = SelectObject(dc, red);
        PatBlt(dc, 20, 20, 100, 60, PATCOPY);
        PatBlt(dc, 40, 40, 30, 20, WHITENESS);
        PatBlt(dc, 130, 20, 50, 160, BLACKNESS);
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 20, 160, 101, 191);
        SelectObject(dc, old);
        DeleteObject(red);
    });
    ASSERT_NE(nullptr, m);
    const std::vector<uint8_t> bytes = EmfBytes(m);
    DeleteEnhMetaFile(m);
    int transfers = 0;
    for (uint32_t at = 0, type, size; at + 8 <= bytes.size(); at += size) {
        std::memcpy(&type, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 4);
        transfers += type == 76;
        if (size < 8) break;
    }
    EXPECT_EQ(3, transfers);
    Page page;
    EXPECT_EQ(0, EmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 0));
    const std::vector<uint32_t> got = page.Pixels(), want = PlatformPixels(bytes);
    const struct {
        int x, y;
        uint32_t rgb;
    } probes[] = {{30, 30, 0xDC1E1E}, {55, 50, 0xFFFFFF}, {150, 100, 0}, {60, 175, 0xDC1E1E}};
    for (const auto &p : probes) {
        EXPECT_EQ(p.rgb, At(want, p.x, p.y)) << "the platform at " << p.x << ", " << p.y;
        EXPECT_EQ(p.rgb, At(got, p.x, p.y)) << p.x << ", " << p.y;
    }
    ExpectPlayersAgree("emf", "pattern fills", want, got);
}

// Fills the advances of each wide text record whose advances are all 0 with the screen's
// System font advances of its characters.
void FillSystemAdvances(std::vector<uint8_t> *bytes) {
    std::vector<uint8_t> &b = *bytes;
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, GetStockObject(SYSTEM_FONT));
    for (uint32_t at = 0, type, size; at + 8 <= b.size(); at += size) {
        std::memcpy(&type, &b[at], 4);
        std::memcpy(&size, &b[at + 4], 4);
        if (size < 8 || at + size > b.size()) break;
        if (type != 84 || size < 76) continue;  // EXTTEXTOUTW
        uint32_t count, text, advances;
        std::memcpy(&count, &b[at + 44], 4);
        std::memcpy(&text, &b[at + 48], 4);
        std::memcpy(&advances, &b[at + 72], 4);
        if (text + 2ull * count > size || advances + 4ull * count > size) continue;
        bool written = false;  // by a recorder that realised the font
        for (uint32_t i = 0; i < count; ++i) {
            int32_t dx;
            std::memcpy(&dx, &b[at + advances + 4 * i], 4);
            written = written || dx != 0;
        }
        if (written) continue;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t code;
            std::memcpy(&code, &b[at + text + 2 * i], 2);
            INT width = 0;
            GetCharWidth32W(screen, code, code, &width);
            const int32_t dx = width;
            std::memcpy(&b[at + advances + 4 * i], &dx, 4);
        }
    }
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
}

// Text recorded before any font was selected: a device starts with its System font, and
// both importers draw such text in it as the platform does: the same face (the one the
// platform puts in for "System"), its cell height taken as a cell height, the lines where
// the platform puts them. The enhanced importer started from its own 333-unit font before
// (30 % of the page differed), then from the System font drawn in the sans-serif fallback
// one em too large. A font selected with a positive height (a cell height) is drawn at the
// em height within that cell, not one as large as the cell (3 % before).
// The platform's enhanced recorder writes every advance of such text as 0 (it realises no
// font for it) and its player then stacks the characters on one place; the advances are
// filled in as the System font gives them, as a recorder that realises the font writes
// them, so that the platform's player shows the lines the importer is compared with.
TEST_F(MetafilePlay, TextWithNoFontSelectedTakesTheSystemFont) {
    const auto lines = [](HDC dc) {
        SetBkMode(dc, TRANSPARENT);
        for (int line = 0; line < 6; ++line) TextOutA(dc, 10, 20 + 28 * line, "No font was selected", 20);
    };
    const auto cell = [&](HDC dc) {
        LOGFONTA lf = {};
        lf.lfHeight = 20;  // the cell, internal leading included
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "Tahoma");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        lines(dc);
        SelectObject(dc, old);
        DeleteObject(font);
    };
    auto ink = [](const std::vector<uint32_t> &p) {
        RECT box = {kSize, kSize, 0, 0};
        int count = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if ((p[y * kSize + x] & 0xFF) > 128) continue;
                ++count;
                box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x),
                       std::max<LONG>(box.bottom, y)};
            }
        return std::make_pair(count, box);
    };
    const struct {
        const char *name;
        bool enhanced;
        std::function<void(HDC)> draw;
        bool zeroAdvances;  // recorded with every advance 0
    } kinds[] = {{"text with no font selected", true, lines, true},
                 {"windows metafile text with no font", false, lines, false},
                 {"text in a font of a positive height", true, cell, false}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<uint8_t> bytes;
        if (kind.enhanced) {
            HENHMETAFILE m = RecordEmf(kind.draw);
            ASSERT_NE(nullptr, m);
            bytes = EmfBytes(m);
            DeleteEnhMetaFile(m);
            if (kind.zeroAdvances) FillSystemAdvances(&bytes);
        } else {
            HMETAFILE m = RecordWmf(kind.draw);
            ASSERT_NE(nullptr, m);
            bytes = WmfBytes(m);
            DeleteMetaFile(m);
        }
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        Page page;
        EXPECT_EQ(0, kind.enhanced ? EmfPlayBytes(page.ctx, bytes.data(), size, &kTarget, 0)
                                   : WmfPlayBytes(page.ctx, bytes.data(), size, &kTarget, 0));
        std::vector<uint32_t> want;
        if (kind.enhanced) {
            want = PlatformPixels(bytes);
        } else {
            HMETAFILE m = SetMetaFileBitsEx(size, bytes.data());
            ASSERT_NE(nullptr, m);
            want = PlatformPixels([&](HDC dc) { PlayMetaFile(dc, m); });
            DeleteMetaFile(m);
        }
        const std::vector<uint32_t> got = page.Pixels();
        const auto platform = ink(want), importer = ink(got);
        const double nearby = DifferingNearby(want, got, kWholePage);
        std::printf("figure %s %-44s importer against the platform %5.2f %% (ink %d pixels against %d, box %ld,%ld-%ld,%ld "
                    "against %ld,%ld-%ld,%ld)\n",
                    kind.enhanced ? "emf" : "wmf", kind.name, 100 * nearby, importer.first, platform.first,
                    static_cast<long>(importer.second.left), static_cast<long>(importer.second.top),
                    static_cast<long>(importer.second.right), static_cast<long>(importer.second.bottom),
                    static_cast<long>(platform.second.left), static_cast<long>(platform.second.top),
                    static_cast<long>(platform.second.right), static_cast<long>(platform.second.bottom));
        ASSERT_GT(platform.first, 100);
        EXPECT_NEAR(importer.second.left, platform.second.left, 2);
        EXPECT_NEAR(importer.second.top, platform.second.top, 2);
        EXPECT_NEAR(importer.second.right, platform.second.right, 2);
        EXPECT_NEAR(importer.second.bottom, platform.second.bottom, 2);
        EXPECT_LE(nearby, 0.01);
    }
}

// Damaged copies of platform-written files play without a crash or a hang.
TEST_F(MetafilePlay, MutatedFilesPlaySafely) {
    HMETAFILE m = RecordWmf([](HDC dc) {
        DrawShapes(dc);
        DrawImages(dc);
    });
    HENHMETAFILE e = RecordEmf([](HDC dc) {
        DrawShapes(dc);
        DrawImages(dc);
    });
    const std::vector<uint8_t> wmf = WmfBytes(m), emf = EmfBytes(e);
    DeleteMetaFile(m);
    DeleteEnhMetaFile(e);
    Page page;
    // Each round damages both files in 1 to 8 places with all four kinds of damage. A round
    // makes its damage from its own number, so the long run can share the rounds out.
    const int rounds = testsupport::CampaignCases(40, 100000);
    int used[4] = {};  // changes of each kind: the sample holds every kind
    for (int round = 0; round < rounds; ++round) {
        if (!testsupport::CampaignRunsCase(round)) continue;
        std::mt19937 random(12345u + static_cast<uint32_t>(round));
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<uint8_t> b = kind ? emf : wmf;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < changes; ++k) {
                const size_t at = random() % b.size();
                const unsigned damage = random() % 4;
                ++used[damage];
                switch (damage) {
                case 0: b[at] = static_cast<uint8_t>(random()); break;
                case 1: b[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                case 2: b[at] = 0xFF; break;
                default: b.resize(at + 1); break;
                }
            }
            if (round % 2) {  // and every other file: blocks inserted, copied or cut, record lengths extreme
                testsupport::CaseRng anywhere(static_cast<uint64_t>(2 * round + kind));
                testsupport::Mutate(b, anywhere);
                if (b.empty()) b.push_back(0);
            }
            const uint32_t size = static_cast<uint32_t>(b.size());
            const int r = kind ? EmfPlayBytes(page.ctx, b.data(), size, &kTarget, round & 1)
                               : WmfPlayBytes(page.ctx, b.data(), size, &kTarget, round & 1);
            ASSERT_TRUE(r == 0 || r == 1) << r;
            EXPECT_HEAPS_SOUND((kind ? "EMF" : "WMF") << " round " << round);
        }
    }
    for (int damage : used) EXPECT_GT(damage, 0);
}


/* Plays the bytes (an enhanced metafile when `emf`) into a 16-bit binary metafile
 * recorder: the player's answer, the recorder's finish, and whether the recording opens
 * and plays to its end again (0; records that failed when drawn may be left out). */
struct Recorded {
    int played = -1, finished = -1, again = -1;
};
Recorded RecordSixteenBit(const std::vector<uint8_t> &b, bool emf, int keepAspect) {
    Recorded r;
    MetaStream out;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out)) return r;
    UdxBinaryMetafileDeviceData data = {};
    data.stream = &out;
    UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &data);
    if (recorder) {
        const uint32_t size = static_cast<uint32_t>(b.size());
        r.played = emf ? EmfPlayBytes(recorder, b.data(), size, &kTarget, keepAspect)
                       : WmfPlayBytes(recorder, b.data(), size, &kTarget, keepAspect);
        r.finished = UdxFinishBinaryMetafile(recorder);
        UdxDestroy(recorder);
    }
    CloseMetaStream(&out);
    MetaStream in;
    if (out.memory && OpenMetaStream(out.memory, META_MEMORY_STREAM, 1, &in)) {
        if (NmxPlayer *player = NmxPlayerCreate(&in)) {
            Page page;
            r.again = NmxPlayerPlayAll(player, page.ctx);
            if (r.again == NMX_RECORDS_DROPPED) r.again = 0;
            NmxPlayerFree(player);
        }
        CloseMetaStream(&in);
    }
    if (out.memory) GlobalFree(out.memory);
    return r;
}

/* Damaged files played into the 16-bit binary metafile recorder: no freed memory is read,
 * and a recording whose finish answered success opens and plays to its end again. (The
 * recorder wrote an image whose record it could not hold when the file was finished, by
 * its address, after the player had released it: the sample's EMF of round 101. And of a
 * campaign's recordings 34 did not read again: page boxes and pens past the 16-bit
 * coordinates failed the file's end, which its destruction could not answer.) */
TEST_F(MetafilePlay, MutatedFilesRecordWhole) {
    HMETAFILE m = RecordWmf([](HDC dc) {
        DrawShapes(dc);
        DrawImages(dc);
    });
    HENHMETAFILE e = RecordEmf([](HDC dc) {
        DrawShapes(dc);
        DrawImages(dc);
    });
    const std::vector<uint8_t> wmf = WmfBytes(m), emf = EmfBytes(e);
    DeleteMetaFile(m);
    DeleteEnhMetaFile(e);
    const int rounds = testsupport::CampaignCases(400, 50000);
    int finished = 0, ran = 0;
    for (int round = 0; round < rounds; ++round) {
        if (!testsupport::CampaignRunsCase(round)) continue;
        ++ran;
        std::mt19937 random(12345u + static_cast<uint32_t>(round));
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<uint8_t> b = kind ? emf : wmf;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < changes; ++k) {
                const size_t at = random() % b.size();
                switch (random() % 4) {
                case 0: b[at] = static_cast<uint8_t>(random()); break;
                case 1: b[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                case 2: b[at] = 0xFF; break;
                default: b.resize(at + 1); break;
                }
            }
            if (round % 2) {
                testsupport::CaseRng anywhere(static_cast<uint64_t>(2 * round + kind));
                testsupport::Mutate(b, anywhere);
                if (b.empty()) b.push_back(0);
            }
            const Recorded r = RecordSixteenBit(b, kind != 0, round & 1);
            EXPECT_HEAPS_SOUND((kind ? "EMF" : "WMF") << " round " << round);
            if (r.finished != 0) continue;
            ++finished;
            EXPECT_EQ(0, r.again) << (kind ? "EMF" : "WMF") << " round " << round << " played " << r.played;
        }
    }
    // Measured against the rounds this program ran: a shard runs only its share of them.
    EXPECT_GT(finished, ran / 2);
}

}  // namespace
