// The resource pre-pass through drawing contexts of type 14: the inks, fonts and names a
// page records, its bounds and image count handed to the job, placed files' colour
// comments (also at the end, and mutated headers), and the bounds device.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "fills/fills.h"
#include "graphics/colour/colour.h"
#include "testsupport/colourenv.h"
#include "testsupport/campaign.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "testsupport/heapcheck.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "testsupport/psjobtest.h"
#include "drawing/drivers/prepass/resdriver.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drivers/builtin.h"

namespace {
using namespace pstest;

// Lengths in these tests are fractions of this unit. At 254000 to the inch one step is a
// ten-thousandth of a millimetre, and kInch / 20 is 12700.
constexpr int32_t kInch = 254000;

// Owned by Env: created before the first test and deleted after the last, so tests use it without
// a null check.
colourtest::ColourConfig *g_config = nullptr;

// Start order matters: the ink file and the prolog are written before the catalogue loads, and the
// drivers start last. TearDown undoes this in reverse and deletes the configuration at the very
// end.
struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        // The inks numbered 10 and 11 are what Spot(10), Spot(11) and InkName() refer to below.
        // Changing a number or a colour here changes the expected ink strings, for example "CMK"
        // for a fountain that starts at ink 11.
        const std::string inks = "10 255 0 128 \"Rose Spot\"\r\n11 0 0 160 \"Deep Blue\"\r\n";
        colourtest::WriteFile(g_config->data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), inks.data(), inks.size());
        // The prolog comes from the source tree, so the variable must be set for the test run.
        // Without it the assertion leaves SetUp before the catalogue, the block store and the
        // drivers are started.
        const char *source = std::getenv("NORVA_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        const std::string prolog = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROL.PS");
        colourtest::WriteFile(g_config->data() + "\\NVPSPROL.PS", prolog.data(), prolog.size());
        InkLoadCatalog();
        BlkStoreInit();
        UdxStartDrivers();
    }
    void TearDown() override {
        UdxStopDrivers();
        BlkStoreTerm();
        InkReleaseCatalog();
        delete g_config;
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Points and node bytes run in parallel, one node per point. Callers pass only the number of
// points, so both vectors must have the same length.
struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    // The node bytes are not consulted, so control points of a curve count as if they lay on the
    // line.
    WorldRect Bounds() const {
        WorldRect r;
        MtxBoundsOfPoints(points.data(), static_cast<int>(points.size()), &r);
        return r;
    }
};

// Takes left, bottom, right, top, whereas a WorldRect initialiser lists left, top, right, bottom.
// Both vectors are sized to five entries first because GduMakeRectPath writes straight into their
// storage.
Path Rect(int32_t l, int32_t b, int32_t r, int32_t t) {
    Path p;
    p.points.resize(5);
    p.nodes.resize(5);
    GduMakeRectPath(l, b, r, t, p.points.data(), p.nodes.data());
    return p;
}

// Starts from the default record, so fields not set here keep their defaults. The low three flag
// bits are replaced by 2, which leaves bit 0 clear, and ResOutlineDrawn() then counts the pen as
// one that strokes.
OutlineRecord Pen(int32_t width, const ClrColor &colour) {
    OutlineRecord o;
    SetDefaultOutlineRecord(&o);
    o.flags = (o.flags & ~7) | 2;
    o.width = width;
    o.stretch = 100;
    o.color = colour;
    return o;
}

// Sets bit 0 of the flags, which ResOutlineDrawn() reads as "no outline". This tests a record that
// is given but does not stroke, a different path from passing a null outline.
OutlineRecord NoPen() {
    OutlineRecord o;
    SetDefaultOutlineRecord(&o);
    o.flags = (o.flags & ~7) | 1;
    return o;
}

// All bytes are zeroed, so a caller that sets only a type and a few fields has known values in the
// rest. Fountain() and the texture, pattern and vector cases build on it.
FillRecord NoFill() {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    return f;
}

// The ink number goes to position 0 of the colour data, the place PrePass::Inks() reads it back
// from.
ClrColor Spot(int ink) {
    ClrColor c = {};
    c.model = CLR_SPOT;
    c.paletteType = 3;
    ClrSetShort(&c, 0, ink);
    ClrSetShort(&c, 2, 100);
    return c;
}

// A job with its page's lists, as the job driver prepares one page of the pre-pass.
struct PrePass {
    // Must stay the first member: job and state are initialised from it, and members are
    // initialised in order of declaration.
    Job doc;
    PrintJobRecord *job;
    PsJobState *state;
    explicit PrePass(const char *name = "prepass.ps") : doc(name), job(doc.job), state(doc.job->engineState) {
        // Fresh lists for each PrePass, so nothing recorded by one test case shows up in the next.
        state->colourList = PsResListNewColours();
        state->fontList = PsResListNewFonts();
        state->nameList = PsResListNewNames();
    }
    // This body runs before doc is destroyed, so the lists are released while the job state that
    // holds their handles still exists.
    ~PrePass() {
        if (state->colourList) MemFree(state->colourList);
        if (state->fontList) MemFree(state->fontList);
        if (state->nameList) PsResListFreeNames(state->nameList);
        // Cleared so that the destruction of doc, which follows, finds no handles to lists already
        // freed.
        state->colourList = state->fontList = state->nameList = 0;
    }
    // "CMYK" letters of the printed process inks, then one "S<ink>" per spot ink.
    std::string Inks() const {
        // The result keeps the order in which spot inks were recorded, and each has a leading
        // space: yellow with ink 10 gives "Y S10", ink 10 alone gives " S10", and inks 11 then 10
        // give " S11 S10".
        std::string out;
        const PsColourList *list = static_cast<const PsColourList *>(MemLock(state->colourList, 0));
        for (int i = 0; i < 4; ++i)
            if (list->entries[i].flags & PS_COLOUR_PRINTED) out += "CMYK"[i];
        // The first four entries are the process inks, present whether used or not, hence the flag
        // test above. From the fifth on, being in the list is enough.
        for (int i = 4; i < list->count; ++i) out += " S" + std::to_string(ClrGetShort(&list->entries[i].colour, 0));
        MemUnlock(state->colourList);
        return out;
    }
    // The count is copied before the unlock, because the list pointer is to be used only while the
    // block is locked.
    int FontCount() const {
        const PsFontList *list = static_cast<const PsFontList *>(MemLock(state->fontList, 0));
        const int n = list->count;
        MemUnlock(state->fontList);
        return n;
    }
};

