// The PostScript writer, document frame, resource lists, paths and fills, and the print job
// record and settings. The document test leaves psdoc.ps in the working folder, where
// psdoc_check.py reads its structure and renders it with Ghostscript.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/colourenv.h"
#include "drawing/drivers/display/display.h"
#include "graphics/gdi/gdi.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "base/base.h"
#include "print/job/job.h"
#include "testsupport/psjobtest.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/pslists.h"
#include "print/postscript/pspath.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "drawing/drivers/builtin.h"

namespace {
using namespace pstest;

// Created in the environment's setup and deleted in its teardown; tests read the data folder
// through it, so it may not be used from a static initialiser.
colourtest::ColourConfig *g_config = nullptr;
// Tells whether the drawing engine started. The teardown stops it only in that case, and the
// rendering test asserts it before drawing.
bool g_rendering = false;

// Runs once around all tests. The configuration comes first because the prolog and the ink
// catalogue are written into its data folder, and the drivers start after the files are there.
// Teardown goes the opposite way and deletes the configuration last.
struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        // The prolog from the source tree into the configured data folder.
        const char *source = std::getenv("NORVA_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        const std::string prolog = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROL.PS");
        ASSERT_FALSE(prolog.empty());
        colourtest::WriteFile(g_config->data() + "\\NVPSPROL.PS", prolog.data(), prolog.size());
        // The display driver draws the same document for comparison (empty ink catalogue).
        colourtest::WriteFile(g_config->data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
        g_rendering = GduInit() != 0;
        UdxStartDrivers();
        UdxRegisterDisplayDrivers();
    }
    void TearDown() override {
        UdxStopDrivers();
        if (g_rendering) GduTerm();
        delete g_config;
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// The settings file several tests write and delete. Since it is shared, a test that writes it also
// deletes it at the end, so that the next one starts from defaults. The zeroed buffer yields an
// empty string if no path is filled in.
std::string PrnIni() {
    char path[MAX_PATH] = {};
    CfgGetPrnIniPath(path, sizeof path);
    return path;
}

// A plain pen to start from. Flag value 2 makes it a drawn outline, while the tests use 1 for
// none; stretch 100 with the identity transform gives a round, undistorted nib. Zeroing first
// leaves dashes and angle unset.
OutlineRecord Pen(int32_t width, const ClrColor &colour) {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    o.flags = 2;
    o.width = width;
    o.stretch = 100;
    MtxIdentity(&o.transform);
    o.color = colour;
    return o;
}

// Points and nodes run in parallel and must have the same length. The bounds need at least one
// point and take in curve control points too, so for a curve the box can be larger than the drawn
// line. Top is the largest y, as y grows upwards.
struct Shape {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    WorldRect Bounds() const {
        WorldRect r = {points[0].x, points[0].y, points[0].x, points[0].y};
        for (const POINT &p : points) {
            r.left = std::min<int32_t>(r.left, p.x);
            r.right = std::max<int32_t>(r.right, p.x);
            r.bottom = std::min<int32_t>(r.bottom, p.y);
            r.top = std::max<int32_t>(r.top, p.y);
        }
        return r;
    }
};

// The parameters come as left, bottom, right, top, while the rectangle structure wants left, top,
// right, bottom; the reordering below matters. The vectors are sized first because the path maker
// writes five points and nodes into them.
Shape Rect(int32_t left, int32_t bottom, int32_t right, int32_t top) {
    Shape s;
    s.points.resize(5);
    s.nodes.resize(5);
    const WorldRect r = {left, top, right, bottom};
    PsMakeRectPath(s.points.data(), s.nodes.data(), &r);
    return s;
}

// The count includes the closing point, so the circle is divided into count - 1 steps and count
// must be at least 2. With radius 10 and count 5 around the origin the points are (10, 0), (0,
// 10), (-10, 0), (0, -10) and (10, 0) again. The points run counter-clockwise, which the clip path
// test relies on.
Shape Polygon(int32_t cx, int32_t cy, int32_t radius, int count) {
    Shape s;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / (count - 1);
        s.points.push_back({static_cast<LONG>(cx + radius * std::cos(a)), static_cast<LONG>(cy + radius * std::sin(a))});
        s.nodes.push_back(i == 0 ? 0x08 : (i == count - 1 ? 0x48 : 0x40));
    }
    return s;
}

// World units in one inch, that is 10000 to the millimetre; 254000 units become 72 PostScript
// points.
constexpr int32_t kInch = 254000;

}  // namespace

// ---- Writer ----------------------------------------------------------------------------

TEST(Writer, LongTextsGoOutWholeInChunks) {
    // Three lengths one apart and one much longer put the end of the text at different places
    // relative to a chunk's edge. The alphabet repeats every 26 letters, so a dropped, doubled or
    // swapped piece changes the text and not just its length.
    for (int length : {1020, 1021, 1022, 3000}) {
        Job j;
        std::string text;
        for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        EXPECT_EQ(PsPrintf(j.job, "%s", text.c_str()), 1);
        EXPECT_EQ(j.Text(), text) << length;
    }
}

// The failed flag is a latch: once a write cannot be made, later writes return 0 and add nothing,
// even when the stream works again. The stream is put back before the text is read, because the
// job needs it for that.
TEST(Writer, OneShortWriteStopsTheJob) {
    Job j;
    const std::string first = "first\r\n";
    EXPECT_EQ(PsPrintf(j.job, "%s", first.c_str()), 1);
    HMMIO kept = static_cast<HMMIO>(j.job->output);
    j.job->output = nullptr;  // the stream is gone: this write cannot be made
    EXPECT_EQ(PsPrintf(j.job, "lost\r\n"), 0);
    EXPECT_EQ(j.job->failed, 1);
    j.job->output = kept;  // writable again, but the job has failed
    EXPECT_EQ(PsPrintf(j.job, "later\r\n"), 0);
    EXPECT_EQ(j.Text(), first);
}

TEST(Writer, ConversionsAndSmallPaths) {
    // The vector is turned a quarter clockwise and scaled to length 256, with fractions cut off.
    // (3, 4) has length 5, so (4, -3) * 256 / 5 gives 204.8 and -153.6, stored as 204 and -153. A
    // zero vector has no direction and stays zero.
    struct { LONG x, y, px, py; } perpendicular[] = {{3, 4, 204, -153}, {0, 0, 0, 0}, {0, 10, 256, 0}, {-10, 0, 0, 256}};
    for (auto &c : perpendicular) {
        POINT v = {c.x, c.y};
        PsPerpendicular256(&v);
        EXPECT_EQ(v.x, c.px) << c.x << "," << c.y;
        EXPECT_EQ(v.y, c.py) << c.x << "," << c.y;
    }
    PrintJobRecord job = {};
    job.pageRect = {0, 254000, 508000, 0};
    // One inch is 72 points, and the page's own size in points divided by the second argument is
    // added. Here the page is 144 wide, giving 72 + 144; in the line below it is 72 high and
    // halved, giving -36 + 36 = 0.
    EXPECT_NEAR(PsToPointsX(254000, 1, &job), 72 + 144, 1e-9);
    EXPECT_NEAR(PsToPointsY(-127000, 2, &job), 0, 1e-9);
    POINT points[5];
    uint8_t nodes[5];
    const WorldRect r = {1, 4, 3, 2};
    PsMakeRectPath(points, nodes, &r);
    // The path starts at the lower left corner, goes up first and so runs clockwise, and ends on a
    // repeated start point whose node carries the closing bit.
    const POINT want[5] = {{1, 2}, {1, 4}, {3, 4}, {3, 2}, {1, 2}};
    const uint8_t wantNodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i].x, want[i].x);
        EXPECT_EQ(points[i].y, want[i].y);
        EXPECT_EQ(nodes[i], wantNodes[i]);
    }
    // The first list is a single closed figure; the second starts again after a closing node,
    // which is what counts as several.
    const uint8_t one[] = {0x08, 0x40, 0x48}, two[] = {0x08, 0x48, 0x08, 0x48};
    EXPECT_FALSE(PsHasSeveralFigures(one, 3));
    EXPECT_TRUE(PsHasSeveralFigures(two, 4));
}

