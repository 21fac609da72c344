// The token metafile player: a drawing written by the text writer and played into a DIB
// section through the display driver gives the pixels of the same drawing drawn directly
// (apart from edge pixels); the player's own state rules; mutated streams end cleanly.
#include "metafile/players/nmfplyr/nmfplayer.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "graphics/fonts/fonts.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/campaign.h"
#include "testsupport/gdutest.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"
#include "testsupport/mutate.h"
#include "metafile/players/nmfplyr/nmfinterp.h"
#include "metafile/players/nmfplyr/tests/nmfrecorder.h"
#include "metafile/writers/nmftext.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "testsupport/displaypage.h"
#include "metafile/players/players.h"
#include "metafile/writers/mfwriters.h"

namespace {

using displaytest::kSize;
using displaytest::Page;

ClrColor Cmyk(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    ClrColor colour = {};
    colour.model = CLR_CMYK_PERCENT;
    colour.paletteType = 5;
    colour.comp[0] = c;
    colour.comp[1] = m;
    colour.comp[2] = y;
    colour.comp[3] = k;
    return colour;
}

// Writes through the text writer's table into a file and returns the text.
template <typename Body>
std::string Written(Body body) {
    const char *name = "nmfplayer.nmf";
    HMMIO out = mmioOpenA(const_cast<char *>(name), nullptr, MMIO_CREATE | MMIO_WRITE);
    EXPECT_NE(out, nullptr);
    if (!out) return "";
    NmfCallbackTable *w = NmfTextWriterInit(out);
    body(w);
    mmioClose(out, 0);
    std::ifstream file(name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

/* The drawing, in thousandths of an inch for the writer and internal units (254 times)
 * for the direct calls. Colour values 0..255 that give whole percentages. */
struct Drawing {
    int32_t pts[10] = {100, 100, 900, 200, 800, 800, 400, 1000, 200, 500};

    std::string Text() const {
        return Written([&](NmfCallbackTable *w) {
            const int32_t box[4] = {0, 0, 0, 0};
            w->header(NMF_VERSION, box, nullptr);
            w->openBrace(nullptr);
            w->uniformFill(0, 255, 255, 0, nullptr, 0, nullptr);
            w->outline(255, 0, 255, 51, nullptr, 0, nullptr);
            w->width(30, nullptr);
            w->moveTo(pts[0], pts[1], nullptr);
            for (int i = 1; i < 5; ++i) w->lineTo(pts[2 * i], pts[2 * i + 1], 1, nullptr);
            w->closeFigure(nullptr);
            w->drawPath(nullptr);
            w->noOutline(nullptr);
            w->uniformFill(255, 153, 0, 0, nullptr, 0, nullptr);
            w->rectangle(1300, 500, 400, 200, 0, 0, nullptr);
            w->uniformFill(0, 255, 255, 0, nullptr, 0, nullptr);
            w->outline(255, 0, 255, 51, nullptr, 0, nullptr);
            w->ellipse(1400, 1400, 400, 250, 0, 0, 0, 0, nullptr);
            w->closeBrace(nullptr);
        });
    }

    void Direct(UdxFront *c) const {
        FillRecord red = {}, blue = {};
        red.type = FILL_UNIFORM;
        red.uniform.color = Cmyk(0, 100, 100, 0);
        blue.type = FILL_UNIFORM;
        blue.uniform.color = Cmyk(100, 60, 0, 0);
        OutlineRecord outline = {}, none = {};
        outline.flags = 2;
        outline.width = 30 * 254;
        outline.stretch = 100;
        MtxIdentity(&outline.transform);
        outline.color = Cmyk(100, 0, 100, 20);
        none = outline;
        none.flags = 1;
        none.color = Cmyk(0, 0, 0, 100);
        POINT p[6];
        for (int i = 0; i < 5; ++i) p[i] = {pts[2 * i] * 254, pts[2 * i + 1] * 254};
        p[5] = p[0];
        const uint8_t nodes[6] = {0x08, 0x44, 0x44, 0x44, 0x44, 0x4C};
        WorldRect b;
        MtxBoundsOfPoints(p, 6, &b);
        UdxStyle s = {&red, &outline, nullptr, nullptr, nullptr};
        c->PolyCurve(&s, 6, p, nodes, &b, nullptr);
        UdxStyle f = {&blue, &none, nullptr, nullptr, nullptr};
        const WorldRect rb = {228600, 177800, 431800, 76200};
        c->DrawRectangle(&f, 330200, 127000, 101600, 50800, 0, 0, &rb, nullptr);
        const WorldRect eb = {254000, 419100, 457200, 292100};
        c->Ellipse(&s, 355600, 355600, 101600, 63500, 0, 0, 0, 0, &eb, nullptr);
    }
};

struct NmfPlayerTest : ::testing::Test {
    gdutest::Started started;
    testsupport::MessageBoxRecorder boxes;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
    }
    void TearDown() override {
        NmfPlayerEnd();
        UdxStopMetafiles();
    }
};

// Differing pixels are allowed only where the direct drawing has an edge.
void ExpectSamePicture(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got) {
    int inner = 0, edge = 0;
    for (int y = 1; y < kSize - 1; ++y)
        for (int x = 1; x < kSize - 1; ++x) {
            const uint32_t p = want[y * kSize + x];
            if (p == got[y * kSize + x]) continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) uniform = uniform && want[(y + dy) * kSize + x + dx] == p;
            ++(uniform ? inner : edge);
        }
    EXPECT_EQ(0, inner);
    EXPECT_LT(edge, 200);
}

// The box of the ink on a page: min x, max x, min row, max row (max x -1 for none).
std::vector<int> InkBox(const std::vector<uint32_t> &px) {
    int minX = kSize, maxX = -1, minRow = kSize, maxRow = -1;
    for (int row = 0; row < kSize; ++row)
        for (int x = 0; x < kSize; ++x)
            if ((px[row * kSize + x] & 0xFFFFFF) != 0xFFFFFF) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
    return {minX, maxX, minRow, maxRow};
}

// Bitmaps: rows bottom first, 24-bit pixels red, green, blue; 8-bit rows through the
// palette, packed.
TEST_F(NmfPlayerTest, BitmapsFillTheirRectangle) {
    std::string palette = "<ff0000 0000ff";
    palette += std::string(2 * 3 * 254, '0') + ">";
    struct Probe {
        int x, row;
        uint32_t rgb;
    };
    struct Case {
        std::string records;
        std::vector<Probe> probes;
    } cases[] = {
        {"@b24 0 0 1000 1000 2 2 0 <ff000000ff000000 0000ff0000000000>",
         {{25, 175, 0xFF0000}, {75, 175, 0x00FF00}, {25, 125, 0x0000FF}, {75, 125, 0x000000}, {150, 50, 0xFFFFFF}}},
        {"@b8 0 0 1000 1000 2 1 1 " + palette + " <01 0001 ff00>",
         {{25, 150, 0xFF0000}, {75, 150, 0x0000FF}, {150, 50, 0xFFFFFF}}},
        {"@b1 0 0 1000 1000 2 1 0 <40000000>", {{25, 150, 0x000000}, {75, 150, 0xFFFFFF}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.records.substr(0, 30));
        Page page;
        MemoryStream stream("@NorvaMF 401 0 0 2000 2000 { " + c.records + " }");
        EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
        const std::vector<uint32_t> px = page.Pixels();
        for (const Probe &p : c.probes)
            EXPECT_EQ(p.rgb, px[p.row * kSize + p.x] & 0xFFFFFF) << p.x << "," << p.row;
    }
}

// A two-colour pattern fill paints both of its colours inside the shape only.
TEST_F(NmfPlayerTest, PatternFillShowsBothColours) {
    std::string rows;
    for (int i = 0; i < 8; ++i) rows += i % 2 ? " 55000000" : " aa000000";
    Page page;
    MemoryStream stream("@NorvaMF 401 0 0 2000 2000 { @mbF 25400 25400 0 0 0 0 0 0 0 255 0 0 0 0 8 8 <" + rows +
                        "> @xO @r 1000 1000 500 500 0 0 }");
    EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
    const std::vector<uint32_t> px = page.Pixels();
    int black = 0, white = 0, outside = 0;
    for (int row = 0; row < kSize; ++row)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t p = px[row * kSize + x] & 0xFFFFFF;
            const bool inside = x > 52 && x < 148 && row > 52 && row < 148;
            if (!inside && (x < 48 || x > 152 || row < 48 || row > 152)) outside += p != 0xFFFFFF;
            if (inside) {
                black += p == 0;
                white += p == 0xFFFFFF;
            }
        }
    EXPECT_GT(black, 1000);
    EXPECT_GT(white, 1000);
    EXPECT_EQ(0, outside);

    // A pattern whose records draw outside its picture rectangle gives blank tiles: the
    // shapes after it are not painted with anything else.
    Page vector;
    MemoryStream recorded("@NorvaMF 401 0 0 2000 2000 { @vF 1 2 3 4 5 6 7 8 9 10 { @uF 0 0 0 255 "
                          "@r 1000 1000 500 500 0 0 } @xO @r 1000 1000 500 500 0 0 }");
    EXPECT_EQ(1, NmfPlayStream(vector.ctx, recorded.get()));
    EXPECT_EQ(-1, InkBox(vector.Pixels())[1]);
}

// "@clp" clamps paths into its rectangle while all four values are non-zero.
TEST_F(NmfPlayerTest, ClipRectangleClampsPaths) {
    struct Case {
        const char *clip;
        int minX, maxX;
    } cases[] = {{"", 10, 190}, {"@clp 0 1500 1500 500", 10, 190}, {"@clp 500 1500 1500 500", 50, 150}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clip);
        Page page;
        MemoryStream stream(std::string("@NorvaMF 401 0 0 2000 2000 { @uF 0 0 0 255 ") + c.clip +
                            " @m 100 100 @L 1900 100 @L 1900 1900 @L 100 1900 @cl @p }");
        EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
        const std::vector<int> box = InkBox(page.Pixels());
        EXPECT_NEAR(c.minX, box[0], 1);
        EXPECT_NEAR(c.maxX, box[1], 1);
        EXPECT_NEAR(kSize - c.maxX, box[2], 1);
        EXPECT_NEAR(kSize - c.minX, box[3], 1);
    }
}

