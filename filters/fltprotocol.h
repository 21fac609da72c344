/* The calling protocol between the host and its filter libraries: the request record
 * every entry call receives, the import information block, the manager's start-up
 * record, the function codes, request flags, error numbers and callback types. The
 * layouts are fixed because filter libraries built elsewhere see them byte by byte. */
#ifndef NORVA_FILTERS_FLTPROTOCOL_H
#define NORVA_FILTERS_FLTPROTOCOL_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

/* Function codes sent to a filter entry (4 and 9 are never sent). */
enum FilterCode : uint32_t {
    FLT_CODE_IMPORT = 1,
    FLT_CODE_EXPORT = 2,
    FLT_CODE_OPEN = 3,
    FLT_CODE_BEGIN_EXPORT = 5,
    FLT_CODE_CLOSE = 6,
    FLT_CODE_FREE_INFO = 7,
    FLT_CODE_QUERY_PAGES = 8,
    FLT_CODE_PREPARE_IMPORT = 10,
};

/* Request flags (+4). */
enum : uint32_t {
    FLT_REQ_NO_RASTER_DIALOG = 0x4,
    FLT_REQ_PLACE_PICTURE = 0x8,
    FLT_REQ_CALLER_OUTPUT = 0x10,
    FLT_REQ_RASTERISE = 0x20,
    FLT_REQ_CROP = 0x40,
    FLT_REQ_OUTPUT_FILE = 0x80,
    FLT_REQ_SECOND_FILE = 0x100,
    FLT_REQ_CROP_UNCLIPPED = 0x800,
    FLT_REQ_BEGIN_SESSION = 0x2000,
    FLT_REQ_END_SESSION = 0x4000,
    FLT_REQ_PREVIEW = 0x800000,
    FLT_REQ_INPUT_HANDLE = 0x2000000,
    FLT_REQ_IMAGE_MODE = 0x4000000,
};

/* File flags a filter sets at code 3 (+8). */
enum : uint32_t {
    FLT_FILE_BROWSE_PAGES = 0x100,
    FLT_FILE_HOST_PLACES = 0x400,
    FLT_FILE_NO_RASTER_DIALOG = 0x2000,
};

/* Error numbers: string ids of the resource library. */
enum : uint32_t {
    FLT_ERR_NO_MEMORY = 24849,
    FLT_ERR_INPUT_SIZE = 24851,
    FLT_ERR_UNKNOWN_FORMAT = 24853,
    FLT_ERR_BAD_REQUEST = 24859,
    FLT_ERR_NO_FILTER = 24860,
    FLT_ERR_FILE_OPEN = 24861,
    FLT_ERR_CANCELLED = 24862,
    FLT_ERR_FP_STACK = 24863,
    FLT_ERR_NONCONTINUABLE = 24864,
    FLT_ERR_ARITHMETIC = 24865,
    FLT_ERR_ACCESS = 24866,
    FLT_ERR_FIRST = 24849,
    FLT_ERR_LAST = 24866,
};

#pragma pack(push, 1)

struct FilterRequest {
    uint32_t size;              // 0: 292
    uint32_t flags;             // 4
    uint32_t fileFlags;         // 8
    uint32_t pageCount;         // 12
    uint32_t page;              // 16
    uint32_t reserved20;        // 20
    uint32_t width;             // 24
    uint32_t height;            // 28
    uint32_t depth;             // 32
    uint32_t outputDepth;       // 36
    uint32_t xResolution;       // 40
    uint32_t yResolution;       // 44
    uint32_t reserved48;        // 48
    uint32_t fileName;          // 52: address of the path
    uint32_t imageFileName;     // 56
    uint32_t secondFileName;    // 60
    uint32_t inputHandle;       // 64
    uint32_t inputData;         // 68
    uint32_t outputHandle;      // 72
    uint32_t outputData;        // 76
    uint32_t secondFileHandle;  // 80
    uint32_t reserved84;        // 84
    uint32_t drawingContext;    // 88
    uint32_t drawTable;         // 92
    uint32_t reserved96;        // 96
    int32_t rect[4];            // 100: left, top, right, bottom
    uint32_t formatId;          // 116
    uint32_t errorNumber;       // 120
    uint32_t errorText;         // 124: global memory handle of the text
    uint32_t paletteCount;      // 128
    uint32_t palette;           // 132
    uint32_t progressCallback;  // 136
    uint32_t outputCallback;    // 140
    uint32_t seekCallback;      // 144
    uint32_t inputSize;         // 148
    uint32_t reserved152;       // 152
    uint32_t callerHandle;      // 156
    uint32_t formatDetailText;  // 160
    uint32_t reserved164[3];    // 164
    uint32_t descriptionText;   // 176
    uint32_t imagePart;         // 180
    uint32_t reserved184;       // 184
    uint32_t pageList;          // 188
    uint32_t reserved192;       // 192
    uint32_t rasterBackground;  // 196
    uint32_t reserved200[2];    // 200
    uint32_t parentWindow;      // 208
    uint32_t reserved212[10];   // 212
    uint32_t result;            // 252
    uint32_t importInfo;        // 256
    uint32_t callerValue;       // 260
    uint32_t settingsFile;      // 264
    uint32_t hostTable;         // 268
    uint32_t reserved272[4];    // 272
    uint32_t applicationValue;  // 288
};

