/* The import and export filter manager: the filter list read from NORVAFLT.INI, the
 * filter libraries loaded on demand, the host tables they call back through, and the
 * public filter API over it.
 *
 * The fill dialogs call the manager through the caller records of the fill library
 * (fillimport.h), which lay out the protocol's records with typed fields; the manager
 * answers them once installed there (FltInstallManager). */
#ifndef NORVA_FILTERS_FLTMANAGER_H
#define NORVA_FILTERS_FLTMANAGER_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "filters/fltdetect.h"
#include "filters/fltprotocol.h"
#include "fills/fills.h"

/* ---- Caller records ---- */

/* The records and the module slot are the fill library's (fillimport.h): the manager
 * answers there once installed. */
static_assert(sizeof(FltStartRecord) == sizeof(FilterInitRecord), "a start record is 64 bytes");
static_assert(offsetof(FltStartRecord, application) == offsetof(FilterInitRecord, appName), "application name at 52");
static_assert(offsetof(FltStartRecord, settingsFile) == offsetof(FilterInitRecord, settingsFile), "settings at 56");
static_assert(sizeof(FltFileRequest) == sizeof(FilterRequest), "a request is 292 bytes");
static_assert(offsetof(FltFileRequest, pictureWidth) == offsetof(FilterRequest, width), "picture size at 24");
static_assert(offsetof(FltFileRequest, bitsPerPixel) == offsetof(FilterRequest, depth), "bits at 32");
static_assert(offsetof(FltFileRequest, fileName) == offsetof(FilterRequest, fileName), "file name at 52");
static_assert(offsetof(FltFileRequest, targetDevice) == offsetof(FilterRequest, drawingContext), "device at 88");
static_assert(offsetof(FltFileRequest, preview) == offsetof(FilterRequest, rect), "preview at 100");
static_assert(offsetof(FltFileRequest, parent) == offsetof(FilterRequest, parentWindow), "parent at 208");
static_assert(offsetof(FltFileRequest, result) == offsetof(FilterRequest, result), "result at 252");
static_assert(offsetof(FltFileRequest, directory) == offsetof(FilterRequest, settingsFile), "directory at 264");

/* Puts the manager in front of the fill library's calls (FltSetManager); the
 * application's start calls it. */
void FltInstallManager();

/* ---- The filter API ---- */

/* One filter of the list (72 bytes; FltGetFilterInfo copies it whole). */
struct FilterDescription {
    char *folder;           /* 0: the library's folder, with its last backslash */
    char *path;             /* 4 */
    char *formatName;       /* 8 */
    char *texts[4];         /* 12: the four further texts of the section */
    char *extensions;       /* 28: "*.BMP;*.DIB" */
    uint32_t entryNumber;   /* 32 */
    uint32_t formatId;      /* 36 */
    uint32_t enabled;       /* 40 */
    uint32_t primary;       /* 44: first of the categories 0x4000 .. 0x40000 present */
    uint32_t flags;         /* 48 */
    uint32_t further;       /* 52 */
    uint32_t optionCount;   /* 56 */
    char **options;         /* 60: 260-byte blocks, number byte then text */
    uint32_t zero;          /* 64 */
    FilterEntryProc entry;  /* 68: the loaded entry, or null */
};
static_assert(sizeof(FilterDescription) == 72, "a filter description is 72 bytes");
static_assert(offsetof(FilterDescription, entryNumber) == 32 && offsetof(FilterDescription, entry) == 68,
              "filter description offsets");

/* Category flags. */
enum : uint32_t {
    FLT_CAT_IMPORT = 0x1000,
    FLT_CAT_EXPORT = 0x2000,
    FLT_CAT_RASTER = 0x4000,
    FLT_CAT_DRAWING = 0x8000,
    FLT_CAT_OTHER1 = 0x10000,
    FLT_CAT_OTHER2 = 0x20000,
    FLT_CAT_OTHER3 = 0x40000,
};

/* Init flags (FilterInitRecord +4). */
enum : uint32_t {
    FLT_INIT_RASTER = 0x2,
    FLT_INIT_DRAWING = 0x4,
    FLT_INIT_CATEGORY_20000 = 0x8,
    FLT_INIT_CATEGORY_40000 = 0x10,
    FLT_INIT_CATEGORY_10000 = 0x20,
    FLT_INIT_VALUE1 = 0x40,
    FLT_INIT_VALUE2 = 0x80,
    FLT_INIT_VALUE3 = 0x100,
    FLT_INIT_VALUE4 = 0x200,
    FLT_INIT_STOP = 0x800,
    FLT_INIT_REPORT = 0x1000,
    FLT_INIT_NO_509 = 0x2000,
};

