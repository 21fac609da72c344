// The token metafile generator and its path simplification: record order of paths,
// greying and failures checked here, and sample streams (bands, hatching, flattening,
// strips, packed bitmaps) written for fixtures/nmfgen_check.py to read back.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "testsupport/gdutest.h"
#include "testsupport/msgboxes.h"
#include "metafile/writers/nmfgen.h"
#include "metafile/writers/nmfsimplify.h"

namespace {

// Checks the token stream generator by drawing small paths and images into a memory stream and
// looking at the text that comes out. Generate runs a drawing function between the begin and end
// calls and returns the bytes; Keywords reduces them to their command words, so tests can compare
// order or counts without the numbers. Other tests call the geometry helpers directly, or save
// streams and their source pixels for a script to read back. Coordinates count 254000 to the inch,
// and where the tests look at them in the stream they appear in thousandths of an inch, a division
// by 254.
constexpr int32_t kInch = 254000;

/* Runs `draw` on a generator writing to a memory stream; the stream's bytes. */
std::string Generate(NmfGenOptions options, const std::function<void(NmfGenContext *)> &draw,
                     int *result = nullptr) {
    MetaStream stream{};
    // If no stream opens, the function returns a marker text and leaves *result as it was, so
    // callers should start it at 0.
    if (OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream) != 1) return "no stream";
    // The callback selection is global to the generator, so it is cleared here; otherwise a table
    // chosen by an earlier test could take the output.
    NmfGenSelectCallbacks(nullptr, 0);
    NmfGenContext *ctx = NmfGenCreate(stream.file, &options);
    std::string bytes = "no generator";
    if (ctx) {
        const int32_t box[4] = {0, 0, kInch, kInch};
        NmfGenBeginFile(ctx, box);
        draw(ctx);
        NmfGenEndFile(ctx);
        NmfGenFree(ctx);
        // This seek serves to get the current position, which right after writing is the length of
        // the stream.
        const int32_t end = stream.seek(stream.file, 1, 0);
        bytes.assign(static_cast<size_t>(end > 0 ? end : 0), '\0');
        // Back to the start, or the read below would begin at the end of the data.
        stream.seek(stream.file, 0, 0);
        if (end > 0) stream.read(stream.file, &bytes[0], end);
    }
    if (result) *result = ctx ? 1 : 0;
    CloseMetaStream(&stream);
    // Closing the stream leaves the memory block to the caller, so it is unlocked and freed here,
    // after the bytes were copied out.
    if (stream.memory) {
        GlobalUnlock(stream.memory);
        GlobalFree(stream.memory);
    }
    return bytes;
}

