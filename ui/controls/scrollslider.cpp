/*
 * Draws and runs a slider window made of a colour ramp, a band of tick marks and a bitmap thumb,
 * laid out horizontally or vertically. Range, position and two colours live in the window's extra
 * bytes; the layout is not stored but measured again from the client area when painting or
 * handling the pointer. Keyboard and mouse input never moves the thumb directly: it becomes a
 * scroll message to the parent, and the thumb moves once ScrollSliderSetPos stores a new position.
 * The thumb bitmap and the grab offset are shared by all sliders.
 */
#include "ui/controls/scrollslider.h"

#include <cstdint>
#include <cstdlib>

#include "base/base.h"
#include "ui/look/look.h"
#include "resources/resource.h"

namespace {

const char kScrollSliderClassName[] = "VKX60_ScrollSlider";
constexpr DWORD kRopFaceWhereMaskBlack = 0xBA0B09;  // D | (P & ~S)

// Loaded by the first DrawThumb call and then kept for all sliders. While it is null, each thumb
// paint tries the load again.
HBITMAP slider_thumb = nullptr;

// Sizes that follow the control's thickness: the thumb, half of it along the
// track (h), and the edge a where the ramp ends and the tick band begins.
struct Metrics {
    bool vertical;
    int width, height;  // client
    int length;         // along the track's direction
    int thick;          // across, less one
    int along, across, half, edge;
    int track;          // track length, length - 2 * half
};

// The thickness picks one of two thumb sizes. On a very thin control the edge comes out zero or
// negative, RampRect is then empty and DrawRamp draws nothing.
Metrics Measure(HWND slider) {
    Metrics m;
    RECT client;
    GetClientRect(slider, &client);
    m.vertical = (GetWindowLongA(slider, GWL_STYLE) & SCROLLSLIDER_VERTICAL) != 0;
    m.width = client.right;
    m.height = client.bottom;
    m.length = m.vertical ? m.height : m.width;
    m.thick = (m.vertical ? m.width : m.height) - 1;
    if (m.thick < 23) {
        m.along = 10;
        m.across = 10;
    } else {
        m.along = 15;
        m.across = 14;
    }
    m.half = m.along >> 1;
    // The xor takes one off when thick and across differ in parity. A client 30 high has thick 29
    // and across 14, so the edge is 29 - 1 - 14 - 2 = 12 and the thumb spans 14 to 28.
    m.edge = m.thick - ((m.thick ^ m.across) & 1) - m.across - 2;
    m.track = m.length - 2 * m.half;
    return m;
}

int Word(HWND slider, int index) { return static_cast<int>(GetWindowLongA(slider, index)); }

RECT RampRect(const Metrics &m) {
    if (m.vertical) return RECT{0, m.half, m.edge, m.height - m.half};
    return RECT{m.half, 0, m.width - m.half, m.edge};
}

// Centre of the thumb along the control for a position (x when horizontal, y when
// vertical).
int ThumbCentre(const Metrics &m, int minimum, int maximum, int position) {
    // Callers must rule out maximum == minimum, which would divide by zero below. With length 214,
    // half 7 and range 0 to 100, position 25 gives 7 + 200 * 25 / 100 = 57. A vertical slider has
    // its maximum at the top, so the same position gives 7 + 200 * 75 / 100 - 1 = 156.
    int64_t range = static_cast<int64_t>(maximum) - minimum;
    if (m.vertical)
        return m.half + static_cast<int>((m.height - 2 * m.half) * (static_cast<int64_t>(maximum) - position) / range) - 1;
    return m.half + static_cast<int>((m.width - 2 * m.half) * (static_cast<int64_t>(position) - minimum) / range);
}

RECT ScrollThumbRect(const Metrics &m, int centre) {
    if (m.vertical) return RECT{m.edge + 2, centre - m.half, m.edge + 2 + m.across, centre - m.half + m.along};
    return RECT{centre - m.half, m.edge + 2, centre - m.half + m.along, m.edge + 2 + m.across};
}

// An opaque ExtTextOutA with no text fills the rectangle with the background colour, so there is
// no brush to create or free. The DC keeps that background colour afterwards.
void FillColour(HDC dc, const RECT &r, COLORREF colour) {
    SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// k = 0 gives from and k = 39 gives to, matching the first and last of DrawRamp's 40 strips. Black
// to white at k = 13 gives 255 * 13 / 39 = 85.
COLORREF Blend(COLORREF from, COLORREF to, int k) {
    return RGB((GetRValue(from) * (39 - k) + GetRValue(to) * k) / 39,
               (GetGValue(from) * (39 - k) + GetGValue(to) * k) / 39,
               (GetBValue(from) * (39 - k) + GetBValue(to) * k) / 39);
}

// One component of the HLS conversion, in thousandths; h in tenths of a degree.
int HlsValue(int m1, int m2, int h) {
    // The remainder keeps the sign in C++, so a hue shifted below zero needs a full turn added:
    // -1200 becomes 2400.
    h %= 3600;
    if (h < 0) h += 3600;
    if (h < 600) return m1 + (m2 - m1) * h / 600;
    if (h < 1800) return m2;
    if (h < 2400) return m1 + (m2 - m1) * (2400 - h) / 600;
    return m1;
}

// m1 and m2 are the lowest and highest component values; red and blue read the same curve as
// green, a third of a turn to either side. Hue 600, lightness 500 and saturation 1000 give m2 =
// 1000 and m1 = 0, hence RGB(255, 255, 0).
COLORREF HlsToRgb(int hue, int lightness, int saturation) {
    if (saturation == 0) {
        int grey = lightness * 255 / 1000;
        return RGB(grey, grey, grey);
    }
    int m2 = lightness <= 500 ? lightness * (1000 + saturation) / 1000
                              : lightness + saturation - lightness * saturation / 1000;
    int m1 = 2 * lightness - m2;
    return RGB(HlsValue(m1, m2, hue + 1200) * 255 / 1000, HlsValue(m1, m2, hue) * 255 / 1000,
               HlsValue(m1, m2, hue - 1200) * 255 / 1000);
}

enum RampKind { kTwoColour, kGreyRows, kTwoWedges, kOneWedge, kHues };

// The ramp's kind and, for two-colour ramps, its end colours.
RampKind KindOf(HWND slider, COLORREF *from, COLORREF *to) {
    // Up to 0x1f and from 0xe0 the stored colours are used; in between only the high nibble
    // counts. The stored colours are written first, and the fixed two-colour ramps then overwrite
    // them.
    int low = GetWindowLongA(slider, GWL_STYLE) & 0xff;
    *from = static_cast<COLORREF>(Word(slider, SCROLLSLIDER_WORD_COLOUR1));
    *to = static_cast<COLORREF>(Word(slider, SCROLLSLIDER_WORD_COLOUR2));
    if (low <= 0x1f || low >= 0xe0) return kTwoColour;
    switch (low & 0xf0) {
        case 0x20: case 0xa0: *from = RGB(0, 0, 0); *to = RGB(255, 255, 255); return kTwoColour;
        case 0x30: case 0xd0: return kGreyRows;
        case 0x40: return kTwoWedges;
        case 0x50: return kOneWedge;
        case 0x60: *from = RGB(0, 0, 0); *to = RGB(255, 0, 0); return kTwoColour;
        case 0x70: *from = RGB(0, 0, 0); *to = RGB(0, 255, 0); return kTwoColour;
        case 0x80: *from = RGB(0, 0, 0); *to = RGB(0, 0, 255); return kTwoColour;
        case 0x90: return kHues;
        case 0xb0: *from = RGB(128, 128, 128); *to = RGB(0, 0, 255); return kTwoColour;
        default: return kTwoColour;  // 0xc0: the two colours
    }
}

void Triangle(HDC dc, POINT a, POINT b, POINT c, bool white) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(white ? WHITE_PEN : BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(white ? WHITE_BRUSH : BLACK_BRUSH));
    POINT points[3] = {a, b, c};
    Polygon(dc, points, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void DrawRamp(HDC dc, HWND slider, const Metrics &m) {
    RECT ramp = RampRect(m);
    if (ramp.right <= ramp.left || ramp.bottom <= ramp.top) return;
    // The last strips can run past the ramp, so drawing is clipped to it. RestoreDC drops the clip
    // and also undoes the background colour left by FillColour.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, ramp.left, ramp.top, ramp.right, ramp.bottom);
    int x = ramp.left, y = ramp.top, w = ramp.right - ramp.left, h = ramp.bottom - ramp.top;
    COLORREF from, to;
    switch (KindOf(slider, &from, &to)) {
        case kTwoColour: {
            int len = m.vertical ? h : w;
            for (int k = 0; k < 40; k++) {
                // Each strip is one pixel wider than its rounded-down share, so rounding leaves no
                // gaps, and the next strip covers any excess. With len 210 the strips start at 0,
                // 5, 10, 15, 21 and are 6 wide.
                int start = k * len / 40, size = len / 40 + 1;
                // The colours are swapped for a vertical ramp, which puts from at the bottom, the
                // end where the minimum lies.
                if (m.vertical)
                    FillColour(dc, RECT{x, y + start, x + w, y + start + size}, Blend(to, from, k));
                else
                    FillColour(dc, RECT{x + start, y, x + start + size, y + h}, Blend(from, to, k));
            }
            break;
        }
        case kGreyRows:
            for (int k = 0; k < 40; k++) {
                // The upper half climbs from 128 to 255 while the lower falls from 127 to 0, as
                // 255 * 39 / 78 is 127. These strips run left to right on a vertical slider too.
                int start = k * w / 40, size = w / 40 + 1, upper = 128 + 255 * k / 78, lower = 127 - 255 * k / 78;
                FillColour(dc, RECT{x + start, y, x + start + size, y + h / 2}, RGB(upper, upper, upper));
                FillColour(dc, RECT{x + start, y + h / 2, x + start + size, y + h}, RGB(lower, lower, lower));
            }
            break;
        case kHues: {
            int len = m.vertical ? h : w;
            for (int k = 0; k < 40; k++) {
                int start = k * len / 40, size = len / 40 + 1;
                // The last strip's hue of 3600 wraps to 0 in HlsValue, so the ramp starts and ends
                // in red.
                COLORREF hue = HlsToRgb(3600 * k / 39, 500, 1000);
                if (m.vertical)
                    FillColour(dc, RECT{x, y + h - start - size, x + w, y + h - start}, hue);
                else
                    FillColour(dc, RECT{x + start, y, x + start + size, y + h}, hue);
            }
            break;
        }
        case kTwoWedges:
            FillRect(dc, &ramp, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            Triangle(dc, POINT{x, y}, POINT{x, y + h / 2}, POINT{x + w - 1, y}, true);
            Triangle(dc, POINT{x, y + h - 1}, POINT{x, y + h - 1 - h / 2}, POINT{x + w - 1, y + h - 1}, false);
            break;
        case kOneWedge:
            FillRect(dc, &ramp, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            Triangle(dc, POINT{x, y}, POINT{x, y + h - 1}, POINT{x + w - 1, y + h / 2}, false);
            break;
    }
    RestoreDC(dc, saved);
    HPEN frame = CreatePen(PS_SOLID, 1, UiSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ oldPen = SelectObject(dc, frame ? frame : GetStockObject(BLACK_PEN));
    // Without the null brush, Rectangle would fill over the finished ramp.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, ramp.left, ramp.top, ramp.right, ramp.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (frame) DeleteObject(frame);
}

void DrawTicks(HDC dc, const Metrics &m, int range) {
    if (m.track <= 0) return;
    if (range < 1) range = 1;
    // A range of 100 on a track of 200 gives step 2: 50 intervals of 4 pixels, with a medium tick
    // every 10 units and a long one every 50.
    int s = ScrollSliderTickStep(m.track, range + 1);
    int longEvery, mediumEvery;
    switch (range) {
        case 255: longEvery = 64; mediumEvery = s > 4 ? 32 : 16; break;
        case 360: longEvery = 60; mediumEvery = 30; break;
        case 1000: longEvery = 250; mediumEvery = 50; break;
        case 3600: case 3610: longEvery = 600; mediumEvery = 300; break;
        default: longEvery = 50; mediumEvery = s > 10 ? s : 10; break;
    }
    // 256 divides evenly by each step used for 256 positions, so the last tick falls on a whole
    // step. This has to come after the step and the switch, which both work from 255.
    if (range == 255) range = 256;
    int count = range / s;
    if (count < 1) count = 1;  // a step longer than the range: just the two ends
    // With thick 29 and edge 12 the band is 16, so long ticks measure 16, medium ones 10 and short
    // ones 5.
    int band = m.thick - m.edge - 1;
    HBRUSH brush = UiGetTextBrush() ? UiGetTextBrush() : GetSysColorBrush(COLOR_BTNTEXT);
    auto draw = [&](int at, int size) {
        // Vertical ticks count up from the bottom; the first lies on the row that ThumbCentre
        // returns for the minimum.
        RECT tick = m.vertical ? RECT{m.edge + 2, m.half + m.track - 1 - at, m.edge + 2 + size, m.half + m.track - at}
                               : RECT{m.half + at, m.edge + 2, m.half + at + 1, m.edge + 2 + size};
        FillRect(dc, &tick, brush);
    };
    // A range far longer than the track puts many ticks on one pixel (millions for the
    // widest ranges): they all start at the band's edge, so only the longest of them
    // shows and is the one drawn. A negative band draws backwards and is drawn tick by tick.
    const bool merge = band >= 0;
    int pendingAt = -1, pendingSize = 0;
    // Both counters start full so that the first tick is a long one. They count position units,
    // not ticks.
    int sinceLong = longEvery, sinceMedium = mediumEvery;
    for (int i = 0; i <= count; i++) {
        int size;
        if (i == count) {
            size = band;
        } else if (sinceMedium >= mediumEvery) {
            if (sinceLong == longEvery) {
                size = band;
                sinceLong = 0;
            } else {
                size = band * 2 / 3;
            }
            sinceMedium = 0;
        } else {
            size = band / 3;
        }
        sinceLong += s;
        sinceMedium += s;
        int at = static_cast<int>(static_cast<int64_t>(i) * m.track / count);
        if (!merge) {
            draw(at, size);
        } else if (at != pendingAt) {
            if (pendingAt >= 0) draw(pendingAt, pendingSize);
            pendingAt = at;
            pendingSize = size;
        } else if (size > pendingSize) {
            pendingSize = size;
        }
    }
    if (merge && pendingAt >= 0) draw(pendingAt, pendingSize);
}

void DrawThumb(HDC dc, const Metrics &m, int centre) {
    if (!slider_thumb) slider_thumb = LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_SCROLLSLIDER_THUMB));
    if (!slider_thumb) return;
    HDC cells = CreateCompatibleDC(dc);
    if (!cells) return;
    HGDIOBJ oldBitmap = SelectObject(cells, slider_thumb);
    bool large = m.along == 15;
    // The bitmap is a grid of 16-pixel cells. The row follows direction and size; the columns hold
    // the image at 0 and two masks at 16 and 32.
    int row = m.vertical ? (large ? 48 : 32) : (large ? 16 : 0);
    RECT r = ScrollThumbRect(m, centre);
    int w = r.right - r.left, h = r.bottom - r.top;
    HBRUSH made = nullptr;
    HBRUSH face = UiGetFaceBrush();
    if (!face) face = made = CreateSolidBrush(UiSysColor(COLOR_BTNFACE));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    // For a monochrome source, GDI maps 0 bits to the text colour and 1 bits to the background
    // colour, so these must be black and white for the masks to work.
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0)), oldBack = SetBkColor(dc, RGB(255, 255, 255));
    // Order matters: a mask must clear its black pixels before anything is OR-ed into them. The
    // mask at 32 makes room for the face brush, then the mask at 16 makes room for the image.
    BitBlt(dc, r.left, r.top, w, h, cells, 32, row, SRCAND);
    BitBlt(dc, r.left, r.top, w, h, cells, 32, row, kRopFaceWhereMaskBlack);
    BitBlt(dc, r.left, r.top, w, h, cells, 16, row, SRCAND);
    BitBlt(dc, r.left, r.top, w, h, cells, 0, row, SRCPAINT);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    SelectObject(dc, oldBrush);
    if (made) DeleteObject(made);
    // A bitmap can be selected into only one DC at a time, so the shared one is released here for
    // the next paint.
    SelectObject(cells, oldBitmap);
    DeleteDC(cells);
}

void PaintScrollSlider(HWND slider) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(slider, &ps);
    Metrics m = Measure(slider);
    RECT ramp = RampRect(m);
    // The ramp is skipped when the area being painted misses it. The thumb comes last so that it
    // covers the ticks.
    if (RectVisible(dc, &ramp)) DrawRamp(dc, slider, m);
    int minimum = Word(slider, SCROLLSLIDER_WORD_MIN), maximum = Word(slider, SCROLLSLIDER_WORD_MAX);
    if (maximum != minimum) {
        int64_t range = static_cast<int64_t>(maximum) - minimum;
        DrawTicks(dc, m, range > INT32_MAX ? INT32_MAX : static_cast<int>(range));
        DrawThumb(dc, m, ThumbCentre(m, minimum, maximum, Word(slider, SCROLLSLIDER_WORD_POS)));
    }
    EndPaint(slider, &ps);
}

// The parent gets the slider's handle in lParam, as from a scroll bar control. The position has
// only 16 bits in wParam, so 70000 would arrive as 4464.
void Report(HWND slider, int code, int position) {
    bool vertical = (GetWindowLongA(slider, GWL_STYLE) & SCROLLSLIDER_VERTICAL) != 0;
    SendMessageA(GetParent(slider), vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(slider));
}

int ClampPosition(int64_t v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

// The grab offset of the press being dragged (horizontal sliders only).
int slider_grab = 0;

// Sends SB_THUMBTRACK with the position under the pointer.
void ReportPoint(HWND slider, LPARAM point) {
    Metrics m = Measure(slider);
    int minimum = Word(slider, SCROLLSLIDER_WORD_MIN), maximum = Word(slider, SCROLLSLIDER_WORD_MAX);
    int64_t range = static_cast<int64_t>(maximum) - minimum;
    int64_t track = m.track;
    // Nothing to report for an empty range, and no track to map on a control no
    // longer than its thumb.
    if (range == 0 || track <= 0) return;
    // While the mouse is captured the pointer can be left of or above the client area, so the
    // coordinates must be read as signed.
    int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
    // p is the distance in pixels from the minimum's end of the track, and may be negative or
    // beyond the track.
    int64_t p = m.vertical ? (m.height - m.half) - y : static_cast<int64_t>(x) + slider_grab - m.half;
    int64_t d;
    // A range of 1 needs its own case because the general formula divides by range - 1.
    if (range == 1) {
        d = 2 * p >= track ? maximum : minimum;  // the end nearer the pointer
    } else {
        // Inverts ThumbCentre with rounding. For track 200 and range 0 to 100, p = 50 gives (100 *
        // (50 + 1) + 50) / 200 = 25.
        d = ClampPosition(minimum + (range * (p + track / (range - 1) / 2) + range / 2) / track, minimum, maximum);
        if (range >= track) {
            // More positions than pixels: the first position of the pixel, or the
            // tick mark's position when the pixel holds one. The walk stops at the
            // maximum for a pointer past the end.
            while (d < maximum && track * (d - minimum) / range < p) d++;
            int positions = range + 1 > INT32_MAX ? INT32_MAX : static_cast<int>(range + 1);
            int s = ScrollSliderTickStep(static_cast<int>(track), positions);
            // Tries the step multiples on either side of d. For track 200 and range 0 to 1000, p =
            // 50 gives d = 252 and s = 25; 250 also maps to pixel 50, so 250 is reported.
            int64_t f = d / s * s;
            if (track * (f - minimum) / range == p)
                d = f;
            else if (track * (f + s - minimum) / range == p)
                d = f + s;
        }
    }
    Report(slider, SB_THUMBTRACK, ClampPosition(d, minimum, maximum));
}

void SetGrab(HWND slider, LPARAM point) {
    slider_grab = 0;
    Metrics m = Measure(slider);
    int minimum = Word(slider, SCROLLSLIDER_WORD_MIN), maximum = Word(slider, SCROLLSLIDER_WORD_MAX);
    if (m.vertical || maximum == minimum) return;
    int centre = ThumbCentre(m, minimum, maximum, Word(slider, SCROLLSLIDER_WORD_POS));
    int x = static_cast<short>(LOWORD(point));
    // A press on the thumb keeps its distance from the centre, so the thumb doesn't jump: with the
    // centre at 57, a press at 60 stores -3 and still maps to 57. A press elsewhere leaves 0, and
    // the pointer itself is the target.
    if (std::abs(centre - x) < m.half) slider_grab = centre - x;
}

// Focus moves first, so the parent already has it when it handles the key.
void ToParent(HWND slider, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(slider);
    SetFocus(parent);
    SendMessageA(parent, message, wParam, lParam);
}

LRESULT CALLBACK ScrollSliderWndProc(HWND slider, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            ScrollSliderSetRange(slider, 0, 100, FALSE);
            ScrollSliderSetPos(slider, 0, FALSE);
            ScrollSliderSetColors(slider, RGB(0, 0, 0), RGB(255, 255, 255), FALSE);
            Metrics m = Measure(slider);
            if (m.vertical) {
                // The thumb's ends reach past the track: the window grows round it.
                RECT r;
                GetWindowRect(slider, &r);
                HWND parent = GetParent(slider);
                // MoveWindow takes a child's place in the parent's client coordinates, while
                // GetWindowRect returns screen coordinates.
                MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
                MoveWindow(slider, r.left, r.top - m.half, m.width, r.bottom - r.top + 2 * m.half - 1, TRUE);
            }
            return 0;
        }
        case WM_DESTROY:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_KEYUP:
            return 0;
        case WM_PAINT:
            PaintScrollSlider(slider);
            return 0;
        case WM_GETDLGCODE:
            // Makes the dialog manager pass arrow keys to the slider instead of moving the focus
            // with them.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_TAB: case VK_RETURN: case VK_ESCAPE: ToParent(slider, message, wParam, lParam); break;
                case VK_PRIOR: Report(slider, SB_PAGEUP, 0); break;
                case VK_NEXT: Report(slider, SB_PAGEDOWN, 0); break;
                case VK_END: Report(slider, SB_BOTTOM, 0); break;
                case VK_HOME: Report(slider, SB_TOP, 0); break;
                // Right sends SB_LINEUP, unlike a standard horizontal scroll bar, where right has
                // the value of SB_LINEDOWN. Parents must handle the codes accordingly.
                case VK_UP: case VK_RIGHT: Report(slider, SB_LINEUP, 0); break;
                case VK_LEFT: case VK_DOWN: Report(slider, SB_LINEDOWN, 0); break;
                default: break;
            }
            return 0;
        case WM_SYSKEYDOWN:
            ToParent(slider, message, wParam, lParam);
            return 0;
        case WM_LBUTTONDOWN:
            SetCapture(slider);
            SetFocus(slider);
            // The grab offset must be set before the first report, which already uses it.
            SetGrab(slider, lParam);
            ReportPoint(slider, lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (GetCapture() == slider) ReportPoint(slider, lParam);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == slider) {
                // Capture is released first, so the parent handles the last report without it.
                // That report is another SB_THUMBTRACK; no separate code marks the end of a drag.
                ReleaseCapture();
                ReportPoint(slider, lParam);
            }
            return 0;
        default:
            return DefWindowProcA(slider, message, wParam, lParam);
    }
}

}  // namespace

