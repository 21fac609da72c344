/* Engine life cycle and the bookkeeping of devices: the class, instance and window
 * tables, and the routing of every device operation to its class's table. */
#include "engine/zrint.h"

#include <cstring>

// -1 means not started, 0 a start that failed, 1 tables allocated, so classes can be registered,
// and 2 the built-in classes registered. Registering a class and opening a device need a value
// above 0.
int zr_engine_state = -1;
ZrWindowEntry *zr_windows = nullptr;
// An entry is free when data is null and devClass is -1; ZrOpenDevice tests both.
ZrInstanceEntry *zr_instances = nullptr;
// The index is the class number. The slots borrow the operation tables, which must outlive the
// engine, and a null slot is unused: ZrInit does not clear them, so this relies on _ZrAllocate
// returning zeroed memory.
static const ZrDeviceOps **zr_classes = nullptr;

// The instance must be set after the clearing: zero is a valid instance number, and a free window
// left at 0 would be routed to the class of instance 0.
static void ResetWindow(ZrWindowEntry *w) {
    std::memset(w, 0, sizeof(*w));
    w->state = ZR_WIN_FREE;
    w->instance = -1;
}

// Forgets data and priv without freeing them, so callers that own them free them first. A devClass
// of -1 makes InstanceOps return null for the entry.
static void ResetInstance(ZrInstanceEntry *e) {
    e->userWindow = 0;
    e->data = nullptr;
    e->priv = nullptr;
    e->devClass = -1;
}

static bool ValidInstance(int32_t instance) {
    return zr_instances && instance >= 0 && instance < ZR_MAX_INSTANCES;
}

// WindowOps, StateOps and ClientOps all end here. A bad number, a free entry or an empty class
// slot gives null, which the callers turn into a no-op or a failure value.
static const ZrDeviceOps *InstanceOps(int32_t instance) {
    if (!ValidInstance(instance) || !zr_classes) return nullptr;
    int32_t cls = zr_instances[instance].devClass;
    if (cls < 0 || cls >= ZR_MAX_CLASSES) return nullptr;
    return zr_classes[cls];
}

ZrWindowEntry *_ZrWindow(int32_t window) {
    if (!zr_windows || window < 0 || window >= ZR_MAX_WINDOWS) return nullptr;
    return &zr_windows[window];
}

static const ZrDeviceOps *WindowOps(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    return w ? InstanceOps(w->instance) : nullptr;
}

static const ZrDeviceOps *StateOps(const DlState *state) {
    return state ? WindowOps(state->window) : nullptr;
}

// Goes by the client's instance rather than its window, so it already works in _ZrOpenWindow
// before a window number has been assigned.
static const ZrDeviceOps *ClientOps(const ZrClientRecord *client) {
    return client ? InstanceOps(client->instance) : nullptr;
}

/* ---- Start-up and shut-down ---------------------------------------------------- */

int ZrInit(void) {
    // A second call returns the current state instead of starting again: 2 after a full start, 0
    // after a failed one.
    if (zr_engine_state != -1) return zr_engine_state;

    zr_debug_flag = _ZrGetSwitch("ZrDebug") != nullptr;
    zr_trace_flag = _ZrGetSwitch("dl_trace_on") != nullptr;
    _ZrDeleteLog();

    zr_classes = static_cast<const ZrDeviceOps **>(_ZrAllocate(ZR_MAX_CLASSES * sizeof(*zr_classes)));
    if (!zr_classes) {
        ZrDebug("*_md_init_dev_class: Allocate failed for dev_class!");
        goto failed;
    }
    zr_instances = static_cast<ZrInstanceEntry *>(_ZrAllocate(ZR_MAX_INSTANCES * sizeof(*zr_instances)));
    if (!zr_instances) {
        ZrDebug("*_md_init_dev_vec: Allocate failed for dev_vec!");
        goto failed;
    }
    for (int i = 0; i < ZR_MAX_INSTANCES; ++i) ResetInstance(&zr_instances[i]);
    zr_windows = static_cast<ZrWindowEntry *>(_ZrAllocate(ZR_MAX_WINDOWS * sizeof(*zr_windows)));
    if (!zr_windows) {
        ZrDebug("*_md_init_winary: Allocate failed for winary!");
        goto failed;
    }
    for (int i = 0; i < ZR_MAX_WINDOWS; ++i) ResetWindow(&zr_windows[i]);
    // ZrRegisterDevClass refuses a state of 0 or less, so this has to come before the
    // registrations.
    zr_engine_state = 1;

    // The ZR_CLASS_ constants are used as table indexes, and registration hands out the first free
    // slot: the order of these three calls must follow the constants' values, or the start fails.
    if (ZrRegisterDevClass(&zr_windowless_ops) != ZR_CLASS_WINDOWLESS ||
        ZrRegisterDevClass(&zr_display_ops) != ZR_CLASS_DISPLAY ||
        ZrRegisterDevClass(&zr_postscript_ops) != ZR_CLASS_POSTSCRIPT)
        goto failed;

    zr_engine_state = 2;
    // On an empty table this takes instance 0. If it fails, ZrExit leaves the state at -1, so a
    // later ZrInit tries again, unlike the failures that go through the label below.
    if (ZrOpenDevice(ZR_CLASS_WINDOWLESS, 0, 0) < 0) {
        ZrExit();
        return 0;
    }
    return 1;

failed:
    // ZrExit copes with tables that were not yet allocated. It ends by setting -1, so the 0 that
    // makes later ZrInit calls fail at once must be stored after it.
    ZrExit();
    zr_engine_state = 0;
    return 0;
}

