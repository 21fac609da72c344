// The framework toolbar's input: mouse routing to items, tracked presses across a
// toolbar and its open flyout bar, Tab, Enter and Escape among focusable items, the
// flyout delay timer, the toolbar menu and the help hit test.
#include "ui/framework/wctlutil.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolsys.h"

// Items are asked in index order and the first one that contains the point wins. Coordinates are
// in the bar's client area. A separator can be returned too, so callers that treat it as empty
// space ask IsSeparator themselves.
WToolItem *WNorvaToolBar::HitTest(int x, int y) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        WToolItem *pItem = GetItem(i);
        if (pItem->ContainsPoint(x, y)) return pItem;
    }
    return nullptr;
}

// Gives -1 for a null pointer as well as for an item of another bar; FindNextFocusable counts on
// that when nothing has the focus.
int WNorvaToolBar::IndexOf(const WToolItem *pItem) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItem(i) == pItem) return i;
    return -1;
}

// The window capture brings in mouse messages from outside the bar, and m_pCapturedItem makes
// MouseTarget hand them to this one item whatever lies under the pointer.
void WNorvaToolBar::CaptureItem(WToolItem *pItem) {
    SetCapture();
    m_pCapturedItem = pItem;
}

void WNorvaToolBar::ReleaseItemCapture() {
    // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED before it returns. A capture
    // held by another window is left alone.
    m_pCapturedItem = nullptr;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

BOOL WNorvaToolBar::StartFlyoutTimer(WToolFlyoutItem *pItem) {
    if (pItem == nullptr || m_hWnd == nullptr) return FALSE;
    // Setting a timer under an id already in use restarts it, so a bar has one pending flyout at a
    // time, and a new request begins the full delay again.
    if (::SetTimer(m_hWnd, WTOOLBAR_FLYOUT_TIMER, static_cast<UINT>(m_nFlyoutDelay), nullptr) == 0) return FALSE;
    m_nFlyoutTimer = WTOOLBAR_FLYOUT_TIMER;
    m_pFlyoutPending = pItem;
    return TRUE;
}

// Returns FALSE when no timer was running. m_pFlyoutPending is left as it is, which lets OnTimer
// stop the timer first and read the item afterwards.
BOOL WNorvaToolBar::StopFlyoutTimer() {
    if (m_nFlyoutTimer == 0) return FALSE;
    if (m_hWnd != nullptr) ::KillTimer(m_hWnd, m_nFlyoutTimer);
    m_nFlyoutTimer = 0;
    return TRUE;
}

WToolItem *WNorvaToolBar::MouseTarget(CPoint point) const {
    return m_pCapturedItem != nullptr ? m_pCapturedItem : HitTest(point.x, point.y);
}

// Mouse -------------------------------------------------------------------------------------------

void WNorvaToolBar::OnLButtonDown(UINT nFlags, CPoint point) {
    WToolItem *pItem = MouseTarget(point);
    if (pItem == nullptr || pItem->IsSeparator()) {
        // A press on a gap or a separator takes hold of the whole bar, provided it has a dock bar.
        // Both drag functions get screen coordinates.
        if (m_pDockBar != nullptr) {
            CPoint pt = point;
            ClientToScreen(&pt);
            BeginBarDrag(pt.x, pt.y);
        }
        return;
    }
    // Tested before IsEnabled, so being disabled does not by itself keep an item from being
    // dragged.
    if (ButtonDragAllowed(pItem)) {
        CPoint pt = point;
        ClientToScreen(&pt);
        BeginButtonDrag(pt.x, pt.y);
    } else if (m_bPressCapture) {
        // No enabled check is needed here: ButtonPressMove and ButtonPressUp test each item they
        // reach.
        BeginButtonPress(nFlags, point.x, point.y);
    } else if (pItem->IsEnabled()) {
        pItem->OnLButtonDown(nFlags, point.x, point.y);
    }
}

// Runs the handler of the enabled item that holds the capture or lies under the point.
static BOOL RouteToTarget(WToolItem *pItem, BOOL (WToolItem::*pfn)(UINT, int, int), UINT nFlags, CPoint point) {
    // The call through the member pointer is still virtual, so the item's own override runs. A
    // null or disabled target gives FALSE, which OnRButtonUp takes as not handled.
    return pItem != nullptr && pItem->IsEnabled() && (pItem->*pfn)(nFlags, point.x, point.y);
}

void WNorvaToolBar::OnLButtonUp(UINT nFlags, CPoint point) {
    RouteToTarget(MouseTarget(point), &WToolItem::OnLButtonUp, nFlags, point);
}

void WNorvaToolBar::OnMouseMove(UINT nFlags, CPoint point) {
    RouteToTarget(MouseTarget(point), &WToolItem::OnMouseMove, nFlags, point);
}

void WNorvaToolBar::OnRButtonDown(UINT nFlags, CPoint point) {
    RouteToTarget(MouseTarget(point), &WToolItem::OnRButtonDown, nFlags, point);
}

void WNorvaToolBar::OnRButtonDblClk(UINT nFlags, CPoint point) {
    RouteToTarget(MouseTarget(point), &WToolItem::OnRButtonDblClk, nFlags, point);
}

void WNorvaToolBar::OnRButtonUp(UINT nFlags, CPoint point) {
    // An item that returns TRUE ends the matter, and no toolbar menu appears. Otherwise default
    // processing turns the release into WM_CONTEXTMENU, which OnContextMenu answers.
    if (RouteToTarget(MouseTarget(point), &WToolItem::OnRButtonUp, nFlags, point)) return;
    Default();  // the context menu message follows
}

void WNorvaToolBar::OnLButtonDblClk(UINT nFlags, CPoint point) {
    WToolItem *pItem = MouseTarget(point);
    if (pItem != nullptr && !pItem->IsSeparator()) {
        // A double click on a disabled item is swallowed; it must not fall through and dock or
        // float the bar.
        if (pItem->IsEnabled()) pItem->OnLButtonDblClk(nFlags, point.x, point.y);
        return;
    }
    ToggleDocking();
}

// Tracked press -------------------------------------------------------------------------------------

WNorvaToolBar *WNorvaToolBar::ToolBarFromPoint(CPoint ptScreen) {
    // Climbs from the innermost window, so a point over a combo box on a bar still finds the bar.
    // Only permanent window objects count, and the class check is what allows the cast.
    for (HWND hWnd = ::WindowFromPoint(ptScreen); hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
        CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(WNorvaToolBar))) return static_cast<WNorvaToolBar *>(pWnd);
    }
    return nullptr;
}