TEST_F(NmfPlayerTest, PlayedDrawingEqualsTheDirectOne) {
    const Drawing d;
    Page direct;
    ASSERT_NE(nullptr, direct.ctx);
    d.Direct(direct.ctx);
    const std::vector<uint32_t> want = direct.Pixels();
    int coloured = 0;
    for (uint32_t p : want) coloured += (p & 0xFFFFFF) != 0xFFFFFF;
    ASSERT_GT(coloured, 2000) << "the direct drawing shows the shapes";

    const std::string text = d.Text();
    ASSERT_NE(std::string::npos, text.find("@p")) << text;
    Page played;
    MemoryStream stream(text);
    EXPECT_EQ(1, NmfPlayStream(played.ctx, stream.get())) << text;
    ExpectSamePicture(want, played.Pixels());

    // The same records called on the table between begin and end, with a null user value.
    Page called;
    NmfPlayer *p = NmfPlayerBegin(called.ctx);
    ASSERT_NE(nullptr, p);
    NmfCallbackTable *t = &p->table;
    EXPECT_EQ(static_cast<void *>(p), static_cast<void *>(t));
    t->uniformFill(0, 255, 255, 0, nullptr, 0, nullptr);
    t->outline(255, 0, 255, 51, nullptr, 0, nullptr);
    t->width(30, nullptr);
    t->moveTo(d.pts[0], d.pts[1], nullptr);
    for (int i = 1; i < 5; ++i) t->lineTo(d.pts[2 * i], d.pts[2 * i + 1], 1, nullptr);
    EXPECT_EQ(0, t->closeFigure(nullptr));
    EXPECT_EQ(0, t->drawPath(nullptr));
    t->noOutline(nullptr);
    t->uniformFill(255, 153, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(0, t->rectangle(1300, 500, 400, 200, 0, 0, nullptr));
    t->uniformFill(0, 255, 255, 0, nullptr, 0, nullptr);
    t->outline(255, 0, 255, 51, nullptr, 0, nullptr);
    EXPECT_EQ(0, t->ellipse(1400, 1400, 400, 250, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(1, NmfPlayerEnd());
    ExpectSamePicture(want, called.Pixels());
}

TEST_F(NmfPlayerTest, BeginEndAndState) {
    NmfPlayer *p = NmfPlayerBegin(nullptr);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nullptr, NmfPlayerBegin(nullptr));
    NmfCallbackTable *t = &p->table;
    EXPECT_EQ(44, t->count);
    // Initial outline: none, CMYK 0 0 0 100.
    EXPECT_EQ(1, p->outline.flags & 7);
    EXPECT_EQ(100, p->outline.color.comp[3]);
    // Width 0 is raised to 762; "@FO" 0 keeps the outline behind through "@uO".
    t->width(0, nullptr);
    EXPECT_EQ(762, p->outline.width);
    t->fillOver(0, nullptr);
    t->outline(0, 0, 0, 255, nullptr, 0, nullptr);
    EXPECT_EQ(2 | OUTLINE_BEHIND_FILL, p->outline.flags);
    const int32_t dashes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    t->dash(12, dashes, nullptr);
    EXPECT_EQ(4 | OUTLINE_BEHIND_FILL, p->outline.flags);
    EXPECT_EQ(10, p->outline.dashCount);
    t->dash(0, nullptr, nullptr);
    EXPECT_EQ(2 | OUTLINE_BEHIND_FILL, p->outline.flags);
    // "@mp": 0 and negative are ignored, 500 doubles lengths, 1000 switches the scale off.
    t->mapping(0, nullptr);
    t->mapping(-3, nullptr);
    EXPECT_EQ(0, p->scaleOn);
    t->clip(10, 20, 30, 40, nullptr);
    t->mapping(500, nullptr);
    EXPECT_EQ(1, p->scaleOn);
    EXPECT_EQ(2 * 10 * 254, p->clip[0]);
    t->width(100, nullptr);
    EXPECT_EQ(200 * 254, p->outline.width);
    t->mapping(1000, nullptr);
    EXPECT_EQ(0, p->scaleOn);
    EXPECT_EQ(10 * 254, p->clip[0]);
    // Fountain type mapping and the fixed fields.
    NmfFountainStop stops[2] = {};
    stops[1].k = 255;
    stops[1].position = 100;
    t->fountain(450, 10, 20, 5, 3, 7, 8, 2, stops, nullptr);
    EXPECT_EQ(FILL_FOUNTAIN, p->fill.type);
    EXPECT_EQ(FOUNTAIN_CONICAL, p->fill.fountain.kind);
    EXPECT_EQ(45000000, p->fill.fountain.angle);
    EXPECT_EQ(10, p->fill.fountain.centreX);
    EXPECT_EQ(1, p->fill.fountain.midPointSwitch);
    EXPECT_EQ(50, p->fill.fountain.midPoint);
    EXPECT_EQ(2, p->fill.fountain.stopCount);
    // A close without a figure fails; a path by parts grows past 128 points.
    EXPECT_EQ(0x6111, t->closeFigure(nullptr));
    t->moveTo(0, 0, nullptr);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(0, t->lineTo(i, i % 7, 0, nullptr));
    EXPECT_EQ(301, p->pathCount);
    EXPECT_EQ(0, t->drawPath(nullptr));
    EXPECT_EQ(0, p->pathCount);
    EXPECT_EQ(1, NmfPlayerEnd());
    EXPECT_EQ(0, NmfPlayerEnd());
}

TEST_F(NmfPlayerTest, StreamResults) {
    Page page;
    ASSERT_NE(nullptr, page.ctx);
    struct Case {
        const char *text;
        int result;
    } cases[] = {
        {"@NorvaMF 401 0 0 1000 1000 { @uF 0 0 0 255 @wd 5 @lj 1 }", 0},  // attributes only
        {"@NorvaMF 401 0 0 1000 1000 { @r 500 500 100 100 0 0 }", 1},
        // A pattern group draws nothing; nesting beyond the limit fails the play.
        {"@NorvaMF 401 0 0 1000 1000 { @vF 1 2 3 4 5 6 7 8 9 10 { @r 1 1 1 1 0 0 } @r 500 500 100 100 0 0 }", 1},
        {"@NorvaMF 401 0 0 1000 1000 { @vF 1 2 3 4 5 6 7 8 9 10 { @vF 1 2 3 4 5 6 7 8 9 10 { @vF 1 2 3 4 5 6 7 8 9 10 "
         "{ @vF 1 2 3 4 5 6 7 8 9 10 { @r 1 1 1 1 0 0 } } } } @r 500 500 100 100 0 0 }",
         1},
        {"@NorvaMF 401 0 0 1000 1000 { @vF 1 2 3 4 5 6 7 8 9 10 { @vF 1 2 3 4 5 6 7 8 9 10 { @vF 1 2 3 4 5 6 7 8 9 10 "
         "{ @vF 1 2 3 4 5 6 7 8 9 10 { @vF 1 2 3 4 5 6 7 8 9 10 { @r 1 1 1 1 0 0 } } } } } @r 500 500 100 100 0 0 }",
         0},
        {"@NorvaMF 401 0 0 1000 1000 { @mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 40 3 <01020304 05060708 090a0b0c> "
         "@r 500 500 100 100 0 0 @xF }",
         1},
        {"@NorvaMF 401 0 0 1000 1000 { @b24 0 0 500 500 2 2 0 <ff000000ff000000 00ff0000ff000000> }", 1},
        {"@NorvaMF 401 0 0 1000 1000 { @f \"No Such Face At All\" 0 400 0 @t 0 0 10 0 1 0 100 100 \"x\" }", 0},
        {"@NorvaMF 401 0 0 1000 1000 { @mp 0 @r 500 500 100 100 0 0 }", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MemoryStream stream(c.text);
        EXPECT_EQ(c.result, NmfPlayStream(page.ctx, stream.get()));
    }
}

/* Counts rectangles, drawing each vector-filled one's pattern through the callbacks the
 * player lends: the rectangles of every pattern level are counted. */
class PatternCounter : public UdxDevice {
public:
    UdxFront *front = nullptr;
    UdxHostCallbacks host = {};
    int rectangles = 0;
    int SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) override {
        if (previous) *previous = host;
        if (callbacks) host = *callbacks;
        return 1;
    }
    int Rectangle(const UdxStyle *style, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const WorldRect *,
                  WorldRect *) override {
        ++rectangles;
        if (style && style->fill && style->fill->type == FILL_VECTOR && host.draw)
            return host.draw(front, style->fill->tiled.tileData, host.userData) ? 0 : 1;
        return 0;
    }
};

/* A token stream played into a binary metafile recorder in memory: the recording's block
 * (the caller frees it), null when none was made. */
HGLOBAL RecordBinary(const std::string &text, int *played, int wide = 1) {
    MetaStream out;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out)) return nullptr;
    UdxBinaryMetafileDeviceData data = {};
    data.stream = &out;
    data.wide = wide;
    UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &data);
    if (recorder) {
        MemoryStream stream(text);
        *played = NmfPlayStream(recorder, stream.get());
        UdxDestroy(recorder);
    }
    CloseMetaStream(&out);
    return static_cast<HGLOBAL>(out.memory);
}

