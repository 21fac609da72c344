/* Control bars: layout protocol, shared tooltips and CControlBar (each bar kind has a file of its own). */
#include "classlib/clsbars.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "classlib/clsapp.h"
#include "classlib/core/clscore.h"
#include "classlib/clsframe.h"
#include "classlib/clsgdi.h"

#include "classlib/clsbarsprivate.h"

// Layout -------------------------------------------------------------------------------------

void ClsRepositionBars(CWnd *pWnd, UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag,
                       LPRECT lpRectParam, LPCRECT lpRectClient, BOOL bStretch) {
    if (pWnd == nullptr || pWnd->m_hWnd == nullptr) return;
    CSizeParentParams layout = {};
    layout.bStretch = bStretch;
    if (lpRectClient != nullptr)
        layout.rect = *lpRectClient;
    else
        ::GetClientRect(pWnd->m_hWnd, &layout.rect);
    // The mode sits in the low byte and reposNoPosLeftOver (0x8000) lies above it, so that flag
    // combines with a mode without changing it: 0x8000 alone still gives reposDefault.
    UINT nMode = nFlag & 0xFFu;
    // Works on the rectangle before any bar sees it. A 400 x 300 client with extra borders 2, 30,
    // 2, 20 leaves left 2, top 30, right 398, bottom 280.
    if (nMode == reposExtra && lpRectParam != nullptr) {
        layout.rect.left += lpRectParam->left;
        layout.rect.top += lpRectParam->top;
        layout.rect.right -= lpRectParam->right;
        layout.rect.bottom -= lpRectParam->bottom;
    }
    // In a query hDWP stays null, which tells the bars to take their room without moving. The 8 is
    // only a starting capacity; the system enlarges the list when more windows are added.
    if (nMode != reposQuery) layout.hDWP = ::BeginDeferWindowPos(8);

    HWND hWndLeftOver = nullptr;
    for (HWND hChild = ::GetTopWindow(pWnd->m_hWnd); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        UINT nID = static_cast<UINT>(::GetDlgCtrlID(hChild));
        // The left-over child is only remembered here, because children further down the z-order
        // may still take room. Testing its id first also keeps it from getting WM_SIZEPARENT when
        // the id lies inside the bar range.
        if (nID == nIDLeftOver) {
            hWndLeftOver = hChild;
        } else if (nID >= nIDFirst && nID <= nIDLast && CWnd::FromHandlePermanent(hChild) != nullptr) {
            ::SendMessageA(hChild, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
        }
    }

    if (nMode == reposQuery) {
        if (lpRectParam != nullptr) *lpRectParam = layout.rect;
        return;
    }
    if (hWndLeftOver != nullptr && (nFlag & reposNoPosLeftOver) == 0) {
        CRect rect(layout.rect);
        // Extra borders wider than the client turn the rectangle inside out; left 30 with right 20
        // becomes right 30, so the child gets width 0 and not a negative width.
        if (rect.right < rect.left) rect.right = rect.left;
        if (rect.bottom < rect.top) rect.bottom = rect.top;
        if (layout.hDWP != nullptr)
            layout.hDWP = ::DeferWindowPos(layout.hDWP, hWndLeftOver, nullptr, rect.left, rect.top,
                                           rect.Width(), rect.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // Applies all collected moves in one step. The handle is the one returned by the latest
    // DeferWindowPos, since each such call may hand back a different one.
    if (layout.hDWP != nullptr) ::EndDeferWindowPos(layout.hDWP);
}

CSize ClsStretchBar(CSize size, BOOL bStretch, BOOL bHorz) {
    // 32767 stands for "as long as there is room"; OnSizeParent cuts it down to the free length.
    if (bStretch) {
        if (bHorz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

// Cuts a strip nThick deep off one side of the free rectangle and returns it. From 0,0,400,300 a
// leading horizontal strip of 30 is 0,0,400,30 and leaves top at 30; a trailing one is
// 0,270,400,300 and leaves bottom at 270.
CRect ClsTakeStrip(CSizeParentParams *pLayout, BOOL bHorz, BOOL bLeading, int nThick) {
    CRect rect(pLayout->rect);
    // The edges across the bar: top and bottom of a horizontal one, else left and right.
    LONG &nNear = bHorz ? rect.top : rect.left;
    // Both references point into the local copy, so the edges of the strip are set here while
    // pLayout->rect is shrunk separately.
    LONG &nFar = bHorz ? rect.bottom : rect.right;
    if (bLeading) {
        nFar = nNear + nThick;
        (bHorz ? pLayout->rect.top : pLayout->rect.left) += nThick;
    } else {
        nNear = nFar - nThick;
        (bHorz ? pLayout->rect.bottom : pLayout->rect.right) -= nThick;
    }
    (bHorz ? pLayout->sizeTotal.cy : pLayout->sizeTotal.cx) += nThick;
    return rect;
}

// Moves a bar as part of a layout pass (now when there is no deferral).
void ClsMoveBar(CSizeParentParams *pLayout, HWND hWnd, const CRect &rect) {
    CRect rectOld;
    ::GetWindowRect(hWnd, &rectOld);
    // The bar is a child window, so its target rectangle is in the parent's client coordinates;
    // the current screen rectangle is converted to the same system before the two are compared.
    HWND hParent = ::GetParent(hWnd);
    ::MapWindowPoints(nullptr, hParent, reinterpret_cast<LPPOINT>(&rectOld), 2);
    // An unchanged bar is left out of the pass, which spares it a needless move and repaint.
    if (rectOld == rect) return;
    // The returned handle goes back into the layout so that the next bar and the final
    // EndDeferWindowPos work with the current one.
    if (pLayout != nullptr && pLayout->hDWP != nullptr)
        pLayout->hDWP = ::DeferWindowPos(pLayout->hDWP, hWnd, nullptr, rect.left, rect.top, rect.Width(),
                                         rect.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    else
        ::SetWindowPos(hWnd, nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                       SWP_NOACTIVATE | SWP_NOZORDER);
}

// Shared tooltip state ------------------------------------------------------------------------------

namespace {

struct ClsTipGlobals {
    CRITICAL_SECTION cs;
    CBarTipState state;
    ClsTipGlobals() { ::InitializeCriticalSection(&cs); }
    ~ClsTipGlobals() { ::DeleteCriticalSection(&cs); }
};
ClsTipGlobals &ClsTips() {
    // Built on the first call, so the critical section is initialised before the first CBarTipLock
    // enters it, even when a bar is constructed during static initialisation.
    static ClsTipGlobals g;
    return g;
}

// The tip: a bordered pop-up that sizes itself to its text.
class CClsTipWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_SETTEXT: {
                // The base call stores the text first; FitToText then reads it back from the
                // window to measure it.
                LRESULT lResult = CWnd::WindowProc(message, wParam, lParam);
                FitToText();
                return lResult;
            }
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC hDC = ::BeginPaint(m_hWnd, &ps);
                CRect rect;
                ::GetClientRect(m_hWnd, &rect);
                ::FillRect(hDC, &rect, ::GetSysColorBrush(COLOR_INFOBK));
                // Holds 255 characters and the terminator; longer text is cut. FitToText uses the
                // same limit, so the measured text and the drawn text agree.
                char szText[256];
                ::GetWindowTextA(m_hWnd, szText, sizeof(szText));
                HGDIOBJ hOld = ::SelectObject(hDC, ::GetStockObject(DEFAULT_GUI_FONT));
                ::SetBkMode(hDC, TRANSPARENT);
                ::SetTextColor(hDC, ::GetSysColor(COLOR_INFOTEXT));
                // Mirrors the 6 and 2 pixels that FitToText adds: 3 at the left and right, 1 at
                // the top and bottom.
                rect.DeflateRect(3, 1);
                ::DrawTextA(hDC, szText, -1, &rect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
                ::SelectObject(hDC, hOld);
                ::EndPaint(m_hWnd, &ps);
                return 0;
            }
            case WM_MOUSEACTIVATE:
                return MA_NOACTIVATE;
            case WM_NCHITTEST:
                // Mouse input passes through to the window of the same thread underneath, so a tip
                // lying under the pointer does not make the bar think the pointer has left it.
                return HTTRANSPARENT;
            default:
                return CWnd::WindowProc(message, wParam, lParam);
        }
    }
    // The object dies with its window. Code that destroys the tip must not use or delete the
    // pointer afterwards.
    void PostNcDestroy() override { delete this; }

private:
    void FitToText() {
        char szText[256];
        ::GetWindowTextA(m_hWnd, szText, sizeof(szText));
        HDC hDC = ::GetDC(m_hWnd);
        // A fresh DC carries the system font, so the font used for painting has to be selected
        // before measuring.
        HGDIOBJ hOld = ::SelectObject(hDC, ::GetStockObject(DEFAULT_GUI_FONT));
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(hDC, szText, lstrlenA(szText), &size);
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(m_hWnd, hDC);
        // Text of 80 x 13 needs a client area of 86 x 15; AdjustWindowRectEx then adds the border,
        // because SetWindowPos takes the outer size.
        CRect rect(0, 0, size.cx + 6, size.cy + 2);
        ::AdjustWindowRectEx(&rect, static_cast<DWORD>(GetStyle()), FALSE, GetExStyle());
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, rect.Width(), rect.Height(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

}  // namespace

// A critical section can be entered again by the thread that holds it. The tip methods depend on
// this: RelayTipEvent, RelayTipOverTool, ShowTip and CreateTipWindow each lock while their caller
// already does.
CBarTipLock::CBarTipLock() { ::EnterCriticalSection(&ClsTips().cs); }
CBarTipLock::~CBarTipLock() { ::LeaveCriticalSection(&ClsTips().cs); }

CBarTipState *CControlBar::GetTipState() { return &ClsTips().state; }

CWnd *CControlBar::CreateTipWindow() {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    if (pState->pTipWnd != nullptr && ::IsWindow(pState->pTipWnd->m_hWnd)) return pState->pTipWnd;
    CClsTipWnd *pTip = new CClsTipWnd;
    LPCSTR lpszClass = AfxRegisterWndClass(CS_SAVEBITS, ::LoadCursorA(nullptr, IDC_ARROW));
    // Created hidden and with a dummy size of 10 x 10: setting the text gives it its real size,
    // and ShowTip then places and shows it without activating it.
    if (!pTip->CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, lpszClass, "", WS_POPUP | WS_BORDER, 0, 0, 10, 10,
                        nullptr, nullptr)) {
        pState->pTipWnd = nullptr;  // the object deleted itself
        return nullptr;
    }
    pState->pTipWnd = pTip;
    return pTip;
}

void CControlBar::DestroyTipWindow(BOOL bIdleStatus, BOOL bResetTimer) {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    if (pState->pTipWnd != nullptr) {
        CWnd *pTip = pState->pTipWnd;
        // Cleared before DestroyWindow because the tip object deletes itself during that call; the
        // shared state must not point at it meanwhile.
        pState->pTipWnd = nullptr;
        if (pTip->m_hWnd != nullptr) pTip->DestroyWindow();
    }
    // The idle message is restored only when a bar's own prompt stands, so text put there by
    // others is left alone.
    if (bIdleStatus && pState->bStatusShown) {
        if (pState->hWndStatus != nullptr && ::IsWindow(pState->hWndStatus))
            ::SendMessageA(pState->hWndStatus, WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
        pState->bStatusShown = FALSE;
        pState->hWndStatus = nullptr;
    }
    // Ending the timer also ends the active state, so a caller that wants the run of tips to go on
    // has to set bTipsActive again, as RelayTipOverTool does.
    if (bResetTimer) {
        if (pState->hWndTimer != nullptr && ::IsWindow(pState->hWndTimer))
            ::KillTimer(pState->hWndTimer, CLS_IDT_TOOLTIP);
        pState->hWndTimer = nullptr;
        pState->bTipsActive = FALSE;
    }
}

void CControlBar::StartTipTimer(UINT nElapse) {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    // Only one timer window is remembered, so another bar's timer has to be stopped before its
    // handle is overwritten.
    if (pState->hWndTimer != nullptr && pState->hWndTimer != m_hWnd && ::IsWindow(pState->hWndTimer))
        ::KillTimer(pState->hWndTimer, CLS_IDT_TOOLTIP);
    // Setting a timer with the same window and id replaces the running one, so a repeated call
    // restarts the wait and does not add a second timer.
    pState->hWndTimer = m_hWnd;
    ::SetTimer(m_hWnd, CLS_IDT_TOOLTIP, nElapse, nullptr);
}

void CControlBar::RelayKeyToTipBar(const MSG *pMsg) {
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return;
    CControlBar *pBar = nullptr;
    {
        // The lock covers only the choice of the bar; the relay below takes it again itself.
        CBarTipLock lock;
        CBarTipState *pState = GetTipState();
        pBar = pState->pTipBar;
        // While the first tip is still waiting no bar is recorded in pTipBar yet, so the owner of
        // the running timer stands in for it.
        if (pBar == nullptr && pState->hWndTimer != nullptr) {
            CWnd *pWnd = CWnd::FromHandlePermanent(pState->hWndTimer);
            if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CControlBar))) pBar = static_cast<CControlBar *>(pWnd);
        }
    }
    // A key sent to the bar itself reaches it through its own PreTranslateMessage.
    if (pBar == nullptr || pBar->m_hWnd == nullptr || !::IsWindow(pBar->m_hWnd) || pMsg->hwnd == pBar->m_hWnd ||
        ::IsChild(pBar->m_hWnd, pMsg->hwnd))
        return;
    pBar->RelayTipEvent(pMsg->message, CPoint(pMsg->pt));
}

// CControlBar ---------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_WINDOWPOSCHANGING()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

CControlBar::~CControlBar() {
    // A bar still tied to the tip state must not leave a dangling pointer there.
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    if (pState->pTipBar == this) {
        pState->pTipBar = nullptr;
        pState->nLastHit = -1;
    }
    if (m_hWnd != nullptr) DestroyWindow();
}

LPCSTR CControlBar::GetBarClassName() {
    static const char szName[] = "AfxControlBar";
    HINSTANCE hInst = AfxGetInstanceHandle();
    WNDCLASSA wc = {};
    // The class is registered on the first call only; later calls find it. The background uses the
    // Win32 convention of a system colour index plus one in place of a brush.
    if (!::GetClassInfoA(hInst, szName, &wc) &&
        !WinRegisterClass(hInst, szName, ::DefWindowProcA, 0, 0, ::LoadCursorA(nullptr, IDC_ARROW),
                          reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1))))
        AfxThrowResourceException();
    return szName;
}

BOOL CControlBar::CreateBar(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    if (pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr) return FALSE;
    // Splits one style value in two. WS_CHILD | WS_VISIBLE | CBRS_TOP is 0x50002800: 0x2800 goes
    // to m_dwStyle and 0x50000000 to the window style. Set before CreateEx so that handlers
    // running during creation already see the bar style.
    m_dwStyle = dwStyle & CBRS_ALL;
    DWORD dwWndStyle = (dwStyle & 0xFFFF0000u) | WS_CHILD | WS_CLIPSIBLINGS;
    // The bar starts empty; its real size and place come from a later layout pass.
    CRect rect(0, 0, 0, 0);
    if (!CreateEx(0, GetBarClassName(), nullptr, dwWndStyle, rect, pParentWnd, nID)) return FALSE;
    // Commands go to the frame even after the bar moves into a dock bar or floats.
    CWnd *pOwner =
        pParentWnd->IsFrameWnd() ? pParentWnd : reinterpret_cast<CWnd *>(pParentWnd->GetParentFrame());
    if (pOwner != nullptr) SetOwner(pOwner);
    return TRUE;
}

BOOL CControlBar::PreCreateWindow(CREATESTRUCT &cs) {
    if (cs.lpszClass == nullptr) cs.lpszClass = GetBarClassName();
    return CWnd::PreCreateWindow(cs);
}

int CControlBar::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    CWnd *pParent = CWnd::FromHandle(lpcs->hwndParent);
    CFrameWnd *pFrame = nullptr;
    if (pParent != nullptr)
        pFrame = pParent->IsFrameWnd() ? reinterpret_cast<CFrameWnd *>(pParent) : pParent->GetParentFrame();
    // The frame pointer is kept for the bar's whole life, so it must be the permanent object of
    // that window and not a temporary wrapper.
    if (pFrame != nullptr && CWnd::FromHandlePermanent(pFrame->m_hWnd) == pFrame) {
        pFrame->AddControlBar(this);
        // Remembered so that OnDestroy signs off from this same frame, even if the bar has since
        // moved under another parent.
        m_pRegisteredFrame = pFrame;
    }
    return 0;
}

void CControlBar::OnDestroy() {
    {
        CBarTipLock lock;
        CBarTipState *pState = GetTipState();
        // The timer is checked as well as pTipBar, because a bar can be waiting for its first tip
        // without having prepared one.
        if (pState->pTipBar == this || pState->hWndTimer == m_hWnd) DestroyTipWindow(TRUE, TRUE);
        if (pState->pTipBar == this) {
            pState->pTipBar = nullptr;
            pState->nLastHit = -1;
        }
    }
    if (m_pDockBar != nullptr) {
        CDockBar *pDockBar = m_pDockBar;
        pDockBar->RemoveControlBar(this);
    }
    if (m_pRegisteredFrame != nullptr) {
        m_pRegisteredFrame->RemoveControlBar(this);
        m_pRegisteredFrame = nullptr;
    }
    CWnd::OnDestroy();
}

void CControlBar::PostNcDestroy() {
    // Nothing may touch the object after this. With m_bAutoDelete off, whoever made the bar keeps
    // ownership and the object outlives its window.
    if (m_bAutoDelete) delete this;
}

void CControlBar::SetBarStyle(DWORD dwStyle) {
    DWORD dwOld = m_dwStyle;
    m_dwStyle = dwStyle & CBRS_ALL;
    // Called after m_dwStyle has its new value and only on a real change, so an override can use
    // the member directly.
    if (dwOld != m_dwStyle) OnBarStyleChange(dwOld, m_dwStyle);
}

void CControlBar::OnBarStyleChange(DWORD, DWORD) {
    if (m_hWnd != nullptr) Invalidate();
}

void CControlBar::EnableDocking(DWORD dwDockStyle) {
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    // The first dock site found is kept; later calls change only the permitted sides. Before the
    // window exists only the sides are recorded, and GetDockingFrame falls back to the parent
    // frame.
    if (m_pDockSite == nullptr && m_hWnd != nullptr) {
        CWnd *pOwner = GetOwner();
        if (pOwner != nullptr && pOwner->IsFrameWnd())
            m_pDockSite = reinterpret_cast<CFrameWnd *>(pOwner);
        else
            m_pDockSite = GetParentFrame();
    }
}

CFrameWnd *CControlBar::GetDockingFrame() const {
    if (m_pDockSite != nullptr) return m_pDockSite;
    return GetParentFrame();
}

BOOL CControlBar::IsFloating() const { return m_pDockBar != nullptr && m_pDockBar->m_bFloating; }

BOOL CControlBar::IsVisible() const { return m_hWnd != nullptr && (GetStyle() & WS_VISIBLE) != 0; }

// The widths must match what DrawBorders paints: an etched edge is two pixels wide, a plain line
// one.
static int ClsBorderWidth(DWORD dwStyle) { return (dwStyle & CBRS_BORDER_3D) ? 2 : 1; }

// With flat CBRS_TOP (a bottom border) and the default margins of 2, a rectangle of 0,0,100,30
// becomes 2,2,98,27.
void CControlBar::CalcInsideRect(CRect &rect, BOOL) const {
    int n = ClsBorderWidth(m_dwStyle);
    if (m_dwStyle & CBRS_BORDER_LEFT) rect.left += n;
    if (m_dwStyle & CBRS_BORDER_TOP) rect.top += n;
    if (m_dwStyle & CBRS_BORDER_RIGHT) rect.right -= n;
    if (m_dwStyle & CBRS_BORDER_BOTTOM) rect.bottom -= n;
    rect.left += m_cxLeftBorder;
    rect.top += m_cyTopBorder;
    rect.right -= m_cxRightBorder;
    rect.bottom -= m_cyBottomBorder;
}

CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    CSize size;
    // An empty rectangle run through CalcInsideRect comes out inverted, and its negated size is
    // the sum of borders and margins. Flat CBRS_TOP with default margins gives 2,2,-2,-3, hence 4
    // x 5, or 32767 x 5 when stretched horizontally. Overrides of CalcInsideRect are counted too.
    CRect rect(0, 0, 0, 0);
    CalcInsideRect(rect, bHorz);
    size.cx = -rect.Width();
    size.cy = -rect.Height();
    return ClsStretchBar(size, bStretch, bHorz);
}

