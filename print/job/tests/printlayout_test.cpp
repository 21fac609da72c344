// Page layout: the sheets and positions a build makes for each kind, the walks over them
// (copies, duplex printers, manual duplex with printer profiles), shrinking, the limits of
// the tables, and the placement helpers. The booklet order is also written to
// booklet.txt, which printlayout_check.py compares with psbook's order.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/msgboxes.h"
#include "print/job/job.h"

namespace {

// Builds page layouts from small in-memory print job records and compares the resulting tables,
// rectangles and walks with worked values. A test fills in a Record, and Build turns it into
// layout parameters, sets the kind and fills the layout that Built owns. Cells then reads the
// finished tables, while Walk steps through the sheets and so moves the sheet index and side kept
// in the layout itself; a second walk over the same layout needs that state set back. Other tests
// call the margin, fitting, bounds and clone functions on the record directly. Lengths are 254000
// to the inch, and y grows upwards in layout rectangles.
constexpr int32_t kInch = 254000;

// A record on letter paper with a half-inch unprintable border and no printer behind it.
struct Record {
    Record() {
        // The record starts as zero bytes, so whatever is not set below is 0 or null: no handle,
        // no layout, no flags, zero margins and zero printable offsets. Several tests depend on
        // these defaults.
        r = static_cast<PrintJobRecord *>(std::calloc(1, sizeof(PrintJobRecord)));
        r->paperWidth = 85 * kInch / 10;
        r->paperHeight = 11 * kInch;
        // One inch less than the paper in each direction, which is the half-inch border on both
        // sides: 2159000 - 254000 = 1905000 across.
        r->printableWidth = r->paperWidth - kInch;
        r->printableHeight = r->paperHeight - kInch;
        r->pageRect = {-kInch, 3 * kInch / 2, kInch, -3 * kInch / 2};  // 2 by 3 inches
        r->layoutKind = 1;
        r->rows = r->columns = 1;
        r->gapX = r->gapY = kInch / 4;
        r->copies = 1;
        r->pageCount = 1;
        r->autoMargins = 1;
    }
    ~Record() { PrintJobRecordFree(r); }
    // A copy would hold the same pointer, and both destructors would free it.
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    PrintJobRecord *operator->() { return r; }
    PrintJobRecord *r;
};

// Owns the layout from before the build, so a test can still look at the layout after a failed
// build, and leaving the scope frees it either way.
struct Built {
    PrintLayout *layout = PrintLayoutNew();
    int ok = 0;
    ~Built() { PrintLayoutFree(layout); }
};

// Runs the steps in the order they need: parameters from the job, then the kind, then the build.
// The ASSERT leaves only this function, with b.ok still 0, so callers check b.ok themselves.
void Build(Record &rec, Built &b) {
    PrintLayoutParams p;
    PrintLayoutParamsFromJob(&p, rec.r);
    ASSERT_EQ(PrintLayoutSetKind(&p, rec->layoutKind, rec->rows, rec->columns), 1);
    // A custom layout takes its grid from the record's customLayout. This comes after
    // PrintLayoutSetKind, which stores the record's own rows and columns in the parameters.
    if (rec->layoutKind == 4096) PrintLayoutParamsFromCustom(&p, rec.r);
    b.ok = PrintLayoutBuild(b.layout, &p);
}

// Page cells of one sheet's side as page indexes, with "r" after a turned page.
std::string Cells(const PrintLayout *l, int sheet, int side) {
    // Each table holds the sheets one after another, positionsPerSheet entries apiece, so sheet 2
    // of a layout with 9 positions starts at entry 18.
    const PrintLayoutEntry *t = (side ? l->backTable : l->frontTable) + sheet * l->positionsPerSheet;
    std::string s;
    // Stops at cellsPerSheet, which leaves out the marks positions that follow. An empty cell
    // prints as -5.
    for (int i = 0; i < l->cellsPerSheet; ++i) {
        if (i) s += ' ';
        s += std::to_string(t[i].index);
        // Only a half turn is shown; a quarter turn looks like an upright page here and has to be
        // checked on the entry.
        if (t[i].rotation == 180) s += 'r';
    }
    return s;
}

// Rows and columns count signatures, not pages, so a sheet of a kind with several cells per
// signature holds rows x columns x cells. An empty backs list means the layout is expected to be
// one-sided.
struct KindCase {
    const char *name;
    int32_t kind, rows, columns, pages, layoutParam, repeat;
    int32_t sheets;
    std::vector<std::string> fronts, backs;
};

// The booklet of five shows the padding: it is filled up to eight places on two sheets, so the
// first front pairs the missing page 8 with page 1 (-5 0) and its back pairs page 2 with the
// missing page 7 (1 -5).
TEST(PrintLayout, KindsPlacePagesInTheirCells) {
    const KindCase cases[] = {
        {"ten pages 2x2", 1, 2, 2, 10, 1, 0, 3, {"0 1 2 3", "4 5 6 7", "8 9 -5 -5"}, {}},
        {"side by side", 2, 1, 1, 3, 1, 0, 2, {"0 1", "2 -5"}, {}},
        {"side by side, first cell blank", 2, 1, 1, 3, 0, 0, 2, {"-5 0", "1 2"}, {}},
        {"booklet of five", 3, 1, 1, 5, 1, 0, 2, {"-5 0", "-5 2"}, {"1 -5", "3 4"}},
        {"booklet of eight, two signatures", 3, 1, 2, 8, 1, 0, 1, {"7 0 5 2"}, {"1 6 3 4"}},
        {"tumble pairs", 4, 1, 1, 3, 1, 0, 2, {"1r 0", "-5 2"}, {}},
        {"four, upper row turned", 5, 1, 1, 4, 1, 0, 1, {"2r 1r 3 0"}, {}},
        {"four, left column turned", 6, 1, 1, 5, 1, 0, 2, {"2r 3 1r 0", "-5 -5 -5 4"}, {}},
        {"three side by side", 7, 1, 1, 4, 1, 0, 2, {"0 1 2", "3 -5 -5"}, {}},
        {"repeated page 2x1", 1, 1, 2, 2, 1, 1, 2, {"0 0", "1 1"}, {}},
        {"preview only", 9, 1, 1, 4, 1, 0, 0, {}, {}},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        Record rec;
        rec->layoutKind = c.kind;
        rec->rows = c.rows;
        rec->columns = c.columns;
        rec->pageCount = c.pages;
        rec->repeatPage = c.repeat;
        PrintJob handle;
        std::memset(&handle, 0, sizeof handle);
        // The layout parameter comes from the handle; 0 leaves the first cell blank in the
        // side-by-side case, moving three pages from "0 1", "2 -5" to "-5 0", "1 2".
        handle.layoutParam = c.layoutParam;
        rec->handle = &handle;
        Built b;
        Build(rec, b);
        // The handle is a local declared after the record and is gone before the record's
        // destructor runs, so the pointer is cleared while both still exist.
        rec->handle = nullptr;
        ASSERT_EQ(b.ok, 1);
        const PrintLayout *l = b.layout;
        EXPECT_EQ(l->sheetCount, c.sheets);
        EXPECT_EQ(l->twoSided, c.backs.empty() ? 0 : 1);
        // The preview kind builds successfully but has no sheets, so there are no cells to
        // compare.
        if (c.kind == 9) continue;
        // Page cells in one signature. Two booklet signatures side by side have 4 / 2 = 2, which
        // gives 2 x (2 + 1) + 1 = 7 positions: two pages and one marks position per signature, and
        // one for the sheet.
        const int cells = l->cellsPerSheet / (c.rows * c.columns);
        EXPECT_EQ(l->positionsPerSheet, c.rows * c.columns * (cells + 1) + 1);
        EXPECT_EQ(l->totalPositions, l->positionsPerSheet * l->sheetCount);
        // A wrong sheet count does not stop the test, so the loop is bounded by the expected list
        // as well as by the layout.
        for (int s = 0; s < l->sheetCount && s < static_cast<int>(c.fronts.size()); ++s) {
            EXPECT_EQ(Cells(l, s, 0), c.fronts[s]) << "front of sheet " << s;
            if (!c.backs.empty()) {
                EXPECT_EQ(Cells(l, s, 1), c.backs[s]) << "back of sheet " << s;
            }
            // Marks positions follow the page cells: one per signature, the sheet's last.
            const PrintLayoutEntry *t = l->frontTable + s * l->positionsPerSheet;
            for (int g = 0; g < c.rows * c.columns; ++g) EXPECT_EQ(t[l->cellsPerSheet + g].index, -15);
            EXPECT_EQ(t[l->positionsPerSheet - 1].index, -20);
        }
    }
}

TEST(PrintLayout, OtherKindsAreRefused) {
    PrintLayoutParams p;
    std::memset(&p, 0, sizeof p);
    // Kind 8 is refused here although a job handle may carry it; see the margins test for handles
    // below.
    for (int32_t kind : {0, 8, 10, 4095, -1}) EXPECT_EQ(PrintLayoutSetKind(&p, kind, 2, 3), 0) << kind;
    EXPECT_EQ(p.rows, 2);  // stored before the kind is looked at
    EXPECT_EQ(p.columns, 3);
}

// Ten pages 2x2: the positions of the last sheet as the walk hands them out.
TEST(PrintLayout, PositionsOfTheLastSheet) {
    Record rec;
    rec->pageCount = 10;
    rec->rows = rec->columns = 2;
    Built b;
    Build(rec, b);
    ASSERT_EQ(b.ok, 1);
    PrintSheetInfo sheet;
    int sheets = 0;
    while (PrintLayoutNextSheet(b.layout, &sheet)) ++sheets;
    EXPECT_EQ(sheets, 3);
    // The walk steps the index forward before it hands out a sheet, so -1 stands before the first
    // sheet and the third call below arrives at sheet 2.
    b.layout->sheetIndex = -1;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(PrintLayoutNextSheet(b.layout, &sheet), 1);
    // Sheet numbers count from 0, so the last of three is 2.
    EXPECT_EQ(sheet.sheetNumber, 2);
    EXPECT_EQ(sheet.lastSheet, 1);
    EXPECT_EQ(sheet.firstSheet, 0);
    std::vector<int> index, pageIndex, number;
    std::vector<WorldRect> cells;
    PrintPosition pos;
    // Positions are walked within the sheet that PrintLayoutNextSheet last made current, here the
    // third: pages 8 and 9, two empty cells, four signature marks and the sheet's marks.
    while (PrintLayoutNextPosition(b.layout, &pos)) {
        index.push_back(pos.index);
        pageIndex.push_back(pos.pageIndex);
        number.push_back(pos.number);
        cells.push_back(pos.cell);
    }
    EXPECT_EQ(index, (std::vector<int>{8, 9, -5, -5, -15, -15, -15, -15, -20}));
    // A one-cell signature's marks position names the page of that signature.
    EXPECT_EQ(std::vector<int>(pageIndex.begin() + 4, pageIndex.begin() + 8), (std::vector<int>{8, 9, -5, -5}));
    EXPECT_EQ(number, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The walk starts again after the last position.
    EXPECT_EQ(PrintLayoutNextPosition(b.layout, &pos), 1);
    EXPECT_EQ(pos.number, 0);
    // Cells are 2 by 3 inches a quarter inch apart, the block centred by the automatic
    // margins; the marks positions cover their signatures and the whole block.
    const int32_t w = 2 * kInch, h = 3 * kInch, gap = kInch / 4;
    // In numbers, left is -(1016000 + 63500) / 2 = -539750 and top is (1524000 + 63500) / 2 =
    // 793750. With y growing upwards, lower edges are found by subtracting.
    const int32_t left = -(2 * w + gap) / 2, top = (2 * h + gap) / 2;
    EXPECT_EQ(cells[0].left, left);
    EXPECT_EQ(cells[0].top, top);
    EXPECT_EQ(cells[1].left, left + w + gap);
    EXPECT_EQ(cells[3].bottom, top - 2 * h - gap);
    EXPECT_EQ(cells[3].right, left + 2 * w + gap);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells[4 + i].left, cells[i].left);
        EXPECT_EQ(cells[4 + i].bottom, cells[i].bottom);
    }
    EXPECT_EQ(cells[8].left, left);
    EXPECT_EQ(cells[8].top, top);
    EXPECT_EQ(cells[8].right, cells[3].right);
    EXPECT_EQ(cells[8].bottom, cells[3].bottom);
    EXPECT_EQ(b.layout->usedRect.right, cells[3].right);
}

