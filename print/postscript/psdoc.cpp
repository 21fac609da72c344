/*
 * Writes the frame around a PostScript document: header comments, prolog, setup, page placement
 * and trailer. PsBeginDocument resets the engine state and then runs the steps in a fixed order,
 * since the setup uses the dictionary that the prolog provides; a failure sets job->failed, which
 * holds back the steps up to the fonts. Output to a file gets structuring comments, output to a
 * printer gets device setup instead. The prolog is read from disk and must finish with its end
 * line, checked both ahead of a job and during the copy.
 */
#include "print/postscript/psdoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "graphics/colour/colour.h"
#include "base/base.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/pslists.h"
#include "print/job/job.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"

namespace {

bool FileOutput(const PrintJobRecord *job) { return (job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_STREAM; }
bool PrinterOutput(const PrintJobRecord *job) { return (job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_PRINTER; }

void WriteStringLine(PrintJobRecord *job, UINT id) { PsPrintf(job, "%s\r\n", LoadStr(id)); }

const char *DictName() { return LoadStr(IDS_PS_DICTIONARY_NAME); }

constexpr int kPrologBlock = 498;

// The prolog's last line. A prolog cut short anywhere lacks it, and a document begun on
// such a prolog stops the interpreter at its first undefined procedure.
constexpr char kPrologEnd[] = "%NorvaPrologEnd";
// How much of the prolog's end is looked at: the end line and what may follow it.
constexpr size_t kPrologTail = 256;

// path must hold two times MAX_PATH characters: the directory can fill the first half and the file
// name is given MAX_PATH more.
void PrologPath(char *path) {
    path[0] = '\0';
    CfgGetDataDir(path, MAX_PATH);
    PathAddBackslash(path);
    lstrcpynA(path + std::strlen(path), LoadStr(IDS_PS_PROLOG_FILE), MAX_PATH);
}

/* The text ends with the end line; blanks, line ends and Ctrl-Z may follow it. */
bool EndsWithPrologEnd(const char *text, size_t n) {
    auto trailing = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 26; };
    while (n > 0 && trailing(text[n - 1])) --n;
    const size_t m = sizeof kPrologEnd - 1;
    if (n < m || std::memcmp(text + n - m, kPrologEnd, m) != 0) return false;
    // The end line must stand on a line of its own: preceded by a line end, or be the whole text.
    return n == m || text[n - m - 1] == '\n' || text[n - m - 1] == '\r';
}

/* The last kPrologTail bytes of what the copy has passed through. */
class PrologTail {
public:
    void Add(const char *bytes, size_t n) {
        if (n >= kPrologTail) {
            std::memcpy(tail_, bytes + n - kPrologTail, kPrologTail);
            size_ = kPrologTail;
            return;
        }
        // Keeps as many old bytes as leave room for the new: with 200 held and 100 coming, the
        // last 156 stay and the size becomes 256.
        const size_t keep = std::min(size_, kPrologTail - n);
        // The ranges can overlap, which memcpy does not allow.
        std::memmove(tail_, tail_ + size_ - keep, keep);
        std::memcpy(tail_ + keep, bytes, n);
        size_ = keep + n;
    }
    bool Whole() const { return EndsWithPrologEnd(tail_, size_); }

private:
    char tail_[kPrologTail];
    size_t size_ = 0;
};

}  // namespace

// Reads just the last 256 bytes, or the whole of a shorter file, so a job can be refused before
// any output. A missing, empty or unreadable file counts as not whole.
int PsPrologIsWhole(void) {
    char path[MAX_PATH * 2];
    PrologPath(path);
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    char tail[kPrologTail];
    DWORD got = 0;
    const DWORD size = ::GetFileSize(file, nullptr);
    const DWORD want = size == INVALID_FILE_SIZE ? 0 : std::min<DWORD>(size, kPrologTail);
    const bool read = want > 0 &&
                      ::SetFilePointer(file, -static_cast<LONG>(want), nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                      ::ReadFile(file, tail, want, &got, nullptr) && got == want;
    ::CloseHandle(file);
    return read && EndsWithPrologEnd(tail, got) ? 1 : 0;
}

// Returns the directory and, through file, the name. "C:\out\a.ps" gives "C:\out" and "a.ps"; a
// text without a backslash comes back as both. The results last until the next call, which uses
// the same buffers.
char *PsSplitPath(const char *path, char **file) {
    // Directory and file name in separate halves of the static buffer, so that the
    // backslash a drive gets cannot overwrite the file name's first character.
    static char directory[MAX_PATH + 2];
    static char name[MAX_PATH];
    lstrcpynA(directory, path ? path : "", MAX_PATH);
    char *slash = std::strrchr(directory, '\\');
    if (!slash) {
        lstrcpynA(name, directory, sizeof name);
        if (file) *file = name;
        return directory;
    }
    lstrcpynA(name, slash + 1, sizeof name);
    *slash = '\0';
    if (file) *file = name;
    if (std::strlen(directory) == 2) PathAddBackslash(directory);  // a drive: "C:" -> "C:\"
    return directory;
}

// Reads a run of digits after blanks and stops at the first other character: "12 pt" gives 12,
// while "-5" or an empty text gives 0.
int PsParseInt(const char *text) {
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    int value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
    return value;
}

// The first four list entries are treated as the process inks and the rest as custom inks. Process
// inks are listed if marked as printed; custom ones are listed twice, first by name and then with
// their CMYK values, so the two lists keep the same order.
void PsWriteColourComments(PrintJobRecord *job, const PsColourList *list) {
    if (!list) return;
    char name[PS_INK_NAME_SIZE];
    PsPrintf(job, "%s ", LoadStr(IDS_PS_DSC_PROCESS_COLORS));
    for (int32_t i = 0; i < list->count && i < 4; ++i) {
        if (!(list->entries[i].flags & PS_COLOUR_PRINTED)) continue;
        // PsGetInkName can leave the text as it was, and the previous ink's name must not be
        // repeated.
        name[0] = '\0';
        PsGetInkName(&list->entries[i].colour, name);
        PsPrintf(job, "%s ", name);
    }
    PsPrintf(job, "\r\n");
    if (list->count <= 4) return;
    for (int32_t i = 4; i < list->count; ++i) {
        name[0] = '\0';
        PsGetInkName(&list->entries[i].colour, name);
        PsPrintf(job, "%s ", LoadStr(i == 4 ? IDS_PS_DSC_CUSTOM_COLORS : IDS_PS_DSC_CONTINUED));
        PsPrintf(job, "(%s)\r\n", name);
    }
    for (int32_t i = 4; i < list->count; ++i) {
        ClrColor cmyk = {};
        name[0] = '\0';
        PsGetPlateColour(job->colourContext, &list->entries[i].colour, name, &cmyk);
        PsPrintf(job, "%s ", LoadStr(i == 4 ? IDS_PS_DSC_CMYK_CUSTOM_COLOR : IDS_PS_DSC_CONTINUED));
        // Percentages become fractions: 50 is written as 0.5.
        PsPrintf(job, "%.3g %.3g %.3g %.3g (%s)\r\n", cmyk.comp[0] * 0.01, cmyk.comp[1] * 0.01, cmyk.comp[2] * 0.01,
                 cmyk.comp[3] * 0.01, name);
    }
}

// Entries with status 2 go out as continuation lines, so the caller must have just written the
// comment they continue; PsWriteTrailer does so with the supplied resources. Entries with status 1
// follow under a needed-resources comment of their own, which is left out if there are none.
void PsWriteFontComments(PrintJobRecord *job, const PsFontList *list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].dscStatus == 2 && PsResListFirstFace(list, i))
            PsPrintf(job, "%s %s %s\r\n", LoadStr(IDS_PS_DSC_CONTINUED), LoadStr(IDS_PS_DSC_FONT),
                     list->entries[i].faceName);
    bool first = true;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].dscStatus != 1) continue;
        if (first) {
            PsPrintf(job, "%s ", LoadStr(IDS_PS_DSC_NEEDED_RESOURCES));
            PsPrintf(job, "%s %s\r\n", LoadStr(IDS_PS_DSC_FONT), list->entries[i].faceName);
            first = false;
        } else if (PsResListFirstFace(list, i)) {
            PsPrintf(job, "%s %s %s\r\n", LoadStr(IDS_PS_DSC_CONTINUED), LoadStr(IDS_PS_DSC_FONT),
                     list->entries[i].faceName);
        }
    }
}

