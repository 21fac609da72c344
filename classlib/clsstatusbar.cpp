/* CStatusBar: a control bar of text panes. */
#include "classlib/clsbarsprivate.h"

namespace {

// Runs a status bar as an array of panes, each with an id, style, text, text width and rectangle.
// SetIndicators builds the array and measures the texts, LayoutPanes turns widths and stretch
// flags into rectangles, and DoPaint draws from those rectangles, so a change of width or stretch
// must pass through LayoutPanes first. Command updates arrive through the adapter class declared
// here: OnUpdateCmdUI gives it a pane index and id, and its overrides turn enable, check and text
// calls into SetPaneStyle and SetPaneText. Pane 0 also answers the window-text messages.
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

// CStatusBar --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_WM_SIZE()
END_MESSAGE_MAP()

CStatusBar::CStatusBar() {
    // A stock font belongs to the system, so the destructor has nothing to delete for it.
    m_hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // No window exists yet, so the font is measured on the screen DC; CalcFixedLayout later
    // derives the bar's height from the result.
    HDC hDC = ::GetDC(nullptr);
    HGDIOBJ hOld = ::SelectObject(hDC, m_hFont);
    TEXTMETRICA tm;
    ::GetTextMetricsA(hDC, &tm);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(nullptr, hDC);
    m_cyFont = tm.tmHeight;
}

// The window goes first: messages sent while it is destroyed can still reach handlers that read
// m_pPanes.
CStatusBar::~CStatusBar() {
    if (m_hWnd != nullptr) DestroyWindow();
    delete[] m_pPanes;
}

BOOL CStatusBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateBar(pParentWnd, dwStyle, nID);
}

// Measures with the font that DoPaint selects, so the width stored in cxText matches what is
// drawn.
static int ClsTextWidth(HFONT hFont, LPCSTR lpsz) {
    HDC hDC = ::GetDC(nullptr);
    HGDIOBJ hOld = ::SelectObject(hDC, hFont);
    // Stays zero if the measuring call fails, which gives a pane of bare chrome.
    SIZE size = {0, 0};
    ::GetTextExtentPoint32A(hDC, lpsz, lstrlenA(lpsz), &size);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(nullptr, hDC);
    return size.cx;
}

// Replaces all panes. A text that fails to load makes the result FALSE, but the new panes are
// installed all the same; only bad arguments leave the old ones in place.
BOOL CStatusBar::SetIndicators(const UINT *lpIDArray, int nIDCount) {
    if (nIDCount < 0 || (nIDCount > 0 && lpIDArray == nullptr)) return FALSE;
    // An empty list still allocates one element, which m_nCount = 0 keeps out of reach. The old
    // array stays valid until the new one is filled.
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
            // A separator in first place becomes the borderless message area that takes the spare
            // width. Later separators stay fixed panes with no text, 6 pixels wide.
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

// With duplicate ids the lowest index wins; -1 means no pane has the id.
int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (int i = 0; i < m_nCount; ++i)
        if (m_pPanes[i].nID == nIDFind) return i;
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
    return nIndex >= 0 && nIndex < m_nCount ? m_pPanes[nIndex].nID : 0;
}

// Gives client coordinates as of the last LayoutPanes, or an empty rectangle for a bad index.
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

// Changes the text but not cxText, so the pane keeps its width and a longer text is cut with an
// ellipsis when drawn.
BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate) {
    if (nIndex < 0 || nIndex >= m_nCount) return FALSE;
    Pane &p = m_pPanes[nIndex];
    CString strNew(lpszNewText != nullptr ? lpszNewText : "");
    // Equal text returns early, so repeated command updates cause no repainting.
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
    // This is the text width without kPaneChrome, the same measure SetPaneInfo takes.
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
    // XOR leaves the bits that differ. Of the style bits, only SBPS_STRETCH affects positions, so
    // other changes need no new layout.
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
    // Insetting an empty rectangle leaves negative sizes that equal the margins: 2 pixels off each
    // side gives a width of -4, so size.cx starts at 4.
    CSize size(-rect.Width(), -rect.Height() + m_cyFont + 4);
    // Texts of 30 and 40 pixels add 36 + 48 = 84, the gap being counted before every pane but the
    // first.
    for (int i = 0; i < m_nCount; ++i) size.cx += m_pPanes[i].cxText + kPaneChrome + (i > 0 ? kPaneGap : 0);
    if (bStretch) size.cx = 32767;
    return size;
}

// Places the panes from left to right in two passes: the first sums the fixed widths, the second
// hands the rest to the stretch panes. With 300 pixels inside, a stretch pane and texts of 30 and
// 40, the fixed part is 36 + 46 + 4 = 86, so the panes span 0-214, 216-252 and 254-300.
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
    // Clamped so that a bar too narrow for its fixed panes gives stretch panes zero width, not a
    // negative one.
    int cxSlack = std::max(0, rectInside.Width() - cxFixed);
    int x = rectInside.left;
    for (int i = 0; i < m_nCount; ++i) {
        Pane &p = m_pPanes[i];
        int cx = p.cxText + kPaneChrome;
        if (p.nStyle & SBPS_STRETCH) {
            // Dividing what is left by the panes still waiting loses no pixel to rounding: 101
            // over two panes gives 50, then 51.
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
        // Stretch panes squeezed to nothing are skipped, border included.
        if (rect.IsRectEmpty()) continue;
        if (!(p.nStyle & SBPS_NOBORDERS))
            ::DrawEdge(hDC, &rect, (p.nStyle & SBPS_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        // A disabled pane keeps its border but shows no text.
        if (p.nStyle & SBPS_DISABLED) continue;
        CRect rectText(rect);
        // 3 pixels on each side make up the 6 of kPaneChrome.
        rectText.DeflateRect(3, 1);
        ::DrawTextA(hDC, p.strText, -1, &rectText,
                    DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    ::SelectObject(hDC, hOld);
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
    if (m_nCount == 0) return FALSE;
    SetPaneText(0, reinterpret_cast<LPCSTR>(lParam));
    // Paints at once, so the text shows even if the caller stays busy and pumps no messages.
    if (m_hWnd != nullptr) UpdateWindow();
    return TRUE;
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0 || lParam == 0) return 0;
    CString str = GetPaneText(0);
    // wParam counts the terminator: a buffer of 5 and the text "Ready!" copy 4 characters, add the
    // null and return 4. The zero check above keeps n from becoming -1.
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
        // Separators carry no command to ask about, so their text and style are left to direct
        // calls.
        if (m_pPanes[i].nID == ID_SEPARATOR) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = m_pPanes[i].nID;
        // An indicator keeps its state when nothing updates it.
        state.DoUpdate(reinterpret_cast<CCmdTarget *>(pTarget), FALSE);
    }
}
