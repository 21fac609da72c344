/* Control bars: layout protocol, shared tooltips, toolbar, status bar, dock bar. */
#include "clsbars.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clsapp.h"
#include "clsexcept.h"
#include "clsframe.h"
#include "clsgdi.h"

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
    UINT nMode = nFlag & 0xFFu;
    if (nMode == reposExtra && lpRectParam != nullptr) {
        layout.rect.left += lpRectParam->left;
        layout.rect.top += lpRectParam->top;
        layout.rect.right -= lpRectParam->right;
        layout.rect.bottom -= lpRectParam->bottom;
    }
    if (nMode != reposQuery) layout.hDWP = ::BeginDeferWindowPos(8);

    HWND hWndLeftOver = nullptr;
    for (HWND hChild = ::GetTopWindow(pWnd->m_hWnd); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        UINT nID = static_cast<UINT>(::GetDlgCtrlID(hChild));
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
        if (rect.right < rect.left) rect.right = rect.left;
        if (rect.bottom < rect.top) rect.bottom = rect.top;
        if (layout.hDWP != nullptr)
            layout.hDWP = ::DeferWindowPos(layout.hDWP, hWndLeftOver, nullptr, rect.left, rect.top,
                                           rect.Width(), rect.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (layout.hDWP != nullptr) ::EndDeferWindowPos(layout.hDWP);
}

// Moves a bar as part of a layout pass (now when there is no deferral).
static void ClsMoveBar(CSizeParentParams *pLayout, HWND hWnd, const CRect &rect) {
    CRect rectOld;
    ::GetWindowRect(hWnd, &rectOld);
    HWND hParent = ::GetParent(hWnd);
    ::MapWindowPoints(nullptr, hParent, reinterpret_cast<LPPOINT>(&rectOld), 2);
    if (rectOld == rect) return;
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
    static ClsTipGlobals g;
    return g;
}

// The tip: a bordered pop-up that sizes itself to its text.
class CClsTipWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_SETTEXT: {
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
                char szText[256];
                ::GetWindowTextA(m_hWnd, szText, sizeof(szText));
                HGDIOBJ hOld = ::SelectObject(hDC, ::GetStockObject(DEFAULT_GUI_FONT));
                ::SetBkMode(hDC, TRANSPARENT);
                ::SetTextColor(hDC, ::GetSysColor(COLOR_INFOTEXT));
                rect.DeflateRect(3, 1);
                ::DrawTextA(hDC, szText, -1, &rect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
                ::SelectObject(hDC, hOld);
                ::EndPaint(m_hWnd, &ps);
                return 0;
            }
            case WM_MOUSEACTIVATE:
                return MA_NOACTIVATE;
            case WM_NCHITTEST:
                return HTTRANSPARENT;
            default:
                return CWnd::WindowProc(message, wParam, lParam);
        }
    }
    void PostNcDestroy() override { delete this; }

private:
    void FitToText() {
        char szText[256];
        ::GetWindowTextA(m_hWnd, szText, sizeof(szText));
        HDC hDC = ::GetDC(m_hWnd);
        HGDIOBJ hOld = ::SelectObject(hDC, ::GetStockObject(DEFAULT_GUI_FONT));
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(hDC, szText, lstrlenA(szText), &size);
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(m_hWnd, hDC);
        CRect rect(0, 0, size.cx + 6, size.cy + 2);
        ::AdjustWindowRectEx(&rect, static_cast<DWORD>(GetStyle()), FALSE, GetExStyle());
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, rect.Width(), rect.Height(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
};
}  // namespace

CBarTipLock::CBarTipLock() { ::EnterCriticalSection(&ClsTips().cs); }
CBarTipLock::~CBarTipLock() { ::LeaveCriticalSection(&ClsTips().cs); }

CBarTipState *CControlBar::GetTipState() { return &ClsTips().state; }

CWnd *CControlBar::CreateTipWindow() {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    if (pState->pTipWnd != nullptr && ::IsWindow(pState->pTipWnd->m_hWnd)) return pState->pTipWnd;
    CClsTipWnd *pTip = new CClsTipWnd;
    LPCSTR lpszClass = AfxRegisterWndClass(CS_SAVEBITS, ::LoadCursorA(nullptr, IDC_ARROW));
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
        pState->pTipWnd = nullptr;
        if (pTip->m_hWnd != nullptr) pTip->DestroyWindow();
    }
    if (bIdleStatus && pState->bStatusShown) {
        if (pState->hWndStatus != nullptr && ::IsWindow(pState->hWndStatus))
            ::SendMessageA(pState->hWndStatus, WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
        pState->bStatusShown = FALSE;
        pState->hWndStatus = nullptr;
    }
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
    if (pState->hWndTimer != nullptr && pState->hWndTimer != m_hWnd && ::IsWindow(pState->hWndTimer))
        ::KillTimer(pState->hWndTimer, CLS_IDT_TOOLTIP);
    pState->hWndTimer = m_hWnd;
    ::SetTimer(m_hWnd, CLS_IDT_TOOLTIP, nElapse, nullptr);
}

