// The palette window: a scrolling grid of swatches of one palette that reports clicks
// to its parent and lets the user reorder the user palette by dragging; and the pop-up
// palette of the on-screen bar with its modal loop.
#include "ui/colour/clrpalwnd.h"

#include "ui/colour/clrctrlpriv.h"

#include "graphics/colour/colour.h"
#include "base/base.h"

namespace {

const char kSource[] = "palwind";
// Swatch index under the last button press, read on release as the source of a move. File-level,
// so all palette windows in the process share it; that works because only one window at a time
// holds the mouse capture.
int g_dragStart = -1;
// Nonzero from a press on a real swatch in a reorderable palette until release, destruction or the
// next show. While it is set, g_dragStart is a valid index.
int g_dragging = 0;

// Largest first row the view may scroll to, in rows and not swatches. With 40 swatches, 8 columns
// and 3 rows visible it gives 5 - 3 + 2 = 4, unless scrollLimit is lower. The result can be zero
// or negative for a short palette, so both callers raise it to 0.
int ScrollMax(const PalWndData *d) {
    const int max = d->count / d->columns - d->rows + 2;
    return max < d->scrollLimit ? max : d->scrollLimit;
}

void SetRangeAndPos(HWND hwnd, PalWndData *d) {
    const int max = ScrollMax(d);
    SetScrollRange(hwnd, SB_VERT, 0, max > 0 ? max : 0, FALSE);
    SetScrollPos(hwnd, SB_VERT, d->firstRow, TRUE);
}

// Puts the selected swatch in the bottom visible row, or shows the top when it already fits there.
// Selection 20 with 8 columns and 2 rows lies in row 2, so firstRow becomes 2 - 2 + 1 = 1. This
// changes only the data; callers must update the scroll bar and repaint.
void ScrollToSelection(PalWndData *d) {
    const int row = d->selected >= 0 ? d->selected / d->columns - d->rows + 1 : 0;
    d->firstRow = row > 0 ? row : 0;
}

// Client rectangle of a swatch, relative to the scrolled view. Index 19 with 8 columns, firstRow 1
// and 20 by 20 cells is row 1, column 3, so {60, 20, 80, 40}. The result lies outside the window
// for rows scrolled out of view.
RECT PaletteCellRect(const PalWndData *d, int index) {
    const int row = index / d->columns - d->firstRow, column = index % d->columns;
    return {column * d->cellWidth, row * d->cellHeight, (column + 1) * d->cellWidth, (row + 1) * d->cellHeight};
}

bool Visible(const PalWndData *d, int index) {
    // Needed because integer division rounds towards zero: -1 / 8 is 0, so no selection would
    // otherwise pass as a cell in row 0.
    if (index < 0) return false;
    const int row = index / d->columns - d->firstRow;
    return row >= 0 && row < d->rows;
}

void InvalidateCell(HWND hwnd, const PalWndData *d, int index) {
    if (!Visible(d, index)) return;
    RECT r = PaletteCellRect(d, index);
    // The selection frame reaches one pixel beyond the cell on the left and at the bottom, so the
    // area has to be larger than the cell or traces of the frame would stay behind.
    InflateRect(&r, 2, 2);
    InvalidateRect(hwnd, &r, TRUE);
}

// Draws the selection as three nested one-pixel outlines, black, white and black, so that it
// stands out on any swatch colour. It paints straight to the window outside BeginPaint, so it must
// run after the cells are up to date.
void DrawFrame(HWND hwnd, const PalWndData *d) {
    if (d->selected < 0 || d->selected > d->count || !Visible(d, d->selected)) return;
    const RECT r = PaletteCellRect(d, d->selected);
    HDC dc = GetDC(hwnd);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, r.left - 1, r.top, r.right, r.bottom + 1);
    Rectangle(dc, r.left + 1, r.top + 2, r.right - 2, r.bottom - 1);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, r.left, r.top + 1, r.right - 1, r.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    ReleaseDC(hwnd, dc);
}

