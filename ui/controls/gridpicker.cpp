/*
 * Runs a modal popup that shows a scrolling grid of cells, which the caller's callback draws, and
 * returns the cell picked. GridPickerPopup fills a parameter block and starts the dialog;
 * OnInitDialog copies the block into memory tied to the window, and later messages lock that copy
 * while they run. Pressing and dragging move a focus frame and may draw a preview; releasing picks
 * a cell. Cells are numbered internally with the optional extra cell as 0, and callback and result
 * shift back. The grid rectangle is one shared variable, so two popups cannot run at once.
 */
#include "ui/controls/gridpicker.h"

#include "ui/look/look.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

/* The grid area's client rectangle while the popup runs. */
RECT g_gridRect;

/* The popup's parameters for the length of one message. */
class Locked {
public:
    // The pointer is null when the window has no block, which happens for messages that arrive
    // before WM_INITDIALOG. Users must test get() first.
    explicit Locked(HWND dialog) : dialog_(dialog), p_(static_cast<GridPickerParams *>(WinLockData(dialog))) {}
    ~Locked() {
        if (p_) WinUnlockData(dialog_);
    }
    // A copy would unlock the block a second time, so copying is ruled out.
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    GridPickerParams *get() const { return p_; }

private:
    HWND dialog_;
    GridPickerParams *p_;
};

HWND Grid(HWND dialog) { return GetDlgItem(dialog, IDC_GRIDPICKER_GRID); }

// The highest row that may stand at the top. For 18 cells in 4 columns with 4 rows showing, 18 / 4
// gives 4 full rows, and 4 - 4 + 1 gives 1: rows 1 to 4 show the last cells. A grid that fits
// gives 0.
int MaxRow(const GridPickerParams *p) {
    const int m = p->cellCount / p->columns - p->rows + 1;
    return m > 0 ? m : 0;
}

int VisibleCount(const GridPickerParams *p) { return p->rows * p->columns; }

bool IsVisible(const GridPickerParams *p, int cell) {
    return cell >= 0 && cell < p->cellCount && cell >= p->firstVisible &&
           cell < p->firstVisible + VisibleCount(p);
}

/* The place of a visible cell; the bottom row of pixels belongs to the gap. */
RECT PlaceRect(const GridPickerParams *p, int place) {
    // A place counts from the first visible cell, not from cell 0. With 4 columns of 20 by 16
    // pixels, place 5 is column 1 of row 1 and covers x 20 to 40 and y 16 to 31.
    const int col = place % p->columns, row = place / p->columns;
    return {col * p->cellWidth, row * p->cellHeight, (col + 1) * p->cellWidth, (row + 1) * p->cellHeight - 1};
}

/* The cell under a point of the grid area, or -1. Points outside the painted
 * places (and every point of a grid too small for one cell) belong to no cell, so
 * a drag that ends beyond the grid picks nothing. */
int CellAt(const GridPickerParams *p, POINT pt) {
    // Without this test a grid narrower than its column count would divide by zero below.
    if (p->cellWidth <= 0 || p->cellHeight <= 0) return -1;
    if (pt.x < 0 || pt.y < 0 || pt.x >= g_gridRect.right || pt.y >= g_gridRect.bottom) return -1;
    const int col = pt.x / p->cellWidth, row = pt.y / p->cellHeight;
    // Division leaves spare pixels at the edges. A grid 103 wide in 4 columns has cells of 25, so
    // x from 100 to 102 gives column 4, which does not exist.
    if (col >= p->columns || row >= p->rows) return -1;
    const int cell = p->firstVisible + row * p->columns + col;
    return cell < p->cellCount ? cell : -1;
}

// The dialog receives the mouse messages, so the point is moved to the grid's coordinates. The
// signed casts keep points left of or above the dialog negative during a drag.
POINT GridPoint(HWND dialog, LPARAM lParam) {
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    MapWindowPoints(dialog, Grid(dialog), &pt, 1);
    return pt;
}