// Devices are closed while the class and window tables still exist, since ZrCloseDevice needs both
// to delete windows and call terminate. Pointers are nulled after freeing, so later routed calls
// find no class.
void ZrExit(void) {
    if (zr_instances) {
        for (int32_t i = 0; i < ZR_MAX_INSTANCES; ++i)
            if (zr_instances[i].data) ZrCloseDevice(i, 1);
    }
    if (zr_engine_state > 0) _ZrCloseAllOverlays();
    _ZrFree(zr_classes);
    zr_classes = nullptr;
    _ZrFree(zr_instances);
    zr_instances = nullptr;
    if (zr_windows) {
        for (int i = 0; i < ZR_MAX_WINDOWS; ++i) _md_free_events(&zr_windows[i]);
        _ZrFree(zr_windows);
        zr_windows = nullptr;
    }
    _md_cleanup();
    zr_engine_state = -1;
}

/* ---- Classes and instances ----------------------------------------------------- */

int ZrRegisterDevClass(const ZrDeviceOps *ops) {
    if (zr_engine_state <= 0 || !zr_classes || !ops) return -1;
    // Registering the same table twice returns its first number, so a table never fills two slots.
    for (int i = 0; i < ZR_MAX_CLASSES; ++i)
        if (zr_classes[i] == ops) return i;
    for (int i = 0; i < ZR_MAX_CLASSES; ++i) {
        if (!zr_classes[i]) {
            zr_classes[i] = ops;
            return i;
        }
    }
    ZrDebug("*_md_register_dev_class: Device class table full!!");
    return -1;
}

// Returns the instance number, which can be 0, or -1 on failure. The class's initialize must
// return 1 and also set data, as data marks the entry as open for ZrCloseDevice and ZrExit.
int ZrOpenDevice(int32_t devClass, int32_t mode, int32_t flag) {
    if (zr_engine_state <= 0 || devClass == -1) return -1;
    if (devClass < 0 || devClass >= ZR_MAX_CLASSES || !zr_classes[devClass]) return -1;

    int32_t instance = -1;
    for (int32_t i = 0; i < ZR_MAX_INSTANCES; ++i) {
        if (!zr_instances[i].data && zr_instances[i].devClass == -1) {
            instance = i;
            break;
        }
    }
    if (instance < 0) return -1;

    ZrInstanceEntry *e = &zr_instances[instance];
    // Set before initialize runs, so that the entry can be routed from within it and a nested open
    // does not take the same entry while data is still null.
    e->devClass = devClass;
    // A flag of -1, as ZrOpenDisplay passes, is recorded in userWindow and reaches initialize as
    // 0.
    if (flag == -1) {
        e->userWindow = 1;
        flag = 0;
    } else {
        e->userWindow = 0;
    }
    if (zr_classes[devClass]->initialize(instance, mode, flag) == 1 && e->data) return instance;

    /* A failed open leaves the entry free, so the next open can take it. */
    _ZrFree(e->data);
    _ZrFree(e->priv);
    ResetInstance(e);
    return -1;
}

int ZrOpenDisplay(int32_t mode) { return ZrOpenDevice(ZR_CLASS_DISPLAY, mode, -1); }

// Without force a busy or open window makes the call return 0 and change nothing. With force the
// windows are deleted first, because their class is found through the instance entry that is
// cleared at the end.
int ZrCloseDevice(int32_t instance, int32_t force) {
    if (!ValidInstance(instance) || !zr_instances[instance].data) return 0;

    for (int32_t i = 0; i < ZR_MAX_WINDOWS; ++i) {
        ZrWindowEntry *w = &zr_windows[i];
        if (w->instance != instance || (w->state != ZR_WIN_BUSY && w->state != ZR_WIN_OPEN)) continue;
        if (!force) return 0;
    }
    if (force) {
        for (int32_t i = 0; i < ZR_MAX_WINDOWS; ++i) {
            ZrWindowEntry *w = &zr_windows[i];
            if (w->instance == instance && (w->state == ZR_WIN_BUSY || w->state == ZR_WIN_OPEN))
                ZrDeleteWindow(w->client);
        }
    }

    const ZrDeviceOps *ops = InstanceOps(instance);
    if (ops) ops->terminate(instance);
    ZrInstanceEntry *e = &zr_instances[instance];
    _ZrFree(e->data);
    _ZrFree(e->priv);
    ResetInstance(e);
    return 1;
}