void PsWriteBoxComment(PrintJobRecord *job, UINT keyword, const WorldRect *box) {
    // Nothing drawn: the box DSC gives a page without marks.
    if (box->left > box->right || box->bottom > box->top) {
        PsPrintf(job, "%s 0 0 0 0\r\n", LoadStr(keyword));
        return;
    }
    PsPrintf(job, "%s ", LoadStr(keyword));
    // The cast cuts towards zero, so one point is added on every side to keep the ink inside: left
    // 10.4 becomes 9 and right 20.6 becomes 21.
    PsPrintf(job, "%d ", static_cast<int>(PsToPointsX(box->left, 1, job)) - 1);
    PsPrintf(job, "%d ", static_cast<int>(PsToPointsY(box->bottom, 1, job)) - 1);
    PsPrintf(job, "%d ", static_cast<int>(PsToPointsX(box->right, 1, job)) + 1);
    PsPrintf(job, "%d ", static_cast<int>(PsToPointsY(box->top, 1, job)) + 1);
    PsPrintf(job, "\r\n");
}

void PsWritePageBoundingBox(PrintJobRecord *job) {
    WorldRect ink;
    PrintSheetInk(job, &ink);
    PsWriteBoxComment(job, IDS_PS_DSC_PAGE_BOUNDING_BOX, &ink);
}

