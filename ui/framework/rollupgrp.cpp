/*
 * Runs the window that holds a set of roll-ups and shows one of them at a time. Commands arrive in
 * OnCommand and lead to rolling up or down, splitting, docking or closing; showing goes through
 * ShowRollup, which hides the previous roll-up, makes the new window if needed and fits the group
 * round it. m_rollups holds the members, m_pCurrent names the present one, and the tree mirrors
 * the array while the window exists. MoveRollupTo and MergeInto take a roll-up out of this array
 * before the target group adds it. The manager, where there is one, files the groups and restacks
 * the docked ones.
 */
#include "ui/framework/rollupgrp.h"

#include <algorithm>

#include "ui/framework/rollupmgr.h"
#include "ui/look/look.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_SERIAL(WGroup, WDialog, 1)

int WGroupFrameWidth(BOOL bThickFrame) {
    // A sizing frame of 8 pixels gives 6, one of 3 gives the minimum of 2.
    if (bThickFrame) return std::max(2, ::GetSystemMetrics(SM_CXSIZEFRAME) - 2);
    return ::GetSystemMetrics(SM_CXBORDER) + 1;
}

// The point and both rectangles must use the same coordinates. The tests run from the outside in:
// outside, client area, sizing edges, then the caption band, so a sizing edge wins over the
// caption where they overlap.
int WGroupHitTest(const RECT &rcWindow, const RECT &rcClient, POINT pt, BOOL bThickFrame, int nFrame,
                  int nButton, BOOL bRolledUp) {
    if (!::PtInRect(&rcWindow, pt)) return HTNOWHERE;
    if (::PtInRect(&rcClient, pt)) return HTCLIENT;
    const RECT &w = rcWindow;
    if (bThickFrame) {
        // Corners reach nButton pixels along each edge, which makes them easier to grab. With
        // nFrame 4 and nButton 16, a point 3 pixels from the left and 10 below the top is
        // HTTOPLEFT; at 20 below the top it is HTLEFT.
        const bool nearTop = pt.y < w.top + nButton, nearBottom = pt.y >= w.bottom - nButton;
        const bool nearLeft = pt.x < w.left + nButton, nearRight = pt.x >= w.right - nButton;
        if (pt.x < w.left + nFrame) return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
        if (pt.x >= w.right - nFrame) return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
        if (pt.y < w.top + nFrame) return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
        if (pt.y >= w.bottom - nFrame) return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
    }
    // The caption band: the caption height just above the client area.
    if (pt.y >= rcClient.top - WGROUP_CAPTION_HEIGHT && pt.y < rcClient.top) {
        const int r = w.right;
        // Buttons are placed from the right edge. With r = 200 and nButton = 16 the menu button
        // covers 143 to 158, the roll button 160 to 175 and the last one 180 to 195; the gaps
        // between them count as caption. The drawing of the caption has to use the same offsets.
        if (pt.x >= r - 3 * nButton - 9 && pt.x < r - 2 * nButton - 9) return WGROUP_HT_MENU;
        if (pt.x >= r - 2 * nButton - 8 && pt.x < r - nButton - 8)
            return bRolledUp ? HTMAXBUTTON : HTMINBUTTON;
        if (pt.x >= r - nButton - 4 && pt.x < r - 4) return HTSYSMENU;
        return HTCAPTION;
    }
    // What is left is frame that neither sizes nor drags the window.
    return HTERROR;
}

WGroup::WGroup() = default;

WGroup::~WGroup() {
    for (int i = 0; i < m_rollups.GetSize(); ++i) {
        CObject *pOb = m_rollups[i];
        WRollup *pRollup = RollupAt(i);
        // A marked roll-up is lent by whoever made it unless the group owns it.
        if (pRollup != nullptr) {
            if (!m_bOwnsRollups) {
                // The roll-up may have joined another group since, so the pointer is cleared only
                // if it still names this one.
                if (pRollup->m_pGroup == this) pRollup->m_pGroup = nullptr;
                continue;
            }
            // The window goes before its object is deleted.
            if (pRollup->m_hWnd != nullptr) pRollup->DestroyWindow();
        } else if (!m_bOwnsRollups) {
            continue;
        }
        // Also reached by owned members that are not roll-ups; the virtual destructor of CObject
        // deals with them.
        delete pOb;
    }
    m_rollups.RemoveAll();
    m_pCurrent = nullptr;
    // Comes after the array and the current pointer are cleared, so messages sent while the window
    // goes find no deleted roll-up.
    if (m_hWnd != nullptr) DestroyWindow();
}