CSize CControlBar::CalcDynamicLayout(int, DWORD dwMode) {
    // The length is ignored here; only the stretch and orientation bits of the mode matter.
    return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZ) != 0);
}

void CControlBar::DrawBorders(CDC *pDC, CRect &rect) {
    HDC hDC = pDC->m_hDC;
    DWORD dwStyle = m_dwStyle;
    if (dwStyle & CBRS_BORDER_3D) {
        UINT nFlags = 0;
        if (dwStyle & CBRS_BORDER_LEFT) nFlags |= BF_LEFT;
        if (dwStyle & CBRS_BORDER_TOP) nFlags |= BF_TOP;
        if (dwStyle & CBRS_BORDER_RIGHT) nFlags |= BF_RIGHT;
        if (dwStyle & CBRS_BORDER_BOTTOM) nFlags |= BF_BOTTOM;
        // BF_ADJUST makes DrawEdge shrink rect by the edges drawn, which the flat branch below
        // does by hand.
        if (nFlags != 0) ::DrawEdge(hDC, &rect, EDGE_ETCHED, nFlags | BF_ADJUST);
        return;
    }
    HBRUSH hbr = ::GetSysColorBrush(COLOR_BTNSHADOW);
    // Each line is drawn inside what the previous ones left, so no corner is painted twice: the
    // left line takes both of its corners and the top line starts one pixel further in.
    if (dwStyle & CBRS_BORDER_LEFT) {
        CRect r(rect.left, rect.top, rect.left + 1, rect.bottom);
        ::FillRect(hDC, &r, hbr);
        rect.left += 1;
    }
    if (dwStyle & CBRS_BORDER_TOP) {
        CRect r(rect.left, rect.top, rect.right, rect.top + 1);
        ::FillRect(hDC, &r, hbr);
        rect.top += 1;
    }
    if (dwStyle & CBRS_BORDER_RIGHT) {
        CRect r(rect.right - 1, rect.top, rect.right, rect.bottom);
        ::FillRect(hDC, &r, hbr);
        rect.right -= 1;
    }
    if (dwStyle & CBRS_BORDER_BOTTOM) {
        CRect r(rect.left, rect.bottom - 1, rect.right, rect.bottom);
        ::FillRect(hDC, &r, hbr);
        rect.bottom -= 1;
    }
}

