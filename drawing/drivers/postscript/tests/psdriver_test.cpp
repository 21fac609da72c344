// The PostScript driver: a drawing written as a document (rendered by Ghostscript in
// psdriver_check.py against the display driver's picture of the same drawing), the
// comment blocks, the text rules, the capability answers, the host record and the
// warning filter's life.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/fmtestenv.h"
#include "graphics/gdi/gdi.h"
#include "drawing/drivers/postscript/psdriver.h"
#include "testsupport/psjobtest.h"
#include "testsupport/seeded.h"
#include "print/postscript/postscript.h"
#include "drawing/drivers/postscript/pswarn.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drivers/builtin.h"

using namespace pstest;

namespace {

// World units per inch, so one unit is a ten-thousandth of a millimetre. Fractions are written as
// 25 * kInch / 10, multiplying first, which keeps them exact in integers: 635000.
constexpr int32_t kInch = 254000;
constexpr int kSide = 432;  // the 6-inch page at 72 dots per inch

// Made in SetUp and deleted last in TearDown, since the drivers, graphics and fonts are started on
// this configuration.
colourtest::ColourConfig *g_config = nullptr;
bool g_rendering = false;
bool g_fonts = false;

// Brings up the prolog, configuration, fonts, graphics and drivers once for the whole program.
// googletest runs SetUp before the first test and owns the object after it is registered.
struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        ASSERT_TRUE(InstallProlog(g_config->data()));
        colourtest::WriteFile(g_config->data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
        // The font manager on the same configuration, with a fonts folder of its own.
        const std::string fonts = WorkPath("fonts");
        ::CreateDirectoryA(fonts.c_str(), nullptr);
        ::WritePrivateProfileStringA("Config", "FontsDir", fonts.c_str(), g_config->Ini().c_str());
        // Has to follow the write of FontsDir and precede FMStartup, so that the font manager
        // starts on the new setting.
        CfgResetForTest();
        fmtest::InstallWineFaces();
        // Startup results are kept rather than asserted: tests that need fonts or rendering assert
        // the flag themselves, and TearDown shuts down just what came up.
        g_fonts = FMStartup() != 0;
        g_rendering = GduInit() != 0;
        UdxStartDrivers();
        UdxRegisterDisplayDrivers();
    }
    void TearDown() override {
        // Shutdown runs against the order of SetUp: drivers first, then graphics, then fonts.
        UdxStopDrivers();
        if (g_rendering) GduTerm();
        if (g_fonts) FMShutdown();
        delete g_config;
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Takes the device at the far end of the chain, behind a warning filter if there is one. The
// result is null when that device is not the PostScript driver. Tests use it to call the driver
// directly, without passing through the front.
UdxPostScriptDriver *DriverOf(UdxFront *context) {
    return dynamic_cast<UdxPostScriptDriver *>(context->FindLastDevice());
}

// A closed polygon or Bézier figure.
struct Shape {
    // points and nodes run in parallel: nodes[i] describes points[i], and both must have the same
    // length.
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    // The box covers the control points of curves too. For Circle that changes nothing, because
    // its control points lie no further out than the radius.
    WorldRect Bounds() const {
        WorldRect r;
        MtxBoundsOfPoints(points.data(), static_cast<int>(points.size()), &r);
        return r;
    }
    int Count() const { return static_cast<int>(points.size()); }
};

// Arguments run left, bottom, right, top, unlike WorldRect. The fifth point repeats the first, and
// both carry 0x08 in their node byte; this is why a rectangle clip reports 5 points.
Shape Rect(int32_t l, int32_t b, int32_t r, int32_t t) {
    return {{{l, b}, {r, b}, {r, t}, {l, t}, {l, b}}, {0x08, 0x40, 0x40, 0x40, 0x48}};
}

// Four cubic Bézier quarters, counter-clockwise from the rightmost point. Control points sit
// 0.5523 of the radius from the quarter ends, the usual approximation of a circle: a radius of
// 254000 gives k = 140284. One start point and three per quarter make 13 points.
Shape Circle(int32_t cx, int32_t cy, int32_t r) {
    const int32_t k = static_cast<int32_t>(r * 0.5523);
    Shape s;
    auto add = [&](int32_t x, int32_t y, uint8_t n) {
        s.points.push_back({x, y});
        s.nodes.push_back(n);
    };
    add(cx + r, cy, 0x08);
    add(cx + r, cy + k, 0xC0), add(cx + k, cy + r, 0xC0), add(cx, cy + r, 0x80);
    add(cx - k, cy + r, 0xC0), add(cx - r, cy + k, 0xC0), add(cx - r, cy, 0x80);
    add(cx - r, cy - k, 0xC0), add(cx - k, cy - r, 0xC0), add(cx, cy - r, 0x80);
    add(cx + k, cy - r, 0xC0), add(cx + r, cy - k, 0xC0), add(cx + r, cy, 0x88);
    return s;
}

// Everything but the flags is zero. Pen starts from this record, so the fields it does not set,
// such as dashCount, are zero there as well.
OutlineRecord NoOutline() {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    o.flags = 1;
    return o;
}

OutlineRecord Pen(int32_t width, const ClrColor &colour) {
    OutlineRecord o = NoOutline();
    // Replaces the 1 of NoOutline instead of adding to it; DrawShapes later adds OUTLINE_DASHED to
    // this value.
    o.flags = 2;
    o.width = width;
    o.stretch = 100;
    o.join = 0;
    o.color = colour;
    return o;
}

// Draws through the front, so a filter in the chain sees the object as well. The bounds are
// computed from the points, and a failure is recorded without stopping the page.
void Fill(UdxFront *ctx, const Shape &s, const FillRecord *fill, const OutlineRecord *outline) {
    UdxStyle style = {fill, outline, nullptr, nullptr, nullptr};
    const WorldRect b = s.Bounds();
    EXPECT_EQ(UdxPolyCurve(ctx, &style, s.Count(), s.points.data(), s.nodes.data(), &b, nullptr), 0);
}

// The drawing shared by the PostScript document and the display picture.
struct Drawing {
    // Owned by the test, which releases it after both renderings; DrawPage just borrows it. A face
    // of -1 leaves the clipped text out.
    UdxImage *image = nullptr;
    int face = -1;
};

// Runs once for the PostScript job and once for the display, so nothing in it may depend on the
// device: the two pictures are compared afterwards. Coordinates are world units with the origin at
// the page's centre and y growing upwards.
void DrawPage(UdxFront *ctx, int, void *data) {
    const Drawing &d = *static_cast<const Drawing *>(data);
    const OutlineRecord none = NoOutline();
    // Paths: a red square with a black frame, a blue disc.
    const FillRecord red = Uniform(Cmyk(0, 100, 100, 0));
    const OutlineRecord frame = Pen(kInch / 20, Cmyk(0, 0, 0, 100));
    Fill(ctx, Rect(-25 * kInch / 10, 5 * kInch / 10, -5 * kInch / 10, 25 * kInch / 10), &red, &frame);
    const FillRecord blue = Uniform(Cmyk(100, 100, 0, 0));
    Fill(ctx, Circle(15 * kInch / 10, 15 * kInch / 10, kInch), &blue, &none);

    // Text cut by a clip rectangle: its lower halves stay.
    if (d.face >= 0) {
        // The clip's top edge is at -1.7 inches and the baseline at -2, so 0.3 inch of each
        // one-inch letter remains above the baseline.
        const Shape clip = Rect(-28 * kInch / 10, -25 * kInch / 10, 0, -17 * kInch / 10);
        GduShape region;
        region.kind = GDU_SHAPE_PATH;
        region.count = clip.Count();
        region.points = clip.points.data();
        region.nodes = clip.nodes.data();
        EXPECT_EQ(UdxAddClippingRegion(ctx, &region, 0), 0);
        const FillRecord green = Uniform(Cmyk(100, 0, 100, 0));
        UdxStyle style = {&green, &none, nullptr, nullptr, nullptr};
        AffineMatrix identity;
        MtxIdentity(&identity);
        // WorldRect holds left, top, right, bottom. With y upwards the top, here -0.5 inch, is the
        // larger of the two heights.
        const WorldRect rect = {-28 * kInch / 10, -5 * kInch / 10, 0, -25 * kInch / 10};
        const uint16_t codes[3] = {'H', 'I', 'E'};
        const POINT points[3] = {{-27 * kInch / 10, -2 * kInch}, {-18 * kInch / 10, -2 * kInch},
                                 {-13 * kInch / 10, -2 * kInch}};
        // Style and characters have to lie between the begin and the end of the group, and the
        // whole group between adding and removing the clip.
        EXPECT_EQ(UdxBeginTextGroup(ctx, &style, &identity, &rect), 0);
        EXPECT_EQ(UdxSetTextStyle(ctx, &style, d.face, 0x40, kInch, 0), 0);
        EXPECT_EQ(UdxDrawChars(ctx, 3, codes, points), 0);
        EXPECT_EQ(UdxEndTextGroup(ctx), 0);
        EXPECT_EQ(UdxRemoveLastClippingRegion(ctx), 0);
    }

    // A grey image, 6 x 4 pixels on 2 x 1.5 inches.
    const WorldRect imageRect = {5 * kInch / 10, -1 * kInch, 25 * kInch / 10, -25 * kInch / 10};
    AffineMatrix placement;
    MtxIdentity(&placement);
    UdxStyle plain = {nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxDrawImage(ctx, &plain, d.image, 3, &imageRect, &placement, &imageRect, 0, 0), 0);

    // A triangle in logical units mapped onto a rectangle at the page's centre.
    const WorldRect logical = {0, 1000, 1000, 0};
    const WorldRect target = {-4 * kInch / 10, 3 * kInch / 10, 4 * kInch / 10, -3 * kInch / 10};
    EXPECT_EQ(UdxPushMappingMode(ctx, &logical, &target), 0);
    const FillRecord magenta = Uniform(Cmyk(0, 100, 0, 0));
    Shape triangle = {{{0, 0}, {1000, 0}, {500, 1000}, {0, 0}}, {0x08, 0x40, 0x40, 0x48}};
    Fill(ctx, triangle, &magenta, &none);
    // Must come before the grey bar, whose coordinates are page units again.
    EXPECT_EQ(UdxPopMappingMode(ctx), 0);

    // Half black under a line screen of 60 lines per inch; clearing it goes back to the
    // document's default screen that the prolog keeps.
    HalftoneScreen screen = {};
    screen.function = 2;
    // Angles are in millionths of a degree, so this is 45 degrees.
    screen.angle = 45000000;
    screen.frequency = 60;
    EXPECT_EQ(ctx->SetHalftoneScreen(&screen), 0);
    // A half tint is needed here: solid black would leave no pattern by which to recognise the
    // screen.
    const FillRecord grey = Uniform(Cmyk(0, 0, 0, 50));
    Fill(ctx, Rect(-25 * kInch / 10, -8 * kInch / 10, -15 * kInch / 10, -6 * kInch / 10), &grey, &none);
    EXPECT_EQ(ctx->ClearHalftoneScreen(), 0);
}

// Gives the caller an image to release with UdxReleaseImage, or null when the bitmap cannot be
// made. The bitmap can be destroyed at once because the image holds a copy.
UdxImage *GreyImage() {
    BmpImage *bmp = BmpCreate(BMP_GREY, 6, 4, 0, 0);
    if (!bmp) return nullptr;
    for (int top = 0; top < 4; ++top) {
        // The loop counts rows from the top of the picture while the bitmap is addressed from the
        // bottom, so top 0 is row 3.
        uint8_t *row = BmpPixelAddress(bmp, 0, 3 - top);
        // Values wrap at 256, which puts hard steps into the ramp: x = 5 in the second row is 225
        // + 60 = 285, stored as 29. A flipped or mirrored image is thus easy to tell.
        for (int x = 0; x < 6; ++x) row[x] = static_cast<uint8_t>((x * 45 + top * 60) % 256);
    }
    UdxImage *image = UdxCreateImageCopy(bmp);
    BmpDestroy(bmp);
    return image;
}

// A job on a 6-inch page centred on the origin, stream output.
void SetUpPage(PrintJobRecord *job) {
    PrintCopyText(job->title, sizeof job->title, "Driver test");
    // Six inches each way, in the order left, top, right, bottom. At 72 dots per inch this is the
    // 432 of kSide, so the rendered page and the display picture have the same size.
    job->pageRect = {-3 * kInch, 3 * kInch, 3 * kInch, -3 * kInch};
    job->printRect = job->pageRect;
    job->resolutionX = job->resolutionY = 300;
    // The number of steps for fountains that bring none of their own, as the warning filter reads
    // it too.
    job->fountainSteps = 128;
}

}  // namespace

// Writes drawing.ps and display.bmp from one DrawPage. The test itself checks the comment blocks
// and that no call failed; comparing the pictures is left to the script.
TEST(PostScriptDriver, DrawingAsDocumentAndDisplayPicture) {
    ASSERT_TRUE(g_rendering);
    Drawing drawing;
    drawing.image = GreyImage();
    ASSERT_NE(drawing.image, nullptr);
    drawing.face = g_fonts ? fmtest::FaceIndex("DejaVu Sans") : -1;
    EXPECT_GE(drawing.face, 0);
    {
        Job doc("drawing.ps");
        SetUpPage(doc.job);
        EXPECT_EQ(RunDocument(doc.job, 1, DrawPage, &drawing), 1);
        const std::string text = doc.Text();
        // DrawPage opens and closes each kind of block once. The clip appears only when the font
        // was found, so a missing face shows up here too.
        EXPECT_EQ(Count(text, "%%SetClippingRegion: 5 points\r\n"), 1u);
        EXPECT_EQ(Count(text, "%%ClearClipping\r\n"), 1u);
        EXPECT_EQ(Count(text, "%%PushMappingMode\r\n"), 1u);
        EXPECT_EQ(Count(text, "%%PopMappingMode\r\n"), 1u);
        EXPECT_EQ(Count(text, "%%SetHalftoneScreen\r\n"), 1u);
        EXPECT_EQ(Count(text, "%%ClearHalftoneScreen\r\n"), 1u);
        EXPECT_EQ(doc.job->failed, 0);
    }

    // The display driver's picture of the same drawing at 72 dpi.
    testsupport::DibSurface surface(kSide, kSide);
    ::PatBlt(surface.dc(), 0, 0, kSide, kSide, WHITENESS);
    CGIContext *cgi = CGIAttachDC(surface.dc());
    // GDI ignores extents in its fixed mapping modes, so the mode is set before them.
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowOrg(cgi, -3 * kInch, -3 * kInch);
    CGISetWindowExt(cgi, 6 * kInch, 6 * kInch);
    CGISetViewportOrg(cgi, 0, kSide);
    // The negative height turns y upwards. The page corner (-3, -3) inches falls on pixel (0,
    // 432), the centre on (216, 216) and the corner (3, 3) on (432, 0).
    CGISetViewportExt(cgi, kSide, -kSide);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    UdxFront *display = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(display, nullptr);
    DrawPage(display, 1, &drawing);
    // The context draws on cgi, so it goes before cgi is detached from the surface.
    UdxDestroy(display);
    CGIDetachDC(cgi);
    ::GdiFlush();
    // GDI may hold drawing calls back in a batch; the flush just before makes sure they are in the
    // bitmap when it is saved.
    surface.saveBmp(WorkPath("display.bmp"));
    UdxReleaseImage(drawing.image);
}

// Many small shapes as a map's symbols are drawn: rectangles both ways round, discs,
// ellipses as the shape library makes them, a rotated one, triangles and open lines; fills
// from a few colours (so that colours repeat), some none; three pens, one dashed. Between
// them, objects that write their own attributes (a fountain, an overprinting fill), a
// halftone screen block and a clip. psdriver_same_check.py renders shapes.ps against the
// same drawing as the driver wrote it before.
void DrawShapes(UdxFront *ctx, int, void *data) {
    // The caller passes the number of shapes. With 0 the loop does not run, so no screen or clip
    // is opened.
    const int count = *static_cast<const int *>(data);
    // The seed is fixed because the output is compared byte for byte. Adding, removing or moving a
    // call of next shifts the numbers of all later shapes and changes the document.
    testsupport::SeededRange next(2024);
    const ClrColor colours[5] = {Cmyk(0, 100, 100, 0), Cmyk(100, 0, 0, 0), Cmyk(0, 0, 0, 50), Cmyk(37, 12, 80, 5),
                                 Cmyk(0, 0, 0, 0)};
    OutlineRecord pens[4] = {NoOutline(), Pen(kInch / 144, Cmyk(0, 0, 0, 100)), Pen(kInch / 40, Cmyk(100, 100, 0, 0)),
                             Pen(kInch / 100, Cmyk(0, 0, 0, 100))};
    // The last pen differs from the solid ones by a dash pattern of two entries, 3 and 2.
    pens[3].flags |= OUTLINE_DASHED;
    pens[3].dashCount = 2;
    pens[3].dashes[0] = 3;
    pens[3].dashes[1] = 2;
    FillRecord fountain = Fountain(FOUNTAIN_LINEAR, {{colours[0], 0}, {colours[1], 100}});
    fountain.fountain.steps = 32;
    FillRecord overprinting = Uniform(colours[1]);
    overprinting.uniform.screen.screenSwitch = 1;
    const Shape clip = Rect(-2 * kInch, -25 * kInch / 10, 2 * kInch, 25 * kInch / 10);
    GduShape clipRegion = {};
    clipRegion.kind = GDU_SHAPE_PATH;
    clipRegion.count = clip.Count();
    clipRegion.points = clip.points.data();
    clipRegion.nodes = clip.nodes.data();
    const int columns = 16;
    // Sixteen columns share 5 inches: 1270000 / 16 = 79375 units per cell.
    const int32_t cell = 5 * kInch / columns;
    for (int i = 0; i < count; ++i) {
        // Columns run to the right from -2.5 inches and rows go down from 2.5 inches. The random
        // part is under an eighth of a cell.
        const int32_t left = -25 * kInch / 10 + (i % columns) * cell + next(cell / 8);
        const int32_t bottom = 25 * kInch / 10 - (i / columns + 1) * cell + next(cell / 8);
        // The side is at most 26458 + 39686 = 66144. With the largest shift of 9920 this makes
        // 76064, still less than the cell's 79375, so neighbouring boxes stay apart.
        const int32_t side = cell / 3 + next(cell / 2);
        FillRecord fill = Uniform(colours[next(5)]);
        const int kind = next(7);
        if (next(10) == 0) fill.type = FILL_NONE;
        // The special fills replace whatever was drawn by lot, including none. Among 300 shapes,
        // 17 get the fountain and 13 the overprinting fill. The two conditions first meet at 390,
        // where the later line would win.
        if (i % 17 == 16) fill = fountain;
        if (i % 23 == 22) fill = overprinting;
        // For 300 shapes the screen covers numbers 100 to 149 and the clip 150 to the end. The
        // screen is cleared before the clip is added, so the two blocks do not nest.
        if (i == count / 3) {
            HalftoneScreen screen = {};
            screen.function = 2;
            screen.angle = 45000000;
            screen.frequency = 60;
            EXPECT_EQ(ctx->SetHalftoneScreen(&screen), 0);
        }
        if (i == count / 2) {
            EXPECT_EQ(ctx->ClearHalftoneScreen(), 0);
            EXPECT_EQ(UdxAddClippingRegion(ctx, &clipRegion, 0), 0);
        }
        const OutlineRecord &pen = pens[next(4)];
        Shape shape;
        switch (kind) {
        case 0: shape = Rect(left, bottom, left + side, bottom + side * 2 / 3); break;
        case 1:
            shape = Rect(left, bottom, left + side, bottom + side);
            // Swapping the second and fourth corner reverses the direction of the outline. The
            // node bytes stay right because both corners are plain line points.
            std::swap(shape.points[1], shape.points[3]);
            break;
        case 2: shape = Circle(left + side / 2, bottom + side / 2, side / 2); break;
        case 3:
        case 4: {
            POINT p[20];
            uint8_t n[20];
            // Kind 4 is the same ellipse turned by 30 degrees. The arrays have room for 20 points;
            // 13 are expected, a start and three for each of four curves, as in Circle.
            const int made = GduMakeEllipsePath(left + side / 2, bottom + side / 3, side, side * 2 / 3, 0, 0, 0, 0, 1,
                                                0, kind == 4 ? 30000000 : 0, 20, p, n);
            EXPECT_EQ(made, 13);
            shape.points.assign(p, p + made);
            shape.nodes.assign(n, n + made);
            break;
        }
        case 5:
            shape = {{{left, bottom}, {left + side, bottom}, {left + side / 2, bottom + side}, {left, bottom}},
                     {0x08, 0x40, 0x40, 0x48}};
            break;
        default:
            // An open line: the last point does not return to the first, and neither end carries
            // 0x08.
            shape = {{{left, bottom}, {left + side / 2, bottom + side}, {left + side, bottom}}, {0x00, 0x40, 0x40}};
            break;
        }
        // An open line takes one of pens 1 to 3, never the record without an outline, so that it
        // has a stroke to show.
        Fill(ctx, shape, &fill, kind == 6 ? &pens[1 + next(3)] : &pen);
    }
    // For any positive count the loop has reached count / 2 and added the clip, so there is
    // exactly one to remove.
    if (count > 0) {
        EXPECT_EQ(UdxRemoveLastClippingRegion(ctx), 0);
    }
}

// Every object keeps its framing, its fill and pen attributes and its points in full, however
// many and however plain: psdriver_same_check.py holds shapes.ps and plain.ps to the documents
// as written before, byte for byte.
TEST(PostScriptDriver, ManySmallShapesEachWrittenInFull) {
    // 300 shapes of every kind, with the objects of fountains and overprinting fills among them.
    Job doc("shapes.ps");
    SetUpPage(doc.job);
    int count = 300;
    EXPECT_EQ(RunDocument(doc.job, 1, DrawShapes, &count), 1);
    EXPECT_EQ(doc.job->failed, 0);
    // One object header per shape, so those with FILL_NONE, a fountain or an overprinting fill are
    // framed once like the rest.
    EXPECT_EQ(Count(doc.Text(), "@rax %Object\r\n"), 300u);
    // Plain rectangles and discs with a colour each and a quarter of them outlined, the
    // common case of a symbol map.
    Job plain("plain.ps");
    SetUpPage(plain.job);
    // A local struct gives a function that can be passed as a plain callback while staying beside
    // its use; C++ has no local functions.
    struct Plain {
        static void Draw(UdxFront *ctx, int, void *) {
            const OutlineRecord none = NoOutline(), pen = Pen(kInch / 144, Cmyk(0, 0, 0, 100));
            testsupport::SeededRange next(7);
            for (int i = 0; i < 400; ++i) {
                // Starts lie between -2.8 and 2.2 inches and the side is at most 7055 + 84665 =
                // 91720 units, about 0.36 inch, so each shape stays on the page.
                const int32_t x = -28 * kInch / 10 + next(5 * kInch), y = -28 * kInch / 10 + next(5 * kInch);
                const int32_t side = kInch / 36 + next(kInch / 3);
                // next(101) gives the full range of an ink, 0 to 100 per cent.
                const FillRecord fill = Uniform(Cmyk(next(101), next(101), next(101), next(101)));
                Fill(ctx, next(2) ? Circle(x + side / 2, y + side / 2, side / 2) : Rect(x, y, x + side, y + side),
                     &fill, next(4) == 0 ? &pen : &none);
            }
        }
    };
    EXPECT_EQ(RunDocument(plain.job, 1, Plain::Draw, nullptr), 1);
    const std::string text = plain.Text();
    EXPECT_EQ(Count(text, "@rax %Object\r\n"), 400u);
    // This line is expected once per object, which shows that it is written again even when the
    // object before had the same state.
    EXPECT_EQ(Count(text, " 0 O 0 @g\r\n"), 400u);
}

// Calls the driver without the front for most checks, so the answers are its own and not those of
// another device in the chain.
TEST(PostScriptDriver, CapabilityAnswersAndFixedValues) {
    Job j;
    UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
    ASSERT_NE(ctx, nullptr);
    UdxPostScriptDriver *driver = DriverOf(ctx);
    ASSERT_NE(driver, nullptr);
    for (int code = 0; code < 25; ++code) {
        SCOPED_TRACE(code);
        // Nine of the 25 codes are answered with 1 when no argument is given. A new capability has
        // to be entered here as well.
        const bool yes = code == 3 || code == 5 || code == 7 || code == 8 || code == 9 || code == 10 || code == 12 ||
                         code == 16 || code == 18;
        EXPECT_EQ(driver->QueryCapability(code, nullptr), yes ? 1 : 0);
    }
    const int32_t zero = 0, one = 1;
    // For this code the argument matters: the driver refuses type 0 and accepts type 1.
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_IMAGE_TYPES, &zero), 0);
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_IMAGE_TYPES, &one), 1);
    EXPECT_EQ(driver->GetNativePenLimit(), 0x7FFFFFFF);
    EXPECT_EQ(UdxGetDeviceType(ctx), UDX_DEV_POSTSCRIPT);
    // A made-up address that must not be dereferenced. Getting the same pointer back shows that
    // the driver puts no copy of itself in front of the given end.
    UdxDevice *end = reinterpret_cast<UdxDevice *>(0x1234);
    EXPECT_EQ(driver->CloneChain(end), end);
    EXPECT_EQ(driver->SetColorTransform(nullptr), 0);
    EXPECT_EQ(driver->WriteRawData("%%Raw line", 0), 0);
    UdxDestroy(ctx);
    // The driver adds the line end itself. As this is the whole output, creating and destroying
    // the context wrote nothing.
    EXPECT_EQ(j.Text(), "%%Raw line\r\n");
    EXPECT_EQ(UdxCreate(UDX_DEV_POSTSCRIPT, nullptr), nullptr);
}

