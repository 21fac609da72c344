/* Overlays on a map: the binding of an overlay to a map with its class words and
 * colour map, series chains, the map's extents, and the members of a library that
 * the current view needs, opened on demand and kept open up to a limit. */
#include "engine/zrovlmap.h"

#include "engine/dlist/dldb.h"
#include "engine/zrint.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

/* Bounds a walk along a series chain: a chain damaged into a loop must not hang. */
const int32_t kChainGuard = 100000;

// Null counts as not a data overlay, so callers can pass a binding's overlay unchecked. Foreign
// overlays fail the test too: they carry no header, so they have no projection to compare and no
// extents to add.
bool DataOverlay(const ZrOverlayRecord *o) {
    return o && (o->kind == ZR_OVL_RUNTIME || o->kind == ZR_OVL_FILE || o->kind == ZR_OVL_LIBRARY);
}

// For file and library overlays the count is the furthest end of any system's range, not the sum
// of the lengths, so gaps between ranges are covered. Systems at offsets 0 and 40 with lengths 40
// and 60 give ends of 40 and 100, hence 100 words, unless ZR_MIN_CLASS_WORDS is larger.
int32_t ClassWordCount(const ZrOverlayRecord *o) {
    if (o->kind == ZR_OVL_RUNTIME) return ZR_RUNTIME_CLASS_WORDS;
    if (o->kind != ZR_OVL_FILE && o->kind != ZR_OVL_LIBRARY) return ZR_MIN_CLASS_WORDS;
    int32_t words = ZR_MIN_CLASS_WORDS;
    const ZrOverlayHeader &h = o->header;
    const int32_t systems =
        h.systemCount < 0 ? 0 : (h.systemCount > ZR_MAX_SYSTEMS ? ZR_MAX_SYSTEMS : h.systemCount);
    for (int32_t i = 0; i < systems; ++i) {
        const int32_t end = h.systemOffsets[i] + h.systemLengths[i];
        if (end > words) words = end;
    }
    return words;
}

/* Every system's range starts with all classes shown. */
void ShowAllClasses(ZrMapOverlay *b) {
    const ZrOverlayHeader &h = b->overlay->header;
    const int32_t systems = b->overlay->kind == ZR_OVL_FOREIGN ? 0 : h.systemCount;
    // A word of -1 has all 16 bits set, one per class. The range check on each word matters
    // because a runtime overlay gets a fixed number of words that does not follow from its
    // header's ranges.
    for (int32_t i = 0; i < systems && i < ZR_MAX_SYSTEMS; ++i)
        for (int32_t w = h.systemOffsets[i]; w < h.systemOffsets[i] + h.systemLengths[i]; ++w)
            if (w >= 0 && w < b->classWordCount) b->classWords[w] = -1;
}

// Both arrays are ordered x min, x max, y min, y max, so even positions can only shrink and odd
// ones only grow.
void WidenExtents(double e[4], const double *by) {
    if (by[0] < e[0]) e[0] = by[0];
    if (by[1] > e[1]) e[1] = by[1];
    if (by[2] < e[2]) e[2] = by[2];
    if (by[3] > e[3]) e[3] = by[3];
}

// A removed overlay cannot be subtracted from a bounding box, so the box is emptied and built
// again from the overlays that remain. With no data overlay left, the empty-extent values stay in
// place.
void RecomputeExtents(ZrMapRecord *map) {
    double *e = map->extents;
    e[0] = e[2] = ZR_EMPTY_EXTENT_MIN;
    e[1] = e[3] = ZR_EMPTY_EXTENT_MAX;
    for (ZrMapOverlay *r = map->overlays; r; r = r->next)
        if (DataOverlay(r->overlay)) WidenExtents(e, r->overlay->extents);
}

