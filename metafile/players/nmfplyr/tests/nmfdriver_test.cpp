// The token-metafile driver: what it writes is read back by the interpreter into a
// recording table. Text forms chosen by the options, glyph outlines for wide codes,
// nested fill procedures, closed and failing drivers, and a drawing written through a
// type-10 drawing context and played back equal to the same drawing drawn directly.
#include "metafile/writers/mfwriters.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "testsupport/gdutest.h"
#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "testsupport/msgboxes.h"
#include "metafile/players/nmfplyr/nmfinterp.h"
#include "metafile/players/nmfplyr/nmfplayer.h"
#include "metafile/players/nmfplyr/tests/nmfrecorder.h"
#include "testsupport/patternblock.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "testsupport/displaypage.h"
#include "metafile/players/players.h"

namespace {

// Drawing coordinates count 254000 units to the inch, so 254 units make a thousandth of an inch,
// the unit of the records. The divisions by 254 further down convert between the two: kInch / 254
// is 1000.
constexpr int32_t kInch = 254000;

// The components are whole percentages from 0 to 100, not 0 to 255. Components not set here stay
// zero from the initialiser.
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

// The record is cleared as a block of bytes first, so the fields that a uniform fill does not use
// are zero instead of stack contents.
FillRecord Uniform(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_UNIFORM;
    f.uniform.color = Cmyk(c, m, y, k);
    return f;
}

// The tests pass flags 2 with a real width for a line that shows, and flags 1 with width 0 for
// shapes that are to have no outline. The stretch of 100 and the identity transform leave the pen
// shape undistorted, and arrows and angle stay zero.
OutlineRecord Pen(uint16_t flags, int32_t width, const ClrColor &colour) {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    o.flags = flags;
    o.width = width;
    o.stretch = 100;
    MtxIdentity(&o.transform);
    o.color = colour;
    return o;
}

// Turns on the drawing forms but leaves the five text flags (textChars, textAtPoint, boxedText1,
// boxedText2, placedText) at zero. A test that wants text records has to set its own; with none
// set, text goes out as glyph paths.
NmfGenOptions Everything() {
    NmfGenOptions o{};
    o.acceptsPenShapes = o.accepts1Bit = o.accepts8Bit = o.accepts24Bit = 1;
    o.acceptsTwoColour = o.acceptsFountains = o.acceptsVectorFills = o.acceptsBezier = 1;
    o.acceptsMultiFigure = o.acceptsShapes = 1;
    o.flatness = 3;
    return o;
}

/* A memory multimedia file the text writer writes into. */
struct Sink {
    // The object owns the open file and its memory block. A copy would close and free the same
    // ones a second time, so pass it by reference or keep it local.
    MetaStream stream{};
    bool ok = false;
    Sink() { ok = OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream) == 1; }
    // The file is closed before its block is unlocked and freed, so nothing can still be written
    // into released memory.
    ~Sink() {
        CloseMetaStream(&stream);
        if (stream.memory) {
            GlobalUnlock(stream.memory);
            GlobalFree(stream.memory);
        }
    }
    std::string Bytes() {
        const int32_t end = stream.seek(stream.file, 1, 0);
        // A negative position counts as length zero; converted straight to size_t it would ask for
        // an enormous string.
        std::string bytes(static_cast<size_t>(end > 0 ? end : 0), '\0');
        stream.seek(stream.file, 0, 0);
        if (end > 0) stream.read(stream.file, &bytes[0], end);
        stream.seek(stream.file, 0, 2);
        return bytes;
    }
};

// Plays the text through the interpreter with a table that stores each callback as a string, whose
// first word is the record's name. A failed playback is reported with the text but does not stop
// the test, because the function returns a value and gtest's ASSERT macros need a void function.
std::vector<std::string> Records(const std::string &text) {
    Recording r;
    NmfCallbackTable table = RecordingTable(false);
    MemoryStream stream(text);
    EXPECT_EQ(0, NmfPlayWithTable(stream.get(), &table, nullptr, &r)) << text;
    return r.calls;
}

/* The records' first words, joined. */
std::string Words(const std::vector<std::string> &records) {
    // A record without parameters has no space; find then gives npos and substr keeps the whole
    // string.
    std::string s;
    for (const std::string &r : records) s += (s.empty() ? "" : " ") + r.substr(0, r.find(' '));
    return s;
}

// Compares the complete first word, so counting "t" does not pick up "tx" or "tb".
int Count(const std::vector<std::string> &records, const std::string &word) {
    int n = 0;
    for (const std::string &r : records) n += r.substr(0, r.find(' ')) == word;
    return n;
}

/* Runs `body` on a driver of its own writing into a memory file; the text written. */
std::string ThroughDriver(NmfGenOptions options, const std::function<void(UdxMetafileDriver *)> &body) {
    // The options are taken by value because the device data keeps a pointer to them; this copy
    // lives until the driver is gone.
    Sink sink;
    EXPECT_TRUE(sink.ok);
    UdxMetafileDeviceData data = {};
    data.options = &options;
    data.target = sink.stream.file;
    // A non-zero start value makes the later check for 0 meaningful: the constructor itself must
    // have cleared the word.
    data.errorCode = 0xBEEF;
    {
        // The inner block ends the driver before the sink is read, so that whatever its destructor
        // writes is part of the returned text.
        UdxMetafileDriver driver(nullptr, &data);
        EXPECT_EQ(1, driver.IsOpen());
        EXPECT_EQ(0, data.errorCode);
        body(&driver);
    }
    return sink.Bytes();
}

struct DriverTest : ::testing::Test {
    gdutest::Started started;
    testsupport::MessageBoxRecorder boxes;
    FaceInfo face = {};
    // The memory manager starts before the metafile driver and the font manager. Face 0 is read
    // last, since it comes from the running font manager, and the text tests draw with its index.
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        UdxStartMetafiles();
        UdxRegisterMetafileDriver();
        ASSERT_EQ(1, FMStartup());
        ASSERT_NE(0, FMGetFaceInfo(0, &face));
    }
    // Shuts down in the reverse order of the start, then checks that no test left a fill-procedure
    // driver current, which would leak into the next one.
    void TearDown() override {
        FMShutdown();
        UdxStopMetafiles();
        EXPECT_EQ(nullptr, UdxCurrentFillProcDriver());
    }
};

