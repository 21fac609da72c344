/*
 * Runs a button-like control that opens a popup grid of values and keeps a short list of picked
 * values on its face. A press or key leads to DropDown, which sizes the popup from the spec,
 * creates it and records it in g_pOpenPopup, the pointer shared by all these controls. The popup's
 * grid and button turn input into calls or posted commands to the control, which stores the value
 * and notifies its parent or another chosen window. Closing is deferred: the popup posts itself
 * WM_CLOSE, its WM_DESTROY posts a command to the control, and the control's ClosePopup then
 * deletes the object. Initialize must run before DropDown, which does nothing without a spec.
 */
#include "ui/framework/dropgrid.h"

#include <cstring>

#include "ui/look/look.h"
#include "classlib/classlib.h"
#include "ui/framework/wctlutil.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_DYNCREATE(WDropDnGrid, CWnd)
IMPLEMENT_DYNCREATE(WGridDropDn, WGridPicker)
IMPLEMENT_DYNCREATE(WMruDropDn, CWnd)

namespace {

/* The program's single open popup. */
WMruDropDn *g_pOpenPopup = nullptr;

// Flags handed on to the grid picker. DDG_EXTRABUTTON (0x400) is not among them, so that flag acts
// on the popup's own layout and does not reach the grid.
const DWORD kGridFlagMask = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x800;

/* Private commands the popup posts to its control. */
const WPARAM kCmdExtraButton = 11;
const WPARAM kCmdPopupGone = 12;

/* A key the popup's windows do not use closes the popup; the key is taken. */
LRESULT DismissPopup(WMruDropDn *pPopup) {
    if (pPopup != nullptr) pPopup->PostClose();
    return 0;
}

}  // namespace

// ---- the control -------------------------------------------------------------------

WDropDnGrid::WDropDnGrid() {
    m_itemMap.InitHashTable(17, FALSE);
    // The list starts with one entry, value 0, the same value m_nCurrent starts with. The later
    // code keeps m_pRecent non-null and the count at 1 or more, which the divisions by
    // m_nRecentCount rely on.
    m_pRecent = new int[1];
    m_pRecent[0] = 0;
    m_nRecentCount = 1;
}

WDropDnGrid::~WDropDnGrid() {
    // The popup holds a plain pointer to this control, so it has to go first. During destruction
    // OnCloseUp resolves to this class's version, so an override in a derived class does not run.
    if (g_pOpenPopup != nullptr && g_pOpenPopup->m_pControl == this) ClosePopup();
    delete[] m_pRecent;
    delete m_pSpec;
    delete m_pExtraWnd;
    ::operator delete(m_pExtraBuffer);
}

// Sends rather than posts, so the receiver has finished before this returns and can read
// GetCurSel(), GetHotValue() or GetReleaseKey() while they still describe the event. Without an
// explicit notify window the parent gets the message; without a window of its own the control
// sends nothing.
void WDropDnGrid::Notify(int nCode) {
    HWND notify =
        m_hWndNotify != nullptr ? m_hWndNotify : (m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr);
    if (notify == nullptr || m_hWnd == nullptr) return;
    ::SendMessageA(notify, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), nCode), reinterpret_cast<LPARAM>(m_hWnd));
}

void WDropDnGrid::GetArrowRect(LPRECT lpRect) const {
    GetClientRect(lpRect);
    lpRect->left = lpRect->right - ::GetSystemMetrics(SM_CXVSCROLL);
    // A control narrower than a scroll bar gets an arrow over its whole width. GetFaceRect then
    // yields a negative width, which hit testing and painting both treat as no cells.
    if (lpRect->left < 0) lpRect->left = 0;
}

void WDropDnGrid::GetDropArea(LPRECT lpRect) const { GetClientRect(lpRect); }

void WDropDnGrid::GetFaceRect(LPRECT lpRect) const {
    RECT arrow;
    GetArrowRect(&arrow);
    GetClientRect(lpRect);
    lpRect->right = arrow.left;
    lpRect->left += 3;
    lpRect->top += 3;
    lpRect->bottom -= 3;
}

