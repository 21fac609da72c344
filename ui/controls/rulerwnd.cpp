/* The "VKX60_Ruler" window class: the horizontal and vertical ruler and the corner
 * of a rulers engine. Paints the scale in the engine's unit, scale, origin and
 * offset, the columns, indent and tab markers; hit-tests the markers, continues and
 * ends the engine's tracks and notifies the engine's notify window.
 *
 * Indent markers (marker flag 2) on the horizontal ruler, as positions from the
 * active column's left edge: kind 1 the first-line indent (value 1, a triangle at the
 * top), kind 2 the left indent (value 5, a triangle at the bottom), kind 3 the box
 * under it (value 5; moves the first-line indent along), kind 4 the right indent
 * (value 9). The paragraph's own values are the last four: 13 bullet, 14 the right
 * indent from the column's right edge, 15 first line, 16 left. A drag keeps both in
 * step. Tab markers (marker flag 4) stand at each tab entry's position. Column
 * edges (marker flag 8) move the right edge of a column: its width changes and the
 * gap after it takes the difference, so the next column stays; row edges (marker
 * flag 8) on the vertical ruler do the same for the vertical list, with an XOR line. */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/controls/rulers.h"
#include "base/base.h"

// Window procedure, painting and marker dragging for the rulers. A window keeps only an engine
// pointer and a role in its extra bytes, set at WM_NCCREATE; lists, markers and the track state
// live in the engine, which must therefore outlive its windows. Painting and hit-testing share the
// same geometry helpers, so a marker is picked up where it is drawn. A press records the marker in
// the engine and starts a drag, moves with the capture update it, and a release or lost capture
// ends it through one of three End functions, which store the value, repaint and notify. The class
// has to be registered first, since that makes the shared pen and images.
static const char kRulerClass[] = "VKX60_Ruler";
static int g_rulerClassUses = 0;
// The sizes are valid from the start, but the pen and image lists stay null until the first
// RulerRegisterClass and become null again after the last RulerUnregisterClass.
static RulerClassMetrics g_metrics = {nullptr, 24, {24, 30, 18}, {4, 6, 2, 2, 1}, {nullptr, nullptr}};

/* Marker images: 9 wide, 7 high, index 4 of the second list is the column edge. */
static const int kImageW = 9, kImageH = 7;

const RulerClassMetrics *RulerGetClassMetrics() { return &g_metrics; }

// Null until WM_NCCREATE has stored the pointer, which is why the window procedure tests it before
// use. The role sits one LONG_PTR further on.
static HRULER EngineOf(HWND w) { return reinterpret_cast<HRULER>(GetWindowLongPtrA(w, 0)); }
static int RoleOf(HWND w) { return static_cast<int>(GetWindowLongPtrA(w, sizeof(LONG_PTR))); }

// Shared images -------------------------------------------------------------------------

enum Shape { SHAPE_DOWN, SHAPE_UP, SHAPE_TAB, SHAPE_EDGE };

