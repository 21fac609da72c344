/* Slider: a track bar with a pointed thumb, ticks and a companion edit. */
#include "ui/controls/slider.h"

#include <windows.h>
#include <windowsx.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ui/controls/ctledit.h"
#include "base/base.h"
#include "ui/look/look.h"

namespace {

// Implements a slider window class whose state lives in a heap struct, reached through a pointer
// kept in the window's extra bytes between WM_CREATE and WM_DESTROY. The layout step turns the
// client area into a track and a channel, and the thumb's rectangle is worked out afresh from
// these and the position whenever painting or hit testing needs it. Keys, mouse and the dialog
// functions change the position through SetPos, which clamps, updates the edit and repaints, while
// a number typed in the edit is stored directly. The parent gets a WM_COMMAND without the
// position, which it can read with SliderGetDlgItemPos.
const char kSliderClassName[] = "VKX60_Slider";
constexpr int kSliderTextRoom = 16;  // at most 15 characters are read from the edit

// One per window: allocated in CreateSlider, freed at WM_DESTROY. SliderSetDlgItemRange keeps
// minimum <= maximum and step >= 1, and the arithmetic below relies on both.
struct Slider {
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t position = 50;
    int32_t step = 10;
    // In positions, not pixels. A value of zero or less draws no ticks unless they follow the
    // step.
    int32_t tickInterval = 10;
    HWND edit = nullptr;
    // Set by a press in the track and cleared by EndDrag. It also makes the thumb paint dithered.
    int32_t dragging = 0;
    // Client coordinates of what the edit strip leaves over. A press outside it is ignored.
    RECT track = {};
    // The groove. Its two ends are where the thumb's centre stands at the minimum and the maximum.
    RECT channel = {};
    // Half the thumb's size along its travel; halfThickness is half its size across it.
    int32_t halfLength = 0;
    int32_t halfThickness = 0;
    // Nonzero when tickInterval was derived from the range. PaintTicks then uses that interval
    // even if the style asks for one tick per step.
    int32_t autoTicks = 0;
};

// The edit class's own procedure, the same for every slider.
WNDPROC slider_edit_proc = nullptr;

// Null until CreateSlider stores the pointer and again once WM_DESTROY has cleared it, so callers
// test the result.
Slider *SliderOf(HWND window) { return reinterpret_cast<Slider *>(GetWindowLongPtrA(window, 0)); }

bool Vertical(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & SLS_VERTICAL) != 0; }

// Takes 64 bits so that a position plus a step, or a difference of two 32-bit limits, can be
// formed without overflow and clamped afterwards.
int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Division rounding towards minus infinity, for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) {
    // C++ division truncates towards zero, so a negative quotient with a remainder needs one less:
    // -7 / 2 gives -3 with remainder -1, and the result is -4.
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
// Negating twice turns the floor into a ceiling: for 7 and 2, FloorDiv(-7, 2) is -4, so the result
// is 4.
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The nearest multiple of the step, halves up; negative positions round the same
// way as positive ones.
int64_t SnapToStep(int64_t v, int32_t step) {
    if (step <= 1) return v;
    // With step 10, 14 gives 10, 15 gives 20 and -15 gives -10. The grid counts from zero, not
    // from the minimum, and the result can fall outside the range, so callers clamp after
    // snapping.
    return step * FloorDiv(v + step / 2, step);
}

// Sent rather than posted, so the parent's handler has finished before this returns. SetPos never
// calls it: a change made by the program stays silent, and the input handlers notify for
// themselves.
void SliderNotify(HWND window) {
    HWND parent = GetParent(window);
    if (parent) SendMessageA(parent, WM_COMMAND, GetDlgCtrlID(window), reinterpret_cast<LPARAM>(window));
}

void DecimalText(int64_t v, char *text, size_t size) { std::snprintf(text, size, "%lld", static_cast<long long>(v)); }

// Width of a horizontal slider's edit: the wider of the range's end texts and
// the average character of the maximum's text (half of it for a longer text),
// measured in the font the edit shows, and the edit's frame and margins, so that
// the texts are not cut off. Without an edit, in the screen's font.
int EditWidth(HWND edit, int32_t minimum, int32_t maximum) {
    // With a null edit, GetDC gives the screen's device context, which is what the case without an
    // edit measures in.
    HDC dc = GetDC(edit);
    if (!dc) return 0;
    HFONT font = edit ? reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)) : nullptr;
    // WM_GETFONT answers null for a control that uses the system font. A fresh device context
    // already has that font, so nothing is selected then.
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    // The longest 32-bit number, -2147483648, takes 11 characters and the terminator, so both
    // texts fit.
    char low[kSliderTextRoom], high[kSliderTextRoom];
    DecimalText(minimum, low, sizeof low);
    DecimalText(maximum, high, sizeof high);
    SIZE a = {}, b = {};
    int highLength = static_cast<int>(std::strlen(high));
    GetTextExtentPoint32A(dc, low, static_cast<int>(std::strlen(low)), &a);
    GetTextExtentPoint32A(dc, high, highLength, &b);
    if (oldFont) SelectObject(dc, oldFont);
    ReleaseDC(edit, dc);
    // A printed number has at least one character, so the divisor is not zero. If "100" measures
    // 21 pixels, the average is 7, halved to 3, and the text part of the width is 24.
    int average = b.cx / highLength;
    if (highLength > 1) average /= 2;
    int width = (a.cx > b.cx ? a.cx : b.cx) + average;
    if (edit) {
        RECT outer, inner;
        GetWindowRect(edit, &outer);
        GetClientRect(edit, &inner);
        DWORD margins = static_cast<DWORD>(SendMessageA(edit, EM_GETMARGINS, 0, 0));
        // The window's width less the client width is the frame. EM_GETMARGINS packs the left
        // margin in the low word and the right one in the high word.
        width += (outer.right - outer.left) - inner.right + LOWORD(margins) + HIWORD(margins);
    }
    return width;
}