// These hooks are virtual, and each default just sends its code. An override replaces the
// notification unless it calls the default as well.
void WDropDnGrid::OnSelect() { Notify(DDN_SELECT); }
void WDropDnGrid::OnRightSelect() { Notify(DDN_RIGHTSELECT); }
void WDropDnGrid::OnHover() { Notify(DDN_HOVER); }
void WDropDnGrid::OnDoubleClick() { Notify(DDN_DBLCLK); }
void WDropDnGrid::OnCloseUp() { Notify(DDN_CLOSEUP); }
void WDropDnGrid::OnDropDown() { Notify(DDN_DROPDOWN); }
void WDropDnGrid::OnNotify6() { Notify(DDN_NOTIFY6); }
void WDropDnGrid::OnNotify7() { Notify(DDN_NOTIFY7); }
void WDropDnGrid::OnRightSelectNone() { Notify(DDN_RIGHTSELECTNONE); }
void WDropDnGrid::OnSelectNone() { Notify(DDN_SELECTNONE); }
void WDropDnGrid::OnExtraButton() { Notify(DDN_EXTRABUTTON); }

// The default frees nothing and ignores the data pointer. Both callers set m_nReleaseKey first and
// remove the map entry afterwards, so the notified window can still look the item up by
// GetReleaseKey() and free it.
void WDropDnGrid::OnReleaseItem(void *) {
    m_bReleasing = TRUE;
    Notify(DDN_RELEASEITEM);
    m_bReleasing = FALSE;
}

// Draws nothing by default; a derived class paints its values here. The popup's grid and, through
// DrawRecentCell, the face both end up in this method, so one override serves both.
void WDropDnGrid::DrawCell(CDC *, int, const RECT &) {}

void WDropDnGrid::DrawRecentCell(CDC *pDC, int nValue, const RECT &rect) { DrawCell(pDC, nValue, rect); }

BOOL WDropDnGrid::CreateControl(const RECT &rect, CWnd *pParent, UINT nID) {
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, pParent, nID);
}

BOOL WDropDnGrid::Create(LPCSTR, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                         UINT nID, CCreateContext *pContext) {
    m_hWndNotify = GetSafeHwnd(pParentWnd);
    // The window is created with id 0 and takes nID just after, so messages sent during creation
    // do not carry the final id.
    if (!CWnd::Create(nullptr, lpszWindowName, dwStyle, rect, pParentWnd, 0, pContext)) return FALSE;
    SetDlgCtrlID(static_cast<int>(nID));
    CString text;
    text.LoadString(WGetResourceInstance(), DDG_IDS_EXTRA);
    // Replaces lpszWindowName. The window text is not painted on the face; HandleCreate reads it
    // back as the caption of the popup's extra button.
    SetWindowText(text);
    return TRUE;
}

BOOL WDropDnGrid::Initialize(const DropDnGridSpec &spec) {
    // Covers a window that did not come through Create: the notify window and the caption are
    // filled in where they are missing, and values already set are kept.
    if (m_hWndNotify == nullptr && m_hWnd != nullptr) m_hWndNotify = ::GetParent(m_hWnd);
    if (m_hWnd != nullptr && GetWindowTextLength() == 0) {
        CString text;
        text.LoadString(WGetResourceInstance(), DDG_IDS_EXTRA);
        SetWindowText(text);
    }
    delete m_pSpec;
    m_pSpec = new DropDnGridSpec(spec);
    // Zero sizes or columns would divide by zero when the face or popup is laid out.
    if (m_pSpec->nCellSize < 1) m_pSpec->nCellSize = 1;
    if (m_pSpec->nCells < 0) m_pSpec->nCells = 0;
    // The requested row count is kept apart as an upper limit, because DropDown overwrites
    // m_pSpec->nRows with the rows it really uses. Zero or less means no limit.
    m_nMaxRows = static_cast<int>(spec.nRows);
    if (spec.dwFlags & GPF_MAGNIFY) {
        m_nMagOn = 1;
        m_nMagPercent = 100;
    }
    m_dwGridFlags = spec.dwFlags & kGridFlagMask;
    return 1;
}