void CControlBar::RelayKeyToTipBar(const MSG *pMsg) {
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return;
    CControlBar *pBar = nullptr;
    {
        CBarTipLock lock;
        CBarTipState *pState = GetTipState();
        pBar = pState->pTipBar;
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
    if (!::GetClassInfoA(hInst, szName, &wc)) {
        wc.style = 0;
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = hInst;
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = szName;
        if (!::RegisterClassA(&wc)) AfxThrowResourceException();
    }
    return szName;
}

BOOL CControlBar::CreateBar(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    if (pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr) return FALSE;
    m_dwStyle = dwStyle & CBRS_ALL;
    DWORD dwWndStyle = (dwStyle & 0xFFFF0000u) | WS_CHILD | WS_CLIPSIBLINGS;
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
    if (pFrame != nullptr && CWnd::FromHandlePermanent(pFrame->m_hWnd) == pFrame) {
        pFrame->AddControlBar(this);
        m_pRegisteredFrame = pFrame;
    }
    return 0;
}

void CControlBar::OnDestroy() {
    {
        CBarTipLock lock;
        CBarTipState *pState = GetTipState();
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
    if (m_bAutoDelete) delete this;
}

void CControlBar::SetBarStyle(DWORD dwStyle) {
    DWORD dwOld = m_dwStyle;
    m_dwStyle = dwStyle & CBRS_ALL;
    if (dwOld != m_dwStyle) OnBarStyleChange(dwOld, m_dwStyle);
}

void CControlBar::OnBarStyleChange(DWORD, DWORD) {
    if (m_hWnd != nullptr) Invalidate();
}

void CControlBar::EnableDocking(DWORD dwDockStyle) {
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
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

static int ClsBorderWidth(DWORD dwStyle) { return (dwStyle & CBRS_BORDER_3D) ? 2 : 1; }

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
    CRect rect(0, 0, 0, 0);
    CalcInsideRect(rect, bHorz);
    size.cx = -rect.Width();
    size.cy = -rect.Height();
    if (bStretch) {
        if (bHorz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD dwMode) {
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
        if (nFlags != 0) ::DrawEdge(hDC, &rect, EDGE_ETCHED, nFlags | BF_ADJUST);
        return;
    }
    HBRUSH hbr = ::GetSysColorBrush(COLOR_BTNSHADOW);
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
    if ((GetStyle() & WS_VISIBLE) == 0 || dwAlign == 0 || (m_dwStyle & CBRS_FLOATING)) return 0;
    CRect rect(pLayout->rect);
    CSize sizeAvail(std::max<LONG>(0, rect.Width()), std::max<LONG>(0, rect.Height()));
    BOOL bHorz = (dwAlign & CBRS_ORIENT_HORZ) != 0;
    CSize size = CalcFixedLayout(pLayout->bStretch, bHorz);
    size.cx = std::min(size.cx, sizeAvail.cx);
    size.cy = std::min(size.cy, sizeAvail.cy);
    if (bHorz) {
        pLayout->sizeTotal.cy += size.cy;
        pLayout->sizeTotal.cx = std::max(pLayout->sizeTotal.cx, size.cx);
        if (dwAlign & CBRS_ALIGN_TOP) {
            pLayout->rect.top += size.cy;
        } else {
            rect.top = rect.bottom - size.cy;
            pLayout->rect.bottom -= size.cy;
        }
    } else {
        pLayout->sizeTotal.cx += size.cx;
        pLayout->sizeTotal.cy = std::max(pLayout->sizeTotal.cy, size.cy);
        if (dwAlign & CBRS_ALIGN_LEFT) {
            pLayout->rect.left += size.cx;
        } else {
            rect.left = rect.right - size.cx;
            pLayout->rect.right -= size.cx;
        }
    }
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    if (pLayout->hDWP != nullptr) ClsMoveBar(pLayout, m_hWnd, rect);
    return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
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
    if (lParam != 0 && ReflectLastMsg(reinterpret_cast<HWND>(lParam))) return TRUE;
    CWnd *pOwner = GetOwner();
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
    if (pOwner != nullptr && pOwner->m_hWnd != nullptr && pOwner->m_hWnd != m_hWnd) {
        *pResult = ::SendMessageA(pOwner->m_hWnd, WM_NOTIFY, wParam, lParam);
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

// Tooltips ---------------------------------------------------------------------------------------

int CControlBar::OnToolTipHitTest(CPoint point, CPoint *pptCentre) const {
    HWND hChild = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (hChild == nullptr || hChild == m_hWnd) return CLS_TOOL_NONE;
    int nID = ::GetDlgCtrlID(hChild);
    if (nID == 0 || nID == -1 || nID == 0xFFFF) return CLS_TOOL_NONE;
    if (pptCentre != nullptr) {
        CRect rect;
        ::GetWindowRect(hChild, &rect);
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
    int nNewLine = strFull.Find('\n');
    if (nNewLine < 0) return FALSE;
    rPrompt = strFull.Left(nNewLine);
    rTip = strFull.Mid(nNewLine + 1);
    return TRUE;
}

// Which tool is under the screen point, if tips may show there at all.
static int ClsTipHitTest(CControlBar *pBar, CPoint ptScreen) {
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
        if (message == WM_TIMER && ptScreen == pState->ptLast) {
            StartTipTimer(CLS_TIP_DELAY_REFRESH);
            ShowTip(ptScreen, nHit);
        } else if (nHit == pState->nLastHit && pState->pTipBar == this) {
            // the same tool: the tip stays
        } else {
            DestroyTipWindow(FALSE, TRUE);
            pState->bTipsActive = TRUE;
            StartTipTimer(CLS_TIP_DELAY_NEXT);
        }
    } else if (ptScreen != pState->ptLast) {
        DestroyTipWindow(FALSE, TRUE);
        StartTipTimer(CLS_TIP_DELAY_FIRST);
    }
}

void CControlBar::RelayTipOffTools(BOOL bOverBar) {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    // Over the bar's own space an active run of tips goes on to the next tool.
    BOOL bEnd = !bOverBar || !pState->bTipsActive;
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
    pState->ptLast = ptScreen;
}

void CControlBar::ShowTip(CPoint ptScreen, int nHit) {
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    if (nHit == pState->nLastHit && pState->pTipBar == this && pState->pTipWnd != nullptr) return;
    DestroyTipWindow(FALSE, FALSE);
    pState->nLastHit = nHit;
    pState->pTipBar = this;
    CString strTip, strPrompt;
    if (!GetToolTexts(nHit, strTip, strPrompt)) return;
    if ((m_dwStyle & CBRS_TOOLTIPS) != 0 && !strTip.IsEmpty()) {
        CWnd *pTip = CreateTipWindow();
        if (pTip != nullptr) {
            pTip->SetWindowText(strTip);
            CRect rectTip;
            pTip->GetWindowRect(&rectTip);
            CPoint ptClient(ptScreen);
            ScreenToClient(&ptClient);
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
            if (x + rectTip.Width() > cxScreen) x = cxScreen - rectTip.Width();
            if (x < 0) x = 0;
            if (y + rectTip.Height() > cyScreen) y = ptScreen.y - rectTip.Height() - cyCursor / 4;
            ::SetWindowPos(pTip->m_hWnd, HWND_TOPMOST, x, y, 0, 0,
                           SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            pTip->UpdateWindow();
        }
    }
    if ((m_dwStyle & CBRS_FLYBY) != 0 && !strPrompt.IsEmpty()) {
        CWnd *pOwner = GetOwner();
        if (pOwner != nullptr && pOwner->m_hWnd != nullptr) {
            ::SendMessageA(pOwner->m_hWnd, WM_SETMESSAGESTRING, 0,
                           reinterpret_cast<LPARAM>(strPrompt.operator LPCSTR()));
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
        GetTipState()->bTipsActive = TRUE;
    }
    RelayTipEvent(WM_TIMER, pt);
}

BOOL CControlBar::PreTranslateMessage(MSG *pMsg) {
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

// CToolBar ------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CANCELMODE()
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

static const int kSeparatorSize = 8;

CToolBar::CToolBar() : m_sizeButton(23, 22), m_sizeImage(16, 15) {}

CToolBar::~CToolBar() {
    if (m_hWnd != nullptr) DestroyWindow();
    delete[] m_pButtons;
    if (m_hbmImages != nullptr) ::DeleteObject(m_hbmImages);
}

BOOL CToolBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    if (nID == AFX_IDW_TOOLBAR) dwStyle |= CBRS_HIDE_INPLACE;
    return CreateBar(pParentWnd, dwStyle, nID);
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
    if (m_hWnd != nullptr) Invalidate();
}

BOOL CToolBar::LoadBitmap(UINT nIDBitmap) {
    HBITMAP hbm = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDBitmap));
    if (hbm == nullptr) return FALSE;
    return SetBitmap(hbm);
}

BOOL CToolBar::SetBitmap(HBITMAP hbmImages) {
    if (m_hbmImages != nullptr && m_hbmImages != hbmImages) ::DeleteObject(m_hbmImages);
    m_hbmImages = hbmImages;
    if (m_hWnd != nullptr) Invalidate();
    return hbmImages != nullptr;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) {
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRsrc = ::FindResourceA(hInst, MAKEINTRESOURCEA(nIDResource), MAKEINTRESOURCEA(241));
    if (hRsrc == nullptr) return FALSE;
    HGLOBAL hGlobal = ::LoadResource(hInst, hRsrc);
    DWORD cbSize = ::SizeofResource(hInst, hRsrc);
    const BYTE *pBytes = hGlobal != nullptr ? static_cast<const BYTE *>(::LockResource(hGlobal)) : nullptr;
    if (pBytes == nullptr) return FALSE;
    // Two layouts are met: 16-bit fields (version 1, width, height, count, ids) and, from
    // some resource compilers, 32-bit fields without the version (width, height, count,
    // ids). Anything else, or a resource shorter than its count says, is refused.
    UINT cxImage = 0, cyImage = 0, nCount = 0;
    std::vector<UINT> ids;
    auto word = [pBytes](DWORD i) { return static_cast<UINT>(pBytes[2 * i] | (pBytes[2 * i + 1] << 8)); };
    auto dword = [pBytes](DWORD i) {
        return static_cast<UINT>(pBytes[4 * i] | (pBytes[4 * i + 1] << 8) | (pBytes[4 * i + 2] << 16) |
                                 (static_cast<UINT>(pBytes[4 * i + 3]) << 24));
    };
    if (cbSize >= 12 && dword(2) < 0x10000u && cbSize == 12u + 4u * dword(2) && dword(0) > 0 &&
        dword(0) < 256 && dword(1) > 0 && dword(1) < 256) {
        cxImage = dword(0);
        cyImage = dword(1);
        nCount = dword(2);
        for (UINT i = 0; i < nCount; ++i) ids.push_back(dword(3 + i));
    } else if (cbSize >= 8 && word(0) == 1 && cbSize >= 8u + 2u * word(3) && word(1) > 0 && word(2) > 0) {
        cxImage = word(1);
        cyImage = word(2);
        nCount = word(3);
        for (UINT i = 0; i < nCount; ++i) ids.push_back(word(4 + i));
    } else {
        return FALSE;
    }
    if (!SetButtons(ids.empty() ? nullptr : ids.data(), static_cast<int>(nCount))) return FALSE;
    SetSizes(CSize(static_cast<int>(cxImage) + 7, static_cast<int>(cyImage) + 7),
             CSize(static_cast<int>(cxImage), static_cast<int>(cyImage)));
    return LoadBitmap(nIDResource);
}

BOOL CToolBar::SetButtons(const UINT *lpIDArray, int nIDCount) {
    if (nIDCount < 0) return FALSE;
    Button *pNew = new Button[nIDCount > 0 ? nIDCount : 1];
    int iImage = 0;
    for (int i = 0; i < nIDCount; ++i) {
        UINT nID = lpIDArray != nullptr ? lpIDArray[i] : ID_SEPARATOR;
        pNew[i].nID = nID;
        pNew[i].rect = CRect(0, 0, 0, 0);
        if (nID == ID_SEPARATOR) {
            pNew[i].nStyle = TBBS_SEPARATOR;
            pNew[i].iImage = kSeparatorSize;
        } else {
            pNew[i].nStyle = TBBS_BUTTON;
            pNew[i].iImage = iImage++;
        }
    }
    delete[] m_pButtons;
    m_pButtons = pNew;
    m_nCount = nIDCount;
    m_iButtonCapture = -1;
    if (m_hWnd != nullptr) {
        Layout(
            !IsFloating() ? (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || (m_dwStyle & CBRS_ALIGN_ANY) == 0 : TRUE,
            IsFloating() ? m_nMRUWidth : 0, TRUE);
        Invalidate();
    }
    return TRUE;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
    for (int i = 0; i < m_nCount; ++i)
        if (m_pButtons[i].nID == nIDFind) return i;
    return -1;
}

UINT CToolBar::GetItemID(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return 0;
    return m_pButtons[nIndex].nID;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    if (nIndex < 0 || nIndex >= m_nCount) {
        ::SetRectEmpty(lpRect);
        return;
    }
    *lpRect = m_pButtons[nIndex].rect;
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return 0;
    return m_pButtons[nIndex].nStyle;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
    if (nIndex < 0 || nIndex >= m_nCount) return;
    if (m_pButtons[nIndex].nStyle != nStyle) {
        m_pButtons[nIndex].nStyle = nStyle;
        InvalidateButton(nIndex);
    }
}

void CToolBar::GetButtonInfo(int nIndex, UINT &nID, UINT &nStyle, int &iImage) const {
    if (nIndex < 0 || nIndex >= m_nCount) {
        nID = 0, nStyle = 0, iImage = 0;
        return;
    }
    nID = m_pButtons[nIndex].nID;
    nStyle = m_pButtons[nIndex].nStyle;
    iImage = m_pButtons[nIndex].iImage;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
    if (nIndex < 0 || nIndex >= m_nCount) return;
    m_pButtons[nIndex].nID = nID;
    m_pButtons[nIndex].nStyle = nStyle;
    m_pButtons[nIndex].iImage = iImage;
    if (m_hWnd != nullptr) Invalidate();
}

void CToolBar::InvalidateButton(int nIndex) {
    if (m_hWnd == nullptr || nIndex < 0 || nIndex >= m_nCount) return;
    CRect rect = m_pButtons[nIndex].rect;
    ::InvalidateRect(m_hWnd, &rect, TRUE);
}

CSize CToolBar::Layout(BOOL bHorz, int nWidth, BOOL bPlace) {
    CRect rectInside(0, 0, 0, 0);
    CalcInsideRect(rectInside, bHorz);
    const int xOrg = rectInside.left, yOrg = rectInside.top;
    const int cxExtra = -rectInside.Width(), cyExtra = -rectInside.Height();
    int cxMax = 0, cyMax = 0;
    if (nWidth > 0) {
        // Floating: rows no wider than the width (a button wider than it still stands alone).
        int cxAvail = nWidth - cxExtra;
        int i = 0;
        int y = 0;
        while (i < m_nCount) {
            int nRowStart = i;
            // A separator at the start of a row has no place.
            while (nRowStart < m_nCount && (m_pButtons[nRowStart].nStyle & TBBS_SEPARATOR)) {
                if (bPlace) m_pButtons[nRowStart].rect.SetRectEmpty();
                m_pButtons[nRowStart].nStyle |= TBBS_WRAPPED;
                ++nRowStart;
            }
            if (nRowStart >= m_nCount) break;
            int x = 0, nEnd = nRowStart, nLastSep = -1;
            for (; nEnd < m_nCount; ++nEnd) {
                BOOL bSep = (m_pButtons[nEnd].nStyle & TBBS_SEPARATOR) != 0;
                int cx = bSep ? kSeparatorSize : m_sizeButton.cx;
                if (!bSep && nEnd > nRowStart && x + cx > cxAvail) break;
                if (bSep) nLastSep = nEnd;
                x += cx;
            }
            // Break after the last separator in the row, so groups stay together.
            if (nEnd < m_nCount && nLastSep > nRowStart) nEnd = nLastSep + 1;
            int xRow = 0;
            for (int k = nRowStart; k < nEnd; ++k) {
                Button &b = m_pButtons[k];
                BOOL bSep = (b.nStyle & TBBS_SEPARATOR) != 0;
                b.nStyle &= ~TBBS_WRAPPED;
                int cx = bSep ? kSeparatorSize : m_sizeButton.cx;
                BOOL bTrailingSep = bSep && k == nEnd - 1 && nEnd < m_nCount;
                if (bTrailingSep) {
                    b.nStyle |= TBBS_WRAPPED;
                    if (bPlace) b.rect.SetRectEmpty();
                    continue;
                }
                if (bPlace)
                    b.rect.SetRect(xOrg + xRow, yOrg + y, xOrg + xRow + cx, yOrg + y + m_sizeButton.cy);
                xRow += cx;
            }
            // Separators that end the row do not count towards its width.
            int xUsed = xRow;
            for (int k = nEnd - 1; k >= nRowStart && (m_pButtons[k].nStyle & TBBS_SEPARATOR); --k)
                if (!(m_pButtons[k].nStyle & TBBS_WRAPPED)) xUsed -= kSeparatorSize;
            cxMax = std::max(cxMax, xUsed);
            y += m_sizeButton.cy;
            i = nEnd;
        }
        cyMax = y;
    } else if (bHorz) {
        int x = 0;
        for (int i = 0; i < m_nCount; ++i) {
            Button &b = m_pButtons[i];
            b.nStyle &= ~TBBS_WRAPPED;
            int cx = (b.nStyle & TBBS_SEPARATOR) ? kSeparatorSize : m_sizeButton.cx;
            if (bPlace) b.rect.SetRect(xOrg + x, yOrg, xOrg + x + cx, yOrg + m_sizeButton.cy);
            x += cx;
        }
        cxMax = x;
        cyMax = m_nCount > 0 ? m_sizeButton.cy : 0;
    } else {
        int y = 0;
        for (int i = 0; i < m_nCount; ++i) {
            Button &b = m_pButtons[i];
            b.nStyle &= ~TBBS_WRAPPED;
            int cy = (b.nStyle & TBBS_SEPARATOR) ? kSeparatorSize : m_sizeButton.cy;
            if (bPlace) b.rect.SetRect(xOrg, yOrg + y, xOrg + m_sizeButton.cx, yOrg + y + cy);
            y += cy;
        }
        cyMax = y;
        cxMax = m_nCount > 0 ? m_sizeButton.cx : 0;
    }
    return CSize(cxMax + cxExtra, cyMax + cyExtra);
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    if (IsFloating()) return Layout(TRUE, m_nMRUWidth, FALSE);
    CSize size = Layout(bHorz, 0, FALSE);
    if (bStretch) {
        if (bHorz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

CSize CToolBar::CalcDynamicLayout(int nLength, DWORD dwMode) {
    if (dwMode & (LM_HORZDOCK | LM_VERTDOCK))
        return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZDOCK) != 0);
    int nWidth = m_nMRUWidth;
    if (!(dwMode & LM_MRUWIDTH) && nLength > 0) {
        if (dwMode & LM_LENGTHY) {
            // The narrowest width whose rows fit the height.
            int cxSingle = Layout(TRUE, 32767, FALSE).cx;
            nWidth = cxSingle;
            for (int cx = m_sizeButton.cx; cx < cxSingle; cx += m_sizeButton.cx) {
                if (Layout(TRUE, cx, FALSE).cy <= nLength) {
                    nWidth = cx;
                    break;
                }
            }
        } else {
            nWidth = nLength;
        }
    }
    CSize size = Layout(TRUE, nWidth, FALSE);
    if (dwMode & LM_COMMIT) m_nMRUWidth = nWidth;
    return size;
}

void CToolBar::OnWindowPosChanged(WINDOWPOS *lpWndPos) {
    CWnd::OnWindowPosChanged(lpWndPos);
    if (IsFloating())
        Layout(TRUE, m_nMRUWidth, TRUE);
    else
        Layout((m_dwStyle & CBRS_ORIENT_VERT) == 0, 0, TRUE);
    if ((lpWndPos->flags & SWP_NOSIZE) == 0) Invalidate();
}

void CToolBar::DrawButton(CDC *pDC, const Button &button) {
    HDC hDC = pDC->m_hDC;
    CRect rect = button.rect;
    if (button.nStyle & TBBS_SEPARATOR) {
        if (rect.IsRectEmpty()) return;
        // An etched line across the middle of the gap.
        if (rect.Width() <= rect.Height()) {
            CRect line(rect.left + rect.Width() / 2 - 1, rect.top + 2, rect.left + rect.Width() / 2 + 1,
                       rect.bottom - 2);
            ::DrawEdge(hDC, &line, EDGE_ETCHED, BF_LEFT);
        } else {
            CRect line(rect.left + 2, rect.top + rect.Height() / 2 - 1, rect.right - 2,
                       rect.top + rect.Height() / 2 + 1);
            ::DrawEdge(hDC, &line, EDGE_ETCHED, BF_TOP);
        }
        return;
    }
    BOOL bDown = (button.nStyle & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    ::FillRect(hDC, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    if (button.nStyle & TBBS_CHECKED && !(button.nStyle & TBBS_PRESSED)) {
        // A checked button shows a dithered face.
        CRect rectFace(rect);
        rectFace.DeflateRect(1, 1);
        HGDIOBJ hOld = ::SelectObject(hDC, CDC::GetHalftoneBrush()->m_hObject);
        COLORREF crText = ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        COLORREF crBk = ::SetBkColor(hDC, ::GetSysColor(COLOR_BTNFACE));
        ::PatBlt(hDC, rectFace.left, rectFace.top, rectFace.Width(), rectFace.Height(), PATCOPY);
        ::SetTextColor(hDC, crText);
        ::SetBkColor(hDC, crBk);
        ::SelectObject(hDC, hOld);
    }
    ::DrawEdge(hDC, &rect, bDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    if (m_hbmImages == nullptr) return;
    int x = rect.left + (rect.Width() - m_sizeImage.cx) / 2 + (bDown ? 1 : 0);
    int y = rect.top + (rect.Height() - m_sizeImage.cy) / 2 + (bDown ? 1 : 0);
    HDC hMem = ::CreateCompatibleDC(hDC);
    if (hMem == nullptr) return;
    HGDIOBJ hOldBmp = ::SelectObject(hMem, m_hbmImages);
    if (button.nStyle & TBBS_DISABLED) {
        // The image cut out and drawn embossed by the system.
        HBITMAP hbmOne = ::CreateCompatibleBitmap(hDC, m_sizeImage.cx, m_sizeImage.cy);
        HDC hOne = ::CreateCompatibleDC(hDC);
        if (hbmOne != nullptr && hOne != nullptr) {
            HGDIOBJ hOldOne = ::SelectObject(hOne, hbmOne);
            ::BitBlt(hOne, 0, 0, m_sizeImage.cx, m_sizeImage.cy, hMem, button.iImage * m_sizeImage.cx, 0,
                     SRCCOPY);
            ::SelectObject(hOne, hOldOne);
            ::DrawStateA(hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(hbmOne), 0, x, y, m_sizeImage.cx,
                         m_sizeImage.cy, DST_BITMAP | DSS_DISABLED);
        }
        if (hOne != nullptr) ::DeleteDC(hOne);
        if (hbmOne != nullptr) ::DeleteObject(hbmOne);
    } else {
        ::BitBlt(hDC, x, y, m_sizeImage.cx, m_sizeImage.cy, hMem, button.iImage * m_sizeImage.cx, 0, SRCCOPY);
    }
    ::SelectObject(hMem, hOldBmp);
    ::DeleteDC(hMem);
}

void CToolBar::DoPaint(CDC *pDC) {
    CControlBar::DoPaint(pDC);
    CRect rectClip;
    ::GetClipBox(pDC->m_hDC, &rectClip);
    for (int i = 0; i < m_nCount; ++i) {
        CRect rectInter;
        if (rectInter.IntersectRect(&m_pButtons[i].rect, &rectClip)) DrawButton(pDC, m_pButtons[i]);
    }
}

int CToolBar::HitTestButton(CPoint point) const {
    for (int i = 0; i < m_nCount; ++i) {
        const Button &b = m_pButtons[i];
        if (b.nStyle & TBBS_SEPARATOR) continue;
        if (b.rect.PtInRect(point)) return i;
    }
    return -1;
}

int CToolBar::OnToolTipHitTest(CPoint point, CPoint *pptCentre) const {
    int nHit = CControlBar::OnToolTipHitTest(point, pptCentre);
    if (nHit != CLS_TOOL_NONE) return nHit;
    int i = HitTestButton(point);
    if (i < 0 || m_pButtons[i].nID == 0) return CLS_TOOL_NONE;
    if (pptCentre != nullptr) {
        CRect rect = m_pButtons[i].rect;
        ClientToScreen(&rect);
        pptCentre->x = rect.left + rect.Width() / 2;
    }
    return static_cast<int>(m_pButtons[i].nID);
}

void CToolBar::OnLButtonDown(UINT nFlags, CPoint point) {
    int i = HitTestButton(point);
    if (i < 0 || (m_pButtons[i].nStyle & TBBS_DISABLED)) {
        CControlBar::OnLButtonDown(nFlags, point);
        return;
    }
    m_iButtonCapture = i;
    SetCapture();
    m_pButtons[i].nStyle |= TBBS_PRESSED;
    InvalidateButton(i);
    UpdateWindow();
}

void CToolBar::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_iButtonCapture >= 0 && m_iButtonCapture < m_nCount) {
        Button &b = m_pButtons[m_iButtonCapture];
        BOOL bIn = b.rect.PtInRect(point);
        BOOL bWas = (b.nStyle & TBBS_PRESSED) != 0;
        if (bIn != bWas) {
            if (bIn)
                b.nStyle |= TBBS_PRESSED;
            else
                b.nStyle &= ~TBBS_PRESSED;
            InvalidateButton(m_iButtonCapture);
            UpdateWindow();
        }
        return;
    }
    CControlBar::OnMouseMove(nFlags, point);
}

void CToolBar::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_iButtonCapture < 0 || m_iButtonCapture >= m_nCount) {
        CControlBar::OnLButtonUp(nFlags, point);
        return;
    }
    int i = m_iButtonCapture;
    m_iButtonCapture = -1;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    Button &b = m_pButtons[i];
    BOOL bClicked = b.rect.PtInRect(point) && !(b.nStyle & TBBS_DISABLED);
    b.nStyle &= ~TBBS_PRESSED;
    if (bClicked && (b.nStyle & TBBS_CHECKBOX) && !(b.nStyle & TBBS_GROUP)) b.nStyle ^= TBBS_CHECKED;
    InvalidateButton(i);
    UpdateWindow();
    if (bClicked) {
        // Posted like a menu command, so the frame tests the command's state first.
        CWnd *pOwner = GetOwner();
        HWND hTarget = pOwner != nullptr ? pOwner->m_hWnd : ::GetParent(m_hWnd);
        if (hTarget != nullptr) ::PostMessageA(hTarget, WM_COMMAND, MAKEWPARAM(b.nID, 0), 0);
    }
}

void CToolBar::OnCancelMode() {
    if (m_iButtonCapture >= 0 && m_iButtonCapture < m_nCount) {
        m_pButtons[m_iButtonCapture].nStyle &= ~TBBS_PRESSED;
        InvalidateButton(m_iButtonCapture);
        m_iButtonCapture = -1;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    CControlBar::OnCancelMode();
}

namespace {
// Updates one toolbar button's state bits.
class CClsToolCmdUI : public CCmdUI {
public:
    CToolBar *m_pBar = nullptr;
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        UINT nStyle = m_pBar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_DISABLED;
        if (!bOn) nStyle |= TBBS_DISABLED;
        m_pBar->SetButtonStyle(static_cast<int>(m_nIndex), nStyle);
    }
    void SetCheck(int nCheck) override {
        UINT nStyle =
            m_pBar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (nCheck == 1) nStyle |= TBBS_CHECKED;
        if (nCheck == 2) nStyle |= TBBS_INDETERMINATE;
        m_pBar->SetButtonStyle(static_cast<int>(m_nIndex), nStyle | TBBS_CHECKBOX);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(LPCSTR) override {}
};

class CClsStatusCmdUI : public CCmdUI {
public:
    CStatusBar *m_pBar = nullptr;
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        UINT nStyle = m_pBar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_DISABLED;
        if (!bOn) nStyle |= SBPS_DISABLED;
        m_pBar->SetPaneStyle(static_cast<int>(m_nIndex), nStyle);
    }
    void SetCheck(int nCheck) override {
        UINT nStyle = m_pBar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_POPOUT;
        if (nCheck != 0) nStyle |= SBPS_POPOUT;
        m_pBar->SetPaneStyle(static_cast<int>(m_nIndex), nStyle);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(LPCSTR lpszText) override { m_pBar->SetPaneText(static_cast<int>(m_nIndex), lpszText); }
};
}  // namespace

void CToolBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) {
    CClsToolCmdUI state;
    state.m_pBar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_nCount);
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pButtons[i].nStyle & TBBS_SEPARATOR) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = m_pButtons[i].nID;
        state.DoUpdate(reinterpret_cast<CCmdTarget *>(pTarget), bDisableIfNoHndler);
    }
}

// CStatusBar --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_WM_SIZE()
END_MESSAGE_MAP()

CStatusBar::CStatusBar() {
    m_hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    HDC hDC = ::GetDC(nullptr);
    HGDIOBJ hOld = ::SelectObject(hDC, m_hFont);
    TEXTMETRICA tm;
    ::GetTextMetricsA(hDC, &tm);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(nullptr, hDC);
    m_cyFont = tm.tmHeight;
}

CStatusBar::~CStatusBar() {
    if (m_hWnd != nullptr) DestroyWindow();
    delete[] m_pPanes;
}

BOOL CStatusBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateBar(pParentWnd, dwStyle, nID);
}

static int ClsTextWidth(HFONT hFont, LPCSTR lpsz) {
    HDC hDC = ::GetDC(nullptr);
    HGDIOBJ hOld = ::SelectObject(hDC, hFont);
    SIZE size = {0, 0};
    ::GetTextExtentPoint32A(hDC, lpsz, lstrlenA(lpsz), &size);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(nullptr, hDC);
    return size.cx;
}

BOOL CStatusBar::SetIndicators(const UINT *lpIDArray, int nIDCount) {
    if (nIDCount < 0 || (nIDCount > 0 && lpIDArray == nullptr)) return FALSE;
    Pane *pNew = new Pane[nIDCount > 0 ? nIDCount : 1];
    BOOL bOK = TRUE;
    for (int i = 0; i < nIDCount; ++i) {
        Pane &p = pNew[i];
        p.nID = lpIDArray[i];
        p.nStyle = SBPS_NORMAL;
        p.cxText = 0;
        if (p.nID != ID_SEPARATOR) {
            if (!p.strText.LoadString(AfxGetResourceHandle(), p.nID))
                bOK = FALSE;  // a missing text: empty pane
            p.cxText = ClsTextWidth(m_hFont, p.strText);
        } else if (i == 0) {
            p.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
        }
    }
    delete[] m_pPanes;
    m_pPanes = pNew;
    m_nCount = nIDCount;
    LayoutPanes();
    if (m_hWnd != nullptr) Invalidate();
    return bOK;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (int i = 0; i < m_nCount; ++i)
        if (m_pPanes[i].nID == nIDFind) return i;
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
    return nIndex >= 0 && nIndex < m_nCount ? m_pPanes[nIndex].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    if (nIndex < 0 || nIndex >= m_nCount) {
        ::SetRectEmpty(lpRect);
        return;
    }
    *lpRect = m_pPanes[nIndex].rect;
}

CString CStatusBar::GetPaneText(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return CString();
    return m_pPanes[nIndex].strText;
}

void CStatusBar::GetPaneText(int nIndex, CString &rString) const { rString = GetPaneText(nIndex); }

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate) {
    if (nIndex < 0 || nIndex >= m_nCount) return FALSE;
    Pane &p = m_pPanes[nIndex];
    CString strNew(lpszNewText != nullptr ? lpszNewText : "");
    if (p.strText == strNew) return TRUE;
    p.strText = strNew;
    if (bUpdate && m_hWnd != nullptr) {
        CRect rect = p.rect;
        ::InvalidateRect(m_hWnd, &rect, TRUE);
    }
    return TRUE;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT &nID, UINT &nStyle, int &cxWidth) const {
    if (nIndex < 0 || nIndex >= m_nCount) {
        nID = 0, nStyle = 0, cxWidth = 0;
        return;
    }
    nID = m_pPanes[nIndex].nID;
    nStyle = m_pPanes[nIndex].nStyle;
    cxWidth = m_pPanes[nIndex].cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
    if (nIndex < 0 || nIndex >= m_nCount) return;
    m_pPanes[nIndex].nID = nID;
    m_pPanes[nIndex].nStyle = nStyle;
    m_pPanes[nIndex].cxText = std::max(0, cxWidth);
    LayoutPanes();
    if (m_hWnd != nullptr) Invalidate();
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
    return nIndex >= 0 && nIndex < m_nCount ? m_pPanes[nIndex].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
    if (nIndex < 0 || nIndex >= m_nCount || m_pPanes[nIndex].nStyle == nStyle) return;
    BOOL bRelayout = ((m_pPanes[nIndex].nStyle ^ nStyle) & SBPS_STRETCH) != 0;
    m_pPanes[nIndex].nStyle = nStyle;
    if (bRelayout) LayoutPanes();
    if (m_hWnd != nullptr) {
        CRect rect = m_pPanes[nIndex].rect;
        ::InvalidateRect(m_hWnd, &rect, TRUE);
    }
}

void CStatusBar::CalcInsideRect(CRect &rect, BOOL bHorz) const { CControlBar::CalcInsideRect(rect, bHorz); }

// Each pane: 1-pixel edge and 2-pixel padding on either side of its text.
static const int kPaneChrome = 6;
static const int kPaneGap = 2;

CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    CRect rect(0, 0, 0, 0);
    CalcInsideRect(rect, bHorz);
    CSize size(-rect.Width(), -rect.Height() + m_cyFont + 4);
    for (int i = 0; i < m_nCount; ++i) size.cx += m_pPanes[i].cxText + kPaneChrome + (i > 0 ? kPaneGap : 0);
    if (bStretch) size.cx = 32767;
    return size;
}

