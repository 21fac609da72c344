// Manual duplex printing: see printduplex.h.
#include "ui/print/printduplex.h"

#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "ui/print/printjobdrv.h"
#include "print/job/job.h"
#include "ui/print/printrouter.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"

// Prints both sides of the paper on a printer that cannot do so itself, in two passes with a stop
// for the user to turn the stack. A profile of seven digits, read from the settings file or
// obtained by running a setup program, steers the starting side and end, the arrow test page and
// the blank page. Test and blank pages go out as documents of their own on a separate device
// context, so the job's document is ended before them and started again after. The same pairing
// surrounds the setup program and the turning prompt, and each path must leave the job's document
// open for the sheets that follow.
const char kPrintSetupProgram[] = "Quirnel.Exe ";

namespace {

HWND Owner(const PrintJobRecord *job) { return job->engineState ? job->engineState->progressWindow : nullptr; }
HWND DocumentOwner(const PrintJobRecord *job) { return job->handle ? job->handle->ownerWindow : nullptr; }

// The message is copied before the caption is loaded, so it does not depend on how long LoadStr
// keeps a text.
int Ask(const PrintJobRecord *job, UINT text) {
    char message[512];
    lstrcpynA(message, LoadStr(text), sizeof message);
    return UiMessageBox(Owner(job), message, LoadStr(IDS_PRINT_DUPLEX_CAPTION), MB_OKCANCEL | MB_ICONINFORMATION);
}

void CancelTrailerOnPsPrinter(PrintJobRecord *job) {
    if (PrintPsPrinterOutput(job)) PsWriteCancelTrailer(job);
}

/* A printer context on the job's printer with its device mode. */
HDC PrinterContext(const PrintJobRecord *job) {
    // The device mode is read here, so callers must change copies or orientation before asking for
    // the context. The result may be null, and the caller deletes it.
    return ::CreateDCA(job->driverName, job->deviceName, nullptr, job->devMode);
}

}  // namespace

// Returns 0 with the profile untouched when the file, the section or the device's entry is absent.
int PrintReadPrinterProfile(PrintJobRecord *job, int32_t *profile) {
    const char *file = PrintSettingsPath();
    if (!file[0] || !job->deviceName || !job->deviceName[0]) return 0;
    char section[128];
    lstrcpynA(section, LoadStr(IDS_PRINT_PROFILE_SECTION), sizeof section);
    char keys[4096] = {};
    // A null key name asks for all key names of the section, so an empty result means that no
    // printer has a profile yet.
    if (!::GetPrivateProfileStringA(section, nullptr, "", keys, sizeof keys, file) || !keys[0]) return 0;
    char value[10] = {};
    ::GetPrivateProfileStringA(section, job->deviceName, "", value, sizeof value, file);
    if (!value[0]) return 0;
    const size_t length = std::strlen(value);
    // A short value is filled up with zeros and a character that is no digit counts as 0: "011"
    // gives 0,1,1,0,0,0,0. Characters past the seventh are ignored.
    for (size_t i = 0; i < 7; ++i) {
        const char c = i < length ? value[i] : '0';
        profile[i] = c >= '0' && c <= '9' ? c - '0' : 0;
    }
    return 1;
}

// Directory and program name are joined with nothing between them, so the directory must already
// end in its separator.
int PrintSetupCommandLine(const PrintJobRecord *job, char *application, int applicationSize, char *commandLine,
                          int commandSize) {
    char dir[MAX_PATH + 1] = {};
    CfgGetProgramsDir(dir, sizeof dir);
    // The name without its trailing blank is the program; with it, the command line's start.
    // A program path the system cannot open, or either text cut short, is refused.
    const int a = std::snprintf(application, applicationSize, "%s%.*s", dir,
                                static_cast<int>(sizeof kPrintSetupProgram - 2), kPrintSetupProgram);
    const int c =
        std::snprintf(commandLine, commandSize, "%s%s%s", dir, kPrintSetupProgram, job->deviceName ? job->deviceName : "");
    // snprintf returns the length the whole text needs, so a result equal to the buffer size
    // already means the last character was cut.
    return a >= 0 && a < applicationSize && a < MAX_PATH && c >= 0 && c < commandSize;
}

