// The display drivers: a clipped scene drawn through type 1 into a DIB section (the
// driver holds a GDI region) and through type 2 into a Windows metafile played back into
// one (the clip filter clips); Cairo renders the same scene for the Python check. Then
// the drivers' answers, region stack, snapping and host drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/dispdriver.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/gdutest.h"
#include "testsupport/surface.h"
#include "drawing/drivers/builtin.h"
#include "testsupport/patternblock.h"

namespace dispdriver_test {

constexpr int kSize = 200;  // pixels, 100 units each, y up

void MapUnits(CGIContext *cgi, int width = kSize, int height = kSize) {
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowOrg(cgi, 0, 0);
    CGISetWindowExt(cgi, width * 100, height * 100);
    CGISetViewportOrg(cgi, 0, height);
    CGISetViewportExt(cgi, width, -height);
}

FillRecord Uniform(COLORREF c) {
    FillRecord fill{};
    fill.type = 1;
    fill.uniform.color.model = 5;
    fill.uniform.color.paletteType = 5;
    fill.uniform.color.comp[CLR_RED] = GetRValue(c);
    fill.uniform.color.comp[CLR_GREEN] = GetGValue(c);
    fill.uniform.color.comp[CLR_BLUE] = GetBValue(c);
    return fill;
}

// A white (or given) DIB section with the test mapping and display options on it.
struct Screen {
    testsupport::DibSurface surface;
    CGIContext *cgi;
    UdxDeviceOptions options;
    explicit Screen(COLORREF background = RGB(255, 255, 255)) : surface(kSize, kSize, background) {
        cgi = CGIAttachDC(surface.dc());
        MapUnits(cgi);
        UdxInitDeviceOptions(&options, cgi, nullptr);
    }
    ~Screen() { CGIDetachDC(cgi); }
};

struct Shape {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(LONG x, LONG y, uint8_t n) {
        points.push_back({x, y});
        nodes.push_back(n);
    }
    int Count() const { return static_cast<int>(points.size()); }
};

// The clip: a pentagon with a curved side; the scene: a rectangle and a circle.
Shape ClipShape() {
    Shape s;
    s.Add(2000, 2000, 0x00);  // closed at its last node only
    s.Add(18000, 3000, 0x40);
    s.Add(17000, 15000, 0x40);
    s.Add(12000, 19000, 0xC0);
    s.Add(4000, 19000, 0xC0);
    s.Add(3000, 12000, 0x80);
    s.Add(2000, 2000, 0x48);
    return s;
}

std::vector<Shape> Scene() {
    Shape rect;
    rect.Add(-1000, 6000, 0x08);
    rect.Add(15000, 6000, 0x40);
    rect.Add(15000, 21000, 0x40);
    rect.Add(-1000, 21000, 0x40);
    rect.Add(-1000, 6000, 0x48);
    Shape circle;
    const LONG cx = 13000, cy = 7000, r = 6000, k = 3314;  // 0.5523 r
    circle.Add(cx + r, cy, 0x08);
    circle.Add(cx + r, cy + k, 0xC0), circle.Add(cx + k, cy + r, 0xC0), circle.Add(cx, cy + r, 0x80);
    circle.Add(cx - k, cy + r, 0xC0), circle.Add(cx - r, cy + k, 0xC0), circle.Add(cx - r, cy, 0x80);
    circle.Add(cx - r, cy - k, 0xC0), circle.Add(cx - k, cy - r, 0xC0), circle.Add(cx, cy - r, 0x80);
    circle.Add(cx + k, cy - r, 0xC0), circle.Add(cx + r, cy - k, 0xC0), circle.Add(cx + r, cy, 0x88);
    return {rect, circle};
}

void DrawScene(UdxFront *ctx, int filterClips) {
    const Shape clip = ClipShape();
    GduShape shape;
    shape.kind = GDU_SHAPE_PATH;
    shape.count = clip.Count();
    shape.points = clip.points.data();
    shape.nodes = clip.nodes.data();
    ASSERT_EQ(UdxAddClippingRegion(ctx, &shape, 0), 0);
    EXPECT_EQ(ctx->FindClipFilter()->IsFilterClipping(), filterClips);
    const COLORREF colours[2] = {RGB(255, 0, 0), RGB(0, 0, 255)};
    const std::vector<Shape> scene = Scene();
    for (size_t i = 0; i < scene.size(); ++i) {
        FillRecord fill = Uniform(colours[i]);
        OutlineRecord none{};
        none.flags = 1;
        UdxStyle style{};
        style.fill = &fill;
        style.outline = &none;
        const WorldRect bounds = {0, 20000, 20000, 0};
        EXPECT_EQ(UdxPolyCurve(ctx, &style, scene[i].Count(), scene[i].points.data(), scene[i].nodes.data(), &bounds,
                               nullptr),
                  0);
    }
    EXPECT_EQ(UdxRemoveLastClippingRegion(ctx), 0);
}

void WriteShape(std::ofstream &out, const char *name, const Shape &s) {
    out << name;
    for (int i = 0; i < s.Count(); ++i) out << ' ' << s.points[i].x << ' ' << s.points[i].y << ' ' << int(s.nodes[i]);
    out << '\n';
}

void WritePixels(std::ofstream &out, const char *name, const testsupport::DibSurface &surface) {
    GdiFlush();
    out << name;
    for (int i = 0; i < kSize * kSize; ++i) out << ' ' << (surface.bits()[i] & 0xFFFFFF);
    out << '\n';
}

struct Library {
    gdutest::Started started;
    Library() {
        UdxStartDrivers();
        UdxRegisterDisplayDrivers();
    }
    ~Library() { UdxStopDrivers(); }
};

TEST(UdxDisplayDrivers, ClippedSceneForCairo) {
    Library library;
    ASSERT_TRUE(library.started.ok);
    std::ofstream out("scene.txt");
    WriteShape(out, "clip", ClipShape());
    const std::vector<Shape> scene = Scene();
    WriteShape(out, "red", scene[0]);
    WriteShape(out, "blue", scene[1]);
    {
        // Type 1: the driver takes the region.
        Screen screen;
        testsupport::DibSurface &surface = screen.surface;
        UdxDeviceOptions &options = screen.options;
        UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
        ASSERT_NE(ctx, nullptr);
        UdxClipFilter *filter = dynamic_cast<UdxClipFilter *>(ctx->FindClipFilter());
        ASSERT_NE(filter, nullptr);
        DrawScene(ctx, 0);
        UdxDestroy(ctx);
        WritePixels(out, "display", surface);
    }
    {
        // Type 2: the metafile context refuses regions; the filter clips the paths.
        HDC meta = CreateMetaFileA(nullptr);
        ASSERT_NE(meta, nullptr);
        CGIContext *cgi = CGIAttachDC(meta);
        MapUnits(cgi);
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, cgi, nullptr);
        UdxFront *ctx = UdxCreate(UDX_DEV_METAFILE_DC, &options);
        ASSERT_NE(ctx, nullptr);
        DrawScene(ctx, 1);
        UdxDestroy(ctx);
        CGIDetachDC(cgi);
        HMETAFILE mf = CloseMetaFile(meta);
        ASSERT_NE(mf, nullptr);
        testsupport::DibSurface surface(kSize, kSize);
        EXPECT_TRUE(PlayMetaFile(surface.dc(), mf));
        DeleteMetaFile(mf);
        WritePixels(out, "metafile", surface);
    }
    out << "end\n";
}