/* Patterns drawn with patterns: a recording context writes the procedures a pattern's
 * procedures refer to after that pattern's player has played, so the player stays while a
 * context can call it back (played once freed, the last pattern here read freed memory). */
TEST_F(NmfPlayerTest, PatternsOfPatternsOutliveNoPlayer) {
    const char *const unclosed = "@NorvaMF 4 0 0 0 0 @vF 1 2 3 4 5 6 7 8 9 0 {}@vF 1 2 3 4 5 6 7 8 9 0 {@r 1 1 1 1 0 0 }"
                                 "@vF 1 2 3 4 5 6 7 8 9 0 {@r 1 1 1 1 0 0";
    Page page;
    MemoryStream stream(unclosed);
    EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
    EXPECT_HEAPS_SOUND("the unclosed patterns");
    // Three patterns, each drawn with the one before, and a shape with the last: the
    // recording holds every level, and reads back as four rectangles.
    const std::string chain =
        "@NorvaMF 401 0 0 1000 1000 { @vF 1 2 3 4 5 6 7 8 9 0 { @uF 0 0 0 255 @r 1 1 1 1 0 0 } "
        "@vF 1 2 3 4 5 6 7 8 9 0 { @r 1 1 1 1 0 0 } @vF 1 2 3 4 5 6 7 8 9 0 { @r 1 1 1 1 0 0 } "
        "@r 500 500 100 100 0 0 }";
    int played = -1;
    HGLOBAL block = RecordBinary(chain, &played);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, played);
    EXPECT_HEAPS_SOUND("the recorded chain");
    MetaStream in;
    ASSERT_TRUE(OpenMetaStream(block, META_MEMORY_STREAM, 1, &in));
    NmxPlayer *player = NmxPlayerCreate(&in);
    EXPECT_NE(nullptr, player) << "the recording opens again";
    if (player) {
        PatternCounter *counter = new PatternCounter;
        UdxFront front(counter);
        counter->front = &front;
        EXPECT_EQ(0, NmxPlayerPlayAll(player, &front));
        EXPECT_EQ(4, counter->rectangles);
        NmxPlayerFree(player);
    }
    CloseMetaStream(&in);
    GlobalFree(block);
}

