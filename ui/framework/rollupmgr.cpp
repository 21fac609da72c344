/*
 * Keeps the groups of each side in an ordered array and turns that order into window positions,
 * each docked group one caption height below the one before. ShowRollup registers a group, has its
 * window made, restacks the side when the group is rolled up, then hands it the roll-up. Loading
 * builds both sides in local arrays and checks them before the manager takes them over. Bitmaps,
 * screen resolution and caption size sit in one record for the process, filled on first use and
 * freed by the manager's destructor. The dock rectangle is computed from the owner frame's window,
 * unless it was set beforehand.
 */
#include "ui/framework/rollupmgr.h"

#include <cstring>
#include <set>

#include "ui/framework/rollupgrp.h"

namespace {

WRollupShared g_shared;
// Tells whether loading was tried, not whether it worked: a bitmap that failed to load stays null
// until WRollupReleaseShared clears the flag.
bool g_sharedLoaded = false;

/* Places where the group must be stacked: screen coordinates for a popup, the parent's
 * client coordinates for a child window. */
POINT ScreenToWindowPos(HWND hWnd, POINT pt) {
    if ((::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) != 0) {
        HWND hParent = ::GetParent(hWnd);
        // With the parent's client origin at screen (100, 50), the point (120, 90) becomes (20,
        // 40).
        if (hParent != nullptr) ::ScreenToClient(hParent, &pt);
    }
    return pt;
}

/* Reads a side's groups as the array stores them, one by one, so that those read whole
 * are in groups when a later one is refused. */
void ReadGroups(CArchive &ar, CTypedPtrArray<CObArray, WGroup *> &groups) {
    const DWORD n = ar.ReadCount(2);  // a reference takes two bytes at least
    for (DWORD i = 0; i < n; ++i) {
        // A null or a repeated reference is added like any other entry; IsSoundArrangement refuses
        // it once both sides are read.
        groups.Add(static_cast<WGroup *>(ar.ReadObject(RUNTIME_CLASS(WGroup))));
    }
}

}  // namespace

WRollupShared &WRollupGetShared() {
    if (!g_sharedLoaded) {
        g_sharedLoaded = true;
        HINSTANCE hRes = AfxGetResourceHandle();
        g_shared.hbmRollDown = ::LoadBitmapA(hRes, MAKEINTRESOURCEA(IDB_WGROUP_ROLLDOWN));
        g_shared.hbmRollUp = ::LoadBitmapA(hRes, MAKEINTRESOURCEA(IDB_WGROUP_ROLLUP));
        g_shared.hbmClose = ::LoadBitmapA(hRes, MAKEINTRESOURCEA(IDB_WGROUP_CLOSE));
        g_shared.hbmMenu = ::LoadBitmapA(hRes, MAKEINTRESOURCEA(IDB_WGROUP_MENU));
        BITMAP bm{};
        // A bitmap 32 pixels wide gives a button width of 16. When the bitmap cannot be loaded the
        // width stays 0.
        if (g_shared.hbmRollDown != nullptr && ::GetObjectA(g_shared.hbmRollDown, sizeof bm, &bm) != 0)
            g_shared.nButtonWidth = bm.bmWidth / 2;
        HDC hdc = ::GetDC(nullptr);
        if (hdc != nullptr) {
            g_shared.nLogPixelsX = ::GetDeviceCaps(hdc, LOGPIXELSX);
            g_shared.nLogPixelsY = ::GetDeviceCaps(hdc, LOGPIXELSY);
            ::ReleaseDC(nullptr, hdc);
        }
    }
    return g_shared;
}

void WRollupReleaseShared() {
    HGDIOBJ objects[] = {g_shared.hbmRollDown, g_shared.hbmRollUp, g_shared.hbmClose, g_shared.hbmMenu,
                         g_shared.hCaptionFont};
    for (HGDIOBJ h : objects)
        if (h != nullptr) ::DeleteObject(h);
    // The record goes back to its defaults so that no deleted handle stays in it. The measured
    // caption size is dropped too, and the next WRollupGetShared loads everything again.
    g_shared = WRollupShared{};
    g_sharedLoaded = false;
}

