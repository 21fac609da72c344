/*
 * Keeps the state and frame geometry of a window that holds a stack of roll-ups. WindowProc
 * replaces the system's non-client layout with its own, and WGroupHitTest must agree with that
 * layout, so both take the frame width from WGroupFrameWidth. OnCommand turns menu and manager
 * commands into calls on the manager, a roll-up animation, or a close that first asks the roll-ups
 * for consent. Closing saves the window rectangle in owner coordinates, which Serialize later
 * writes together with the flags and the roll-ups themselves.
 */
#include "rollupgrp.h"

#include <algorithm>

#include "rollupmgr.h"

IMPLEMENT_SERIAL(WGroup, WDialog, 1)

int WGroupFrameWidth(BOOL bThickFrame) {
    // A system sizing frame of 8 gives 6; one of 3 would give 1 and is raised to 2.
    if (bThickFrame) return std::max(2, ::GetSystemMetrics(SM_CXSIZEFRAME) - 2);
    return ::GetSystemMetrics(SM_CXBORDER) + 1;
}

int WGroupHitTest(const RECT &rcWindow, const RECT &rcClient, POINT pt, BOOL bThickFrame, int nFrame,
                  int nButton, BOOL bRolledUp) {
    if (!::PtInRect(&rcWindow, pt)) return HTNOWHERE;
    // The client area is tested before the borders and buttons, so a point inside it is not
    // reported as frame even when it lies within nFrame of the window edge.
    if (::PtInRect(&rcClient, pt)) return HTCLIENT;
    const RECT &w = rcWindow;
    if (bThickFrame) {
        // The thin strip decides whether the border is hit, nButton only how far a corner reaches
        // along it. With nFrame 4, nButton 16 and a window at 0,0, both (2,10) and (10,2) give
        // HTTOPLEFT, while (10,10) lies in neither strip and goes on to the caption test.
        const bool nearTop = pt.y < w.top + nButton, nearBottom = pt.y >= w.bottom - nButton;
        const bool nearLeft = pt.x < w.left + nButton, nearRight = pt.x >= w.right - nButton;
        if (pt.x < w.left + nFrame) return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
        if (pt.x >= w.right - nFrame) return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
        if (pt.y < w.top + nFrame) return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
        if (pt.y >= w.bottom - nFrame) return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
    }
    // The caption band: the caption height just above the client area.
    if (pt.y >= rcClient.top - WGROUP_CAPTION_HEIGHT && pt.y < rcClient.top) {
        // Buttons are placed from the right window edge. With r = 200 and nButton = 16 the menu
        // takes x 143 to 158, the roll button 160 to 175 and the close button 180 to 195; the gaps
        // between them count as caption.
        const int r = w.right;
        if (pt.x >= r - 3 * nButton - 9 && pt.x < r - 2 * nButton - 9) return WGROUP_HT_MENU;
        if (pt.x >= r - 2 * nButton - 8 && pt.x < r - nButton - 8)
            return bRolledUp ? HTMAXBUTTON : HTMINBUTTON;
        if (pt.x >= r - nButton - 4 && pt.x < r - 4) return HTSYSMENU;
        return HTCAPTION;
    }
    return HTERROR;
}

WGroup::WGroup() = default;

WGroup::~WGroup() {
    // An owned roll-up is deleted with the group; otherwise the array drops its pointers and the
    // objects live on, so their owner has to delete them.
    if (m_bOwnsRollups) {
        for (int i = 0; i < m_rollups.GetSize(); ++i) delete m_rollups[i];
    }
    m_rollups.RemoveAll();
    m_pCurrent = nullptr;
}

