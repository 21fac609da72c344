// The print router: see printrouter.h.
#include "ui/print/printrouter.h"

#include <cstdio>
#include <cstring>

#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "graphics/fonts/fonts.h"
#include "graphics/colour/colour.h"
#include "ui/print/printgdimarks.h"
#include "print/job/job.h"
#include "ui/print/printprogress.h"
#include "print/postscript/postscript.h"
#include "print/procs/psprocs.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "ui/print/runjob.h"

namespace {

// Sends each step of a print run to GDI or to the PostScript writer, according to the job's output
// mode. PrintStartDoc brings up the libraries, locks the colour and font lists and, outside
// previews and streams, makes the device context; sheets, pages, tiles and bands are then opened
// and closed inside it, and PrintEndDoc undoes the start. The steps in between return 0 at once on
// a failed job, so a cancelled run falls through them quickly but still needs PrintEndDoc.
// Counters, rectangles and saved values live in the job record and its engine state.
PrintEscapeHook g_escapeHook;

int BandEscape(HDC dc, int escape, int inSize, const void *in, void *out) {
    // An installed hook replaces the GDI call entirely and its answer is returned as is.
    if (g_escapeHook) return g_escapeHook(dc, escape, inSize, in, out);
    return ::Escape(dc, escape, inSize, static_cast<LPCSTR>(in), out);
}

bool PsStream(const PrintJobRecord *job) { return PrintOutputMode(job) == PRINT_OUTPUT_PS_STREAM; }
bool NullOutput(const PrintJobRecord *job) { return PrintOutputMode(job) == PRINT_OUTPUT_NONE; }
/* Operations that do nothing on a failed job or the null output. */
bool Idle(const PrintJobRecord *job) { return job->failed || NullOutput(job); }
bool ToFile(const PrintJobRecord *job) { return (job->flags & PRINT_FLAG_TO_FILE) != 0; }
bool AppBanding(const PrintJobRecord *job) { return (job->deviceCaps & PRINT_DEVCAPS_APP_BANDING) != 0; }

HDC PrinterDC(const PrintJobRecord *job) { return PrintCgiOutput(job) ? PrintCgiOutput(job)->hdc : nullptr; }

struct Mapping {
    int mode;
    POINT windowOrg, viewportOrg;
    SIZE windowExt, viewportExt;
};

void KeepMapping(CGIContext *ctx, Mapping *m) {
    m->mode = CGIGetMapMode(ctx);
    CGIGetWindowOrg(ctx, &m->windowOrg);
    CGIGetViewportOrg(ctx, &m->viewportOrg);
    CGIGetWindowExt(ctx, &m->windowExt);
    CGIGetViewportExt(ctx, &m->viewportExt);
}

void PutMapping(CGIContext *ctx, const Mapping &m) {
    // The map mode goes first because GDI ignores extents set under a fixed mode such as MM_TEXT;
    // the window extent precedes the viewport extent, as MM_ISOTROPIC requires.
    CGISetMapMode(ctx, m.mode);
    CGISetWindowExt(ctx, m.windowExt.cx, m.windowExt.cy);
    CGISetViewportExt(ctx, m.viewportExt.cx, m.viewportExt.cy);
    CGISetWindowOrg(ctx, m.windowOrg.x, m.windowOrg.y);
    CGISetViewportOrg(ctx, m.viewportOrg.x, m.viewportOrg.y);
}

/* Intersection of two rectangles whichever way their y axes run; 0 when empty. */
int Intersect(const WorldRect &a, const WorldRect &b, WorldRect *out) {
    auto lo = [](int32_t p, int32_t q) { return p < q ? p : q; };
    auto hi = [](int32_t p, int32_t q) { return p > q ? p : q; };
    // Each pair of edges is put in order first, so the comparison works for either y direction.
    const int32_t left = hi(lo(a.left, a.right), lo(b.left, b.right));
    const int32_t right = lo(hi(a.left, a.right), hi(b.left, b.right));
    const int32_t low = hi(lo(a.top, a.bottom), lo(b.top, b.bottom));
    const int32_t high = lo(hi(a.top, a.bottom), hi(b.top, b.bottom));
    if (left >= right || low >= high) return 0;
    // The result follows the y direction of a. With a = {0, 100, 100, 0} and b = {50, 20, 150, 80}
    // it is {50, 80, 100, 20}. Rectangles that merely touch count as empty and leave *out
    // unchanged.
    const bool yUp = a.top >= a.bottom;
    *out = {left, yUp ? high : low, right, yUp ? low : high};
    return 1;
}

/* outputFile joined to outputDirectory. */
void OutputPath(const PrintJobRecord *job, char *path, size_t size) {
    const size_t n = std::strlen(job->outputDirectory);
    const bool slash = n && (job->outputDirectory[n - 1] == '\\' || job->outputDirectory[n - 1] == '/');
    std::snprintf(path, size, "%s%s%s", job->outputDirectory, n && !slash ? "\\" : "", job->outputFile);
}

// The reverse of the order in which PrintStartDoc brings them up.
void StopLibraries() {
    PsProcsTerm();
    FMShutdown();
    MemTerm();
}

// Unlocks the lists but leaves their handles valid for the next run. Clearing the pointers means
// that a second call unlocks nothing, and a list that was never locked is passed over.
void UnlockLists(PsJobState *state) {
    if (!state) return;
    if (state->colours) MemUnlock(state->colourList);
    if (state->fonts) MemUnlock(state->fontList);
    state->colours = nullptr;
    state->fonts = nullptr;
}

void ResetPageState(PrintJobRecord *job) {
    // The counters are raised when a sheet, page or tile begins, so from 0 the first of each is
    // number 1.
    job->pageCounter = job->sheetCounter = job->tileCounter = job->bandCounter = 0;
    PsJobState *state = job->engineState;
    if (!state) return;
    static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(state->pageTransform, kIdentity, sizeof kIdentity);
    state->pageOffset = {0, 0};
    state->clipValid = 0;
}

/* The document as StartDoc sees it. Steps that need the printer context. */
int StartPrinterDocument(PrintJobRecord *job, HDC dc) {
    char name[MAX_PATH + 64];
    char *file = nullptr;
    PsSplitPath(job->documentName, &file);
    std::snprintf(name, sizeof name, "%s", file ? file : "");
    const size_t used = std::strlen(name);
    // The resource string is itself a format that takes the job title; its result is appended to
    // the document's file name within the space left in the buffer.
    std::snprintf(name + used, sizeof name - used, LoadStr(IDS_PRINT_DOCUMENT_NAME), job->title);

    // The output file by its full path: the spooler may not resolve a name against the
    // current directory.
    char output[2 * MAX_PATH];
    OutputPath(job, output, sizeof output);
    DOCINFOA doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = name;
    doc.lpszOutput = ToFile(job) ? output : nullptr;
    if (PrintPsPrinterOutput(job)) {
        const int escape = EPSPRINTING;
        // The driver is asked first, and the escape is sent only if it reports support.
        if (::Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr) > 0) {
            const WORD on = 1;
            ::Escape(dc, EPSPRINTING, sizeof on, reinterpret_cast<LPCSTR>(&on), nullptr);
        }
    }
    if (job->engineState) job->engineState->pageSetup[0] = job->engineState->pageSetup[1] = 0;

