// The print job's progress: see printprogress.h.
#include "ui/print/printprogress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "print/postscript/postscript.h"
#include "print/job/job.h"
#include "ui/print/printowned.h"
#include "ui/print/printrouter.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "ui/look/look.h"

namespace {

// Turns a count of drawn objects into a percentage, shown in a modeless dialog or handed to the
// handle's own callback. PrintProgressOpen comes first, since it creates the text block and
// computes the total; the drawing code then calls PrintUpdateProgress or PrintProgressStep, which
// raise the done count and end in Advance. PrintProgressReport pumps messages, and that is how a
// Cancel click is noticed while the thread is busy printing; the dialog procedure turns it into
// job->failed. The text block on the record and the window handle in the engine state are shared
// by these steps.
const char kPercentProp[] = "PercentDone";

PrintProgressTexts *Texts(PrintJobRecord *job) { return static_cast<PrintProgressTexts *>(job->progressTexts); }

// The capability bit alone is not enough: bands matter to progress only when the output is GDI.
bool GdiAppBanding(const PrintJobRecord *job) {
    return PrintOutputMode(job) == PRINT_OUTPUT_GDI && (job->deviceCaps & PRINT_DEVCAPS_APP_BANDING);
}

void LoadText(char *field, UINT id) { lstrcpynA(field, LoadStr(id), PRINT_PROGRESS_TEXT_SIZE); }

int PercentShown(HWND dialog) { return static_cast<int>(reinterpret_cast<intptr_t>(::GetPropA(dialog, kPercentProp))); }

void SetItem(HWND dialog, int id, const char *text) { ::SetDlgItemTextA(dialog, id, text); }

/* The percentage text, and the bar filled from its left edge. */
void ShowPercent(HWND dialog, PrintJobRecord *job, int percent) {
    PrintProgressTexts *t = Texts(job);
    if (t) {
        std::snprintf(t->buffer, sizeof t->buffer, t->percentFormat, percent);
        SetItem(dialog, IDC_PRINT_PROGRESS_PERCENT, t->buffer);
    }
    HWND bar = ::GetDlgItem(dialog, IDC_PRINT_PROGRESS_BAR);
    if (!bar) return;
    RECT r;
    ::GetClientRect(bar, &r);
    HDC dc = ::GetDC(bar);
    if (!dc) return;
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_BTNTEXT));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    // With a client area 200 wide starting at 0, 50 percent gives 50 * 201 / 100 = 100.
    const int right = r.left + percent * (r.right - r.left + 1) / 100;
    // The null pen leaves the rectangle's right and bottom edges out: one more each.
    ::Rectangle(dc, r.left, r.top, right + 1, r.bottom + 1);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::ReleaseDC(bar, dc);
}