// Makes nValue current and puts it on the face if it is not there yet. The notification goes out
// before the list changes, so a handler sees the new GetCurSel() but still the old recent values.
void WDropDnGrid::SetCurSel(int nValue, BOOL bNotify) {
    m_nCurrent = nValue;
    if (bNotify) {
        if (nValue == DDG_NONE)
            OnSelectNone();
        else
            OnSelect();
    }
    m_bHasCurrent = TRUE;
    // A value already on the face keeps its position, so picking it again neither reorders the
    // list nor releases anything. Just DDG_EXTRA is repainted, as its cell may have something new
    // to show under the same number.
    for (int i = 0; i < m_nRecentCount; ++i) {
        if (m_pRecent[i] == nValue) {
            if (nValue == DDG_EXTRA && m_hWnd != nullptr) Invalidate(FALSE);
            return;
        }
    }
    if (m_nRecentCount > 0) {
        // The list is a queue with the oldest value in front. With 3, 5, 9 on the face, picking 7
        // releases the item stored for 3, if there is one, and leaves 5, 9, 7. The length does not
        // change.
        const int oldest = m_pRecent[0];
        void *data = nullptr;
        if (m_itemMap.Lookup(reinterpret_cast<void *>(static_cast<INT_PTR>(oldest)), data)) {
            m_nReleaseKey = oldest;
            OnReleaseItem(data);
            m_itemMap.RemoveKey(reinterpret_cast<void *>(static_cast<INT_PTR>(oldest)));
        }
        std::memmove(m_pRecent, m_pRecent + 1, sizeof(int) * (m_nRecentCount - 1));
        m_pRecent[m_nRecentCount - 1] = nValue;
    }
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

// Negative counts become 0. An open popup's grid is updated at once, but the popup window is not
// resized here; the row count is worked out again at the next DropDown.
void WDropDnGrid::SetCount(int nCells) {
    if (m_pSpec == nullptr) return;
    m_pSpec->nCells = nCells < 0 ? 0 : nCells;
    WMruDropDn *popup = GetPopup();
    if (popup != nullptr && popup->m_pGrid != nullptr) popup->m_pGrid->SetCount(m_pSpec->nCells);
}

void WDropDnGrid::SetRecentValues(const int *pValues, int nCount) {
    if (nCount < 1 || pValues == nullptr) return;  // the face always shows one value at least
    // The copy is made before the old array is freed, so a caller may pass the pointer it got from
    // GetRecentValues().
    int *copy = new int[nCount];
    std::memcpy(copy, pValues, sizeof(int) * nCount);
    delete[] m_pRecent;
    m_pRecent = copy;
    m_nRecentCount = nCount;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

WMruDropDn *WDropDnGrid::GetPopup() const {
    return (g_pOpenPopup != nullptr && g_pOpenPopup->m_pControl == this) ? g_pOpenPopup : nullptr;
}

WMruDropDn *WDropDnGrid::GetOpenPopup() { return g_pOpenPopup; }

// Opens the popup, or closes whichever one is open, even another control's, and then opens
// nothing. Callers that only want to open check GetPopup() first.
void WDropDnGrid::DropDown() {
    if (m_pSpec == nullptr || m_hWnd == nullptr) return;
    if (g_pOpenPopup != nullptr) {
        g_pOpenPopup->m_pControl->ClosePopup();
        return;
    }
    // Announced before the spec is read, so a handler can still call SetCount and have the new
    // count used for this layout.
    OnDropDown();
    const int size = m_pSpec->nCellSize;
    const int cols = m_pSpec->nColumns > 0 ? static_cast<int>(m_pSpec->nColumns) : 1;
    // Rounds up to whole rows: 10 cells in 4 columns give (10 + 3) / 4 = 3. An empty grid still
    // gets one row, and m_nMaxRows caps the result, so a limit of 2 would win here.
    int needed = (static_cast<int>(m_pSpec->nCells) + cols - 1) / cols;
    if (needed < 1) needed = 1;
    const int rows = (m_nMaxRows > 0 && m_nMaxRows < needed) ? m_nMaxRows : needed;
    m_pSpec->nRows = rows;
    const int dlgW = ::GetSystemMetrics(SM_CXDLGFRAME), dlgH = ::GetSystemMetrics(SM_CYDLGFRAME);
    // This size is a first estimate for placing the window. HandleCreate resizes the popup to the
    // grid's real size once the grid exists.
    const int gridW = (cols + 1) * size + dlgW;
    const int gridH = rows * size + dlgW;
    const int width = gridW + 2 * dlgW + ::GetSystemMetrics(SM_CXVSCROLL);
    const int height = gridH + 2 * dlgH + ((m_pSpec->dwFlags & DDG_EXTRABUTTON) ? DDG_EXTRA_HEIGHT : 0);
    RECT win;
    GetWindowRect(&win);
    RECT rc = {win.left, win.bottom, win.left + width, win.bottom + height};
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    // Leaves the right edge one pixel inside the screen: at width 1920, a popup from 1800 to 2000
    // moves left by 81 and ends at 1919. The checks for left and top come last, so a popup larger
    // than the screen keeps its top left corner visible.
    if (rc.right > screenW) ::OffsetRect(&rc, screenW - 1 - rc.right, 0);
    // Above the control when it would leave the screen at the bottom.
    const BOOL above = rc.bottom > screenH;
    if (above) ::OffsetRect(&rc, 0, win.top - height - rc.top);
    if (rc.left < 0) ::OffsetRect(&rc, -rc.left, 0);
    if (rc.top < 0) ::OffsetRect(&rc, 0, -rc.top);
    WMruDropDn *popup = new WMruDropDn;
    // Registered and linked to its control before the window is made, since creation already runs
    // the popup's message handler. A failed creation undoes this and still calls OnCloseUp, to
    // match the OnDropDown already sent.
    g_pOpenPopup = popup;
    popup->m_pControl = this;
    if (!popup->CreatePopup(this, rc)) {
        g_pOpenPopup = nullptr;
        delete popup;
        OnCloseUp();
        return;
    }
    if (above) {
        // The popup has fitted itself to its grid: keep it touching the control.
        RECT made;
        popup->GetWindowRect(&made);
        // Placement above used the estimated height, while fitting keeps the top edge and moves
        // the bottom one. With the control at 500 and a fitted height of 180, the top becomes 320.
        int top = win.top - (made.bottom - made.top);
        if (top < 0) top = 0;
        popup->SetWindowPos(nullptr, made.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (popup->m_pGrid != nullptr) popup->m_pGrid->SetCurSel(m_nCurrent);
}

void WDropDnGrid::ClosePopup() {
    WMruDropDn *popup = GetPopup();
    if (popup == nullptr) return;
    // The shared pointer is cleared before the window goes, so a nested ClosePopup finds nothing
    // and the object is deleted once. OnCloseUp comes last, when a handler may open a popup again.
    g_pOpenPopup = nullptr;
    if (popup->m_hWnd != nullptr) popup->DestroyWindow();
    delete popup;
    OnCloseUp();
}

int WDropDnGrid::RecentHitTest(CPoint point) const {
    RECT face;
    GetFaceRect(&face);
    if (!::PtInRect(&face, point) || m_nRecentCount < 1) return -1;
    // Cells are laid out in equal shares of the face, so the share holds the answer.
    const int width = face.right - face.left;
    if (width <= 0) return -1;
    for (int i = 0; i < m_nRecentCount; ++i) {
        // Uses the same integer shares as PaintFace, so a click matches the drawn cell. For a face
        // from 3 to 83 with three values the right edges are 29, 56 and 83, and x = 40 falls in
        // the second cell.
        if (point.x < face.left + width * (i + 1) / m_nRecentCount) return m_pRecent[i];
    }
    return -1;
}

void WDropDnGrid::DrawArrow(HDC hDC, const RECT &rc, BOOL bPressed) {
    BITMAP bm = {};
    HBITMAP combo = ::LoadBitmapA(nullptr, MAKEINTRESOURCEA(32738) /* OBM_COMBO */);
    int width = 7;
    if (combo != nullptr && ::GetObjectA(combo, sizeof bm, &bm) != 0) width = bm.bmWidth / 2;
    if (combo != nullptr) ::DeleteObject(combo);
    if (width < 3) width = 3;
    // An odd width lets the triangle shrink by one pixel on each side per row and end in a single
    // pixel: 8 becomes 7, drawn as rows of 7, 5, 3 and 1.
    if (!(width & 1)) --width;
    const int rows = (width + 1) / 2;
    int x = rc.left + (rc.right - rc.left - width) / 2;
    int y = rc.top + (rc.bottom - rc.top - rows) / 2;
    if (bPressed) {
        ++x;
        ++y;
    }
    auto tri = [&](int dx, int dy, COLORREF c) {
        HBRUSH brush = ::CreateSolidBrush(c);
        for (int r = 0; r < rows; ++r) {
            RECT line = {x + dx + r, y + dy + r, x + dx + width - r, y + dy + r + 1};
            ::FillRect(hDC, &line, brush);
        }
        ::DeleteObject(brush);
    };
    if (IsWindowEnabled()) {
        tri(0, 0, ::GetSysColor(COLOR_BTNTEXT));
    } else {
        // The disabled arrow looks engraved: a highlight copy one pixel down and right goes first,
        // and the shadow copy then covers most of it.
        tri(1, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        tri(0, 0, ::GetSysColor(COLOR_BTNSHADOW));
    }
}

void WDropDnGrid::PaintFace(HDC hDC) {
    RECT client;
    GetClientRect(&client);
    ::FillRect(hDC, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = client;
    ::DrawEdge(hDC, &edge, m_bPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT face;
    GetFaceRect(&face);
    CDC *pDC = CDC::FromHandle(hDC);
    const int n = m_nRecentCount;
    const int width = face.right - face.left;
    for (int i = 0; i < n && width > 0; ++i) {
        RECT cell = {face.left + width * i / n, face.top, face.left + width * (i + 1) / n, face.bottom};
        ::FrameRect(hDC, &cell, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        RECT inner = cell;
        ::InflateRect(&inner, -1, -1);
        WDrawRecentCell(hDC, inner, m_pRecent[i] == DDG_NONE, [&] { DrawRecentCell(pDC, m_pRecent[i], inner); });
    }
    RECT arrow;
    GetArrowRect(&arrow);
    DrawArrow(hDC, arrow, m_bPressed);
    // DrawFocusRect inverts pixels, so a second call on the same picture would erase it. That
    // cannot happen here because the whole client area is filled again at the start of each paint.
    if (::GetFocus() == m_hWnd) ::DrawFocusRect(hDC, &face);
}

void WDropDnGrid::HandleLButtonDown(CPoint pt) {
    RECT area;
    GetDropArea(&area);
    if (!::PtInRect(&area, pt)) {
        ::SetRectEmpty(&m_rcB);
        return;
    }
    // Remembered for the release: HandleLButtonUp ignores a release inside this area. Capture
    // makes sure the release arrives here even when the mouse has left the control, so the pressed
    // look is undone.
    m_rcB = area;
    SetCapture();
    if (g_pOpenPopup != nullptr) {
        g_pOpenPopup->m_pControl->ClosePopup();
        return;
    }
    m_bPressed = TRUE;
    InvalidateRect(&m_rcB, FALSE);
    // Paints the sunken face now, before the popup is built, instead of waiting for the next paint
    // message.
    UpdateWindow();
    DropDown();
}

void WDropDnGrid::HandleLButtonUp(CPoint pt) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (m_bPressed) {
        m_bPressed = FALSE;
        InvalidateRect(&m_rcB, FALSE);
    }
    // By default the drop area is the whole client area, so a release on the face selects nothing
    // after a press there. When an override of GetDropArea leaves the face out, pressing there
    // empties m_rcB and the release picks the recent value under the mouse.
    if (::PtInRect(&m_rcB, pt)) return;
    const int value = RecentHitTest(pt);
    if (value != -1) SetCurSel(value, TRUE);
}

void WDropDnGrid::HandleContextMenu(CPoint pt, UINT, WPARAM, LPARAM) {
    if (::GetCapture() == m_hWnd || m_pSpec == nullptr || m_pSpec->pMenu == nullptr) return;
    HMENU menu = m_pSpec->pMenu->GetSafeHmenu();
    if (menu == nullptr) return;
    // The menu's owner receives its WM_COMMAND, so choices go straight to the notify window. The
    // point needs no conversion, since WM_CONTEXTMENU carries screen coordinates and
    // TrackPopupMenu expects them.
    HWND owner = m_hWndNotify != nullptr ? m_hWndNotify : m_hWnd;
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, owner, nullptr);
}

LRESULT WDropDnGrid::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (WPaintedControlMessage(m_hWnd, message, DLGC_WANTARROWS, [this](HDC hDC) { PaintFace(hDC); }, &lResult))
        return lResult;
    const CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    switch (message) {
        case WM_LBUTTONDOWN:
            HandleLButtonDown(pt);
            return 0;
        case WM_LBUTTONUP:
            HandleLButtonUp(pt);
            return 0;
        case WM_MOUSEMOVE: {
            const int value = RecentHitTest(pt);
            if (value != -1 && value != DDG_NONE) {
                m_nHot = value;
                OnHover();
            }
            return 0;
        }
        case WM_RBUTTONUP:
            if (m_pSpec != nullptr && (m_pSpec->dwFlags & GPF_RIGHTPICK)) {
                const int value = RecentHitTest(pt);
                if (value != -1) {
                    m_nRight = value;
                    // Set directly and not through SetCurSel: the value comes from the face, so
                    // the recent list has nothing to change and no DDN_SELECT is sent.
                    m_nCurrent = value;
                    m_bHasCurrent = TRUE;
                    if (value == DDG_NONE)
                        OnRightSelectNone();
                    else
                        OnRightSelect();
                }
            }
            // The default handling of this message is what produces WM_CONTEXTMENU, so it must be
            // reached for the menu to appear.
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_LBUTTONDBLCLK:
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            OnDoubleClick();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && GetPopup() == nullptr) DropDown();
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_DOWN) {
                if (GetPopup() == nullptr) DropDown();
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_CONTEXTMENU:
            HandleContextMenu(pt, message, wParam, lParam);
            return 0;
        case WM_COMMAND:
            // The popup's private commands carry a zero lParam, whereas notifications from child
            // controls carry their window handle there.
            if (lParam == 0 && wParam == kCmdPopupGone) {
                ClosePopup();
                return 0;
            }
            if (lParam == 0 && wParam == kCmdExtraButton) {
                // Set before closing, so a DDN_CLOSEUP handler already reads DDG_EXTRA. The popup
                // is gone by the time OnExtraButton runs, and SetCurSel then puts DDG_EXTRA on the
                // face without sending DDN_SELECT.
                m_nCurrent = DDG_EXTRA;
                ClosePopup();
                OnExtraButton();
                SetCurSel(DDG_EXTRA, FALSE);
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_ENABLE:
        case WM_SETTINGCHANGE:
        case WM_SYSCOLORCHANGE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Invalidate(FALSE);
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_DESTROY:
            // Closes the popup while this window still exists, because Notify sends nothing once
            // m_hWnd is null.
            ClosePopup();
            return CWnd::WindowProc(message, wParam, lParam);
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

void WDropDnGrid::PostNcDestroy() {
    // Hands over the items still in the map one by one, each with its key in m_nReleaseKey, before
    // the map is emptied. Deleting the object has to be the last step, as no member may be touched
    // after it.
    POSITION pos = m_itemMap.GetStartPosition();
    while (pos != nullptr) {
        void *key = nullptr;
        void *data = nullptr;
        m_itemMap.GetNextAssoc(pos, key, data);
        m_nReleaseKey = static_cast<int>(reinterpret_cast<INT_PTR>(key));
        OnReleaseItem(data);
    }
    m_itemMap.RemoveAll();
    if (m_bAutoDelete) delete this;
}

// ---- the grid inside the popup ------------------------------------------------------

void WGridDropDn::DrawCell(CDC *pDC, int nCell, const RECT &rect) {
    if (m_bHasNone && nCell == 0) {
        WGridPicker::DrawCell(pDC, nCell, rect);
        return;
    }
    // The control knows values, not grid positions, so the none cell's offset is taken off: with
    // an offset of 1, cell 4 is drawn as value 3.
    if (m_pControl != nullptr) m_pControl->DrawCell(pDC, nCell - m_nNoneOffset, rect);
}

void WGridDropDn::OnPick() {
    if (m_pPopup == nullptr || m_pControl == nullptr) return;
    // A handler may show a dialog, which deactivates the popup. If that closed it, the handler's
    // message loop could delete popup and grid while this method is still running. For the same
    // reason the close is posted at the end and ClosePopup is not called directly.
    m_pPopup->m_bCloseOnDeactivate = FALSE;
    m_pControl->SetCurSel(GetCurSel(), TRUE);
    m_pPopup->PostClose();
}

void WGridDropDn::OnPickNone() {
    if (m_pPopup == nullptr || m_pControl == nullptr) return;
    m_pPopup->m_bCloseOnDeactivate = FALSE;
    m_pControl->SetCurSel(DDG_NONE, TRUE);
    m_pPopup->PostClose();
}

void WGridDropDn::OnHover() {
    if (m_pControl == nullptr) return;
    const int hot = GetHotCell();
    if (hot < 0) return;
    m_pControl->m_nHot = hot;
    m_pControl->OnHover();
}

void WGridDropDn::OnDoubleClick() {
    if (m_pPopup == nullptr || m_pControl == nullptr) return;
    m_pPopup->m_bCloseOnDeactivate = FALSE;
    m_pControl->OnDoubleClick();
    m_pPopup->PostClose();
}

void WGridDropDn::OnRightPick() {
    if (m_pPopup == nullptr || m_pControl == nullptr) return;
    m_pPopup->m_bCloseOnDeactivate = FALSE;
    const int value = m_nRightCell - m_nNoneOffset;
    m_pControl->m_nRight = value;
    // Selected without DDN_SELECT, so the handler of DDN_RIGHTSELECT is the one told, and it finds
    // both the current value and the recent list up to date.
    m_pControl->SetCurSel(value, FALSE);
    m_pControl->OnRightSelect();
    m_pPopup->PostClose();
}

void WGridDropDn::OnRightPickNone() {
    if (m_pPopup == nullptr || m_pControl == nullptr) return;
    m_pPopup->m_bCloseOnDeactivate = FALSE;
    m_pControl->m_nRight = DDG_NONE;
    // The notification precedes SetCurSel here: a handler reads DDG_NONE from GetRightValue(),
    // while GetCurSel() still gives the earlier value.
    m_pControl->OnRightSelectNone();
    m_pControl->SetCurSel(DDG_NONE, FALSE);
    m_pPopup->PostClose();
}

// Tab moves to the extra button if there is one, Enter picks the selected cell, and the movement
// keys go to the picker. Other keys, Escape included, close the popup.
LRESULT WGridDropDn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_TAB:
                    if (m_pPopup != nullptr && m_pPopup->m_button.m_hWnd != nullptr)
                        m_pPopup->m_button.SetFocus();
                    return 0;
                case VK_RETURN:
                    if (m_pPopup != nullptr && m_pControl != nullptr) {
                        m_pPopup->m_bCloseOnDeactivate = FALSE;
                        if (m_bHasNone && m_nSel == 0)
                            m_pControl->SetCurSel(DDG_NONE, TRUE);
                        else
                            m_pControl->SetCurSel(GetCurSel(), TRUE);
                        m_pPopup->PostClose();
                    }
                    return 0;
                case VK_PRIOR:
                case VK_NEXT:
                case VK_END:
                case VK_HOME:
                case VK_LEFT:
                case VK_RIGHT:
                case VK_UP:
                case VK_DOWN:
                    return WGridPicker::WindowProc(message, wParam, lParam);
                default:
                    return DismissPopup(m_pPopup);
            }
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            return DismissPopup(m_pPopup);
        case WM_CONTEXTMENU:
            // Fetched from the control's spec at each request, so the menu in force at that moment
            // is shown.
            if (m_pControl != nullptr && m_pControl->m_pSpec != nullptr) m_pMenu = m_pControl->m_pSpec->pMenu;
            return WGridPicker::WindowProc(message, wParam, lParam);
        default:
            return WGridPicker::WindowProc(message, wParam, lParam);
    }
}

// ---- the extra button ----------------------------------------------------------------

LRESULT WDropDnButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            // Asks for all keys, so that a dialog's keyboard handling does not take Tab, the
            // arrows or Enter before the cases below see them.
            return DLGC_WANTALLKEYS | CButton::WindowProc(message, wParam, lParam);
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_TAB:
                case VK_LEFT:
                case VK_RIGHT:
                case VK_UP:
                case VK_DOWN:
                    if (m_pPopup != nullptr && m_pPopup->m_pGrid != nullptr) m_pPopup->m_pGrid->SetFocus();
                    return 0;
                case VK_SPACE:
                    // Space is left to the button in both WM_KEYDOWN and WM_CHAR, so it presses
                    // and clicks in the standard way, and the click reaches the popup as
                    // BN_CLICKED.
                    return CButton::WindowProc(message, wParam, lParam);
                default:
                    return DismissPopup(m_pPopup);
            }
        case WM_CHAR:
            if (wParam == ' ') return CButton::WindowProc(message, wParam, lParam);
            return DismissPopup(m_pPopup);
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            return DismissPopup(m_pPopup);
        default:
            return CButton::WindowProc(message, wParam, lParam);
    }
}

// ---- the popup ---------------------------------------------------------------------------

WMruDropDn::WMruDropDn() = default;

WMruDropDn::~WMruDropDn() {
    // Destroying the window takes its child windows with it, so the grid object is deleted when
    // its window no longer exists.
    if (m_hWnd != nullptr) DestroyWindow();
    delete m_pGrid;
    if (g_pOpenPopup == this) g_pOpenPopup = nullptr;
}

BOOL WMruDropDn::CreatePopup(WDropDnGrid *pControl, const RECT &rect) {
    m_pControl = pControl;
    // These members must be filled before CreateEx, which sends WM_CREATE before it returns, and
    // HandleCreate reads them. The spec is a copy of the control's at the moment of opening.
    m_spec = *pControl->m_pSpec;
    m_dwGridFlags = pControl->m_dwGridFlags;
    static LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                            reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE | WS_DLGFRAME, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pControl->m_hWnd, nullptr);
}

