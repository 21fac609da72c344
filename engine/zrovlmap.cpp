/* The engine's own overlays: the system overlays that hold fonts, symbols and
 * buttons, read once per run; runtime overlays built in memory; and the
 * preparation that makes a runtime overlay drawable for a map. */
#include "engine/zrovlmap.h"

#include "engine/dlist/dldb.h"
#include "engine/zrint.h"

#include <cmath>
#include <cstring>
#include <ctime>

DldbRecord *ZrSystemOverlays[ZR_SYSTEM_OVERLAYS] = {};
const char zr_engine_version[] = "Zentrova Engine 6.00";

namespace {

const char *const kSystemSwitches[5] = {"ZrFont", "ZrSymbols", "ZrFont2", "ZrButtons", "ZrComplex"};
bool g_systemLoaded = false;

/* What a runtime overlay keeps beyond the record's builder fields: the scale levels
 * of its last preparation and the slot its feature structure continues in. It is
 * the record's owned block, freed with the slot. */
struct RuntimeExtra {
    int32_t lowerLevel, upperLevel;
    int32_t chainSlot;
};

RuntimeExtra *Extra(ZrOverlayRecord *o) {
    return o && o->kind == ZR_OVL_RUNTIME ? static_cast<RuntimeExtra *>(o->owned) : nullptr;
}

/* The groups of a structure still being built keep in their records only the box
 * they had when their last child opened; the writer tests those records. Bring
 * every open group's record up to its whole box so far. */
void RefreshOpenGroups(DlEditRecord *edit) {
    if (!edit) return;
    double running[4];
    std::memcpy(running, edit->group.box, sizeof running);
    uint32_t *record = edit->group.parent;
    for (int guard = 0; record && guard < 100000; ++guard) {
        DlGroupRecord group;
        dl_group_get(record, &group);
        if (running[0] < group.box[0]) group.box[0] = running[0];
        if (running[1] > group.box[1]) group.box[1] = running[1];
        if (running[2] < group.box[2]) group.box[2] = running[2];
        if (running[3] > group.box[3]) group.box[3] = running[3];
        dl_group_put(record, &group);
        std::memcpy(running, group.box, sizeof running);
        record = group.parent;
    }
}

void Normalise(void *user, double x, double y, double *outX, double *outY) {
    const ZrOverlayRecord *o = static_cast<const ZrOverlayRecord *>(user);
    *outX = (x - o->preparedFocus[0]) * o->preparedFactor;
    *outY = (y - o->preparedFocus[1]) * o->preparedFactor;
}

}  // namespace

/* ---- System overlays ----------------------------------------------------------------- */

void _ZrLoadSystemOverlays(ZrClientRecord *client) {
    if (!g_systemLoaded) {
        g_systemLoaded = true;
        for (int i = 0; i < 5; ++i) {
            const char *name = _ZrGetSwitch(kSystemSwitches[i]);
            if (!name || !*name) name = kSystemSwitches[i];
            ZrOverlayRecord *o = ZrReadOverlay(name);
            if (!o) {
                _ZrDebugf("*_ZrLoadSystemOverlays: cannot read %s", name);
                continue;
            }
            /* The data base outlives the record: it must not name it as owner. */
            ZrSystemOverlays[i] = o->db;
            if (o->db) o->db->owner = nullptr;
            o->db = nullptr;
            o->library = nullptr;
            _ZrFreeCTables(o);
            _ZrFree(o->colorList);
            o->colorList = nullptr;
            _ZrFreeOverlaySlot(o);
        }
        ZrSystemOverlays[5] = nullptr;
    }
    if (client)
        for (int i = 0; i < ZR_SYSTEM_OVERLAYS; ++i) client->dstate.fonts[i] = ZrSystemOverlays[i];
}

void _ZrAttachSystemOverlays(ZrClientRecord *client) { _ZrLoadSystemOverlays(client); }

void _ZrFreeSystemOverlays(void) {
    for (int i = 0; i < ZR_SYSTEM_OVERLAYS; ++i) {
        dldb_close(ZrSystemOverlays[i]);
        ZrSystemOverlays[i] = nullptr;
    }
    /* A later start-up reads them again. */
    g_systemLoaded = false;
}

