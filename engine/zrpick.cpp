/* Picking: runs a map's display lists in hit-testing mode through a small square
 * around a point (or the whole window) and reports the features met one by one,
 * with their names, keys, classes and overlays. */
#include "engine/zrhooks.h"
#include "engine/zrovlmap.h"

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"
#include "engine/zrint.h"

#include <cstdio>
#include <cstring>

namespace {

/* What a pick in progress keeps besides the map's own state: the hits, the data
 * base of the last one returned and where the walk over the bindings stands. */
struct PickProgress {
    ZrMapRecord *map;
    int32_t current, last; /* (structure << 20) | offset, -1 for none; structures from
                            * 2048 on make it negative */
    DldbRecord *lastDb;
    ZrOverlayRecord *lastOverlay;
    bool started; /* the binding being picked has been entered */
    int pass;     /* Mercator pass of that binding: 0 at the focus, 1 left, 2 right */
    DlCallback callback;
};

enum { kMaxPicks = 16 };
PickProgress g_picks[kMaxPicks];

PickProgress *Progress(ZrMapRecord *map, bool create) {
    PickProgress *free = nullptr;
    for (PickProgress &p : g_picks) {
        if (p.map == map) return &p;
        if (!p.map && !free) free = &p;
    }
    if (!create) return nullptr;
    if (!free) free = &g_picks[0]; /* the oldest maps' picks are long over */
    *free = PickProgress{};
    free->map = map;
    return free;
}

void EndPick(ZrMapRecord *map) {
    map->picking = nullptr;
    if (PickProgress *p = Progress(map, false)) p->map = nullptr;
}

void BeginPick(ZrMapRecord *map, PickProgress *p) {
    p->current = p->last = -1;
    p->lastDb = nullptr;
    p->lastOverlay = nullptr;
    p->started = false;
    p->pass = 0;
    _ZrFillCallback(&p->callback, map);
    map->picking = map->overlays;
    map->pickFocusX = map->focusX;
}

/* The data of the instruction a hit reference names, copied out; null when it
 * cannot be read. *longs gets the data length. */
uint32_t *HitInstruction(DldbRecord *db, int32_t hit, int32_t *count) {
    if (!db || hit == -1) return nullptr;
    const int32_t slot = static_cast<int32_t>(static_cast<uint32_t>(hit) >> 20);
    const uint32_t offset = static_cast<uint32_t>(hit) & 0xFFFFFu;
    const uint8_t *p = dldb_load_structure(db, slot, offset);
    if (!p) return nullptr;
    uint32_t header;
    std::memcpy(&header, p, 4);
    const int32_t n = dl_count_of(&header);
    auto *copy = static_cast<uint32_t *>(_ZrAllocate(4u * (n + 1)));
    if (copy) std::memcpy(copy, p, 4u * (n + 1));
    dldb_release_structure(db, slot);
    if (count) *count = n;
    return copy;
}

/* Walks the instructions after a hit up to the end of the feature's group (a RET),
 * calling visit for each until it answers true; false when none did. */
template <typename Visit>
bool WalkFeature(DldbRecord *db, int32_t hit, Visit visit) {
    if (!db || hit == -1) return false;
    const int32_t slot = static_cast<int32_t>(static_cast<uint32_t>(hit) >> 20);
    const uint32_t offset = static_cast<uint32_t>(hit) & 0xFFFFFu;
    const uint8_t *start = dldb_load_structure(db, slot, offset);
    if (!start) return false;
    /* The loaded structure ends with a guard RET, so the walk cannot leave it;
     * a bound on the steps keeps damaged counts from going on for long. */
    const uint32_t *ip = reinterpret_cast<const uint32_t *>(start);
    bool found = false;
    for (int steps = 0; steps < 65536; ++steps) {
        ip += dl_count_of(ip) + 1;
        if (dl_class_of(ip) == DL_CONTROL && dl_code_of(ip) == DL_RET) break;
        if (visit(ip)) {
            found = true;
            break;
        }
    }
    dldb_release_structure(db, slot);
    return found;
}

/* A runtime feature whose label is switched off is not reported. */
bool HiddenMobile(const ZrOverlayRecord *o, DldbRecord *db, int32_t hit) {
    if (!o || o->kind != ZR_OVL_RUNTIME || !o->ownedBlocks) return false;
    return WalkFeature(db, hit, [](const uint32_t *ip) {
        if (dl_class_of(ip) != DL_UDA || dl_code_of(ip) != DL_UDA_MOBILE || dl_count_of(ip) < 1) return false;
        uint32_t first;
        std::memcpy(&first, ip + 1, 4);
        return first == 0;
    });
}

/* Unwinds the state and sets it up again for hit testing in the same square with
 * the same name sets. */
void ResetKeepingWindow(DlState *s) {
    const int16_t w[4] = {s->winXMin, s->winXMax, s->winYMin, s->winYMax};
    const int32_t window = s->window;
    const uint32_t shown = s->nameShown, hidden = s->nameHidden;
    dl_reset_state(s, 0);
    s->winXMin = w[0], s->winXMax = w[1], s->winYMin = w[2], s->winYMax = w[3];
    s->window = window;
    s->nameShown = shown;
    s->nameHidden = hidden;
    s->glyphOffsetX = -0.5;
    s->glyphOffsetY = 0.25;
    s->mode = DL_MODE_HIT;
}

/* Enters the binding being picked: false when it has nothing to pick. */
bool EnterBinding(ZrMapRecord *map, PickProgress *p, ZrMapOverlay *b) {
    DlState *s = map->refresh;
    ZrOverlayRecord *o = b->overlay;
    if (!o) return false;
    ResetKeepingWindow(s);
    _ZrStoreViewParams(b);
    switch (o->kind) {
        case ZR_OVL_RUNTIME:
            _ZrOverlayMatrix(s, b);
            _ZrPrepareBindingState(s, b);
            _ZrEnterRuntime(s, b);
            break;
        case ZR_OVL_FILE:
            _ZrOverlayMatrix(s, b);
            _ZrPrepareBindingState(s, b);
            break;
        case ZR_OVL_LIBRARY: {
            ZrOverlayRecord *member = _ZrMapLibraryMembers(b, 1);
            if (!member) return false;
            b->db = member->db;
            _ZrOverlayMatrix(s, b);
            _ZrPrepareBindingState(s, b);
            break;
        }
        default:
            return false;
    }
    p->started = true;
    p->pass = 0;
    zr_current_feature = -1;
    zr_current_feature_db = nullptr;
    return true;
}

/* Restarts the state at the top of the binding's present overlay. */
void RestartBinding(ZrMapRecord *map, ZrMapOverlay *b) {
    DlState *s = map->refresh;
    ResetKeepingWindow(s);
    _ZrOverlayMatrix(s, b);
    _ZrPrepareBindingState(s, b);
    if (b->overlay->kind == ZR_OVL_RUNTIME) _ZrEnterRuntime(s, b);
    zr_current_feature = -1;
    zr_current_feature_db = nullptr;
}

}  // namespace

