/*
 * Turns a print job into an information report of titled sections and sends it to a text file, to
 * a printer, or to both. JobInfoRun drives the work: JobInfoBuild fills a zeroed JobInfoText from
 * the job, the file writer and the page printer walk its sections in index order, and JobInfoFree
 * releases it. The Build functions fill their sections whatever the option flags say;
 * JobInfoSectionShown decides at output which of them appear. Lines are fixed-size records in one
 * growing array per section, so the text of a long value is cut rather than wrapped.
 */
#include "ui/print/dialogs/jobinfotext.h"

#include <windows.h>
#include <winspool.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "graphics/fonts/fonts.h"
#include "graphics/colour/colour.h"
#include "base/base.h"
#include "print/job/job.h"
#include "ui/print/dialogs/printjobui.h"
#include "resources/resource.h"
#include "print/postscript/postscript.h"

namespace {

constexpr const char kProgram[] = "Norva Print Engine";
constexpr const char kSource[] = "printman\\ui\\jobinfo";
constexpr const char kIndent[] = "     ";

/* A resource string kept in a buffer of its own (LoadStr's ring is reused). */
struct Str {
    char text[JOBINFO_LINE_SIZE];
    explicit Str(UINT id) { lstrcpynA(text, LoadStr(id), sizeof text); }
    // Helps where the parameter type is const char *. Through an ellipsis no conversion takes
    // place, so calls that pass a Str as a variable argument must name .text.
    operator const char *() const { return text; }
};

/* Formats into a line, cut at 255 characters whatever the parts' lengths. */
void Format(char *line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // The line needs room for JOBINFO_LINE_SIZE characters and must not also be one of the
    // arguments, since vsnprintf does not allow its source and target to overlap.
    std::vsnprintf(line, JOBINFO_LINE_SIZE, format, args);
    va_end(args);
}

/* A new empty line at the section's end; null without memory (error box 1000). */
char *NewLine(JobInfoSection &section, int errorLine) {
    // Counts and capacity are in lines: the first line allocates 16 and the 17th doubles that to
    // 32. Growing may move the array, so a line pointer holds only until the next NewLine on the
    // same section.
    if (section.lineCount == section.capacity) {
        const int32_t capacity = section.capacity ? section.capacity * 2 : 16;
        // The result goes into a variable of its own because realloc leaves the old block alive
        // when it fails; the section then keeps its earlier lines and JobInfoFree can still
        // release them.
        void *grown = std::realloc(section.lines, static_cast<size_t>(capacity) * JOBINFO_LINE_SIZE);
        if (!grown) {
            ErrorBox(ERRBOX_NO_MEMORY, kSource, errorLine, kProgram, 1);
            return nullptr;
        }
        section.lines = static_cast<char(*)[JOBINFO_LINE_SIZE]>(grown);
        section.capacity = capacity;
    }
    char *line = section.lines[section.lineCount++];
    line[0] = '\0';
    return line;
}

// Without memory the line is dropped and the build goes on. Some callers pass a resource string as
// the format, so its conversions must match the arguments in order and type; names and other
// values go through "%s", which keeps a percent sign in them literal.
void AddLine(JobInfoSection &section, const char *format, ...) {
    char *line = NewLine(section, 2038);
    if (!line) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, JOBINFO_LINE_SIZE, format, args);
    va_end(args);
}

// Nothing is put between label and value, so any space or tab has to be part of the label's
// resource string. The value must not be null.
void AddLabelled(JobInfoSection &section, UINT label, const char *value) {
    AddLine(section, "%s%s", Str(label).text, value);
}

void AddYesNo(JobInfoSection &section, UINT label, bool yes) {
    AddLabelled(section, label, Str(yes ? IDS_JOBINFO_YES : IDS_JOBINFO_NO));
}

/* A name line unless the section has it already. */
void AddUnique(JobInfoSection &section, const char *name) {
    // The comparison is exact and tells capitals from small letters: "Arial" and "ARIAL" would
    // give two lines.
    for (int32_t i = 0; i < section.lineCount; ++i)
        if (std::strcmp(section.lines[i], name) == 0) return;
    AddLine(section, "%s", name);
}

bool PostScriptPrinter(const PrintJobRecord *job) { return (job->deviceCaps & PRINT_DEVCAPS_POSTSCRIPT) != 0; }

/* The unit of the dialogs' lengths (the preview's, taken from the handle at job start). */
UnitKind DialogUnit(const PrintJobRecord *job) {
    // A job without a handle is shown in inches.
    return job->handle ? static_cast<UnitKind>(job->handle->unitKind) : static_cast<UnitKind>(UNIT_INCH);
}