void WMruDropDn::PostClose() {
    if (m_hWnd != nullptr) PostMessage(WM_CLOSE);
}

int WMruDropDn::HandleCreate() {
    RECT client;
    GetClientRect(&client);
    const BOOL extra = (m_spec.dwFlags & DDG_EXTRABUTTON) != 0;
    RECT gridRc = client;
    if (extra) gridRc.bottom -= DDG_EXTRA_HEIGHT;
    m_pGrid = new WGridDropDn;
    m_pGrid->m_pControl = m_pControl;
    m_pGrid->m_pPopup = this;
    // Returning -1 makes the window creation fail. DropDown then deletes the popup, whose
    // destructor frees the grid object.
    if (!m_pGrid->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, gridRc, this, DDG_POPUP_GRID_ID)) return -1;
    DropDnGridSpec spec = {};
    spec.nCellSize = m_spec.nCellSize;
    spec.dwFlags = m_dwGridFlags;
    spec.nCells = m_spec.nCells;
    spec.nRows = m_spec.nRows;
    spec.nColumns = m_spec.nColumns;
    spec.pMenu = m_spec.pMenu;
    m_pGrid->Setup(spec);
    m_pGrid->SetMagnifier(m_pControl->m_nMagOn, m_pControl->m_nMagPercent);
    RECT grid;
    // Measured after Setup, because the popup is fitted to the size the grid really has, not to
    // the one requested.
    m_pGrid->GetWindowRect(&grid);
    const int gridW = grid.right - grid.left, gridH = grid.bottom - grid.top;
    int clientH = gridH;
    if (extra) {
        const int top = gridH + 3;
        const int bottom = client.bottom - 2 * ::GetSystemMetrics(SM_CYDLGFRAME);
        CString caption;
        m_pControl->GetWindowText(caption);
        m_button.m_pPopup = this;
        // The button starts 3 pixels under the grid and runs to the computed bottom, unless that
        // leaves 4 pixels or less. With top 103 and bottom 104 the fallback applies, and the
        // button ends at 103 + 22 - 3 = 122.
        RECT b = {0, top, gridW, bottom > top + 4 ? bottom : top + DDG_EXTRA_HEIGHT - 3};
        m_button.Create(caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, b, this,
                        DDG_POPUP_BUTTON_ID);
        HFONT font = UiGetDialogFont();
        if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        m_button.SetFont(font, FALSE);
        clientH = b.bottom;
    }
    // The wanted client size is turned into a window size that includes the frame. The position
    // stays as it is; DropDown corrects it when the popup opens above the control.
    RECT want = {0, 0, gridW, clientH};
    ::AdjustWindowRectEx(&want, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    m_pGrid->SetFocus();
    return 0;
}

