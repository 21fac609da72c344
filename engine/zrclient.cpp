/* Clients and maps: a client is a viewport with its own window and display state on
 * a device instance; a map is the view of geography drawn into exactly one client. */
#include "engine/zrmap.h"
#include "engine/zrint.h"

#include <cstring>

/* ---- Clients ---------------------------------------------------------------------- */

static ZrClientRecord *NewClient(int32_t instance) {
    auto *c = static_cast<ZrClientRecord *>(_ZrAllocate(sizeof(ZrClientRecord)));
    if (!c) return nullptr;
    c->instance = instance;
    // This points into the client's own record, so a byte copy of the record would still share the
    // original's display state.
    c->state = &c->dstate;
    c->window = -1;
    c->background = 0;
    c->highlight = 1;
    c->contrast = 8;
    if (ZrDeviceData *d = _ZrInstanceData(instance))
        for (int i = 0; i < 4; ++i) c->insets[i] = d->insets[i];
    dl_reset_state(&c->dstate, 0);
    c->dstate.window = -1;
    return c;
}

// Takes over c: when the window cannot be opened the record is freed here, so callers return the
// result as it is and must not touch c again. The window is opened before it is sized, and the
// system overlays are attached before _md_window_ready is called.
static ZrClientRecord *FinishClient(ZrClientRecord *c, int engineOwned, HWND hwnd) {
    if (!_ZrOpenWindow(c, engineOwned, hwnd)) {
        dl_reset_state(&c->dstate, 0);
        _ZrFree(c);
        return nullptr;
    }
    _md_resize_window(c);
    _ZrAttachSystemOverlays(c);
    _md_window_ready(c);
    return c;
}

// Accepts just the instances for which _ZrInstanceUserWindow is nonzero; _ZrCreateClientRect makes
// the opposite test and takes the others.
ZrClientRecord *ZrCreateClient(int32_t instance, HWND hwnd) {
    if (instance == -1 || !_ZrInstanceData(instance) || !_ZrInstanceUserWindow(instance)) return nullptr;
    ZrClientRecord *c = NewClient(instance);
    return c ? FinishClient(c, 0, hwnd) : nullptr;
}

ZrClientRecord *_ZrCreateClientRect(int32_t instance, double baseX, double baseY, double sizeX,
                                    double sizeY) {
    if (instance == -1 || !_ZrInstanceData(instance) || _ZrInstanceUserWindow(instance)) return nullptr;
    // Written as a negation so that NaN is refused too; a test for sizeX <= 0.0 would let it
    // through.
    if (!(sizeX > 0.0) || !(sizeY > 0.0)) return nullptr;
    ZrClientRecord *c = NewClient(instance);
    if (!c) return nullptr;
    c->baseX = baseX;
    c->baseY = baseY;
    c->sizeX = sizeX;
    c->sizeY = sizeY;
    return FinishClient(c, 1, nullptr);
}

// Deleting null counts as success. The map goes first, while its client is still whole. If
// _ZrCloseWindow fails, the client record stays allocated but has already lost its map, saved
// image and work buffer.
int ZrDeleteWindow(ZrClientRecord *client) {
    if (!client) return 1;
    if (client->map) {
        ZrDebug("ZrDeleteWindow: deleting client/map from a window");
        _ZrDeleteClientMap(client);
    }
    client->savedImage = _md_free_image(client, client->savedImage);
    _ZrFree(client->workBuffer);
    client->workBuffer = nullptr;
    if (!_ZrCloseWindow(client)) return 0;
    dl_reset_state(&client->dstate, 0);
    _ZrFree(client);
    return 1;
}

void ZrSetWindowDC(ZrClientRecord *client, HDC dc) {
    ZrWindowEntry *w = client ? _ZrWindow(client->window) : nullptr;
    if (!w || !(w->flags & ZR_WINFLAG_CALLER)) return;
    _md_release_dc(&client->dstate);
    if (dc)
        w->flags |= ZR_WINFLAG_DC;
    else
        w->flags &= ~ZR_WINFLAG_DC;
    w->dc = dc;
    _md_resize_window(client);
}

