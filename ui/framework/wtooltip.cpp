// Tooltips and status prompts of the framework toolbar: the relay of its messages, the
// hit test through its items, the tip's text request, placement and the prompt.
#include "ui/framework/wtooltip.h"

#include <commctrl.h>

#include "ui/framework/wprodinfo.h"
#include "ui/framework/wtoolbar.h"

namespace {

WToolTipRecorder *g_pRecorder = nullptr;

// Longest status prompt the toolbar hands the frame.
const int kPromptMax = 256;

// The window a window finally belongs to: up through parents and owners, so that a
// floating toolbar's frame belongs to the frame that floats it.
HWND OwningTopWindow(HWND hWnd) {
    for (int nHops = 0; hWnd != nullptr && nHops < 64; ++nHops) {
        HWND hUp = (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(hWnd) : ::GetWindow(hWnd, GW_OWNER);
        if (hUp == nullptr) break;
        hWnd = hUp;
    }
    return hWnd;
}

BOOL InsideBar(HWND hBar, HWND hWnd) { return hWnd != nullptr && (hWnd == hBar || ::IsChild(hBar, hWnd)); }

}  // namespace

WToolTipRecorder *WSetToolTipRecorder(WToolTipRecorder *pRecorder) {
    WToolTipRecorder *pOld = g_pRecorder;
    g_pRecorder = pRecorder;
    return pOld;
}

// The window that gets the toolbar's requests and prompts: its owner, else its parent.
static HWND TipOwnerOf(const WNorvaToolBar *pBar) {
    CWnd *pOwner = pBar->GetOwner();
    return pOwner != nullptr && pOwner->m_hWnd != nullptr ? pOwner->m_hWnd : ::GetParent(pBar->m_hWnd);
}

void WNorvaToolBar::StartTipTimer(UINT nElapse) {
    if (g_pRecorder != nullptr) {
        // The recorder takes the timer's place; the state still names the bar.
        CBarTipLock lock;
        GetTipState()->hWndTimer = m_hWnd;
        g_pRecorder->OnTimerSet(this, nElapse);
        return;
    }
    CControlBar::StartTipTimer(nElapse);
}

void WNorvaToolBar::ShowTip(CPoint ptScreen, int nHit) { ShowToolTip(ptScreen, nHit); }

int WNorvaToolBar::OnToolTipHitTest(CPoint point, CPoint *pptCentre) const {
    int nHit = CControlBar::OnToolTipHitTest(point, pptCentre);
    if (nHit != CLS_TOOL_NONE) return nHit;
    // Separators are no tools: nothing to tell about them.
    WToolItem *pItem = HitTest(point.x, point.y);
    if (pItem == nullptr || pItem->IsSeparator()) return CLS_TOOL_NONE;
    return static_cast<int>(pItem->GetId());
}

int WNorvaToolBar::ToolTipHitTest(CPoint ptScreen, int *pnHit) {
    if (pnHit != nullptr) *pnHit = -1;
    if (m_hWnd == nullptr) return -2;
    if (!InsideBar(m_hWnd, ::WindowFromPoint(ptScreen))) return -2;
    HWND hTop = OwningTopWindow(m_hWnd);
    HWND hCapture = ::GetCapture();
    if (hCapture != nullptr && OwningTopWindow(hCapture) == hTop) return -3;
    HWND hActive = ::GetActiveWindow();
    if (hActive == nullptr || OwningTopWindow(hActive) != hTop) return -4;
    if (!::IsWindowEnabled(hTop)) return -5;
    // Typing into a box of the bar: no tip over it. The bar's own focus (an open
    // flyout takes it for its keys) leaves the tips alone.
    HWND hFocus = ::GetFocus();
    if (hFocus != m_hWnd && InsideBar(m_hWnd, hFocus)) return -6;
    CPoint pt = ptScreen;
    ScreenToClient(&pt);
    int nHit = OnToolTipHitTest(pt, nullptr);
    if (nHit == CLS_TOOL_NONE) return -1;
    if (pnHit != nullptr) *pnHit = nHit;
    return 0;
}

void WNorvaToolBar::RelayTipEvent(UINT message, CPoint ptScreen) {
    WNorvaToolBar *pFlyout = GetOpenFlyout();
    if (pFlyout == nullptr || pFlyout == this) RelayToolTipEvent(message, ptScreen);
}

void WNorvaToolBar::RelayToolTipEvent(UINT message, CPoint ptScreen) {
    if (m_hWnd == nullptr) return;
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    CPoint ptClient = ptScreen;
    ScreenToClient(&ptClient);
    switch (message) {
        case WM_NCMOUSEMOVE:
        case WM_TIMER:
        case WM_MOUSEMOVE: {
            int nHit = -1;
            int nCode = ToolTipHitTest(ptScreen, &nHit);
            if (g_pRecorder != nullptr) g_pRecorder->OnRelay(this, message, nCode);
            if (nCode == 0) {
                RelayTipOverTool(message, ptScreen, nHit);
            } else if (nCode == -5 || nCode == -3) {
                DestroyTipWindow(FALSE, FALSE);
                pState->nLastHit = OnToolTipHitTest(ptClient, nullptr);
                if (pState->nLastHit == CLS_TOOL_NONE) pState->pTipBar = nullptr;
            } else {
                RelayTipOffTools(nCode == -1);
            }
            break;
        }
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_DEADCHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_SYSDEADCHAR: {
            DestroyTipWindow(TRUE, TRUE);
            // The tool under the pointer counts as shown: its tip does not come back
            // until the pointer moves to another one.
            int nHit = OnToolTipHitTest(ptClient, nullptr);
            pState->nLastHit = nHit;
            pState->pTipBar = nHit != CLS_TOOL_NONE ? this : nullptr;
            int nCode = ToolTipHitTest(ptScreen, nullptr);
            if (g_pRecorder != nullptr) g_pRecorder->OnRelay(this, message, nCode);
            if (nCode >= -1 || nCode == -3 || nCode == -5) {
                StartTipTimer(CLS_TIP_DELAY_REFRESH);
                pState->bTipsActive = TRUE;
            }
            break;
        }
        default:
            break;
    }
    pState->ptLast = ptScreen;
}

void WNorvaToolBar::OnToolTipTimer() {
    CPoint pt;
    ::GetCursorPos(&pt);
    {
        CBarTipLock lock;
        GetTipState()->bTipsActive = TRUE;
    }
    RelayToolTipEvent(WM_TIMER, pt);
}

void WNorvaToolBar::ShowToolTip(CPoint ptScreen, int nHit) {
    if (m_hWnd == nullptr) return;
    CBarTipLock lock;
    CBarTipState *pState = GetTipState();
    if (nHit == pState->nLastHit && pState->pTipBar == this) return;
    DestroyTipWindow(FALSE, FALSE);
    WNorvaToolBar *pFlyout = GetOpenFlyout();
    BOOL bOurs = pFlyout == nullptr || pFlyout == this;
    CWnd *pTip = WGetToolTipsEnabled() && bOurs ? CreateTipWindow() : nullptr;
    pState->nLastHit = nHit;
    pState->pTipBar = this;
    HWND hOwner = TipOwnerOf(this);
    CPoint ptClient = ptScreen;
    ScreenToClient(&ptClient);

    if (pTip != nullptr) {
        NMTTDISPINFOA info = {};
        info.hdr.hwndFrom = m_hWnd;
        info.hdr.idFrom = static_cast<UINT_PTR>(nHit);
        info.hdr.code = static_cast<UINT>(WTIP_NEEDTEXT);
        if (hOwner != nullptr) ::SendMessageA(hOwner, WM_NOTIFY, static_cast<WPARAM>(nHit), reinterpret_cast<LPARAM>(&info));
        // Whoever answered, the buffer is read as at most its own size.
        info.szText[sizeof(info.szText) - 1] = '\0';
        LPCSTR lpszText = info.szText;
        if (info.hinst != nullptr || (info.lpszText != nullptr && IS_INTRESOURCE(info.lpszText))) {
            HINSTANCE hModule = info.hinst != nullptr ? info.hinst : AfxGetResourceHandle();
            info.szText[0] = '\0';
            ::LoadStringA(hModule, LOWORD(reinterpret_cast<ULONG_PTR>(info.lpszText)), info.szText,
                          static_cast<int>(sizeof(info.szText)));
        } else if (info.lpszText != nullptr) {
            lpszText = info.lpszText;
        }
        if (lpszText[0] == '\0') {
            DestroyTipWindow(FALSE, FALSE);
        } else {
            pTip->SetWindowText(lpszText);
            CRect rcTip;
            pTip->GetWindowRect(&rcTip);
            int w = rcTip.Width(), h = rcTip.Height();
            int x = ptScreen.x, y = ptScreen.y;
            CPoint ptCentre(-32768, -32768);
            OnToolTipHitTest(ptClient, &ptCentre);
            if (ptCentre.x != -32768) x = ptCentre.x - w / 2;
            if (ptCentre.y != -32768) y = ptCentre.y - h / 2;
            // Below the cursor, or above it where the screen ends.
            int b = 5 * ::GetSystemMetrics(SM_CYCURSOR);
            if (ptCentre.y == -32768) y += b / 4;
            int cxScreen = ::GetSystemMetrics(SM_CXSCREEN), cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
            if (x + w > cxScreen) x = cxScreen - w;
            if (y + h > cyScreen) y -= h + b / 8 + b / 4;
            ::SetWindowPos(pTip->m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            pTip->UpdateWindow();
        }
    }

    if (bOurs && hOwner != nullptr) {
        WToolItem *pItem = HitTest(ptClient.x, ptClient.y);
        CString strPrompt;
        if (pItem != nullptr) pItem->GetStatusText(strPrompt);
        if (!strPrompt.IsEmpty()) {
            char szPrompt[kPromptMax];
            ::lstrcpynA(szPrompt, strPrompt, kPromptMax);
            ::SendMessageA(hOwner, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(szPrompt));
            pState->bStatusShown = TRUE;
            pState->hWndStatus = hOwner;
        }
    }
}

BOOL WNorvaToolBar::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    NMHDR *pHdr = message == WM_NOTIFY ? reinterpret_cast<NMHDR *>(lParam) : nullptr;
    if (pHdr == nullptr || pHdr->code != static_cast<UINT>(WTIP_NEEDTEXT) || pHdr->hwndFrom != m_hWnd)
        return CControlBar::OnChildNotify(message, wParam, lParam, pResult);
    NMTTDISPINFOA *pInfo = reinterpret_cast<NMTTDISPINFOA *>(pHdr);
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    WToolItem *pItem = HitTest(pt.x, pt.y);
    // The pointer may have moved on since the tool was hit: the asked tool wins.
    if (pItem == nullptr || pItem->GetId() != static_cast<UINT>(pHdr->idFrom)) {
        pItem = nullptr;
        for (int i = 0; i < GetItemCount() && pItem == nullptr; ++i)
            if (!GetItem(i)->IsSeparator() && GetItem(i)->GetId() == static_cast<UINT>(pHdr->idFrom)) pItem = GetItem(i);
    }
    CString strTip;
    if (pItem != nullptr) pItem->GetToolTipText(strTip);
    ::lstrcpynA(pInfo->szText, strTip, static_cast<int>(sizeof(pInfo->szText)));
    if (pResult != nullptr) *pResult = 0;
    return TRUE;
}