// Draws inside a cell of 9 by 7 pixels whose top left is x, y. The triangles and the box are
// centred on column 4 and the tab's upright begins at column 3; IndentRect, TabRect and the edge
// code subtract these same 4 and 3 pixels, so a change here must be made there too. The tab shape
// is drawn in black and ignores fill.
static void DrawShape(HDC dc, int x, int y, Shape shape, COLORREF fill) {
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    if (shape == SHAPE_DOWN || shape == SHAPE_UP) {
        POINT p[3];
        if (shape == SHAPE_DOWN)
            p[0] = {x, y}, p[1] = {x + 8, y}, p[2] = {x + 4, y + 4};
        else
            p[0] = {x + 4, y + 2}, p[1] = {x + 8, y + 6}, p[2] = {x, y + 6};
        Polygon(dc, p, 3);
    } else if (shape == SHAPE_TAB) {
        RECT a = {x + 3, y + 1, x + 5, y + 6}, b = {x + 3, y + 4, x + 8, y + 6};
        FillRect(dc, &a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(dc, &b, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else {
        Rectangle(dc, x + 2, y, x + 7, y + 7);
    }
    // The brush must be out of the DC before DeleteObject, because GDI does not delete a selected
    // object.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

// Returns a list of eight images that the caller owns, or null when the list can't be created. The
// tab list repeats one shape; the other holds upward triangles except for the box at index 4.
static HIMAGELIST MakeImages(bool tabs) {
    HIMAGELIST list = ImageList_Create(kImageW, kImageH, ILC_COLOR24 | ILC_MASK, 8, 0);
    if (list == nullptr) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and would give
    // a monochrome result.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kImageW, kImageH);
    ReleaseDC(nullptr, screen);
    // Pixels left in this colour become transparent in ImageList_AddMasked, so no shape may be
    // drawn with it.
    const COLORREF key = RGB(255, 0, 255);
    for (int i = 0; i < 8; i++) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT r = {0, 0, kImageW, kImageH};
        HBRUSH bk = CreateSolidBrush(key);
        FillRect(dc, &r, bk);
        DeleteObject(bk);
        DrawShape(dc, 0, 0, tabs ? SHAPE_TAB : (i == 4 ? SHAPE_EDGE : SHAPE_UP), RGB(192, 192, 192));
        // The bitmap has to be deselected before the image list can read it. The next pass selects
        // it again and refills it completely.
        SelectObject(dc, old);
        ImageList_AddMasked(list, bitmap, key);
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
    return list;
}

// Geometry ---------------------------------------------------------------------------

/* Ruler client x of a ruler value (host offset mapped into the window). */
static int ClientX(HRULER e, HWND w, double value) {
    // The engine's conversion gives host client coordinates; mapping them makes the result
    // independent of where the ruler stands in the host. Without a host the value is used
    // unmapped.
    POINT p = {RulerValueToClient(e, 1, value), 0};
    if (e->host) MapWindowPoints(e->host, w, &p, 1);
    return p.x;
}
static int ClientY(HRULER e, HWND w, double value) {
    POINT p = {0, RulerValueToClient(e, 0, value)};
    if (e->host) MapWindowPoints(e->host, w, &p, 1);
    return p.y;
}

/* Indent marker kind 1 to 4: the value it shows and its image rectangle. */
static int IndentValue(HRULER e, int kind) {
    // The file's notes count the indent values from 1, the array from 0: value 5 is indents[4].
    // Kinds 2 and 3 share that value, so the triangle and its box move together.
    return kind == 1 ? e->indents[0] : kind == 4 ? e->indents[8] : e->indents[4];
}
static RECT IndentRect(HRULER e, HWND w, int kind) {
    RECT c;
    GetClientRect(w, &c);
    // Minus 4 puts the image's middle column on the value; EndMarkerDrag adds the 4 back.
    const int x = RulerColumnPosition(e, 1, IndentValue(e, kind)) - 4;
    // In a client area 24 high, kind 1 starts at y 1, kind 3 at 16, and kinds 2 and 4 at 9,
    // directly above the box row.
    int y = kind == 1 ? 1 : kind == 3 ? c.bottom - 8 : c.bottom - 8 - kImageH;
    return {x, y, x + kImageW, y + kImageH};
}
// The index must be below RULER_MAX_TABS. The offset of 3 puts the tab's upright stroke on the
// position, and EndMarkerDrag adds it back.
static RECT TabRect(HRULER e, HWND w, int index) {
    RECT c;
    GetClientRect(w, &c);
    const int x = RulerColumnPosition(e, 1, e->tabs.entries[index][2]) - 3;
    return {x, c.bottom - kImageH - 1, x + kImageW, c.bottom - 1};
}
/* Right edge of column i on the horizontal ruler. */
static int EdgeX(HRULER e, HWND w, int i) {
    double sum = 0;
    // Sums the widths up to and including column i but only the gaps before it. With pairs (3000,
    // 200) and (2500, 0), column 0 ends at 3000 and column 1 at 3000 + 200 + 2500 = 5700. The
    // index must lie inside the list.
    for (int k = 0; k <= i; k++) sum += e->horzStops.pairs[k][0] + (k < i ? e->horzStops.pairs[k][1] : 0);
    return ClientX(e, w, sum);
}

/* Top (start) and bottom edge of row i on the vertical ruler. */
static int RowStartY(HRULER e, HWND w, int i) {
    // Whole pairs before row i, gaps included, so row 0 starts at 0. RowEdgeY leaves out the gap
    // after row i, so the distance between the two is the row's height.
    double sum = 0;
    for (int k = 0; k < i; k++) sum += e->vertStops.pairs[k][0] + e->vertStops.pairs[k][1];
    return ClientY(e, w, sum);
}
static int RowEdgeY(HRULER e, HWND w, int i) {
    double sum = 0;
    for (int k = 0; k <= i; k++) sum += e->vertStops.pairs[k][0] + (k < i ? e->vertStops.pairs[k][1] : 0);
    return ClientY(e, w, sum);
}

// Painting ---------------------------------------------------------------------------

/* Label step in internal units: a unit times 1, 2, 5, 10... so labels are 40 or more
 * pixels apart; minor ticks divide it in 8 (inch kinds) or 10 where they fit. */
static void Steps(HRULER e, int axis, UnitKind unit, double *label, double *minor) {
    const double res = axis == 1 ? e->horzResolution : e->vertResolution;
    double u = UnitToInternal(unit, res, 1.0);
    // Written as a negation so that a NaN also falls back to inches.
    if (!(u > 0)) u = UnitToInternal(UNIT_INCH, res, 1.0);
    static const double factors[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
    *label = u * factors[12];
    // Takes the first factor that gives 40 pixels or more. If one unit is 20 pixels, factor 1
    // gives 20 and factor 2 gives 40, so a label stands at every second unit and tenths of it are
    // 4 pixels apart. If no factor is enough, the largest one, set above, stays.
    for (double f : factors)
        if (std::abs(RulerValueToPixels(e, axis, u * f)) >= 40) {
            *label = u * f;
            break;
        }
    const int div = unit == UNIT_INCH ? 8 : 10;
    *minor = *label / div;
    // Ticks closer than 4 pixels would run together, so only the midpoint between two labels is
    // kept.
    if (std::abs(RulerValueToPixels(e, axis, *minor)) < 4) *minor = *label / 2;
}

static void PaintScale(HRULER e, HWND w, HDC dc, const RECT &c, bool horizontal) {
    const int axis = horizontal ? 1 : 0;
    const UnitKind unit = horizontal ? e->horzUnit : e->vertUnit;
    const double origin = horizontal ? e->originX : e->originY;
    double label, minor;
    Steps(e, axis, unit, &label, &minor);
    const int length = horizontal ? c.right : c.bottom;
    // Ruler values at both ends of the window.
    auto pos = [&](double v) { return horizontal ? ClientX(e, w, v) : ClientY(e, w, v); };
    const int at0 = pos(0), atLabel = pos(label);
    // Both positions fall on one pixel at a very small scale; going on would divide by zero in the
    // next step.
    if (atLabel == at0) return;
    // Inverts the value-to-pixel mapping from two sample points. With value 0 at pixel 100 and a
    // label of 720 at pixel 150, a pixel is 14.4 units, so the window's left end is -1440.
    const double perPixel = label / (atLabel - at0);
    double first = (0 - at0) * perPixel, last = (length - at0) * perPixel;
    // An axis that runs backwards gives a negative perPixel, and the ends then come out in reverse
    // order.
    if (first > last) std::swap(first, last);
    // Ticks count from the origin.
    const double unitSize = UnitToInternal(unit, horizontal ? e->horzResolution : e->vertResolution, 1.0);
    // Tick numbers count from the origin and may be negative. The extra tick at both ends makes up
    // for pixel rounding; ticks that fall outside the window are skipped in the loop.
    const long startTick = static_cast<long>(std::floor((first - origin) / minor)) - 1;
    const long endTick = static_cast<long>(std::ceil((last - origin) / minor)) + 1;
    const int ticksPerLabel = static_cast<int>(std::lround(label / minor));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    const int depth = horizontal ? c.bottom : c.right;
    // The span test is constant during the loop: with 100000 ticks or more nothing is drawn, which
    // keeps an extreme scale from blocking the paint.
    for (long t = startTick; t <= endTick && endTick - startTick < 100000; t++) {
        const double v = origin + t * minor;
        const int p = pos(v);
        if (p < 0 || p >= length) continue;
        // The remainder of a negative multiple is 0 as well, so labels continue on the far side of
        // the origin.
        const bool major = ticksPerLabel > 0 && t % ticksPerLabel == 0;
        // With 8 ticks per label, tick 4 is a half tick. With 2 per label the divisor is 1, so the
        // ticks between labels all count as halves.
        const bool half = !major && ticksPerLabel % 2 == 0 && t % (ticksPerLabel / 2) == 0;
        // In a ruler 24 pixels deep the ticks are 12, 8 and 4 pixels long.
        const int tick = major ? depth / 2 : half ? depth / 3 : depth / 5;
        if (horizontal) {
            MoveToEx(dc, p, c.bottom - 1, nullptr);
            LineTo(dc, p, c.bottom - 1 - tick);
        } else {
            MoveToEx(dc, c.right - 1, p, nullptr);
            LineTo(dc, c.right - 1 - tick, p);
        }
        if (major && unitSize > 0) {
            char text[32];
            // The label is the distance from the origin in units, not the ruler value, so it reads
            // 0 at the origin and is negative before it.
            snprintf(text, sizeof text, "%g", (v - origin) / unitSize);
            if (horizontal)
                TextOutA(dc, p + 2, 1, text, static_cast<int>(strlen(text)));
            else
                TextOutA(dc, 1, p + 1, text, static_cast<int>(strlen(text)));
        }
    }
    SelectObject(dc, oldFont);
}

// Later shapes cover earlier ones where they overlap: indents, then tabs, then column edges.
static void PaintHorizontalMarkers(HRULER e, HWND w, HDC dc) {
    if (e->markerFlag2)
        for (int kind = 1; kind <= 4; kind++) {
            const RECT r = IndentRect(e, w, kind);
            DrawShape(dc, r.left, r.top,
                      kind == 1   ? SHAPE_DOWN
                      : kind == 3 ? SHAPE_EDGE
                                  : SHAPE_UP,
                      GetSysColor(COLOR_BTNFACE));
        }
    // The limit keeps the loop inside the 64 entries even if the block's count is larger.
    if (e->markerFlag4)
        for (int i = 0; i < std::min<int>(e->tabs.count, RULER_MAX_TABS); i++) {
            const RECT r = TabRect(e, w, i);
            DrawShape(dc, r.left, r.top, SHAPE_TAB, GetSysColor(COLOR_BTNFACE));
        }
    if (e->markerFlag8 && e->horzStops.count >= 1 && e->horzStops.count <= RULER_MAX_STOPS) {
        RECT c;
        GetClientRect(w, &c);
        for (int i = 0; i < e->horzStops.count; i++)
            DrawShape(dc, EdgeX(e, w, i) - 4, c.bottom - kImageH - 1, SHAPE_EDGE,
                      GetSysColor(COLOR_BTNSHADOW));
    }
}

// Fills the whole client area itself, which is why WM_ERASEBKGND only returns 1. The order
// matters: background, columns, scale, markers, then the border line on top.
static void Paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HRULER e = EngineOf(w);
    RECT c;
    GetClientRect(w, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    const int role = RoleOf(w);
    if (e != nullptr && role == RULER_CORNER) {
        if (e->bitmap) {
            BITMAP bm;
            GetObjectA(e->bitmap, sizeof bm, &bm);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, e->bitmap);
            BitBlt(dc, (c.right - bm.bmWidth) / 2, (c.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight,
                   memory, 0, 0, SRCCOPY);
            // The bitmap belongs to the caller and is only borrowed: it must be out of the memory
            // DC before the DC goes, and it is not deleted here.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        DrawEdge(dc, &c, EDGE_RAISED, BF_RECT);
    } else if (e != nullptr) {
        const bool horizontal = role == RULER_HORIZONTAL;
        // The measured area in the window colour: each column, or the whole area.
        const RulerStopList &list = horizontal ? e->horzStops : e->vertStops;
        RECT area = horizontal ? e->horzArea : e->vertArea;
        // Until the engine has computed an area, the client area less a small margin stands in for
        // it.
        if (IsRectEmpty(&area)) {
            area = c;
            if (horizontal)
                area.top += 2, area.bottom -= 3;
            else
                area.left += 3, area.right -= 3;
        }
        // An empty list means one undivided area, painted in the branch below.
        if (list.count >= 1 && list.count <= RULER_MAX_STOPS) {
            double at = 0;
            for (int i = 0; i < list.count; i++) {
                RECT col = area;
                if (horizontal) {
                    col.left = ClientX(e, w, at);
                    col.right = ClientX(e, w, at + list.pairs[i][0]);
                } else {
                    col.top = ClientY(e, w, at);
                    col.bottom = ClientY(e, w, at + list.pairs[i][0]);
                }
                FillRect(dc, &col, GetSysColorBrush(COLOR_WINDOW));
                // Adding the gap moves to the next column's start; the gap itself is not filled
                // and keeps the button face colour.
                at += list.pairs[i][0] + list.pairs[i][1];
            }
        } else {
            FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
        }
        PaintScale(e, w, dc, c, horizontal);
        if (horizontal) {
            PaintHorizontalMarkers(e, w, dc);
        } else if (e->markerFlag8 && list.count >= 1 && list.count <= RULER_MAX_STOPS) {
            for (int i = 0; i < list.count; i++) {
                RECT bar = {c.right - 8, RowEdgeY(e, w, i) - 1, c.right - 1, RowEdgeY(e, w, i) + 2};
                FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
            }
        }
        RECT edge = c;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, horizontal ? BF_BOTTOM : BF_RIGHT);
    }
    EndPaint(w, &ps);
    // The paint covered the pointer mark inside the painted part: draw it there again.
    if (e != nullptr && role != RULER_CORNER) RulerRedrawMark(e, w, &ps.rcPaint);
}

// Mouse ------------------------------------------------------------------------------

static POINT HostPoint(HRULER e, HWND w, int x, int y) {
    // The reverse of the mapping in ClientX. Tracks are started and followed in host coordinates,
    // while hit tests use the ruler's own.
    POINT p = {x, y};
    if (e->host) MapWindowPoints(w, e->host, &p, 1);
    return p;
}

// Right and bottom edges are outside, as in GDI rectangles, so neighbouring rectangles never both
// match.
static bool Inside(const RECT &r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

/* A marker under the press: tells the notify window, which starts the drag with
 * RulerTrack; one that does not gets it started here. */
static void PressMarker(HRULER e, const RECT &image, int x, int event, int type, POINT host) {
    // The distance from the image's left side to the pointer is kept so that EndMarkerDrag can
    // work out the image position from the pointer. Pressing at x 107 on an image at 100 stores 7.
    // These fields are set before the notification, so its handler can already start the track.
    e->dragHotspotX = x - image.left;
    e->dragImageY = image.top;
    e->currentTrackKind = 1;
    RulerNotify(e, event);
    // A nonzero state means that the handler has started the track; a second start would disturb
    // it.
    if (e->trackState == 0) RulerTrack(e, type, 1, &host);
}

// Tests indents first, then tabs, then column edges, and the first hit wins. The index or kind is
// stored before PressMarker, because both the notification's handler and EndMarkerDrag depend on
// it.
static void PressHorizontal(HRULER e, HWND w, int x, int y) {
    const POINT host = HostPoint(e, w, x, y);
    if (e->markerFlag2)
        for (int kind = 1; kind <= 4; kind++) {
            const RECT r = IndentRect(e, w, kind);
            if (!Inside(r, x, y)) continue;
            e->markerKind = kind;
            PressMarker(e, r, x, RULER_EV_INDENT_BEGIN, 4, host);
            return;
        }
    if (e->markerFlag4)
        for (int i = 0; i < std::min<int>(e->tabs.count, RULER_MAX_TABS); i++) {
            const RECT r = TabRect(e, w, i);
            if (!Inside(r, x, y)) continue;
            e->tabIndex = i;
            PressMarker(e, r, x, RULER_EV_TAB_BEGIN, 5, host);
            return;
        }
    if (e->markerFlag8 && e->horzStops.count >= 1 && e->horzStops.count <= RULER_MAX_STOPS) {
        RECT c;
        GetClientRect(w, &c);
        for (int i = 0; i < e->horzStops.count; i++) {
            const int ex = EdgeX(e, w, i);
            // Accepts 4 pixels to either side, together the 9 pixels of the image, at any height
            // of the ruler.
            if (x < ex - 4 || x > ex + 4) continue;
            e->activeColumn = i;
            // The pressed column becomes the active one, and activeRect must follow before the
            // drag starts: EndMarkerDrag measures the new width from activeRect.left.
            RulerRecomputeAreas(e, RULER_BIT_HORZ);
            e->edgeImageX = ex - 4;
            const RECT r = {ex - 4, c.bottom - kImageH - 1, ex - 4 + kImageW, c.bottom - 1};
            PressMarker(e, r, x, RULER_EV_STOP_BEGIN, 6, host);
            return;
        }
    }
}

/* The row edges of the vertical ruler move in the class's own state 17, shown by an
 * XOR line across the ruler at edgeLine. */
static const int kRowEdgeState = 17;

// Drawing twice at the same y restores the pixels, so calls must come in pairs: one shows the
// line, the next with the same y removes it. edgeLine remembers the y for that.
static void RowEdgeLine(HWND w, int y) {
    HDC dc = GetDC(w);
    RECT c;
    GetClientRect(w, &c);
    HGDIOBJ old = SelectObject(dc, RulerGetClassMetrics()->trackPen);
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, c.left, y, nullptr);
    LineTo(dc, c.right, y);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
}

// Starts the drag itself instead of calling RulerTrack, since state 17 is handled entirely in this
// window class.
static void PressVertical(HRULER e, HWND w, int y) {
    const RulerStopList &list = e->vertStops;
    if (!e->markerFlag8 || list.count < 1 || list.count > RULER_MAX_STOPS) return;
    for (int i = 0; i < list.count; i++) {
        const int ey = RowEdgeY(e, w, i);
        if (y < ey - 3 || y > ey + 3) continue;
        RECT c;
        GetClientRect(w, &c);
        e->dragValue = i;
        // The limits keep the height from going below zero and the edge from passing the next
        // row's start, where the gap is used up. The last row may grow to the bottom of the
        // window.
        e->dragMin = RowStartY(e, w, i);
        e->dragMax = i + 1 < list.count ? RowStartY(e, w, i + 1) : c.bottom - 1;
        e->currentTrackKind = 2;
        RulerNotify(e, RULER_EV_STOP_BEGIN);
        e->trackState = kRowEdgeState;
        e->trackKind = 2;
        e->edgeLine = ey;
        SetCapture(w);
        RowEdgeLine(w, ey);
        return;
    }
}

static void EndRowEdge(HRULER e, HWND w, bool commit) {
    // Removes the XOR line first, while edgeLine still holds the y it was drawn at.
    RowEdgeLine(w, e->edgeLine);
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the state still
    // set, that message would end the same drag a second time as a cancel.
    e->trackState = 0;
    if (GetCapture() == w) ReleaseCapture();
    const int i = e->dragValue;
    if (commit && i >= 0 && i < e->vertStops.count) {
        const int height = RulerPixelsToValue(e, 0, e->edgeLine - RowStartY(e, w, i));
        // A row of 1000 with a gap of 200 dragged to 1100 gives a delta of 100 and a gap of 100,
        // so the next row still starts at 1200. The last row has no next row to hold in place, and
        // its gap is left alone.
        const int delta = height - e->vertStops.pairs[i][0];
        e->vertStops.pairs[i][0] = height;
        if (i + 1 < e->vertStops.count) e->vertStops.pairs[i][1] -= delta;
    }
    RulerRecomputeAreas(e, 3);
    RulerRepaint(e, 3, TRUE);
    RulerNotify(e, commit ? RULER_EV_STOP_END : RULER_EV_CANCEL);
}

/* Ends a drag of states 9, 13 and 15: the value under the image goes into the
 * engine's block or list. */
static void EndMarkerDrag(HRULER e, HWND w, int x, bool commit) {
    // Saved because the state is cleared before the capture is released, which keeps
    // WM_CAPTURECHANGED from entering here again.
    const int state = e->trackState;
    ImageList_DragLeave(w);
    ImageList_EndDrag();
    e->trackState = 0;
    if (GetCapture() == w) ReleaseCapture();
    // Left side of the dragged image. A cancel passes x as 0, which does no harm because left is
    // used only in the commit branches.
    const int left = x - e->dragHotspotX;
    int event = RULER_EV_CANCEL;
    if (commit && state == 9) {
        // Adding 4 gives the image's middle column, the marker's true position, measured from the
        // active column's left edge.
        const int value = RulerPixelsToValue(e, 1, left + 4 - e->activeRect.left);
        int32_t *v = e->indents;
        switch (e->markerKind) {
            case 1:
                // The shown value and the paragraph's own value are written together, so the two
                // copies stay equal.
                v[0] = v[14] = value;
                break;
            case 2:
                v[4] = v[15] = value;
                break;
            case 3: {
                const int delta = value - v[4];
                v[4] = v[15] = value;
                v[0] += delta;
                v[14] += delta;
                break;
            }
            case 4: {
                // The shown value counts from the column's left edge, the paragraph's from its
                // right. In a column 5000 wide, a marker at 4600 gives 400. Without a valid active
                // column the second value stays as it was.
                v[8] = value;
                const RulerStopList &list = e->horzStops;
                const int column = e->activeColumn;
                if (column >= 0 && column < list.count && list.count <= RULER_MAX_STOPS)
                    v[13] = list.pairs[column][0] - value;
                break;
            }
            default:
                break;
        }
        event = RULER_EV_INDENT_END;
    } else if (commit && state == 13) {
        if (e->tabIndex >= 0 && e->tabIndex < RULER_MAX_TABS)
            e->tabs.entries[e->tabIndex][2] = RulerPixelsToValue(e, 1, left + 3 - e->activeRect.left);
        event = RULER_EV_TAB_END;
    } else if (commit && state == 15) {
        const int i = e->activeColumn;
        if (i >= 0 && i < e->horzStops.count) {
            const int width = RulerPixelsToValue(e, 1, left + 4 - e->activeRect.left);
            // As with rows, the following gap absorbs the change: width 3000 and gap 200 become
            // 3100 and 100, and the next column does not move.
            const int delta = width - e->horzStops.pairs[i][0];
            e->horzStops.pairs[i][0] = width;
            if (i + 1 < e->horzStops.count) e->horzStops.pairs[i][1] -= delta;
        }
        event = RULER_EV_STOP_END;
    }
    RulerRecomputeAreas(e, 3);
    RulerRepaint(e, 3, TRUE);
    RulerNotify(e, event);
}

/* Ends a line or frame track (states 2 to 11 but 9): the lines go, a frame track
 * places the rulers. */
static void EndLineTrack(HRULER e, HWND w, bool commit) {
    const int state = e->trackState;
    // Copied first, because the next line overwrites the mark position to make the lines
    // disappear.
    const POINT at = e->markPos;
    e->markPos = {-1, -1};
    RulerDrawMarks(e);
    e->trackState = 0;
    if (GetCapture() == w) ReleaseCapture();
    // Only state 4, a frame that has actually moved, places the rulers. A frame released without a
    // move still has its odd starting state and changes nothing.
    if (commit && state == 4 && at.x != -1) RulerSetPosition(e, at, e->trackKind);
    RulerNotify(e, commit ? RULER_EV_TRACK_END : RULER_EV_CANCEL);
}

static LRESULT CALLBACK RulerProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    HRULER e = EngineOf(w);
    // Read as signed, since with the capture the pointer can be left of or above the window. The
    // two values have meaning only in mouse messages.
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    switch (message) {
        case WM_NCCREATE: {
            const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
            const RulerCreateParam *param = static_cast<const RulerCreateParam *>(cs->lpCreateParams);
            // Refusing here makes CreateWindow fail, so no window goes on without an engine or
            // with an unknown role.
            if (param == nullptr || param->engine == nullptr || param->role < 0 || param->role > 2)
                return FALSE;
            SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(param->engine));
            SetWindowLongPtrA(w, sizeof(LONG_PTR), param->role);
            // The engine learns the handle here, before CreateWindow returns, so messages sent
            // during creation already find it in place.
            HWND *slot = param->role == RULER_VERTICAL     ? &param->engine->vertical
                         : param->role == RULER_HORIZONTAL ? &param->engine->horizontal
                                                           : &param->engine->corner;
            *slot = w;
            break;
        }
        case WM_DESTROY:
            if (e != nullptr) {
                // A window destroyed in the middle of a drag ends it without a notification. The
                // state is cleared before the capture goes, so WM_CAPTURECHANGED does nothing.
                if (e->trackState != 0 && GetCapture() == w) {
                    if (e->trackState == 9 || e->trackState == 13 || e->trackState == 15) ImageList_EndDrag();
                    e->trackState = 0;
                    ReleaseCapture();
                }
                if (e->vertical == w) e->vertical = nullptr;
                if (e->horizontal == w) e->horizontal = nullptr;
                if (e->corner == w) e->corner = nullptr;
            }
            break;
        case WM_SIZE:
            // Roles and ruler bits are numbered differently: role 1 (horizontal) gives bit 1, role
            // 0 (vertical) gives bit 2, and the corner gives none.
            if (e != nullptr)
                RulerRecomputeAreas(e, RoleOf(w) == RULER_HORIZONTAL ? 1 : RoleOf(w) == 0 ? 2 : 0);
            break;
        case WM_PAINT:
            Paint(w);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            if (e != nullptr && e->trackState == 0 && RoleOf(w) == RULER_HORIZONTAL)
                PressHorizontal(e, w, x, y);
            if (e != nullptr && e->trackState == 0 && RoleOf(w) == RULER_VERTICAL) PressVertical(e, w, y);
            return 0;
        case WM_MOUSEMOVE:
            if (e == nullptr || GetCapture() != w) break;
            if (e->trackState == kRowEdgeState) {
                // The lower limit is applied last, so it wins if the limits ever cross.
                const int cy = std::max<int>(e->dragMin, std::min<int>(y, e->dragMax));
                if (cy != e->edgeLine) {
                    RowEdgeLine(w, e->edgeLine);
                    RowEdgeLine(w, cy);
                    e->edgeLine = cy;
                }
            } else if (e->trackState == 9 || e->trackState == 13 || e->trackState == 15) {
                const int cx = std::max<int>(e->dragMin, std::min<int>(x, e->dragMax));
                ImageList_DragMove(cx, e->dragImageY);
            } else if (e->trackState >= 2) {
                // Odd states are tracks that have started but not moved; the first move makes them
                // even, for example 5 becomes 4. EndLineTrack relies on this difference.
                if (e->trackState & 1) e->trackState -= 1;  // a track starts moving
                e->markPos = HostPoint(e, w, x, y);
                RulerDrawMarks(e);
            }
            return 0;
        case WM_LBUTTONUP:
            if (e == nullptr || GetCapture() != w) break;
            // The release applies the same limits as the moves, so the stored value matches the
            // last image or line shown.
            if (e->trackState == kRowEdgeState)
                EndRowEdge(e, w, true);
            else if (e->trackState == 9 || e->trackState == 13 || e->trackState == 15)
                EndMarkerDrag(e, w, std::max<int>(e->dragMin, std::min<int>(x, e->dragMax)), true);
            else if (e->trackState >= 2)
                EndLineTrack(e, w, true);
            return 0;
        // Also arrives when the End functions release the capture themselves, but by then the
        // state is 0 and nothing more happens.
        case WM_CAPTURECHANGED:
            // Lost capture (another window took it) cancels the track.
            if (e != nullptr && e->trackState >= 2 && reinterpret_cast<HWND>(lParam) != w) {
                if (e->trackState == kRowEdgeState)
                    EndRowEdge(e, w, false);
                else if (e->trackState == 9 || e->trackState == 13 || e->trackState == 15)
                    EndMarkerDrag(e, w, 0, false);
                else
                    EndLineTrack(e, w, false);
            }
            return 0;
        case WM_RBUTTONUP:
            if (e != nullptr) RulerNotify(e, RULER_EV_HELP);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

int RulerRegisterClass(HINSTANCE module) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(module, kRulerClass, &wc)) {
        // A class of this name with another window procedure is not ours; using it would create
        // windows that know nothing of the engine.
        if (wc.lpfnWndProc != RulerProc) return 0;
        ++g_rulerClassUses;
        return 1;
    }
    if (!WinRegisterClass(module, kRulerClass, RulerProc, CS_HREDRAW | CS_VREDRAW, 2 * sizeof(LONG_PTR),
                          LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        return 0;
    // Only the first use makes the pen and images; later registrations share them.
    if (g_rulerClassUses++ == 0) {
        // White in XOR inverts what is under the line.
        g_metrics.trackPen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        g_metrics.images[0] = MakeImages(true);
        g_metrics.images[1] = MakeImages(false);
    }
    return 1;
}

// Returns 0 when nothing is registered. Until the last use is given back, only the count goes
// down. The ruler windows should be gone by then: they draw with the shared pen, and Windows
// refuses to unregister a class that still has windows.
int RulerUnregisterClass(HINSTANCE module) {
    if (g_rulerClassUses <= 0) return 0;
    if (--g_rulerClassUses > 0) return 1;
    UnregisterClassA(kRulerClass, module);
    if (g_metrics.trackPen) DeleteObject(g_metrics.trackPen);
    for (HIMAGELIST &list : g_metrics.images) {
        if (list) ImageList_Destroy(list);
        // Nulling the handles lets a later RulerRegisterClass make new ones without leaving stale
        // handles in the shared record.
        list = nullptr;
    }
    g_metrics.trackPen = nullptr;
    return 1;
}
