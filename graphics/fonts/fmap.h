/* The font mapper: resolves requested face names against a list of available faces through
   aliases, exact names, the user's substitution records, PANOSE distance and default faces,
   with a dialog (installed from above) in which the user reviews the choices. Its font-matching table (settings,
   substitution records, aliases) lives in a small file that is read when a context opens
   and written back when it closes. Operations return 0 or a code 25000-25018. */
#ifndef NORVA_GRAPHICS_FONTS_FMAP_H
#define NORVA_GRAPHICS_FONTS_FMAP_H

#include <windows.h>

#include <cstdint>

#include "graphics/fonts/fmapchunk.h"
#include "graphics/fonts/panose.h"
#include "resources/resource.h"

enum : int {
    FMAP_OK = 0,
    FMAP_NO_MEMORY = 25000,
    FMAP_CANCELLED = 25001,
    FMAP_BAD_TAG = 25006,
    FMAP_NO_TAG = 25007,
    FMAP_WRITE_FAILED = 25017,
    FMAP_FAILED = 25018,
};

/* Argument tags of FMapAddEntry and FMapGetEntry. */
enum : int {
    FMAP_TAG_NAME = 1,
    FMAP_TAG_PANOSE = 2,
    FMAP_TAG_VALUE = 4,
    FMAP_TAG_CHOICE = 5,
    FMAP_TAG_DISTANCE = 6,
    FMAP_TAG_KIND = 7,
    FMAP_TAG_MATCHED = 12,
    FMAP_TAG_END = 254,
};

/* Flags of a face-list entry. */
enum : uint32_t {
    FMAP_CHOICE = 0x1,
    FMAP_TABLE_DEFAULT = 0x2,
    FMAP_SYSTEM_DEFAULT = 0x4,
    FMAP_EDITED = 0x8,
};

/* Match kinds of a result. */
enum : uint8_t { FMAP_KIND_NAME = 1, FMAP_KIND_PANOSE = 2, FMAP_KIND_TABLE_DEFAULT = 4 };

/* Close modes. */
enum : int { FMAP_SAVE_ALWAYS = 16, FMAP_SAVE_IF_MODIFIED = 17 };

constexpr int FMAP_NAME_SIZE = 64;

/* One entry of a face list (requests, available faces, results). */
struct FMapEntry {
    char name[FMAP_NAME_SIZE];
    uint8_t panose[PAN_DIGITS];  // first digit 0xFF: still to be looked up
    uint32_t callerValue;
    uint32_t flags;
    int16_t distance;
    uint32_t matchedValue;
    uint8_t matchKind;
};

/* Entry index of a face list. */
inline FMapEntry *FMapEntryAt(ChunkList *list, int index) {
    return static_cast<FMapEntry *>(ChunkListAt(list, index));
}

#pragma pack(push, 1)
struct FMapSubstitution {
    char requested[FMAP_NAME_SIZE];
    char substitute[FMAP_NAME_SIZE];
    uint8_t kind;  // 0 table default face, 1 system default face, 2 a named face
};
struct FMapAlias {
    char first[FMAP_NAME_SIZE];
    char second[FMAP_NAME_SIZE];
};
struct FMapSettings {
    uint32_t enabled;
    uint32_t ask;
    int16_t threshold;
    char defaultFace[FMAP_NAME_SIZE];
    char defaultLabel[FMAP_NAME_SIZE];
    uint8_t zero[32];
    uint8_t defaultPanose[PAN_DIGITS];
};
struct FMapFileHeader {
    uint16_t magic1;  // 0x1204
    uint16_t magic2;  // 0x1002
    uint16_t word4;
    uint16_t word6;
    uint32_t settingsAt;
    uint32_t substitutionsAt;
    uint32_t aliasesAt;
};
#pragma pack(pop)
static_assert(sizeof(FMapSubstitution) == 129, "substitution record is 129 bytes");
static_assert(sizeof(FMapAlias) == 128, "alias record is 128 bytes");
static_assert(sizeof(FMapSettings) == 180, "settings block is 180 bytes");
static_assert(sizeof(FMapFileHeader) == 20, "table file header is 20 bytes");

struct FMapTable {
    char path[MAX_PATH];
    FMapFileHeader header;
    FMapSettings settings;
    ChunkList *substitutions;
    ChunkList *aliases;
};

struct FMapContext {
    FMapTable *table;
    ChunkList *results;
    ChunkList *available;
    ChunkList *requests;
    PanMatchState match;
    int order[CHUNK_MAX_RECORDS];
};

typedef FMapContext *FMapHandle;

int FMapOpen(FMapHandle *context, const char *tablePath);
int FMapClose(FMapHandle context, int mode);
int FMapIsEnabled(FMapHandle context);
void FMapSetDefaultFace(const char *faceName);
void FMapSetStockDefaultFace();
void FMapLoadChoiceLabels();
int FMapAddEntry(FMapHandle context, ChunkList **list, ...);
int FMapGetEntry(FMapHandle context, ChunkList *list, int index, ...);
int FMapFreeList(FMapHandle context, ChunkList *list);
ChunkList *FMapResolve(FMapHandle context, ChunkList *available, ChunkList *requests, HWND parent,
                       int aliasDirection, int mode, int *cancelled);
int FMapGetPanose(FMapHandle context, int kind, const char *faceName, uint8_t *out);
int FMapGetPanoseEx(FMapHandle context, int kind, int weightClass, int slant, const char *faceName, uint8_t *out);
void FMapGetNoFitPanose(uint8_t *out);

/* The table file. The default path's length is returned as snprintf gives it. */
int FMapDefaultTablePath(char *buffer, int size);
FMapTable *FMapTableLoad(const char *path);
FMapTable *FMapTableCreate(const char *path);
int FMapTableSave(FMapTable *table);
void FMapTableFree(FMapTable *table);
int FMapTableModified(const FMapTable *table);
/* Appends a substitution record after trimming blanks; 0 when refused. */
int FMapAddSubstitution(FMapTable *table, const char *requested, const char *substitute, int kind);
int FMapCheckSubstitution(FMapTable *table, const char *requested);

/* Process-wide default face and choice labels. */
struct FMapDefaultFace {
    char name[FMAP_NAME_SIZE];
    char label[FMAP_NAME_SIZE + 32];
    uint8_t panose[PAN_DIGITS];
};
const FMapDefaultFace *FMapSystemDefault();
const char *FMapChoiceLabel(int set);

/* The dialog in which the user reviews the choices lives with the text dialogs
 * (text/dialogs/fmapdlg.h); the program installs it here. The runner answers FMAP_OK,
 * FMAP_CANCELLED or FMAP_FAILED. Without one a resolution takes its choices as they are,
 * as when it is not asked to show them. Null removes it; answers the previous one. */
typedef int (*FMapDialogRunner)(FMapHandle context, HWND parent);
FMapDialogRunner FMapSetDialogRunner(FMapDialogRunner runner);

#endif