// Blocks the calling thread until the program exits. The 1 says only that it was started and has
// ended; its exit code is not looked at.
int PrintRunSetupProgram(PrintJobRecord *job) {
    char application[MAX_PATH + 32], commandLine[2 * MAX_PATH];
    if (!PrintSetupCommandLine(job, application, sizeof application, commandLine, sizeof commandLine)) return 0;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(application, commandLine, nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                          nullptr, &startup, &process))
        return 0;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return 1;
}

// Applies only to a two-sided layout on a device without duplex that is not printing to a file. A
// stored profile is used without disturbing the job; otherwise the document is closed while the
// setup program runs, then reopened before the second reading. A 0 can therefore mean either that
// no profile is needed or that none was obtained.
int PrintObtainPrinterProfile(PrintJobRecord *job, int32_t *profile) {
    const PrintLayout *layout = static_cast<const PrintLayout *>(job->layout);
    if (!layout || !layout->twoSided || (job->deviceCaps & PRINT_DEVCAPS_DUPLEX) || (job->flags & PRINT_FLAG_TO_FILE))
        return 0;
    if (PrintReadPrinterProfile(job, profile)) return 1;
    CancelTrailerOnPsPrinter(job);
    PrintEndDoc(job);
    // A program that cannot be started leaves nothing to wait for: the job goes on.
    PrintRunSetupProgram(job);
    PrintStartDoc(DocumentOwner(job), job);
    return PrintReadPrinterProfile(job, profile);
}

int PrintDuplexSheets(PrintJobRecord *job, const int32_t *p) {
    PrintLayout *layout = static_cast<PrintLayout *>(job->layout);
    PrintSheetInfo *sheet = static_cast<PrintSheetInfo *>(job->sheet);
    if (!layout || !sheet) return 0;
    // Cancelling returns 1, the same as success, with no sheet printed.
    if (Ask(job, IDS_PRINT_DUPLEX_START) == IDCANCEL) return 1;
    if (p[2]) layout->side = 1;
    // The index starts at the sheet count, past the last sheet, for a pass that runs from the end.
    // p[1] decides this when side 1 goes first, p[0] when it does not.
    if ((p[1] && p[2]) || (p[0] && !p[2])) layout->sheetIndex = layout->sheetCount;
    // With p[3] set the test page comes before the first sheet; otherwise PrintTurnPaper prints it
    // between the passes.
    if (p[3]) {
        CancelTrailerOnPsPrinter(job);
        job->failed = 0;
        PrintEndDoc(job);
        PrintTestPage(job, p);
        PrintStartDoc(DocumentOwner(job), job);
    }
    // Taken after p[2] has had its effect, since the turn is recognised by comparing with the side
    // that really goes first.
    const int32_t startSide = layout->side;
    bool turned = false;
    int result = 1;
    while (result && PrintLayoutNextSheetDuplex(layout, sheet, p)) {
        // The next sheet is already chosen when the side changes, so the paper is turned before
        // that sheet prints. The flag keeps this to one turn per job; cancelling it leaves the
        // loop with result still 1.
        if (!turned && layout->side != startSide) {
            turned = true;
            if (!PrintTurnPaper(p, job, job->engineState)) break;
        }
        result = PrintSheet(job, sheet->lastSheet);
    }
    // With p[6] set, PrintTurnPaper has the blank page follow the turn instead.
    if (!p[6]) {
        PrintEndDoc(job);
        PrintBlankPage(job);
        PrintStartDoc(DocumentOwner(job), job);
        CancelTrailerOnPsPrinter(job);
    }
    return result;
}

int PrintTurnPaper(const int32_t *p, PrintJobRecord *job, PsJobState *) {
    if (!p[3]) {
        PrintEndDoc(job);
        PrintTestPage(job, p);
        PrintStartDoc(DocumentOwner(job), job);
        CancelTrailerOnPsPrinter(job);
    }
    // Ending the document hands the first pass to the printer, so its sheets can come out before
    // the user is asked to turn them.
    PrintEndDoc(job);
    if (Ask(job, IDS_PRINT_DUPLEX_TURN) == IDCANCEL) {
        // The document is reopened on cancel too, because the caller goes on to use and end it.
        PrintStartDoc(DocumentOwner(job), job);
        return 0;
    }
    PrintStartDoc(DocumentOwner(job), job);
    if (!p[6]) return 1;
    CancelTrailerOnPsPrinter(job);
    PrintEndDoc(job);
    PrintBlankPage(job);
    PrintStartDoc(DocumentOwner(job), job);
    return 1;
}

