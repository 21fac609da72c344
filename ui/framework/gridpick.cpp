#include "ui/framework/gridpick.h"

#include <cstdio>

#include "classlib/classlib.h"
#include "ui/framework/wctlutil.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_DYNCREATE(WGridPicker, CWnd)

namespace {

const char kGridPickerClass[] = "VKX60_GridPicker";

int CeilDiv(int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; }

void Edge(HDC hDC, const RECT &rc, COLORREF topLeft, COLORREF bottomRight) {
    CDC::FromHandle(hDC)->Draw3dRect(&rc, topLeft, bottomRight);
}

}  // namespace

/* The enlarged view of the hot cell while the left button is down. */
class WGridMagnifier : public CWnd {
public:
    explicit WGridMagnifier(WGridPicker *pPicker) : m_pPicker(pPicker) {}
    int m_nCell = -1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_MOUSEACTIVATE:
                return MA_NOACTIVATE;
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT:
                return WPaintWindow(m_hWnd, [this](HDC hDC) {
                    RECT rc;
                    ::GetClientRect(m_hWnd, &rc);
                    ::FillRect(hDC, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
                    if (m_nCell >= 0) m_pPicker->DrawCellInto(CDC::FromHandle(hDC), m_nCell, rc);
                });
            default:
                return CWnd::WindowProc(message, wParam, lParam);
        }
    }

private:
    WGridPicker *m_pPicker;
};

BOOL GridPickerRegisterClass() { return WRegisterControlClass(kGridPickerClass); }

WGridPicker::WGridPicker() = default;

WGridPicker::~WGridPicker() {
    CloseMagnifier();
    delete m_pHScroll;
    delete m_pVScroll;
    DeletePens();
}

BOOL WGridPicker::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    if (!CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, 0)) return FALSE;
    SetDlgCtrlID(static_cast<int>(nID));
    m_hWndNotify = GetSafeHwnd(pParentWnd);
    return TRUE;
}

void WGridPicker::CreatePens() {
    DeletePens();
    static const int kColours[5] = {COLOR_BTNSHADOW, COLOR_BTNTEXT, COLOR_BTNHIGHLIGHT, COLOR_BTNFACE,
                                    COLOR_BTNFACE};
    m_pPens = new CPen[5];
    for (int i = 0; i < 5; ++i) m_pPens[i].CreatePen(PS_SOLID, 1, ::GetSysColor(kColours[i]));
}

void WGridPicker::DeletePens() {
    delete[] m_pPens;
    m_pPens = nullptr;
}

int WGridPicker::RowsNeeded() const {
    if (m_bHasNone && m_nColumns > 1 && m_nCells > m_nColumns)
        return 1 + CeilDiv(m_nCells - m_nColumns, m_nColumns);
    return CeilDiv(m_nCells, m_nColumns);
}

