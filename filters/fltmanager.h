/* The calls of the import and export filter manager that the fill dialogs make, and the
 * records they pass. The filter manager itself is a separate module: until one is
 * installed with FltSetManager every call answers "not available" (0), so callers take
 * their no-filter-manager paths. Tests install a fake. */
#ifndef NORVA_FILTERS_FLTMANAGER_H
#define NORVA_FILTERS_FLTMANAGER_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

/* Request flags. */
enum : uint32_t {
    FLT_REQ_PICTURE = 0x4000084,         /* import a picture */
    FLT_REQ_PICTURE_PREVIEW = 0x40000C4, /* the same, scaled into the preview rectangle */
    FLT_REQ_DRAW = 0x400008C,            /* draw into the target device */
};

/* Start record of FltInitialize (64 bytes). */
struct FltStartRecord {
    uint32_t size;           /* 64 */
    uint32_t groupFlags;     /* 2, 4, 8: each enables one group of filters */
    uint8_t reserved[44];
    const char *application; /* the filter list is read under this name */
    const char *settingsFile;
    uint32_t reserved2;
};

/* One file's request (292 bytes). */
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

static_assert(sizeof(FltStartRecord) == 64 || sizeof(void *) != 4, "a start record is 64 bytes");
static_assert(offsetof(FltStartRecord, application) == 52 || sizeof(void *) != 4, "application name at 52");
static_assert(offsetof(FltStartRecord, settingsFile) == 56 || sizeof(void *) != 4, "settings file at 56");
static_assert(sizeof(FltFileRequest) == 292 || sizeof(void *) != 4, "a request is 292 bytes");
static_assert(offsetof(FltFileRequest, pictureWidth) == 24, "picture size at 24");
static_assert(offsetof(FltFileRequest, bitsPerPixel) == 32, "bits at 32");
static_assert(offsetof(FltFileRequest, fileName) == 52 || sizeof(void *) != 4, "file name at 52");
static_assert(offsetof(FltFileRequest, targetDevice) == 88 || sizeof(void *) != 4, "device at 88");
static_assert(offsetof(FltFileRequest, preview) == 100 || sizeof(void *) != 4, "preview at 100");
static_assert(offsetof(FltFileRequest, parent) == 208 || sizeof(void *) != 4, "parent at 208");
static_assert(offsetof(FltFileRequest, result) == 252 || sizeof(void *) != 4, "result at 252");
static_assert(offsetof(FltFileRequest, directory) == 264 || sizeof(void *) != 4, "directory at 264");
static_assert(sizeof(FltDialogRecord) == 608 || sizeof(void *) != 4, "a dialog record is 608 bytes");
static_assert(offsetof(FltDialogRecord, startName) == 268 || sizeof(void *) != 4, "start name at 268");
static_assert(offsetof(FltDialogRecord, options) == 544 || sizeof(void *) != 4, "options at 544");
static_assert(offsetof(FltDialogRecord, value) == 556 || sizeof(void *) != 4, "value at 556");

/* The filter manager's entry points, as a module provides them. */
struct FltManagerProcs {
    int (*initialize)(const FltStartRecord *start);
    int (*openFile)(FltFileRequest *request);
    int (*importFile)(FltFileRequest *request);
    void (*closeFile)(FltFileRequest *request);
    int (*runFileDialog)(FltFileRequest *request, HWND parent, FltDialogRecord *dialog);
    void (*terminate)();
};

/* Installs the filter manager (null: none); answers the previous one. */
const FltManagerProcs *FltSetManager(const FltManagerProcs *procs);

/* Non-zero when the filter manager runs. */
int FltInitialize(const FltStartRecord *start);
int FltOpenFile(FltFileRequest *request);
/* Non-zero on success; the result is then at request->result. */
int FltImportFile(FltFileRequest *request);
void FltCloseFile(FltFileRequest *request);
/* Non-zero when a file was chosen; its name is then at request->fileName. */
int FltRunFileDialog(FltFileRequest *request, HWND parent, FltDialogRecord *dialog);
void FltTerminate();

#endif
