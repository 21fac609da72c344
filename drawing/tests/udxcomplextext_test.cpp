// The complex-object filter's text, relative tiles and shapes against a recording driver.
#include "drawing/filters/udxcomplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "testsupport/fmtestenv.h"
#include "base/base.h"
#include "drawing/udxfront.h"
#include "drawing/drivers/raster/udxraster.h"
#include "graphics/bitmap/bitmap.h"
#include "testsupport/udxrecord.h"

namespace udxcomplextext_test {

// Checks when the complex-object filter passes text on and when it turns glyphs into paths, and
// how it treats relative tiles, rectangles and ellipses. The first tests give a recording driver a
// list of capability codes and compare the operations that arrive. The last one uses real raster
// drivers instead: DrawRun paints the same two letters through the driver's own text output or
// through glyph paths, collects the dark pixels, and the test compares the two results.
// Capabilities are set before the filter is built, though a test may change them between calls.
struct Driver : udxrec::Recorder {
    int BeginTextGroup(const UdxStyle *, const AffineMatrix *, const WorldRect *) override {
        Add("BeginTextGroup");
        return 0;
    }
    int EndTextGroup() override {
        Add("EndTextGroup");
        return 0;
    }
    int SimpleWideText(const UdxStyle *, int32_t, int32_t, int32_t, int32_t, const AffineMatrix *, const POINT *,
                       const uint16_t *, int count, const WorldRect *) override {
        Add("SimpleWideText").kind = count;
        return 0;
    }
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, const WorldRect *b,
                  WorldRect *drawn) override {
        udxrec::Recorder::PolyCurve(style, count, points, nodes, b, drawn);
        // Carries the tile settings in the recorded rectangle: width in left, height in top, flags
        // in right. The base call has to come first, as it adds the entry being edited.
        if (style && style->fill) calls.back().rect = {style->fill->twoColor.tileWidth, style->fill->twoColor.tileHeight,
                                                        style->fill->twoColor.tileFlags, 0};
        return 0;
    }
};

struct Scene {
    // Declared first, so it is set up before the other members and torn down after them; the
    // destructor's body deletes the filter earlier still.
    fmtest::Started started;
    UdxFront front{nullptr};
    Driver *driver = new Driver;
    UdxComplexObjectFilter *filter = nullptr;
    FillRecord fill = {};
    UdxStyle style = {};
    AffineMatrix m;
    Scene(std::initializer_list<int> caps) {
        for (int c : caps) driver->answers[c] = 1;
        driver->unitsPerPixel = 100;  // text of 12700 units is 127 pixels: not greeked
        filter = new UdxComplexObjectFilter(&front, driver, 1, 45000000);
        fill.type = 1;
        fill.uniform.color = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
        style.fill = &fill;
        MtxIdentity(&m);
    }
    ~Scene() { delete filter; }
    size_t Count(const std::string &op) const { return driver->Of(op).size(); }
};

const POINT kAt[4] = {{1000, 1000}, {9000, 1000}, {17000, 1000}, {25000, 1000}};
// The 0 at index 2 ends the text for a negative length; calls with an explicit count stop before
// it.
const uint16_t kText[4] = {'H', 'H', 0, 'H'};

TEST(UdxComplexText, DrawableTextIsForwarded) {
    Scene s({7, 8, 9, 21, 5, 18});
    ASSERT_TRUE(s.started.ok());
    EXPECT_EQ(s.filter->SimpleWideText(&s.style, fmtest::FaceIndex("Tahoma"), 0, 12700, 0, &s.m, kAt, kText, 2, nullptr),
              0);
    EXPECT_EQ(s.driver->Ops(), std::vector<std::string>{"SimpleWideText"});
}

// Without codes 7, 8, 9 and 21 the text is not forwarded. Length -1 finds two letters before the
// 0, and each H becomes one PolyCurve.
TEST(UdxComplexText, UndrawableTextBecomesGlyphPaths) {
    Scene s({5, 18});
    ASSERT_TRUE(s.started.ok());
    // A negative length counts the codes before the first 0.
    EXPECT_EQ(s.filter->SimpleWideText(&s.style, fmtest::FaceIndex("Tahoma"), 0, 12700, 0, &s.m, kAt, kText, -1,
                                       nullptr),
              0);
    EXPECT_EQ(s.Count("PolyCurve"), 2u);
    EXPECT_EQ(s.Count("SimpleWideText") + s.Count("DrawChars") + s.Count("BeginTextGroup"), 0u);
    // Neither fill nor outline: nothing.
    UdxStyle none = {};
    s.driver->calls.clear();
    EXPECT_EQ(s.filter->SimpleWideText(&none, fmtest::FaceIndex("Tahoma"), 0, 12700, 0, &s.m, kAt, kText, 2, nullptr),
              0);
    // An empty record means the filter returned before asking the driver about visibility, as well
    // as before drawing.
    EXPECT_TRUE(s.driver->calls.empty());
}

