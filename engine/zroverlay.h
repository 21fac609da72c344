/* Overlays: the 544-byte overlay header carried by structure 0 of an overlay data
 * base, the overlay record, the process-wide overlay table and library list,
 * classification systems and class files, and the class-to-rendition tables
 * (CTables, and the VRTables a runtime overlay collects). */
#ifndef NORVA_ZROVERLAY_H
#define NORVA_ZROVERLAY_H

#include "engine/zr.h"

#include <cstddef>
#include <cstdint>

struct DldbRecord;
struct DlEditRecord;
struct ZrMapOverlay;

enum {
    ZR_HEADER_SIZE = 544,
    ZR_HEADER_LONGS = 136, /* count of the TAG instruction that carries the header */
    ZR_MAX_SYSTEMS = 4,
    ZR_SYSTEM_NAME_SIZE = 8,
    ZR_PROJ_PARAMS = 16,
    ZR_HEADER_MAJOR = 3,
    ZR_HEADER_MINOR = 5,           /* the current minor version */
    ZR_DEFAULT_MAX_OVERLAYS = 100, /* slots of the overlay table without ZrMaxOverlays */
    ZR_OVERLAY_NAME_MAX = 510,     /* longest overlay name the application passes */
    ZR_COLOR_LIST_BYTES = 2052,    /* count longword and 512 four-byte entries */
};

/* Overlay kinds. 3 to 6 are not used. */
enum {
    ZR_OVL_FOREIGN = 0, /* structure 0 is not an overlay header */
    ZR_OVL_RUNTIME = 1, /* built in memory */
    ZR_OVL_FILE = 2,    /* read from a file, or a library member */
    ZR_OVL_LIBRARY = 7, /* the index of a whole library */
};

/* Reference counts of an overlay record. */
enum { ZR_OVL_FREE_SLOT = -1 };

/* Errors recorded by ZrReadOverlay. */
enum : uint32_t {
    ZR_ERR_OVERLAY_OPEN = 0x24010001u,    /* neither a data base nor a library; data: the name */
    ZR_ERR_OVERLAY_VERSION = 0x24010003u, /* major version not 3 */
};

/* The overlay header, in memory order (the loader converts the numbers of the
 * big-endian stored form). Texts are NUL-terminated within their fields. */
struct ZrOverlayHeader {
    int16_t major;     /* must be 3 */
    int16_t minor;     /* 5 is current */
    char platform[8];  /* "MSWNDWS" in headers the engine builds */
    char version[16];  /* producer's version text */
    char compiled[40]; /* compile date and time */
    char notice[80];
    char producer[80];
    int32_t projection; /* projection type 0 to 8 */
    double xCentre, yCentre;
    double xHalfRange, yHalfRange;
    double unitScale;
    int32_t systemCount; /* 0 to 4 */
    char systemNames[ZR_MAX_SYSTEMS][ZR_SYSTEM_NAME_SIZE];
    int16_t systemLengths[ZR_MAX_SYSTEMS]; /* in class words */
    int16_t systemOffsets[ZR_MAX_SYSTEMS]; /* in class words, cumulative */
    int32_t reserved;
    int32_t keyScope; /* picked keys get a prefix naming the overlay when not 0 */
    char series[84];  /* empty when the overlay belongs to no series */
    double params[ZR_PROJ_PARAMS];
};
static_assert(sizeof(ZrOverlayHeader) == ZR_HEADER_SIZE, "the overlay header is 544 bytes");
static_assert(offsetof(ZrOverlayHeader, platform) == 4, "header layout");
static_assert(offsetof(ZrOverlayHeader, version) == 12, "header layout");
static_assert(offsetof(ZrOverlayHeader, compiled) == 28, "header layout");
static_assert(offsetof(ZrOverlayHeader, notice) == 68, "header layout");
static_assert(offsetof(ZrOverlayHeader, producer) == 148, "header layout");
static_assert(offsetof(ZrOverlayHeader, projection) == 228, "header layout");
static_assert(offsetof(ZrOverlayHeader, xCentre) == 232, "header layout");
static_assert(offsetof(ZrOverlayHeader, yCentre) == 240, "header layout");
static_assert(offsetof(ZrOverlayHeader, xHalfRange) == 248, "header layout");
static_assert(offsetof(ZrOverlayHeader, yHalfRange) == 256, "header layout");
static_assert(offsetof(ZrOverlayHeader, unitScale) == 264, "header layout");
static_assert(offsetof(ZrOverlayHeader, systemCount) == 272, "header layout");
static_assert(offsetof(ZrOverlayHeader, systemNames) == 276, "header layout");
static_assert(offsetof(ZrOverlayHeader, systemLengths) == 308, "header layout");
static_assert(offsetof(ZrOverlayHeader, systemOffsets) == 316, "header layout");
static_assert(offsetof(ZrOverlayHeader, reserved) == 324, "header layout");
static_assert(offsetof(ZrOverlayHeader, keyScope) == 328, "header layout");
static_assert(offsetof(ZrOverlayHeader, series) == 332, "header layout");
static_assert(offsetof(ZrOverlayHeader, params) == 416, "header layout");