void PsWriteHeaderComments(PrintJobRecord *job) {
    WriteStringLine(job, IDS_PS_DSC_HEADER);
    // The box holds the ink of every sheet (DSC readers clip the pages to it); the job
    // lays the sheets out to find it. Without a job to lay out, the current page's
    // measured extent.
    WorldRect b;
    int sheetsDiffer = 0;
    if (!PrintDocumentInk(job, &b, &sheetsDiffer)) {
        b = WorldRect{0, 0, 0, 0};
        if (job->engineState && job->engineState->currentPage) b = job->engineState->currentPage->pageExtent;
    }
    if (job->engineState) job->engineState->pageBoxes = sheetsDiffer;
    PsWriteBoxComment(job, IDS_PS_DSC_BOUNDING_BOX, &b);
    // The page count is known once the pages are written: the trailer gives it.
    PsPrintf(job, "%%%%Pages: %s\r\n", LoadStr(IDS_PS_DSC_AT_END));
    PsPrintf(job, "%s %s\r\n", LoadStr(IDS_PS_DSC_TITLE), job->title);
    char *file = nullptr;
    PsSplitPath(job->outputFile, &file);
    char format[128];
    lstrcpynA(format, LoadStr(IDS_PS_DSC_FOR), sizeof format);
    char text[PS_PRINTF_MAX + 1];
    std::snprintf(text, sizeof text, format, file ? file : "");
    // The finished text goes through "%s", so a percent sign in the file name is not taken for a
    // format.
    PsPrintf(job, "%s", text);
    PsPrintf(job, "\r\n");
    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    // localtime can return null; the date then stays empty.
    if (const std::tm *local = std::localtime(&now)) std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", local);
    PsPrintf(job, "%s %s\r\n", LoadStr(IDS_PS_DSC_CREATION_DATE), date);
    PsWriteColourComments(job, job->engineState ? job->engineState->colours : nullptr);
    PsPrintf(job, "%s %s\r\n", LoadStr(IDS_PS_DSC_SUPPLIED_RESOURCES), LoadStr(IDS_PS_DSC_AT_END));
    WriteStringLine(job, IDS_PS_DSC_END_COMMENTS);
}

