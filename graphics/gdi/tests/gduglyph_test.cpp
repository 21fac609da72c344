// Glyph output on a 24-bit DIB: the font manager's fast method and the outline method
// give the same ink; small characters become placeholder boxes above the threshold;
// a y-down mapping draws the characters upright; the outline extent's numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "graphics/fonts/fonts.h"
#include "testsupport/gdudraw.h"
#include "graphics/gdi/gduglyph.h"
#include "graphics/gdi/gduinit.h"
#include "testsupport/gdutest.h"

namespace {

constexpr int kWidth = 200, kHeight = 100;

FillRecord Black() {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_UNIFORM;
    f.uniform.color.model = 5;
    f.uniform.color.paletteType = 5;
    return f;
}

int FaceOf(const char *const *names) {
    for (const char *const *n = names; *n; ++n) {
        FaceInfo info = {};
        int missing = 1;
        if (FMFindFaceByName(*n, &info, &missing) && !missing) return info.faceIndex;
    }
    return 0;
}

// Ink of "FLy" at size 60 drawn on a fresh target; mapping 1 = y up, 0 = y down.
std::vector<uint8_t> Ink(int textAsPaths, bool yUp, int smallGlyph = 0, int *drawnResult = nullptr) {
    gdudraw::Target t(kWidth, kHeight);
    if (!yUp) {
        CGISetViewportExt(t.ctx, 1, 1);
        CGISetViewportOrg(t.ctx, 0, 0);
    }
    t.gc.textAsPaths = textAsPaths;
    t.gc.smallGlyph = smallGlyph;
    static const char *const kFaces[] = {"Liberation Sans", "Arial", "Tahoma", "DejaVu Sans", nullptr};
    const int face = FaceOf(kFaces);
    AffineMatrix m;
    MtxIdentity(&m);
    const int size = 60;
    const FontHandle font = FMCreateFont(t.ctx, face, 0x40, size, &m, 0, 0);
    const uint16_t codes[3] = {'F', 'L', 'y'};
    // Baseline 30 pixels above the bottom, in the page units of the mapping.
    const int base = yUp ? 30 : kHeight - 30;
    const POINT positions[3] = {{20, base}, {70, base}, {115, base}};
    const int32_t angles[3] = {0, 0, 0};
    int32_t style[9] = {};
    style[GDU_TEXT_STYLE_SIZE_WORD] = size;
    const FillRecord fill = Black();
    const WorldRect reference = {0, kHeight, kWidth, 0};
    const int r = GduDrawGlyphs(&t.gc, font, style, codes, 3, positions, &m, angles, &fill, nullptr, 0, &reference,
                                nullptr);
    if (drawnResult) *drawnResult = r;
    FMReleaseFont(font);
    GdiFlush();
    std::vector<uint8_t> ink(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ink[y * kWidth + x] = t.At(x, y) != 0xFFFFFF;
    return ink;
}

double IoU(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / either : 0;
}
int Count(const std::vector<uint8_t> &a) {
    int n = 0;
    for (uint8_t v : a) n += v;
    return n;
}

}  // namespace

TEST(GduGlyph, FastAndOutlineMethodsAgree) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    ASSERT_NE(GduFontRasterizer(), 0);
    int r1 = 0, r2 = 0;
    const std::vector<uint8_t> fast = Ink(0, true, 0, &r1);
    const std::vector<uint8_t> outline = Ink(1, true, 0, &r2);
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 1);
    ASSERT_GT(Count(fast), 500);
    ASSERT_GT(Count(outline), 500);
    EXPECT_GE(IoU(fast, outline), 0.85);
    // A y-down mapping draws the same upright characters at the same place.
    const std::vector<uint8_t> down = Ink(1, false);
    EXPECT_GE(IoU(outline, down), 0.97);
    const std::vector<uint8_t> downFast = Ink(0, false);
    EXPECT_GE(IoU(fast, downFast), 0.97);
}