/* Every call returns nonzero for success. */
int FltInitialize(FilterInitRecord *init);
void FltTerminate();
int FltOpenFile(FilterRequest *request);
int FltImportFile(FilterRequest *request);
int FltExportFile(FilterRequest *request);
int FltCloseFile(FilterRequest *request);
int FltFreeImportInfo(FilterRequest *request);
int FltQueryPages(FilterRequest *request);
int FltPrepareImport(FilterRequest *request);
/* The first filter (list 1, then list 2) sharing a category bit with the mask whose
 * format name is `formatName` (exactly) and whose extension list holds the extension
 * (an empty extension matches any). */
int FltFindFilter(const char *extension, const char *formatName, uint32_t *formatId, uint32_t categories);
/* Copies the description of the first enabled filter of the format. */
int FltGetFilterInfo(uint32_t formatId, FilterDescription *description);

/* ---- The dialogs ----
 * The windows that ask the user sit above the manager (filters/ui): the program installs
 * their calls at its start (FltUiInstall). Without them a drawing imported as a picture
 * keeps the size its open reported and the file dialog chooses nothing. */

/* A drawing's raster options: colour mode 0 to 5, size in pixels, resolution in dots per
 * inch, smoothing and the third option. */
struct FltRasterChoice {
    int mode;
    double width, height;
    double xResolution, yResolution;
    int smoothing, third;
};
struct FltDialogCalls {
    /* 1 with the choice filled in, 0 when the user cancelled. */
    int (*rasterOptions)(const FilterRequest *request, FltRasterChoice *choice);
    /* The import file dialog, for the fill library's caller records. */
    int (*fileDialog)(FilterRequest *request, HWND parent, FltDialogRecord *dialog);
};
/* Null: no dialogs again. The table is kept, not copied. */
void FltSetDialogCalls(const FltDialogCalls *calls);
/* The installed calls, or null. */
const FltDialogCalls *FltGetDialogCalls();

/* ---- The manager ---- */

constexpr int FLT_LIBRARY_SLOTS = 93;
constexpr int FLT_KEY_TEXTS = 15;
constexpr int FLT_TEXT_SIZE = 260;
constexpr int FLT_HOST_SLOTS = 139;
constexpr int FLT_DRAW_SLOTS = 56;

/* One loaded filter library. `uses` counts the open requests and export sessions that
 * may still call into it: a library in use is never unloaded. */
struct FilterLibrarySlot {
    HMODULE library;
    uint32_t inUse;
    uint32_t formatId;
    uint32_t uses;
    FilterDescription *description; /* whose entry (+68) points into the library */
};

/* What one filter's section yields. */
struct FilterSectionRecord {
    char type[16];
    uint32_t entryNumber;
    char *formatName;
    char *texts[4];
    char *extensions;
    uint32_t formatId;
    uint32_t flags;
    uint32_t further;
    uint32_t optionCount;
    char **options;
};

/* The remembered settings of the import or the export dialog and its file-type list. */
struct FilterDialogState {
    uint32_t first;
    char *folder;
    uint32_t second;
    uint32_t third;           /* export only */
    char *typeList;           /* format name and extension list of each entry */
    uint8_t *options;         /* export: option count and strings of each entry */
    uint32_t *formatIds;
    uint32_t further[5];      /* import only */
    uint32_t count;
};

/* The export filter's callback table as the draw table's forwarders read it. */
struct FilterExportTable {
    uint8_t operations[180];    /* the callback device's operations */
    uint32_t reserved[2];       /* 180 */
    uint32_t context;           /* 188 */
    uint32_t forward[11];       /* 192 .. 232 */
};
static_assert(sizeof(FilterExportTable) == 236 && offsetof(FilterExportTable, forward) == 192,
              "export table layout");

class FilterManager {
public:
    /* The one manager of the process. */
    static FilterManager &Instance();

    int Start(FilterInitRecord *init);
    void Shutdown();
    int ReadFilterList(const char *applicationName);
    int AddFilter(const char *libraryPath);
    int FindFormat(uint32_t formatId, int *list, int *index) const;
    int FindFilter(const char *extension, const char *formatName, uint32_t *formatId, uint32_t categories) const;
    int GetFilterInfo(uint32_t formatId, FilterDescription *description) const;
    uint32_t FormatFromExtension(const char *path) const;
    int LoadFilter(uint32_t formatId, int index, int list);
    int MakeTempFile(char *name);
    int LoadErrorText(char *text, uint32_t errorNumber) const;
    int BuildDialogTypeList(FilterDialogState *dialog, uint32_t mask, int exact);
    int LoadDialogSettings(const char *settingsFile, FilterDialogState *dialog, int exportDialog);
    int SaveDialogSettings(const char *settingsFile, const FilterDialogState *dialog, int exportDialog);
    int BuildHostTable();
    void FreeHostTables();