// Must run before b is appended to the map's list: the search would otherwise be able to find b
// itself and link it to itself. Series and producer both have to match, and without a match b
// stays unchained.
void LinkSeries(ZrMapRecord *map, ZrMapOverlay *b) {
    const ZrOverlayHeader &h = b->overlay->header;
    ZrMapOverlay *first = nullptr;
    for (ZrMapOverlay *r = map->overlays; r && !first; r = r->next)
        if (r->overlay && r->overlay->kind == ZR_OVL_FILE &&
            std::strcmp(r->overlay->header.series, h.series) == 0 &&
            std::strcmp(r->overlay->header.producer, h.producer) == 0)
            first = r;
    if (!first) return;
    ZrMapOverlay *last = first;
    // The overlay found is just the first match in map order and may sit anywhere in the chain, so
    // the walk goes on to the tail before b is appended.
    for (int32_t guard = 0; last->seriesNext && guard < kChainGuard; ++guard) last = last->seriesNext;
    last->seriesNext = b;
    b->seriesPrev = last;
    b->seriesNext = nullptr;
    /* Keep the chain ordered by increasing unit scale. */
    for (int32_t guard = 0; b->seriesPrev && guard < kChainGuard; ++guard) {
        ZrMapOverlay *p = b->seriesPrev;
        // The strict comparison leaves equal scales in the order they were added. Adding 3 to a
        // chain of 1, 5 gives 1, 5, 3 first; 5 > 3 swaps them to 1, 3, 5, and 1 > 3 fails, which
        // ends the loop.
        if (!(p->overlay->header.unitScale > h.unitScale)) break;
        ZrMapOverlay *before = p->seriesPrev;
        if (before) before->seriesNext = b;
        b->seriesPrev = before;
        // Swaps the neighbours p and b, turning before-p-b-after into before-b-p-after. The old
        // b->seriesNext has to be handed to p before b->seriesNext is overwritten with p.
        p->seriesNext = b->seriesNext;
        if (b->seriesNext) b->seriesNext->seriesPrev = p;
        b->seriesNext = p;
        p->seriesPrev = b;
    }
}

void UnlinkSeries(ZrMapOverlay *b) {
    if (b->seriesPrev) b->seriesPrev->seriesNext = b->seriesNext;
    if (b->seriesNext) b->seriesNext->seriesPrev = b->seriesPrev;
    b->seriesPrev = b->seriesNext = nullptr;
}

// Gives each binding of this overlay on the map a 256-byte table from the overlay's colour indexes
// to those the client allocated. Without a colour list or a client instance the table is freed and
// left null.
void BuildColorMaps(ZrMapRecord *map, ZrOverlayRecord *overlay) {
    ZrClientRecord *client = map->client;
    for (ZrMapOverlay *b = map->overlays; b; b = b->next) {
        if (b->overlay != overlay) continue;
        if (!overlay->colorList || !client || client->instance == 0) {
            _ZrFree(b->colorMap);
            b->colorMap = nullptr;
            continue;
        }
        if (!b->colorMap) {
            b->colorMap = static_cast<uint8_t *>(_ZrAllocate(256));
            if (!b->colorMap) continue;
            // Starting from identity lets indexes missing from the colour list pass through
            // unchanged.
            for (int i = 0; i < 256; ++i) b->colorMap[i] = static_cast<uint8_t>(i);
        }
        const ZrColorList *list = overlay->colorList;
        for (int32_t i = 0; i < list->count; ++i) {
            const uint8_t *e = list->entries[i];
            // An entry is index, red, green, blue. When an index is listed twice, the later entry
            // wins.
            b->colorMap[e[0]] = static_cast<uint8_t>(ZrAllocColor(client->instance, e[1], e[2], e[3], 0));
        }
    }
}

/* ---- Library members ------------------------------------------------------------- */

long g_cacheLimit = 0;     /* 0 until the switch was read */
int32_t g_evictCursor = 0; /* process-wide; its first use is entry 1 */

long CacheLimit() {
    // The switch is read once per process, so later changes to it have no effect. Text that is not
    // a number, zero and negative values all leave the default standing.
    if (!g_cacheLimit) {
        g_cacheLimit = ZR_LIB_CACHE_DEFAULT;
        const char *value = _ZrGetSwitch("ZrLibOvlCache");
        long limit = 0;
        if (value && std::sscanf(value, "%ld", &limit) == 1 && limit > 0) g_cacheLimit = limit;
    }
    return g_cacheLimit;
}