// Coordinates are the shortest text that an interpreter's single-precision reals read as
// the five-decimal text: the same edges, without the digits that change nothing.
TEST(Writer, CoordinatesAsShortAsTheyReadTheSame) {
    // Near 600 neighbouring single-precision values lie about 0.00006 apart, so 600.00003 and
    // 599.99997 both read as 600 and the decimals can go. At 392.91335 the spacing is finer and
    // all five are needed. A value that rounds to nothing is written "0", without a minus sign.
    struct { double value; const char *text; } texts[] = {
        {144.0, "144"},         {72.05669291, "72.05669"}, {612.0000049, "612"},       {600.00003, "600"},
        {599.99997, "600"},     {392.91335, "392.91335"},  {-0.000001, "0"},           {0.000004, "0"},
        {12.5, "12.5"},         {1000.00002, "1000"},      {0.1234567, "0.12346"},     {-12.25, "-12.25"}};
    for (auto &t : texts) {
        char out[32], full[32];
        EXPECT_EQ(PsFormatCoordinate(out, t.value, 5), static_cast<int>(std::strlen(t.text))) << t.value;
        EXPECT_STREQ(out, t.text) << t.value;
        std::snprintf(full, sizeof full, "%.5f", t.value);
        EXPECT_EQ(std::strtof(out, nullptr), std::strtof(full, nullptr)) << t.value;
    }
    // A sweep: every shortened text reads as its full text does; the second half lies
    // on and next to the halves of the last decimal, where rounding the scaled value and
    // the text's own rounding could part.
    for (int i = 0; i < 20000; ++i) {
        // The first half spreads over about -100 to 840. The second lies between -100 and 100 at
        // an odd half of the fifth decimal, moved by -1e-11, 0 or 1e-11 in turn, so ties and their
        // two neighbours are all met. Multiplying by a prime scatters the values and keeps the run
        // repeatable.
        const double value = i < 10000 ? (i * 7919 % 200000) * 0.0047 - 100
                                       : ((i * 7919 % 20000000) - 10000000 + 0.5) * 1e-5 + (i % 3 - 1) * 1e-11;
        char out[32], full[32];
        PsFormatCoordinate(out, value, 5);
        std::snprintf(full, sizeof full, "%.5f", value);
        ASSERT_EQ(std::strtof(out, nullptr), std::strtof(full, nullptr)) << full << " as " << out;
        // The short form may never be longer than the plain five-decimal text it replaces.
        ASSERT_LE(std::strlen(out), std::strlen(full)) << full;
    }
    // Written points: the page's offset applied, then the short form.
    Job j;
    // The page is 144 by 72 points and the last argument is 1, so x = -254000 becomes -72 + 144 =
    // 72 and y = 100 becomes 0.02835 + 72.
    j.job->pageRect = {0, 254000, 508000, 0};
    PsWritePoint(j.job, POINT{-254000, 100}, 1);
    PsWritePoint(j.job, POINT{0, 0}, 1);
    EXPECT_EQ(j.Text(), "72 72.02835 144 72 ");
}

// ---- Paths -------------------------------------------------------------------------------

TEST(Paths, PaintOperators) {
    // The texture record is zeroed and given just its type, since the choice of operator looks at
    // the kind of fill and not at the picture.
    const FillRecord fill = Uniform(Cmyk(0, 0, 0, 100)), texture = [] {
        FillRecord f;
        std::memset(&f, 0, sizeof f);
        f.type = FILL_TEXTURE;
        return f;
    }();
    // Three pens from one: a normal one, one whose flags mark it as absent, and one drawn behind
    // the fill.
    OutlineRecord pen = Pen(100, Cmyk(0, 0, 0, 100)), none = pen, behind = pen;
    none.flags = 1;
    behind.flags |= OUTLINE_BEHIND_FILL;
    // An open path is not filled, so fill and pen with closed 0 give the plain stroke. A texture
    // counts as no fill here, because its picture is painted by other means. The last two columns
    // are the operators for paths and for text.
    struct { const FillRecord *fill; const OutlineRecord *outline; int closed; const char *plain, *text; } cases[] = {
        {nullptr, nullptr, 1, "N", "o"},      {nullptr, &pen, 1, "S", "r"},   {&fill, nullptr, 1, "F", "e"},
        {&fill, &pen, 1, "B", "a"},           {&fill, &behind, 1, "@B", "@a"}, {&fill, &pen, 0, "S", "r"},
        {&texture, &none, 1, "N", "o"},       {&fill, &none, 1, "F", "e"},
    };
    for (auto &c : cases) {
        EXPECT_STREQ(PsPaintOperator(c.fill, c.outline, c.closed, 0), c.plain);
        EXPECT_STREQ(PsPaintOperator(c.fill, c.outline, c.closed, 1), c.text);
    }
}

TEST(Paths, PointsFiguresAndLetters) {
    Job j;
    // An empty page rectangle; the expected coordinates are the input numbers themselves, in world
    // units and not in points.
    j.job->pageRect = {0, 0, 0, 0};
    // A lone start, a cusp line, a smooth line, a cusp curve, a smooth curve, closed.
    const POINT p[] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
    const uint8_t n[] = {0x00, 0x00, 0x40, 0x70, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0xB0, 0x48};
    // The start at (0, 0) is followed directly by another start and is dropped, so the text begins
    // at (10, 0). Smooth nodes give the lower-case operators l and c, cusp nodes the capitals L
    // and C, and a curve collects two control points before its end. The last node both draws its
    // line and closes the figure.
    EXPECT_EQ(PsWritePathPoints(j.job, 11, p, n, 1, 0, nullptr, nullptr), 1);
    EXPECT_EQ(j.Text(), "10 0 m\r\n20 0 L\r\n30 0 l\r\n1 1 2 2 3 3 C\r\n4 4 5 5 6 6 c\r\n7 7 L\r\n@c\r\n");

    // While a pattern is collected, a new procedure every 100 points.
    Job k;
    // A depth above zero tells the path writer that it is inside a procedure. With 250 points the
    // procedure is broken after 100 and after 200, hence two breaks.
    PsPatternDepth(k.job->engineState) = 1;
    const Shape s = Polygon(0, 0, 1000, 250);
    PsWritePathPoints(k.job, 250, s.points.data(), s.nodes.data(), 1, 0, nullptr, nullptr);
    EXPECT_EQ(Count(k.Text(), "}\r\n{"), 2u);
}