void DrawCell(HDC dc, const GridPickerParams *p, const RECT &rect, int cell) {
    if (!p->cellProc) return;
    // The callback may change pens, fonts or the clip region at will; RestoreDC puts them back for
    // the next cell.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    // The callback gets the caller's own numbering. With an extra first cell, internal cell 0
    // arrives as -1 and cell 1 as 0.
    p->cellProc(dc, &rect, cell - p->extraFirst, p->userValue);
    RestoreDC(dc, saved);
}

/* Draws the places that meet `area` afresh: the gaps black like the popup's
 * background, existing cells by the callback, the rest in the face colour. */
void PaintCells(HDC dc, const GridPickerParams *p, const RECT &area) {
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (p->cellWidth <= 0 || p->cellHeight <= 0) return;
    HBRUSH face = UiGetFaceBrush();
    if (!face) face = GetSysColorBrush(COLOR_BTNFACE);
    // The right and bottom edges of a rectangle are exclusive, hence the - 1. An area from 0 to 32
    // with cells 16 high touches rows 0 and 1, not row 2.
    const int firstRow = area.top / p->cellHeight, lastRow = (area.bottom - 1) / p->cellHeight;
    const int firstCol = area.left / p->cellWidth, lastCol = (area.right - 1) / p->cellWidth;
    for (int row = firstRow < 0 ? 0 : firstRow; row <= lastRow && row < p->rows; ++row) {
        for (int col = firstCol < 0 ? 0 : firstCol; col <= lastCol && col < p->columns; ++col) {
            const int place = row * p->columns + col;
            RECT rect = PlaceRect(p, place);
            const int cell = p->firstVisible + place;
            if (cell < p->cellCount) {
                // Leaves one pixel column of black as the gap on the right; PlaceRect already
                // leaves one at the bottom.
                rect.right -= 1;
                DrawCell(dc, p, rect, cell);
            } else {
                FillRect(dc, &rect, face);
            }
        }
    }
}

