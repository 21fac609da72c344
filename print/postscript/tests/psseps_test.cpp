// Plates and printer marks in PostScript output. The document tests leave psseps.ps (one
// page in four process plates with marks), psmarks2x2.ps (crop marks of a 2 x 2 layout)
// and psseps.txt (the objects and positions they were drawn with) in the working folder,
// where psseps_check.py renders the plates and places the marks from its own tables.
// psplates.ps (images, a placed EPS file and spot fountains on four process and two spot
// plates) goes with psplates.txt, which lists the objects and what each one holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "testsupport/colourenv.h"
#include "testsupport/msgboxes.h"
#include "graphics/geometry/geometry.h"
#include "print/job/job.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/pseps.h"
#include "print/postscript/psimage.h"
#include "testsupport/psjobtest.h"
#include "print/postscript/pslists.h"
#include "print/postscript/psmarks.h"
#include "print/postscript/pspath.h"
#include "print/postscript/psseps.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"
#include "drawing/helpers/drawhelpers.h"

namespace {
using namespace pstest;

// Checks plate separation and printer marks by running the PostScript writers on a small job and
// comparing the text they emit with expected strings, counts and coordinates. Env sets up the
// configuration shared through g_config, and each PlateJob adds a page, a position and a locked
// ink list, which the tests change before calling a writer. The Document tests run whole jobs:
// PsBeginDocument, one drawing callback per plate through WritePlates, then PsEndDocument.
// Settings that the document start reads in are changed only after it.
constexpr int32_t kInch = 254000;
constexpr uint32_t Bit(int n) { return 1u << n; }
colourtest::ColourConfig *g_config = nullptr;

// GoogleTest runs SetUp before the first test and TearDown after the last, and it owns the
// environment object registered below, so nothing here deletes it. The configuration has to exist
// before InstallProlog, which is given its data folder.
struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        ASSERT_TRUE(InstallProlog(g_config->data()));
    }
    void TearDown() override { delete g_config; }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

/* A job whose engine state holds the four process inks, all printed. */
struct PlateJob : Job {
    // The colour list is held by handle, and the tests reach its entries through the locked
    // pointer in colours. Page and cell are both centred on the origin: the page reaches 3 inches
    // to each side and the cell 2 inches, which leaves a margin of 1 inch for the marks.
    explicit PlateJob(const char *name) : Job(name) {
        job->engineState->colourList = PsResListNewColours();
        job->engineState->colours = static_cast<PsColourList *>(MemLock(job->engineState->colourList, 0));
        PrintInks(job->engineState->colours, 4);
        job->pageRect = {-3 * kInch, 3 * kInch, 3 * kInch, -3 * kInch};
        job->position = &position;
        job->rows = job->columns = 1;
        job->layoutKind = 1;
        job->pageCounter = job->sheetCounter = 1;
    }
    // The job points into this object, and members are destroyed before the Job base, so the
    // pointers are cleared here while the engine state can still be reached.
    ~PlateJob() {
        job->position = nullptr;
        MemUnlock(job->engineState->colourList);  // the record frees the list
        job->engineState->colours = nullptr;
    }
    PrintPosition position = {PRINT_POSITION_SHEET_MARKS, 0, {-2 * kInch, 2 * kInch, 2 * kInch, -2 * kInch}, 0, 0};
};

// The index counts printed entries only. With entries 1 and 3 printed, index 0 finds magenta and
// index 1 finds black, while 2 and -1 lie outside the range and give 0.
TEST(Plates, NthPrintedEntryOfTheList) {
    PlateJob doc("nth.ps");
    PsColourList *list = doc.job->engineState->colours;
    for (int i = 0; i < list->count; ++i) list->entries[i].flags &= ~PS_COLOUR_PRINTED;
    list->entries[1].flags |= PS_COLOUR_PRINTED;
    list->entries[3].flags |= PS_COLOUR_PRINTED;
    struct Case {
        int n, result, ink;
    } cases[] = {{0, 1, 1}, {1, 1, 3}, {2, 0, -1}, {-1, 0, -1}};
    for (const Case &c : cases) {
        ClrColor colour;
        // The filler byte makes a field that the call leaves unwritten show up as a wrong value
        // instead of passing as zero.
        std::memset(&colour, 0xB0, sizeof colour);
        EXPECT_EQ(PsGetNthPlate(c.n, list, &colour), c.result) << c.n;
        if (c.ink >= 0) {
            EXPECT_EQ(colour.model, CLR_CMYK_PERCENT) << c.n;
            EXPECT_EQ(colour.comp[c.ink], 100) << c.n;
        }
    }
    // An empty or missing list leaves CMYK 0, 0, 0, 0.
    list->count = 0;
    // The call returns 0 here but must still write the whole colour. The casts give both elements
    // the same pointer type, which the braced list needs.
    for (const PsColourList *l : {static_cast<const PsColourList *>(list), static_cast<const PsColourList *>(nullptr)}) {
        ClrColor colour;
        std::memset(&colour, 0xB0, sizeof colour);
        EXPECT_EQ(PsGetNthPlate(0, l, &colour), 0);
        EXPECT_EQ(colour.model, CLR_CMYK_PERCENT);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(colour.comp[i], 0) << i;
    }
}

