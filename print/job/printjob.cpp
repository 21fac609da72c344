/*
 * Builds, fills, copies and frees the print job record, and carries the job's parameters between
 * that record and the caller's handle. A new record is zeroed, given its defaults and then
 * measured against the default printer, so the output mode, screens and fountain steps already
 * reflect a device. PrintJobFromHandle lays the caller's values over that state, and
 * PrintJobToHandle writes them back in the same bit order. Run it after a capabilities read,
 * because the read replaces the output mode and would undo a stream job. Cloning and freeing
 * depend on each other: a failed clone is released by the ordinary free routine, so the copy must
 * never hold a pointer owned by its source.
 */
#include "print/job/printjob.h"

#include <winspool.h>

#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/colour/colour.h"
#include "print/job/jobinfo.h"
#include "base/base.h"
#include "print/job/printlayout.h"
#include "print/job/printsettings.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"
#include "print/job/jobbits.h"

namespace {

uint32_t OutputMode(const PrintJobRecord *r) { return r->flags & PRINT_OUTPUT_MASK; }

bool IsPostScriptPrinter(const PrintJobRecord *r) { return (r->deviceCaps & PRINT_DEVCAPS_POSTSCRIPT) != 0; }

/* The driver's file base name (before the first "."), from the spooler. */
bool DriverBaseName(HANDLE printer, char *name, int size) {
    // The first call has no buffer and only reports the size needed. The strings of the driver
    // record lie inside the buffer filled by the second call, so the name is copied out before the
    // buffer is freed.
    DWORD needed = 0;
    ::GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return false;
    BYTE *buffer = static_cast<BYTE *>(std::malloc(needed));
    if (!buffer) return false;
    bool ok = false;
    if (::GetPrinterDriverA(printer, nullptr, 2, buffer, needed, &needed)) {
        const DRIVER_INFO_2A *info = reinterpret_cast<const DRIVER_INFO_2A *>(buffer);
        const char *path = info->pDriverPath ? info->pDriverPath : "";
        const char *slash = std::strrchr(path, '\\');
        PrintCopyText(name, size, slash ? slash + 1 : path);
        // Cuts at the first dot of the file name, the folder being gone already:
        // "C:\drivers\abc.x.dll" gives "abc".
        if (char *dot = std::strchr(name, '.')) *dot = '\0';
        ok = name[0] != '\0';
    }
    std::free(buffer);
    return ok;
}

// QUERYESCSUPPORT takes the number of another escape as its input data; a positive answer means
// the driver implements it.
bool SupportsEscape(HDC dc, int escape) {
    return ::Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr) > 0;
}

/* The PostScript test: the driver section decides 0 and 1; otherwise the escapes. */
bool PostScriptByDriver(HANDLE printer, HDC dc) {
    char base[MAX_PATH] = {};
    // A driver whose name cannot be read is treated like one without a fixed setting, so the
    // escapes decide.
    const int32_t setting = DriverBaseName(printer, base, sizeof base) ? PrintGetPsDriverSetting(base)
                                                                       : PRINT_PS_DRIVER_BY_ESCAPES;
    if (setting == 0) return false;
    if (SupportsEscape(dc, POSTSCRIPT_IGNORE) || SupportsEscape(dc, POSTSCRIPT_PASSTHROUGH) ||
        SupportsEscape(dc, POSTSCRIPT_DATA))
        return true;
    // Reached when none of the three escapes is supported; only a setting of 1 still makes the
    // printer PostScript.
    return setting == 1;
}

/* The default printer as "device,driver,port". */
bool DefaultPrinterString(char *text, int size) {
    char device[81] = {};
    ::GetProfileStringA("windows", "device", "", device, sizeof device);
    if (device[0]) {
        PrintCopyText(text, size, device);
        return true;
    }
    // With a null key the call returns all key names of the section, each ended by a zero byte.
    // Read as a plain string, the buffer is therefore the first listed printer.
    char keys[1024] = {};
    if (!::GetProfileStringA("Devices", nullptr, "", keys, sizeof keys) || !keys[0]) return false;
    char value[256] = {};
    ::GetProfileStringA("Devices", keys, "", value, sizeof value);
    if (!value[0]) return false;
    // The entry's value already has the form "driver,port", so "Laser" with "winspool,LPT1:"
    // becomes "Laser,winspool,LPT1:".
    char joined[PRINT_DEVICE_STRING_SIZE];
    lstrcpynA(joined, keys, sizeof joined);
    const int used = lstrlenA(joined);
    lstrcpynA(joined + used, ",", sizeof joined - used);
    lstrcpynA(joined + used + 1, value, sizeof joined - used - 1);
    PrintCopyText(text, size, joined);
    return true;
}