// What one operation on a fresh driver writes, and what it returns.
struct BlockCase {
    const char *name;
    // Copied into the engine state before the context is made. At 1 the blocks come out wrapped in
    // "@sax [{" and "}] @eax"; at 0 they stand bare.
    int patternDepth;
    int (*run)(UdxPostScriptDriver *driver);
    // Where a case makes several calls, their return codes are added up before the comparison.
    int result;
    const char *expected;  // the whole output
};

int ClearWithoutClip(UdxPostScriptDriver *d) { return d->ClearClipping(); }
int RectClipThenClear(UdxPostScriptDriver *d) {
    GduShape rect;
    rect.kind = GDU_SHAPE_RECT;
    rect.a = 200;   // top
    rect.b = 0;     // left
    rect.c = 0;     // bottom
    rect.d = 100;   // right
    const int set = d->SetClippingRegion(&rect);
    // The second clear finds no clip and must write nothing: the expected text holds a single
    // ClearClipping block.
    return set ? set : d->ClearClipping() + d->ClearClipping();
}
// A band is not a region this driver can clip to. It answers 600 and leaves the output untouched.
int BandClip(UdxPostScriptDriver *d) {
    GduShape band;
    band.kind = GDU_SHAPE_XBAND;
    band.a = 0;
    band.b = 10;
    return d->SetClippingRegion(&band);
}
// A refused screen still returns 0, yet must not count as set; otherwise the clear that follows
// would write a block.
int Screen1200(UdxPostScriptDriver *d) {
    HalftoneScreen s = {};
    s.function = 1;
    s.angle = 45000000;
    s.frequency = 1200;
    return d->SetHalftoneScreen(&s) + d->ClearHalftoneScreen();
}
// 400 degrees is more than a full turn, so the screen is ignored without an error.
int ScreenAngle400(UdxPostScriptDriver *d) {
    HalftoneScreen s = {};
    s.function = 1;
    s.angle = 400000000;
    s.frequency = 60;
    return d->SetHalftoneScreen(&s);
}
// The source has neither width nor height, so a scale of target over source would divide by zero.
// The expected text shows a scale of 1 on both axes instead.
int FlatSourceMapping(UdxPostScriptDriver *d) {
    const WorldRect a = {100, 500, 100, 500};  // no width, no height
    const WorldRect b = {0, 254000, 508000, 0};
    return d->PushMappingMode(&a, &b) + d->PopMappingMode();
}