/* 0 when the recording in the block opens and plays to its end again (records the
 * recorder failed when they were drawn may be left out). */
int PlaysAgain(HGLOBAL block) {
    MetaStream in;
    if (!OpenMetaStream(block, META_MEMORY_STREAM, 1, &in)) return -1;
    int r = -2;
    if (NmxPlayer *player = NmxPlayerCreate(&in)) {
        PatternCounter *counter = new PatternCounter;
        UdxFront front(counter);
        counter->front = &front;
        r = NmxPlayerPlayAll(player, &front);
        if (r == NMX_RECORDS_DROPPED) r = 0;
        NmxPlayerFree(player);
    }
    CloseMetaStream(&in);
    return r;
}

/* A pattern whose tile the 16-bit recorder cannot hold fails its shape's record after the
 * record referred to the pattern's procedure: the recorder writes the procedure at once
 * all the same, through the player that lends it, and the recording finishes whole. (The
 * procedure waited for the final flush, when the token player, or the embedded-metafile
 * player of a recording played again, had been freed: both were called freed.) */
TEST_F(NmfPlayerTest, PatternsTheRecorderCannotHoldAreWrittenWhileTheirPlayerLives) {
    const std::string wide = "@NorvaMF 401 0 0 1000 1000 { @vF 99999999 99999999 3 4 5 6 7 8 9 0 { @uF 0 0 0 255 "
                             "@r 1 1 1 1 0 0 } @r 500 500 100 100 0 0 @uF 255 0 0 0 @r 300 300 50 50 0 0 }";
    EXPECT_HEAPS_SOUND("the start");
    // The token stream into the 16-bit recorder.
    {
        MetaStream out;
        ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out));
        UdxBinaryMetafileDeviceData data = {};
        data.stream = &out;
        UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &data);
        ASSERT_NE(nullptr, recorder);
        MemoryStream stream(wide);
        EXPECT_EQ(0, NmfPlayStream(recorder, stream.get())) << "the shape the file cannot hold fails";
        EXPECT_EQ(0, UdxFinishBinaryMetafile(recorder));
        UdxDestroy(recorder);
        CloseMetaStream(&out);
        EXPECT_HEAPS_SOUND("the token stream recorded");
        EXPECT_EQ(0, PlaysAgain(out.memory));
        GlobalFree(out.memory);
    }
    // The same drawing recorded with 32-bit coordinates, which hold the tile, played as an
    // embedded metafile into the 16-bit recorder.
    int played = -1;
    HGLOBAL recording = RecordBinary(wide, &played);
    ASSERT_NE(nullptr, recording);
    EXPECT_EQ(1, played);
    EXPECT_EQ(0, PlaysAgain(recording));
    MetaStream in, out;
    ASSERT_TRUE(OpenMetaStream(recording, META_MEMORY_STREAM, 1, &in));
    ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out));
    UdxBinaryMetafileDeviceData data = {};
    data.stream = &out;
    UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &data);
    ASSERT_NE(nullptr, recorder);
    EXPECT_NE(0, UdxPlayEmbeddedMetafile(recorder, &in)) << "the shape the file cannot hold fails";
    EXPECT_EQ(0, UdxFinishBinaryMetafile(recorder));
    UdxDestroy(recorder);
    CloseMetaStream(&out);
    CloseMetaStream(&in);
    EXPECT_HEAPS_SOUND("the recording played again into the 16-bit recorder");
    EXPECT_EQ(0, PlaysAgain(out.memory));
    GlobalFree(out.memory);
    GlobalFree(recording);
}