BOOL WGridPicker::Setup(const DropDnGridSpec &spec) {
    if (m_hWndNotify == nullptr && m_hWnd != nullptr) m_hWndNotify = ::GetParent(m_hWnd);
    // A zero or negative size would divide by zero everywhere below.
    const int size = spec.nCellSize > 0 ? static_cast<int>(spec.nCellSize) : 1;
    m_nCellWidth = m_nCellHeight = size;
    RECT rc = {};
    if (m_hWnd != nullptr) GetClientRect(&rc);
    m_nRows = spec.nRows > 0 ? static_cast<int>(spec.nRows) : (rc.bottom - rc.top) / size;
    m_nColumns = spec.nColumns > 0 ? static_cast<int>(spec.nColumns) : (rc.right - rc.left) / size;
    if (m_nRows < 1) m_nRows = 1;
    if (m_nColumns < 1) m_nColumns = 1;
    m_bHasNone = (spec.dwFlags & GPF_NONECELL) != 0;
    m_nNoneOffset = m_bHasNone ? 1 : 0;
    m_nCells = (spec.nCells > 0 ? static_cast<int>(spec.nCells) : 0) + m_nNoneOffset;
    m_nFirst = spec.nFirst > 0 ? static_cast<int>(spec.nFirst) : 0;
    m_nScrollPos = m_nColumns > m_nNoneOffset ? m_nFirst / (m_nColumns - m_nNoneOffset) : 0;
    m_dwFlags = spec.dwFlags;
    m_dwData = spec.dwData;
    m_pfnDraw = spec.pfnDraw;
    m_pMenu = spec.pMenu;
    m_nFrameKind = (spec.dwFlags & GPF_3D) ? 8 : (spec.dwFlags & GPF_THINFRAME) ? 4 : 0;
    if (m_pPens == nullptr) CreatePens();
    if (m_hWnd != nullptr) {
        RECT grid = rc;
        CalcSize(&grid);
        SizeWindow(grid.right - grid.left, grid.bottom - grid.top, TRUE, nullptr);
        UpdateScrollBar();
    }
    if (spec.dwFlags & GPF_MAGNIFY) {
        m_bMagOn = TRUE;
        m_nMagPercent = 100;
    }
    if (m_hWnd != nullptr) Invalidate(FALSE);
    return TRUE;
}

void WGridPicker::SizeWindow(int nCx, int nCy, BOOL bSetPos, WINDOWPOS *pPos) {
    RECT rcWin, rcClient;
    GetWindowRect(&rcWin);
    GetClientRect(&rcClient);
    int cx = nCx + 1, cy = nCy + 1;
    if (GetStyle() & (WS_BORDER | WS_DLGFRAME)) {
        cx += (rcWin.right - rcWin.left) - rcClient.right;
        cy += (rcWin.bottom - rcWin.top) - rcClient.bottom;
    }
    m_rcWindow = {0, 0, cx, cy};
    if (pPos != nullptr) {
        pPos->cx = cx;
        pPos->cy = cy;
    }
    if (bSetPos) {
        m_bSizing = TRUE;
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_bSizing = FALSE;
    }
}

void WGridPicker::CalcSize(LPRECT lpRect) {
    const int size = m_nCellWidth;
    int availW = lpRect->right - lpRect->left;
    const int availH = lpRect->bottom - lpRect->top;
    const int sbw = ::GetSystemMetrics(SM_CXVSCROLL);
    if (m_nRows * m_nColumns < m_nCells || m_nRows == 1) availW -= sbw;
    const int border2 = 2 * ::GetSystemMetrics(SM_CYBORDER);
    while (m_nColumns > 1 && m_nColumns * size + border2 > availW) --m_nColumns;
    lpRect->right = lpRect->left + m_nColumns * size + border2;
    while (m_nRows > 1 && m_nRows * size > availH) --m_nRows;
    lpRect->bottom = lpRect->top + m_nRows * size;
    if (m_nRows == 1) lpRect->right += 2 * m_nMarginX;
    if (m_nColumns == 1) lpRect->bottom += 2 * m_nMarginY;
    if (m_nRows * m_nColumns < m_nCells && m_nRows > 1) {
        m_nScrollMode = 2;
        lpRect->right += sbw;
    } else {
        m_nScrollMode = 0;
    }
}

int WGridPicker::GetScrollMax() const {
    int max;
    if (!m_bHasNone)
        max = CeilDiv(m_nCells, m_nColumns) - m_nRows;
    else if (m_nColumns <= 1)
        max = 0;
    else
        max = CeilDiv(m_nCells - 1 - (m_nRows * m_nColumns - 1), m_nColumns - 1);
    return max > 0 ? max : 0;
}