void PsWriteProlog(PrintJobRecord *job) {
    if (FileOutput(job)) WriteStringLine(job, IDS_PS_DSC_BEGIN_PROLOG);
    PsPrintf(job, (job->printOptions & PrintBit(8)) ? "/AutoFlatness true def\r\n" : "/AutoFlatness false def\r\n");
    const bool b12 = (job->outputOptions & PrintBit(12)) != 0, b13 = (job->outputOptions & PrintBit(13)) != 0;
    // Bits 12 and 13 form one number from 0 to 3, with bit 12 counting 2.
    PsPrintf(job, "/AutoSteps %d def\r\n", (b12 ? 2 : 0) + (b13 ? 1 : 0));
    const bool separations = (job->flags & PRINT_FLAG_SEPARATIONS) != 0;
    PsPrintf(job, PrintSettingCmykMarks() == 0 || separations ? "/CMYKMarks false def\r\n" : "/CMYKMarks true def\r\n");
    PsPrintf(job, (job->outputOptions & PrintBit(11)) ? "/UseLevel2 true def\r\n" : "/UseLevel2 false def\r\n");
    PsPrintf(job, "%%%%Color profile: ");
    // The setter returns the former value, so it is set to 1 just to read it and put back at once.
    const int previous = job->colourContext ? ClrSetOutputProfile(job->colourContext, 1) : 0;
    if (job->colourContext) ClrSetOutputProfile(job->colourContext, previous);
    char setting[MAX_PATH] = {};
    if (!previous) {
        PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_NO_PROFILE));
    } else if (CmsReadProfileSetting(setting)) {
        ::CharUpperA(setting);
        PsPrintf(job, "%s", setting);
        char name[MAX_PATH] = {};
        if (CmsGetProfileName(name) && name[0]) PsPrintf(job, " - %s", name);
        PsPrintf(job, "\r\n");
    }
    if (PrinterOutput(job)) {
        if (separations) {
            PsPrintf(job, "%%%%Option: Separations\r\n");
            PsPrintf(job, (job->printOptions & PrintBit(10)) ? "%%%%Option: Emulsion down\r\n" : "%%%%Option: Emulsion up\r\n");
            PsPrintf(job, (job->printOptions & PrintBit(6)) ? "%%%%Option: Negative\r\n" : "%%%%Option: Positive\r\n");
            if (job->printOptions & PrintBit(12)) PsPrintf(job, "%%%%Option: Always overprint black\r\n");
            if (job->printOptions & PrintBit(13)) PsPrintf(job, "%%%%Option: Automatic spreading\r\n");
            PsPrintf(job, (job->flags & PRINT_FLAG_COLOURED_SEPARATIONS) ? "/SepsColor true def\r\n"
                                                                          : "/SepsColor false def\r\n");
        } else {
            PsPrintf(job, "%%%%Option: Composite\r\n");
        }
        PsPrintf(job, "/SepMode_5 0 def /CurrentInkName_5 (Composite) def /$ink_5 -1 def \r\n");
    }
    PsPrintf(job, "%s %s ", LoadStr(IDS_PS_DSC_BEGIN_RESOURCE), LoadStr(IDS_PS_DSC_PROCSET));
    PsPrintf(job, "%s 6.0 0\r\n", DictName());
    // The prolog file, in blocks of at most 498 bytes behind a 2-byte count.
    char *block = static_cast<char *>(std::malloc(kPrologBlock + 3));
    if (!block) {
        job->failed = 1;
        return;
    }
    char path[MAX_PATH * 2];
    PrologPath(path);
    // Without the whole prolog the document's procedures are not all defined: the job
    // fails. The print run checks the prolog before it starts; this catches a prolog
    // that changed since, and callers that begin a document themselves.
    bool read = false;
    PrologTail tail;
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(file, block + 2, kPrologBlock, &got, nullptr)) {
                read = false;
                break;
            }
            // An empty file arrives here with read still false and fails the check below.
            if (got == 0) break;
            read = true;
            // A short block is taken as the file's end, where a Ctrl-Z may stand; it is sent as a
            // blank, which EndsWithPrologEnd skips as well.
            if (got < static_cast<DWORD>(kPrologBlock))
                for (DWORD i = 0; i < got; ++i)
                    if (block[2 + i] == 26) block[2 + i] = ' ';
            tail.Add(block + 2, got);
            // A short write latches the failed flag as every write does.
            if (!PsWriteBytes(job, block + 2, static_cast<int>(got))) break;
        }
        ::CloseHandle(file);
    }
    // The check comes after the copy, so a bad prolog has been written in part by now; the failed
    // flag makes PsBeginDocument leave out the setup.
    if (!read || !tail.Whole()) {
        job->failed = 1;
        job->failReason = PRINT_FAIL_PROLOG;
    }
    WriteStringLine(job, IDS_PS_DSC_END_RESOURCE);
    if (FileOutput(job)) WriteStringLine(job, IDS_PS_DSC_END_PROLOG);
    std::free(block);
}