struct FilterImportInfo {
    uint32_t starting;          // 0
    FilterRequest header;       // 4
    uint32_t outputPosition;    // 296
    uint32_t progressCallback;  // 300
    uint32_t headerSize;        // 304
    uint32_t targetImage;       // 308
    uint32_t callerValue;       // 312
    uint32_t hostMadeContext;   // 316
    uint32_t smoothing;         // 320
    uint32_t greyOutput;        // 324
    uint32_t thirdOption;       // 328
    uint32_t liveRequest;       // 332
};

struct FilterInitRecord {
    uint32_t size;            // 0: 64
    uint32_t flags;           // 4
    uint32_t folders;         // 8
    uint32_t libraries;       // 12
    uint32_t reserved16;      // 16
    uint32_t loadSettings;    // 20
    uint32_t reportValue;     // 24
    uint32_t sessionValue[4]; // 28
    uint32_t keptValue;       // 44
    uint32_t keptNonzero;     // 48
    uint32_t appName;         // 52
    uint32_t settingsFile;    // 56
    uint32_t appRecord;       // 60
};

#pragma pack(pop)

static_assert(sizeof(FilterRequest) == 292, "FilterRequest is 292 bytes");
static_assert(sizeof(FilterImportInfo) == 336, "FilterImportInfo is 336 bytes");
static_assert(sizeof(FilterInitRecord) == 64, "FilterInitRecord is 64 bytes");
static_assert(offsetof(FilterRequest, rect) == 100 && offsetof(FilterRequest, errorNumber) == 120 &&
                  offsetof(FilterRequest, descriptionText) == 176 && offsetof(FilterRequest, result) == 252 &&
                  offsetof(FilterRequest, applicationValue) == 288,
              "FilterRequest field offsets");
static_assert(offsetof(FilterImportInfo, outputPosition) == 296 && offsetof(FilterImportInfo, liveRequest) == 332,
              "FilterImportInfo field offsets");
static_assert(offsetof(FilterInitRecord, keptValue) == 44 && offsetof(FilterInitRecord, appRecord) == 60,
              "FilterInitRecord field offsets");

/* The entry of a filter library and the callbacks of a request (all 32-bit values). */
typedef uint32_t(WINAPI *FilterEntryProc)(uint32_t code, FilterRequest *request);
typedef uint32_t(WINAPI *FilterProgressCallback)(uint32_t percent, uint32_t callerValue);
typedef uint32_t(WINAPI *FilterRowCallback)(void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                                            int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info);
typedef uint32_t(WINAPI *FilterWriteCallback)(const void *buffer, FilterRequest *request, uint32_t bytes,
                                              uint32_t progress, FilterImportInfo *info);
typedef uint32_t(WINAPI *FilterSeekCallback)(int32_t distance, uint32_t method, FilterRequest *request);

/* Name of entry n (0..99): "FilterEntry", or "FilterEntry" and two digits. Returns 0
 * for a number out of range; the buffer holds at least 16 bytes. */
int FilterEntryName(int entry, char *name, int size);

#endif