// Either record may be null. The path's own bounds go along as the given bounds. A failing
// assertion returns from this helper only, so the calling test carries on with its later checks.
void Draw(UdxFront *ctx, const Path &p, const FillRecord *fill, const OutlineRecord *outline) {
    UdxStyle style = {fill, outline, nullptr, nullptr, nullptr};
    const WorldRect b = p.Bounds();
    ASSERT_EQ(UdxPolyCurve(ctx, &style, static_cast<int>(p.points.size()), p.points.data(), p.nodes.data(), &b,
                           nullptr),
              0);
}

// The caller owns the image and has to hand it to UdxReleaseImage. Its type decides the inks
// expected for it: BMP_RGB marks all four process inks, BMP_GREY just black.
UdxImage *Image(uint32_t type) {
    return UdxCreateImage(type, nullptr, 4, 4, 0, 0);
}

// The fill is empty and the pen does not stroke, so inks recorded by the call come from the image
// alone. In the tests kind 3 is a plain image, 1 and 4 a placed file whose comments are scanned,
// and 2 an image known by its link name. A null matrix means the identity.
void DrawImage(UdxFront *ctx, UdxImage *image, int kind, const WorldRect &rect, const AffineMatrix *m = nullptr,
               int expected = 0) {
    FillRecord none = NoFill();
    OutlineRecord noPen = NoPen();
    UdxStyle style = {&none, &noPen, nullptr, nullptr, nullptr};
    AffineMatrix identity;
    MtxIdentity(&identity);
    EXPECT_EQ(UdxDrawImage(ctx, &style, image, kind, &rect, m ? m : &identity, &rect, 0, 0), expected);
}

// ---- Colours ----

FillRecord Fountain(int blend, const ClrColor &a, const ClrColor &b) {
    // Two stops, at 0 and 100, with no others between them. The blend picks how the colours run: 0
    // directly, 1 around the hues the long way, 2 the short way.
    FillRecord f = NoFill();
    f.type = FILL_FOUNTAIN;
    f.fountain.kind = FOUNTAIN_LINEAR;
    f.fountain.blend = static_cast<uint16_t>(blend);
    f.fountain.stopCount = 2;
    f.fountain.stops[0] = {a, 0, 0};
    f.fountain.stops[1] = {b, 100, 0};
    return f;
}

// Each case runs against its own job and context, and the whole ink string is compared, so an ink
// too many fails as surely as a missing one.
TEST(PrePassColours, PageInksByFillKind) {
    const Path square = Rect(0, 0, kInch, kInch);
    struct Case {
        const char *name;
        std::function<void(UdxFront *)> draw;
        const char *inks;
    };
    // The hue cases depend on the midpoint. From 180 to 300 the short way is 120 degrees, with its
    // middle at 240; the long way is 240 degrees, with its middle at 180 - 120 = 60, which adds
    // yellow. A fountain between equal spot inks keeps their plate, while one from spot to process
    // turns the spot into process inks.
    const Case cases[] = {
        {"half cyan", [&](UdxFront *c) { FillRecord f = Uniform(Cmyk(50, 0, 0, 0)); Draw(c, square, &f, nullptr); }, "C"},
        {"colour image",
         [&](UdxFront *c) { UdxImage *i = Image(BMP_RGB); DrawImage(c, i, 3, {0, kInch, kInch, 0}); UdxReleaseImage(i); },
         "CMYK"},
        {"grey image",
         [&](UdxFront *c) { UdxImage *i = Image(BMP_GREY); DrawImage(c, i, 3, {0, kInch, kInch, 0}); UdxReleaseImage(i); },
         "K"},
        {"spot", [&](UdxFront *c) { FillRecord f = Uniform(Spot(10)); Draw(c, square, &f, nullptr); }, " S10"},
        {"magenta pen only",
         [&](UdxFront *c) { OutlineRecord o = Pen(kInch / 20, Cmyk(0, 100, 0, 0)); Draw(c, square, nullptr, &o); }, "M"},
        {"pen that is none",
         [&](UdxFront *c) { OutlineRecord o = NoPen(); o.color = Cmyk(0, 100, 0, 0); Draw(c, square, nullptr, &o); }, ""},
        {"texture", [&](UdxFront *c) { FillRecord f = NoFill(); f.type = FILL_TEXTURE; Draw(c, square, &f, nullptr); },
         "CMYK"},
        {"two-colour pattern",
         [&](UdxFront *c) {
             FillRecord f = NoFill();
             f.type = FILL_MONOBITMAP1;
             // With 100 yellow in front and a background of zeros the page needs just "Y": a
             // component of zero marks no ink, whereas the 50 of the "half cyan" case does.
             f.twoColor.foreground = Cmyk(0, 0, 100, 0);
             f.twoColor.background = Cmyk(0, 0, 0, 0);
             Draw(c, square, &f, nullptr);
         },
         "Y"},
        {"direct fountain",
         [&](UdxFront *c) { FillRecord f = Fountain(0, Cmyk(100, 0, 0, 0), Cmyk(0, 100, 0, 0)); Draw(c, square, &f, nullptr); },
         "CM"},
        // Cyan (hue 180) to magenta (300): the long way round passes yellow at 60, the
        // short way blue at 240.
        {"rainbow fountain, long way",
         [&](UdxFront *c) { FillRecord f = Fountain(1, Cmyk(100, 0, 0, 0), Cmyk(0, 100, 0, 0)); Draw(c, square, &f, nullptr); },
         "CMY"},
        {"rainbow fountain, short way",
         [&](UdxFront *c) { FillRecord f = Fountain(2, Cmyk(100, 0, 0, 0), Cmyk(0, 100, 0, 0)); Draw(c, square, &f, nullptr); },
         "CM"},
        {"fountain of one spot ink", [&](UdxFront *c) { FillRecord f = Fountain(0, Spot(10), Spot(10)); Draw(c, square, &f, nullptr); },
         " S10"},
        {"fountain of spot and process",
         [&](UdxFront *c) { FillRecord f = Fountain(0, Spot(11), Cmyk(0, 0, 0, 40)); Draw(c, square, &f, nullptr); },
         "CMK"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PrePass pass;
        UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, pass.job);
        ASSERT_NE(ctx, nullptr);
        k.draw(ctx);
        UdxDestroy(ctx);
        // The lists belong to the job state, not to the context, so they can still be read after
        // the context is destroyed.
        EXPECT_EQ(pass.Inks(), k.inks);
        EXPECT_EQ(g_config->boxes.boxes().size(), 0u);
    }
}

