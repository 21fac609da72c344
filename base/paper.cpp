/* Named paper sizes and printer paper codes. */
#include "base/paper.h"

#include "base/pathparts.h"
#include "resources/resource.h"
#include "base/utillib.h"

namespace {

// Turns a table entry number or a printer paper code into a filled PaperInfo record. PaperGetEntry
// indexes kPapers directly, while PaperFromDmPaperSize searches kCodes and hands the match either
// to PaperGetEntry or, for an explicit size, to _PaperSetCustom. All three return the unit of the
// size, or -1 when they refuse, so 0 is a valid answer. The position of an entry in kPapers is its
// identity: the name strings and the entry numbers in kCodes both depend on it, so inserting or
// reordering entries means changing those as well.
struct PaperEntry {
    int32_t width, height, flag, unit;
};

// The unit says only how a size is defined; the numbers are all in 0.1 micrometre. An inch is
// 254000 and a millimetre 10000, so 2159000 is 8.5 inches and 2100000 is 210 mm.
constexpr int32_t kInch = PAPER_UNIT_INCH;
constexpr int32_t kMm = PAPER_UNIT_MM;

// Entry i is named by string IDS_PAPER_NAMES + i. Envelopes (30 to 37) keep their
// long side as the width.
const PaperEntry kPapers[PAPER_ENTRY_COUNT] = {
    {0, 0, 1, PAPER_UNIT_NONE},           {0, 0, 0, PAPER_UNIT_NONE},
    {1861820, 2794000, 1, kInch},         {2159000, 2794000, 1, kInch},
    {2159000, 3556000, 1, kInch},         {2794000, 4318000, 1, kInch},
    {1397000, 2159000, 1, kInch},         {1841500, 2667000, 1, kInch},
    {2794000, 3779520, 1, kInch},         {2794000, 4318000, 1, kInch},
    {4572000, 6096000, 1, kInch},         {8410000, 11890000, 1, kMm},
    {5940000, 8410000, 1, kMm},           {4200000, 5940000, 1, kMm},
    {2970000, 4200000, 1, kMm},           {2100000, 2970000, 1, kMm},
    {1480000, 2100000, 1, kMm},           {1050000, 1480000, 1, kMm},
    {7070000, 10000000, 1, kMm},          {2500000, 3530000, 1, kMm},
    {1760000, 2500000, 1, kMm},           {2570000, 3640000, 1, kMm},
    {1820000, 2570000, 1, kMm},           {3240000, 4580000, 1, kMm},
    {2290000, 3240000, 1, kMm},           {1620000, 2290000, 1, kMm},
    {1140000, 1620000, 1, kMm},           {4300000, 6100000, 1, kMm},
    {3050000, 4300000, 1, kMm},           {2150000, 3050000, 1, kMm},
    {2255520, 985520, 0, kInch},          {2413000, 1049020, 0, kInch},
    {2636520, 1143000, 0, kInch},         {2794000, 1206500, 0, kInch},
    {2921000, 1270000, 0, kInch},         {1905000, 985520, 0, kInch},
    {2179320, 985520, 0, kInch},          {2200000, 1100000, 0, kMm},
    {2159000, 3048000, 0, kInch},         {2159000, 3302000, 0, kInch},
};

// A printer paper code: a table entry (entry >= 0) or an explicit size.
struct PaperCode {
    // With entry >= 0 the other three fields are 0 and not read. An entry of -1 makes width,
    // height and unit count.
    int32_t code, entry, width, height, unit;
};

// Searched by code, not by position, so gaps such as 48 and 49 are allowed. Several codes may
// share one entry: 9 and 10 both lead to entry 15. Code 4 carries its own size because it is 17 x
// 11 inches, while entry 5, used by code 3, is 11 x 17.
const PaperCode kCodes[] = {
    {1, 3, 0, 0, 0},           {2, -1, 2159000, 2794000, kInch},  {3, 5, 0, 0, 0},
    {4, -1, 4318000, 2794000, kInch},  {5, 4, 0, 0, 0},           {6, 6, 0, 0, 0},
    {7, 7, 0, 0, 0},           {8, 14, 0, 0, 0},          {9, 15, 0, 0, 0},
    {10, 15, 0, 0, 0},         {11, 16, 0, 0, 0},         {12, 19, 0, 0, 0},
    {13, 22, 0, 0, 0},         {14, -1, 2159000, 3302000, kInch},
    {15, -1, 2150000, 2750000, kMm},   {16, -1, 2540000, 3556000, kInch},
    {17, -1, 2794000, 4318000, kInch}, {18, -1, 2159000, 2794000, kInch},
    {19, 30, 0, 0, 0},         {20, 31, 0, 0, 0},         {21, 32, 0, 0, 0},
    {22, 33, 0, 0, 0},         {23, 34, 0, 0, 0},
    {24, -1, 4318000, 5588000, kInch}, {25, -1, 5588000, 8636000, kInch},
    {26, -1, 8636000, 11176000, kInch},
    {27, 37, 0, 0, 0},         {28, 25, 0, 0, 0},         {29, 23, 0, 0, 0},
    {30, 24, 0, 0, 0},         {31, 26, 0, 0, 0},
    {32, -1, 1140000, 2290000, kMm},
    {33, 19, 0, 0, 0},         {34, 20, 0, 0, 0},
    {35, -1, 1760000, 1250000, kMm},   {36, -1, 1100000, 2300000, kMm},
    {37, -1, 984250, 1905000, kInch},  {38, -1, 920750, 1651000, kInch},
    {39, -1, 3778250, 2794000, kInch},
    {40, 38, 0, 0, 0},         {41, 39, 0, 0, 0},         {42, 19, 0, 0, 0},
    {43, -1, 1000000, 1480000, kMm},   {44, -1, 2286000, 2794000, kInch},
    {45, -1, 2540000, 2794000, kInch}, {46, -1, 3810000, 2794000, kInch},
    {47, -1, 2200000, 2200000, kMm},
    {50, -1, 2286000, 3048000, kInch}, {51, -1, 2286000, 3810000, kInch},
    {52, -1, 2969260, 4572000, kInch}, {53, -1, 2354580, 3223260, kMm},
    {54, -1, 2032000, 2794000, kInch}, {55, -1, 2100000, 2970000, kMm},
    {56, -1, 2286000, 3048000, kInch}, {57, -1, 2270000, 3560000, kMm},
    {58, -1, 3050000, 4870000, kMm},   {59, -1, 2159000, 3223260, kInch},
    {60, -1, 2100000, 3000000, kMm},   {61, -1, 1480000, 2100000, kMm},
    {62, -1, 1820000, 2570000, kMm},   {63, -1, 3220000, 4450000, kMm},
    {64, -1, 1740000, 2350000, kMm},   {65, -1, 2100000, 2760000, kMm},
    {66, 13, 0, 0, 0},         {67, 14, 0, 0, 0},
    {68, -1, 3220000, 4450000, kMm},
};

}  // namespace