// The text form follows the options and the text group's matrix; the size written is
// the style's size times the y scale.
TEST_F(DriverTest, TextFormsByOptions) {
    const FillRecord black = Uniform(0, 0, 0, 100);
    const UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    const uint16_t codes[2] = {'H', 'i'};
    const POINT at[2] = {{kInch, kInch}, {kInch + 60000, kInch}};
    // The six numbers are two rows of x factor, y factor and offset. So "slanted" adds half of y
    // to x, "wide" doubles x alone, and "doubled" scales both axes alike.
    const AffineMatrix identity = {1, 0, 0, 0, 1, 0}, mirrored = {-1, 0, 0, 0, 1, 0}, wide = {2, 0, 0, 0, 1, 0},
                       slanted = {1, 0.5, 0, 0, 1, 0}, doubled = {2, 0, 0, 0, 2, 0};
    enum Flag { CHARS = 1, POINT_ = 2, BOX1 = 4, BOX2 = 8, PLACED = 16 };
    // The first five cases show the order of preference by taking away one form at a time: placed,
    // at a point, boxed, by character, and at last glyph paths. The later cases show which forms a
    // matrix rules out. Unequal scales leave the boxed form but not the placed or point forms, and
    // a slant needs the second box form. Character records and glyph paths come once per
    // character, hence 2 for "Hi"; the other forms take the run in one record.
    struct Case {
        const char *label;
        int flags;
        const AffineMatrix *matrix;
        const char *word;  // the text record, or "p" for glyph paths
        int records;
    } cases[] = {
        {"placed", PLACED | POINT_ | CHARS | BOX1, &identity, "tx", 1},
        {"at a point", POINT_ | CHARS | BOX1, &identity, "t", 1},
        {"boxed", BOX1 | CHARS, &identity, "tb", 1},
        {"by character", CHARS, &identity, "ch", 2},
        {"no text forms", 0, &identity, "p", 2},
        {"mirrored", PLACED, &mirrored, "p", 2},
        {"unequal scales boxed", BOX1 | PLACED, &wide, "tb", 1},
        {"unequal scales unboxed", PLACED | POINT_, &wide, "p", 2},
        {"slanted, first box form", BOX1 | PLACED, &slanted, "p", 2},
        {"slanted, second box form", BOX2, &slanted, "tb", 1},
        {"scaled evenly", POINT_, &doubled, "t", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        NmfGenOptions o = Everything();
        o.textChars = (c.flags & CHARS) ? 1 : 0;
        o.textAtPoint = (c.flags & POINT_) ? 1 : 0;
        o.boxedText1 = (c.flags & BOX1) ? 1 : 0;
        o.boxedText2 = (c.flags & BOX2) ? 1 : 0;
        o.placedText = (c.flags & PLACED) ? 1 : 0;
        const std::string text = ThroughDriver(o, [&](UdxMetafileDriver *d) {
            // One text form of whatever kind is enough for the driver to claim that it handles the
            // text matrix; with no flags set it must answer 0.
            EXPECT_EQ(c.flags != 0 ? 1 : 0, d->QueryCapability(UDX_CAP_TEXT_MATRIX, nullptr));
            // Rectangles are given as left, top, right, bottom with y growing upwards, so the top,
            // 2 inches, is larger than the bottom, 0.
            const WorldRect r = {0, 2 * kInch, 2 * kInch, 0};
            EXPECT_EQ(0, d->BeginTextGroup(&style, c.matrix, &r));
            EXPECT_EQ(0, d->SetTextStyle(&style, face.faceIndex, 0x40, 76200, 0));
            EXPECT_EQ(0, d->DrawChars(2, codes, at));
            EXPECT_EQ(0, d->EndTextGroup());
        });
        // The driver's text is judged by what the interpreter makes of it, not by its spelling.
        const std::vector<std::string> records = Records(text);
        EXPECT_EQ(c.records, Count(records, c.word)) << Words(records);
        const char *others[] = {"tx", "t", "tb", "ch", "p"};
        // The forms exclude each other: a run written in one of them must not show up a second
        // time in another.
        for (const char *w : others) {
            if (std::string(w) != c.word) {
                EXPECT_EQ(0, Count(records, w)) << w << ": " << Words(records);
            }
        }
        // Every text record selects its font first; glyph paths need none.
        EXPECT_EQ(std::string(c.word) == "p" ? 0 : c.records, Count(records, "f")) << Words(records);
        EXPECT_EQ(1, Count(records, "Ts"));
        EXPECT_EQ(1, Count(records, "Te"));
        for (const std::string &rec : records) {
            // A prefix test; the space after "t" keeps "tx" and "tb" records out.
            if (rec.rfind("t ", 0) == 0) {
                // "@t" x y size angle: the first position through the matrix, 0.3 inch scaled.
                int x = 0, y = 0, size = 0;
                std::sscanf(rec.c_str(), "t %d %d %d", &x, &y, &size);
                // The first character stands at one inch, 1000 thousandths. Under "doubled" the
                // record must therefore hold x 2000, y 2000 and size 600; under the identity 1000,
                // 1000 and 300.
                EXPECT_EQ(static_cast<int>(c.matrix->a * 1000), x);
                EXPECT_EQ(static_cast<int>(c.matrix->d * 1000), y);
                EXPECT_EQ(static_cast<int>(300 * c.matrix->d), size);
            }
        }
    }
}

// KeepBox ignores its user pointer and leaves what it receives in these globals, where the test
// reads it after the driver has gone. The test clears the box first, so an old result cannot pass
// for a new one.
int32_t g_box[4];
int32_t g_placedSize = 0;
// Returning 0 reports success to the generator; a non-zero status would make the drawing call
// fail.
uint16_t WINAPI KeepBox(int32_t size, int32_t a, int32_t b, int32_t c, int32_t d, const char *, const int32_t *,
                        const int32_t *, void *) {
    g_placedSize = size;
    g_box[0] = a;
    g_box[1] = b;
    g_box[2] = c;
    g_box[3] = d;
    return 0;
}

// Placed text hands a caller's table the run box through the text group's matrix.
TEST_F(DriverTest, PlacedTextCarriesTheTransformedRunBox) {
    // Static storage starts the table zeroed and keeps it valid for the whole run, so a pointer to
    // it never dangles. Of the callbacks, textPositions alone is filled in.
    static NmfCallbackTable table = {};
    table.count = 44;
    table.textPositions = KeepBox;
    NmfGenOptions o = Everything();
    o.placedText = 1;
    UdxMetafileDeviceData data = {};
    data.options = &o;
    // With this flag set, target is taken as a callback table; with it zero, as in the tests that
    // write text, target is the open file.
    data.useCallerTable = 1;
    data.target = &table;
    const uint16_t codes[2] = {'H', 'H'};
    const POINT at[2] = {{0, 0}, {50800, 0}};
    // Moves the run 2 inches right and 1 inch up without scaling, so the expected box is the plain
    // run box plus these offsets.
    const AffineMatrix shift = {1, 0, 2 * kInch, 0, 1, kInch};
    const FillRecord black = Uniform(0, 0, 0, 100);
    const UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    std::memset(g_box, 0, sizeof g_box);
    {
        UdxMetafileDriver d(nullptr, &data);
        ASSERT_EQ(1, d.IsOpen());
        EXPECT_EQ(0, d.BeginTextGroup(&style, &shift, nullptr));
        EXPECT_EQ(0, d.SetTextStyle(&style, face.faceIndex, 0x40, 76200, 0));
        EXPECT_EQ(0, d.DrawChars(2, codes, at));
    }
    // The font's own numbers for the expected box.
    const AffineMatrix identity = {1, 0, 0, 0, 1, 0};
    // Made with the same face, size and 0x40 value as the driver's text style but with an identity
    // matrix, so its widths and boxes can be added to the shifted position directly.
    const FontHandle font = FMCreateFont(nullptr, face.faceIndex, 0x40, 76200, &identity, 0, 0);
    ASSERT_NE(0, font);
    int32_t widths[2] = {};
    CharBox boxes[2] = {};
    ASSERT_NE(0, FMGetCharWidths(font, codes, 2, widths));
    ASSERT_NE(0, FMGetCharBoxes(font, codes, 2, boxes));
    FMReleaseFont(font);
    // The size arrives in drawing units, 0.3 inch being 76200, whereas the box next to it is in
    // thousandths of an inch.
    EXPECT_EQ(76200, g_placedSize);
    EXPECT_EQ((2 * kInch) / 254, g_box[0]);
    // The right side is the second character's position plus its own width. The left side is
    // 508000 / 254 = 2000, the second H begins at 2200, and its width is added to that.
    EXPECT_EQ((2 * kInch + 50800 + widths[1]) / 254, g_box[1]);
    // The baseline lies at 1000 thousandths after the shift. The top is the ascent above it and
    // the bottom the descent below it, so the descent is a positive number. The sum is taken
    // before the division, which fixes how it rounds.
    EXPECT_EQ((kInch + boxes[0].ascent) / 254, g_box[2]);
    EXPECT_EQ((kInch - boxes[0].descent) / 254, g_box[3]);
    // Drops the table selected for this test, so that it does not stay in force for later ones.
    NmfGenSelectCallbacks(nullptr, 0);
}

// One code above 255 sends the run through glyph outlines: one path per character that
// has an outline (the font manager's own answer), each at its own position; the space
// is skipped and does not move the glyphs after it. Without the wide code the same run
// is one placed-text record.
TEST_F(DriverTest, WideCodeGivesOnePathPerGlyph) {
    NmfGenOptions o = Everything();
    o.placedText = o.textAtPoint = o.textChars = 1;
    const FillRecord black = Uniform(0, 0, 0, 100);
    const UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    // The wide code 0x141 is third. A run of two characters stops before it and stays text, while
    // a run of five includes it, which changes the treatment of the L in front of it as well.
    const uint16_t codes[5] = {'L', ' ', 0x141, 'I', 'T'};
    const POINT at[5] = {{0, 0}, {100000, 0}, {200000, 0}, {300000, 0}, {400000, 0}};
    // Draws the first characters of the same arrays through a fresh driver, so the two runs differ
    // in nothing but their length.
    const auto run = [&](int count) {
        return Records(ThroughDriver(o, [&](UdxMetafileDriver *d) {
            EXPECT_EQ(0, d->BeginTextGroup(&style, nullptr, nullptr));
            EXPECT_EQ(0, d->SetTextStyle(&style, face.faceIndex, 0x40, 76200, 0));
            EXPECT_EQ(0, d->DrawChars(count, codes, at));
            EXPECT_EQ(0, d->EndTextGroup());
        }));
    };
    const std::vector<std::string> plain = run(2);
    EXPECT_EQ(1, Count(plain, "tx")) << Words(plain);
    EXPECT_EQ(0, Count(plain, "p")) << Words(plain);

    // Where the font has outlines.
    const AffineMatrix identity = {1, 0, 0, 0, 1, 0};
    const FontHandle font = FMCreateFont(nullptr, face.faceIndex, 0x40, 76200, &identity, 0, 0);
    ASSERT_NE(0, font);
    std::vector<int> starts;
    for (int i = 0; i < 5; ++i) {
        MemHandle h = 0;
        void *address = nullptr;
        uint16_t n = 0;
        // The outline block begins with a 16-bit count, and zero means that nothing is drawn for
        // the code. The count is copied out by bytes, which needs no aligned address.
        if (FMGetGlyphOutline(font, codes[i], &h, &address) && address) std::memcpy(&n, address, 2);
        // The handle is released whenever one was given, whether or not the glyph had any outline.
        if (h) MemUnlockFree(&h);
        if (n > 0) starts.push_back(at[i].x / 254);
    }
    FMReleaseFont(font);
    ASSERT_GE(starts.size(), 3u) << "L, I and T have outlines";
    ASSERT_LT(starts.size(), 5u) << "the space has none";

    const std::vector<std::string> records = run(5);
    EXPECT_EQ(0, Count(records, "tx") + Count(records, "t") + Count(records, "ch") + Count(records, "tb"))
        << Words(records);
    // This must stop the test on a mismatch, because the loop below uses the number of paths seen
    // so far as an index into starts.
    ASSERT_EQ(static_cast<int>(starts.size()), Count(records, "p")) << Words(records);
    // Each path's points lie between its character's position and the next position.
    size_t path = 0;
    // Starting values beyond any coordinate, so the first point replaces both. They are set again
    // after each path.
    int minX = 1 << 30, maxX = -(1 << 30);
    for (const std::string &r : records) {
        const std::string w = r.substr(0, r.find(' '));
        int x = 0, y = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
        if (w == "m" || w == "l") {
            std::sscanf(r.c_str() + w.size(), "%d %d", &x, &y);
        } else if (w == "c") {
            // The last pair is the curve's end point. The two control points are read just to get
            // past them, since they may lie outside the drawn outline.
            std::sscanf(r.c_str() + 1, "%d %d %d %d %d %d", &x2, &y2, &x3, &y3, &x, &y);
        } else if (w == "p") {
            SCOPED_TRACE(path);
            // The path record comes after its points, so the extent gathered so far belongs to
            // this glyph. For a glyph at 200000 units the start is 787, and its points must lie
            // from 782 up to, but not including, 787 + 393 = 1180. The 5 thousandths on the left
            // allow for a glyph that reaches slightly before its position.
            EXPECT_GE(minX, starts[path] - 5);
            EXPECT_LT(maxX, starts[path] + 100000 / 254);
            ++path;
            minX = 1 << 30;
            maxX = -(1 << 30);
            continue;
        } else {
            continue;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
}

// A fill of kind 10 drawn by the host inside a fill procedure starts a nested one; both
// share the outer generator, the file is ended once, and the current fill-procedure
// driver is null again afterwards.
struct Nesting {
    // The driver that was current at each call of DrawPattern, outer call first.
    std::vector<UdxMetafileDriver *> seen;
    FillRecord inner;
    int draws = 0;
};

// Item 1, the outer tile, is drawn with the inner vector fill, which brings the host back here
// with item 2. That one uses plain red, so the recursion ends after two calls. A non-zero result
// tells the caller that the drawing succeeded.
int DrawPattern(UdxFront *context, uint32_t item, uintptr_t user) {
    Nesting *n = reinterpret_cast<Nesting *>(user);
    ++n->draws;
    n->seen.push_back(UdxCurrentFillProcDriver());
    const FillRecord red = Uniform(0, 100, 100, 0);
    const UdxStyle style = {item == 1 ? &n->inner : &red, nullptr, nullptr, nullptr, nullptr};
    const POINT p[5] = {{0, 0}, {25400, 0}, {25400, 25400}, {0, 25400}, {0, 0}};
    const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    return UdxPolyCurve(context, &style, 5, p, nodes, nullptr, nullptr) == 0;
}

TEST_F(DriverTest, NestedFillProceduresShareTheGenerator) {
    Nesting n;
    std::memset(&n.inner, 0, sizeof n.inner);
    n.inner.type = FILL_VECTOR;
    n.inner.tiled.tileData = 2;
    n.inner.tiled.tileWidth = n.inner.tiled.tileHeight = 25400;
    // The outer fill is a copy of the inner one with another tileData, the number that DrawPattern
    // receives as its item.
    FillRecord outer = n.inner;
    outer.tiled.tileData = 1;
    NmfGenOptions o = Everything();
    Sink sink;
    ASSERT_TRUE(sink.ok);
    UdxMetafileDeviceData data = {};
    data.options = &o;
    data.target = sink.stream.file;
    data.hostCallbacks.draw = DrawPattern;
    data.hostCallbacks.userData = reinterpret_cast<uintptr_t>(&n);
    UdxFront *ctx = UdxCreate(UDX_DEV_TOKEN_META, &data);
    ASSERT_NE(nullptr, ctx);
    const UdxStyle style = {&outer, nullptr, nullptr, nullptr, nullptr};
    const POINT p[5] = {{0, 0}, {kInch, 0}, {kInch, kInch}, {0, kInch}, {0, 0}};
    const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    EXPECT_EQ(0, UdxPolyCurve(ctx, &style, 5, p, nodes, nullptr, nullptr));
    EXPECT_EQ(nullptr, UdxCurrentFillProcDriver());
    ASSERT_EQ(2, n.draws);
    EXPECT_NE(nullptr, n.seen[0]);
    EXPECT_NE(nullptr, n.seen[1]);
    EXPECT_NE(n.seen[0], n.seen[1]) << "the inner procedure is drawn by the nested driver";
    // The context goes before the sink is read, so that the end of the file is in the text.
    UdxDestroy(ctx);
    const std::string text = sink.Bytes();
    const std::vector<std::string> records = Records(text);
    // Reading along: the outer vF opens, the inner vF opens inside it and holds the red square,
    // and the first vF} closes it. The outer tile's square follows, filled with the inner pattern;
    // the second vF} closes the outer one, and the last path is the page's square.
    EXPECT_EQ("header vF vF xO uF m l l l l cl p vF} xO m l l l l cl p vF} xO m l l l l cl p", Words(records)) << text;
    size_t braces = 0;
    for (char ch : text) braces += ch == '}';
    EXPECT_EQ(3u, braces) << "two procedures and the file, each closed once";
}

// Without device data and outside a fill procedure the driver stays closed; a generator
// failure gives 700 with its status in the caller's word.
uint16_t WINAPI RefuseMove(int32_t, int32_t, void *) { return 0x6114; }

TEST_F(DriverTest, ClosedAndFailingDrivers) {
    const POINT p[2] = {{0, 0}, {kInch, kInch}};
    const uint8_t nodes[2] = {0x00, 0x40};
    const OutlineRecord pen = Pen(2, 2540, Cmyk(0, 0, 0, 100));
    const UdxStyle style = {nullptr, &pen, nullptr, nullptr, nullptr};
    {
        // Null device data gives no options and no target, so the driver stays closed and its
        // drawing calls answer 701.
        UdxMetafileDriver closed(nullptr, nullptr);
        EXPECT_EQ(0, closed.IsOpen());
        EXPECT_EQ(701, closed.PolyCurve(&style, 2, p, nodes, nullptr, nullptr));
        EXPECT_EQ(701, closed.BeginGroup());
        // The codes pointer is null on purpose: a closed driver has to refuse before it looks at
        // its arguments.
        EXPECT_EQ(701, closed.DrawChars(1, nullptr, p));
        EXPECT_EQ(0, closed.QueryCapability(UDX_CAP_FILL_PATH, nullptr));
        POINT out[2] = {};
        // Unit conversion still works on a closed driver and hands the points back unchanged.
        EXPECT_EQ(1, closed.ToDeviceUnits(2, p, out));
        EXPECT_EQ(kInch, out[1].y);
        // 30 is the answer without device data; the open driver below answers 12, taken from its
        // fountainSteps.
        EXPECT_EQ(30, closed.GetFountainSteps());
    }
    static NmfCallbackTable table = {};
    table.count = 44;
    table.moveTo = RefuseMove;
    NmfGenOptions o = Everything();
    UdxMetafileDeviceData data = {};
    data.options = &o;
    data.useCallerTable = 1;
    data.target = &table;
    data.fountainSteps = 12;
    {
        UdxMetafileDriver d(nullptr, &data);
        ASSERT_EQ(1, d.IsOpen());
        EXPECT_EQ(12, d.GetFountainSteps());
        // No points means success and no output. The table's moveTo is not reached, so the error
        // word is still 0 afterwards.
        EXPECT_EQ(0, d.PolyCurve(&style, 0, p, nodes, nullptr, nullptr));
        EXPECT_EQ(0, data.errorCode);
        // The path starts with a move, which RefuseMove rejects. The drawing call turns that into
        // 700, and the callback's own status, 0x6114, reaches the caller through errorCode.
        EXPECT_EQ(700, d.PolyCurve(&style, 2, p, nodes, nullptr, nullptr));
        EXPECT_EQ(0x6114, data.errorCode);
    }
    NmfGenSelectCallbacks(nullptr, 0);
}

// Colour primitives, images of unknown kinds and the capability answers.
TEST_F(DriverTest, PrimitivesAndCapabilities) {
    const POINT p[2] = {{0, 0}, {kInch, 0}};
    const ClrColor red = Cmyk(0, 100, 100, 0);
    const std::string text = ThroughDriver(Everything(), [&](UdxMetafileDriver *d) {
        EXPECT_EQ(0, d->DrawPolyline(p, 2, &red));
        EXPECT_EQ(0, d->FillPolygon(p, 2, &red));
        // An empty polyline and, below, an image of kind 6 both report success but write nothing;
        // the record list at the end would show them otherwise.
        EXPECT_EQ(0, d->DrawPolyline(p, 0, &red));
        const WorldRect r = {0, kInch, kInch, 0};
        EXPECT_EQ(0, d->DrawImage(nullptr, nullptr, 6, &r, nullptr, &r, 0, 0));
        struct Answer {
            // Pairs of a capability code and the answer expected when the drawing options are on
            // and the text options are off.
            int code, answer;
        } answers[] = {{6, 0}, {9, 0}, {19, 0}, {21, 0}, {13, 0}, {14, 0}, {16, 0}, {15, 1}, {10, 1}, {12, 1}, {20, 1}};
        for (const Answer &a : answers) EXPECT_EQ(a.answer, d->QueryCapability(a.code, nullptr)) << a.code;
        FillRecord fountain;
        std::memset(&fountain, 0, sizeof fountain);
        fountain.type = FILL_FOUNTAIN;
        EXPECT_EQ(1, d->FillSupported(&fountain));
        fountain.type = 6;
        EXPECT_EQ(0, d->FillSupported(&fountain));
        // A turned pen is accepted, but the same pen with a start arrow is not.
        OutlineRecord turned = Pen(2, 2540, red);
        turned.angle = 1000000;
        EXPECT_EQ(1, d->OutlineSupported(&turned));
        turned.startArrow = 5;
        EXPECT_EQ(0, d->OutlineSupported(&turned));
    });
    // The first m l p is the polyline, preceded by the settings of its pen. The second path is the
    // polygon: two points give m l, one more l, and then cl.
    EXPECT_EQ("header FO uO lj lc wd dt ps xF m l p xO uF m l l cl p", Words(Records(text))) << text;
}

// ---- A drawing through the driver, played back ----

/* Shapes in internal units, colours that keep whole percentages in the stream. */
void DrawScene(UdxFront *c) {
    const FillRecord red = Uniform(0, 100, 100, 0), blue = Uniform(100, 60, 0, 0);
    // 30 thousandths of an inch wide. Whole thousandths survive the stream's units without
    // rounding.
    const OutlineRecord outline = Pen(2, 30 * 254, Cmyk(100, 0, 100, 20));
    const OutlineRecord none = Pen(1, 0, Cmyk(0, 0, 0, 100));
    // x and y pairs in thousandths of an inch, multiplied by 254 below; the sixth point repeats
    // the first to close the figure.
    const int32_t pts[10] = {100, 100, 900, 200, 800, 800, 400, 1000, 200, 500};
    POINT p[6];
    for (int i = 0; i < 5; ++i) p[i] = {pts[2 * i] * 254, pts[2 * i + 1] * 254};
    p[5] = p[0];
    const uint8_t nodes[6] = {0x08, 0x44, 0x44, 0x44, 0x44, 0x4C};
    const UdxStyle s = {&red, &outline, nullptr, nullptr, nullptr};
    EXPECT_EQ(0, UdxPolyCurve(c, &s, 6, p, nodes, nullptr, nullptr));
    const UdxStyle f = {&blue, &none, nullptr, nullptr, nullptr};
    // The bounds must agree with the centre and half sizes in the call: 330200 less and plus
    // 101600 gives 228600 and 431800, and 127000 plus and less 50800 gives 177800 and 76200. The
    // ellipse's bounds follow in the same way.
    const WorldRect rb = {228600, 177800, 431800, 76200};
    EXPECT_EQ(0, UdxRectangle(c, &f, 330200, 127000, 101600, 50800, 0, 0, &rb, nullptr));
    const WorldRect eb = {254000, 419100, 457200, 292100};
    EXPECT_EQ(0, UdxEllipse(c, &s, 355600, 355600, 101600, 63500, 0, 0, 0, 0, &eb, nullptr));
}

/* Differing pixels are allowed only where the direct drawing has an edge. */
void ExpectSamePicture(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got, int size) {
    ASSERT_EQ(want.size(), got.size());
    // A differing pixel counts as inner when its 3 by 3 neighbourhood in the direct drawing has
    // one colour, and as edge otherwise. Rounding may move an edge slightly, but an inner
    // difference means a wrong colour, shape or place, so not one is allowed. The outermost pixels
    // are left out because they lack neighbours.
    int inner = 0, edge = 0, coloured = 0;
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x) {
            const uint32_t p = want[y * size + x];
            coloured += (p & 0xFFFFFF) != 0xFFFFFF;
            if (p == got[y * size + x]) continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) uniform = uniform && want[(y + dy) * size + x + dx] == p;
            ++(uniform ? inner : edge);
        }
    // Two blank pictures would also agree, so the direct one must first show enough pixels that
    // are not white.
    EXPECT_GT(coloured, 2000) << "the direct drawing shows the shapes";
    EXPECT_EQ(0, inner);
    EXPECT_LT(edge, 250);
}


/* What `draw` writes through a token-metafile drawing context that accepts everything;
   empty when the context cannot be made. */
std::string ThroughTokenMetafile(const std::function<void(UdxFront *)> &draw) {
    Sink sink;
    if (!sink.ok) return "";
    NmfGenOptions o = Everything();
    UdxMetafileDeviceData data = {};
    data.options = &o;
    data.target = sink.stream.file;
    UdxFront *ctx = UdxCreate(UDX_DEV_TOKEN_META, &data);
    if (!ctx) return "";
    draw(ctx);
    // Destroying the context finishes the metafile, so it has to happen before the bytes are
    // taken. The options and device data are declared earlier and outlive it.
    UdxDestroy(ctx);
    return sink.Bytes();
}

TEST_F(DriverTest, PlayedBackDrawingEqualsTheDirectOne) {
    const std::string text = ThroughTokenMetafile(DrawScene);
    // Makes sure the ellipse went out as curve records, so that the comparison covers them as
    // well.
    ASSERT_NE(std::string::npos, text.find("@c ")) << text;

    // Into the raster driver.
    const std::vector<uint32_t> want = displaytest::RasterPixels(DrawScene);
    const std::vector<uint32_t> got = displaytest::RasterPixels([&](UdxFront *dc) {
        MemoryStream stream(text);
        EXPECT_EQ(1, NmfPlayStream(dc, stream.get())) << text;
    });
    ExpectSamePicture(want, got, displaytest::kSize);

    // Into a DIB section through the display driver.
    UdxRegisterDisplayDrivers();
    displaytest::Page direct, played;
    ASSERT_NE(nullptr, direct.ctx);
    DrawScene(direct.ctx);
    // A new stream for the second playback, since the first has already been read through.
    MemoryStream stream(text);
    EXPECT_EQ(1, NmfPlayStream(played.ctx, stream.get())) << text;
    ExpectSamePicture(direct.Pixels(0xFFFFFF), played.Pixels(0xFFFFFF), displaytest::kSize);
    NmfPlayerEnd();
}


/* Images as the display places them: turned and sheared about the bounds' corner (the
 * format keeps no placement, so they go out resampled by rows), and a one-bit image with
 * its fill under it and the outline's colour on its black pixels. */
TEST_F(DriverTest, PlayedBackImagesEqualTheDirectOnes) {
    BmpImage *rgbBits = BmpCreate(BMP_RGB, 12, 8, 0, 0);
    BmpImage *monoBits = BmpCreate(BMP_MONO, 16, 16, 0, 0);
    ASSERT_NE(nullptr, rgbBits);
    ASSERT_NE(nullptr, monoBits);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t *p = BmpPixelAddress(rgbBits, x, y);
            // The four quarters get four different colours, for instance 200, 180, 220 at low x
            // and y and 20, 40, 220 at the opposite corner, so a flipped or turned image cannot
            // match.
            p[0] = x < 6 ? 200 : 20, p[1] = y < 4 ? 180 : 40, p[2] = (x < 6) == (y < 4) ? 220 : 30;
        }
    for (int y = 0; y < 16; ++y) {
        uint8_t *row = BmpPixelAddress(monoBits, 0, y);
        // Rows 0 to 4 have their middle eight bits set, rows 5 to 10 the first twelve, and rows 11
        // to 15 the first eight. The figure has no symmetry, so mirroring or a reversed row order
        // shows.
        row[0] = static_cast<uint8_t>(y < 5 ? 0x0F : 0xFF), row[1] = static_cast<uint8_t>(y > 10 ? 0x00 : 0xF0);
    }
    UdxImage *rgb = UdxCreateImageFromBitmap(rgbBits), *mono = UdxCreateImageFromBitmap(monoBits);
    ASSERT_NE(nullptr, rgb);
    ASSERT_NE(nullptr, mono);
    const int32_t u = kInch / 100;  // a page pixel
    // Turns first and shears afterwards, with offsets chosen so that the centre of a w by h pixel
    // box stays where it is. For no turn, a shear of 0.5 and 60 by 40 pixels, the centre is (30,
    // 20) pixels and the x offset is 30 - 30 - 10 = -10: the bottom edge moves 10 pixels left and
    // the top edge 10 pixels right.
    auto placed = [&](double degrees, double shear, int32_t w, int32_t h) {
        const double a = degrees * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
        const double cx = w * u / 2.0, cy = h * u / 2.0;
        const double m00 = ca + shear * sa, m01 = -sa + shear * ca;
        return AffineMatrix{m00, m01, cx - m00 * cx - m01 * cy, sa, ca, cy - sa * cx - ca * cy};
    };
    const FillRecord cream = Uniform(0, 5, 30, 0);
    const OutlineRecord green = Pen(2, u, Cmyk(100, 0, 100, 40));
    // The same lambda draws into the metafile and onto the page, so both receive identical calls.
    auto draw = [&](UdxFront *ctx) {
        const UdxStyle plain = {};
        // Both rectangles measure 60 by 40 pixels, the size given to placed(); with another size
        // the matrix would no longer keep their centres.
        const WorldRect turned = {20 * u, 80 * u, 80 * u, 40 * u}, sheared = {110 * u, 80 * u, 170 * u, 40 * u};
        const AffineMatrix turn = placed(30, 0, 60, 40), shear = placed(0, 0.5, 60, 40);
        EXPECT_EQ(0, UdxDrawImage(ctx, &plain, rgb, 5, &turned, &turn, &turned, 0, 0));
        EXPECT_EQ(0, UdxDrawImage(ctx, &plain, rgb, 5, &sheared, &shear, &sheared, 0, 0));
        const UdxStyle coloured = {&cream, &green, nullptr, nullptr, nullptr};
        // 64 pixels each way for a 16-pixel image, so each image pixel covers a block of exactly 4
        // by 4.
        const WorldRect square = {60 * u, 180 * u, 124 * u, 116 * u};
        EXPECT_EQ(0, UdxDrawImage(ctx, &coloured, mono, 2, &square, nullptr, &square, 0, 0));
    };
    const std::string text = ThroughTokenMetafile(draw);
    UdxRegisterDisplayDrivers();
    displaytest::Page direct, played;
    ASSERT_NE(nullptr, direct.ctx);
    draw(direct.ctx);
    MemoryStream stream(text);
    EXPECT_EQ(1, NmfPlayStream(played.ctx, stream.get())) << text;
    ExpectSamePicture(direct.Pixels(0xFFFFFF), played.Pixels(0xFFFFFF), displaytest::kSize);
    NmfPlayerEnd();
    // The images were made from the bitmaps, so they are released first and the bitmaps after
    // them.
    UdxReleaseImage(rgb);
    UdxReleaseImage(mono);
    BmpDestroy(rgbBits);
    BmpDestroy(monoBits);
}

}  // namespace