// Uses the second pre-pass type, so it also checks that the context reports the type it was
// created with.
TEST(PrePassColours, SpotInkDifferencesFollowTheOutputOption) {
    for (int bit : {0, 1}) {
        PrePass pass;
        // Bit 6, the value 64, asks for the spot inks of a mixed fountain to be converted. With it
        // clear, the stops at inks 10 and 11 each keep a plate.
        pass.job->outputOptions = bit ? (1u << 6) : 0;
        UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE2, pass.job);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(UdxGetDeviceType(ctx), UDX_DEV_RESOURCE2);
        FillRecord f = Fountain(0, Spot(10), Spot(11));
        Draw(ctx, Rect(0, 0, 10, 10), &f, nullptr);
        UdxDestroy(ctx);
        // Converted, the two inks become process colours; else both plates stay.
        if (bit)
            EXPECT_EQ(pass.Inks().find('S'), std::string::npos) << pass.Inks();
        else
            EXPECT_EQ(pass.Inks(), " S10 S11");
    }
}

// ---- Text ----

TEST(PrePassText, FilledTextRecordsItsFontOutlinedTextNone) {
    // The fill decides whether text is recorded at all. With a pen alone neither a font nor the
    // pen's magenta is noted; with fill and pen together the font and both inks are.
    FillRecord black = Uniform(Cmyk(0, 0, 0, 100)), none = NoFill();
    OutlineRecord pen = Pen(kInch / 100, Cmyk(0, 100, 0, 0)), noPen = NoPen();
    struct Case {
        const FillRecord *fill;
        const OutlineRecord *outline;
        int fonts;
        const char *inks;
    } cases[] = {{&black, &noPen, 1, "K"}, {&none, &pen, 0, ""}, {&black, &pen, 1, "MK"}};
    for (const Case &k : cases) {
        PrePass pass;
        UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, pass.job);
        ASSERT_NE(ctx, nullptr);
        UdxStyle style = {k.fill, k.outline, nullptr, nullptr, nullptr};
        AffineMatrix m;
        MtxIdentity(&m);
        const WorldRect box = {0, kInch / 4, kInch, 0};
        const POINT at[3] = {{0, 0}, {kInch / 8, 0}, {kInch / 4, 0}};
        // Three characters but two different codes, so the font entry must hold 2 codes and not 3.
        const uint16_t codes[3] = {'A', 'b', 'A'};
        int32_t tag = 0;
        // The calls nest: the object encloses the group, the group brings style, matrix and box,
        // and the font is set before the characters are drawn.
        ASSERT_EQ(UdxBeginTextObject(ctx, &tag), 0);
        ASSERT_EQ(UdxBeginTextGroup(ctx, &style, &m, &box), 0);
        ASSERT_EQ(UdxSetTextStyle(ctx, &style, 1, 0, 12 * 2540, 0), 0);
        ASSERT_EQ(UdxDrawChars(ctx, 3, codes, at), 0);
        UdxEndTextGroup(ctx);
        UdxEndTextObject(ctx);
        // The bounds reach printRect when the context is destroyed, so the checks on the rectangle
        // must come after this call.
        UdxDestroy(ctx);
        EXPECT_EQ(pass.FontCount(), k.fonts);
        EXPECT_EQ(pass.Inks(), k.inks);
        if (k.fonts) {
            const PsFontList *list = static_cast<const PsFontList *>(MemLock(pass.state->fontList, 0));
            EXPECT_EQ(list->entries[0].codeCount, 2);  // "A" once
            // Text counts as plain when it is filled without a stroking pen; the pen in the third
            // case turns this to 0.
            EXPECT_EQ(list->entries[0].plainText, k.outline == &noPen ? 1 : 0);
            MemUnlock(pass.state->fontList);
            // The text's box, widened by half the pen when it has one.
            const int32_t half = k.outline == &pen ? (kInch / 100 + 1) / 2 : 0;
            // The pen is 2540 wide, so half is (2540 + 1) / 2 = 1270. The left side moves from 0
            // to -1270 and the top from 63500 to 64770.
            EXPECT_EQ(pass.job->printRect.left, -half);
            EXPECT_EQ(pass.job->printRect.top, kInch / 4 + half);
        } else {
            EXPECT_EQ(pass.job->printRect.left, INT_MAX);  // unrecorded text: nothing measured
        }
    }
}

