/*
 * Frames each page or separation plate with its comments and set-up, and finds the ink and screen
 * that belong to it. While separating, the current plate's colour gives both the ink name and the
 * screen, and the screen keeps the job's default values wherever the colour list has none of its
 * own. PsBeginPlate and PsEndPlate must be called in pairs, because the start leaves state open
 * that the end undoes.
 */
#include "print/postscript/psseps.h"

#include <cstring>

#include "graphics/colour/colour.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"
#include "base/base.h"
#include "print/job/job.h"

namespace {

/* A name as the body of a PostScript string: a stray parenthesis would end it early. */
void WriteStringBody(PrintJobRecord *job, const char *text) {
    // Room for a name in which every character needs a backslash. The loop stops while a pair and
    // the terminator still fit, so an escape is not cut in half. "Red (dark)" becomes "Red
    // \(dark\)".
    char escaped[2 * PS_INK_NAME_SIZE + 1];
    int n = 0;
    for (const char *c = text; *c && n < static_cast<int>(sizeof escaped) - 2; ++c) {
        if (*c == '(' || *c == ')' || *c == '\\') escaped[n++] = '\\';
        escaped[n++] = *c;
    }
    escaped[n] = '\0';
    PsPrintf(job, "%s", escaped);
}

}  // namespace

int PsGetNthPlate(int n, const PsColourList *list, ClrColor *colour) {
    std::memset(colour, 0, sizeof *colour);
    colour->model = CLR_CMYK_PERCENT;
    colour->paletteType = 5;
    if (!list) return 0;
    int seen = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        if (!(list->entries[i].flags & PS_COLOUR_PRINTED)) continue;
        // n counts printed entries, not list positions: with entries printed, unprinted, printed,
        // n = 1 gives the entry at index 2. A caller can therefore count n up from 0 until 0 comes
        // back.
        if (seen++ == n) {
            *colour = list->entries[i].colour;
            return 1;
        }
    }
    return 0;
}

void PsGetInkDisplayName(const ClrColor *colour, char *text) {
    static const UINT kNames[4] = {IDS_PS_INK_CYAN, IDS_PS_INK_MAGENTA, IDS_PS_INK_YELLOW, IDS_PS_INK_BLACK};
    if (colour->model == CLR_CMYK_PERCENT) {
        // The first component at exactly 100 decides the name; if there is none, text is left as
        // the caller passed it.
        for (int i = 0; i < 4; ++i)
            if (colour->comp[i] == 100) {
                lstrcpynA(text, LoadStr(kNames[i]), PS_INK_NAME_SIZE);
                return;
            }
        return;
    }
    PsGetInkName(colour, text);
}

void PsGetInkScreen(const PrintJobRecord *job, const ClrColor *colour, PsScreen *screen) {
    PsConvertScreenRecord(&job->defaultScreen, screen);
    const PsColourList *list = job->engineState ? job->engineState->colours : nullptr;
    if (!list) return;
    const PsColourEntry *entry = nullptr;
    if (colour->model == CLR_SPOT) {
        const int ink = ClrGetShort(colour, 0);
        // The first four entries are the process inks, so the search for a spot ink starts behind
        // them.
        for (int32_t i = 4; i < list->count && !entry; ++i)
            if (list->entries[i].colour.model == CLR_SPOT && ClrGetShort(&list->entries[i].colour, 0) == ink)
                entry = &list->entries[i];
    } else if (colour->model == CLR_CMYK_PERCENT) {
        // Entry i belongs to component i: 0, 100, 0, 0 takes the entry at index 1.
        for (int i = 0; i < 4 && i < list->count && !entry; ++i)
            if (colour->comp[i] != 0) entry = &list->entries[i];
    }
    if (!entry) return;
    screen->angle = entry->angle;
    // An entry's frequency 0 stands for the default: the default screen's stays.
    if (entry->frequency > 0) screen->frequency = static_cast<int16_t>(entry->frequency + 0.5);
}

int PsBeginPlate(PrintJobRecord *job) {
    const bool separating = PrintSeparating(job);
    char ink[PS_INK_NAME_SIZE] = "Black";
    ClrColor plate = {};
    if (separating) {
        ink[0] = '\0';
        PsGetCurrentPlateColour(job, &plate);
        PsGetInkName(&plate, ink);
    }
    PsPrintf(job, "\r\n%s %d %d\r\n", LoadStr(IDS_PS_PLATE_PAGE), job->pageCounter, job->pageCounter);
    if (job->engineState) ++job->engineState->pagesWritten;
    if (job->engineState && job->engineState->pageBoxes) PsWritePageBoundingBox(job);
    PsPrintf(job, "%s %d\r\n", LoadStr(IDS_PS_PLATE_SHEET), job->sheetCounter);
    if (separating) PsPrintf(job, "%s %s\r\n", LoadStr(IDS_PS_PLATE_INK), ink);
    PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_PLATE_SETUP_BEGIN));
    // This @sv encloses the plate's set-up and the one after @sm encloses its contents; the two
    // @rs in PsEndPlate undo them in reverse order, so a change here needs its counterpart there.
    PsPrintf(job, "@sv\r\n");
    if (job->printOptions & PrintBit(6)) PsPrintf(job, "@whi\r\n");
    if (separating) {
        PsScreen screen;
        PsGetInkScreen(job, &plate, &screen);
        PsPrintf(job, "/SepMode_5 2 def\r\n");
        PsPrintf(job, "/CurrentInkName_5 (");
        WriteStringBody(job, ink);
        PsPrintf(job, ") def\r\n");
        PsPrintf(job, "@sep\r\n");
        PsWriteHalftoneScreen(job, &screen, 'D');
    }
    PsPrintf(job, "@sm\r\n");
    PsPrintf(job, "@sv\r\n");
    PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_PLATE_SETUP_END));
    return 1;
}

int PsEndPlate(PrintJobRecord *job) {
    PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_PLATE_END));
    PsPrintf(job, "@rs\r\n");
    PsPrintf(job, "@rs\r\n");
    return 1;
}
