/*
 * Writes printer marks as PostScript text around the cell of the job's current layout position.
 * PsWriteMarks, PsWriteCropMarks and PsWritePageNumber each open a mark block, set the drawing
 * state, write their marks and close the block again. The registration, file information and
 * densitometer writers rely on a block their caller has opened, while PsWriteMarks puts the colour
 * bar out ahead of it. Places are computed in sheet units, with y growing upward, and turn into
 * points only in WriteXY and MoveTo. A writer that finds no current position writes nothing.
 */
#include "print/postscript/psmarks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "graphics/colour/colour.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/psseps.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "print/job/job.h"
#include "resources/resource.h"
#include "base/base.h"
#include "print/postscript/pscollect.h"

namespace {

constexpr int32_t kRegistrationOffset = 50800;  // 0.2 inch outside the position
// At 0.2 inch for 50800 units this is 0.1 inch, or 7.2 points, from baseline to baseline.
constexpr int32_t kTextLine = 25400;

/* A point of the sheet in points, "%.5lf %.5lf" (x, then y). */
void WriteXY(PrintJobRecord *job, double x, double y) {
    // No blank follows the second number, so whatever a caller writes next must begin with one.
    // MoveTo ends with its own blank.
    PsPrintf(job, "%.5lf %.5lf", PsToPointsX(x, 1, job), PsToPointsY(y, 1, job));
}

void MoveTo(PrintJobRecord *job, double x, double y) {
    PsPrintf(job, "%lf %lf moveto ", PsToPointsX(x, 1, job), PsToPointsY(y, 1, job));
}

bool Printable(unsigned char c) {
    // The gaps are deliberate: 40 and 41 are the parentheses that delimit a PostScript string, and
    // 91 to 93 include the backslash that starts an escape. Codes above 122 are escaped too.
    return (c >= 32 && c <= 39) || (c >= 42 && c <= 90) || (c >= 94 && c <= 122);
}

/* A text as the body of a PostScript string, everything outside the plain ranges as an
   octal escape. */
void WriteEscaped(PrintJobRecord *job, const char *text) {
    // Room for 64 escapes of four characters and the terminator; longer text goes out in several
    // pieces.
    char buffer[4 * 64 + 1];
    int n = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        // Flushes while one more escape still fits: at n = 252 four characters and the terminator
        // end exactly at 257 bytes, at 253 they would not. The text is passed through "%s", so a
        // percent sign in it is not taken as a format.
        if (n > static_cast<int>(sizeof buffer) - 5) {
            buffer[n] = '\0';
            PsPrintf(job, "%s", buffer);
            n = 0;
        }
        // The character is read as unsigned so that codes above 127 give three octal digits: 233
        // becomes \351, and an opening parenthesis becomes \050.
        if (Printable(*c))
            buffer[n++] = static_cast<char>(*c);
        else
            n += std::snprintf(buffer + n, sizeof buffer - n, "\\%.3o", *c);
    }
    buffer[n] = '\0';
    PsPrintf(job, "%s", buffer);
}

/* The mark drawing's state up to its font line: back in the sheet's coordinates, thin lines. */
void OpenMarkBlock(PrintJobRecord *job, const char *colour) {
    PsPrintf(job, "@rs\r\n");
    // CloseMarkBlock tests the same condition to write the matching end, so collecting must not
    // start or stop while a block is open.
    if (PsCollecting(job)) PsPrintf(job, "@sax [{");
    PsPrintf(job, " @gs\r\n");
    PsPrintf(job, "@unscale\r\n%s\r\n0.3 setlinewidth\r\n", colour);
}

void CloseMarkBlock(PrintJobRecord *job, const char *restore) {
    // The caller's restore text must undo the @gs written by OpenMarkBlock; it comes before @sv,
    // as the opening wrote @rs before @gs.
    PsPrintf(job, "%s\r\n", restore);
    PsPrintf(job, "@sv\r\n");
    if (PsCollecting(job)) PsPrintf(job, "}] @eax");
}

void WriteLineState(PrintJobRecord *job) { PsPrintf(job, "0 J 0 j [] 0 d 0 R 0 @G\r\n"); }

/* The marks' font. */
void WriteFont(PrintJobRecord *job) { PsPrintf(job, "/%s 6 z\r\n", LoadStr(IDS_PS_MARKS_FONT)); }