// ---- Bounds, clips, images and the job's hook ----

TEST(PrePassBounds, EmptyPageLeavesEmptyBounds) {
    PrePass pass;
    // Starts above zero to show that the image count is added to what the job already holds: 3 + 0
    // stays 3.
    pass.job->hookedObjectCount = 3;
    UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, pass.job);
    ASSERT_NE(ctx, nullptr);
    UdxDestroy(ctx);
    // In the order left, top, right, bottom. Each side starts at the far extreme, so the first
    // rectangle added replaces all four.
    const WorldRect empty = {INT_MAX, INT_MIN, INT_MIN, INT_MAX};
    EXPECT_EQ(std::memcmp(&pass.job->printRect, &empty, sizeof empty), 0);
    EXPECT_EQ(pass.job->hookedObjectCount, 3);
}

// All drawings widen one rectangle, so each step is placed to decide a side of its own: the pen
// the left one, the clip the right and the top.
TEST(PrePassBounds, PathsPensClipsAndImages) {
    PrePass pass;
    pass.job->hookedObjectCount = 1;
    UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, pass.job);
    ASSERT_NE(ctx, nullptr);
    FillRecord cyan = Uniform(Cmyk(100, 0, 0, 0));
    Draw(ctx, Rect(0, 0, kInch, kInch), &cyan, nullptr);
    // A wide pen reaches half its width beyond the path (mitred square corners).
    OutlineRecord pen = Pen(kInch / 10, Cmyk(0, 0, 0, 100));
    // The pen is 25400 wide and reaches 12700 beyond the path, which puts the left side at -254000
    // - 12700 = -266700.
    Draw(ctx, Rect(-kInch, 0, 0, kInch / 2), nullptr, &pen);
    // Inside a clip nothing reaches beyond the clip's rectangle.
    GduShape clip = {};
    // For a rectangle shape the fields a to d run top, left, bottom, right, which is not the order
    // of WorldRect.
    clip.kind = GDU_SHAPE_RECT;
    clip.a = 2 * kInch;  // top
    clip.b = kInch;      // left
    clip.c = kInch;      // bottom
    clip.d = 2 * kInch;  // right
    ASSERT_EQ(UdxAddClippingRegion(ctx, &clip, 0), 0);
    Draw(ctx, Rect(0, 0, 5 * kInch, 5 * kInch), &cyan, nullptr);
    UdxImage *image = Image(BMP_RGB);
    // The clip cuts this nine-inch image to its own rectangle, so it leaves the bounds alone but
    // still counts as an image.
    DrawImage(ctx, image, 3, {0, 9 * kInch, 9 * kInch, 0});
    // Needed before the next image, which lies within half an inch of the origin, entirely outside
    // the clip, and would otherwise add nothing.
    ASSERT_EQ(UdxClearClipping(ctx), 0);
    // A quarter turn about the origin of an image rectangle.
    AffineMatrix turn = {0, -1, 0, 1, 0, 0};
    DrawImage(ctx, image, 3, {0, kInch / 2, kInch / 4, 0}, &turn);
    UdxReleaseImage(image);
    UdxDestroy(ctx);
    const WorldRect &r = pass.job->printRect;
    EXPECT_NEAR(r.left, -kInch - kInch / 20, 2);
    // The wide tolerance makes room for the turned image. If that reaches 63500 below zero, it is
    // 50800 away from the pen's edge at -12700, within the 63502 allowed.
    EXPECT_NEAR(r.bottom, -kInch / 20 - 0, kInch / 4 + 2);
    // Two inches is the clip's edge. Were the clip ignored, the path would give five inches and
    // the image nine.
    EXPECT_EQ(r.right, 2 * kInch);
    EXPECT_EQ(r.top, 2 * kInch);
    // One object was there before and two images were drawn; the paths add nothing to the count.
    EXPECT_EQ(pass.job->hookedObjectCount, 3);
}