namespace {

/* A tile of a vector fill: a red square in its lower left quarter and a blue triangle
 * across its upper right, drawn into the tile's picture rectangle. */
struct Tile {
    // Width and height are in drawing units. The counter shows how often the host was asked to
    // draw the tile.
    int32_t width, height;
    int draws = 0;
};

int DrawTile(UdxFront *context, uint32_t, uintptr_t user) {
    Tile *t = reinterpret_cast<Tile *>(user);
    ++t->draws;
    const int32_t w = t->width, h = t->height;
    const FillRecord red = Uniform(0, 100, 100, 0), blue = Uniform(100, 100, 0, 0);
    OutlineRecord none = Pen(1, 0, Cmyk(0, 0, 0, 100));
    const UdxStyle square = {&red, &none, nullptr, nullptr, nullptr};
    const UdxStyle triangle = {&blue, &none, nullptr, nullptr, nullptr};
    // The square runs from an eighth to a half of the tile each way and the triangle lies
    // diagonally opposite, so a tile that is flipped or has its axes swapped gives a different
    // picture.
    const POINT s[5] = {{w / 8, h / 8}, {w / 2, h / 8}, {w / 2, h / 2}, {w / 8, h / 2}, {w / 8, h / 8}};
    const uint8_t sn[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    const POINT tr[4] = {{w / 2, h * 7 / 8}, {w * 7 / 8, h * 7 / 8}, {w * 7 / 8, h / 2}, {w / 2, h * 7 / 8}};
    const uint8_t tn[4] = {0x08, 0x40, 0x40, 0x48};
    // The triangle is tried only if the square succeeded, and the result is non-zero when both
    // did.
    return UdxPolyCurve(context, &square, 5, s, sn, nullptr, nullptr) == 0 &&
           UdxPolyCurve(context, &triangle, 4, tr, tn, nullptr, nullptr) == 0;
}

/* A square of the page filled with the vector fill of tile t. */
void DrawTiled(UdxFront *context, Tile *t) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_VECTOR;
    fill.tiled.tileData = 7;
    fill.tiled.tileWidth = t->width;
    fill.tiled.tileHeight = t->height;
    // Left, top, right, bottom again: the picture covers the whole tile, with its origin at the
    // lower left.
    fill.tiled.pictureRect[0] = 0;
    fill.tiled.pictureRect[1] = t->height;
    fill.tiled.pictureRect[2] = t->width;
    fill.tiled.pictureRect[3] = 0;
    OutlineRecord none = Pen(1, 0, Cmyk(0, 0, 0, 100));
    const UdxStyle style = {&fill, &none, nullptr, nullptr, nullptr};
    // From 0.2 to 1.8 inch. A half-inch tile fits 3.2 times into these 1.6 inches, so the fill
    // also has to cut tiles off at the border.
    const int32_t lo = kInch / 5, hi = kInch * 9 / 5;
    const POINT p[5] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
    const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    const WorldRect bounds = {lo, hi, hi, lo};
    WorldRect drawn = {};
    EXPECT_EQ(0, UdxPolyCurve(context, &style, 5, p, nodes, &bounds, &drawn));
}

TEST_F(DriverTest, PlayedBackVectorFillEqualsTheDirectOne) {
    UdxRegisterDisplayDrivers();
    // Tile sizes in whole thousandths of an inch, as the stream carries them.
    const struct {
        // In thousandths the three tiles are 500 by 500, 400 by 300 and 750 by 250. A size that is
        // not a multiple of 254 would be rounded in the stream, and the repeats would drift away
        // from the direct drawing.
        int32_t width, height;
    } tiles[] = {{kInch / 2, kInch / 2}, {kInch * 2 / 5, kInch * 3 / 10}, {kInch * 3 / 4, kInch / 4}};
    for (const auto &g : tiles) {
        SCOPED_TRACE(testing::Message() << "tile " << g.width << " x " << g.height);
        Tile tile{g.width, g.height};
        Sink sink;
        ASSERT_TRUE(sink.ok);
        NmfGenOptions o = Everything();
        UdxMetafileDeviceData data = {};
        data.options = &o;
        data.target = sink.stream.file;
        data.hostCallbacks.draw = DrawTile;
        data.hostCallbacks.userData = reinterpret_cast<uintptr_t>(&tile);
        UdxFront *ctx = UdxCreate(UDX_DEV_TOKEN_META, &data);
        ASSERT_NE(nullptr, ctx);
        DrawTiled(ctx, &tile);
        UdxDestroy(ctx);
        // Checked before the direct drawing below, which uses the same Tile and may raise the
        // counter again.
        ASSERT_EQ(1, tile.draws) << "the tile is recorded once";
        const std::string text = sink.Bytes();
        // Between vF and vF} stand the tile's square and then its triangle, which has one l fewer.
        // The path after vF} is the page's square, filled with the recorded tile.
        EXPECT_EQ("header vF xO uF m l l l l cl p xO uF m l l l cl p vF} xO m l l l l cl p", Words(Records(text)))
            << text;

        displaytest::Page direct, played;
        ASSERT_NE(nullptr, direct.ctx);
        UdxHostCallbacks host = {}, old = {};
        host.draw = DrawTile;
        host.userData = reinterpret_cast<uintptr_t>(&tile);
        // The page drawn directly needs the host to supply the tile. The played page gets no
        // callbacks, since its tile comes from the stream.
        ASSERT_NE(0, UdxSetHostCallbacks(direct.ctx, &host, &old));
        DrawTiled(direct.ctx, &tile);
        MemoryStream stream(text);
        EXPECT_EQ(1, NmfPlayStream(played.ctx, stream.get())) << text;
        const std::vector<uint32_t> want = direct.Pixels(0xFFFFFF), got = played.Pixels(0xFFFFFF);
        int red = 0, blue = 0;
        for (uint32_t p : want) {
            red += p == 0xFF0000;
            blue += p == 0x0000FF;
        }
        EXPECT_GT(red, 500) << "the direct drawing shows the tile's square";
        EXPECT_GT(blue, 300) << "and its triangle";
        // Away from edges every pixel agrees.
        const int n = displaytest::kSize;
        // Stricter about what counts as an edge than ExpectSamePicture: a pixel is compared when
        // the 5 by 5 pixels around it are alike in the direct drawing, hence the margin of 2 in
        // the loops.
        int inner = 0, checked = 0;
        for (int y = 2; y < n - 2; ++y)
            for (int x = 2; x < n - 2; ++x) {
                const uint32_t p = want[y * n + x];
                bool uniform = true;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) uniform = uniform && want[(y + dy) * n + x + dx] == p;
                if (!uniform) continue;
                ++checked;
                inner += p != got[y * n + x];
            }
        // More than half of the page must have been compared, or finding no difference would prove
        // little.
        EXPECT_GT(checked, n * n / 2);
        EXPECT_EQ(0, inner);
    }
}

}  // namespace