// A page turned by 180 degrees has its rectangle stored with opposite corners swapped, so the
// rotation is carried by the rectangle as well as by the rotation field.
TEST(PrintLayout, TurnedPagesStoreTheirCellTurned) {
    Record rec;
    rec->layoutKind = 4;
    rec->pageCount = 2;
    Built b;
    Build(rec, b);
    ASSERT_EQ(b.ok, 1);
    PrintSheetInfo sheet;
    ASSERT_EQ(PrintLayoutNextSheet(b.layout, &sheet), 1);
    PrintPosition upper, lower;
    ASSERT_EQ(PrintLayoutNextPosition(b.layout, &upper), 1);
    ASSERT_EQ(PrintLayoutNextPosition(b.layout, &lower), 1);
    EXPECT_EQ(upper.index, 1);
    EXPECT_EQ(upper.rotation, 180);
    EXPECT_GT(upper.cell.left, upper.cell.right);  // right, bottom, left, top
    EXPECT_LT(upper.cell.top, upper.cell.bottom);
    EXPECT_EQ(lower.index, 0);
    // The stored bottom of the turned cell is its upper edge on the paper. It lies 3 inches above
    // the lower page's top, and the stored top meets that page exactly, so the two pages share an
    // edge.
    EXPECT_EQ(upper.cell.bottom, lower.cell.top + 3 * kInch);  // one page higher
    EXPECT_EQ(upper.cell.top, lower.cell.top);
    EXPECT_EQ(upper.cell.right, lower.cell.left);
}