TEST(UdxDisplayDrivers, AnswersRegionsAndSnapping) {
    Library library;
    Screen screen;
    testsupport::DibSurface &surface = screen.surface;
    CGIContext *cgi = screen.cgi;
    UdxDeviceOptions &options = screen.options;
    UdxDisplayDriver *driver = new UdxDisplayDriver(nullptr, &options);
    struct Case {
        int code, answer;
    } cases[] = {{1, 0}, {2, 0}, {4, 0}, {6, 0}, {13, 0}, {14, 0}, {22, 0}, {5, 0}, {3, 1}, {17, 1}, {11, 1}, {7, 1}};
    for (const Case &c : cases) EXPECT_EQ(driver->QueryCapability(c.code, nullptr), c.answer) << c.code;
    FillRecord ps{};
    ps.type = 6;
    EXPECT_EQ(driver->QueryCapability(5, &ps), 1);
    options.complexObjects = 1;
    EXPECT_EQ(driver->QueryCapability(5, &ps), 0);
    // Ten regions are held; the eleventh is refused so the clip filter takes over.
    const Shape clip = ClipShape();
    GduShape rect;
    rect.kind = GDU_SHAPE_RECT;
    rect.a = 15000, rect.b = 1000, rect.c = 1000, rect.d = 15000;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(driver->SetClippingRegion(&rect), 0) << i;
    EXPECT_EQ(driver->SetClippingRegion(&rect), 600);
    EXPECT_EQ(driver->ClipRegionCount(), 10);
    EXPECT_EQ(driver->ClearClipping(), 0);
    EXPECT_EQ(driver->ClipRegionCount(), 9);
    GduShape band;
    band.kind = GDU_SHAPE_XBAND;
    band.a = 0, band.b = 100;
    EXPECT_EQ(driver->SetClippingRegion(&band), 600);
    // Regions still held go back with the driver: the whole surface is drawable again.
    const int before = SaveDC(surface.dc());
    delete driver;
    RECT box;
    GetClipBox(surface.dc(), &box);
    EXPECT_EQ(box.right - box.left, kSize);
    EXPECT_EQ(box.bottom - box.top, kSize);
    EXPECT_GT(before, 0);

    driver = new UdxDisplayDriver(nullptr, &options);
    // Fill rule 2 changes nothing.
    SetPolyFillMode(surface.dc(), WINDING);
    EXPECT_EQ(driver->SetFillRule(2), 1);
    EXPECT_EQ(GetPolyFillMode(surface.dc()), WINDING);
    EXPECT_EQ(driver->SetFillRule(0), 1);
    EXPECT_EQ(GetPolyFillMode(surface.dc()), ALTERNATE);
    // Snapping: a vector shorter than a pixel becomes exactly one pixel.
    POINT p = {1234, 5678}, q = {1264, 5600};
    EXPECT_EQ(driver->SnapToDevicePixels(&p, &q), 1);
    EXPECT_EQ(p.x % 100, 0);
    EXPECT_EQ(q.x - p.x, 100);
    EXPECT_EQ(q.y - p.y, -100);
    // A mapping without extent answers 0 and leaves the points.
    CGISetViewportExt(cgi, 0, 0);
    POINT p2 = {10, 10}, q2 = {20, 20};
    EXPECT_EQ(driver->SnapToDevicePixels(&p2, &q2), 0);
    EXPECT_EQ(q2.x, 20);
    MapUnits(cgi);
    // Mapping slots 91 and 92 round-trip.
    UdxMapping m = {10, 20, 3000, 4000, 5, 6, 300, -400}, back{};
    EXPECT_EQ(driver->SetDeviceMapping(&m), 1);
    EXPECT_EQ(driver->GetDeviceMapping(&back), 1);
    EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
    MapUnits(cgi);
    // A rectangle outside the clip region but inside its box is visible.
    HRGN ring = CreateRectRgn(0, 0, 200, 200), hole = CreateRectRgn(50, 50, 150, 150);
    CombineRgn(ring, ring, hole, RGN_DIFF);
    SelectClipRgn(surface.dc(), ring);
    DeleteObject(ring);
    DeleteObject(hole);
    const WorldRect inHole = {8000, 12000, 12000, 8000};
    EXPECT_EQ(driver->IsRectVisible(&inHole), 1);
    SelectClipRgn(surface.dc(), nullptr);
    delete driver;
}