void CStatusBar::LayoutPanes() {
    if (m_hWnd == nullptr) return;
    CRect rectInside;
    GetClientRect(&rectInside);
    CalcInsideRect(rectInside, TRUE);
    int cxFixed = 0, nStretch = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pPanes[i].nStyle & SBPS_STRETCH)
            ++nStretch;
        else
            cxFixed += m_pPanes[i].cxText + kPaneChrome;
        if (i > 0) cxFixed += kPaneGap;
    }
    int cxSlack = std::max(0, rectInside.Width() - cxFixed);
    int x = rectInside.left;
    for (int i = 0; i < m_nCount; ++i) {
        Pane &p = m_pPanes[i];
        int cx = p.cxText + kPaneChrome;
        if (p.nStyle & SBPS_STRETCH) {
            cx = nStretch > 0 ? cxSlack / nStretch : 0;
            cxSlack -= cx;
            --nStretch;
        }
        p.rect.SetRect(x, rectInside.top, x + cx, rectInside.bottom);
        x += cx + kPaneGap;
    }
}

void CStatusBar::OnSize(UINT nType, int cx, int cy) {
    CControlBar::OnSize(nType, cx, cy);
    LayoutPanes();
    Invalidate();
}

void CStatusBar::DoPaint(CDC *pDC) {
    CControlBar::DoPaint(pDC);
    HDC hDC = pDC->m_hDC;
    HGDIOBJ hOld = ::SelectObject(hDC, m_hFont);
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < m_nCount; ++i) {
        const Pane &p = m_pPanes[i];
        CRect rect = p.rect;
        if (rect.IsRectEmpty()) continue;
        if (!(p.nStyle & SBPS_NOBORDERS))
            ::DrawEdge(hDC, &rect, (p.nStyle & SBPS_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        if (p.nStyle & SBPS_DISABLED) continue;
        CRect rectText(rect);
        rectText.DeflateRect(3, 1);
        ::DrawTextA(hDC, p.strText, -1, &rectText,
                    DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    ::SelectObject(hDC, hOld);
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
    if (m_nCount == 0) return FALSE;
    SetPaneText(0, reinterpret_cast<LPCSTR>(lParam));
    if (m_hWnd != nullptr) UpdateWindow();
    return TRUE;
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0 || lParam == 0) return 0;
    CString str = GetPaneText(0);
    int n = std::min(static_cast<int>(wParam) - 1, str.GetLength());
    LPSTR lpsz = reinterpret_cast<LPSTR>(lParam);
    std::memcpy(lpsz, static_cast<LPCSTR>(str), static_cast<size_t>(n));
    lpsz[n] = '\0';
    return n;
}

LRESULT CStatusBar::OnGetTextLength(WPARAM, LPARAM) { return GetPaneText(0).GetLength(); }

void CStatusBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL) {
    CClsStatusCmdUI state;
    state.m_pBar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_nCount);
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pPanes[i].nID == ID_SEPARATOR) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = m_pPanes[i].nID;
        // An indicator keeps its state when nothing updates it.
        state.DoUpdate(reinterpret_cast<CCmdTarget *>(pTarget), FALSE);
    }
}

