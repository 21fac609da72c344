/* The first focus, rotation and scale of a map, taken from its first overlay: the
 * data centred and filling most of the window, unless the data fix a scale and an
 * angle of their own. */
#include "engine/zrmap.h"

#include "engine/dlist/dldb.h"
#include "engine/zrint.h"

namespace {

/* The share of the window the data fill at first. */
const double kInitialFill = 0.857956242191;
const double kMinRange = 0.0001;

double Larger(double a, double b) { return a > b ? a : b; }

/* A runtime overlay still being built takes its box from the groups written so far. */
void RefreshRuntimeBox(ZrOverlayRecord *o) {
    if (!o->featureEdit) return;
    const double *box = dl_group_extent(o->featureEdit);
    if (!box) return;
    for (int i = 0; i < 4; ++i) o->extents[i] = box[i];
    ZrOverlayHeader &h = o->header;
    h.xCentre = (box[0] + box[1]) / 2;
    h.yCentre = (box[2] + box[3]) / 2;
    h.xHalfRange = (box[1] - box[0]) / 2;
    h.yHalfRange = (box[3] - box[2]) / 2;
    h.unitScale = 0.9999 / Larger(kMinRange, Larger(h.xHalfRange, h.yHalfRange));
    o->centre[0] = h.xCentre;
    o->centre[1] = h.yCentre;
    o->inverseUnitScale = 1.0 / h.unitScale;
}

}  // namespace

void ZrInitMapScale(ZrMapOverlay *binding) {
    ZrMapRecord *map = binding ? binding->map : nullptr;
    ZrOverlayRecord *o = binding ? binding->overlay : nullptr;
    if (!map || !o) return;
    if (o->kind == ZR_OVL_RUNTIME) RefreshRuntimeBox(o);

    const double *e = o->extents;
    map->focusX = (e[0] + e[1]) / 2;
    map->focusY = (e[2] + e[3]) / 2;
    map->rotation = o->fixedAngle == 0.0 ? 0.0 : o->fixedAngle - 720.0;
    if (o->fixedScale != 0.0) {
        ZrSetMapScale(map, ZR_SCALE_KM_PIXEL, o->fixedScale);
    } else {
        double w, h;
        _ZrClientUsableSize(map->client, &w, &h);
        const double sx = w / Larger(kMinRange, e[1] - e[0]), sy = h / Larger(kMinRange, e[3] - e[2]);
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, (sx < sy ? sx : sy) * kInitialFill);
    }
    _ZrDebugf("ZrInitMapScale: focus:x=%lf y=%lf scale=%lf fscale=%lf", map->focusX, map->focusY, map->scale,
              o->fixedScale);
}