/* ---- Starting ----------------------------------------------------------------------- */

static void PickState(ZrMapRecord *map, const int16_t rect[4]) {
    DlState *s = map->refresh;
    /* Unwinding keeps nothing of an earlier pick but the window and text placement;
     * the name sets are the client's, as in drawing. */
    const DlState *client = map->client->state;
    dl_reset_state(s, 0);
    s->window = client->window;
    s->nameShown = client->nameShown;
    s->nameHidden = client->nameHidden;
    s->glyphOffsetX = -0.5;
    s->glyphOffsetY = 0.25;
    s->mode = DL_MODE_HIT;
    s->hit = 0;
    dl_set_window(s, rect);
}

int ZrPickStart(ZrMapRecord *map, int32_t system, double x, double y) {
    if (!map || !map->client || !map->client->state) return 0;
    EndPick(map);
    /* The conversion goes through the map's matrix: make it that of the present
     * focus and scale, not of the last drawing. */
    if (map->overlays) _ZrOverlayMatrix(nullptr, map->overlays);
    double wx, wy;
    if (!ZrConvertCoords(map, system, x, y, ZR_SYS_WINDOW, &wx, &wy)) return 0;
    const double t = map->pickTolerance;
    int16_t x0, y0, x1, y1;
    ZrMapToDevice(map->client->instance, wx - t, wy - t, &x0, &y0);
    ZrMapToDevice(map->client->instance, wx + t, wy + t, &x1, &y1);
    int16_t square[4] = {x0 < x1 ? x0 : x1, x0 < x1 ? x1 : x0, y0 < y1 ? y0 : y1, y0 < y1 ? y1 : y0};

    const DlState *c = map->client->state;
    const int16_t win[4] = {static_cast<int16_t>(c->winXMin / 2), static_cast<int16_t>(c->winXMax / 2),
                            static_cast<int16_t>(c->winYMin / 2), static_cast<int16_t>(c->winYMax / 2)};
    PickProgress *p = Progress(map, true);
    BeginPick(map, p);
    PickState(map, square);
    if (square[1] < win[0] || square[0] > win[1] || square[3] < win[2] || square[2] > win[3]) {
        EndPick(map);
        return 0;
    }
    if (square[0] < win[0]) square[0] = win[0];
    if (square[1] > win[1]) square[1] = win[1];
    if (square[2] < win[2]) square[2] = win[2];
    if (square[3] > win[3]) square[3] = win[3];
    dl_set_window(map->refresh, square);
    _ZrSelectView(map, nullptr, map->refresh, ZR_SELECT_PICK);
    map->pickFocusX = map->focusX;
    return 1;
}