/* The colour-management profile check: the configured profile's record is readable and
   its word at byte 84 is 0. Remembered for the run. */
bool ProfileCheck() {
    // -1 means not checked yet, 0 failed, 1 passed. The failure value is stored before the file is
    // tried, so a missing or unreadable profile is not tried again during the run.
    static int known = -1;
    if (known < 0) {
        known = 0;
        char path[MAX_PATH] = {};
        HMMIO file = nullptr;
        int readOnly = 0;
        if (CmsGetProfilePath(path) && path[0] && CmsOpenProfileFile(path, &file, &readOnly) && file) {
            CmsProfileHeader header;
            if (CmsReadProfileHeader(file, &header)) {
                uint32_t word = 0;
                // Copied bytewise, so the offset needs no alignment; comparing with zero gives the
                // same answer in either byte order.
                std::memcpy(&word, reinterpret_cast<const uint8_t *>(&header) + 84, sizeof word);
                known = word == 0;
            }
            ::mmioClose(file, 0);
        }
    }
    return known == 1;
}

// MulDiv keeps a 64-bit product and rounds: 300 pixels at 600 dots per inch give 127000, half an
// inch. A resolution of zero gives 0 instead of a division by zero, and PrintReadPaper reads that
// as no size.
int32_t ToInternal(int pixels, int resolution) { return resolution > 0 ? ::MulDiv(pixels, 254000, resolution) : 0; }

// On entry the member still holds the source's pointer, brought over by the bytewise copy. It is
// overwritten whether or not the clone works, so freeing a failed copy cannot release the source's
// object.
template <typename T>
bool CloneMember(T *&member, int (*clone)(const void *, void **)) {
    void *copy = nullptr;
    const bool ok = clone(member, &copy) != 0;
    member = static_cast<T *>(copy);
    return ok;
}

/* The dialog state is the print run's: a record the run does not work on has none. */
int PrintDialogStateSetPrintQuality(const PrintJobRecord *r, int32_t quality) {
    return r->dialogState && r->run && r->run->setPrintQuality ? r->run->setPrintQuality(r->dialogState, quality) : 0;
}
int PrintDialogStateSetResolutions(const PrintJobRecord *r, const int32_t *pairs, int32_t count) {
    return r->dialogState && r->run && r->run->setResolutions ? r->run->setResolutions(r->dialogState, pairs, count)
                                                              : 0;
}

}  // namespace

void PrintCopyText(char *target, int size, const char *source) {
    if (!source || size <= 0) return;
    lstrcpynA(target, source, size);
}

// The names point into the record's own deviceString, so they must be rebased when the record's
// bytes are copied. "Laser,winspool, LPT1:" gives "Laser", "winspool" and "LPT1:". Without a comma
// only the device name is set, and the other two are null.
void PrintSplitDeviceString(PrintJobRecord *r) {
    r->deviceString[PRINT_DEVICE_STRING_SIZE - 1] = '\0';
    r->deviceName = r->deviceString;
    r->driverName = r->portName = nullptr;
    char *comma = std::strchr(r->deviceString, ',');
    if (!comma) return;
    *comma = '\0';
    r->driverName = comma + 1;
    while (*r->driverName == ' ') ++r->driverName;
    // A comma followed by a space is preferred, so a driver part may itself contain a bare comma:
    // "a,b, c" splits into "a,b" and "c". The first plain comma is the fallback.
    char *second = std::strstr(r->driverName, ", ");
    if (!second) second = std::strchr(r->driverName, ',');
    if (!second) return;
    *second = '\0';
    r->portName = second + 1;
    while (*r->portName == ' ') ++r->portName;
}

PrintProgressTexts *PrintProgressTextsNew(void) {
    return static_cast<PrintProgressTexts *>(std::calloc(1, sizeof(PrintProgressTexts)));
}

void PrintProgressTextsFree(void *texts) { std::free(texts); }

int PrintProgressTextsClone(const void *texts, void **copy) {
    *copy = nullptr;
    if (!texts) return 1;
    *copy = std::malloc(sizeof(PrintProgressTexts));
    if (!*copy) return 0;
    // The texts are arrays inside the structure and it holds no pointers, so a flat copy is
    // complete.
    std::memcpy(*copy, texts, sizeof(PrintProgressTexts));
    return 1;
}

int PrintRunProgress(PrintJobRecord *job) {
    return job && job->run && job->run->updateProgress ? job->run->updateProgress(job) : 0;
}

int PrintRunWarning(PrintJobRecord *job, int kind, int allowSkip) {
    return job && job->run && job->run->warn ? job->run->warn(job, kind, allowSkip) : 1;
}