void ScrollSliderSetRange(HWND slider, int minimum, int maximum, BOOL redraw) {
    if (!slider) {
        MessageBeep(0);
        return;
    }
    // The stored position is not adjusted to the new range, so a caller that narrows the range
    // should set the position too.
    SetWindowLongA(slider, SCROLLSLIDER_WORD_MIN, minimum);
    SetWindowLongA(slider, SCROLLSLIDER_WORD_MAX, maximum);
    if (redraw) {
        // The ticks and the thumb move with the range: the old ones must go.
        InvalidateRect(slider, nullptr, TRUE);
        UpdateWindow(slider);
    }
}

void ScrollSliderGetRange(HWND slider, int *minimum, int *maximum) {
    if (!slider) {
        MessageBeep(0);
        return;
    }
    // Either pointer may be null when the caller wants just one end.
    if (minimum) *minimum = Word(slider, SCROLLSLIDER_WORD_MIN);
    if (maximum) *maximum = Word(slider, SCROLLSLIDER_WORD_MAX);
}

// Returns the previous position, or 0 for a null slider. The new one is stored without clamping.
int ScrollSliderSetPos(HWND slider, int position, BOOL redraw) {
    if (!slider) {
        MessageBeep(0);
        return 0;
    }
    int old = Word(slider, SCROLLSLIDER_WORD_POS);
    if (old == position) return old;
    SetWindowLongA(slider, SCROLLSLIDER_WORD_POS, position);
    int minimum = Word(slider, SCROLLSLIDER_WORD_MIN), maximum = Word(slider, SCROLLSLIDER_WORD_MAX);
    // With an empty range no thumb is shown, and ThumbCentre below would divide by zero.
    if (!redraw || minimum == maximum) return old;
    Metrics m = Measure(slider);
    int from = ThumbCentre(m, minimum, maximum, old), to = ThumbCentre(m, minimum, maximum, position);
    RECT oldThumb = ScrollThumbRect(m, from);
    HDC dc = GetDC(slider);
    if (dc) {
        // The invalidation below asks for no background erase, so the old thumb is painted out
        // here first.
        FillColour(dc, oldThumb, UiSysColor(COLOR_BTNFACE));
        ReleaseDC(slider, dc);
    }
    // The band covers both thumbs with a pixel to spare at each end. Moving the centre from 57 to
    // 67 with half 7 gives 49 to 76, around thumbs at 50 to 65 and 60 to 75.
    int low = (from < to ? from : to) - m.half - 1, high = (from < to ? to : from) + m.half + 2;
    RECT band = m.vertical ? RECT{0, low, m.width, high} : RECT{low, 0, high, m.height};
    InvalidateRect(slider, &band, FALSE);
    UpdateWindow(slider);
    return old;
}