WToolItem *WNorvaToolBar::ItemOfBarAt(WNorvaToolBar *pBar, CPoint ptScreen, CPoint *pptClient) {
    if (pBar == nullptr) return nullptr;
    CPoint pt = ptScreen;
    pBar->ScreenToClient(&pt);
    // Written before the hit test, so the caller has the converted point even when no item lies
    // there. With a null bar it stays untouched.
    if (pptClient != nullptr) *pptClient = pt;
    return pBar->HitTest(pt.x, pt.y);
}

BOOL WNorvaToolBar::BeginButtonPress(UINT nFlags, int x, int y) {
    if (!WPaintPending()) return FALSE;
    m_bPressTracking = TRUE;
    // Treats the press as a first move, so the item under the pointer goes down before the mouse
    // has moved at all.
    ButtonPressMove(nFlags, x, y);
    return TrackButtonPress();
}

// Runs its own message loop until the left button comes up or the capture is lost. TRUE means the
// release was handled by ButtonPressUp; a capture held by another window makes it refuse at once
// with FALSE.
BOOL WNorvaToolBar::TrackButtonPress() {
    if (::GetCapture() != nullptr) {
        // An item of this bar may hold it already; the press takes it over.
        if (::GetCapture() != m_hWnd) return FALSE;
        m_pCapturedItem = nullptr;
    }
    SetCapture();
    MSG msg;
    // Checked again after each message, because a dispatched message may have moved the capture
    // elsewhere.
    while (::GetCapture() == m_hWnd) {
        // Zero means WM_QUIT was taken from the queue. It is posted again so that the outer
        // message loop ends too.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // The casts to short keep the sign: under capture the pointer can be left of or above
            // the window, and a low word of 0xFFFB must read as -5, not 65531.
            CPoint pt(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
            // The loop takes messages of all the thread's windows, so a point may be relative to
            // another window and has to be mapped to this one.
            if (msg.hwnd != m_hWnd) ::MapWindowPoints(msg.hwnd, m_hWnd, &pt, 1);
            ButtonPressMove(static_cast<UINT>(msg.wParam), pt.x, pt.y);
        } else if (msg.message == WM_LBUTTONUP) {
            CPoint pt(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
            if (msg.hwnd != m_hWnd) ::MapWindowPoints(msg.hwnd, m_hWnd, &pt, 1);
            ButtonPressUp(static_cast<UINT>(msg.wParam), pt.x, pt.y);
            return TRUE;
        } else {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    EndButtonPress();
    return FALSE;
}

// Lets go of the other items, then presses the one under the pointer. It runs on each mouse move,
// so an item's OnTrackOver has to cope with repeated calls.
void WNorvaToolBar::ButtonPressMove(UINT nFlags, int x, int y) {
    CPoint ptScreen(x, y);
    ClientToScreen(&ptScreen);
    WNorvaToolBar *pUnder = ToolBarFromPoint(ptScreen);
    WNorvaToolBar *pBar = nullptr;
    CPoint pt;
    WToolItem *pHit = nullptr;
    // Only this bar and a flyout bar take part in the press; other toolbars under the pointer are
    // ignored.
    if (pUnder == this || (pUnder != nullptr && pUnder->m_bFlyoutBar)) {
        pHit = ItemOfBarAt(pUnder, ptScreen, &pt);
        pBar = pUnder;
    }
    if (pHit == nullptr) {
        // With no item hit, the open flyout bar, or else this bar, still gets its items released,
        // with the point converted to its client area.
        pBar = GetOpenFlyout() != nullptr ? GetOpenFlyout() : this;
        pt = ptScreen;
        pBar->ScreenToClient(&pt);
    }
    if (pBar->m_bPressCapture) {
        for (int i = 0; i < pBar->GetItemCount(); ++i) {
            WToolItem *pItem = pBar->GetItem(i);
            // The point lies outside these items, so a button's OnTrackRelease pops it up without
            // posting its command.
            if (pItem != pHit && pItem->IsEnabled()) pItem->OnTrackRelease(nFlags, pt.x, pt.y);
        }
    }
    if (pHit != nullptr && pHit->IsEnabled()) pHit->OnTrackOver(nFlags, pt.x, pt.y);
}

void WNorvaToolBar::ButtonPressUp(UINT nFlags, int x, int y) {
    // Tracking ends and the capture goes back before any item reacts to the release.
    EndButtonPress();
    CPoint ptScreen(x, y);
    ClientToScreen(&ptScreen);
    WNorvaToolBar *pUnder = ToolBarFromPoint(ptScreen);
    if (pUnder == this || (pUnder != nullptr && pUnder->m_bFlyoutBar)) {
        CPoint pt;
        WToolItem *pHit = ItemOfBarAt(pUnder, ptScreen, &pt);
        if (pHit != nullptr) {
            // The item decides what the release means: a plain button posts its command, a flyout
            // item can keep its bar open. On a disabled item nothing happens and an open flyout
            // stays.
            if (pHit->IsEnabled()) pHit->OnTrackRelease(nFlags, pt.x, pt.y);
            return;
        }
    }
    WNorvaToolBar *pFlyout = GetOpenFlyout();
    // A release on a gap inside the open flyout bar leaves it open.
    if (pFlyout != nullptr && pFlyout != pUnder) {
        WToolItem *pOwner = GetOpenFlyoutOwner();
        BOOL bOnOwner = FALSE;
        // The owner may sit on another bar than this one, as when the flyout bar itself tracks the
        // press, so the point is converted for the owner's bar. A release on the owner keeps the
        // flyout open.
        if (pOwner != nullptr && pOwner->m_pToolBar != nullptr) {
            CPoint pt = ptScreen;
            pOwner->m_pToolBar->ScreenToClient(&pt);
            bOnOwner = pOwner->ContainsPoint(pt.x, pt.y);
        }
        if (!bOnOwner) CloseFlyout();
    }
}

void WNorvaToolBar::EndButtonPress() {
    m_bPressTracking = FALSE;
    if (WNorvaToolBar *pFlyout = GetOpenFlyout()) pFlyout->SetFocus();
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// Keyboard ------------------------------------------------------------------------------------------

BOOL WNorvaToolBar::PreTranslateMessage(MSG *pMsg) {
    WNorvaToolBar *pFlyout = GetOpenFlyout();
    // While a flyout is open only the flyout bar relays tool tip events, so the bars beneath it
    // show no tips.
    if (pFlyout == nullptr || pFlyout == this) RelayToolTipEvent(pMsg->message, CPoint(pMsg->pt));
    // Has to come before the edit box branch below, which would otherwise swallow Tab, Enter and
    // Escape in an edit field.
    if (pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_TAB || pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) &&
        ::IsChild(m_hWnd, pMsg->hwnd) && HandleFocusKey(pMsg))
        return TRUE;
    // Keys typed into a box of the bar (the face and size boxes) are the box's: the
    // frame's accelerators (Del, Ctrl+C, Ctrl+Z) would otherwise act on the document.
    char cls[16] = "";
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && ::IsChild(m_hWnd, pMsg->hwnd) &&
        ::GetClassNameA(pMsg->hwnd, cls, sizeof cls) > 0 && lstrcmpiA(cls, "Edit") == 0) {
        ::TranslateMessage(pMsg);
        ::DispatchMessageA(pMsg);
        // The message has been dispatched already, so TRUE must stop further handling or the key
        // would act twice.
        return TRUE;
    }
    return CControlBar::PreTranslateMessage(pMsg);
}

// The item whose child window holds hWnd (a combo box's edit is inside its combo box).
static WToolWindowItem *WindowItemOf(const WNorvaToolBar *pBar, HWND hWnd) {
    HWND hChild = hWnd;
    while (hChild != nullptr && ::GetParent(hChild) != pBar->m_hWnd) hChild = ::GetParent(hChild);
    // Null when the window is the bar itself or lies outside it, since the climb then runs past
    // the top window.
    if (hChild == nullptr) return nullptr;
    RECT rc;
    ::GetWindowRect(hChild, &rc);
    // The centre of the child window stands for the whole of it in the hit test, which finds the
    // item without comparing window handles.
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::ScreenToClient(pBar->m_hWnd, &pt);
    WToolItem *pItem = pBar->HitTest(pt.x, pt.y);
    return pItem != nullptr && pItem->IsFocusable() ? static_cast<WToolWindowItem *>(pItem) : nullptr;
}

// Swallows the key in each case, even when Tab finds no other item to go to.
BOOL WNorvaToolBar::HandleFocusKey(MSG *pMsg) {
    WToolWindowItem *pCurrent = WindowItemOf(this, pMsg->hwnd);
    if (pMsg->wParam == VK_TAB) {
        BOOL bForward = ::GetKeyState(VK_SHIFT) >= 0;
        WToolItem *pNext = FindNextFocusable(pCurrent, bForward);
        if (pNext != nullptr && pNext->IsFocusable()) {
            // Leaving an item by Tab counts as Enter for it, so its entry is completed before the
            // focus moves on.
            if (pCurrent != nullptr) pCurrent->OnEnterKey();
            static_cast<WToolWindowItem *>(pNext)->TakeFocus();
        }
        return TRUE;
    }
    if (pCurrent != nullptr) {
        if (pMsg->wParam == VK_RETURN)
            pCurrent->OnEnterKey();
        else
            pCurrent->OnEscapeKey();
    }
    // Enter and Escape both give the keyboard back to the frame, after the item has reacted.
    if (m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr) m_pFrame->SetFocus();
    return TRUE;
}

WToolItem *WNorvaToolBar::FindNextFocusable(WToolItem *pItem, BOOL bForward) const {
    int n = GetItemCount();
    if (n == 0) return nullptr;
    int start = IndexOf(pItem);
    // With no current item the search starts just outside the ends: forward from n - 1, so index 0
    // is tried first, and backward from 0, so n - 1 is.
    if (start < 0) start = bForward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The second modulo repairs negative remainders: with n = 5, start 1 and step 3 backward,
        // -2 % 5 is -2, and adding 5 gives index 3.
        int i = ((start + (bForward ? step : -step)) % n + n) % n;
        WToolItem *pCandidate = GetItem(i);
        if (pCandidate == pItem) continue;
        if (pCandidate->IsFocusable() && pCandidate->IsTabStop() && pCandidate->IsEnabled()) return pCandidate;
    }
    return nullptr;
}

// Timers, menu and help ------------------------------------------------------------------------------

void WNorvaToolBar::OnTimer(UINT nIDEvent) {
    if (nIDEvent == WTOOLBAR_FLYOUT_TIMER) {
        // A window timer repeats, so it is stopped at its first tick. The pending item is cleared
        // before OpenFlyout runs, so that call finds no stale request.
        StopFlyoutTimer();
        WToolFlyoutItem *pItem = m_pFlyoutPending;
        m_pFlyoutPending = nullptr;
        if (pItem != nullptr) pItem->OpenFlyout();
        return;
    }
    if (nIDEvent == CLS_IDT_TOOLTIP) {
        OnToolTipTimer();
        return;
    }
    CControlBar::OnTimer(nIDEvent);
}

void WNorvaToolBar::OnContextMenu(CWnd *, CPoint point) {
    CPoint ptClient = point;
    ScreenToClient(&ptClient);
    // The message carries a screen point. The hit test needs it in client coordinates, while the
    // item and the menu get the screen point.
    WToolItem *pItem = HitTest(ptClient.x, ptClient.y);
    if (pItem != nullptr && pItem->IsEnabled() && pItem->OnContextMenu(point.x, point.y)) return;
    ShowToolBarMenu(point);
}

void WNorvaToolBar::ShowToolBarMenu(CPoint ptScreen) {
    HMENU hMenu = ::CreatePopupMenu();
    if (hMenu == nullptr) return;
    CString strText, strFirst, strLast;
    BOOL bSplit = FALSE;
    if (strText.LoadString(WIDS_TOOLBAR_MENU)) {
        // The resource string holds two menu texts around a newline: the first becomes command 1
        // at the top, the second command 2 at the end. Without a newline, or with one at the very
        // start, neither is added.
        int nl = strText.Find('\n');
        if (nl > 0) {
            bSplit = TRUE;
            strFirst = strText.Left(nl);
            strLast = strText.Mid(nl + 1);
            ::AppendMenuA(hMenu, MF_STRING, 1, strFirst);
            ::AppendMenuA(hMenu, MF_SEPARATOR, 0, nullptr);
        }
    }
    ToolBarList *pList = GetFrameToolBars(m_pFrame);
    int nAdded = 0;
    BOOL bMore = FALSE;
    if (pList != nullptr) {
        for (INT_PTR i = 0; i < pList->GetSize(); ++i) {
            WNorvaToolBar *pBar = pList->GetAt(i);
            BOOL bVisible = pBar->IsVisible();
            if (!bVisible && pBar->m_bListedWhenVisible) continue;
            // Set only when one more bar that belongs in the list turns up after the menu is full,
            // so an exact fit adds no extra entry.
            if (nAdded == WTOOLBAR_MENU_MAX) {
                bMore = TRUE;
                break;
            }
            CString strTitle;
            pBar->GetWindowText(strTitle);
            ::AppendMenuA(hMenu, MF_STRING | (bVisible ? MF_CHECKED : MF_UNCHECKED),
                          static_cast<UINT_PTR>(pBar->m_nToolBarId + 2), strTitle);
            ++nAdded;
        }
    }
    if (bSplit && bMore) ::AppendMenuA(hMenu, MF_STRING, 2, strLast);
    // TPM_RETURNCMD makes the call return the chosen id, and 0 when the menu is dismissed, so no
    // WM_COMMAND is sent.
    UINT nChosen = static_cast<UINT>(::TrackPopupMenu(hMenu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                      ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr));
    if (nChosen == 1 || nChosen == 2) {
        ::DestroyMenu(hMenu);
        RunToolBarsDialog();
        return;
    }
    if (nChosen != 0) {
        BOOL bChecked = (::GetMenuState(hMenu, nChosen, MF_BYCOMMAND) & MF_CHECKED) != 0;
        // Toolbar ids were shifted by 2 to keep clear of commands 1 and 2: id 5 was added as 7 and
        // comes back as 5 here. The check mark, read while the menu still exists, tells whether to
        // show or hide.
        ShowToolBarById(static_cast<int>(nChosen) - 2, !bChecked, nullptr);
    }
    ::DestroyMenu(hMenu);
}

LRESULT WNorvaToolBar::OnHelpHitTest(WPARAM, LPARAM lParam) {
    WToolItem *pItem = HitTest(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    return pItem != nullptr ? static_cast<LRESULT>(pItem->GetId()) : static_cast<LRESULT>(WTOOLBAR_HELP_EMPTY);
}
