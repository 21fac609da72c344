/* Rulers engine: the state record, conversions, placement, areas, pointer marks and
 * the start of tracking actions. The window class is in rulerwnd.cpp. */
#include "ui/controls/rulers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Engines created and not yet destroyed. A failed creation does not count.
static int g_liveEngines = 0;

// Rounds halves away from zero, so positions on both sides of zero mirror each other: 2.5 gives 3
// and -2.5 gives -3.
static int RoundAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

/* A list whose count names no pair (0) or too many is not laid out. */
static bool ListValid(const RulerStopList &list) { return list.count >= 1 && list.count <= RULER_MAX_STOPS; }

/* Sum of every width and gap but the last gap (the last width alone for one). */
static double ListSpanValue(const RulerStopList &list) {
    // An invalid list counts as zero width, which callers take as having no span. For pairs (100,
    // 10) and (200, 20) the sum is 100 + 10 + 200 = 310, as the last gap is left out.
    if (!ListValid(list)) return 0;
    double sum = 0;
    for (int i = 0; i < list.count; i++) {
        sum += list.pairs[i][0];
        if (i + 1 < list.count) sum += list.pairs[i][1];
    }
    return sum;
}

// Creation and windows ----------------------------------------------------------------

HRULER RulerCreate() {
    // The block stays locked for the engine's whole life, so the pointer itself serves as the
    // handle. Zero filling gives null windows, empty lists, zero offsets and tracking state 0; the
    // lines below set just the fields that must start otherwise.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(RulerEngine));
    if (memory == nullptr) return nullptr;
    RulerEngine *e = static_cast<RulerEngine *>(GlobalLock(memory));
    if (e == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    e->horzResolution = e->vertResolution = UNIT_DEFAULT_RESOLUTION;
    e->horzScale = e->vertScale = 1.0;
    e->horzUnit = e->vertUnit = UNIT_INCH;
    e->mode = 1;
    e->columnAxis = 1;
    e->option = 1;
    e->style = 7;
    // The constants are pixel positions turned into internal units, so the resolution has to be
    // set before them. RulerSetResolution does not recompute them.
    const double pixels[3] = {100, 300, 500};
    for (int i = 0; i < 3; i++)
        e->pixelConst[i] = RoundAway(UnitToInternal(UNIT_PIXEL, e->horzResolution, pixels[i]));
    e->snapMin = RoundAway(UnitToInternal(UNIT_PIXEL, e->horzResolution, 0));
    e->snapMax = RoundAway(UnitToInternal(UNIT_PIXEL, e->horzResolution, 100));
    // Kept as a double, so a fine step is not lost to rounding; RulerSnap rounds the snapped value
    // instead.
    e->snapStep = UnitToInternal(UNIT_INCH, e->horzResolution, 0.001);
    // -1 stands for no mark. Zero would be a real position, and the drawing code would try to
    // remove a line that was never drawn there.
    e->markPos = {-1, -1};
    e->drawnMark = {-1, -1};
    e->intPair[0] = e->intPair[1] = -1;
    e->doublePair[0] = e->doublePair[1] = 1.0;
    e->markerKind = 0;
    // No tab is chosen yet; RulerTrack refuses to drag a tab while this is negative.
    e->tabIndex = -1;
    g_liveEngines++;
    return e;
}

void RulerDestroy(HRULER e) {
    if (e == nullptr) return;
    // The global handle is recovered from the locked pointer. The ruler windows are not destroyed
    // here; RulerDestroyWindows does that and needs the engine still alive.
    HGLOBAL memory = GlobalHandle(e);
    GlobalUnlock(memory);
    GlobalFree(memory);
    g_liveEngines--;
}

int RulerLiveCount() { return g_liveEngines; }

void RulerSetHostWindow(HRULER e, HWND window) {
    if (e) e->host = window;
}
void RulerSetOwner(HRULER e, HWND window) {
    if (e) e->view = window;
}

int RulerSetNotify(HRULER e, HWND window, int id) {
    if (e == nullptr) return 0;
    e->notify = window;
    // An id of 0 changes the window but keeps the earlier id; the return value is then 0, not the
    // id in use.
    if (id != 0) e->notifyId = id;
    return id;
}

LRESULT RulerNotify(HRULER e, int event) {
    if (e == nullptr || e->notify == nullptr) return 0;
    // The call is synchronous and returns the receiver's answer. Id and event share one parameter,
    // so 16 bits of each arrive.
    return SendMessageA(e->notify, RULER_NOTIFY_MESSAGE, MAKEWPARAM(e->notifyId, event),
                        reinterpret_cast<LPARAM>(e));
}

HWND RulerGetWindow(HRULER e, int role) {
    if (e == nullptr) return nullptr;
    switch (role) {
        case RULER_VERTICAL:
            return e->vertical;
        case RULER_HORIZONTAL:
            return e->horizontal;
        case RULER_CORNER:
            return e->corner;
        default:
            return nullptr;
    }
}

int RulerGetWindowRect(HRULER e, int which, RECT *rect) {
    if (e == nullptr || rect == nullptr) return 0;
    // Emptied first, so an unknown selector returns 0 with an empty rectangle, and a ruler without
    // a window returns 1 with one.
    SetRectEmpty(rect);
    if (which == 0 || which == 1) {
        HWND w = which == 0 ? e->vertical : e->horizontal;
        if (w != nullptr) GetWindowRect(w, rect);
        return 1;
    }
    // Selector 2 gives a size instead of a place: left and top stay 0, right is the vertical
    // ruler's width and bottom the horizontal ruler's height. Layout and placement both use it,
    // even before the windows exist.
    if (which == 2) {
        const RulerClassMetrics *m = RulerGetClassMetrics();
        rect->right = m->verticalWidth;
        rect->bottom = e->altHeight ? m->heights[2] : (e->heightMode == 2 ? m->heights[1] : m->heights[0]);
        return 1;
    }
    return 0;
}

/* The windows the bits select: horizontal, vertical, and the corner with any bit. */
static int Selected(HRULER e, int flags, HWND out[3]) {
    // Fills the array from the front and returns how many entries are set; the entries after that
    // are not initialized.
    int n = 0;
    if ((flags & RULER_BIT_HORZ) && e->horizontal) out[n++] = e->horizontal;
    if ((flags & RULER_BIT_VERT) && e->vertical) out[n++] = e->vertical;
    if ((flags & 3) && e->corner) out[n++] = e->corner;
    return n;
}

int RulerShow(HRULER e, int flags, BOOL show) {
    if (e == nullptr) return 0;
    // With no window left there is nothing to track on, so a stale tracking state is dropped here
    // as well as in RulerDestroyWindows.
    if (!e->horizontal && !e->vertical && !e->corner) {
        e->trackState = 0;
        return 0;
    }
    HWND w[3];
    const int n = Selected(e, flags, w);
    for (int i = 0; i < n; i++) ShowWindow(w[i], show ? SW_SHOW : SW_HIDE);
    // Tells whether the bits selected a window, not whether its visibility changed.
    return n > 0;
}

void RulerDestroyWindows(HRULER e, int flags) {
    if (e == nullptr) return;
    if ((flags & RULER_BIT_HORZ) && e->horizontal) {
        // The field is cleared before the window goes, because DestroyWindow sends messages
        // synchronously and code they reach must not find a dying handle in the engine.
        HWND w = e->horizontal;
        e->horizontal = nullptr;
        DestroyWindow(w);
    }
    if ((flags & RULER_BIT_VERT) && e->vertical) {
        HWND w = e->vertical;
        e->vertical = nullptr;
        DestroyWindow(w);
    }
    // The corner has no bit of its own here: it stays as long as one ruler remains and goes with
    // the last one, which also ends tracking.
    if (!e->horizontal && !e->vertical) {
        if (e->corner) {
            HWND w = e->corner;
            e->corner = nullptr;
            DestroyWindow(w);
        }
        e->trackState = 0;
    }
}

void RulerInvalidate(HRULER e, int flags) {
    if (e == nullptr) return;
    HWND w[3];
    const int n = Selected(e, flags, w);
    for (int i = 0; i < n; i++) InvalidateRect(w[i], nullptr, FALSE);
}

void RulerRepaint(HRULER e, int flags, BOOL erase) {
    if (e == nullptr) return;
    HWND w[3];
    const int n = Selected(e, flags, w);
    for (int i = 0; i < n; i++) {
        // Unlike RulerInvalidate, this paints before returning, so the engine's fields must
        // already hold their new values when it is called.
        InvalidateRect(w[i], nullptr, erase);
        UpdateWindow(w[i]);
    }
}

int RulerLayout(HRULER e, int flags) {
    if (e == nullptr || e->view == nullptr) return 0;
    RECT v, t;
    GetClientRect(e->view, &v);
    RulerGetWindowRect(e, 2, &t);
    const UINT keep = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    // Just the sizes are set here: each ruler runs along the full view and takes its thickness
    // from the class metrics. Places are left to RulerSetPosition below.
    if (e->horizontal) SetWindowPos(e->horizontal, nullptr, 0, 0, v.right - v.left, t.bottom, keep);
    if (e->vertical) SetWindowPos(e->vertical, nullptr, 0, 0, t.right, v.bottom - v.top, keep);
    if (e->corner) SetWindowPos(e->corner, nullptr, 0, 0, t.right, t.bottom, keep);
    RulerInvalidate(e, flags);
    // Applies the stored position again, so that a view that has shrunk pulls the rulers back
    // inside its new limits.
    RulerSetPosition(e, e->rulerPos, 3);
    return 0;
}

void RulerSetPosition(HRULER e, POINT point, int flags) {
    if (e == nullptr) return;
    RECT t, v = {0, 0, 0, 0};
    RulerGetWindowRect(e, 2, &t);
    const int W = t.right, H = t.bottom;
    if (e->view) GetClientRect(e->view, &v);
    // The horizontal ruler moves up and down and the vertical one sideways, so each bit takes one
    // coordinate of the point; the other keeps its stored value.
    int x = e->rulerPos.x, y = e->rulerPos.y;
    if (flags & RULER_BIT_HORZ) y = point.y;
    if (flags & RULER_BIT_VERT) x = point.x;
    // The ruler may pass the far edge by one pixel: in a view 400 wide, a ruler 20 wide stops at x
    // = 381 and covers 381 to 400. The lower limit is applied last, so it wins when the view is
    // narrower than the ruler.
    x = std::max<int>(v.left, std::min<int>(x, v.right - W + 1));
    y = std::max<int>(v.top, std::min<int>(y, v.bottom - (H - 1)));
    // The corner starts from its present place in its parent's coordinates. When one ruler moves,
    // one coordinate changes and the corner follows it without jumping.
    POINT corner = {0, 0};
    if (e->corner) {
        RECT r;
        GetWindowRect(e->corner, &r);
        corner = {r.left, r.top};
        ScreenToClient(GetParent(e->corner), &corner);
    }
    const UINT keep = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    if ((flags & RULER_BIT_HORZ) && e->horizontal) {
        SetWindowPos(e->horizontal, nullptr, v.left, y, 0, 0, keep);
        corner.y = y;
    }
    if ((flags & RULER_BIT_VERT) && e->vertical) {
        SetWindowPos(e->vertical, nullptr, x, v.top, 0, 0, keep);
        corner.x = x;
    }
    if ((flags & 3) && e->corner) SetWindowPos(e->corner, nullptr, corner.x, corner.y, 0, 0, keep);
    // The limited position is stored, not the requested one, so RulerGetPosition reports where the
    // rulers are.
    e->rulerPos = {x, y};
    RulerInvalidate(e, 3);
}

void RulerGetPosition(HRULER e, POINT *point, int flags) {
    if (e == nullptr || point == nullptr) return;
    // A coordinate whose bit or window is missing is left untouched, so the caller should fill the
    // point beforehand.
    if ((flags & RULER_BIT_HORZ) && e->horizontal) point->y = e->rulerPos.y;
    if ((flags & RULER_BIT_VERT) && e->vertical) point->x = e->rulerPos.x;
}

void RulerMoveWindows(HRULER e, int flags, int x, int y, int width, int height) {
    if (e == nullptr) return;
    HWND w[2] = {(flags & RULER_BIT_HORZ) ? e->horizontal : nullptr,
                 (flags & RULER_BIT_VERT) ? e->vertical : nullptr};
    for (HWND h : w) {
        if (h == nullptr) continue;
        RECT r;
        GetWindowRect(h, &r);
        // A width or height of 0 keeps the present one. Nothing is painted per move; the repaint
        // below does it once, with erasing. The stored ruler position is not changed by this path.
        MoveWindow(h, x, y, width ? width : r.right - r.left, height ? height : r.bottom - r.top, FALSE);
    }
    RulerRepaint(e, 3, TRUE);
}

// Measures ----------------------------------------------------------------------------

int RulerSetScale(HRULER e, double horizontal, double vertical) {
    // Written as a negated comparison so that a NaN is refused too. One bad factor leaves both
    // scales as they were, and the conversions can divide by them.
    if (e == nullptr || !(horizontal > 0) || !(vertical > 0)) return 0;
    e->horzScale = horizontal;
    e->vertScale = vertical;
    return 1;
}

void RulerSetResolution(HRULER e, double horizontal, double vertical) {
    if (e == nullptr) return;
    e->horzResolution = horizontal < 1.0 ? UNIT_DEFAULT_RESOLUTION : horizontal;
    e->vertResolution = vertical < 1.0 ? UNIT_DEFAULT_RESOLUTION : vertical;
}

void RulerSetUnit(HRULER e, UnitKind unit, int flags) {
    if (e == nullptr) return;
    // Units, like the offsets below, are taken just for a ruler whose window exists, so the
    // windows must be created before these calls. The origin has no such condition.
    if ((flags & RULER_BIT_HORZ) && e->horizontal) e->horzUnit = unit;
    if ((flags & RULER_BIT_VERT) && e->vertical) e->vertUnit = unit;
}

void RulerSetOffset(HRULER e, POINT point, int flags) {
    if (e == nullptr) return;
    if ((flags & RULER_BIT_HORZ) && e->horizontal) e->horzOffset = point.x;
    if ((flags & RULER_BIT_VERT) && e->vertical) e->vertOffset = point.y;
}

void RulerSetOrigin(HRULER e, POINT point, int flags) {
    if (e == nullptr) return;
    if (flags & RULER_BIT_HORZ) e->originX = point.x;
    if (flags & RULER_BIT_VERT) e->originY = point.y;
}

void RulerGetOrigin(HRULER e, POINT *point) {
    if (e == nullptr || point == nullptr) return;
    point->x = RoundAway(e->originX);
    point->y = RoundAway(e->originY);
}

// Conversions --------------------------------------------------------------------------

int RulerValueToPixels(HRULER e, int axis, double value) {
    if (e == nullptr) return 0;
    // Scaling comes before the unit conversion and rounding happens once, at the end. The result
    // is a distance: RulerValueToClient adds the offset and RulerColumnPosition the start of the
    // active column.
    if (axis == 1) return RoundAway(UnitFromInternal(UNIT_PIXEL, e->horzResolution, value * e->horzScale));
    if (axis == 0) return RoundAway(UnitFromInternal(UNIT_PIXEL, e->vertResolution, value * e->vertScale));
    return 0;
}

int RulerValueToClient(HRULER e, int axis, double value) {
    if (e == nullptr || (axis != 0 && axis != 1)) return 0;
    return RulerValueToPixels(e, axis, value) + (axis == 1 ? e->horzOffset : e->vertOffset);
}

int RulerPixelsToValue(HRULER e, int axis, int pixels) {
    if (e == nullptr) return 0;
    // The inverse of RulerValueToPixels, but any axis other than 1 counts as vertical. Both
    // directions round, so a value sent there and back need not return unchanged.
    if (axis == 1) return RoundAway(UnitToInternal(UNIT_PIXEL, e->horzResolution, pixels) / e->horzScale);
    return RoundAway(UnitToInternal(UNIT_PIXEL, e->vertResolution, pixels) / e->vertScale);
}

int RulerClientToValue(HRULER e, int axis, int position) {
    if (e == nullptr) return 0;
    // The offset is removed before the conversion because it is in pixels: position 130 with
    // offset 30 converts a distance of 100.
    return RulerPixelsToValue(e, axis, position - (axis == 1 ? e->horzOffset : e->vertOffset));
}

int RulerColumnPosition(HRULER e, int axis, double value) {
    if (e == nullptr) return 0;
    // Measured from the active column's rectangle, so RulerRecomputeAreas must have run since the
    // column or the lists last changed.
    return RulerValueToPixels(e, axis, value) + (axis == 1 ? e->activeRect.left : e->activeRect.top);
}

int RulerSnap(HRULER e, double value) {
    if (e == nullptr || !(e->snapStep > 0)) return 0;
    // Rounds down to the grid first and limits afterwards, so the limits need not lie on it. With
    // step 10 and limits 0 to 95, 27 gives 20, -3 gives -10 and then 0, and 120 gives 95.
    int v = RoundAway(std::floor(value / e->snapStep) * e->snapStep);
    if (v < e->snapMin) v = e->snapMin;
    if (v > e->snapMax) v = e->snapMax;
    return v;
}

int RulerListSpan(HRULER e, const RulerStopList *list, int axis) {
    if (e == nullptr || list == nullptr || !ListValid(*list)) return 0;
    if (axis == 1) return RulerValueToPixels(e, 1, ListSpanValue(*list));
    // The vertical span adds each part in whole pixels.
    int span = 0;
    for (int i = 0; i < list->count; i++) {
        // Each part is cut to whole pixels, not rounded. Parts of 10.6, 2.6 and 10.6 pixels give
        // 10 + 2 + 10 = 22, where the horizontal way rounds the sum 23.8 to 24.
        span += static_cast<int>(
            UnitFromInternal(UNIT_PIXEL, e->vertResolution, list->pairs[i][0] * e->vertScale));
        if (i + 1 < list->count)
            span += static_cast<int>(
                UnitFromInternal(UNIT_PIXEL, e->vertResolution, list->pairs[i][1] * e->vertScale));
    }
    return span;
}

// Areas --------------------------------------------------------------------------------

void RulerRecomputeAreas(HRULER e, int flags) {
    if (e == nullptr) return;
    if ((flags & RULER_BIT_HORZ) && e->horizontal) {
        RECT &a = e->horzArea;
        GetClientRect(e->horizontal, &a);
        a.top += 2;
        a.bottom -= 3;
        // The offset is a position in the host's client area, so it is mapped to the ruler's own
        // coordinates before it becomes the start of the area.
        POINT p = {e->horzOffset, 0};
        if (e->host) MapWindowPoints(e->host, e->horizontal, &p, 1);
        a.left = p.x;
        const int span = RulerListSpan(e, &e->horzStops, 1);
        // Without a valid list the right edge stays at the end of the client area.
        if (span != 0) a.right = a.left + span;
    }
    if ((flags & RULER_BIT_VERT) && e->vertical) {
        RECT &a = e->vertArea;
        GetClientRect(e->vertical, &a);
        InflateRect(&a, -3, 0);
        POINT p = {0, e->vertOffset};
        if (e->host) MapWindowPoints(e->host, e->vertical, &p, 1);
        a.top = p.y;
        if (ListValid(e->vertStops)) a.bottom = a.top + RulerListSpan(e, &e->vertStops, 0);
    }
    // The active rectangle is derived from the horizontal area, so it comes after both areas; with
    // no active column it keeps its last value.
    if (e->activeColumn < 0) return;
    if (e->mode != 16 && ListValid(e->horzStops) && e->activeColumn < e->horzStops.count) {
        double before = 0;
        // Adds up the widths and gaps in front of the active column: for pairs (100, 10), (200,
        // 20) and (50, 0) with column 2 active, it starts at 330.
        for (int i = 0; i < e->activeColumn; i++)
            before += e->horzStops.pairs[i][0] + e->horzStops.pairs[i][1];
        RECT &r = e->activeRect;
        r.left = e->horzArea.left + RulerValueToPixels(e, 1, before);
        r.right = r.left +
                  static_cast<int>(UnitFromInternal(UNIT_PIXEL, e->horzResolution,
                                                    e->horzStops.pairs[e->activeColumn][0] * e->horzScale));
        r.top = e->horzArea.top;
        r.bottom = e->horzArea.bottom;
    } else {
        // In mode 16, or when the active column is not in the list, the whole horizontal area
        // serves as the active column.
        e->activeRect = e->horzArea;
    }
}

// Lists and blocks ------------------------------------------------------------------------

static void AfterListChange(HRULER e, int flags) {
    // The areas must be right before the repaint, which paints at once and would otherwise show
    // the new list in the old places.
    RulerRecomputeAreas(e, flags);
    RulerRepaint(e, 3, TRUE);
}

/* Copies a list whose count fits the 32 pairs; the rest of the list is cleared. */
static int CopyList(RulerStopList *to, const RulerStopList &from) {
    // A count of 0 is accepted here, unlike in ListValid: it is the way to empty a list. A refused
    // count leaves the target as it was.
    if (from.count < 0 || from.count > RULER_MAX_STOPS) return 0;
    // The list is built aside and then assigned, so source and target may be the same list and no
    // old pairs remain beyond the new count.
    RulerStopList copy = {};
    copy.count = from.count;
    copy.lead = from.lead;
    memcpy(copy.pairs, from.pairs, sizeof(copy.pairs[0]) * from.count);
    *to = copy;
    return 1;
}

int RulerSetHorzStops(HRULER e, const RulerStopList *list) {
    if (e == nullptr || list == nullptr || !CopyList(&e->horzStops, *list)) return 0;
    AfterListChange(e, RULER_BIT_HORZ);
    return 1;
}

int RulerSetTabStops(HRULER e, RulerStopList list) { return RulerSetHorzStops(e, &list); }

int RulerSetVertStops(HRULER e, const RulerStopList *list) {
    if (e == nullptr || list == nullptr || !CopyList(&e->vertStops, *list)) return 0;
    AfterListChange(e, RULER_BIT_VERT);
    return 1;
}

int RulerGetHorzStops(HRULER e, RulerStopList *list) {
    if (e == nullptr || list == nullptr) return 0;
    *list = e->horzStops;
    return 1;
}

int RulerGetVertStops(HRULER e, RulerStopList *list) {
    if (e == nullptr || list == nullptr) return 0;
    *list = e->vertStops;
    return 1;
}

void RulerSetIndents(HRULER e, const int32_t values[16]) {
    if (e == nullptr || values == nullptr) return;
    // The size comes from the engine's own array because the parameter is a plain pointer; the
    // caller must provide that many values.
    memcpy(e->indents, values, sizeof e->indents);
    AfterListChange(e, 3);
}

int RulerGetIndents(HRULER e, int32_t values[16]) {
    if (e == nullptr || values == nullptr) return 0;
    memcpy(values, e->indents, sizeof e->indents);
    return 1;
}

void RulerSetTabs(HRULER e, RulerTabBlock tabs) {
    if (e == nullptr) return;
    // The count is stored unchecked; RulerTrack limits it to RULER_MAX_TABS before it uses an
    // index.
    e->tabs = tabs;
    AfterListChange(e, 3);
}

int RulerGetTabs(HRULER e, RulerTabBlock *tabs) {
    if (e == nullptr || tabs == nullptr) return 0;
    *tabs = e->tabs;
    return 1;
}

void RulerSetActiveStop(HRULER e, int index) {
    if (e == nullptr || index < 0 || index >= e->horzStops.count) return;
    // Stores the index alone. The active rectangle still describes the former column until the
    // areas are next recomputed.
    e->activeColumn = index;
}

// Style and stored values --------------------------------------------------------------

void RulerSetStyle(HRULER e, int style) {
    if (e == nullptr) return;
    // Other values leave mode and height alone and change just the marker flags. The flags follow
    // the bits in every case: 30 contains 2, 4 and 8 and turns all three on, while 16 contains
    // none and turns them off.
    if (style == 16 || style == 30) {
        e->mode = style;
        e->heightMode = 1;
    } else if (style == 1) {
        e->mode = 1;
        e->heightMode = 0;
    }
    e->markerFlag2 = (style & 2) ? 1 : 0;
    e->markerFlag8 = (style & 8) ? 1 : 0;
    e->markerFlag4 = (style & 4) ? 1 : 0;
    // In this height mode the areas are the full client rectangles, without the insets and list
    // spans of RulerRecomputeAreas.
    if (e->heightMode == 1) {
        if (e->horizontal) {
            GetClientRect(e->horizontal, &e->horzArea);
            e->activeRect = e->horzArea;
        }
        if (e->vertical) GetClientRect(e->vertical, &e->vertArea);
    }
    // Set by any of the bits 2, 4, 8 and 16, and not cleared here by a style without them.
    if (style & 0x1E) e->markerStyle = 1;
    RulerRepaint(e, 3, TRUE);
}

void RulerSetAltHeight(HRULER e, int flag) {
    if (e) e->altHeight = flag;
}
void RulerSetOption(HRULER e, int value) {
    if (e) e->option = value;
}
void RulerSetOption2(HRULER e, int value) {
    if (e) e->option2 = value;
}
void RulerSetExtra(HRULER e, int value) {
    if (e) e->extra = value;
}
void RulerSetMarkerFlag2(HRULER e, int flag) {
    if (e) e->markerFlag2 = flag;
}
void RulerSetMarkerFlag4(HRULER e, int flag) {
    if (e) e->markerFlag4 = flag;
}
void RulerSetMarkerFlag8(HRULER e, int flag) {
    if (e) e->markerFlag8 = flag;
}
void RulerSetIntPair(HRULER e, int a, int b) {
    if (e) e->intPair[0] = a, e->intPair[1] = b;
}
void RulerSetDoublePair(HRULER e, double a, double b) {
    if (e) e->doublePair[0] = a, e->doublePair[1] = b;
}
void RulerSetBitmap(HRULER e, HBITMAP bitmap) {
    // The first bitmap stays: while one is set, later ones are ignored.
    if (e && e->bitmap == nullptr) e->bitmap = bitmap;
}
int RulerGetTrackKind(HRULER e) { return e ? e->currentTrackKind : 0; }

void RulerSetIndentMarkers(HRULER e, int on) {
    RulerSetMarkerFlag2(e, on ? 1 : 0);
    RulerInvalidate(e, RULER_BIT_HORZ);
}
void RulerSetTabMarkers(HRULER e, int on) {
    RulerSetMarkerFlag4(e, on ? 1 : 0);
    RulerInvalidate(e, RULER_BIT_HORZ);
}
void RulerSetStopOption(HRULER e, int on) {
    RulerSetMarkerFlag8(e, on ? 1 : 0);
    RulerInvalidate(e, 3);
}
void RulerSetCornerBitmap(HRULER e, HBITMAP bitmap) {
    RulerSetBitmap(e, bitmap);
    if (e && e->corner) InvalidateRect(e->corner, nullptr, TRUE);
}

// Pointer marks and tracking lines ------------------------------------------------------

/* Draws (or, drawn again, removes) the lines of one position in XOR on a window. */
static void XorLines(HWND window, const RECT &clip, const POINT *vertical, const POINT *horizontal,
                     int count) {
    HDC dc = GetDC(window);
    const RulerClassMetrics *m = RulerGetClassMetrics();
    // Keeps the lines inside the area the caller passed. Removing a line needs the same area
    // again, or parts of it would stay behind.
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    HGDIOBJ oldPen = SelectObject(dc, m->trackPen ? m->trackPen : GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    // With an XOR pen the same line drawn a second time restores the pixels below it, so the
    // number of drawings at a position decides whether it shows.
    SetROP2(dc, R2_XORPEN);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < count; i++) {
        if (vertical) {
            // LineTo leaves out its end point, so the line ends on row bottom - 1, the last one
            // inside the area.
            MoveToEx(dc, vertical[i].x, clip.top, nullptr);
            LineTo(dc, vertical[i].x, clip.bottom);
        }
        if (horizontal) {
            MoveToEx(dc, clip.left, horizontal[i].y, nullptr);
            LineTo(dc, clip.right, horizontal[i].y);
        }
    }
    // The pen belongs to the class metrics and is shared by the rulers, so it must not stay
    // selected in a released context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    ReleaseDC(window, dc);
}

/* Host point to a ruler's client point. */
static POINT ToRuler(HRULER e, HWND ruler, POINT p) {
    if (e->host) MapWindowPoints(e->host, ruler, &p, 1);
    return p;
}

static POINT ClampToView(HRULER e, POINT p, bool frame) {
    RECT v = {0, 0, 0, 0}, t;
    if (e->view) GetClientRect(e->view, &v);
    RulerGetWindowRect(e, 2, &t);
    if (frame) {
        // For a frame the point is its top left corner, and the limits are those of
        // RulerSetPosition, so the lines show where the rulers would land. The cross lines below
        // may go to the last pixel of the view.
        p.x = std::max<int>(v.left, std::min<int>(p.x, v.right - (t.right - 1)));
        p.y = std::max<int>(v.top, std::min<int>(p.y, v.bottom - t.bottom + 1));
    } else {
        p.x = std::max<int>(v.left, std::min<int>(p.x, v.right - 1));
        p.y = std::max<int>(v.top, std::min<int>(p.y, v.bottom - 1));
    }
    return p;
}

/* Cross lines (state 2) or ruler frame lines (state 4) at one position, on the host. */
static void HostLines(HRULER e, POINT p, bool frame) {
    // With no mark there are no lines to remove or draw, as on the first move of an action.
    if (e->host == nullptr || p.x == -1) return;
    RECT v = {0, 0, 0, 0};
    if (e->view) GetClientRect(e->view, &v);
    p = ClampToView(e, p, frame);
    if (!frame) {
        // The track kind holds the ruler number used as bits: 1 gives a horizontal line, 2 a
        // vertical one, and the corner's 3 gives both.
        XorLines(e->host, v, (e->trackKind & 2) ? &p : nullptr, (e->trackKind & 1) ? &p : nullptr, 1);
        return;
    }
    RECT t;
    RulerGetWindowRect(e, 2, &t);
    // A ruler has two long edges, so each direction gets a line at the near edge and one at the
    // far edge.
    POINT pts[2] = {p, {p.x + t.right - 1, p.y + t.bottom - 1}};
    XorLines(e->host, v, (e->trackKind & 2) ? pts : nullptr, (e->trackKind & 1) ? pts : nullptr, 2);
}

/* Marker k's rectangle on the horizontal ruler at ruler x d. */
static RECT IndentMarkerRect(HRULER e, int k, int d) {
    const RulerClassMetrics *m = RulerGetClassMetrics();
    RECT c;
    GetClientRect(e->horizontal, &c);
    InflateRect(&c, -1, -1);
    const int a = m->marker[0], b = m->marker[1], s3 = m->marker[3], s4 = m->marker[4];
    RECT r;
    if (k == 0) {
        // Marker 0 sits at the bottom of the ruler and the other two near its top. The right edge
        // is exclusive, hence the extra 1: with d = 50 and a = 5, markers 0 and 2 cover columns 50
        // to 55 and marker 1 covers 45 to 50.
        r = {d, c.bottom - s4 - b, d + a + 1, c.bottom - s4};
    } else {
        const int top = c.top + 2 * s4 + s3;
        r = k == 1 ? RECT{d - a, top, d + 1, top + b} : RECT{d, top, d + a + 1, top + b};
    }
    return r;
}

static void DrawIndentMarker(HDC dc, int k, const RECT &r, int a, int b) {
    // The triangles are built from rows, row i being i + 1 pixels long because LineTo leaves out
    // its end. Marker 0 grows from the bottom up, marker 2 from the top down, and marker 1 from
    // both ends towards its middle.
    for (int i = 0; i < (k == 1 ? a : b); i++) {
        if (k == 0) {
            MoveToEx(dc, r.left, r.bottom - i - 1, nullptr);
            LineTo(dc, r.left + i + 1, r.bottom - i - 1);
        } else if (k == 1) {
            MoveToEx(dc, r.left + a - i, r.top + i, nullptr);
            LineTo(dc, r.left + a + 1, r.top + i);
            MoveToEx(dc, r.left + a - i, r.bottom - i - 1, nullptr);
            LineTo(dc, r.left + a + 1, r.bottom - i - 1);
        } else {
            MoveToEx(dc, r.left, r.top + i, nullptr);
            LineTo(dc, r.left + i + 1, r.top + i);
        }
    }
}

/* The three indent markers following the pointer (state 6). */
static void MarkerRects(HRULER e, POINT oldPos, POINT newPos) {
    if (e->horizontal == nullptr) return;
    const RulerClassMetrics *m = RulerGetClassMetrics();
    RECT c;
    GetClientRect(e->horizontal, &c);
    auto place = [&](POINT p, int d[3]) {
        for (int k = 0; k < 3; k++) {
            int value = e->pixelConst[k];
            // With a mark, the pointer goes from host to ruler coordinates, becomes a value and is
            // snapped, so the markers land on the grid. Without one, each marker stands at its
            // constant.
            if (p.x != -1) value = RulerSnap(e, RulerClientToValue(e, 1, ToRuler(e, e->horizontal, p).x));
            d[k] = RulerValueToClient(e, 1, value);
        }
        // Marker 2 keeps its distance from marker 0.
        d[2] = d[0] + RulerValueToPixels(e, 1, e->pixelConst[2] - e->pixelConst[0]);
    };
    int oldD[3], newD[3];
    place(oldPos, oldD);
    place(newPos, newD);
    if (oldPos.x != -1 || e->drawnMark.x != -1)
        for (int k = 0; k < 3; k++) {
            RECT r = IndentMarkerRect(e, k, oldD[k]);
            InvalidateRect(e->horizontal, &r, TRUE);
        }
    // The old markers are wiped by a normal repaint, which must finish before the new ones are
    // drawn straight onto the window; a repaint left pending would wipe those as well.
    UpdateWindow(e->horizontal);
    HDC dc = GetDC(e->horizontal);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int k = 0; k < 3; k++) {
        const RECT r = IndentMarkerRect(e, k, newD[k]);
        if (r.right <= c.left || r.left >= c.right) continue;
        // Marker 2 is left out at or before the ruler's left edge, even where part of it would
        // still be visible.
        if (k == 2 && newD[k] <= 0) continue;
        DrawIndentMarker(dc, k, r, m->marker[0], m->marker[1]);
    }
    ReleaseDC(e->horizontal, dc);
}