/* A member name of up to 32 characters as a C string. */
void MemberName(const char *stored, char out[ZR_LIB_MEMBER_NAME + 1]) {
    std::memcpy(out, stored, ZR_LIB_MEMBER_NAME);
    out[ZR_LIB_MEMBER_NAME] = '\0';
}

// ZrCloseOverlay refuses a record whose reference count is not 0. Opening a member for a view does
// not raise its count, so the close can go through. An empty entry is skipped, which lets callers
// sweep the whole table.
void CloseMember(ZrLibraryMembers *t, int32_t i) {
    ZrOverlayRecord *m = t->members[i];
    if (!m) return;
    char name[ZR_LIB_MEMBER_NAME + 1];
    MemberName(t->names[i], name);
    _ZrDebugf("_ZrMapNewLibOvl: closing member %s", name);
    if (t->current == m) t->current = nullptr;
    ZrCloseOverlay(m);
    t->members[i] = nullptr;
    if (t->open > 0) --t->open;
}

// Closes the members the table still holds and then the table itself; the index overlay belongs to
// the caller and stays open.
void FreeMemberTable(ZrLibraryMembers *t) {
    if (!t) return;
    for (int32_t i = 0; i < ZR_LIB_MEMBERS; ++i) CloseMember(t, i);
    _ZrFree(t);
}

int16_t CountOpen(const ZrLibraryMembers *t) {
    int16_t n = 0;
    for (int32_t i = 0; i < ZR_LIB_MEMBERS; ++i)
        if (t->members[i]) ++n;
    return n;
}

}  // namespace

/* ---- Adding and removing --------------------------------------------------------- */

int ZrAddOverlay(ZrMapRecord *map, ZrOverlayRecord *overlay) {
    if (!map || !overlay) return 0;
    const bool data = DataOverlay(overlay);
    if (data) {
        // Only the projection type is compared, not its parameters. The first overlay on a map
        // skips the test because it is the one that sets the map's projection.
        if (map->overlays && map->projection && map->projection->projection != overlay->header.projection) {
            _ZrDebugf("*ZrAddOverlay: projection %ld differs from the map's %ld",
                      static_cast<long>(overlay->header.projection),
                      static_cast<long>(map->projection->projection));
            return 0;
        }
    } else if (overlay->kind != ZR_OVL_FOREIGN || !map->overlays) {
        return 0;
    }
    // Adding an overlay that is already bound succeeds without a second binding or another
    // reference, so one removal is enough to undo it.
    for (ZrMapOverlay *r = map->overlays; r; r = r->next)
        if (r->overlay == overlay) return 1;

    const int32_t words = ClassWordCount(overlay);
    // The class words lie directly behind the binding in one block, so a single _ZrFree releases
    // both. The list link, colour map, member table and series links are not set below: the code
    // relies on the block arriving zero-filled.
    auto *b = static_cast<ZrMapOverlay *>(_ZrAllocate(sizeof(ZrMapOverlay) + sizeof(int16_t) * words));
    if (!b) return 0;
    // Counted only once the allocation has succeeded. From here until ZrRemoveOverlay the count
    // keeps ZrCloseOverlay from closing the record.
    ++overlay->refCount;
    b->overlay = overlay;
    b->map = map;
    b->db = overlay->db;
    b->pickFields[0] = -1;
    b->pickFields[1] = 0;
    b->classWords = reinterpret_cast<int16_t *>(b + 1);
    b->classWordCount = words;
    b->displayFactor = 1.0;
    ShowAllClasses(b);
    b->drawFlags = overlay->kind == ZR_OVL_RUNTIME ? 3u : (data ? 11u : 0u);

    if (data) {
        // Has to be noted before the append below makes the list non-empty.
        const bool first = !map->overlays;
        if (overlay->kind == ZR_OVL_FILE && overlay->header.series[0]) LinkSeries(map, b);
        ZrMapOverlay **link = &map->overlays;
        while (*link) link = &(*link)->next;
        *link = b;
        if (first) {
            // The map keeps its own copy of the header and points its projection at that copy, so
            // both outlive the removal of this overlay.
            map->header = overlay->header;
            map->projection = &map->header;
            map->headerBinding = b;
            ZrInitMapScale(b);
            // Home is taken after ZrInitMapScale, so it records the focus the map has once its
            // scale is set up.
            map->homeX = map->focusX;
            map->homeY = map->focusY;
        }
        WidenExtents(map->extents, overlay->extents);
    } else {
        ZrMapOverlay **link = &map->overlays;
        while (*link) link = &(*link)->next;
        *link = b;
    }
    BuildColorMaps(map, overlay);
    return 1;
}