int ZrPickDisplayed(ZrMapRecord *map) {
    if (!map || !map->client || !map->client->state) return 0;
    _ZrDebugf("ZrPickDisplayed: map focus_x = %lf focus_y = %lf scale = %lf", map->focusX, map->focusY,
              map->scale);
    _ZrRestoreLibraryBindings(map);
    PickProgress *p = Progress(map, true);
    BeginPick(map, p);
    const DlState *c = map->client->state;
    const int16_t win[4] = {static_cast<int16_t>(c->winXMin / 2), static_cast<int16_t>(c->winXMax / 2),
                            static_cast<int16_t>(c->winYMin / 2), static_cast<int16_t>(c->winYMax / 2)};
    PickState(map, win);
    _ZrSelectView(map, nullptr, map->refresh, ZR_SELECT_PICK);
    map->pickFocusX = map->focusX;
    return 1;
}

/* ---- Stepping ----------------------------------------------------------------------- */

int ZrPickNext(ZrMapRecord *map) {
    if (!map || !map->picking) return 0;
    PickProgress *p = Progress(map, false);
    if (!p) {
        map->picking = nullptr;
        return 0;
    }
    DlState *s = map->refresh;
    const double focus = map->focusX;
    map->focusX = map->pickFocusX;

    for (ZrMapOverlay *b = map->picking; b; b = b->next) {
        map->picking = b;
        if (!(b->drawFlags & ZR_BIND_DRAW)) continue;
        if (!p->started) {
            if (!EnterBinding(map, p, b)) {
                _ZrRestoreLibraryBindings(map);
                continue;
            }
        }
        for (;;) {
            /* Hit loop over the binding's present overlay at the present pass. */
            for (;;) {
                s->mode = DL_MODE_HIT;
                s->attributes = b->classWords;
                s->attributeCount = b->classWordCount;
                zr_current_feature = p->current;
                if (!dl_pick_run(s, &p->callback)) break;
                const int32_t hit = zr_current_feature;
                p->current = hit;
                /* Only a repeat of the same feature of the same data base is the
                 * same hit; equal numbers in another overlay are other features. */
                if (hit == -1 || (hit == p->last && zr_current_feature_db == p->lastDb)) continue;
                if (HiddenMobile(b->overlay, zr_current_feature_db, hit)) continue;
                p->last = hit;
                p->lastDb = zr_current_feature_db;
                p->lastOverlay = b->overlay;
                map->pickFocusX = map->focusX;
                map->focusX = focus;
                return 1;
            }
            /* This pass is exhausted: the Mercator copies, then the next member. */
            double next = map->focusX;
            const double f = focus;
            int pass = _ZrNextWrapPass(map, b->overlay, p->pass, f, &next);
            if (pass > 0) {
                p->pass = pass;
                map->focusX = next;
                RestartBinding(map, b);
                continue;
            }
            map->focusX = f;
            _ZrOverlayMatrix(s, b);
            if (b->members) {
                ZrOverlayRecord *member = _ZrMapLibraryMembers(b, 0);
                if (member) {
                    b->db = member->db;
                    p->pass = 0;
                    RestartBinding(map, b);
                    continue;
                }
            }
            break;
        }
        p->started = false;
        p->pass = 0;
        p->current = -1;
        ResetKeepingWindow(s);
    }
    map->focusX = focus;
    EndPick(map);
    return 0;
}