CRect WGroup::WindowRectInOwner() const {
    CRect rect;
    if (m_hWnd == nullptr) return rect;
    ::GetWindowRect(m_hWnd, &rect);
    // Without an owner window the rectangle stays in screen coordinates.
    if (m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr)
        ::MapWindowPoints(nullptr, m_pOwner->m_hWnd, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

void WGroup::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        // A live window refreshes the saved rectangle first; a group without one writes the
        // rectangle it kept from its last close or load.
        if (m_hWnd != nullptr) m_rectSaved = WindowRectInOwner();
        ar << m_strTitle;
        // The order of this list is the archive format and must match the list in the loading
        // branch entry by entry.
        const int words[] = {m_nValue1, m_nId,       m_bCreated,  m_nValue2, m_bRolledUp,   m_nValue3,
                             m_bDocked, m_bShowTree, m_bKeepOpen, m_nSide,   m_bOwnsRollups};
        // Values are cut to 16 bits; loading goes back through SHORT, so an id of -1 is written as
        // 65535 and returns as -1.
        for (int w : words) ar << static_cast<WORD>(w);
        ar << static_cast<WORD>(m_rectSaved.left) << static_cast<WORD>(m_rectSaved.top)
           << static_cast<WORD>(m_rectSaved.right) << static_cast<WORD>(m_rectSaved.bottom);
        ar << static_cast<WORD>(m_nCurrentRollupId);
    } else {
        ar >> m_strTitle;
        int *words[] = {&m_nValue1, &m_nId,       &m_bCreated,  &m_nValue2, &m_bRolledUp,   &m_nValue3,
                        &m_bDocked, &m_bShowTree, &m_bKeepOpen, &m_nSide,   &m_bOwnsRollups};
        for (int *p : words) {
            WORD w = 0;
            ar >> w;
            *p = static_cast<SHORT>(w);
        }
        WORD l = 0, t = 0, r = 0, b = 0, cur = 0;
        ar >> l >> t >> r >> b >> cur;
        m_rectSaved.SetRect(static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(r),
                            static_cast<SHORT>(b));
        m_nCurrentRollupId = static_cast<SHORT>(cur);
        // A loaded group has no window yet.
        m_bCreated = FALSE;
        // Any stored side other than 2 falls back to 1, so later code sees one of two values.
        if (m_nSide != 2) m_nSide = 1;
    }
    // Shared by both directions, and placed last because the roll-up objects follow the fixed
    // fields in the archive.
    m_rollups.Serialize(ar);
}

BOOL WGroup::QueryRollupsClose(BOOL bCurrentOnly) {
    for (int i = 0; i < m_rollups.GetSize(); ++i) {
        CObject *pOb = m_rollups[i];
        // With no current roll-up, bCurrentOnly asks nobody and the answer is TRUE.
        if (bCurrentOnly && pOb != m_pCurrent) continue;
        if (pOb == nullptr || !pOb->IsKindOf(RUNTIME_CLASS(CWnd))) continue;
        auto *pWnd = static_cast<CWnd *>(pOb);
        if (pWnd->m_hWnd == nullptr) continue;
        DWORD dwAnswer = 0;
        // SendMessage returns after the roll-up has handled the query, so the address of a local
        // is valid for the whole call. The first refusal ends the loop and later roll-ups are not
        // asked.
        pWnd->SendMessage(WM_WROLLUP_CLOSEQUERY, 0, reinterpret_cast<LPARAM>(&dwAnswer));
        if (dwAnswer != 0) return FALSE;
    }
    return TRUE;
}