/* ---- Class-to-rendition tables ------------------------------------------------- */

/* CTable formats. */
enum { ZR_CTF_UNSORTED = 1, ZR_CTF_SORTED = 2 };

struct ZrCTableEntry {
    int32_t identifier; /* class identifier: type << 28 | system << 24 | class */
    uint32_t rendition;
};
static_assert(sizeof(ZrCTableEntry) == 8, "a CTable entry is two longwords");

/* One header longword, then count entries (the CTABLE instruction's data). */
struct ZrCTable {
    uint8_t format; /* ZR_CTF_* */
    uint8_t system; /* 1 to 4 */
    uint16_t count;
    ZrCTableEntry *entries() { return reinterpret_cast<ZrCTableEntry *>(this + 1); }
    const ZrCTableEntry *entries() const { return reinterpret_cast<const ZrCTableEntry *>(this + 1); }
};
static_assert(sizeof(ZrCTable) == 4, "the CTable header is one longword");

/* A runtime overlay's rendition table under construction. */
struct ZrVRTable {
    uint16_t capacity;
    ZrCTable *table;
};

/* Feature type codes of class identifiers (bits 28 to 31). */
enum { ZR_FEATURE_LINE = 1, ZR_FEATURE_TEXT = 2, ZR_FEATURE_AREA = 3 };

inline int32_t ZrClassSystem(uint32_t identifier) { return static_cast<int32_t>((identifier >> 24) & 0xF); }

/* ---- Overlay record ------------------------------------------------------------ */

/* A colour list as the COLORMAP tag gives it: a count and four-byte entries
 * (colour-table index, red, green, blue). The count is cut to the entries that
 * were actually stored. */
struct ZrColorList {
    int32_t count;
    uint8_t entries[(ZR_COLOR_LIST_BYTES - 4) / 4][4];
};
static_assert(sizeof(ZrColorList) == ZR_COLOR_LIST_BYTES, "colour list block");

/* Memory block owned by a runtime overlay, freed at close. */
struct ZrOwnedBlock {
    ZrOwnedBlock *next;
};

struct ZrOverlayRecord {
    int32_t kind; /* ZR_OVL_* */
    ZrOverlayHeader header;

    /* Runtime builder state. */
    DlEditRecord *rootEdit;    /* structure 0 */
    DlEditRecord *featureEdit; /* the feature structure */
    int32_t featureSlot;
    uint32_t *headerInstruction;
    uint32_t *groups[2];
    void *pendingFeatures;
    double preparedFocus[2]; /* map focus and scale factor of the last preparation */
    double preparedFactor;
    int32_t builderCounter;
    double builderFactors[10];

