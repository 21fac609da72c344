/* Refresh: runs the display lists of a map's overlays in view onto its client's
 * device, drawing Mercator overlays again one turn to either side where the
 * copies show, and opening library members as the view needs them. The pieces
 * that picking shares (view parameters, the current feature, the scaled call,
 * the wrap-around passes) live here too. */
#include "engine/zrhooks.h"
#include "engine/zrovlmap.h"

#include "engine/dlist/dldb.h"
#include "engine/dlist/dllabel.h"
#include "engine/dlist/dlrun.h"
#include "engine/zrint.h"

#include <cmath>
#include <cstring>

/* ---- Shared with picking ------------------------------------------------------- */

/* The view parameters the drawing hooks read sit in the 40 bytes just before a
 * binding's class words, so that no system's classes share their words. */
struct ZrViewParams {
    double scale;
    double focusX, focusY;
    double displayFactor;
    const double *matrix;
    int32_t spare;
};
static_assert(sizeof(ZrViewParams) == 40, "view parameters take 20 class words");
enum { ZR_VIEW_PARAM_BYTES = 40 };

/* The binding's area has room for the parameters only when it was laid out as one
 * block: binding record, parameters, class words. */
ZrViewParams *_ZrBindingViewParams(ZrMapOverlay *binding) {
    if (!binding || !binding->classWords) return nullptr;
    uint8_t *expected = reinterpret_cast<uint8_t *>(binding + 1) + ZR_VIEW_PARAM_BYTES;
    if (reinterpret_cast<uint8_t *>(binding->classWords) != expected) return nullptr;
    return reinterpret_cast<ZrViewParams *>(expected - ZR_VIEW_PARAM_BYTES);
}

void _ZrStoreViewParams(ZrMapOverlay *binding) {
    ZrViewParams *p = _ZrBindingViewParams(binding);
    if (!p || !binding->map) return;
    ZrMapRecord *map = binding->map;
    p->scale = map->scale;
    p->focusX = map->focusX;
    p->focusY = map->focusY;
    p->displayFactor = binding->displayFactor;
    p->matrix = map->matrix;
    p->spare = 0;
}

/* The FEATURE instruction last met while drawing or picking (the hooks set it):
 * (structure << 20) | byte offset, -1 for none, and the data base it came from. */
int32_t zr_current_feature = -1;
DldbRecord *zr_current_feature_db = nullptr;

void _ZrFillCallback(DlCallback *callback, ZrMapRecord *map) { _ZrMapCallback(callback, map); }

/* Gives a state the overlay's data base, its class words and the fonts: the five
 * system overlays the client holds, then the overlay's own data base. */
void _ZrPrepareBindingState(DlState *state, ZrMapOverlay *binding) {
    ZrMapRecord *map = binding->map;
    state->db = binding->db;
    state->structure = 0;
    state->offset = 0;
    state->ip = nullptr;
    state->base = nullptr;
    const DlState *client = map && map->client ? map->client->state : nullptr;
    for (int i = 0; i < 5; ++i) state->fonts[i] = client ? client->fonts[i] : nullptr;
    state->fonts[5] = binding->db;
}

/* Enters a runtime overlay: recomputes its features for the present focus and scale
 * and points the state at the scaled call of structure 1. */
void _ZrEnterRuntime(DlState *state, ZrMapOverlay *binding) {
    ZrOverlayRecord *o = binding->overlay;
    dldb_drop_edited(o->db);
    dl_prepare_runtime_overlay(o, binding->map);
    const double f = o->preparedFactor != 0.0 ? o->preparedFactor : 1.0;
    state->ip = _ZrScaledCall(1, 0, 1.0 / f, o->preparedFocus[0], o->preparedFocus[1]);
    state->base = nullptr;
}

/* The Mercator wrap-around: after the pass at a focus, whether another pass is due
 * and at which focus. pass 0 is the focus F, 1 is F - 1.8 and 2 is F + 1.8. */
int _ZrNextWrapPass(const ZrMapRecord *map, const ZrOverlayRecord *o, int pass, double f, double *focus) {
    if (!map || !o || map->projection->projection != ZR_PROJ_MERCATOR) return -1;
    if (o->kind != ZR_OVL_RUNTIME && o->kind != ZR_OVL_FILE && o->kind != ZR_OVL_LIBRARY) return -1;
    const double l = o->header.xCentre - o->header.xHalfRange;
    const double r = o->header.xCentre + o->header.xHalfRange;
    const double v0 = map->view[0], v1 = map->view[1];
    if (pass == 0) {
        if (r + 1.8 < v0 || l - 1.8 > v1) return -1;
        if (l + 1.8 < v1) {
            *focus = f - 1.8;
            return 1;
        }
    }
    if (pass <= 1 && r - 1.8 > v0) {
        *focus = f + 1.8;
        return 2;
    }
    return -1;
}

/* ---- Refresh ------------------------------------------------------------------------ */

void _ZrClearClient(ZrClientRecord *client) {
    if (!client) return;
    client->savedImage = _md_free_image(client, client->savedImage);
    _md_clear_window(client->window);
}