// Writes to the current directory in binary mode, so that line ends and pixel bytes stay
// unchanged. A failed ASSERT returns from this helper only; the calling test is marked as failed
// but runs on.
void Save(const char *name, const std::string &bytes) {
    FILE *f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

/* The keywords of a stream in order, numbers and strings left out. */
std::vector<std::string> Keywords(const std::string &bytes) {
    std::vector<std::string> out;
    // The index moves by whole words or strings where it can and otherwise by one character, which
    // is how numbers drop out: "@uF 0 0 0 128" yields just "@uF".
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '@' || bytes[i] == '{' || bytes[i] == '}') {
            size_t j = i;
            while (j < bytes.size() && bytes[j] != ' ' && bytes[j] != '\r' && bytes[j] != '\n') ++j;
            out.push_back(bytes.substr(i, j - i));
            i = j;
        } else if (bytes[i] == '"') {
            // Quoted strings are skipped so that an @ or a brace inside them is not taken for a
            // keyword. A backslash jumps over two characters, so an escaped quote does not end the
            // string.
            size_t j = i + 1;
            while (j < bytes.size() && bytes[j] != '"') j += bytes[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Puts one blank between words and none at the ends, so the result can be compared with a literal.
std::string Join(const std::vector<std::string> &words) {
    std::string s;
    for (const std::string &w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Words must match completely, so counting "@u" does not pick up "@uF" or "@uO".
int CountOf(const std::vector<std::string> &words, const char *word) {
    int n = 0;
    for (const std::string &w : words) n += w == word;
    return n;
}

// Components are percentages here, while the stream shows them on a scale to 255: 100 comes out as
// 255. The record is cleared first so that unused bytes are zero.
void SetCmyk(ClrColor *colour, int c, int m, int y, int k) {
    std::memset(colour, 0, sizeof(*colour));
    colour->model = CLR_CMYK_PERCENT;
    colour->paletteType = 5;
    colour->comp[0] = static_cast<uint8_t>(c);
    colour->comp[1] = static_cast<uint8_t>(m);
    colour->comp[2] = static_cast<uint8_t>(y);
    colour->comp[3] = static_cast<uint8_t>(k);
}

FillRecord Uniform(int c, int m, int y, int k) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof(fill));
    fill.type = FILL_UNIFORM;
    SetCmyk(&fill.uniform.color, c, m, y, k);
    return fill;
}

// A black pen with full stretch and an identity transform. The matrix lists its translations third
// and sixth, which is why the ones stand at the first and fifth place.
OutlineRecord Pen(uint16_t flags, int32_t width) {
    OutlineRecord pen;
    std::memset(&pen, 0, sizeof(pen));
    pen.flags = flags;
    pen.width = width;
    pen.stretch = 100;
    pen.transform = {1, 0, 0, 0, 1, 0};
    SetCmyk(&pen.color, 0, 0, 0, 100);
    return pen;
}

// A device that takes everything, so paths go out without being simplified. Tests switch off one
// ability to force the matching fallback.
NmfGenOptions Everything() {
    NmfGenOptions o{};
    o.acceptsPenShapes = o.accepts1Bit = o.accepts8Bit = o.accepts24Bit = 1;
    o.acceptsTwoColour = o.acceptsFountains = o.acceptsVectorFills = o.acceptsBezier = 1;
    o.acceptsMultiFigure = o.acceptsShapes = 1;
    o.maxPoints = 4000;
    o.flatness = 3;
    return o;
}

// The opposite of Everything: all accept flags stay 0 and simpleDevice is set, so paths have to be
// reduced before they are written.
NmfGenOptions Simple() {
    NmfGenOptions o{};
    o.simpleDevice = 1;
    o.maxPoints = 4000;
    o.flatness = 3;
    return o;
}

/* A closed square of five nodes. */
struct Square {
    POINT points[5];
    // 0x00 starts the figure, 0x40 draws a line, and the extra 0x08 on the last node closes it.
    // The fifth point repeats the first, so a square gives four lines and a close.
    uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    Square(int32_t x, int32_t y, int32_t size) {
        points[0] = {x, y};
        points[1] = {x + size, y};
        points[2] = {x + size, y + size};
        points[3] = {x, y + size};
        points[4] = {x, y};
    }
};

// A moveTo callback that refuses every call with a recognisable code, which the failure test
// expects to get back.
uint16_t WINAPI RefuseMove(int32_t, int32_t, void *) { return 0x6114; }

}  // namespace

// Pins the size and two offsets of the options record. Inserting or widening a field before them
// shifts what follows and fails here.
TEST(NmfGenerator, OptionsLayout) {
    EXPECT_EQ(sizeof(NmfGenOptions), 140u);
    EXPECT_EQ(offsetof(NmfGenOptions, maxPoints), 108u);
    EXPECT_EQ(offsetof(NmfGenOptions, hatchSpacing), 130u);
}

// Creating a generator for a simple device changes the caller's own options record: most abilities
// are cleared, even if they were set before. The test starts with everything on and checks which
// fields survive.
TEST(NmfGenerator, SimpleDeviceClearsCapabilities) {
    testsupport::MessageBoxRecorder boxes;
    NmfGenOptions o = Everything();
    o.simpleDevice = 1;
    o.outlineFirst = o.rawRows = 1;
    int made = 0;
    // This run only shows that a generator can be made with these options.
    Generate(o, [](NmfGenContext *) {}, &made);
    // The caller's record was copied by value into Generate; check through a direct call.
    MetaStream stream{};
    ASSERT_EQ(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream), 1);
    NmfGenSelectCallbacks(nullptr, 0);
    NmfGenContext *ctx = NmfGenCreate(stream.file, &o);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(o.fountainSteps, 0);
    EXPECT_EQ(o.acceptsBezier, 0);
    EXPECT_EQ(o.acceptsMultiFigure, 1) << "+40 is kept";
    EXPECT_EQ(o.acceptsShapes, 0);
    EXPECT_EQ(o.outlineFirst, 0);
    EXPECT_EQ(o.rawRows, 1) << "+100 lies outside the cleared fields";
    EXPECT_EQ(o.simpleDevice, 1);
    EXPECT_EQ(o.maxPoints, 4000);
    // The copy kept in the context must agree with the caller's changed record.
    EXPECT_EQ(ctx->options.acceptsBezier, 0);
    NmfGenFree(ctx);
    CloseMetaStream(&stream);
    if (stream.memory) {
        GlobalUnlock(stream.memory);
        GlobalFree(stream.memory);
    }
}

// Draws one filled square whose outline lies behind the fill. By default a single path carries
// both pen and fill. With outlineFirst the path goes out twice, first the outline with its fill
// off (@xF), then the fill with its outline off (@xO).
TEST(NmfGenerator, PathRecordOrder) {
    testsupport::MessageBoxRecorder boxes;
    const Square sq(0, 0, kInch);
    const FillRecord fill = Uniform(0, 100, 100, 0);
    const OutlineRecord behind = Pen(2 | OUTLINE_BEHIND_FILL, 2540);
    struct Case {
        const char *label;
        int outlineFirst;
        std::string expected;
    } cases[] = {
        {"one record", 0, "@NorvaMF { @FO @uO @lj @lc @wd @dt @ps @uF @m @L @L @L @L @cl @p }"},
        {"outline first", 1,
         "@NorvaMF { @FO @uO @lj @lc @wd @dt @ps @xF @m @L @L @L @L @cl @p "
         "@xO @uF @m @L @L @L @L @cl @p }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        NmfGenOptions o = Everything();
        o.outlineFirst = c.outlineFirst;
        const std::string out =
            Generate(o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &fill, &behind), 1); });
        EXPECT_EQ(Join(Keywords(out)), c.expected) << out;
    }
}