// ---- Two-colour pattern rows ----

namespace {

/* Pattern pixels are 4 device pixels square; the pattern is 12 rows high. */
constexpr int kPatternPixel = 4, kPatternRows = 12, kPatternCorner = 20;

/* The foreground mark of the pattern: its top-left corner. */
bool Marked(int x, int y) { return x < 5 && y < 4; }

/* A rectangle of the page holding one tile of the pattern, blue on yellow, its top-left
 * corner 20 pixels in from the page's top-left corner. */
void DrawMarked(UdxFront *c, MemHandle pattern, int w) {
    using displaytest::kSize;
    using displaytest::kUnit;
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_MONOBITMAP1;
    fill.twoColor.pattern = pattern;
    // The tile is exactly as large as the rectangle drawn below, so the pattern appears once. At
    // width 20 it covers 20 * 4 = 80 by 12 * 4 = 48 device pixels.
    fill.twoColor.tileWidth = w * kPatternPixel * kUnit;
    fill.twoColor.tileHeight = kPatternRows * kPatternPixel * kUnit;
    fill.twoColor.foreground = Cmyk(100, 100, 0, 0);
    fill.twoColor.background = Cmyk(0, 0, 100, 0);
    const OutlineRecord none = Pen(1, 0, Cmyk(0, 0, 0, 100));
    const UdxStyle style = {&fill, &none, nullptr, nullptr, nullptr};
    // y grows upwards on the page, so the top lies 20 pixels below the page height and the bottom
    // is found by subtracting.
    const int32_t l = kPatternCorner * kUnit, t = (kSize - kPatternCorner) * kUnit;
    const int32_t r = l + fill.twoColor.tileWidth, b = t - fill.twoColor.tileHeight;
    const POINT p[5] = {{l, b}, {l, t}, {r, t}, {r, b}, {l, b}};
    const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    const WorldRect bounds = {l, t, r, b};
    EXPECT_EQ(0, UdxPolyCurve(c, &style, 5, p, nodes, &bounds, nullptr));
}

/* The pattern pixels whose centre on the page (rows top first, or bottom first) is not
 * near the colour they are drawn in, as "x,y" words. */
std::string WrongPixels(const std::vector<uint32_t> &pixels, int w, bool bottomFirst) {
    using displaytest::kSize;
    std::string wrong;
    if (pixels.size() != static_cast<size_t>(kSize) * kSize) return "no page";
    for (int y = 0; y < kPatternRows; ++y)
        for (int x = 0; x < w; ++x) {
            // The middle of the pattern pixel, away from its edges. Pattern pixel (0, 0) is
            // sampled 20 + 0 + 2 = 22 pixels in from the left and from the top.
            const int dx = kPatternCorner + kPatternPixel * x + kPatternPixel / 2;
            const int down = kPatternCorner + kPatternPixel * y + kPatternPixel / 2;
            // For a picture stored bottom row first the row is counted from the other end: 22 rows
            // down becomes kSize - 23.
            const uint32_t got = pixels[(bottomFirst ? kSize - 1 - down : down) * kSize + dx] & 0xFFFFFF;
            const uint32_t want = Marked(x, y) ? 0x0000FF : 0xFFFF00;
            // Each channel may be off by up to 40, which allows for colour conversion. Blue and
            // yellow differ by 255 in all three channels, so the two cannot be confused.
            bool alike = true;
            for (int shift : {0, 8, 16})
                alike = alike && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 40;
            if (!alike) wrong += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    return wrong;
}

}  // namespace

// One pattern, its mark in the top-left corner, at widths whose 16-bit rows are shorter
// than 32-bit ones (16, 33, 40) or not (20): drawn directly by the display driver's tile
// drawer and by the raster driver, and written as a token metafile and played back, it
// shows every pixel upright in its place.
TEST_F(DriverTest, TwoColourPatternRowsComeOutUpright) {
    UdxRegisterDisplayDrivers();
    // In bytes per row, 16, 33 and 40 pixels need 2, 6 and 6 with 16-bit padding but 4, 8 and 8
    // with 32-bit padding. A row of 20 takes 4 either way, so a mix-up of the two would spare that
    // width alone.
    for (int w : {16, 20, 33, 40}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        // The function is true for the background, so the mark is made of the pixels where it is
        // false, and those come out in the foreground colour.
        const MemHandle pattern = testsupport::PatternBlock(w, kPatternRows, [](int x, int y) { return !Marked(x, y); });
        ASSERT_NE(0u, pattern);
        displaytest::Page direct;
        ASSERT_NE(nullptr, direct.ctx);
        DrawMarked(direct.ctx, pattern, w);
        EXPECT_EQ("", WrongPixels(direct.Pixels(), w, false)) << "display driver";
        // The raster driver's pixels are stored bottom row first, unlike the page's, hence the
        // true here.
        EXPECT_EQ("", WrongPixels(displaytest::RasterPixels([&](UdxFront *dc) { DrawMarked(dc, pattern, w); }), w, true))
            << "raster driver";

        const std::string text = ThroughTokenMetafile([&](UdxFront *dc) { DrawMarked(dc, pattern, w); });
        // The pattern must be in the stream as a two-colour record; otherwise the playback below
        // would be testing another path.
        EXPECT_NE(std::string::npos, text.find("@mbF")) << text;
        displaytest::Page played;
        MemoryStream stream(text);
        EXPECT_EQ(1, NmfPlayStream(played.ctx, stream.get())) << text;
        EXPECT_EQ("", WrongPixels(played.Pixels(), w, false)) << "played token metafile\n" << text;
        // Freed after the last drawing that uses the handle; the playback needs nothing but the
        // text.
        MemFree(pattern);
    }
    NmfPlayerEnd();
}
