/* The event queue shared by the devices that own platform windows: window messages
 * become engine events queued per window, and are taken back in table order. */
#include "engine/zrint.h"

/* The engine opens the window-less device first, so the display is instance 1. */
static const int32_t kDisplayInstance = 1;

void _md_free_events(ZrWindowEntry *window) {
    if (!window) return;
    ZrEvent *e = window->events;
    while (e) {
        ZrEvent *next = e->next;
        _ZrFree(e);
        e = next;
    }
    window->events = nullptr;
}

void _md_queue_event(int32_t instance, const ZrEventArgs *event) {
    if (!zr_windows || !event) return;
    for (int32_t i = 0; i < ZR_MAX_WINDOWS; ++i) {
        ZrWindowEntry *w = &zr_windows[i];
        if (w->instance != instance || w->state != ZR_WIN_OPEN || w->hwnd != event->hwnd) continue;

        ZrEvent *rec = static_cast<ZrEvent *>(_ZrAllocate(sizeof(ZrEvent)));
        if (!rec) {
            ZrDebug("*_md_queue_event: ZrAllocate failure!");
            return;
        }
        rec->next = nullptr;
        rec->code = event->code;
        rec->x = static_cast<int16_t>(event->x);
        rec->y = static_cast<int16_t>(event->y);
        ZrEvent **tail = &w->events;
        while (*tail) tail = &(*tail)->next;
        *tail = rec;
        return;
    }
}

/* Takes the oldest event of the first window (in table order) that has one. */
static int TakeQueued(ZrClientRecord **client, int16_t *x, int16_t *y) {
    for (int32_t i = 0; i < ZR_MAX_WINDOWS; ++i) {
        ZrWindowEntry *w = &zr_windows[i];
        if (w->state != ZR_WIN_OPEN || w->instance != kDisplayInstance) continue;
        if (*client != ZR_ANY_CLIENT && w->client != *client) continue;
        while (ZrEvent *e = w->events) {
            w->events = e->next;
            int32_t code = e->code;
            *x = e->x;
            *y = e->y;
            _ZrFree(e);
            if (code == ZR_EV_MOTION && !(w->flags & ZR_WINFLAG_MOTION)) continue;
            *client = w->client;
            return code;
        }
    }
    return ZR_EV_NONE;
}

int _md_wait_event(ZrClientRecord **client, int16_t *x, int16_t *y, int32_t wait) {
    if (!zr_windows || !client || !x || !y) return ZR_EV_NONE;
    for (;;) {
        int code = TakeQueued(client, x, y);
        if (code != ZR_EV_NONE) return code;

        HWND hwnd = nullptr;
        if (*client != ZR_ANY_CLIENT) {
            ZrWindowEntry *w = _ZrWindow((*client)->window);
            hwnd = w ? w->hwnd : nullptr;
        }
        MSG msg;
        if (!wait) {
            if (!PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) return ZR_EV_NONE;
        } else {
            /* A quit sent to a window is dispatched like any message, so it becomes a
             * close request; only a thread-wide quit (no window) ends the wait. */
            BOOL got = GetMessageA(&msg, hwnd, 0, 0);
            if (got == -1 || (got == 0 && !msg.hwnd)) return ZR_EV_NONE;
        }
        HACCEL accel = _mdd_accelerators(kDisplayInstance);
        if (!accel || !TranslateAcceleratorA(msg.hwnd, accel, &msg)) TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