void PsWriteSetup(PrintJobRecord *job) {
    if (FileOutput(job)) WriteStringLine(job, IDS_PS_DSC_BEGIN_SETUP);
    // The copy count is handed to the printer once and then set to 1, so that
    // PsWriteGraphicsDefaults does not give it again for separations.
    if (PrinterOutput(job) && !(job->flags & PRINT_FLAG_COLLATE)) {
        PsPrintf(job, "/#copies %d def\r\n", job->copies);
        job->copies = 1;
    }
    if (job->devMode && (job->devMode->dmFields & DM_DEFAULTSOURCE) && job->devMode->dmDefaultSource == DMBIN_MANUAL)
        PsPrintf(job, "statusdict /manualfeed true put\r\n");
    // The dictionary stays open for the whole document; PsWriteTrailer closes it with the matching
    // end.
    PsPrintf(job, "%s begin\r\n", DictName());
    PsPrintf(job, "@BeginSysNorvaDict\r\n");
    // What follows depends on the paper and the print options, so it is left out of a file.
    if (FileOutput(job)) return;
    const double k = PS_POINTS_PER_UNIT;
    // The mirroring must come before the offset below, which is then mirrored with the page.
    if (job->printOptions & PrintBit(10)) PsPrintf(job, "%.5lf 0 Tl -1 1 scale\r\n", job->paperWidth * k);
    if (job->printOptions & PrintBit(6)) PsPrintf(job, "@neg\r\n");
    if (job->paperWidth > job->paperHeight) PsPrintf(job, "/$Scra -90.0 def\r\n");
    double x, y;
    if (job->printOptions & PrintBit(5)) {
        x = -(std::trunc(static_cast<double>(job->pageRect.right) + job->printRect.left) - job->printableOffsetX - 25400) * k;
        y = -(std::trunc(static_cast<double>(job->printRect.bottom) + job->pageRect.top) - job->printableOffsetY - 50800) * k;
    } else {
        // Centres the page on the paper: 2000 wide paper and a 1000 wide page give an offset of
        // 500 units before the change to points.
        x = (job->paperWidth / 2 - static_cast<int32_t>((job->pageRect.right - job->pageRect.left) * 0.5)) * k;
        y = (job->paperHeight / 2 - static_cast<int32_t>((job->pageRect.top - job->pageRect.bottom) * 0.5)) * k;
    }
    PsPrintf(job, "%.5lf %.5lf Tl\r\n", x, y);
}

int PsWriteGraphicsDefaults(PrintJobRecord *job) {
    if ((job->outputOptions & PrintBit(11)) && PrintSettingSetSmoothness()) PsPrintf(job, "@ssa\r\n");
    // An angle of 0 would make the sine zero and the division below fail; 45000000 stands for 45
    // degrees.
    if (job->mitreAngle == 0) job->mitreAngle = 45000000;
    // The limit is 1 / sin(angle / 2). The factor turns millionths of a degree into radians and
    // halves them, so 45000000 gives 1 / sin(22.5 degrees) = 2.6131.
    PsPrintf(job, "%3.4f setmiterlimit\r\n", 1.0 / std::sin(job->mitreAngle * 8.7266462599715e-9));
    if (job->defaultScreen.frequency) PsPrintf(job, "%d %d /@dot @D\r\n", job->defaultScreen.frequency, 45);
    // Flatness is held in hundredths: 100 is written as 1.00.
    PsPrintf(job, "%3.2f setflat\r\n", job->flatness * 0.01);
    PsPrintf(job, "/$fst %d def\r\n", job->fountainSteps);
    const bool separations = (job->flags & PRINT_FLAG_SEPARATIONS) != 0;
    if ((separations && job->copies > 1) || (job->printOptions & PrintBit(5))) PsPrintf(job, "/#copies %d def\r\n", job->copies);
    return 1;
}

