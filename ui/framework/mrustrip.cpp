/*
 * Implements a drop-down grid whose closed face shows a row of cells, and plain C functions that
 * put such a grid behind a dialog item. For the strip, WM_SIZE leads to Layout, which fits a whole
 * number of cells, fills the recent list and resizes the window; PaintFace and GetFaceRect then
 * work from that count and the cell size in m_pSpec. The C functions create a WCDropDnGrid that
 * forwards drawing to the caller's callbacks, and later calls find it again through its window
 * handle.
 */
#include "ui/framework/mrustrip.h"

#include "classlib/classlib.h"
#include "ui/framework/wctlutil.h"
#include "ui/framework/wprodinfo.h"

// The strip is a drop-down grid (the C interface finds it as one), so that is its base.
IMPLEMENT_DYNCREATE(WMruCtrl, WDropDnGrid)
IMPLEMENT_DYNAMIC(WCDropDnGrid, WDropDnGrid)

namespace {

const char kMruControlClass[] = "VKX60_MruControl";

// Covers x0 up to but not including x1. The system owns the brushes from GetSysColorBrush, so they
// are not deleted here.
void HLine(HDC hDC, int x0, int x1, int y, int colour) {
    RECT r = {x0, y, x1, y + 1};
    ::FillRect(hDC, &r, ::GetSysColorBrush(colour));
}

void VLine(HDC hDC, int x, int y0, int y1, int colour) {
    RECT r = {x, y0, x + 1, y1};
    ::FillRect(hDC, &r, ::GetSysColorBrush(colour));
}

// FromHandlePermanent finds objects already attached to the handle and creates no temporary one.
// The kind check has to precede the cast, because any window handle may be passed in; the callers
// turn null into their failure result or do nothing.
WDropDnGrid *GridOf(HWND hWnd) {
    CWnd *wnd = CWnd::FromHandlePermanent(hWnd);
    if (wnd == nullptr || !wnd->IsKindOf(RUNTIME_CLASS(WDropDnGrid))) return nullptr;
    return static_cast<WDropDnGrid *>(wnd);
}

}  // namespace

// ---- the strip ---------------------------------------------------------------------------

void WMruCtrl::GetDropArea(LPRECT lpRect) const { GetArrowRect(lpRect); }

// Five recent cells of 20 pixels in a client 30 high give left 3, top 3, right 103, bottom 27.
void WMruCtrl::GetFaceRect(LPRECT lpRect) const {
    const int size = m_pSpec != nullptr ? static_cast<int>(m_pSpec->nCellSize) : 1;
    RECT client;
    GetClientRect(&client);
    *lpRect = {3, 3, 3 + m_nRecentCount * size, client.bottom - 3};
}

