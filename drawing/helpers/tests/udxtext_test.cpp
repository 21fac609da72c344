// Text for drivers: glyph paths with box culling and the glyph mark, the too-small
// test, greeked bars (checked by a Python port) and the capital effects.
#include <gtest/gtest.h>

#include <fstream>

#include "graphics/geometry/geometry.h"
#include "testsupport/fmtestenv.h"
#include "drawing/drawing.h"
#include "testsupport/udxrecord.h"
#include "drawing/helpers/udxtext.h"

namespace {

using udxrec::Call;
using udxrec::Recorder;

constexpr int32_t kSmallCaps = 1 << 29, kAllCaps = 2 << 29;

TEST(UdxText, SmallCapitals) {
    Recorder device;
    UdxFontRequest request{};
    request.face = 3;
    request.size = 1000;
    request.style = kSmallCaps;
    const uint16_t codes[3] = {'A', 'b', '1'};
    const POINT at[3] = {{0, 0}, {700, 0}, {1400, 0}};
    EXPECT_EQ(UdxDrawCaseText(&device, &request, codes, 3, at, nullptr, 0, nullptr), 1);
    ASSERT_EQ(device.Ops(), (std::vector<std::string>{"DrawChars", "DrawChars", "SetTextStyle", "DrawChars",
                                                      "SetTextStyle"}));
    EXPECT_EQ(device.calls[0].nodes, std::vector<uint8_t>{'A'});
    EXPECT_EQ(device.calls[1].nodes, std::vector<uint8_t>{'1'});
    EXPECT_EQ(device.calls[1].points[0].x, 1400);
    EXPECT_EQ(device.calls[2].kind, 800);  // 8/10 of the size
    EXPECT_EQ(device.calls[2].fillType, 3);
    EXPECT_EQ(device.calls[3].nodes, std::vector<uint8_t>{'B'});
    EXPECT_EQ(device.calls[3].points[0].x, 700);
    EXPECT_EQ(device.calls[4].kind, 1000);  // back at full size

    device.calls.clear();
    request.style = kAllCaps;
    EXPECT_EQ(UdxDrawCaseText(&device, &request, codes, 3, at, nullptr, 0, nullptr), 1);
    ASSERT_EQ(device.Of("DrawChars").size(), 3u);
    EXPECT_EQ(device.calls[1].nodes, std::vector<uint8_t>{'B'});
    EXPECT_TRUE(device.Of("SetTextStyle").empty());

    device.calls.clear();
    request.style = kSmallCaps | kAllCaps;  // 3: no effect, one run
    EXPECT_EQ(UdxDrawCaseText(&device, &request, codes, 3, at, nullptr, 0, nullptr), 1);
    ASSERT_EQ(device.Ops(), std::vector<std::string>{"DrawChars"});
    EXPECT_EQ(device.calls[0].nodes, (std::vector<uint8_t>{'A', 'b', '1'}));
}

TEST(UdxText, LowerLettersAndFigureLength) {
    struct Case {
        uint16_t code;
        int lower;
    } cases[] = {{'a', 1}, {'z', 1}, {'A', 0}, {'1', 0}, {' ', 0}, {0xE9, 0}, {0x101, 0}};
    for (const Case &c : cases) EXPECT_EQ(UdxIsLowerLetter(c.code), c.lower) << c.code;
    const uint8_t nodes[] = {0x02, 0x40, 0x48, 0x02, 0x40, 0x40, 0x48, 0x02, 0x48};
    EXPECT_EQ(GduFigureLength(nodes, 9), 3);
    EXPECT_EQ(GduFigureLength(nodes + 3, 6), 4);
    EXPECT_EQ(GduFigureLength(nodes + 7, 2), 2);
    const uint8_t unmarked[] = {0x00, 0x40, 0x48};
    EXPECT_EQ(GduFigureLength(unmarked, 3), 3);
}

TEST(UdxText, TooSmall) {
    Recorder device;  // 2540 units a pixel
    UdxFontRequest request{};
    request.size = 25400;  // 10 pixels
    AffineMatrix m;
    MtxIdentity(&m);
    EXPECT_EQ(UdxTextTooSmall(&device, &request, &m, 10), 1);
    EXPECT_EQ(UdxTextTooSmall(&device, &request, &m, 9), 0);
    MtxScaleAbout(&m, 1.0, 2.0, 0, 0);  // the largest stretch counts
    EXPECT_EQ(UdxTextTooSmall(&device, &request, &m, 19), 0);
    EXPECT_EQ(UdxTextTooSmall(&device, &request, &m, 20), 1);
}

struct Fonts {
    fmtest::Started started;
    AffineMatrix identity;
    FontHandle font = 0;
    Fonts(int size) {
        MtxIdentity(&identity);
        if (started.ok()) font = FMCreateFont(nullptr, fmtest::FaceIndex("Tahoma"), 0, size, &identity, 0, 0);
    }
    ~Fonts() {
        if (font) FMReleaseFont(font);
    }
};

TEST(UdxText, GreekedBarsAreWrittenForThePort) {
    const int32_t size = 2540;
    Fonts fonts(size);
    ASSERT_NE(fonts.font, 0);
    Recorder device;
    UdxFontRequest request{};
    request.size = size;
    const uint16_t codes[] = {'H', 'e', 'l', 'l', 'o', 'W', 'o', 'r', 'l', 'd', 'x', 'y'};
    int32_t widths[12];
    ASSERT_TRUE(FMGetCharWidths(fonts.font, codes, 12, widths));
    // One run, a gap wider than the size, a character left of the run's start, a new baseline.
    POINT at[12];
    int32_t x = 0;
    for (int i = 0; i < 5; ++i) at[i] = {x, 0}, x += widths[i];
    x += size + 1;
    for (int i = 5; i < 10; ++i) at[i] = {x, 0}, x += widths[i];
    at[10] = {100, 0};
    at[11] = {200, -3000};
    FillRecord fill{};
    fill.type = 1;
    fill.uniform.color.model = 5;
    fill.uniform.color.comp[1] = 200;
    UdxStyle style{};
    style.fill = &fill;
    AffineMatrix m;
    MtxIdentity(&m);
    MtxTranslate(&m, 5000, 7000);
    ASSERT_EQ(UdxDrawGreekedText(&device, fonts.font, &request, codes, 12, at, &m, 0, &style), 1);
    const std::vector<Call> bars = device.Of("FillPolygon");
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].color.comp[1], 200);
    std::ofstream out("greeked.txt");
    out << size << ' ' << 5000 << ' ' << 7000 << '\n';
    for (int i = 0; i < 12; ++i) out << at[i].x << ' ' << at[i].y << ' ' << widths[i] << '\n';
    out << "bars\n";
    for (const Call &b : bars) {
        for (const POINT &p : b.points) out << p.x << ' ' << p.y << ' ';
        out << '\n';
    }
    // Outline only: polylines in the outline's colour; nothing at all without either.
    OutlineRecord outline{};
    outline.flags = 2;
    outline.color.model = 5;
    outline.color.comp[2] = 99;
    UdxStyle outlined{};
    outlined.outline = &outline;
    device.calls.clear();
    ASSERT_EQ(UdxDrawGreekedText(&device, fonts.font, &request, codes, 5, at, &m, 0, &outlined), 1);
    ASSERT_EQ(device.Ops(), std::vector<std::string>{"DrawPolyline"});
    EXPECT_EQ(device.calls[0].points.size(), 5u);
    EXPECT_EQ(device.calls[0].color.comp[2], 99);
    device.calls.clear();
    const UdxStyle bare{};
    EXPECT_EQ(UdxDrawGreekedText(&device, fonts.font, &request, codes, 5, at, &m, 0, &bare), 1);
    EXPECT_TRUE(device.calls.empty());
    // No widths from the font manager: 0 and nothing drawn.
    EXPECT_EQ(UdxDrawGreekedText(&device, 0, &request, codes, 5, at, &m, 0, &style), 0);
    EXPECT_TRUE(device.calls.empty());
}