// The expected walk also carries ^ wherever the first-sheet flag is set.
struct WalkCase {
    const char *name;
    int32_t kind, pages, copies;
    bool collate, driverCopies, duplexPrinter;
    const char *walk;  // sheet, F or B, and * on the last sheet
};

// Writes a whole walk as text, one word per sheet handed out. The duplex argument selects the
// manual duplex walk with its profile; a printer that can print both sides is handled by the
// ordinary walk through the device capabilities.
std::string Walk(PrintLayout *l, bool duplex = false, const int32_t *profile = nullptr) {
    std::string s;
    PrintSheetInfo sheet;
    // The limit ends a walk that would otherwise go on for ever; its overlong text then fails the
    // comparison.
    for (int guard = 0; guard < 100; ++guard) {
        // Filled with non-zero bytes before each call, so a field the walk fails to set shows up
        // as a strange number or an extra mark instead of keeping the last sheet's value.
        std::memset(&sheet, 0xb0, sizeof sheet);
        if (!(duplex ? PrintLayoutNextSheetDuplex(l, &sheet, profile) : PrintLayoutNextSheet(l, &sheet))) break;
        if (!s.empty()) s += ' ';
        // The side is read from the layout after the call, since the walk changes it when it moves
        // from fronts to backs.
        s += std::to_string(sheet.sheetNumber) + (l->side ? "B" : "F");
        if (sheet.lastSheet) s += '*';
        if (sheet.firstSheet) s += '^';
    }
    return s;
}