int ZrRemoveOverlay(ZrMapRecord *map, ZrOverlayRecord *overlay) {
    if (!map || !overlay) return 0;
    // While a library member is shown, its binding points at the member, and a search for the
    // index overlay would miss it. Putting the index back first also makes the extents computed at
    // the end use the whole library.
    _ZrRestoreLibraryBindings(map);
    ZrMapOverlay **link = &map->overlays;
    while (*link && (*link)->overlay != overlay) link = &(*link)->next;
    ZrMapOverlay *b = *link;
    if (!b) return 0;

    // The members have to be closed while the binding still holds their table; freeing the binding
    // first would lose them.
    FreeMemberTable(b->members);
    b->members = nullptr;
    if (overlay->refCount > 0) --overlay->refCount;
    _ZrFree(b->colorMap);
    *link = b->next;
    UnlinkSeries(b);
    // Runs after the binding has left the list, so the list head is the next candidate, or null
    // when the map is now empty.
    if (map->headerBinding == b) map->headerBinding = map->overlays;
    if (map->picking == b) map->picking = nullptr;
    _ZrFree(b);
    RecomputeExtents(map);
    return 1;
}

// For a library binding this is the member opened last, until _ZrRestoreLibraryBindings puts the
// index back.
ZrOverlayRecord *_ZrBindingOverlay(const ZrMapOverlay *binding) {
    return binding ? binding->overlay : nullptr;
}

int32_t _ZrBindingHighlight(const ZrMapOverlay *binding) {
    const ZrMapRecord *map = binding ? binding->map : nullptr;
    return map && map->client ? map->client->highlight : 1;
}

/* ---- Library members ------------------------------------------------------------- */

void _ZrRestoreLibraryBindings(ZrMapRecord *map) {
    if (!map) return;
    // Overlay and db are switched as a pair so that they describe the same record. The members
    // stay open for later use.
    for (ZrMapOverlay *b = map->overlays; b; b = b->next)
        if (b->members && b->members->index) {
            b->overlay = b->members->index;
            b->db = b->overlay->db;
        }
}

// Makes the binding show one listed member. An open member is reused at once; otherwise room is
// made, the member is read, and the binding is switched only if the read succeeds.
ZrOverlayRecord *_ZrMapNewLibOvl(ZrMapOverlay *binding, int32_t index) {
    ZrLibraryMembers *t = binding ? binding->members : nullptr;
    if (!t || index < 0 || index >= ZR_LIB_MEMBERS || index >= t->count) return nullptr;
    const long limit = CacheLimit();
    ZrOverlayRecord *member = t->members[index];
    if (!member) {
        /* A count that disagrees with the table would otherwise evict for ever. */
        for (int32_t turns = 0; t->open >= limit; ++turns) {
            // A full round has visited every entry, so the stored count must be wrong if it still
            // reaches the limit. It is replaced by a real count before deciding whether to go on.
            if (turns >= ZR_LIB_MEMBERS) {
                t->open = CountOpen(t);
                if (t->open >= limit && t->open > 0)
                    turns = 0;
                else
                    break;
            }
            // Entries are closed in rotation, not by last use, and empty ones just use up a turn.
            // With a limit of 3 and 3 open, closing one is enough, and the new member brings the
            // count back to 3.
            g_evictCursor = g_evictCursor >= ZR_LIB_MEMBERS - 1 ? 0 : g_evictCursor + 1;
            CloseMember(t, g_evictCursor);
        }
        const char *library = t->index ? _ZrLibraryName(t->index->db) : nullptr;
        if (!library) {
            ZrDebug("*_ZrMapNewLibOvl: libname error!");
            return nullptr;
        }
        char memberName[ZR_LIB_MEMBER_NAME + 1];
        MemberName(t->names[index], memberName);
        const size_t length = std::strlen(library);
        // Room for the library name, the caret, the longest member name and the terminator.
        // ZrReadOverlay splits the text at the caret and finds the already open library by its
        // exact name.
        char *full = static_cast<char *>(_ZrAllocate(length + 1 + ZR_LIB_MEMBER_NAME + 1));
        if (!full) return nullptr;
        std::memcpy(full, library, length);
        full[length] = '^';
        std::strcpy(full + length + 1, memberName);
        _ZrDebugf("_ZrMapNewLibOvl: opening member %s", memberName);
        member = ZrReadOverlay(full);
        _ZrFree(full);
        if (!member) return nullptr;
        t->members[index] = member;
        ++t->open;
    }
    t->current = member;
    binding->overlay = member;
    binding->db = member->db;
    return member;
}