// The group begins as forwarded text and changes over when a style arrives that the driver can't
// draw. The driver sees just the first SetTextStyle and DrawChars; the later 2 + 1 letters make
// three PolyCurves. EndTextGroup must still reach it, because its BeginTextGroup did.
TEST(UdxComplexText, LaterStyleSwitchesAForwardedGroup) {
    Scene s({7, 8, 9, 21, 5, 18});
    ASSERT_TRUE(s.started.ok());
    const int face = fmtest::FaceIndex("Tahoma");
    EXPECT_EQ(s.filter->BeginTextGroup(&s.style, &s.m, nullptr), 0);
    EXPECT_EQ(s.filter->SetTextStyle(&s.style, face, 0, 12700, 0), 0);
    EXPECT_EQ(s.filter->DrawChars(1, kText, kAt), 0);
    // An outline wider than the device strokes itself.
    OutlineRecord wide = {};
    wide.width = 25400;
    UdxStyle outlined = s.style;
    outlined.outline = &wide;
    EXPECT_EQ(s.filter->SetTextStyle(&outlined, face, 0, 12700, 0), 0);
    EXPECT_EQ(s.filter->DrawChars(2, kText, kAt + 1), 0);
    // Back to a drawable style: the group stays simplified.
    EXPECT_EQ(s.filter->SetTextStyle(&s.style, face, 0, 12700, 0), 0);
    EXPECT_EQ(s.filter->DrawChars(1, kText, kAt + 3), 0);
    EXPECT_EQ(s.filter->EndTextGroup(), 0);
    std::vector<std::string> ops = s.driver->Ops();
    ops.erase(std::remove(ops.begin(), ops.end(), "IsRectVisible"), ops.end());  // glyph culling asks
    EXPECT_EQ(ops, (std::vector<std::string>{"BeginTextGroup", "SetTextStyle", "DrawChars", "PolyCurve",
                                                         "PolyCurve", "PolyCurve", "EndTextGroup"}));
}