    if (PrintGdiOutput(job)) {
        auto setBit = [](uint32_t *word, int bit, bool on) { *word = on ? (*word | PrintBit(bit)) : (*word & ~PrintBit(bit)); };
        // These bits are rewritten from the settings at each GDI start, replacing what the record
        // held. The banding bit must be settled before the AppBanding test that follows, which
        // decides how the document is announced to the spooler.
        setBit(&job->outputOptions, 22, PrintSettingDeviceFilledText() != 0);
        setBit(&job->outputOptions, 23, PrintSettingTextAsOutlines() != 0);
        setBit(&job->deviceCaps, 5, PrintGetSettingInt(PRINT_SETTING_APP_BANDING, 0) != 0);
        if (AppBanding(job)) doc.fwType = DI_APPBANDING;
        // StartDoc answers the job id, or 0 or less on failure.
        return ::StartDocA(dc, &doc) > 0;
    }
    if (job->copies > 1 && !(job->flags & PRINT_FLAG_COLLATE)) {
        const WORD copies = static_cast<WORD>(job->copies);
        ::Escape(dc, SETCOPYCOUNT, sizeof copies, reinterpret_cast<LPCSTR>(&copies), nullptr);
    }
    // RAW makes the spooler pass the PostScript through unchanged. The document is opened before
    // PsBeginDocument, so the writer's first output already has a spool job to go to.
    doc.lpszDatatype = "RAW";
    if (::StartDocA(dc, &doc) <= 0) return 0;
    return PsBeginDocument(job);
}

}  // namespace