// The device is made without a unit device, so results are in the units of the input and can be
// compared exactly.
TEST(PrePassBounds, RotatedImageRectangle) {
    UdxBoundsDevice device;
    AffineMatrix turn = {0, -1, 0, 1, 0, 0};
    const WorldRect rect = {0, 50, 20, 0};
    WorldRect out;
    ASSERT_EQ(device.MeasureTransformedRect(&rect, &turn, &out), 0);
    WorldRect corners;
    // The expected bounds are worked out independently: the four corners are turned one by one and
    // then enclosed.
    POINT p[4] = {{0, 50}, {20, 50}, {20, 0}, {0, 0}};
    MtxTransformPoints(p, &turn, 4);
    MtxBoundsOfPoints(p, 4, &corners);
    EXPECT_EQ(std::memcmp(&out, &corners, sizeof out), 0);
    // Without a place for the result the call must report 100 rather than write.
    EXPECT_EQ(device.MeasureTransformedRect(&rect, &turn, nullptr), 100);
    // Half the pen width, rounded up, on every side.
    OutlineRecord pen = Pen(7, Cmyk(0, 0, 0, 100));
    // Half of 7, rounded up, is 4: the rectangle 0 to 20 by 0 to 50 becomes -4 to 24 by -4 to 54.
    ASSERT_EQ(device.MeasureOutline(&pen, &rect, &out), 0);
    EXPECT_EQ(out.left, -4);
    EXPECT_EQ(out.right, 24);
    EXPECT_EQ(out.top, 54);
    EXPECT_EQ(out.bottom, -4);
    OutlineRecord none = NoPen();
    ASSERT_EQ(device.MeasureOutline(&none, &rect, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &rect, sizeof out), 0);
}

TEST(PrePassBounds, EllipseAndRoundedRectangleThroughTheBoundsDevice) {
    UdxBoundsDevice device;
    OutlineRecord pen = Pen(100, Cmyk(0, 0, 0, 100));
    UdxStyle style = {nullptr, &pen, nullptr, nullptr, nullptr};
    WorldRect out;
    // The ellipse is 2000 by 1000 about the origin, so its half axes are 1000 and 500. Half the
    // pen adds 50, giving 1050 and 550.
    ASSERT_EQ(device.Ellipse(&style, 0, 0, 2000, 1000, 0, 0, 0, 0, nullptr, &out), 0);
    EXPECT_NEAR(out.left, -1050, 3);
    EXPECT_NEAR(out.right, 1050, 3);
    EXPECT_NEAR(out.top, 550, 3);
    EXPECT_NEAR(out.bottom, -550, 3);
    // Rounding the corners does not move the straight sides, so the extents are the same as for
    // the ellipse.
    ASSERT_EQ(device.Rectangle(&style, 0, 0, 2000, 1000, 200, 0, nullptr, &out), 0);
    EXPECT_NEAR(out.left, -1050, 3);
    EXPECT_NEAR(out.top, 550, 3);
    // Without a pen the given bounds.
    UdxStyle plain = {nullptr, nullptr, nullptr, nullptr, nullptr};
    // The same rectangle as the path below it, written in the WorldRect order, with top before
    // right and bottom.
    const WorldRect given = {1, 9, 5, 2};
    Path p = Rect(1, 2, 5, 9);
    ASSERT_EQ(device.PolyCurve(&plain, 5, p.points.data(), p.nodes.data(), &given, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &given, sizeof out), 0);
}

// The job's fill-render hook draws a vector fill's contents into the pre-pass itself,
// whose bounds stay as they were meanwhile.
int DrawContents(void *output, uint32_t item, int32_t data) {
    *reinterpret_cast<uint32_t *>(static_cast<intptr_t>(data)) = item;
    FillRecord magenta = Uniform(Cmyk(0, 100, 0, 0));
    // Fifty inches away from the filled square, so that if these contents counted towards the page
    // bounds it would show at once.
    Path away = Rect(50 * kInch, 50 * kInch, 51 * kInch, 51 * kInch);
    UdxStyle style = {&magenta, nullptr, nullptr, nullptr, nullptr};
    const WorldRect b = away.Bounds();
    // UdxPolyCurve returns 0 on success while the hook reports success as 1, hence the comparison.
    return UdxPolyCurve(static_cast<UdxFront *>(output), &style, 5, away.points.data(), away.nodes.data(), &b, nullptr) == 0;
}

TEST(PrePassHost, VectorFillContentsThroughTheJobsHook) {
    PrePass pass;
    uint32_t seen = 0;
    pass.job->fillRenderHook.proc = DrawContents;
    pass.job->fillRenderHook.data = static_cast<int32_t>(reinterpret_cast<intptr_t>(&seen));
    // Copied before the context exists, because the pre-pass puts its own hook into the job while
    // it runs and has to restore this one, byte for byte, when it is destroyed.
    const PrintFillRenderHook before = pass.job->fillRenderHook;
    UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, pass.job);
    ASSERT_NE(ctx, nullptr);
    EXPECT_NE(pass.job->fillRenderHook.proc, DrawContents);
    FillRecord vector = NoFill();
    vector.type = FILL_VECTOR;
    // This number comes back as the item argument of DrawContents, which stores it in seen.
    vector.tiled.tileData = 77;
    Draw(ctx, Rect(0, 0, kInch, kInch), &vector, nullptr);
    UdxDestroy(ctx);
    EXPECT_EQ(seen, 77u);
    EXPECT_EQ(std::memcmp(&pass.job->fillRenderHook, &before, sizeof before), 0);
    EXPECT_EQ(pass.Inks(), "M");
    // The contents leave their ink but not their extent: the right side is that of the filled
    // square, one inch and not 51.
    EXPECT_EQ(pass.job->printRect.right, kInch);

    // The hook as others call it while the pre-pass runs: into the pre-pass as well.
    PrePass other;
    // The saved hook still points at seen, so the second pass reports through the same variable.
    other.job->fillRenderHook = before;
    ctx = UdxCreate(UDX_DEV_RESOURCE, other.job);
    ASSERT_NE(ctx, nullptr);
    // Called with a null output, yet the contents land in the pre-pass, which supplies its own. No
    // fill is being drawn at this moment, so the bounds do grow, to 51 inches. It must happen
    // before UdxDestroy, which takes this hook away.
    EXPECT_EQ(other.job->fillRenderHook.proc(nullptr, 78, other.job->fillRenderHook.data), 1);
    UdxDestroy(ctx);
    EXPECT_EQ(seen, 78u);
    EXPECT_EQ(other.job->printRect.right, 51 * kInch);
}