// CDockBar ------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParentDock)
END_MESSAGE_MAP()

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating) {
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
}

CDockBar::~CDockBar() {
    // The bars outlive their dock bar only as objects: they are no longer docked.
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(m_arrBars[i]);
        if (pBar != nullptr && pBar->m_pDockBar == this) pBar->m_pDockBar = nullptr;
    }
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CDockBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateBar(pParentWnd, dwStyle, nID);
}

int CDockBar::FindBar(const CControlBar *pBar) const {
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (m_arrBars[i] == pBar) return static_cast<int>(i);
    return -1;
}

int CDockBar::GetDockedCount() const {
    int n = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (m_arrBars[i] != nullptr) ++n;
    return n;
}

int CDockBar::GetDockedVisibleCount() const {
    int n = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(m_arrBars[i]);
        if (pBar != nullptr && pBar->IsVisible()) ++n;
    }
    return n;
}

BOOL CDockBar::RemoveControlBar(CControlBar *pBar) {
    int i = FindBar(pBar);
    if (i < 0) return FALSE;
    m_arrBars.RemoveAt(i);
    // A row left empty goes: two row ends in a row, or a row end at the start.
    if ((i == 0 || m_arrBars[i - 1] == nullptr) && i < m_arrBars.GetSize() && m_arrBars[i] == nullptr)
        m_arrBars.RemoveAt(i);
    if (pBar->m_pDockBar == this) pBar->m_pDockBar = nullptr;
    if (m_bFloating && GetDockedCount() == 0 && m_hWnd != nullptr) {
        // The floating frame goes once its last bar left; not now, because the request
        // may come from inside that frame's own message handling.
        HWND hFrame = ::GetParent(m_hWnd);
        if (hFrame != nullptr) {
            ::ShowWindow(hFrame, SW_HIDE);
            ::PostMessageA(hFrame, WM_CLS_DESTROYEMPTYFLOAT, 0, 0);
        }
    }
    return TRUE;
}