// Lengths are written in points, units * 72 / 254000. The clip's 200 units become 0.05669, hence
// 72.05669, and its 100 units 0.02835, hence 144.02835. In the mapping case the source origin
// (100, 500) appears negated as -0.028346 and -0.141732.
const BlockCase kBlocks[] = {
    {"clear without clip", 0, ClearWithoutClip, 0, ""},
    {"rectangle clip while collecting", 1, RectClipThenClear, 0,
     "@sax [{%%SetClippingRegion: 5 points\r\n@rs\r\n@gs @np \r\n"
     "144 72 m\r\n144 72.05669 L\r\n144.02835 72.05669 L\r\n144.02835 72 L\r\n"
     "144 72 L\r\n@c\r\neoclip @np\r\n@sv\r\n}] @eax\r\n\r\n"
     "@sax [{%%ClearClipping\r\n@rs\r\n@gr\r\n@sv}] @eax\r\n\r\n"},
    {"band region", 0, BandClip, 600, ""},
    {"1200 lines per inch", 0, Screen1200, 0, ""},
    {"angle beyond a turn", 0, ScreenAngle400, 0, ""},
    {"mapping from a flat source", 0, FlatSourceMapping, 0,
     "%%PushMappingMode\r\n@rs\r\n@gs\r\n-0.000000 -0.000000 Tl\r\n1.000000 1.000000 scale\r\n0.000000 0.000000 "
     "Tl\r\n-0.028346 -0.141732 Tl\r\n@sm\r\n@sv\r\n\r\n%%PopMappingMode\r\n@rs\r\n@gr @sm\r\n@sv\r\n\r\n"},
};