int PrintStartDoc(HWND, PrintJobRecord *job) {
    if (!job || job->failed || NullOutput(job)) return 0;
    PsJobState *state = job->engineState;
    int ok = 0;
    // Each library starts only if the one before it did, and a failure stops those already
    // running: if PsProcsInit fails, FMShutdown and then MemTerm are called.
    if (MemInit()) {
        if (FMStartup()) {
            if (PsProcsInit()) ok = 1;
            else FMShutdown();
        }
        if (!ok) MemTerm();
    }
    // Remembered apart from ok, which can still turn 0 below: the failure path must stop the
    // libraries exactly when they were started.
    const int started = ok;
    if (ok && state) {
        state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
        // The fonts are locked only after the colours succeeded; UnlockLists copes with having
        // just the first.
        state->fonts = state->colours ? static_cast<PsFontList *>(MemLock(state->fontList, 0)) : nullptr;
    }
    ok = ok && state && state->colours && state->fonts;

    if (ok) {
        if (!PsStream(job) && !(job->flags & PRINT_FLAG_SEPARATIONS) && !(job->deviceCaps & PRINT_DEVCAPS_COLOUR) &&
            job->colourContext)
            ClrSetOutputProfile(job->colourContext, 0);
        if (!state->preview && !PsStream(job)) {
            // Saved before the driver takes over the copies below and job->copies becomes 1;
            // PrintEndDoc puts the user's number back.
            state->savedCopies = job->copies;
            state->savedDirectory[0] = '\0';
            // The current directory belongs to the whole process, so the old one is kept for
            // PrintEndDoc to restore.
            if (ToFile(job)) {
                ::GetCurrentDirectoryA(MAX_PATH, state->savedDirectory);
                ::SetCurrentDirectoryA(job->outputDirectory);
            }
            if (PrintGdiOutput(job) && (job->deviceCaps & PRINT_DEVCAPS_COPIES) && !(job->flags & PRINT_FLAG_COLLATE) &&
                job->devMode && job->copies > 1) {
                // The driver makes the copies: for 3, dmCopies becomes 3 and job->copies 1,
                // otherwise each of the driver's copies would be multiplied by the job's own.
                job->devMode->dmCopies = static_cast<short>(job->copies);
                job->devMode->dmFields |= DM_COPIES;
                job->copies = 1;
            }
            // The context takes its settings from devMode when it is created, so the copy count
            // has to be in there by now.
            job->output = CGICreateDC(job->driverName, job->deviceName, nullptr, job->devMode);
        }
        // For a preview or a PostScript stream nothing above creates an output, so the caller must
        // have set it beforehand.
        if (!job->output) {
            ok = 0;
        } else if (PsStream(job)) {
            ok = PsBeginDocument(job);
        } else {
            CGISetMapMode(PrintCgiOutput(job), MM_ANISOTROPIC);
            // A preview draws on its own context and makes no document.
            ok = state->preview ? 1 : StartPrinterDocument(job, PrinterDC(job));
        }
        if (ok) PrintInitDeviceOptions(job);
    }
    ResetPageState(job);
    // PrintEndDoc reads this to know whether a document was begun and the libraries still run.
    if (state) state->librariesStarted = ok;
    if (!ok) {
        // Only the lists and libraries are released here. A printer context already made stays in
        // job->output, and the changed directory stays in force, until PrintEndDoc, which
        // therefore has to be called after a failed start too.
        UnlockLists(state);
        if (started) StopLibraries();
        return 0;
    }
    return 1;
}