void WMruCtrl::Layout(int cx, int cy) {
    // Nothing is recorded here, so a later WM_SIZE can still lay out the strip once it is visible
    // and has its description.
    if (m_pSpec == nullptr || !IsWindowVisible()) return;
    if (cx == m_nLaidOutWidth && cy == m_nLaidOutHeight) return;
    const int size = static_cast<int>(m_pSpec->nCellSize);
    const int sbw = ::GetSystemMetrics(SM_CXVSCROLL);
    // The 6 is the 3-pixel border on both sides. With a width of 200, a scroll bar width of 17 and
    // cells of 20, 177 / 20 gives 8 cells, and the window shrinks to 160 + 6 + 17 = 183.
    int count = (cx - sbw - 6) / size;
    if (count < 1) count = 1;
    int *values = new int[count];
    // Each layout fills the recent list afresh with the values 0 to count - 1.
    for (int i = 0; i < count; ++i) values[i] = i;
    SetRecentValues(values, count);
    delete[] values;
    m_pSpec->nColumns = count > 3 ? count : 3;
    // The new size is stored before SetWindowPos, because the WM_SIZE that call sends re-enters
    // Layout, which stops at the comparison above when the size matches.
    m_nLaidOutWidth = count * size + 6 + sbw;
    m_nLaidOutHeight = cy;
    SetWindowPos(nullptr, 0, 0, m_nLaidOutWidth, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WMruCtrl::PaintFace(HDC hDC) {
    RECT client;
    GetClientRect(&client);
    ::FillRect(hDC, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    const int sbw = ::GetSystemMetrics(SM_CXVSCROLL);
    RECT face = client;
    face.right -= sbw - 1;
    ::DrawEdge(hDC, &face, EDGE_RAISED, BF_RECT);
    // Without a description the size is 0 and no cell is drawn, though the arrow still is.
    const int size = m_pSpec != nullptr ? static_cast<int>(m_pSpec->nCellSize) : 0;
    CDC *pDC = CDC::FromHandle(hDC);
    for (int i = 0; i < m_nRecentCount && size > 0; ++i) {
        const int x0 = 3 + i * size, x1 = x0 + size;
        const int y0 = 3, y1 = client.bottom - 3;
        // A small sunken frame.
        HLine(hDC, x0, x1, y0, COLOR_BTNSHADOW);
        VLine(hDC, x0, y0, y1, COLOR_BTNSHADOW);
        HLine(hDC, x0 + 1, x1 - 1, y0 + 1, COLOR_WINDOWFRAME);
        VLine(hDC, x0 + 1, y0 + 1, y1 - 1, COLOR_WINDOWFRAME);
        HLine(hDC, x0, x1, y1 - 1, COLOR_BTNHIGHLIGHT);
        VLine(hDC, x1 - 1, y0, y1, COLOR_BTNHIGHLIGHT);
        HLine(hDC, x0 + 1, x1 - 1, y1 - 2, COLOR_BTNFACE);
        VLine(hDC, x1 - 2, y0 + 1, y1 - 1, COLOR_BTNFACE);
        // The frame takes two pixels at the left, top and bottom and three at the right. A cell
        // spanning 3 to 23 both ways leaves 5 to 20 across and 5 to 21 down for its content; one
        // too small for content keeps just its frame.
        RECT inner = {x0 + 2, y0 + 2, x1 - 3, y1 - 2};
        if (inner.right <= inner.left || inner.bottom <= inner.top) continue;
        WDrawRecentCell(hDC, inner, m_pRecent[i] == DDG_NONE, [&] { DrawCell(pDC, m_pRecent[i], inner); });
    }
    RECT arrow;
    GetArrowRect(&arrow);
    RECT edge = arrow;
    ::DrawEdge(hDC, &edge, m_bPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    DrawArrow(hDC, arrow, m_bPressed);
}

LRESULT WMruCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: {
            const LRESULT r = WDropDnGrid::WindowProc(message, wParam, lParam);
            Layout(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return r;
        }
        case WM_CONTEXTMENU: {
            if (::GetCapture() == m_hWnd || m_pSpec == nullptr || m_pSpec->pMenu == nullptr) return 0;
            // Screen coordinates can be negative on a monitor left of or above the primary one, so
            // both halves are read as signed.
            CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            CPoint client = pt;
            ScreenToClient(&client);
            RECT arrow;
            GetArrowRect(&arrow);
            // With GPF_RIGHTPICK, a right click on a recent cell goes to CWnd's handling and opens
            // no menu here; the arrow and the rest of the strip still open it.
            if ((m_pSpec->dwFlags & GPF_RIGHTPICK) && !::PtInRect(&arrow, client) &&
                RecentHitTest(client) != -1)
                return CWnd::WindowProc(message, wParam, lParam);
            HMENU menu = m_pSpec->pMenu->GetSafeHmenu();
            if (menu != nullptr)
                ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0,
                                 m_hWndNotify != nullptr ? m_hWndNotify : m_hWnd, nullptr);
            return 0;
        }
        default:
            return WDropDnGrid::WindowProc(message, wParam, lParam);
    }
}

// ---- the C interface ------------------------------------------------------------------------

WCDropDnGrid::WCDropDnGrid() { m_bAutoDelete = TRUE; }

// CMenu's destructor destroys the menu it holds, so the caller's handle is let go first.
WCDropDnGrid::~WCDropDnGrid() { m_menu.Detach(); }

void WCDropDnGrid::DrawCell(CDC *pDC, int nValue, const RECT &rect) {
    if (m_pfnDraw != nullptr)
        m_pfnDraw(m_hWnd, pDC->GetSafeHdc(), nValue, &rect, m_pSpec != nullptr ? m_pSpec->dwData : 0);
}

// The recent callback gets its own data word, while the fallback passes through DrawCell and so
// gets the description's dwData.
void WCDropDnGrid::DrawRecentCell(CDC *pDC, int nValue, const RECT &rect) {
    if (m_pfnDrawRecent != nullptr)
        m_pfnDrawRecent(m_hWnd, pDC->GetSafeHdc(), nValue, &rect, m_dwRecentData);
    else
        DrawCell(pDC, nValue, rect);
}

extern "C" {

BOOL WINAPI MruControlRegisterClass(void) { return WRegisterControlClass(kMruControlClass); }

BOOL WINAPI DropDnGridRegisterClass(void) { return MruControlRegisterClass(); }

BOOL WINAPI DropDnGridCreateEx(const DropDnGridSpec *pSpec, HWND hDlg, int nID, DropDnGridDrawProc pfnRecent,
                               DWORD_PTR dwRecentData) {
    if (pSpec == nullptr || hDlg == nullptr) return 0;
    WCDropDnGrid *grid = new WCDropDnGrid;
    if (!grid->SubclassDlgItem(static_cast<UINT>(nID), CWnd::FromHandle(hDlg))) {
        // No window is attached yet, so nothing else would delete the object; after a successful
        // subclass it goes with its window.
        delete grid;
        return 0;
    }
    grid->m_pfnDraw = reinterpret_cast<DropDnGridDrawProc>(reinterpret_cast<void (*)()>(pSpec->pfnDraw));
    grid->m_pfnDrawRecent = pfnRecent;
    grid->m_dwRecentData = dwRecentData;
    // The caller's description is const and holds a raw menu handle, so a copy is changed to point
    // at the grid's own CMenu. A handle that IsMenu rejects leaves the copy's menu null.
    DropDnGridSpec spec = *pSpec;
    HMENU menu = reinterpret_cast<HMENU>(pSpec->pMenu);
    spec.pMenu = nullptr;
    if (menu != nullptr && ::IsMenu(menu)) {
        grid->m_menu.Attach(menu);
        spec.pMenu = &grid->m_menu;
    }
    return grid->Initialize(spec);
}

BOOL WINAPI DropDnGridCreate(const DropDnGridSpec *pSpec, HWND hDlg, int nID) {
    return DropDnGridCreateEx(pSpec, hDlg, nID, nullptr, 0);
}

int WINAPI DropDnGridGetCurSel(HWND hWnd) {
    WDropDnGrid *grid = GridOf(hWnd);
    return grid != nullptr ? grid->GetCurSel() : -1;
}

BOOL WINAPI DropDnGridSetCurSel(HWND hWnd, int nValue) {
    WDropDnGrid *grid = GridOf(hWnd);
    if (grid == nullptr) return 0;
    grid->SetCurSel(nValue, FALSE);
    return 1;
}

void WINAPI DropDnGridSetCount(HWND hWnd, int nCells) {
    WDropDnGrid *grid = GridOf(hWnd);
    if (grid != nullptr) grid->SetCount(nCells);
}

}  // extern "C"
