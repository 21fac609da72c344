/* Before a refresh or pick: which of a map's bindings can be seen in the window,
 * the window's box in map units, and the matrix that takes an overlay's map units
 * into the window. */
#include "engine/zrmap.h"

#include "engine/dlist/dlrun.h"
#include "engine/zrint.h"

#include <cmath>

namespace {

const double kViewRotation = 0.01745329277777778; /* degrees to radians for the view */

bool CountsForView(const ZrMapRecord *map, const ZrMapOverlay *b) {
    const int32_t kind = b->overlay ? b->overlay->kind : -1;
    return kind == ZR_OVL_FILE || kind == ZR_OVL_LIBRARY || (kind == ZR_OVL_RUNTIME && b == map->overlays);
}

/* Extends the view box by the window's four corners taken to map units. */
void ComputeViewBox(ZrMapRecord *map) {
    double *v = map->view;
    v[0] = 1e20, v[1] = -1e20, v[2] = 1e20, v[3] = -1e20;
    static const double corners[4][2] = {{-0.5, -0.5}, {-0.5, 0.5}, {0.5, -0.5}, {0.5, 0.5}};
    for (const auto &c : corners) {
        double x, y;
        if (!ZrConvertCoords(map, ZR_SYS_FRACTION, c[0], c[1], ZR_SYS_MAP, &x, &y)) continue;
        if (x < v[0]) v[0] = x;
        if (x > v[1]) v[1] = x;
        if (y < v[2]) v[2] = y;
        if (y > v[3]) v[3] = y;
    }
}

/* Visibility of an overlay's data box in the view box; the Mercator copies one
 * turn (1.8 map units) to either side count as well. */
bool Visible(const ZrMapRecord *map, const ZrOverlayHeader &h) {
    const double *v = map->view;
    const bool mercator = map->projection->projection == ZR_PROJ_MERCATOR;
    const double xc = h.xCentre, yc = h.yCentre, xh = h.xHalfRange, yh = h.yHalfRange;
    if (xc + xh < v[0] && !(mercator && xc - xh + 1.8 <= v[1])) return false;
    if (xc - xh > v[1] && !(mercator && xc + xh - 1.8 >= v[0])) return false;
    if (yc + yh < v[2] || yc - yh > v[3]) return false;
    return true;
}

bool CoversView(const ZrMapRecord *map, const ZrOverlayHeader &h) {
    const double *v = map->view;
    return h.xCentre - h.xHalfRange < v[0] && h.xCentre + h.xHalfRange > v[1] &&
           h.yCentre - h.yHalfRange < v[2] && h.yCentre + h.yHalfRange > v[3];
}

}  // namespace

int32_t _ZrSelectView(ZrMapRecord *map, ZrOverlayRecord *overlay, DlState *state, uint32_t mode) {
    if (!map) return -1;
    map->pickFocusX = map->focusX;
    map->pickFocusY = map->focusY;
    int32_t counter = -1;
    for (ZrMapOverlay *b = map->overlays; b; b = b->next) {
        b->drawFlags &= ~static_cast<uint32_t>(ZR_BIND_DRAW | ZR_BIND_VISIBLE | ZR_BIND_COVERS);
        if (!(b->drawFlags & mode)) continue;
        if (CountsForView(map, b)) {
            if (++counter == 0) {
                _ZrOverlayMatrix(state, b);
                ComputeViewBox(map);
            }
            if (overlay && b->overlay != overlay) continue;
            if (!Visible(map, b->overlay->header)) continue;
            const bool series = b->seriesPrev || b->seriesNext;
            if ((b->drawFlags & ZR_BIND_SERIES) && series) b->drawFlags |= ZR_BIND_VISIBLE;
            if (b->seriesPrev && CoversView(map, b->overlay->header)) b->drawFlags |= ZR_BIND_COVERS;
        }
        if (!overlay || b->overlay == overlay) b->drawFlags |= ZR_BIND_DRAW;
    }
    /* A member that covers the whole view hides the members before it. */
    for (ZrMapOverlay *b = map->overlays; b; b = b->next) {
        if (!(b->drawFlags & ZR_BIND_COVERS)) continue;
        int guard = 0;
        for (ZrMapOverlay *p = b->seriesPrev; p && p != b && guard < 100000; p = p->seriesPrev, ++guard)
            if (p->drawFlags & ZR_BIND_VISIBLE)
                p->drawFlags &= ~static_cast<uint32_t>(ZR_BIND_DRAW | ZR_BIND_VISIBLE);
    }
    return counter;
}

void _ZrOverlayMatrix(DlState *state, ZrMapOverlay *binding) {
    ZrMapRecord *map = binding ? binding->map : nullptr;
    if (!map) return;
    const double s = map->scale, fx = map->focusX, fy = map->focusY;
    double m[6] = {s, 0.0, 0.0, s, -s * fx, -s * fy};

    double lat, lon;
    if (map->projection->projection == ZR_PROJ_OBLIQUE &&
        _ZrConvertGeo(map->projection, ZR_SYS_MAP, fx, fy, ZR_SYS_GEO, &lat, &lon) && lat > -89.5 &&
        lat < 89.5) {
        /* The oblique projection's local north points up, with lengths made equal. */
        const double e = _ZrKmPerMapUnit(map->projection);
        double nx, ny, tx, ty;
        _ZrConvertGeo(map->projection, ZR_SYS_GEO, lat + e, lon, ZR_SYS_MAP, &nx, &ny);
        _ZrConvertGeo(map->projection, ZR_SYS_GEO, lat, lon + e, ZR_SYS_MAP, &tx, &ty);
        nx -= fx, ny -= fy, tx -= fx, ty -= fy;
        const double l = 1.0 / std::cos(lat * 0.017453292);
        const double area = l * (tx * ny - ty * nx);
        if (area > 0.0 && std::isfinite(area)) {
            const double k = 1.0 / std::sqrt(area);
            const double local[6] = {k * ny, -k * nx, -l * k * ty, l * k * tx, 0.0, 0.0};
            dl_matrix_multiply(local, m, m);
        }
    }
    const double r = map->rotation * kViewRotation;
    const double rotation[6] = {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 0.0, 0.0};
    dl_matrix_multiply(rotation, m, map->matrix);
    map->matrix[4] += map->offsetX;
    map->matrix[5] -= map->offsetY;

    if (!state || !map->client) return;
    int16_t ax, ay;
    ZrMapToDevice(map->client->instance, map->anchorX, map->anchorY, &ax, &ay);
    state->originX = static_cast<uint16_t>(ax);
    state->originY = ay;
    dl_set_overlay_matrix(state, map->client, map->matrix);
}