// ---- Placed files ----

struct Placed {
    std::string path;
    BlockId id = 0;
    UdxImage *image = nullptr;
    explicit Placed(const std::string &name, const std::string &text) : path(colourtest::WorkDir() + "\\" + name) {
        // An empty text writes no file, which is how a test gets a link to a file that does not
        // exist.
        if (!text.empty()) colourtest::WriteFile(path, text.data(), text.size());
        id = BlkAddFileName(path.c_str());
        image = Image(BMP_RGB);
        // The id ties the image to the stored file name. An image without one cannot be scanned,
        // and drawing it as a placed file returns 100.
        UdxSetImageLink(image, static_cast<int32_t>(id), path.c_str(), static_cast<int>(path.size()));
    }
    // The image goes first, since it refers to the file name by this id.
    ~Placed() {
        UdxReleaseImage(image);
        BlkRelease(id);
    }
};

// The padding separates the header from the trailer. With 20000 spaces the comments at the end lie
// far from the start of the file; with none they directly follow the header.
std::string Eps(const std::string &header, const std::string &trailer, size_t padding = 0) {
    std::string text = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n" + header + "%%EndComments\r\n";
    text += std::string(padding, ' ') + "\r\nnewpath 0 0 moveto\r\n%%Trailer\r\n" + trailer + "%%EOF\r\n";
    return text;
}

// An ink's name as the catalogue gives it.
std::string InkName(int ink) {
    // Read from the catalogue and not repeated as a literal, so the placed files name the inks
    // exactly as a lookup expects. The buffer is zeroed so that it holds a string even if nothing
    // is written.
    char name[64] = {};
    InkGetName(ink, name, sizeof name);
    return name;
}

TEST(PrePassPlaced, ColourCommentsOfPlacedFiles) {
    const std::string rose = "(" + InkName(10) + ")", blue = "(" + InkName(11) + ")";
    // Checked up front: if the catalogue could not find its own name, the custom colour cases
    // below would fail for a reason that has nothing to do with scanning.
    ASSERT_NE(InkFindByName(InkName(10).c_str(), 0), -1);
    // Process inks are assumed only when the file gives no answer: no colour comment at all, or
    // "(atend)" with nothing at the end, yields "CMYK". A file that names just ink 10 yields "
    // S10" and no process ink.
    struct Case {
        const char *name;
        std::string text;
        const char *inks;
    } cases[] = {
        {"custom", Eps("%%DocumentCustomColors: " + rose + "\r\n%%+ " + blue + "\r\n", ""), " S10 S11"},
        {"custom at end",
         Eps("%%DocumentCustomColors: (atend)\r\n", "%%DocumentCustomColors: " + blue + "\r\n%%+ " + rose + "\r\n", 20000),
         " S11 S10"},
        {"custom at end, short file",
         Eps("%%DocumentCustomColors: (atend)\r\n", "%%DocumentCustomColors: " + blue + "\r\n"), " S11"},
        {"process", Eps("%%DocumentProcessColors: Cyan Black\r\n", ""), "CK"},
        {"process at end",
         Eps("%%DocumentProcessColors: (atend)\r\n", "%%DocumentProcessColors: Magenta Yellow\r\n", 20000), "MY"},
        {"both", Eps("%%DocumentProcessColors: Yellow\r\n%%DocumentCustomColors: " + rose + "\r\n", ""), "Y S10"},
        {"neither", Eps("", ""), "CMYK"},
        {"at end but no trailer", Eps("%%DocumentProcessColors: (atend)\r\n", "", 20000), "CMYK"},
        // One name per line; the second on the same line is not taken.
        {"two on a line", Eps("%%DocumentCustomColors: " + rose + " " + blue + "\r\n", ""), " S10"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PrePass pass;
        Placed file("placed.eps", k.text);
        UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, pass.job);
        ASSERT_NE(ctx, nullptr);
        DrawImage(ctx, file.image, 1, {0, kInch, kInch, 0});
        UdxDestroy(ctx);
        EXPECT_EQ(pass.Inks(), k.inks);
        EXPECT_EQ(pass.job->hookedObjectCount, 1);
    }
}

TEST(PrePassPlaced, MissingFileAndNameLinkedImages) {
    PrePass pass;
    Placed missing("does-not-exist.eps", "");
    UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, pass.job);
    ASSERT_NE(ctx, nullptr);
    DrawImage(ctx, missing.image, 4, {0, kInch, kInch, 0});
    // Read while the context is still open: the inks are recorded during the draw call itself, not
    // when the context is destroyed.
    EXPECT_EQ(pass.Inks(), "CMYK");
    // A placed file without a link id cannot be scanned.
    UdxImage *plain = Image(BMP_GREY);
    DrawImage(ctx, plain, 1, {0, kInch, kInch, 0}, nullptr, 100);
    // Names of images linked by name only go to the name list.
    UdxSetImageLinkText(plain, "C:\\pictures\\linked.tif", 22);
    DrawImage(ctx, plain, 2, {0, kInch, kInch, 0});
    UdxReleaseImage(plain);
    UdxDestroy(ctx);
    EXPECT_EQ(PsResListHasName(pass.state->nameList, "C:\\pictures\\linked.tif"), 1);
}