// Turns client coordinates into a swatch index, or -1 outside the grid. The index may be at or
// past count when the point is over an empty cell, so callers compare it with count themselves.
int HitTest(const PalWndData *d, int x, int y) {
    if (x < 0 || y < 0 || d->cellWidth <= 0 || d->cellHeight <= 0) return -1;
    const int row = y / d->cellHeight, column = x / d->cellWidth;
    if (row > d->rows - 1 || column > d->columns - 1) return -1;
    return column + d->columns * (row + d->firstRow);
}

// Locks the colours, paints the rows that touch the update area, then unlocks and draws the frame
// on top. An empty palette is not an error: nothing is locked and each cell is filled with the
// button face colour.
void PaintPalette(HWND hwnd, PalWndData *d) {
    PalEntry *entries = d->count > 0 ? PalLockColors(d->context, d->paletteType, 0) : nullptr;
    if (d->count > 0 && entries == nullptr) {
        ErrorBox(1001, kSource, __LINE__, nullptr, 0);
        // Without this the update area would stay pending and Windows would keep sending WM_PAINT,
        // bringing the error box up again and again.
        ValidateRect(hwnd, nullptr);
        return;
    }
    // Has to come before BeginPaint, which fixes the update area. The selected cell is then
    // repainted whole, and DrawFrame at the end starts from a fresh swatch.
    if (Visible(d, d->selected)) InvalidateCell(hwnd, d, d->selected);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    PalSelect(d->context, dc);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    for (int row = 0; row < d->rows; ++row) {
        const RECT band = {0, row * d->cellHeight, d->columns * d->cellWidth, (row + 1) * d->cellHeight};
        RECT common;
        if (!IntersectRect(&common, &band, &ps.rcPaint)) continue;
        for (int column = 0; column < d->columns; ++column) {
            const int index = column + (d->firstRow + row) * d->columns;
            const RECT cell = PaletteCellRect(d, index);
            if (index < d->count) {
                const RECT in = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
                HBRUSH brush = ClrCreateBrush(d->context, dc, &entries[index].color, 0);
                HGDIOBJ old = SelectObject(dc, brush);
                // With the null pen, Rectangle fills one pixel less at the right and bottom, which
                // is why 1 is added to both.
                Rectangle(dc, in.left, in.top + 1, in.right + 1, in.bottom + 1);
                // The brush must be out of the device context before it can be deleted. It is
                // created for each swatch, so leaving it would use up GDI objects on every paint.
                SelectObject(dc, old);
                DeleteObject(brush);
                // The lines use the two-pixel margin around the swatch: highlight at the right and
                // bottom, shadow at the left and top, so the swatch looks sunken.
                ClrCtrlSysLine(dc, COLOR_BTNHIGHLIGHT, in.right, in.top - 1, in.right, in.bottom + 1);
                ClrCtrlSysLine(dc, COLOR_BTNHIGHLIGHT, in.left - 2, in.bottom, in.right + 1, in.bottom);
                ClrCtrlSysLine(dc, COLOR_BTNSHADOW, in.left - 2, in.top - 2, in.left - 2, in.bottom);
                ClrCtrlSysLine(dc, COLOR_BTNSHADOW, in.left - 2, in.top - 2, in.right + 1, in.top - 2);
                ClrCtrlSysLine(dc, COLOR_BTNFACE, in.right - 1, in.top, in.right - 1, in.bottom);
                ClrCtrlSysLine(dc, COLOR_BTNFACE, in.left - 1, in.bottom - 1, in.right, in.bottom - 1);
                ClrCtrlSysLine(dc, COLOR_BTNTEXT, in.left - 1, in.top - 1, in.left - 1, in.bottom - 1);
                ClrCtrlSysLine(dc, COLOR_BTNTEXT, in.left - 1, in.top - 1, in.right, in.top - 1);
            } else {
                // Covers cells after the last swatch, so that colours drawn there earlier
                // disappear. The system owns this brush and it must not be deleted.
                HGDIOBJ old = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
                Rectangle(dc, cell.left, cell.top, cell.right + 1, cell.bottom + 1);
                SelectObject(dc, old);
            }
        }
    }
    SelectObject(dc, oldPen);
    EndPaint(hwnd, &ps);
    if (entries != nullptr) PalUnlockColors(d->context, d->paletteType);
    DrawFrame(hwnd, d);
}

