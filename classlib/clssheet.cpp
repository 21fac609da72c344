/*
 * Runs tabbed property sheets: a window with hand-drawn tabs, pages made from dialog templates,
 * and a button row when modal. DoModal or Create sets m_bModeless and calls ClsCreateSheet, whose
 * window creation runs OnCreate; that makes the tab row and buttons, activates a page, then
 * settles fonts and layout. Tab clicks, arrow keys and Ctrl+Tab end in ClsActivate, which asks the
 * old page to let go before bringing up the new one. Button commands travel on to the page windows
 * as WM_COMMAND. Sheet and pages point at each other without ownership, and either destructor cuts
 * the link.
 */
#include "classlib/clssheet.h"

#include <algorithm>

#include "classlib/clsapp.h"

IMPLEMENT_DYNAMIC(CTabRow, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

// Sent by EndDialog of a modeless top-level sheet to itself: the destroy waits until
// the handler that ended the sheet has returned.
#define CLS_WM_SHEET_END 0x037E

// Drawing helpers -----------------------------------------------------------------------------

static void ClsHLine(HDC hDC, int x1, int x2, int y, COLORREF clr) {
    // x2 is exclusive, so an empty or reversed span draws nothing.
    if (x2 <= x1) return;
    // An opaque ExtTextOut with no text fills the rectangle with the background colour, so no pen
    // or brush has to be made, selected and freed. The DC's background colour stays changed
    // afterwards.
    RECT rc = {x1, y, x2, y + 1};
    ::SetBkColor(hDC, clr);
    ::ExtTextOutA(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

static void ClsVLine(HDC hDC, int x, int y1, int y2, COLORREF clr) {
    if (y2 <= y1) return;
    RECT rc = {x, y1, x + 1, y2};
    ::SetBkColor(hDC, clr);
    ::ExtTextOutA(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

static void ClsPixel(HDC hDC, int x, int y, COLORREF clr) { ClsHLine(hDC, x, x + 1, y, clr); }

// The 3.x look: a black outline, a white edge on the lit sides, a grey one on the others.
static COLORREF ClsOutline() { return ::GetSysColor(COLOR_WINDOWFRAME); }
static COLORREF ClsLight() { return ::GetSysColor(COLOR_BTNHIGHLIGHT); }
static COLORREF ClsShadow() { return ::GetSysColor(COLOR_BTNSHADOW); }

// Dialog templates ----------------------------------------------------------------------------

namespace {
// A dialog template of a module, standard or extended.
struct ClsTemplateView {
    const BYTE *p = nullptr;
    DWORD cb = 0;
    // An extended template starts with version 1 and the signature 0xFFFF, the bytes 01 00 FF FF;
    // a standard one starts directly with its style. The size test comes first, so a null view is
    // never read.
    BOOL IsExtended() const { return cb >= 4 && p[0] == 1 && p[1] == 0 && p[2] == 0xFF && p[3] == 0xFF; }
    // Extended: version 2, signature 2, help ID 4, extended style 4, style 4, item count 2 and
    // four 2-byte coordinates make 26 bytes. Standard: two 4-byte styles, the count and the
    // coordinates make 18.
    DWORD HeaderSize() const { return IsExtended() ? 26 : 18; }
    BOOL Valid() const { return p != nullptr && cb >= HeaderSize(); }
    DWORD StyleOffset() const { return IsExtended() ? 12 : 0; }
    // Put together from single bytes, so the offset needs no alignment. The offset is not checked
    // here; callers must have compared it with cb or called Valid first. Signed, because template
    // coordinates are.
    short Short(DWORD off) const { return static_cast<short>(p[off] | (p[off + 1] << 8)); }
    WORD Word(DWORD off) const { return static_cast<WORD>(p[off] | (p[off + 1] << 8)); }
};

// The view points straight into the module's resource memory: nothing has to be freed, and it must
// not be written to. When any step fails p stays null and cb 0, so Valid returns FALSE.
ClsTemplateView ClsFindTemplate(HINSTANCE hInst, LPCSTR lpszName) {
    ClsTemplateView view;
    if (lpszName == nullptr) return view;
    HRSRC hRsrc = ::FindResourceA(hInst, lpszName, MAKEINTRESOURCEA(5));  // RT_DIALOG
    if (hRsrc == nullptr) return view;
    HGLOBAL hRes = ::LoadResource(hInst, hRsrc);
    view.p = hRes != nullptr ? static_cast<const BYTE *>(::LockResource(hRes)) : nullptr;
    view.cb = view.p != nullptr ? ::SizeofResource(hInst, hRsrc) : 0;
    return view;
}

// Skips a name-or-ordinal field; FALSE past the end.
BOOL ClsSkipNameOrOrdinal(const ClsTemplateView &t, DWORD *pOff) {
    // The field has three forms. A zero word means absent and takes 2 bytes; 0xFFFF is followed by
    // an ordinal and takes 4; anything else is a zero-terminated UTF-16 string, so "AB" takes 6.
    if (*pOff + 2 > t.cb) return FALSE;
    WORD w = t.Word(*pOff);
    if (w == 0) {
        *pOff += 2;
    } else if (w == 0xFFFF) {
        *pOff += 4;
    } else {
        while (*pOff + 2 <= t.cb && t.Word(*pOff) != 0) *pOff += 2;
        *pOff += 2;
    }
    // A string with no terminator, or an ordinal cut off by the end, pushes the offset beyond cb
    // and is caught here.
    return *pOff <= t.cb;
}

// The caption of a template: after the header, the menu and the class fields.
CString ClsTemplateCaption(const ClsTemplateView &t) {
    if (!t.Valid()) return CString();
    // In a standard template with neither menu nor class the two fields take 2 bytes each, so the
    // caption starts at 18 + 2 + 2 = 22.
    DWORD off = t.HeaderSize();
    if (!ClsSkipNameOrOrdinal(t, &off) || !ClsSkipNameOrOrdinal(t, &off)) return CString();
    DWORD end = off;
    while (end + 2 <= t.cb && t.Word(end) != 0) end += 2;
    // The scan stops at the terminator or at the end of the data, so an unterminated caption is
    // still read within bounds.
    int nChars = static_cast<int>((end - off) / 2);
    if (nChars <= 0) return CString();
    const WCHAR *pw = reinterpret_cast<const WCHAR *>(t.p + off);
    // The first call only asks for the size. The length is passed explicitly, so no terminator is
    // counted; that is why the buffer gets nBytes + 1 and ReleaseBuffer is told the exact length.
    int nBytes = ::WideCharToMultiByte(CP_ACP, 0, pw, nChars, nullptr, 0, nullptr, nullptr);
    CString str;
    if (nBytes > 0) {
        ::WideCharToMultiByte(CP_ACP, 0, pw, nChars, str.GetBuffer(nBytes + 1), nBytes, nullptr, nullptr);
        str.ReleaseBuffer(nBytes);
    }
    return str;
}
}  // namespace

// CPropertyPage ---------------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {}

CPropertyPage::CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption)
    : CDialog(lpszTemplateName), m_nIDCaption(nIDCaption) {}

CPropertyPage::~CPropertyPage() {
    if (m_pSheet != nullptr) {
        // A page deleted before its sheet leaves an empty entry, not a dangling one; the
        // list keeps its length, so an owner deleting its pages in a loop over the list
        // sees every other entry where it was.
        int nIndex = m_pSheet->GetPageIndex(this);
        if (nIndex >= 0) m_pSheet->m_pages[nIndex] = nullptr;
        // The entry has to be null by now: Refresh measures the caption of each listed page and
        // would otherwise call into the one being destroyed.
        if (m_pSheet->m_hWnd != nullptr) m_pSheet->m_tabRow.Refresh();
        m_pSheet = nullptr;
    }
}

// Clearing one page's mark does not by itself grey the Apply button, since UpdateApplyButton looks
// for a mark on any page. Without a sheet the mark is just stored.
void CPropertyPage::SetModified(BOOL bChanged) {
    m_bChanged = bChanged;
    if (m_pSheet != nullptr) m_pSheet->UpdateApplyButton();
}

// Sources in order: the caption already held, the string resource, the template's caption, the
// window text. The string and template results are kept in m_strCaption, so later calls return at
// the first test.
CString CPropertyPage::GetTabCaption() {
    if (!m_strCaption.IsEmpty()) return m_strCaption;
    if (m_nIDCaption != 0 && m_strCaption.LoadString(m_nIDCaption) && !m_strCaption.IsEmpty())
        return m_strCaption;
    m_strCaption = ClsTemplateCaption(ClsFindTemplate(AfxGetResourceHandle(), m_lpszTemplateName));
    // The window text is returned without being stored, so each refresh of the tabs reads it
    // afresh.
    if (m_strCaption.IsEmpty() && m_hWnd != nullptr) {
        CString strText;
        GetWindowText(strText);
        return strText;
    }
    return m_strCaption;
}

// The size is in dialog units, not pixels; ClsLargestPage converts it. FALSE when no template is
// found under the name or when either extent is not positive, and *pSize may have been written
// even then.
BOOL CPropertyPage::ClsTemplateSize(SIZE *pSize) const {
    ClsTemplateView t = ClsFindTemplate(AfxGetResourceHandle(), m_lpszTemplateName);
    if (!t.Valid()) return FALSE;
    DWORD off = t.IsExtended() ? 22 : 14;  // cx, cy after style, counts and x, y
    pSize->cx = t.Short(off);
    pSize->cy = t.Short(off + 2);
    return pSize->cx > 0 && pSize->cy > 0;
}

// Makes the page window once; later calls return TRUE at once. m_pParentWnd must already be the
// sheet, because it becomes the parent here; ClsActivate and RemovePage set it before they call
// OnSetActive. A named template is copied and restyled, while one given in memory is used as it
// stands and gets its child style in ClsAdoptPageWindow.
BOOL CPropertyPage::ClsCreatePage() {
    if (m_hWnd != nullptr) return TRUE;
    HINSTANCE hInst = AfxGetResourceHandle();
    std::vector<BYTE> copy;
    LPCDLGTEMPLATEA lpTemplate = m_lpDialogTemplate;
    if (m_lpszTemplateName != nullptr) {
        ClsTemplateView t = ClsFindTemplate(hInst, m_lpszTemplateName);
        if (!t.Valid()) return FALSE;
        // A page is a control group of the sheet whatever style its template was drawn
        // with: no caption or frame of its own, hidden until the sheet shows it.
        copy.assign(t.p, t.p + t.cb);
        // The style sits at byte 12 of an extended template and at byte 0 of a standard one. It is
        // taken apart and written back low byte first, the order in which the template stores it.
        DWORD off = t.StyleOffset();
        DWORD dwStyle = static_cast<DWORD>(copy[off]) | (static_cast<DWORD>(copy[off + 1]) << 8) |
                        (static_cast<DWORD>(copy[off + 2]) << 16) | (static_cast<DWORD>(copy[off + 3]) << 24);
        // The minimize and maximize box bits have the same values as WS_GROUP and WS_TABSTOP. Left
        // set on a child window, they would turn the page itself into a group start and a tab
        // stop.
        dwStyle &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                                       WS_VISIBLE | WS_DISABLED | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                                       DS_SYSMODAL | DS_CENTER | DS_ABSALIGN);
        // DS_CONTROL marks the dialog as part of another one, so keyboard navigation treats its
        // controls as belonging to the sheet.
        dwStyle |= WS_CHILD | DS_CONTROL;
        for (int i = 0; i < 4; ++i) copy[off + i] = static_cast<BYTE>(dwStyle >> (8 * i));
        // This points into the local vector, which therefore has to live until the creation call
        // below has returned.
        lpTemplate = reinterpret_cast<LPCDLGTEMPLATEA>(copy.data());
    } else if (lpTemplate == nullptr) {
        return FALSE;
    } else {
        hInst = AfxGetInstanceHandle();
    }
    // Hook, creation and unhook belong together, with no other window creation in between: the
    // hook is what ties this object to the new window.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamA(hInst, lpTemplate, GetSafeHwnd(m_pParentWnd), AfxDlgProc, 0);
    // FALSE here is handled as a failed creation even when a handle came back. The window is
    // destroyed and PostNcDestroy is called by hand to finish the object's cleanup.
    if (!AfxUnhookWindowCreate()) {
        if (hWnd != nullptr) ::DestroyWindow(hWnd);
        PostNcDestroy();
        return FALSE;
    }
    // The page's initialisation runs inside the creation call and may already have destroyed the
    // window, so a returned handle alone proves nothing.
    return hWnd != nullptr && ::IsWindow(hWnd);
}

// The window is made on first activation, so a page that is never visited never gets one. A FALSE
// return makes ClsActivate fall back to the previous page.
BOOL CPropertyPage::OnSetActive() {
    if (m_hWnd == nullptr) ClsCreatePage();
    return m_hWnd != nullptr;
}

// A failed UpdateData keeps the page active, which also stops OK and Apply. A page without a
// window has no fields to read and lets go at once.
BOOL CPropertyPage::OnKillActive() { return m_hWnd == nullptr || UpdateData(TRUE); }

// Ending is left to the sheet, which sends the command to its pages and then closes itself, so by
// default a page takes no action on OK or Cancel.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

// While the page is a child of its sheet, keys are left for the sheet's own PreTranslateMessage,
// which also covers the controls inside pages. Handled here first, Tab would go round inside the
// page and not reach the tab row or the buttons. A page used as a dialog of its own keeps the
// normal handling.
BOOL CPropertyPage::PreTranslateMessage(MSG *pMsg) {
    if (m_pSheet != nullptr && m_pSheet->m_hWnd != nullptr && ::GetParent(m_hWnd) == m_pSheet->m_hWnd)
        return FALSE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (ClsHoldBackNotify(wParam, lParam)) return TRUE;
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    if (hWndCtrl != nullptr) {
        // The control's own object gets the first chance at its notification; only when it
        // declines does the page's message map see it.
        if (CWnd *pChild = FromHandlePermanent(hWndCtrl)) {
            LRESULT lResult = 0;
            if (pChild->OnChildNotify(WM_COMMAND, wParam, lParam, &lResult)) return TRUE;
        }
        // A control with ID 0 cannot be told apart in the message map, so its notification ends
        // here unhandled.
        if (nID == 0) return FALSE;
    } else {
        // No control handle means a menu, an accelerator or a command from ClsSendToPages, which
        // passes 0 as lParam. With CN_COMMAND such a command matches ordinary command handlers.
        nCode = CN_COMMAND;
    }
    // Not routed to the owners: the sheet sends its commands here, and a page that has
    // no handler must not pass them back to it.
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// CTabRow -----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTabRow, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CTabRow::CTabRow() = default;

CTabRow::~CTabRow() {
    // Only the bold font belongs to the row; m_hFont is borrowed from the sheet.
    if (m_hFontBold != nullptr) ::DeleteObject(m_hFontBold);
}

BOOL CTabRow::Create(CPropertySheet *pSheet, const RECT &rect, UINT nID) {
    // Set before the window is made, since messages that arrive during creation can already reach
    // code that uses the sheet.
    m_pSheet = pSheet;
    LPCSTR lpszClass = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    return CreateEx(0, lpszClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, rect, pSheet, nID);
}

// The caller keeps ownership of hFont and must keep it alive while the row uses it. If no bold
// version can be made, m_hFontBold stays null and drawing and measuring fall back to the plain
// font.
void CTabRow::SetFonts(HFONT hFont) {
    m_hFont = hFont;
    if (m_hFontBold != nullptr) ::DeleteObject(m_hFontBold);
    m_hFontBold = nullptr;
    LOGFONTA lf;
    if (hFont != nullptr && ::GetObjectA(hFont, sizeof(lf), &lf) == sizeof(lf)) {
        lf.lfWeight = FW_BOLD;
        m_hFontBold = ::CreateFontIndirectA(&lf);
    }
    Refresh();
}

// Rebuilds the tab edges. There is one more edge than there are tabs: tab i runs from m_xEdges[i]
// to m_xEdges[i + 1].
void CTabRow::Measure() {
    m_xEdges.clear();
    HDC hDC = ::GetDC(m_hWnd);
    HGDIOBJ hOld = ::SelectObject(hDC, m_hFontBold != nullptr ? m_hFontBold : m_hFont);
    TEXTMETRICA tm;
    ::GetTextMetricsA(hDC, &tm);
    m_cyText = tm.tmHeight;
    // With an average character width of 6 the padding is max(6, 8) = 8. A caption 40 pixels wide
    // then gives a tab of 40 + 16 = 56, with edges at 2 and 58; an empty caption gets the minimum
    // of 24, so the next edge is 82.
    int cxPad = std::max(6, static_cast<int>(tm.tmAveCharWidth) + 2);
    int x = 2;  // room for the active tab's overhang
    m_xEdges.push_back(x);
    int nPages = m_pSheet != nullptr ? m_pSheet->GetPageCount() : 0;
    for (int i = 0; i < nPages; ++i) {
        CPropertyPage *pPage = m_pSheet->GetPage(i);
        // The entry of a deleted page still gets a tab, a blank one, so tab numbers and page
        // indexes stay the same.
        CString strCaption = pPage != nullptr ? pPage->GetTabCaption() : CString();
        RECT rc = {0, 0, 0, 0};
        // Measured bold for every tab, so that the row does not move when the active
        // tab changes.
        ::DrawTextA(hDC, strCaption, -1, &rc, DT_SINGLELINE | DT_CALCRECT);
        x += std::max(static_cast<int>(rc.right - rc.left) + 2 * cxPad, 3 * cxPad);
        m_xEdges.push_back(x);
    }
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(m_hWnd, hDC);
}

// Needed after any change to the pages, captions or fonts, because the stored edges go stale. Does
// nothing before the window exists, so callers need not check.
void CTabRow::Refresh() {
    if (m_hWnd == nullptr) return;
    Measure();
    Invalidate(FALSE);
}

// Valid once Measure has run. With text 13 pixels high the row is 25; an inactive tab's text box
// runs from 4 to 23, which leaves 6 pixels to spare.
int CTabRow::GetIdealHeight() const { return m_cyText + 12; }

// The 4 extra pixels hold the 2-pixel overhang of the last tab when it is the active one.
int CTabRow::GetIdealWidth() const { return m_xEdges.empty() ? 4 : m_xEdges.back() + 4; }

CRect CTabRow::GetTabRect(int nTab) const {
    // An index out of range, such as -1 for no active page, gives an empty rectangle that contains
    // no point. HitTest relies on this.
    if (nTab < 0 || nTab + 1 >= static_cast<int>(m_xEdges.size())) return CRect(0, 0, 0, 0);
    CRect rcClient;
    GetClientRect(&rcClient);
    CRect rc(m_xEdges[nTab], 2, m_xEdges[nTab + 1], rcClient.bottom - 2);
    // The active tab grows by 2 pixels on each side and to the full row height: with edges 2 and
    // 58 an inactive tab covers x 2 to 58, an active one 0 to 60.
    if (m_pSheet != nullptr && nTab == m_pSheet->GetActiveIndex())
        rc = CRect(rc.left - 2, 0, rc.right + 2, rcClient.bottom);
    return rc;
}

int CTabRow::HitTest(CPoint point) const {
    // The active tab first: it overlaps its neighbours.
    int nActive = m_pSheet != nullptr ? m_pSheet->GetActiveIndex() : -1;
    if (GetTabRect(nActive).PtInRect(point)) return nActive;
    for (int i = 0; i + 1 < static_cast<int>(m_xEdges.size()); ++i)
        if (GetTabRect(i).PtInRect(point)) return i;
    return -1;
}

BOOL CTabRow::OnEraseBkgnd(CDC *) { return TRUE; }  // OnPaint covers every pixel

// Draws one tab with cut corners: the side lines start at t + 2, the top line at l + 2, and single
// pixels join them diagonally. For the active tab the fill and the inner edges run down to cyRow
// and wipe out the frame's top lines, so OnPaint must have drawn those lines already.
void CTabRow::DrawTab(HDC hDC, int nTab, BOOL bActive, int cyRow) {
    CRect rc = GetTabRect(nTab);
    int l = rc.left, r = rc.right, t = rc.top;
    int yBase = cyRow - 2;  // the frame's outline row
    // The active tab opens the frame's top edge under it.
    RECT rcInside = {l + 1, t + 1, r - 1, bActive ? cyRow : yBase};
    ::FillRect(hDC, &rcInside, ::GetSysColorBrush(COLOR_BTNFACE));
    // Ends at yBase + 1, exclusive, so that the side line meets the frame's outline row without a
    // gap.
    ClsVLine(hDC, l, t + 2, yBase + 1, ClsOutline());
    ClsPixel(hDC, l + 1, t + 1, ClsOutline());
    ClsHLine(hDC, l + 2, r - 2, t, ClsOutline());
    ClsPixel(hDC, r - 2, t + 1, ClsOutline());
    ClsVLine(hDC, r - 1, t + 2, yBase + 1, ClsOutline());
    ClsVLine(hDC, l + 1, t + 2, bActive ? cyRow : yBase, ClsLight());
    ClsHLine(hDC, l + 2, r - 2, t + 1, ClsLight());
    ClsVLine(hDC, r - 2, t + 2, bActive ? cyRow : yBase, ClsShadow());

    CPropertyPage *pPage = m_pSheet->GetPage(nTab);
    CString strCaption = pPage != nullptr ? pPage->GetTabCaption() : CString();
    HGDIOBJ hOld = ::SelectObject(hDC, bActive && m_hFontBold != nullptr ? m_hFontBold : m_hFont);
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNTEXT));
    RECT rcText = {l + 2, t + 2, r - 2, yBase};
    ::DrawTextA(hDC, strCaption, -1, &rcText, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // The focus rectangle is sized to the text, measured with the font still selected. For an
    // active tab from 0 to 60 the text box is 2 to 58; a text 40 wide then gives 8 to 52, two
    // pixels beyond the text on either side.
    if (bActive && ::GetFocus() == m_hWnd) {
        RECT rcCalc = {0, 0, 0, 0};
        ::DrawTextA(hDC, strCaption, -1, &rcCalc, DT_SINGLELINE | DT_CALCRECT);
        int cx = rcCalc.right, cy = rcCalc.bottom;
        RECT rcFocus = {(rcText.left + rcText.right - cx) / 2 - 2, (rcText.top + rcText.bottom - cy) / 2 - 1,
                        (rcText.left + rcText.right + cx) / 2 + 2, (rcText.top + rcText.bottom + cy) / 2 + 1};
        ::DrawFocusRect(hDC, &rcFocus);
    }
    ::SelectObject(hDC, hOld);
}

void CTabRow::OnPaint() {
    PAINTSTRUCT ps;
    HDC hPaintDC = ::BeginPaint(m_hWnd, &ps);
    CRect rcClient;
    GetClientRect(&rcClient);
    int cx = rcClient.Width(), cy = rcClient.Height();
    // An empty client area draws nothing, but EndPaint must still run below, or the window would
    // go on receiving WM_PAINT.
    if (cx > 0 && cy > 0) {
        // Drawn off screen: the tabs overlap and would flicker.
        HDC hDC = ::CreateCompatibleDC(hPaintDC);
        // Made compatible with the paint DC, not with the memory DC, which starts out with a
        // monochrome bitmap and would give a monochrome copy.
        HBITMAP hBitmap = ::CreateCompatibleBitmap(hPaintDC, cx, cy);
        // The old bitmap is kept so that it can be selected back before hBitmap is deleted; a
        // bitmap still selected in a DC cannot be deleted.
        HGDIOBJ hOldBitmap = ::SelectObject(hDC, hBitmap);
        ::FillRect(hDC, &rcClient, ::GetSysColorBrush(COLOR_BTNFACE));
        // The frame's top edge along the whole row.
        ClsHLine(hDC, 0, cx, cy - 2, ClsOutline());
        // The last row already belongs to the frame's sides: outline at both ends, light inside on
        // the left and shadow on the right. The sheet's OnPaint carries these columns on below the
        // row.
        ClsHLine(hDC, 1, cx - 2, cy - 1, ClsLight());
        ClsPixel(hDC, cx - 2, cy - 1, ClsShadow());
        ClsPixel(hDC, cx - 1, cy - 1, ClsOutline());
        ClsPixel(hDC, 0, cy - 1, ClsOutline());
        int nActive = m_pSheet->GetActiveIndex();
        // Minus one because of the extra edge. With no edges measured yet this is -1 and neither
        // the loop nor the active tab draws anything.
        int nTabs = static_cast<int>(m_xEdges.size()) - 1;
        for (int i = 0; i < nTabs; ++i)
            if (i != nActive) DrawTab(hDC, i, FALSE, cy);
        // Last, because the active tab overlaps its neighbours and opens the frame line beneath
        // it.
        if (nActive >= 0 && nActive < nTabs) DrawTab(hDC, nActive, TRUE, cy);
        ::BitBlt(hPaintDC, 0, 0, cx, cy, hDC, 0, 0, SRCCOPY);
        ::SelectObject(hDC, hOldBitmap);
        ::DeleteObject(hBitmap);
        ::DeleteDC(hDC);
    }
    ::EndPaint(m_hWnd, &ps);
}

// A click on the active tab only moves the focus to the row. On another tab the focus follows only
// if the page change succeeds.
void CTabRow::OnLButtonDown(UINT, CPoint point) {
    int nTab = HitTest(point);
    if (nTab < 0) return;
    // A page that refused to go keeps the focus on its failing field.
    if (nTab == m_pSheet->GetActiveIndex() || m_pSheet->SetActivePage(nTab)) ::SetFocus(m_hWnd);
}

// Movement stops at the first and last tab, unlike Ctrl+Tab in the sheet, which wraps round. Since
// the focus is in the row and not in the old page, ClsActivate leaves it here and the next arrow
// key works too.
void CTabRow::OnKeyDown(UINT nChar, UINT, UINT) {
    int nActive = m_pSheet->GetActiveIndex(), nPages = m_pSheet->GetPageCount();
    int nNew = nActive;
    switch (nChar) {
        case VK_LEFT:
            nNew = nActive - 1;
            break;
        case VK_RIGHT:
            nNew = nActive + 1;
            break;
        case VK_HOME:
            nNew = 0;
            break;
        case VK_END:
            nNew = nPages - 1;
            break;
        default:
            Default();
            return;
    }
    if (nNew >= 0 && nNew < nPages && nNew != nActive) m_pSheet->SetActivePage(nNew);
}

// Without this the dialog key handling would take the arrow keys to move between controls, and
// OnKeyDown would never see them.
UINT CTabRow::OnGetDlgCode() { return DLGC_WANTARROWS; }

// DrawTab shows the focus rectangle only while the row has the focus, so both gaining and losing
// it need a repaint.
void CTabRow::OnSetFocus(CWnd *) { Invalidate(FALSE); }

void CTabRow::OnKillFocus(CWnd *) { Invalidate(FALSE); }

// CPropertySheet -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_CLOSE()
ON_WM_SETFOCUS()
ON_WM_ACTIVATE()
ON_MESSAGE(DM_GETDEFID, OnGetDefID)
ON_MESSAGE(WM_NEXTDLGCTL, OnNextDlgCtl)
ON_MESSAGE(CLS_WM_SHEET_END, OnDeferredEnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_COMMAND(CLS_ID_APPLY_NOW, OnApplyNow)
ON_COMMAND(CLS_ID_SHEET_HELP, OnHelp)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() = default;

// iSelectPage is only stored here; OnCreate takes it as the first page to try and falls back to
// page 0 when it is out of range.
CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage)
    : m_nCurPage(static_cast<int>(iSelectPage)), m_pParentWnd(pParentWnd) {
    m_strCaption.LoadString(nIDCaption);
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage)
    : m_nCurPage(static_cast<int>(iSelectPage)), m_strCaption(pszCaption), m_pParentWnd(pParentWnd) {}

CPropertySheet::~CPropertySheet() {
    // The windows go first, since the tab row and the buttons still use the font deleted next. The
    // pages themselves are not deleted, only unlinked, so that a page outliving the sheet does not
    // reach back to it.
    if (m_hWnd != nullptr) DestroyWindow();
    if (m_hFontOwned != nullptr) ::DeleteObject(m_hFontOwned);
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        CPropertyPage *pPage = static_cast<CPropertyPage *>(m_pages[i]);
        if (pPage != nullptr && pPage->m_pSheet == this) pPage->m_pSheet = nullptr;
    }
}

CPropertyPage *CPropertySheet::GetPage(int nPage) const {
    // Null has two meanings for callers: the index is out of range, or the entry's page has been
    // deleted. Loops over the pages must allow for the second.
    if (nPage < 0 || nPage >= m_pages.GetSize()) return nullptr;
    return static_cast<CPropertyPage *>(m_pages[nPage]);
}

// Compares addresses without touching the page, so it also works for a pointer whose page may be
// gone. A null argument would match an emptied entry.
int CPropertySheet::GetPageIndex(const CPropertyPage *pPage) const {
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (m_pages[i] == pPage) return i;
    return -1;
}

void CPropertySheet::AddPage(CPropertyPage *pPage) {
    // A page already in the list is ignored, so it cannot appear twice.
    if (pPage == nullptr || GetPageIndex(pPage) >= 0) return;
    m_pages.Add(pPage);
    pPage->m_pSheet = this;
    if (m_hWnd != nullptr) {
        m_tabRow.Refresh();
        // No window is made for the new page yet, but its template may be larger than the others,
        // so the sheet is laid out again.
        RecalcLayout();
    }
}

void CPropertySheet::RemovePage(CPropertyPage *pPage) {
    int nPage = GetPageIndex(pPage);
    if (nPage >= 0) RemovePage(nPage);
}

void CPropertySheet::RemovePage(int nPage) {
    if (nPage < 0 || nPage >= m_pages.GetSize()) return;
    CPropertyPage *pPage = GetPage(nPage);
    if (pPage == nullptr) {  // an entry whose page was deleted
        m_pages.RemoveAt(nPage);
        // Entries after the removed one move down, and the current index has to follow: with page
        // 2 current, removing entry 0 makes it 1.
        if (m_nCurPage > nPage) --m_nCurPage;
        if (m_hWnd != nullptr) m_tabRow.Refresh();
        return;
    }
    // The successor is made and shown before the old window is destroyed. It is the next page, or
    // the previous one when the last is removed.
    if (m_hWnd != nullptr && nPage == m_nCurPage && m_pages.GetSize() > 1) {
        // Another page takes over; the one going is not asked to let go.
        int nNext = nPage + 1 < m_pages.GetSize() ? nPage + 1 : nPage - 1;
        CPropertyPage *pNext = GetPage(nNext);
        // OnSetActive may create the window with m_pParentWnd as its parent, so that has to be set
        // first.
        if (pNext != nullptr) pNext->m_pParentWnd = this;
        if (pNext != nullptr && pNext->OnSetActive() && pNext->m_hWnd != nullptr) {
            ClsAdoptPageWindow(pNext);
            m_nCurPage = nNext;
            ::SetWindowPos(pNext->m_hWnd, nullptr, m_rectPage.left, m_rectPage.top, m_rectPage.Width(),
                           m_rectPage.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    }
    if (pPage->m_hWnd != nullptr) pPage->DestroyWindow();
    m_pages.RemoveAt(nPage);
    if (pPage->m_pSheet == this) pPage->m_pSheet = nullptr;
    // Brings the index in line with the shortened list. Removing current page 0 of 3 made entry 1
    // current above, and it becomes 0. Removing the last of 3 made entry 1 current, which stays.
    // Removing a sole page leaves -1, which stands for no active page.
    if (m_nCurPage > nPage || m_nCurPage >= m_pages.GetSize()) --m_nCurPage;
    if (m_nCurPage < 0 && m_pages.GetSize() > 0) m_nCurPage = 0;
    if (m_hWnd != nullptr) {
        m_tabRow.Refresh();
        UpdateApplyButton();
        Invalidate();
    }
}

void CPropertySheet::SetTitle(LPCSTR lpszText) {
    m_strCaption = lpszText;
    if (m_hWnd != nullptr) SetWindowText(m_strCaption);
}

void CPropertySheet::UpdateApplyButton() {
    if (m_hWnd == nullptr) return;
    HWND hApply = ::GetDlgItem(m_hWnd, CLS_ID_APPLY_NOW);
    // A modeless sheet gets no Apply button from OnCreate, so a missing one is normal. Otherwise
    // the button is enabled as soon as one page carries a mark.
    if (hApply == nullptr) return;
    BOOL bChanged = FALSE;
    for (int i = 0; i < m_pages.GetSize() && !bChanged; ++i)
        if (CPropertyPage *pPage = GetPage(i)) bChanged = pPage->m_bChanged;
    ::EnableWindow(hApply, bChanged);
}

// Creation and layout ------------------------------------------------------------------------------

BOOL CPropertySheet::ClsCreateSheet(CWnd *pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
    if (m_hWnd != nullptr) return FALSE;
    // A parent given here is kept for later. DoModal passes null, having put the owner into
    // m_pParentWnd itself.
    if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
    HWND hWndParent = GetSafeHwnd(m_pParentWnd);
    BOOL bChild = (dwStyle & WS_CHILD) != 0;
    // A free-standing sheet without a parent is owned by the main window; a child sheet cannot
    // exist without a parent and fails.
    if (!bChild && hWndParent == nullptr) hWndParent = GetSafeHwnd(AfxGetMainWnd());
    if (bChild && hWndParent == nullptr) return FALSE;
    BOOL bVisible = (dwStyle & WS_VISIBLE) != 0;
    LPCSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    if (!bChild) dwExStyle |= WS_EX_DLGMODALFRAME;
    // Created hidden and with no size: OnCreate, running inside this call, works out the real
    // size. Centring needs that size, so it comes afterwards, and the window is shown only once it
    // is in place.
    if (!CreateEx(dwExStyle | WS_EX_CONTROLPARENT, lpszClass, m_strCaption,
                  (dwStyle & ~static_cast<DWORD>(WS_VISIBLE)) | WS_CLIPCHILDREN, 0, 0, 0, 0, hWndParent,
                  nullptr))
        return FALSE;
    if (!bChild) CenterWindow();
    if (bVisible) {
        ShowWindow(SW_SHOW);
        ClsFocusFirst();
    }
    return TRUE;
}

BOOL CPropertySheet::Create(CWnd *pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
    if (dwStyle == static_cast<DWORD>(-1)) dwStyle = WS_SYSMENU | WS_POPUP | WS_CAPTION | WS_VISIBLE;
    // Has to be set before creation, because OnCreate and RecalcLayout decide from it whether
    // there are buttons.
    m_bModeless = TRUE;
    return ClsCreateSheet(pParentWnd, dwStyle, dwExStyle);
}

// Returns the ID given to EndDialog, or -1 when the window already exists or cannot be made. The
// sheet's window is gone on return, but the object and its pages remain.
int CPropertySheet::DoModal() {
    if (m_hWnd != nullptr) return -1;
    HWND hWndTop = nullptr;
    CWnd *pOwner = GetSafeOwner(m_pParentWnd, &hWndTop);
    m_hWndTop = nullptr;
    // The owner is disabled, and remembered for enabling, only if it was enabled. One that
    // something else had already disabled is left in that state at the end.
    if (hWndTop != nullptr && ::IsWindowEnabled(hWndTop)) {
        ::EnableWindow(hWndTop, FALSE);
        m_hWndTop = hWndTop;
    }
    m_bModeless = FALSE;
    int nResult = -1;
    CWnd *pOldParent = m_pParentWnd;
    // The owner found stands in as parent just for the creation; the member is put back so that a
    // later call starts from the caller's own choice.
    if (pOwner != nullptr) m_pParentWnd = pOwner;
    BOOL bCreated = ClsCreateSheet(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0);
    m_pParentWnd = pOldParent;
    if (bCreated) {
        ShowWindow(SW_SHOWNORMAL);
        ClsFocusFirst();
        UpdateWindow();
        nResult = RunModalLoop(0);
    }
    // Enabled before the sheet goes, the owner becomes the active window again.
    if (m_hWndTop != nullptr) {
        ::EnableWindow(m_hWndTop, TRUE);
        m_hWndTop = nullptr;
    }
    if (m_hWnd != nullptr) DestroyWindow();
    return nResult;
}

void CPropertySheet::EndDialog(int nEndID) {
    if (m_hWnd == nullptr) return;
    if (m_bModeless) {
        // A child sheet is not ended here at all; its window stays until its parent or owner
        // destroys it. Posting lets the current handler finish before the window goes.
        if (!(GetStyle() & WS_CHILD)) PostMessage(CLS_WM_SHEET_END, static_cast<WPARAM>(nEndID), 0);
        return;
    }
    // Enables the owner before the loop ends. Clearing the member tells DoModal that this has been
    // done.
    if (m_hWndTop != nullptr) {
        ::EnableWindow(m_hWndTop, TRUE);
        m_hWndTop = nullptr;
    }
    EndModalLoop(nEndID);
}

LRESULT CPropertySheet::OnDeferredEnd(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
}

// One of the sheet's buttons.
static HWND ClsCreateButton(HWND hWndSheet, UINT nID, UINT nIDText, BOOL bDefault) {
    CString strText = AfxLoadClsString(nIDText);
    // Created without a size or position; RecalcLayout gives both.
    DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (bDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    return ::CreateWindowExA(0, "BUTTON", strText, dwStyle, 0, 0, 0, 0, hWndSheet,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), AfxGetInstanceHandle(),
                             nullptr);
}

// The order counts: it is the order from left to right in RecalcLayout, the creation order and so
// the tab order, and it must match s_textIDs in OnCreate entry by entry.
static const UINT s_buttonIDs[] = {IDOK, IDCANCEL, CLS_ID_APPLY_NOW, CLS_ID_SHEET_HELP};

// Any -1 returned here makes the window creation fail. The steps depend on each other: the tab row
// must exist before a page is placed behind it, a page before its font can be read, and the fonts
// before the layout measures text.
int CPropertySheet::OnCreate(LPCREATESTRUCT) {
    if (Default() == -1) return -1;
    m_hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // A tab row or button that already exists is kept and not made a second time.
    if (m_tabRow.m_hWnd == nullptr && !m_tabRow.Create(this, CRect(0, 0, 0, 0), CLS_IDC_TAB_ROW)) return -1;
    if (!m_bModeless) {
        static const UINT s_textIDs[] = {IDS_CLS_SHEET_OK, IDS_CLS_SHEET_CANCEL, IDS_CLS_SHEET_APPLY,
                                         IDS_CLS_SHEET_HELP};
        for (int i = 0; i < 4; ++i)
            if (::GetDlgItem(m_hWnd, static_cast<int>(s_buttonIDs[i])) == nullptr &&
                ClsCreateButton(m_hWnd, s_buttonIDs[i], s_textIDs[i], s_buttonIDs[i] == IDOK) == nullptr)
                return -1;
        ::EnableWindow(::GetDlgItem(m_hWnd, CLS_ID_APPLY_NOW), FALSE);
    }
    // The first page, else the next one that can be made.
    int nPages = m_pages.GetSize();
    int nFirst = m_nCurPage >= 0 && m_nCurPage < nPages ? m_nCurPage : 0;
    // With no current page ClsActivate has no old page to ask or hide. The loop then tries each
    // page once, wrapping round: with 3 pages and nFirst 2 the order is 2, 0, 1. A sheet without
    // pages may open, but one whose pages all refuse may not.
    m_nCurPage = -1;
    for (int i = 0; i < nPages && m_nCurPage < 0; ++i) ClsActivate((nFirst + i) % nPages);
    if (nPages > 0 && m_nCurPage < 0) return -1;

    // The pages' font for the tabs and the buttons: a copy, since a dialog's own font
    // goes with its window (a removed page would take it along).
    if (CPropertyPage *pPage = GetActivePage()) {
        HFONT hFont = reinterpret_cast<HFONT>(pPage->SendMessage(WM_GETFONT));
        LOGFONTA lf;
        if (hFont != nullptr && ::GetObjectA(hFont, sizeof(lf), &lf) == sizeof(lf)) {
            // A sheet shown again still holds the copy from last time, which is freed before it is
            // replaced.
            if (m_hFontOwned != nullptr) ::DeleteObject(m_hFontOwned);
            m_hFontOwned = ::CreateFontIndirectA(&lf);
            if (m_hFontOwned != nullptr) m_hFont = m_hFontOwned;
        }
    }
    // Also measures the tabs, whose height and width RecalcLayout needs below.
    m_tabRow.SetFonts(m_hFont);
    for (UINT nID : s_buttonIDs)
        if (HWND hButton = ::GetDlgItem(m_hWnd, static_cast<int>(nID)))
            ::SendMessageA(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
    UpdateApplyButton();
    RecalcLayout();
    return 0;
}

int CPropertySheet::ClsMetrics(int *pcxChar, int *pcyChar) const {
    // Gives the average character width and the height of the sheet's font. The minimums of 4 and
    // 8 keep the layout sizes derived from them from shrinking to nothing.
    HDC hDC = ::GetDC(m_hWnd);
    HGDIOBJ hOld = ::SelectObject(hDC, m_hFont != nullptr ? m_hFont : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm;
    ::GetTextMetricsA(hDC, &tm);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(m_hWnd, hDC);
    *pcxChar = std::max(4, static_cast<int>(tm.tmAveCharWidth));
    *pcyChar = std::max(8, static_cast<int>(tm.tmHeight));
    return *pcxChar;
}

// Made pages count with the natural size noted when they were adopted, the others with their
// template size converted through a made page's font. With base units of 6 by 13, a template of
// 200 by 80 becomes 300 by 130 pixels. A page whose template cannot be read counts as zero;
// ClsActivate enlarges the sheet later if need be.
SIZE CPropertySheet::ClsLargestPage() const {
    SIZE size = {0, 0};
    // A page already made measures the dialog units of the others.
    HWND hWndRef = nullptr;
    for (int i = 0; i < m_pages.GetSize() && hWndRef == nullptr; ++i)
        if (CPropertyPage *pPage = GetPage(i)) hWndRef = pPage->m_hWnd;
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        CPropertyPage *pPage = GetPage(i);
        if (pPage == nullptr) continue;
        SIZE sizePage = {0, 0};
        if (pPage->m_hWnd != nullptr) {
            sizePage = pPage->m_sizeNatural;
        } else if (hWndRef != nullptr) {
            SIZE sizeDlu;
            if (pPage->ClsTemplateSize(&sizeDlu)) {
                RECT rc = {0, 0, sizeDlu.cx, sizeDlu.cy};
                ::MapDialogRect(hWndRef, &rc);
                sizePage.cx = rc.right;
                sizePage.cy = rc.bottom;
            }
        }
        size.cx = std::max(size.cx, sizePage.cx);
        size.cy = std::max(size.cy, sizePage.cy);
    }
    return size;
}

// Works from the inside out: page size, then frame, buttons and finally the window. The numbers
// below follow a font of 6 by 13 with pages of 300 by 130: margin 6, pad 3 and border 5.
void CPropertySheet::RecalcLayout() {
    if (m_hWnd == nullptr) return;
    int cxChar = 0, cyChar = 0;
    ClsMetrics(&cxChar, &cyChar);
    int nMargin = cxChar;
    m_nPad = std::max(3, cxChar / 2);
    int cxBorder = 2 + m_nPad;  // frame lines and the gap inside them

    SIZE sizePage = ClsLargestPage();
    // Keeps a usable area when there is no page or only very small ones.
    sizePage.cx = std::max(sizePage.cx, static_cast<LONG>(20 * cxChar));
    sizePage.cy = std::max(sizePage.cy, static_cast<LONG>(4 * cyChar));

    // The buttons that show: none while modeless.
    std::vector<HWND> buttons;
    // 50 by 14 dialog units in pixels. In the example that is 75 by 23, as MulDiv rounds 22.75 up.
    int cxButton = MulDiv(50, cxChar, 4), cyButton = MulDiv(14, cyChar, 8);
    if (!m_bModeless) {
        HDC hDC = ::GetDC(m_hWnd);
        HGDIOBJ hOld = ::SelectObject(hDC, m_hFont);
        for (UINT nID : s_buttonIDs) {
            HWND hButton = ::GetDlgItem(m_hWnd, static_cast<int>(nID));
            // Tests the button's own style bit and not IsWindowVisible, which would be FALSE for
            // every button while the sheet itself is still hidden, as it is during OnCreate.
            if (hButton == nullptr || !(::GetWindowLongA(hButton, GWL_STYLE) & WS_VISIBLE)) continue;
            buttons.push_back(hButton);
            char szText[64] = "";
            ::GetWindowTextA(hButton, szText, sizeof(szText));
            RECT rc = {0, 0, 0, 0};
            ::DrawTextA(hDC, szText, -1, &rc, DT_SINGLELINE | DT_CALCRECT);
            // The widest caption sets the width for all the buttons.
            cxButton = std::max(cxButton, static_cast<int>(rc.right) + 2 * cxChar);
        }
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(m_hWnd, hDC);
    }
    int nButtons = static_cast<int>(buttons.size());
    // Four buttons of 75 with gaps of 6 take 318.
    int cxButtons = nButtons > 0 ? nButtons * cxButton + (nButtons - 1) * cxChar : 0;

    int cyTabs = m_tabRow.GetIdealHeight();
    // The widest of page, tabs and buttons decides. Here the page needs 310 and the buttons 318,
    // so the frame is 318 wide unless the tabs need more.
    int cxFrame =
        std::max({static_cast<int>(sizePage.cx) + 2 * cxBorder, m_tabRow.GetIdealWidth(), cxButtons});
    CRect rcTabs(nMargin, nMargin, nMargin + cxFrame, nMargin + cyTabs);
    // The page is stretched to the frame's width. With a tab row 25 high, at 6, 6 to 324, 31, the
    // page area becomes 11, 34 to 319, 164, and the frame ends at 169.
    m_rectPage = CRect(rcTabs.left + cxBorder, rcTabs.bottom + m_nPad, rcTabs.right - cxBorder,
                       rcTabs.bottom + m_nPad + sizePage.cy);
    int yFrameBottom = m_rectPage.bottom + cxBorder;
    int cyClient = yFrameBottom + nMargin;
    if (nButtons > 0) {
        int yButtons = yFrameBottom + nMargin;
        // The buttons line up with the right edge of the frame: 324 - 318 = 6 in the example, at y
        // 175.
        int x = rcTabs.right - cxButtons;
        for (HWND hButton : buttons) {
            ::SetWindowPos(hButton, nullptr, x, yButtons, cxButton, cyButton, SWP_NOZORDER | SWP_NOACTIVATE);
            x += cxButton + cxChar;
        }
        cyClient = yButtons + cyButton + nMargin;
    }
    ::SetWindowPos(m_tabRow.m_hWnd, nullptr, rcTabs.left, rcTabs.top, rcTabs.Width(), rcTabs.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // ClsActivate compares the row's position with this to tell whether the sheet still has this
    // standard layout.
    m_rectTabsLaidOut = rcTabs;
    // Hidden pages are moved too, so that they are in place when shown; the flags leave their
    // visibility alone.
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        CPropertyPage *pPage = GetPage(i);
        if (pPage != nullptr && pPage->m_hWnd != nullptr)
            ::SetWindowPos(pPage->m_hWnd, nullptr, m_rectPage.left, m_rectPage.top, m_rectPage.Width(),
                           m_rectPage.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Turns the client size, 330 by 204 in the example, into a window size with caption and
    // borders. The window's position is not changed.
    CRect rcWindow(0, 0, rcTabs.right + nMargin, cyClient);
    ::AdjustWindowRectEx(&rcWindow, GetStyle(), FALSE, GetExStyle());
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rcWindow.Width(), rcWindow.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_tabRow.Refresh();
    Invalidate();
}

// Pages ----------------------------------------------------------------------------------------------

void CPropertySheet::ClsAdoptPageWindow(CPropertyPage *pPage) {
    HWND hWnd = pPage->m_hWnd;
    RECT rc;
    ::GetWindowRect(hWnd, &rc);
    // The size is read before the page is fitted to the sheet; once stretched, its natural size
    // could no longer be told from the window.
    pPage->m_sizeNatural.cx = rc.right - rc.left;
    pPage->m_sizeNatural.cy = rc.bottom - rc.top;
    // A page made from a pop-up template by another route still becomes a child
    // control group of the sheet.
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongA(hWnd, GWL_STYLE));
    if (!(dwStyle & WS_CHILD)) {
        dwStyle &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        ::SetWindowLongA(hWnd, GWL_STYLE, static_cast<LONG>(dwStyle | WS_CHILD));
    }
    // The child style is set before this call because SetParent does not change WS_CHILD or
    // WS_POPUP itself.
    if (::GetParent(hWnd) != m_hWnd) ::SetParent(hWnd, m_hWnd);
    // WS_EX_CONTROLPARENT lets Tab go into the page's controls. The changed frame styles take
    // effect with SWP_FRAMECHANGED in the call below.
    pPage->ModifyStyleEx(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE, WS_EX_CONTROLPARENT);
    // In the tab order after the tab row, before the buttons.
    ::SetWindowPos(hWnd, m_tabRow.m_hWnd, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The old page stays visible and current until the new one is up, so a refusal on either side
// leaves the sheet as it was. TRUE means that the page is active, also when it already was.
BOOL CPropertySheet::ClsActivate(int nPage) {
    CPropertyPage *pNew = GetPage(nPage);
    if (pNew == nullptr) return FALSE;
    CPropertyPage *pOld = GetActivePage();
    // A current page without a window has nothing to validate or hide, so it counts as no old
    // page.
    if (pOld != nullptr && pOld->m_hWnd == nullptr) pOld = nullptr;
    if (pNew == pOld) return TRUE;
    if (pOld != nullptr && !pOld->OnKillActive()) return FALSE;

    // Pages live where the active one is (a derived sheet may have moved it).
    CRect rcPlace = m_rectPage;
    if (pOld != nullptr) {
        ::GetWindowRect(pOld->m_hWnd, &rcPlace);
        ScreenToClient(&rcPlace);
    }
    // Read now, since making the new page can move the focus and hiding the old one takes it away.
    HWND hWndFocus = ::GetFocus();
    BOOL bFocusInOld = pOld != nullptr && (hWndFocus == pOld->m_hWnd || ::IsChild(pOld->m_hWnd, hWndFocus));

    pNew->m_pSheet = this;
    pNew->m_pParentWnd = this;
    BOOL bMade = pNew->m_hWnd == nullptr;
    if (!pNew->OnSetActive() || pNew->m_hWnd == nullptr) {
        if (pOld != nullptr) pOld->OnSetActive();  // the previous page stays
        return FALSE;
    }
    // Only for a window just made, so the natural size is noted before the page is fitted into
    // rcPlace.
    if (bMade) ClsAdoptPageWindow(pNew);
    m_nCurPage = nPage;
    // An empty place occurs during OnCreate, before the first layout; RecalcLayout follows there
    // anyway, so nothing has to grow here.
    BOOL bGrow = bMade && !rcPlace.IsRectEmpty() &&
                 (pNew->m_sizeNatural.cx > rcPlace.Width() || pNew->m_sizeNatural.cy > rcPlace.Height());
    ::SetWindowPos(pNew->m_hWnd, nullptr, rcPlace.left, rcPlace.top, rcPlace.Width(), rcPlace.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (pOld != nullptr) ::ShowWindow(pOld->m_hWnd, SW_HIDE);
    // A page larger than every template measured makes room for itself, unless a derived
    // sheet has laid the sheet out its own way (moved the tab row).
    if (bGrow) {
        CRect rcTabs;
        ::GetWindowRect(m_tabRow.m_hWnd, &rcTabs);
        ScreenToClient(&rcTabs);
        if (rcTabs.EqualRect(&m_rectTabsLaidOut)) RecalcLayout();
    }
    // The focus moves on only if it was in the page now hidden; a focus in the tab row or on a
    // button stays. A page without a tab stop hands it to the tab row.
    if (bFocusInOld) {
        HWND hWndFirst = ::GetNextDlgTabItem(pNew->m_hWnd, nullptr, FALSE);
        ::SetFocus(hWndFirst != nullptr && ::IsChild(pNew->m_hWnd, hWndFirst) ? hWndFirst : m_tabRow.m_hWnd);
    }
    m_tabRow.Refresh();
    Invalidate();
    return TRUE;
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    if (nPage < 0 || nPage >= m_pages.GetSize()) return FALSE;
    // Before the window exists the index is only noted, without asking the page; OnCreate starts
    // from it.
    if (m_hWnd == nullptr) {
        m_nCurPage = nPage;
        return TRUE;
    }
    return ClsActivate(nPage);
}

void CPropertySheet::ClsSendToPages(UINT nID) {
    // A copy: a handler may add or remove pages.
    std::vector<CPropertyPage *> pages;
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (CPropertyPage *pPage = GetPage(i)) pages.push_back(pPage);
    // The list is searched before the page is touched: a page deleted by an earlier handler has
    // had its entry emptied by its destructor, so its copied pointer is not followed. Pages never
    // shown have no window and are skipped.
    for (CPropertyPage *pPage : pages)
        if (GetPageIndex(pPage) >= 0 && pPage->m_hWnd != nullptr) pPage->SendMessage(WM_COMMAND, nID, 0);
}

void CPropertySheet::ClsFocusFirst() {
    HWND hWndFocus = nullptr;
    if (CPropertyPage *pPage = GetActivePage()) {
        if (pPage->m_hWnd != nullptr) {
            hWndFocus = ::GetNextDlgTabItem(pPage->m_hWnd, nullptr, FALSE);
            // The search can come back with something outside the page's controls; then the tab
            // row takes the focus instead.
            if (hWndFocus != nullptr && !::IsChild(pPage->m_hWnd, hWndFocus)) hWndFocus = nullptr;
        }
    }
    if (hWndFocus == nullptr) hWndFocus = m_tabRow.m_hWnd;
    ::SetFocus(hWndFocus);
}

// Buttons --------------------------------------------------------------------------------------------

void CPropertySheet::OnOK() {
    CPropertyPage *pActive = GetActivePage();
    // Only the active page is checked here, since the others passed OnKillActive when they were
    // left. A refusal stops everything before any page has heard the command.
    if (pActive != nullptr && pActive->m_hWnd != nullptr && !pActive->OnKillActive()) return;
    ClsSendToPages(IDOK);
    // A modeless sheet stays open after OK.
    if (!m_bModeless) EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
    // No page is asked to validate, so faulty input cannot keep the sheet from closing.
    ClsSendToPages(IDCANCEL);
    EndDialog(IDCANCEL);
}

void CPropertySheet::OnApplyNow() {
    CPropertyPage *pActive = GetActivePage();
    if (pActive != nullptr && pActive->m_hWnd != nullptr && !pActive->OnKillActive()) return;
    ClsSendToPages(CLS_ID_APPLY_NOW);
    // Only the pages that heard the command have applied their changes; a page marked
    // changed before it was ever shown keeps its mark.
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (CPropertyPage *pPage = GetPage(i))
            if (pPage->m_hWnd != nullptr) pPage->m_bChanged = FALSE;
    UpdateApplyButton();
}

void CPropertySheet::OnHelp() {
    CPropertyPage *pActive = GetActivePage();
    // Only the active page hears of it, and under the standard ID IDHELP, not the ID of the
    // sheet's button.
    if (pActive != nullptr && pActive->m_hWnd != nullptr) pActive->SendMessage(WM_COMMAND, IDHELP, 0);
}

// Window messages -----------------------------------------------------------------------------------

BOOL CPropertySheet::PreTranslateMessage(MSG *pMsg) {
    if (m_hWnd == nullptr || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    // Keys meant for windows outside this sheet are left alone.
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
    if (pMsg->message == WM_KEYDOWN && ::GetKeyState(VK_CONTROL) < 0) {
        int nStep = 0;
        if (pMsg->wParam == VK_TAB)
            nStep = ::GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
        else if (pMsg->wParam == VK_NEXT)
            nStep = 1;
        else if (pMsg->wParam == VK_PRIOR)
            nStep = -1;
        if (nStep != 0) {
            int nPages = GetPageCount();
            // Adding nPages keeps the sum from going negative: with 3 pages, going back from 0
            // gives (0 - 1 + 3) % 3 = 2. The key counts as handled even with one page or when the
            // page refuses to change.
            if (nPages > 1) ClsActivate((m_nCurPage + nStep + nPages) % nPages);
            return TRUE;
        }
    }
    // Enter on a push button presses that button (the sheet keeps no moving default
    // button, so the system would press OK instead), in the window that holds it.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        // The command goes to the button's direct parent, so a button on a page reaches the page
        // and one of the sheet's own buttons reaches the sheet.
        HWND hWndFocus = ::GetFocus();
        if (hWndFocus != nullptr && ::IsChild(m_hWnd, hWndFocus) && ::IsWindowEnabled(hWndFocus) &&
            (::SendMessageA(hWndFocus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            ::SendMessageA(::GetParent(hWndFocus), WM_COMMAND,
                           MAKEWPARAM(::GetDlgCtrlID(hWndFocus), BN_CLICKED),
                           reinterpret_cast<LPARAM>(hWndFocus));
            return TRUE;
        }
    }
    // The rest is standard dialog handling: Tab, mnemonics, Escape as IDCANCEL, and Enter through
    // the ID that OnGetDefID returns.
    return ::IsDialogMessageA(m_hWnd, pMsg);
}

void CPropertySheet::OnPaint() {
    PAINTSTRUCT ps;
    HDC hDC = ::BeginPaint(m_hWnd, &ps);
    if (m_tabRow.m_hWnd != nullptr) {
        // The frame hangs from the tab row (which draws its top edge) and closes below
        // the active page.
        CRect rcTabs;
        m_tabRow.GetWindowRect(&rcTabs);
        ScreenToClient(&rcTabs);
        // Used when no page window exists. Otherwise the frame follows the real position of the
        // page, which a derived sheet may have moved. In the layout example both give 164 + 2 + 3
        // = 169.
        int yBottom = m_rectPage.bottom + 2 + m_nPad;
        if (CPropertyPage *pPage = GetActivePage()) {
            if (pPage->m_hWnd != nullptr) {
                CRect rcPage;
                ::GetWindowRect(pPage->m_hWnd, &rcPage);
                ScreenToClient(&rcPage);
                yBottom = rcPage.bottom + 2 + m_nPad;
            }
        }
        // Starts at the bottom of the tab row, so the side lines continue the end pixels that the
        // row paints in its last line.
        int l = rcTabs.left, r = rcTabs.right, t = rcTabs.bottom;
        ClsVLine(hDC, l, t, yBottom, ClsOutline());
        ClsVLine(hDC, l + 1, t, yBottom - 1, ClsLight());
        ClsHLine(hDC, l, r, yBottom - 1, ClsOutline());
        ClsHLine(hDC, l + 1, r - 1, yBottom - 2, ClsShadow());
        ClsVLine(hDC, r - 1, t, yBottom, ClsOutline());
        ClsVLine(hDC, r - 2, t, yBottom - 1, ClsShadow());
    }
    ::EndPaint(m_hWnd, &ps);
}

void CPropertySheet::OnClose() {
    HWND hCancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    // A disabled Cancel button also blocks closing the window. A modeless sheet has no such button
    // and goes on with a null handle. Sending the command runs the same handler as the button.
    if (hCancel != nullptr && !::IsWindowEnabled(hCancel)) return;
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(hCancel));
}

void CPropertySheet::OnSetFocus(CWnd *) {
    // The remembered control may have been destroyed, or may sit on a page that is now hidden, so
    // it is checked before it gets the focus back.
    if (m_hWndFocus != nullptr && ::IsWindow(m_hWndFocus) && ::IsChild(m_hWnd, m_hWndFocus) &&
        ::IsWindowVisible(m_hWndFocus)) {
        ::SetFocus(m_hWndFocus);
        return;
    }
    ClsFocusFirst();
}

void CPropertySheet::OnActivate(UINT nState, CWnd *, BOOL) {
    if (nState == WA_INACTIVE) {
        HWND hWndFocus = ::GetFocus();
        // Noted while the focus is still inside the sheet. On the next activation the default
        // handling focuses the sheet itself, and OnSetFocus then passes the focus back to this
        // control.
        if (hWndFocus != nullptr && ::IsChild(m_hWnd, hWndFocus)) m_hWndFocus = hWndFocus;
    }
    Default();
}

LRESULT CPropertySheet::OnGetDefID(WPARAM, LPARAM) {
    HWND hOK = ::GetDlgItem(m_hWnd, IDOK);
    // Without a usable OK button Enter does nothing (command 0).
    UINT nID = hOK != nullptr && ::IsWindowVisible(hOK) && ::IsWindowEnabled(hOK) ? IDOK : 0;
    // DC_HASDEFID says that the low word is valid even when it is 0; without it the dialog key
    // handling would fall back to IDOK.
    return MAKELONG(nID, DC_HASDEFID);
}

LRESULT CPropertySheet::OnNextDlgCtl(WPARAM wParam, LPARAM lParam) {
    HWND hWndNext;
    // With a nonzero low word in lParam, wParam is the window to focus. Otherwise wParam gives the
    // direction, nonzero meaning the previous control.
    if (LOWORD(lParam))
        hWndNext = reinterpret_cast<HWND>(wParam);
    else
        hWndNext = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), wParam != 0);
    if (hWndNext == nullptr || !::IsChild(m_hWnd, hWndNext)) return 0;
    ::SetFocus(hWndNext);
    // An edit control gets its whole text selected, as in an ordinary dialog when Tab moves into
    // it.
    if (::SendMessageA(hWndNext, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        ::SendMessageA(hWndNext, EM_SETSEL, 0, -1);
    return 0;
}

#undef CLS_WM_SHEET_END