// Places the edit strip, the track, the channel and the thumb sizes.
void LayoutSlider(HWND window, Slider *s, int editWidth, RECT *editRect) {
    // This computes rectangles and moves no window: the caller places the edit at the rectangle
    // returned. The thumb's sizes must be set before the channel, which is inset by them.
    RECT client;
    GetClientRect(window, &client);
    SIZE units = {};
    UiGetDialogBaseUnits(&units);
    // A base unit is 4 dialog units wide and 8 high, so h8 * 12 / 8 is 12 dialog units: 24 pixels
    // when units.cy is 16.
    int w4 = units.cx, h8 = units.cy;
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    bool vertical = (style & SLS_VERTICAL) != 0;
    int editTall = h8 * 12 / 8;
    RECT e = client, t = client;
    // The style alone decides whether the strip is reserved; a slider without an edit still gives
    // up the room unless this bit is set. By default the strip is at the left, or at the bottom of
    // a vertical slider.
    if (!(style & SLS_NO_EDIT_STRIP)) {
        if (vertical) {
            int gap = h8 * 6 / 8;
            if (style & SLS_EDIT_TOP) {
                e.bottom = e.top + editTall;
                t.top = e.bottom + gap;
            } else {
                e.top = e.bottom - editTall;
                t.bottom = e.top - gap;
            }
        } else {
            int gap = w4 * 6 / 4;
            e.top += 2;
            if (style & SLS_EDIT_RIGHT) {
                e.left = e.right - editWidth;
                t.right = e.left - gap;
            } else {
                e.right = e.left + editWidth;
                t.left = e.right + gap;
            }
        }
    }
    // In a window smaller than the strip and its gap the track would come out reversed. It
    // collapses to an empty one, so later widths are not negative.
    if (t.right < t.left) t.right = t.left;
    if (t.bottom < t.top) t.bottom = t.top;
    int height = client.bottom - client.top;
    RECT c = t;
    if (vertical) {
        // An editTall of 24 gives a half length of 4 and a half thickness of 7.
        s->halfLength = editTall * 4 / 20;
        s->halfThickness = editTall * 6 / 20;
        // The inset keeps the whole thumb within the track when its centre stands at either end of
        // the channel.
        c.top = t.top + s->halfLength + 1;
        c.bottom = t.bottom - s->halfLength - 1;
        int band = h8 * 12 / 21 - 2;
        int mid = (t.left + t.right) / 2;
        c.left = mid - band / 2 - 1;
        c.right = c.left + band + 1;
    } else {
        // Here the thumb scales with the window: a height of 23 gives 4 and 6, and a band of 7
        // pixels for the channel.
        s->halfLength = MulDiv(height, 4, 23);
        s->halfThickness = MulDiv(height, 6, 23);
        c.left = t.left + s->halfLength;
        c.right = t.right - s->halfLength;
        int band = height / 3;
        int mid = (t.top + t.bottom) / 2;
        c.top = mid - band / 2 - 1;
        c.bottom = c.top + band + 1;
    }
    // A track shorter than the thumb leaves an empty channel, not a reversed one.
    if (c.right < c.left) c.right = c.left = (c.left + c.right) / 2;
    if (c.bottom < c.top) c.bottom = c.top = (c.top + c.bottom) / 2;
    s->track = t;
    s->channel = c;
    if (editRect) *editRect = e;
}