TEST(UdxText, GlyphsAreCulledAndMarked) {
    const int32_t size = 25400;
    Fonts fonts(size);
    ASSERT_NE(fonts.font, 0);
    Recorder device;
    device.visible = {-100000, 100000, 100000, -100000};
    UdxFontRequest request{};
    request.size = size;
    FillRecord fill{};
    fill.type = 1;
    UdxStyle style{};
    style.fill = &fill;
    AffineMatrix m;
    MtxIdentity(&m);
    MtxScaleAbout(&m, 2.0, 2.0, 0, 0);
    MtxTranslate(&m, 1000, 0);
    const uint16_t codes[3] = {'O', 'O', 'I'};
    // The second character's box lies far outside the visible area.
    const POINT at[3] = {{0, 0}, {900000, 0}, {30000, 0}};
    ASSERT_EQ(UdxDrawGlyphText(&device, fonts.font, &request, codes, 3, at, &m, 0, &style, nullptr, nullptr), 1);
    const std::vector<Call> glyphs = device.Of("PolyCurve");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(device.Of("IsRectVisible").size(), 3u);
    // The first box: x from -S to 2S, y from -S to 1.5S, through the matrix.
    const WorldRect box = device.Of("IsRectVisible")[0].rect;
    EXPECT_EQ(box.left, 1000 - 2 * size);
    EXPECT_EQ(box.right, 1000 + 4 * size);
    EXPECT_EQ(box.bottom, -2 * size);
    EXPECT_EQ(box.top, 3 * size);
    for (const Call &g : glyphs) {
        ASSERT_GT(g.nodes.size(), 1u);
        EXPECT_TRUE(g.nodes[0] & UDX_GLYPH_MARK);
        for (size_t i = 1; i < g.nodes.size(); ++i) EXPECT_FALSE(g.nodes[i] & UDX_GLYPH_MARK);
        EXPECT_EQ(GduFigureLength(g.nodes.data(), static_cast<int>(g.nodes.size())), static_cast<int>(g.nodes.size()));
    }
    // The 'I' sits at 2 x 30000 + 1000 and spans twice its outline's width.
    fmtest::Outline outline = fmtest::ReadOutline(fonts.font, 'I');
    ASSERT_FALSE(outline.points.empty());
    LONG minX = outline.points[0].x, gotMin = glyphs[1].points[0].x;
    for (const POINT &p : outline.points) minX = std::min(minX, p.x);
    for (const POINT &p : glyphs[1].points) gotMin = std::min(gotMin, p.x);
    EXPECT_EQ(gotMin, 2 * minX + 61000);
    // Nothing visible: nothing fetched, so even a font without glyphs succeeds; a visible
    // character without a glyph stops the routine with 0.
    device.visible = {-100000, 100000, -90000, 90000};
    EXPECT_EQ(UdxDrawGlyphText(&device, 0, &request, codes, 3, at, &m, 0, &style, nullptr, nullptr), 1);
    device.visible = {-100000, 100000, 100000, -100000};
    EXPECT_EQ(UdxDrawGlyphText(&device, 0, &request, codes, 3, at, &m, 0, &style, nullptr, nullptr), 0);
}