/* The plate's ink index for a densitometer scale: its process component at 100 with
   coloured separations, else black. */
int DensitometerInk(const PrintJobRecord *job) {
    if (!(job->flags & PRINT_FLAG_COLOURED_SEPARATIONS)) return 3;
    ClrColor plate;
    PsGetCurrentPlateColour(job, &plate);
    if (plate.model != CLR_CMYK_PERCENT) return 3;
    // Only the first three components are tested, since black is the fallback anyway. A plate of
    // 0, 100, 0, 0 gives 1.
    for (int i = 0; i < 3; ++i)
        if (plate.comp[i] == 100) return i;
    return 3;
}

/* The page number a position shows, 0 when it has none. */
int32_t PositionPage(const PrintJobRecord *job, const PrintPosition *pos) {
    // The result 0 cannot be mistaken for a page: PsWriteFileInfo accepts numbers from 1 up.
    if (!pos || !job->pageList || pos->pageIndex < 0) return 0;
    return job->pageList[pos->pageIndex];
}

/* Row and column of the signature whose page-marks position this is: the page-marks
   positions follow the sheet's rows x columns page cells (one cell a signature). */
bool SignatureCell(const PrintJobRecord *job, const PrintPosition *pos, int *row, int *column) {
    if (pos->index != PRINT_POSITION_PAGE_MARKS || job->columns < 1 || job->rows < 1) return false;
    // A negative number stands for -number - 1, so -1 is cell 0 and -11 is cell 10. With 2 rows of
    // 3 columns the page cells are 0 to 5 and the page-marks positions 6 to 11: number 10 is
    // signature 4, which is row 1, column 1. Row and column are set only when the result is true.
    const int32_t number = pos->number >= 0 ? pos->number : -pos->number - 1;
    const int32_t signature = number - job->rows * job->columns;
    if (signature < 0 || signature >= job->rows * job->columns) return false;
    *row = signature / job->columns;
    *column = signature % job->columns;
    return true;
}

void WriteCropMark(PrintJobRecord *job, int angle, double x, double y, int length) {
    PsPrintf(job, "%d ", angle);
    WriteXY(job, x, y);
    PsPrintf(job, " %d @crop\r\n", length);
}

}  // namespace

void PsCropMarkPlaces(const WorldRect &rect, double d, PsMarkPlace places[8]) {
    const double L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // The angle tells the side a mark lies on: 0 below the cell, 90 to the right, 180 above, 270
    // to the left. With the bottom at 0 and d = 38100, the first mark stands at the left edge,
    // 38100 below the cell.
    const PsMarkPlace marks[8] = {{0, L, B - d},   {270, L - d, B}, {180, L, T + d}, {270, L - d, T},
                                  {180, R, T + d}, {90, R + d, T},  {0, R, B - d},   {90, R + d, B}};
    std::copy(marks, marks + 8, places);
}

void PsRegistrationPlaces(const WorldRect &rect, PsMarkPlace places[8]) {
    const double L = rect.left, T = rect.top, R = rect.right, B = rect.bottom, d = kRegistrationOffset;
    // PsWriteRegistrationMarks changes the drawing state at index 4, so the two groups of four
    // must keep this order. The first group lies diagonally outside the corners, the second beside
    // the left and right edges, d inside the cell's height.
    const PsMarkPlace marks[8] = {{0, L - d, B - d}, {0, L - d, T + d}, {0, R + d, T + d}, {0, R + d, B - d},
                                  {0, L - d, B + d}, {0, L - d, T - d}, {0, R + d, T - d}, {0, R + d, B + d}};
    std::copy(marks, marks + 8, places);
}

void PsDensitometerOrigin(const WorldRect &r, int place, double *x, double *y) {
    // A scale is seven patches of 70612 upward from its origin. The upper scales hang from
    // the cell's top unless the cell is too short for both on one side: then they start
    // where the lower scale ends, reaching above the cell rather than over the lower one.
    const double lower = r.bottom + 101600.0, upper = std::max(r.top - 595884.0, lower + 7 * 70612.0);
    // The 595884 above is seven patches plus the 101600 margin, so the two scales on a side fit
    // without the shift once the cell is 1191768 high. With bottom 0 and top 1000000 the upper
    // origin moves from 404116 to 595884. An index above 3, or a negative one, shares the lower
    // right place.
    switch (place) {
    case 0: *x = r.left - 50800.0, *y = lower; break;
    case 1: *x = r.left - 50800.0, *y = upper; break;
    case 2: *x = r.right + 121412.0, *y = upper; break;
    default: *x = r.right + 121412.0, *y = lower; break;
    }
}

