// The print job driver: see printjobdrv.h.
#include "ui/print/printjobdrv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/cgi/cgi.h"
#include "graphics/colour/colour.h"
#include "base/base.h"
#include "ui/controls/controls.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "print/job/job.h"
#include "ui/print/printduplex.h"
#include "ui/print/printfilterdev.h"
#include "ui/print/dialogs/preview.h"
#include "ui/print/dialogs/printjobui.h"
#include "ui/print/printowned.h"
#include "ui/print/printprogress.h"
#include "ui/print/printrouter.h"
#include "ui/ui.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"
#include "ui/print/runjob.h"

namespace {

/* The colour context's separations conversion from before the job start. */
int g_savedSeparationsConversion = -1;

// The record keeps these structures as plain pointers that stay null until PrintJobStart has made
// them. The casts test nothing, so a caller that may run without one checks the result itself.
PrintPageEntry *Entries(PrintJobRecord *job) { return static_cast<PrintPageEntry *>(job->pageTable); }
PrintLayout *Layout(PrintJobRecord *job) { return static_cast<PrintLayout *>(job->layout); }
PrintSheetInfo *Sheet(PrintJobRecord *job) { return static_cast<PrintSheetInfo *>(job->sheet); }
UdxFront *Output(PrintJobRecord *job) { return static_cast<UdxFront *>(job->outputContext); }

// The longer of the page range and the page count: pages 3 to 5 with a count of 10 give 10, pages
// 1 to 20 with the same count give 20. PrintBuildPageList sizes the list by this and
// PrintPositions bounds its reads by it, so the range and count must not grow between the two.
int32_t ListLength(const PrintJobRecord *job) { return std::max(job->lastPage - job->firstPage + 1, job->pageCount); }

/* Page coordinates (origin top left, y down) to sheet coordinates (origin centre, y up). */
WorldRect ToSheet(const PrintJobRecord *job, const WorldRect &c) {
    // On paper 200 wide and 300 high, a corner at (30, 20) becomes (-70, 130). The y difference is
    // reversed because the axis turns over.
    const int32_t hw = job->paperWidth / 2, hh = job->paperHeight / 2;
    return {c.left - hw, hh - c.top, c.right - hw, hh - c.bottom};
}

/* The printable area centred on the origin (sheet coordinates). */
WorldRect PrintableCentred(const PrintJobRecord *job) {
    // The far edges are derived from the near ones, so an odd size loses nothing to the halving: a
    // width of 5 runs from -2 to 3.
    const int32_t w = job->printableWidth, h = job->printableHeight;
    return {-w / 2, h / 2, w - w / 2, h / 2 - h};
}

/* The rectangle moved so that its centre lies on (x, y). */
WorldRect CentredOn(const WorldRect &r, int32_t x, int32_t y) {
    // The sums are taken in 64 bits because two large edges could overflow 32. Both edges of a
    // pair move by the same amount, so the size stays: 10 to 30 centred on 0 becomes -10 to 10.
    const int32_t dx = x - static_cast<int32_t>((static_cast<int64_t>(r.left) + r.right) / 2);
    const int32_t dy = y - static_cast<int32_t>((static_cast<int64_t>(r.top) + r.bottom) / 2);
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The name list has its own free function, as it is more than one plain memory block to release.
// Zeroing the handles lets this run twice and makes PrintResourcePass build new lists. The page
// colour list is left to PrintJobEnd.
void FreeDocumentLists(PsJobState *state) {
    if (!state) return;
    if (state->colourList) MemFree(state->colourList);
    if (state->fontList) MemFree(state->fontList);
    if (state->nameList) PsResListFreeNames(state->nameList);
    state->colourList = state->fontList = state->nameList = 0;
}

/* A clipping region of a rectangle (any corner order), grown by margin on every side. */
int AddRectClip(UdxFront *ctx, const WorldRect &rect, int32_t margin) {
    // Growing by the margin relies on left and bottom being the smaller values, so the corners are
    // put in order first. With mixed corners a margin would shrink the region instead.
    const WorldRect r = PrintRectNormalised(rect);
    POINT points[8];
    uint8_t nodes[8];
    const int count = GduMakeRectPath(r.left - margin, r.top + margin, r.right + margin, r.bottom - margin, points, nodes);
    GduShape shape;
    shape.kind = GDU_SHAPE_PATH;
    shape.count = count;
    shape.points = points;
    shape.nodes = nodes;
    // The answer is 1 when the region was added. PrintPositions sums these answers to know how
    // many regions it must take off again.
    return UdxAddClippingRegion(ctx, &shape, 0) == 0;
}

/* The GDI printer's sheet mapping: origin at the paper's centre, y up. */
void SetSheetMapping(PrintJobRecord *job) {
    CGIContext *ctx = PrintCgiOutput(job);
    if (!ctx) return;
    // The mode comes before the extents, since GDI ignores extents set under its fixed-scale
    // modes, and this mode lets the two axes differ in scale and direction.
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    // 254000 sheet units cover resolutionX device units across, so at 600 a length of 127000
    // becomes 300. The negative vertical extent below makes y grow upwards.
    CGISetWindowExt(ctx, 254000, 254000);
    CGISetViewportExt(ctx, job->resolutionX, -job->resolutionY);
    // This is the sheet point that falls on device (0, 0), the corner of the printable area. With
    // paper 200000 wide, a printable offset of 5000 and no job offset, x is -100000 + 5000 =
    // -95000.
    CGISetWindowOrg(ctx, -(job->paperWidth / 2) - job->offsetX + job->printableOffsetX,
                    job->paperHeight / 2 - job->printableOffsetY - job->offsetY);
}

/* The handle the draw procedure gets: fresh handle fields over the running record. */
struct CallbackHandle {
    PrintJob handle = {};
    explicit CallbackHandle(PrintJobRecord *job) {
        // The defaults go in first so that the record's values, copied second, replace them. In
        // the other order the defaults would wipe out what the record had supplied.
        PrintJobSetHandleFields(&handle);
        PrintJobToHandle(&handle, job);
        handle.record = job;
    }
};

}  // namespace

/* ---- Handle defaults ---- */

void PrintJobSetHandleFields(PrintJob *h) {
    // The record pointer is not among the fields set here, so PrintJobSetHandleDefaults can still
    // test it after this call, and CallbackHandle has to set it itself.
    h->ownerWindow = nullptr;
    h->jobReady = 1;
    h->showProgress = 0;
    h->drawFlags = 0;
    h->interactive = 1;
    h->option32 = 1;
    h->progressProc = nullptr;
    h->drawPageProc = nullptr;
    h->orientationProc = nullptr;
    h->callerData2 = 0;
    h->sourceKind = 0;
    h->pageFlags = 0;
    std::memset(h->reserved40, 0, sizeof h->reserved40);
    h->unitKind = static_cast<uint8_t>(PrintSettingUnitKind());
    h->documentKind = 0;
    const int32_t words[3] = {1, 1, 0};
    // Twelve bytes are copied, so the field must be at least that long.
    std::memcpy(h->reserved228, words, sizeof words);
    h->layoutParam = 1;
}

void PrintJobSetHandleDefaults(PrintJob *h) {
    if (!h) return;
    PrintJobSetHandleFields(h);
    // An existing record is reset in place, so other holders of the pointer see the defaults too.
    if (h->record) PrintJobSetDefaults(h->record);
    else h->record = PrintJobRecordNew();
    PrintRunAttach(h->record);
    // The copy comes last so that the handle shows the record's defaults. Without a record the
    // handle keeps the plain field values set above.
    if (h->record) PrintJobToHandle(h, h->record);
}

/* ---- Job start and end ---- */

int PrintJobStart(PrintJobRecord *r, PrintJob *h) {
    // The two library starts are the steps that return at once, the second undoing the first.
    // Later failures just clear `ok` and leave what was made on the record, where PrintJobEnd
    // releases it.
    if (!MemInit()) return 0;
    UiKitInstall();
    if (!UtilLibInit()) {
        MemTerm();
        return 0;
    }
    UdxStartMetafiles();
    GraphicListBoxRegister();
    RegisterPreviewCtrlClass();
    PrintRunAttach(r);
    bool ok = true;
    // Zeroed memory matters here: PrintResourcePass takes a zero list handle to mean that the list
    // has still to be made. A state already on the record is kept.
    if (!r->engineState) r->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
    // This points into the engine state and is not an allocation of its own. It must not be freed,
    // and it goes stale when the engine state is freed.
    if (r->engineState) r->printerDeviceState = &r->engineState->deviceOptions;
    else ok = false;
    // PrintPositions grows a position's cell by this much on every side when the record asks for
    // clipping to the cell.
    r->clipMargin = 25400;
    if (!r->layout) r->layout = PrintLayoutNew();
    if (!r->sheet) r->sheet = std::calloc(1, sizeof(PrintSheetInfo));
    if (!r->position) r->position = std::calloc(1, sizeof(PrintPosition));
    ok = ok && r->layout && r->sheet && r->position;
    if (r->colourContext) {
        // In stream output the host's flag decides; otherwise the user's colour setting does.
        const int conversion = PrintOutputMode(r) == PRINT_OUTPUT_PS_STREAM ? ((h->hostFlags & PrintBit(2)) != 0)
                                                                  : (PrintSettingColourManaged() != 0);
        // The returned value is what PrintJobEnd puts back. It is held once for the whole process,
        // so a second start before the first job's end would overwrite it.
        g_savedSeparationsConversion = ClrSetOutputProfile(r->colourContext, conversion);
    }
    r->failed = 0;
    // Tiling works at full size, so any page scale left on the record is set back to 100 percent.
    if (PrintTiled(r)) {
        r->printOptions &= ~PrintBit(5);
        r->scaleX = r->scaleY = 100;
    }
    r->flags |= PrintBit(0);
    r->flags &= ~(PrintBit(2) | PrintBit(3));
    if (PrintOutputMode(r) != PRINT_OUTPUT_PS_STREAM) r->flags &= ~PrintBit(1);
    if (h->interactive) r->copies = 1;
    // The old table is freed with the old count, so this has to happen before pageCount takes the
    // document's value.
    PrintPageTableFree(r->pageTable, r->pageCount);
    r->pageTable = nullptr;
    r->pageCount = h->documentPageCount;
    if (r->pageCount > 0) {
        PrintPageEntry *entries =
            static_cast<PrintPageEntry *>(std::calloc(static_cast<size_t>(r->pageCount), sizeof(PrintPageEntry)));
        // Entries are numbered on from the first page: first page 3 with four pages gives 3, 4, 5,
        // 6. With bit 7 of the page flags they run 0, 1, 2, 3.
        const int32_t first = (h->pageFlags & PrintBit(7)) ? 0 : r->firstPage;
        if (entries)
            for (int32_t i = 0; i < r->pageCount; ++i) entries[i].pageNumber = first + i;
        else
            ok = false;
        r->pageTable = entries;
    }
    if (!r->jobInfoOptions) r->jobInfoOptions = JobInfoOptionsNew(0xBF);
    if (!r->progressTexts) r->progressTexts = PrintProgressTextsNew();
    ok = ok && r->jobInfoOptions && r->progressTexts;
    // Process-only printing is off at every start, so it has to be switched on after this call.
    // PrintResourcePass and PrintCountPlates read the bit later.
    r->printOptions &= ~PrintBit(11);
    r->flags &= ~PRINT_FLAG_KEEP_SCREENS;
    // Bit 3 is fit to page. It is set or cleared from the handle here, so a value left on the
    // record does not survive.
    PrintSetBit(r->printOptions, 3, (h->pageFlags & PrintBit(8)) != 0);
    return ok ? 1 : 0;
}

void PrintJobEnd(PrintJobRecord *r) {
    PrintLayoutFree(r->layout);
    PrintSheetFree(r->sheet);
    PrintPositionFree(r->position);
    r->layout = r->sheet = r->position = nullptr;
    JobInfoOptionsFree(r->jobInfoOptions);
    r->jobInfoOptions = nullptr;
    PrintProgressTextsFree(r->progressTexts);
    r->progressTexts = nullptr;
    // The lists are reached through the state, so they are released before the state itself.
    if (PsJobState *state = r->engineState) {
        FreeDocumentLists(state);
        if (state->pageColourList) MemFree(state->pageColourList);
        std::free(state);
    }
    r->engineState = nullptr;
    r->printerDeviceState = nullptr;
    PrintDialogStateFree(r->dialogState);
    r->dialogState = nullptr;
    // pageCount must still be the count the table was made with, because it tells the free
    // function how many entries to go through.
    PrintPageTableFree(r->pageTable, r->pageCount);
    r->pageTable = nullptr;
    UnregisterPreviewCtrlClass();
    GraphicListBoxUnregister();
    // A negative value means that the start replaced no conversion. Resetting it afterwards keeps
    // a later end from restoring the same value again.
    if (r->colourContext && g_savedSeparationsConversion >= 0)
        ClrSetOutputProfile(r->colourContext, g_savedSeparationsConversion);
    g_savedSeparationsConversion = -1;
    // The shutdown runs in the reverse order of PrintJobStart. The memory library goes last
    // because the frees above still need it.
    UdxStopMetafiles();
    UtilLibTerm();
    MemTerm();
}

// PrintJobStart makes all of these but the page list, which comes from PrintBuildPageList, so both
// have to have run. A null record answers 0.
int PrintJobIsPrepared(const PrintJobRecord *r) {
    return r && r->engineState && r->pageTable && r->pageList && r->layout && r->sheet && r->position &&
           r->pageCount > 0;
}

int PrintBuildPageList(PrintJobRecord *r, const PrintJob *h) {
    r->pageCount = h->documentPageCount;
    std::free(r->pageList);
    r->pageList = nullptr;
    // The count is replaced first because the length depends on it. First page 3, last page 5 and
    // a document count of 2 give the list 3, 4, 5. A length of zero or less answers 0 and leaves
    // the record without a list.
    const int32_t length = ListLength(r);
    if (length <= 0) return 0;
    r->pageList = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * static_cast<size_t>(length)));
    if (!r->pageList) return 0;
    for (int32_t i = 0; i < length; ++i) r->pageList[i] = r->firstPage + i;
    return 1;
}

