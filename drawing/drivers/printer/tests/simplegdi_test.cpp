// The simple GDI driver on a DIB section: refusal without a context, lines and curves,
// dot mode, pens, light-grey image silhouettes (destination AND (brush OR source)) and
// the cut-corner placeholder of a rotated image.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/colourenv.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/msgboxes.h"
#include "drawing/drivers/printer/simplegdi.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drivers/builtin.h"

namespace {

// Drives the driver through the public drawing calls onto a small DIB and judges the result by
// reading and counting pixels. One environment starts the drivers before the tests run and stops
// them afterwards. Each test builds a Sheet, passes its data record to UdxCreate and destroys the
// front before the Sheet goes out of scope. World y runs upwards while the surface counts rows
// from the top, so world y 3000 is looked for in row 70.
constexpr int kSize = 100;  // pixels, 100 units each, y up

// TearDown undoes SetUp in reverse: drivers first, then the graphics library, and the recorder
// last, so the recorder exists through the whole of startup and shutdown.
struct Env : ::testing::Environment {
    void SetUp() override {
        boxes = new testsupport::MessageBoxRecorder();
        GduInit();
        UdxStartDrivers();
    }
    void TearDown() override {
        UdxStopDrivers();
        GduTerm();
        delete boxes;
    }
    testsupport::MessageBoxRecorder *boxes = nullptr;
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// The member order matters: the surface is built before the constructor body attaches to its DC,
// and it is destroyed only after the destructor body has detached the context.
struct Sheet {
    testsupport::DibSurface surface;
    CGIContext *cgi;
    UdxSimpleGdiData data;
    explicit Sheet(COLORREF background = RGB(255, 255, 255), int images = 1, int pens = 1)
        : surface(kSize, kSize, background) {
        // Maps 10000 world units onto 100 pixels. The viewport origin sits at row 100 and its
        // height is negative, so (1000, 9000) lands at column 10, row 100 - 90 = 10.
        cgi = CGIAttachDC(surface.dc());
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowExt(cgi, kSize * 100, kSize * 100);
        CGISetViewportOrg(cgi, 0, kSize);
        CGISetViewportExt(cgi, kSize, -kSize);
        data = {cgi, images, pens, 0};
    }
    ~Sheet() { CGIDetachDC(cgi); }
};

// Fields not set here stay zero from the memset. A width of 100 units is one pixel on the Sheet,
// which is what lets the tests estimate line lengths from pixel counts.
OutlineRecord Pen(COLORREF c, bool dashed = false) {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    o.flags = static_cast<uint16_t>(2 | (dashed ? OUTLINE_DASHED : 0));
    o.width = 100;
    o.color = colourtest::Make(CLR_RGB, 0, 0, 0, 0);
    o.color.comp[CLR_RED] = GetRValue(c);
    o.color.comp[CLR_GREEN] = GetGValue(c);
    o.color.comp[CLR_BLUE] = GetBValue(c);
    return o;
}

// Sends one straight segment as a two-node path: 0x00 starts it and 0x40 ends a line. The pen
// travels in the second slot of the style, and the tests expect 0 as the result.
int Line(UdxFront *ctx, const OutlineRecord *pen, POINT a, POINT b) {
    const POINT points[2] = {a, b};
    const uint8_t nodes[2] = {0x00, 0x40};
    const UdxStyle style = {nullptr, pen, nullptr, nullptr, nullptr};
    return UdxPolyCurve(ctx, &style, 2, points, nodes, nullptr, nullptr);
}

TEST(SimpleGdiDriver, RefusedWithoutAnOutputContext) {
    // A record without a context and a missing record are separate cases, and both must make
    // UdxCreate return null.
    UdxSimpleGdiData none = {nullptr, 1, 1, 0};
    EXPECT_EQ(UdxCreate(UDX_DEV_SIMPLE_GDI, &none), nullptr);
    EXPECT_EQ(UdxCreate(UDX_DEV_SIMPLE_GDI_GREEK, &none), nullptr);
    EXPECT_EQ(UdxCreate(UDX_DEV_SIMPLE_GDI_GREEK, nullptr), nullptr);
    Sheet sheet;
    for (int type : {UDX_DEV_SIMPLE_GDI, UDX_DEV_SIMPLE_GDI_GREEK}) {
        UdxFront *ctx = UdxCreate(type, &sheet.data);
        ASSERT_NE(ctx, nullptr) << type;
        EXPECT_EQ(UdxGetDeviceType(ctx), type);
        EXPECT_EQ(UdxAcceptsRecording(ctx), 0);
        UdxDestroy(ctx);
    }
}

TEST(SimpleGdiDriver, LinesCurvesAndDots) {
    Sheet sheet;
    UdxFront *ctx = UdxCreate(UDX_DEV_SIMPLE_GDI, &sheet.data);
    ASSERT_NE(ctx, nullptr);
    const OutlineRecord red = Pen(RGB(255, 0, 0));
    EXPECT_EQ(Line(ctx, &red, {1000, 9000}, {9000, 9000}), 0);
    // World y 9000 is row 10, inside the band. The line runs from column 10 to 90, about 80
    // pixels, so 70 leaves slack for the end points.
    EXPECT_GT(sheet.surface.count(RGB(255, 0, 0), 0, 9, 100, 12), 70);
    // A curve from (10, 20) over two control points to (90, 20): its top near y 50.
    const POINT curve[4] = {{1000, 2000}, {3000, 6000}, {7000, 6000}, {9000, 2000}};
    // 0xC0 marks the two control points and 0x80 the end point of the curve.
    const uint8_t nodes[4] = {0x00, 0xC0, 0xC0, 0x80};
    const OutlineRecord blue = Pen(RGB(0, 0, 255));
    const UdxStyle style = {nullptr, &blue, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxPolyCurve(ctx, &style, 4, curve, nodes, nullptr, nullptr), 0);
    // Halfway along, y is (2000 + 3 * 6000 + 3 * 6000 + 2000) / 8 = 5000, which is row 50; the
    // band leaves a few rows on either side.
    EXPECT_GT(sheet.surface.count(RGB(0, 0, 255), 40, 45, 60, 57), 5);
    EXPECT_EQ(sheet.surface.count(RGB(0, 0, 255), 0, 0, 100, 40), 0);  // nothing above the hull
    // Dot mode draws only each line's start.
    const OutlineRecord green = Pen(RGB(0, 255, 0));
    EXPECT_EQ(UdxComment(ctx, "d", 1), 0);
    EXPECT_EQ(Line(ctx, &green, {1000, 3000}, {9000, 3000}), 0);
    // The count covers the whole surface, so the single pixel at column 10, row 70 is the only
    // trace of the green line.
    EXPECT_EQ(sheet.surface.count(RGB(0, 255, 0)), 1);
    EXPECT_EQ(sheet.surface.pixel(10, 70), RGB(0, 255, 0));
    EXPECT_EQ(UdxComment(ctx, "e", 1), 0);
    EXPECT_EQ(Line(ctx, &green, {1000, 1000}, {9000, 1000}), 0);
    // Had dot mode stayed on after "e", the total would be 2 and not above 70.
    EXPECT_GT(sheet.surface.count(RGB(0, 255, 0)), 70);
    UdxDestroy(ctx);
}

// A set bit is white and the leftmost pixel is the top bit, so two bytes describe a row of 16. The
// handle holds its own copy, which is why the bitmap can go at once; the caller releases the
// handle.
UdxImage *HalfBlack() {
    BmpImage *mono = BmpCreate(BMP_MONO, 16, 16, 0, 0);
    for (int32_t y = 0; y < 16; ++y) {
        uint8_t *row = BmpPixelAddress(mono, 0, y);
        row[0] = 0x00;  // left half black
        row[1] = 0xFF;  // right half white
    }
    UdxImage *image = UdxCreateImageCopy(mono);
    BmpDestroy(mono);
    return image;
}

TEST(SimpleGdiDriver, ImagesBecomeLightGreySilhouettes) {
    UdxImage *image = HalfBlack();
    ASSERT_NE(image, nullptr);
    const COLORREF ground = RGB(200, 100, 50);
    // Covers pixels 20 to 80 both ways. The black half of the image therefore fills 30 by 60
    // pixels, the number counted below.
    const WorldRect rect = {2000, 8000, 8000, 2000};
    AffineMatrix identity;
    MtxIdentity(&identity);
    const UdxStyle none = {};
    {
        Sheet sheet(ground);
        UdxFront *ctx = UdxCreate(UDX_DEV_SIMPLE_GDI, &sheet.data);
        EXPECT_EQ(UdxDrawImage(ctx, &none, image, 5, &rect, &identity, &rect, 0, 0), 0);
        UdxDestroy(ctx);
        // Black pixels: the ground AND light grey (192, 192, 192); white ones: untouched.
        EXPECT_EQ(sheet.surface.pixel(30, 50), RGB(200 & 192, 100 & 192, 50 & 192));
        EXPECT_EQ(sheet.surface.pixel(70, 50), ground);
        EXPECT_EQ(sheet.surface.pixel(10, 50), ground);
        // 200 & 192 is 192, 100 & 192 is 64 and 50 & 192 is 0, so this is the same colour as the
        // pixel checked above.
        EXPECT_EQ(sheet.surface.count(RGB(192, 64, 0)), 30 * 60);
    }
    {
        // With the images switch off nothing is drawn.
        Sheet sheet(ground, 0);
        UdxFront *ctx = UdxCreate(UDX_DEV_SIMPLE_GDI, &sheet.data);
        EXPECT_EQ(UdxDrawImage(ctx, &none, image, 5, &rect, &identity, &rect, 0, 0), 0);
        UdxDestroy(ctx);
        EXPECT_EQ(sheet.surface.count(ground), kSize * kSize);
    }
    {
        // A rotated image is a light-grey placeholder with its top-left corner cut.
        Sheet sheet;
        UdxFront *ctx = UdxCreate(UDX_DEV_SIMPLE_GDI, &sheet.data);
        AffineMatrix turn;
        MtxIdentity(&turn);
        // A turn of roughly 11.5 degrees: the sine is 0.2 and the cosine about 0.98.
        turn.a = 0.98, turn.b = 0.2, turn.c = -0.2, turn.d = 0.98;
        EXPECT_EQ(UdxDrawImage(ctx, &none, image, 5, &rect, &turn, &rect, 0, 0), 0);
        UdxDestroy(ctx);
        // The upright rectangle would cover 3600 pixels. The lower limit leaves room for the cut
        // corner and for parts turned off the sheet.
        EXPECT_GT(sheet.surface.count(RGB(192, 192, 192)), 1500);
    }
    UdxReleaseImage(image);
}

TEST(SimpleGdiDriver, PensFollowTheOutline) {
    Sheet sheet;
    UdxFront *ctx = UdxCreate(UDX_DEV_SIMPLE_GDI, &sheet.data);
    const OutlineRecord dashed = Pen(RGB(255, 0, 255), true);
    EXPECT_EQ(Line(ctx, &dashed, {500, 5000}, {9500, 5000}), 0);
    // The line is 90 pixels long, so a solid one would exceed the upper limit and a missing one
    // would fall below the lower.
    const int dots = sheet.surface.count(RGB(255, 0, 255));
    EXPECT_GT(dots, 20);
    EXPECT_LT(dots, 80);  // dotted, not solid
    // An outline of kind "none" keeps the current pen.
    OutlineRecord none = Pen(RGB(0, 0, 0));
    none.flags = 1;
    // World y 2000 is row 80. Finding magenta there shows that the black of this record was not
    // taken up.
    EXPECT_EQ(Line(ctx, &none, {500, 2000}, {9500, 2000}), 0);
    EXPECT_GT(sheet.surface.count(RGB(255, 0, 255), 0, 78, 100, 82), 20);
    // FillPolygon takes the pen's colour.
    const POINT square[4] = {{6000, 6000}, {9000, 6000}, {9000, 9000}, {6000, 9000}};
    // The colour argument is null, so the magenta can only come from the pen chosen earlier. The
    // pixel tested is world (7500, 7500), inside the square.
    EXPECT_EQ(ctx->FillPolygon(square, 4, nullptr), 0);
    EXPECT_EQ(sheet.surface.pixel(75, 25), RGB(255, 0, 255));
    UdxDestroy(ctx);
}

}  // namespace