void PsWriteColourBar(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    if (!pos) return;
    WriteXY(job, pos->cell.right - 545084.0, pos->cell.bottom - 121412.0);
    PsPrintf(job, " @calbar\r\n");
}

void PsWriteDensitometer(PrintJobRecord *job, int place) {
    const PrintPosition *pos = PrintJobPosition(job);
    if (!pos) return;
    double x, y;
    PsDensitometerOrigin(pos->cell, place, &x, &y);
    WriteXY(job, x, y);
    PsPrintf(job, " @colormeter\r\n");
}

int PsGetRegistrationProc(const PrintJobRecord *job, char *name) {
    static const char *const kProcs[5] = {"@reg_std", "@reg_inv", "@reg_sqr", "@reg_lng", "@reg_nrv"};
    // The low five bits can hold 0 to 31, but only 0 to 4 name a procedure; a value such as 7
    // falls back to the first and returns 0. The name buffer needs at least 9 bytes.
    const uint32_t style = job->outputOptions & 0x1F;
    std::strcpy(name, style < 5 ? kProcs[style] : kProcs[0]);
    return style == 3;
}

void PsWriteRegistrationMarks(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    if (!pos) return;
    const int32_t L = pos->cell.left, T = pos->cell.top, R = pos->cell.right, B = pos->cell.bottom;
    const int32_t d = kRegistrationOffset;
    char proc[16];
    PsMarkPlace places[8];
    PsRegistrationPlaces(pos->cell, places);
    PsPrintf(job, "%%%%Registration marks\r\n");
    // The long style takes one mark at the middle of each side and an extra operand: 0 above and
    // below the cell, 1 at its left and right. The other styles take only the two coordinates.
    if (PsGetRegistrationProc(job, proc)) {
        const int32_t midX = L + (R - L) / 2, midY = B + (T - B) / 2;
        const double marks[4][3] = {{double(midX), double(T) + d, 0}, {double(midX), double(B) - d, 0},
                                    {double(L) - d, double(midY), 1}, {double(R) + d, double(midY), 1}};
        for (const auto &m : marks) {
            WriteXY(job, m[0], m[1]);
            PsPrintf(job, " %d %s\r\n", static_cast<int>(m[2]), proc);
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            if (i == 4) PsPrintf(job, "%%%%Negative registration marks\r\n1 @smc\r\n");
            WriteXY(job, places[i].x, places[i].y);
            PsPrintf(job, " %s\r\n", proc);
        }
    }
    // Returns to the state the block was opened with; otherwise the file information and scales
    // that follow would be written under the negative marks' setting.
    PsPrintf(job, "0 @smc\r\n");
}