void CControlBar::DoPaint(CDC *pDC) {
    CRect rect;
    GetClientRect(&rect);
    // Leaves rect as the area inside the borders; the base class draws nothing there.
    DrawBorders(pDC, rect);
}

void CControlBar::OnPaint() {
    CPaintDC dc(this);
    DoPaint(&dc);
}

BOOL CControlBar::OnEraseBkgnd(CDC *pDC) {
    CRect rect;
    GetClientRect(&rect);
    ::FillRect(pDC->m_hDC, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}

LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
    CSizeParentParams *pLayout = reinterpret_cast<CSizeParentParams *>(lParam);
    if (pLayout == nullptr) return 0;
    DWORD dwAlign = m_dwStyle & CBRS_ALIGN_ANY;
    // Hidden, unaligned and floating bars take no room from the frame, so the free rectangle
    // passes on unchanged to the next child.
    if ((GetStyle() & WS_VISIBLE) == 0 || dwAlign == 0 || (m_dwStyle & CBRS_FLOATING)) return 0;
    CRect rect(pLayout->rect);
    // A free rectangle that is already inverted counts as zero. A negative thickness would
    // otherwise hand room back to the layout.
    CSize sizeAvail(std::max<LONG>(0, rect.Width()), std::max<LONG>(0, rect.Height()));
    BOOL bHorz = (dwAlign & CBRS_ORIENT_HORZ) != 0;
    CSize size = CalcFixedLayout(pLayout->bStretch, bHorz);
    // Cuts the stretched 32767 to the free length, and also keeps a bar from being thicker than
    // the room that remains.
    size.cx = std::min(size.cx, sizeAvail.cx);
    size.cy = std::min(size.cy, sizeAvail.cy);
    if (bHorz) {
        rect = ClsTakeStrip(pLayout, TRUE, (dwAlign & CBRS_ALIGN_TOP) != 0, size.cy);
        // ClsTakeStrip adds up the thickness across the bars; along them only the longest one
        // counts.
        pLayout->sizeTotal.cx = std::max(pLayout->sizeTotal.cx, size.cx);
    } else {
        rect = ClsTakeStrip(pLayout, FALSE, (dwAlign & CBRS_ALIGN_LEFT) != 0, size.cx);
        pLayout->sizeTotal.cy = std::max(pLayout->sizeTotal.cy, size.cy);
    }
    // The strip spans the whole side, but a bar that does not stretch fills only its start: 150
    // wide in a strip of 400 covers the first 150 pixels, and the rest of the strip stays taken.
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    if (pLayout->hDWP != nullptr) ClsMoveBar(pLayout, m_hWnd, rect);
    return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    // A hidden bar skips the idle update; OnWindowPosChanging catches up when it is shown.
    if ((GetStyle() & WS_VISIBLE) == 0) return 0;
    CWnd *pOwner = GetOwner();
    CFrameWnd *pTarget = nullptr;
    if (pOwner != nullptr && pOwner->IsFrameWnd())
        pTarget = reinterpret_cast<CFrameWnd *>(pOwner);
    else
        pTarget = GetDockingFrame();
    if (pTarget != nullptr) OnUpdateCmdUI(pTarget, static_cast<BOOL>(wParam));
    return 0;
}