TEST(Paths, OutlineMatrixAndColour) {
    Job j;
    // A pen of width 0 is written one world unit wide, 72 / 254000 = 0.00028 points, in both
    // directions.
    OutlineRecord pen = Pen(0, Cmyk(0, 0, 0, 100));
    PsWriteOutline(j.job, &pen);
    pen.width = 1000;
    // The second pen is 1000 units wide, or 0.28346 points; a stretch of 50 halves one of its two
    // axes to 0.14173. The dash lengths go out as they are stored.
    pen.stretch = 50;
    pen.flags |= OUTLINE_DASHED;
    pen.dashCount = 2;
    pen.dashes[0] = 3;
    pen.dashes[1] = 1;
    PsWriteOutline(j.job, &pen);
    AffineMatrix m;
    MtxIdentity(&m);
    // The first coefficient is zero on purpose: it is expected as 0.00000001, while the zero
    // offsets at the end of the matrix stay plain zeros.
    MtxSetLinear(&m, 0, 0.5, 0.25, 2);
    PsWriteMatrix(j.job, &m, 0);
    const std::string text = j.Text();
    EXPECT_NE(text.find("0 J 0 j [] 0 d 0 R 0 @G\r\n0.00 0.00 0.00 1.00 K\r\n0 0.00028 0.00028 0.00000 @w\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[3 1 ] 0 d"), std::string::npos) << text;
    EXPECT_NE(text.find("0 0.14173 0.28346 0.00000 @w"), std::string::npos) << text;
    EXPECT_NE(text.find("[0.00000001 0.50000000 0.25000000 2.00000000 0.00000000 0.00000000] "), std::string::npos)
        << text;
}

TEST(Paths, SpotColoursAndTexturesOnPlates) {
    // A spot colour keeps the ink number in short 0 and the tint in percent in short 2, so 40
    // comes out as 0.40.
    ClrColor spot = {};
    spot.model = CLR_SPOT;
    spot.paletteType = 5;
    ClrSetShort(&spot, 0, 3);
    ClrSetShort(&spot, 2, 40);
    // Without the option the ink is written by name, in parentheses, with its tint; with bit 11
    // set the same colour goes out as process colour and no name may appear.
    struct { uint32_t printOptions; const char *tail; } cases[] = {{0, ") 0.40 x\r\n"}, {1u << 11, " k\r\n"}};
    for (auto &c : cases) {
        Job j;
        j.job->printOptions = c.printOptions;
        PsWriteColour(j.job, &spot, 1, 1);
        const std::string text = j.Text();
        // Checks that the text ends with the expected tail: what remains from its last occurrence
        // is exactly as long as the tail.
        EXPECT_EQ(text.size() - text.rfind(c.tail), std::strlen(c.tail)) << text;
        EXPECT_EQ(text.find('(') != std::string::npos, c.printOptions == 0) << text;
    }
    // A textured path on a spot plate is painted white; the fill-render hook is not called.
    static int hookCalls;
    // The counter is static because the hook is a plain function pointer, and a lambda turned into
    // one cannot capture a local variable. It is reset here so that a repeated run of the test
    // starts from zero again.
    hookCalls = 0;
    FillRecord texture;
    std::memset(&texture, 0, sizeof texture);
    texture.type = FILL_TEXTURE;
    const Shape square = Rect(0, 0, 1000, 1000);
    // The spot plate comes first and must leave the counter at 0; the process plate then raises it
    // to 1. Turning the order round would break the expectation at the end of the loop.
    for (bool spotPlate : {true, false}) {
        Job j;
        j.job->fillRenderHook.proc = [](void *, uint32_t, int32_t) {
            ++hookCalls;
            return 1;
        };
        j.job->flags |= PRINT_FLAG_SEPARATIONS;
        j.job->engineState->plateColour = spotPlate ? spot : Cmyk(100, 0, 0, 0);
        const WorldRect b = square.Bounds();
        PsDrawPath(j.job, 5, square.points.data(), square.nodes.data(), &texture, nullptr, &b);
        const std::string text = j.Text();
        EXPECT_EQ(text.find("0.0 0.0 0.0 0.0 k F ") != std::string::npos, spotPlate);
        // Clipped on a fresh path, the tile's attributes in a dictionary of their own (the
        // object's outline keeps its own), the picture mapped onto the object's box.
        EXPECT_NE(text.find("@gs eoclip newpath 200 dict begin\r\n"), std::string::npos);
        EXPECT_NE(text.find("end @gr\r\n"), std::string::npos);
        EXPECT_EQ(text.find("$llx $lly translate") != std::string::npos, !spotPlate);
        EXPECT_EQ(hookCalls, spotPlate ? 0 : 1);
    }
}

