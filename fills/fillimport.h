/* The filter manager as the fill library sees it: the caller records its dialogs fill in
 * (FltStartRecord, FltFileRequest, FltDialogRecord, laid out as the filter protocol's
 * records) and the module that answers the calls made with them. The filter manager
 * puts itself there at the application's start (FltInstallManager, fltmanager.h); a test
 * may put its own module there. While none is installed every call answers 0. */
#ifndef NORVA_FILLS_FILLIMPORT_H
#define NORVA_FILLS_FILLIMPORT_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

/* Request flags the fill dialogs use. */
enum : uint32_t {
    FLT_REQ_PICTURE = 0x4000084,         /* import a picture */
    FLT_REQ_PICTURE_PREVIEW = 0x40000C4, /* the same, scaled into the preview rectangle */
    FLT_REQ_DRAW = 0x400008C,            /* draw into the target device */
};

/* FilterInitRecord with typed fields (64 bytes). */
struct FltStartRecord {
    uint32_t size;           /* 64 */
    uint32_t groupFlags;     /* 2, 4, 8: each enables one group of filters */
    uint8_t reserved[44];
    const char *application; /* the filter list is read under this name */
    const char *settingsFile;
    uint32_t reserved2;
};

/* FilterRequest with typed fields (292 bytes). */
struct FltFileRequest {
    uint32_t size;           /* 292 */
    uint32_t flags;          /* FLT_REQ_... */
    uint8_t reserved0[16];
    int32_t pictureWidth;    /* +24 */
    int32_t pictureHeight;
    int32_t bitsPerPixel;    /* +32 */
    uint8_t reserved1[16];
    char *fileName;          /* +52; after FltRunFileDialog a GlobalAlloc string the caller frees */
    uint8_t reserved2[32];
    void *targetDevice;      /* +88 */
    uint8_t reserved3[8];
    int32_t preview[4];      /* +100: left, top, right, bottom */
    uint8_t reserved4[92];
    HWND parent;             /* +208 */
    uint8_t reserved5[40];
    void *result;            /* +252: the imported image handle */
    uint8_t reserved6[8];
    char *directory;         /* +264 */
    uint8_t reserved7[24];
};

/* The file dialog's record (608 bytes). */
struct FltDialogRecord {
    uint8_t reserved0[268];
    const char *startName;   /* +268 */
    uint8_t reserved1[272];
    uint32_t options;        /* +544: 4 tile-image import, 0x40000 vector import */
    uint8_t reserved2[8];
    uint32_t value;          /* +556: 0x4000 tile-image import, 0x1E000 vector import */
    uint8_t reserved3[48];
};

static_assert(sizeof(void *) == 4, "the records carry 32-bit addresses");
static_assert(sizeof(FltStartRecord) == 64, "a start record is 64 bytes");
static_assert(sizeof(FltFileRequest) == 292, "a request is 292 bytes");
static_assert(sizeof(FltDialogRecord) == 608, "a dialog record is 608 bytes");
static_assert(offsetof(FltDialogRecord, startName) == 268, "start name at 268");
static_assert(offsetof(FltDialogRecord, options) == 544, "options at 544");
static_assert(offsetof(FltDialogRecord, value) == 556, "value at 556");

/* The module that answers the calls below; a missing entry answers 0. */
struct FltManagerProcs {
    int (*initialize)(const FltStartRecord *start);
    int (*openFile)(FltFileRequest *request);
    int (*importFile)(FltFileRequest *request);
    void (*closeFile)(FltFileRequest *request);
    int (*runFileDialog)(FltFileRequest *request, HWND parent, FltDialogRecord *dialog);
    void (*terminate)();
};

/* Installs the module (null: none); answers the previous one. */
const FltManagerProcs *FltSetManager(const FltManagerProcs *procs);
const FltManagerProcs *FltGetManager();

/* Every call returns nonzero for success. */
int FltInitialize(const FltStartRecord *start);
int FltOpenFile(FltFileRequest *request);
/* Non-zero on success; the result is then at request->result. */
int FltImportFile(FltFileRequest *request);
void FltCloseFile(FltFileRequest *request);
/* Non-zero when a file was chosen; its name is then at request->fileName. */
int FltRunFileDialog(FltFileRequest *request, HWND parent, FltDialogRecord *dialog);
/* Ends the session FltInitialize started. */
void FltTerminateSession();

/* FltInitialize for the filter groups and the settings file, the filter list read under the
 * application's name ("Tessivane" when it is null or empty). */
int FltStartSession(uint32_t groupFlags, const char *applicationName, const char *settingsFile);
/* Empties the records of a file dialog over the parent that imports what value and options
 * name (FltDialogRecord). */
void FltPrepareFileDialog(FltFileRequest *request, FltDialogRecord *dialog, HWND parent, uint32_t value,
                          uint32_t options);

#endif