double InUnit(const PrintJobRecord *job, double internal) { return UnitFromInternal(DialogUnit(job), 0, internal); }

// Writes up to 31 characters and the terminator, so callers pass a buffer of 32.
void UnitName(const PrintJobRecord *job, char *name) { lstrcpynA(name, UnitGetName(DialogUnit(job), 1), 32); }

/* A width-by-height line in the dialog unit. */
void AddSize(JobInfoSection &section, const PrintJobRecord *job, UINT label, double width, double height) {
    char unit[32];
    UnitName(job, unit);
    // The resource format receives the label, two doubles and the unit name, in that order; a
    // translated string has to keep it.
    AddLine(section, Str(IDS_JOBINFO_SIZE_FORMAT), Str(label).text, InUnit(job, width), InUnit(job, height), unit);
}

// The result points into the path and lives no longer than it does. "C:\docs\a.txt" gives "a.txt",
// "C:a.txt" the same, and a path that ends in a separator gives an empty string.
const char *FileNamePart(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

void BuildGeneral(JobInfoSection &s, PrintJobRecord *job) {
    lstrcpynA(s.title, LoadStr(IDS_JOBINFO_GENERAL), sizeof s.title);
    AddLabelled(s, IDS_JOBINFO_DOCUMENT, job->documentName);
    AddLabelled(s, IDS_JOBINFO_TITLE, job->title);
    AddLabelled(s, IDS_JOBINFO_VERSION, "Version 6.0");
    // The document kind is added to the page size and orientation label ids below, so the labels
    // of the kinds must have consecutive ids in the resources, starting with kind 0.
    const int32_t kind = job->handle ? job->handle->documentKind : 0;
    const int32_t paperIndex = job->handle ? job->handle->paperIndex : 0;
    const double width = static_cast<double>(job->pageRect.right) - job->pageRect.left;
    // The page rectangle has its y axis pointing up, hence top minus bottom. Converting the first
    // operand makes the subtraction a floating-point one.
    const double height = static_cast<double>(job->pageRect.top) - job->pageRect.bottom;
    PaperInfo paper = {};
    const int32_t paperUnit = PaperGetEntry(paperIndex, &paper);
    // Paper indexes 0 and 1, like a failed lookup, are described by the measured page size instead
    // of a paper name.
    if (paperIndex != 0 && paperIndex != 1 && paperUnit >= 0)
        AddLabelled(s, IDS_JOBINFO_PAGE_SIZE + kind, paper.name);
    else
        AddSize(s, job, IDS_JOBINFO_PAGE_SIZE + kind, width, height);
    UINT orientation = IDS_JOBINFO_NONE;
    // A square page counts as landscape. When the lookup gives 0 or less the orientation stays at
    // "none", even if a paper name was written above.
    if (paperUnit > 0) orientation = width >= height ? IDS_JOBINFO_LANDSCAPE : IDS_JOBINFO_PORTRAIT;
    AddLabelled(s, IDS_JOBINFO_ORIENTATION + kind, Str(orientation));
}

void BuildPrinter(JobInfoSection &s, PrintJobRecord *job) {
    lstrcpynA(s.title, LoadStr(IDS_JOBINFO_PRINTER), sizeof s.title);
    AddLabelled(s, IDS_JOBINFO_DEVICE, job->deviceName ? job->deviceName : "");
    char driver[MAX_PATH];
    // The job's own driver name stands unless the spooler supplies a driver path further down.
    lstrcpynA(driver, job->driverName ? job->driverName : "", sizeof driver);
    HANDLE printer = nullptr;
    if (job->deviceName && OpenPrinterA(job->deviceName, &printer, nullptr)) {
        DWORD needed = 0;
        // This call is expected to fail: with no buffer it just reports the bytes needed. The size
        // covers the structure and the strings its pointers lead to, which lie in the same block,
        // so the driver name is copied out before the block is freed.
        GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
        if (needed) {
            BYTE *info = static_cast<BYTE *>(std::calloc(1, needed));
            if (info && GetPrinterDriverA(printer, nullptr, 2, info, needed, &needed)) {
                const DRIVER_INFO_2A *d = reinterpret_cast<const DRIVER_INFO_2A *>(info);
                if (d->pDriverPath) lstrcpynA(driver, FileNamePart(d->pDriverPath), sizeof driver);
            }
            std::free(info);
        }
        ClosePrinter(printer);
    }
    AddLabelled(s, IDS_JOBINFO_DRIVER, driver);
    const DEVMODEA *mode = job->devMode;
    // A DEVMODE member counts only when its bit in dmFields is set. Without a paper code the paper
    // size recorded in the job is used.
    if (mode && (mode->dmFields & DM_PAPERSIZE) && mode->dmPaperSize) {
        PaperInfo paper = {};
        if (PaperFromDmPaperSize(mode->dmPaperSize, &paper) >= 0 && paper.index != 0)
            AddLabelled(s, IDS_JOBINFO_PAGE_SIZE, paper.name);
        else
            AddSize(s, job, IDS_JOBINFO_PAGE_SIZE, paper.width, paper.height);
    } else {
        AddSize(s, job, IDS_JOBINFO_PAGE_SIZE, job->paperWidth, job->paperHeight);
    }
    // Stays at "default" when the DEVMODE does not set the orientation or holds a value other than
    // the two tested.
    UINT orientation = IDS_JOBINFO_DEFAULT;
    if (mode && (mode->dmFields & DM_ORIENTATION)) {
        if (mode->dmOrientation == DMORIENT_PORTRAIT) orientation = IDS_JOBINFO_PORTRAIT;
        if (mode->dmOrientation == DMORIENT_LANDSCAPE) orientation = IDS_JOBINFO_LANDSCAPE;
    }
    AddLabelled(s, IDS_JOBINFO_ORIENTATION, Str(orientation));
    // A positive dmPrintQuality is a resolution in dots per inch, a negative one a DMRES_ grade,
    // and 0 stands here for "not set".
    const int quality = mode && (mode->dmFields & DM_PRINTQUALITY) ? mode->dmPrintQuality : 0;
    if (quality > 0) {
        AddLine(s, Str(IDS_JOBINFO_DPI_FORMAT), Str(IDS_JOBINFO_QUALITY).text, quality);
    } else {
        UINT value = IDS_JOBINFO_DEFAULT;
        // DMRES_HIGH is -4 and DMRES_DRAFT is -1, so -4 picks IDS_JOBINFO_QUALITY_HIGH itself and
        // -1 the id three above it. The four strings need consecutive ids from high to draft.
        if (quality >= -4 && quality <= -1) value = IDS_JOBINFO_QUALITY_HIGH + (quality + 4);
        AddLabelled(s, IDS_JOBINFO_QUALITY, Str(value));
    }
}

void BuildSettings(JobInfoSection &s, PrintJobRecord *job) {
    lstrcpynA(s.title, LoadStr(IDS_JOBINFO_SETTINGS), sizeof s.title);
    // Keep the two words apart: the same bit number has different meanings in them. Bit 13 of p is
    // spreading, while bit 13 of o is one of the PostScript options.
    const uint32_t p = job->printOptions, o = job->outputOptions;
    const bool seps = PrintSeparating(job), ps = PostScriptPrinter(job);
    char profile[1024];
    if (!CmsGetProfileName(profile)) profile[0] = '\0';
    AddLabelled(s, IDS_JOBINFO_PROFILE, profile);
    AddLabelled(s, IDS_JOBINFO_SEPARATIONS_LABEL, Str(seps ? IDS_JOBINFO_SEPARATED : IDS_PRINT_PROGRESS_COMPOSITE));
    AddLabelled(s, IDS_JOBINFO_NEGATIVE_LABEL, Str(p & PrintBit(6) ? IDS_JOBINFO_NEGATIVE : IDS_JOBINFO_POSITIVE));
    AddLabelled(s, IDS_JOBINFO_MIRROR_LABEL, Str(p & PrintBit(10) ? IDS_JOBINFO_MIRRORED : IDS_JOBINFO_READ_RIGHT));
    // Flatness is stored in hundredths and 0 means the default of 100: 250 prints as 2.5000, and 0
    // as 1.0000.
    AddLine(s, "%s%.4f", Str(IDS_JOBINFO_FLATNESS).text, (job->flatness ? job->flatness : 100) * 0.01);
    AddYesNo(s, IDS_JOBINFO_AUTO_FLATNESS, (p & PrintBit(8)) != 0);
    // The spread bit has no effect on a composite job, so the report shows spreading as off there
    // even when the bit is set.
    const bool spreading = seps && (p & PrintBit(13));
    AddYesNo(s, IDS_JOBINFO_SPREADING, spreading);
    const UINT spreadLabels[2] = {IDS_JOBINFO_SPREAD_WIDTH, IDS_JOBINFO_SPREAD_TEXT};
    const int32_t spreadValues[2] = {job->spreadWidth, job->spreadTextAbove};
    // Spread values are lengths with 254000 units to the inch, shown in points at 72 to the inch:
    // 12700 gives 12700 * 72 / 254000 = 3.6. Without spreading both rows remain and read "none".
    for (int i = 0; i < 2; ++i)
        if (spreading)
            AddLine(s, Str(IDS_JOBINFO_POINTS_FORMAT), Str(spreadLabels[i]).text, spreadValues[i] * 72.0 / 254000.0);
        else
            AddLabelled(s, spreadLabels[i], Str(IDS_JOBINFO_NONE));
    AddLine(s, "%s%d", Str(IDS_JOBINFO_FOUNTAIN_STEPS).text, job->fountainSteps);
    // PostScript-only settings keep their rows on other printers, with "none" as the value. The
    // same is done for the language level and data format at the end.
    if (ps) {
        AddYesNo(s, IDS_JOBINFO_PS_OPTION12, (o & PrintBit(12)) != 0);
        AddYesNo(s, IDS_JOBINFO_PS_OPTION13, (o & PrintBit(13)) != 0);
    } else {
        AddLabelled(s, IDS_JOBINFO_PS_OPTION12, Str(IDS_JOBINFO_NONE));
        AddLabelled(s, IDS_JOBINFO_PS_OPTION13, Str(IDS_JOBINFO_NONE));
    }
    const uint32_t stream = PRINT_FLAG_TO_FILE | PRINT_FLAG_STRIP_CTRL_D;
    // Both flags must be set to read "on"; printing to a file while keeping the Ctrl-D still reads
    // "off".
    AddLabelled(s, IDS_JOBINFO_STREAM_LABEL, Str((job->flags & stream) == stream ? IDS_JOBINFO_ON : IDS_JOBINFO_OFF));
    // Separated jobs refer to the plates, whose frequencies BuildSeparations lists. Otherwise a
    // default frequency of 0 means that the printer's own screen is used.
    if (seps)
        AddLabelled(s, IDS_JOBINFO_SCREEN, Str(IDS_JOBINFO_PER_PLATE));
    else if (job->defaultScreen.frequency)
        AddLine(s, "%s%d", Str(IDS_JOBINFO_SCREEN).text, job->defaultScreen.frequency);
    else
        AddLabelled(s, IDS_JOBINFO_SCREEN, Str(IDS_JOBINFO_PRINTER_SCREEN));
    if (job->clipToCell) {
        char unit[32];
        UnitName(job, unit);
        AddLine(s, Str(IDS_JOBINFO_LENGTH_FORMAT), Str(IDS_JOBINFO_CLIP).text, InUnit(job, job->clipMargin), unit);
    } else {
        AddYesNo(s, IDS_JOBINFO_CLIP, false);
    }
    AddYesNo(s, IDS_JOBINFO_CROP_MARKS, (p & PrintBit(15)) != 0);
    AddYesNo(s, IDS_JOBINFO_REGISTRATION, (p & PrintBit(19)) != 0);
    AddYesNo(s, IDS_JOBINFO_FILE_INFO, (p & PrintBit(16)) != 0);
    AddYesNo(s, IDS_JOBINFO_PAGE_NUMBERS, (p & PrintBit(17)) != 0);
    AddYesNo(s, IDS_JOBINFO_DENSITOMETER, (p & PrintBit(20)) != 0);
    AddYesNo(s, IDS_JOBINFO_COLOUR_BAR, (p & PrintBit(21)) != 0);
    AddLine(s, "%s%d", Str(IDS_JOBINFO_COPIES).text, job->copies);
    if (ps) {
        AddLabelled(s, IDS_JOBINFO_LEVEL2, Str(o & PrintBit(11) ? IDS_JOBINFO_ON : IDS_JOBINFO_OFF));
        AddLabelled(s, IDS_JOBINFO_BINARY, Str(o & PrintBit(7) ? IDS_JOBINFO_BINARY_DATA : IDS_JOBINFO_ASCII_DATA));
    } else {
        AddLabelled(s, IDS_JOBINFO_LEVEL2, Str(IDS_JOBINFO_NONE));
        AddLabelled(s, IDS_JOBINFO_BINARY, Str(IDS_JOBINFO_NONE));
    }
}

void BuildSeparations(JobInfoSection &s, PrintJobRecord *job) {
    lstrcpynA(s.title, LoadStr(IDS_JOBINFO_SEPARATIONS), sizeof s.title);
    if (!PrintSeparating(job)) return;
    // A missing engine state or colour list takes the same path as a failed lock: an error box and
    // an empty section. A composite job has already returned quietly above.
    const MemHandle handle = job->engineState ? job->engineState->colourList : 0;
    PsColourList *list = handle ? static_cast<PsColourList *>(MemLock(handle, 0)) : nullptr;
    if (!list) {
        ErrorBox(ERRBOX_NO_LOCK, kSource, 1754, kProgram, 0);
        return;
    }
    for (int32_t i = 0; i < list->count; ++i) {
        const PsColourEntry &e = list->entries[i];
        if (!(e.flags & PS_COLOUR_PRINTED)) continue;
        char name[64] = "";
        PsGetInkDisplayName(&e.colour, name);
        // Angle, frequency and ink name follow the order of ColumnHeading. The spaces and tabs are
        // what place the values under it, so change the two together.
        AddLine(s, "%.4f         \t%.4f           \t%s", e.angle, e.frequency, name);
    }
    MemUnlock(handle);
}

// One pass over the job's font list fills both sections; an entry of any other kind lands in
// neither. A missing list just leaves them empty, with no error box.
void BuildFontKinds(JobInfoSection &kind1, JobInfoSection &kind2, PrintJobRecord *job) {
    lstrcpynA(kind1.title, LoadStr(IDS_JOBINFO_FONTS_KIND1), sizeof kind1.title);
    lstrcpynA(kind2.title, LoadStr(IDS_JOBINFO_FONTS_KIND2), sizeof kind2.title);
    if (!PostScriptPrinter(job)) return;
    const MemHandle handle = job->engineState ? job->engineState->fontList : 0;
    PsFontList *list = handle ? static_cast<PsFontList *>(MemLock(handle, 0)) : nullptr;
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        PsFontEntry &e = list->entries[i];
        // An entry without a PostScript name is listed under its face name.
        const char *name = e.psName[0] ? e.psName : e.faceName;
        if (PsFontKind(&e) == 1) AddUnique(kind1, name);
        if (PsFontKind(&e) == 2) AddUnique(kind2, name);
    }
    MemUnlock(handle);
}