TEST(PostScriptDriver, EngineCommentBlocks) {
    for (const BlockCase &c : kBlocks) {
        SCOPED_TRACE(c.name);
        // A fresh job per case, so that the text compared is the whole output of that one
        // operation.
        Job j;
        j.job->pageRect = {0, 254000, 508000, 0};
        PsPatternDepth(j.job->engineState) = c.patternDepth;
        UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(c.run(DriverOf(ctx)), c.result);
        // The context is destroyed before the text is read, so anything written at its end would
        // also be caught.
        UdxDestroy(ctx);
        EXPECT_EQ(j.Text(), c.expected);
    }
}

// The first half checks that a screen is saved and restored in the page's own variables, the
// second how a rectangle decides visibility against the clip.
TEST(PostScriptDriver, ScreenBlockAndVisibility) {
    Job j;
    UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
    ASSERT_NE(ctx, nullptr);
    UdxPostScriptDriver *d = DriverOf(ctx);
    HalftoneScreen s = {};
    s.function = 2;
    s.angle = 30000000;
    s.frequency = 85;
    EXPECT_EQ(d->SetHalftoneScreen(&s), 0);
    EXPECT_EQ(d->ClearHalftoneScreen(), 0);
    EXPECT_EQ(d->ClearHalftoneScreen(), 0);  // nothing set: nothing written

    // Lies well outside the clip set below, yet is visible as long as there is no clip.
    const WorldRect probe = {5000, 5000, 6000, 4000};
    EXPECT_EQ(d->IsRectVisible(&probe), 1);  // no clip
    GduShape rect;
    rect.kind = GDU_SHAPE_RECT;
    rect.a = 1000, rect.b = 0, rect.c = 0, rect.d = 1000;
    EXPECT_EQ(d->SetClippingRegion(&rect), 0);
    // Edges are inclusive: a rectangle that starts at 1000 still touches the clip's edge at 1000,
    // while one at 1001 is out. The last probe has no corner inside the clip but overlaps it, so
    // testing corners alone would not do.
    const struct {
        WorldRect r;
        int visible;
    } probes[] = {
        {{500, 600, 700, 400}, 1},      // inside
        {{1000, 600, 2000, 400}, 1},    // touches the right edge
        {{1001, 600, 2000, 400}, 0},    // beside it
        {{200, 1500, 300, 1000}, 1},    // touches the top
        {{200, 1500, 300, 1001}, 0},    // above
        {{-500, 2000, 2000, -500}, 1},  // around it
    };
    for (const auto &p : probes) EXPECT_EQ(d->IsRectVisible(&p.r), p.visible) << p.r.left << "," << p.r.bottom;
    UdxDestroy(ctx);
    const std::string text = j.Text();
    // The current screen values must be copied to the $s_ names before anything else is written,
    // as the clear block reads them back from there.
    EXPECT_EQ(text.find("%%SetHalftoneScreen\r\n@rs\r\n/$s_dsp $dsp def\r\n/$s_dsa $dsa def\r\n/$s_dsf $dsf def\r\n"),
              0u);
    const size_t cleared = text.find("%%ClearHalftoneScreen\r\n@rs\r\n$s_dsf $s_dsa $s_dsp @D\r\n@sv\r\n");
    ASSERT_NE(cleared, std::string::npos);
    // "@sv" and its line end are 5 characters, so the last one before the clear block has to end
    // exactly where that block begins.
    EXPECT_EQ(text.rfind("@sv\r\n", cleared), cleared - 5);  // the screen block ends with "@sv"
    EXPECT_EQ(Count(text, "%%ClearHalftoneScreen"), 1u);
}