// A display name needs a component of exactly 100, and the first one in the order C, M, Y, K
// decides: 0, 100, 100, 0 is Magenta, and 30, 20, 10, 100 is Black in spite of its smaller
// components. Without a 100 the caller's buffer must stay as it was.
TEST(Plates, DisplayNamesAndInkScreens) {
    struct Name {
        ClrColor colour;
        const char *name;
    } names[] = {{Cmyk(100, 0, 0, 0), "Cyan"},     {Cmyk(0, 100, 100, 0), "Magenta"}, {Cmyk(0, 0, 100, 0), "Yellow"},
                 {Cmyk(30, 20, 10, 100), "Black"}, {Cmyk(50, 50, 50, 50), "untouched"}};
    for (const Name &c : names) {
        char text[PS_INK_NAME_SIZE] = "untouched";
        PsGetInkDisplayName(&c.colour, text);
        EXPECT_STREQ(text, c.name);
    }

    PlateJob doc("screens.ps");
    PrintJobRecord *job = doc.job;
    job->defaultScreen = {};
    job->defaultScreen.function = 1;
    job->defaultScreen.frequency = 60;
    // Angles in the job's screen are in millionths of a degree, so this is the 45 that the last
    // case expects.
    job->defaultScreen.angle = 45000000;
    PsColourList *list = job->engineState->colours;
    // Yellow gets no frequency, so its case must combine the default's 60 with yellow's own angle
    // of 0, not with the default's 45.
    const double frequencies[4] = {80, 90, 0, 110};
    for (int i = 0; i < 4; ++i) list->entries[i].frequency = frequencies[i];
    struct Screen {
        ClrColor colour;
        double angle;
        int frequency;
    } screens[] = {
        {Cmyk(100, 0, 0, 0), 15, 80},  {Cmyk(0, 40, 100, 0), 75, 90},  // the first non-zero component's entry
        {Cmyk(0, 0, 20, 0), 0, 60},                                   // an entry without a frequency keeps the default's
        {Cmyk(0, 0, 0, 100), 45, 110}, {Cmyk(0, 0, 0, 0), 45, 60},     // nothing non-zero: the default screen
    };
    for (const Screen &c : screens) {
        PsScreen screen;
        std::memset(&screen, 0xB0, sizeof screen);
        PsGetInkScreen(job, &c.colour, &screen);
        EXPECT_EQ(screen.kind, 1);
        EXPECT_DOUBLE_EQ(screen.angle, c.angle);
        EXPECT_EQ(screen.frequency, c.frequency);
    }
}