// The zero fill matters to the defaults: the capabilities read they start frees the old device
// mode and tests the engine state, neither of which the defaults set. A missing printer does not
// make this fail; only lack of memory returns null.
PrintJobRecord *PrintJobRecordNew() {
    PrintJobRecord *r = static_cast<PrintJobRecord *>(std::calloc(1, sizeof(PrintJobRecord)));
    if (r) PrintJobSetDefaults(r);
    return r;
}

void PrintJobRecordFree(PrintJobRecord *r) {
    if (!r) return;
    // The colour lists are memory handles with their own release call and must go before the block
    // that names them. printerDeviceState is not freed, since in a clone it points inside this
    // same block.
    if (PsJobState *state = r->engineState) {
        if (state->colourList) MemFree(state->colourList);
        if (state->pageColourList) MemFree(state->pageColourList);
        std::free(state);
    }
    std::free(r->devMode);
    // Only the print run knows how to release the dialog state, so the callbacks must still be set
    // on the record at this point.
    if (r->run && r->run->freeDialogState) r->run->freeDialogState(r->dialogState);
    PrintLayoutFree(r->layout);
    PrintPositionFree(r->position);
    PrintSheetFree(r->sheet);
    std::free(r->pageList);
    JobInfoOptionsFree(r->jobInfoOptions);
    PrintPageTableFree(r->pageTable, r->pageCount);
    PrintProgressTextsFree(r->progressTexts);
    std::free(r);
}

PrintJobRecord *PrintJobRecordClone(const PrintJobRecord *source) {
    if (!source) return nullptr;
    PrintJobRecord *copy = static_cast<PrintJobRecord *>(std::calloc(1, sizeof(PrintJobRecord)));
    if (!copy) return nullptr;
    // Also carries over the pointers that stay shared, such as the handle, the callbacks and the
    // colour context.
    std::memcpy(copy, source, sizeof *copy);
    // Every owned member starts null in the copy, so a failure halfway frees only what
    // the copy itself made.
    copy->engineState = nullptr;
    copy->devMode = nullptr;
    copy->jobInfoOptions = nullptr;
    copy->pageList = nullptr;
    copy->printerDeviceState = nullptr;
    bool ok = true;
    // Moves a name pointer to the same offset in the copy's string: one at offset 6 of the source
    // becomes offset 6 of the copy. A pointer outside the source's array becomes null.
    auto rebase = [&](char *pointer) -> char * {
        if (!pointer) return nullptr;
        const ptrdiff_t at = pointer - source->deviceString;
        return at >= 0 && at < PRINT_DEVICE_STRING_SIZE ? copy->deviceString + at : nullptr;
    };
    copy->deviceName = rebase(source->deviceName);
    copy->driverName = rebase(source->driverName);
    copy->portName = rebase(source->portName);
    if (source->devMode) {
        // A driver's private data follows the public structure, so both sizes count: 156 and 500
        // bytes make a block of 656. Copying sizeof(DEVMODEA) alone would lose the driver's own
        // settings.
        const size_t size = source->devMode->dmSize + source->devMode->dmDriverExtra;
        copy->devMode = static_cast<DEVMODEA *>(std::malloc(size));
        if (copy->devMode)
            std::memcpy(copy->devMode, source->devMode, size);
        else
            ok = false;
    }
    if (source->engineState) {
        PsJobState *state = static_cast<PsJobState *>(std::malloc(sizeof(PsJobState)));
        if (state) {
            std::memcpy(state, source->engineState, sizeof *state);
            state->colourList = source->engineState->colourList ? MemDuplicate(0, source->engineState->colourList) : 0;
            state->pageColourList =
                source->engineState->pageColourList ? MemDuplicate(0, source->engineState->pageColourList) : 0;
            // A zero handle is an error only where the source had a list; a list that was absent
            // stays absent.
            if ((source->engineState->colourList && !state->colourList) ||
                (source->engineState->pageColourList && !state->pageColourList))
                ok = false;
            state->colours = nullptr;
            state->fonts = nullptr;
            // The copy writes to an output of its own.
            state->capture = nullptr;
            // Attached even when a list could not be duplicated, so that the free routine at the
            // end releases the partial state.
            copy->engineState = state;
            // Redirected into the copy's own state block; the source's address would dangle once
            // the source is freed.
            if (source->printerDeviceState) copy->printerDeviceState = &state->deviceOptions;
        } else {
            ok = false;
        }
    }
    if (source->jobInfoOptions) {
        copy->jobInfoOptions = JobInfoOptionsCopy(source->jobInfoOptions);
        if (!copy->jobInfoOptions) ok = false;
    }
    if (source->pageList && source->pageCount > 0) {
        const size_t size = sizeof(int32_t) * static_cast<size_t>(source->pageCount);
        copy->pageList = static_cast<int32_t *>(std::malloc(size));
        if (copy->pageList)
            std::memcpy(copy->pageList, source->pageList, size);
        else
            ok = false;
    }
    // The callbacks came over with the bytewise copy. A record with a dialog state but no clone
    // callback makes the whole clone fail, while one with neither is fine.
    if (copy->run && copy->run->cloneDialogState) {
        ok = CloneMember(copy->dialogState, copy->run->cloneDialogState) && ok;
    } else if (copy->dialogState) {
        copy->dialogState = nullptr;  // only the print run can copy it
        ok = false;
    }
    // The clone call stands before "&& ok" on purpose: it must run even after an earlier failure,
    // or short-circuiting would leave the source's pointer in the copy for the free routine to
    // release.
    ok = CloneMember(copy->layout, PrintLayoutClone) && ok;
    ok = CloneMember(copy->position, PrintPositionClone) && ok;
    ok = CloneMember(copy->sheet, PrintSheetClone) && ok;
    ok = CloneMember(copy->progressTexts, PrintProgressTextsClone) && ok;
    void *table = nullptr;
    if (!PrintPageTableClone(source->pageTable, source->pageCount, &table)) ok = false;
    copy->pageTable = table;
    if (ok) return copy;
    PrintJobRecordFree(copy);
    return nullptr;
}