int g_tileCalls = 0;
uint32_t g_tileItem = 0;
int TileDraw(UdxFront *ctx, uint32_t item, uintptr_t) {
    ++g_tileCalls;
    g_tileItem = item;
    // The tile's content: a filled square over the whole picture.
    FillRecord fill = Uniform(RGB(255, 0, 0));
    UdxStyle style{};
    style.fill = &fill;
    const POINT sq[5] = {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}, {0, 0}};
    const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    return UdxPolyCurve(ctx, &style, 5, sq, nodes, nullptr, nullptr) == 0 ? 1 : 0;
}

TEST(UdxDisplayDrivers, VectorFillTilesAreDrawnByTheHost) {
    Library library;
    Screen screen;
    testsupport::DibSurface &surface = screen.surface;
    UdxDeviceOptions &options = screen.options;
    options.host.draw = TileDraw;
    UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(ctx, nullptr);
    FillRecord fill{};
    fill.type = 10;
    fill.tiled.tileData = 4242;
    fill.tiled.tileWidth = 4000;
    fill.tiled.tileHeight = 4000;
    fill.tiled.pictureRect[0] = 0, fill.tiled.pictureRect[1] = 4000;
    fill.tiled.pictureRect[2] = 4000, fill.tiled.pictureRect[3] = 0;
    UdxStyle style{};
    style.fill = &fill;
    const POINT tri[4] = {{2000, 2000}, {18000, 2000}, {10000, 18000}, {2000, 2000}};
    const uint8_t nodes[4] = {0x08, 0x40, 0x40, 0x48};
    const WorldRect bounds = {2000, 18000, 18000, 2000};
    EXPECT_EQ(UdxPolyCurve(ctx, &style, 4, tri, nodes, &bounds, nullptr), 0);
    UdxDestroy(ctx);
    GdiFlush();
    EXPECT_GT(g_tileCalls, 0);
    EXPECT_EQ(g_tileItem, 4242u);
    // Red inside the triangle, white outside it.
    EXPECT_EQ(surface.pixel(100, 150), RGB(255, 0, 0));
    EXPECT_EQ(surface.pixel(30, 50), RGB(255, 255, 255));
    // The driver gave the options' tile procedure back.
    EXPECT_EQ(options.tileProc, nullptr);
}