/* ---- Reading the hit ------------------------------------------------------------------ */

ZrOverlayRecord *ZrPickOverlay(ZrMapRecord *map) {
    if (!map || !map->picking) return nullptr;
    PickProgress *p = Progress(map, false);
    return p && p->lastOverlay ? p->lastOverlay : map->picking->overlay;
}

static void CopyBounded(char *out, int32_t size, const char *text, int32_t length) {
    if (!out || size <= 0) return;
    const int32_t n = length < size - 1 ? length : size - 1;
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
}

/* The caller's buffers take at most size bytes each, NUL included: names and keys
 * come from the file and may be of any length. */
int ZrPickName(ZrMapRecord *map, int32_t, char *name, int32_t nameSize, char *key, int32_t keySize) {
    if (name && nameSize > 0) name[0] = '\0';
    if (key && keySize > 0) key[0] = '\0';
    if (!map) return 0;
    PickProgress *p = Progress(map, false);
    if (!p || p->last == -1) return 1;
    int32_t count = 0;
    uint32_t *ins = HitInstruction(p->lastDb, p->last, &count);
    if (!ins) return 0;
    const char *data = reinterpret_cast<const char *>(ins + 1);
    const int32_t bytes = 4 * count;
    int32_t n1 = 0;
    while (n1 < bytes && data[n1]) ++n1;
    const char *k = n1 < bytes ? data + n1 + 1 : data + bytes;
    const int32_t rest = n1 < bytes ? bytes - n1 - 1 : 0;
    int32_t n2 = 0;
    while (n2 < rest && k[n2]) ++n2;
    CopyBounded(name, nameSize, data, n1);
    if (key && keySize > 0) {
        const ZrOverlayRecord *o = p->lastOverlay;
        char prefix[16] = "";
        if (o && o->header.keyScope != 0)
            std::snprintf(prefix, sizeof prefix,
                          "Zr%08lx:", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o)));
        const int32_t pl = static_cast<int32_t>(std::strlen(prefix));
        CopyBounded(key, keySize, prefix, pl);
        const int32_t used = pl < keySize - 1 ? pl : keySize - 1;
        CopyBounded(key + used, keySize - used, k, n2);
    }
    _ZrFree(ins);
    return 1;
}

int ZrPickClass(ZrMapRecord *map, int32_t, char *systemName, int32_t *classNumber) {
    if (systemName) systemName[0] = '\0';
    if (!map) return 0;
    PickProgress *p = Progress(map, false);
    if (!p || p->last == -1 || !p->lastOverlay) return 0;
    const ZrOverlayHeader &h = p->lastOverlay->header;
    const int32_t systems =
        h.systemCount < 0 ? 0 : (h.systemCount > ZR_MAX_SYSTEMS ? ZR_MAX_SYSTEMS : h.systemCount);
    int32_t result = 0;
    WalkFeature(p->lastDb, p->last, [&](const uint32_t *ip) {
        if (dl_class_of(ip) != DL_COMPARE || dl_code_of(ip) != DL_B16_TABLE || dl_count_of(ip) < 1)
            return false;
        uint16_t halves[2];
        std::memcpy(halves, ip + 1, 4);
        const uint16_t mask = halves[0], index = halves[1];
        if (mask == 0 && index == 0) return true;
        for (int32_t i = 0; i < systems; ++i) {
            const int32_t off = h.systemOffsets[i], len = h.systemLengths[i];
            if (!(off <= index && index < off + len)) continue;
            if (systemName) {
                char text[ZR_SYSTEM_NAME_SIZE + 1];
                std::memcpy(text, h.systemNames[i], ZR_SYSTEM_NAME_SIZE);
                text[ZR_SYSTEM_NAME_SIZE] = '\0';
                size_t n = std::strlen(text);
                while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = '\0';
                std::memcpy(systemName, text, n + 1);
            }
            if (classNumber) {
                int b = 0;
                while (b < 15 && !(mask & (1u << b))) ++b;
                *classNumber = (index - off) * 16 + b;
            }
            result = i + 1;
            return true;
        }
        return false;
    });
    return result;
}