/* The focus frame inverts, so drawing it twice takes it away again. */
void DrawFocusFrame(HDC dc, const GridPickerParams *p) {
    // A current cell that is scrolled out of view has no frame. A toggle pair around a scroll thus
    // removes the frame and draws it again just where the cell can be seen.
    if (!IsVisible(p, p->current)) return;
    RECT rect = PlaceRect(p, p->current - p->firstVisible);
    rect.right -= 1;
    // PS_INSIDEFRAME keeps the two-pixel line within the rectangle, so the frame does not spill
    // into the gaps.
    HPEN pen = CreatePen(PS_INSIDEFRAME, 2, RGB(0, 0, 0));
    const int oldRop = SetROP2(dc, R2_NOTXORPEN);
    HGDIOBJ oldPen = SelectObject(dc, pen ? pen : GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SetROP2(dc, oldRop);
    // The stock pen used when creation fails must not be deleted, so just a pen made here is.
    if (pen) DeleteObject(pen);
}

// Callers use this in pairs around a change of current or firstVisible: once with the old values
// to remove the frame, once with the new ones to draw it.
void ToggleFocusFrame(HWND dialog, const GridPickerParams *p) {
    HWND grid = Grid(dialog);
    HDC dc = GetDC(grid);
    if (!dc) return;
    DrawFocusFrame(dc, p);
    ReleaseDC(grid, dc);
}

void DrawPreview(const GridPickerParams *p, int cell) {
    if (!p->livePreview || !p->previewWindow) return;
    HDC dc = GetDC(p->previewWindow);
    if (!dc) return;
    // The anchor here is no longer the caller's rectangle: OnInitDialog moved it to the preview
    // window's corner.
    DrawCell(dc, p, p->anchor, cell);
    ReleaseDC(p->previewWindow, dc);
}

// Moves the frame and the preview to the cell under the pointer. A cell of -1 changes nothing, so
// the last cell stays marked. With always set, a press on the current cell still draws the
// preview.
void TrackCell(HWND dialog, GridPickerParams *p, int cell, bool always) {
    if (cell < 0 || (!always && cell == p->current)) return;
    if (cell != p->current) {
        ToggleFocusFrame(dialog, p);
        p->current = p->pointerCell = cell;
        ToggleFocusFrame(dialog, p);
    }
    p->pointerCell = cell;
    DrawPreview(p, cell);
}

void End(HWND dialog, GridPickerParams *p, int result) {
    if (p->ended) return;
    // Ending the dialog takes the activation away from it, and WM_ACTIVATE then calls End with
    // GRIDPICKER_NONE. Setting the flag first keeps that call from replacing the real result.
    p->ended = 1;
    EndDialog(dialog, result);
}

// Turns an internal cell into the caller's number. With an extra first cell, 0 becomes
// GRIDPICKER_EXTRA and 5 becomes 4.
int PickResult(const GridPickerParams *p, int cell) {
    if (!p->extraFirst) return cell;
    return cell == 0 ? GRIDPICKER_EXTRA : cell - 1;
}

void ScrollToRow(HWND dialog, GridPickerParams *p, int row) {
    const int oldRow = p->firstVisible / p->columns;
    if (row == oldRow) return;
    // The frame has to go before the scroll, or its pixels would move along with the cells and the
    // second toggle would not match them.
    ToggleFocusFrame(dialog, p);
    // firstVisible stays a multiple of the column count; the other methods divide by it to get the
    // top row.
    p->firstVisible = row * p->columns;
    HWND grid = Grid(dialog);
    // The scroll call fills this region with the strip it lays bare. Its flags are 0, so nothing
    // is invalidated, and the strip is painted directly below. From row 2 to row 3 with cells 16
    // high the content moves by -16.
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    ScrollWindowEx(grid, 0, (oldRow - row) * p->cellHeight, &g_gridRect, &g_gridRect, uncovered, nullptr, 0);
    SetScrollPos(GetDlgItem(dialog, IDC_GRIDPICKER_SCROLL), SB_CTL, row, TRUE);
    if (HDC dc = GetDC(grid)) {
        RECT box;
        if (uncovered && GetRgnBox(uncovered, &box) != NULLREGION) {
            // The region's bounding box can be larger than the region, so clipping keeps the cells
            // that were scrolled into place from being painted again.
            SelectClipRgn(dc, uncovered);
            PaintCells(dc, p, box);
            SelectClipRgn(dc, nullptr);
        }
        ReleaseDC(grid, dc);
    }
    if (uncovered) DeleteObject(uncovered);
    ToggleFocusFrame(dialog, p);
}

void OnVScroll(HWND dialog, GridPickerParams *p, WPARAM wParam) {
    // c is the present top row and m the highest allowed one. The cases below hold the new row
    // between 0 and m, and codes without a case, such as thumb tracking, leave it unchanged.
    const int c = p->firstVisible / p->columns, m = MaxRow(p);
    int row = c;
    switch (LOWORD(wParam)) {
        case SB_LINEUP: row = c > 0 ? c - 1 : 0; break;
        case SB_TOP: row = 0; break;
        case SB_LINEDOWN: row = c + 1 < m ? c + 1 : m; break;
        case SB_PAGEUP: row = c - p->rows < 1 ? 0 : c - p->rows; break;
        case SB_PAGEDOWN: row = c + p->rows < m ? c + p->rows : m; break;
        case SB_THUMBPOSITION: {
            const int thumb = static_cast<short>(HIWORD(wParam));
            row = thumb < 0 ? 0 : thumb > m ? m : thumb;
            break;
        }
        case SB_BOTTOM: row = m; break;
        default: break;
    }
    ScrollToRow(dialog, p, row);
    // OnMouseMove posts no further scroll until this is cleared, so at most one automatic step is
    // waiting at a time.
    p->autoScroll = 0;
}

/* Sizes the popup and its controls and puts it under the anchor, or above it
 * when there is no room below. */
void LayoutGrid(HWND dialog, GridPickerParams *p) {
    RECT window;
    GetWindowRect(dialog, &window);
    const int scrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int borderX = GetSystemMetrics(SM_CXBORDER), borderY = GetSystemMetrics(SM_CYBORDER);
    const int menuBar = GetSystemMetrics(SM_CYMENU);
    // A grid width or height of 0 takes the dialog's present size instead. A given width is for
    // the cells alone, so the scroll bar is added.
    const int a = p->gridWidth != 0 ? p->gridWidth + scrollWidth : window.right - window.left;
    const int menuHeight = p->menu ? borderY + menuBar : 0;
    const int buttonHeight = p->chooseOnClick ? menuBar + 3 : 0;
    const int b = (p->gridHeight != 0 ? p->gridHeight : window.bottom - window.top) + menuHeight + buttonHeight;

    // The first point is the middle of the anchor's bottom edge, where the popup goes by default;
    // the second gives the top edge for placing it above. With no owner they are taken as screen
    // coordinates.
    POINT corners[2] = {{(p->anchor.left + p->anchor.right) / 2, p->anchor.bottom}, {p->anchor.left, p->anchor.top}};
    if (p->owner) MapWindowPoints(p->owner, nullptr, corners, 2);
    int x = corners[0].x, y = corners[0].y;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // With a screen 1024 wide, a popup of 200 at x 900 would end at 1100, so it moves left to 824.
    if (x + a > screenWidth) x = screenWidth - a > 0 ? screenWidth - a : 0;
    if (y + b > screenHeight) {
        y = corners[1].y - b;
        if (y < 0) y = 0;  // a popup taller than the room above stays on the screen
    }
    SetWindowPos(dialog, nullptr, x, y, a + borderX, b + borderY, SWP_NOZORDER | SWP_NOACTIVATE);

    // Takes off again what was added above, which leaves the cells' own area. Very small popups
    // are held at 0 instead of going negative.
    int gridWidth = a - scrollWidth, gridHeight = b - menuHeight - buttonHeight;
    if (gridWidth < 0) gridWidth = 0;
    if (gridHeight < 0) gridHeight = 0;
    MoveWindow(Grid(dialog), 0, 0, gridWidth, gridHeight, FALSE);
    MoveWindow(GetDlgItem(dialog, IDC_GRIDPICKER_SCROLL), gridWidth, 0, scrollWidth, gridHeight, FALSE);
    HWND button = GetDlgItem(dialog, IDC_GRIDPICKER_BUTTON);
    if (p->chooseOnClick) {
        MoveWindow(button, 0, gridHeight, a - borderX, buttonHeight, FALSE);
    } else {
        ShowWindow(button, SW_HIDE);
        EnableWindow(button, FALSE);
    }
}

BOOL OnInitDialog(HWND dialog, const GridPickerParams *given) {
    auto *p = static_cast<GridPickerParams *>(WinAllocData(dialog, sizeof(GridPickerParams)));
    if (!p) {
        // Without the block no later message could work, so the popup ends as if nothing was
        // picked.
        EndDialog(dialog, GRIDPICKER_NONE);
        return TRUE;
    }
    *p = *given;
    if (p->menu) {
        SetMenu(dialog, p->menu);
        p->menuShown = 1;
    }
    UiSubclassDialog3D(dialog, UtilGetResourceModule(), p->threeD);
    // A width that is a multiple of the column count leaves no spare strip on the right: 103 in 4
    // columns becomes 100. It must happen before LayoutGrid uses the width.
    if (p->gridWidth > 0) p->gridWidth -= p->gridWidth % p->columns;
    LayoutGrid(dialog, p);
    // LayoutGrid has already used the anchor to place the popup. From here on it serves
    // DrawPreview, so it keeps its size and moves to the corner of the preview window.
    if (p->livePreview) {
        const int corner = p->threeD ? 3 : 1;
        OffsetRect(&p->anchor, corner - p->anchor.left, corner - p->anchor.top);
    }
    HWND scroll = GetDlgItem(dialog, IDC_GRIDPICKER_SCROLL);
    SetScrollRange(scroll, SB_CTL, 0, MaxRow(p), FALSE);
    SetScrollPos(scroll, SB_CTL, p->firstVisible / p->columns, FALSE);
    // Read after LayoutGrid has sized the grid, because the cell size comes from it and the hit
    // tests use it.
    GetClientRect(Grid(dialog), &g_gridRect);
    p->cellWidth = g_gridRect.right / p->columns;
    p->cellHeight = g_gridRect.bottom / p->rows;
    p->current = p->pointerCell = p->selected;
    WinUnlockData(dialog);
    SetFocus(dialog);
    // FALSE tells the dialog manager to leave the focus where SetFocus put it.
    return FALSE;
}

BOOL OnCommand(HWND dialog, GridPickerParams *p, WPARAM wParam) {
    const int id = LOWORD(wParam);
    if (id == IDOK) {
        End(dialog, p, p->selected);
    } else if (id == IDCANCEL) {
        End(dialog, p, GRIDPICKER_NONE);
    } else if (id == IDC_GRIDPICKER_BUTTON) {
        End(dialog, p, GridPickerButtonResult(p->selected));
    } else if (p->menu) {
        // Other ids come from the caller's menu. The owner gets the command with the selected cell
        // in the high word and the id in the low word. It is posted, so this handler can finish
        // and end the popup first.
        PostMessageA(p->owner, WM_COMMAND, (static_cast<WPARAM>(p->selected) << 16) | static_cast<WORD>(id),
                     reinterpret_cast<LPARAM>(GetDlgItem(p->owner, id)));
        End(dialog, p, GRIDPICKER_NONE);
    } else {
        return FALSE;
    }
    return TRUE;
}

void OnRelease(HWND dialog, GridPickerParams *p, UINT message, LPARAM lParam) {
    // The capture is given up before the cell is tested, so it is also freed when the release
    // picks nothing and the popup stays open.
    if (message == WM_LBUTTONUP && GetCapture() == dialog) ReleaseCapture();
    const int cell = CellAt(p, GridPoint(dialog, lParam));
    if (cell < 0) return;
    // With a menu and without chooseOnClick, a click just marks the cell the menu commands will
    // act on. A double click still picks it.
    if (p->menu && !p->chooseOnClick && message == WM_LBUTTONUP)
        p->selected = cell;
    else
        End(dialog, p, PickResult(p, cell));
}

void OnMouseMove(HWND dialog, GridPickerParams *p, WPARAM keys, LPARAM lParam) {
    if (GetCapture() != dialog || !(keys & MK_LBUTTON)) return;
    const POINT pt = GridPoint(dialog, lParam);
    TrackCell(dialog, p, CellAt(p, pt), false);
    // Dragging above or below the grid scrolls one row. The flag holds back more requests until
    // OnVScroll has run, and the next mouse move can then ask again.
    if ((pt.y < 0 || pt.y >= g_gridRect.bottom) && !p->autoScroll) {
        p->autoScroll = 1;
        PostMessageA(dialog, WM_VSCROLL, pt.y < 0 ? SB_LINEUP : SB_LINEDOWN,
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_GRIDPICKER_SCROLL)));
    }
}

