/* The print job record and the PrintJob handle. Callers outside the print manager fill a
 * PrintJob handle (a fixed 292-byte parameter block, also handed to filter libraries);
 * the job start copies it into a PrintJobRecord, which every print and PostScript routine
 * takes first. Lengths are internal units (254000 to the inch), rectangles y-up. */
#ifndef NORVA_PRINT_JOB_PRINTJOB_H
#define NORVA_PRINT_JOB_PRINTJOB_H

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>

#include "graphics/records/records.h"
#include "base/base.h"

struct PalContext;
struct PrintJobRecord;
struct PsJobState;
struct JobInfoOptions;
struct PrintRunCallbacks;

/* ---- The handle ---- */

struct PrintJob;
typedef int (*PrintProgressProc)(int percent, PrintJob *job);
typedef int (*PrintDrawPageProc)(void *front, int page, int selection, PrintJob *job);
typedef int (*PrintOrientationProc)(void *front, int page, PrintJob *job);
typedef int (*PrintFillRenderProc)(void *output, uint32_t contents, int32_t data);

/* The caller's procedure that draws a fill's contents, with three words and its data word. */
struct PrintFillRenderHook {
    PrintFillRenderProc proc;
    int32_t words[3];
    int32_t data;
};
static_assert(sizeof(PrintFillRenderHook) == 20, "fill-render hook is 20 bytes");

/* Layout of kind 8 in the handle: thousandths of an inch. */
struct PrintHandleLayout {
    uint8_t head[8];
    uint16_t marginLeft, marginTop, marginRight, marginBottom;
    uint16_t columns, rows;
    uint16_t reserved20;
    uint16_t gapX, gapY;
    uint8_t tail[26];
};
static_assert(sizeof(PrintHandleLayout) == 52, "handle layout is 52 bytes");

struct PrintJob {
    HWND ownerWindow;
    int32_t jobReady;
    int32_t showProgress;
    int32_t callerData1;
    uint32_t drawFlags;
    int32_t reserved20;
    const char *const *pageNames;
    int32_t interactive;
    int32_t option32;
    uint32_t pageFlags;
    uint8_t reserved40[24];
    uint8_t unitKind;
    uint8_t reserved65[3];
    int32_t documentKind;
    PrintProgressProc progressProc;
    PrintDrawPageProc drawPageProc;
    PrintOrientationProc orientationProc;
    int32_t callerData2;
    PrintFillRenderHook fillRenderHook;
    PrintJobRecord *record;
    int32_t reserved112;
    uint8_t sourceKind;
    uint8_t reserved117[3];
    int32_t mitreAngle;
    int32_t reserved124;
    int32_t layoutKind;
    int32_t rows;
    int32_t columns;
    int32_t layoutParam;
    int32_t paperIndex;
    WorldRect pageRect;
    int32_t documentPageCount;
    int32_t firstPage;
    int32_t lastPage;
    int32_t callerData3;
    char *title;
    char *documentName;
    char *outputDirectory;
    char *outputFile;
    uint32_t hostFlags;
    HMMIO outputStream;
    int32_t streamOutput;
    int32_t reserved208;
    int32_t fountainSteps;
    int32_t reserved216;
    uint32_t streamOptions;
    PalContext *colourContext;
    uint8_t reserved228[12];
    PrintHandleLayout handleLayout;
};
static_assert(sizeof(void *) == 4, "the handle's layout is that of 32-bit pointers");
static_assert(sizeof(PrintJob) == 292, "a PrintJob handle is 292 bytes");
static_assert(offsetof(PrintJob, pageNames) == 24, "pageNames at 24");
static_assert(offsetof(PrintJob, interactive) == 28, "interactive at 28");
static_assert(offsetof(PrintJob, pageFlags) == 36, "pageFlags at 36");
static_assert(offsetof(PrintJob, unitKind) == 64, "unitKind at 64");
static_assert(offsetof(PrintJob, documentKind) == 68, "documentKind at 68");
static_assert(offsetof(PrintJob, progressProc) == 72, "progressProc at 72");
static_assert(offsetof(PrintJob, drawPageProc) == 76, "drawPageProc at 76");
static_assert(offsetof(PrintJob, orientationProc) == 80, "orientationProc at 80");
static_assert(offsetof(PrintJob, callerData2) == 84, "callerData2 at 84");
static_assert(offsetof(PrintJob, fillRenderHook) == 88, "fillRenderHook at 88");
static_assert(offsetof(PrintJob, record) == 108, "record at 108");
static_assert(offsetof(PrintJob, sourceKind) == 116, "sourceKind at 116");
static_assert(offsetof(PrintJob, mitreAngle) == 120, "mitreAngle at 120");
static_assert(offsetof(PrintJob, layoutKind) == 128, "layoutKind at 128");
static_assert(offsetof(PrintJob, layoutParam) == 140, "layoutParam at 140");
static_assert(offsetof(PrintJob, paperIndex) == 144, "paperIndex at 144");
static_assert(offsetof(PrintJob, pageRect) == 148, "pageRect at 148");
static_assert(offsetof(PrintJob, documentPageCount) == 164, "documentPageCount at 164");
static_assert(offsetof(PrintJob, callerData3) == 176, "callerData3 at 176");
static_assert(offsetof(PrintJob, title) == 180, "title at 180");
static_assert(offsetof(PrintJob, outputFile) == 192, "outputFile at 192");
static_assert(offsetof(PrintJob, hostFlags) == 196, "hostFlags at 196");
static_assert(offsetof(PrintJob, outputStream) == 200, "outputStream at 200");
static_assert(offsetof(PrintJob, streamOutput) == 204, "streamOutput at 204");
static_assert(offsetof(PrintJob, fountainSteps) == 212, "fountainSteps at 212");
static_assert(offsetof(PrintJob, streamOptions) == 220, "streamOptions at 220");
static_assert(offsetof(PrintJob, colourContext) == 224, "colourContext at 224");
static_assert(offsetof(PrintJob, handleLayout) == 240, "handleLayout at 240");