int ZrSetClientSize(ZrClientRecord *client, double sizeX, double sizeY) {
    uint32_t need = ZR_WINFLAG_DC | ZR_WINFLAG_SIZABLE;
    if (!client || (_ZrClientWindowFlags(client) & need) != need) return 0;
    // The caller gives the size inside the insets, and the stored size includes them: insets of
    // 0.5 on both sides and a sizeX of 10 store 11.
    client->sizeX = client->insets[0] + client->insets[1] + sizeX;
    client->sizeY = client->insets[2] + client->insets[3] + sizeY;
    _md_resize_window(client);
    return 1;
}

int ZrSetBackgroundColor(ZrClientRecord *client, int32_t index) {
    if (!client) return 0;
    client->background = index;
    _md_set_background(client);
    return 1;
}

int ZrSetHighlightColor(ZrClientRecord *client, int32_t index) {
    if (!client) return 0;
    // Nothing is redrawn here; _ZrCTableLookup reads the value at each lookup and returns it for
    // classes without a rendition.
    client->highlight = index;
    return 1;
}

int ZrSetContrastColor(ZrClientRecord *client, int32_t index) {
    if (!client) return 0;
    client->contrast = index;
    return 1;
}

/* ---- Maps ------------------------------------------------------------------------- */

ZrMapRecord *ZrCreateMap(ZrClientRecord *client, int32_t) {
    /* A client draws one map: a second one would be lost to every later call. */
    if (!client || client->map) return nullptr;
    auto *map = static_cast<ZrMapRecord *>(_ZrAllocate(sizeof(ZrMapRecord)));
    if (!map) return nullptr;
    map->client = client;
    client->map = map;
    map->pickTolerance = 0.0075;
    map->flags = ZR_MAPFLAG_DRAW_LABELS;
    map->projection = &map->header;
    map->refresh = static_cast<DlState *>(_ZrAllocate(sizeof(DlState)));
    if (!map->refresh) {
        ZrDeleteMap(map);
        return nullptr;
    }
    map->extents[0] = map->extents[2] = ZR_EMPTY_EXTENT_MIN;
    map->extents[1] = map->extents[3] = ZR_EMPTY_EXTENT_MAX;
    dl_reset_state(map->refresh, 0);
    // The result is ignored: a map whose style sheet cannot be read is still returned.
    _ZrMapStyleSheet(map);
    return map;
}

int _ZrMapStyleSheet(ZrMapRecord *map) {
    const char *name = _ZrGetSwitch("ZrStyleSheet");
    if (!name) name = "ZrStyleSheet";
    if (!map) return 0;
    ZrStyleSheetRecord *sheet = _ZrStyleSheetRead(map, name);
    if (!sheet) return 0;
    // The old sheet is released only once the new one has been read, so a failed read keeps the
    // map's present sheet.
    _ZrStyleSheetFree(map->styleSheet);
    map->styleSheet = sheet;
    return 1;
}

int ZrDeleteMap(ZrMapRecord *map) {
    if (!map) return 0;
    dl_free_labels(map);
    // Starts from the list head each time, so a successful ZrRemoveOverlay has to unlink the
    // binding or the loop would not end.
    while (ZrMapOverlay *b = map->overlays) {
        if (ZrRemoveOverlay(map, b->overlay)) continue;
        /* Removal finds a binding by its overlay; one it cannot find still goes. */
        map->overlays = b->next;
        _ZrFree(b->colorMap);
        _ZrFree(b);
    }
    if (map->refresh) dl_reset_state(map->refresh, 0);
    if (map->client && map->client->map == map) map->client->map = nullptr;
    map->client = nullptr;
    _ZrStyleSheetFree(map->styleSheet);
    map->styleSheet = nullptr;
    dl_reset_rendition(map, 1);
    _ZrFree(map->refresh);
    _ZrFree(map);
    return 1;
}

// Deletes the client's map and leaves the client and its window in place; ZrDeleteWindow relies on
// that, as it goes on using the record. Client and map must point at each other, otherwise nothing
// is deleted.
int ZrDeleteClient(ZrClientRecord *client) {
    if (!client || !client->map || client->map->client != client) {
        ZrDebug("*ZrDeleteClient: Unknown window!");
        return 0;
    }
    return ZrDeleteMap(client->map);
}

int _ZrDeleteClientMap(ZrClientRecord *client) { return ZrDeleteClient(client); }