TEST(GduGlyph, SmallCharactersAsBoxes) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    // Above the threshold (60 pixels on a 100-pixel limit) every character is a box of
    // a third by two thirds of the size at its position.
    for (int method : {0, 1}) {
        const std::vector<uint8_t> boxes = Ink(method, true, 100);
        if (method == 1) {
            // The outline method draws only the outline of the box, and there is none.
            EXPECT_EQ(Count(boxes), 0);
            continue;
        }
        EXPECT_NEAR(Count(boxes), 3 * 20 * 40, 3 * 70);
        EXPECT_EQ(boxes[(kHeight - 50) * kWidth + 30], 1);   // inside the first box
        EXPECT_EQ(boxes[(kHeight - 50) * kWidth + 50], 0);   // right of it
    }
    // At the default threshold 0 every character is drawn in full.
    EXPECT_GT(Count(Ink(0, true, 0)), 500);
}

namespace {

// What a run of characters could leave changed on its context, as named numbers.
std::vector<std::pair<std::string, long>> ContextState(CGIContext *ctx) {
    HDC dc = ctx->hdc;
    SIZE we = {}, ve = {};
    POINT wo = {}, vo = {};
    GetWindowExtEx(dc, &we);
    GetViewportExtEx(dc, &ve);
    GetWindowOrgEx(dc, &wo);
    GetViewportOrgEx(dc, &vo);
    auto handle = [&](UINT type) {
        return static_cast<long>(reinterpret_cast<uintptr_t>(GetCurrentObject(dc, type)));
    };
    return {{"map mode", GetMapMode(dc)},
            {"window extent", we.cx * 100000L + we.cy},
            {"viewport extent", ve.cx * 100000L + ve.cy},
            {"window origin", wo.x * 100000L + wo.y},
            {"viewport origin", vo.x * 100000L + vo.y},
            {"fill mode", GetPolyFillMode(dc)},
            {"font", handle(OBJ_FONT)},
            {"pen", handle(OBJ_PEN)},
            {"brush", handle(OBJ_BRUSH)},
            {"background mode", GetBkMode(dc)},
            {"background colour", static_cast<long>(GetBkColor(dc))},
            {"text colour", static_cast<long>(GetTextColor(dc))},
            {"text alignment", static_cast<long>(GetTextAlign(dc))},
            {"stretch mode", GetStretchBltMode(dc)},
            {"mix", GetROP2(dc)},
            {"record: map mode", ctx->mapMode},
            {"record: window extent", ctx->windowExtX * 100000L + ctx->windowExtY},
            {"record: viewport extent", ctx->viewportExtX * 100000L + ctx->viewportExtY},
            {"record: window origin", ctx->windowOrgX * 100000L + ctx->windowOrgY},
            {"record: viewport origin", ctx->viewportOrgX * 100000L + ctx->viewportOrgY},
            {"record: saves", ctx->saveTop}};
}

}  // namespace