// The first-sheet flag returns with every copy of the first front, while the last-sheet flag
// appears once, at the very end. Two sheets in three collated copies therefore give three ^ and
// one *.
TEST(PrintLayout, SheetWalksWithCopiesAndDuplexPrinters) {
    const WalkCase cases[] = {
        {"one copy", 1, 2, 1, false, false, false, "0F^ 1F*"},
        {"three copies uncollated", 1, 2, 3, false, false, false, "0F^ 0F^ 0F^ 1F 1F 1F*"},
        {"three copies collated", 1, 2, 3, true, false, false, "0F^ 1F 0F^ 1F 0F^ 1F*"},
        {"the printer makes uncollated copies", 1, 2, 3, false, true, false, "0F^ 1F*"},
        {"the printer cannot collate", 1, 2, 2, true, true, false, "0F^ 1F 0F^ 1F*"},
        {"booklet, fronts then backs", 3, 8, 1, false, false, false, "0F^ 1F 0B 1B*"},
        {"booklet on a duplex printer", 3, 8, 1, false, false, true, "0F^ 0B 1F 1B*"},
        {"booklet duplex, two uncollated", 3, 4, 2, false, false, true, "0F^ 0F^ 0B 0B*"},
        {"one-sided on a duplex printer", 1, 2, 1, false, false, true, "0F^ 1F*"},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.name);
        Record rec;
        rec->layoutKind = c.kind;
        rec->pageCount = c.pages;
        rec->copies = c.copies;
        rec->flags = c.collate ? static_cast<uint32_t>(PRINT_FLAG_COLLATE) : 0u;
        // When the printer makes the copies, each sheet is walked once. The capabilities set here
        // do not include collating, so a collated job still repeats its sheets itself: two copies
        // walk 0 1 0 1.
        rec->deviceCaps = 0;
        if (c.driverCopies) rec->deviceCaps |= PRINT_DEVCAPS_COPIES;
        if (c.duplexPrinter) rec->deviceCaps |= PRINT_DEVCAPS_DUPLEX;
        Built b;
        Build(rec, b);
        ASSERT_EQ(b.ok, 1);
        EXPECT_EQ(Walk(b.layout), c.walk);
    }
}

struct DuplexCase {
    const char *profile;
    int32_t copies;
    bool collate;
    const char *walk;
};

// Digit 0 reverses the fronts, digit 1 reverses the backs, and digit 2 puts the backs first. The
// last-sheet flag follows the order of printing, but the first-sheet flag stays with sheet 0 on
// the side printed first, so "1000000" has its ^ on the third sheet out.
TEST(PrintLayout, ManualDuplexWalksFollowTheProfile) {
    const DuplexCase cases[] = {
        {"0000000", 1, false, "0F^ 1F 2F 0B 1B 2B*"},
        {"1000000", 1, false, "2F 1F 0F^ 0B 1B 2B*"},
        {"0100000", 1, false, "0F^ 1F 2F 2B 1B 0B*"},
        {"1100000", 1, false, "2F 1F 0F^ 2B 1B 0B*"},
        {"0010000", 1, false, "0B^ 1B 2B 0F 1F 2F*"},
        {"0110000", 1, false, "2B 1B 0B^ 0F 1F 2F*"},
        {"0000000", 2, true, "0F^ 1F 2F 0B 1B 2B 0F^ 1F 2F 0B 1B 2B*"},
        {"1000000", 2, false, "2F 2F 1F 1F 0F^ 0F^ 0B 0B 1B 1B 2B 2B*"},
    };
    for (const DuplexCase &c : cases) {
        SCOPED_TRACE(c.profile);
        Record rec;
        rec->layoutKind = 3;
        // Four pages go on each sheet, two per side, so 12 pages leave no empty cells.
        rec->pageCount = 12;  // a booklet of three sheets
        rec->copies = c.copies;
        rec->flags = c.collate ? static_cast<uint32_t>(PRINT_FLAG_COLLATE) : 0u;
        Built b;
        Build(rec, b);
        ASSERT_EQ(b.ok, 1);
        ASSERT_EQ(b.layout->sheetCount, 3);
        int32_t profile[7];
        for (int i = 0; i < 7; ++i) profile[i] = c.profile[i] - '0';
        // The job driver's start: the side digit 2 names, from the last sheet when that
        // side is reversed.
        b.layout->side = profile[2];
        // A reversed walk steps down before handing out a sheet, so it starts one past the end: an
        // index of 3 gives sheet 2 first. For "1100000" digit 2 is 0 and digit 0 is set, so the
        // fronts begin from there.
        if ((profile[1] && profile[2]) || (profile[0] && !profile[2])) b.layout->sheetIndex = b.layout->sheetCount;
        EXPECT_EQ(Walk(b.layout, true, profile), c.walk);
    }
}