int PrintEndDoc(PrintJobRecord *job) {
    if (!job || NullOutput(job)) return 0;
    PsJobState *state = job->engineState;
    // A start that failed has stopped its libraries already and began no document.
    const bool begun = state && state->librariesStarted;
    const bool preview = PrintPreviewing(job);
    int result = 0;
    if (begun && preview && !PsStream(job)) {
        result = 1;
    } else if (begun) {
        if (PrintGdiOutput(job)) {
            if (PrinterDC(job)) {
                // AbortDoc drops what has been spooled, where EndDoc would send a half-finished
                // document to the printer.
                if (job->failed) ::AbortDoc(PrinterDC(job));
                else ::EndDoc(PrinterDC(job));
            }
            // Kept for PrintProgressTotals, which uses it to estimate the bands of the next run.
            state->lastBandCount = job->bandCounter;
            result = 1;
        } else if (PrintPsPrinterOutput(job)) {
            if (job->failed) {
                if (PrinterDC(job)) ::AbortDoc(PrinterDC(job));
                result = 1;
            } else {
                result = PsEndDocument(job);
                if (PrinterDC(job)) ::EndDoc(PrinterDC(job));
            }
        } else {
            result = PsEndDocument(job);
        }
    }
    if (ToFile(job) && state && state->savedDirectory[0]) {
        ::SetCurrentDirectoryA(state->savedDirectory);
        // An empty string means there is nothing to restore, so the directory is put back once
        // only.
        state->savedDirectory[0] = '\0';
    }
    if (!preview && !PsStream(job)) {
        // The printer context goes whether or not the job failed: nothing else frees it.
        if (job->output) CGIDeleteDC(PrintCgiOutput(job));
        job->output = nullptr;
        if (state) job->copies = state->savedCopies;
    }
    if (job->failed || preview || PsStream(job) || !begun) {
        // A failed print to file leaves no partial file behind. The deletion waits until the
        // document is aborted and the context deleted, since both may still hold the file.
        if (begun && job->failed && ToFile(job) && !preview) {
            char path[2 * MAX_PATH];
            OutputPath(job, path, sizeof path);
            ::DeleteFileA(path);
        }
    } else if (ToFile(job)) {
        // Both steps work on the finished file, so they come after the document has ended and its
        // context is gone, and only when the job succeeded.
        if (job->flags & PRINT_FLAG_STRIP_CTRL_D) PrintStripCtrlD(job);
        if (PrintGetSettingInt(PRINT_SETTING_REWRITE_DSC, 0)) PsRewriteDsc(job);
    }
    // Clearing the flag keeps a second call from stopping the libraries twice.
    if (begun) {
        UnlockLists(state);
        StopLibraries();
        state->librariesStarted = 0;
    }
    return result;
}

int PrintBeginSheet(PrintJobRecord *job) {
    if (Idle(job)) return 0;
    ++job->sheetCounter;
    // Any turn of the paper comes before the tiles are computed, because it changes the paper size
    // they are based on.
    if (PrintOrientationDiffers(job, PrintSheetFirstPage(job))) PrintSwitchOrientation(job);
    if (PrintGdiOutput(job)) {
        PrintComputeTilesUnscaled(job);
        return 1;
    }
    return PsBeginSheet(job);
}

int PrintEndSheet(PrintJobRecord *job, int) {
    if (Idle(job)) return 0;
    return PrintGdiOutput(job) ? 1 : PsEndSheetHook(job);
}