void BuildFontsUsed(JobInfoSection &s, PrintJobRecord *job) {
    lstrcpynA(s.title, LoadStr(IDS_JOBINFO_FONTS_USED), sizeof s.title);
    const MemHandle handle = job->engineState ? job->engineState->fontList : 0;
    PsFontList *list = handle ? static_cast<PsFontList *>(MemLock(handle, 0)) : nullptr;
    if (!list) return;
    // The font manager is started only for a list that has entries, and FMShutdown is called only
    // after a start that succeeded.
    if (list->count > 0 && FMStartup()) {
        for (int32_t i = 0; i < list->count; ++i) {
            char face[64] = "", psName[64] = "";
            int resident = 0;
            // The list holds face ids and style bits, so the font manager has to supply the name.
            // Entries it does not know or gives no name for are skipped; entries that share a face
            // name give one line.
            if (FMGetFacePSInfo(list->entries[i].faceId, list->entries[i].styleBits, face, sizeof face, psName,
                                sizeof psName, &resident) &&
                face[0])
                AddUnique(s, face);
        }
        FMShutdown();
    }
    MemUnlock(handle);
}

void BuildNames(JobInfoSection &s, PrintJobRecord *job) {
    lstrcpynA(s.title, LoadStr(IDS_JOBINFO_NAMES), sizeof s.title);
    // Having no name list is normal and leaves the section empty. The error box below is for a
    // list that exists but cannot be locked.
    if (!PostScriptPrinter(job) || !job->engineState || !job->engineState->nameList) return;
    const MemHandle handle = job->engineState->nameList;
    PsNameList *list = static_cast<PsNameList *>(MemLock(handle, 0));
    if (!list) {
        ErrorBox(ERRBOX_NO_LOCK, kSource, 2061, kProgram, 0);
        return;
    }
    for (int32_t i = 0; i < list->count; ++i)
        if (list->names && list->names[i]) AddLine(s, "%s", list->names[i]);
    MemUnlock(handle);
}