// Meant for a record that owns no layout, position, sheet or dialog state yet, since those
// pointers are set to null without being freed.
void PrintJobSetDefaults(PrintJobRecord *r) {
    r->interactive = 1;
    r->orientationAnswer = 0;
    r->pageCount = 1;
    r->firstPage = 1;
    r->lastPage = 1;
    r->layoutKind = 1;
    r->rows = 1;
    r->columns = 1;
    // A quarter of an inch, at 254000 units to the inch.
    r->gapX = r->gapY = 63500;
    r->repeatPage = 0;
    r->callerData1 = 0;
    r->mitreAngle = 45000000;
    // These are the selection, to-file, strip-Ctrl-D, collate, separations, coloured-separations
    // and keep-screens flags. Clearing the last lets the capabilities read below set the plate
    // screens. The output mode in bits 7 and 8 is left alone.
    for (int b : {1, 4, 5, 6, 9, 10, 13}) PrintSetBit(r->flags, b, false);
    // Bit 4 is switched on just below, and bit 14 keeps whatever value the record had.
    for (int b = 1; b <= 21; ++b)
        if (b != 4 && b != 14) PrintSetBit(r->printOptions, b, false);
    PrintSetBit(r->printOptions, 4, true);
    PrintSetBit(r->printOptions, 23, PrintSettingPreviewContents() != 0);
    PrintSetBit(r->outputOptions, 7, !ProfileCheck());
    for (int b : {8, 12, 13}) PrintSetBit(r->outputOptions, b, false);
    // Taken before the capabilities read, so this is the mode the record came in with; in a zeroed
    // record that is GDI, and both options go on.
    const bool stream = OutputMode(r) == PRINT_OUTPUT_PS_STREAM;
    PrintSetBit(r->outputOptions, 9, !stream);
    PrintSetBit(r->outputOptions, 10, !stream);
    r->offsetX = r->offsetY = 0;
    r->copies = 1;
    r->scaleX = r->scaleY = 100;
    // With no names the read below turns to the default printer and measures its resolution. Its
    // result is not checked, so a record without any printer still gets the remaining defaults.
    r->deviceName = r->driverName = r->portName = nullptr;
    r->deviceString[0] = '\0';
    PrintReadCapabilities(r, 0, 0);
    r->flatness = 100;
    r->plateCount = 1;
    r->tilesAcross = 1;
    // Zero tells PrintSetPlateScreens to look the frequency up by resolution instead of using a
    // fixed one.
    r->defaultScreen.frequency = 0;
    r->defaultScreen.angle = 45000000;
    r->dialogState = nullptr;
    r->outputContext = nullptr;
    r->layout = r->position = r->sheet = nullptr;
    // Relies on the PostScript bit in deviceCaps, so it has to follow the capabilities read. It
    // also supplies a value when that read found no printer.
    r->fountainSteps = IsPostScriptPrinter(r) ? 128 : 64;
    r->spreadWidth = 1763;
    r->spreadTextAbove = 63500;
    PrintSetBit(r->printOptions, 27, PrintSettingHostFlag1() != 0);
    PrintSetBit(r->printOptions, 26, PrintSettingHostFlag0() != 0);
    PrintSetBit(r->outputOptions, 6, PrintSettingOutputOption6() != 0);
    r->maxPathPoints = PrintSettingMaxPathPoints();
    r->plateFilter = 5;
    r->previewPlate = 100;
    r->jobInfoText1[0] = r->jobInfoText2[0] = r->jobInfoText3[0] = r->jobInfoText4[0] = '\0';
}