int PrintBeginPage(PrintJobRecord *job, int plateIndex) {
    if (Idle(job)) return 0;
    ++job->pageCounter;
    PsJobState *state = job->engineState;
    if (!state) return 0;
    // Cleared first so that a composite page without inks goes on with a defined colour and not
    // the previous plate's.
    state->plateColour = ClrColor{};
    state->plateColour.model = CLR_CMYK_PERCENT;
    // A composite page prints whatever inks the document has, none included: a blank
    // page still takes its sheet. Separations print only the plates that exist.
    const bool separations = (job->flags & PRINT_FLAG_SEPARATIONS) != 0;
    // On a composite job index 0 passes even if no plate is found. With separations a missing
    // plate answers 0, and no page is started for it.
    if (!PsGetNthPlate(plateIndex, state->colours, &state->plateColour) && (separations || plateIndex != 0))
        return 0;
    if (PrintGdiOutput(job)) return PrinterDC(job) && ::StartPage(PrinterDC(job)) > 0;
    PsLoadOverprintSettings(job);
    return PsBeginPlate(job);
}

int PrintEndPage(PrintJobRecord *job) {
    if (Idle(job)) return 0;
    if (PrintGdiOutput(job)) return PrinterDC(job) && ::EndPage(PrinterDC(job)) > 0;
    return PsEndPlate(job);
}

int PrintBeginTile(PrintJobRecord *job, int tile, WorldRect *rect) {
    if (Idle(job)) return 0;
    ++job->tileCounter;
    if (!PrintGdiOutput(job)) return PsBeginTile(job, tile, rect);
    WorldRect r = {};
    // Pairs with the restore in PrintEndTile: the tile's mapping is set on the saved context and
    // must not carry over into the next tile.
    CGISaveDC(PrintCgiOutput(job));
    PrintSetTileMapping(tile, job, &r);
    if (job->engineState) std::memcpy(job->engineState->tileRect, &r, sizeof r);
    if (rect) *rect = r;
    return 1;
}

int PrintEndTile(PrintJobRecord *job, int tile, int) {
    if (Idle(job)) return 0;
    if (!PrintGdiOutput(job)) return PsEndTile(job, tile);
    // Without banding NEWFRAME ends the page; with it, the NEXTBAND call that finds no further
    // band has done that already.
    if (!AppBanding(job)) BandEscape(PrinterDC(job), NEWFRAME, 0, nullptr, nullptr);
    CGIRestoreDC(PrintCgiOutput(job), -1);
    return 1;
}

int PrintNextBand(PrintJobRecord *job, int *more, WorldRect *rect) {
    if (Idle(job)) return 0;
    *more = 0;
    // PostScript output has no bands: *more stays 0 and the caller's rectangle is untouched, so
    // the page is drawn in a single pass.
    if (!PrintGdiOutput(job)) return 1;
    PsJobState *state = job->engineState;
    CGIContext *ctx = PrintCgiOutput(job);
    if (!state || !ctx) return 0;
    Mapping kept;
    KeepMapping(ctx, &kept);
    if (AppBanding(job)) {
        // The driver fills this in device units, and an all-zero rectangle means that no band is
        // left. It is cleared first so that an escape that writes nothing also ends the loop.
        state->bandRect = RECT{};
        BandEscape(ctx->hdc, NEXTBAND, 0, nullptr, &state->bandRect);
        // Put back before the conversion below, which relies on the page's mapping whatever the
        // driver did to the context during the escape.
        PutMapping(ctx, kept);
        const RECT &b = state->bandRect;
        *more = b.left || b.top || b.right || b.bottom;
        if (*more) {
            RECT logical;
            CGIRectDPtoLP(ctx, &b, &logical);
            const WorldRect band = {logical.left, logical.top, logical.right, logical.bottom};
            WorldRect cut;
            if (rect && Intersect(*rect, band, &cut)) *rect = cut;
            state->clipRect = band;
        } else if (rect) {
            *rect = WorldRect{};
        }
    } else {
        // Without banding the whole clip box serves as the one area to draw.
        CGIGetClipBox(ctx, &state->clipRect);
    }
    state->clipCopy = state->clipRect;
    state->clipValid = 1;
    if (job->printOptions & PrintBit(6)) {
        // A negative: the paper is painted black before anything is drawn on it.
        CGISetViewportExt(ctx, job->resolutionX, -job->resolutionY);
        // 254000 logical units span resolutionX pixels, so at a resolution of 600 a width of 25400
        // units covers 60 pixels. The negative viewport height makes y run upwards, which is why
        // the rectangle below ends at -paperHeight.
        CGISetWindowExt(ctx, 254000, 254000);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetViewportOrg(ctx, 0, 0);
        // This mode draws the inverse of the pen and brush colours, so the white brush paints
        // black.
        const int oldRop = ::SetROP2(ctx->hdc, R2_NOTCOPYPEN);
        HGDIOBJ oldBrush = ::SelectObject(ctx->hdc, ::GetStockObject(WHITE_BRUSH));
        CGIRectangle(ctx, 0, 0, job->paperWidth, -job->paperHeight);
        ::SelectObject(ctx->hdc, oldBrush);
        ::SetROP2(ctx->hdc, oldRop);
        PutMapping(ctx, kept);
    }
    return 1;
}