// The rectangle is derived, not stored, so whoever changes the position or the layout must take
// the old rectangle first if the old place has to be repainted.
RECT SliderThumbRect(HWND window, const Slider *s) {
    const RECT &t = s->track, &c = s->channel;
    int64_t range = static_cast<int64_t>(s->maximum) - s->minimum;
    RECT r;
    if (Vertical(window)) {
        // The maximum is at the top, so the distance runs from the maximum down. For a channel
        // from 10 to 110, range 0 to 100 and position 25, y is 10 + 100 * 75 / 100 = 85. An empty
        // range avoids the division and puts the thumb at the maximum's end.
        int y = range > 0 ? c.top + static_cast<int>((static_cast<int64_t>(c.bottom - c.top) *
                                                      (static_cast<int64_t>(s->maximum) - s->position)) / range)
                          : c.top;
        int mid = (t.left + t.right) / 2;
        r = {mid - s->halfThickness - 2, y - s->halfLength, mid + s->halfThickness, y + s->halfLength + 1};
    } else {
        // Measured from the minimum at the left: with the same numbers, x is 10 + 100 * 25 / 100 =
        // 35.
        int x = range > 0 ? c.left + static_cast<int>((static_cast<int64_t>(c.right - c.left) *
                                                       (static_cast<int64_t>(s->position) - s->minimum)) / range)
                          : c.right;
        int mid = (t.top + t.bottom) / 2;
        int bottom = mid + s->halfThickness;
        // Leaves room for the ticks, which start one pixel past the thumb's bottom and run for up
        // to 4 pixels, ending just at the track's edge.
        if (bottom > t.bottom - 5) bottom = t.bottom - 5;
        r = {x - s->halfLength, mid - s->halfThickness - 2, x + s->halfLength + 1, bottom};
    }
    RECT within;
    // A thumb wholly outside the track becomes an empty rectangle at its own corner, which
    // PaintThumb skips.
    if (!IntersectRect(&within, &r, &t)) within = {r.left, r.top, r.left, r.top};
    return within;
}

// Moves the thumb; with updateEdit the edit shows the (clamped) position.
void SetPos(HWND window, Slider *s, int64_t position, bool updateEdit) {
    bool vertical = Vertical(window);
    RECT old = SliderThumbRect(window, s);
    // The wider margin lies along the direction of travel. The old place must be invalidated
    // before the position changes, because the rectangle is computed from it.
    InflateRect(&old, vertical ? 1 : 2, vertical ? 2 : 1);
    InvalidateRect(window, &old, TRUE);
    s->position = static_cast<int32_t>(Clamp64(position, s->minimum, s->maximum));
    if (updateEdit && s->edit) {
        char text[kSliderTextRoom];
        DecimalText(s->position, text, sizeof text);
        SetWindowTextA(s->edit, text);
    }
    RECT now = SliderThumbRect(window, s);
    InflateRect(&now, 1, 1);
    InvalidateRect(window, &now, TRUE);
    // Paints at once instead of waiting for the queue to empty, so the thumb keeps up with a drag.
    UpdateWindow(window);
}

void SetTicks(HWND window, Slider *s, int interval, bool automatic) {
    if (!automatic) {
        s->tickInterval = interval;
        s->autoTicks = 0;
    } else {
        int64_t range = static_cast<int64_t>(s->maximum) - s->minimum;
        // A range of 100 gives an interval of 25 and so 5 ticks. Below 4 the quotient would be 0;
        // -1 is stored and the interval draws nothing.
        s->tickInterval = range >= 4 ? static_cast<int32_t>(range / 4) : -1;
        s->autoTicks = range >= 4 ? 1 : 0;
    }
    CtlInvalidateUnder(window, 0);
    InvalidateRect(window, nullptr, TRUE);
}

// The pointer's place along the track as a fraction of the range: the value is
// minimum + num / den. False when the track leaves the thumb no room to move.
bool PointerValue(HWND window, const Slider *s, POINT pt, int64_t *num, int64_t *den) {
    // The divisor is the number of pixels the thumb's centre can travel. With a track from 0 to
    // 110, a half length of 5 and a range of 0 to 200, a pointer at 30 gives num 200 * 25 = 5000
    // and den 100, which is 50 above the minimum.
    bool vertical = Vertical(window);
    int64_t p = vertical ? pt.y : pt.x;
    int64_t start = vertical ? s->track.top : s->track.left;
    int64_t length = vertical ? s->track.bottom - s->track.top : s->track.right - s->track.left;
    *den = length - 2 * static_cast<int64_t>(s->halfLength);
    if (*den <= 0) return false;
    *num = (static_cast<int64_t>(s->maximum) - s->minimum) * (p - s->halfLength - start);
    // A pointer beyond the track's ends gives a value outside the range, so both callers clamp. In
    // a vertical slider the count runs from the top, and callers turn it round with Mirror.
    return true;
}

