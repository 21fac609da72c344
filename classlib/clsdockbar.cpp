/* CDockBar: the frame's docking edges and the rows of bars docked in them. */
#include "classlib/clsbarsprivate.h"

// CDockBar ------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParentDock)
END_MESSAGE_MAP()

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating) {
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
}

// Clearing the back pointers matters because DockControlBar calls RemoveControlBar through a bar's
// m_pDockBar and would otherwise reach a deleted object.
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

// m_arrBars lists the bars row by row, with a null entry closing each row: [A, B, null, C, null]
// is two rows and C has index 3. pBar must not be null, as null would match a row end. Answers -1
// when the bar is not docked here.
int CDockBar::FindBar(const CControlBar *pBar) const {
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (m_arrBars[i] == pBar) return static_cast<int>(i);
    return -1;
}

// Hidden bars count too, so RemoveControlBar does not treat a floating dock bar as empty while it
// still holds a hidden bar.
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

// Taking C out of [A, null, C, null] leaves [A, null, null] with i at 2; entry 1 is null, so entry
// 2 closes an empty row and goes as well. Answers FALSE when the bar is not docked here, which
// lets DockControlBar call it without checking first.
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

// Docks the bar at lpRect (screen coordinates), either in an existing row or in a new one; null
// means a new row at the end. The bar needs a window. This only records order, wish position,
// parent and style; LayoutRows gives the bar its place.
void CDockBar::DockControlBar(CControlBar *pBar, LPCRECT lpRect) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    if (pBar->m_pDockBar != nullptr && pBar->m_pDockBar != this) pBar->m_pDockBar->RemoveControlBar(pBar);
    // For a bar moved within this dock bar, this prevents a second entry and keeps its old place
    // out of the row bands measured below.
    RemoveControlBar(pBar);
    BOOL bHorz = IsHorz() || m_bFloating;

    // The rows as they stand now.
    ClsRowBand bands[64];
    int nBands = 0;
    {
        int nFirst = 0, nTop = 0;
        for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
            CControlBar *p = static_cast<CControlBar *>(m_arrBars[i]);
            // A band is recorded only when a null entry is reached, so each row must be closed by
            // one to be found here.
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
            // A row with no visible bar gets thickness 0 and starts where the row before it ended.
            if (nRowTop < 0) nRowTop = nTop;
            // Rows past the 64th get no band and cannot be picked as a target.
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
            // With rows at 0 and 26, both 26 thick, a coordinate below -13 makes a new first row,
            // -13 to 12 joins the first, 13 to 38 joins the second, and 39 or more makes a new
            // last row. The minimum of 1 keeps a row of thickness 0 reachable.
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
            // A new row between two others arises when the upper one is thicker: with rows at 0
            // (40 thick) and 40 (20 thick), coordinates 20 to 29 fall between them.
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
                // LayoutRows does not place hidden bars, so their window rectangles may be stale
                // and the wished position stands in. A bar with an equal start stays ahead of the
                // new one.
                int nStart =
                    q->IsVisible() ? (bHorz ? r.left : r.top) : (bHorz ? q->m_ptDockPos.x : q->m_ptDockPos.y);
                if (nStart > nAlong) break;
            }
            nInsertAt = i;
        }
    }
    pBar->m_ptDockPos = bHorz ? CPoint(ptPos.x, 0) : CPoint(0, ptPos.y);
    if (lpRect == nullptr) pBar->m_ptDockPos = CPoint(0, 0);
    // Still -1 when lpRect is null or there are no rows yet.
    if (nInsertAt < 0) nInsertAt = static_cast<int>(m_arrBars.GetSize());
    m_arrBars.InsertAt(nInsertAt, pBar);
    if (bNewRow) m_arrBars.InsertAt(nInsertAt + 1, static_cast<void *>(nullptr));

    // The bar becomes this dock bar's child and takes its side.
    if (::GetParent(pBar->m_hWnd) != m_hWnd) ::SetParent(pBar->m_hWnd, m_hWnd);
    pBar->m_pDockBar = this;
    DWORD dwOld = pBar->m_dwStyle;
    // The bar drops its former side and floating flag and takes this dock bar's side.
    DWORD dwNew = (dwOld & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | (m_dwStyle & CBRS_ALIGN_ANY);
    if (m_bFloating) dwNew |= CBRS_FLOATING;
    if (dwNew != dwOld) {
        pBar->m_dwStyle = dwNew;
        pBar->OnBarStyleChange(dwOld, dwNew);
    }
    // Floating leaves this id alone, so it still names the last edge the bar was docked at.
    if (!m_bFloating) pBar->m_nLastDockID = static_cast<UINT>(GetDlgCtrlID());
}

// Measures the rows and, with bPlace, also moves the bars. nLength is the room along a row; 0
// means no limit. For a vertical dock bar the rows are columns and nTop runs along x.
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
            // In a length of 300, a 100 wide bar wishing for 250 moves back to 200, or to 220 if
            // the bar before it ends there, and then overhangs. m_ptDockPos keeps the wish, so the
            // bar returns to 250 when there is room again.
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
    // Adds a last row that no null entry closed; after a closed row nRowThick is already 0.
    nTop += nRowThick;
    return bHorz ? CSize(nMaxAlong, nTop) : CSize(nTop, nMaxAlong);
}

CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL) {
    BOOL bHorz = IsHorz() || m_bFloating;
    return ClsStretchBar(LayoutRows(0, FALSE), bStretch, bHorz);
}

// A floating dock bar takes no part in its parent's layout.
LRESULT CDockBar::OnSizeParentDock(WPARAM wParam, LPARAM lParam) {
    CSizeParentParams *pLayout = reinterpret_cast<CSizeParentParams *>(lParam);
    if (pLayout == nullptr || m_bFloating) return 0;
    // The dock bar spans its side; its thickness is that of its rows.
    BOOL bHorz = IsHorz();
    CRect rectAvail(pLayout->rect);
    int nLength = bHorz ? rectAvail.Width() : rectAvail.Height();
    CSize size = LayoutRows(nLength, FALSE);
    CRect rect = bHorz ? ClsTakeStrip(pLayout, TRUE, (m_dwStyle & CBRS_ALIGN_TOP) != 0,
                                      std::min(size.cy, std::max<LONG>(0, rectAvail.Height())))
                       : ClsTakeStrip(pLayout, FALSE, (m_dwStyle & CBRS_ALIGN_LEFT) != 0,
                                      std::min(size.cx, std::max<LONG>(0, rectAvail.Width())));
    // Without hDWP the pass only measures, and no window may move.
    if (pLayout->hDWP != nullptr) {
        ClsMoveBar(pLayout, m_hWnd, rect);
        LayoutRows(nLength, TRUE);
    }
    (void)wParam;
    return 0;
}

void CDockBar::OnUpdateCmdUI(CFrameWnd *, BOOL) {}

void CDockBar::DoPaint(CDC *pDC) { CControlBar::DoPaint(pDC); }