// Fills the menu bar's strip with the menu colour on the first WM_NCPAINT. The handler returns
// FALSE, so the default painting follows and draws the menu over it.
void PaintMenuBarOnce(HWND dialog, GridPickerParams *p) {
    if (!p->menuShown) return;
    p->menuShown = 0;
    RECT window;
    GetWindowRect(dialog, &window);
    const RECT bar = {0, 0, window.right - window.left,
                      2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYMENU)};
    if (HDC dc = GetWindowDC(dialog)) {
        FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
        ReleaseDC(dialog, dc);
    }
}

// FALSE leaves a message to the dialog manager's default handling. The first three messages are
// dealt with before the block is locked.
INT_PTR CALLBACK GridPickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog(dialog, reinterpret_cast<const GridPickerParams *>(lParam));
    if (message == GPM_QUERY) {
        if (lParam) *reinterpret_cast<int32_t *>(lParam) = 0;
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // The caller's menu outlives the popup.
        if (GetMenu(dialog)) SetMenu(dialog, nullptr);
        // The block is freed here, ahead of the Locked object below, so this message does not hold
        // a lock on memory it gives back.
        WinFreeData(dialog);
        return FALSE;
    }
    Locked locked(dialog);
    GridPickerParams *p = locked.get();
    if (!p) return FALSE;
    switch (message) {
        case WM_DRAWITEM: {
            const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
            if (item->CtlID != IDC_GRIDPICKER_GRID) return FALSE;
            RECT area;
            // An empty clip box gives no area to work from, so the whole grid is painted.
            if (GetClipBox(item->hDC, &area) == NULLREGION || IsRectEmpty(&area)) area = g_gridRect;
            PaintCells(item->hDC, p, area);
            // The frame is drawn after the cells because PaintCells has just covered it; drawn
            // earlier it would be lost.
            DrawFocusFrame(item->hDC, p);
            return TRUE;
        }
        case WM_LBUTTONDOWN:
            SetCapture(dialog);
            TrackCell(dialog, p, CellAt(p, GridPoint(dialog, lParam)), true);
            return TRUE;
        case WM_MOUSEMOVE:
            OnMouseMove(dialog, p, wParam, lParam);
            return TRUE;
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            OnRelease(dialog, p, message, lParam);
            return TRUE;
        case WM_VSCROLL:
            OnVScroll(dialog, p, wParam);
            return TRUE;
        case WM_COMMAND:
            return OnCommand(dialog, p, wParam);
        case WM_INITMENUPOPUP:
            // A nonzero high word marks the window's system menu, which is not the owner's
            // concern. The message is sent, not posted, so the owner can set up the items before
            // the menu appears.
            if (!HIWORD(lParam))
                SendMessageA(p->owner, GPM_INITMENU, LOWORD(lParam), static_cast<LPARAM>(p->pointerCell));
            return FALSE;
        case WM_ACTIVATE:
            // Activating another window cancels the popup, unless a result has already been given
            // to End.
            if (LOWORD(wParam) == WA_INACTIVE) End(dialog, p, GRIDPICKER_NONE);
            return FALSE;
        case WM_NCPAINT:
            PaintMenuBarOnce(dialog, p);
            return FALSE;
        case WM_CTLCOLORDLG:
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
            return reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH));
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == Grid(dialog)) {
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                // The grid paints its whole area in WM_DRAWITEM, so it needs no background brush.
                return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
            }
            return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, p->threeD));
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
            return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, p->threeD));
        default:
            return FALSE;
    }
}

}  // namespace