/* ---- Runtime overlays ---------------------------------------------------------------- */

int32_t _ZrRuntimeSystemHeader(ZrOverlayRecord *overlay) {
    if (!overlay) return 0;
    ZrOverlayHeader &h = overlay->header;
    h.major = ZR_HEADER_MAJOR;
    h.minor = ZR_HEADER_MINOR;
    std::memset(h.platform, 0, sizeof h.platform);
    std::memcpy(h.platform, "MSWNDWS", 7);
    /* The version text is cut to its field, which keeps a NUL. */
    std::memset(h.version, 0, sizeof h.version);
    std::memcpy(h.version, zr_engine_version, sizeof h.version - 1);
    std::memset(h.compiled, 0, sizeof h.compiled);
    const time_t now = std::time(nullptr);
    if (const char *text = std::ctime(&now)) std::strncpy(h.compiled, text, sizeof h.compiled - 1);
    h.systemCount = 0;
    std::memset(h.systemNames, 0, sizeof h.systemNames);
    std::memset(h.systemLengths, 0, sizeof h.systemLengths);
    std::memset(h.systemOffsets, 0, sizeof h.systemOffsets);
    const int32_t system = _ZrWsvtAddSystem(&h, "RUNTIME");
    h.reserved = 0;
    h.keyScope = 0;
    if (overlay->headerInstruction && dl_count_of(overlay->headerInstruction) == ZR_HEADER_LONGS)
        std::memcpy(overlay->headerInstruction + 1, &h, sizeof h);
    return system;
}

ZrOverlayRecord *_ZrNewRuntimeOverlay(void) {
    ZrOverlayRecord *o = ZrAllocOverlayID();
    if (!o) {
        ZrDebug("*_ZrNewRuntimeOverlay: no overlay slot");
        return nullptr;
    }
    o->kind = ZR_OVL_RUNTIME;
    o->db = nullptr;
    o->colorList = nullptr;
    o->extents[0] = o->extents[2] = DL_EMPTY_BOX_MIN;
    o->extents[1] = o->extents[3] = DL_EMPTY_BOX_MAX;
    o->refCount = 0;

    auto fail = [o]() -> ZrOverlayRecord * {
        if (o->db) dldb_free(o->db); /* frees the edit records with it */
        o->db = nullptr;
        _ZrFreeRuntimeBuilder(o);
        _ZrFreeOverlaySlot(o);
        ZrDebug("*_ZrNewRuntimeOverlay: cannot build the data base");
        return nullptr;
    };
    o->owned = _ZrAllocate(sizeof(RuntimeExtra));
    if (!o->owned) return fail();
    o->db = dldb_create_db(nullptr, 2);
    if (!o->db) return fail();
    o->db->owner = o;

    o->rootEdit = dldb_edit(o->db, 0);
    uint32_t zeros[ZR_HEADER_LONGS] = {};
    o->headerInstruction = o->rootEdit
                               ? dl_build_instruction(o->rootEdit, DL_CONTROL, DL_TAG, ZR_HEADER_LONGS,
                                                      reinterpret_cast<uintptr_t>(zeros), 0)
                               : nullptr;
    if (!o->headerInstruction) return fail();

    o->featureSlot = 1;
    o->featureEdit = dldb_edit(o->db, 1);
    if (!o->featureEdit) return fail();
    o->groups[0] = dl_open_marker_group(o->featureEdit);
    o->groups[1] = dl_open_bbox_group(o->featureEdit);
    if (!o->groups[0] || !o->groups[1] ||
        !dl_build_instruction(o->featureEdit, DL_CONTROL, DL_RET, 1, 0x80, 0))
        return fail();

    o->pendingFeatures = nullptr;
    o->builderCounter = 0;
    for (double &f : o->builderFactors) f = 1.0;
    _ZrRuntimeSystemHeader(o);
    o->featureSystem = ZR_SYS_GEO;
    return o;
}