namespace {

struct RefreshRun {
    ZrMapRecord *map;
    ZrOverlayRecord *only;
    DlState *state;
    DlCallback callback;
    int32_t counter;
    bool cleared;
};

bool FixedScaleSkips(ZrMapRecord *map, const ZrOverlayRecord *o) {
    if (o->fixedScale == 0.0) return false;
    double s = 0.0;
    if (!ZrGetMapScale(map, ZR_SCALE_KM_PIXEL, &s)) return false;
    return std::fabs(s - o->fixedScale) > 0.0001 * std::fabs(o->fixedScale);
}

bool FixedAngleSkips(const ZrMapRecord *map, const ZrOverlayRecord *o) {
    if (o->fixedAngle == 0.0) return false;
    return std::fabs(map->rotation - (o->fixedAngle - 720.0)) > 0.0001;
}

/* One pass of a binding's present overlay at the map's present focus. */
void RunOnce(RefreshRun &r, ZrMapOverlay *b) {
    _ZrPrepareBindingState(r.state, b);
    if (b->overlay->kind == ZR_OVL_RUNTIME) _ZrEnterRuntime(r.state, b);
    zr_current_feature = -1;
    zr_current_feature_db = nullptr;
    dl_run(r.state, DL_MODE_DRAW, &r.callback, b->classWords, b->classWordCount);
    dl_reset_rendition(r.map, 1);
    /* A run that ended early (a STOP, a failed call) leaves nothing behind. */
    if (r.state->saved) dl_reset_state(r.state, 0);
}

/* Draws one file overlay, runtime overlay or library member of a binding, with the
 * Mercator copies. */
void DrawOverlay(RefreshRun &r, ZrMapOverlay *b) {
    ZrMapRecord *map = r.map;
    ZrOverlayRecord *o = b->overlay;
    if (!r.only && !r.cleared) {
        r.cleared = true;
        if (map->client && !(_ZrClientWindowFlags(map->client) & ZR_WINFLAG_CALLER))
            _ZrClearClient(map->client);
        dl_free_labels(map);
    }
    if (FixedScaleSkips(map, o) || FixedAngleSkips(map, o)) return;

    const double f = map->focusX;
    RunOnce(r, b);
    int pass = 0;
    double focus = f;
    while ((pass = _ZrNextWrapPass(map, o, pass, f, &focus)) > 0) {
        map->focusX = focus;
        _ZrOverlayMatrix(r.state, b);
        RunOnce(r, b);
    }
    if (map->focusX != f) {
        map->focusX = f;
        _ZrOverlayMatrix(r.state, b);
    }
}

/* Draws whatever the binding stands for now; a library index first opens the
 * member the view needs. */
void DrawBinding(RefreshRun &r, ZrMapOverlay *b) {
    ZrOverlayRecord *o = b->overlay;
    if (!o) return;
    _ZrStoreViewParams(b);
    switch (o->kind) {
        case ZR_OVL_RUNTIME:
            ++r.map->runtimeDrawn;
            if (++r.counter == 0) _ZrOverlayMatrix(r.state, b);
            DrawOverlay(r, b);
            break;
        case ZR_OVL_FILE:
            DrawOverlay(r, b);
            break;
        case ZR_OVL_LIBRARY: {
            ZrOverlayRecord *member = _ZrMapLibraryMembers(b, 1);
            if (member && member->kind == ZR_OVL_FILE) {
                b->db = member->db;
                DrawOverlay(r, b);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

int ZrRefresh(ZrMapRecord *map, ZrOverlayRecord *overlay) {
    if (!map || !map->client || !map->client->state) return 0;
    _ZrDebugf("ZrRefresh: map focus_x = %lf focus_y = %lf scale = %lf", map->focusX, map->focusY, map->scale);
    const double focus = map->focusX;
    _ZrRestoreLibraryBindings(map);
    map->runtimeDrawn = 0;

    DlState state;
    std::memset(&state, 0, sizeof state); /* nothing saved to unwind */
    dl_reset_state(&state, 0);
    ZrClientRecord *client = map->client;
    state.winXMin = client->state->winXMin;
    state.winXMax = client->state->winXMax;
    state.winYMin = client->state->winYMin;
    state.winYMax = client->state->winYMax;
    state.window = client->state->window;
    state.nameShown = client->state->nameShown;
    state.nameHidden = client->state->nameHidden;
    state.glyphOffsetX = -0.5;
    state.glyphOffsetY = 0.25;

    RefreshRun r{map, overlay, &state, {}, 0, false};
    _ZrFillCallback(&r.callback, map);
    r.counter = _ZrSelectView(map, overlay, &state, ZR_SELECT_DRAW);

    for (ZrMapOverlay *b = map->overlays; b; b = b->next) {
        if (!(b->drawFlags & ZR_BIND_DRAW)) continue;
        ZrOverlayRecord *index = b->overlay;
        DldbRecord *indexDb = b->db;
        DrawBinding(r, b);
        if (b->members) {
            ZrOverlayRecord *member;
            while ((member = _ZrMapLibraryMembers(b, 0)) != nullptr) {
                b->db = member->db;
                if (member->kind == ZR_OVL_FILE) DrawOverlay(r, b);
            }
        }
        /* A library binding stands for its index again between refreshes. */
        if (index && index->kind == ZR_OVL_LIBRARY) {
            b->overlay = index;
            b->db = indexDb;
        }
    }
    map->focusX = focus;

    if (map->labels && (map->flags & ZR_MAPFLAG_DRAW_LABELS)) dl_draw_labels(map, &state);
    dl_refresh_buttons(map);
    _md_release_dc(&state);
    dl_reset_state(&state, 0);
    return map->runtimeDrawn != 0 ? 1 : 0;
}