// One text group of five characters written into its own job.
std::string WriteText(const FillRecord *fill, const OutlineRecord *outline, int *countAfter) {
    Job j;
    UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
    if (!ctx) return "no context";
    // The driver and engine reach the object count through the job's output context, so it is set
    // before drawing. It is reset after UdxDestroy so that the job does not keep a pointer to a
    // deleted context.
    j.job->outputContext = ctx;
    // An arbitrary value other than zero, so that a count merely reset to 0 would be noticed.
    UdxSetObjectCount(ctx, 17);
    UdxPostScriptDriver *d = DriverOf(ctx);
    UdxStyle style = {fill, outline, nullptr, nullptr, nullptr};
    AffineMatrix identity;
    MtxIdentity(&identity);
    const WorldRect rect = {0, 50000, 200000, 0};
    const uint16_t codes[5] = {'N', 'o', 'r', 'v', 'a'};
    const POINT points[5] = {{0, 0}, {30000, 0}, {60000, 0}, {90000, 0}, {120000, 0}};
    d->BeginTextGroup(&style, &identity, &rect);
    EXPECT_EQ(d->SetTextStyle(&style, fmtest::FaceIndex("DejaVu Sans"), 0x40, 40000, 0), 0);
    EXPECT_EQ(d->DrawChars(5, codes, points), 0);
    *countAfter = UdxGetObjectCount(ctx);
    // countAfter was read before this call, so the 17 expected by the test shows that drawing the
    // characters restores the count, not the end of the group.
    d->EndTextGroup();
    UdxDestroy(ctx);
    j.job->outputContext = nullptr;
    return j.Text();
}