int PsBeginDocument(PrintJobRecord *job) {
    PsJobState *state = job->engineState;
    if (state) {
        state->fontThreshold1 = PrintSettingFontThreshold1();
        state->fontThreshold2 = PrintSettingFontThreshold2();
        state->overprintBlack = PrintSettingOverprintBlack();
        // A depth left over from before would make PsOpenPiece put braces around the output.
        PsPatternDepth(state) = 0;
        state->pagesWritten = 0;
        state->pageBoxes = 0;
    }
    job->outputOptions = (job->outputOptions & ~0x1Fu) | (static_cast<uint32_t>(PrintSettingRegistrationStyle()) & 0x1F);
    job->outputOptions = (job->outputOptions & ~PrintBit(5)) | (PrintSettingOutputOption5() ? PrintBit(5) : 0);
    int result = 0;
    // Without a state or a colour list, result stays 0 and the caller is told that the document
    // did not begin.
    if (state && state->colours) {
        if (FileOutput(job)) PsWriteHeaderComments(job);
        if (!job->failed) {
            if (PrinterOutput(job)) WriteStringLine(job, IDS_PS_PRINTER_BEGIN);
            PsWriteProlog(job);
            if (!job->failed) PsWriteSetup(job);
            if (!job->failed && !PsWriteGraphicsDefaults(job)) job->failed = 1;
            result = !job->failed;
        }
    }
    // userdict is made the current dictionary while the fonts go out, and the end below takes it
    // off again.
    if (PrinterOutput(job)) PsPrintf(job, "userdict begin\r\n");
    if (state && state->fonts) PsDownloadFonts(job, 1);
    if (PrinterOutput(job)) {
        PsPrintf(job, "end\r\n");
        PsPrintf(job, "%s\r\n\r\n", LoadStr(IDS_PS_PRINTER_END_SETUP));
    }
    if (FileOutput(job)) WriteStringLine(job, IDS_PS_DSC_END_SETUP);
    // The failed flag is looked at again because the font step ran after result was stored.
    return result && !job->failed;
}

void PsWriteTrailer(PrintJobRecord *job) {
    if (PrinterOutput(job) && (job->flags & PRINT_FLAG_TO_FILE) && PrintGetSettingInt(PRINT_SETTING_REWRITE_DSC, 0))
        WriteStringLine(job, IDS_PS_END_PAGES);
    WriteStringLine(job, IDS_PS_DSC_TRAILER);
    // Undoes PsWriteSetup in reverse: first @BeginSysNorvaDict, then the begin of the dictionary.
    PsPrintf(job, "@EndSysNorvaDict\r\n");
    PsPrintf(job, "end\r\n");
    // For a file the header already carries these comments; a printer gets no header.
    if (PrinterOutput(job)) PsWriteColourComments(job, job->engineState ? job->engineState->colours : nullptr);
    PsPrintf(job, "%s %s ", LoadStr(IDS_PS_DSC_SUPPLIED_RESOURCES), LoadStr(IDS_PS_DSC_PROCSET));
    PsPrintf(job, "%s\r\n", DictName());
    PsWriteFontComments(job, job->engineState ? job->engineState->fonts : nullptr);
    // The header deferred the count of "%%Page:" comments to here.
    if (FileOutput(job)) PsPrintf(job, "%%%%Pages: %d\r\n", job->engineState ? job->engineState->pagesWritten : 0);
    if (FileOutput(job)) PsPrintf(job, "%%%%EOF\r\n");
}

int PsEndDocument(PrintJobRecord *job) {
    PsWriteTrailer(job);
    return !job->failed;
}

void PsWritePagePlacement(PrintJobRecord *job, int32_t offsetX, int32_t offsetY, double scaleX, double scaleY) {
    if (!PrinterOutput(job)) return;
    const double k = PS_POINTS_PER_UNIT;
    PsPrintf(job, "@rs ");
    // A negative scale flips the page across the origin, so an offset of twice the edge goes
    // first: at -100 per cent and an edge of 3000, 6000 - 3000 puts the edge back at 3000.
    if (scaleX < 0)
        PsPrintf(job, "%f ", 2.0 * job->pageRect.right * k);
    else
        PsPrintf(job, "0 ");
    if (scaleY < 0)
        PsPrintf(job, "%f ", 2.0 * job->pageRect.top * k);
    else
        PsPrintf(job, "0 ");
    // Percent becomes a factor, 100 giving 1. The page offset comes after the scale and is
    // therefore scaled with it.
    PsPrintf(job, "Tl %f %f scale \r\n", scaleX * 0.01, scaleY * 0.01);
    PsPrintf(job, "%f %f ", offsetX * k, offsetY * k);
    PsPrintf(job, "Tl @sm @sv\r\n");
}