int ZrAllocColor(int32_t instance, int32_t red, int32_t green, int32_t blue, int32_t flag) {
    const ZrDeviceOps *ops = InstanceOps(instance);
    return ops ? ops->allocColor(instance, red, green, blue, flag) : 0;
}

/* ---- Accessors ----------------------------------------------------------------- */

int32_t _ZrInstanceUserWindow(int32_t instance) {
    return ValidInstance(instance) ? zr_instances[instance].userWindow : 0;
}

ZrDeviceData *_ZrInstanceData(int32_t instance) {
    return ValidInstance(instance) ? zr_instances[instance].data : nullptr;
}

void *_ZrInstancePrivate(int32_t instance) {
    return ValidInstance(instance) ? zr_instances[instance].priv : nullptr;
}

ZrDeviceData *_ZrWindowDeviceData(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    return w ? _ZrInstanceData(w->instance) : nullptr;
}

ZrClientRecord *_ZrWindowClient(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    return w ? w->client : nullptr;
}

uint32_t _ZrClientWindowFlags(const ZrClientRecord *client) {
    ZrWindowEntry *w = client ? _ZrWindow(client->window) : nullptr;
    return w ? w->flags : 0;
}

// Scales the longer pixel side to 1 and gives the other in proportion, divided by aspect: 800 by
// 600 at aspect 1 gives 1 and 0.75, 600 by 800 gives 0.75 and 1. Both are 0 for a device with no
// usable size.
void _ZrDeviceExtents(int32_t instance, double *x, double *y) {
    *x = *y = 0.0;
    ZrDeviceData *d = _ZrInstanceData(instance);
    if (!d || d->width <= 0 || d->height <= 0 || d->aspect == 0.0) return;
    double w = d->width, h = d->height;
    if (h > w) {
        *x = w / d->aspect / h;
        *y = 1.0;
    } else {
        *x = 1.0;
        *y = h / d->aspect / w;
    }
}

/* ---- Windows of clients -------------------------------------------------------- */

int _ZrOpenWindow(ZrClientRecord *client, int engineOwned, HWND hwnd) {
    const ZrDeviceOps *ops = ClientOps(client);
    if (!ops || !zr_windows) return 0;

    int32_t number = -1;
    for (int32_t i = 0; i < ZR_MAX_WINDOWS; ++i) {
        if (zr_windows[i].state == ZR_WIN_FREE) {
            number = i;
            break;
        }
    }
    if (number < 0) return 0;

    ZrWindowEntry *w = &zr_windows[number];
    // BUSY claims the slot during the class call: a nested open skips it, _ZrRelayoutWindows
    // leaves it alone, and ZrCloseDevice counts it as in use.
    w->state = ZR_WIN_BUSY;
    w->flags = 0;
    if (!engineOwned) w->flags = ZR_WINFLAG_CALLER | (hwnd ? 0u : static_cast<uint32_t>(ZR_WINFLAG_SIZABLE));
    w->client = client;
    w->instance = client->instance;
    client->window = number;
    client->dstate.window = number;
    ZrDeviceData *data = _ZrInstanceData(client->instance);
    if (data && (data->flags & ZR_DEVFLAG_WHOLE_PATHS)) client->dstate.modeFlags |= 4;

    int ok = engineOwned ? ops->createWindow(client) : ops->attachWindow(client, hwnd);
    if (ok == 1) {
        w->state = ZR_WIN_OPEN;
        return 1;
    }
    // Failure undoes the steps above: events go before ResetWindow wipes the entry that holds
    // them, then the client's numbers and the mode bit are cleared.
    _md_free_events(w);
    ResetWindow(w);
    client->window = -1;
    client->dstate.window = -1;
    client->dstate.modeFlags &= ~4u;
    return 0;
}

// The entry is released only when the class reports 1. After a refusal it stays BUSY and linked to
// the client, so its number is not handed out again.
int _ZrCloseWindow(ZrClientRecord *client) {
    ZrWindowEntry *w = client ? _ZrWindow(client->window) : nullptr;
    if (!w) return 0;
    w->state = ZR_WIN_BUSY;
    const ZrDeviceOps *ops = ClientOps(client);
    if (!ops || ops->deleteWindow(client) != 1) return 0;
    _md_free_events(w);
    ResetWindow(w);
    client->window = -1;
    return 1;
}