PrintEscapeHook PrintSetEscapeHook(PrintEscapeHook hook) {
    PrintEscapeHook previous = g_escapeHook;
    g_escapeHook = hook;
    return previous;
}

// Does no work on the device; the answer only says whether the job is still going.
int PrintBandDone(PrintJobRecord *job) { return !Idle(job); }

int PrintDrawMarks(PrintJobRecord *job, int value, int plateIndex) {
    // A PostScript stream carries no printer's marks; the crop marks and page number below are
    // refused in the same way.
    if (Idle(job) || PsStream(job)) return 0;
    if (!(job->printOptions & (PrintBit(16) | PrintBit(17) | PrintBit(19) | PrintBit(20) | PrintBit(21)))) return 0;
    if (PrintGdiOutput(job)) PrintWriteMarksGdi(job, value, plateIndex);
    else PsWriteMarks(job, value, plateIndex);
    return 1;
}

int PrintDrawCropMarks(PrintJobRecord *job) {
    if (Idle(job) || PsStream(job) || !(job->printOptions & PrintBit(15))) return 0;
    if (PrintGdiOutput(job)) PrintGdiCropMarks(job);
    else PsWriteCropMarks(job);
    return 1;
}

int PrintDrawPageInfo(PrintJobRecord *job) {
    if (Idle(job) || PsStream(job) || !(job->printOptions & PrintBit(17))) return 0;
    if (PrintGdiOutput(job)) PrintGdiPageNumber(job);
    else PsWritePageNumber(job);
    return 1;
}

int PrintSheetFirstPage(PrintJobRecord *job) {
    if (!PrintIsSimpleLayout(job) || !job->layout || !job->pageList) return 0;
    // A copy is walked, because stepping through the positions advances the layout and the job's
    // own must stay where it is.
    PrintLayout *walk = PrintLayoutNew();
    if (!walk) return 0;
    int page = 0;
    if (PrintLayoutCopy(walk, static_cast<const PrintLayout *>(job->layout))) {
        PrintPosition position = {};
        while (PrintLayoutNextPosition(walk, &position)) {
            // A negative index is a position without a page; the first one that has a page
            // decides. If there is none the answer stays 0, which PrintOrientationDiffers takes as
            // no turn needed.
            if (position.index >= 0) {
                page = job->pageList[position.index];
                break;
            }
        }
    }
    PrintLayoutFree(walk);
    return page;
}

int PrintOrientationDiffers(PrintJobRecord *job, int page) {
    if (!job->orientationProc || page < 1) return 0;
    const int landscape = job->orientationProc(job->outputContext, page, job->handle) != 0;
    // Both sides are reduced to 0 or 1 first, so any non-zero answer from the callback matches a
    // set flag.
    return landscape != ((job->flags & PRINT_FLAG_LANDSCAPE) != 0);
}

int PrintSwitchOrientation(PrintJobRecord *job) {
    if (!PrintIsSimpleLayout(job) || Idle(job)) return 0;
    if (PrintPsPrinterOutput(job)) {
        PsChangeOrientation(job);
        return 1;
    }
    if (!PrintGdiOutput(job) || !job->devMode || !PrinterDC(job)) return 0;
    // The flag still describes the orientation before the turn, so the new one is its opposite.
    job->devMode->dmOrientation = (job->flags & PRINT_FLAG_LANDSCAPE) ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    job->devMode->dmFields |= DM_ORIENTATION;
    // GDI refuses ResetDC between StartPage and EndPage, so the turn belongs at the start of a
    // sheet, before its first page.
    if (!::ResetDCA(PrinterDC(job), job->devMode)) return 0;
    const int read = PrintReadCapabilities(job, 0, 1);
    // The turned context is what prints: the driver's information context may still
    // describe the paper upright, which would ask for the turn again on every sheet.
    PrintReadPaper(job, PrinterDC(job));
    return read;
}