SIZE WRollupRolledUpSize(CWnd *pGroup) {
    // A height of 0 means not measured yet. The first group with a window sets the size for all
    // groups: a window of 150 by 220 with a client height of 200 gives 150 by 20. Without a window
    // the answer is 0 by 0 and a later call measures.
    if (g_shared.rolledUpSize.cy == 0 && pGroup != nullptr && pGroup->m_hWnd != nullptr) {
        RECT rcWindow, rcClient;
        ::GetWindowRect(pGroup->m_hWnd, &rcWindow);
        ::GetClientRect(pGroup->m_hWnd, &rcClient);
        g_shared.rolledUpSize.cx = rcWindow.right - rcWindow.left;
        g_shared.rolledUpSize.cy = (rcWindow.bottom - rcWindow.top) - (rcClient.bottom - rcClient.top);
    }
    return g_shared.rolledUpSize;
}

IMPLEMENT_DYNCREATE(WRollupManager, CDocument)

WRollupManager::WRollupManager() = default;

WRollupManager::WRollupManager(CWnd *pOwnerFrame) : m_pOwnerFrame(pOwnerFrame) {}

WRollupManager::~WRollupManager() {
    for (int i = 0; i < m_rollups.GetSize(); ++i) delete m_rollups[i];
    m_rollups.RemoveAll();
    for (int i = m_leftGroups.GetSize() - 1; i >= 0; --i) delete m_leftGroups[i];
    for (int i = m_rightGroups.GetSize() - 1; i >= 0; --i) {
        m_rightGroups[i]->m_bOwnsRollups = TRUE;
        delete m_rightGroups[i];
    }
    m_leftGroups.RemoveAll();
    m_rightGroups.RemoveAll();
    // The record serves the whole process, so it is freed only after this manager's own groups are
    // gone.
    WRollupReleaseShared();
}

BOOL WRollupManager::OnNewDocument() { return CDocument::OnNewDocument() ? TRUE : FALSE; }
BOOL WRollupManager::IsModified() { return CDocument::IsModified() ? TRUE : FALSE; }
BOOL WRollupManager::SaveModified() { return CDocument::SaveModified() ? TRUE : FALSE; }

int WRollupManager::SetLayoutValues(int nValue1, int nValue2) {
    // Cut to 16 bits here because the archive stores a WORD: 40000 is kept as -25536, both before
    // and after a save.
    m_nLayoutValue1 = static_cast<SHORT>(nValue1);
    m_nLayoutValue2 = static_cast<SHORT>(nValue2);
    return 1;
}

void WRollupManager::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        // The load below reads these three words and then the left and right groups in this same
        // order, so a change to one branch needs the same change in the other.
        ar << static_cast<WORD>(m_nMode) << static_cast<WORD>(m_nLayoutValue1)
           << static_cast<WORD>(m_nLayoutValue2);
        m_leftGroups.Serialize(ar);
        m_rightGroups.Serialize(ar);
        return;
    }
    // Read aside and checked before anything of this manager changes, so that a
    // damaged archive is refused with the manager as it was.
    WORD wMode = 0, w1 = 0, w2 = 0;
    ar >> wMode >> w1 >> w2;
    CTypedPtrArray<CObArray, WGroup *> left, right;
    try {
        ReadGroups(ar, left);
        ReadGroups(ar, right);
    } catch (...) {
        // Those read whole are this load's alone: a refused group holds none of them.
        DeleteLoaded(left, right);
        // Rethrows the original exception, so the caller still sees why the archive was refused.
        throw;
    }
    if (!IsSoundArrangement(left, right)) {
        DeleteLoaded(left, right);
        AfxThrowArchiveException(CArchiveException::genericException);
    }
    // The cast through SHORT restores the sign: -5 is stored as 65531 and comes back as -5.
    m_nMode = static_cast<SHORT>(wMode);
    m_nLayoutValue1 = static_cast<SHORT>(w1);
    m_nLayoutValue2 = static_cast<SHORT>(w2);
    // Groups the manager already holds keep their indexes; the loaded ones go after them. Nothing
    // from here on is meant to refuse the load.
    m_leftGroups.Append(left);
    m_rightGroups.Append(right);
    // The local arrays still list just the groups of this load, so earlier groups are not touched.
    // When the arrays go out of scope the groups live on, as a CObArray does not delete its
    // elements.
    for (auto *pArray : {&left, &right}) {
        for (int i = 0; i < pArray->GetSize(); ++i) {
            WGroup *pGroup = pArray->GetAt(i);
            pGroup->m_pManager = this;
            pGroup->m_pOwner = m_pOwnerFrame;
            pGroup->m_pCommandTarget = m_pOwnerFrame;
            if (pGroup->m_hWnd != nullptr && m_pOwnerFrame != nullptr && m_pOwnerFrame->m_hWnd != nullptr)
                ::SetParent(pGroup->m_hWnd, m_pOwnerFrame->m_hWnd);
        }
    }
}