// The path is move, line, line, move. The last move leads nowhere and is dropped, which leaves one
// @m, two @L and one @p. The second call passes only the first node, and its success without
// output keeps the counts the same.
TEST(NmfGenerator, TrailingMovesAreDropped) {
    testsupport::MessageBoxRecorder boxes;
    const POINT points[4] = {{0, 0}, {25400, 0}, {25400, 25400}, {50800, 50800}};
    const uint8_t nodes[4] = {0x00, 0x40, 0x40, 0x00};
    const OutlineRecord pen = Pen(2, 254);
    const std::string out = Generate(Everything(), [&](NmfGenContext *ctx) {
        EXPECT_EQ(NmfGenEmitPath(ctx, 4, points, nodes, nullptr, &pen), 1);
        // A lone move draws nothing at all.
        EXPECT_EQ(NmfGenEmitPath(ctx, 1, points, nodes, nullptr, &pen), 1);
    });
    const std::vector<std::string> words = Keywords(out);
    EXPECT_EQ(CountOf(words, "@m"), 1) << out;
    EXPECT_EQ(CountOf(words, "@L"), 2) << out;
    EXPECT_EQ(CountOf(words, "@p"), 1) << out;
}

TEST(NmfGenerator, UnsupportedFillBecomesGrey) {
    testsupport::MessageBoxRecorder boxes;
    const Square sq(0, 0, kInch);
    FillRecord texture;
    std::memset(&texture, 0, sizeof(texture));
    // Only the type is set, because the fill is replaced before any texture data would matter.
    texture.type = FILL_TEXTURE;
    NmfGenOptions o = Everything();
    o.acceptsVectorFills = 0;
    const std::string out =
        Generate(o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &texture, nullptr), 1); });
    // A fill the device cannot take becomes half black, 128 of 255.
    EXPECT_NE(out.find("@uF 0 0 0 128\r\n"), std::string::npos) << out;
}

TEST(NmfGenerator, FailingOperationIsReported) {
    testsupport::MessageBoxRecorder boxes;
    // The table is static so that the selected pointer stays valid beyond this block. Only moveTo
    // is filled in; the other entries are null.
    static NmfCallbackTable table = {};
    table.count = 44;
    table.moveTo = RefuseMove;
    const Square sq(0, 0, kInch);
    const FillRecord fill = Uniform(0, 0, 0, 100);
    NmfGenOptions o = Everything();
    NmfGenSelectCallbacks(&table, 1);
    // No stream is given, since the selected callbacks receive the operations instead.
    NmfGenContext *ctx = NmfGenCreate(nullptr, &o);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(NmfGenBeginFile(ctx, nullptr), 1);
    // The error is still 0 after the file was begun, which shows that the code read below comes
    // from the refused move.
    EXPECT_EQ(NmfGenGetLastError(), 0);
    // The path call itself just answers -1; the callback's own code has to be fetched with
    // NmfGenGetLastError.
    EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &fill, nullptr), -1);
    EXPECT_EQ(NmfGenGetLastError(), 0x6114);
    NmfGenFree(ctx);
    // Takes the selection back, so that later tests do not reach the refusing callback.
    NmfGenSelectCallbacks(nullptr, 0);
}

// Splits a curve at its middle and checks the rounding. Each new point is a weighted sum of the
// original points, plus half the divisor, shifted down. The shared point has x = (0 + 300 + 900 +
// 401 + 4) >> 3 = 1605 >> 3 = 200 and y = 1197 >> 3 = 149. Working from halves that were already
// rounded could give other values.
TEST(NmfSimplify, BezierSplitHalves) {
    const POINT p[4] = {{0, 0}, {100, 200}, {300, 200}, {401, -7}};
    POINT l[4], r[4];
    NmfGenBezierSplit(p, l, r);
    const POINT expectedLeft[4] = {{0, 0}, {50, 100}, {125, 150}, {(0 + 300 + 900 + 401 + 4) >> 3, (0 + 600 + 600 - 7 + 4) >> 3}};
    // The right half begins at the very point where the left one ends, so no gap can open between
    // them. Its second point is (275, 148) and its third (351, 97).
    const POINT expectedRight[4] = {expectedLeft[3], {(100 + 600 + 401 + 2) >> 2, (200 + 400 - 7 + 2) >> 2},
                                    {(300 + 401 + 1) >> 1, (200 - 7 + 1) >> 1}, {401, -7}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l[i].x, expectedLeft[i].x);
        EXPECT_EQ(l[i].y, expectedLeft[i].y);
        EXPECT_EQ(r[i].x, expectedRight[i].x);
        EXPECT_EQ(r[i].y, expectedRight[i].y);
    }
}