void PrintInitDeviceOptions(PrintJobRecord *job) {
    if (!PrintGdiOutput(job) || !job->engineState) return;
    UdxDeviceOptions *o = &job->engineState->deviceOptions;
    UdxInitDeviceOptions(o, PrintCgiOutput(job), job->colourContext);
    o->imageQuality = 2;
    o->complexObjects = 1;
    o->tileProc = nullptr;
    o->tileUser = 0;
    o->reserved5 = 0;
    // Tells the drawing library whether to test objects against a band; the band itself starts
    // empty.
    o->bandTest = AppBanding(job) ? 1 : 0;
    o->band = WorldRect{};
    o->flattenLevel = 1;
    o->miterLimit = job->mitreAngle;
    o->fillClipping = CfgGetUseClippingForFills();
    o->fountainSteps = job->fountainSteps;
    o->textAsPaths = 0;
    o->tiledFill = 0;
    o->reserved25 = 0;
    static_assert(sizeof o->host == sizeof job->fillRenderHook, "words 26-30 hold the fill-render hook");
    // Copied as bytes because the two members differ in type; the assertion above stops the build
    // if their sizes drift apart.
    std::memcpy(&o->host, &job->fillRenderHook, sizeof o->host);
    // The library calls PrintProgressStep with the job as its argument, so the record must outlive
    // any drawing done with these options.
    o->progressProc = reinterpret_cast<uintptr_t>(&PrintProgressStep);
    o->progressArg = reinterpret_cast<uintptr_t>(job);
}

int PrintStripCtrlD(PrintJobRecord *job) {
    char path[2 * MAX_PATH];
    OutputPath(job, path, sizeof path);
    // Share mode 0 asks for sole use, so the open fails while another process still has the file
    // open.
    HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        char buffer[1024];
        DWORD read = 0;
        for (;;) {
            if (!::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
                ok = false;
                break;
            }
            if (read == 0) break;
            // Each byte of value 4 becomes a space and is not removed, so the file's length and
            // the position of everything in it stay the same.
            for (DWORD i = 0; i < read; ++i)
                if (buffer[i] == 4) buffer[i] = ' ';
            DWORD written = 0;
            // Steps back over the block just read and writes it in place. A 2500-byte file goes in
            // blocks of 1024, 1024 and 452, and the short one ends the loop.
            if (::SetFilePointer(file, -static_cast<LONG>(read), nullptr, FILE_CURRENT) == INVALID_SET_FILE_POINTER ||
                !::WriteFile(file, buffer, read, &written, nullptr) || written != read) {
                ok = false;
                break;
            }
            if (read < sizeof buffer) break;
        }
        ::CloseHandle(file);
    }
    // A failure here does not fail the job: PrintEndDoc ignores the answer, the file stays, and
    // the user is told.
    if (!ok) {
        char text[512];
        std::snprintf(text, sizeof text, LoadStr(IDS_PRINT_CTRLD_FAILED), job->outputFile);
        UiMessageBox(nullptr, text, job->title, MB_OK | MB_TASKMODAL | MB_ICONEXCLAMATION);
    }
    return ok ? 1 : 0;
}

int PsWriteCancelTrailer(PrintJobRecord *job) {
    PsJobState *state = job->engineState;
    // An open string has to be closed first, or the interpreter would read the lines below as part
    // of its text and never reach quit.
    if (state && state->text.stringOpen) {
        PsPrintf(job, ")\r\n");
        state->text.stringOpen = 0;
    }
    // The doubled percent signs are for the formatter; the output line begins with two.
    PsPrintf(job, "%%%%Job cancelled\r\n");
    return PsPrintf(job, "quit\r\n");
}