// In a vertical slider pixels grow downwards and positions upwards. With 0 to 100, 30 becomes 70
// and 70 becomes 30 again, so the same call converts in both directions.
int64_t Mirror(HWND window, const Slider *s, int64_t v) {
    return Vertical(window) ? static_cast<int64_t>(s->minimum) + s->maximum - v : v;
}

// Dragging: the pointer's value rounded to the step grid.
void DragTo(HWND window, Slider *s, POINT pt) {
    int64_t num, den;
    if (!PointerValue(window, s, pt, &num, &den)) return;
    // Rounds num / den to the nearest whole number without fractions: for 5 / 2, (10 + 2) / 4
    // gives 3.
    int64_t v = s->minimum + FloorDiv(2 * num + den, 2 * den);
    v = SnapToStep(v, s->step);
    // Clamping after the snap lets an end that is off the grid be reached: with step 10 and
    // maximum 95, 95 snaps to 100 and comes back to 95. Mirroring maps the range onto itself, so
    // it cannot leave it.
    v = Mirror(window, s, Clamp64(v, s->minimum, s->maximum));
    if (v != s->position) SetPos(window, s, v, true);
}

// A press beside the thumb moves it towards the pointer, a step short of it.
void PressTowards(HWND window, Slider *s, POINT pt) {
    int64_t num, den;
    if (!PointerValue(window, s, pt, &num, &den)) return;
    int64_t position = Mirror(window, s, s->position);
    // Scaling the thumb's offset by den lets it be compared with num exactly, with no rounding.
    int64_t offset = (position - s->minimum) * den;  // position - minimum, over den
    bool below = offset < num, above = offset > num;
    // Rounds away from the thumb, to the pointer's far side. With step 10, the thumb at 50 and the
    // pointer at 72.4, this gives 73, which snaps to 70 and is then drawn back to 60.
    int64_t t = s->minimum + (below ? CeilDiv(num, den) : FloorDiv(num, den));
    t = SnapToStep(t, s->step);
    if (s->step >= 1) {
        // A target right next to the thumb is not drawn back, or with step 1 a press one position
        // away would not move it: from 50 to 51 the target stays 51, while 52 also becomes 51.
        if (below && t != position + 1 && t - 1 >= s->minimum)
            t -= s->step;
        else if (above && t != position - 1 && t + 1 <= s->maximum)
            t += s->step;
    }
    t = Mirror(window, s, Clamp64(t, s->minimum, s->maximum));
    if (t != s->position) SetPos(window, s, t, true);
}