// Starts and ends one plate without a document around it, so the text holds just what those two
// calls write. The composite case also has a plate colour set in the state, which must have no
// effect without the separation flag.
TEST(Plates, CompositeSeparatedAndNegativeStarts) {
    struct Case {
        bool separations, negative;
        ClrColor plate;
        std::vector<const char *> present, absent;
    } cases[] = {
        {false, false, Cmyk(0, 0, 0, 0), {"\r\n%%Page: 3 3\r\n%%NorvaSheet: 2\r\n%%BeginPageSetup\r\n@sv\r\n@sm\r\n@sv\r\n"
                                          "%%EndPageSetup\r\n"},
         {"SepMode_5", "@sep", "@whi", "%%NorvaPlate:"}},
        {true, false, Cmyk(0, 100, 0, 0), {"%%NorvaPlate: Magenta\r\n", "@sv\r\n/SepMode_5 2 def\r\n/CurrentInkName_5 "
                                           "(Magenta) def\r\n@sep\r\n72 -75 /@dot @D\r\n@sm\r\n@sv\r\n"},
         {"@whi"}},
        {true, true, Cmyk(0, 0, 0, 100), {"@sv\r\n@whi\r\n/SepMode_5 2 def\r\n", "(Black) def\r\n@sep\r\n"}, {}},
    };
    for (const Case &c : cases) {
        PlateJob doc("starts.ps");
        PrintJobRecord *job = doc.job;
        // The page and sheet counters differ so that a mix-up shows: 3 belongs in the page comment
        // and 2 in the sheet comment.
        job->pageCounter = 3;
        job->sheetCounter = 2;
        job->defaultScreen = {};
        // Only magenta has a frequency of its own. Together with its angle of 75, which is written
        // negated, it gives the "72 -75 /@dot @D" of the second case.
        job->engineState->colours->entries[1].frequency = 72;
        if (c.separations) job->flags |= PRINT_FLAG_SEPARATIONS;
        if (c.negative) job->printOptions |= Bit(6);
        job->engineState->plateColour = c.plate;
        EXPECT_EQ(PsBeginPlate(job), 1);
        EXPECT_EQ(PsEndPlate(job), 1);
        const std::string text = doc.Text();
        for (const char *p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        for (const char *a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
        // The end of the plate is 27 characters: 17 for the comment line and 5 for each restore.
        // The two @rs balance the two @sv of the start, so a change to the number of saves there
        // must be matched here.
        EXPECT_EQ(text.substr(text.size() - 27), "%%NorvaEndPlate\r\n@rs\r\n@rs\r\n");
    }
}

// Each case switches on one kind of mark through its option bit: 19 registration marks, 20
// densitometer scales, 21 the colour bar. The style goes in the low bits of outputOptions. Counts
// are exact, so a mark written twice fails as well as one left out.
TEST(Marks, TextsOfTheMarks) {
    struct Case {
        const char *label;
        uint32_t options, style;
        bool separations;
        std::vector<std::pair<const char *, size_t>> counts;
    } cases[] = {
        {"long registration marks", Bit(19), 3, false,
         {{" 0 @reg_lng\r\n", 2}, {" 1 @reg_lng\r\n", 2}, {"Negative", 0}, {"0 @smc\r\n", 2}}},
        {"standard registration marks", Bit(19), 0, false,
         {{" @reg_std\r\n", 8}, {"%%Negative registration marks\r\n1 @smc\r\n", 1}}},
        {"an unknown style is standard", Bit(19), 17, false, {{" @reg_std\r\n", 8}}},
        {"composite densitometers", Bit(20), 0, false,
         {{"/$dcol 0 def\r\n", 1}, {"/$dcol 3 def\r\n", 1}, {" @colormeter\r\n", 4}}},
        {"a plate's densitometer", Bit(20), 0, true, {{"/$dcol 1 def\r\n", 1}, {" @colormeter\r\n", 1}}},
        {"colour bar first", Bit(21), 0, false, {{" @calbar\r\n@rs\r\n @gs\r\n", 1}}},
    };
    for (const Case &c : cases) {
        PlateJob doc("marks.ps");
        PrintJobRecord *job = doc.job;
        job->printOptions = c.options;
        job->outputOptions = c.style;
        if (c.separations) job->flags |= PRINT_FLAG_SEPARATIONS | PRINT_FLAG_COLOURED_SEPARATIONS;
        // Magenta is set for the composite cases too. There the four scales must still come out,
        // while the separated case gets a single scale, with $dcol 1.
        job->engineState->plateColour = Cmyk(0, 100, 0, 0);
        PsWriteMarks(job, 0, 1);
        const std::string text = doc.Text();
        for (const auto &count : c.counts) EXPECT_EQ(Count(text, count.first), count.second) << c.label << ": " << count.first;
        EXPECT_NE(text.find("@unscale\r\n0 @smc\r\n0.3 setlinewidth\r\n/Helvetica 6 z\r\n0 J 0 j [] 0 d 0 R 0 @G\r\n"),
                  std::string::npos)
            << c.label;
        // Whatever marks were chosen, the block has to end by restoring its graphics state and
        // saving again, because the drawing that follows relies on that save.
        EXPECT_EQ(text.substr(text.size() - 11), "@gr \r\n@sv\r\n") << c.label;
    }
    {
        // While a pattern is collected the block is one unit of the collection.
        PlateJob doc("collected.ps");
        // A depth above zero stands for an open pattern. The block must then be wrapped in "@sax
        // [{" and "}] @eax", and the two checks below look at the very start and the very end of
        // the text for them.
        PsPatternDepth(doc.job->engineState) = 1;
        PsWriteCropMarks(doc.job);
        const std::string text = doc.Text();
        EXPECT_EQ(text.rfind("@rs\r\n@sax [{ @gs\r\n@unscale\r\n0 SetGry\r\n", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - 17), "@gr\r\n@sv\r\n}] @eax");
    }
    {
        PlateJob doc("nomarks.ps");
        // With no position there is no cell to place marks around, so the three writers must stay
        // silent even though the mark options are set.
        doc.job->position = nullptr;
        doc.job->printOptions = Bit(19) | Bit(20) | Bit(21) | Bit(16);
        PsWriteMarks(doc.job, 0, 0);
        PsWriteCropMarks(doc.job);
        PsWritePageNumber(doc.job);
        EXPECT_EQ(doc.Text(), "");
    }
}

// Compares the complete output, so order matters: the scales in the order of the cases, then the
// colour bar. Expected numbers go through the same point conversion as the writer's, which leaves
// the offsets from the cell's edges as the thing under test.
TEST(Marks, ScalesAndColourBarPlaces) {
    PlateJob doc("places.ps");
    PrintJobRecord *job = doc.job;
    const WorldRect &r = doc.position.cell;
    // This cell is short: the upper scales start where the lower ones end (below).
    const double upper = std::max(r.top - 595884.0, r.bottom + 101600.0 + 7 * 70612.0);
    struct Case {
        int place;
        double x, y;
    } cases[] = {{0, r.left - 50800.0, r.bottom + 101600.0},
                 {1, r.left - 50800.0, upper},
                 {2, r.right + 121412.0, upper},
                 {3, r.right + 121412.0, r.bottom + 101600.0},
                 {7, r.right + 121412.0, r.bottom + 101600.0}};
    std::string expected;
    char line[96];
    for (const Case &c : cases) {
        PsWriteDensitometer(job, c.place);
        std::snprintf(line, sizeof line, "%.5lf %.5lf @colormeter\r\n", PsToPointsX(c.x, 1, job), PsToPointsY(c.y, 1, job));
        expected += line;
    }
    PsWriteColourBar(job);
    std::snprintf(line, sizeof line, "%.5lf %.5lf @calbar\r\n", PsToPointsX(r.right - 545084.0, 1, job),
                  PsToPointsY(r.bottom - 121412.0, 1, job));
    expected += line;
    EXPECT_EQ(doc.Text(), expected);
}

// Two scales on one side never overlap: down to a cell of 4.7 inches the upper ones hang
// from the top; below it they start where the lower ones end.
TEST(Marks, ScalesOfAShortCellStayApart) {
    // A scale is 494284 units long. Both rules meet at a height of 595884 + 101600 + 494284 =
    // 1191768 units, about 4.69 inches, which is why the cases step from 4.7 to 4.6.
    constexpr double kScale = 7 * 70612.0, kInch = 254000.0;
    const struct {
        double height;
        bool fromTop;
    } cases[] = {{11 * kInch, true}, {4.7 * kInch, true}, {4.6 * kInch, false}, {2 * kInch, false}, {0, false}};
    // The cell is centred on zero. At height 0 the lower scale starts at 101600 and the upper one
    // at 101600 + 494284 = 595884, so the two stay apart even without any cell height.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height / kInch);
        const int32_t half = static_cast<int32_t>(c.height / 2), inch = static_cast<int32_t>(kInch);
        const WorldRect cell = {-inch, half, inch, -half};
        // Places 0 and 1 share the left side, 3 and 2 the right. Each pair must have the same x,
        // so only y keeps them from overlapping.
        for (int side : {0, 3}) {
            const int up = side == 0 ? 1 : 2;
            double lx, ly, ux, uy;
            PsDensitometerOrigin(cell, side, &lx, &ly);
            PsDensitometerOrigin(cell, up, &ux, &uy);
            EXPECT_EQ(lx, ux);
            EXPECT_EQ(ly, cell.bottom + 101600.0);
            EXPECT_GE(uy, ly + kScale) << "place " << up << " clears place " << side;
            if (c.fromTop) EXPECT_EQ(uy, cell.top - 595884.0);
            else EXPECT_EQ(uy, ly + kScale);
        }
    }
}

TEST(Marks, FileInformationAndPageNumber) {
    PlateJob doc("fileinfo.ps");
    PrintJobRecord *job = doc.job;
    // The name holds the characters that would break a PostScript string: parentheses, a backslash
    // and a control character. They are expected as three-digit octal escapes, for example \050
    // for the opening parenthesis.
    PrintCopyText(job->documentName, sizeof job->documentName, "Plan (v2)\\\x01.nrv");
    job->printOptions = Bit(16);
    job->flags |= PRINT_FLAG_SEPARATIONS;
    job->plateCount = 4;
    job->engineState->plateColour = Cmyk(0, 0, 100, 0);
    // The printed page number is looked up in this list: pageIndex 2 selects the third entry, 9.
    // The array is local, so the job's pointer to it is cleared again before the job is torn down.
    int32_t pages[3] = {7, 8, 9};
    job->pageList = pages;
    doc.position.pageIndex = 2;
    // The plate argument counts from 0, so 2 is printed as "Plate 3 of 4".
    PsWriteMarks(job, 0, 2);
    PsWritePageNumber(job);
    job->pageList = nullptr;
    const std::string text = doc.Text();
    EXPECT_NE(text.find("(Plan \\050v2\\051\\134\\001.nrv) show\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(Plate 3 of 4) show\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(Yellow  "), std::string::npos) << text;
    // x = L + 0.15 inch, y = B - 0.28 inch, in points from the page's corner.
    char at[64];
    // The cell's lower left corner is 1 inch from the page's corner both ways. The text therefore
    // starts 1.15 inches across and 0.72 inches up, which is 82.8 and 51.84 points.
    std::snprintf(at, sizeof at, "%lf %lf moveto (Plan", (kInch + 38100) * PS_POINTS_PER_UNIT,
                  (kInch - 71120) * PS_POINTS_PER_UNIT);
    EXPECT_NE(text.find(at), std::string::npos) << at;
    // The page number in the middle under the position.
    std::snprintf(at, sizeof at, "%lf %lf moveto (9) show\r\n@gr \r\n@sv\r\n", 3 * kInch * PS_POINTS_PER_UNIT,
                  (kInch - 25400) * PS_POINTS_PER_UNIT);
    EXPECT_NE(text.find(at), std::string::npos) << at;
}

/* The objects of the separated page: rectangles with their CMYK fill; -1 stands for the
   registration colour. */
struct Patch {
    // Edges are in tenths of an inch, in the order left, bottom, right, top. WorldRect takes left,
    // top, right, bottom, so bottom and top change places when one is filled from a patch.
    int32_t left, bottom, right, top;
    int c, m, y, k;
};
const Patch kPatches[] = {
    {-18, 10, -10, 18, 100, 0, 0, 0},  {-8, 10, 0, 18, 0, 60, 0, 0},  {2, 10, 10, 18, 20, 40, 60, 0},
    {-18, 0, -10, 8, 0, 0, 0, 80},     {-8, 0, 0, 8, 30, 30, 30, 30}, {2, 0, 10, 8, 0, 0, 100, 100},
    {-18, -10, -10, -2, -1, -1, -1, -1}, {-8, -10, 0, -2, 75, 25, 50, 10},
};

// Called once per plate with the same objects. The writer reduces their colours to the current
// plate, so nothing here depends on which plate is being written.
void DrawPatches(PrintJobRecord *job) {
    for (const Patch &p : kPatches) {
        const WorldRect r = {p.left * kInch / 10, p.top * kInch / 10, p.right * kInch / 10, p.bottom * kInch / 10};
        POINT points[5];
        uint8_t nodes[5];
        PsMakeRectPath(points, nodes, &r);
        ClrColor colour = Cmyk(p.c, p.m, p.y, p.k);
        // The -1 is only a marker in the table. The registration colour is given by its model
        // alone, so the whole colour is replaced before the fill is made.
        if (p.c < 0) {
            colour = {};
            colour.model = CLR_REGISTRATION;
        }
        const FillRecord fill = Uniform(colour);
        PsDrawPath(job, 5, points, nodes, &fill, nullptr, &r);
    }
    // A wide outline in 50 % magenta and 100 % yellow around the last patch's row.
    OutlineRecord pen;
    std::memset(&pen, 0, sizeof pen);
    pen.flags = 2;
    pen.width = kInch / 10;
    pen.stretch = 100;
    MtxIdentity(&pen.transform);
    pen.color = Cmyk(0, 50, 100, 0);
    const WorldRect frame = {4 * kInch / 10, -4 * kInch / 10, 14 * kInch / 10, -14 * kInch / 10};
    POINT points[5];
    uint8_t nodes[5];
    PsMakeRectPath(points, nodes, &frame);
    PsDrawPath(job, 5, points, nodes, nullptr, &pen, &frame);
}

TEST(Document, SeparatedPageWithMarks) {
    FILE *side = std::fopen("psseps.txt", "w");
    ASSERT_NE(side, nullptr);
    // Both numbers are half the page size, the distance from the page's lower left corner to the
    // origin in which the objects are listed.
    std::fprintf(side, "page %d %d\n", 3 * kInch, 3 * kInch);
    for (const Patch &p : kPatches)
        std::fprintf(side, "patch %d %d %d %d %d %d %d %d\n", p.left * kInch / 10, p.bottom * kInch / 10,
                     p.right * kInch / 10, p.top * kInch / 10, p.c, p.m, p.y, p.k);
    std::fprintf(side, "stroke %d %d %d %d %d 0 50 100 0\n", 4 * kInch / 10, -14 * kInch / 10, 14 * kInch / 10,
                 -4 * kInch / 10, kInch / 10);
    {
        PlateJob doc("psseps.ps");
        PrintJobRecord *job = doc.job;
        job->flags |= PRINT_FLAG_SEPARATIONS | PRINT_FLAG_COLOURED_SEPARATIONS;
        job->defaultScreen = {};
        job->defaultScreen.frequency = 60;
        job->printOptions = Bit(19) | Bit(20) | Bit(21) | Bit(16);
        PrintCopyText(job->documentName, sizeof job->documentName, "Separated page");
        // Crop marks are drawn for a page position and the other marks for a sheet position. The
        // callback swaps this one in for the crop marks and then puts the sheet's back, both times
        // with the same cell.
        PrintPosition cropCell = {PRINT_POSITION_PAGE_MARKS, 0, doc.position.cell, 1, 0};
        ASSERT_EQ(PsBeginDocument(job), 1);
        // The registration style is a document setting (read at the start): style 3 here.
        job->outputOptions = (job->outputOptions & ~0x1Fu) | 3;
        const int plates = WritePlates(job, [&](int plate) {
            DrawPatches(job);
            job->position = &cropCell;
            PsWriteCropMarks(job);
            job->position = &doc.position;
            PsWriteMarks(job, 0, plate);
        });
        EXPECT_EQ(plates, 4);
        EXPECT_EQ(PsEndDocument(job), 1);
        EXPECT_EQ(job->failed, 0);
        const WorldRect &c = doc.position.cell;
        std::fprintf(side, "doc psseps.ps 1 1 %d\ncell %d %d %d %d %d\n", plates, 0, c.left, c.top, c.right, c.bottom);
        const std::string text = doc.Text();
        EXPECT_EQ(Count(text, "@sep\r\n"), 4u);
        // Eight crop marks around the single cell, two for each edge, on four plates.
        EXPECT_EQ(Count(text, " 240 @crop\r\n"), 32u);
    }
    {
        // A 2 x 2 sheet of cells, composite: crop marks at the sheet's outer edges only.
        PlateJob doc("psmarks2x2.ps");
        PrintJobRecord *job = doc.job;
        job->rows = job->columns = 2;
        job->layoutKind = 1;
        job->engineState->colours->count = 0;
        PrintInks(job->engineState->colours, 0);
        ASSERT_EQ(PsBeginDocument(job), 1);
        PsBeginPlate(job);
        std::fprintf(side, "doc psmarks2x2.ps 2 2 1\n");
        // Cells run row by row from the top left: s % 2 is the column and s / 2 the row. They are
        // 2.4 inches wide and 2.6 apart, so cell 0 starts at -2.5, 2.5 and cell 3 at 0.1, -0.1,
        // with a gap of 0.2 inch between neighbours.
        for (int s = 0; s < 4; ++s) {
            const int32_t left = (-25 + (s % 2) * 26) * kInch / 10, top = (25 - (s / 2) * 26) * kInch / 10;
            PrintPosition cell = {PRINT_POSITION_PAGE_MARKS, 0, {left, top, left + 24 * kInch / 10, top - 24 * kInch / 10},
                                  4 + s, 0};
            job->position = &cell;
            PsWriteCropMarks(job);
            std::fprintf(side, "cell %d %d %d %d %d\n", s, cell.cell.left, cell.cell.top, cell.cell.right,
                         cell.cell.bottom);
        }
        // The last cell was local to the loop, so the job must not keep its address.
        job->position = &doc.position;
        PsEndPlate(job);
        // This page is written without WritePlates, so the test has to emit showpage itself, after
        // the plate has restored its state.
        PsPrintf(job, "showpage\r\n");
        EXPECT_EQ(PsEndDocument(job), 1);
        const std::string text = doc.Text();
        // Each of the four cells has two edges on the outside of the sheet with two marks each, 16
        // in all. Marks at the inner edges would raise the count.
        EXPECT_EQ(Count(text, " 80 @crop\r\n"), 16u);
    }
    std::fclose(side);
}

/* An image of 4 x 2 pixels of the type (BMP_CMYK or BMP_RGB), every byte different. */
UdxImage *PixelImage(uint32_t type) {
    const int bytes = type == BMP_CMYK ? 4 : 3;
    BmpImage *bmp = BmpCreate(type, 4, 2, 0, 0);
    if (!bmp) return nullptr;
    for (int top = 0; top < 2; ++top) {
        // Bitmap rows are addressed from the bottom, while top counts picture rows downwards.
        // Picture row 0 is therefore bitmap row 1.
        uint8_t *row = BmpPixelAddress(bmp, 0, 1 - top);
        for (int x = 0; x < 4; ++x)
            for (int b = 0; b < bytes; ++b) row[x * bytes + b] = static_cast<uint8_t>(((x * 4 + top * 2 + b) * 37 + 20) % 256);
    }
    UdxImage *image = UdxCreateImageCopy(bmp);
    BmpDestroy(bmp);
    return image;
}

// Slot 0 holds the ink's catalogue number and slot 2 its tint in percent. A tint of 0 still names
// the ink, which lets a ramp begin at no colour without leaving that ink.
ClrColor Spot(int ink, int tint) {
    ClrColor colour = {};
    colour.model = CLR_SPOT;
    colour.paletteType = 5;
    ClrSetShort(&colour, 0, ink);
    ClrSetShort(&colour, 2, tint);
    return colour;
}

// The first stop keeps position 0 from the memset, so the two colours span the whole range from 0
// to 100.
FillRecord Fountain(const ClrColor &from, const ClrColor &to) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_FOUNTAIN;
    fill.fountain.kind = FOUNTAIN_LINEAR;
    fill.fountain.steps = 64;
    fill.fountain.stopCount = 2;
    fill.fountain.stops[0].color = from;
    fill.fountain.stops[1].color = to;
    fill.fountain.stops[1].position = 100;
    return fill;
}