// The array may hold null or objects of other classes. Those and an index out of range give null,
// so loops use this as their filter.
WRollup *WGroup::RollupAt(int i) const {
    if (i < 0 || i >= m_rollups.GetSize()) return nullptr;
    CObject *pOb = m_rollups[i];
    return pOb != nullptr && pOb->IsKindOf(RUNTIME_CLASS(WRollup)) ? static_cast<WRollup *>(pOb) : nullptr;
}

WRollup *WGroup::CurrentRollup() const {
    return m_pCurrent != nullptr && m_pCurrent->IsKindOf(RUNTIME_CLASS(WRollup)) ? static_cast<WRollup *>(m_pCurrent)
                                                                                 : nullptr;
}

WRollup *WGroup::FindRollupById(int nId) const {
    for (int i = 0; i < m_rollups.GetSize(); ++i)
        if (WRollup *p = RollupAt(i); p != nullptr && p->m_nRollupId == nId) return p;
    return nullptr;
}

// Uses the same 30-character rule as the tree. A null title becomes empty and finds the first
// roll-up without a title.
WRollup *WGroup::FindRollupByTitle(LPCSTR lpszTitle) const {
    const CString title = WRollupBoundedText(lpszTitle, WROLLUP_ITEM_TEXT_MAX);
    for (int i = 0; i < m_rollups.GetSize(); ++i)
        if (WRollup *p = RollupAt(i);
            p != nullptr && ::lstrcmpiA(WRollupBoundedText(p->GetTitle(), WROLLUP_ITEM_TEXT_MAX), title) == 0)
            return p;
    return nullptr;
}

CRect WGroup::WindowRectInOwner() const {
    CRect rect;
    if (m_hWnd == nullptr) return rect;
    ::GetWindowRect(m_hWnd, &rect);
    // Without an owner window the rectangle stays in screen coordinates. CreateGroupWindow makes
    // the same test when it converts back.
    if (m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr)
        ::MapWindowPoints(nullptr, m_pOwner->m_hWnd, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

void WGroup::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        if (m_hWnd != nullptr) m_rectSaved = WindowRectInOwner();
        WRollup *pCurrent = CurrentRollup();
        // Falls back to the first roll-up, so the id written names a member. With no roll-up at
        // all the earlier id is kept.
        if (pCurrent == nullptr) pCurrent = RollupAt(0);
        m_nCurrentRollupId = pCurrent != nullptr ? pCurrent->m_nRollupId : m_nCurrentRollupId;
        ar << m_strTitle;
        // The order is the archive format and must match the list used for reading: title, these
        // eleven words, the rectangle, the current id and then the roll-ups.
        const int words[] = {m_nValue1, m_nId,       m_bCreated,  m_nValue2, m_bRolledUp,   m_nValue3,
                             m_bDocked, m_bShowTree, m_bKeepOpen, m_nSide,   m_bOwnsRollups};
        for (int w : words) ar << static_cast<WORD>(w);
        ar << static_cast<WORD>(m_rectSaved.left) << static_cast<WORD>(m_rectSaved.top)
           << static_cast<WORD>(m_rectSaved.right) << static_cast<WORD>(m_rectSaved.bottom);
        ar << static_cast<WORD>(m_nCurrentRollupId);
        m_rollups.Serialize(ar);
        return;
    }
    ar >> m_strTitle;
    // BOOL is an int, so flags and numbers fit into one list of pointers.
    int *words[] = {&m_nValue1, &m_nId,       &m_bCreated,  &m_nValue2, &m_bRolledUp,   &m_nValue3,
                    &m_bDocked, &m_bShowTree, &m_bKeepOpen, &m_nSide,   &m_bOwnsRollups};
    // Going through SHORT restores the sign: the id -1 given by Split is stored as 65535 and reads
    // back as -1.
    for (int *p : words) {
        WORD w = 0;
        ar >> w;
        *p = static_cast<SHORT>(w);
    }
    WORD l = 0, t = 0, r = 0, b = 0, cur = 0;
    ar >> l >> t >> r >> b >> cur;
    m_rectSaved.SetRect(static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(r), static_cast<SHORT>(b));
    m_nCurrentRollupId = static_cast<SHORT>(cur);
    // A loaded group has no window yet.
    m_bCreated = FALSE;
    // Only these two sides are ever written; the manager files the group by it.
    if (m_nSide != 1 && m_nSide != 2) AfxThrowArchiveException(CArchiveException::genericException);
    // Read as the array stores them, one by one: the group takes a roll-up only once it
    // is known to be its alone, so that a refused group (which the archive deletes)
    // deletes nothing another holds (an earlier group's roll-up met again, one of its
    // own twice, a group) and leaves nothing it read behind.
    CObArray taken;
    try {
        const DWORD n = ar.ReadCount(2);  // a reference takes two bytes at least
        for (DWORD i = 0; i < n; ++i) {
            // Nothing but roll-ups is ever written into a group: another class is refused
            // before anything of it is made.
            auto *pRollup = static_cast<WRollup *>(ar.ReadObject(RUNTIME_CLASS(WRollup)));
            if (pRollup == nullptr) AfxThrowArchiveException(CArchiveException::badClass);
            // A roll-up just read has a null m_pGroup, because WRollup::Serialize does not set it.
            // One that is set means the archive handed out an object it had already read.
            if (pRollup->m_pGroup != nullptr) AfxThrowArchiveException(CArchiveException::badIndex);
            taken.Add(pRollup);
            pRollup->m_pGroup = this;
        }
    } catch (...) {
        // Those taken were read under this group and go with it.
        for (int i = 0; i < taken.GetSize(); ++i) delete taken[i];
        throw;
    }
    // The members are replaced once the whole list has been read. RemoveAll drops the pointers
    // without deleting the objects.
    m_rollups.RemoveAll();
    m_rollups.Append(taken);
    // Null when the id fits no member; RollDown then takes the first roll-up.
    m_pCurrent = FindRollupById(m_nCurrentRollupId);
    for (int i = 0; i < m_rollups.GetSize(); ++i) {
        WRollup *p = RollupAt(i);
        // p needs no null test, as the loop above took nothing but roll-ups.
        if (p->m_hWnd != nullptr && m_hWnd != nullptr) ::SetParent(p->m_hWnd, m_hWnd);
    }
}