// LineTo leaves out its end point, so a line from 0 to 10 covers pixels 0 to 9. The coordinates in
// PaintGroove count on that.
void DrawLine(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Draws a sunken groove 4 pixels across, starting at the channel's left or top edge, whatever the
// channel's own width. It leaves its last pen selected, so the caller has to restore the old one.
void PaintGroove(HDC dc, const RECT &c, bool vertical, HPEN face, HPEN light, HPEN shadow) {
    HGDIOBJ black = GetStockObject(BLACK_PEN);
    if (vertical) {
        int x = c.left, y0 = c.top, y1 = c.bottom;
        SelectObject(dc, shadow);
        DrawLine(dc, x, y0, x, y1);
        DrawLine(dc, x, y0, x + 4, y0);
        SelectObject(dc, black);
        DrawLine(dc, x + 1, y0 + 1, x + 1, y1 - 1);
        DrawLine(dc, x + 1, y0 + 1, x + 3, y0 + 1);
        SelectObject(dc, face);
        DrawLine(dc, x + 2, y0 + 2, x + 2, y1 - 1);
        SelectObject(dc, light);
        // The light edge comes last and takes over the far corner from the shadow line. The final
        // LineTo stops at x - 1 so that the pixel at x is still drawn.
        MoveToEx(dc, x + 3, y0, nullptr);
        LineTo(dc, x + 3, y1);
        LineTo(dc, x - 1, y1);
    } else {
        int y = c.top, x0 = c.left, x1 = c.right;
        SelectObject(dc, shadow);
        DrawLine(dc, x0, y, x1, y);
        DrawLine(dc, x0, y, x0, y + 4);
        SelectObject(dc, black);
        DrawLine(dc, x0 + 1, y + 1, x1 - 1, y + 1);
        DrawLine(dc, x0 + 1, y + 1, x0 + 1, y + 3);
        SelectObject(dc, face);
        DrawLine(dc, x0 + 2, y + 2, x1 - 1, y + 2);
        SelectObject(dc, light);
        MoveToEx(dc, x0, y + 3, nullptr);
        LineTo(dc, x1, y + 3);
        LineTo(dc, x1, y - 1);
    }
}

// The thumb: a pentagon pointing towards the ticks, lit from the top left.
void PaintThumb(HDC dc, const RECT &r, int halfLength, bool vertical, bool dithered, HPEN face, HPEN light,
                HPEN shadow) {
    // A thumb clipped to almost nothing has no room for five corners.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    // A RECT's right and bottom lie just outside it; these are the last pixels inside.
    int R = r.right - 1, B = r.bottom - 1;
    POINT pts[5];
    if (vertical) {
        // The slant starts halfLength back from the tip: with the left edge at 0, R at 15 and a
        // half length of 4, at 11. In a clipped thumb it stops at the left edge, so the outline
        // does not fold over.
        int m = (r.top + B) / 2, sx = R - halfLength < r.left ? r.left : R - halfLength;
        pts[0] = {r.left, r.top};
        pts[1] = {sx, r.top};
        pts[2] = {R, m};
        pts[3] = {sx, B};
        pts[4] = {r.left, B};
    } else {
        int m = (r.left + R) / 2, sy = B - halfLength < r.top ? r.top : B - halfLength;
        pts[0] = {r.left, r.top};
        pts[1] = {R, r.top};
        pts[2] = {R, sy};
        pts[3] = {m, B};
        pts[4] = {r.left, sy};
    }
    HGDIOBJ oldBrush = SelectObject(dc, UiGetFaceBrush() ? UiGetFaceBrush() : GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, face);
    Polygon(dc, pts, 5);
    SelectObject(dc, oldBrush);
    // The square part of the thumb: up to the slant's start.
    int squareEnd = vertical ? pts[1].x : R, squareBottom = vertical ? B : pts[2].y;
    if (dithered) {
        COLORREF dot = UiSysColor(COLOR_BTNHIGHLIGHT);
        // Dots fall where x + y is odd, a checkerboard. The bounds leave out the outline, which is
        // drawn afterwards.
        for (int y = r.top + 1; y < squareBottom; y++)
            for (int x = r.left + 1; x < squareEnd; x++)
                if ((x + y) & 1) SetPixel(dc, x, y, dot);
    }
    // Lit sides, dark sides ending at the point, and the shadow inside the dark
    // ones; the point itself is black.
    const POINT v = pts[2], h = pts[3];
    const POINT lit[2][4] = {{pts[3], pts[4], pts[0], pts[1]}, {pts[4], pts[0], pts[1], pts[2]}};
    const POINT dark[2][3] = {{pts[1], pts[2], pts[3]}, {pts[4], pts[3], pts[2]}};
    // The dark line moved one pixel inwards, for the shadow.
    const POINT inner[2][3] = {{{pts[1].x - 1, pts[1].y + 1}, {pts[2].x - 1, pts[2].y}, {h.x, h.y - 1}},
                               {{pts[4].x + 1, pts[4].y - 1}, {pts[3].x, pts[3].y - 1}, {v.x - 1, v.y}}};
    int k = vertical ? 1 : 0;
    // Light goes before black, so corners that belong to both lines end up black.
    SelectObject(dc, light);
    Polyline(dc, lit[k], 4);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Polyline(dc, dark[k], 3);
    const POINT &tip = vertical ? v : h;
    SetPixel(dc, tip.x, tip.y, RGB(0, 0, 0));
    SelectObject(dc, shadow);
    Polyline(dc, inner[k], 3);
}

void PaintTicks(HDC dc, HWND window, const Slider *s, bool vertical, HPEN text) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    if (style & SLS_NO_TICKS) return;
    // A range of 100 with step 10 gives 11 ticks, and the automatic interval of 25 gives 5.
    int64_t range = static_cast<int64_t>(s->maximum) - s->minimum;
    int64_t count = 0;
    if ((style & SLS_TICK_PER_STEP) && !s->autoTicks)
        count = range / (s->step > 0 ? s->step : 1) + 1;
    else if (s->tickInterval > 0)
        count = range / s->tickInterval + 1;
    // One tick marks nothing, and the divisions by count - 1 below need at least two.
    if (count < 2) return;
    const RECT &c = s->channel;
    int start = vertical ? c.top : c.left;
    int length = vertical ? c.bottom - c.top : c.right - c.left;
    // When ticks would lie less than 2 pixels apart, they are set every 2 pixels instead: 101
    // ticks on 100 pixels become 51. A very short channel can then be left with fewer than two,
    // hence the second test.
    bool even = length / (count - 1) >= 2;
    if (!even) count = length / 2 + 1;
    if (count < 2) return;
    RECT thumb = SliderThumbRect(window, s);
    // The ticks start just past the thumb's edge, so the thumb can move without covering them.
    int from = (vertical ? thumb.right : thumb.bottom) + 1;
    RECT band = vertical ? RECT{from, c.top, from + 4, c.bottom + 1} : RECT{c.left, from, c.right + 1, from + 4};
    if (!RectVisible(dc, &band)) return;
    SelectObject(dc, text);
    for (int64_t i = 0; i < count; i++) {
        // Spreads the ticks over the whole channel, so the last falls on its end even if the
        // interval does not divide the range: 103 with interval 25 still gives 5 ticks at even
        // quarters.
        int at = start + static_cast<int>(even ? length * i / (count - 1) : 2 * i);
        int longer = (i == 0 || i == count - 1) ? 4 : 3;
        if (vertical)
            DrawLine(dc, from, at, from + longer, at);
        else
            DrawLine(dc, at, from, at, from + longer);
    }
}