/* ---- The record ---- */

/* Output modes of `flags` bits 7-8. */
enum : uint32_t {
    PRINT_FLAG_SELECTION = 1u << 1,
    PRINT_FLAG_TO_FILE = 1u << 4,
    PRINT_FLAG_STRIP_CTRL_D = 1u << 5,
    PRINT_FLAG_COLLATE = 1u << 6,
    PRINT_OUTPUT_MASK = 0x180,
    PRINT_OUTPUT_GDI = 0x000,
    PRINT_OUTPUT_PS_PRINTER = 0x080,
    PRINT_OUTPUT_PS_STREAM = 0x100,
    PRINT_OUTPUT_NONE = 0x180,
    PRINT_FLAG_SEPARATIONS = 1u << 9,
    PRINT_FLAG_COLOURED_SEPARATIONS = 1u << 10,
    PRINT_FLAG_ALL_PLATES = 1u << 11,
    PRINT_FLAG_LANDSCAPE = 1u << 12,
    PRINT_FLAG_KEEP_SCREENS = 1u << 13,
};

enum : uint32_t {
    PRINT_DEVCAPS_DUPLEX = 1u << 0,
    PRINT_DEVCAPS_COPIES = 1u << 1,
    PRINT_DEVCAPS_POSTSCRIPT = 1u << 2,
    PRINT_DEVCAPS_COLOUR = 1u << 4,
    PRINT_DEVCAPS_APP_BANDING = 1u << 5,
};

constexpr int PRINT_TITLE_SIZE = 54;
constexpr int PRINT_OUTPUT_FILE_SIZE = 80;
constexpr int PRINT_PATH_SIZE = 260;
constexpr int PRINT_DEVICE_STRING_SIZE = 340;