/* The work a stream asks for is bounded by its length: a pattern fill needing more than
 * NMF_TILE_LIMIT tiles over its shape, a dashed outline of more than NMF_DASH_LIMIT
 * patterns, a shape reaching beyond 32-bit coordinates, and a pattern drawn with patterns
 * more than NMF_VECTOR_DEPTH_MAX levels deep, fail their record (unbounded, the first took
 * minutes, a dashed ellipse of the largest height seconds, and the chain of 300 grew with
 * the square of its length). */
TEST_F(NmfPlayerTest, WorkIsBoundedByTheStream) {
    std::string pattern = "<";
    for (int i = 0; i < 8; ++i) pattern += i % 2 ? " 55000000" : " aa000000";
    pattern += ">";
    const std::string head = "@NorvaMF 401 0 0 1000 1000 { ";
    const std::string group = "@vF 1 2 3 4 5 6 7 8 9 0 {@r 1 1 1 1 0 0 }";
    auto repeat = [](const std::string &text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) all += text;
        return all;
    };
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        // 0.4-pixel tiles over a rectangle 20000 pixels wide: 2.6e9 tiles.
        {head + "@mbF 1000 1000 0 0 0 0 0 0 0 255 0 0 0 0 8 8 " + pattern + " @r 500 500 100000 100000 0 0 }", 0},
        // The same tiles over a rectangle of a 100 by 100 of them.
        {head + "@mbF 1000 1000 0 0 0 0 0 0 0 255 0 0 0 0 8 8 " + pattern + " @r 500 500 197 197 0 0 }", 1},
        // A 10-mil pen dashed 1 1 (20 mils a pattern) round an ellipse 120 inches across
        // (its box's perimeter and two radii: 36,000 patterns) and along a line 400 inches
        // long (20,000) fails; the same undashed draw, as do dashes round an ellipse 0.4 inch
        // across and along a line 200 inches long.
        {head + "@uO 0 0 0 255 @wd 10 @dt 2 1 1 @e 500 500 60000 60000 0 0 0 0 }", 0},
        {head + "@uO 0 0 0 255 @wd 10 @dt 2 1 1 @m 0 500 @L 400000 500 @p }", 0},
        {head + "@uO 0 0 0 255 @wd 10 @e 500 500 60000 60000 0 0 0 0 }", 1},
        {head + "@uO 0 0 0 255 @wd 10 @m 0 500 @L 400000 500 @p }", 1},
        {head + "@uO 0 0 0 255 @wd 10 @dt 2 1 1 @e 500 500 200 200 0 0 0 0 }", 1},
        {head + "@uO 0 0 0 255 @wd 10 @dt 2 1 1 @m 0 500 @L 200000 500 @p }", 1},
        // Half sizes that take the corners past 32 bits (they would wrap), turned or not.
        {head + "@uF 0 255 255 0 @r 500 500 100 8454660 0 0 }", 0},
        {head + "@uF 0 255 255 0 @e -20000 500 8454660 100 0 0 0 30 }", 0},
        // Each pattern drawn with the one before: four levels draw, five do not.
        {head + repeat(group, 4) + "@r 500 500 100 100 0 0 }", 1},
        {head + repeat(group, 5) + "@r 500 500 100 100 0 0 }", 0},
        {head + repeat(group, 300) + "@r 500 500 100 100 0 0 }", 0},
        // Unclosed nested patterns stop at the nesting limit.
        {head + repeat("@vF 1 2 3 4 5 6 7 8 9 0 {@r 1 1 1 1 0 0 ", 300), 0},
    };
    Page page;
    ASSERT_NE(nullptr, page.ctx);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 90));
        MemoryStream stream(c.text);
        EXPECT_EQ(c.result, NmfPlayStream(page.ctx, stream.get()));
        EXPECT_HEAPS_SOUND(c.text.substr(0, 90));
    }
}