void RulerDrawMarks(HRULER e) {
    if (e == nullptr) return;
    if (e->altHeight && e->trackState == 6) return;
    if (e->mode != 1) return;
    // The last drawn position is kept apart from the current one because removal in XOR must hit
    // exactly the pixels that were drawn. Each axis is handled separately, so an unchanged line is
    // not touched.
    const POINT old = e->drawnMark, now = e->markPos;
    if (e->horizontal && now.x != old.x) {
        RECT r;
        GetClientRect(e->horizontal, &r);
        InflateRect(&r, 0, -1);
        if (old.x != -1) {
            POINT p = ToRuler(e, e->horizontal, old);
            XorLines(e->horizontal, r, &p, nullptr, 1);
        }
        if (now.x != -1) {
            POINT p = ToRuler(e, e->horizontal, now);
            XorLines(e->horizontal, r, &p, nullptr, 1);
        }
    }
    if (e->vertical && now.y != old.y) {
        RECT r;
        GetClientRect(e->vertical, &r);
        InflateRect(&r, -1, 0);
        if (old.y != -1) {
            POINT p = ToRuler(e, e->vertical, old);
            XorLines(e->vertical, r, nullptr, &p, 1);
        }
        if (now.y != -1) {
            POINT p = ToRuler(e, e->vertical, now);
            XorLines(e->vertical, r, nullptr, &p, 1);
        }
    }
    if (e->trackState == 2 || e->trackState == 4) {
        // Both calls run even for equal positions: the first removes the lines and the second puts
        // them back.
        HostLines(e, old, e->trackState == 4);
        HostLines(e, now, e->trackState == 4);
    } else if (e->trackState == 6) {
        MarkerRects(e, old, now);
    }
    // Recorded last, since all the removals above still need the former position.
    e->drawnMark = now;
}