// Needs the record's resolutions to be set first, because the device reports dots: 5100 dots at
// 600 per inch become 2159000 units, or 8.5 inches.
void PrintReadPaper(PrintJobRecord *r, HDC dc) {
    r->paperWidth = ToInternal(::GetDeviceCaps(dc, PHYSICALWIDTH), r->resolutionX);
    r->paperHeight = ToInternal(::GetDeviceCaps(dc, PHYSICALHEIGHT), r->resolutionY);
    // If either side is missing, both are taken from the job's page, so width and height never
    // come from different sources. The absolute values make the result independent of the
    // rectangle's direction.
    if (r->paperWidth == 0 || r->paperHeight == 0) {
        r->paperWidth = std::abs(r->pageRect.right - r->pageRect.left);
        r->paperHeight = std::abs(r->pageRect.top - r->pageRect.bottom);
    }
    // Decided from the final sizes, including the fallback; a square sheet counts as portrait.
    PrintSetBit(r->flags, 12, r->paperHeight < r->paperWidth);
    // The margin reduces the printable size only; the offsets below stay as the device reports
    // them.
    const int32_t margin = PrintSettingSafetyMargin();
    r->printableWidth = ToInternal(::GetDeviceCaps(dc, HORZRES), r->resolutionX) - margin;
    r->printableHeight = ToInternal(::GetDeviceCaps(dc, VERTRES), r->resolutionY) - margin;
    r->printableOffsetX = ToInternal(::GetDeviceCaps(dc, PHYSICALOFFSETX), r->resolutionX);
    r->printableOffsetY = ToInternal(::GetDeviceCaps(dc, PHYSICALOFFSETY), r->resolutionY);
}