// Works out the new first row for a scroll bar code, limits it and moves the view. WM_VSCROLL uses
// it, and so does a drag that leaves the window at the top or bottom.
void Scroll(HWND hwnd, PalWndData *d, int code, int position) {
    const int max = ScrollMax(d) > 0 ? ScrollMax(d) : 0;
    // The range is set afresh because the number of swatches can change between messages.
    SetScrollRange(hwnd, SB_VERT, 0, max, FALSE);
    int row = d->firstRow;
    switch (code) {
    case SB_LINEUP:
        if (row == 0) return;
        --row;
        break;
    case SB_LINEDOWN:
        if (row >= max) return;
        ++row;
        break;
    // Paging moves one row less than the window shows, so one row stays in view for orientation.
    // With 5 rows, paging up from row 6 goes to row 2.
    case SB_PAGEUP: row = ClrViewClamp(row - (d->rows - 1), 0, d->scrollLimit); break;
    case SB_PAGEDOWN:
        if (row == max) return;
        row = ClrViewClamp(row + (d->rows - 1), 0, d->scrollLimit);
        break;
    // Only the final thumb position is handled; tracking messages fall to the default case, so the
    // view does not move until the thumb is released.
    case SB_THUMBPOSITION: row = ClrViewClamp(position, 0, d->scrollLimit); break;
    default: return;
    }
    if (row > max) row = max;
    const int delta = d->firstRow - row;
    d->firstRow = row;
    // For a single row the existing pixels are shifted and only the uncovered strip needs
    // painting. Going from row 3 to row 2 gives delta 1, which moves the picture down by one cell.
    if (delta == 1 || delta == -1)
        ScrollWindow(hwnd, 0, delta * d->cellHeight, nullptr, nullptr);
    else
        InvalidateRect(hwnd, nullptr, TRUE);
    SetScrollPos(hwnd, SB_VERT, d->firstRow, TRUE);
    UpdateWindow(hwnd);
}

}  // namespace

// Reads the memory handle from the window's extra bytes and locks it. Returns null before
// WM_CREATE has stored the handle and after WM_DESTROY has cleared it, so callers must check.
PalWndData *PalWndGetData(HWND window) {
    if (window == nullptr) return nullptr;
    const MemHandle handle = static_cast<MemHandle>(GetWindowLongA(window, 0));
    return handle != 0 ? static_cast<PalWndData *>(MemLock(handle, 0)) : nullptr;
}

