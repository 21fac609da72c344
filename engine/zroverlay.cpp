/* The overlay table, the library list, reading and closing overlays, and the
 * overlay-record updates the loader makes while a structure is fixed up.
 *
 * A read builds its record aside and takes its table slot only once it has
 * succeeded, so a refused file leaves the table exactly as it was. */
#include "engine/zroverlay.h"

#include "engine/dlist/dldb.h"
#include "engine/zrint.h"

#include <cmath>
#include <cstring>

namespace {

const char kReadOverlay[] = "ZrReadOverlay";
const char kIndexMember[] = "INDEX.zr";

ZrOverlayRecord **overlay_table = nullptr;
int32_t table_size = 0;
int32_t slots_used = 0;
ZrLibraryNode *library_list = nullptr;

char *CopyText(const char *text, size_t length) {
    char *copy = static_cast<char *>(_ZrAllocate(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool EnsureTable() {
    if (overlay_table) return true;
    long n = _ZrGetLongSwitch("ZrMaxOverlays", ZR_DEFAULT_MAX_OVERLAYS);
    /* The table is an array of pointers: keep its size sane whatever the switch says. */
    if (n > 0x100000) n = 0x100000;
    overlay_table = static_cast<ZrOverlayRecord **>(_ZrAllocate(sizeof(ZrOverlayRecord *) * n));
    if (!overlay_table) {
        ZrDebug("ZrAllocOverlayID: Cannot allocate OverlayTable");
        return false;
    }
    table_size = static_cast<int32_t>(n);
    slots_used = 0;
    return true;
}

/* The slot the next overlay goes to: the first free one in use, else the next new
 * one; -1 when the table is full or cannot be had. */
int32_t FindSlot() {
    if (!EnsureTable()) return -1;
    for (int32_t i = 0; i < slots_used; ++i)
        if (overlay_table[i]->refCount == ZR_OVL_FREE_SLOT) return i;
    return slots_used < table_size ? slots_used : -1;
}

/* Puts a finished record into the slot FindSlot gave and returns it. A slot's
 * record is reused in place, as ZrAllocOverlayID reuses it, so a pointer kept to
 * a closed overlay never points at freed memory. */
ZrOverlayRecord *CommitSlot(int32_t slot, ZrOverlayRecord *record) {
    if (slot >= slots_used) {
        slots_used = slot + 1;
        overlay_table[slot] = record;
        return record;
    }
    ZrOverlayRecord *kept = overlay_table[slot];
    std::memcpy(kept, record, sizeof *kept);
    if (kept->db) kept->db->owner = kept;
    _ZrFree(record);
    return kept;
}

ZrLibraryNode *FindLibraryByName(const char *name) {
    for (ZrLibraryNode *n = library_list; n; n = n->next)
        if (std::strcmp(n->name, name) == 0) return n;
    return nullptr;
}

ZrLibraryNode *FindLibraryByFile(ZrFile file) {
    if (!file) return nullptr;
    for (ZrLibraryNode *n = library_list; n; n = n->next)
        if (n->db && n->db->file == file) return n;
    return nullptr;
}

/* Opens a library file and lists it first; null when it cannot be opened. */
DldbRecord *OpenLibrary(const char *name) {
    DldbRecord *db = dldb_open_library(name, 0);
    if (!db) return nullptr;
    ZrLibraryNode *node = static_cast<ZrLibraryNode *>(_ZrAllocate(sizeof(ZrLibraryNode)));
    char *copy = node ? CopyText(name, std::strlen(name)) : nullptr;
    if (!copy) {
        _ZrFree(node);
        dldb_close(db);
        return nullptr;
    }
    node->db = db;
    node->name = copy;
    node->next = library_list;
    library_list = node;
    return db;
}

void UnlinkLibrary(ZrLibraryNode *node) {
    for (ZrLibraryNode **p = &library_list; *p; p = &(*p)->next)
        if (*p == node) {
            *p = node->next;
            break;
        }
    dldb_close(node->db);
    _ZrFree(node->name);
    _ZrFree(node);
}

/* True when an open overlay other than except reads from the library. */
bool LibraryInUse(const DldbRecord *library, const ZrOverlayRecord *except) {
    for (int32_t i = 0; i < slots_used; ++i) {
        const ZrOverlayRecord *r = overlay_table[i];
        if (r != except && r->refCount != ZR_OVL_FREE_SLOT && r->db && r->library == library) return true;
    }
    return false;
}

/* A library opened for a read that then failed is closed again when no overlay
 * reads from it: it would otherwise hold its file open until shut-down. */
void CloseUnreadLibrary(DldbRecord *library, bool openedHere) {
    if (!library || !openedHere || LibraryInUse(library, nullptr)) return;
    for (ZrLibraryNode *n = library_list; n; n = n->next)
        if (n->db == library) {
            UnlinkLibrary(n);
            return;
        }
}

/* Everything a record owns but its slot: data base, builder, blocks, tables. */
void ReleaseContents(ZrOverlayRecord *r) {
    if (r->db) {
        ZrLibraryNode *node = nullptr;
        for (ZrLibraryNode *n = library_list; n && r->library && !node; n = n->next)
            if (n->db == r->library) node = n;
        if (!node) node = FindLibraryByFile(r->db->file);
        if (r->kind == ZR_OVL_LIBRARY && node) {
            dldb_free(r->db);
            /* Members read by name from the same library keep the file open. */
            if (!LibraryInUse(node->db, r)) UnlinkLibrary(node);
        } else if (node || r->library) {
            dldb_free(r->db);
        } else {
            dldb_close(r->db);
        }
        r->db = nullptr;
        r->library = nullptr;
    }
    while (r->ownedBlocks) {
        ZrOwnedBlock *next = r->ownedBlocks->next;
        _ZrFree(r->ownedBlocks);
        r->ownedBlocks = next;
    }
    _ZrFreeRuntimeBuilder(r);
    _ZrFreeCTables(r);
    _ZrFree(r->colorList);
    r->colorList = nullptr;
}

bool Finite(double v) { return std::isfinite(v); }

/* Checks of what the header's numbers mean: a count that indexes the system
 * table, system ranges that index class words, a projection type that selects
 * formulas, and the numbers every extent and scale is computed from. */
bool HeaderSound(const ZrOverlayHeader &h) {
    if (h.systemCount < 0 || h.systemCount > ZR_MAX_SYSTEMS) return false;
    for (int32_t i = 0; i < h.systemCount; ++i)
        if (h.systemLengths[i] < 0 || h.systemOffsets[i] < 0) return false;
    if (h.projection < 0 || h.projection > 8) return false;
    if (!Finite(h.xCentre) || !Finite(h.yCentre) || !Finite(h.xHalfRange) || !Finite(h.yHalfRange) ||
        !Finite(h.unitScale))
        return false;
    if (h.projection != 0)
        for (double p : h.params)
            if (!Finite(p)) return false;
    return true;
}

/* Texts are NUL-terminated within their fields: a damaged one is cut at its
 * field's end rather than read past it. */
void TerminateTexts(ZrOverlayHeader &h) {
    h.platform[sizeof h.platform - 1] = '\0';
    h.version[sizeof h.version - 1] = '\0';
    h.compiled[sizeof h.compiled - 1] = '\0';
    h.notice[sizeof h.notice - 1] = '\0';
    h.producer[sizeof h.producer - 1] = '\0';
    h.series[sizeof h.series - 1] = '\0';
}

void LogHeader(const char *name, const ZrOverlayHeader &h) {
    _ZrDebugf("ZrReadOverlay: filename:%s ver:%d.%d", name, h.major, h.minor);
    _ZrDebugf("  Producer: %s", h.producer);
    for (int32_t i = 0; i < h.systemCount; ++i)
        _ZrDebugf(" System: %.8s off=%d len=%d", h.systemNames[i], h.systemOffsets[i], h.systemLengths[i]);
    _ZrDebugf("  Compiled: %s %s", h.version, h.compiled);
    _ZrDebugf("  xoff=%lf xrng=%lf yoff=%lf yrng=%lf", h.xCentre, h.xHalfRange, h.yCentre, h.yHalfRange);
    _ZrDebugf("  Ptyp=%-3ld %lf %lf %lf %lf", static_cast<long>(h.projection), h.params[0], h.params[1],
              h.params[2], h.params[3]);
    for (int k = 4; k < ZR_PROJ_PARAMS; k += 4)
        _ZrDebugf("           %lf %lf %lf %lf", h.params[k], h.params[k + 1], h.params[k + 2],
                  h.params[k + 3]);
}

}  // namespace

/* ---- Overlay table ------------------------------------------------------------- */

int32_t _ZrOverlayTableSize(void) { return table_size; }
int32_t _ZrOverlaySlotsUsed(void) { return slots_used; }

ZrOverlayRecord *_ZrOverlayAt(int32_t slot) {
    return slot >= 0 && slot < slots_used ? overlay_table[slot] : nullptr;
}

ZrLibraryNode *_ZrLibraryList(void) { return library_list; }

ZrOverlayRecord *ZrAllocOverlayID(void) {
    int32_t slot = FindSlot();
    if (slot < 0) return nullptr;
    ZrOverlayRecord *r;
    if (slot < slots_used) {
        r = overlay_table[slot];
        std::memset(r, 0, sizeof *r);
    } else {
        r = static_cast<ZrOverlayRecord *>(_ZrAllocate(sizeof(ZrOverlayRecord)));
        if (!r) return nullptr;
        overlay_table[slot] = r;
        slots_used = slot + 1;
    }
    return r;
}

int _ZrFreeOverlaySlot(ZrOverlayRecord *overlay) {
    if (!overlay || overlay->refCount != 0) return 0;
    _ZrFree(overlay->owned);
    overlay->owned = nullptr;
    overlay->refCount = ZR_OVL_FREE_SLOT;
    return 1;
}

/* ---- Reading and closing ------------------------------------------------------- */

ZrOverlayRecord *ZrReadOverlay(const char *name) {
    ZrCallScope call(kReadOverlay);
    if (!name) return nullptr;
    const int32_t slot = FindSlot();
    if (slot < 0) return nullptr;

    ZrOverlayRecord *r = static_cast<ZrOverlayRecord *>(_ZrAllocate(sizeof(ZrOverlayRecord)));
    char *copy = r ? CopyText(name, std::strlen(name)) : nullptr;
    if (!copy) {
        _ZrFree(r);
        return nullptr;
    }

    DldbRecord *db = nullptr;
    DldbRecord *library = nullptr;
    bool index = false, libraryOpened = false;
    if (char *caret = std::strchr(copy, '^')) {
        *caret = '\0';
        for (char *p = caret + 1; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        ZrLibraryNode *node = FindLibraryByName(copy);
        libraryOpened = !node;
        library = node ? node->db : OpenLibrary(copy);
        if (library) db = dldb_open_member(library, caret + 1);
    } else {
        db = dldb_open_db(copy, 0);
        if (!db) {
            library = OpenLibrary(copy);
            libraryOpened = true;
            if (library) {
                index = true;
                db = dldb_open_member(library, kIndexMember);
            }
        }
    }
    _ZrFree(copy);

    if (!db) {
        _ZrRecordError(kReadOverlay, ZR_ERR_OVERLAY_OPEN, _ZrSetErrorText(name));
        _ZrFree(r);
        CloseUnreadLibrary(library, libraryOpened);
        return nullptr;
    }
    db->owner = r;
    r->db = db;
    r->library = library;

    const uint32_t first = dldb_peek(db, 0, 0);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&first);
    if (bytes[0] != DL_CONTROL || bytes[1] != DL_TAG) {
        r->kind = ZR_OVL_FOREIGN;
        _ZrDebugf("ZrReadOverlay: Read non-ZR overlay, filename:%s", name);
    } else {
        uint32_t longs[ZR_HEADER_LONGS] = {};
        const int32_t got = dldb_read_data(db, 0, 0, 0, ZR_HEADER_LONGS, longs);
        std::memcpy(&r->header, longs, static_cast<size_t>(got) * 4u);
        ZrOverlayHeader &h = r->header;
        TerminateTexts(h);

        uint32_t refused = 0;
        if (h.major != ZR_HEADER_MAJOR) {
            ZrDebug("ZrReadOverlay: Overlay version number (major) mismatch");
            refused = ZR_ERR_OVERLAY_VERSION;
        } else if (!HeaderSound(h)) {
            ZrDebug("*ZrReadOverlay: Overlay header damaged");
            refused = ZR_ERR_OVERLAY_VERSION;
        }
        if (refused) {
            ReleaseContents(r);
            _ZrFree(r);
            CloseUnreadLibrary(library, libraryOpened);
            _ZrRecordError(kReadOverlay, refused, 0);
            return nullptr;
        }

        LogHeader(name, h);
        for (int32_t i = 0; i < h.systemCount; ++i)
            if (std::strncmp(h.systemNames[i], "RUNTIME", ZR_SYSTEM_NAME_SIZE) != 0) {
                char system[ZR_SYSTEM_NAME_SIZE + 1] = {};
                std::memcpy(system, h.systemNames[i], ZR_SYSTEM_NAME_SIZE);
                _ZrSetRenditionFile(r, system);
            }

        r->kind = index ? ZR_OVL_LIBRARY : ZR_OVL_FILE;
        r->extents[0] = h.xCentre - h.xHalfRange;
        r->extents[1] = h.xCentre + h.xHalfRange;
        r->extents[2] = h.yCentre - h.yHalfRange;
        r->extents[3] = h.yCentre + h.yHalfRange;
        r->centre[0] = h.xCentre;
        r->centre[1] = h.yCentre;
        /* A header without a unit scale has no reciprocal rather than an infinite one. */
        r->inverseUnitScale = h.unitScale != 0.0 ? 1.0 / h.unitScale : 0.0;

        if (h.minor != ZR_HEADER_MINOR) {
            if (h.minor == 3 && (h.projection == 5 || h.projection == 6)) {
                ZrDebug("ZrReadOverlay: Overlay version/projection incompatibility");
                ReleaseContents(r);
                _ZrFree(r);
                CloseUnreadLibrary(library, libraryOpened);
                return nullptr;
            }
            ZrDebug("ZrReadOverlay: Overlay version number (minor) mismatch");
            if (h.minor == 1) std::memset(h.series, 0, sizeof h.series);
        }
    }

    r->refCount = 0;
    r->featureSystem = 5;
    if (index) ZrDebug("  library overlay");
    return CommitSlot(slot, r);
}

int ZrCloseOverlay(ZrOverlayRecord *overlay) {
    /* A free slot's record is refused too: closing twice must not free twice. */
    if (!overlay || overlay->refCount != 0) return 0;
    ReleaseContents(overlay);
    return _ZrFreeOverlaySlot(overlay);
}

void _ZrCloseAllOverlays(void) {
    /* Contents first, records after: closing an index asks the others whether they
     * still read its library. */
    for (int32_t i = 0; i < slots_used; ++i)
        if (overlay_table[i]->refCount != ZR_OVL_FREE_SLOT) ReleaseContents(overlay_table[i]);
    for (int32_t i = 0; i < slots_used; ++i) {
        _ZrFree(overlay_table[i]->owned);
        _ZrFree(overlay_table[i]);
    }
    _ZrFree(overlay_table);
    overlay_table = nullptr;
    table_size = 0;
    slots_used = 0;
    while (library_list) UnlinkLibrary(library_list);
    _ZrFreeSystemOverlays();
}

/* ---- Projection header, library names ------------------------------------------ */

int _ZrSetOverlayProjection(ZrOverlayRecord *overlay, int32_t type, int32_t count, const double *params) {
    if (!overlay) return 0;
    overlay->header.projection = type;
    if (count > ZR_PROJ_PARAMS) count = ZR_PROJ_PARAMS;
    for (int32_t i = 0; params && i < count; ++i) overlay->header.params[i] = params[i];
    return 1;
}

int32_t _ZrGetOverlayProjection(ZrOverlayRecord *overlay, int32_t count, double *params) {
    if (!overlay) return 0;
    if (count > ZR_PROJ_PARAMS) count = ZR_PROJ_PARAMS;
    for (int32_t i = 0; params && i < count; ++i) params[i] = overlay->header.params[i];
    return overlay->header.projection;
}

const char *_ZrLibraryName(const DldbRecord *db) {
    ZrLibraryNode *node = db ? FindLibraryByFile(db->file) : nullptr;
    return node ? node->name : nullptr;
}

/* ---- Updates made by the loader ------------------------------------------------ */

void _ZrOverlaySetColorMap(void *owner, const uint8_t *data, int32_t bytes) {
    ZrOverlayRecord *r = static_cast<ZrOverlayRecord *>(owner);
    if (!r || r->colorList || !data || bytes < 4) return;
    if (bytes > ZR_COLOR_LIST_BYTES) bytes = ZR_COLOR_LIST_BYTES;
    ZrColorList *list = static_cast<ZrColorList *>(_ZrAllocate(sizeof(ZrColorList)));
    if (!list) return;
    std::memcpy(list, data, static_cast<size_t>(bytes));
    /* The count says how many entries follow; only those that were stored count. */
    const int32_t stored = (bytes - 4) / 4;
    if (list->count < 0) list->count = 0;
    if (list->count > stored) list->count = stored;
    r->colorList = list;
}

void _ZrOverlaySetFixedScale(void *owner, double scale) {
    if (owner) static_cast<ZrOverlayRecord *>(owner)->fixedScale = scale;
}

void _ZrOverlaySetFixedAngle(void *owner, double angle) {
    if (owner) static_cast<ZrOverlayRecord *>(owner)->fixedAngle = angle;
}
