/* Class-to-rendition tables: the CTables an overlay's data carry (installed by the
 * loader, sorted, searched by halving), the VRTables a runtime overlay collects
 * while it is built (unsorted, searched in order), and the rendition updates and
 * lookups made through them. */
#include "engine/zrmap.h"
#include "engine/zroverlay.h"

#include "engine/dlist/dlbytes.h"
#include "engine/dlist/dldb.h"
#include "engine/zrint.h"

#include <algorithm>
#include <cstring>

namespace {

// Capacities run 16, 32, 48, 64 and then 128, 192 and so on. The last one reached is 65472,
// because another step of 64 would give 65536, one more than 16 bits hold.
enum {
    VR_SMALL_STEP = 16, /* growth while the capacity is below VR_STEP_LIMIT */
    VR_STEP_LIMIT = 64,
    VR_LARGE_STEP = 64,
    VR_MAX_ENTRIES = 0xFFFF, /* capacity and count are 16-bit */
};

size_t TableBytes(int32_t entries) {
    return sizeof(ZrCTable) + sizeof(ZrCTableEntry) * static_cast<size_t>(entries);
}

bool FormatLegal(const ZrCTable *table) {
    return table->format == ZR_CTF_UNSORTED || table->format == ZR_CTF_SORTED;
}

const char kFeatureLetters[] = "LTA"; /* type codes 1, 2, 3 */

}  // namespace

