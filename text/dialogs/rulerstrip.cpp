/*
 * Builds the ruler between a page's two scroll buttons. AttachIndents and AttachTabs store the
 * mode and the page's data, then hand over to CreateRulerWindow, which sizes the window from the
 * buttons' screen rectangles and loads that data into the engine. From then on the engine holds
 * the live values: the getters and setters copy them out and in, and Scroll moves its origin. A
 * null m_engine means no ruler, and the later calls then do nothing.
 */
#include "text/dialogs/rulerstrip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/base.h"

namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

RECT ScreenRect(HWND window) {
    RECT r = {};
    if (window) ::GetWindowRect(window, &r);
    return r;
}

}  // namespace

BOOL RulerStrip::AttachIndents(HWND page, int unit, int32_t *block) {
    m_indentsMode = 1;
    m_page = page;
    m_indents = block;
    return CreateRulerWindow(unit);
}

BOOL RulerStrip::AttachTabs(HWND page, int unit, TextTabTable *table) {
    m_indentsMode = 0;
    m_page = page;
    m_tabs = table;
    return CreateRulerWindow(unit);
}

BOOL RulerStrip::CreateRulerWindow(int unit) {
    // An earlier ruler goes first, so a second attach does not lose its engine or its class
    // registration.
    Destroy();
    m_scale = 0.25;
    m_stops = RulerStopList{};
    m_stops.count = 1;
    m_stops.pairs[0][0] = 254000000;  // one column spanning the whole range
    const HINSTANCE module = UtilGetResourceModule();
    if (!RulerRegisterClass(module)) return FALSE;
    m_engine = RulerCreate();
    if (!m_engine) {
        RulerUnregisterClass(module);
        return FALSE;
    }
    const double resolution = m_engine->horzResolution;
    // An eighth of an inch in pixels, 12 at 96 pixels per inch, is what one click scrolls.
    m_step = RoundAway(UnitConvert(UNIT_PIXEL, UNIT_INCH, resolution, 0.125));
    RulerSetNotify(m_engine, m_page, PARA_RULER_ID);
    RulerSetOwner(m_engine, m_page);
    RulerSetHostWindow(m_engine, m_page);
    m_create.engine = m_engine;
    m_create.role = RULER_HORIZONTAL;
    const HWND ruler = ::CreateWindowExA(0, "VKX60_Ruler", "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, m_page,
                                         nullptr, module, &m_create);
    // The engine is still held after this failure; Destroy, from the destructor or the next
    // attach, releases it.
    if (!ruler) return FALSE;
    const RECT page = ScreenRect(m_page);
    const RECT left = ScreenRect(::GetDlgItem(m_page, PARA_RULER_LEFT_BUTTON));
    const RECT right = ScreenRect(::GetDlgItem(m_page, PARA_RULER_RIGHT_BUTTON));
    // Right edge of the left button in page coordinates, less one: page left 100 and button right
    // 120 give 19.
    m_left = left.right - (page.left + 1);
    m_width = right.left - left.right;
    const int height = (left.bottom - left.top) - 2;
    ::MoveWindow(ruler, m_left, left.top - page.top + 1, std::max(1, m_width), std::max(1, height), TRUE);
    // Farthest the origin may travel: 250 inches less the visible width, so 24000 + 19 - 400 =
    // 23619 pixels at 96 per inch with a gap of 400.
    m_limit = RoundAway(UnitConvert(UNIT_PIXEL, UNIT_INCH, resolution, 1000 * m_scale)) + m_left - m_width;
    RulerSetScale(m_engine, m_scale, m_scale);
    RulerSetUnit(m_engine, static_cast<UnitKind>(unit), RULER_BIT_HORZ);
    const POINT origin = {m_left, 0};
    RulerSetOrigin(m_engine, origin, 3);
    RulerSetOffset(m_engine, origin, 3);
    RulerShow(m_engine, RULER_BIT_HORZ, TRUE);
    RulerSetStyle(m_engine, 16);
    if (m_indentsMode) {
        if (m_indents) RulerSetIndents(m_engine, m_indents);
        RulerSetIndentMarkers(m_engine, 1);
    } else {
        if (m_tabs) SetTabs(*m_tabs);
        RulerSetTabMarkers(m_engine, 1);
    }
    Refresh();
    return TRUE;
}