void RulerRedrawMark(HRULER e, HWND ruler, const RECT *clip) {
    if (e == nullptr || ruler == nullptr || e->mode != 1) return;
    RECT r;
    GetClientRect(ruler, &r);
    if (ruler == e->horizontal && e->drawnMark.x != -1) {
        InflateRect(&r, 0, -1);
        // Repainting has erased the mark just inside the clip. Drawing it again outside would
        // remove the part that is still on screen, so the line is limited to the repainted piece.
        if (clip) IntersectRect(&r, &r, clip);
        POINT p = ToRuler(e, ruler, e->drawnMark);
        if (p.x >= r.left && p.x < r.right) XorLines(ruler, r, &p, nullptr, 1);
    } else if (ruler == e->vertical && e->drawnMark.y != -1) {
        InflateRect(&r, -1, 0);
        if (clip) IntersectRect(&r, &r, clip);
        POINT p = ToRuler(e, ruler, e->drawnMark);
        if (p.y >= r.top && p.y < r.bottom) XorLines(ruler, r, nullptr, &p, 1);
    }
}

void RulerMouseMove(HRULER e, POINT point) {
    // Plain pointer following is state 1. In other states the position is left alone, so a stray
    // move does not disturb an action in progress.
    if (e == nullptr || e->trackState != 1) return;
    e->markPos = point;
    RulerDrawMarks(e);
}