    void *displayWork; /* display code's work pointer */
    ZrOwnedBlock *ownedBlocks;
    DldbRecord *db;      /* null for a record whose read failed */
    DldbRecord *library; /* null when the data base is no library member or index */
    int32_t refCount;    /* -1 free slot, 0 read, n on n maps */
    double extents[4];   /* x min, x max, y min, y max in overlay units */
    double centre[2];
    double inverseUnitScale;
    double fixedScale; /* scale unit 5; 0 none */
    double fixedAngle; /* degrees + 720; 0 none */
    void *owned;       /* freed when the slot is released */
    int32_t featureSystem;
    ZrColorList *colorList; /* null when none */

    /* Class-to-rendition tables per system number 1 to 4 (index 0 is system 1).
     * An active table may be the table of the same system's VRTable holder. */
    ZrCTable *ctables[ZR_MAX_SYSTEMS];
    ZrVRTable *vrtables[ZR_MAX_SYSTEMS]; /* null until a runtime feature uses the system */
};

/* ---- Overlay table and library list -------------------------------------------- */

struct ZrLibraryNode {
    ZrLibraryNode *next; /* newest first */
    DldbRecord *db;
    char *name; /* the file name as it was given */
};

/* Slots of the table (0 before the first use) and slots used so far. */
int32_t _ZrOverlayTableSize(void);
int32_t _ZrOverlaySlotsUsed(void);
/* The record in a used slot, or null. */
ZrOverlayRecord *_ZrOverlayAt(int32_t slot);
ZrLibraryNode *_ZrLibraryList(void);

ZrOverlayRecord *ZrReadOverlay(const char *name);
int ZrCloseOverlay(ZrOverlayRecord *overlay);
ZrOverlayRecord *ZrAllocOverlayID(void);
int _ZrFreeOverlaySlot(ZrOverlayRecord *overlay);
int _ZrSetOverlayProjection(ZrOverlayRecord *overlay, int32_t type, int32_t count, const double *params);
int32_t _ZrGetOverlayProjection(ZrOverlayRecord *overlay, int32_t count, double *params);
const char *_ZrLibraryName(const DldbRecord *db);

/* ---- Classification systems and class files ------------------------------------ */

int32_t _ZrWsvtAddSystem(ZrOverlayHeader *header, const char *name);
int32_t _ZrFindSystem(const ZrOverlayHeader *header, const char *name);
int ZrSetRendition(ZrOverlayRecord *overlay, const char *system, const char *file);
int _ZrSetRenditionFile(ZrOverlayRecord *overlay, const char *system);
void _ZrReloadRenditions(ZrOverlayRecord *overlay);

/* ---- Class-to-rendition tables ------------------------------------------------- */

/* Pointer to the entry's rendition, or null. */
uint32_t *_ZrCTableFind(ZrCTable *table, int32_t identifier);
/* The rendition of a class identifier for a binding (the client's highlight colour
 * index when no table maps it). */
uint32_t _ZrCTableLookup(ZrMapOverlay *binding, int32_t identifier);
/* The same with the overlay and highlight index given. */
uint32_t _ZrCTableLookupIn(ZrOverlayRecord *overlay, int32_t identifier, int32_t highlight);
/* Sets the rendition of the entries of a class for the feature types a letter
 * names (L, T, A, or * for all three); the binding is not used. 1 when the overlay
 * has a table for the identifier's system. */
int _ZrCTableUpdate(ZrOverlayRecord *overlay, ZrMapOverlay *binding, int letter, int32_t identifier,
                    uint32_t rendition);
ZrCTable *_ZrCTableCopy(const ZrCTable *table, int32_t extra);
void _ZrCTableSort(ZrCTable *table);
/* Frees an overlay's active tables and VRTables. */
void _ZrFreeCTables(ZrOverlayRecord *overlay);

/* ---- Hooks into the code of overlays on maps ------------------------------------- */

/* Closes the system overlays' data bases. */
void _ZrFreeSystemOverlays(void);
/* Frees what the runtime builder of an overlay holds (edit records, pending
 * features); the record's builder fields are cleared. */
void _ZrFreeRuntimeBuilder(ZrOverlayRecord *overlay);

#endif