struct PrintCustomLayout {
    int32_t columns, rows;
    int32_t *frontCells;
    int32_t *backCells;
    int32_t twoSided;
    int32_t gapX, gapY;
};
static_assert(sizeof(PrintCustomLayout) == 28, "custom layout is 28 bytes");

/* Why a run failed (the record's `failReason`); PrintJobRun answers 0 with any but NONE. */
enum PrintFailReason : int32_t {
    PRINT_FAIL_NONE = 0,
    PRINT_FAIL_NOT_PREPARED = 1, /* a ready handle whose record no run prepared */
    PRINT_FAIL_PREPARE = 2,      /* the job start or its page list failed */
    PRINT_FAIL_NO_PAPER = 3,     /* the printer gave no paper size (no printer queue) */
    PRINT_FAIL_PROLOG = 4,       /* the PostScript prolog is missing, cut short or cannot be read */
    PRINT_FAIL_START = 5,        /* the document could not be started */
    PRINT_FAIL_OUTPUT = 6,       /* the output failed or was cancelled part way */
};

struct PrintJobRecord {
    char title[PRINT_TITLE_SIZE];
    uint8_t sourceKind;
    int32_t callerData2;
    int32_t mitreAngle;
    WorldRect pageRect;
    int32_t callerData3;
    int32_t pageCount;
    int32_t interactive;
    int32_t orientationAnswer;
    int32_t callerData1;
    int32_t firstPage;
    int32_t lastPage;
    int32_t layoutKind;
    int32_t rows;
    int32_t columns;
    int32_t repeatPage;
    int32_t gapX, gapY;
    JobInfoOptions *jobInfoOptions;
    uint32_t flags;
    int32_t plateFilter;
    int32_t previewPlate;
    uint32_t printOptions;
    uint32_t outputOptions;
    int32_t offsetX, offsetY;
    int32_t copies;
    int32_t scaleX, scaleY;
    int32_t fountainSteps;
    int32_t flatness;
    int32_t maxPathPoints;
    HalftoneScreen defaultScreen;
    int32_t plateCount;
    int32_t spreadWidth;
    int32_t spreadTextAbove;
    int32_t tileOverlap;
    int32_t tileWidth, tileHeight;
    int32_t tilesAcross;
    int32_t tileCount;
    int32_t pageCounter;
    int32_t sheetCounter;
    int32_t tileCounter;
    int32_t bandCounter;
    int32_t hookedObjectCount;
    WorldRect printRect;
    char outputFile[PRINT_OUTPUT_FILE_SIZE];
    char documentName[PRINT_PATH_SIZE];
    char outputDirectory[PRINT_PATH_SIZE];
    char deviceString[PRINT_DEVICE_STRING_SIZE];
    char *deviceName;
    char *driverName;
    char *portName;
    DEVMODEA *devMode;
    uint32_t deviceCaps;
    int32_t resolutionX, resolutionY;
    int32_t paperWidth, paperHeight;
    int32_t printableWidth, printableHeight;
    int32_t printableOffsetX, printableOffsetY;
    int32_t paperSize;
    void *output;
    uint8_t failed;
    PsJobState *engineState;
    PrintFillRenderHook fillRenderHook;
    PrintDrawPageProc drawPageProc;
    PrintOrientationProc orientationProc;
    void *outputContext;
    void *layout;
    void *position;
    void *sheet;
    void *printerDeviceState;
    void *dialogState;
    void *pageTable;
    PrintJob *handle;
    PalContext *colourContext;
    int32_t *pageList;
    int32_t autoMargins;
    int32_t marginLeft, marginTop, marginRight, marginBottom;
    int32_t clipToCell;
    int32_t clipMargin;
    int32_t optionsPageState[36];
    int32_t currentSheetOnly;
    PrintCustomLayout customLayout;
    void *progressTexts;
    int32_t exactLayout;
    int32_t layoutFromHandle;
    char jobInfoText1[64];
    char jobInfoText2[32];
    char jobInfoText3[32];
    char jobInfoText4[64];
    const PrintRunCallbacks *run;
    int32_t failReason; /* PrintFailReason of the last run */
};