TEST(NmfSimplify, FlatnessAgainstTheChord) {
    struct Case {
        const char *label;
        POINT p[4];
        // The tolerance is squared and counted in thousandths of an inch, so 9 allows a distance
        // of 3.
        double tolerance2;
        int flat;
    } cases[] = {
        {"controls on the chord", {{0, 0}, {254 * 10, 0}, {254 * 20, 0}, {254 * 30, 0}}, 9, 1},
        {"3 thou off", {{0, 0}, {2540, 762}, {5080, 0}, {7620, 0}}, 9, 1},
        {"4 thou off", {{0, 0}, {2540, 1016}, {5080, 0}, {7620, 0}}, 9, 0},
        {"beyond the end", {{0, 0}, {0, 0}, {7620 + 1016, 0}, {7620, 0}}, 9, 0},
        {"closed loop", {{0, 0}, {25400, 0}, {25400, 25400}, {0, 0}}, 9, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // At 254 units to the thousandth, 762 is 3 off and 9 passes, so the limit itself is still
        // flat; 1016 is 4 off and 16 does not. A control point past the end of the chord counts as
        // off it too. The closed loop has a chord of length zero and must not be taken as flat.
        EXPECT_EQ(NmfGenBezierFlat(c.p, c.tolerance2), c.flat);
    }
}

// The function returns x where an edge meets a given y. From (0, 0) to (3, 2) at y = 1 that is
// 1.5, rounded to 2; the mirrored case gives -2, so halves move away from zero on both sides. The
// last edge is vertical and returns its x unchanged.
TEST(NmfSimplify, HatchCrossingRoundsAwayFromZero) {
    const POINT a = {0, 0}, b = {3, 2}, c = {-3, 0}, d = {0, -2}, v = {7, -5}, w = {7, 9};
    EXPECT_EQ(NmfGenHatchCrossing(&a, &b, 1), 2);   // 1.5
    EXPECT_EQ(NmfGenHatchCrossing(&c, &d, -1), -2); // -1.5
    EXPECT_EQ(NmfGenHatchCrossing(&v, &w, 3), 7);
}

// With a spacing of 0 the call still succeeds. One path is written, and the hatch group is opened
// but stays empty.
TEST(NmfSimplify, HatchSpacingBelowOneUnitDrawsNoHatch) {
    testsupport::MessageBoxRecorder boxes;
    const Square sq(0, 0, kInch);
    const FillRecord fill = Uniform(0, 100, 100, 0);
    NmfGenOptions o = Simple();
    o.hatchMode = 3;
    o.hatchSpacing = 0;
    const std::string out =
        Generate(o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &fill, nullptr), 1); });
    const std::vector<std::string> words = Keywords(out);
    EXPECT_EQ(CountOf(words, "@p"), 1) << out;
    EXPECT_EQ(CountOf(words, "@u"), 1) << "only the empty hatch group: " << out;
}

TEST(NmfSimplify, ShapedPenWithoutStrokerGoesOutAsItIs) {
    testsupport::MessageBoxRecorder boxes;
    const Square sq(0, 0, kInch);
    const FillRecord fill = Uniform(0, 0, 100, 0);
    OutlineRecord pen = Pen(2, 25400);
    // A stretch other than 100 makes this a shaped pen, and acceptsPenShapes = 0 below says that
    // the device cannot draw one.
    pen.stretch = 50;
    NmfGenOptions o = Everything();
    o.acceptsPenShapes = 0;
    // The geometry library is not started here: the outline is kept rather than lost.
    const std::string out =
        Generate(o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &fill, &pen), 1); });
    EXPECT_NE(out.find("@ps 50 0\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("@uF 0 0 255 0\r\n"), std::string::npos) << out;
}

// With the geometry library running, the same kind of shaped pen is turned into filled polygons
// instead of being sent as an outline.
TEST(NmfSimplify, ShapedOutlineIsStrokedIntoPolygons) {
    testsupport::MessageBoxRecorder boxes;
    // The library has to be up before the path is drawn, and the object stays in scope until the
    // end of the test.
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    const Square sq(0, 0, kInch);
    const FillRecord fill = Uniform(0, 0, 100, 0);
    OutlineRecord pen = Pen(2, 25400);
    pen.stretch = 50;
    // Cyan differs from the yellow fill, so the two can be told apart in the stream by their @uF
    // lines.
    SetCmyk(&pen.color, 100, 0, 0, 0);
    NmfGenOptions o = Everything();
    o.acceptsPenShapes = 0;
    const std::string out =
        Generate(o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &fill, &pen), 1); });
    // One group: the fill without outline, then the pen's polygons in its colour.
    const std::vector<std::string> words = Keywords(out);
    // Words 0 and 1 are the file header and its opening brace, so the group must be the next one.
    // The size check avoids reading past a short result.
    EXPECT_EQ(words.size() > 3 ? words[2] : "", "@u") << out;
    EXPECT_EQ(CountOf(words, "@uO"), 0) << out;
    EXPECT_GE(CountOf(words, "@p"), 2) << out;
    const size_t fillAt = out.find("@uF 0 0 255 0\r\n"), penAt = out.find("@uF 255 0 0 0\r\n");
    EXPECT_NE(fillAt, std::string::npos) << out;
    EXPECT_NE(penAt, std::string::npos) << out;
    // Comparing the positions of the two colours gives the painting order: what is written later
    // lies on top.
    EXPECT_LT(fillAt, penAt) << "an outline over the fill comes after it";
}