void CControlBar::OnWindowPosChanging(WINDOWPOS *lpWndPos) {
    CWnd::OnWindowPosChanging(lpWndPos);
    // A bar that is about to show gets its states first, so it never shows stale ones.
    if ((lpWndPos->flags & SWP_SHOWWINDOW) != 0) {
        CFrameWnd *pTarget = GetDockingFrame();
        if (pTarget != nullptr) OnUpdateCmdUI(pTarget, TRUE);
    }
}

int CControlBar::OnMouseActivate(CWnd *, UINT, UINT) {
    // Clicking a bar must not take the activation or the focus from the view.
    return MA_NOACTIVATE;
}

BOOL CControlBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The child that sent the command gets the first chance to handle it. Menu and accelerator
    // commands come with lParam 0 and have no such child.
    if (lParam != 0 && ReflectLastMsg(reinterpret_cast<HWND>(lParam))) return TRUE;
    CWnd *pOwner = GetOwner();
    // Sending to the bar's own window would bring the command straight back here without end. Once
    // sent to the owner it counts as handled, whatever the owner answers.
    if (pOwner != nullptr && pOwner->m_hWnd != nullptr && pOwner->m_hWnd != m_hWnd) {
        ::SendMessageA(pOwner->m_hWnd, WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CControlBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    NMHDR *pNMHDR = reinterpret_cast<NMHDR *>(lParam);
    if (pNMHDR != nullptr && pNMHDR->hwndFrom != nullptr && ReflectLastMsg(pNMHDR->hwndFrom, pResult))
        return TRUE;
    CWnd *pOwner = GetOwner();
    // The owner's answer is passed back in pResult, since some notifications depend on the value
    // returned.
    if (pOwner != nullptr && pOwner->m_hWnd != nullptr && pOwner->m_hWnd != m_hWnd) {
        *pResult = ::SendMessageA(pOwner->m_hWnd, WM_NOTIFY, wParam, lParam);
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

// Tooltips ---------------------------------------------------------------------------------------

int CControlBar::OnToolTipHitTest(CPoint point, CPoint *pptCentre) const {
    // Looks at direct children only and returns the bar itself when the point is on its own
    // surface.
    HWND hChild = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (hChild == nullptr || hChild == m_hWnd) return CLS_TOOL_NONE;
    int nID = ::GetDlgCtrlID(hChild);
    // These ids mark controls without a command; 0xFFFF is the 16-bit form of -1.
    if (nID == 0 || nID == -1 || nID == 0xFFFF) return CLS_TOOL_NONE;
    if (pptCentre != nullptr) {
        CRect rect;
        ::GetWindowRect(hChild, &rect);
        // Only x is written. ShowTip relies on the untouched y to put the tip below the pointer
        // and not over the control.
        pptCentre->x = rect.left + rect.Width() / 2;
    }
    return nID;
}

BOOL CControlBar::GetToolTexts(int nHit, CString &rTip, CString &rPrompt) const {
    rTip.Empty();
    rPrompt.Empty();
    if (nHit <= 0) return FALSE;
    CString strFull;
    if (!strFull.LoadString(AfxGetResourceHandle(), static_cast<UINT>(nHit)) || strFull.IsEmpty())
        return FALSE;
    // "Create a document\nNew" gives the prompt "Create a document" and the tip "New". A string
    // without a newline yields neither.
    int nNewLine = strFull.Find('\n');
    if (nNewLine < 0) return FALSE;
    rPrompt = strFull.Left(nNewLine);
    rTip = strFull.Mid(nNewLine + 1);
    return TRUE;
}

// Which tool is under the screen point, if tips may show there at all.
static int ClsTipHitTest(CControlBar *pBar, CPoint ptScreen) {
    // The negative answers tell RelayTipEvent why no tool was hit: -2 means the pointer is not
    // over this bar, -3 that a window outside the bar has the mouse capture, -5 that the top-level
    // window is disabled, as during a modal dialog.
    HWND hWndUnder = ::WindowFromPoint(ptScreen);
    if (hWndUnder != pBar->m_hWnd && !::IsChild(pBar->m_hWnd, hWndUnder)) return -2;
    HWND hCapture = ::GetCapture();
    if (hCapture != nullptr && hCapture != pBar->m_hWnd && !::IsChild(pBar->m_hWnd, hCapture)) return -3;
    CWnd *pTop = pBar->GetTopLevelParent();
    if (pTop != nullptr && !pTop->IsWindowEnabled()) return -5;
    CPoint pt(ptScreen);
    pBar->ScreenToClient(&pt);
    return pBar->OnToolTipHitTest(pt, nullptr);
}

void CControlBar::RelayTipOverTool(UINT message, CPoint ptScreen, int nHit) {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    if (pState->bTipsActive) {
        // ptLast still holds the point of the previous message, so equality on a tick means the
        // pointer has rested. A move to (50,60) starts the 600 ms wait; if the tick finds the
        // pointer still at (50,60), the tip shows.
        if (message == WM_TIMER && ptScreen == pState->ptLast) {
            StartTipTimer(CLS_TIP_DELAY_REFRESH);
            ShowTip(ptScreen, nHit);
        } else if (nHit == pState->nLastHit && pState->pTipBar == this) {
            // the same tool: the tip stays
        } else {
            DestroyTipWindow(FALSE, TRUE);
            // Has to follow DestroyTipWindow, which has just cleared the flag; without it the next
            // tool would wait the full first delay.
            pState->bTipsActive = TRUE;
            StartTipTimer(CLS_TIP_DELAY_NEXT);
        }
    } else if (ptScreen != pState->ptLast) {
        // Reached only when the point has changed, so repeated mouse moves at one spot do not keep
        // pushing the first tip back.
        DestroyTipWindow(FALSE, TRUE);
        StartTipTimer(CLS_TIP_DELAY_FIRST);
    }
}

void CControlBar::RelayTipOffTools(BOOL bOverBar) {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    // Over the bar's own space an active run of tips goes on to the next tool.
    BOOL bEnd = !bOverBar || !pState->bTipsActive;
    // One flag drives both arguments: either the tip, prompt and timer all end, or only the tip
    // window goes and the timer runs on.
    DestroyTipWindow(bEnd, bEnd);
    pState->nLastHit = -1;
    pState->pTipBar = nullptr;
}

void CControlBar::RelayTipEvent(UINT message, CPoint ptScreen) {
    if ((m_dwStyle & (CBRS_TOOLTIPS | CBRS_FLYBY)) == 0 || m_hWnd == nullptr) return;
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_TIMER: {
            // For -3 and -5 only the tip window is removed; the timer and active state stay, so
            // tips can resume when the capture or the dialog ends.
            int nHit = ClsTipHitTest(this, ptScreen);
            if (nHit >= 0)
                RelayTipOverTool(message, ptScreen, nHit);
            else if (nHit == -3 || nHit == -5)
                DestroyTipWindow(FALSE, FALSE);
            else
                RelayTipOffTools(nHit == CLS_TOOL_NONE);
            break;
        }
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // A click or key ends the whole run, so the next tip has to wait the first delay
            // again.
            DestroyTipWindow(TRUE, TRUE);
            pState->nLastHit = -1;
            pState->pTipBar = nullptr;
            break;
        default:
            if (message >= WM_KEYFIRST && message <= WM_KEYLAST) {
                DestroyTipWindow(TRUE, TRUE);
                pState->nLastHit = -1;
                pState->pTipBar = nullptr;
            }
            break;
    }
    // Stored after the handling, because RelayTipOverTool compares the new point with the previous
    // one.
    pState->ptLast = ptScreen;
}

void CControlBar::ShowTip(CPoint ptScreen, int nHit) {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    // The refresh ticks end here while the right tip stands, which avoids rebuilding it every 200
    // ms.
    if (nHit == pState->nLastHit && pState->pTipBar == this && pState->pTipWnd != nullptr) return;
    // Leaves the timer alone, since RelayTipOverTool has just started it for the next refresh.
    DestroyTipWindow(FALSE, FALSE);
    // Recorded before the texts are looked up, so moves within a tool that has no text still count
    // as staying on the same tool.
    pState->nLastHit = nHit;
    pState->pTipBar = this;
    CString strTip, strPrompt;
    if (!GetToolTexts(nHit, strTip, strPrompt)) return;
    if ((m_dwStyle & CBRS_TOOLTIPS) != 0 && !strTip.IsEmpty()) {
        CWnd *pTip = CreateTipWindow();
        if (pTip != nullptr) {
            // Setting the text resizes the tip, so its rectangle may be read only afterwards.
            pTip->SetWindowText(strTip);
            CRect rectTip;
            pTip->GetWindowRect(&rectTip);
            CPoint ptClient(ptScreen);
            ScreenToClient(&ptClient);
            // -32768 marks a coordinate the hit test did not supply. Each axis is decided
            // separately: a given centre centres the tip on the tool, otherwise the pointer
            // position is used.
            CPoint ptCentre(-32768, -32768);
            OnToolTipHitTest(ptClient, &ptCentre);
            int x = ptScreen.x, y = ptScreen.y;
            int cyCursor = ::GetSystemMetrics(SM_CYCURSOR);
            if (ptCentre.x != -32768) x = ptCentre.x - rectTip.Width() / 2;
            if (ptCentre.y != -32768)
                y = ptCentre.y - rectTip.Height() / 2;
            else
                y += cyCursor * 2 / 3;
            int cxScreen = ::GetSystemMetrics(SM_CXSCREEN), cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
            // On a 1920-pixel screen a tip 100 wide at x 1850 moves to 1820. The left edge is
            // checked second, so it wins when the tip is wider than the screen.
            if (x + rectTip.Width() > cxScreen) x = cxScreen - rectTip.Width();
            if (x < 0) x = 0;
            // At the bottom the tip flips above the pointer. With screen height 1080, pointer y
            // 1070, a tip 17 high and a 32-pixel cursor, y 1091 would run over, so it becomes 1070
            // - 17 - 8 = 1045.
            if (y + rectTip.Height() > cyScreen) y = ptScreen.y - rectTip.Height() - cyCursor / 4;
            ::SetWindowPos(pTip->m_hWnd, HWND_TOPMOST, x, y, 0, 0,
                           SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            // Paints the tip at once instead of waiting until the message queue is empty.
            pTip->UpdateWindow();
        }
    }
    if ((m_dwStyle & CBRS_FLYBY) != 0 && !strPrompt.IsEmpty()) {
        CWnd *pOwner = GetOwner();
        if (pOwner != nullptr && pOwner->m_hWnd != nullptr) {
            ::SendMessageA(pOwner->m_hWnd, WM_SETMESSAGESTRING, 0,
                           reinterpret_cast<LPARAM>(strPrompt.operator LPCSTR()));
            // Remembers that a prompt stands and where it was sent, so DestroyTipWindow can
            // restore the idle message in that same window.
            pState->bStatusShown = TRUE;
            pState->hWndStatus = pOwner->m_hWnd;
        }
    }
}

void CControlBar::OnTimer(UINT nIDEvent) {
    if (nIDEvent != CLS_IDT_TOOLTIP) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    CPoint pt;
    ::GetCursorPos(&pt);
    {
        CBarTipLock lock;
        // Set before the relay, because RelayTipOverTool shows a tip only in its active branch;
        // otherwise the first tick would do nothing.
        GetTipState()->bTipsActive = TRUE;
    }
    RelayTipEvent(WM_TIMER, pt);
}

BOOL CControlBar::PreTranslateMessage(MSG *pMsg) {
    // Messages for child controls are included because they do not reach the bar's own handlers.
    // The message is only observed: it still goes on to the base class.
    if ((m_dwStyle & (CBRS_TOOLTIPS | CBRS_FLYBY)) != 0 && pMsg->hwnd != nullptr &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        UINT message = pMsg->message;
        if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE || message == WM_LBUTTONDOWN ||
            message == WM_LBUTTONUP || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
            message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONUP ||
            (message >= WM_KEYFIRST && message <= WM_KEYLAST))
            RelayTipEvent(message, CPoint(pMsg->pt));
    }
    return CWnd::PreTranslateMessage(pMsg);
}