void WGroup::RollUp() {
    // The consent comes before the close command below, so a refusal leaves the group untouched.
    if (m_hWnd == nullptr || !QueryRollupsClose(TRUE)) return;
    if (m_pCurrent != nullptr && m_pCurrent->IsKindOf(RUNTIME_CLASS(CWnd))) {
        auto *pWnd = static_cast<CWnd *>(m_pCurrent);
        if (pWnd->m_hWnd != nullptr) pWnd->SendMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
    }
    SIZE rolled = WRollupRolledUpSize(this);
    CRect rc;
    ::GetWindowRect(m_hWnd, &rc);
    const int diff = rc.Height() - rolled.cy;
    // SetWindowPos expects parent client coordinates for a child window but screen coordinates for
    // a top-level one; rc is in screen coordinates and is mapped for a child.
    HWND hOwnerSpace = ((GetStyle() & WS_CHILD) != 0) ? ::GetParent(m_hWnd) : nullptr;
    auto setHeight = [&](int cy) {
        CRect r = rc;
        if (m_bDocked && m_nSide == 2) r.left = r.right - rc.Width();  // keeps its right edge
        if (hOwnerSpace != nullptr) ::MapWindowPoints(nullptr, hOwnerSpace, reinterpret_cast<POINT *>(&r), 2);
        ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, rc.Width(), cy, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    if (diff > 0) {
        // Shrinks in growing steps, one per tick of the system clock.
        int step = diff / 4 + 1;
        int height = rc.Height();
        DWORD tick = ::GetTickCount();
        // From height 180 to 20, diff is 160 and the steps are 41, 52 and 63, giving 139, 87 and
        // 24. The next step of 74 would overshoot, so the loop ends and the call after it sets
        // exactly 20.
        while (height - step > rolled.cy) {
            height -= step;
            setHeight(height);
            step += diff / 16 + 1;
            // The wait is bounded at 200 sleeps in case the tick count does not move.
            for (int spin = 0; spin < 200 && ::GetTickCount() == tick; ++spin) ::Sleep(1);
            tick = ::GetTickCount();
        }
    }
    setHeight(rolled.cy);
    // A rolled-up group has no sizing border; SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE
    // again so that the narrower frame takes effect.
    ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    m_bRolledUp = TRUE;
}

BOOL WGroup::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case ID_WGROUP_CLOSE_ALL:
            if (m_pManager != nullptr) m_pManager->CloseAll();
            return TRUE;
        case ID_WGROUP_DOCK_ALL:
            if (m_pManager != nullptr) m_pManager->DockAll();
            return TRUE;
        case ID_WGROUP_ROLL_UP:
            RollUp();
            return TRUE;
        case ID_WGROUP_DOCK:
            m_bDocked = TRUE;
            if (m_pManager != nullptr) m_pManager->Restack(this);
            return TRUE;
        case ID_WGROUP_KEEP_OPEN_ON:
        case ID_WGROUP_KEEP_OPEN_OFF:
            m_bKeepOpen = LOWORD(wParam) == ID_WGROUP_KEEP_OPEN_ON;
            return TRUE;
        case ID_WGROUP_CLOSE:
            // Everyone is asked before anyone is closed, so one refusal keeps the whole group
            // open. The command still counts as handled.
            if (!QueryRollupsClose(FALSE)) return TRUE;
            for (int i = 0; i < m_rollups.GetSize(); ++i) {
                CObject *pOb = m_rollups[i];
                if (pOb != nullptr && pOb->IsKindOf(RUNTIME_CLASS(CWnd)) &&
                    static_cast<CWnd *>(pOb)->m_hWnd != nullptr)
                    static_cast<CWnd *>(pOb)->SendMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
            }
            // Posted rather than sent, so the window is destroyed after this handler has returned.
            PostMessage(WM_CLOSE);
            return TRUE;
        default:
            return WDialog::OnCommand(wParam, lParam);
    }
}

LRESULT WGroup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // The rectangle has to be read while the window still exists, hence before DestroyWindow.
        m_rectSaved = WindowRectInOwner();
        m_bCreated = FALSE;  // restacking now passes over this group
        if (m_pManager != nullptr) m_pManager->Restack(this);
        m_bRolledUp = TRUE;
        DestroyWindow();
        return 0;
    }
    if (message == WM_NCCALCSIZE) {
        // The group draws its own frame and caption.
        auto *pRect = reinterpret_cast<RECT *>(lParam);
        const DWORD style = GetStyle();
        const int frame = WGroupFrameWidth((style & WS_THICKFRAME) != 0);
        ::InflateRect(pRect, -frame, -frame);
        // WS_CAPTION consists of two style bits, so both must be present; a plain border alone
        // sets one of them.
        if ((style & WS_CAPTION) == WS_CAPTION) pRect->top += WGROUP_CAPTION_HEIGHT;
        if (pRect->bottom < pRect->top) pRect->bottom = pRect->top;
        return 0;
    }
    if (message == WM_GETMINMAXINFO) {
        auto *pInfo = reinterpret_cast<MINMAXINFO *>(lParam);
        const DWORD style = GetStyle();
        const int frame = WGroupFrameWidth((style & WS_THICKFRAME) != 0);
        // Room for the three caption buttons and their gaps: buttons of 16 and a frame of 2 give
        // 48 + 4 + 12 = 64.
        pInfo->ptMinTrackSize.x = 3 * WRollupGetShared().nButtonWidth + 2 * frame + 12;
        pInfo->ptMinTrackSize.y = 2 * frame + WGROUP_CAPTION_HEIGHT;
        return 0;
    }
    if (message == WM_NCHITTEST) {
        CRect rcWindow, rcClient;
        ::GetWindowRect(m_hWnd, &rcWindow);
        ::GetClientRect(m_hWnd, &rcClient);
        ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&rcClient), 2);
        const BOOL bThick = (GetStyle() & WS_THICKFRAME) != 0;
        // The halves are signed, since a screen left of or above the primary one has negative
        // coordinates.
        const POINT pt = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        return WGroupHitTest(rcWindow, rcClient, pt, bThick, WGroupFrameWidth(bThick),
                             WRollupGetShared().nButtonWidth, m_bRolledUp);
    }
    // Covers destruction that does not come through WM_CLOSE, such as the owner going away.
    if (message == WM_DESTROY && m_hWnd != nullptr) m_rectSaved = WindowRectInOwner();
    return WDialog::WindowProc(message, wParam, lParam);
}