TEST(PostScriptDriver, FilledTextLosesItsOutline) {
    ASSERT_TRUE(g_fonts);
    ASSERT_GE(fmtest::FaceIndex("DejaVu Sans"), 0);
    const FillRecord fill = Uniform(Cmyk(0, 0, 0, 100));
    const OutlineRecord pen = Pen(2000, Cmyk(100, 0, 0, 0));
    int after = 0;
    const std::string both = WriteText(&fill, &pen, &after);
    EXPECT_EQ(after, 17);  // raised per character, put back at the end
    const std::string fillOnly = WriteText(&fill, nullptr, &after);
    const std::string outlineOnly = WriteText(nullptr, &pen, &after);
    // Guards the comparison that follows: two empty outputs, or two "no context" answers, would be
    // equal as well.
    EXPECT_NE(both.find("@rax "), std::string::npos);
    // The same bytes with and without the pen mean that the outline was dropped entirely, not just
    // drawn thinner or hidden.
    EXPECT_EQ(both, fillOnly);
    EXPECT_NE(outlineOnly, fillOnly);  // the comparison can tell an outline
}

TEST(PostScriptDriver, ComplexFillDepthCountsObjects) {
    Job j;
    UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
    ASSERT_NE(ctx, nullptr);
    j.job->outputContext = ctx;
    UdxPostScriptDriver *d = DriverOf(ctx);
    const Shape square = Rect(0, 0, 1000, 1000);
    const WorldRect b = square.Bounds();
    const FillRecord black = Uniform(Cmyk(0, 0, 0, 100));
    UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    UdxSetObjectCount(ctx, 3);
    EXPECT_EQ(d->PolyCurve(&style, square.Count(), square.points.data(), square.nodes.data(), &b, nullptr), 0);
    // Outside a complex fill the driver leaves the count alone; with the depth at 1 below, the
    // same path raises it by one, from 3 to 4.
    EXPECT_EQ(UdxGetObjectCount(ctx), 3);
    j.job->engineState->complexFillDepth = 1;  // inside a tile's contents
    EXPECT_EQ(d->PolyCurve(&style, square.Count(), square.points.data(), square.nodes.data(), &b, nullptr), 0);
    EXPECT_EQ(UdxGetObjectCount(ctx), 4);
    // Put back by hand, since the test and not the engine raised the depth.
    j.job->engineState->complexFillDepth = 0;
    UdxDestroy(ctx);
    j.job->outputContext = nullptr;
    // Both paths were written, so the depth affects the counting and not the drawing.
    EXPECT_EQ(Count(j.Text(), "@c\r\n"), 2u);
}

// ---- The host record ----

struct HostCall {
    // The host procedure is a plain function, so what it saw is left in the global g_host for the
    // test to read.
    int calls = 0;
    uint32_t item = 0;
    int type = 0;
    UdxHostCallbacks nestedHook = {};
};
HostCall g_host;
PrintJobRecord *g_hostJob = nullptr;

// Plays the application's draw procedure: notes how it was called, draws one square into the
// context it was given and returns its user word, which the test recognises as 77.
int HostDraw(UdxFront *context, uint32_t item, uintptr_t user) {
    ++g_host.calls;
    g_host.item = item;
    g_host.type = UdxGetDeviceType(context);
    // The nested context draws through the copy's hook, not the running job's.
    UdxPostScriptDriver *nested = DriverOf(context);
    // Null for the new callbacks, so the call serves to read the ones in force. If the context did
    // not end in a PostScript driver, nestedHook would stay empty and the test's comparison would
    // fail.
    if (nested) nested->SetHostCallbacks(nullptr, &g_host.nestedHook);
    const Shape square = Rect(0, 0, 1000, 1000);
    const FillRecord black = Uniform(Cmyk(0, 0, 0, 100));
    UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    const WorldRect b = square.Bounds();
    UdxPolyCurve(context, &style, square.Count(), square.points.data(), square.nodes.data(), &b, nullptr);
    return static_cast<int>(user);
}
// Adds 1000, so that an answer of 1005 for item 5 proves the call came through here.
int HostItem(UdxFront *, uint32_t item, uintptr_t) { return static_cast<int>(item) + 1000; }

