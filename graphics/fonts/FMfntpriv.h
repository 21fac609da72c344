/* What the font manager's modules share among themselves: the face record, the font slot, the
   module state and the internal functions of each module. */
#ifndef NORVA_GRAPHICS_FONTS_FMFNTPRIV_H
#define NORVA_GRAPHICS_FONTS_FMFNTPRIV_H

#include "graphics/fonts/FMfntman.h"

enum : uint32_t {
    FACE_SYMBOL = 0x1,
    FACE_TEXT = 0x2,
    FACE_SHIFTJIS = 0x4,
    FACE_DEVICE_RESIDENT = 0x8,
    FACE_LISTED_PREFIX = 0x10,
};

struct FaceRecord {
    char styleText[16];
    char faceName[32];
    uint32_t styleMask;
    int32_t faceKind;
    int32_t usable;
    uint32_t faceFlags;
};
static_assert(sizeof(FaceRecord) == 64, "face record layout");

enum : uint32_t {
    SLOT_IN_USE = 0x1,
    SLOT_PRIVATE_CONTEXT = 0x2,
    SLOT_METRICS = 0x4,
    SLOT_WIDTHS = 0x8,
    SLOT_KERNING = 0x10,
    SLOT_KERNING_SORTED = 0x20,
    SLOT_UNIFORM = 0x80,
    SLOT_CALLER_FLAG = 0x100,
    SLOT_REQUEST = 0x200,
};

enum { FM_SLOT_COUNT = 20, FM_MAX_KERN_PAIRS = 8187 };
// The last character of a Shift-JIS font.
constexpr uint16_t FM_SHIFTJIS_LAST = 0xFCFC;

struct KernEntry {
    uint16_t first;
    uint16_t second;
    int32_t amount;  // device units
};
static_assert(sizeof(KernEntry) == 8, "kerning entry layout");

struct FontSlot {
    uint32_t slotFlags;
    int32_t useCount;
    int32_t faceIndex;
    uint32_t styleWord;
    int32_t faceKind;
    int32_t deviceHeight;
    AffineMatrix requestMatrix;
    AffineMatrix residualMatrix;
    double scale;
    double widthFactor;
    int32_t requestRotation;
    int32_t widthTable[256];
    MemHandle outlineCache[256];
    int32_t kernPairCount;
    MemHandle kernHandle;
    KernEntry *kernPairs;
    CGIContext *context;
    TEXTMETRICA textMetrics;
    int32_t baselineShift[2];
    HFONT gdiFont;
    HFONT unitFont;
    HFONT previousFont;
    HFONT selectedFont;
    HDC outlineDC;          // memory context with gdiFont selected, made at the first outline
    HGDIOBJ outlineDCFont;  // its own font, put back before the context goes
    LOGFONTA requestKey;
    int32_t windowExt[2], viewportExt[2], windowOrg[2], viewportOrg[2];
    int32_t totalRotation;
    int32_t scaledSize;
    int32_t requestedSize;
    FontHandle linkedFont;
    uint32_t lastUse;
};
static_assert(sizeof(LOGFONTA) == 60, "the request record is the 60-byte LOGFONT layout");

extern FontSlot g_fmSlots[FM_SLOT_COUNT];
extern uint32_t g_fmSlotClock;
extern AffineMatrix g_fmIdentity;

/* Face list. */
FaceRecord *FMLockFaceList();
void FMUnlockFaceList();
int FMAddFace(const char *name, const char *styleText, uint32_t styles, int symbol, int shiftJis, int deviceResident,
              int kind, int usable);
int FMIsFaceUsable(int face);
int FMErrorBox(int stringId);

/* Face substitution and the font mapper's session. */
int FMLoadFallbackFaces();
void FMCloseMapper();
void FMNotifyMapperDefault();

/* Slots. */
FontSlot *FMSlotOf(FontHandle font);  // null unless valid and in use
void FMTouchSlot(FontSlot *slot);
int FMEvictSlot();
int FMRegisterRequest(const LOGFONTA *request);
int FMScaleSize(uint32_t style, int size, int *out);
int FMIsSmallCapsLower(uint16_t code);
uint16_t FMUpperCode(uint16_t code);
int FMEnsureTextMetrics(FontSlot *slot);
int FMEnsureWidthTable(FontSlot *slot);
void FMFreeSlotData(FontSlot *slot);  // kerning table, cached outlines, the outline context

/* Kerning (exposed for the tests of the device paths). */
int FMReadKernTable(int kind, CGIContext *ctx, int count, KERNINGPAIR *pairs);
void FMSortKernPairsStable(KernEntry *entries, int count);

/* Outlines (FMttf). */
struct OutlineAccumulator;
int FMConvertTrueTypeOutline(const uint8_t *buffer, uint32_t size, POINT **points, uint8_t **nodes, int *count);
void FMMarkOutlineJoins(const POINT *points, uint8_t *nodes, int count);
int FMIsSmoothJoin(const POINT *p0, const POINT *p1, const POINT *p2);
void FMFreeSlotOutlines(FontSlot *slot);
void FMReleaseOutlineDC(FontSlot *slot);  // before the slot's gdiFont is deleted

/* Glyph cache (FMttf). */
int FMInitGlyphCache();
int FMFreeGlyphCache();
int FMGlyphCacheCount();

/* Outline filling (FMttf), shared with the service's drawing path. */
int FMFillOutline(CGIContext *ctx, int dx, int dy, const POINT *points, const uint8_t *nodes, int count,
                  const AffineMatrix *matrix);
int FMGetSolidBrushColor(CGIContext *ctx, COLORREF *colour, int *pure);
int FMDeviceTechnology(CGIContext *ctx);
int FMDrawTextBatches(FontSlot *slot, const uint16_t *codes, int count, const int32_t *positions, COLORREF colour);
int FMDrawRun(FontHandle font, int count, uint16_t *codes, const int32_t *positions);

/* The outline-font service binding (FMatmutl). */
int FMAtmLoad();  // 1 when the service is there
void FMAtmUnload();
int FMAtmFontAvailable(const char *face, int weight, int italic, int underline, int strikeOut, int *fromOutline);
int FMAtmForceCreate();
int FMAtmForceExactWidth();
void FMMatrixToAtmFixed(const AffineMatrix *m, int32_t *out, int flip);
int FMFixedToInt(int32_t v);
int FMGetAtmOutline(HDC dc, uint16_t code, const AffineMatrix *matrix, POINT **points, uint8_t **nodes, int *count);
int FMAtmCountOutline(HDC dc, uint16_t code, const AffineMatrix *matrix);
int FMAtmBBox(HDC dc, int x, int y, const char *text, int count, const int32_t *fixedMatrix, int show, RECT *box);
HFONT FMAtmSelectObject(HDC dc, HFONT font);
int FMDrawAtmRun(FontSlot *slot, int count, const uint16_t *codes, const int32_t *positions);

/* The glyph drawing raster operation (ink where the image is 0). */
DWORD FMGlyphRop(CGIContext *ctx);

#endif