int g_hostCalls = 0;
int HostDraw(UdxFront *ctx, uint32_t item, uintptr_t user) {
    ++g_hostCalls;
    EXPECT_EQ(item, 77u);
    EXPECT_EQ(user, 5u);
    EXPECT_EQ(UdxGetDeviceType(ctx), UDX_DEV_DISPLAY);
    return 9;
}

TEST(UdxDisplayDrivers, HostDrawingAndTheMetafileDriver) {
    Library library;
    Screen screen;
    testsupport::DibSurface &surface = screen.surface;
    CGIContext *cgi = screen.cgi;
    UdxDeviceOptions &options = screen.options;
    options.host.draw = HostDraw;
    options.host.userData = 5;
    UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(ctx, nullptr);
    UdxDisplayDriver *driver = dynamic_cast<UdxDisplayDriver *>(ctx->FindLastDevice());
    ASSERT_NE(driver, nullptr);
    // The options' callbacks were taken over and the record now calls back into the driver.
    EXPECT_EQ(driver->HostCallbacks().draw, &HostDraw);
    EXPECT_NE(options.host.draw, &HostDraw);
    EXPECT_EQ(driver->DrawThroughHost(cgi, 77), 9);
    EXPECT_EQ(g_hostCalls, 1);
    UdxDestroy(ctx);

    UdxMetafileDcDriver meta(nullptr, &options);
    EXPECT_EQ(meta.QueryCapability(6, nullptr), 0);
    EXPECT_EQ(meta.QueryCapability(10, nullptr), 1);
    EXPECT_EQ(meta.QueryCapability(7, nullptr), 1);
    AffineMatrix sheared;
    MtxIdentity(&sheared);
    sheared.b = 0.5;
    EXPECT_EQ(meta.QueryCapability(7, &sheared), 0);
    options.textAsPaths = 1;
    EXPECT_EQ(meta.QueryCapability(7, nullptr), 0);
    options.textAsPaths = 0;
    EXPECT_EQ(meta.SetClippingRegion(nullptr), 202);
    EXPECT_EQ(meta.GetNativePenLimit(), 2);
    // Images: a rotated placement covers as much as the upright one (a sliver of its
    // corner lies off the surface); an empty image rectangle draws nothing.
    BmpImage *bits = BmpCreate(BMP_RGB, 4, 4, 0, 0);
    BmpFillBytes(bits, 0);
    UdxImage *image = UdxCreateImageFromBitmap(bits);
    AffineMatrix turn;
    MtxIdentity(&turn);
    MtxRotate(&turn, 30000000);
    const WorldRect rect = {2000, 8000, 8000, 2000}, empty = {2000, 2000, 2000, 2000};
    EXPECT_EQ(meta.DrawImage(nullptr, image, 5, &rect, &turn, &rect, 0, 0), 0);
    GdiFlush();
    EXPECT_GT(surface.count(RGB(0, 0, 0)), 60 * 60 * 9 / 10);
    EXPECT_LE(surface.count(RGB(0, 0, 0)), 60 * 60 + 60);
    const RECT all = {0, 0, kSize, kSize};
    FillRect(surface.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(meta.DrawImage(nullptr, image, 5, &empty, nullptr, &empty, 0, 0), 0);
    GdiFlush();
    EXPECT_EQ(surface.count(RGB(255, 255, 255)), kSize * kSize);
    EXPECT_EQ(meta.DrawImage(nullptr, image, 5, &rect, nullptr, &rect, 0, 0), 0);
    GdiFlush();
    EXPECT_EQ(surface.count(RGB(0, 0, 0)), 60 * 60);
    UdxReleaseImage(image);
    BmpDestroy(bits);
}

TEST(UdxDisplayDrivers, GlyphsAndGreekedText) {
    Library library;
    Screen screen;
    testsupport::DibSurface &surface = screen.surface;
    UdxDeviceOptions &options = screen.options;
    options.smallGlyph = 4;
    UdxDisplayDriver driver(nullptr, &options);
    FillRecord fill = Uniform(RGB(0, 255, 0));
    UdxStyle style{};
    style.fill = &fill;
    AffineMatrix m;
    MtxIdentity(&m);
    const WorldRect group = {0, 20000, 20000, 0};
    int face = fmtest::FaceIndex("Tahoma");
    if (face < 0) face = 0;
    const uint16_t codes[3] = {'W', 'W', 'W'};
    // Readable text: glyphs in the group's colour.
    EXPECT_EQ(driver.BeginTextGroup(&style, &m, &group), 0);
    EXPECT_EQ(driver.SetTextStyle(&style, face, 0, 5000, 0), 0);
    const POINT big[3] = {{2000, 12000}, {7000, 12000}, {12000, 12000}};
    EXPECT_EQ(driver.DrawChars(3, codes, big), 0);
    EXPECT_EQ(driver.EndTextGroup(), 0);
    GdiFlush();
    const int glyphPixels = surface.count(RGB(0, 255, 0), 0, 0, kSize, 100);
    EXPECT_GT(glyphPixels, 100);
    // Text at most 4 pixels high: a bar from a third to two thirds of the size.
    EXPECT_EQ(driver.BeginTextGroup(&style, &m, &group), 0);
    EXPECT_EQ(driver.SetTextStyle(&style, face, 0, 300, 0), 0);
    const POINT small[3] = {{2000, 3000}, {2200, 3000}, {2400, 3000}};
    EXPECT_EQ(driver.DrawChars(3, codes, small), 0);
    EXPECT_EQ(driver.EndTextGroup(), 0);
    GdiFlush();
    EXPECT_GT(surface.count(RGB(0, 255, 0), 18, 168, 30, 172), 0);
    EXPECT_EQ(surface.count(RGB(0, 255, 0), 0, 100, kSize, 166), 0);
}

TEST(UdxDisplayDrivers, AFountainTextGroupFillsTheGlyphs) {
    Library library;
    Screen screen;
    testsupport::DibSurface &surface = screen.surface;
    UdxDeviceOptions &options = screen.options;
    UdxDisplayDriver driver(nullptr, &options);
    FillRecord fountain;
    std::memset(&fountain, 0, sizeof fountain);
    fountain.type = FILL_FOUNTAIN;
    fountain.fountain.kind = FOUNTAIN_LINEAR;
    fountain.fountain.steps = 20;
    fountain.fountain.stopCount = 2;
    fountain.fountain.stops[0].color.model = fountain.fountain.stops[1].color.model = 5;
    fountain.fountain.stops[0].color.comp[CLR_RED] = 255;
    fountain.fountain.stops[1].color.comp[CLR_BLUE] = 255;
    fountain.fountain.stops[1].position = 100;
    UdxStyle style{};
    style.fill = &fountain;
    AffineMatrix m;
    MtxIdentity(&m);
    const WorldRect group = {1000, 16000, 19000, 4000};
    int face = fmtest::FaceIndex("Tahoma");
    if (face < 0) face = 0;
    EXPECT_EQ(driver.BeginTextGroup(&style, &m, &group), 0);
    EXPECT_EQ(driver.SetTextStyle(&style, face, 0, 9000, 0), 0);
    const uint16_t codes[3] = {'M', 'M', 'M'};
    const POINT at[3] = {{1500, 6000}, {7500, 6000}, {13500, 6000}};
    EXPECT_EQ(driver.DrawChars(3, codes, at), 0);
    EXPECT_EQ(driver.EndTextGroup(), 0);
    GdiFlush();
    // Inside the glyphs the fountain (reddish on the left, bluish on the right); no glyph
    // stays black; the background around them is untouched.
    int left = 0, right = 0, black = 0, other = 0;
    for (int y = 40; y < 160; ++y)
        for (int x = 10; x < 190; ++x) {
            const COLORREF c = surface.pixel(x, y);
            if (c == RGB(255, 255, 255)) continue;
            if (c == RGB(0, 0, 0)) ++black;
            else if (GetRValue(c) > GetBValue(c) && x < 60) ++left;
            else if (GetBValue(c) > GetRValue(c) && x > 140) ++right;
            else ++other;
        }
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(surface.count(RGB(255, 255, 255), 0, 0, kSize, 30), kSize * 30);
}

TEST(UdxDisplayDrivers, OneBitImagesThroughTheChain) {
    Library library;
    Screen screen(RGB(128, 128, 128));
    testsupport::DibSurface &surface = screen.surface;
    UdxDeviceOptions &options = screen.options;
    UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(ctx, nullptr);
    // Left half black, right half white; drawn as kind 2 with a white fill and black colour.
    BmpImage *bits = BmpCreate(BMP_MONO, 8, 4, 0, 0);
    for (int y = 0; y < 4; ++y) bits->pixels[y * bits->stride] = 0x0F;
    UdxImage *image = UdxCreateImageFromBitmap(bits);
    const WorldRect rect = {4000, 16000, 16000, 4000};
    EXPECT_EQ(UdxDrawBitmap(ctx, image, &rect), 0);
    UdxDestroy(ctx);
    GdiFlush();
    EXPECT_EQ(surface.count(RGB(0, 0, 0), 42, 42, 98, 158), 56 * 116);
    EXPECT_EQ(surface.count(RGB(255, 255, 255), 102, 42, 158, 158), 56 * 116);
    EXPECT_EQ(surface.count(RGB(128, 128, 128), 0, 0, kSize, 38), kSize * 38);
    UdxReleaseImage(image);
    BmpDestroy(bits);
}

TEST(UdxDisplayDrivers, StrokesAndMetafileText) {
    Library library;
    Screen screen;
    testsupport::DibSurface &surface = screen.surface;
    UdxDeviceOptions &options = screen.options;
    UdxDisplayDriver driver(nullptr, &options);
    ClrColor black;
    ClrInitRgbBlack(&black);
    // An open subpath and a curve: drawn as polylines, nothing closes them.
    const POINT pts[6] = {{1000, 1000}, {19000, 1000}, {19000, 19000}, {1000, 10000}, {10000, 19000}, {1000, 19000}};
    const POINT curvePts[7] = {pts[0], pts[1], pts[2], pts[3], pts[4], pts[5], {1000, 15000}};
    const uint8_t curveNodes[7] = {0x00, 0x40, 0x40, 0x00, 0xC0, 0xC0, 0x80};
    EXPECT_EQ(driver.StrokePath(curvePts, curveNodes, 7, &black), 0);
    GdiFlush();
    EXPECT_EQ(surface.pixel(100, 190), RGB(0, 0, 0));  // on the first segment
    EXPECT_EQ(surface.pixel(190, 100), RGB(0, 0, 0));  // on the second
    EXPECT_EQ(surface.pixel(100, 100), RGB(255, 255, 255));  // no closing segment through here
    EXPECT_GT(surface.count(RGB(0, 0, 0), 41, 24, 46, 29), 0);  // the curve's middle, (43.75, 26.25)
    // The metafile-context driver writes characters as GDI text in the group's colour.
    UdxMetafileDcDriver meta(nullptr, &options);
    FillRecord fill = Uniform(RGB(0, 0, 255));
    UdxStyle style{};
    style.fill = &fill;
    AffineMatrix m;
    MtxIdentity(&m);
    int face = fmtest::FaceIndex("Tahoma");
    if (face < 0) face = 0;
    EXPECT_EQ(meta.BeginTextGroup(&style, &m, nullptr), 0);
    EXPECT_EQ(meta.SetTextStyle(&style, face, 0, 4000, 0), 0);
    const uint16_t codes[2] = {'W', 'M'};
    const POINT at[2] = {{3000, 8000}, {8000, 8000}};
    EXPECT_EQ(meta.DrawChars(2, codes, at), 0);
    EXPECT_EQ(meta.DrawChars(0, codes, at), 0);
    EXPECT_EQ(meta.EndTextGroup(), 0);
    GdiFlush();
    EXPECT_GT(surface.count(RGB(0, 0, 255), 25, 100, 130, 125), 50);
}

// 4,500 closed one-pixel squares two pixels apart (22,500 points): more figures and
// points than one flattening's buffers hold. Square i covers device pixel At(i).
struct ManySquares {
    static constexpr int kColumns = 90, kRows = 50;
    Shape path;
    ManySquares() {
        for (int i = 0; i < kColumns * kRows; ++i) {
            const LONG x = (i % kColumns) * 200 + 1000, y = (i / kColumns) * 200 + 1000;
            path.Add(x, y, 0x08), path.Add(x + 100, y, 0x40), path.Add(x + 100, y + 100, 0x40);
            path.Add(x, y + 100, 0x40), path.Add(x, y, 0x48);
        }
    }
    static POINT At(int i) { return {(i % kColumns) * 2 + 10, kSize - 1 - ((i / kColumns) * 2 + 10)}; }
    // Squares whose pixel is not white, and whether every pixel beside a square is.
    static int Painted(const testsupport::DibSurface &surface, bool *gapsWhite) {
        int painted = 0;
        *gapsWhite = true;
        for (int i = 0; i < kColumns * kRows; ++i) {
            const POINT p = At(i);
            if (surface.pixel(p.x, p.y) != RGB(255, 255, 255)) ++painted;
            if (surface.pixel(p.x + 1, p.y) != RGB(255, 255, 255)) *gapsWhite = false;
        }
        return painted;
    }
};

// A two-colour pattern fill of more figures than one flattening's buffers hold keeps
// every figure: the last square is painted too.
TEST(UdxDisplayDrivers, APatternFillOfManyFiguresPaintsEveryFigure) {
    Library library;
    const ManySquares squares;
    const int n = ManySquares::kColumns * ManySquares::kRows;
    const WorldRect all = {0, 20000, 20000, 0};
    Screen screen;
    UdxMetafileDcDriver driver(nullptr, &screen.options);
    // 8 x 8 checkers of 4-pixel squares.
    const MemHandle pattern = testsupport::PatternBlock(8, 8, [](int x, int y) { return (x < 4) != (y < 4); });
    ASSERT_NE(pattern, 0u);
    const UdxTileDesc tile = {800, 800, 0, 0, 0, 0};
    const ClrColor red = Uniform(RGB(255, 0, 0)).uniform.color, blue = Uniform(RGB(0, 0, 255)).uniform.color;
    EXPECT_EQ(driver.FillPathWithPattern(reinterpret_cast<const void *>(static_cast<uintptr_t>(pattern)), &tile,
                                         squares.path.Count(), squares.path.points.data(),
                                         squares.path.nodes.data(), &red, &blue, &all),
              0);
    MemFree(pattern);
    bool gapsWhite = false;
    EXPECT_EQ(ManySquares::Painted(screen.surface, &gapsWhite), n);
    EXPECT_TRUE(gapsWhite);
    GdiFlush();
    EXPECT_GT(screen.surface.count(RGB(255, 0, 0)), n / 4);
    EXPECT_GT(screen.surface.count(RGB(0, 0, 255)), n / 4);
}

// A clip of 20,000 points in 301 outlines, one of them longer than a polygon of the
// flattening: the display driver holds it as one region, and through a metafile context
// (which takes no region) the clip filter cuts the fill to it. A fill over the whole
// surface paints exactly the pixels GDI's own poly-polygon paints of the same points.
void FillThroughManyOutlines(UdxFront *ctx, int filterClips, int w, int h) {
    const gdutest::Path clip = gdutest::ManyOutlines().InHundredths();
    const GduShape shape = UdxPathShape(clip.Count(), clip.points.data(), clip.nodes.data());
    EXPECT_EQ(UdxAddClippingRegion(ctx, &shape, 0), 0);
    EXPECT_EQ(ctx->FindClipFilter()->IsFilterClipping(), filterClips);
    FillRecord fill = Uniform(RGB(0, 0, 0));
    OutlineRecord none{};
    none.flags = 1;
    UdxStyle style{};
    style.fill = &fill;
    style.outline = &none;
    gdutest::Path all;
    all.Polygon({{-100, -100}, {w * 100 + 100, -100}, {w * 100 + 100, h * 100 + 100}, {-100, h * 100 + 100}});
    const WorldRect bounds = {-100, h * 100 + 100, w * 100 + 100, -100};
    EXPECT_EQ(UdxPolyCurve(ctx, &style, all.Count(), all.points.data(), all.nodes.data(), &bounds, nullptr), 0);
    EXPECT_EQ(UdxRemoveLastClippingRegion(ctx), 0);
}

// The fill above through a driver of the given type on a device context.
void FillThroughManyOutlinesOn(HDC dc, int type, int filterClips, int w, int h) {
    CGIContext *cgi = CGIAttachDC(dc);
    MapUnits(cgi, w, h);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    UdxFront *ctx = UdxCreate(type, &options);
    EXPECT_NE(ctx, nullptr);
    if (ctx) FillThroughManyOutlines(ctx, filterClips, w, h);
    if (ctx) UdxDestroy(ctx);
    CGIDetachDC(cgi);
}

TEST(UdxDisplayDrivers, AClipOfManyOutlinesPaintsExactlyInside) {
    Library library;
    ASSERT_TRUE(library.started.ok);
    const gdutest::ManyOutlines outlines;
    const int w = gdutest::ManyOutlines::kWidth, h = gdutest::ManyOutlines::kHeight;
    testsupport::DibSurface reference(w, h);
    outlines.PaintReference(reference.dc());
    EXPECT_GT(reference.count(RGB(0, 0, 0)), 0);
    {
        SCOPED_TRACE("the display driver");
        testsupport::DibSurface surface(w, h);
        FillThroughManyOutlinesOn(surface.dc(), UDX_DEV_DISPLAY, 0, w, h);
        EXPECT_EQ(surface.differing(reference), 0);
    }
    {
        SCOPED_TRACE("the metafile driver");
        HDC meta = CreateMetaFileA(nullptr);
        ASSERT_NE(meta, nullptr);
        FillThroughManyOutlinesOn(meta, UDX_DEV_METAFILE_DC, 1, w, h);
        HMETAFILE mf = CloseMetaFile(meta);
        ASSERT_NE(mf, nullptr);
        testsupport::DibSurface surface(w, h);
        EXPECT_TRUE(PlayMetaFile(surface.dc(), mf));
        DeleteMetaFile(mf);
        EXPECT_EQ(surface.differing(reference), 0);
    }
}

}  // namespace dispdriver_test