LRESULT WMruDropDn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if (CWnd::WindowProc(message, wParam, lParam) == -1) return -1;
            return HandleCreate();
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            PostClose();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) PostClose();
            return 0;
        case WM_ACTIVATEAPP:
            // Switching to another application closes the popup whatever m_bCloseOnDeactivate
            // says; that flag governs WM_ACTIVATE alone.
            if (!wParam) PostClose();
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_ACTIVATE:
            // Losing activation closes the popup, except to its own windows or while the magnifier
            // is shown, since using the magnifier must not end the picking.
            if (LOWORD(wParam) == WA_INACTIVE && m_bCloseOnDeactivate) {
                HWND other = reinterpret_cast<HWND>(lParam);
                const BOOL ours =
                    other == m_hWnd || (m_pGrid != nullptr && other == m_pGrid->m_hWnd) ||
                    (m_pGrid != nullptr && other != nullptr && other == m_pGrid->GetMagnifierWindow());
                if (!ours && !(m_pGrid != nullptr && m_pGrid->IsMagnifierShown())) PostClose();
            }
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_MOUSEACTIVATE:
            // A click inside the popup is still delivered but does not activate the popup window.
            return MA_NOACTIVATE;
        case WM_COMMAND:
            if (LOWORD(wParam) == DDG_POPUP_BUTTON_ID && HIWORD(wParam) == BN_CLICKED) {
                m_bCloseOnDeactivate = FALSE;
                // Posted, not sent: the control answers by deleting this popup, which must not
                // happen while its own message handler is running.
                if (m_pControl != nullptr) m_pControl->PostMessage(WM_COMMAND, kCmdExtraButton, 0);
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        case GPM_NOTIFY:
            return 0;
        case WM_DESTROY:
            // Reached however the window is destroyed, so the control learns of it and can delete
            // the object. The message is posted so that the deletion waits until the destruction
            // is over.
            if (m_pControl != nullptr && m_pControl->m_hWnd != nullptr)
                m_pControl->PostMessage(WM_COMMAND, kCmdPopupGone, 0);
            return CWnd::WindowProc(message, wParam, lParam);
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}