// Row bands of the current layout, along the dock bar's thickness (y for horizontal bars).
namespace {
struct ClsRowBand {
    int nFirst;  // index of the row's first entry in m_arrBars
    int nTop;
    int nThick;
};
}  // namespace

void CDockBar::DockControlBar(CControlBar *pBar, LPCRECT lpRect) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    if (pBar->m_pDockBar != nullptr && pBar->m_pDockBar != this) pBar->m_pDockBar->RemoveControlBar(pBar);
    RemoveControlBar(pBar);
    BOOL bHorz = IsHorz() || m_bFloating;

    // The rows as they stand now.
    ClsRowBand bands[64];
    int nBands = 0;
    {
        int nFirst = 0, nTop = 0;
        for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
            CControlBar *p = static_cast<CControlBar *>(m_arrBars[i]);
            if (p != nullptr) continue;
            // the row from nFirst to i - 1
            int nThick = 0, nRowTop = -1;
            for (INT_PTR k = nFirst; k < i; ++k) {
                CControlBar *q = static_cast<CControlBar *>(m_arrBars[k]);
                if (q == nullptr || !q->IsVisible()) continue;
                CRect r;
                q->GetWindowRect(&r);
                ScreenToClient(&r);
                int t = bHorz ? r.top : r.left;
                int h = bHorz ? r.Height() : r.Width();
                if (nRowTop < 0 || t < nRowTop) nRowTop = t;
                nThick = std::max(nThick, h);
            }
            if (nRowTop < 0) nRowTop = nTop;
            if (nBands < 64) bands[nBands++] = ClsRowBand{nFirst, nRowTop, nThick};
            nTop = nRowTop + nThick;
            nFirst = static_cast<int>(i) + 1;
        }
    }

    CPoint ptPos(0, 0);
    int nInsertAt = -1;  // index in m_arrBars
    BOOL bNewRow = TRUE;
    if (lpRect != nullptr) {
        CRect rect(*lpRect);
        ScreenToClient(&rect);
        ptPos = rect.TopLeft();
        int nCoord = bHorz ? rect.top : rect.left;
        int nAlong = bHorz ? rect.left : rect.top;
        int nRow = -1;
        for (int b = 0; b < nBands; ++b) {
            int nHalf = std::max(1, bands[b].nThick / 2);
            if (nCoord < bands[b].nTop - nHalf) {
                nInsertAt = bands[b].nFirst;  // a new row before this one
                bNewRow = TRUE;
                break;
            }
            if (nCoord < bands[b].nTop + nHalf) {
                nRow = b;
                break;
            }
            int nNextTop = b + 1 < nBands ? bands[b + 1].nTop : INT_MAX;
            int nNextHalf = b + 1 < nBands ? std::max(1, bands[b + 1].nThick / 2) : 0;
            if (nCoord < nNextTop - nNextHalf) {
                nInsertAt = b + 1 < nBands ? bands[b + 1].nFirst : static_cast<int>(m_arrBars.GetSize());
                bNewRow = TRUE;
                break;
            }
        }
        if (nRow >= 0) {
            bNewRow = FALSE;
            // In the row, before the first bar that starts further along.
            int i = bands[nRow].nFirst;
            for (; i < m_arrBars.GetSize() && m_arrBars[i] != nullptr; ++i) {
                CControlBar *q = static_cast<CControlBar *>(m_arrBars[i]);
                CRect r;
                q->GetWindowRect(&r);
                ScreenToClient(&r);
                int nStart =
                    q->IsVisible() ? (bHorz ? r.left : r.top) : (bHorz ? q->m_ptDockPos.x : q->m_ptDockPos.y);
                if (nStart > nAlong) break;
            }
            nInsertAt = i;
        }
    }
    pBar->m_ptDockPos = bHorz ? CPoint(ptPos.x, 0) : CPoint(0, ptPos.y);
    if (lpRect == nullptr) pBar->m_ptDockPos = CPoint(0, 0);
    if (nInsertAt < 0) nInsertAt = static_cast<int>(m_arrBars.GetSize());
    m_arrBars.InsertAt(nInsertAt, pBar);
    if (bNewRow) m_arrBars.InsertAt(nInsertAt + 1, static_cast<void *>(nullptr));

    // The bar becomes this dock bar's child and takes its side.
    if (::GetParent(pBar->m_hWnd) != m_hWnd) ::SetParent(pBar->m_hWnd, m_hWnd);
    pBar->m_pDockBar = this;
    DWORD dwOld = pBar->m_dwStyle;
    DWORD dwNew = (dwOld & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | (m_dwStyle & CBRS_ALIGN_ANY);
    if (m_bFloating) dwNew |= CBRS_FLOATING;
    if (dwNew != dwOld) {
        pBar->m_dwStyle = dwNew;
        pBar->OnBarStyleChange(dwOld, dwNew);
    }
    if (!m_bFloating) pBar->m_nLastDockID = static_cast<UINT>(GetDlgCtrlID());
}