BOOL WRollupManager::IsSoundArrangement(const CTypedPtrArray<CObArray, WGroup *> &left,
                                        const CTypedPtrArray<CObArray, WGroup *> &right) {
    // One set serves groups and roll-ups of both sides. If a left group and a right group both
    // list roll-up B, the second insert fails and the arrangement is refused; the same happens to
    // a group listed as a roll-up.
    std::set<const CObject *> seen;
    // Left must be exactly 1 and right exactly 2. This is stricter than SideArray, which takes
    // every value but 2 as left.
    int nSide = 1;
    for (const auto *pArray : {&left, &right}) {
        for (int i = 0; i < pArray->GetSize(); ++i) {
            const WGroup *pGroup = pArray->GetAt(i);
            // A back-reference would put one group (or roll-up) in two places, to be
            // deleted twice.
            if (pGroup == nullptr || pGroup->m_nSide != nSide || !seen.insert(pGroup).second) return FALSE;
            for (int j = 0; j < pGroup->m_rollups.GetSize(); ++j) {
                const CObject *pOb = pGroup->m_rollups[j];
                if (pOb == nullptr || pOb == pGroup || !seen.insert(pOb).second) return FALSE;
            }
        }
        nSide = 2;
    }
    return TRUE;
}

void WRollupManager::DeleteLoaded(CTypedPtrArray<CObArray, WGroup *> &left,
                                  CTypedPtrArray<CObArray, WGroup *> &right) {
    // Refused arrays may name an object several times, so the pointers are gathered in sets first
    // and nothing is deleted while the arrays are still being read.
    std::set<CObject *> rollups;
    std::set<WGroup *> groups;
    for (auto *pArray : {&left, &right}) {
        for (int i = 0; i < pArray->GetSize(); ++i) {
            WGroup *pGroup = pArray->GetAt(i);
            if (pGroup == nullptr) continue;
            groups.insert(pGroup);
            for (int j = 0; j < pGroup->m_rollups.GetSize(); ++j) rollups.insert(pGroup->m_rollups[j]);
        }
    }
    for (WGroup *pGroup : groups) {
        // A group that is also listed as a roll-up stays in one set only and is thus deleted once.
        rollups.erase(pGroup);
        // Groups are detached from their roll-ups before any delete, which leaves the loop over
        // the set as the one place that deletes them.
        pGroup->m_bOwnsRollups = FALSE;
        pGroup->m_rollups.RemoveAll();
        pGroup->m_pCurrent = nullptr;
    }
    for (CObject *pOb : rollups) delete pOb;
    for (WGroup *pGroup : groups) delete pGroup;
    left.RemoveAll();
    right.RemoveAll();
}

WRollup *WRollupManager::ShowRollup(WGroup *pGroup, WRollup *pRollup, BOOL bTakeFocus, LPARAM lParam) {
    if (pGroup == nullptr || pRollup == nullptr) return nullptr;
    // Only empty links are filled, so a group already tied to another manager, owner or command
    // target keeps it.
    if (pGroup->m_pManager == nullptr) pGroup->m_pManager = this;
    if (pGroup->m_pOwner == nullptr) pGroup->m_pOwner = m_pOwnerFrame;
    if (pGroup->m_pCommandTarget == nullptr) pGroup->m_pCommandTarget = m_pOwnerFrame;
    // The group joins its side before its window is made, and stays there when the window cannot
    // be made and null is returned.
    if (FindGroup(pGroup) == nullptr) AddGroup(pGroup);
    if (pGroup->m_hWnd == nullptr && !pGroup->CreateGroupWindow()) return nullptr;
    if (pGroup->m_bRolledUp) Restack(pGroup);
    pGroup->SetWindowPos(nullptr, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW | (bTakeFocus ? 0 : SWP_NOACTIVATE));
    WRollup *pCurrent = pGroup->CurrentRollup();
    // The old roll-up is hidden before the new one appears; one that is already current is left
    // visible.
    if (pCurrent != nullptr && pCurrent != pRollup && pCurrent->m_hWnd != nullptr) pCurrent->Hide();
    pGroup->ShowRollup(pRollup, bTakeFocus, lParam);
    return pRollup;
}