void PrintMatchOrientation(PrintJobRecord *r) {
    // Several pages on a sheet, or a user who can choose in the dialog, leave the orientation
    // alone.
    if (r->interactive || r->rows != 1 || r->columns != 1) return;
    // Widening before the subtraction keeps edges of opposite sign from overflowing, and the
    // absolute value accepts either corner order.
    int64_t width = std::abs(static_cast<int64_t>(r->pageRect.right) - r->pageRect.left);
    int64_t height = std::abs(static_cast<int64_t>(r->pageRect.top) - r->pageRect.bottom);
    // The page is enlarged to what the layout places on one sheet, as in LayoutPresetInit: two
    // across for 2 and 3, three across for 7, two down for 4. A 148 by 210 page in layout 2 counts
    // as 296 by 210 and wants landscape. Kinds 5 and 6 are two by two, so their proportions do not
    // change.
    if (r->layoutKind == 2 || r->layoutKind == 3) width *= 2;
    if (r->layoutKind == 7) width *= 3;
    if (r->layoutKind == 4) height *= 2;
    if (width == height) return;
    const bool paperTall = r->paperHeight > r->paperWidth;
    // Paper that already lies the right way needs no change. Square paper matches neither case and
    // goes on to the steps below.
    if ((height > width && paperTall) || (width > height && r->paperWidth > r->paperHeight)) return;
    // With this setting at 0 the turn is made without a question; otherwise the answer already
    // stored on the record decides.
    if (PrintSettingOrientationAnswer() == 0) r->orientationAnswer = IDYES;
    if (r->orientationAnswer != IDYES || !r->devMode) return;
    // A driver heeds dmOrientation when its bit in dmFields is set, so both are written. The
    // capabilities are then read again, as the earlier ones belong to the old orientation.
    r->devMode->dmFields |= DM_ORIENTATION;
    r->devMode->dmOrientation = height > width ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    PrintReadCapabilities(r, 0, 1);
}