void RulerStrip::Destroy() {
    if (!m_engine) return;
    // The windows go before the engine they were created with, and the class last, since Windows
    // will not unregister a class that still has windows.
    RulerDestroyWindows(m_engine, 3);
    RulerDestroy(m_engine);
    m_engine = nullptr;
    RulerUnregisterClass(UtilGetResourceModule());
}

double RulerStrip::Origin() const { return m_engine ? m_engine->originX : 0; }

void RulerStrip::Scroll(int button) {
    if (!m_engine) return;
    const int o = RoundAway(m_engine->originX);
    int moved = o;
    if (button == PARA_RULER_RIGHT_BUTTON) {
        // Moving right lowers the origin, from 19 to 7 with a step of 12; the last step is
        // shortened to end at the limit.
        if (std::abs(o) < m_limit) moved = o - std::min(m_limit - std::abs(o), m_step);
    } else if (button == PARA_RULER_LEFT_BUTTON) {
        if (o < m_left) moved = o + std::min(m_left - o, m_step);
    }
    if (moved == o) return;
    const POINT origin = {moved, 0};
    RulerSetOrigin(m_engine, origin, 3);
    RulerSetOffset(m_engine, origin, 3);
    RulerRepaint(m_engine, 3, TRUE);
}

void RulerStrip::SetUnit(int unit, int initialising) {
    if (!m_engine || initialising) return;
    RulerSetUnit(m_engine, static_cast<UnitKind>(unit), 3);
    Refresh();
}

void RulerStrip::TrackIndent() {
    if (m_engine) RulerTrack(m_engine, 4, RulerGetTrackKind(m_engine), nullptr);
}

void RulerStrip::TrackTab() {
    if (m_engine) RulerTrack(m_engine, 5, RulerGetTrackKind(m_engine), nullptr);
}

void RulerStrip::Refresh() {
    if (!m_engine) return;
    RulerSetActiveStop(m_engine, 0);
    RulerSetHorzStops(m_engine, &m_stops);
    RulerRepaint(m_engine, RULER_BIT_HORZ, TRUE);
}

void RulerStrip::GetIndents(int32_t values[16]) const {
    if (m_engine) RulerGetIndents(m_engine, values);
}

void RulerStrip::SetIndents(const int32_t values[16]) {
    if (m_engine) RulerSetIndents(m_engine, values);
}

void RulerStrip::GetTabs(TextTabTable *table) const {
    if (!m_engine || !table) return;
    RulerTabBlock block = {};
    RulerGetTabs(m_engine, &block);
    const int count = std::max(0, std::min<int32_t>(block.count, TEXT_MAX_TABS));
    // Only the count and the stops are replaced; the table's leader spacing and character stay as
    // they were.
    table->stopCount = static_cast<int16_t>(count);
    std::memset(table->stops, 0, sizeof table->stops);
    std::memcpy(table->stops, block.entries, sizeof(TextTabStop) * count);
}

void RulerStrip::SetTabs(const TextTabTable &table) {
    if (!m_engine) return;
    static_assert(sizeof(TextTabStop) == sizeof(int32_t) * 3, "a stop is three values");
    RulerTabBlock block = {};
    // A caller's count above 64 would walk past the stops.
    const int count = std::max(0, std::min<int>(table.stopCount, TEXT_MAX_TABS));
    block.count = count;
    // Spacing in the low half, character in the high half: 5 and code 46 give 3014661. The cast
    // keeps a negative spacing out of the high half.
    block.header2 = static_cast<uint16_t>(table.leaderSpacing) | (static_cast<int32_t>(table.leaderChar) << 16);
    std::memcpy(block.entries, table.stops, sizeof(TextTabStop) * count);
    RulerSetTabs(m_engine, block);
}

void DrawRulerScrollButton(HDC dc, const RECT &rect, int left, int pressed) {
    RECT r = rect;
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
    ::DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // Right and bottom serve as width and height, so rect must start at 0, 0.
    const int w = rect.right, h = rect.bottom;
    POINT p[3];
    if (left) {
        p[0] = {3 * w / 4, 3 * h / 4};
        p[1] = {3 * w / 4, h / 4};
        p[2] = {w / 4, h / 2};
    } else {
        p[0] = {w / 4, 3 * h / 4};
        p[1] = {w / 4, h / 4};
        p[2] = {3 * w / 4, h / 2};
    }
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    ::Polygon(dc, p, 3);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}