// Paths already written hide the parts of later paths that lie under them, so the order here runs
// from front to back. In thousandths the first square covers 0 to 1000, the second 500 to 1500 by
// 250 to 1250, and the third 250 to 500 both ways.
TEST(NmfSimplify, ClippingHidesWhatWasEmitted) {
    testsupport::MessageBoxRecorder boxes;
    const Square first(0, 0, kInch), second(kInch / 2, kInch / 4, kInch), third(kInch / 4, kInch / 4, kInch / 4);
    const FillRecord fill = Uniform(0, 100, 0, 0);
    NmfGenOptions o = Simple();
    o.clipEmitted = 1;
    const std::string out = Generate(o, [&](NmfGenContext *ctx) {
        EXPECT_EQ(NmfGenEmitPath(ctx, 5, first.points, first.nodes, &fill, nullptr), 1);
        EXPECT_EQ(NmfGenEmitPath(ctx, 5, second.points, second.nodes, &fill, nullptr), 1);
        // A path that is hidden completely still returns 1; it just adds nothing to the count
        // below.
        EXPECT_EQ(NmfGenEmitPath(ctx, 5, third.points, third.nodes, &fill, nullptr), 1);
    });
    // The second square shows as an L around the first one's corner; the third lies
    // wholly under the first and writes nothing.
    const std::vector<std::string> words = Keywords(out);
    EXPECT_EQ(CountOf(words, "@p"), 2) << out;
    // Finds the first move after the end of the first path, so that the corners are searched in
    // the second path only.
    const size_t second_path = out.find("@m", out.find("@p"));
    ASSERT_NE(second_path, std::string::npos) << out;
    const std::string rest = out.substr(second_path);
    // These are the six corners of the L. The carriage return in each text makes sure that the
    // whole number matches.
    for (const char *corner : {" 1000 250\r", " 1500 250\r", " 1500 1250\r", " 500 1250\r", " 500 1000\r", " 1000 1000\r"})
        EXPECT_NE(rest.find(corner), std::string::npos) << corner << rest;
    // The second square's own corner lies inside the first square, so it must be gone.
    EXPECT_EQ(rest.find(" 500 250\r"), std::string::npos) << rest;
}

// Checks that rows are padded anew for the stream. A width of 20 needs 3 bytes, kept as 4 in
// either form, while a width of 33 needs 5 bytes, kept as 6 in memory and written as 8.
TEST(NmfGenerator, TwoColourPatternFillWritesItsRows) {
    testsupport::MessageBoxRecorder boxes;
    // Two-row one-bit DIBs as the fill data keeps them: header, two colours, rows padded to
    // 16 bits. The stream carries the same rows in their order, padded to 32 bits.
    const struct {
        int32_t width;
        std::vector<uint8_t> rows;
        const char *hex;
    } cases[] = {
        {16, {0xF0, 0x0F, 0xAA, 0x55}, " f00f0000 aa550000"},
        {20, {0x12, 0x34, 0x50, 0x00, 0xAB, 0xCD, 0xE0, 0x00}, " 12345000 abcde000"},
        {33, {0x81, 0x42, 0x24, 0x18, 0x80, 0x00, 0x01, 0x02, 0x03, 0x04, 0x80, 0x00},
         " 81422418 80000000 01020304 80000000"},
        {40, {0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x66, 0x77, 0x88, 0x99, 0xAA, 0x00},
         " 11223344 55000000 66778899 aa000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        MemHandle pattern = 0;
        uint8_t *dib = nullptr;
        // The 48 bytes are a 40-byte header and two 4-byte colours; the rows follow directly.
        ASSERT_TRUE(MemAllocLock(&pattern, &dib, static_cast<uint32_t>(48 + c.rows.size())));
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = c.width;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 1;
        std::memcpy(dib, &h, 40);
        std::memset(dib + 40, 0, 8);
        std::memcpy(dib + 48, c.rows.data(), c.rows.size());
        // The fill holds the handle and not the pointer, so the block is unlocked before the
        // generator uses it.
        MemUnlock(pattern);
        FillRecord fill;
        std::memset(&fill, 0, sizeof(fill));
        fill.type = FILL_MONOBITMAP1;
        fill.twoColor.pattern = pattern;
        fill.twoColor.tileWidth = 5080;
        fill.twoColor.tileHeight = 2540;
        fill.twoColor.firstX = 10;
        fill.twoColor.rowColOffset = 50;
        fill.twoColor.tileFlags = FILL_TILE_COLUMN_OFFSET;
        SetCmyk(&fill.twoColor.foreground, 0, 0, 0, 100);
        SetCmyk(&fill.twoColor.background, 0, 0, 0, 0);
        const Square sq(0, 0, kInch);
        const std::string out = Generate(
            Everything(), [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &fill, nullptr), 1); });
        // The number before each closing part matters: the first colour's black is 255 for 100
        // percent, the second colour is all zero, then come the width and the two rows.
        const std::string want = "@mbF 5080 2540 10 0 1 50 0 0 0 255 0 0 0 0 " + std::to_string(c.width) + " 2 <" +
                                 c.hex + " >\r\n";
        EXPECT_NE(out.find(want), std::string::npos) << want << out;
        // The generator does not take over the pattern; the test frees it once the stream has been
        // made.
        MemFree(pattern);
    }
}