TEST(PostScriptDriver, HostRecordSwappedAndDrawThroughHost) {
    Job j;
    // Members the job owns: freeing the shallow copy must leave them alone.
    j.job->deviceName = static_cast<char *>(std::malloc(16));
    std::strcpy(j.job->deviceName, "PS printer");
    UdxHostCallbacks mine = {HostDraw, HostItem, nullptr, nullptr, 77};
    // The hook is copied as raw bytes because the job's field is not assigned as a
    // UdxHostCallbacks. It must be in place before UdxCreate, where the driver takes it over.
    std::memcpy(&j.job->fillRenderHook, &mine, sizeof mine);
    UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
    ASSERT_NE(ctx, nullptr);
    UdxPostScriptDriver *d = DriverOf(ctx);
    UdxHostCallbacks during;
    std::memcpy(&during, &j.job->fillRenderHook, sizeof during);
    // While the driver lives, the job's hook points at the driver: its draw entry is the
    // forwarding function and its user word the driver's address. The item entries are empty.
    EXPECT_EQ(during.draw, UdxForwardHostDraw);
    EXPECT_EQ(during.item1, nullptr);
    EXPECT_EQ(during.item2, nullptr);
    EXPECT_EQ(during.userData, reinterpret_cast<uintptr_t>(d));

    g_host = HostCall();
    // Called the way the engine would use the hook. The 77 is the host's own user word, so the
    // forwarding exchanged the driver's address for it.
    EXPECT_EQ(during.draw(ctx, 42, during.userData), 77);
    EXPECT_EQ(g_host.calls, 1);
    EXPECT_EQ(g_host.item, 42u);
    EXPECT_EQ(g_host.type, UDX_DEV_POSTSCRIPT);
    EXPECT_EQ(g_host.nestedHook.draw, HostDraw);  // the nested driver's record is the host's
    EXPECT_EQ(d->CallHostProc1(5), 1005);
    // The host gave no second item procedure, and the driver answers 0 in its place.
    EXPECT_EQ(d->CallHostProc2(5), 0);
    EXPECT_STREQ(j.job->deviceName, "PS printer");

    UdxHostCallbacks other = {nullptr, nullptr, nullptr, nullptr, 9}, previous = {};
    // Returns the host's callbacks, not the forwarding ones that stand in the job.
    EXPECT_EQ(d->SetHostCallbacks(&other, &previous), 1);
    EXPECT_EQ(previous.draw, HostDraw);
    EXPECT_EQ(d->DrawThroughHost(nullptr, 1), 0);  // no draw procedure now
    UdxDestroy(ctx);
    UdxHostCallbacks after;
    std::memcpy(&after, &j.job->fillRenderHook, sizeof after);
    // Destroying the driver restores the bytes found at its creation, even though the callbacks
    // were exchanged for others in between.
    EXPECT_EQ(std::memcmp(&after, &mine, sizeof mine), 0);
    EXPECT_EQ(Count(j.Text(), "@c\r\n"), 1u);  // the host's square
}

// ---- The warning filter ----

TEST(PostScriptDriver, WarningFilterLife) {
    const Shape square = Rect(0, 0, 1000, 1000);
    const WorldRect b = square.Bounds();
    const FillRecord black = Uniform(Cmyk(0, 0, 0, 100));
    UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    {
        Job j;  // no warning options: never a filter
        // Both options are cleared first, so the result does not depend on what a new job starts
        // with.
        j.job->outputOptions &= ~((1u << 9) | (1u << 10));
        UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(UdxBeginPage(ctx), 0);
        EXPECT_EQ(DriverOf(ctx)->WarningFilter(), nullptr);
        UdxDestroy(ctx);
    }
    // Either option alone must be enough to bring in the filter.
    for (uint32_t option : {1u << 9, 1u << 10}) {
        SCOPED_TRACE(option);
        Job j;
        j.job->outputOptions &= ~((1u << 9) | (1u << 10));
        // Bit 14 is set in advance so that the check below can show the filter clearing it.
        j.job->outputOptions |= option | (1u << 14);
        UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
        ASSERT_NE(ctx, nullptr);
        UdxPostScriptDriver *d = DriverOf(ctx);
        // Creating the context does not add the filter; the first BeginPage does.
        EXPECT_EQ(d->WarningFilter(), nullptr);
        EXPECT_EQ(UdxBeginPage(ctx), 0);
        PsWarningFilter *filter = d->WarningFilter();
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(ctx->Next(), filter);                   // right behind the drawing context
        EXPECT_EQ(j.job->outputOptions & (1u << 14), 0u);  // the filter starts with warnings on
        // A uniform fill with five points is under the filter's limits, so no question is asked
        // and the filter stays in the chain.
        EXPECT_EQ(UdxPolyCurve(ctx, &style, square.Count(), square.points.data(), square.nodes.data(), &b, nullptr),
                  0);
        EXPECT_EQ(d->WarningFilter(), filter);
        j.job->outputOptions |= 1u << 14;  // the user ticked "do not warn again"
        EXPECT_EQ(UdxPolyCurve(ctx, &style, square.Count(), square.points.data(), square.nodes.data(), &b, nullptr),
                  0);
        // The filter leaves during the drawing call that follows the user's choice. That call
        // still draws its path: two are counted at the end.
        EXPECT_EQ(d->WarningFilter(), nullptr);
        // Compares addresses without following filter, which is out of the chain and may no longer
        // be used.
        for (UdxDevice *dev = ctx; dev; dev = dev->Next()) EXPECT_NE(dev, filter);
        EXPECT_EQ(UdxBeginPage(ctx), 0);  // made only once
        EXPECT_EQ(d->WarningFilter(), nullptr);
        UdxDestroy(ctx);
        EXPECT_EQ(Count(j.Text(), "@c\r\n"), 2u);
    }
}

// ---- Shapes that come without bounds ----