// Two 6-inch pages need 12 inches but have 7.5 between the margins, so the scale is 0.625 and one
// page takes 3.75 inches. With the exact flag the scale stays 1 and the block may run off the
// paper.
TEST(PrintLayout, ShrinksToFitUnlessExact) {
    struct Case {
        const char *name;
        int32_t exact;
        double scale;
    } cases[] = {{"shrunk", 0, 0.0}, {"exact", 1, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record rec;
        rec->pageRect = {-3 * kInch, 4 * kInch, 3 * kInch, -4 * kInch};  // 6 by 8 inches
        rec->layoutKind = 2;  // 12 inches across on 8.5-inch paper
        rec->pageCount = 2;
        rec->autoMargins = 0;
        rec->marginLeft = rec->marginRight = rec->marginTop = rec->marginBottom = kInch / 2;
        rec->exactLayout = c.exact;
        Built b;
        Build(rec, b);
        ASSERT_EQ(b.ok, 1);
        const PrintLayout *l = b.layout;
        // A scale of 0 in the table means that the expected value is worked out from the paper.
        const double expected = c.scale ? c.scale : (85 * kInch / 10 - kInch) / (12.0 * kInch);
        // The step may be off by two units because the scaled size is rounded to whole units.
        EXPECT_NEAR(l->cellStepX, 6 * kInch * expected, 2);
        EXPECT_NEAR(l->cellStepY, 8 * kInch * expected, 2);
        const WorldRect &cell = l->frontRects[0];
        // The block hangs from the top left margin, measured from the middle of the sheet, where
        // the layout has its origin.
        EXPECT_EQ(cell.left, -rec->paperWidth / 2 + kInch / 2);
        EXPECT_EQ(cell.top, rec->paperHeight / 2 - kInch / 2);
        EXPECT_EQ(l->frontRects[1].left, cell.left + l->cellStepX);
    }
}

TEST(PrintLayout, CustomTablesOneAndTwoSided) {
    Record rec;
    rec->layoutKind = 4096;
    rec->pageCount = 5;
    // Offsets count from the first page of the sheet. On the third one-sided sheet that page is
    // index 4, so offset 2 would be index 5, past the last of five pages, and becomes -5, while
    // offset 1 gives 4.
    int32_t front[] = {2, 0, 1, 180};  // (1-based offset, rotation) per cell
    int32_t back[] = {3, 0, 4, 90};
    rec->customLayout.columns = 2;
    rec->customLayout.rows = 1;
    rec->customLayout.frontCells = front;
    rec->customLayout.gapX = kInch / 10;
    {
        Built b;
        Build(rec, b);
        ASSERT_EQ(b.ok, 1);
        EXPECT_EQ(b.layout->twoSided, 0);
        ASSERT_EQ(b.layout->sheetCount, 3);
        EXPECT_EQ(Cells(b.layout, 0, 0), "1 0r");
        EXPECT_EQ(Cells(b.layout, 2, 0), "-5 4r");
        // The inner gap comes off each cell's right side.
        EXPECT_EQ(b.layout->frontRects[0].right - b.layout->frontRects[0].left, b.layout->cellStepX - kInch / 10);
    }
    rec->customLayout.twoSided = 1;
    rec->customLayout.backCells = back;
    {
        Built b;
        Build(rec, b);
        ASSERT_EQ(b.ok, 1);
        EXPECT_EQ(b.layout->twoSided, 1);
        // With a back side each sheet takes four pages instead of two, so five pages need two
        // sheets instead of three.
        ASSERT_EQ(b.layout->sheetCount, 2);
        // Cells does not show a quarter turn, so the rotation is read from the entry itself.
        int32_t rotation = b.layout->backTable[1].rotation;
        EXPECT_EQ(Cells(b.layout, 0, 0), "1 0r");
        EXPECT_EQ(Cells(b.layout, 0, 1), "2 3");
        EXPECT_EQ(rotation, 90);
        EXPECT_EQ(Cells(b.layout, 1, 0), "-5 4r");
        EXPECT_EQ(Cells(b.layout, 1, 1), "-5 -5");
        // On a back side the inner gap comes off the left.
        EXPECT_EQ(b.layout->backRects[0].left, b.layout->frontRects[0].left + kInch / 10);
    }
    // A custom grid without cells makes empty cells, never a read past the tables.
    rec->customLayout.columns = 0;
    {
        Built b;
        Build(rec, b);
        ASSERT_EQ(b.ok, 1);
        // The record still asks for two sides at this point; a grid without cells comes out
        // one-sided all the same.
        EXPECT_EQ(b.layout->twoSided, 0);
        EXPECT_EQ(Cells(b.layout, 0, 0), "-5");
    }
}

// The first case needs 2 x 2500000000 + 1 positions for a single sheet. The second has 20001
// positions on each of 200000 sheets, 4000200000 in all, which is more than a signed 32-bit count
// can hold.
TEST(PrintLayout, TablesTooLargeFailInsteadOfWrapping) {
    struct Case {
        const char *name;
        int32_t rows, columns, pages, repeat;
    } cases[] = {
        {"positions of one sheet past 32 bits", 50000, 50000, 1, 0},
        {"a repeated page: positions x sheets past 32 bits", 100, 100, 200000, 1},
        {"one cell per sheet, every page", 1, 1, 2147483647, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record rec;
        rec->rows = c.rows;
        rec->columns = c.columns;
        rec->pageCount = c.pages;
        rec->repeatPage = c.repeat;
        // The margins stay as given, so the outcome depends on the table sizes alone.
        rec->autoMargins = 0;
        Built b;
        Build(rec, b);
        EXPECT_EQ(b.ok, 0);
        // A failed build leaves no table behind, and walking the layout then ends at once instead
        // of reading through a null pointer.
        EXPECT_EQ(b.layout->frontTable, nullptr);
        PrintSheetInfo sheet;
        EXPECT_EQ(PrintLayoutNextSheet(b.layout, &sheet), 0);
    }
}

// With nothing to print, the block is 0 wide, so the automatic left margin becomes half the paper
// width, 1079500, and the cells take no room.
TEST(PrintLayout, EmptySignatureKeepsScaleOne) {
    Record rec;
    rec->pageRect = {0, 0, 0, 0};
    rec->rows = 2;
    rec->pageCount = 4;
    Built b;
    Build(rec, b);  // the automatic margins and the build both divide by the signature
    ASSERT_EQ(b.ok, 1);
    EXPECT_EQ(rec->marginLeft, rec->paperWidth / 2);
    EXPECT_EQ(b.layout->sheetCount, 2);
    EXPECT_EQ(b.layout->cellStepX, 0);
}

// Across, (2159000 - 1079500) / 2 = 539750; down, (2794000 - 1587500) / 2 = 603250. The quarter
// inch across lies between the two pages of the one signature.
TEST(PrintLayout, AutomaticMarginsCentreTheBlock) {
    Record rec;
    rec->layoutKind = 2;  // 4 inches + a quarter across, 3 down
    rec->rows = 2;
    PrintAutoMargins(rec.r);
    EXPECT_EQ(rec->marginLeft, (rec->paperWidth - (4 * kInch + kInch / 4)) / 2);
    EXPECT_EQ(rec->marginTop, (rec->paperHeight - (6 * kInch + kInch / 4)) / 2);
    EXPECT_EQ(rec->marginRight, rec->marginLeft);
    // Too wide: shrunk to fit, so nothing is left over across.
    rec->pageRect = {-5 * kInch, kInch, 5 * kInch, -kInch};
    PrintAutoMargins(rec.r);
    EXPECT_EQ(rec->marginLeft, 0);
    EXPECT_GT(rec->marginTop, 0);
}

// Taking a job from its handle sets the margins at once: centred on the handle's page for
// every layout kind but the exact one (kind 8), which keeps the margins it has.
TEST(PrintLayout, JobFromHandleSetsTheAutomaticMargins) {
    const struct {
        int32_t kind;
        int32_t autoMargins;
    } cases[] = {{1, 1}, {2, 1}, {8, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        Record rec;
        // A value that centring would not produce, so an untouched margin can be told from a
        // computed one.
        rec->marginLeft = rec->marginRight = rec->marginTop = rec->marginBottom = 12345;
        PrintJob handle = {};
        handle.pageRect = {-kInch, kInch, kInch, -kInch};  // 2 by 2 inches
        handle.layoutKind = c.kind;
        handle.rows = handle.columns = 1;
        PrintJobFromHandle(rec.r, &handle);
        rec->handle = nullptr;
        EXPECT_EQ(rec->autoMargins, c.autoMargins);
        // The handle's 2 by 2 inch page replaces the record's 2 by 3: (2159000 - 508000) / 2 =
        // 825500 across and 1143000 down.
        const int32_t left = c.autoMargins ? (rec->paperWidth - 2 * kInch) / 2 : 12345;
        const int32_t top = c.autoMargins ? (rec->paperHeight - 2 * kInch) / 2 : 12345;
        if (c.kind == 2) {  // a folded signature: its size is the kind's (shown above)
            EXPECT_NE(rec->marginLeft, 12345);
            continue;
        }
        EXPECT_EQ(rec->marginLeft, left);
        EXPECT_EQ(rec->marginRight, left);
        EXPECT_EQ(rec->marginTop, top);
        EXPECT_EQ(rec->marginBottom, top);
    }
}

// The parameters keep the margins as asked, while the record's own are raised to at least half the
// printable offset. Left goes from 1000 to 60000 / 2 = 30000, and top stays at 50000 because 40000
// / 2 is less.
TEST(PrintLayout, ParamsFromJobKeepTheMarginsAskedFor) {
    Record rec;
    rec->autoMargins = 0;
    rec->marginLeft = 1000;
    rec->marginTop = 50000;
    rec->printableOffsetX = 60000;
    rec->printableOffsetY = 40000;
    PrintLayoutParams p;
    PrintLayoutParamsFromJob(&p, rec.r);
    EXPECT_EQ(p.margins.left, 1000);
    EXPECT_EQ(p.margins.top, 50000);
    EXPECT_EQ(rec->marginLeft, 30000);
    EXPECT_EQ(rec->marginRight, 30000);
    EXPECT_EQ(rec->marginTop, 50000);
    EXPECT_EQ(rec->marginBottom, 20000);
    EXPECT_EQ(p.sheetRect.left, -rec->paperWidth / 2);
    EXPECT_EQ(p.sheetRect.top, rec->paperHeight / 2);
    EXPECT_EQ(p.layoutParam, 1);
    EXPECT_EQ(p.copies, 1);
}

TEST(PrintLayout, RecordCloneCopiesTheLayout) {
    Record rec;
    rec->pageCount = 6;
    rec->rows = 2;
    PrintRebuildLayout(rec.r);
    ASSERT_NE(rec->layout, nullptr);
    ASSERT_NE(rec->sheet, nullptr);
    // Rebuilding also steps to the first sheet, so the record is ready to use without a further
    // call.
    EXPECT_EQ(static_cast<PrintSheetInfo *>(rec->sheet)->sheetNumber, 0);
    PrintJobRecord *copy = PrintJobRecordClone(rec.r);
    ASSERT_NE(copy, nullptr);
    const PrintLayout *a = static_cast<PrintLayout *>(rec->layout), *c = static_cast<PrintLayout *>(copy->layout);
    ASSERT_NE(c, nullptr);
    // The clone must have tables of its own with equal contents, because each record frees its
    // layout separately.
    EXPECT_NE(c->frontTable, a->frontTable);
    EXPECT_EQ(std::memcmp(c->frontTable, a->frontTable, sizeof(PrintLayoutEntry) * a->totalPositions), 0);
    EXPECT_EQ(std::memcmp(c->frontRects, a->frontRects, sizeof(WorldRect) * a->positionsPerSheet), 0);
    EXPECT_EQ(Cells(c, 2, 0), "4 5");
    PrintJobRecordFree(copy);
    // Kind 9 keeps a layout it already has.
    rec->layoutKind = 9;
    void *kept = rec->layout;
    PrintRebuildLayout(rec.r);
    EXPECT_EQ(rec->layout, kept);
}

TEST(PrintLayout, CurrentPageEntry) {
    Record rec;
    rec->pageCount = 3;
    rec->firstPage = 1;
    rec->lastPage = 3;
    rec->pageList = static_cast<int32_t *>(std::malloc(3 * sizeof(int32_t)));
    PrintPageEntry *entries = static_cast<PrintPageEntry *>(std::calloc(3, sizeof(PrintPageEntry)));
    for (int i = 0; i < 3; ++i) rec->pageList[i] = entries[i].pageNumber = 1 + i;
    rec->pageTable = entries;
    EXPECT_EQ(PrintCurrentPageEntry(rec.r), nullptr);  // no layout yet
    PrintRebuildLayout(rec.r);
    // With one page per sheet the entry follows the current sheet, so stepping to the next sheet
    // is enough to change it.
    EXPECT_EQ(PrintCurrentPageEntry(rec.r), &entries[0]);
    PrintLayoutNextSheet(static_cast<PrintLayout *>(rec->layout), static_cast<PrintSheetInfo *>(rec->sheet));
    EXPECT_EQ(PrintCurrentPageEntry(rec.r), &entries[1]);
    // Other layouts: the page of the current position, none on a marks position.
    rec->rows = 2;
    PrintRebuildLayout(rec.r);
    PrintPosition *pos = static_cast<PrintPosition *>(std::calloc(1, sizeof(PrintPosition)));
    rec->position = pos;
    // The first call gives page index 0 and the second index 1, which leads through the page list
    // to page 2.
    PrintLayoutNextPosition(static_cast<PrintLayout *>(rec->layout), pos);
    PrintLayoutNextPosition(static_cast<PrintLayout *>(rec->layout), pos);
    EXPECT_EQ(PrintCurrentPageEntry(rec.r), &entries[1]);
    pos->index = -15;
    EXPECT_EQ(PrintCurrentPageEntry(rec.r), nullptr);
    rec->pageTable = nullptr;  // the least form of the page table frees only the array
    std::free(entries);
}

TEST(PrintLayout, FitRectAndProportions) {
    Record rec;
    const WorldRect wide = {0, 100, 400, 0}, tall = {0, 400, 100, 0};
    WorldRect out;
    // Without keeping proportions the 4 to 1 source is stretched over the whole printable area.
    // The result is measured from the paper's top left corner with y growing downwards, unlike the
    // layout rectangles.
    PrintFitRect(rec.r, &wide, &out, 0);
    EXPECT_EQ(out.left, kInch / 2);
    EXPECT_EQ(out.top, kInch / 2);
    EXPECT_EQ(out.right, rec->paperWidth - kInch / 2);
    EXPECT_EQ(out.bottom, rec->paperHeight - kInch / 2);
    struct Case {
        const WorldRect *source;
        WorldRect target, expected;
    } cases[] = {
        {&wide, {0, 0, 400, 400}, {0, 150, 400, 250}},    // lowered, page coordinates
        {&tall, {0, 0, 400, 400}, {150, 0, 250, 400}},    // narrowed
        {&wide, {0, 400, 400, 0}, {0, 250, 400, 150}},    // y up
        {&wide, {0, 0, 400, 100}, {0, 0, 400, 100}},      // already right
    };
    // A 400 by 100 source in a 400 by 400 target keeps the width and gets a height of 100, centred
    // by (400 - 100) / 2 = 150 on each side. The target's direction of y is kept.
    for (const Case &c : cases) {
        WorldRect t = c.target;
        PrintKeepProportions(c.source, &t);
        EXPECT_EQ(t.left, c.expected.left);
        EXPECT_EQ(t.top, c.expected.top);
        EXPECT_EQ(t.right, c.expected.right);
        EXPECT_EQ(t.bottom, c.expected.bottom);
    }
}

TEST(PrintLayout, SheetBoundsGrowForMarks) {
    Record rec;
    PrintRebuildLayout(rec.r);
    WorldRect bounds;
    ASSERT_EQ(PrintSheetBounds(rec.r, &bounds), 1);
    const WorldRect used = static_cast<PrintLayout *>(rec->layout)->usedRect;
    EXPECT_EQ(bounds.left, used.left);
    EXPECT_EQ(bounds.top, used.top);
    rec->printOptions = 1u << 15;  // crop marks
    ASSERT_EQ(PrintSheetBounds(rec.r, &bounds), 1);
    // Crop marks add half an inch on every side, so the 2 by 3 inch page needs 3 by 4 inches and
    // the 7.5 by 10 inch printable area allows a scale of 2.5.
    EXPECT_EQ(bounds.left, used.left - 127000);
    EXPECT_EQ(bounds.bottom, used.bottom - 127000);
    double scale = 0;
    // Starts away from 0 so that the check below proves the centre was written.
    POINT centre = {1, 1};
    ASSERT_EQ(PrintSheetFit(rec.r, &scale, &centre), 1);
    EXPECT_NEAR(scale, static_cast<double>(rec->printableWidth) / (bounds.right - bounds.left), 1e-9);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.y, 0);
    // A page fitted to the printable area is drawn over all of it.
    rec->printOptions = 0;
    rec->pageList = static_cast<int32_t *>(std::malloc(sizeof(int32_t)));
    rec->pageList[0] = 1;
    PrintPageEntry *entry = static_cast<PrintPageEntry *>(std::calloc(1, sizeof(PrintPageEntry)));
    entry->pageNumber = 1;
    entry->placementFlags = PRINT_PLACE_FIT;
    entry->pageExtent = {0, kInch, kInch, 0};
    rec->pageTable = entry;
    ASSERT_EQ(PrintSheetBounds(rec.r, &bounds), 1);
    EXPECT_EQ(bounds.left, -rec->printableWidth / 2);
    EXPECT_EQ(bounds.top, rec->printableHeight / 2);
    EXPECT_EQ(bounds.right - bounds.left, rec->printableWidth);
    entry->placementFlags |= PRINT_PLACE_KEEP_PROPORTIONS;  // a square page: 7.5 inches square
    ASSERT_EQ(PrintSheetBounds(rec.r, &bounds), 1);
    EXPECT_EQ(bounds.top - bounds.bottom, rec->printableWidth);
    PrintLayoutFree(rec->layout);
    // Cleared after the free, or the record's destructor would free the layout a second time.
    rec->layout = nullptr;
    // A failed fit must leave the caller's scale as it was.
    scale = 7;
    EXPECT_EQ(PrintSheetFit(rec.r, &scale, &centre), 0);
    EXPECT_EQ(scale, 7);
}

// Without an owner window there is nothing for the box to disable, so the task-modal style is what
// blocks the thread's other top-level windows.
TEST(PrintLayout, MessageIsTaskModalWithoutOwner) {
    testsupport::MessageBoxRecorder boxes;
    PrintMessage("Job", "Paper out");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
    EXPECT_EQ(boxes.boxes()[0].caption, "Job");
    EXPECT_EQ(boxes.boxes()[0].text, "Paper out");
    EXPECT_TRUE(boxes.boxes()[0].style & MB_TASKMODAL);
}

// Booklets of 1 to 17 pages: per sheet, front then back, 1-based pages (0 = blank), for
// printlayout_check.py to compare with psbook.
TEST(PrintLayout, WritesBookletOrders) {
    FILE *out = std::fopen("booklet.txt", "w");
    ASSERT_NE(out, nullptr);
    // Runs past several multiples of four, so each amount of padding occurs and the sheet count
    // goes from 1 to 5.
    for (int pages = 1; pages <= 17; ++pages) {
        Record rec;
        rec->layoutKind = 3;
        rec->pageCount = pages;
        Built b;
        Build(rec, b);
        ASSERT_EQ(b.ok, 1);
        std::fprintf(out, "%d:", pages);
        for (int s = 0; s < b.layout->sheetCount; ++s)
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < 2; ++i) {
                    // Two page cells per side; the marks positions behind them are skipped. Five
                    // pages give "5: 0 1 2 0 0 3 4 5".
                    const int32_t index = (side ? b.layout->backTable : b.layout->frontTable)[s * b.layout->positionsPerSheet + i].index;
                    std::fprintf(out, " %d", index < 0 ? 0 : index + 1);
                }
        std::fprintf(out, "\n");
    }
    std::fclose(out);
}

}  // namespace