/* The text that goes out for a section: its title, "(none)" beside it when it is empty. */
void SectionTitle(const JobInfoSection &s, char *title) {
    if (s.lineCount > 0)
        lstrcpynA(title, s.title, JOBINFO_LINE_SIZE);
    else
        Format(title, "%s\t%s", s.title, Str(IDS_JOBINFO_EMPTY).text);
}

/* The separations section's column heading. */
void ColumnHeading(char *line) {
    Format(line, "%s%s%s%s", kIndent, Str(IDS_JOBINFO_COL_ANGLE).text, Str(IDS_JOBINFO_COL_FREQUENCY).text,
           Str(IDS_JOBINFO_COL_COLOUR).text);
}

/* Makes a directory current for a while and always goes back. */
class DirectoryScope {
public:
    explicit DirectoryScope(const char *directory) {
        saved_ = GetCurrentDirectoryA(sizeof previous_, previous_) > 0;
        // A null or empty directory changes nothing and leaves entered() false, so a caller must
        // tell "none asked for" from "could not enter". The current directory belongs to the whole
        // process, so other threads see the change too.
        entered_ = directory && *directory && SetCurrentDirectoryA(directory);
    }
    ~DirectoryScope() {
        if (saved_) SetCurrentDirectoryA(previous_);
    }
    bool entered() const { return entered_; }
    DirectoryScope(const DirectoryScope &) = delete;
    DirectoryScope &operator=(const DirectoryScope &) = delete;

private:
    char previous_[MAX_PATH] = "";
    bool saved_ = false;
    bool entered_ = false;
};

