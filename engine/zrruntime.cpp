/* Features of runtime overlays: begin a feature, add filled areas to it in any
 * geographic or map coordinate system, and end it with its name set and levels. */
#include "engine/zrovlmap.h"

#include "engine/dlist/dldb.h"
#include "engine/zrint.h"

#include <cstring>

namespace {

const size_t kNameBuffer = 256;
// One full turn of longitude in Mercator map units, 360 * 0.005.
const double kWrap = 1.8;

bool BeingBuilt(const ZrOverlayRecord *o) {
    return o && o->kind == ZR_OVL_RUNTIME && o->db && o->featureEdit;
}

/* Leading blanks dropped, runs of blanks made one, a final blank dropped. Only the
 * blank counts; the result has at most 253 characters. */
size_t NormaliseName(const char *name, char out[kNameBuffer]) {
    size_t n = 0;
    bool blank = true; /* drops leading blanks */
    // A null name counts as empty. The limit is on characters written, so dropped blanks do not
    // use it up.
    for (const char *p = name ? name : ""; *p && n < kNameBuffer - 3; ++p) {
        if (*p == ' ') {
            if (!blank) out[n++] = ' ';
            blank = true;
        } else {
            out[n++] = *p;
            blank = false;
        }
    }
    if (n > 0 && out[n - 1] == ' ') --n;
    out[n] = '\0';
    return n;
}

// Only x moves. box[0] and box[1] are the lowest and highest x and must move with the points,
// because the caller tests them again afterwards.
void Shift(double *points, int32_t count, double box[4], double by) {
    for (int32_t i = 0; i < count; ++i) points[2 * i] += by;
    box[0] += by;
    box[1] += by;
}

// rect holds the lowest and highest x, then the lowest and highest y. An empty clip adds no
// instruction. The room is reused for the next clip and then freed, so this relies on
// dl_build_instruction being finished with the points when it returns.
void AppendClipped(ZrOverlayRecord *o, const double *points, int32_t count, const double rect[4],
                   double *room, int32_t roomPoints) {
    DlPointHolder holder = {room, roomPoints};
    const int32_t n = dl_clip_polygon_rect(count, points, rect, &holder);
    if (n > 0)
        dl_build_instruction(o->featureEdit, DL_FILL, DL_POLYGON, n,
                             reinterpret_cast<uintptr_t>(holder.points), 0);
}

}  // namespace

// pendingFeatures is the top of a stack linked through enclosing, so this gives the innermost open
// feature, or null when none is open.
ZrFeatureRecord *_ZrOpenFeature(const ZrOverlayRecord *overlay) {
    return overlay ? static_cast<ZrFeatureRecord *>(overlay->pendingFeatures) : nullptr;
}

int ZrBeginFeature(ZrOverlayRecord *overlay, int32_t lowLevel, int32_t highLevel, const char *name,
                   const char *key) {
    if (!BeingBuilt(overlay)) return 0;
    char normal[kNameBuffer];
    const size_t n = NormaliseName(name, normal);
    const size_t k = key ? std::strlen(key) : 0;
    /* A key beyond what one FEATURE instruction can carry is refused, not cut. */
    if (k > 0x3FFF0) return 0;
    // One block holds the record, the name and the key, each text with its NUL, so the single
    // _ZrFree in ZrClassifyFeature releases them together.
    const size_t total = (n + k + 90) & ~static_cast<size_t>(3);
    auto *f = static_cast<ZrFeatureRecord *>(_ZrAllocate(total));
    if (!f) return 0;
    char *texts = reinterpret_cast<char *>(f + 1);
    f->name = texts;
    std::memcpy(f->name, normal, n + 1);
    f->key = texts + n + 1;
    if (k) std::memcpy(f->key, key, k);
    f->key[k] = '\0';
    f->lowLevel = static_cast<int16_t>(lowLevel);
    f->highLevel = static_cast<int16_t>(highLevel);
    // Pushes the feature, which allows features to nest; ZrClassifyFeature pops them innermost
    // first.
    f->enclosing = static_cast<ZrFeatureRecord *>(overlay->pendingFeatures);
    overlay->pendingFeatures = f;

    DlEditRecord *edit = overlay->featureEdit;
    f->markerGroup = dl_open_marker_group(edit);
    // The name set is loaded without data for now; the instruction is remembered so that
    // ZrClassifyFeature can fill it in.
    f->nameset = dl_build_instruction(edit, DL_NAMESET, DL_NS_LOAD, 1, 0, 0);
    f->bboxGroup = dl_open_bbox_group(edit);
    /* FEATURE data: name, NUL, key, NUL, filler to a longword. */
    const int32_t longs = static_cast<int32_t>(((n + k + 90) & ~static_cast<size_t>(3)) / 4) - 21;
    if (longs > 0 && longs <= 0xFFFF) {
        uint8_t *data = static_cast<uint8_t *>(_ZrAllocate(static_cast<size_t>(longs) * 4));
        if (data) {
            std::memcpy(data, f->name, n + 1);
            std::memcpy(data + n + 1, f->key, k + 1);
            dl_build_instruction(edit, DL_UDA, DL_UDA_FEATURE, longs, reinterpret_cast<uintptr_t>(data), 0);
            _ZrFree(data);
        }
    }
    // ZrClassifyFeature gives this branch its target just behind the feature's closing RET, so the
    // branch leads past the body.
    f->branch = dl_add_branch(edit, 0x8081);
    return 1;
}