// Draws one line from the tail up the shaft, round the head and back, leaving the tail open. In a
// box from 0,0 to 100,100 it runs 50,100; 50,50; 0,50; 50,0; 100,50; 55,50; 55,100, with the tip
// at the top. Reversed swaps tip and tail vertically.
void PrintDrawArrow(HDC dc, int x0, int y0, int x1, int y1, int reversed) {
    const int cx = x0 + (x1 - x0) / 2, cy = y0 + (y1 - y0) / 2;
    const int tail = reversed ? y0 : y1, head = reversed ? y1 : y0;
    const POINT points[7] = {{cx, tail}, {cx, cy}, {x0, cy}, {cx, head}, {x1, cy}, {cx + 5, cy}, {cx + 5, tail}};
    ::Polyline(dc, points, 7);
}

void PrintTestPage(PrintJobRecord *job, const int32_t *p) {
    DEVMODEA *mode = job->devMode;
    short copies = 1, orientation = DMORIENT_PORTRAIT;
    if (mode) {
        copies = mode->dmCopies;
        orientation = mode->dmOrientation;
        // The job's own device mode is altered for this page, so both fields are saved above and
        // put back at the end, whether or not a context was made.
        mode->dmCopies = 1;
        mode->dmOrientation = DMORIENT_PORTRAIT;
    }
    if (HDC dc = PrinterContext(job)) {
        ::SetMapMode(dc, MM_ANISOTROPIC);
        HPEN pen = ::CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        const int w = ::GetDeviceCaps(dc, HORZRES), h = ::GetDeviceCaps(dc, VERTRES);
        DOCINFOA doc = {};
        doc.cbSize = sizeof doc;
        if (::StartDocA(dc, &doc) > 0) {
            ::StartPage(dc);
            // The mapping is the device's own until an extent is set.
            ::SetWindowExtEx(dc, w, h, nullptr);
            ::SetViewportExtEx(dc, w, h, nullptr);
            // Portrait with p[4] zero points the arrow to the top; landscape or a nonzero p[4]
            // alone reverses it, and both together cancel out.
            const int reversed = (orientation == DMORIENT_LANDSCAPE) == (p[4] == 0);
            PrintDrawArrow(dc, w / 3, h / 3, w - w / 3, h - h / 3, reversed);
            RECT area = {0, 0, w, h};
            TEXTMETRICA metrics = {};
            ::GetTextMetricsA(dc, &metrics);
            // Listed from the bottom up: each text is drawn at the lower edge of the area, which
            // then rises by one line height.
            const UINT texts[3] = {IDS_PRINT_TESTPAGE_BOTTOM,
                                   static_cast<UINT>(p[5] ? IDS_PRINT_TESTPAGE_FACE_UP : IDS_PRINT_TESTPAGE_FACE_DOWN),
                                   IDS_PRINT_TESTPAGE_TOP};
            for (UINT id : texts) {
                char text[256];
                lstrcpynA(text, LoadStr(id), sizeof text);
                ::DrawTextA(dc, text, -1, &area, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
                area.bottom -= metrics.tmHeight;
            }
            ::EndPage(dc);
            ::EndDoc(dc);
        }
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
        ::DeleteDC(dc);
    }
    if (mode) {
        mode->dmCopies = copies;
        mode->dmOrientation = orientation;
    }
}

void PrintBlankPage(PrintJobRecord *job) {
    DEVMODEA *mode = job->devMode;
    short copies = 1;
    if (mode) {
        copies = mode->dmCopies;
        mode->dmCopies = 1;
    }
    if (HDC dc = PrinterContext(job)) {
        DOCINFOA doc = {};
        doc.cbSize = sizeof doc;
        if (::StartDocA(dc, &doc) > 0) {
            ::StartPage(dc);
            // Four blanks are drawn so that the page has some output without a visible mark.
            RECT area = {0, 0, ::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES)};
            ::DrawTextA(dc, "    ", 4, &area, DT_BOTTOM | DT_SINGLELINE);
            ::EndPage(dc);
            ::EndDoc(dc);
        }
        ::DeleteDC(dc);
    }
    if (mode) mode->dmCopies = copies;
}