WGroup *WRollupManager::FindGroup(const CWnd *pWnd) const {
    // The pointer is only compared, never followed, so any window may be asked about; null comes
    // back for one that is not a group here.
    if (pWnd == nullptr) return nullptr;
    for (const auto *pArray : {&m_leftGroups, &m_rightGroups})
        for (int i = 0; i < pArray->GetSize(); ++i)
            if (static_cast<const CWnd *>(pArray->GetAt(i)) == pWnd) return pArray->GetAt(i);
    return nullptr;
}

void WRollupManager::AddGroup(WGroup *pGroup, int nIndex) {
    if (pGroup == nullptr) return;
    // The side picks the array here and in RemoveGroup, so m_nSide must not change while the group
    // is listed, or RemoveGroup looks in the wrong array and answers -1. Duplicates are not
    // checked; ShowRollup asks FindGroup first.
    auto &array = SideArray(pGroup->m_nSide);
    if (nIndex < 0 || nIndex > array.GetSize())
        array.Add(pGroup);
    else
        array.InsertAt(nIndex, pGroup);
}

int WRollupManager::RemoveGroup(WGroup *pGroup) {
    if (pGroup == nullptr) return -1;
    auto &array = SideArray(pGroup->m_nSide);
    for (int i = 0; i < array.GetSize(); ++i) {
        if (array[i] == pGroup) {
            // The group is neither deleted nor its side restacked. The index returned can be given
            // to AddGroup to put it back in its place.
            array.RemoveAt(i);
            return i;
        }
    }
    return -1;
}

WGroup *WRollupManager::FindOpenDocked(int nSide) const {
    const auto &array = SideArray(nSide);
    // Searched from the end, so with open docked groups at 1 and 3 the one at 3 is found.
    for (int i = array.GetSize() - 1; i >= 0; --i)
        if (array[i]->m_bDocked && !array[i]->m_bRolledUp) return array[i];
    return nullptr;
}

void WRollupManager::EnsureDockRect() {
    // A rectangle once set is kept even when the frame moves. Setting an empty one makes the next
    // Restack compute it again.
    if (!m_rectDock.IsRectEmpty() || m_pOwnerFrame == nullptr || m_pOwnerFrame->m_hWnd == nullptr) return;
    CRect rect;
    // With reposQuery the frame only reports the area its control bars leave free; no bar is
    // moved.
    if (m_pOwnerFrame->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        static_cast<CFrameWnd *>(m_pOwnerFrame)
            ->RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &rect);
    else
        m_pOwnerFrame->GetClientRect(&rect);
    ::MapWindowPoints(m_pOwnerFrame->m_hWnd, nullptr, reinterpret_cast<POINT *>(&rect), 2);
    m_rectDock = rect;
}

void WRollupManager::PlaceGroup(WGroup *pGroup, int x, int y, const SIZE *pSize) {
    POINT pt = ScreenToWindowPos(pGroup->m_hWnd, POINT{x, y});
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int cx = 0, cy = 0;
    if (pSize != nullptr) {
        cx = pSize->cx;
        cy = pSize->cy;
    } else {
        flags |= SWP_NOSIZE;
    }
    ::SetWindowPos(pGroup->m_hWnd, nullptr, pt.x, pt.y, cx, cy, flags);
}