int _ZrAddFeatureArea(ZrOverlayRecord *overlay, int32_t rendition, int32_t count, const double *points,
                      int32_t system) {
    if (!BeingBuilt(overlay)) return 0;
    // The window forms and cells depend on a client's window, and an overlay being built has none.
    if (system == ZR_SYS_WINDOW || system == ZR_SYS_FRACTION || system == ZR_SYS_CENTRED ||
        system == ZR_SYS_CELLS)
        return 0;
    // An area needs three corners. Each point takes two doubles, 16 bytes, and the upper limit
    // keeps the buffer sizes below small.
    if (count < 3 || count > 0x7FFF || !points) return 0;
    double *converted = static_cast<double *>(_ZrAllocate(static_cast<size_t>(count) * 16));
    if (!converted) return 0;
    double box[4];
    bool inside = dl_project_points(overlay, system, count, points, converted, box) != 0;
    const bool mercator = overlay->header.projection == 2;
    if (!inside && !mercator) {
        _ZrFree(converted);
        return 0;
    }
    if (!inside) {
        // An area wholly near one edge fits once moved a full turn: x from -1.05 to -0.85 becomes
        // 0.75 to 0.95. An area that began below -1.0 now begins below 0.8, so the second test
        // does not move it back.
        if (box[1] < -0.8) {
            Shift(converted, count, box, kWrap);
            inside = true;
        }
        if (box[0] > 0.8) {
            Shift(converted, count, box, -kWrap);
            inside = true;
        }
    }
    double *clipped = nullptr;
    const int32_t room = 2 * count + 8; /* a clip adds at most the rectangle's corners */
    // The buffer is obtained before anything is added to the edit, so a failed allocation leaves
    // the feature as it was.
    if (!inside) {
        clipped = static_cast<double *>(_ZrAllocate(static_cast<size_t>(room) * 16));
        if (!clipped) {
            _ZrFree(converted);
            return 0;
        }
    }
    DlEditRecord *edit = overlay->featureEdit;
    dl_set_colours(overlay, edit, DL_FILL_ATTR, 0, rendition);
    if (inside) {
        dl_build_instruction(edit, DL_FILL, DL_POLYGON, count, reinterpret_cast<uintptr_t>(converted), 0);
    } else {
        // An area across the 180 degree meridian is drawn as two pieces, one at each edge. For x
        // from -1.1 to -0.7, the shift gives 0.7 to 1.1 and the first clip keeps 0.7 to 0.9; after
        // shifting back, the second keeps -0.9 to -0.7. The cuts at 0.9 and -0.9 are one turn
        // apart, so the pieces meet without gap or overlap.
        if (box[0] < -1.0) Shift(converted, count, box, kWrap);
        const double west[4] = {-1.0, 0.9, -1.0, 1.0};
        AppendClipped(overlay, converted, count, west, clipped, room);
        Shift(converted, count, box, -kWrap);
        const double east[4] = {-0.9, 1.0, -1.0, 1.0};
        AppendClipped(overlay, converted, count, east, clipped, room);
    }
    dl_end_rendition(overlay, edit, 0, 0, rendition);
    _ZrFree(clipped);
    _ZrFree(converted);
    return 1;
}

int ZrClassifyFeature(ZrOverlayRecord *overlay) {
    if (!BeingBuilt(overlay)) return 0;
    DlEditRecord *edit = overlay->featureEdit;
    // The RET must come before the branch target, so that the body ends here and the branch lands
    // behind it.
    dl_build_instruction(edit, DL_CONTROL, DL_RET, 1, 2, 0);
    if (auto *f = static_cast<ZrFeatureRecord *>(overlay->pendingFeatures)) {
        if (f->branch) dl_add_branch_target(edit, f->branch);
        if (f->nameset) {
            // Fills the word left open by ZrBeginFeature with the name set's bits all on.
            const uint32_t all = 0xFFFFFFFFu;
            dl_set_data(f->nameset, 0, 1, &all);
        }
        dl_close_group_simple(edit, 0);
        // The low level goes into the lower 16 bits and the high level into the upper. The casts
        // to uint16_t stop a negative low level from spreading its sign: -1 and 5 give 0x0005FFFF.
        const uint32_t levels = static_cast<uint16_t>(f->lowLevel) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(f->highLevel)) << 16);
        dl_close_group(edit, 0, 1, &levels);
        // The enclosing feature has to be read before the record is freed.
        overlay->pendingFeatures = f->enclosing;
        _ZrFree(f);
    }
    dldb_drop_edited(overlay->db);
    return 1;
}