void _ZrRelayoutWindows(int32_t instance) {
    if (!zr_windows) return;
    for (int32_t i = 0; i < ZR_MAX_WINDOWS; ++i) {
        ZrWindowEntry *w = &zr_windows[i];
        if (w->state == ZR_WIN_OPEN && w->instance == instance && w->client)
            _md_resize_window(w->client);
    }
}

/* ---- Routing ------------------------------------------------------------------- */

void _md_queue_event_on(int32_t instance, const ZrEventArgs *event) {
    if (const ZrDeviceOps *ops = InstanceOps(instance)) ops->queueEvent(instance, event);
}

// The instance picks the class but is not passed on to waitEvent. With no class the call returns
// at once, without waiting, and leaves the outputs unset.
int _md_wait_event_on(int32_t instance, ZrClientRecord **client, int16_t *x, int16_t *y,
                      int32_t wait) {
    const ZrDeviceOps *ops = InstanceOps(instance);
    if (!ops) return ZR_EV_NONE;
    return ops->waitEvent(client, x, y, wait);
}

// Returns -1, not 0, when the state leads to no class; _md_text_metric does the same.
int _md_draw_text(DlState *state, int32_t font, const uint16_t *chars, int32_t count) {
    const ZrDeviceOps *ops = StateOps(state);
    return ops ? ops->drawText(state, font, chars, count) : -1;
}

int _md_text_metric(DlState *state, int32_t font, int32_t metric) {
    const ZrDeviceOps *ops = StateOps(state);
    return ops ? ops->textMetric(state, font, metric) : -1;
}

void _md_draw_phase(DlState *state, int32_t phase) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->drawPhase(state, phase);
}

void _md_release_dc(DlState *state) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->releaseDc(state);
}

int _md_clear_window(int32_t window) {
    const ZrDeviceOps *ops = WindowOps(window);
    return ops ? ops->clearWindow(window) : 0;
}

void _md_resize_window(ZrClientRecord *client) {
    if (const ZrDeviceOps *ops = ClientOps(client)) ops->resizeWindow(client);
}

void _md_set_background(ZrClientRecord *client) {
    if (const ZrDeviceOps *ops = ClientOps(client)) ops->setBackground(client);
}

int _md_define_pattern(DlState *state, int32_t pattern, int32_t symbolSet, int32_t pattern2) {
    const ZrDeviceOps *ops = StateOps(state);
    return ops ? ops->definePattern(state, pattern, symbolSet, pattern2) : 0;
}

void _md_draw_polyline(DlState *state, int32_t count, const int16_t *points) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->drawPolyline(state, count, points);
}

void _md_draw_styled_polyline(DlState *state, int32_t count, const int16_t *points,
                              const ZrLineLayer *layers) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->drawStyledPolyline(state, count, points, layers);
}

void _md_fill_box(DlState *state, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->fillBox(state, x1, y1, x2, y2);
}

void _md_fill_polygon(DlState *state, int32_t count, const int16_t *points) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->fillPolygon(state, count, points);
}

void _md_window_ready(ZrClientRecord *client) {
    if (const ZrDeviceOps *ops = ClientOps(client)) ops->windowReady(client);
}

void _md_show_image(DlState *state) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->showImage(state);
}

// The three image calls give null when the client leads to no class, and an area passed in is then
// neither restored nor freed.
ZrSavedArea *_md_save_image(ZrClientRecord *client, int32_t x, int32_t y, int32_t w, int32_t h) {
    const ZrDeviceOps *ops = ClientOps(client);
    return ops ? ops->saveImage(client, x, y, w, h) : nullptr;
}

ZrSavedArea *_md_restore_image(ZrClientRecord *client, ZrSavedArea *area) {
    const ZrDeviceOps *ops = ClientOps(client);
    return ops ? ops->restoreImage(client, area) : nullptr;
}

ZrSavedArea *_md_free_image(ZrClientRecord *client, ZrSavedArea *area) {
    const ZrDeviceOps *ops = ClientOps(client);
    return ops ? ops->freeImage(client, area) : nullptr;
}

void _md_set_transform(DlState *state) {
    if (const ZrDeviceOps *ops = StateOps(state)) ops->setTransform(state);
}

void _md_enable_motion(ZrClientRecord *client, int32_t on) {
    if (const ZrDeviceOps *ops = ClientOps(client)) ops->enableMotion(client, on);
}

void _md_draw_box(ZrClientRecord *client, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (const ZrDeviceOps *ops = ClientOps(client)) ops->drawBox(client, x, y, w, h);
}