/* Directory and file name of the text file; false when there is no name. */
bool TextFilePath(const PrintJobRecord *job, char *directory, char *name) {
    const JobInfoOptions *options = job->jobInfoOptions;
    directory[0] = name[0] = '\0';
    // A configured directory and file name are used together or not at all; with one of them
    // missing, both are derived from the job. The job's options must not be null here.
    if (options->fileDirectory && options->textFileName) {
        lstrcpynA(directory, options->fileDirectory, MAX_PATH);
        lstrcpynA(name, options->textFileName, MAX_PATH);
        return name[0] != '\0';
    }
    lstrcpynA(directory, job->outputDirectory, MAX_PATH);
    const size_t length = std::strlen(directory);
    if (length > 0 && directory[length - 1] == '\\') directory[length - 1] = '\0';
    const char *base = FileNamePart(job->documentName);
    // The last dot of the file name counts, so "flyer.v2.abc" keeps "flyer.v2" as its stem. A
    // document name without a dot yields no text file.
    const char *dot = std::strrchr(base, '.');
    const char *extension = std::strrchr(LoadStr(IDS_JOBINFO_FILE_TYPE), '.');
    if (!*base || !dot || !extension) return false;
    char type[32];
    lstrcpynA(type, extension, sizeof type);
    // The extension comes from the tail of a file-type string, so what follows it is cut off: a
    // tail of ".txt)" becomes ".txt". A bare dot is refused next.
    if (char *end = std::strpbrk(type, ") ;|")) *end = '\0';
    if (std::strlen(type) < 2) return false;
    const size_t stem = static_cast<size_t>(dot - base);
    // Stem, extension and terminator must fit in MAX_PATH, as the copies below do not check: with
    // ".txt" a stem of 255 characters passes and one of 256 is refused.
    if (stem + std::strlen(type) >= MAX_PATH) return false;
    std::memcpy(name, base, stem);
    lstrcpyA(name + stem, type);
    return true;
}