CSize CDockBar::LayoutRows(int nLength, BOOL bPlace) {
    BOOL bHorz = IsHorz() || m_bFloating;
    int nTop = 0, nMaxAlong = 0;
    int nRowThick = 0, nAlong = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(m_arrBars[i]);
        if (pBar == nullptr) {
            nTop += nRowThick;
            nRowThick = 0;
            nAlong = 0;
            continue;
        }
        if (!pBar->IsVisible()) continue;
        CSize size = pBar->CalcFixedLayout(FALSE, bHorz);
        int nWant = bHorz ? pBar->m_ptDockPos.x : pBar->m_ptDockPos.y;
        int nPos = std::max(nAlong, nWant);
        if (nLength > 0 && !m_bFloating) {
            // A bar asked for beyond the end moves back as far as the bars before it allow.
            int nExtent = bHorz ? size.cx : size.cy;
            if (nPos + nExtent > nLength) nPos = std::max(nAlong, nLength - nExtent);
        }
        CRect rect = bHorz ? CRect(nPos, nTop, nPos + size.cx, nTop + size.cy)
                           : CRect(nTop, nPos, nTop + size.cx, nPos + size.cy);
        if (bPlace) {
            CRect rectOld;
            pBar->GetWindowRect(&rectOld);
            ScreenToClient(&rectOld);
            if (rectOld != rect)
                ::SetWindowPos(pBar->m_hWnd, nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE);
        }
        nAlong = nPos + (bHorz ? size.cx : size.cy);
        nMaxAlong = std::max(nMaxAlong, nAlong);
        nRowThick = std::max<int>(nRowThick, bHorz ? size.cy : size.cx);
    }
    nTop += nRowThick;
    return bHorz ? CSize(nMaxAlong, nTop) : CSize(nTop, nMaxAlong);
}

CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL) {
    BOOL bHorz = IsHorz() || m_bFloating;
    CSize size = LayoutRows(0, FALSE);
    if (bStretch) {
        if (bHorz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

LRESULT CDockBar::OnSizeParentDock(WPARAM wParam, LPARAM lParam) {
    CSizeParentParams *pLayout = reinterpret_cast<CSizeParentParams *>(lParam);
    if (pLayout == nullptr || m_bFloating) return 0;
    // The dock bar spans its side; its thickness is that of its rows.
    BOOL bHorz = IsHorz();
    CRect rectAvail(pLayout->rect);
    int nLength = bHorz ? rectAvail.Width() : rectAvail.Height();
    CSize size = LayoutRows(nLength, FALSE);
    CRect rect(rectAvail);
    if (bHorz) {
        int cy = std::min(size.cy, std::max<LONG>(0, rectAvail.Height()));
        if (m_dwStyle & CBRS_ALIGN_TOP) {
            rect.bottom = rect.top + cy;
            pLayout->rect.top += cy;
        } else {
            rect.top = rect.bottom - cy;
            pLayout->rect.bottom -= cy;
        }
        pLayout->sizeTotal.cy += cy;
    } else {
        int cx = std::min(size.cx, std::max<LONG>(0, rectAvail.Width()));
        if (m_dwStyle & CBRS_ALIGN_LEFT) {
            rect.right = rect.left + cx;
            pLayout->rect.left += cx;
        } else {
            rect.left = rect.right - cx;
            pLayout->rect.right -= cx;
        }
        pLayout->sizeTotal.cx += cx;
    }
    if (pLayout->hDWP != nullptr) {
        ClsMoveBar(pLayout, m_hWnd, rect);
        LayoutRows(nLength, TRUE);
    }
    (void)wParam;
    return 0;
}

void CDockBar::OnUpdateCmdUI(CFrameWnd *, BOOL) {}

void CDockBar::DoPaint(CDC *pDC) { CControlBar::DoPaint(pDC); }
