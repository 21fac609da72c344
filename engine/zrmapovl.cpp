/* Overlays on a map. Until library members and series are kept, removing an
 * overlay unlinks its binding and recomputes the map's extents. */
#include "zrmap.h"

static bool DataOverlay(const ZrOverlayRecord *o) {
    return o && (o->kind == ZR_OVL_RUNTIME || o->kind == ZR_OVL_FILE || o->kind == ZR_OVL_LIBRARY);
}

int ZrRemoveOverlay(ZrMapRecord *map, ZrOverlayRecord *overlay) {
    if (!map || !overlay) return 0;
    ZrMapOverlay **link = &map->overlays;
    while (*link && (*link)->overlay != overlay) link = &(*link)->next;
    ZrMapOverlay *b = *link;
    if (!b) return 0;

    if (overlay->refCount > 0) --overlay->refCount;
    _ZrFree(b->colorMap);
    *link = b->next;
    if (b->seriesPrev) b->seriesPrev->seriesNext = b->seriesNext;
    if (b->seriesNext) b->seriesNext->seriesPrev = b->seriesPrev;
    if (map->headerBinding == b) map->headerBinding = map->overlays;
    if (map->picking == b) map->picking = nullptr;
    _ZrFree(b);

    double *e = map->extents;
    e[0] = e[2] = ZR_EMPTY_EXTENT_MIN;
    e[1] = e[3] = ZR_EMPTY_EXTENT_MAX;
    for (ZrMapOverlay *r = map->overlays; r; r = r->next) {
        if (!DataOverlay(r->overlay)) continue;
        const double *o = r->overlay->extents;
        if (o[0] < e[0]) e[0] = o[0];
        if (o[1] > e[1]) e[1] = o[1];
        if (o[2] < e[2]) e[2] = o[2];
        if (o[3] > e[3]) e[3] = o[3];
    }
    return 1;
}

ZrOverlayRecord *_ZrBindingOverlay(const ZrMapOverlay *binding) {
    return binding ? binding->overlay : nullptr;
}

int32_t _ZrBindingHighlight(const ZrMapOverlay *binding) {
    const ZrMapRecord *map = binding ? binding->map : nullptr;
    return map && map->client ? map->client->highlight : 1;
}