TEST(Paths, WorkCopiesReadOnlyWhatTheRecordUses) {
    // A uniform fill allocated at its own 32 bytes, right before a page that cannot be read.
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    // Two neighbouring pages, the second made unreadable. The record is placed so that its last
    // byte is the last of the first page, and reading one byte more stops the test with an access
    // fault.
    uint8_t *pages = static_cast<uint8_t *>(
        ::VirtualAlloc(nullptr, 2 * info.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old;
    ASSERT_TRUE(::VirtualProtect(pages + info.dwPageSize, info.dwPageSize, PAGE_NOACCESS, &old));
    FillRecord *small = reinterpret_cast<FillRecord *>(pages + info.dwPageSize - FILL_SIZE_UNIFORM);
    std::memset(small, 0, FILL_SIZE_UNIFORM);
    small->type = FILL_UNIFORM;
    small->uniform.color = Cmyk(1, 2, 3, 4);
    FillRecord copy;
    InitFillRecord(&copy, small);
    EXPECT_EQ(copy.type, FILL_UNIFORM);
    EXPECT_EQ(copy.uniform.color.comp[3], 4);
    // The byte just after the copied part is zero although the copy was not initialised, so the
    // routine clears what it does not take from the source.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&copy)[FILL_SIZE_UNIFORM], 0);
    ::VirtualFree(pages, 0, MEM_RELEASE);
    // No outline is a valid input and becomes a record with flag 1, the value for an absent pen.
    OutlineRecord none;
    InitOutlineRecord(&none, nullptr);
    EXPECT_EQ(none.flags, 1);
}

// The head's three numbers are the stops written, the steps and the blend kind. With blend 1 only
// the two end colours count, so three stops give 2; blend 3 keeps the middle one. In the last case
// two stops share place 0 and one is left out, so the number falls back to 2.
TEST(Paths, FountainStops) {
    const ClrColor a = Cmyk(100, 0, 0, 0), b = Cmyk(0, 100, 0, 0), c = Cmyk(0, 0, 100, 0);
    struct Case {
        int blend;
        std::vector<std::pair<ClrColor, int>> stops;
        const char *head;
    } cases[] = {
        {1, {{a, 0}, {b, 50}, {c, 100}}, "] 2 64 1 "},
        {3, {{a, 0}, {b, 50}, {c, 100}}, "] 3 64 3 "},
        {3, {{a, 0}, {b, 0}, {c, 100}}, "] 2 64 3 "},  // a stop at its predecessor's place is skipped
    };
    for (const Case &k : cases) {
        Job j;
        const FillRecord f = Fountain(FOUNTAIN_LINEAR, k.stops, k.blend);
        PsWriteFountain(j.job, 64, &f.fountain);
        const std::string text = j.Text();
        EXPECT_NE(text.find(k.head), std::string::npos) << text;
        // The last stop takes what the others left: the counts add up to the steps.
        int total = 0;
        size_t from = text.find('\n');
        // Walks the lines after the first until the one that starts with the closing bracket. The
        // last number of a row is the number of steps up to that stop.
        while (from != std::string::npos && from + 1 < text.size() && text[from + 1] != ']') {
            const size_t end = text.find('\r', from + 1);
            const std::string row = text.substr(from + 1, end - from - 1);
            total += std::atoi(row.substr(row.rfind(' ') + 1).c_str());
            from = text.find('\n', from + 1);
        }
        EXPECT_EQ(total, 64) << text;
    }
}

TEST(Paths, LongPathsSplitAtTheLimitAndClipsGrow) {
    // Exactly at the limit and one point over it. The first must be painted in one go, the second
    // in at least two pieces, while the path setup is written once in both cases.
    for (int count : {1500, 1501}) {
        Job j;
        EXPECT_EQ(j.job->maxPathPoints, 1500);
        const Shape s = Polygon(0, 0, 100000, count);
        const FillRecord fill = Uniform(Cmyk(0, 0, 0, 100));
        const WorldRect bounds = s.Bounds();
        EXPECT_EQ(PsDrawPath(j.job, count, s.points.data(), s.nodes.data(), &fill, nullptr, &bounds), 1);
        const std::string text = j.Text();
        EXPECT_EQ(Count(text, "@rax"), 1u);
        if (count == 1500)
            EXPECT_EQ(Count(text, "\r\nF\r\n"), 1u);
        else
            EXPECT_GT(Count(text, "\r\nF\r\n"), 1u);
    }
    // A path whose first node asks to be painted by figures is never split.
    Job j;
    Shape s = Polygon(0, 0, 100000, 1501);
    // This bit in the first node switches splitting off, so the same 1501 points are painted by a
    // single operator.
    s.nodes[0] |= 0x02;
    const FillRecord fill = Uniform(Cmyk(0, 0, 0, 100));
    const WorldRect bounds = s.Bounds();
    PsDrawPath(j.job, 1501, s.points.data(), s.nodes.data(), &fill, nullptr, &bounds);
    EXPECT_EQ(Count(j.Text(), "\r\nF\r\n"), 1u);

    // Clip paths longer than one 4096-point block are written whole.
    Job clip;
    Shape big = Polygon(0, 0, 100000, 5000);  // counter-clockwise: turned clockwise
    EXPECT_EQ(PsWriteClipPath(clip.job, 5000, big.points.data(), big.nodes.data(), nullptr, nullptr, 1), 1);
    const std::string text = clip.Text();
    // 5000 points make one move and 4999 lines, so no point is lost or doubled where one block
    // ends and the next begins.
    EXPECT_EQ(Count(text, "L\r\n"), 4999u);
    // The first line after the move goes clockwise (y falls from the start point at angle 0).
    const size_t move = text.find(" m\r\n");
    ASSERT_NE(move, std::string::npos);
    int x1, y1, x2, y2;
    // The polygon starts at its rightmost point. Taken counter-clockwise the second point would
    // lie higher; after the turn it lies lower. Line ends count as white space for the scan.
    ASSERT_EQ(std::sscanf(text.c_str(), "%d %d m\r\n%d %d L", &x1, &y1, &x2, &y2), 4);
    EXPECT_LT(y2, y1);
}

TEST(Paths, DrawPathReturnsOneAfterAFailure) {
    // A job that has already failed makes drawing do nothing and still report 1, so a caller
    // cannot learn of the failure from this result and has to look at the flag.
    Job j;
    j.job->failed = 1;
    const Shape s = Rect(0, 0, 10, 10);
    const WorldRect b = s.Bounds();
    EXPECT_EQ(PsDrawPath(j.job, 5, s.points.data(), s.nodes.data(), nullptr, nullptr, &b), 1);
    EXPECT_EQ(j.Text(), "");
}

// ---- Lists -------------------------------------------------------------------------------

TEST(Lists, ColoursFontsAndNames) {
    MemHandle colours = PsResListNewColours();
    ASSERT_NE(colours, 0u);
    // Turns to 1 once all four process inks have been used. Cyan, yellow and black leave it at 0,
    // and magenta completes the set.
    int all = 0;
    const ClrColor cyan50 = Cmyk(50, 0, 0, 0), yellow = Cmyk(0, 0, 100, 0), black = Cmyk(0, 0, 0, 100),
                   magenta = Cmyk(0, 100, 0, 0);
    EXPECT_EQ(PsResListAddColour(colours, &cyan50, nullptr, &all), 1);
    EXPECT_EQ(PsResListAddColour(colours, &yellow, nullptr, &all), 1);
    // Locks the list for one read and lets go again, so no pointer into it is held across an
    // addition that may enlarge the block.
    auto flags = [&](int i) {
        PsColourList *l = static_cast<PsColourList *>(MemLock(colours, 0));
        const uint32_t f = l->entries[i].flags;
        MemUnlock(colours);
        return f;
    };
    // The four process inks own the first four entries from the start, in the order cyan, magenta,
    // yellow, black. After cyan and yellow have been added, entry 1 is still unmarked.
    EXPECT_EQ(flags(0), PS_COLOUR_PRINTED | PS_COLOUR_USED);
    EXPECT_EQ(flags(1), 0u);
    EXPECT_EQ(flags(2), PS_COLOUR_PRINTED | PS_COLOUR_USED);
    PsResListAddColour(colours, &black, nullptr, &all);
    EXPECT_EQ(all, 0);
    PsResListAddColour(colours, &magenta, nullptr, &all);
    EXPECT_EQ(all, 1);
    // Spot inks: once each; the 7th spot ink (11th entry) makes room for 20.
    for (int ink = 1; ink <= 7; ++ink) {
        ClrColor spot = {};
        spot.model = CLR_SPOT;
        spot.paletteType = 5;
        ClrSetShort(&spot, 0, ink);
        ClrSetShort(&spot, 2, 40);
        EXPECT_EQ(PsResListAddColour(colours, &spot, nullptr, nullptr), 1) << ink;
        EXPECT_EQ(PsResListAddColour(colours, &spot, nullptr, nullptr), 0) << ink;
    }
    PsColourList *l = static_cast<PsColourList *>(MemLock(colours, 0));
    // Four process inks and seven spot inks; adding an ink again returned 0 and made no entry.
    EXPECT_EQ(l->count, 11);
    EXPECT_EQ(l->count + l->free, 20);
    // The list describes the ink and not its use: the colour was added with a tint of 40 and is
    // stored at full strength.
    EXPECT_EQ(ClrGetShort(&l->entries[4].colour, 2), 100);
    l->entries[4].frequency = 85.4;
    l->entries[5].frequency = 133.5;
    MemUnlock(colours);
    PrintJobRecord job = {};
    PsJobState state = {};
    state.colourList = colours;
    job.engineState = &state;
    // The highest frequency in the list, rounded to a whole number: 133.5 becomes 134. The job is
    // a bare record on the stack, as only its colour list is consulted.
    EXPECT_EQ(PsGetMaxScreenFrequency(&job), 134);
    MemFree(colours);

    MemHandle fonts = PsResListNewFonts();
    // The key is face, size and style. The two fonts differ in size alone and must stay separate
    // entries.
    const PsFontKey twelve = {3, 12, 0x40}, ten = {3, 10, 0x40};
    EXPECT_EQ(PsResListAddFont(fonts, &twelve, 'A', 1, 0, nullptr), 1);
    EXPECT_EQ(PsResListAddFont(fonts, &ten, 'A', 0, 0, nullptr), 1);
    // Adding a character that is already there succeeds too and leaves the code count at 1, as
    // checked below.
    EXPECT_EQ(PsResListAddFont(fonts, &ten, 'A', 0, 0, nullptr), 1);
    // 252 codes fit; the next marks the font full (drawn as outlines), none is lost silently.
    for (int code = 0x100; code < 0x100 + 260; ++code) PsResListAddFont(fonts, &twelve, static_cast<uint16_t>(code), 0, 0, nullptr);
    // Thirty more faces bring the list to 32 entries, which makes it grow while it is being
    // filled.
    for (int extra = 0; extra < 30; ++extra) {
        const PsFontKey other = {4 + extra, 9, 0x40};
        PsResListAddFont(fonts, &other, ' ', 0, 0, nullptr);
    }
    PsFontList *f = static_cast<PsFontList *>(MemLock(fonts, 0));
    EXPECT_EQ(f->count, 32);
    EXPECT_GE(f->capacity, 32);
    int32_t at10 = -1, at12 = -1;
    ASSERT_TRUE(PsResListFindFont(f, &ten, &at10));
    ASSERT_TRUE(PsResListFindFont(f, &twelve, &at12));
    // The list is kept sorted by size, so size 10 comes before size 12 although it was added
    // later. An index is therefore not stable across additions; entries have to be found again by
    // key.
    EXPECT_LT(at10, at12);
    EXPECT_EQ(f->entries[at10].codeCount, 1);
    EXPECT_EQ(f->entries[at10].flags & PS_FONT_FULL, 0u);
    EXPECT_EQ(f->entries[at12].codeCount, PS_FONT_MAX_CODES);
    EXPECT_TRUE(f->entries[at12].flags & PS_FONT_FULL);
    // The 1 given with the first character is still there after 260 later additions that passed 0.
    EXPECT_EQ(f->entries[at12].plainText, 1);
    for (int32_t i = 0; i + 1 < f->count; ++i) EXPECT_LE(f->entries[i].size, f->entries[i + 1].size);
    MemUnlock(fonts);
    MemFree(fonts);

    MemHandle names = PsResListNewNames();
    // Twelve names also make this list grow. A name already present returns 0, and names are
    // compared with regard to case.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(PsResListAddName(names, ("file" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(PsResListAddName(names, "file3"), 0);
    EXPECT_EQ(PsResListHasName(names, "file11"), 1);
    EXPECT_EQ(PsResListHasName(names, "FILE11"), 0);
    PsResListFreeNames(names);
}

// ---- Document frame ------------------------------------------------------------------------

TEST(Document, SmallHelpersOfTheFrame) {
    // The backslash after a drive is kept, since "C:" alone would not mean the root folder. A name
    // without a folder comes back as both parts.
    struct { const char *path, *directory, *file; } splits[] = {
        {"C:\\dir\\out.ps", "C:\\dir", "out.ps"}, {"C:\\out.ps", "C:\\", "out.ps"}, {"out.ps", "out.ps", "out.ps"}};
    for (auto &s : splits) {
        char *file = nullptr;
        EXPECT_STREQ(PsSplitPath(s.path, &file), s.directory);
        EXPECT_STREQ(file, s.file);
    }
    // A path far longer than the result can hold has to be cut to fit, with its end mark, instead
    // of running over.
    const std::string longPath = "C:\\" + std::string(600, 'x') + "\\f";
    char *file = nullptr;
    EXPECT_LT(std::strlen(PsSplitPath(longPath.c_str(), &file)), static_cast<size_t>(MAX_PATH));
    // Blanks and tabs in front are skipped, a leading zero does not mean octal, and reading stops
    // at the first character that is no digit. A sign is not a digit, so "-5" gives 0.
    EXPECT_EQ(PsParseInt("  \t042abc"), 42);
    EXPECT_EQ(PsParseInt("-5"), 0);

    Job j;
    // An angle of 0 would make the limit infinite and is replaced by 45 degrees: 1 / sin(22.5
    // degrees) = 2.6131.
    j.job->mitreAngle = 0;
    PsWriteGraphicsDefaults(j.job);
    EXPECT_NE(j.Text().find("2.6131 setmiterlimit\r\n"), std::string::npos);

    Job h;
    PrintPageEntry page = {};
    // One inch square is 72 points, and the box in the header is a point larger on all four sides,
    // hence -1 and 73.
    page.pageExtent = {0, 254000, 254000, 0};
    h.job->engineState->currentPage = &page;
    h.job->pageRect = {-254000, 0, 0, -254000};
    PsWriteHeaderComments(h.job);
    EXPECT_NE(h.Text().find("%%BoundingBox: -1 -1 73 73 \r\n"), std::string::npos);
}

/* A prolog that is missing or empty defines nothing, and one cut short (or without its end
   line) leaves procedures undefined: the job fails and says why; the whole one, or one
   with blank lines after its end line, is copied. The check before a job agrees. */
TEST(Document, MissingPrologFailsTheJob) {
    const std::string prolog = g_config->data() + "\\NVPSPROL.PS", away = prolog + ".away";
    // The good prolog is read once and the damaged versions are cut from it, so the cases follow
    // the real file when it changes.
    const std::string whole = colourtest::ReadFile(prolog);
    const size_t endLine = whole.rfind("%NorvaPrologEnd");
    ASSERT_NE(endLine, std::string::npos);
    const struct {
        const char *name;
        bool present;
        std::string text;
        bool fails;
    } cases[] = {
        {"missing", false, "", true},
        {"empty", true, "", true},
        {"first 1000 bytes", true, whole.substr(0, 1000), true},
        {"without its end line", true, whole.substr(0, endLine), true},
        {"end line not at a line start", true, whole.substr(0, endLine - 1) + " %NorvaPrologEnd\n", true},
        {"whole", true, whole, false},
        {"blank lines and Ctrl-Z after the end line", true, whole + "\r\n \r\n\x1a", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The real file is moved aside for one case and moved back at the end of the loop body.
        // Later tests write documents with it, so leaving the loop early without the second move
        // would break them.
        ASSERT_TRUE(::MoveFileA(prolog.c_str(), away.c_str()));
        if (c.present) colourtest::WriteFile(prolog, c.text.data(), c.text.size());
        EXPECT_EQ(PsPrologIsWhole(), c.fails ? 0 : 1);
        Job j;
        PsWriteProlog(j.job);
        // The flag and the reason are checked apart: a job can fail for other causes, and the
        // reason is what lets a caller name this one.
        EXPECT_EQ(j.job->failed, c.fails ? 1 : 0);
        EXPECT_EQ(j.job->failReason, c.fails ? PRINT_FAIL_PROLOG : PRINT_FAIL_NONE);
        ::DeleteFileA(prolog.c_str());
        ::MoveFileA(away.c_str(), prolog.c_str());
    }
}

TEST(Document, PrologBlocksAndShortWrites) {
    // The original text is kept because this test overwrites the file itself; the last line writes
    // it back for the tests that follow.
    const std::string prolog = g_config->data() + "\\NVPSPROL.PS", kept = colourtest::ReadFile(prolog);
    // A Ctrl-Z inside the first, full 498-byte block stays; one in the short last block
    // becomes a blank.
    std::string text(498 + 50, 'p');
    // Position 100 lies in the first block, which is full; position 508 is the eleventh byte of
    // the second, which holds just 50. Only the latter is expected as a blank.
    text[100] = 26;
    text[498 + 10] = 26;
    colourtest::WriteFile(prolog, text.data(), text.size());
    Job j;
    PsWriteProlog(j.job);
    const std::string out = j.Text();
    std::string expected = text;
    expected[498 + 10] = ' ';
    // A search and not a full comparison, because what else the writer puts around the copied text
    // is of no interest here.
    EXPECT_NE(out.find(expected), std::string::npos);
    // A write that falls short in the copy latches the failed flag like any other write.
    Job k;
    k.job->output = nullptr;
    PsWriteProlog(k.job);
    EXPECT_EQ(k.job->failed, 1);
    colourtest::WriteFile(prolog, kept.data(), kept.size());
}

TEST(Document, PlateScreensFromTheSettings) {
    const std::string ini = PrnIni();
    // The table gives a frequency for a printer resolution. The job below has 300, so 53 is
    // expected and the entry for 600 must not be taken.
    const std::string settings = "[PSScreenFreqDefaults]\r\n300=53\r\n600=85\r\n";
    colourtest::WriteFile(ini, settings.data(), settings.size());
    PrintJobRecord job = {};
    PsJobState state = {};
    job.engineState = &state;
    job.resolutionX = 300;
    state.colourList = PsResListNewColours();
    // Two spot inks behind the four process inks, giving the six entries that are checked.
    for (int ink = 1; ink <= 2; ++ink) {
        ClrColor spot = {};
        spot.model = CLR_SPOT;
        ClrSetShort(&spot, 0, ink);
        PsResListAddColour(state.colourList, &spot, nullptr, nullptr);
    }
    PrintSetPlateScreens(&job);
    PsColourList *list = static_cast<PsColourList *>(MemLock(state.colourList, 0));
    ASSERT_EQ(list->count, 6);
    // Cyan, magenta, yellow and black have an angle each, chosen apart from one another; both spot
    // inks share black's 45 degrees.
    const double angles[6] = {15, 75, 0, 45, 45, 45};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list->entries[i].angle, angles[i]) << i;
        EXPECT_EQ(list->entries[i].frequency, 53) << i;
    }
    MemUnlock(state.colourList);
    // The job's own default screen wins over the table.
    job.defaultScreen.frequency = 120;
    // Runs a second time on the list that was already filled, so the job's frequency has to
    // replace the 53 set before.
    PrintSetPlateScreens(&job);
    list = static_cast<PsColourList *>(MemLock(state.colourList, 0));
    EXPECT_EQ(list->entries[5].frequency, 120);
    MemUnlock(state.colourList);
    MemFree(state.colourList);
    ::DeleteFileA(ini.c_str());
}

/* The document Ghostscript renders: every kind of path of this writer on one 6-inch page. */
TEST(Document, StreamDocumentWithPaths) {
    Job doc("psdoc.ps");
    PrintJobRecord *job = doc.job;
    PrintCopyText(job->title, sizeof job->title, "Writer test");
    PrintCopyText(job->outputFile, sizeof job->outputFile, "C:\\out\\psdoc.ps");
    // The page is centred on the origin and 6 inches wide, or 432 points, the same number of
    // pixels as the comparison picture below.
    job->pageRect = {-3 * kInch, 3 * kInch, 3 * kInch, -3 * kInch};
    job->printRect = job->pageRect;
    job->fountainSteps = 128;
    PsJobState *state = job->engineState;
    state->colourList = PsResListNewColours();
    state->fontList = PsResListNewFonts();
    // One drawn object with everything it needs, held by value. The flag tells whether the outline
    // counts, because the record itself is there in either case.
    struct Object {
        Shape shape;
        FillRecord fill;
        OutlineRecord outline;
        bool outlined;
    };
    std::vector<Object> objects;
    const ClrColor red = Cmyk(0, 100, 100, 0), blue = Cmyk(100, 100, 0, 0), black = Cmyk(0, 0, 0, 100),
                   green = Cmyk(100, 0, 100, 0);
    // Collects the objects instead of drawing them, as they are gone through three times: for the
    // inks and bounds, for PostScript and for the display.
    auto add = [&](Shape s, FillRecord f, const OutlineRecord *o) {
        Object obj{std::move(s), f, {}, o != nullptr};
        if (o) obj.outline = *o;
        objects.push_back(obj);
    };
    // Row 1: uniform square, mitred outline, dashed outline, calligraphic outline.
    FillRecord none;
    // A fill of type 0 stands for no fill and is turned into a null pointer when the object is
    // drawn.
    std::memset(&none, 0, sizeof none);
    add(Rect(-25 * kInch / 10, 15 * kInch / 10, -15 * kInch / 10, 25 * kInch / 10), Uniform(red), nullptr);
    OutlineRecord mitred = Pen(kInch / 20, black);
    add(Rect(-12 * kInch / 10, 15 * kInch / 10, -2 * kInch / 10, 25 * kInch / 10), none, &mitred);
    OutlineRecord dashed = Pen(kInch / 50, blue);
    dashed.flags |= OUTLINE_DASHED;
    dashed.dashCount = 2;
    dashed.dashes[0] = 4;
    dashed.dashes[1] = 2;
    add(Rect(1 * kInch / 10, 15 * kInch / 10, 11 * kInch / 10, 25 * kInch / 10), none, &dashed);
    OutlineRecord nib = Pen(kInch / 10, green);
    // A nib squeezed to 30 percent and turned by 45 degrees, written in millionths of a degree.
    nib.stretch = 30;
    nib.angle = 45000000;
    Shape curve;
    curve.points = {{14 * kInch / 10, 15 * kInch / 10}, {16 * kInch / 10, 28 * kInch / 10},
                    {24 * kInch / 10, 12 * kInch / 10}, {26 * kInch / 10, 25 * kInch / 10}};
    // A single open curve: a start, two control points and an end without the closing bit.
    curve.nodes = {0x00, 0xC0, 0xC0, 0x80};
    add(curve, none, &nib);
    // Row 2: the four fountain kinds.
    const int kinds[4] = {FOUNTAIN_LINEAR, FOUNTAIN_RADIAL, FOUNTAIN_CONICAL, FOUNTAIN_SQUARE};
    for (int i = 0; i < 4; ++i) {
        // Places the squares 1.3 inches apart, leaving gaps of 0.3: the left edges are at -2.5,
        // -1.2, 0.1 and 1.4 inches.
        const int32_t left = (-25 + 13 * i) * kInch / 10;
        add(Rect(left, 1 * kInch / 10, left + kInch, 11 * kInch / 10),
            Fountain(kinds[i], {{Cmyk(0, 0, 0, 0), 0}, {Cmyk(0, 0, 0, 100), 100}}), nullptr);
    }
    // Row 3: a filled polygon one point over the limit (written split), a three-stop
    // custom fountain and a filled, outlined rectangle.
    Shape polygon = Polygon(-2 * kInch, -15 * kInch / 10, kInch / 2, job->maxPathPoints + 1);
    // With one point more than the limit the polygon goes through the splitting code, and the
    // rendered picture shows whether the pieces join without a visible seam.
    add(polygon, Uniform(blue), nullptr);
    add(Rect(-1 * kInch, -2 * kInch, 1 * kInch, -1 * kInch),
        Fountain(FOUNTAIN_LINEAR, {{red, 0}, {Cmyk(0, 0, 100, 0), 50}, {blue, 100}}, 3), nullptr);
    OutlineRecord frame = Pen(kInch / 25, black);
    add(Rect(15 * kInch / 10, -2 * kInch, 25 * kInch / 10, -1 * kInch), Uniform(green), &frame);

    // What the resource pre-pass would record: the inks and the page's drawing bounds.
    PrintPageEntry page = {};
    // Starts as an empty rectangle, so the union below takes over the first object's box instead
    // of always including the origin.
    WorldRectSetEmpty(&page.pageExtent);
    for (const Object &o : objects) {
        WorldRect b = o.shape.Bounds();
        if (o.outlined) {  // the pen reaches half its width beyond the path
            // Integer halving rounds down, and the extra unit makes up for it: a width of 12700
            // gives 6351.
            const int32_t half = o.outline.width / 2 + 1;
            b = {b.left - half, b.top + half, b.right + half, b.bottom - half};
        }
        WorldRectUnion(&page.pageExtent, &b);
        // Only uniform fills have one colour that can be listed; the fountains' colours are not
        // recorded here.
        if (o.fill.type == FILL_UNIFORM) PsResListAddColour(state->colourList, &o.fill.uniform.color, nullptr, nullptr);
        if (o.outlined) PsResListAddColour(state->colourList, &o.outline.color, nullptr, nullptr);
    }
    // Has to be set before the document begins, because the header comments take the bounding box
    // from this page. The entry lives on the stack and must outlast the writing.
    state->currentPage = &page;
    // Locked after the last ink has been added, since the pointer has to stay valid while the
    // document is written.
    state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
    ASSERT_EQ(PsBeginDocument(job), 1);
    // The page as the print router brackets it (through the plate start, which counts it).
    PsPrintf(job, "%%%%Page: 1 1\r\n");
    ++state->pagesWritten;
    for (const Object &o : objects) {
        const WorldRect b = o.shape.Bounds();
        // The same arrays and bounds go to the display driver further down, so a difference
        // between the two pictures comes from the output and not from the input.
        PsDrawPath(job, static_cast<int>(o.shape.points.size()), o.shape.points.data(), o.shape.nodes.data(),
                   o.fill.type ? &o.fill : nullptr, o.outlined ? &o.outline : nullptr, &b);
    }
    PsPrintf(job, "showpage\r\n");
    // Fonts as the font download leaves them, for the trailer: supplied (one name twice)
    // and needed.
    struct { int32_t face, size; const char *name; int32_t status; } fonts[] = {
        {1, 10, "Times-Roman", 2}, {1, 12, "Times-Roman", 2}, {2, 10, "Helvetica", 1}, {3, 10, "Courier", 1},
        {3, 14, "Courier", 1}};
    for (auto &f : fonts) {
        const PsFontKey key = {f.face, f.size, 0};
        ASSERT_EQ(PsResListAddFont(state->fontList, &key, 'A', 1, 1, f.name), 1);
    }
    // As with the colours, the list is locked once it is complete.
    state->fonts = static_cast<PsFontList *>(MemLock(state->fontList, 0));
    for (auto &f : fonts) {
        // Looked up by key again, because sorting by size puts the entries in another order than
        // the one they were added in.
        const PsFontKey key = {f.face, f.size, 0};
        int32_t at = 0;
        ASSERT_EQ(PsResListFindFont(state->fonts, &key, &at), 1);
        state->fonts->entries[at].dscStatus = f.status;
    }
    // The trailer reads the font list, so the list may be unlocked and freed only after this call.
    EXPECT_EQ(PsEndDocument(job), 1);
    MemUnlock(state->colourList);
    state->colours = nullptr;
    MemUnlock(state->fontList);
    // Pointer and handle are cleared once the list is gone, so the job's state does not keep
    // referring to it.
    state->fonts = nullptr;
    MemFree(state->fontList);
    state->fontList = 0;
    const std::string text = doc.Text();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the first line.
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\r\n", 0), 0u);

    // The display driver's picture of the same drawing at 72 dpi, for psdoc_check.py.
    ASSERT_TRUE(g_rendering);
    constexpr int kSide = 432;
    testsupport::DibSurface surface(kSide, kSide);
    ::PatBlt(surface.dc(), 0, 0, kSide, kSide, WHITENESS);
    CGIContext *cgi = CGIAttachDC(surface.dc());
    // Maps the 6-inch page onto the 432 pixels. The negative height with the origin at the bottom
    // turns y upwards as in PostScript: the world origin lands on pixel (216, 216), and y = 3
    // inches on row 0.
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowOrg(cgi, -3 * kInch, -3 * kInch);
    CGISetWindowExt(cgi, 6 * kInch, 6 * kInch);
    CGISetViewportOrg(cgi, 0, kSide);
    CGISetViewportExt(cgi, kSide, -kSide);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    UdxFront *display = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(display, nullptr);
    for (const Object &o : objects) {
        const WorldRect b = o.shape.Bounds();
        UdxStyle style = {o.fill.type ? &o.fill : nullptr, o.outlined ? &o.outline : nullptr, nullptr, nullptr,
                          nullptr};
        UdxPolyCurve(display, &style, static_cast<int>(o.shape.points.size()), o.shape.points.data(),
                     o.shape.nodes.data(), &b, nullptr);
    }
    // The driver works on the attached context, so it is destroyed first and the context detached
    // after it. The picture is saved once GDI has finished its pending drawing.
    UdxDestroy(display);
    CGIDetachDC(cgi);
    ::GdiFlush();
    surface.saveBmp(WorkPath("display.bmp"));
    EXPECT_EQ(text.find("\nuserdict begin\r\n"), std::string::npos);  // no wrapper line in file output
}

// ---- Job record and settings -----------------------------------------------------------------

TEST(JobRecord, DefaultsCopiesAndHandle) {
    // A new record must be usable without any printer. The angle is in millionths of a degree, so
    // this is 45 degrees, and the gap of 63500 units is a quarter of an inch.
    PrintJobRecord *r = PrintJobRecordNew();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mitreAngle, 45000000);
    EXPECT_EQ(r->maxPathPoints, 1500);
    EXPECT_EQ(r->plateFilter, 5);
    EXPECT_EQ(r->previewPlate, 100);
    EXPECT_EQ(r->gapX, 63500);
    EXPECT_EQ(r->spreadWidth, 1763);
    EXPECT_EQ(r->printOptions & (1u << 4), 1u << 4);
    EXPECT_EQ(r->outputOptions & ((1u << 9) | (1u << 10)), (1u << 9) | (1u << 10));
    EXPECT_EQ(r->fountainSteps, 64);  // no printer: not PostScript

    // Texts from the handle are bounded and terminated.
    PrintJob handle;
    std::memset(&handle, 0, sizeof handle);
    // Both texts are longer than the fields they go into, so the lengths below must be one less
    // than the field sizes, leaving room for the end mark.
    std::string title(100, 't'), name(400, 'n');
    handle.title = &title[0];
    handle.documentName = &name[0];
    handle.outputFile = &name[0];
    handle.layoutKind = 8;
    handle.streamOutput = 1;
    // All seven option bits are set. They are spread over different bits of the record's print
    // options, and the way back must gather them into the same 0x7F.
    handle.streamOptions = 0x7F;
    handle.fountainSteps = 77;
    PrintJobFromHandle(r, &handle);
    EXPECT_EQ(std::strlen(r->title), static_cast<size_t>(PRINT_TITLE_SIZE - 1));
    EXPECT_EQ(std::strlen(r->documentName), static_cast<size_t>(PRINT_PATH_SIZE - 1));
    EXPECT_EQ(std::strlen(r->outputFile), static_cast<size_t>(PRINT_OUTPUT_FILE_SIZE - 1));
    EXPECT_EQ(r->flags & PRINT_OUTPUT_MASK, PRINT_OUTPUT_PS_STREAM);
    EXPECT_EQ(r->fountainSteps, 77);
    EXPECT_EQ(r->exactLayout, 1);
    EXPECT_EQ(r->printOptions & ((1u << 7) | (1u << 9) | (1u << 28) | (1u << 29)),
              (1u << 7) | (1u << 9) | (1u << 28) | (1u << 29));
    PrintJob back;
    std::memset(&back, 0, sizeof back);
    back.streamOutput = 1;
    PrintJobToHandle(&back, r);
    EXPECT_EQ(back.streamOptions, 0x7Fu);
    EXPECT_EQ(back.fountainSteps, 77);

    // A deep copy with its own members; device names point into its own text.
    lstrcpyA(r->deviceString, "Printer,driver,FILE:");
    // Cuts the string at its commas in place and points the three names into it, so the names live
    // as long as the record's own text.
    PrintSplitDeviceString(r);
    r->jobInfoOptions = JobInfoOptionsNew(JOBINFO_GENERAL);
    JobInfoOptionsSetText(&r->jobInfoOptions->textFileName, "info.txt");
    r->pageCount = 3;
    // Filled by hand with plain heap memory; the record owns it from here on and releases it when
    // it is freed.
    r->pageList = static_cast<int32_t *>(std::malloc(3 * sizeof(int32_t)));
    for (int i = 0; i < 3; ++i) r->pageList[i] = 7 + i;
    // The engine state is given a real list, so that the copy has to duplicate a handle's contents
    // and not just its number.
    r->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
    r->engineState->colourList = PsResListNewColours();
    PrintJobRecord *copy = PrintJobRecordClone(r);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->deviceName, "Printer");
    EXPECT_STREQ(copy->driverName, "driver");
    EXPECT_STREQ(copy->portName, "FILE:");
    // Copying the record byte by byte would leave the names pointing into the original's text.
    // They have to be set anew to the copy's, or they would dangle once the original is freed.
    EXPECT_EQ(copy->deviceName, copy->deviceString);
    EXPECT_NE(copy->jobInfoOptions, r->jobInfoOptions);
    EXPECT_STREQ(copy->jobInfoOptions->textFileName, "info.txt");
    EXPECT_NE(copy->pageList, r->pageList);
    EXPECT_EQ(copy->pageList[2], 9);
    EXPECT_NE(copy->engineState, r->engineState);
    EXPECT_NE(copy->engineState->colourList, r->engineState->colourList);
    // The copy goes first, and the original is used further on; shared members would show up here
    // as memory freed twice.
    PrintJobRecordFree(copy);
    // A member that cannot be copied (a page table without pages): no half copy comes back.
    r->pageTable = std::calloc(1, sizeof(PrintPageEntry));
    // A page table with a count of 0 gives no size to copy, so cloning has to fail as a whole and
    // release what it had already duplicated.
    r->pageCount = 0;
    EXPECT_EQ(PrintJobRecordClone(r), nullptr);
    PrintJobRecordFree(r);
    // Freeing a null record is allowed and does nothing.
    PrintJobRecordFree(nullptr);
}