void PsWriteFileInfo(PrintJobRecord *job, int plateIndex) {
    const PrintPosition *pos = PrintJobPosition(job);
    if (!pos) return;
    const int32_t L = pos->cell.left, T = pos->cell.top, R = pos->cell.right, B = pos->cell.bottom;
    const bool inside = (job->printOptions & PrintBit(18)) != 0;
    const bool separating = PrintSeparating(job);
    // The printable area's left, top and bottom edges.
    const int32_t xl = job->printableOffsetX - static_cast<int32_t>(job->paperWidth * 0.5);
    // Sheet coordinates have their origin at the paper's centre, while the printable offsets count
    // from its left and top edges. A paper 2794000 high with an offset of 63500 gives yt =
    // 1333500.
    const int32_t yt = static_cast<int32_t>(job->paperHeight * 0.5) - job->printableOffsetY;
    const int32_t yb = yt - job->printableHeight;

    char ink[PS_INK_NAME_SIZE] = {};
    PsScreen screen = {};
    if (separating) {
        ClrColor plate;
        PsGetCurrentPlateColour(job, &plate);
        PsGetInkDisplayName(&plate, ink);
        PsGetInkScreen(job, &plate, &screen);
    } else {
        lstrcpynA(ink, LoadStr(IDS_PS_MARKS_COMPOSITE), sizeof ink);
    }

    double x = L + 38100.0, y;
    if (inside) {
        if (x < xl) x = xl + 38100.0;
        // The offset is three text lines, so the third line, two below y, still stands one line
        // above the edge.
        y = std::max(B, yb) + 76200.0;
    } else {
        y = B - 71120.0;
    }

    // The document's name, or the page's own name in a one-page-a-sheet layout.
    char name[PRINT_PATH_SIZE] = {};
    const PrintJob *handle = job->handle;
    if (handle && handle->pageNames) {
        const bool simple = job->layoutKind == 1 && job->rows == 1 && job->columns == 1;
        const int32_t page = PositionPage(job, pos);
        // Page numbers start at 1 and the names at index 0. When the job has page names but the
        // layout is not a simple one, or the page has no name, the name stays empty and does not
        // fall back to the document's.
        if (simple && page >= 1 && page <= job->pageCount && handle->pageNames[page - 1])
            lstrcpynA(name, handle->pageNames[page - 1], sizeof name);
    } else {
        lstrcpynA(name, job->documentName, sizeof name);
    }
    PathShorten(name, 35);
    MoveTo(job, x, y);
    PsPrintf(job, "(");
    WriteEscaped(job, name);
    PsPrintf(job, ") show\r\n");

    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    if (const std::tm *local = std::localtime(&now)) std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", local);
    MoveTo(job, x, y - kTextLine);
    PsPrintf(job, "(%s) show\r\n", date);

    char line[256];
    if (separating) {
        // The plate index counts from 0 and is shown from 1: index 2 of 4 plates is passed as 3
        // and 4. The resource string must take two integers in that order.
        std::snprintf(line, sizeof line, LoadStr(IDS_PS_MARKS_PLATE_NUMBER), plateIndex + 1, job->plateCount);
        MoveTo(job, x, y - 2 * kTextLine);
        PsPrintf(job, "(");
        WriteEscaped(job, line);
        PsPrintf(job, ") show\r\n");
    }

    // Second column: colour profile and screen.
    double x2 = L + 38100.0;
    if (inside && x2 < xl) x2 = xl + 38100.0;
    // The lowest line of the column; two more are stacked above it. Inside the cell the topmost
    // one therefore ends up 25400 below the edge.
    const double y2 = inside ? std::min(T, yt) - 76200.0 : T + 50800.0;
    char setting[MAX_PATH] = {};
    if (CmsReadProfileSetting(setting)) {
        MoveTo(job, x2, y2 + 2 * kTextLine);
        // The value returned by the first call is handed back by the second, so the context is not
        // left at 1 by this query. Without a colour context the no-profile text is written.
        const int active = job->colourContext ? ClrSetOutputProfile(job->colourContext, 1) : 0;
        if (job->colourContext) ClrSetOutputProfile(job->colourContext, active);
        if (active) {
            ::CharUpperA(setting);
            PsPrintf(job, "(%s ", LoadStr(IDS_PS_MARKS_PROFILE));
            WriteEscaped(job, setting);
            char profile[MAX_PATH] = {};
            if (CmsGetProfileName(profile) && profile[0]) {
                PsPrintf(job, " - ");
                WriteEscaped(job, profile);
            }
        } else {
            PsPrintf(job, "(%s ", LoadStr(IDS_PS_MARKS_PROFILE));
            WriteEscaped(job, LoadStr(IDS_PS_NO_PROFILE));
        }
        PsPrintf(job, ") show\r\n");
    }

    const double half = (R - L) / 2;
    const double places[4][2] = {{x2, y2 + kTextLine}, {x2, y2}, {x2 + half, y2 + kTextLine}, {x2 + half, y2}};
    // The first four plates get four different places, two lines in two columns, so their ink
    // lines stay apart when the plates are laid over each other. Later plates share the last
    // place, and a negative index uses the first.
    const int place = plateIndex < 0 ? 0 : (plateIndex > 3 ? 3 : plateIndex);
    if (separating)
        std::snprintf(line, sizeof line, LoadStr(IDS_PS_MARKS_SCREEN), screen.frequency, screen.angle);
    else if (job->defaultScreen.frequency != 0)
        std::snprintf(line, sizeof line, LoadStr(IDS_PS_MARKS_SCREEN), job->defaultScreen.frequency, 45.0);
    else
        lstrcpynA(line, LoadStr(IDS_PS_MARKS_DEFAULT_SCREEN), sizeof line);
    MoveTo(job, places[place][0], places[place][1]);
    PsPrintf(job, "(");
    WriteEscaped(job, ink);
    PsPrintf(job, "  ");
    WriteEscaped(job, line);
    PsPrintf(job, ") show\r\n");
}