int ScrollSliderGetPos(HWND slider) {
    if (!slider) {
        MessageBeep(0);
        return 0;
    }
    return Word(slider, SCROLLSLIDER_WORD_POS);
}

void ScrollSliderSetColors(HWND slider, COLORREF colour1, COLORREF colour2, BOOL redraw) {
    if (!slider) {
        MessageBeep(0);
        return;
    }
    SetWindowLongA(slider, SCROLLSLIDER_WORD_COLOUR1, static_cast<LONG>(colour1));
    SetWindowLongA(slider, SCROLLSLIDER_WORD_COLOUR2, static_cast<LONG>(colour2));
    // Only queues a repaint, whereas ScrollSliderSetRange and ScrollSliderSetPos also call
    // UpdateWindow to paint at once.
    if (redraw) InvalidateRect(slider, nullptr, FALSE);
}

// Picks the smallest step whose ticks lie at least 3 pixels apart, or the largest step if none do.
// Length 200 with 256 positions gives 4, as 200 * 4 / 256 is 3. DrawTicks and ReportPoint both use
// it, so snapping follows the drawn spacing.
int ScrollSliderTickStep(int length, int positions) {
    if (positions == 0) return 1;
    static const int kSteps[] = {1, 2, 5, 10, 25, 50, 100};
    static const int kSteps256[] = {1, 2, 4, 8, 16};
    const int *steps = positions == 256 ? kSteps256 : kSteps;
    int count = positions == 256 ? 5 : 7;
    for (int i = 0; i < count; i++)
        if (static_cast<int64_t>(length) * steps[i] / positions > 2) return steps[i];
    return steps[count - 1];
}

int ScrollSliderRegister(HINSTANCE module) {
    // The 20 extra bytes hold five 32-bit values: minimum, maximum, position and two colours. The
    // redraw styles repaint the whole control on a resize, since its layout depends on both
    // dimensions. The background is chosen once, at registration.
    return WinRegisterClass(
        module, kScrollSliderClassName, ScrollSliderWndProc, CS_VREDRAW | CS_HREDRAW, 20, LoadCursorA(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(CfgGet3DLook() ? COLOR_BTNFACE + 1 : COLOR_WINDOW + 1)));
}

// Windows refuses to unregister a class while windows of it exist, and the result is then 0.
int ScrollSliderUnregister(HINSTANCE module) { return UnregisterClassA(kScrollSliderClassName, module) != 0; }