// Text at a point: drawn along its baseline, aligned left, centred or right of the point.
TEST_F(NmfPlayerTest, TextLinesSitAtTheirPoint) {
    ASSERT_EQ(1, FMStartup());
    FaceInfo face = {};
    ASSERT_NE(0, FMGetFaceInfo(0, &face));
    struct Case {
        int alignment;
        int left, right;  // where the ink may reach, in pixels
    } cases[] = {{1, 98, 200}, {2, 0, 200}, {3, 0, 102}};
    int widths[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.alignment);
        const std::string text = "@NorvaMF 401 0 0 2000 2000 { @uF 0 0 0 255 @f \"" + std::string(face.faceName) +
                                 "\" 0 400 0 @t 1000 1000 300 0 " + std::to_string(c.alignment) +
                                 " 0 100 100 \"HHH\" }";
        Page page;
        MemoryStream stream(text);
        EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
        const std::vector<uint32_t> px = page.Pixels();
        const std::vector<int> box = InkBox(px);
        const int minX = box[0], maxX = box[1], minRow = box[2], maxRow = box[3];
        ASSERT_GE(maxX, 0) << "the text shows";
        EXPECT_GE(minX, c.left);
        EXPECT_LE(maxX, c.right);
        // Capitals stand on the baseline (row 100) and reach up most of the 30 pixels.
        EXPECT_NEAR(100, maxRow, 3);
        EXPECT_GT(maxRow - minRow, 12);
        EXPECT_LT(maxRow - minRow, 32);
        widths[i] = maxX - minX;
        if (c.alignment == 2) {
            EXPECT_NEAR(100, (minX + maxX) / 2, 4);
        }
    }
    EXPECT_NEAR(widths[0], widths[2], 3);
    // Turned a quarter: the run goes up from the point, the letters' tops to the left.
    {
        const std::string text = "@NorvaMF 401 0 0 2000 2000 { @uF 0 0 0 255 @f \"" + std::string(face.faceName) +
                                 "\" 0 400 0 @t 1000 1000 300 900 1 0 100 100 \"HHH\" }";
        Page page;
        MemoryStream stream(text);
        EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
        const std::vector<uint32_t> px = page.Pixels();
        const std::vector<int> box = InkBox(px);
        const int minX = box[0], maxX = box[1], minRow = box[2], maxRow = box[3];
        EXPECT_NEAR(100, maxX, 3);
        EXPECT_GT(maxX - minX, 12);
        EXPECT_LT(maxX - minX, 32);
        EXPECT_NEAR(100, maxRow, 3);
        EXPECT_NEAR(widths[0], maxRow - minRow, 3);
    }
    // Fitted to a parallelogram standing on the same baseline: as the left-aligned line.
    {
        const std::string text = "@NorvaMF 401 0 0 2000 2000 { @uF 0 0 0 255 @f \"" + std::string(face.faceName) +
                                 "\" 0 400 0 @tb 1000 1000 1600 1000 1000 1300 1600 1300 \"HHH\" }";
        Page page;
        MemoryStream stream(text);
        EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
        const std::vector<int> box = InkBox(page.Pixels());
        EXPECT_GE(box[0], 98);
        EXPECT_NEAR(widths[0], box[1] - box[0], 3);
        EXPECT_NEAR(100, box[3], 3);
    }
    // Placed characters: on one line in one call, else each at its own point.
    struct Placed {
        const char *positions;
        int maxRow;
    } placed[] = {{"1000 1000 1300 1000", 100}, {"1000 1000 1300 700", 130}};
    for (const Placed &c : placed) {
        SCOPED_TRACE(c.positions);
        const std::string text = "@NorvaMF 401 0 0 2000 2000 { @uF 0 0 0 255 @f \"" + std::string(face.faceName) +
                                 "\" 0 400 0 @tx 76200 \"HH\" 0 0 " + c.positions + " }";
        Page page;
        MemoryStream stream(text);
        EXPECT_EQ(1, NmfPlayStream(page.ctx, stream.get()));
        const std::vector<int> box = InkBox(page.Pixels());
        EXPECT_GE(box[0], 98);
        EXPECT_NEAR(130 + 18, box[1], 6);
        EXPECT_NEAR(c.maxRow, box[3], 3);
    }
    FMShutdown();
}