// Asks the windows in array order and stops at the first refusal. Members without a window are
// passed over, and a group with nobody to ask may close.
BOOL WGroup::QueryRollupsClose(BOOL bCurrentOnly) {
    for (int i = 0; i < m_rollups.GetSize(); ++i) {
        CObject *pOb = m_rollups[i];
        if (bCurrentOnly && pOb != m_pCurrent) continue;
        // Accepts any CWnd, so members that are windows but not roll-ups have a say too.
        if (pOb == nullptr || !pOb->IsKindOf(RUNTIME_CLASS(CWnd))) continue;
        auto *pWnd = static_cast<CWnd *>(pOb);
        if (pWnd->m_hWnd == nullptr) continue;
        DWORD dwAnswer = 0;
        pWnd->SendMessage(WM_WROLLUP_CLOSEQUERY, 0, reinterpret_cast<LPARAM>(&dwAnswer));
        if (dwAnswer != 0) return FALSE;
    }
    return TRUE;
}

// Sets the width as well as the height, and keeps the top left corner.
void WGroup::SetGroupHeight(int cx, int cy) {
    CRect rc;
    ::GetWindowRect(m_hWnd, &rc);
    CRect r(rc.left, rc.top, rc.left + cx, rc.top + cy);
    // A group docked on side 2 grows and shrinks to the left. A window from 100 to 300 set to
    // width 180 would end at 280, so it moves by 20 and covers 120 to 300.
    if (m_bDocked && m_nSide == 2) r.OffsetRect(rc.right - r.right, 0);  // keeps its right edge
    // SetWindowPos takes the position of a child in its parent's client coordinates, while the
    // rectangle so far is in screen coordinates.
    if ((GetStyle() & WS_CHILD) != 0)
        ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT *>(&r), 2);
    ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void WGroup::RollUp() {
    // Only the current roll-up is asked, and its refusal leaves the group open.
    if (m_hWnd == nullptr || !QueryRollupsClose(TRUE)) return;
    if (m_pCurrent != nullptr && m_pCurrent->IsKindOf(RUNTIME_CLASS(CWnd))) {
        auto *pWnd = static_cast<CWnd *>(m_pCurrent);
        // Leads to WRollup::Hide, which may destroy the window. m_pCurrent stays, so that RollDown
        // can show the same roll-up again.
        if (pWnd->m_hWnd != nullptr) pWnd->SendMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
    }
    if (m_tree.m_hWnd != nullptr) m_tree.ShowWindow(SW_HIDE);
    SIZE rolled = WRollupRolledUpSize(this);
    CRect rc;
    ::GetWindowRect(m_hWnd, &rc);
    const int diff = rc.Height() - rolled.cy;
    if (diff > 0) {
        // Shrinks in growing steps, one per tick of the system clock.
        int step = diff / 4 + 1;
        int height = rc.Height();
        DWORD tick = ::GetTickCount();
        // From a height of 300 down to 20 the first step is 71 and each later one is 18 larger,
        // which gives 229, 140 and 33. The next step of 125 would pass the goal, so the loop ends.
        while (height - step > rolled.cy) {
            height -= step;
            SetGroupHeight(rc.Width(), height);
            step += diff / 16 + 1;
            // Waits for the tick count to change, but for 200 short sleeps at most, so that the
            // loop cannot hang.
            for (int spin = 0; spin < 200 && ::GetTickCount() == tick; ++spin) ::Sleep(1);
            tick = ::GetTickCount();
        }
    }
    // Sets the exact final height, also when the loop stopped short of it or did not run.
    SetGroupHeight(rc.Width(), rolled.cy);
    // A rolled-up group has no height to drag; ShowRollup puts the sizing frame back where it
    // belongs.
    ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    m_bRolledUp = TRUE;
}