/* ---- The resource pre-pass ---- */

int PrintResourcePass(PrintJobRecord *r, int reset) {
    // Bit 25 says that the results of an earlier pass still hold. PrintDiscardPrePass clears it to
    // force a new one.
    if (r->printOptions & PrintBit(25)) return 1;
    PsJobState *state = r->engineState;
    if (!state) {
        UiMessageBox(nullptr, LoadStr(IDS_PRINT_PREPASS_NO_STATE), r->title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        return 0;
    }
    if (!state->colourList) state->colourList = PsResListNewColours();
    if (!state->fontList) state->fontList = PsResListNewFonts();
    if (!state->nameList) state->nameList = PsResListNewNames();
    r->hookedObjectCount = 0;
    if (!state->colourList || !state->fontList || !state->nameList) {
        UiMessageBox(nullptr, LoadStr(IDS_PRINT_PREPASS_NO_LISTS), r->title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        return 0;
    }
    PrintPageEntry *entries = Entries(r);
    // Short jobs of up to four pages and stream output run without a progress box. If the box
    // cannot be opened, `progress` turns false and the pass runs without it.
    bool progress = r->pageCount > 4 && PrintOutputMode(r) != PRINT_OUTPUT_PS_STREAM;
    if (progress) {
        char title[128];
        std::snprintf(title, sizeof title, LoadStr(IDS_PRINT_PREPASS_TITLE), static_cast<int>(r->pageCount));
        progress = ProgressBeginDefault(r->handle ? r->handle->ownerWindow : nullptr, title, nullptr, nullptr, 0,
                                        r->pageCount, 1) != 0;
        if (progress) ProgressSetPos(0);
    }
    bool succeeded = true;
    // The loop swaps each page's own ink list into the engine state, so the document's handle is
    // kept here and put back after every page.
    const MemHandle documentList = state->colourList;
    for (int32_t i = 0; entries && i < r->pageCount; ++i) {
        PrintPageEntry &e = entries[i];
        const MemHandle pageList = PsResListNewColours();
        // The page's list is put in place before the context is made, so that the inks met while
        // drawing land in it and not in the document's list.
        UdxFront *ctx = pageList ? (state->colourList = pageList, UdxCreate(UDX_DEV_RESOURCE, r)) : nullptr;
        // A page that got no list or context is passed over with its entry unchanged, and the pass
        // goes on with the next one.
        if (!ctx) {
            state->colourList = documentList;
            if (pageList) MemFree(pageList);
        } else {
            WaitCursorBegin();
            if (r->drawPageProc) r->drawPageProc(ctx, e.pageNumber, (r->flags & PRINT_FLAG_SELECTION) != 0, r->handle);
            WaitCursorEnd();
            // The count has to be read while the context still exists.
            e.objectCount = UdxGetObjectCount(ctx);
            UdxDestroy(ctx);
            // A list from an earlier pass is released before the entry takes over the new one. The
            // page's inks are then merged into the document's list, which serves the whole job.
            if (e.colourList) MemFree(e.colourList);
            e.colourList = pageList;
            state->colourList = documentList;
            PsResListMergeColours(r, pageList, documentList);
            e.pageExtent = r->printRect;
            // Without a reset, a cell that was set earlier is kept together with its placement
            // flags. An empty cell is what triggers the calculation below.
            if (reset) e.cellRect = WorldRect{};
            if (PrintRectIsEmpty(&e.cellRect)) {
                // Options bits 2, 3 and 4 (centre, fit, keep proportions) become placement bits 0,
                // 1 and 2. Fit with proportions is 8 + 16 = 24, which gives 6.
                e.placementFlags = (r->printOptions >> 2) & 7u;
                const WorldRect &x = e.pageExtent;
                // This is the reverse of ToSheet: on paper 200 wide and 300 high, a left edge of
                // -40 becomes 60 and a top edge of 50 becomes 100.
                WorldRect c = {r->paperWidth / 2 + x.left, r->paperHeight / 2 - x.top, r->paperWidth / 2 + x.right,
                               r->paperHeight / 2 - x.bottom};
                // Scaling keeps the top left corner: an extent from 60 to 140 at 50 percent ends
                // at 100. MulDiv holds the product in 64 bits and rounds the quotient.
                c.right = c.left + ::MulDiv(c.right - c.left, r->scaleX, 100);
                c.bottom = c.top + ::MulDiv(c.bottom - c.top, r->scaleY, 100);
                // Fit wins over centring when both are set. Centring comes after the scaling, so
                // it works on the scaled size.
                if (r->printOptions & PrintBit(3))
                    PrintFitRect(r, &x, &c, (r->printOptions & PrintBit(4)) != 0);
                else if (r->printOptions & PrintBit(2))
                    c = CentredOn(c, r->paperWidth / 2, r->paperHeight / 2);
                e.cellRect = c;
            }
        }
        // A cancelled pass leaves bit 25 clear, so its partial results do not count as finished
        // and the next call draws the pages again.
        if (progress && !ProgressSetPos(i + 1)) {
            r->failed = 1;
            succeeded = false;
            break;
        }
    }
    PrintSetPlateScreens(r);
    // This needs the inks of all the pages, so it waits until the loop has merged them.
    if (r->printOptions & PrintBit(11)) ProcessPlatesFromSpots(r);
    if (progress) ProgressEnd();
    PrintSetBit(r->printOptions, 25, succeeded);
    return succeeded ? 1 : 0;
}

void PrintDiscardPrePass(PrintJobRecord *r) {
    // Without a finished pass nothing is released here, including what a cancelled one collected.
    if (!(r->printOptions & PrintBit(25))) return;
    FreeDocumentLists(r->engineState);
    if (PrintPageEntry *entries = Entries(r))
        for (int32_t i = 0; i < r->pageCount; ++i)
            if (entries[i].colourList) {
                MemFree(entries[i].colourList);
                entries[i].colourList = 0;
            }
    // The preview's page pictures were drawn from this pass's results: they go with them.
    PreviewReleasePictures(r);
    r->printOptions &= ~PrintBit(25);
}

// Counting also changes the list when process-only printing is on: the first four entries are
// marked as printed and every later one is unmarked. Six entries with three marked count as 3
// normally, but as 4 in that mode. A missing list counts as 0.
int32_t PrintCountPlates(PrintJobRecord *r) {
    if (!r->engineState || !r->engineState->colourList) return 0;
    PsColourList *list = static_cast<PsColourList *>(MemLock(r->engineState->colourList, 0));
    if (!list) return 0;
    int32_t count = 0;
    const bool processOnly = (r->printOptions & PrintBit(11)) != 0;
    for (int32_t i = 0; i < list->count; ++i) {
        PsColourEntry &e = list->entries[i];
        if (processOnly) PrintSetBit(e.flags, 0, i < 4);
        if (e.flags & PS_COLOUR_PRINTED) ++count;
    }
    MemUnlock(r->engineState->colourList);
    return processOnly ? 4 : count;
}

/* ---- Output ---- */

ClrXform *PrintPushColourConversion(PrintJobRecord *r, UdxFront *ctx, int grey) {
    ClrXform *tint = nullptr;
    // Black takes precedence over grey: it pushes brightness to -1000, while grey output recolours
    // with a neutral tone.
    const bool black = (r->outputOptions & PrintBit(16)) != 0;
    if (black || (r->outputOptions & PrintBit(15)) || grey) {
        ClrColor colour = {};
        colour.model = CLR_GREY;
        tint = black ? ClrXformCreate(&colour, -1000, CLR_XFORM_BRIGHTNESS) : ClrXformCreate(&colour, 0, CLR_XFORM_COLORIZE);
        // When the push is refused the transform is destroyed here and null is returned, so
        // PrintPopColourConversion does not pop a tint that was never pushed.
        if (tint && UdxPushTint(ctx, static_cast<int32_t>(reinterpret_cast<intptr_t>(tint))) != 0) {
            ClrXformDestroy(tint);
            tint = nullptr;
        }
    }
    if (r->outputOptions & (PrintBit(17) | PrintBit(18) | PrintBit(19) | PrintBit(21))) InstallPrintFilter(ctx, r);
    return tint;
}

void PrintPopColourConversion(UdxFront *ctx, ClrXform *tint) {
    // Null means that nothing was pushed. Otherwise the tint leaves the context before it is
    // destroyed, as the context would still refer to it.
    if (!tint) return;
    UdxPopTint(ctx);
    ClrXformDestroy(tint);
}

int PrintJobOutput(PrintJobRecord *r) {
    UdxFront *ctx = nullptr;
    if (PrintPsOutput(r) || PrintOutputMode(r) == PRINT_OUTPUT_NONE) {
        ctx = UdxCreate(UDX_DEV_POSTSCRIPT, r);
    } else {
        void *data[2] = {r, r->printerDeviceState};
        ctx = UdxCreate(UDX_DEV_PRINTER, data);
    }
    // PrintPositions finds the drawing context through the record, so it is published here for the
    // length of the output and cleared again below.
    r->outputContext = ctx;
    if (!ctx) return 0;
    ClrXform *tint = PrintPushColourConversion(r, ctx, 0);
    int result = 1;
    PrintLayout *layout = Layout(r);
    PrintSheetInfo *sheet = Sheet(r);
    // A single sheet is printed as it stands, without walking the layout, and it counts as the
    // last one.
    if (r->currentSheetOnly) {
        if (sheet) sheet->lastSheet = 1;
        result = PrintSheet(r, 1);
    } else if (layout && sheet) {
        if (PrintTiled(r)) PrintProgressTiles(r);
        if (PrintLayoutBuildFromJob(layout, r)) {
            int32_t profile[7] = {};
            const bool hasProfile = PrintObtainPrinterProfile(r, profile);
            // The manual two-sided path is taken when the layout has two sides, a printer profile
            // was found and the printer cannot turn the paper itself. In every other case the
            // sheets come out in layout order. A layout that yields no sheet still answers 1.
            if (!layout->twoSided || !hasProfile || (r->deviceCaps & PRINT_DEVCAPS_DUPLEX)) {
                while (PrintLayoutNextSheet(layout, sheet)) {
                    result = PrintSheet(r, sheet->lastSheet);
                    if (!result) break;
                }
            } else {
                result = PrintDuplexSheets(r, profile);
            }
        } else {
            result = 0;
        }
    }
    PrintPopColourConversion(ctx, tint);
    UdxDestroy(ctx);
    r->outputContext = nullptr;
    // The walk's index goes back to the start so that another run over the same layout begins with
    // its first sheet.
    if (layout) layout->sheetIndex = 0;
    return result;
}

int PrintSheet(PrintJobRecord *r, int lastSheet) {
    // The closing calls below run even when an earlier step failed. They stand on the left of `&&
    // ok` for that reason: the other way round, a failure would skip them and leave the page or
    // sheet open.
    int ok = PrintBeginSheet(r);
    if (PrintSeparating(r)) {
        PsResListSelectPlates(r);
        ok = ok && PrintPlates(r, lastSheet);
    } else if (ok) {
        ok = PrintBeginPage(r, 0);
        WorldRect tile = {};
        if (ok && PrintTiled(r)) ok = PrintBeginTile(r, Sheet(r) ? Sheet(r)->sheetNumber : 0, &tile);
        if (ok) ok = PrintPage(r, 0, lastSheet);
        if (PrintTiled(r)) ok = PrintEndTile(r, Sheet(r) ? Sheet(r)->sheetNumber : 0, 0) && ok;
        ok = PrintEndPage(r) && ok;
    }
    return PrintEndSheet(r, Sheet(r) ? Sheet(r)->sheetNumber : 0) && ok;
}

int PrintPlates(PrintJobRecord *r, int lastSheet) {
    int ok = 1;
    // In tiled output the sheet number serves as the tile number.
    const int tile = Sheet(r) ? Sheet(r)->sheetNumber : 0;
    // Each plate gets a page of its own. A plate that fails is still closed before the loop stops,
    // and with no plates the answer is 1.
    for (int plate = 0; ok && plate < r->plateCount; ++plate) {
        ok = PrintBeginPage(r, plate);
        WorldRect rect = {};
        if (ok && PrintTiled(r)) ok = PrintBeginTile(r, tile, &rect);
        if (ok) ok = PrintPage(r, plate, lastSheet);
        if (PrintTiled(r)) ok = PrintEndTile(r, tile, plate) && ok;
        ok = PrintEndPage(r) && ok;
    }
    return ok;
}

int PrintPage(PrintJobRecord *r, int plateIndex, int lastSheet) {
    // This is worked out once because the save here and the restore at the end must both run or
    // both be left out.
    const bool gdiSheet = PrintGdiOutput(r) && !PrintTiled(r) && PrintCgiOutput(r);
    if (gdiSheet) {
        CGISaveDC(PrintCgiOutput(r));
        SetSheetMapping(r);
    }
    r->bandCounter = 0;
    int ok = 1, more = 0;
    do {
        WorldRect band = {};
        // The band starts as the whole area, the tile or the sheet, and PrintNextBand can then
        // replace it with the part to draw next.
        if (PrintTiled(r) && r->engineState) std::memcpy(&band, r->engineState->tileRect, sizeof band);
        else if (Sheet(r)) band = Sheet(r)->sheetRect;
        ok = PrintNextBand(r, &more, &band);
        // An empty band draws nothing but is still closed with PrintBandDone. The body runs at
        // least once, even for a device that takes the sheet in one piece.
        if (ok && !PrintRectIsEmpty(&band)) {
            ++r->bandCounter;
            PrintPositions(r, &band, plateIndex);
        }
        ok = PrintBandDone(r) && ok;
    } while (ok && more);
    if (PrintPsOutput(r)) {
        // A stream's host ends its last page itself. The printer driver's document around
        // ours never ends a page (no page was started through it), so there every sheet
        // ends its own.
        const bool lastPlate = !PrintSeparating(r) || plateIndex + 1 >= r->plateCount;
        // For three plates on a stream's last sheet, plates 0 and 1 write this line and plate 2
        // does not. Output without separations counts as having just its last plate.
        if (!(lastSheet && lastPlate) || PrintOutputMode(r) == PRINT_OUTPUT_PS_PRINTER) PsPrintf(r, " @gs spg @gr\r\n");
    }
    if (gdiSheet) {
        if (!(r->deviceCaps & PRINT_DEVCAPS_APP_BANDING)) ::Escape(PrintCgiOutput(r)->hdc, NEWFRAME, 0, nullptr, nullptr);
        // -1 restores the most recently saved state, which drops the sheet mapping set at the top.
        CGIRestoreDC(PrintCgiOutput(r), -1);
    }
    return ok;
}

// The band is not read: each call walks the layout's positions and draws them whole. The answer is
// 0 when the layout, position or context is missing; the draw procedure's outcome is not looked
// at.
int PrintPositions(PrintJobRecord *r, const WorldRect *, int plateIndex) {
    PrintLayout *layout = Layout(r);
    PrintPosition *pos = PrintJobPosition(r);
    UdxFront *ctx = Output(r);
    if (!layout || !pos || !ctx) return 0;
    CallbackHandle callback(r);
    const bool simple = PrintIsSimpleLayout(r) != 0;
    const bool gdiSheet = PrintGdiOutput(r) && !PrintTiled(r);
    bool sheetFitKnown = false;
    WorldRect fitLogical = {}, fitTarget = {};
    // The sheet's fit: its bounds scaled into the printable area about the origin.
    auto pushSheetFit = [&]() -> int {
        if (!(r->printOptions & PrintBit(22))) return 0;
        // The mapping is worked out at the first position that needs it and reused for the rest of
        // this call. The answer is 1 after a successful push, so it can be added to the count to
        // undo.
        if (!sheetFitKnown) {
            sheetFitKnown = true;
            PrintSheetFitMapping(r, &fitLogical, &fitTarget);
        }
        return UdxPushMappingMode(ctx, &fitLogical, &fitTarget) == 0;
    };
    while (PrintLayoutNextPosition(layout, pos)) {
        if (gdiSheet) {
            // The mapping is set anew for every position, so that nothing left by the previous one
            // carries over. The mirror option then reverses x on top of this fresh mapping.
            SetSheetMapping(r);
            if (r->printOptions & PrintBit(10)) PrintTransformPage(r, 0, 0, -100, 100);
        }
        int pushed = 0, clipped = 0;
        if (pos->index >= 0) {
            // The layout's index is a place in the page list, not a page number: with first page
            // 3, index 2 is page 5. Tiled output, and an index past the list, use page 1.
            const int32_t page = PrintTiled(r) ? 1 : (pos->index < ListLength(r) ? r->pageList[pos->index] : 1);
            PrintPageEntry *entry = PrintFindPageEntry(r, page);
            // Nothing has been pushed for this position yet, so leaving early skips no clean-up.
            if (!entry) continue;
            r->printRect = entry->pageExtent;
            if (r->engineState) r->engineState->currentPage = entry;
            // The sheet's fit is pushed first and so becomes the outermost mapping; the cell and
            // page mappings below nest inside it.
            pushed += pushSheetFit();
            const bool fit = (entry->placementFlags & PRINT_PLACE_FIT) != 0;
            const bool keep = (entry->placementFlags & PRINT_PLACE_KEEP_PROPORTIONS) != 0;
            const WorldRect source = entry->pageExtent;
            if (simple) {
                WorldRect target;
                // A cell from the pre-pass comes first, then fitting to the printable area, and
                // last the page's own extent, moved to the sheet's centre if asked.
                if (!PrintRectIsEmpty(&entry->cellRect)) {
                    target = ToSheet(r, entry->cellRect);
                } else if (fit) {
                    target = PrintableCentred(r);
                    if (keep) PrintKeepProportions(&source, &target);
                } else {
                    target = source;
                    if (entry->placementFlags & PRINT_PLACE_CENTRE) target = CentredOn(source, 0, 0);
                }
                // The cell is in sheet coordinates, so the clip goes in before the page's own
                // mapping changes them.
                if (r->clipToCell) clipped += AddRectClip(ctx, pos->cell, r->clipMargin);
                if (PrintOutputMode(r) != PRINT_OUTPUT_PS_STREAM) pushed += UdxPushMappingMode(ctx, &source, &target) == 0;
            } else if (!PrintTiled(r)) {
                // These layouts cut each page exactly at its cell. The others clip when the record
                // asks for it, and then with the margin.
                const bool cellClip = r->layoutKind == 3 || r->layoutKind == 5 ||
                                      (r->layoutKind == 4096 && r->handle && (r->handle->pageFlags & PrintBit(9)));
                if (cellClip) clipped += AddRectClip(ctx, pos->cell, 0);
                else if (r->clipToCell) clipped += AddRectClip(ctx, pos->cell, r->clipMargin);
                // Two mappings are nested here: the page's extent into the layout's page
                // rectangle, and that rectangle into the cell. A rectangle 200 wide in a cell 100
                // wide therefore prints at half size.
                pushed += UdxPushMappingMode(ctx, &r->pageRect, &pos->cell) == 0;
                WorldRect target;
                if (fit) {
                    target = r->pageRect;
                    if (keep) PrintKeepProportions(&source, &target);
                } else {
                    target = PrintRectIsEmpty(&entry->cellRect) ? source : ToSheet(r, entry->cellRect);
                    if (r->printOptions & PrintBit(2))
                        target = CentredOn(target, static_cast<int32_t>((static_cast<int64_t>(r->pageRect.left) +
                                                                         r->pageRect.right) / 2),
                                           static_cast<int32_t>((static_cast<int64_t>(r->pageRect.top) +
                                                                 r->pageRect.bottom) / 2));
                }
                pushed += UdxPushMappingMode(ctx, &source, &target) == 0;
            }
            // The record has changed for this page, so the handle is filled again before each
            // call. Its record pointer is set after the copy.
            PrintJobToHandle(&callback.handle, r);
            callback.handle.record = r;
            if (r->drawPageProc)
                r->drawPageProc(ctx, page, (r->flags & PRINT_FLAG_SELECTION) != 0, &callback.handle);
        } else if (pos->index == PRINT_POSITION_SHEET_MARKS || pos->index == PRINT_POSITION_PAGE_MARKS) {
            if (simple && r->pageList) {
                // An index outside the list falls back to the first page, so the lookup stays
                // within bounds.
                const int32_t index = pos->pageIndex >= 0 && pos->pageIndex < ListLength(r) ? pos->pageIndex : 0;
                PrintPageEntry *entry = PrintFindPageEntry(r, r->pageList[index]);
                if (entry && (entry->placementFlags & PRINT_PLACE_FIT)) {
                    // The marks are drawn around the position's cell, so the cell is replaced
                    // first: by the layout's sheet rectangle for a fitted page, or by the area the
                    // page really covers.
                    pos->cell = layout->sheetRect;
                } else if (entry && (r->sourceKind == 5 || PrintSettingOwnPageFrames())) {
                    pos->cell = PrintRectIsEmpty(&entry->cellRect) ? entry->pageExtent : ToSheet(r, entry->cellRect);
                }
            }
            if (pos->index == PRINT_POSITION_SHEET_MARKS) {
                // Sheet marks follow the sheet's fit so that they stay with the scaled content.
                pushed += pushSheetFit();
                PrintDrawMarks(r, 0, plateIndex);
            } else {
                PrintDrawCropMarks(r);
                PrintDrawPageInfo(r);
            }
        }
        // Just the pushes and clips that succeeded were counted, so what the context held before
        // this position is left in place.
        for (; pushed > 0; --pushed) UdxPopMappingMode(ctx);
        for (; clipped > 0; --clipped) UdxRemoveLastClippingRegion(ctx);
    }
    return 1;
}

/* ---- Layout presets, the print filter and process plates ---- */

void LayoutPresetInit(PrintCustomLayout *c, int32_t kind) {
    // (page, rotation) per cell in row order.
    static int32_t one[] = {1, 0};
    // These tables are static and the layout receives pointers to them, not copies. They must not
    // be freed, and writing through those pointers would change the preset for every later job.
    static int32_t pairFront[] = {-5, 0, -5, 0};
    static int32_t pairBack[] = {-5, 0, -5, 0};
    static int32_t tumble[] = {2, 180, 1, 0};
    // Read by rows, this puts pages 3 and 2 upside down in the first row and 4 and 1 upright in
    // the second.
    static int32_t fourRow[] = {3, 180, 2, 180, 4, 0, 1, 0};
    static int32_t fourCol[] = {3, 180, 4, 0, 2, 180, 1, 0};
    static int32_t three[] = {1, 0, 2, 0, 3, 0};
    struct Preset {
        int32_t columns, rows;
        int32_t *front, *back;
    };
    Preset p;
    switch (kind) {
    case 1: p = {1, 1, one, nullptr}; break;
    case 2:
    case 3: p = {2, 1, pairFront, pairBack}; break;
    case 4: p = {1, 2, tumble, nullptr}; break;
    case 5: p = {2, 2, fourRow, nullptr}; break;
    case 6: p = {2, 2, fourCol, nullptr}; break;
    case 7: p = {3, 1, three, nullptr}; break;
    default: return;
    }
    c->columns = p.columns;
    c->rows = p.rows;
    c->frontCells = p.front;
    c->backCells = p.back;
    // A preset is two-sided exactly when it has back cells, which is the case for kinds 2 and 3.
    c->twoSided = p.back ? 1 : 0;
    c->gapX = c->gapY = 0;
}

int InstallPrintFilter(UdxFront *ctx, PrintJobRecord *job) {
    if (!ctx || !job) return 0;
    UdxDevice *driver = ctx->FindLastDevice();
    // When the last device is the context itself, no driver is attached and there is nothing to
    // filter.
    if (!driver || driver == ctx) return 0;
    UdxDevice *before = driver->FindPredecessor();
    if (!before) return 0;
    PrintFilterDevice *filter = new (std::nothrow) PrintFilterDevice(ctx, driver, job);
    if (!filter) return 0;
    // Inserting after the driver's predecessor puts the filter between the two, so drawing calls
    // reach it before they reach the driver.
    before->InsertAfter(filter);
    return 1;
}

void ProcessPlatesFromSpots(PrintJobRecord *job) {
    const MemHandle handle = job->engineState ? job->engineState->colourList : 0;
    PsColourList *list = handle ? static_cast<PsColourList *>(MemLock(handle, 0)) : nullptr;
    if (!list) {
        ErrorBox(ERRBOX_NO_LOCK, "printman\\ui\\sepdlg", 1388, "Norva Print Engine", 0);
        return;
    }
    // Bit 1 records whether each ink was marked as printed before the loop below starts marking
    // process plates.
    for (int32_t i = 0; i < list->count; ++i) PrintSetBit(list->entries[i].flags, 1, (list->entries[i].flags & 1u) != 0);
    // The first four entries are the process plates, so spot colours start at index 4. A spot that
    // converts to magenta 60 and yellow 100 marks entries 1 and 2. Marks are added and not
    // removed, and a spot that cannot be converted is skipped.
    for (int32_t i = 4; i < list->count; ++i) {
        ClrColor cmyk = {};
        if (!ClrConvertInContext(job->colourContext, &cmyk, CLR_TARGET_OUTPUT_CMYK, &list->entries[i].colour)) continue;
        for (int k = 0; k < 4 && k < list->count; ++k)
            if (cmyk.comp[k]) list->entries[k].flags |= PS_COLOUR_PRINTED;
    }
    MemUnlock(handle);
}