// Angles are in millionths of a degree, so 30000000 is 30 degrees, and the tolerance of 100000 is
// a tenth of a degree. The matrix (1.732, -1; 1, 1.732) has rows of length 2, which gives the
// scale of 2 on both axes. A flip in y has to show as a negative scaleY with no rotation.
TEST(NmfGenerator, DecomposesTextMatrices) {
    struct Case {
        const char *label;
        AffineMatrix m;
        int32_t rotation, slant;
        double sx, sy;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0}, 0, 0, 1, 1},
        {"turned 30 degrees, twice the size", {1.7320508, -1, 500, 1, 1.7320508, -20}, 30000000, 0, 2, 2},
        {"slanted", {1, 1, 0, 0, 1, 0}, 0, 45000000, 1, 1},
        {"upside down in y", {1, 0, 0, 0, -1, 0}, 0, 0, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        NmfMatrixParts parts;
        NmfGenDecomposeMatrix(&c.m, &parts);
        // The translation is compared exactly, as it is only cut to whole units.
        EXPECT_EQ(parts.origin.x, static_cast<LONG>(c.m.tx));
        EXPECT_EQ(parts.origin.y, static_cast<LONG>(c.m.ty));
        EXPECT_NEAR(parts.rotation, c.rotation, 100000);
        EXPECT_NEAR(parts.slant, c.slant, 100000);
        EXPECT_NEAR(parts.scaleX, c.sx, 0.01);
        EXPECT_NEAR(parts.scaleY, c.sy, 0.01);
    }
}