void RulerTrackMouse(HRULER e, POINT point) {
    if (e == nullptr) return;
    // Starts following from rest but does not replace an action that is already running.
    if (e->trackState == 0) e->trackState = 1;
    RulerMouseMove(e, point);
}

// Tracking ---------------------------------------------------------------------------

/* Width of the active column in an axis's list, 0 when there is none. */
static int ActiveWidth(HRULER e, int axis) {
    const RulerStopList &list = axis == 1 ? e->horzStops : e->vertStops;
    // The index is checked against this axis's own list, because RulerSetActiveStop checked it
    // against the horizontal one and the vertical list may be shorter.
    if (!ListValid(list) || e->activeColumn < 0 || e->activeColumn >= list.count) return 0;
    return list.pairs[e->activeColumn][0];
}

void RulerTrack(HRULER e, int type, int ruler, const POINT *point) {
    if (e == nullptr) return;
    // Rulers are numbered 1, 2 and 3 here, and the same number is stored as the track kind.
    // Without the window nothing is started.
    HWND window = ruler == 1 ? e->horizontal : ruler == 2 ? e->vertical : ruler == 3 ? e->corner : nullptr;
    if (window == nullptr) return;
    const RulerClassMetrics *m = RulerGetClassMetrics();
    const int axis = ruler == 2 ? 0 : 1;
    const int hs = e->dragHotspotX;
    int x = 0;
    bool drag = false;
    if (type >= 0 && type <= 3) {
        // These types carry no drag image: they take the capture and enter the state from the
        // table, so type 2 gives state 7.
        static const int states[4] = {3, 5, 7, 11};
        SetCapture(window);
        e->trackState = states[type];
        e->trackKind = ruler;
    } else if (type == 4) {
        const int w = ActiveWidth(e, axis);
        const int32_t *v = e->indents;
        int value, lo, hi;
        switch (e->markerKind) {
            case 1:
                // The column's width less indent value 13 is the far limit for kinds 1 and 2.
                value = v[0], lo = 0, hi = w - v[13];
                break;
            case 2:
                value = v[4], lo = 0, hi = w - v[13];
                break;
            case 3:
                value = v[4];
                // The difference between values 15 and 14 narrows one side of the range. With
                // width 500 and value 13 at 50, values 14 = 10 and 15 = 30 give 20 to 450;
                // exchanged, they give 0 to 430.
                lo = v[15] - v[14] >= 0 ? v[15] - v[14] : 0;
                hi = w - v[13] - (v[15] < v[14] ? v[14] - v[15] : 0);
                break;
            case 4:
                // This marker may go to the full column width but not before the larger of values
                // 14 and 15.
                value = v[8], lo = std::max(v[14], v[15]), hi = w;
                break;
            default:
                // Leaves before capture, state or limits are touched, so an unknown marker kind
                // starts nothing.
                return;
        }
        // The limits are in pixels at the image's hotspot, matching the x + hs used to enter the
        // drag. With the column at 20, a low limit of 0 and a hotspot of 3, the minimum is 20 + 3
        // - 4 = 19.
        e->dragMin = RulerColumnPosition(e, axis, lo) + hs - 4;
        e->dragMax = RulerColumnPosition(e, axis, hi) + hs - 4;
        e->dragValue = value;
        x = RulerColumnPosition(e, axis, value) - 4;
        HDC dc = GetDC(window);
        // Draws on the ruler at the marker's starting place. This has to come before the drag
        // image is shown, because drawing under a visible drag image would damage it.
        ImageList_Draw(m->images[1], e->currentTrackKind + 4, dc, x, e->dragImageY, ILD_TRANSPARENT);
        ReleaseDC(window, dc);
        ImageList_BeginDrag(m->images[1], e->currentTrackKind, hs, 0);
        e->trackState = 9;
        drag = true;
    } else if (type == 5) {
        // The stored count may exceed the array, so it is limited before the index is tested
        // against it.
        const int count = std::min<int>(e->tabs.count, RULER_MAX_TABS);
        if (e->tabIndex < 0 || e->tabIndex >= count) return;
        x = RulerColumnPosition(e, 1, e->tabs.entries[e->tabIndex][2]) - 3;
        e->dragValue = e->tabs.entries[e->tabIndex][2];
        HDC dc = GetDC(window);
        ImageList_DrawEx(m->images[0], e->currentTrackKind + 4, dc, x, e->dragImageY, 0, 0,
                         GetSysColor(COLOR_BTNFACE), CLR_NONE, ILD_NORMAL);
        ReleaseDC(window, dc);
        ImageList_BeginDrag(m->images[0], e->currentTrackKind, hs, 0);
        e->dragMin = RulerColumnPosition(e, 1, 0) + hs - 3;
        // A tab may travel over the span of the whole list, not just the active column. An invalid
        // list has span 0, which makes both limits equal.
        e->dragMax = RulerColumnPosition(e, 1, ListSpanValue(e->horzStops)) + hs - 3;
        e->trackState = 13;
        drag = true;
    } else if (type == 6) {
        const int w = ActiveWidth(e, axis);
        e->dragMin = RulerColumnPosition(e, axis, 0) + hs - 4;
        e->dragMax = RulerColumnPosition(e, axis, w - e->indents[13]) + hs - 4;
        // The starting place comes from the stored edge position instead of being computed from a
        // value, and the drag value is not set for this type.
        x = e->edgeImageX;
        HDC dc = GetDC(window);
        ImageList_Draw(m->images[1], e->currentTrackKind + 3, dc, x, e->dragImageY, ILD_TRANSPARENT);
        ReleaseDC(window, dc);
        ImageList_BeginDrag(m->images[1], e->currentTrackKind + 3, hs, 0);
        e->trackState = 15;
        drag = true;
    }
    // Set after the branches so that their early returns leave the former kind in place; types 0
    // to 3 have set it already.
    if (type >= 4 && type <= 6) e->trackKind = ruler;
    if (point != nullptr) {
        // The start point is kept in the host's client coordinates, so a caller's point must
        // already be in them. The cursor position is in screen coordinates and is converted below.
        e->trackStart = *point;
    } else {
        GetCursorPos(&e->trackStart);
        if (e->host) ScreenToClient(e->host, &e->trackStart);
    }
    if (drag) {
        // The drag image appears last, when state, limits and start point are complete. Adding the
        // hotspot to x places its left edge exactly at x.
        SetCapture(window);
        ImageList_DragEnter(window, x + hs, e->dragImageY);
    }
}