TEST(UdxText, TheClipFilterClipsGlyphs) {
    Fonts fonts(10);
    ASSERT_TRUE(fonts.started.ok());
    udxrec::Recorder *driver = new udxrec::Recorder();
    driver->acceptClip = 202;
    UdxClipFilter filter(nullptr, driver, 1, 45000000);
    GduShape rect;
    rect.kind = GDU_SHAPE_RECT;
    rect.a = 30000, rect.b = 0, rect.c = 0, rect.d = 12000;  // top, left, bottom, right
    ASSERT_EQ(filter.AddClippingRegion(&rect, 0, 1), 0);
    FillRecord fill{};
    fill.type = 1;
    UdxStyle style{};
    style.fill = &fill;
    AffineMatrix m;
    MtxIdentity(&m);
    const POINT at[3] = {{1000, 1000}, {9000, 1000}, {60000, 1000}};
    // Three characters; the third lies wholly outside, the second is cut.
    EXPECT_EQ(filter.SimpleText(&style, fmtest::FaceIndex("Tahoma"), 0, 12700, 0, &m, at, "HHH", 3, nullptr), 0);
    const std::vector<Call> fragments = driver->Of("PolyCurve");
    ASSERT_EQ(fragments.size(), 2u);
    for (const Call &p : fragments) {
        for (const POINT &q : p.points) {
            EXPECT_GE(q.x, 0);
            EXPECT_LE(q.x, 12000);
        }
    }
    LONG right = 0;
    for (const POINT &q : fragments[1].points) right = std::max(right, q.x);
    EXPECT_EQ(right, 12000);
    // Passing through once the region is gone: SimpleText reaches the driver, whose own
    // answer (it does not draw text) comes back; no glyph path is made.
    ASSERT_EQ(filter.RemoveLastClippingRegion(), 0);
    driver->calls.clear();
    EXPECT_EQ(filter.SimpleText(&style, 0, 0, 12700, 0, &m, at, "HHH", 3, nullptr),
              driver->UdxOutputDriver::SimpleText(&style, 0, 0, 12700, 0, &m, at, "HHH", 3, nullptr));
    EXPECT_TRUE(driver->Of("PolyCurve").empty());
}

}  // namespace