void WGroup::RollDown() {
    if (m_pManager != nullptr && m_bDocked) {
        // Docked groups on one side share its space, so the one that is open there is asked to
        // roll up first.
        WGroup *pOther = m_pManager->FindOpenDocked(m_nSide);
        if (pOther != nullptr && pOther != this) {
            // The other group may refuse, and then stays open beside this one.
            pOther->RollUp();
        }
        // Filed anew before Restack lays out the groups.
        m_pManager->RemoveGroup(this);
        m_pManager->AddGroup(this);
        m_pManager->Restack(this);
    }
    WRollup *pCurrent = CurrentRollup();
    if (pCurrent == nullptr) pCurrent = RollupAt(0);
    // ShowRollup clears m_bRolledUp and sets the height. A group without roll-ups therefore stays
    // rolled up.
    if (pCurrent != nullptr) ShowRollup(pCurrent);
}

BOOL WGroup::CreateGroupWindow() {
    // Callers may ask again at will; an existing window is kept as it is.
    if (m_hWnd != nullptr) return TRUE;
    if (!CreateByName(MAKEINTRESOURCEA(IDD_WGROUP), m_pOwner)) return FALSE;
    m_bCreated = TRUE;
    if (m_strTitle.IsEmpty() && m_pManager != nullptr) {
        // Named aside: the group's own (empty) title counts as taken while naming.
        CString name;
        m_pManager->MakeGroupName(name);
        m_strTitle = name;
        RedrawCaption();
    }
    ::GetClientRect(m_hWnd, &m_rectClient);
    m_rectClient.InflateRect(1, 1);
    POINT pt = {0, 0};
    BOOL bPlace = FALSE;
    // A position set for the creation wins over the saved one. It is in screen coordinates and is
    // used once, then emptied.
    if (!m_rectCreate.IsRectEmpty()) {
        pt = m_rectCreate.TopLeft();
        m_rectCreate.SetRectEmpty();
        bPlace = TRUE;
    } else if (!m_rectSaved.IsRectEmpty()) {
        // The saved rectangle is relative to the owner's client area, as WindowRectInOwner left
        // it, so it is first turned into screen coordinates.
        pt = m_rectSaved.TopLeft();
        if (m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr) ::ClientToScreen(m_pOwner->m_hWnd, &pt);
        bPlace = TRUE;
    }
    if (bPlace) {
        // Both sources are in screen coordinates by now; a child window needs those of its parent.
        // The size is left to ShowRollup.
        if ((GetStyle() & WS_CHILD) != 0) ::ScreenToClient(::GetParent(m_hWnd), &pt);
        ::SetWindowPos(m_hWnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Roll-ups added before the window existed are not in the tree yet.
    RebuildTree();
    return TRUE;
}

BOOL WGroup::OnInitDialog() {
    WDialog::OnInitDialog();
    // A template without the tree control leaves m_tree without a window, which is why the other
    // methods test m_tree.m_hWnd first.
    if (m_tree.m_hWnd == nullptr && ::GetDlgItem(m_hWnd, IDC_WGROUP_TREE) != nullptr) {
        m_tree.SubclassDlgItem(IDC_WGROUP_TREE, this);
        m_tree.InitImages();
    }
    UiSubclassDialog3D(m_hWnd, WGetResourceInstance(), 1);
    return TRUE;
}

// Here and in OnCancel the base version is not called, so Enter and Escape hand back the focus and
// leave the group open.
void WGroup::OnOK() {
    if (WRollup *p = CurrentRollup()) p->GiveFocusBack();
}

void WGroup::OnCancel() {
    if (WRollup *p = CurrentRollup()) p->GiveFocusBack();
}

void WGroup::PostNcDestroy() {
    WDialog::PostNcDestroy();
    // Has to be the last statement, as no member may be touched after it. The flag must stay FALSE
    // for a group that somebody else deletes; MergeInto sets it.
    if (m_bDeleteOnDestroy) delete this;
}

void WGroup::RebuildTree() {
    if (m_tree.m_hWnd == nullptr) return;
    // Makes the root item, without which WRollupTree::AddRollup inserts nothing.
    m_tree.Reset(m_strTitle);
    for (int i = 0; i < m_rollups.GetSize(); ++i)
        if (WRollup *p = RollupAt(i)) m_tree.AddRollup(p);
    // Comes after the inserts, because an item without children does not expand.
    if (HTREEITEM hRoot = m_tree.GetRootItem()) m_tree.Expand(hRoot, TVE_EXPAND);
}

// Adding a member a second time does nothing, so ShowRollup can call this every time. Without a
// window the tree is left out, and CreateGroupWindow fills it later.
void WGroup::AddRollup(WRollup *pRollup) {
    if (pRollup == nullptr) return;
    for (int i = 0; i < m_rollups.GetSize(); ++i)
        if (m_rollups[i] == pRollup) return;
    m_rollups.Add(pRollup);
    pRollup->m_pGroup = this;
    if (m_tree.m_hWnd != nullptr) {
        m_tree.AddRollup(pRollup);
        if (HTREEITEM hRoot = m_tree.GetRootItem()) m_tree.Expand(hRoot, TVE_EXPAND);
    }
}

// Takes the roll-up out without deleting it or clearing its m_pGroup; the caller is responsible
// for it from here on.
void WGroup::RemoveRollup(WRollup *pRollup) {
    for (int i = 0; i < m_rollups.GetSize(); ++i) {
        if (m_rollups[i] != pRollup) continue;
        m_rollups.RemoveAt(i);
        break;
    }
    // The tree looks the item up by title, so the title must be the one it was added with.
    if (m_tree.m_hWnd != nullptr) m_tree.DeleteRollup(pRollup);
    // The first remaining roll-up becomes current, or none when that place is empty; it is not
    // shown here.
    if (m_pCurrent == pRollup) m_pCurrent = RollupAt(0);
}

void WGroup::ShowRollup(WRollup *pRollup, BOOL bFocus, LPARAM lInitParam) {
    if (pRollup == nullptr || m_hWnd == nullptr) return;
    AddRollup(pRollup);
    WRollup *pPrevious = CurrentRollup();
    if (pPrevious != nullptr && pPrevious != pRollup && pPrevious->m_hWnd != nullptr) pPrevious->Hide();
    // 1. The window, current, selected.
    if (pRollup->m_hWnd == nullptr) {
        if (pRollup->m_nTemplateId == 0) {
            // Nothing to make here: whoever handles the command shows it.
            m_pCurrent = pRollup;
            if (m_pCommandTarget != nullptr && m_pCommandTarget->m_hWnd != nullptr)
                m_pCommandTarget->SendMessage(WM_COMMAND, static_cast<WPARAM>(pRollup->m_nCommandId), 0);
            return;
        }
        // An init parameter passed by the caller goes first; otherwise the second extra element is
        // used if there is one.
        if (lInitParam == 0 && pRollup->m_extra.GetSize() > 1)
            lInitParam = reinterpret_cast<LPARAM>(pRollup->m_extra[1]);
        // Set before the window is made, since messages sent during creation may already use the
        // group.
        pRollup->m_pGroup = this;
        if (!pRollup->CreateRollup(static_cast<UINT>(pRollup->m_nTemplateId), this, lInitParam)) return;
        if (pRollup->GetTitle().IsEmpty()) pRollup->LoadTitle();
    }
    pRollup->m_bShown = TRUE;
    // Set before the tree selection changes, so code run by the selection notice finds the new
    // roll-up as current.
    m_pCurrent = pRollup;
    if (m_tree.m_hWnd != nullptr) m_tree.SelectRollup(pRollup);
    // A marked roll-up keeps its window when hidden. CloseGroup, MoveRollupTo and MergeInto set
    // the flag again when the window has to go.
    if (pRollup->m_nKind == WROLLUP_KIND_MARKED) pRollup->m_bDestroyOnHide = FALSE;

    // 2. Layout.
    CRect rcRollup;
    ::GetWindowRect(pRollup->m_hWnd, &rcRollup);
    CSize size = rcRollup.Size();
    // A size saved by Hide or read from the archive replaces that of the template. An empty
    // rectangle means that no size was saved.
    if (!pRollup->m_rectSaved.IsRectEmpty() && pRollup->m_rectSaved.Size() != size) size = pRollup->m_rectSaved.Size();
    int nResizable = 0, nRollups = 0;
    for (int i = 0; i < m_rollups.GetSize(); ++i)
        if (WRollup *p = RollupAt(i)) {
            ++nRollups;
            if (p->m_bResizable) ++nResizable;
        }
    // The user can size the group only when its sole roll-up is resizable; with several, the frame
    // would change from one to the next.
    const BOOL bOneResizable = nRollups == 1 && nResizable == 1;
    // A roll-up 200 wide makes a group of 212 and a tree of 202.
    const int cxGroup = size.cx + 12;
    int y = 4, cyTree = 0;
    if (m_bShowTree && nRollups > 1 && m_tree.m_hWnd != nullptr) {
        CRect rcTree;
        ::GetWindowRect(m_tree.m_hWnd, &rcTree);
        cyTree = rcTree.Height();
        ::SetWindowPos(m_tree.m_hWnd, nullptr, 2, 2, cxGroup - 10, cyTree, SWP_NOZORDER | SWP_NOACTIVATE);
        m_tree.ShowWindow(SW_SHOW);
        // The roll-up starts below the tree: with a tree 80 high at 86, without one at 4.
        y = 2 + cyTree + 4;
    } else if (m_tree.m_hWnd != nullptr) {
        m_tree.ShowWindow(SW_HIDE);
    }
    ::SetWindowPos(pRollup->m_hWnd, nullptr, 4, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);

    // 3. Frame and height.
    if (bOneResizable)
        ModifyStyle(0, WS_THICKFRAME, SWP_FRAMECHANGED);
    else
        ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    SIZE rolled = WRollupRolledUpSize(this);
    // A rolled-up height of 20, a roll-up of 300 and a tree of 80 add up to 408. A sizing frame
    // adds its top and bottom edges to that.
    int cyGroup = rolled.cy + size.cy + cyTree + 8;
    if (bOneResizable) cyGroup += 2 * ::GetSystemMetrics(SM_CYSIZEFRAME);
    m_bRolledUp = FALSE;
    SetGroupHeight(cxGroup, cyGroup);
    ::GetClientRect(m_hWnd, &m_rectClient);
    RedrawCaption();

    // 4. Shown.
    pRollup->ShowWindow(SW_SHOW);
    // Callers that merely lay the group out again pass FALSE, so the focus stays where the user is
    // working.
    if (bFocus) pRollup->SetFocus();
}

void WGroup::MoveRollupTo(WRollup *pRollup, WGroup *pTarget) {
    if (pRollup == nullptr || pTarget == nullptr || pTarget == this) return;
    if (pRollup->m_hWnd != nullptr) {
        // The window is a child of this group and has to be destroyed, even if it would normally
        // be kept, so that ShowRollup makes a new one inside the target.
        pRollup->m_bDestroyOnHide = TRUE;
        pRollup->Hide();
    }
    // Comes before ShowRollup on the target, so that the two groups do not hold the roll-up at the
    // same time.
    RemoveRollup(pRollup);
    if (pTarget->m_hWnd == nullptr) pTarget->CreateGroupWindow();
    if (pTarget->m_hWnd != nullptr) pTarget->ShowWindow(SW_SHOWNOACTIVATE);
    pTarget->ShowRollup(pRollup);
    if (m_hWnd != nullptr) {
        // With nothing left the group closes. The message is posted because this can run inside
        // one of the group's own commands, as it does from Split.
        if (CurrentRollup() == nullptr)
            PostMessage(WM_CLOSE);
        else if (!m_bRolledUp)
            ShowRollup(CurrentRollup(), FALSE);
    }
}

void WGroup::MergeInto(WGroup *pTarget) {
    if (pTarget == nullptr || pTarget == this) return;
    // Remembered now, because m_pCurrent is cleared before the target shows it.
    WRollup *pShow = CurrentRollup();
    if (WRollup *pTheirs = pTarget->CurrentRollup(); pTheirs != nullptr && pTheirs->m_hWnd != nullptr)
        pTheirs->Hide();
    // Takes from the front, so the roll-ups reach the target in the order they had here.
    while (m_rollups.GetSize() > 0) {
        CObject *pOb = m_rollups[0];
        m_rollups.RemoveAt(0);
        WRollup *pRollup = pOb != nullptr && pOb->IsKindOf(RUNTIME_CLASS(WRollup)) ? static_cast<WRollup *>(pOb)
                                                                                    : nullptr;
        if (pRollup == nullptr) continue;
        if (pRollup->m_hWnd != nullptr) {
            // As in MoveRollupTo, the window must not survive as a child of the old group.
            pRollup->m_bDestroyOnHide = TRUE;
            pRollup->Hide();
        }
        pTarget->AddRollup(pRollup);
    }
    // The roll-ups are with the target now, so nothing here may point to them.
    m_pCurrent = nullptr;
    if (pTarget->m_hWnd == nullptr) pTarget->CreateGroupWindow();
    if (pShow != nullptr) pTarget->ShowRollup(pShow);
    // Leaves the stack and goes; nothing of this object is touched afterwards.
    m_bOwnsRollups = FALSE;
    if (m_pManager != nullptr) {
        // The manager has to forget the group before it is deleted below.
        m_pManager->RemoveGroup(this);
        m_bCreated = FALSE;
        if (m_bDocked) m_pManager->Restack(pTarget);
    }
    // With a window, PostNcDestroy deletes the object at the end of DestroyWindow; without one it
    // is deleted directly. Either way the caller's pointer to this group is dead on return.
    if (m_hWnd != nullptr) {
        m_bDeleteOnDestroy = TRUE;
        DestroyWindow();
    } else {
        delete this;
    }
}

WGroup *WGroup::MakeSibling(POINT ptScreen) {
    auto *pGroup = new WGroup;
    pGroup->m_nSide = m_nSide;
    pGroup->m_pOwner = m_pOwner;
    pGroup->m_pManager = m_pManager;
    pGroup->m_pCommandTarget = m_pCommandTarget;
    // One pixel wide and high, because CreateGroupWindow ignores an empty rectangle; just the
    // corner matters.
    pGroup->m_rectCreate.SetRect(ptScreen.x, ptScreen.y, ptScreen.x + 1, ptScreen.y + 1);
    // Filed before the window is made, since the manager names the group during creation. A
    // failure takes it out again before it is deleted.
    if (m_pManager != nullptr) m_pManager->AddGroup(pGroup);
    if (!pGroup->CreateGroupWindow()) {
        if (m_pManager != nullptr) m_pManager->RemoveGroup(pGroup);
        delete pGroup;
        return nullptr;
    }
    pGroup->ShowWindow(SW_SHOWNOACTIVATE);
    return pGroup;
}

void WGroup::CloseGroup() {
    // All are asked before any is closed, so one refusal leaves the whole group as it was.
    if (!QueryRollupsClose(FALSE)) return;
    for (int i = 0; i < m_rollups.GetSize(); ++i) {
        CObject *pOb = m_rollups[i];
        if (pOb == nullptr || !pOb->IsKindOf(RUNTIME_CLASS(CWnd)) || static_cast<CWnd *>(pOb)->m_hWnd == nullptr)
            continue;
        // A marked roll-up would otherwise just be hidden and keep its window.
        if (WRollup *p = RollupAt(i); p != nullptr && p->m_nKind == WROLLUP_KIND_MARKED) p->m_bDestroyOnHide = TRUE;
        static_cast<CWnd *>(pOb)->SendMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
    }
    // Posted, so that the command being handled can finish before the window goes.
    PostMessage(WM_CLOSE);
}

void WGroup::Split() {
    WRollup *pRollup = CurrentRollup();
    if (pRollup == nullptr || m_hWnd == nullptr) return;
    CRect rc;
    ::GetWindowRect(m_hWnd, &rc);
    // The new group is offset by 20 pixels, to the left when this one is docked on side 2: a left
    // edge of 800 gives 780 there and 820 elsewhere.
    POINT pt = {m_bDocked && m_nSide == 2 ? rc.left - 20 : rc.left + 20, rc.top + 20};
    // Made before anything moves, so a failure leaves this group untouched.
    WGroup *pNew = MakeSibling(pt);
    if (pNew == nullptr) return;
    pNew->m_nId = -1;
    MoveRollupTo(pRollup, pNew);
}

HMENU WGroup::BuildGroupMenu() {
    HMENU hMenu = ::LoadMenuA(WGetResourceInstance(), MAKEINTRESOURCEA(IDR_WGROUP_MENU));
    if (hMenu == nullptr) return nullptr;
    HMENU hPopup = ::GetSubMenu(hMenu, 0);
    // Detached from the bar so that the caller owns just the popup.
    ::RemoveMenu(hMenu, 0, MF_BYPOSITION);
    ::DestroyMenu(hMenu);
    if (hPopup == nullptr) return nullptr;
    int nRollups = 0;
    for (int i = 0; i < m_rollups.GetSize(); ++i)
        if (RollupAt(i) != nullptr) ++nRollups;
    if (nRollups > 1) {
        ::AppendMenuA(hPopup, MF_SEPARATOR, 0, nullptr);
        // Each roll-up is listed under its command id, by which OnCommand finds it again. The
        // check mark shows the current one.
        for (int i = 0; i < m_rollups.GetSize(); ++i) {
            WRollup *p = RollupAt(i);
            if (p == nullptr) continue;
            UINT flags = MF_STRING | (p == m_pCurrent ? MF_CHECKED : 0);
            ::AppendMenuA(hPopup, flags, static_cast<UINT_PTR>(p->m_nCommandId),
                          WRollupBoundedText(p->GetTitle(), WROLLUP_ITEM_TEXT_MAX));
        }
    }
    // An id that is not in the menu is ignored by DeleteMenu.
    auto remove = [hPopup](UINT id) { ::DeleteMenu(hPopup, id, MF_BYCOMMAND); };
    if (m_bDocked) remove(ID_WGROUP_DOCK);
    // The menu holds both commands of a pair, and the one for the state already in force is taken
    // out.
    remove(m_bKeepOpen ? ID_WGROUP_KEEP_OPEN_ON : ID_WGROUP_KEEP_OPEN_OFF);
    if (m_bRolledUp) {
        remove(ID_WGROUP_ROLL_UP);
        remove(ID_WGROUP_SPLIT);
    } else {
        remove(ID_WGROUP_ROLL_DOWN);
        if (nRollups > 1) {
            remove(m_bShowTree ? ID_WGROUP_TREE_ON : ID_WGROUP_TREE_OFF);
        } else {
            // One roll-up: nothing to split off and no tree to show.
            remove(ID_WGROUP_SPLIT);
            remove(ID_WGROUP_TREE_ON);
            remove(ID_WGROUP_TREE_OFF);
        }
    }
    // No separator may be left first, last or doubled.
    for (int i = ::GetMenuItemCount(hPopup) - 1; i >= 0; --i) {
        // A separator has the id 0. The submenu test keeps other entries from being taken for one.
        const bool sep = ::GetMenuItemID(hPopup, i) == 0 && ::GetSubMenu(hPopup, i) == nullptr;
        if (!sep) continue;
        // Counted anew on each pass, because removals shift the end. From A, separator, separator,
        // B the first separator goes and A, separator, B remains.
        const int n = ::GetMenuItemCount(hPopup);
        const bool nextSep = i + 1 < n && ::GetMenuItemID(hPopup, i + 1) == 0 && ::GetSubMenu(hPopup, i + 1) == nullptr;
        if (i == 0 || i == n - 1 || nextSep) ::RemoveMenu(hPopup, static_cast<UINT>(i), MF_BYPOSITION);
    }
    // Called after the tidying, so what the roll-up adds stays as it made it. The CMenu is a
    // temporary wrapper and must not be kept.
    if (WRollup *p = CurrentRollup()) p->CustomizeGroupMenu(CMenu::FromHandle(hPopup));
    return hPopup;
}

// The choice comes back as a WM_COMMAND posted to this window, so OnCommand runs it after the menu
// has been destroyed.
void WGroup::ShowGroupMenu(POINT ptScreen) {
    HMENU hPopup = BuildGroupMenu();
    if (hPopup == nullptr) return;
    ::TrackPopupMenu(hPopup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(hPopup);
}

BOOL WGroup::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT nId = LOWORD(wParam);
    switch (nId) {
        case ID_WGROUP_CLOSE_ALL:
            if (m_pManager != nullptr) m_pManager->CloseAll();
            return TRUE;
        case ID_WGROUP_DOCK_ALL:
            if (m_pManager != nullptr) m_pManager->DockAll();
            return TRUE;
        case ID_WGROUP_CLOSE:
            CloseGroup();
            return TRUE;
        case ID_WGROUP_ROLL_DOWN:
            RollDown();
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
            m_bKeepOpen = nId == ID_WGROUP_KEEP_OPEN_ON;
            RedrawCaption();
            return TRUE;
        case ID_WGROUP_TREE_ON:
        case ID_WGROUP_TREE_OFF:
            m_bShowTree = nId == ID_WGROUP_TREE_ON;
            // Lays the group out again without taking the focus. A rolled-up group picks up the
            // change at its next RollDown.
            if (!m_bRolledUp && CurrentRollup() != nullptr) ShowRollup(CurrentRollup(), FALSE);
            return TRUE;
        case ID_WGROUP_HELP:
            if (WRollup *p = CurrentRollup(); p != nullptr && WRollupHelpFile() != nullptr) {
                LPCSTR lpszHelp = WRollupHelpFile();
                // The roll-up's own help id goes first; without one its template id is the help
                // context.
                HelpShowContext(lpszHelp, m_hWnd, static_cast<DWORD>(p->m_nHelpId != 0 ? p->m_nHelpId : p->m_nTemplateId));
            }
            return TRUE;
        case ID_WGROUP_SPLIT:
            Split();
            return TRUE;
        default:
            break;
    }
    // A roll-up's item of the group menu switches to it.
    if (HIWORD(wParam) == 0 && lParam == 0 && nId != 0) {
        for (int i = 0; i < m_rollups.GetSize(); ++i) {
            WRollup *p = RollupAt(i);
            if (p == nullptr || static_cast<UINT>(p->m_nCommandId) != nId) continue;
            // RollDown shows whatever is current, so the choice has to be stored first. When the
            // group is open, ShowRollup switches directly and hides the previous roll-up.
            if (m_bRolledUp) m_pCurrent = p;
            if (m_bRolledUp)
                RollDown();
            else
                ShowRollup(p);
            return TRUE;
        }
    }
    return WDialog::OnCommand(wParam, lParam);
}