// Finds a printer, opens it, gets a device mode and creates an information context, and only then
// changes the record. New steps that can fail belong before that point, and each must release the
// printer, the mode and the context it already holds.
int PrintReadCapabilities(PrintJobRecord *r, int readResolutions, int remeasure) {
    // A known driver means the caller has already chosen a printer: its device mode is then used
    // as input, and its resolutions are kept unless a new measurement is asked for.
    const bool driverKnown = r->driverName && r->driverName[0];
    char device[PRINT_DEVICE_STRING_SIZE];
    std::memcpy(device, r->deviceString, sizeof device);
    device[sizeof device - 1] = '\0';
    // Work on a copy of the names so that a failure leaves the record as it was.
    PrintJobRecord names;
    std::memcpy(names.deviceString, r->deviceString, sizeof names.deviceString);
    names.deviceName = names.driverName = names.portName = nullptr;
    bool found = false;
    if (r->deviceName && r->deviceName[0]) {
        if (driverKnown && r->portName) {
            char joined[PRINT_DEVICE_STRING_SIZE];
            // The precision limits bound the result, as wsprintfA takes no buffer size: three
            // parts of 100, two commas and the terminator are 303 bytes of 340.
            wsprintfA(joined, "%.100s,%.100s,%.100s", r->deviceName, r->driverName, r->portName);
            PrintCopyText(names.deviceString, sizeof names.deviceString, joined);
            found = true;
        } else {
            // The section maps a device name to its "driver,port" value, which supplies the parts
            // the record lacks.
            char value[256] = {};
            if (::GetProfileStringA("devices", r->deviceName, "", value, sizeof value) && value[0]) {
                char joined[PRINT_DEVICE_STRING_SIZE];
                wsprintfA(joined, "%.100s,%.200s", r->deviceName, value);
                PrintCopyText(names.deviceString, sizeof names.deviceString, joined);
                found = true;
            }
        }
    }
    // Also reached when a named printer is not listed, so the caller can end up with the default
    // printer instead of the one named.
    if (!found) found = DefaultPrinterString(names.deviceString, sizeof names.deviceString);
    if (!found) return 0;
    PrintSplitDeviceString(&names);
    if (!names.deviceName || !names.deviceName[0]) return 0;

    HANDLE printer = nullptr;
    if (!::OpenPrinterA(names.deviceName, &printer, nullptr)) return 0;
    DEVMODEA *mode = nullptr;
    // The driver merges the record's settings into a mode of its own size. The old block is only
    // input here and is freed later, once the new one has replaced it. A failure on this path
    // shows no message.
    if (driverKnown && r->devMode) {
        const LONG size = ::DocumentPropertiesA(nullptr, printer, names.deviceName, nullptr, nullptr, 0);
        if (size > 0) mode = static_cast<DEVMODEA *>(std::malloc(static_cast<size_t>(size)));
        if (mode && ::DocumentPropertiesA(nullptr, printer, names.deviceName, mode, r->devMode,
                                          DM_IN_BUFFER | DM_OUT_BUFFER) < 0) {
            std::free(mode);
            mode = nullptr;
        }
    } else {
        // Without a chosen driver and mode the printer's own defaults are read. A driver that
        // cannot even give a size is reported to the user.
        const LONG size = ::DocumentPropertiesA(nullptr, printer, names.deviceName, nullptr, nullptr, 0);
        if (size < 1) {
            ::ClosePrinter(printer);
            UiMessageBox(nullptr, LoadStr(IDS_PRINT_NO_DEVMODE), r->title, MB_OK | MB_ICONSTOP);
            return 0;
        }
        mode = static_cast<DEVMODEA *>(std::calloc(1, static_cast<size_t>(size)));
        if (mode && ::DocumentPropertiesA(nullptr, printer, names.deviceName, mode, nullptr, DM_OUT_BUFFER) < 0) {
            std::free(mode);
            mode = nullptr;
        }
    }
    if (!mode) {
        ::ClosePrinter(printer);
        return 0;
    }
    // An information context is enough, as the device is only queried and nothing is drawn.
    HDC dc = ::CreateICA(nullptr, names.deviceName, nullptr, mode);
    if (!dc) {
        std::free(mode);
        ::ClosePrinter(printer);
        return 0;
    }

    // From here the record takes the printer.
    std::memcpy(r->deviceString, names.deviceString, sizeof r->deviceString);
    PrintSplitDeviceString(r);
    if (r->devMode != mode) std::free(r->devMode);
    r->devMode = mode;
    if (mode->dmFields & DM_PAPERSIZE) r->paperSize = mode->dmPaperSize;
    PrintSetBit(r->deviceCaps, 0, (mode->dmFields & DM_DUPLEX) != 0);
    // More than one copy in the mode means the driver repeats the pages, so collating is switched
    // off and its count is taken over. With a count of 1 the record's own number stays.
    if ((mode->dmFields & DM_COPIES) && mode->dmCopies > 1) {
        r->deviceCaps |= PRINT_DEVCAPS_COPIES;
        r->flags &= ~PRINT_FLAG_COLLATE;
        r->copies = mode->dmCopies;
    }
    // Must precede the paper measurement, which divides by these values.
    if (!driverKnown || remeasure) {
        r->resolutionX = ::GetDeviceCaps(dc, LOGPIXELSX);
        r->resolutionY = ::GetDeviceCaps(dc, LOGPIXELSY);
    }
    PrintReadPaper(r, dc);
    const bool postScript = PostScriptByDriver(printer, dc);
    PrintSetBit(r->deviceCaps, 2, postScript);
    // NUMCOLORS is -1 on devices with more than 8 bits per pixel, so the depth test is needed to
    // recognise them: a 24-bit printer fails the first test and passes the second.
    PrintSetBit(r->deviceCaps, 4, ::GetDeviceCaps(dc, NUMCOLORS) > 3 || ::GetDeviceCaps(dc, BITSPIXEL) > 1);
    // Replaces the whole two-bit mode, including a stream mode set earlier.
    r->flags = (r->flags & ~PRINT_OUTPUT_MASK) | (postScript ? PRINT_OUTPUT_PS_PRINTER : PRINT_OUTPUT_GDI);
    r->printOptions |= PrintBit(24);
    if (!postScript) {
        r->flags &= ~PRINT_FLAG_KEEP_SCREENS;
        r->printOptions &= ~(PrintBit(7) | PrintBit(8));
    }
    if (!(r->flags & PRINT_FLAG_KEEP_SCREENS)) PrintSetPlateScreens(r);
    r->fountainSteps = postScript ? 128 : 64;
    ::DeleteDC(dc);
    // A mode finer than the measured values wins: 300 by 300 with a mode of 600 by 600 becomes 600
    // by 600. This comes after the paper is read, because the dot counts belong to the context's
    // resolution; converting them with a higher one would shrink the paper.
    if ((mode->dmFields & DM_PRINTQUALITY) && (mode->dmFields & DM_YRESOLUTION) &&
        (mode->dmPrintQuality > r->resolutionX || mode->dmYResolution > r->resolutionY)) {
        r->resolutionX = mode->dmPrintQuality;
        r->resolutionY = mode->dmYResolution;
    }
    if (readResolutions || remeasure)
        PrintDialogStateSetPrintQuality(r, (mode->dmFields & DM_PRINTQUALITY) ? mode->dmPrintQuality : 0);
    if (readResolutions) {
        std::vector<int32_t> pairs;
        // The first call only counts. Each resolution is a pair, so 3 entries need 6 values. If
        // the second call returns another count the list is dropped, and the record's own
        // resolution is offered as the single choice.
        const int listed = ::DeviceCapabilitiesA(r->deviceName, r->portName, DC_ENUMRESOLUTIONS, nullptr, mode);
        if (listed > 0) {
            pairs.resize(2 * static_cast<size_t>(listed));
            if (::DeviceCapabilitiesA(r->deviceName, r->portName, DC_ENUMRESOLUTIONS,
                                      reinterpret_cast<LPSTR>(pairs.data()), mode) != listed)
                pairs.clear();
        }
        if (pairs.empty()) pairs = {r->resolutionX, r->resolutionY};
        PrintDialogStateSetResolutions(r, pairs.data(), static_cast<int32_t>(pairs.size() / 2));
    }
    ::ClosePrinter(printer);
    return 1;
}