// Fits a grid of whole cells into the area and centres it horizontally. Rows and columns are held
// to 1 to 80, which also keeps the divisions below from dividing by zero. A selection out of range
// becomes 0.
HWND PalWndCreate(PalContext *context, HWND parent, const RECT *area, int paletteType, int selected, int rows,
                  int columns, int allowReorder) {
    if (context == nullptr || area == nullptr) return nullptr;
    PalWndData d = {};
    d.context = context;
    d.paletteType = paletteType;
    d.rows = ClrViewClamp(rows, 1, 80);
    d.columns = ClrViewClamp(columns, 1, 80);
    d.count = PalGetCount(context, paletteType);
    d.selected = selected < 0 || selected >= d.count ? 0 : selected;
    d.scrollLimit = ((d.columns + PAL_USER_MAX - 1) / d.columns - d.rows) * d.columns;
    d.allowReorder = allowReorder;
    d.cellHeight = (area->bottom - 2 * GetSystemMetrics(SM_CYBORDER) - area->top) / d.rows;
    // What the division leaves over goes to the sides. For an area 200 wide, a 17-pixel scroll
    // bar, a border of 1 and 8 columns, a cell is 182 / 8 = 22, the window 18 + 176 = 194, and x
    // is 3 from the left.
    d.cellWidth = (area->right - GetSystemMetrics(SM_CXVSCROLL) - GetSystemMetrics(SM_CXBORDER) - area->left) / d.columns;
    const int width = GetSystemMetrics(SM_CXVSCROLL) + GetSystemMetrics(SM_CXBORDER) + d.columns * d.cellWidth;
    const int height = d.rows * d.cellHeight + 2 * GetSystemMetrics(SM_CYBORDER);
    const int x = area->left + (area->right - width - area->left) / 2;
    // The address of the local d is enough here, because WM_CREATE runs inside this call and
    // copies the structure.
    HWND hwnd = CreateWindowA(CLRUI_PALCLASS, "", WS_CHILD | WS_BORDER | WS_VSCROLL, x, area->top, width, height, parent,
                              nullptr, ClrUIClassModule(), &d);
    // Showing the window separately sends WM_SHOWWINDOW, where the view is scrolled to the
    // selection and the scroll bar gets its range.
    if (hwnd != nullptr) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

void PalWndSelectColor(HWND window, const ClrColor *colour) {
    SendMessageA(window, PALWND_SELECTCOLOR, 0, reinterpret_cast<LPARAM>(colour));
}

void PalWndDestroy(HWND window) {
    if (window != nullptr) DestroyWindow(window);
}

// Each window owns one PalWndData block from WM_CREATE to WM_DESTROY. Messages outside that span
// go to the default procedure, except WM_MOUSEACTIVATE, which needs no data.
LRESULT CALLBACK PalWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTA *>(l);
        const MemHandle handle = MemAlloc(0, 0, sizeof(PalWndData));
        auto *d = static_cast<PalWndData *>(MemLock(handle, 0));
        // Returning -1 from WM_CREATE makes window creation fail, so PalWndCreate returns null.
        if (d == nullptr) return -1;
        *d = *static_cast<const PalWndData *>(create->lpCreateParams);
        SetWindowLongA(hwnd, 0, static_cast<LONG>(handle));
        return 0;
    }
    // Lets a click pick a colour without activating the window.
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    PalWndData *d = PalWndGetData(hwnd);
    if (d == nullptr) return DefWindowProcA(hwnd, message, w, l);
    // Refreshed on every message, so the cases below work with the present size of the palette
    // even if it was changed elsewhere.
    d->count = PalGetCount(d->context, d->paletteType);
    switch (message) {
    case WM_DESTROY: {
        const MemHandle handle = static_cast<MemHandle>(GetWindowLongA(hwnd, 0));
        // Cleared before the block is freed, so that later messages, including the one
        // ReleaseCapture sends, find no data and take the default path.
        SetWindowLongA(hwnd, 0, 0);
        MemUnlock(handle);
        MemFree(handle);
        if (GetCapture() == hwnd) ReleaseCapture();
        g_dragging = 0;
        return 0;
    }
    case WM_PAINT:
        PaintPalette(hwnd, d);
        SetScrollPos(hwnd, SB_VERT, d->firstRow, TRUE);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        HDC dc = reinterpret_cast<HDC>(w);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
        Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        return 1;
    }
    case WM_SHOWWINDOW:
        if (w) {
            g_dragging = 0;
            ScrollToSelection(d);
            SetRangeAndPos(hwnd, d);
        }
        return 0;
    case WM_VSCROLL: Scroll(hwnd, d, LOWORD(w), static_cast<short>(HIWORD(w))); return 0;
    case WM_MOUSEMOVE: {
        if (!g_dragging) {
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            return 0;
        }
        SetCursor(ClrUIGetPaletteCursor() != nullptr ? ClrUIGetPaletteCursor() : LoadCursor(nullptr, IDC_ARROW));
        RECT client;
        GetClientRect(hwnd, &client);
        // The cast to short keeps the sign: while the mouse is captured, y is negative above the
        // window. Each move outside scrolls by one row.
        const int y = static_cast<short>(HIWORD(l));
        if (y > client.bottom) Scroll(hwnd, d, SB_LINEDOWN, 0);
        if (y < 0) Scroll(hwnd, d, SB_LINEUP, 0);
        return 0;
    }
    // Reports the pick to the parent before the selection changes, since SendMessage returns only
    // after the parent has handled it. The old cell is marked for repainting first, while
    // d->selected still names it.
    case WM_LBUTTONDOWN: {
        InvalidateCell(hwnd, d, d->selected);
        const int index = HitTest(d, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        if (index >= 0 && index < d->count && GetParent(hwnd) != nullptr)
            SendMessageA(GetParent(hwnd), PALWND_PICKED, static_cast<WPARAM>(index & 0xFFFF),
                         reinterpret_cast<LPARAM>(hwnd));
        g_dragStart = index;
        d->selected = index;
        UpdateWindow(hwnd);
        DrawFrame(hwnd, d);
        if (index >= 0 && index < d->count && d->allowReorder) {
            SetCapture(hwnd);
            g_dragging = 1;
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        int index = HitTest(d, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        if (g_dragging && index >= 0 && index != g_dragStart) {
            // A drop on an empty cell counts as a drop on the last swatch: with 10 swatches, cell
            // 12 becomes 9. The second comparison then catches the last swatch being dropped back
            // onto itself.
            if (index >= d->count) index = d->count - 1;
            if (index != g_dragStart) {
                PalMoveColor(d->context, g_dragStart, index);
                d->selected = index;
                InvalidateRect(hwnd, nullptr, TRUE);
                UpdateWindow(hwnd);
                PalNotifyChanged(d->context);
            }
        }
        if (GetCapture() == hwnd) ReleaseCapture();
        g_dragging = 0;
        return 0;
    }
    case PALWND_SELECTCOLOR: {
        if (l == 0) return 0;
        const int index = PalFindColor(d->context, d->paletteType, reinterpret_cast<const ClrColor *>(l), nullptr);
        // Doing nothing for an unchanged selection also leaves the scroll position the user has
        // chosen alone.
        if (index != d->selected) {
            d->selected = index;
            ScrollToSelection(d);
            SetRangeAndPos(hwnd, d);
            InvalidateRect(hwnd, nullptr, TRUE);
            UpdateWindow(hwnd);
        }
        return 0;
    }
    case PALWND_CHANGED:
        InvalidateRect(hwnd, nullptr, TRUE);
        SetRangeAndPos(hwnd, d);
        return 0;
    default: return DefWindowProcA(hwnd, message, w, l);
    }
}

/* ---- The pop-up palette ------------------------------------------------------------------- */

int PalPopupRows(int count, int columns) {
    if (columns <= 0) return 1;
    const int rows = (count + columns - 1) / columns;
    return rows < 1 ? 1 : rows > 5 ? 5 : rows;
}

// Measures the pop-up from the strip, places it just above the bar, and records it in
// data->popupWindow for PalPopupTrack and PalPopupClose. Returns 1 on success, 0 without data,
// context or window.
int PalPopupCreate(HWND bar, OnscreenPaletteData *data, int buttonWidth) {
    if (data == nullptr || data->context == nullptr) return 0;
    const int type = PalGetType(data->context);
    PaletteLayout layout = {};
    layout.palette = data->context;
    layout.type = type;
    layout.columns = data->cellsAcross > 0 ? data->cellsAcross : 1;
    layout.rows = PalPopupRows(PalGetCount(data->context, type), layout.columns);
    layout.noSelectionFrame = 1;
    layout.selection = -1;
    layout.topIndex = -1;
    RECT barRect;
    GetWindowRect(bar, &barRect);
    // The strip's cell size sizes the pop-up.
    SIZE size = {0, 0};
    ClrCtrlFillLayout(data->stripWindow, &layout, &size);
    // Set again because ClrCtrlFillLayout gets the layout by pointer; the pop-up starts with -1 in
    // both whatever that call stored.
    layout.selection = -1;
    layout.topIndex = -1;
    const int right = barRect.right + GetSystemMetrics(SM_CXHSCROLL) + 1 - 2 * buttonWidth;
    HWND owner = bar;
    HWND popup = CreateWindowA(CLRUI_FIXPALETTE, "", WS_POPUP | WS_VSCROLL, right - size.cx, barRect.top - 1 - size.cy,
                               size.cx, size.cy, bar, nullptr, ClrUIClassModule(), &owner);
    if (popup == nullptr) return 0;
    data->popupWindow = popup;
    ClrCtrlAttach(data->context, popup, 1, 0, ClrUIClassModule(), data->context->display);
    // The layout is a local variable, so it must be sent and not posted: the pop-up has to read it
    // before this function returns.
    SendMessageA(popup, FSM_SETLAYOUT, CCV_PALETTE, reinterpret_cast<LPARAM>(&layout));
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    return 1;
}

void PalPopupClose(OnscreenPaletteData *data) {
    if (data == nullptr || data->popupWindow == nullptr) return;
    HWND popup = data->popupWindow;
    // Cleared before the window is destroyed, so that a second call made during destruction finds
    // nothing to close.
    data->popupWindow = nullptr;
    DestroyWindow(popup);
}

// Runs its own message loop until the pop-up is gone, whether closed here or by a handler that a
// dispatched message reached.
void PalPopupTrack(HWND bar, OnscreenPaletteData *data) {
    while (data != nullptr && data->popupWindow != nullptr && IsWindow(data->popupWindow)) {
        MSG m;
        // Any key closes the pop-up. The key is only looked at, not removed, so the normal loop
        // still receives it afterwards.
        if (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) {
            PalPopupClose(data);
            break;
        }
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            // Nothing queued: sleep until something is, rather than spin.
            WaitMessage();
            continue;
        }
        HWND popup = data->popupWindow;
        RECT popupRect;
        GetWindowRect(popup, &popupRect);
        // A press on a frame or title bar elsewhere closes the pop-up and stays queued for the
        // normal loop. Presses on the pop-up's own scroll bar are non-client too, but lie inside
        // its rectangle and are dispatched below.
        if (m.message == WM_NCLBUTTONDOWN && !PtInRect(&popupRect, m.pt)) {
            PalPopupClose(data);
            break;
        }
        if (m.message == WM_MOUSEMOVE) {
            PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
            // Moves over other windows are dropped, so they do not react to the mouse while the
            // pop-up is open.
            if (m.hwnd == popup) DispatchMessageA(&m);
            continue;
        }
        if (m.message == WM_LBUTTONDOWN && !PtInRect(&popupRect, m.pt)) {
            RECT client;
            GetClientRect(bar, &client);
            InflateRect(&client, 0, GetSystemMetrics(SM_CYBORDER));
            client.right += GetSystemMetrics(SM_CXBORDER);
            OnscreenPaletteParts parts;
            OnscreenPaletteLayoutParts(&client, &parts);
            RECT button = parts.popup;
            // The button rectangle is in the bar's client coordinates, while m.pt is in screen
            // coordinates, so it is converted before the comparison.
            MapWindowPoints(bar, nullptr, reinterpret_cast<POINT *>(&button), 2);
            PeekMessageA(&m, nullptr, m.message, m.message, PM_REMOVE);
            PalPopupClose(data);
            // A press on the pop-up button only closes the palette and is then discarded, so the
            // bar does not see it as a new click. Any other press is passed on once the pop-up is
            // gone.
            if (!PtInRect(&button, m.pt)) DispatchMessageA(&m);
            break;
        }
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) continue;
        if (m.message == WM_QUIT) {
            // This loop has taken WM_QUIT off the queue, so it is posted again for the outer loop
            // to end as well.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}