TEST(UdxComplexText, RelativeTilesAndShapes) {
    Scene s({5, 18});
    FillRecord pattern = {};
    pattern.type = 7;
    pattern.twoColor.tileWidth = 50;
    pattern.twoColor.tileHeight = 25;
    pattern.twoColor.tileFlags = FILL_TILE_RELATIVE | 0x0001;
    FillRecord out = {};
    const WorldRect b = {0, 100000, 200000, 0};
    // Relative sizes are percentages of the bounds: 50 % of the width 200000 is 100000, and 25 %
    // of the height 100000 is 25000. The result loses FILL_TILE_RELATIVE, so it can't be scaled a
    // second time, and keeps the 0x0001.
    ASSERT_EQ(s.filter->ResolveRelativeTile(&pattern, &out, &b), 1);
    EXPECT_EQ(out.twoColor.tileWidth, 100000);
    EXPECT_EQ(out.twoColor.tileHeight, 25000);
    EXPECT_EQ(out.twoColor.tileFlags, 0x0001);
    FillRecord absolute = pattern;
    absolute.twoColor.tileFlags = 0;
    // 0 means nothing was resolved, either because the tile is already absolute or, as with type 1
    // below, because the fill has no tile.
    EXPECT_EQ(s.filter->ResolveRelativeTile(&absolute, &out, &b), 0);
    FillRecord uniform = {};
    uniform.type = 1;
    EXPECT_EQ(s.filter->ResolveRelativeTile(&uniform, &out, &b), 0);

    // A device without relative tiles receives absolute sizes, one with them percent.
    UdxStyle style = {&pattern, nullptr, nullptr, nullptr, nullptr};
    const POINT square[5] = {{0, 0}, {200000, 0}, {200000, 100000}, {0, 100000}, {0, 0}};
    const uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    EXPECT_EQ(s.filter->PolyCurve(&style, 5, square, nodes, &b, nullptr), 0);
    // Code 22 is answered between two draws through the same filter, so the filter has to ask for
    // it again at each draw instead of remembering the first reply.
    s.driver->answers[22] = 1;
    EXPECT_EQ(s.filter->PolyCurve(&style, 5, square, nodes, &b, nullptr), 0);
    const std::vector<udxrec::Call> curves = s.driver->Of("PolyCurve");
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].rect.left, 100000);
    EXPECT_EQ(curves[0].rect.right, 0x0001);
    EXPECT_EQ(curves[1].rect.left, 50);
    EXPECT_EQ(curves[1].rect.right, FILL_TILE_RELATIVE | 0x0001);
    // Rectangles and ellipses always arrive as paths.
    s.driver->calls.clear();
    EXPECT_EQ(s.filter->Rectangle(&s.style, 0, 0, 1000, 500, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(s.filter->Ellipse(&s.style, 0, 0, 1000, 500, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(s.driver->Ops(), (std::vector<std::string>{"PolyCurve", "PolyCurve"}));
}

// Text into a one-bit raster target, once drawn by the driver itself through the system's
// whole-pixel glyph output and once as glyph paths from the filter (a driver that claims
// no text): two independent rasterisations of the same outlines cover nearly the same
// pixels. (On deeper targets the system smooths the glyphs, as on the display; the
// fidelity check compares those with the display's.)
struct PathTextDriver : UdxRasterDriver {
    using UdxRasterDriver::UdxRasterDriver;
    // Denies just the two text capabilities and leaves the rest to the raster driver, so both runs
    // share the same target and differ in how the letters get there.
    int QueryCapability(int code, const void *argument) override {
        return code == UDX_CAP_TEXT_MATRIX || code == UDX_CAP_FILLED_TEXT ? 0 : UdxRasterDriver::QueryCapability(code, argument);
    }
};

struct TextRun {
    std::vector<uint8_t> dark;  // 200 x 100, row 0 the bottom
    // The limits start beyond the opposite edges, so the first dark pixel replaces them. A run
    // without dark pixels keeps right at -1, which would pass an upper limit; that is why the
    // tests check count as well.
    int count = 0, left = 200, right = -1, bottom = 100;
};

// Draws "HI" into a new 200 x 100 target and returns its dark pixels. The letters stand at x =
// 1000 and 6000 on a baseline of 2000, which is pixels 10, 60 and 20, and the size of 6000 is 60
// pixels.
TextRun DrawRun(bool native, const FillRecord *fill, const GduShape *clip) {
    UdxRasterTarget t = {};
    t.createNew = 1;
    t.pixelFormat = 1;
    t.width = 200;
    t.height = 100;
    t.worldRect = {0, 9999, 19999, 0};  // 100 units a pixel
    UdxFront front(nullptr);
    UdxRasterDriver *driver = native ? new UdxRasterDriver(&front, &t) : new PathTextDriver(&front, &t);
    TextRun run;
    EXPECT_TRUE(driver->IsReady());
    // Makes sure the run takes the intended route; otherwise the comparison could set one method
    // against itself.
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_TEXT_MATRIX, nullptr), native ? 1 : 0);
    if (clip) {
        EXPECT_EQ(driver->SetClippingRegion(clip), 0);
    }
    UdxComplexObjectFilter *filter = new UdxComplexObjectFilter(&front, driver, 1, 45000000);
    UdxStyle style = {fill, nullptr, nullptr, nullptr, nullptr};
    AffineMatrix m;
    MtxIdentity(&m);
    const POINT at[2] = {{1000, 2000}, {6000, 2000}};
    const uint16_t text[2] = {'H', 'I'};
    EXPECT_EQ(filter->SimpleWideText(&style, fmtest::FaceIndex("Tahoma"), 0, 6000, 0, &m, at, text, 2, nullptr), 0);
    // The working image is reached through the driver, so the pixels are copied into run before
    // the filter is deleted and takes the driver with it. The bitmap in t is freed separately
    // after that.
    BmpImage *image = driver->WorkingImage();
    run.dark.resize(200 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (*BmpPixelAddress(image, x, y) < 128) {
                run.dark[y * 200 + x] = 1;
                ++run.count;
                run.left = std::min(run.left, x), run.right = std::max(run.right, x), run.bottom = std::min(run.bottom, y);
            }
    delete filter;  // and the driver
    BmpDestroy(t.image);
    return run;
}

TEST(UdxComplexText, NativeRasterTextAgainstGlyphPaths) {
    fmtest::Started started;
    ASSERT_TRUE(started.ok());
    MemInit();
    FillRecord fill = {};
    fill.type = 1;
    fill.uniform.color = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    const TextRun native = DrawRun(true, &fill, nullptr), paths = DrawRun(false, &fill, nullptr);
    // The limits allow a pixel of slack for rounding at the edges: 9 for a left edge at 10, and 19
    // for a baseline at 20.
    for (const TextRun *run : {&native, &paths}) {
        EXPECT_GT(run->count, 150);
        EXPECT_GE(run->left, 9);   // the H starts at x = 10 pixels
        EXPECT_LE(run->right, 90);
        EXPECT_GE(run->bottom, 19); // on the baseline at y = 20 pixels
    }
    int both = 0, either = 0;
    for (size_t i = 0; i < native.dark.size(); ++i) {
        both += native.dark[i] && paths.dark[i];
        either += native.dark[i] || paths.dark[i];
    }
    // Shared pixels must exceed 80 % of those dark in either run. Multiplying avoids a division:
    // 400 of 480 gives 40000 > 38400 and passes, while 380 of 480 gives 38000 and fails. Two blank
    // runs fail too, since 0 > 0 is false.
    EXPECT_GT(both * 100, either * 80) << both << " of " << either;
    // A clip region (y1, x1, y2, x2) keeping x < 4000 units: the I stays undrawn.
    GduShape clip = {};
    clip.kind = GDU_SHAPE_RECT;
    clip.a = 0, clip.b = 0, clip.c = 9999, clip.d = 4000;
    const TextRun clipped = DrawRun(true, &fill, &clip);
    EXPECT_GT(clipped.count, 100);
    EXPECT_LE(clipped.right, 40);
    // A style without a fill paints nothing.
    EXPECT_EQ(DrawRun(true, nullptr, nullptr).count, 0);
    MemTerm();
}

}  // namespace udxcomplextext_test