// Blocks until the popup closes and returns the chosen cell in the caller's numbering, or one of
// the GRIDPICKER codes, for example GRIDPICKER_NONE when it is cancelled.
int GridPickerPopup(HWND owner, HWND previewWindow, const RECT *anchor, int gridWidth, int gridHeight,
                    int columns, int rows, GridPickerCellProc cellProc, uint32_t userValue, int cellCount,
                    int selected, int livePreview, int chooseOnClick, HMENU menu, uint32_t options,
                    int threeD) {
    GridPickerParams p = {};
    p.owner = owner;
    p.previewWindow = previewWindow;
    p.cellProc = cellProc;
    p.userValue = userValue;
    p.menu = menu;
    p.gridWidth = gridWidth;
    p.gridHeight = gridHeight;
    // Row and column counts are at least 1 from here on, which the divisions by them throughout
    // the popup rely on.
    p.columns = columns < 1 ? 4 : columns;
    p.rows = rows < 1 ? 4 : rows;
    p.extraFirst = (options & GRIDPICKER_EXTRA_FIRST_CELL) ? 1 : 0;
    // The extra cell counts as one more cell at the front, so the caller's selected index moves up
    // by one as well. A negative count is treated as 0.
    p.cellCount = (cellCount > 0 ? cellCount : 0) + p.extraFirst;
    p.selected = selected + p.extraFirst;
    if (anchor) p.anchor = *anchor;
    p.livePreview = livePreview;
    p.chooseOnClick = chooseOnClick;
    p.threeD = threeD;
    // The selected cell's row comes last on the screen when it lies below the first
    // screenful, but never past the last row the scroll bar reaches.
    const int s = p.selected;
    // With 30 cells in 4 columns and 4 rows, selected cell 22 gives 22 - 2 - 12 = 8, so rows 2 to
    // 5 show and its row is the last. Cell 5 gives -8, which becomes 0 below.
    int first = s - s % p.columns - (p.rows - 1) * p.columns;
    if (first > MaxRow(&p) * p.columns) first = MaxRow(&p) * p.columns;
    p.firstVisible = first > 0 ? first : 0;
    const INT_PTR result = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_GRIDPICKER), owner,
                                           GridPickerProc, reinterpret_cast<LPARAM>(&p));
    return static_cast<int>(result);
}