    /* LoadFilter that also takes a use of the library (for an open request or an export
     * session); every use is given back with ReleaseFilter. */
    int AcquireFilter(uint32_t formatId, int index, int list);
    void ReleaseFilter(uint32_t formatId);
    /* Fills a request's host fields: the host table (+268), the application value
     * (+288) and, when 0, the settings file (+264). */
    void PrepareRequest(FilterRequest *request) const;

    /* The operations behind the request API (fltops.cpp). Each reports through the
     * request's error number; the manager's collects inner failures. */
    int Identify(FilterRequest *request);
    int Import(FilterRequest *request);
    int PrepareInputOutput(FilterRequest *request, int list, int index);
    uint32_t OutputSize(const FilterRequest *request) const;
    int CreateRasterContext(FilterRequest *request, int grey, int smoothing, int value);
    int Export(FilterRequest *request);
    int OpenExportOutput(FilterRequest *request);
    int BeginExportSession(FilterRequest *request);
    int EndRasterExport(FilterRequest *request);
    int Close(FilterRequest *request);
    int FreeImportInfo(FilterRequest *request);
    int QueryPages(FilterRequest *request);
    int PrepareImport(FilterRequest *request);

    /* The export session's table (null: none). */
    void SetExportSession(const FilterExportTable *table) { exportSession_ = table; }
    const FilterExportTable *ExportSession() const { return exportSession_; }

    bool started() const { return started_ != 0; }
    uint32_t error() const { return error_; }
    void SetError(uint32_t error) { error_ = error; }
    int count(int list) const { return list == 1 ? count1_ : count2_; }
    FilterDescription *filter(int list, int index) const {
        return list == 1 ? (index >= 0 && index < count1_ ? list1_[index] : nullptr)
                         : (index >= 0 && index < count2_ ? list2_[index] : nullptr);
    }
    const FilterLibrarySlot *slot(int index) const {
        return slots_ && index >= 0 && index < FLT_LIBRARY_SLOTS ? slots_[index] : nullptr;
    }
    uint32_t *hostTable() const { return hostTable_; }
    uint32_t *drawTable() const { return drawTable_; }
    const FilterSniffTable &sniffTable() const { return sniff_; }
    const FilterDialogState &importDialog() const { return importDialog_; }
    const FilterDialogState &exportDialog() const { return exportDialog_; }
    uint32_t sessionValue(int i) const { return sessionValues_[i]; }
    uint32_t keptValue() const { return keptValue_; }
    uint32_t keptNonzero() const { return keptNonzero_; }
    const char *settingsFile() const { return settingsFile_; }

private:
    FilterManager() = default;
    int LoadKeyTexts();
    int ReadSection(const char *ini, const char *section);
    void FreeSection();
    int FindSlot(uint32_t formatId) const;
    int LoadLibrarySlot(uint32_t formatId, int index, int list, bool takeUse);
    void UnloadSlot(FilterLibrarySlot *slot);
    void FreeLists();
    void FreeDialog(FilterDialogState *dialog);
    void ApplySession(FilterInitRecord *init);
    int ReportLibraries(FilterInitRecord *init) const;
    // Operation helpers (fltops.cpp).
    void Prepare(FilterRequest *request);
    uint32_t Send(FilterRequest *request, uint32_t code, int list, int index);
    int MapInput(FilterRequest *request, bool managerErrors);
    FilterImportInfo *MakeImportInfo(FilterRequest *request);
    void DropImportInfo(FilterRequest *request);
    int Detect(FilterRequest *request, uint32_t limit);

    FilterSniffTable sniff_ = {};
    FilterLibrarySlot **slots_ = nullptr;
    int count1_ = 0;
    FilterDescription **list1_ = nullptr;
    int count2_ = 0;
    FilterDescription **list2_ = nullptr;
    uint32_t sessionValues_[4] = {};
    uint32_t error_ = 0;
    FilterSectionRecord section_ = {};
    uint32_t keptValue_ = 0;
    uint32_t keptNonzero_ = 0;
    uint32_t *drawTable_ = nullptr;
    const FilterExportTable *exportSession_ = nullptr;
    int started_ = 0;
    FilterDialogState exportDialog_ = {};
    FilterDialogState importDialog_ = {};
    char *applicationName_ = nullptr;
    char *settingsFile_ = nullptr;
    uint32_t applicationRecord_ = 0;
    uint32_t applicationValue_ = 0;
    uint32_t *hostTable_ = nullptr;
    char (*keys_)[FLT_TEXT_SIZE] = nullptr;
    bool importLoaded_ = false;
};

/* For the file dialog. */
void ShortenPathForDisplay(const char *path, char *text, int room);
/* A new block (GlobalFree) with the path up to and including its last backslash. */
char *PathFolder(const char *path);
/* The number in decimal with commas between groups of three digits. */
void FormatThousands(int32_t number, char *text);

#endif