/* The page printer's mapping and font; the font is selected and handed back. */
HFONT SetUpPage(HDC dc) {
    // The mode comes first because Windows ignores extents set in MM_TEXT, the mode of a new
    // device context. The extents then make 254000 units one inch on both axes, with y growing
    // downwards: at 600 dots per inch, 25400 units are 60 pixels.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 254000, 254000, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    // Logical 0, 0 is the paper's corner, not the printable area's.
    SetViewportOrgEx(dc, -GetDeviceCaps(dc, PHYSICALOFFSETX), -GetDeviceCaps(dc, PHYSICALOFFSETY), nullptr);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // A positive height is the height of the character cell: 30480 units are 0.12 inch, or 72
    // pixels at 600 dots per inch. The fixed pitch keeps columns padded with spaces in line.
    HFONT font = CreateFontA(30480, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
    if (font) SelectObject(dc, font);
    return font;
}

/* Writes the page's lines, starting further pages with the heading as the page fills. */
class PageWriter {
public:
    PageWriter(HDC dc, const char *heading) : dc_(dc), heading_(heading) {
        // The foot of the printable area in the mapping's units: a line below it would be cut.
        const int foot = GetDeviceCaps(dc, PHYSICALOFFSETY) + GetDeviceCaps(dc, VERTRES);
        const int resolution = GetDeviceCaps(dc, LOGPIXELSY);
        // MulDiv keeps a 64-bit product, which is needed as foot * 254000 exceeds 32-bit int from
        // 8455 pixels on. A foot of 13000 pixels at 1200 dots per inch gives 2751667.
        pageBottom_ = resolution > 0 ? MulDiv(foot, 254000, resolution) : 0;
        // Draws the heading at once, so StartPage must have succeeded before a PageWriter is made.
        Begin();
    }
    ~PageWriter() {
        // A font cannot be deleted while it is selected, so a stock font takes its place first.
        // For the same reason the writer must be gone before the device context is deleted.
        if (font_) {
            SelectObject(dc_, GetStockObject(SYSTEM_FONT));
            DeleteObject(font_);
        }
    }
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    void Write(const char *text) {
        // With no tab stops given, tabs fall at every eighth average character width. The last
        // argument makes them count from the left margin instead of the page's edge.
        TabbedTextOutA(dc_, x_, y_, text, lstrlenA(text), 0, nullptr, x_);
        SIZE size = {};
        // The height is measured on "X" and not on the text, so an empty string still moves down
        // one line.
        GetTextExtentPoint32A(dc_, "X", 1, &size);
        y_ += size.cy + 10;
    }
    /* A section's line: the next page begins when another line would not fit. */
    void WriteBodyLine(const char *text) {
        Write(text);
        SIZE size = {};
        GetTextExtentPoint32A(dc_, "X", 1, &size);
        if (y_ + size.cy > pageBottom_) {
            EndPage(dc_);
            StartPage(dc_);
            Begin();
        }
    }

private:
    void Begin() {
        if (font_) {
            SelectObject(dc_, GetStockObject(SYSTEM_FONT));
            DeleteObject(font_);
        }
        font_ = SetUpPage(dc_);
        // The start is 100 pixels in from the printable area's corner, converted with the mapping
        // SetUpPage has just set, so the order matters. At 600 dots per inch with a physical
        // offset of 100 pixels, 100 becomes 200 * 254000 / 600 = 84667.
        POINT start = {100, 100};
        DPtoLP(dc_, &start, 1);
        x_ = start.x;
        y_ = start.y;
        Write(heading_);
    }

    HDC dc_;
    // Borrowed: the JobInfoText must outlive the writer, which draws the heading again on every
    // new page.
    const char *heading_;
    HFONT font_ = nullptr;
    int x_ = 0, y_ = 0;
    int pageBottom_ = 0;
};

}  // namespace