// Picks the settings key closest to the resolution: with keys 300, 600 and 1200, a resolution of
// 720 is 120 away from 600 and uses that entry. On a tie the first key listed wins, since the
// comparison is strict. No settings file, no keys or no key within 32000 gives 60.
int32_t PsGetDefaultScreenFrequency(int32_t resolution) {
    const char *file = PrintSettingsPath();
    if (!file[0]) return 60;
    char keys[4096] = {};
    if (!::GetPrivateProfileStringA("PSScreenFreqDefaults", nullptr, "", keys, sizeof keys, file) || !keys[0])
        return 60;
    const char *best = nullptr;
    long bestDistance = 32000;
    // The names lie one after another, each ended by a zero byte, and an empty name ends the list.
    for (const char *k = keys; *k; k += std::strlen(k) + 1) {
        const long distance = std::labs(std::atol(k) - resolution);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    if (!best) return 60;
    return static_cast<int32_t>(::GetPrivateProfileIntA("PSScreenFreqDefaults", best, 60, file));
}

// Without an engine state or colour list there is nothing to set and the call does nothing. A
// fixed default frequency takes priority over the lookup by resolution.
void PrintSetPlateScreens(PrintJobRecord *r) {
    const int32_t frequency =
        r->defaultScreen.frequency ? r->defaultScreen.frequency : PsGetDefaultScreenFrequency(r->resolutionX);
    PsJobState *state = r->engineState;
    if (!state || !state->colourList) return;
    PsColourList *list = static_cast<PsColourList *>(MemLock(state->colourList, 0));
    if (!list) return;
    static const double kAngles[4] = {15, 75, 0, 45};
    for (int32_t i = 0; i < list->count; ++i) {
        // The first four entries get their angles by position, so the order of the list matters; a
        // fifth and later entry gets 45.
        list->entries[i].angle = i < 4 ? kAngles[i] : 45;
        list->entries[i].frequency = frequency;
    }
    MemUnlock(state->colourList);
}

void PrintJobFromHandle(PrintJobRecord *r, PrintJob *h) {
    // The pointer is kept, not the contents, and PrintJobToHandle reads through it later, so the
    // handle must outlive this use. The strings below are copied into the record.
    r->handle = h;
    r->drawPageProc = h->drawPageProc;
    r->orientationProc = h->orientationProc;
    r->callerData1 = h->callerData1;
    r->callerData2 = h->callerData2;
    r->callerData3 = h->callerData3;
    r->fillRenderHook = h->fillRenderHook;
    r->sourceKind = h->sourceKind;
    r->mitreAngle = h->mitreAngle;
    r->pageRect = h->pageRect;
    // The print area starts as the whole page.
    r->printRect = h->pageRect;
    r->pageCount = h->documentPageCount;
    r->firstPage = h->firstPage;
    r->lastPage = h->lastPage;
    r->layoutKind = h->layoutKind;
    r->rows = h->rows;
    r->columns = h->columns;
    r->colourContext = h->colourContext;
    PrintCopyText(r->title, sizeof r->title, h->title);
    PrintCopyText(r->documentName, sizeof r->documentName, h->documentName);
    PrintCopyText(r->outputDirectory, sizeof r->outputDirectory, h->outputDirectory);
    PrintCopyText(r->outputFile, sizeof r->outputFile, h->outputFile);
    // Replaces the values the defaults took from the settings with the caller's own two flags.
    PrintSetBit(r->printOptions, 26, (h->hostFlags & 1) != 0);
    PrintSetBit(r->printOptions, 27, (h->hostFlags & 2) != 0);
    if (h->streamOutput) {
        r->printOptions |= PrintBit(8);
        PrintSetBit(r->flags, 1, (h->drawFlags & 1) != 0);
        r->flags = (r->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_STREAM;
        r->output = h->outputStream;
        r->fountainSteps = h->fountainSteps;
        // Bits 0 to 6 are scattered over three words of the record: a value of 5 sets bit 12 of
        // flags and bit 9 of printOptions and clears the other five targets. PrintJobToHandle
        // holds the reverse table, and the two must change together.
        const uint32_t o = h->streamOptions;
        PrintSetBit(r->flags, 12, (o & PrintBit(0)) != 0);
        PrintSetBit(r->printOptions, 7, (o & PrintBit(1)) != 0);
        PrintSetBit(r->printOptions, 9, (o & PrintBit(2)) != 0);
        PrintSetBit(r->printOptions, 28, (o & PrintBit(3)) != 0);
        PrintSetBit(r->printOptions, 29, (o & PrintBit(4)) != 0);
        PrintSetBit(r->outputOptions, 12, (o & PrintBit(5)) != 0);
        PrintSetBit(r->outputOptions, 8, (o & PrintBit(6)) != 0);
    }
    if (r->layoutKind == 8) {
        r->exactLayout = 1;
        r->autoMargins = 0;
    } else {
        r->autoMargins = 1;
        PrintAutoMargins(r);  // the record's margins follow the handle's page at once
    }
}

void PrintJobToHandle(PrintJob *h, const PrintJobRecord *r) {
    h->drawPageProc = r->drawPageProc;
    h->orientationProc = r->orientationProc;
    h->callerData1 = r->callerData1;
    h->callerData2 = r->callerData2;
    h->callerData3 = r->callerData3;
    h->fillRenderHook = r->fillRenderHook;
    h->sourceKind = r->sourceKind;
    h->mitreAngle = r->mitreAngle;
    h->pageRect = r->pageRect;
    h->documentPageCount = r->pageCount;
    h->firstPage = r->firstPage;
    h->lastPage = r->lastPage;
    h->layoutKind = r->layoutKind;
    h->rows = r->rows;
    h->columns = r->columns;
    h->colourContext = r->colourContext;
    // The text goes into the caller's own buffers, which must hold the full sizes given here: 54
    // bytes for the title, 260 for each of the two paths and 80 for the output file. A null
    // pointer skips that text.
    if (h->title) lstrcpynA(h->title, r->title, PRINT_TITLE_SIZE);
    if (h->documentName) lstrcpynA(h->documentName, r->documentName, PRINT_PATH_SIZE);
    if (h->outputDirectory) lstrcpynA(h->outputDirectory, r->outputDirectory, PRINT_PATH_SIZE);
    if (h->outputFile) lstrcpynA(h->outputFile, r->outputFile, PRINT_OUTPUT_FILE_SIZE);
    // Only the two lowest bits are rewritten; with both options set they become 3, and the higher
    // host flags survive.
    h->hostFlags = (h->hostFlags & ~3u) | ((r->printOptions >> 26) & 1u) | (((r->printOptions >> 27) & 1u) << 1);
    // The record has no field for these flags, so they come from the handle it was filled from.
    if (r->handle) h->pageFlags = r->handle->pageFlags;
    // The target handle decides this, not the record's output mode, so streamOutput must be set
    // before the call.
    if (h->streamOutput) {
        h->drawFlags = (h->drawFlags & ~1u) | ((r->flags >> 1) & 1u);
        h->outputStream = static_cast<HMMIO>(r->output);
        h->fountainSteps = r->fountainSteps;
        uint32_t o = 0;
        if (r->flags & PrintBit(12)) o |= PrintBit(0);
        if (r->printOptions & PrintBit(7)) o |= PrintBit(1);
        if (r->printOptions & PrintBit(9)) o |= PrintBit(2);
        if (r->printOptions & PrintBit(28)) o |= PrintBit(3);
        if (r->printOptions & PrintBit(29)) o |= PrintBit(4);
        if (r->outputOptions & PrintBit(12)) o |= PrintBit(5);
        if (r->outputOptions & PrintBit(8)) o |= PrintBit(6);
        // The mask covers exactly the seven bits gathered above; the caller's higher bits are
        // kept.
        h->streamOptions = (h->streamOptions & ~0x7Fu) | o;
    }
}