// Takes the edges in the order of the patch table and returns them in WorldRect's: Tenths(-25, 17,
// -9, 25) gives left -635000, top 635000, right -228600, bottom 431800.
WorldRect Tenths(int left, int bottom, int right, int top) {
    return {left * kInch / 10, top * kInch / 10, right * kInch / 10, bottom * kInch / 10};
}

TEST(Document, ImagesPlacedFilesAndSpotFountainsOnPlates) {
    testsupport::MessageBoxRecorder boxes;
    ASSERT_EQ(BlkStoreInit(), 1);
    const std::string catalogue = "7 0 40 90 \"Seven\"\n8 90 0 20 \"Eight\"\n";
    // InkLoadCatalog finds the catalogue by its resource name in the data folder, so the file must
    // be written before the load, and inks 7 and 8 must be known before their names are asked for.
    colourtest::WriteFile(g_config->data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), catalogue.data(), catalogue.size());
    ASSERT_EQ(InkLoadCatalog(), 1);
    char seven[PS_INK_NAME_SIZE] = "", eight[PS_INK_NAME_SIZE] = "";
    InkGetName(7, seven, sizeof seven);
    InkGetName(8, eight, sizeof eight);
    ASSERT_STRNE(seven, "");
    ASSERT_STRNE(eight, "");

    // The colours of a placed EPS file: CMYK, RGB and grey patches 100 points wide.
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 100\n%%EndComments\n"
                            "0.6 0 0.2 0.1 setcmykcolor 0 0 100 100 rectfill\n"
                            "1 0.25 0 setrgbcolor 100 0 100 100 rectfill\n"
                            "0.5 setgray 200 0 100 100 rectfill\nshowpage\n%%EOF\n";
    const std::string epsPath = WorkPath("psplates.eps");
    colourtest::WriteFile(epsPath, eps.data(), eps.size());
    const BlockId epsFile = BlkAddFileName(epsPath.c_str());
    ASSERT_NE(epsFile, 0u);

    PlateJob doc("psplates.ps");
    PrintJobRecord *job = doc.job;
    PsJobState *state = job->engineState;
    // The list is unlocked while the two spot inks are added, since a block that grows may move.
    // The pointer in colours is stale from here until it is fetched again below.
    MemUnlock(state->colourList);
    for (int ink : {7, 8}) {
        const ClrColor spot = Spot(ink, 100);
        ASSERT_EQ(PsResListAddColour(state->colourList, &spot, nullptr, nullptr), 1) << ink;
    }
    state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
    // Four process inks and the two added spots are printed, which makes the six plates expected
    // at the end.
    PrintInks(state->colours, 6);
    job->flags |= PRINT_FLAG_SEPARATIONS | PRINT_FLAG_COLOURED_SEPARATIONS;

    std::string side;
    char line[160];
    std::snprintf(line, sizeof line, "page %d %d\n", 3 * kInch, 3 * kInch);
    side += line;
    // Each rectangle is 1.6 by 0.8 inches for 4 by 2 pixels, so a pixel covers a square of 0.4
    // inch.
    struct Image {
        uint32_t type;
        WorldRect rect;
    } images[] = {{BMP_CMYK, Tenths(-25, 17, -9, 25)}, {BMP_RGB, Tenths(-5, 17, 11, 25)}};
    // What every image holds as CMYK: the engine's conversion of RGB pixels.
    for (const Image &im : images) {
        UdxImage *image = PixelImage(im.type);
        ASSERT_NE(image, nullptr);
        BmpImage *bmp = UdxGetImageBitmap(image);
        const WorldRect &r = im.rect;
        std::snprintf(line, sizeof line, "image %d %d %d %d 4 2\n", r.left, r.bottom, r.right, r.top);
        side += line;
        for (int top = 0; top < 2; ++top) {
            uint8_t cmyk[16];
            const uint8_t *row = BmpPixelAddress(bmp, 0, 1 - top);
            // A row is four pixels of four inks, 16 bytes. CMYK pixels are listed unchanged, while
            // RGB pixels go through the job's own colour context, so the listed values are the
            // engine's conversion.
            if (im.type == BMP_CMYK)
                std::memcpy(cmyk, row, sizeof cmyk);
            else
                ClrConvertRows(job->colourContext, cmyk, CLR_RGB, row, CLR_TARGET_OUTPUT_CMYK, 4, 1);
            for (uint8_t v : cmyk) side += std::to_string(v) + " ";
            side += "\n";
        }
        // The bitmap belongs to the image, so the release comes after its last row has been read.
        UdxReleaseImage(image);
    }
    const WorldRect epsRect = Tenths(-25, 0, 5, 10);
    std::snprintf(line, sizeof line, "eps %d %d %d %d\n", epsRect.left, epsRect.bottom, epsRect.right, epsRect.top);
    side += line;
    side += "patch cmyk 0.6 0 0.2 0.1\npatch rgb 1 0.25 0\npatch gray 0.5\n";
    struct Ramp {
        ClrColor from, to;
        WorldRect rect;
    } ramps[] = {{Spot(7, 0), Spot(7, 100), Tenths(-25, -10, 5, -5)}, {Spot(7, 100), Spot(8, 100), Tenths(-25, -20, 5, -15)}};
    // The first ramp goes from tint 0 to 100 of ink 7, the second from full ink 7 to full ink 8,
    // so one spot ink fades out as the other comes in.
    for (const Ramp &r : ramps) {
        char from[PS_INK_NAME_SIZE] = "", to[PS_INK_NAME_SIZE] = "";
        PsGetInkName(&r.from, from);
        PsGetInkName(&r.to, to);
        // Ink names may hold blanks: the fields of a ramp line are separated by "|".
        std::snprintf(line, sizeof line, "ramp|%d|%d|%d|%d|%s|%d|%s|%d\n", r.rect.left, r.rect.bottom, r.rect.right,
                      r.rect.top, from, ClrGetShort(&r.from, 2), to, ClrGetShort(&r.to, 2));
        side += line;
    }

    ASSERT_EQ(PsBeginDocument(job), 1);
    // Fountains between two spot inks stay spot fountains (the document setting is off).
    job->outputOptions &= ~Bit(6);
    const int plates = WritePlates(job, [&](int) {
        AffineMatrix identity;
        MtxIdentity(&identity);
        for (const Image &im : images) {
            // The RGB image's rows in base-85 (read through a filter), the CMYK image's in hexadecimal.
            const bool level2 = im.type == BMP_RGB;
            if (level2) {
                // The option bit steers the writer and the definition steers the PostScript that
                // reads the data, so the two change together. Both are put back after the image,
                // because the next plate starts with the CMYK image in hexadecimal.
                job->outputOptions |= Bit(11);
                PsPrintf(job, "/UseLevel2 true def\r\n");
            }
            UdxImage *image = PixelImage(im.type);
            const WorldRect &r = im.rect;
            // Width and height count both edges, hence the + 1, and the height is passed negative.
            // The rectangle is already in page coordinates, so the matrix is the identity.
            EXPECT_EQ(PsDrawImage(job, WriterImage(image), r.right - r.left + 1, -(r.top - r.bottom + 1), &r, &identity, nullptr,
                                  nullptr),
                      1);
            UdxReleaseImage(image);
            if (level2) {
                job->outputOptions &= ~Bit(11);
                PsPrintf(job, "/UseLevel2 false def\r\n");
            }
        }
        // The file's box fills the object's box from the matrix's origin.
        const WorldRect box = {0, epsRect.top - epsRect.bottom, epsRect.right - epsRect.left, 0};
        AffineMatrix at;
        MtxIdentity(&at);
        MtxTranslate(&at, epsRect.left, epsRect.bottom);
        EXPECT_EQ(PsPlaceEps(job, epsFile, box.right + 1, -(box.top + 1), &box, &at, nullptr, nullptr, epsPath.c_str()),
                  1);
        for (const Ramp &r : ramps) {
            POINT points[5];
            uint8_t nodes[5];
            PsMakeRectPath(points, nodes, &r.rect);
            const FillRecord fill = Fountain(r.from, r.to);
            PsDrawPath(job, 5, points, nodes, &fill, nullptr, &r.rect);
        }
    });
    EXPECT_EQ(plates, 6);
    EXPECT_EQ(PsEndDocument(job), 1);
    EXPECT_EQ(job->failed, 0);
    // The file's block is used by the callback on each plate, so it is released only after the
    // document has ended.
    BlkRelease(epsFile);
    InkReleaseCatalog();
    std::snprintf(line, sizeof line, "doc psplates.ps %d\n", plates);
    side += line;
    colourtest::WriteFile(WorkPath("psplates.txt"), side.data(), side.size());
    const std::string text = doc.Text();
    // Fountains between spot inks go out as spot fountains; the RGB image's rows in base-85
    // on the four process plates (a spot plate gets a white box instead).
    EXPECT_EQ(Count(text, " @x\r\n"), 12u);
    // "~>" ends a run of base-85 data, so this counts the RGB image once for each process plate.
    EXPECT_EQ(Count(text, "~>"), 4u);
}

}  // namespace