void PsWriteMarks(PrintJobRecord *job, int, int plateIndex) {
    if (!PrintJobPosition(job)) return;
    // Written before the block is opened, so it is drawn without the block's font, line state and
    // colour setting.
    if (job->printOptions & PrintBit(21)) PsWriteColourBar(job);
    OpenMarkBlock(job, "0 @smc");
    WriteFont(job);
    WriteLineState(job);
    if (job->printOptions & PrintBit(19)) PsWriteRegistrationMarks(job);
    if (job->printOptions & PrintBit(16)) PsWriteFileInfo(job, plateIndex);
    if (job->printOptions & PrintBit(20)) {
        // A separation carries one scale: its place follows the plate index but its ink follows
        // the plate's colour, so the two numbers may differ. Composite output draws all four
        // scales on the one sheet. The $dcol definition has to precede its scale.
        if (PrintSeparating(job)) {
            PsPrintf(job, "/$dcol %d def\r\n", DensitometerInk(job));
            PsWriteDensitometer(job, plateIndex);
        } else {
            for (int i = 0; i < 4; ++i) {
                PsPrintf(job, "/$dcol %d def\r\n", i);
                PsWriteDensitometer(job, i);
            }
        }
    }
    CloseMarkBlock(job, "@gr ");
}

void PsWriteCropMarks(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    if (!pos) return;
    const bool several = job->rows > 1 || job->columns > 1;
    const int length = several ? 80 : 240;
    const double c = several ? 12700 : 38100;
    const double L = pos->cell.left, T = pos->cell.top, R = pos->cell.right, B = pos->cell.bottom;
    OpenMarkBlock(job, "0 SetGry");
    WriteLineState(job);
    int row = 0, column = 0;
    // Row 0 is the top row. In a 2 x 2 layout signature 1 is row 0, column 1 and gets the top and
    // right pairs; the middle cell of a 3 x 3 layout gets none. A position that is not a
    // page-marks position takes all eight marks below.
    if (several && SignatureCell(job, pos, &row, &column)) {
        // Marks only on the sheet's outer edges: inner ones would fall on the neighbours.
        if (row == job->rows - 1) {
            WriteCropMark(job, 0, L, B - c, length);
            WriteCropMark(job, 0, R, B - c, length);
        }
        if (column == 0) {
            WriteCropMark(job, 270, L - c, B, length);
            WriteCropMark(job, 270, L - c, T, length);
        }
        if (column == job->columns - 1) {
            WriteCropMark(job, 90, R + c, T, length);
            WriteCropMark(job, 90, R + c, B, length);
        }
        if (row == 0) {
            WriteCropMark(job, 180, L, T + c, length);
            WriteCropMark(job, 180, R, T + c, length);
        }
    } else {
        PsMarkPlace marks[8];
        PsCropMarkPlaces(pos->cell, c, marks);
        for (const auto &m : marks) WriteCropMark(job, m.angle, m.x, m.y, length);
    }
    CloseMarkBlock(job, "@gr");
}

void PsWritePageNumber(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    if (!pos) return;
    OpenMarkBlock(job, "0 SetGry");
    WriteFont(job);
    WriteLineState(job);
    // Added as doubles so that two large edges cannot overflow. The number starts at this centre
    // and runs to the right, as show draws from the current point.
    const double x = (static_cast<double>(pos->cell.left) + pos->cell.right) / 2;
    MoveTo(job, x, std::min(pos->cell.bottom, pos->cell.top) - 25400.0);
    PsPrintf(job, "(%d) show\r\n", PositionPage(job, pos));
    CloseMarkBlock(job, "@gr ");
}