TEST_F(NmfPlayerTest, MutatedStreamsEndCleanly) {
    std::string base = Drawing().Text();
    base.insert(base.rfind('}'),
                "@vF 1 2 3 4 5 6 7 8 9 10 {\r\n@r 1 1 1 1 0 0\r\n}\r\n@mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 40 3 "
                "<01020304 05060708 090a0b0c>\r\n@b8 0 0 100 100 2 2 1 <" +
                    std::string(1536, '7') +
                    "> <01aabb fe00 01ccdd fe00>\r\n@b24 0 0 10 10 2 1 0 [0 8 abcdefgh]\r\n@fF 450 10 20 5 1 7 8 2 0 0 0 "
                    "255 0 255 0 0 0 100\r\n@dt 3 1 2 3\r\n@clp 10 1000 1000 10\r\n@mp 500\r\n@e 500 500 100 50 0 "
                    "900 1 30\r\n");
    const char alphabet[] = "0123456789-+ {}[]<>@\"\\%\r\nabcdefFOxumpt";
    std::mt19937 random(20261213);
    Page page;
    ASSERT_NE(nullptr, page.ctx);
    // Streams the campaign found damaged in ways worth keeping: a dashed ellipse of huge
    // radius (millions of dashes, nearly all off the page); a dashed ellipse whose height,
    // cut at ten digits, wrapped its corners (seconds of dashes).
    const char *const found[] = {
        "@NorvaMF 401 0 0 0 0 { @uO 255 0 255 51 @wd 30 @dt 3 1 2 3 @e 500 50077777777777777777777777777777 100 50 "
        "0 900 1 30 }",
        "@NorvaMF 401 0 0 0 0 { @uO 255 0 255 51 @wd 30 @dt 3 1 2 3 @e 500 500 100 5777777777770 0 900 1 30 }",
    };
    for (const char *text : found) {
        SCOPED_TRACE(text);
        MemoryStream stream(text);
        const int r = NmfPlayStream(page.ctx, stream.get());
        ASSERT_TRUE(r == 0 || r == 1);
        EXPECT_HEAPS_SOUND(text);
    }
    // Each round renders a whole page after 1 to 8 edits of four kinds. The reader itself
    // meets 100,000 damaged streams in nmfinterp_test's campaign; these go through the
    // drivers, 100,000 in the long run. The first 10,000 rounds come from one seeded
    // sequence, the later ones from their own number, every other one damaged again as
    // bytes: blocks copied or cut, lengths extreme (testsupport/mutate.h).
    const int rounds = testsupport::CampaignCases(25, 100000);
    const int sequential = 10000;
    int used[4] = {};  // edits of each kind: the sample holds every kind
    const auto edit = [&](std::string &text, auto &next) {
        const int edits = 1 + static_cast<int>(next() % 8);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = next() % text.size();
            const unsigned kind = next() % 4;
            ++used[kind];
            switch (kind) {
            case 0:
                text[at] = alphabet[next() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + next() % 16);
                break;
            case 2:
                text.insert(at, std::to_string(static_cast<int32_t>(next())));
                break;
            default:
                text.insert(at, text.substr(next() % text.size(), 1 + next() % 40));
                break;
            }
        }
    };
    for (int round = 0; round < rounds; ++round) {
        std::string text = base;
        if (round < sequential) {
            edit(text, random);
        } else {
            std::mt19937 own(20261213u + static_cast<uint32_t>(round));
            edit(text, own);
            if (round % 2) {
                std::vector<uint8_t> bytes(text.begin(), text.end());
                testsupport::CaseRng anywhere(static_cast<uint64_t>(round));
                testsupport::Mutate(bytes, anywhere);
                text.assign(bytes.begin(), bytes.end());
            }
        }
        SCOPED_TRACE(round);
        MemoryStream stream(text);
        const int r = NmfPlayStream(page.ctx, stream.get());
        ASSERT_TRUE(r == 0 || r == 1);
        EXPECT_HEAPS_SOUND("round " << round);
    }
    for (int kind : used) EXPECT_GT(kind, 0);
}

}  // namespace