void WRollupManager::Restack(WGroup *pGroup) {
    if (pGroup == nullptr) return;
    if (pGroup->m_bRolledUp && pGroup->m_hWnd != nullptr) {
        SIZE rolled = WRollupRolledUpSize(pGroup);
        CRect rcWindow;
        ::GetWindowRect(pGroup->m_hWnd, &rcWindow);
        // Docked groups share the common width, while a floating one keeps its own. The resize
        // comes before the right-hand position is worked out, which uses the new width.
        int cx = pGroup->m_bDocked ? rolled.cx : rcWindow.Width();
        ::SetWindowPos(pGroup->m_hWnd, nullptr, 0, 0, cx, rolled.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EnsureDockRect();
    int x = m_rectDock.left;
    if (pGroup->m_nSide == 2) {
        CRect rcWindow;
        if (pGroup->m_hWnd != nullptr) ::GetWindowRect(pGroup->m_hWnd, &rcWindow);
        // With the dock's right edge at 1000 and this group 150 wide, x is 850, and the whole side
        // is placed with that x.
        x = m_rectDock.right - rcWindow.Width();
    }
    WGroup *pOpen = FindOpenDocked(pGroup->m_nSide);
    auto &array = SideArray(pGroup->m_nSide);
    int y = m_rectDock.top;
    for (int i = 0; i < array.GetSize(); ++i) {
        WGroup *p = array[i];
        // Floating groups and those without a window take no place in the stack.
        if (!p->m_bCreated || !p->m_bDocked || p->m_hWnd == nullptr) continue;
        SIZE rolled = WRollupRolledUpSize(p);
        if (p->m_bRolledUp) {
            PlaceGroup(p, x, y, &rolled);
        } else if (p == pOpen) {
            CRect rc;
            ::GetWindowRect(p->m_hWnd, &rc);
            // The open group keeps its own left edge and size and moves only vertically.
            PlaceGroup(p, rc.left, y, nullptr);
        } else {
            PlaceGroup(p, x, y, nullptr);
        }
        // An open group also counts as one caption: with the top at 100 and captions of 20, the
        // groups start at 100, 120 and 140.
        y += rolled.cy;
    }
}

int WRollupManager::MakeGroupName(CString &rName) const {
    CString base;
    if (!base.LoadString(IDS_WROLLUP_GROUP_NAME)) base = "Group";
    if (base.GetLength() > 255) base = base.Left(255);
    // Counting from 1 fills gaps: with "Group 1" and "Group 3" in use, the name is "Group 2" and
    // the result 1.
    for (int n = 1;; ++n) {
        rName.Format("%s %d", static_cast<LPCSTR>(base), n);
        bool bTaken = false;
        for (const auto *pArray : {&m_leftGroups, &m_rightGroups}) {
            for (int i = 0; i < pArray->GetSize() && !bTaken; ++i)
                bTaken = std::strncmp(pArray->GetAt(i)->m_strTitle, rName, 30) == 0;
        }
        if (!bTaken) return n <= 199 ? 1 : 0;
    }
}

void WRollupManager::DockAll() {
    for (auto *pArray : {&m_leftGroups, &m_rightGroups}) {
        for (int i = 0; i < pArray->GetSize(); ++i) {
            WGroup *p = pArray->GetAt(i);
            p->m_bDocked = TRUE;
            if (!p->m_bRolledUp && p->m_hWnd != nullptr) p->SendMessage(WM_COMMAND, ID_WGROUP_ROLL_UP, 0);
        }
    }
    // Restacking waits until every group is marked docked and has been sent its roll-up command,
    // because Restack reads both states. It runs for each group since it shrinks only the one it
    // is given.
    for (auto *pArray : {&m_leftGroups, &m_rightGroups})
        for (int i = 0; i < pArray->GetSize(); ++i)
            if (pArray->GetAt(i)->m_bCreated) Restack(pArray->GetAt(i));
}

void WRollupManager::CloseAll() {
    for (auto *pArray : {&m_leftGroups, &m_rightGroups})
        for (int i = 0; i < pArray->GetSize(); ++i) {
            WGroup *p = pArray->GetAt(i);
            if (p->m_bCreated && !p->m_bRolledUp && p->m_hWnd != nullptr)
                p->SendMessage(WM_COMMAND, ID_WGROUP_ROLL_UP, 0);
        }
    // Closing starts only after all open groups have been told to roll up. The window is tested
    // again because command handlers ran in between.
    for (auto *pArray : {&m_leftGroups, &m_rightGroups})
        for (int i = 0; i < pArray->GetSize(); ++i) {
            WGroup *p = pArray->GetAt(i);
            if (p->m_bCreated && p->m_hWnd != nullptr) p->SendMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
        }
}