void WGridPicker::UpdateScrollBar() {
    if (m_hWnd == nullptr) return;
    if (!m_bScrollMade) {
        RECT rc;
        GetClientRect(&rc);
        const int sbw = ::GetSystemMetrics(SM_CXVSCROLL);
        RECT bar = {rc.right - sbw, 0, rc.right, rc.bottom};
        m_pVScroll = new CScrollBar;
        m_pVScroll->Create(WS_CHILD | SBS_VERT | SBS_RIGHTALIGN, bar, this, GP_SCROLLBAR_ID);
        m_bScrollMade = TRUE;
    }
    if (m_nScrollMode == 2) {
        RECT rc;
        GetClientRect(&rc);
        const int sbw = ::GetSystemMetrics(SM_CXVSCROLL);
        m_pVScroll->SetScrollRange(0, GetScrollMax(), FALSE);
        m_pVScroll->SetScrollPos(m_nScrollPos, FALSE);
        m_pVScroll->MoveWindow(rc.right - sbw, 0, sbw, rc.bottom);
        m_pVScroll->ShowWindow(SW_SHOWNA);
    } else {
        m_pVScroll->ShowWindow(SW_HIDE);
    }
}

void WGridPicker::SetCount(int nCells) {
    if (nCells < 0) nCells = 0;
    m_nCells = nCells + m_nNoneOffset;
    m_nSel = m_nNoneOffset;
    m_nFirst = 0;
    m_nScrollPos = 0;
    if (m_nRows > 1) {
        const int needed = RowsNeeded();
        if (needed < m_nRows) m_nRows = needed < 1 ? 1 : needed;
    }
    m_nScrollMode = (m_nRows * m_nColumns < m_nCells && m_nRows > 1) ? 2 : 0;
    UpdateScrollBar();
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void WGridPicker::SetCurSel(int nCell) {
    if (nCell < 0 || nCell >= m_nCells - m_nNoneOffset) return;
    m_nSel = nCell + m_nNoneOffset;
    int pageSize = m_nRows * m_nColumns - m_nNoneOffset;
    if (pageSize < 1) pageSize = 1;
    const int page = nCell / pageSize;
    m_nFirst = page * pageSize;
    m_nScrollPos = page * m_nRows;
    if (m_pVScroll != nullptr && m_pVScroll->m_hWnd != nullptr) m_pVScroll->SetScrollPos(m_nScrollPos);
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void WGridPicker::SetMagnifier(BOOL bOn, int nPercent) {
    if (!(m_dwFlags & GPF_MAGNIFY)) return;
    m_bMagOn = bOn;
    m_nMagPercent = nPercent < 100 ? 100 : nPercent;
}

int WGridPicker::CellAtPos(int nPos) const {
    if (nPos < 0 || nPos >= m_nRows * m_nColumns) return -1;
    const int cell = (m_bHasNone && nPos == 0) ? 0 : nPos + m_nFirst;
    return cell < m_nCells ? cell : -1;
}

int WGridPicker::PosOfCell(int nCell) const {
    if (nCell < 0 || nCell >= m_nCells) return -1;
    if (m_bHasNone && nCell == 0) return 0;
    const int pos = nCell - m_nFirst;
    if (pos < m_nNoneOffset || pos >= m_nRows * m_nColumns) return -1;
    return pos;
}

void WGridPicker::GetCellRect(int nPos, LPRECT lpRect) const {
    const int size = m_nCellWidth;
    const int col = nPos % m_nColumns, row = nPos / m_nColumns;
    *lpRect = {col * size + 1, row * size + 1, col * size + size + 1, row * size + size};
    if (m_nRows == 1) ::OffsetRect(lpRect, m_nMarginX, 0);
    if (m_nColumns == 1) ::OffsetRect(lpRect, 0, m_nMarginY);
}

void WGridPicker::GetGridRect(LPRECT lpRect) const {
    *lpRect = {0, 0, m_nColumns * m_nCellWidth + 1, m_nRows * m_nCellHeight + 1};
    if (m_nRows == 1) ::OffsetRect(lpRect, m_nMarginX, 0);
    if (m_nColumns == 1) ::OffsetRect(lpRect, 0, m_nMarginY);
}

int WGridPicker::HitTest(CPoint point) const {
    // Points left of or above the client area belong to no cell.
    if (point.x < 0 || point.y < 0) return -1;
    int col = -1, edge = m_nRows == 1 ? m_nMarginX : 0;
    for (int c = 0; c < m_nColumns; ++c) {
        edge += m_nCellWidth;
        if (edge >= point.x) {
            col = c;
            break;
        }
    }
    int row = -1;
    edge = m_nColumns == 1 ? m_nMarginY : 0;
    for (int r = 0; r < m_nRows; ++r) {
        edge += m_nCellHeight;
        if (edge >= point.y) {
            row = r;
            break;
        }
    }
    if (col < 0 || row < 0) return -1;
    return CellAtPos(row * m_nColumns + col);
}

BOOL WGridPicker::InCellArea(CPoint point, int nCell) const {
    const int pos = PosOfCell(nCell);
    if (pos < 0) return FALSE;
    RECT rc;
    GetCellRect(pos, &rc);
    if (m_nFrameKind == 8) ::InflateRect(&rc, -2, -2);
    return ::PtInRect(&rc, point);
}

void WGridPicker::PrepareDC(CDC *) {}

void WGridPicker::DrawCell(CDC *pDC, int nCell, const RECT &rect) {
    HDC hDC = pDC->GetSafeHdc();
    if (m_bHasNone && nCell == 0) {
        WDrawNoneMark(hDC, rect);
    } else if (m_pfnDraw != nullptr) {
        m_pfnDraw(pDC, hDC, &rect, nCell - m_nNoneOffset, m_dwData);
    } else if (m_dwFlags == GPF_NUMBERS) {
        HGDIOBJ oldBrush = ::SelectObject(hDC, ::GetStockObject(WHITE_BRUSH));
        HGDIOBJ oldPen = ::SelectObject(hDC, ::GetStockObject(BLACK_PEN));
        ::Rectangle(hDC, rect.left, rect.top, rect.right, rect.bottom);
        ::SelectObject(hDC, oldBrush);
        ::SelectObject(hDC, oldPen);
        char text[16];
        std::snprintf(text, sizeof text, "%d", nCell - m_nNoneOffset);
        RECT rc = rect;
        ::SetBkMode(hDC, TRANSPARENT);
        ::SetTextColor(hDC, RGB(0, 0, 0));
        ::DrawTextA(hDC, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void WGridPicker::DrawCellInto(CDC *pDC, int nCell, const RECT &rect) {
    const int saved = ::SaveDC(pDC->GetSafeHdc());
    PrepareDC(pDC);
    DrawCell(pDC, nCell, rect);
    ::RestoreDC(pDC->GetSafeHdc(), saved);
}

void WGridPicker::DrawCells(CDC *pDC) {
    HDC hDC = pDC->GetSafeHdc();
    const BOOL enabled = IsWindowEnabled();
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const int visible = m_nRows * m_nColumns;
    for (int pos = 0; pos < visible; ++pos) {
        RECT rc;
        GetCellRect(pos, &rc);
        const int cell = CellAtPos(pos);
        if (cell < 0) {
            RECT full = {rc.left - 1, rc.top - 1, rc.right, rc.bottom + 1};
            pDC->FillSolidRect(&full, enabled ? face : RGB(192, 192, 192));
            continue;
        }
        RECT inner = rc;
        if (m_nFrameKind == 8) ::InflateRect(&inner, -2, -2);
        pDC->FillSolidRect(&rc, face);
        if (enabled) WDrawClipped(hDC, inner, [&] { DrawCell(pDC, cell, inner); });
        if (m_nFrameKind == 8)
            Edge(hDC, rc, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
        else
            ::FrameRect(hDC, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    }
    if (enabled) DrawSelection(pDC, TRUE);
}

void WGridPicker::DrawSelection(CDC *pDC, BOOL bSelected) {
    const int pos = PosOfCell(m_nSel);
    if (pos < 0) return;
    HDC hDC = pDC->GetSafeHdc();
    RECT rc;
    GetCellRect(pos, &rc);
    if (m_nFrameKind == 8) {
        if (bSelected)
            Edge(hDC, rc, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        else
            Edge(hDC, rc, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    } else if (bSelected) {
        ::FrameRect(hDC, &rc, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        RECT in = rc;
        ::InflateRect(&in, -1, -1);
        const int oldRop = ::SetROP2(hDC, R2_NOTXORPEN);
        HGDIOBJ oldPen = ::SelectObject(hDC, ::GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = ::SelectObject(hDC, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(hDC, in.left, in.top, in.right, in.bottom);
        ::SelectObject(hDC, oldBrush);
        ::SelectObject(hDC, oldPen);
        ::SetROP2(hDC, oldRop);
    }
    if (bSelected && ::GetFocus() == m_hWnd) {
        RECT focus = rc;
        focus.right -= 1;
        ::DrawFocusRect(hDC, &focus);
    }
}

void WGridPicker::Paint(HDC hDC) {
    CDC *pDC = CDC::FromHandle(hDC);
    PrepareDC(pDC);
    DrawCells(pDC);
}

void WGridPicker::RedrawSelection() { Invalidate(FALSE); }

int WGridPicker::MoveCell(int, int) { return 1; }

void WGridPicker::PostNcDestroy() {
    // The scroll bar went with the window; a later window gets a new one.
    delete m_pVScroll;
    m_pVScroll = nullptr;
    m_bScrollMade = FALSE;
    CWnd::PostNcDestroy();
}

void WGridPicker::Notify(int nCode) {
    if (m_hWndNotify == nullptr || m_hWnd == nullptr) return;
    ::SendMessageA(m_hWndNotify, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), nCode),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void WGridPicker::NotifyParent(WPARAM wCode, LPARAM lParam) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent != nullptr) ::SendMessageA(parent, GPM_NOTIFY, wCode, lParam);
}

void WGridPicker::OnPick() { Notify(GPN_PICK); }
void WGridPicker::OnHover() { Notify(GPN_HOTCHANGE); }
void WGridPicker::OnDoubleClick() { Notify(GPN_OTHERPICK); }
void WGridPicker::OnRightPick() { Notify(GPN_OTHERPICK); }
void WGridPicker::OnRightPickNone() { Notify(GPN_OTHERPICK); }
void WGridPicker::OnPickNone() { Notify(GPN_OTHERPICK); }

HWND WGridPicker::GetMagnifierWindow() const {
    return m_pMagnifier != nullptr ? m_pMagnifier->m_hWnd : nullptr;
}

void WGridPicker::OpenMagnifier() {
    if (m_nHot < 0) return;
    if (m_pMagnifier == nullptr) {
        m_pMagnifier = new WGridMagnifier(this);
        static LPCSTR cls = AfxRegisterWndClass(CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW);
        if (!m_pMagnifier->CreateEx(0, cls, "", WS_POPUP | WS_BORDER, 0, 0, 1, 1, m_hWnd, nullptr)) {
            delete m_pMagnifier;
            m_pMagnifier = nullptr;
            return;
        }
    }
    m_bMagShown = TRUE;
    MoveMagnifier();
    m_pMagnifier->ShowWindow(SW_SHOWNOACTIVATE);
}

void WGridPicker::MoveMagnifier() {
    if (m_pMagnifier == nullptr || m_nHot < 0) return;
    const int pos = PosOfCell(m_nHot);
    if (pos < 0) return;
    RECT rc;
    GetCellRect(pos, &rc);
    const int dx = (rc.right - rc.left) * (m_nMagPercent - 100) / 100;
    const int dy = (rc.bottom - rc.top) * (m_nMagPercent - 100) / 100;
    ::InflateRect(&rc, dx, dy);
    ClientToScreen(&rc);
    const BOOL first = m_pMagnifier->m_nCell < 0;
    m_pMagnifier->m_nCell = m_nHot;
    ::SetWindowPos(m_pMagnifier->m_hWnd, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOACTIVATE | (first ? 0 : SWP_NOSIZE));
    m_pMagnifier->Invalidate(FALSE);
}

void WGridPicker::CloseMagnifier() {
    if (m_pMagnifier != nullptr) {
        if (m_pMagnifier->m_hWnd != nullptr) m_pMagnifier->DestroyWindow();
        delete m_pMagnifier;
        m_pMagnifier = nullptr;
    }
    m_bMagShown = FALSE;
}

void WGridPicker::ScrollToPos(int nPos) {
    const int max = GetScrollMax();
    if (nPos > max) nPos = max;
    if (nPos < 0) nPos = 0;
    if (nPos == m_nScrollPos && m_nFirst == nPos * (m_nColumns - m_nNoneOffset)) return;
    m_nScrollPos = nPos;
    m_nFirst = nPos * (m_nColumns - m_nNoneOffset);
    if (m_pVScroll != nullptr && m_pVScroll->m_hWnd != nullptr) m_pVScroll->SetScrollPos(nPos);
    // The none cell stays put, so the whole grid is drawn again rather than scrolled.
    RECT grid;
    GetGridRect(&grid);
    InvalidateRect(&grid, FALSE);
    UpdateWindow();
}

void WGridPicker::HandleLButtonDown(CPoint pt) {
    const int cell = HitTest(pt);
    if (cell < 0) return;
    m_nLastButton = 1;
    m_bTracking = TRUE;
    SetCapture();
    m_bPressed = TRUE;
    m_bMovedWithButton = FALSE;
    m_nSel = cell;
    m_nHot = cell;
    RedrawSelection();
    if ((m_dwFlags & GPF_MAGNIFY) && m_bMagOn) OpenMagnifier();
}

void WGridPicker::HandleMouseMove(UINT nFlags, CPoint pt) {
    const BOOL leftDown = (nFlags & MK_LBUTTON) != 0;
    m_bMovedWithButton = leftDown;
    if (leftDown && (m_dwFlags & GPF_DRAGCELLS))
        ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
    else if (leftDown && (m_dwFlags & GPF_MAGNIFY) && m_bMagShown)
        ::SetCursor(nullptr);
    else
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    RECT client;
    GetClientRect(&client);
    if (m_bTracking) {
        if (pt.y < 0)
            ScrollToPos(m_nScrollPos - 1);
        else if (pt.y >= client.bottom)
            ScrollToPos(m_nScrollPos + 1);
    }
    const int cell = HitTest(pt);
    if (m_bTracking && !(m_dwFlags & GPF_DRAGCELLS) && cell >= 0 && cell != m_nSel) {
        m_nSel = cell;
        RedrawSelection();
    }
    if (cell >= 0 && ::PtInRect(&client, pt)) {
        m_nHot = cell;
        if (m_bMagShown) MoveMagnifier();
        if (!m_bHasNone || cell != 0) NotifyParent(GPN_HOVER, cell - m_nNoneOffset);
        OnHover();
    }
}

void WGridPicker::HandleLButtonUp(CPoint pt) {
    const BOOL wasTracking = m_bTracking;
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    CloseMagnifier();
    const BOOL pressed = m_bPressed;
    m_bPressed = FALSE;
    RECT client;
    GetClientRect(&client);
    const int cell = HitTest(pt);
    if (!::PtInRect(&client, pt) || cell < 0) return;
    if ((m_dwFlags & GPF_DRAGCELLS) && wasTracking && m_bMovedWithButton && cell != m_nSel) {
        const int from = m_nSel - m_nNoneOffset, to = cell - m_nNoneOffset;
        NotifyParent(GPN_MOVED, MAKELPARAM(from, to));
        MoveCell(from, to);
        return;
    }
    if (!pressed) return;
    m_nSel = cell;
    RedrawSelection();
    m_bNonePicked = m_bHasNone && cell == 0;
    if (m_bNonePicked) OnPickNone();
    NotifyParent(GPN_RELEASE, MAKELPARAM(cell - m_nNoneOffset, 1));
    if (!m_bNonePicked) OnPick();
}

void WGridPicker::HandleRButtonDown(CPoint pt) {
    m_nLastButton = 0;
    const int cell = HitTest(pt);
    if (cell >= 0) {
        m_nSel = cell;
        RedrawSelection();
    }
}

void WGridPicker::HandleRButtonUp(CPoint pt) {
    const int cell = HitTest(pt);
    m_nRightCell = cell;
    if (cell < 0) return;
    NotifyParent(GPN_RELEASE, MAKELPARAM(cell - m_nNoneOffset, 0));
    if ((m_dwFlags & GPF_RIGHTPICK) && InCellArea(pt, cell)) {
        if (m_bHasNone && cell == 0)
            OnRightPickNone();
        else
            OnRightPick();
    }
}

void WGridPicker::HandleContextMenu(CPoint ptScreen, LRESULT *pResult, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
    *pResult = 0;
    if (::GetCapture() == m_hWnd) return;
    if (m_pMenu == nullptr || m_pMenu->GetSafeHmenu() == nullptr) {
        *pResult = CWnd::WindowProc(message, wParam, lParam);
        return;
    }
    CPoint pt = ptScreen;
    if (pt.x == -1 && pt.y == -1) {  // from the keyboard: at the selection
        RECT rc;
        GetCellRect(PosOfCell(m_nSel) < 0 ? 0 : PosOfCell(m_nSel), &rc);
        pt = CPoint(rc.left, rc.bottom);
        ClientToScreen(&pt);
    }
    CPoint client = pt;
    ScreenToClient(&client);
    if (m_dwFlags & GPF_RIGHTPICK) {
        const int cell = HitTest(client);
        if (cell >= 0 && InCellArea(client, cell)) {
            *pResult = CWnd::WindowProc(message, wParam, lParam);
            return;
        }
    }
    HMENU menu = m_pMenu->GetSafeHmenu();
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hWndNotify != nullptr ? m_hWndNotify : m_hWnd,
                     nullptr);
}

void WGridPicker::HandleKeyDown(UINT nChar) {
    const int last = m_nCells - 1;
    int sel = m_nSel < 0 ? m_nNoneOffset : m_nSel;
    int dir = 0;
    switch (nChar) {
        case VK_PRIOR:
            if (m_nFirst > 0) ScrollToPos(m_nScrollPos - (m_nRows > 0 ? m_nRows : 1));
            return;
        case VK_NEXT:
            if (m_nScrollPos < GetScrollMax()) ScrollToPos(m_nScrollPos + (m_nRows > 0 ? m_nRows : 1));
            return;
        case VK_HOME:
            ScrollToPos(0);
            return;
        case VK_END:
            ScrollToPos(GetScrollMax());
            return;
        case VK_LEFT:
            if (sel > 0) --sel;
            dir = -1;
            break;
        case VK_RIGHT:
            if (sel < last) ++sel;
            dir = 1;
            break;
        case VK_UP: {
            int step = m_nColumns;
            // Straight up from under the none cell lands on it.
            if (m_bHasNone && PosOfCell(sel) == m_nColumns) step = sel;
            if (sel - step >= 0) sel -= step;
            dir = -1;
            break;
        }
        case VK_DOWN: {
            const int next = (m_bHasNone && sel == 0) ? m_nFirst + m_nColumns : sel + m_nColumns;
            if (next <= last) sel = next;
            dir = 1;
            break;
        }
        default:
            return;
    }
    m_nSel = sel;
    if (PosOfCell(m_nSel) < 0) ScrollToPos(m_nScrollPos + dir);
    RedrawSelection();
}

void WGridPicker::HandleVScroll(UINT nCode, int nThumb) {
    int pos = m_nScrollPos;
    switch (nCode) {
        case SB_LINEUP:
            --pos;
            break;
        case SB_LINEDOWN:
            ++pos;
            break;
        case SB_PAGEUP:
            pos -= m_nRows > 0 ? m_nRows : 1;
            break;
        case SB_PAGEDOWN:
            pos += m_nRows > 0 ? m_nRows : 1;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            pos = nThumb;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            pos = GetScrollMax();
            break;
        case SB_ENDSCROLL:
            RedrawSelection();
            return;
        default:
            return;
    }
    ScrollToPos(pos);
}

void WGridPicker::HandleWindowPosChanging(WINDOWPOS *pPos) {
    if (m_bSizing || (pPos->flags & SWP_NOSIZE) || m_nCellWidth <= 0) return;
    RECT rcWin, rcClient;
    GetWindowRect(&rcWin);
    GetClientRect(&rcClient);
    if (pPos->cx == rcWin.right - rcWin.left && pPos->cy == rcWin.bottom - rcWin.top) return;
    const int ncx = (rcWin.right - rcWin.left) - rcClient.right;
    const int ncy = (rcWin.bottom - rcWin.top) - rcClient.bottom;
    const int cx = pPos->cx - ncx, cy = pPos->cy - ncy;
    m_nColumns = cx / m_nCellWidth;
    if (m_nColumns < 1) m_nColumns = 1;
    m_nRows = cy / m_nCellHeight;
    const int needed = RowsNeeded();
    if (m_nRows > needed) m_nRows = needed;
    if (m_nRows < 1) m_nRows = 1;
    RECT grid = {0, 0, cx, cy};
    CalcSize(&grid);
    SizeWindow(grid.right - grid.left, grid.bottom - grid.top, FALSE, pPos);
    m_nScrollPos = (m_nColumns - m_nNoneOffset) > 0 ? m_nFirst / (m_nColumns - m_nNoneOffset) : 0;
}

LRESULT WGridPicker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (WPaintedControlMessage(m_hWnd, message, DLGC_WANTARROWS, [this](HDC hDC) { Paint(hDC); }, &lResult))
        return lResult;
    const CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    switch (message) {
        case WM_LBUTTONDOWN:
            HandleLButtonDown(pt);
            return 0;
        case WM_MOUSEMOVE:
            HandleMouseMove(static_cast<UINT>(wParam), pt);
            return 0;
        case WM_LBUTTONUP:
            HandleLButtonUp(pt);
            return 0;
        case WM_RBUTTONDOWN:
            HandleRButtonDown(pt);
            return 0;
        case WM_RBUTTONUP:
            HandleRButtonUp(pt);
            return CWnd::WindowProc(message, wParam, lParam);  // lets WM_CONTEXTMENU follow
        case WM_LBUTTONDBLCLK:
            OnDoubleClick();
            return 0;
        case WM_CONTEXTMENU: {
            LRESULT result;
            HandleContextMenu(pt, &result, message, wParam, lParam);
            return result;
        }
        case WM_KEYDOWN:
            HandleKeyDown(static_cast<UINT>(wParam));
            return 0;
        case WM_VSCROLL:
            HandleVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return 0;
        case WM_WINDOWPOSCHANGING: {
            const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
            HandleWindowPosChanging(reinterpret_cast<WINDOWPOS *>(lParam));
            return r;
        }
        case WM_SIZE:
            if (m_nScrollMode == 2) UpdateScrollBar();
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_SYSCOLORCHANGE:
            CreatePens();
            Invalidate(FALSE);
            return 0;
        case WM_SETTINGCHANGE:
        case WM_ENABLE:
            Invalidate(FALSE);
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            m_bTracking = FALSE;
            CloseMagnifier();
            RedrawSelection();
            return 0;
        case WM_DESTROY:
            CloseMagnifier();
            return CWnd::WindowProc(message, wParam, lParam);
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}