void _ZrFreeRuntimeBuilder(ZrOverlayRecord *overlay) {
    if (!overlay) return;
    /* Open features are records of their own; the edit records belong to the data
     * base's slots and go with it. */
    auto *f = static_cast<ZrFeatureRecord *>(overlay->pendingFeatures);
    for (int guard = 0; f && guard < 1000000; ++guard) {
        ZrFeatureRecord *enclosing = f->enclosing;
        _ZrFree(f);
        f = enclosing;
    }
    overlay->pendingFeatures = nullptr;
    overlay->rootEdit = nullptr;
    overlay->featureEdit = nullptr;
    overlay->headerInstruction = nullptr;
    overlay->groups[0] = overlay->groups[1] = nullptr;
}

/* ---- Preparing a runtime overlay for drawing ----------------------------------------- */

int _ZrOverlayScaleLevels(void *user, int32_t *lower, int32_t *upper) {
    RuntimeExtra *x = Extra(static_cast<ZrOverlayRecord *>(user));
    if (!x) return 0;
    if (lower) *lower = x->lowerLevel;
    if (upper) *upper = x->upperLevel;
    return 1;
}

void _ZrOverlaySetChainSlot(void *user, int32_t slot) {
    if (RuntimeExtra *x = Extra(static_cast<ZrOverlayRecord *>(user))) x->chainSlot = slot;
}

void dl_prepare_runtime_overlay(ZrOverlayRecord *overlay, ZrMapRecord *map) {
    if (!overlay || !map || overlay->kind != ZR_OVL_RUNTIME || !overlay->db) return;
    double extent[4] = {DL_EMPTY_BOX_MIN, DL_EMPTY_BOX_MAX, DL_EMPTY_BOX_MIN, DL_EMPTY_BOX_MAX};
    if (overlay->rootEdit) std::memcpy(extent, overlay->rootEdit->group.box, sizeof extent);
    if (overlay->featureEdit) {
        const double *g = dl_group_extent(overlay->featureEdit);
        if (g[0] < extent[0]) extent[0] = g[0];
        if (g[1] > extent[1]) extent[1] = g[1];
        if (g[2] < extent[2]) extent[2] = g[2];
        if (g[3] > extent[3]) extent[3] = g[3];
    }
    double k = 0.9999;
    if (extent[0] <= extent[1] && extent[2] <= extent[3]) {
        const double hw = (extent[1] - extent[0]) / 2, hh = (extent[3] - extent[2]) / 2;
        double larger = hw > hh ? hw : hh;
        if (larger < 1e-8) larger = 1e-8;
        k = 0.9999 / larger;
        for (int i = 0; i < 4; ++i) overlay->extents[i] = extent[i];
        overlay->centre[0] = (extent[0] + extent[1]) / 2;
        overlay->centre[1] = (extent[2] + extent[3]) / 2;
        overlay->header.xCentre = overlay->centre[0];
        overlay->header.yCentre = overlay->centre[1];
        overlay->header.xHalfRange = hw;
        overlay->header.yHalfRange = hh;
        overlay->header.unitScale = k;
    }
    overlay->inverseUnitScale = 1.0 / k;

    overlay->preparedFocus[0] = map->focusX;
    overlay->preparedFocus[1] = map->focusY;
    overlay->preparedFactor = map->scale;

    if (RuntimeExtra *x = Extra(overlay)) {
        double s = _ZrKmPerMapUnit(&overlay->header);
        if (!(s > 0.0)) s = 1.0;
        const double f = map->scale > 0.0 ? map->scale : 1.0;
        const double level =
            369.3299305 * std::log(2.0 / s) + 512.0 * (std::log(f) / std::log(4.0) - 1.0) + 256.0;
        /* Truncated to 16 bits; a level beyond them would wrap into nonsense. */
        const double bounded = level > 32767.0 ? 32767.0 : (level < -32768.0 ? -32768.0 : level);
        x->lowerLevel = static_cast<int16_t>(static_cast<int32_t>(bounded));
        x->upperLevel = x->lowerLevel + 512;
    }
    _ZrReloadRenditions(overlay);
    RefreshOpenGroups(overlay->rootEdit);
    RefreshOpenGroups(overlay->featureEdit);
    dldb_flatten_all(overlay->db, Normalise, overlay);
}