void PaintSlider(HWND window, Slider *s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    bool vertical = Vertical(window);
    HPEN face = CreatePen(PS_SOLID, 1, UiSysColor(COLOR_BTNFACE));
    HPEN light = CreatePen(PS_SOLID, 1, UiSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = CreatePen(PS_SOLID, 1, UiSysColor(COLOR_BTNSHADOW));
    HPEN text = CreatePen(PS_SOLID, 1, UiSysColor(COLOR_BTNTEXT));
    // The first pen is kept and selected again before the deletions, because a pen must not be
    // deleted while a device context holds it.
    HGDIOBJ oldPen = SelectObject(dc, face);
    PaintGroove(dc, s->channel, vertical, face, light, shadow);
    bool dithered = s->dragging || !IsWindowEnabled(window);
    PaintThumb(dc, SliderThumbRect(window, s), s->halfLength, vertical, dithered, face, light, shadow);
    PaintTicks(dc, window, s, vertical, text);
    SelectObject(dc, oldPen);
    DeleteObject(face);
    DeleteObject(light);
    DeleteObject(shadow);
    DeleteObject(text);
    EndPaint(window, &ps);
}

// Left and Right are absent, so they stay with the edit and move its caret. Home and End go to the
// slider.
bool KeyGoesToSlider(WPARAM key) {
    switch (key) {
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
            return true;
    }
    return false;
}

// A key released in the edit: the typed number becomes the position once it lies
// in the range (a number still below a positive minimum waits for more digits).
void EditKeyUp(HWND slider, Slider *s, HWND edit) {
    char text[kSliderTextRoom] = "";
    GetWindowTextA(edit, text, sizeof text);
    // An emptied edit leaves the position as it was; losing the focus writes the number back.
    if (!text[0]) return;
    int64_t n = std::strtoll(text, nullptr, 10);
    int64_t c = Clamp64(n, s->minimum, s->maximum);
    char shown[kSliderTextRoom];
    size_t typedLength = std::strlen(text);
    // With a range of 10 to 100, a typed 5 waits, since it may become 50. A negative number cannot
    // grow into the range that way and is clamped at once.
    if (n >= s->minimum || s->minimum <= 0 || n < 0) {
        s->position = static_cast<int32_t>(c);
        DecimalText(c, shown, sizeof shown);
        bool atLimit = c == s->minimum || c == s->maximum || c == 0;
        // The text is rewritten when clamping changed the number (250 becomes 100 in a range of 0
        // to 100) or when its length differs from the plain form (007 becomes 7). A lone minus
        // reads as 0 and is as long as "0", so where 0 is in range it stays for more digits.
        bool replace = (n != s->minimum && atLimit && (text[0] != '-' || c == s->minimum) && c != n) ||
                       std::strlen(shown) != typedLength;
        if (replace) {
            SetWindowTextA(edit, shown);
            // Setting the text puts the caret at the start; this moves it to the end so that
            // typing can go on.
            SendMessageA(edit, EM_SETSEL, std::strlen(shown), std::strlen(shown));
        }
        InvalidateRect(slider, nullptr, TRUE);
        UpdateWindow(slider);
        SliderNotify(slider);
    } else {
        // The number is still too small: leading zeros and the like are tidied away, but the
        // position stays and the parent is not told.
        DecimalText(n, shown, sizeof shown);
        if (std::strlen(shown) != typedLength) {
            SetWindowTextA(edit, shown);
            SendMessageA(edit, EM_SETSEL, std::strlen(shown), std::strlen(shown));
        }
    }
}

LRESULT CALLBACK SliderEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND slider = GetParent(edit);
    Slider *s = slider ? SliderOf(slider) : nullptr;
    // Messages that come before CreateSlider has stored the edit, or after the state is gone, go
    // straight to the edit's own procedure.
    if (s && s->edit == edit) {
        if (message == WM_KILLFOCUS) {
            // Rewrites the text from the stored position, so an empty or unfinished number does
            // not stay on show.
            SetPos(slider, s, s->position, true);
        } else if (message == WM_KEYDOWN && KeyGoesToSlider(wParam)) {
            // Returning here keeps the edit from acting on the key as well. The key's release
            // still reaches EditKeyUp, which notifies the parent.
            SendMessageA(slider, WM_KEYDOWN, wParam, lParam);
            return 0;
        } else if (message == WM_KEYUP && wParam != VK_TAB) {
            EditKeyUp(slider, s, edit);
        }
    }
    return CtlCallEdit(slider_edit_proc, edit, message, wParam, lParam);
}