JobInfoText *JobInfoBuild(PrintJobRecord *job) {
    // Zeroed memory matters: NewLine relies on null lines and zero counts for a section's first
    // allocation. The caller owns the result and gives it to JobInfoFree; null means no memory.
    JobInfoText *text = static_cast<JobInfoText *>(std::calloc(1, sizeof(JobInfoText)));
    if (!text) return nullptr;
    Format(text->heading, "%s: %s", Str(IDS_JOBINFO_HEADING).text, job->documentName);
    JobInfoSection *s = text->sections;
    BuildGeneral(s[JOBINFO_SECTION_GENERAL], job);
    BuildPrinter(s[JOBINFO_SECTION_PRINTER], job);
    BuildSettings(s[JOBINFO_SECTION_SETTINGS], job);
    BuildSeparations(s[JOBINFO_SECTION_SEPARATIONS], job);
    BuildFontKinds(s[JOBINFO_SECTION_FONTS_KIND1], s[JOBINFO_SECTION_FONTS_KIND2], job);
    BuildFontsUsed(s[JOBINFO_SECTION_FONTS_USED], job);
    BuildNames(s[JOBINFO_SECTION_NAMES], job);
    return text;
}

void JobInfoFree(JobInfoText *text) {
    if (!text) return;
    for (JobInfoSection &s : text->sections) std::free(s.lines);
    std::free(text);
}

// Without job options no section is shown. The fonts flag covers three sections: a PostScript
// printer gets the two lists by kind, any other printer the list of faces used.
int JobInfoSectionShown(const PrintJobRecord *job, int section) {
    const uint8_t flags = job->jobInfoOptions ? job->jobInfoOptions->infoFlags : 0;
    const bool ps = PostScriptPrinter(job);
    switch (section) {
    case JOBINFO_SECTION_GENERAL: return (flags & JOBINFO_GENERAL) != 0;
    case JOBINFO_SECTION_PRINTER: return (flags & JOBINFO_PRINTER) != 0;
    case JOBINFO_SECTION_SETTINGS: return (flags & JOBINFO_SETTINGS) != 0;
    case JOBINFO_SECTION_SEPARATIONS: return (flags & JOBINFO_SEPARATIONS) && PrintSeparating(job);
    case JOBINFO_SECTION_FONTS_KIND1:
    case JOBINFO_SECTION_FONTS_KIND2: return ps && (flags & JOBINFO_FONTS);
    case JOBINFO_SECTION_FONTS_USED: return !ps && (flags & JOBINFO_FONTS);
    case JOBINFO_SECTION_NAMES: return ps && (flags & JOBINFO_NAMES);
    default: return 0;
    }
}