TEST(GduGlyph, ARunInABrushLeavesItsContextAsItFoundIt) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    static const char *const kFaces[] = {"DejaVu Sans", "Liberation Sans", nullptr};
    const int face = FaceOf(kFaces);
    AffineMatrix upright, skew;
    MtxIdentity(&upright);
    MtxIdentity(&skew);
    MtxSetLinear(&skew, 1, 0, 0.35, 1);
    // Upright characters are drawn as text, skewed ones rasterised; small capitals select their
    // second font into the context. The window of a hardware-viewport context is programmed
    // for the run.
    const struct Case {
        const char *name;
        const AffineMatrix *m;
        uint32_t style;
        bool hardware;
        bool raster;
    } cases[] = {
        {"upright", &upright, 0x40, false, false},
        {"skewed", &skew, 0x40, false, false},
        {"small capitals", &upright, 0x40 | (1u << 29), false, false},
        {"upright, raster driver", &upright, 0x40, false, true},
        {"skewed, raster driver", &skew, 0x40, false, true},
        {"upright, hardware viewport", &upright, 0x40, true, false},
        {"skewed, hardware viewport", &skew, 0x40 | (1u << 29), true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        gdudraw::Target t(kWidth, kHeight);
        int unit = 1;
        if (k.hardware) {
            CGIDetachDC(t.ctx);
            SetMapMode(t.dc, MM_ANISOTROPIC);
            SetViewportExtEx(t.dc, 1, -1, nullptr);
            SetViewportOrgEx(t.dc, 0, kHeight, nullptr);
            t.ctx = CGIAttachDCHardwareViewport(t.dc);
            ASSERT_NE(t.ctx, nullptr);
            t.gc.cgi = t.ctx;
            CGISetMapMode(t.ctx, MM_ANISOTROPIC);
            CGISetWindowOrg(t.ctx, 0, 0);
            CGISetWindowExt(t.ctx, 846, 846);
            unit = 846;
            // The run programs the window anew; it finds another one, left by the owner.
            SetWindowExtEx(t.dc, 2, 2, nullptr);
            SetWindowOrgEx(t.dc, 3, 4, nullptr);
        }
        const int size = 40 * unit;
        const FontHandle font = FMCreateFont(t.ctx, face, k.style, size, k.m, 0, 0);
        ASSERT_NE(font, 0);
        HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
        HGDIOBJ oldPen = SelectObject(t.dc, pen);
        SetPolyFillMode(t.dc, WINDING);
        SetBkMode(t.dc, OPAQUE);
        SetBkColor(t.dc, RGB(10, 20, 30));
        SetTextColor(t.dc, RGB(0, 200, 0));
        SetTextAlign(t.dc, TA_RIGHT | TA_BOTTOM);
        SetStretchBltMode(t.dc, HALFTONE);
        const auto before = ContextState(t.ctx);
        const uint16_t codes[3] = {'F', 'x', 'y'};
        const POINT positions[3] = {{20 * unit, 30 * unit}, {60 * unit, 30 * unit}, {100 * unit, 30 * unit}};
        const int32_t angles[3] = {0, 0, 0};
        int32_t style[9] = {};
        style[GDU_TEXT_STYLE_SIZE_WORD] = size;
        if (k.raster) {
            GduDrawGlyphsRaster(t.ctx, font, style, codes, 3, positions, k.m, angles, 0, 0,
                                static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        } else {
            const FillRecord fill = Black();
            const WorldRect reference = {0, kHeight * unit, kWidth * unit, 0};
            EXPECT_EQ(GduDrawGlyphs(&t.gc, font, style, codes, 3, positions, k.m, angles, &fill, nullptr, 0,
                                    &reference, nullptr),
                      1);
        }
        const auto after = ContextState(t.ctx);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
        GdiFlush();
        int ink = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ink += t.At(x, y) != 0xFFFFFF;
        EXPECT_GT(ink, 200);
        SelectObject(t.dc, oldPen);
        DeleteObject(pen);
        FMReleaseFont(font);
    }
}

TEST(GduGlyph, OutlineExtent) {
    OutlineRecord o = {};
    EXPECT_EQ(GduOutlineExtent(nullptr), 0);
    o.flags = 1;
    o.width = 100;
    EXPECT_EQ(GduOutlineExtent(&o), 0);
    o.flags = 2;
    o.stretch = 150;
    EXPECT_EQ(GduOutlineExtent(&o), 150);
    o.endArrow = 5;
    EXPECT_EQ(GduOutlineExtent(&o), 2700);
    o.endArrow = 0;
    o.stretch = 100;
    o.flags = 2 | OUTLINE_NIB_TRANSFORMED;
    MtxIdentity(&o.transform);
    o.transform.a = 2;
    o.transform.d = 2;
    EXPECT_EQ(GduOutlineExtent(&o), 282);  // |(200, 200)|
}
