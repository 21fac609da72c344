// The print job as one call: see printjobrun.h.
#include "ui/print/printjobrun.h"

#include <cstdlib>

#include "base/base.h"
#include "ui/print/printjobdrv.h"
#include "ui/print/dialogs/printjobui.h"
#include "print/job/job.h"
#include "ui/print/printprogress.h"
#include "ui/print/printrouter.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"

namespace {

/* Makes the record ready for a run from the handle. */
bool Prepare(PrintJobRecord *r, PrintJob *h) {
    // The defaults first: applied after the handle's values they would replace them.
    if (!r->deviceString[0]) PrintJobSetDefaults(r);
    PrintJobFromHandle(r, h);
    if (r->layoutKind == 8) {
        const PrintHandleLayout &l = h->handleLayout;
        r->layoutKind = 1;
        r->layoutFromHandle = 1;
        r->marginLeft = l.marginLeft * 254;
        r->marginTop = l.marginTop * 254;
        r->marginRight = l.marginRight * 254;
        r->marginBottom = l.marginBottom * 254;
        r->rows = l.rows;
        r->columns = l.columns;
        r->gapX = l.gapX * 254;
        r->gapY = l.gapY * 254;
    } else {
        r->layoutFromHandle = 0;
    }
    LayoutPresetInit(&r->customLayout, r->layoutKind);
    if (!PrintJobStart(r, h)) return false;
    if (!r->interactive) PrintMatchOrientation(r);
    return PrintBuildPageList(r, h) != 0;
}

/* Ends a run that prints nothing more: the reason in the record, its message (when it
   has one) to the user, and the prepared structures freed unless the preview owns them. */
int Fail(PrintJobRecord *r, int32_t reason, UINT message) {
    r->failReason = reason;
    if (message) UiMessageBox(nullptr, LoadStr(message), r->title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    if (!r->currentSheetOnly) {
        PrintDiscardPrePass(r);
        PrintJobEnd(r);
    }
    return 0;
}

}  // namespace

PrintJob *PrintJobCreate(void) {
    PrintJob *job = static_cast<PrintJob *>(std::calloc(1, sizeof(PrintJob)));
    if (!job) return nullptr;
    PrintJobSetHandleDefaults(job);
    if (!job->record) {
        std::free(job);
        return nullptr;
    }
    return job;
}

void PrintJobFree(PrintJob *job) {
    if (!job) return;
    PrintJobRecordFree(job->record);
    std::free(job);
}

int PrintJobRun(PrintJob *h) {
    if (!h || !h->record) return 0;
    PrintJobRecord *r = h->record;
    r->interactive = h->interactive;
    r->failReason = PRINT_FAIL_NONE;
    if (!r->currentSheetOnly && !h->jobReady) {
        if (!Prepare(r, h)) return Fail(r, PRINT_FAIL_PREPARE, 0);
    } else if (!PrintJobIsPrepared(r)) {
        // Nothing of the run's structures exists: there is nothing to print with.
        r->failReason = PRINT_FAIL_NOT_PREPARED;
        return 0;
    }
    // Without a printer queue the paper is 0 x 0: every page would come out empty.
    if (r->paperWidth <= 0 || r->paperHeight <= 0) return Fail(r, PRINT_FAIL_NO_PAPER, IDS_PRINT_FAIL_NO_PAPER);
    // A PostScript document defines its procedures in the prolog: begun on a prolog cut
    // short it would stop the interpreter at the first one missing. Nothing is started.
    if (PrintPsOutput(r) && !PsPrologIsWhole()) return Fail(r, PRINT_FAIL_PROLOG, IDS_PRINT_FAIL_PROLOG);
    r->failed = 0;
    PsJobState *state = r->engineState;
    if ((r->printOptions & PrintBit(25)) && r->sourceKind == 3) {
        const MemHandle kept = state->colourList;
        state->colourList = 0;
        PrintDiscardPrePass(r);
        PrintResourcePass(r, 0);
        if (state->colourList) MemFree(state->colourList);
        state->colourList = kept;
    } else {
        PrintResourcePass(r, 1);
    }
    PsResListMarkUsedColours(r);
    if (!r->interactive) r->plateCount = PrintCountPlates(r);
    state->progressWindow = nullptr;
    state->preview = 0;
    const bool progress = h->jobReady || h->showProgress;
    if (progress) PrintProgressOpen(h->ownerWindow, r);
    state->currentPage = static_cast<PrintPageEntry *>(r->pageTable);
    if (r->printOptions & PrintBit(5)) {
        const PrintPageEntry *page = static_cast<const PrintPageEntry *>(r->pageTable);
        WorldRect rect = page->cellRect;
        if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) {
            rect = page->pageExtent;
        } else {
            const int32_t w = rect.right - rect.left, hgt = rect.bottom - rect.top;
            rect = {r->printableOffsetX, r->printableOffsetY, r->printableOffsetX + w, r->printableOffsetY + hgt};
            rect = {rect.left - r->paperWidth / 2, r->paperHeight / 2 - rect.top, rect.right - r->paperWidth / 2,
                    r->paperHeight / 2 - rect.bottom};
        }
        r->printRect = rect;
        PrintComputeTiles(r, 1.0);
    }
    const bool started = PrintStartDoc(h->ownerWindow, r) != 0;
    if (started) PrintJobOutput(r);
    PrintEndDoc(r);
    // A document cut short (or never begun) is a failed job, whatever reached the output.
    if (!started || r->failed) {
        if (r->failReason == PRINT_FAIL_NONE) r->failReason = started ? PRINT_FAIL_OUTPUT : PRINT_FAIL_START;
        if (r->failReason == PRINT_FAIL_PROLOG)
            UiMessageBox(nullptr, LoadStr(IDS_PRINT_FAIL_PROLOG), r->title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    }
    if (r->printOptions & PrintBit(14)) JobInfoRun(r);
    if (progress) {
        PrintProgressReport(r, 100, 0, 0, " ", " ", " ");
        PrintProgressClose(r);
    }
    if (!r->currentSheetOnly) {
        PrintDiscardPrePass(r);
        PrintJobEnd(r);
    }
    return r->failReason == PRINT_FAIL_NONE ? 1 : 0;
}