// The job must be the one the text was built from, because it decides which sections are shown.
// The file stays open for the caller to close.
void JobInfoWrite(const JobInfoText *text, const PrintJobRecord *job, FILE *file) {
    std::fprintf(file, "%s\n\n\n", text->heading);
    for (int i = 0; i < JOBINFO_SECTION_COUNT; ++i) {
        if (!JobInfoSectionShown(job, i)) continue;
        const JobInfoSection &s = text->sections[i];
        char line[JOBINFO_LINE_SIZE];
        SectionTitle(s, line);
        std::fprintf(file, "%s\n", line);
        if (i == JOBINFO_SECTION_SEPARATIONS) {
            ColumnHeading(line);
            std::fprintf(file, "%s\n", line);
        }
        for (int32_t k = 0; k < s.lineCount; ++k) std::fprintf(file, "%s%s\n", kIndent, s.lines[k]);
        std::fprintf(file, "\n");
    }
}

int JobInfoWriteFile(const JobInfoText *text, PrintJobRecord *job) {
    char directory[MAX_PATH], name[MAX_PATH];
    if (!TextFilePath(job, directory, name)) return 0;
    DirectoryScope scope(directory);
    // Having no directory means the current one, but a named directory that cannot be entered
    // stops the write, so the file does not end up somewhere else.
    if (directory[0] && !scope.entered()) return 0;
    FILE *file = std::fopen(name, "w");
    if (!file) return 0;
    JobInfoWrite(text, job, file);
    const bool written = std::ferror(file) == 0;
    // The error flag is read before fclose, after which the stream is gone. Since fclose flushes
    // the last data and can fail itself, it stands first in the condition and runs even after a
    // write error.
    return std::fclose(file) == 0 && written ? 1 : 0;
}

int JobInfoPrintPage(const JobInfoText *text, PrintJobRecord *job) {
    const JobInfoOptions *options = job->jobInfoOptions;
    // A separate page printer needs both its driver and device name, and then runs with its
    // default settings. Otherwise the job's printer is used with the job's DEVMODE.
    const bool own = options->pageDriver && options->pageDevice;
    HDC dc = own ? CreateDCA(options->pageDriver, options->pageDevice, nullptr, nullptr)
                 : CreateDCA(job->driverName, job->deviceName, nullptr, job->devMode);
    if (!dc) {
        ErrorBox(ERRBOX_NO_MEMORY, kSource, 876, kProgram, 0);
        return 0;
    }
    // The directory changes only when the page goes to an output file, and the scope lasts until
    // after EndDoc.
    DirectoryScope scope(options->pageOutputFile ? options->fileDirectory : nullptr);
    // A named variable, because DOCINFOA keeps a pointer to its text that must stay valid through
    // StartDocA.
    Str documentName(IDS_JOBINFO_HEADING);
    DOCINFOA doc = {sizeof doc, documentName, options->pageOutputFile, nullptr, 0};
    int result = 0;
    if (StartDocA(dc, &doc) > 0) {
        if (StartPage(dc) > 0) {
            {
                // The inner block ends the writer, and with it the selected font, before the last
                // page is ended and the device context deleted.
                PageWriter writer(dc, text->heading);
                for (int i = 0; i < JOBINFO_SECTION_COUNT; ++i) {
                    if (!JobInfoSectionShown(job, i)) continue;
                    const JobInfoSection &s = text->sections[i];
                    char line[JOBINFO_LINE_SIZE];
                    writer.Write("");
                    SectionTitle(s, line);
                    writer.Write(line);
                    if (i == JOBINFO_SECTION_SEPARATIONS) {
                        ColumnHeading(line);
                        writer.Write(line);
                    }
                    for (int32_t k = 0; k < s.lineCount; ++k) {
                        Format(line, "%s%s", kIndent, s.lines[k]);
                        writer.WriteBodyLine(line);
                    }
                }
            }
            // Ends the last page; earlier ones were ended by WriteBodyLine as they filled.
            EndPage(dc);
            // Wine's spooler may refuse the hand-over to the port at the end; the
            // document is made by then.
            EndDoc(dc);
            result = 1;
        } else {
            // The document was started but has no page, so it is dropped instead of ended.
            AbortDoc(dc);
        }
    }
    DeleteDC(dc);
    return result;
}

int JobInfoRun(PrintJobRecord *job) {
    if (!job || !job->jobInfoOptions) return 0;
    JobInfoText *text = JobInfoBuild(job);
    if (!text) return 0;
    const uint8_t flags = job->jobInfoOptions->infoFlags;
    // With neither output flag set the text is built and freed, and the run counts as a success.
    int result = 1;
    if (flags & JOBINFO_WRITE_FILE) result = JobInfoWriteFile(text, job);
    if (flags & JOBINFO_PRINT_PAGE) result = JobInfoPrintPage(text, job);
    JobInfoFree(text);
    return result;
}