// Reads the colour comments of an in-memory file through the driver.
struct MemoryFile {
    // The file reads from the string's own storage without a copy, so the string must outlive this
    // object and must not be resized meanwhile.
    HMMIO file = nullptr;
    explicit MemoryFile(std::string &bytes) {
        MMIOINFO info = {};
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = bytes.empty() ? nullptr : &bytes[0];
        info.cchBuffer = static_cast<LONG>(bytes.size());
        file = mmioOpenA(nullptr, &info, MMIO_READ);
    }
    ~MemoryFile() {
        // Opening can fail and leave the handle null, so users check file before reading from it.
        if (file) mmioClose(file, 0);
    }
};

TEST(PrePassPlaced, LongNamesAreCutAndNamesEndWithTheBytesRead) {
    PrePass pass;
    // Built directly, without an owner or a drawing context, because the two reading functions
    // need just a file and the job's lists.
    UdxResourceDriver driver(nullptr, pass.job, UDX_DEV_RESOURCE);
    std::string longName = "%%DocumentCustomColors: (" + std::string(5000, 'N') + ")\r\n";
    MemoryFile a(longName);
    ASSERT_NE(a.file, nullptr);
    // A name of 5000 characters still counts as found, even though it is cut.
    EXPECT_EQ(driver.ReadCustomColors(a.file), 1);
    // A name whose ")" lies beyond the bytes read is not taken.
    std::string open = "%%DocumentCustomColors: (Rose Spot" + std::string(9000, ' ') + ")\r\n";
    MemoryFile b(open);
    EXPECT_EQ(driver.ReadCustomColors(b.file), 0);
    std::string unended = "%%DocumentProcessColors: Cyan";
    MemoryFile c(unended);
    // The text stops right after "Cyan" with no line end, and the name must still be accepted.
    EXPECT_EQ(driver.ReadProcessColors(c.file), 1);
}

TEST(PrePassPlaced, MutatedHeadersReadWithoutFault) {
    const std::string rose = "(" + InkName(10) + ")", blue = "(" + InkName(11) + ")";
    // One job and one driver serve all mutations, so the inks pile up and the count at the end
    // covers the whole run.
    PrePass pass;
    UdxResourceDriver driver(nullptr, pass.job, UDX_DEV_RESOURCE);
    const std::string seeds[] = {
        Eps("%%DocumentCustomColors: " + rose + "\r\n%%+ " + blue + "\r\n%%DocumentProcessColors: Cyan Black\r\n", ""),
        Eps("%%DocumentCustomColors: (atend)\r\n%%DocumentProcessColors: (atend)\r\n",
            "%%DocumentCustomColors: " + blue + "\r\n%%+ " + rose + "\r\n%%DocumentProcessColors: Yellow\r\n"),
    };
    // Contains a zero byte in the middle, so its length is taken from sizeof, less the final
    // terminator: 10 tokens. strlen would stop at 8.
    const char tokens[] = "()%+:\r\n \0a";
    // A fixed start value makes each run produce the same edits, so a failing mutation number can
    // be repeated.
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after very few steps, so they are dropped
        // before the remainders are taken.
        return state >> 8;
    };
    int found = 0;
    const int cases = testsupport::CampaignCases(600, 100000);
    for (int i = 0; i < cases; ++i) {
        std::string bytes = seeds[i % 2];
        const int edits = 1 + next() % 8;
        // Stops once the text is empty, because the position below is a remainder by its size and
        // would divide by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = next() % bytes.size();
            switch (next() % 4) {
            case 0: bytes[at] = tokens[next() % (sizeof tokens - 1)]; break;
            case 1: bytes.erase(at, 1 + next() % 16); break;
            case 2: bytes.insert(at, std::string(1 + next() % 64, static_cast<char>(next()))); break;
            // Cuts the text at the chosen position, which may be 0 and leave nothing.
            default: bytes.resize(at); break;
            }
        }
        MemoryFile file(bytes);
        if (!file.file) continue;
        found += driver.ReadCustomColors(file.file);
        found += driver.ReadProcessColors(file.file);
        EXPECT_HEAPS_SOUND("mutation " << i);
    }
    // Guards the test itself: if no mutated text still held a readable comment, the loop would
    // have exercised little of the reading.
    EXPECT_GT(found, 0);
    const PsColourList *list = static_cast<const PsColourList *>(MemLock(pass.state->colourList, 0));
    EXPECT_LE(list->count, 4 + 3);  // the two inks, and unknown (cut) names as one
    MemUnlock(pass.state->colourList);
}

// ---- The page against Ghostscript's bounding box ----