// The sample streams that nmfgen_check.py reads back.
TEST(NmfGenerator, WritesSamplesForTheReader) {
    testsupport::MessageBoxRecorder boxes;
    const Square sq(0, 0, kInch);

    // A linear fountain for a device without fountains, its outline behind the fill.
    {
        FillRecord fountain;
        std::memset(&fountain, 0, sizeof(fountain));
        fountain.type = FILL_FOUNTAIN;
        fountain.fountain.kind = FOUNTAIN_LINEAR;
        fountain.fountain.steps = 8;
        fountain.fountain.stopCount = 2;
        SetCmyk(&fountain.fountain.stops[0].color, 0, 0, 0, 100);
        // The first stop keeps position 0 from the memset, so the fountain runs from black at 0 to
        // white at 100.
        fountain.fountain.stops[1].position = 100;
        SetCmyk(&fountain.fountain.stops[1].color, 0, 0, 0, 0);
        const OutlineRecord behind = Pen(2 | OUTLINE_BEHIND_FILL, 2540);
        NmfGenOptions o = Everything();
        o.acceptsFountains = 0;
        o.fountainSteps = 8;
        const std::string out = Generate(
            o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &fountain, &behind), 1); });
        // The fountain has to be broken into several filled paths, so at least three path ends
        // must appear.
        EXPECT_GE(CountOf(Keywords(out), "@p"), 3) << out;
        Save("gen_fountain.nmf", out);
    }

    // Hatching a red square at spacing 100: at angle 0 (mode 3) and at 45 degrees (mode 1).
    {
        const FillRecord red = Uniform(0, 100, 100, 0);
        const int16_t angles[2] = {0, 450};
        const char *names[2] = {"gen_hatch0.nmf", "gen_hatch45.nmf"};
        for (int i = 0; i < 2; ++i) {
            NmfGenOptions o = Simple();
            o.hatchMode = i == 0 ? 3 : 1;
            // The angle is in tenths of a degree: 450 is 45 degrees.
            o.hatchAngle1 = angles[i];
            o.hatchSpacing = 100;
            const std::string out = Generate(
                o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 5, sq.points, sq.nodes, &red, nullptr), 1); });
            Save(names[i], out);
        }
    }

    // A quarter circle of one inch flattened at tolerance 3.
    {
        const int32_t k = 140288;  // 0.5523 inch: the usual circle control length
        const POINT arc[4] = {{kInch, 0}, {kInch, k}, {k, kInch}, {0, kInch}};
        // 0xC0 marks the two control points and 0x80 the end point of the curve.
        const uint8_t nodes[4] = {0x00, 0xC0, 0xC0, 0x80};
        const OutlineRecord pen = Pen(2, 254);
        const std::string out =
            Generate(Simple(), [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 4, arc, nodes, nullptr, &pen), 1); });
        Save("gen_flatten.nmf", out);
    }

    // Two squares side by side in one filled path, for a device without multi-figure paths.
    {
        POINT points[10];
        uint8_t nodes[10];
        // The squares are apart in x but overlap in y: in thousandths the first covers 0 to 500
        // and the second 250 to 750. Heights from 250 to 500 therefore cross both figures, with a
        // gap between them.
        const Square a(0, 0, kInch / 2), b(kInch, kInch / 4, kInch / 2);
        for (int i = 0; i < 5; ++i) {
            points[i] = a.points[i];
            nodes[i] = a.nodes[i];
            points[5 + i] = b.points[i];
            nodes[5 + i] = b.nodes[i];
        }
        const FillRecord blue = Uniform(100, 100, 0, 0);
        NmfGenOptions o = Everything();
        o.acceptsMultiFigure = 0;
        const std::string out =
            Generate(o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 10, points, nodes, &blue, nullptr), 1); });
        Save("gen_strips.nmf", out);
    }

    // Bitmaps: an 8-bit image with runs and literals, packed; a 32-bit image sent as 24
    // bits, packed. The source rows go beside the streams.
    {
        const int w = 13, h = 4, stride = 16;
        // Rows are 13 pixels in a stride of 16. The 0xEE filler makes it visible if padding bytes
        // get into the output.
        std::vector<uint8_t> rows(stride * h, 0xEE);
        // Between them the rows offer a long run, short runs among single values, no repeats at
        // all, and one value for the full width.
        const uint8_t pattern[h][w] = {
            {1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 5, 5, 0},
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
            {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
            {9, 8, 9, 8, 9, 8, 255, 255, 255, 0, 0, 1, 2},
        };
        for (int r = 0; r < h; ++r) std::memcpy(&rows[r * stride], pattern[r], w);
        std::vector<RGBQUAD> palette(256);
        for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
        const NmfImageRows image = {8, w, h, stride, rows.data(), palette.data(), 256, 0};

        const int w32 = 6, h32 = 3;
        std::vector<uint8_t> rows32(w32 * 4 * h32);
        // The first 24 bytes are the whole first row, one repeated value that packs into a run;
        // the bytes after it keep changing.
        for (size_t i = 0; i < rows32.size(); ++i) rows32[i] = static_cast<uint8_t>(i < 24 ? 0x40 : i * 37);
        const NmfImageRows image32 = {32, w32, h32, w32 * 4, rows32.data(), nullptr, 0, 0};

        const int32_t rect[4] = {0, 0, kInch, kInch};
        NmfGenOptions o{};
        // With only 8 and 24 bits accepted, the first image can go out at its own depth and the
        // 32-bit one has to be converted.
        o.accepts8Bit = o.accepts24Bit = 1;
        o.packRows = 1;
        const std::string out = Generate(o, [&](NmfGenContext *ctx) {
            EXPECT_EQ(NmfGenImage(ctx, rect, &image, nullptr), 1);
            EXPECT_EQ(NmfGenImage(ctx, rect, &image32, nullptr), 1);
        });
        Save("gen_bitmap.nmf", out);
        // The file holds the 8-bit rows with their padding, then the palette as red, green, blue,
        // then the 32-bit rows.
        std::string source(reinterpret_cast<const char *>(rows.data()), rows.size());
        for (const RGBQUAD &q : palette) source += std::string{static_cast<char>(q.rgbRed), static_cast<char>(q.rgbGreen), static_cast<char>(q.rgbBlue)};
        source.append(reinterpret_cast<const char *>(rows32.data()), rows32.size());
        Save("gen_bitmap_source.bin", source);
    }
}

