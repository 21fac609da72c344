/* The window-less device: an abstract 1024 x 1024 surface with no output, on which
 * the engine places clients of its own and converts their geometry. */
#include "engine/zrint.h"

#include <cstdio>

// Gives an instance a drawing surface that shows nothing: colours, patterns, text and shapes are
// ignored or refused, while windows still get a size in pixels. Initialisation attaches the
// surface's measurements to the instance. Creating a window then converts the client's map size to
// pixels, and resizing goes the other way, from pixels back to map size. The engine reaches these
// functions through the operation table at the end, and the resize helper also serves the
// PostScript device.
static int _mdn_initialize(int32_t instance, int32_t, int32_t) {
    if (!zr_instances) return 0;
    auto *d = static_cast<ZrDeviceData *>(_ZrAllocate(sizeof(ZrDeviceData)));
    if (!d) return 0;
    d->width = 1024;
    d->height = 1024;
    d->flags = 0;
    d->aspect = 1.0;
    d->extent = 1024.0;
    d->physicalInches = 12.5;
    zr_instances[instance].data = d;
    return 1;
}

static void _mdn_nothing_instance(int32_t) {}
static void _mdn_nothing_client(ZrClientRecord *) {}
static void _mdn_nothing(void) {}
static void _mdn_queue_event(int32_t, const ZrEventArgs *) {}

// With no particular client, or a caller that will not wait, there is no event. Otherwise the call
// blocks on standard input; the mask keeps a byte in 0 to 255, so -1 can mean nothing but end of
// input.
static int _mdn_wait_event(ZrClientRecord **client, int16_t *, int16_t *, int32_t wait) {
    if (!client || *client == ZR_ANY_CLIENT || !wait) return ZR_EV_NONE;
    int c = getchar();
    return c == EOF ? -1 : (c & 0xFF);
}

static int _mdn_draw_text(DlState *, int32_t, const uint16_t *, int32_t) { return 0; }
static int _mdn_text_metric(DlState *, int32_t, int32_t) { return 0; }
static void _mdn_draw_phase(DlState *, int32_t) {}
static void _mdn_enable_motion(ZrClientRecord *, int32_t) {}
static void _mdn_state_nothing(DlState *) {}

// The insets lie outside the drawable area: a client 10 wide with insets of 1 and 1 has 8 map
// units converted to pixels. The entry's left and top are not written here.
static int _mdn_create_window(ZrClientRecord *client) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    if (!w) return 0;
    int16_t px = 0, py = 0;
    ZrMapToDevice(client->instance, client->sizeX - client->insets[0] - client->insets[1],
                  client->sizeY - client->insets[3] - client->insets[2], &px, &py);
    w->width = px;
    w->height = py;
    return 1;
}

static int _mdn_attach_window(ZrClientRecord *, HWND) { return 0; }
static int _mdn_clear_window(int32_t) { return 1; }

void _md_resize_plain_window(ZrClientRecord *client, const char *who) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    if (!w) return;
    DlState *s = &client->dstate;
    // The bounds count half pixels, so a width of 300 gives winXMax 600; _mdp_set_transform halves
    // them again.
    s->winXMin = 0;
    s->winXMax = static_cast<int16_t>(2 * w->width);
    s->winYMin = 0;
    s->winYMax = static_cast<int16_t>(2 * w->height);

    ZrDeviceToMap(client->instance, w->width, w->height, &client->sizeX, &client->sizeY);
    // The centre is taken before the insets are added, so it is the middle of the drawable area. A
    // mapped width of 8 with insets 1 and 3 gives originX 4 and a final sizeX of 12.
    client->originX = client->sizeX * 0.5;
    client->originY = client->sizeY * 0.5;
    client->sizeX += client->insets[0] + client->insets[1];
    client->sizeY += client->insets[2] + client->insets[3];

    _ZrDebugf("%s: base_x=%lf base_y=%lf", who, client->baseX, client->baseY);
    _ZrDebugf("%s: size_x=%lf size_y=%lf", who, client->sizeX, client->sizeY);
    _ZrDebugf("%s: origin_x=%lf origin_y=%lf", who, client->originX, client->originY);
}

static void _mdn_resize_window(ZrClientRecord *client) { _md_resize_plain_window(client, "_mdn_resize_window"); }

static int _mdn_delete_window(ZrClientRecord *client) {
    _ZrDebugf("_mdn_delete_window: Deleting winnum %ld (zr_window=%lx)", static_cast<long>(client->window),
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(client)));
    return 1;
}

static int _mdn_alloc_color(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
static int _mdn_define_pattern(DlState *, int32_t, int32_t, int32_t) { return 0; }
static void _mdn_draw_points(DlState *, int32_t, const int16_t *) {}
static void _mdn_draw_styled(DlState *, int32_t, const int16_t *, const ZrLineLayer *) {}
static void _mdn_fill_box(DlState *, int32_t, int32_t, int32_t, int32_t) {}
static void _mdn_draw_box(ZrClientRecord *, int32_t, int32_t, int32_t, int32_t) {}
static ZrSavedArea *_mdn_save_image(ZrClientRecord *, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
static ZrSavedArea *_mdn_area_nothing(ZrClientRecord *, ZrSavedArea *) { return nullptr; }

// Entries are matched to operations by position alone, so a new operation must take the same place
// in every device's table.
const ZrDeviceOps zr_windowless_ops = {
    _mdn_initialize,      _mdn_nothing_instance, _mdn_nothing_client, _mdn_nothing,
    _mdn_queue_event,     _mdn_wait_event,       _mdn_draw_text,      _mdn_text_metric,
    _mdn_draw_phase,      _mdn_enable_motion,    _mdn_state_nothing,  _mdn_create_window,
    _mdn_attach_window,   _mdn_clear_window,     _mdn_resize_window,  _mdn_delete_window,
    _mdn_nothing_client,  _mdn_alloc_color,      _mdn_define_pattern, _mdn_draw_points,
    _mdn_draw_styled,     _mdn_fill_box,         _mdn_draw_points,    _mdn_nothing_client,
    _mdn_draw_box,        _mdn_state_nothing,    _mdn_save_image,     _mdn_area_nothing,
    _mdn_area_nothing,    _mdn_state_nothing,
};