// The same page drawn into the pre-pass and written as PostScript: the pre-pass's bounds
// go into the header's bounding box, which gs_bbox_check.py compares with Ghostscript's
// bounding box device. Inside the clip a large square covers the whole clip.
TEST(PrePassGhostscript, PageBoundsOfAPage) {
    PrePass pass("prepass_page.ps");
    PrintJobRecord *job = pass.job;
    PrintCopyText(job->title, sizeof job->title, "Pre-pass page");
    job->pageRect = {-4 * kInch, 4 * kInch, 4 * kInch, -4 * kInch};
    // The records are held by value, so the flags remember which of them were given; Draw and
    // PsDrawPath then get null for the others.
    struct Object {
        Path path;
        FillRecord fill;
        OutlineRecord outline;
        bool filled, outlined, clipped;
    };
    std::vector<Object> objects;
    auto add = [&](Path p, const FillRecord *f, const OutlineRecord *o, bool clipped) {
        Object obj{std::move(p), f ? *f : NoFill(), o ? *o : NoPen(), f != nullptr, o != nullptr, clipped};
        objects.push_back(obj);
    };
    const FillRecord red = Uniform(Cmyk(0, 100, 100, 0)), blue = Uniform(Cmyk(100, 100, 0, 0));
    OutlineRecord wide = Pen(kInch / 8, Cmyk(0, 0, 0, 100));
    wide.join = 1;
    wide.cap = 1;
    OutlineRecord thin = Pen(kInch / 40, Cmyk(100, 0, 0, 0));
    thin.join = 1;  // the measuring device mitres without limit; PostScript bevels sharp mitres
    add(Rect(-2 * kInch, -kInch, -kInch / 2, kInch / 2), &red, nullptr, false);
    Path curve;
    curve.points = {{-kInch, kInch}, {-kInch / 2, 3 * kInch}, {kInch, -kInch / 2}, {2 * kInch, 2 * kInch}};
    curve.nodes = {0x00, 0xC0, 0xC0, 0x80};
    add(curve, nullptr, &wide, false);
    Path triangle;
    triangle.points = {{kInch, -2 * kInch}, {3 * kInch, -3 * kInch}, {2 * kInch, -kInch}, {kInch, -2 * kInch}};
    triangle.nodes = {0x0C, 0x44, 0x44, 0x48};
    add(triangle, &blue, &thin, false);
    add(Rect(-3 * kInch, -3 * kInch, 3 * kInch, 3 * kInch), &blue, nullptr, true);
    // Half an inch square, from -3 to -2.5 across and -2.5 to -2 up. If the clip were ignored, the
    // square drawn through it would push the top of the bounds to 3 inches.
    const Path clipPath = Rect(-3 * kInch, -5 * kInch / 2, -5 * kInch / 2, -2 * kInch);

    // The pre-pass.
    UdxFront *ctx = UdxCreate(UDX_DEV_RESOURCE, job);
    ASSERT_NE(ctx, nullptr);
    for (const Object &o : objects) {
        if (o.clipped) {
            GduShape shape = {};
            shape.kind = GDU_SHAPE_PATH;
            shape.count = static_cast<int32_t>(clipPath.points.size());
            shape.points = clipPath.points.data();
            shape.nodes = clipPath.nodes.data();
            ASSERT_EQ(UdxAddClippingRegion(ctx, &shape, 0), 0);
        }
        Draw(ctx, o.path, o.filled ? &o.fill : nullptr, o.outlined ? &o.outline : nullptr);
        // Lifted straight away so that the clip applies to this object alone, as gsave and
        // grestore arrange in the PostScript below.
        if (o.clipped) UdxClearClipping(ctx);
    }
    UdxDestroy(ctx);
    PrintPageEntry page = {};
    // Taken after the context is destroyed, when printRect is filled, and before PsBeginDocument,
    // which needs the extent for the header.
    page.pageExtent = job->printRect;

    // The same page as PostScript.
    PsJobState *state = job->engineState;
    // Points at a local variable, so it is reset to null before the test ends.
    state->currentPage = &page;
    // The writer works with the inks the pre-pass collected. The pointer holds while the list is
    // locked, so it is cleared right after the unlock.
    state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
    ASSERT_EQ(PsBeginDocument(job), 1);
    PsPrintf(job, "%%%%Page: 1 1\r\n");
    for (const Object &o : objects) {
        if (o.clipped) {
            PsPrintf(job, "gsave\r\n");
            PsWriteClipPath(job, static_cast<int>(clipPath.points.size()), clipPath.points.data(),
                            clipPath.nodes.data(), nullptr, nullptr, 0);
            // In PostScript, clip leaves the current path in place; newpath drops it so that it
            // does not become part of the object drawn next.
            PsPrintf(job, "clip newpath\r\n");
        }
        const WorldRect b = o.path.Bounds();
        PsDrawPath(job, static_cast<int>(o.path.points.size()), o.path.points.data(), o.path.nodes.data(),
                   o.filled ? &o.fill : nullptr, o.outlined ? &o.outline : nullptr, &b);
        if (o.clipped) PsPrintf(job, "grestore\r\n");
    }
    PsPrintf(job, "showpage\r\n");
    EXPECT_EQ(PsEndDocument(job), 1);
    MemUnlock(state->colourList);
    state->colours = nullptr;
    state->currentPage = nullptr;
    pass.doc.Close();
    // The measured bounds in points, for the check.
    std::ofstream out(colourtest::WorkDir() + "\\prepass_bounds.txt");
    char line[200];
    // Left, bottom, right, top, the order of a PostScript bounding box, converted with the same
    // job settings as the page.
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f\n", PsToPointsX(page.pageExtent.left, 1, job),
                  PsToPointsY(page.pageExtent.bottom, 1, job), PsToPointsX(page.pageExtent.right, 1, job),
                  PsToPointsY(page.pageExtent.top, 1, job));
    out << line;
}

// Empty means all four sides are zero, not that the area is: {0, 0, 1, 0} has no height and still
// counts as a rectangle, and so does one with a single negative side.
TEST(PrintRect, AllZeroIsEmpty) {
    const WorldRect zero = {0, 0, 0, 0}, one = {0, 0, 1, 0}, negative = {-1, 0, 0, 0};
    EXPECT_EQ(PrintRectIsEmpty(&zero), 1);
    EXPECT_EQ(PrintRectIsEmpty(&one), 0);
    EXPECT_EQ(PrintRectIsEmpty(&negative), 0);
}

}  // namespace