int32_t PaperGetEntry(int32_t entry, PaperInfo *paper) {
    // The range is checked before the table is indexed and before anything is written, so a
    // refused call leaves the record as it was.
    if (!paper || entry < 0 || entry >= PAPER_ENTRY_COUNT) return -1;
    const PaperEntry &e = kPapers[entry];
    paper->index = entry;
    // The record gets its own copy of the name, limited to the size of its 64-byte field.
    PathCopyBounded(paper->name, LoadStr(IDS_PAPER_NAMES + entry), sizeof paper->name);
    paper->width = e.width;
    paper->height = e.height;
    paper->flag = e.flag;
    paper->unit = e.unit;
    return e.unit;
}

// Code 9 leads to entry 15, so the record gets 2100000 x 2970000 and the result is 2. Code 14 has
// no entry and sets 2159000 x 3302000 directly, with the result 1.
int32_t PaperFromDmPaperSize(int32_t code, PaperInfo *paper) {
    if (!paper) return -1;
    for (const PaperCode &c : kCodes) {
        if (c.code != code) continue;
        // The entry numbers in kCodes must stay below PAPER_ENTRY_COUNT; otherwise PaperGetEntry
        // refuses and the caller sees -1 for a listed code.
        if (c.entry >= 0) return PaperGetEntry(c.entry, paper);
        return _PaperSetCustom(paper, c.width, c.height, c.unit);
    }
    // An unlisted code, 48 for example, is not reported as an error: the result is 1, and only the
    // zero width and height show that no size is known.
    return _PaperSetCustom(paper, 0, 0, kInch);
}

int32_t _PaperSetCustom(PaperInfo *paper, int32_t width, int32_t height, int32_t unit) {
    if (!paper) return -1;
    // Index 0 is also a real table entry, so the index alone does not identify an explicit size.
    // The flag tells them apart: entry 0 has flag 1, an explicit size has 0.
    paper->index = 0;
    paper->width = width;
    paper->height = height;
    paper->flag = 0;
    // The unit is stored and returned as given, without a check against the PAPER_UNIT values.
    paper->unit = unit;
    return unit;
}