// Images at another depth: RGB rows for 8-bit and one-bit devices, CMYK rows for a
// 24-bit device, 4-bit indexed rows for an 8-bit device. fixtures/nmfgen_check.py
// computes the expected rows from the source files written beside the streams.
TEST(NmfGenerator, WritesConvertedImagesForTheReader) {
    testsupport::MessageBoxRecorder boxes;
    const int w = 9, h = 5;
    uint32_t state = 12345;
    // A small generator with a fixed start value, so every run makes the same pixels and the saved
    // files can be compared. The unsigned arithmetic wraps by definition.
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };

    // Blue, green, red rows at a stride of 28; the first row holds greys and primaries.
    const int stride24 = 28;
    std::vector<uint8_t> rgb(stride24 * h, 0xCC);
    const uint8_t fixed[w][3] = {{0, 0, 0},     {255, 255, 255}, {120, 120, 120}, {200, 200, 200}, {0, 0, 255},
                                 {0, 255, 0},   {255, 0, 0},     {10, 200, 90},   {240, 30, 130}};
    for (int x = 0; x < w; ++x) std::memcpy(&rgb[3 * x], fixed[x], 3);
    for (int r = 1; r < h; ++r)
        for (int i = 0; i < 3 * w; ++i) rgb[r * stride24 + i] = next();
    const NmfImageRows rgbImage = {24, w, h, stride24, rgb.data(), nullptr, 0, 0};

    std::vector<uint8_t> cmyk(4 * w * h);
    for (uint8_t &b : cmyk) b = next();
    // Black is the fourth byte of a pixel. Clearing it in the first four pixels covers conversion
    // with and without black.
    for (int x = 0; x < 4; ++x) cmyk[4 * x + 3] = 0;  // some pixels without black
    const NmfImageRows cmykImage = {32, w, h, 4 * w, cmyk.data(), nullptr, 0, 1};

    const int w4 = 10;
    // Ten pixels at 4 bits take 5 bytes, but a row occupies 8.
    std::vector<uint8_t> nibbles(8 * h);
    for (uint8_t &b : nibbles) b = next();
    std::vector<RGBQUAD> palette16(16);
    for (int i = 0; i < 16; ++i)
        palette16[i] = {static_cast<BYTE>(16 * i), static_cast<BYTE>(255 - 9 * i), static_cast<BYTE>(i * 37 % 256), 0};
    const NmfImageRows indexed4 = {4, w4, h, 8, nibbles.data(), palette16.data(), 16, 0};

    // The two y values are swapped compared with the rectangle of the previous test.
    const int32_t rect[4] = {0, kInch, kInch, 0};
    struct Case {
        const char *name;
        const NmfImageRows *image;
        int accepts;  // 1, 8 or 24
        int pack;
    } cases[] = {
        {"gen_image_rgb8.nmf", &rgbImage, 8, 0},
        {"gen_image_rgb1.nmf", &rgbImage, 1, 1},
        {"gen_image_cmyk24.nmf", &cmykImage, 24, 1},
        {"gen_image_idx8.nmf", &indexed4, 8, 0},
    };
    for (const Case &c : cases) {
        NmfGenOptions o{};
        // Exactly one depth is accepted per case, which leaves the generator no choice of output
        // format.
        o.accepts1Bit = c.accepts == 1;
        o.accepts8Bit = c.accepts == 8;
        o.accepts24Bit = c.accepts == 24;
        o.packRows = c.pack;
        const std::string out = Generate(o, [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenImage(ctx, rect, c.image, nullptr), 1); });
        const std::string keyword = c.accepts == 1 ? "@b1" : c.accepts == 8 ? "@b8" : "@b24";
        // One image must give exactly one bitmap command of the accepted depth.
        EXPECT_EQ(CountOf(Keywords(out), keyword.c_str()), 1) << c.name << "\n" << out;
        Save(c.name, out);
    }
    std::string source;
    // Unlike the previous test's source file, this one leaves out the padding: 27 bytes are kept
    // of each colour row and 5 of each 4-bit row.
    for (int r = 0; r < h; ++r) source.append(reinterpret_cast<const char *>(&rgb[r * stride24]), 3 * w);
    source.append(reinterpret_cast<const char *>(cmyk.data()), cmyk.size());
    for (int r = 0; r < h; ++r) source.append(reinterpret_cast<const char *>(&nibbles[r * 8]), w4 / 2);
    for (const RGBQUAD &q : palette16)
        source += std::string{static_cast<char>(q.rgbRed), static_cast<char>(q.rgbGreen), static_cast<char>(q.rgbBlue)};
    Save("gen_image_source.bin", source);
}

// On a simple device the second flattening before clipping leaves a flattened path as
// it is: the records are those without it, and no curve is left.
TEST(NmfSimplify, FlatteningBeforeClipKeepsTheFlattenedPath) {
    testsupport::MessageBoxRecorder boxes;
    const POINT points[4] = {{0, 0}, {0, kInch}, {kInch, kInch}, {kInch, 0}};
    const uint8_t nodes[4] = {0x00, 0xC0, 0xC0, 0x80};
    const OutlineRecord pen = Pen(2, 254);
    // The same drawing is used for both runs, so the option is the only difference between the
    // streams.
    const auto draw = [&](NmfGenContext *ctx) { EXPECT_EQ(NmfGenEmitPath(ctx, 4, points, nodes, nullptr, &pen), 1); };
    NmfGenOptions plain = Simple();
    NmfGenOptions twice = Simple();
    twice.flattenBeforeClip = 1;
    const std::string once = Generate(plain, draw), again = Generate(twice, draw);
    // Compares all bytes and not just keywords, so a point moved by the second pass would show as
    // well.
    EXPECT_EQ(once, again);
    EXPECT_EQ(CountOf(Keywords(again), "@c") + CountOf(Keywords(again), "@C"), 0) << again;
    // More than four lines shows that the curve was really divided, and not replaced by its chord
    // or its control points.
    EXPECT_GT(CountOf(Keywords(again), "@L") + CountOf(Keywords(again), "@l"), 4) << again;
}