TEST(JobRecord, NoPrinterLeavesTheRecord) {
    PrintJobRecord *r = PrintJobRecordNew();
    PrintJobRecord before;
    // A byte copy and not an assignment, because the later comparison is byte by byte and padding
    // has to match as well.
    std::memcpy(&before, r, sizeof before);
    DWORD needed = 0, printers = 0;
    ::EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &printers);
    // A needed size of 0 means that there is no local printer to describe. With one present the
    // capabilities could be read and the record would rightly change, so the test does not apply.
    if (needed != 0) GTEST_SKIP() << "this prefix has a printer";
    EXPECT_EQ(PrintReadCapabilities(r, 0, 0), 0);
    EXPECT_EQ(std::memcmp(&before, r, sizeof before), 0);
    PrintJobRecordFree(r);
}

TEST(Settings, GettersAndScreenFrequencies) {
    const std::string ini = PrnIni();
    // Checked before the file is deleted and written, as an empty path would make the rest of the
    // test meaningless.
    ASSERT_FALSE(ini.empty());
    ::DeleteFileA(ini.c_str());
    // Defaults without a file.
    EXPECT_EQ(PrintSettingMaxPathPoints(), 1500);
    // 25400 units, a tenth of an inch.
    EXPECT_EQ(PrintSettingSafetyMargin(), 25400);
    EXPECT_EQ(PrintSettingOverprintBlack(), 95);
    EXPECT_EQ(PrintGetSettingInt(PRINT_SETTING_EPS_PREVIEW, 1), 1);
    // The answer for a driver without an entry. It differs from both 0 and 1, so a caller can tell
    // an absent setting from one that was switched off, as the stored 0 further down shows.
    EXPECT_EQ(PrintGetPsDriverSetting("wineps"), 99);
    EXPECT_EQ(PsGetDefaultScreenFrequency(300), 60);
    // An exact match is taken first. For 300 between 200 and 400 the lower entry wins, giving 40;
    // with nothing lower the next higher one serves, giving 133. An entry without a value counts
    // as none and leaves the built-in 60.
    struct { const char *section; int resolution, frequency; } screens[] = {
        {"[PSScreenFreqDefaults]\r\n300=53\r\n600=85\r\n", 300, 53},
        {"[PSScreenFreqDefaults]\r\n200=40\r\n400=70\r\n", 300, 40},
        {"[PSScreenFreqDefaults]\r\n1200=133\r\n", 300, 133},
        {"[PSScreenFreqDefaults]\r\n300=\r\n", 300, 60},
    };
    for (auto &s : screens) {
        // Replaces the whole file, so no entry of the case before can influence this one.
        colourtest::WriteFile(ini, s.section, std::strlen(s.section));
        EXPECT_EQ(PsGetDefaultScreenFrequency(s.resolution), s.frequency) << s.section;
    }
    const std::string values =
        "[Printing]\r\nMaxPathPoints=900\r\nSafetyMargin=0\r\nLargeBitmapPlacement=1\r\nRewriteDSC=1\r\n"
        "[PSDrivers]\r\nwineps=0\r\nother=1\r\n";
    colourtest::WriteFile(ini, values.data(), values.size());
    EXPECT_EQ(PrintSettingMaxPathPoints(), 900);
    // A stored 0 is a valid margin and must not be mistaken for a setting that is not there, which
    // would bring back 25400.
    EXPECT_EQ(PrintSettingSafetyMargin(), 0);
    EXPECT_EQ(PrintSettingLargeBitmaps(), 1);
    // The same value through the general getter, which has to agree with the dedicated one above.
    EXPECT_EQ(PrintGetSettingInt(PRINT_SETTING_LARGE_BITMAPS), 1);
    EXPECT_EQ(PrintGetSettingInt(PRINT_SETTING_REWRITE_DSC, 0), 1);
    EXPECT_EQ(PrintGetPsDriverSetting("wineps"), 0);
    EXPECT_EQ(PrintGetPsDriverSetting("other"), 1);
    // This setting is not in the file just written, so its default still applies next to others
    // that were changed.
    EXPECT_EQ(PrintSettingFontThreshold1(), 8);
    ::DeleteFileA(ini.c_str());
}