LRESULT CreateSlider(HWND window, const CREATESTRUCTA *cs) {
    Slider *s = new (std::nothrow) Slider;
    if (!s) return -1;
    // Stored before the edit is made, because the edit's procedure looks the slider up through its
    // parent.
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(s));
    DWORD style = static_cast<DWORD>(cs->style);
    if (style & (SLS_EDIT_RIGHT | SLS_EDIT_TOP)) {
        // Made first and placed once its font is known, which its width depends on.
        RECT none = {0, 0, 0, 0};
        s->edit = CtlCreateCompanionEdit(window, WS_EX_CLIENTEDGE, WS_BORDER | ES_AUTOHSCROLL, none, 0,
                                         cs->hInstance, SliderEditProc, &slider_edit_proc);
        if (!s->edit) {
            // Cleared before the struct is freed, so that messages sent while the failed window
            // goes away find null. Returning -1 from WM_CREATE makes the window's creation fail.
            SetWindowLongPtrA(window, 0, 0);
            delete s;
            return -1;
        }
    }
    RECT e;
    LayoutSlider(window, s, EditWidth(s->edit, s->minimum, s->maximum), &e);
    if (s->edit) {
        SetWindowPos(s->edit, nullptr, e.left, e.top, e.right - e.left, e.bottom - e.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        char text[kSliderTextRoom];
        DecimalText(s->position, text, sizeof text);
        SetWindowTextA(s->edit, text);
    }
    return 0;
}

void SliderKey(HWND window, Slider *s, WPARAM key, LPARAM lParam) {
    // In 64 bits, a position near the limit of an int plus two steps does not wrap before it is
    // clamped.
    int64_t p = s->position, step = s->step;
    switch (key) {
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE: {
            HWND parent = GetParent(window);
            if (parent) {
                // These keys belong to the dialog: the parent takes the focus first, then the key,
                // and the position is untouched.
                SetFocus(parent);
                SendMessageA(parent, WM_KEYDOWN, key, lParam);
            }
            return;
        }
        // Two steps at a time: from 95 with step 10 this gives 115, which the clamp below brings
        // to 100.
        case VK_PRIOR: p += 2 * step; break;
        case VK_NEXT: p -= 2 * step; break;
        case VK_END: p = s->maximum; break;
        case VK_HOME: p = s->minimum; break;
        case VK_LEFT:
        case VK_DOWN: p -= step; break;
        case VK_UP:
        case VK_RIGHT: p += step; break;
        default: return;
    }
    // Only the display changes here; the parent hears of it when the key is released.
    SetPos(window, s, Clamp64(p, s->minimum, s->maximum), true);
}

void EndDrag(HWND window, Slider *s) {
    // Cleared before the repaint, so the thumb is drawn plain again, and before the capture is
    // released, so the WM_CAPTURECHANGED that follows does not end the drag twice.
    s->dragging = 0;
    RECT thumb = SliderThumbRect(window, s);
    InvalidateRect(window, &thumb, TRUE);
    UpdateWindow(window);
}

