/* Clients: viewports on a device instance, each with its own window and display
 * state. */
#include "zrint.h"

static ZrClientRecord *NewClient(int32_t instance) {
    auto *c = static_cast<ZrClientRecord *>(_ZrAllocate(sizeof(ZrClientRecord)));
    if (!c) return nullptr;
    c->instance = instance;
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

ZrClientRecord *ZrCreateClient(int32_t instance, HWND hwnd) {
    if (instance == -1 || !_ZrInstanceData(instance) || !_ZrInstanceUserWindow(instance)) return nullptr;
    ZrClientRecord *c = NewClient(instance);
    return c ? FinishClient(c, 0, hwnd) : nullptr;
}

ZrClientRecord *_ZrCreateClientRect(int32_t instance, double baseX, double baseY, double sizeX, double sizeY) {
    if (instance == -1 || !_ZrInstanceData(instance) || _ZrInstanceUserWindow(instance)) return nullptr;
    if (!(sizeX > 0.0) || !(sizeY > 0.0)) return nullptr;
    ZrClientRecord *c = NewClient(instance);
    if (!c) return nullptr;
    c->baseX = baseX;
    c->baseY = baseY;
    c->sizeX = sizeX;
    c->sizeY = sizeY;
    return FinishClient(c, 1, nullptr);
}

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
    client->sizeX = client->insets[0] + client->insets[1] + sizeX;
    client->sizeY = client->insets[2] + client->insets[3] + sizeY;
    _md_resize_window(client);
    return 1;
}

/* Maps are not built yet: a client never carries one. */
int _ZrDeleteClientMap(ZrClientRecord *client) {
    if (client) client->map = nullptr;
    return 1;
}