// Returns a pointer into the table, which lets _ZrCTableUpdate write through it; it goes stale
// when the table is sorted, replaced or freed. Among equal identifiers an unsorted table yields
// the first, a sorted one whichever the halving meets.
uint32_t *_ZrCTableFind(ZrCTable *table, int32_t identifier) {
    if (!table) return nullptr;
    ZrCTableEntry *e = table->entries();
    if (table->format == ZR_CTF_UNSORTED) {
        for (int32_t i = 0; i < table->count; ++i)
            if (e[i].identifier == identifier) return &e[i].rendition;
        return nullptr;
    }
    if (table->format != ZR_CTF_SORTED) {
        ZrDebug("*_ZrCTableFind: Illegal CTable format");
        return nullptr;
    }
    // The range runs from lo up to but not including hi, and is empty when they meet. The
    // comparison is signed, as in _ZrCTableSort; the two must agree or present entries would be
    // missed.
    int32_t lo = 0, hi = table->count;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (e[mid].identifier == identifier) return &e[mid].rendition;
        if (e[mid].identifier < identifier)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

uint32_t _ZrCTableLookupIn(ZrOverlayRecord *overlay, int32_t identifier, int32_t highlight) {
    const int32_t s = ZrClassSystem(static_cast<uint32_t>(identifier));
    // System 0 needs no table: the identifier carries its own rendition in the low 20 bits, so low
    // bits 0x00005 give 0x80000005.
    if (s == 0) return (static_cast<uint32_t>(identifier) & 0xFFFFFu) | 0x80000000u;
    ZrCTable *table = overlay && s <= ZR_MAX_SYSTEMS ? overlay->ctables[s - 1] : nullptr;
    if (const uint32_t *rendition = _ZrCTableFind(table, identifier)) return *rendition;
    return static_cast<uint32_t>(highlight);
}

uint32_t _ZrCTableLookup(ZrMapOverlay *binding, int32_t identifier) {
    const ZrClientRecord *client = binding && binding->map ? binding->map->client : nullptr;
    return _ZrCTableLookupIn(binding ? binding->overlay : nullptr, identifier,
                             client ? client->highlight : 0);
}

// Changes renditions that exist and adds none. A class without an entry is only logged and the
// result is still 1; 0 means that the overlay has no table for the system.
int _ZrCTableUpdate(ZrOverlayRecord *overlay, ZrMapOverlay *, int letter, int32_t identifier,
                    uint32_t rendition) {
    const uint32_t s = static_cast<uint32_t>(ZrClassSystem(static_cast<uint32_t>(identifier)));
    if (!overlay || s == 0 || s > ZR_MAX_SYSTEMS || !overlay->ctables[s - 1]) return 0;
    ZrCTable *target = overlay->ctables[s - 1];
    for (uint32_t t = ZR_FEATURE_LINE; t <= ZR_FEATURE_AREA; ++t) {
        if (letter != '*' && letter != kFeatureLetters[t - 1]) continue;
        // The type comes from the letter, not from the identifier: letter A, system 2 and class
        // field 0x800005 give 0x32800005.
        const uint32_t key = (t << 28) | (s << 24) | (static_cast<uint32_t>(identifier) & 0xFFFFFFu);
        if (uint32_t *entry = _ZrCTableFind(target, static_cast<int32_t>(key)))
            *entry = rendition;
        else
            _ZrDebugf("*_ZrCTableUpdate: No mapping for VC %lx", static_cast<unsigned long>(key));
    }
    return 1;
}

// The source stays untouched and owned by the caller. A null table gives an empty one, whose count
// is not written here, so _ZrAllocate has to hand out cleared memory.
ZrCTable *_ZrCTableCopy(const ZrCTable *table, int32_t extra) {
    if (table && !FormatLegal(table)) {
        ZrDebug("*_ZrCTableCopy: illegal CTF format");
        return nullptr;
    }
    const int32_t n = table ? table->count : 0;
    if (extra < 0) extra = 0;
    ZrCTable *copy = nullptr;
    /* The entries must stay countable in the table's 16-bit count and capacity. */
    if (extra <= VR_MAX_ENTRIES - n) copy = static_cast<ZrCTable *>(_ZrAllocate(TableBytes(n + extra)));
    if (!copy) {
        ZrDebug("*_ZrCTableCopy: Cannot allocate new CTable");
        return nullptr;
    }
    if (table) {
        std::memcpy(copy, table, TableBytes(n));
    }
    // Marked unsorted even if the source was sorted, since entries appended later would break the
    // order.
    copy->format = ZR_CTF_UNSORTED;
    return copy;
}

void _ZrCTableSort(ZrCTable *table) {
    if (!table || table->format != ZR_CTF_UNSORTED) return;
    ZrCTableEntry *e = table->entries();
    std::stable_sort(e, e + table->count, [](const ZrCTableEntry &a, const ZrCTableEntry &b) {
        return a.identifier < b.identifier;
    });
    table->format = ZR_CTF_SORTED;
}

void _ZrFreeCTables(ZrOverlayRecord *overlay) {
    if (!overlay) return;
    for (int i = 0; i < ZR_MAX_SYSTEMS; ++i) {
        ZrVRTable *holder = overlay->vrtables[i];
        // A runtime table that is active appears both here and in its holder; it is skipped here
        // and freed once, through the holder.
        if (overlay->ctables[i] && (!holder || holder->table != overlay->ctables[i]))
            _ZrFree(overlay->ctables[i]);
        overlay->ctables[i] = nullptr;
        if (holder) {
            _ZrFree(holder->table);
            _ZrFree(holder);
            overlay->vrtables[i] = nullptr;
        }
    }
}

/* ---- Loading ------------------------------------------------------------------- */

void _ZrFixup(uint32_t *instruction, DldbRecord *db) {
    if (!instruction) return;
    const int32_t longs = dl_count_of(instruction);
    if (longs < 1) {
        ZrDebug("*_ZrFixup: Illegal CTable format");
        return;
    }
    uint8_t *data = reinterpret_cast<uint8_t *>(instruction + 1);
    if (data[0] != ZR_CTF_UNSORTED && data[0] != ZR_CTF_SORTED) {
        ZrDebug("*_ZrFixup: Illegal CTable format");
        return;
    }
    /* The table's own count may not reach past the instruction that holds it. */
    const int32_t n = dl_get_be16(data + 2);
    // An entry takes two 32-bit words and the header one, so 10 entries need an instruction of at
    // least 21.
    if (2 * n + 1 > longs) {
        ZrDebug("*_ZrFixup: CTable longer than its instruction");
        return;
    }
    // The swap is done in place, so an instruction may pass through here only once; a second pass
    // would misread the values. n was read beforehand and stays valid.
    dl_swap16_at(data + 2);
    for (int32_t i = 0; i < 2 * n; ++i) dl_swap32_at(data + 4 + 4 * i);
    ZrCTable *table = reinterpret_cast<ZrCTable *>(data);
    /* A table stored as sorted is sorted again: the halving search must not trust
     * the file's word for it. */
    table->format = ZR_CTF_UNSORTED;
    _ZrCTableSort(table);

    ZrOverlayRecord *overlay = db ? static_cast<ZrOverlayRecord *>(db->owner) : nullptr;
    const int32_t s = table->system;
    if (!overlay) return;
    if (s < 1 || s > ZR_MAX_SYSTEMS) {
        _ZrDebugf("*_ZrFixup: CTable for system %d", s);
        return;
    }
    // The overlay gets its own copy, so rendition updates and _ZrFreeCTables do not touch the
    // instruction's memory. If the allocation fails, the earlier table stays installed.
    ZrCTable *copy = static_cast<ZrCTable *>(_ZrAllocate(TableBytes(n)));
    if (!copy) return;
    std::memcpy(copy, table, TableBytes(n));
    /* A second table for the same system replaces the first. */
    ZrVRTable *holder = overlay->vrtables[s - 1];
    if (overlay->ctables[s - 1] && (!holder || holder->table != overlay->ctables[s - 1]))
        _ZrFree(overlay->ctables[s - 1]);
    overlay->ctables[s - 1] = copy;
}

/* ---- Runtime tables ------------------------------------------------------------ */

void _ZrAllocVRend(ZrOverlayRecord *overlay, uint32_t identifier) {
    // Adds the identifier to its system's runtime table with rendition 0, unless it is there
    // already. System 0 is skipped because lookups for it use no table.
    const int32_t s = ZrClassSystem(identifier);
    if (!overlay || s == 0) return;
    if (s > ZR_MAX_SYSTEMS) {
        _ZrDebugf("*_ZrAllocVRend: no system %d", s);
        return;
    }
    ZrVRTable *holder = overlay->vrtables[s - 1];
    if (!holder) {
        holder = static_cast<ZrVRTable *>(_ZrAllocate(sizeof(ZrVRTable)));
        if (!holder) {
            ZrDebug("*_ZrAllocVRend: Cannot alloc VRTable");
            return;
        }
        overlay->vrtables[s - 1] = holder;
        /* Asks the structure writer for the table's entry in the root structure. */
        int16_t request[2] = {2, static_cast<int16_t>(s)};
        uint32_t data;
        std::memcpy(&data, request, sizeof data);
        if (overlay->rootEdit) dl_add_request(overlay->rootEdit, 1, &data);
    }
    if (_ZrCTableFind(holder->table, static_cast<int32_t>(identifier))) return;
    const int32_t count = holder->table ? holder->table->count : 0;
    if (!holder->table || count >= holder->capacity) {
        const int32_t step = holder->capacity < VR_STEP_LIMIT ? VR_SMALL_STEP : VR_LARGE_STEP;
        // The extra room is counted from the entries in use: with capacity and count both 16, a
        // step of 16 asks for 16 more and makes room for 32.
        ZrCTable *grown = holder->capacity + step <= VR_MAX_ENTRIES
                              ? _ZrCTableCopy(holder->table, holder->capacity + step - count)
                              : nullptr;
        if (!grown) {
            ZrDebug("*_ZrAllocVRend: Cannot extend CTable");
            return;
        }
        grown->system = static_cast<uint8_t>(s);
        /* An active table that is this holder's table moves with it. */
        if (overlay->ctables[s - 1] == holder->table && holder->table) overlay->ctables[s - 1] = grown;
        // Freed only after the copy is made and the active pointer moved, or ctables would be left
        // pointing at released memory.
        _ZrFree(holder->table);
        holder->table = grown;
        holder->capacity = static_cast<uint16_t>(holder->capacity + step);
    }
    ZrCTable *t = holder->table;
    t->entries()[t->count].identifier = static_cast<int32_t>(identifier);
    t->entries()[t->count].rendition = 0;
    ++t->count;
    // An append can break the order, and the halving search would then miss entries.
    t->format = ZR_CTF_UNSORTED;
}