LRESULT CALLBACK SliderWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return CreateSlider(window, reinterpret_cast<const CREATESTRUCTA *>(lParam));
    Slider *s = SliderOf(window);
    // Windows sends messages both before WM_CREATE and after WM_DESTROY; without a state they get
    // the default handling.
    if (!s) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY:
            SetWindowLongPtrA(window, 0, 0);
            delete s;
            return 0;
        case WM_SETFOCUS:
            if (s->edit) {
                // A slider with an edit passes the focus on, with all the text selected so that
                // typing replaces it.
                SetFocus(s->edit);
                SendMessageA(s->edit, EM_SETSEL, 0, -1);
            }
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_ENABLE:
            if (s->edit) {
                EnableWindow(s->edit, wParam != 0);
                InvalidateRect(window, nullptr, TRUE);
            }
            return 0;
        case WM_PAINT:
            PaintSlider(window, s);
            return 0;
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGING:
            if (CtlIsHiding(message, wParam, lParam)) CtlInvalidateUnder(window, 0);
            break;
        case WM_GETDLGCODE:
            // Keeps the dialog manager from using the arrow keys to move between controls.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            SliderKey(window, s, wParam, lParam);
            return 0;
        case WM_KEYUP:
            SliderNotify(window);
            return 0;
        case WM_LBUTTONDOWN: {
            POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (!PtInRect(&s->track, pt)) return 0;
            s->dragging = 1;
            // With the capture, moves and the release arrive even when the pointer leaves the
            // window.
            SetCapture(window);
            SetFocus(window);
            RECT thumb = SliderThumbRect(window, s);
            // A press on the thumb changes no position and sends no notice; it repaints the thumb
            // dithered. A press beside it moves the thumb first, and the drag then goes on from
            // there.
            if (PtInRect(&thumb, pt)) {
                InvalidateRect(window, &thumb, TRUE);
                UpdateWindow(window);
            } else {
                PressTowards(window, s, pt);
                SliderNotify(window);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->dragging) {
                POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                DragTo(window, s, pt);
                // Sent for each move during a drag, even when rounding leaves the position the
                // same.
                SliderNotify(window);
            }
            return 0;
        case WM_LBUTTONUP:
            // A release without a press in the track (a press that began elsewhere)
            // changed nothing and reports nothing.
            if (s->dragging) {
                EndDrag(window, s);
                SliderNotify(window);
                ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken away mid-drag: stop dragging rather than follow the
            // pointer without the button.
            if (s->dragging && reinterpret_cast<HWND>(lParam) != window) EndDrag(window, s);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int SliderRegister(HINSTANCE module) {
    // The extra bytes hold one pointer, the slot that SliderOf reads. The redraw styles repaint
    // the whole slider when its size changes.
    return WinRegisterClass(CtlClassModule(module), kSliderClassName, SliderWndProc,
                            CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, sizeof(LONG_PTR),
                            LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

// Windows refuses to unregister a class while windows of it still exist, and this then returns 0.
int SliderUnregister(HINSTANCE module) { return UnregisterClassA(kSliderClassName, CtlClassModule(module)) != 0; }

void SliderSetDlgItemRange(HWND dialog, int itemId, int minimum, int maximum, int step, int position) {
    // The id must belong to a window of this class, since its first extra bytes are taken as the
    // Slider pointer. A null dialog or an unknown id does nothing.
    HWND window = dialog ? GetDlgItem(dialog, itemId) : nullptr;
    Slider *s = window ? SliderOf(window) : nullptr;
    if (!s) return;
    // Limits given the wrong way round are exchanged, so 100 and 0 mean 0 to 100.
    if (minimum > maximum) std::swap(minimum, maximum);
    s->step = step < 1 ? 1 : step;
    s->minimum = minimum;
    s->maximum = maximum;
    // Brought into the new range before anything is laid out or repainted, as the thumb's
    // rectangle assumes a position within the limits.
    s->position = static_cast<int32_t>(Clamp64(position, minimum, maximum));
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    if (style & SLS_TICK_PER_STEP)
        SetTicks(window, s, s->step, false);
    else
        SetTicks(window, s, 0, true);
    // Only a horizontal slider's strip depends on the text's width. It grows when the new limits
    // need more room and does not shrink for shorter ones.
    if (!(style & SLS_VERTICAL) && s->edit && !(style & SLS_NO_EDIT_STRIP)) {
        RECT now;
        GetWindowRect(s->edit, &now);
        int need = EditWidth(s->edit, minimum, maximum);
        if (need > now.right - now.left) {
            RECT e;
            LayoutSlider(window, s, need, &e);
            SetWindowPos(s->edit, nullptr, e.left, e.top, e.right - e.left, e.bottom - e.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    CtlInvalidateUnder(window, 0);
    // Writes the clamped position to the edit and paints at once; the parent is not notified.
    SetPos(window, s, position, true);
}

void SliderSetDlgItemPos(HWND dialog, int itemId, int position) {
    HWND window = dialog ? GetDlgItem(dialog, itemId) : nullptr;
    Slider *s = window ? SliderOf(window) : nullptr;
    if (s) SetPos(window, s, position, true);
}

int SliderGetDlgItemPos(HWND dialog, int itemId) {
    HWND window = dialog ? GetDlgItem(dialog, itemId) : nullptr;
    const Slider *s = window ? SliderOf(window) : nullptr;
    // A missing slider gives 0, which a caller cannot tell from a real position of 0.
    if (!s) return 0;
    return static_cast<int>(Clamp64(s->position, s->minimum, s->maximum));
}