/* What the print run lends the record's lower users: progress after a piece of PostScript
 * output, the PostScript warning for the drivers' warning filter, and the print dialog's
 * state, which the record frees and copies. The print run sets `run` on the records it
 * works on; without it there is no progress, no warning (the object is drawn) and no
 * dialog state. */
struct PrintRunCallbacks {
    /* Non-zero asks the caller to cancel. */
    int (*updateProgress)(PrintJobRecord *job);
    /* Asks the user about a warning kind; 1 to draw the object, 0 to skip it. */
    int (*warn)(PrintJobRecord *job, int kind, int allowSkip);
    void (*freeDialogState)(void *state);
    /* 1 with *copy set (null for a null source), 0 when it could not be copied. */
    int (*cloneDialogState)(const void *state, void **copy);
    /* The printer's print quality (a DEVMODE dmPrintQuality, 0 when it has none) and
     * its resolutions (count pairs of x, y dots per inch) kept in the dialog state; 0
     * when there is no state or no memory. */
    int (*setPrintQuality)(void *state, int32_t quality);
    int (*setResolutions)(void *state, const int32_t *pairs, int32_t count);
};

/* The run's progress and warning for a record that may have none. */
int PrintRunProgress(PrintJobRecord *job);
int PrintRunWarning(PrintJobRecord *job, int kind, int allowSkip);

/* ---- The progress texts (the record's `progressTexts`) ---- */

constexpr int PRINT_PROGRESS_TEXT_SIZE = 30;

struct PrintProgressTexts {
    int32_t loaded;
    char percentFormat[PRINT_PROGRESS_TEXT_SIZE];
    char pageFormat[PRINT_PROGRESS_TEXT_SIZE];
    char compositeText[PRINT_PROGRESS_TEXT_SIZE];
    char plateFormat[PRINT_PROGRESS_TEXT_SIZE];
    char tileFormat[PRINT_PROGRESS_TEXT_SIZE];
    char bandFormat[PRINT_PROGRESS_TEXT_SIZE];
    char buffer[200];
    int32_t total;
    int32_t done;
    int32_t lastCount;
    int32_t shownPage, shownPlate, shownBand, shownTile;
};

/* Zero-filled texts for the job record (the job start makes them); null without memory. */
PrintProgressTexts *PrintProgressTextsNew(void);
void PrintProgressTextsFree(void *texts);
/* 1 with *copy set (null for a null source), 0 without memory. */
int PrintProgressTextsClone(const void *texts, void **copy);

PrintJobRecord *PrintJobRecordNew();
/* A deep copy; null when any owned member could not be copied (nothing half made is
 * handed out). */
PrintJobRecord *PrintJobRecordClone(const PrintJobRecord *record);
void PrintJobRecordFree(PrintJobRecord *record);
void PrintJobSetDefaults(PrintJobRecord *record);
/* Reads the printer's (or the default printer's) capabilities; 0 when no printer can be
 * found or opened or its device mode cannot be had (the record then stays as it was). */
int PrintReadCapabilities(PrintJobRecord *record, int readResolutions, int remeasure);
/* The paper and printable sizes and offsets, and the landscape flag, as a device context
 * of the printer reports them. */
void PrintReadPaper(PrintJobRecord *record, HDC dc);
void PrintSetPlateScreens(PrintJobRecord *record);
int32_t PsGetDefaultScreenFrequency(int32_t resolution);
void PrintJobToHandle(PrintJob *handle, const PrintJobRecord *record);
void PrintJobFromHandle(PrintJobRecord *record, PrintJob *handle);

/* Splits the device string in place at the first "," and then at ", " into device,
 * driver and port names. */
void PrintSplitDeviceString(PrintJobRecord *record);
/* Bounded, terminated copy (size bytes including the terminator); a null source leaves
 * the target as it is. */
void PrintCopyText(char *target, int size, const char *source);

#endif