/* Document, printer and port. */
void ShowDocument(HWND dialog, PrintJobRecord *job) {
    char port[PRINT_PATH_SIZE] = "";
    if (job->flags & PRINT_FLAG_TO_FILE) {
        const char *name = job->outputFile;
        // Keeps what follows the last separator, so C:\OUT\A.PRN shows as A.PRN; a name without
        // separators is shown whole.
        for (const char *c = job->outputFile; *c; ++c)
            if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
        ::OemToCharA(name, port);
    } else if (job->portName && *job->portName) {
        lstrcpynA(port, job->portName, sizeof port);
        port[std::strlen(port) - 1] = '\0';  // the port's trailing colon
    }
    const char *file = job->documentName;
    for (const char *c = job->documentName; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') file = c + 1;
    char text[3 * PRINT_PATH_SIZE];
    std::snprintf(text, sizeof text, "%s\n%s\n(%s)", file, job->deviceName ? job->deviceName : "", port);
    SetItem(dialog, IDC_PRINT_PROGRESS_DOCUMENT, text);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    PrintJobRecord *job = reinterpret_cast<PrintJobRecord *>(::GetWindowLongPtrA(dialog, DWLP_USER));
    // A job that failed elsewhere closes its dialog by the same path as Cancel. The command is
    // posted, so the current message finishes first, and WM_COMMAND is excluded so that handling
    // the command does not post another one.
    if (job && job->failed && message != WM_COMMAND) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    INT_PTR answer = 0;
    const int look3d = job && job->engineState ? job->engineState->look3d : 0;
    if (UiDialogLookAndHelp(message, wParam, lParam, look3d, IDD_PRINT_PROGRESS, &answer)) return answer;
    switch (message) {
    case WM_INITDIALOG: {
        // The job comes in lParam here; until it is stored in DWLP_USER, earlier messages see a
        // null job, which is why the code above tests for it.
        job = reinterpret_cast<PrintJobRecord *>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(job));
        const int threeD = job->engineState ? job->engineState->look3d : 0;
        UiApplyDialogFont(dialog, UtilGetResourceModule(), threeD);
        ::SetPropA(dialog, kPercentProp, reinterpret_cast<HANDLE>(0));
        if (PrintProgressTexts *t = Texts(job)) {
            std::snprintf(t->buffer, sizeof t->buffer, t->percentFormat, 0);
            SetItem(dialog, IDC_PRINT_PROGRESS_PERCENT, t->buffer);
        }
        ShowDocument(dialog, job);
        WinCenterOnParent(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && job) {
            // Writes the trailer at most once and only for a cancel by the user: if the job has
            // failed already, the command just closes the dialog. The trailer goes out before the
            // flag is set, while the job still counts as running.
            if (!job->failed) {
                if (PrintOutputMode(job) == PRINT_OUTPUT_PS_PRINTER) PsWriteCancelTrailer(job);
                job->failed = 1;
            }
            PrintProgressClose(job);
            return TRUE;
        }
        return FALSE;
    case PRINT_PROGRESS_PERCENT_MSG: {
        const int percent = static_cast<int>(wParam);
        // The window property holds the last percentage drawn, so a repeated value causes no
        // repaint.
        if (job && percent != PercentShown(dialog)) {
            ShowPercent(dialog, job, percent);
            ::SetPropA(dialog, kPercentProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(percent)));
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

/* The percentage of done over total, capped; then the callback or the dialog. */
int Advance(PrintJobRecord *job) {
    PrintProgressTexts *t = Texts(job);
    if (!t) return 0;
    // The product is taken in 64 bits because done * 100 passes the 32-bit range above about 21
    // million objects. 50 done of 200 gives 25; an empty total gives 0 instead of a division by
    // zero.
    int percent = t->total ? static_cast<int>(static_cast<int64_t>(t->done) * 100 / t->total) : 0;
    // With application banding the count stops at 99, so the dialog reaches 100 only by a direct
    // report such as the closing one in PrintJobRun.
    const int cap = GdiAppBanding(job) ? 99 : 100;
    if (percent > cap) percent = cap;
    // The callback's answer goes back unchanged, non-zero meaning cancel. No dialog is touched and
    // no messages are pumped on this path.
    if (job->handle && job->handle->progressProc) return job->handle->progressProc(percent, job->handle);
    const int page = job->engineState && job->engineState->currentPage
                         ? static_cast<PrintPageEntry *>(job->engineState->currentPage)->pageNumber
                         : 0;
    // PrintProgressReport answers 1 to go on, while callers of Advance expect non-zero to cancel,
    // hence the inversion.
    return PrintProgressReport(job, percent, page, 0, nullptr, nullptr, nullptr) == 0;
}

}  // namespace

int PrintProgressOpen(HWND owner, PrintJobRecord *job) {
    PsJobState *state = job->engineState;
    if (!state || state->progressWindow) return 0;
    state->look3d = CfgGet3DLook();
    PrintRunAttach(job);
    if (!job->progressTexts) job->progressTexts = PrintProgressTextsNew();
    PrintProgressTexts *t = Texts(job);
    if (!t) return 0;
    // The text block stays on the record, so a later open on the same record reuses the strings
    // already loaded.
    if (!t->loaded) {
        LoadText(t->percentFormat, IDS_PRINT_PROGRESS_PERCENT);
        LoadText(t->pageFormat, IDS_PRINT_PROGRESS_PAGE);
        LoadText(t->compositeText, IDS_PRINT_PROGRESS_COMPOSITE);
        LoadText(t->plateFormat, IDS_PRINT_PROGRESS_PLATE);
        LoadText(t->tileFormat, IDS_PRINT_PROGRESS_TILE);
        LoadText(t->bandFormat, IDS_PRINT_PROGRESS_BAND);
        t->loaded = 1;
    }
    PrintProgressTotals(job);
    // With a callback progressWindow stays null, so PrintProgressReport draws nothing and
    // PrintProgressClose answers 0.
    if (job->handle && job->handle->progressProc) return 1;
    HWND dialog = ::CreateDialogParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_PRINT_PROGRESS), owner,
                                       ProgressDialogProc, reinterpret_cast<LPARAM>(job));
    if (!dialog) return 0;
    state->progressWindow = dialog;
    // Disabling the owner makes the modeless dialog behave as a modal one; PrintProgressClose must
    // enable it again.
    if (owner) ::EnableWindow(owner, FALSE);
    return 1;
}

int PrintProgressClose(PrintJobRecord *job) {
    PsJobState *state = job->engineState;
    if (!state || !state->progressWindow) return 0;
    HWND dialog = state->progressWindow;
    // Cleared first: the dialog's own Cancel comes back here while it is destroyed.
    state->progressWindow = nullptr;
    ::RemovePropA(dialog, kPercentProp);
    // The owner is enabled before the dialog goes: were it still disabled, Windows would activate
    // some other window instead.
    if (HWND owner = ::GetWindow(dialog, GW_OWNER)) ::EnableWindow(owner, TRUE);
    return ::DestroyWindow(dialog);
}

void PrintProgressTotals(PrintJobRecord *job) {
    PrintProgressTexts *t = Texts(job);
    if (!t) return;
    t->done = t->lastCount = t->total = 0;
    t->shownPage = 0;
    t->shownPlate = 999;
    t->shownBand = t->shownTile = 0;
    // Summed in 64 bits and clamped at the end, since the factors multiply up. Listed pages with
    // 300 and 200 objects and no hooked ones give 500; four plates make that 2000, and repeating
    // on 2 rows by 3 columns makes it 12000.
    int64_t total = 0;
    const PrintPageEntry *entries = static_cast<const PrintPageEntry *>(job->pageTable);
    if (entries && job->pageList)
        for (int i = 0; i < job->pageCount; ++i) {
            const PrintPageEntry *e = PrintFindPageEntry(job, job->pageList[i]);
            if (e) total += e->objectCount;
        }
    if (PrintOutputMode(job) == PRINT_OUTPUT_GDI || PrintOutputMode(job) == PRINT_OUTPUT_PS_PRINTER) total += 49LL * job->hookedObjectCount;
    if (job->flags & PRINT_FLAG_SEPARATIONS) total *= job->plateCount;
    if (job->repeatPage) total *= static_cast<int64_t>(job->rows) * job->columns;
    // The number of bands is not known in advance, so the count PrintEndDoc kept from the previous
    // run serves as the estimate. Without one the total is left as it is.
    if (GdiAppBanding(job) && job->engineState && job->engineState->lastBandCount > 0)
        total *= job->engineState->lastBandCount;
    // Copies add work only when the device cannot make them itself and the pages are drawn again
    // for each.
    if (PrintOutputMode(job) == PRINT_OUTPUT_GDI && !(job->deviceCaps & PRINT_DEVCAPS_COPIES) && job->copies > 1)
        total *= job->copies;
    t->total = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

void PrintProgressTiles(PrintJobRecord *job) {
    PrintProgressTexts *t = Texts(job);
    if (!t || !PrintTiled(job) || job->tileCount < 1) return;
    // Scales the total already in place, so it has to follow PrintProgressTotals and run once: a
    // second call would multiply by the tiles again.
    const int64_t total = static_cast<int64_t>(t->total) * job->tileCount;
    t->total = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int PrintUpdateProgress(PrintJobRecord *job) {
    PrintProgressTexts *t = job ? Texts(job) : nullptr;
    if (!t) return 0;
    if (job->outputContext) {
        const int count = UdxGetObjectCount(static_cast<UdxFront *>(job->outputContext));
        // The context reports a running count, so only the change since the last call is added:
        // 120 followed by 150 adds 30, and an unchanged count adds nothing.
        if (count != t->lastCount) {
            t->done += count > t->lastCount ? count - t->lastCount : t->lastCount - count;
            t->lastCount = count;
        }
    }
    return Advance(job);
}

int PrintProgressStep(PrintJobRecord *job) {
    if (!job || !job->outputContext || !Texts(job)) return 0;
    const int type = UdxGetDeviceType(static_cast<UdxFront *>(job->outputContext));
    // For these device types the object is not counted, and 0 lets the drawing go on.
    if (type == 1 || type == 20) return 0;
    ++Texts(job)->done;
    return Advance(job);
}

int PrintProgressReport(PrintJobRecord *job, int percent, int page, int, const char *pageText,
                        const char *plateText, const char *bandText) {
    if (job->failed) return 0;
    PsJobState *state = job->engineState;
    PrintProgressTexts *t = Texts(job);
    // Having no dialog, or drawing a preview, is no reason to stop: the answer is 1 and nothing is
    // pumped.
    if (!state || !state->progressWindow || state->preview || !t) return 1;
    HWND dialog = state->progressWindow;
    if (percent > 99) percent = 100;
    ::EnableWindow(dialog, TRUE);
    MSG msg;
    // Printing keeps the thread away from its normal message loop, so messages for its windows are
    // handled here. The loop stops once the job fails. progressWindow is read afresh each time
    // round, because a dispatched message may have closed the dialog.
    while (!job->failed && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (state->progressWindow && ::IsDialogMessageA(state->progressWindow, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Cancel may have closed the dialog while the messages ran.
    dialog = state->progressWindow;
    if (!dialog) return !job->failed;
    // The bar only moves forward: a report of 40 after 60 leaves 60 on show.
    if (percent > PercentShown(dialog)) ::SendMessageA(dialog, PRINT_PROGRESS_PERCENT_MSG, percent, 0);

    if (pageText) {
        SetItem(dialog, IDC_PRINT_PROGRESS_PAGE, pageText);
    } else if (page != t->shownPage) {
        std::snprintf(t->buffer, sizeof t->buffer, t->pageFormat, page);
        SetItem(dialog, IDC_PRINT_PROGRESS_PAGE, t->buffer);
        t->shownPage = page;
    }

    if (plateText) {
        SetItem(dialog, IDC_PRINT_PROGRESS_PLATE, plateText);
    } else {
        int plate = PsGetCurrentPlate(job);
        // For index 4 the colour's first component stands in as the key, so moving between two
        // such plates with different components still refreshes the text.
        if (plate == 4) plate = state->plateColour.comp[0];
        if (plate != t->shownPlate) {
            if (job->flags & PRINT_FLAG_SEPARATIONS) {
                char ink[PS_INK_NAME_SIZE + 1] = "";
                PsGetInkDisplayName(&state->plateColour, ink);
                std::snprintf(t->buffer, sizeof t->buffer, t->plateFormat, ink);
                SetItem(dialog, IDC_PRINT_PROGRESS_PLATE, t->buffer);
            } else {
                SetItem(dialog, IDC_PRINT_PROGRESS_PLATE, t->compositeText);
            }
            t->shownPlate = plate;
        }
    }

    if (bandText) {
        // Tiles and bands share one text field; on a tiled job the tile number takes it and the
        // band number is not shown.
        SetItem(dialog, IDC_PRINT_PROGRESS_BAND, bandText);
    } else if (PrintTiled(job)) {
        if (job->tileCounter != t->shownTile) {
            std::snprintf(t->buffer, sizeof t->buffer, t->tileFormat, job->tileCounter, job->tileCount);
            SetItem(dialog, IDC_PRINT_PROGRESS_BAND, t->buffer);
            t->shownTile = job->tileCounter;
        }
    } else if (GdiAppBanding(job) && job->bandCounter != t->shownBand) {
        std::snprintf(t->buffer, sizeof t->buffer, t->bandFormat, job->bandCounter);
        SetItem(dialog, IDC_PRINT_PROGRESS_BAND, t->buffer);
        t->shownBand = job->bandCounter;
    }
    return !job->failed;
}