// Steps through the members the current view needs. Mode 1 lists them afresh and returns the
// first; another mode returns the next. Null marks the end, but also a member that failed to open;
// the cursor has moved past that one, so a further call tries the next.
ZrOverlayRecord *_ZrMapLibraryMembers(ZrMapOverlay *binding, int32_t mode) {
    if (!binding || !binding->map) return nullptr;
    ZrMapRecord *map = binding->map;
    if (mode == 1) {
        _ZrRestoreLibraryBindings(map);
        ZrOverlayRecord *index = binding->members ? binding->members->index : binding->overlay;
        if (!index || index->kind != ZR_OVL_LIBRARY) return nullptr;
        auto *t = static_cast<ZrLibraryMembers *>(_ZrAllocate(sizeof(ZrLibraryMembers)));
        if (!t) return nullptr;
        t->index = index;
        double scale = 0.0, latitude = 0.0, longitude = 0.0;
        ZrGetMapScale(map, ZR_SCALE_MILES_SIDE, &scale);
        ZrGetMapFocus(map, ZR_SYS_GEO, &latitude, &longitude);
        const int32_t listed = _ZrListLibraryMembers(index, latitude, longitude, binding->displayFactor,
                                                     ZR_SCALE_MILES_SIDE, scale, t->names, ZR_LIB_MEMBERS);
        // The binding still has its old table here, so a refused listing leaves the open members
        // as they were.
        if (listed > ZR_LIB_MEMBERS || listed < 0) {
            _ZrDebugf("*_ZrMapLibraryMembers: %ld members listed, at most %d are kept",
                      static_cast<long>(listed), ZR_LIB_MEMBERS);
            _ZrFree(t);
            return nullptr;
        }
        t->count = static_cast<int16_t>(listed);
        if (ZrLibraryMembers *old = binding->members) {
            for (int32_t i = 0; i < ZR_LIB_MEMBERS; ++i) {
                if (!old->members[i]) continue;
                for (int32_t j = 0; j < t->count; ++j)
                    if (!t->members[j] && std::strncmp(old->names[i], t->names[j], ZR_LIB_MEMBER_NAME) == 0) {
                        // Members needed by both views change tables instead of being reopened.
                        // Clearing the old entry passes on ownership, so FreeMemberTable closes
                        // only the rest. With A and B open and B, C listed, B moves to entry 0, A
                        // is closed and C is opened at its turn.
                        t->members[j] = old->members[i];
                        old->members[i] = nullptr;
                        break;
                    }
            }
            old->current = nullptr;
            FreeMemberTable(old);
        }
        t->open = CountOpen(t);
        // The increment below turns this into entry 0.
        t->cursor = -1;
        binding->members = t;
    }
    ZrLibraryMembers *t = binding->members;
    if (!t) return nullptr;
    ++t->cursor;
    if (t->cursor >= t->count) {
        // Holds the cursor at the end, so repeated calls keep returning null without it growing.
        t->cursor = t->count;
        _ZrRestoreLibraryBindings(map);
        return nullptr;
    }
    return _ZrMapNewLibOvl(binding, t->cursor);
}