// Drawn twice: once with no bounds anywhere, once with the square's and the disc's bounds
// given as their own boxes, which the driver must have taken from their points. The
// rectangle, the ellipse, the text and the image come without bounds both times.
// psdriver_check.py renders unbounded.ps: the fountain runs across the whole disc.
void DrawUnbounded(UdxFront *ctx, int, void *data) {
    // Selects between passing null and passing the box for the square and the disc, the two shapes
    // whose frame is under test.
    const bool given = *static_cast<const bool *>(data);
    const OutlineRecord none = NoOutline(), frame = Pen(kInch / 20, Cmyk(0, 0, 0, 100));
    const FillRecord red = Uniform(Cmyk(0, 100, 100, 0)), magenta = Uniform(Cmyk(0, 100, 0, 0)),
                     blue = Uniform(Cmyk(100, 100, 0, 0)), black = Uniform(Cmyk(0, 0, 0, 100));
    const Shape square = Rect(-25 * kInch / 10, 5 * kInch / 10, -5 * kInch / 10, 25 * kInch / 10);
    const WorldRect squareBox = {-25 * kInch / 10, 25 * kInch / 10, -5 * kInch / 10, 5 * kInch / 10};
    UdxStyle style = {&red, &frame, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxPolyCurve(ctx, &style, square.Count(), square.points.data(), square.nodes.data(),
                           given ? &squareBox : nullptr, nullptr), 0);
    // A linear fountain from cyan to yellow is laid out over its frame.
    const FillRecord fountain = Fountain(FOUNTAIN_LINEAR, {{Cmyk(100, 0, 0, 0), 0}, {Cmyk(0, 0, 100, 0), 100}});
    const Shape disc = Circle(15 * kInch / 10, 15 * kInch / 10, kInch);
    // Centre 1.5 and radius 1 inch give 0.5 to 2.5 inches both ways, exactly the extremes of the
    // disc's points. Any other box would shift the fountain's colours and make the documents
    // differ.
    const WorldRect discBox = {5 * kInch / 10, 25 * kInch / 10, 25 * kInch / 10, 5 * kInch / 10};
    style = {&fountain, &none, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxPolyCurve(ctx, &style, disc.Count(), disc.points.data(), disc.nodes.data(), given ? &discBox : nullptr,
                           nullptr), 0);
    // Shapes the interface makes into paths.
    style = {&magenta, &none, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxRectangle(ctx, &style, -15 * kInch / 10, -kInch, 2 * kInch, kInch, 0, 0, nullptr, nullptr), 0);
    style = {&blue, &none, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxEllipse(ctx, &style, 15 * kInch / 10, -kInch, 15 * kInch / 10, kInch, 0, 0, 0, 0, nullptr, nullptr),
              0);
    // Text in a group without a rectangle, and an image placed without bounds.
    style = {&black, &none, nullptr, nullptr, nullptr};
    const int face = fmtest::FaceIndex("DejaVu Sans");
    if (face >= 0) {
        AffineMatrix identity;
        MtxIdentity(&identity);
        const uint16_t code = 'H';
        const POINT at = {-27 * kInch / 10, -27 * kInch / 10};
        // Null stands for the group's rectangle, which the PostScript driver has to manage
        // without.
        EXPECT_EQ(UdxBeginTextGroup(ctx, &style, &identity, nullptr), 0);
        EXPECT_EQ(UdxSetTextStyle(ctx, &style, face, 0x40, kInch / 2, 0), 0);
        EXPECT_EQ(UdxDrawChars(ctx, 1, &code, &at), 0);
        EXPECT_EQ(UdxEndTextGroup(ctx), 0);
    }
    UdxImage *image = GreyImage();
    const WorldRect imageRect = {5 * kInch / 10, -2 * kInch, 25 * kInch / 10, -28 * kInch / 10};
    UdxStyle plain = {nullptr, nullptr, nullptr, nullptr, nullptr};
    // Neither a placement matrix nor bounds: the image rectangle is all the driver gets to work
    // with.
    EXPECT_EQ(UdxDrawImage(ctx, &plain, image, 3, &imageRect, nullptr, nullptr, 0, 0), 0);
    UdxReleaseImage(image);
}

TEST(PostScriptDriver, ShapesWithoutBoundsAreFramedByTheirPoints) {
    ASSERT_TRUE(g_fonts);
    std::string texts[2];
    for (bool given : {false, true}) {
        Job doc(given ? "bounded.ps" : "unbounded.ps");
        SetUpPage(doc.job);
        EXPECT_EQ(RunDocument(doc.job, 1, DrawUnbounded, &given), 1);
        EXPECT_EQ(doc.job->failed, 0);
        // A copy, because the date is cut out of it before the comparison.
        std::string text = doc.Text();
        // The creation date is the only line that may differ between the two runs.
        const size_t date = text.find("%%CreationDate:");
        ASSERT_NE(date, std::string::npos);
        text.erase(date, text.find('\n', date) - date);
        // The flag serves as index: texts[0] is the run without bounds, texts[1] the one with
        // them.
        texts[given] = text;
    }
    // The square, the disc, the rectangle and the ellipse. The text and the image do not add to
    // this count.
    EXPECT_EQ(Count(texts[0], "@rax %Object\r\n"), 4u);
    // Compared inside EXPECT_TRUE, so that a failure prints the message and not two whole
    // documents.
    EXPECT_TRUE(texts[0] == texts[1]) << "the frames written without bounds are not the shapes' own boxes";
}

// A path without points has nothing to frame and nothing to draw: refused, nothing written.
TEST(PostScriptDriver, PathWithoutPointsOrBoundsIsRefused) {
    Job j;
    UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
    ASSERT_NE(ctx, nullptr);
    const FillRecord black = Uniform(Cmyk(0, 0, 0, 100));
    UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    const Shape square = Rect(0, 0, 1000, 1000);
    const WorldRect b = square.Bounds();
    // No points at all, then a count without points, then points without nodes. The last fails
    // although bounds are given, so a valid box does not make up for missing data.
    EXPECT_EQ(UdxPolyCurve(ctx, &style, 0, nullptr, nullptr, nullptr, nullptr), UDX_ERR_FAILED);
    EXPECT_EQ(UdxPolyCurve(ctx, &style, 5, nullptr, square.nodes.data(), nullptr, nullptr), UDX_ERR_FAILED);
    EXPECT_EQ(UdxPolyCurve(ctx, &style, 5, square.points.data(), nullptr, &b, nullptr), UDX_ERR_FAILED);
    // The engine function is called directly as well: it must refuse the same input with 0 on its
    // own, without relying on the driver's check.
    EXPECT_EQ(PsDrawPath(j.job, 5, nullptr, square.nodes.data(), &black, nullptr, &b), 0);
    EXPECT_EQ(PsDrawPath(j.job, 0, nullptr, nullptr, &black, nullptr, nullptr), 0);
    UdxDestroy(ctx);
    EXPECT_EQ(j.Text(), "");
}

// ---- A work block that cannot be had ----

TEST(PostScriptDriver, NoMemoryForTheWorkBlockDrawsNothing) {
    Job j;
    UdxFront *ctx = UdxCreate(UDX_DEV_POSTSCRIPT, j.job);
    ASSERT_NE(ctx, nullptr);
    UdxPostScriptDriver *d = DriverOf(ctx);
    const Shape square = Rect(0, 0, 1000, 1000);
    const WorldRect b = square.Bounds();
    const FillRecord black = Uniform(Cmyk(0, 0, 0, 100));
    UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    // Take the address space in falling sizes until not even a work block is left.
    std::vector<void *> taken;
    // Reserved while memory is still plentiful: push_back must not allocate in the loop, and the
    // capacity also limits how many blocks are taken.
    taken.reserve(100000);
    // Sizes halve from 64 MiB to 256 bytes. Each is requested until malloc fails or the list is
    // full, so the smaller blocks fill the gaps the larger ones leave.
    for (size_t size = 64u << 20; size >= 256; size /= 2)
        while (taken.size() < taken.capacity())
            if (void *p = std::malloc(size))
                taken.push_back(p);
            else
                break;
    // The result is kept and checked after the blocks are freed, because a googletest check may
    // itself need memory.
    const int result = d->PolyCurve(&style, square.Count(), square.points.data(), square.nodes.data(), &b, nullptr);
    for (void *p : taken) std::free(p);
    EXPECT_EQ(result, UDX_ERR_NO_MEMORY);
    UdxDestroy(ctx);
    // The failure came before any output, so no half-written object is left in the document.
    EXPECT_EQ(j.Text(), "");
}
