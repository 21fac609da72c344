#include "clsctrl.h"

#include <cstring>
#include <vector>

#include "clscmd.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

void EnsureCommonControls(DWORD dwClasses) {
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof icc;
    icc.dwICC = dwClasses;
    ::InitCommonControlsEx(&icc);
}

/* Set by the base versions of the owner-draw functions: the message was not handled
 * by the control and goes on to the parent's own handler. */
thread_local bool t_ownerDrawDefault = false;

/* Called just before an owner-draw function; FinishOwnerDraw afterwards answers FALSE
 * (not handled) when the base version ran, else stores the result. */
void StartOwnerDraw() { t_ownerDrawDefault = false; }

BOOL FinishOwnerDraw(LRESULT result, LRESULT *pResult) {
    if (t_ownerDrawDefault) {
        t_ownerDrawDefault = false;
        return FALSE;
    }
    if (pResult != nullptr) *pResult = result;
    return TRUE;
}

/* The four owner-draw messages of list and combo boxes. */
template <class TCtrl>
BOOL DispatchOwnerDraw(TCtrl *pCtrl, UINT message, LPARAM lParam, LRESULT *pResult) {
    LRESULT result = TRUE;
    StartOwnerDraw();
    switch (message) {
        case WM_DRAWITEM:
            pCtrl->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            break;
        case WM_MEASUREITEM:
            pCtrl->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            break;
        case WM_COMPAREITEM:
            result = pCtrl->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
            break;
        case WM_DELETEITEM:
            pCtrl->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
            break;
        default:
            return FALSE;
    }
    return FinishOwnerDraw(result, pResult);
}

/* A text of a control read with a length query and a copy; a negative length (the
 * control's error) gives an empty string. */
template <class FLen, class FCopy>
void ReadText(CString &rString, FLen getLength, FCopy copy) {
    rString.Empty();
    const int n = getLength();
    if (n <= 0) return;
    // The copy may answer less than the length said (double-byte texts), never more.
    std::vector<char> buf(static_cast<size_t>(n) + 1, '\0');
    int nCopied = copy(buf.data());
    if (nCopied < 0) return;
    if (nCopied > n) nCopied = n;
    const int nUpToZero = static_cast<int>(std::strlen(buf.data()));
    rString = CString(buf.data(), nUpToZero < nCopied ? nUpToZero : nCopied);
}

}  // namespace

/* ==== CStatic ============================================================================= */

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

HICON CStatic::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, STM_GETICON, 0, 0)); }

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CStatic::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(::SendMessageA(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

HCURSOR CStatic::SetCursor(HCURSOR hCursor) {
    return reinterpret_cast<HCURSOR>(
        SendMessage(STM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(hCursor)));
}

HCURSOR CStatic::GetCursor() const {
    return reinterpret_cast<HCURSOR>(::SendMessageA(m_hWnd, STM_GETIMAGE, IMAGE_CURSOR, 0));
}

HENHMETAFILE CStatic::SetEnhMetaFile(HENHMETAFILE hMetaFile) {
    return reinterpret_cast<HENHMETAFILE>(
        SendMessage(STM_SETIMAGE, IMAGE_ENHMETAFILE, reinterpret_cast<LPARAM>(hMetaFile)));
}

HENHMETAFILE CStatic::GetEnhMetaFile() const {
    return reinterpret_cast<HENHMETAFILE>(::SendMessageA(m_hWnd, STM_GETIMAGE, IMAGE_ENHMETAFILE, 0));
}

/* ==== CButton ============================================================================= */

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

UINT CButton::GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }

void CButton::SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight, 0); }

int CButton::GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }

void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck), 0); }

UINT CButton::GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    SendMessage(BM_SETSTYLE, nStyle & 0xFFFF, bRedraw);
}

HICON CButton::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CButton::GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, BM_GETIMAGE, IMAGE_ICON, 0));
}

HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CButton::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(::SendMessageA(m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
}

HCURSOR CButton::SetCursor(HCURSOR hCursor) {
    return reinterpret_cast<HCURSOR>(
        SendMessage(BM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(hCursor)));
}

HCURSOR CButton::GetCursor() const {
    return reinterpret_cast<HCURSOR>(::SendMessageA(m_hWnd, BM_GETIMAGE, IMAGE_CURSOR, 0));
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) { t_ownerDrawDefault = true; }

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (message == WM_DRAWITEM) {
        StartOwnerDraw();
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (FinishOwnerDraw(TRUE, pResult)) return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

/* ==== CBitmapButton ======================================================================= */

namespace {

/* Loads a bitmap of the resource module into an empty object; a null name loads
 * nothing and counts as found. */
bool LoadOptional(CBitmap &bitmap, LPCSTR lpszName) {
    if (lpszName == nullptr) return true;
    return bitmap.LoadBitmap(lpszName) != FALSE;
}

}  // namespace

BOOL CBitmapButton::LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel,
                                LPCSTR lpszBitmapResourceFocus, LPCSTR lpszBitmapResourceDisabled) {
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    if (lpszBitmapResource == nullptr || !m_bitmap.LoadBitmap(lpszBitmapResource)) return FALSE;
    bool bAll = LoadOptional(m_bitmapSel, lpszBitmapResourceSel);
    bAll = LoadOptional(m_bitmapFocus, lpszBitmapResourceFocus) && bAll;
    bAll = LoadOptional(m_bitmapDisabled, lpszBitmapResourceDisabled) && bAll;
    return bAll ? TRUE : FALSE;
}

BOOL CBitmapButton::LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel,
                                UINT nIDBitmapResourceFocus, UINT nIDBitmapResourceDisabled) {
    auto name = [](UINT nID) -> LPCSTR { return nID != 0 ? MAKEINTRESOURCEA(nID) : nullptr; };
    if (nIDBitmapResource == 0) return FALSE;
    return LoadBitmaps(name(nIDBitmapResource), name(nIDBitmapResourceSel), name(nIDBitmapResourceFocus),
                       name(nIDBitmapResourceDisabled));
}

BOOL CBitmapButton::AutoLoad(UINT nID, CWnd *pParent) {
    if (pParent == nullptr || !SubclassDlgItem(nID, pParent)) return FALSE;
    CString text;
    GetWindowText(text);
    if (text.IsEmpty()) return FALSE;
    // Up and down are the button's; focus and disabled are optional.
    BOOL bLoaded = LoadBitmaps(text + "U", text + "D");
    if (m_bitmap.m_hObject != nullptr) {
        m_bitmapFocus.LoadBitmap(text + "F");
        m_bitmapDisabled.LoadBitmap(text + "X");
        SizeToContent();
    }
    return bLoaded;
}

void CBitmapButton::SizeToContent() {
    BITMAP bm;
    if (m_hWnd == nullptr || m_bitmap.GetBitmap(&bm) == 0) return;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct == nullptr || m_bitmap.m_hObject == nullptr) return;
    const UINT state = lpDrawItemStruct->itemState;
    CBitmap *pBitmap = &m_bitmap;
    if ((state & ODS_SELECTED) && m_bitmapSel.m_hObject != nullptr) {
        pBitmap = &m_bitmapSel;
    } else if ((state & ODS_FOCUS) && m_bitmapFocus.m_hObject != nullptr) {
        pBitmap = &m_bitmapFocus;
    } else if ((state & ODS_DISABLED) && m_bitmapDisabled.m_hObject != nullptr) {
        pBitmap = &m_bitmapDisabled;
    }
    CDC *pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    CDC memDC;
    if (pDC == nullptr || !memDC.CreateCompatibleDC(pDC)) return;
    CBitmap *pOld = memDC.SelectObject(pBitmap);
    const CRect rect(lpDrawItemStruct->rcItem);
    pDC->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memDC, 0, 0, SRCCOPY);
    if (pOld != nullptr) memDC.SelectObject(pOld);
}

/* ==== CListBox ============================================================================ */

BOOL CListBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

#define CLS_SEND(msg, wp, lp) ::SendMessageA(m_hWnd, (msg), (WPARAM)(wp), (LPARAM)(lp))

int CListBox::GetCount() const { return static_cast<int>(CLS_SEND(LB_GETCOUNT, 0, 0)); }
int CListBox::GetHorizontalExtent() const { return static_cast<int>(CLS_SEND(LB_GETHORIZONTALEXTENT, 0, 0)); }
void CListBox::SetHorizontalExtent(int cxExtent) { CLS_SEND(LB_SETHORIZONTALEXTENT, cxExtent, 0); }
int CListBox::GetTopIndex() const { return static_cast<int>(CLS_SEND(LB_GETTOPINDEX, 0, 0)); }
int CListBox::SetTopIndex(int nIndex) { return static_cast<int>(CLS_SEND(LB_SETTOPINDEX, nIndex, 0)); }
LCID CListBox::GetLocale() const { return static_cast<LCID>(CLS_SEND(LB_GETLOCALE, 0, 0)); }
LCID CListBox::SetLocale(LCID nNewLocale) { return static_cast<LCID>(CLS_SEND(LB_SETLOCALE, nNewLocale, 0)); }
int CListBox::InitStorage(int nItems, UINT nBytes) {
    return static_cast<int>(CLS_SEND(LB_INITSTORAGE, nItems, nBytes));
}
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(CLS_SEND(LB_GETITEMDATA, nIndex, 0));
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(CLS_SEND(LB_SETITEMDATA, nIndex, dwItemData));
}
void *CListBox::GetItemDataPtr(int nIndex) const {
    const LRESULT r = CLS_SEND(LB_GETITEMDATA, nIndex, 0);
    return r == LB_ERR ? nullptr : reinterpret_cast<void *>(r);
}
int CListBox::SetItemDataPtr(int nIndex, void *pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(CLS_SEND(LB_GETITEMRECT, nIndex, lpRect));
}
UINT CListBox::ItemFromPoint(CPoint pt, BOOL &bOutside) const {
    const DWORD r = static_cast<DWORD>(CLS_SEND(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    bOutside = HIWORD(r) != 0;
    return LOWORD(r);
}
int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return static_cast<int>(CLS_SEND(LB_SETITEMHEIGHT, nIndex, MAKELONG(cyItemHeight, 0)));
}
int CListBox::GetItemHeight(int nIndex) const {
    return static_cast<int>(CLS_SEND(LB_GETITEMHEIGHT, nIndex, 0));
}
int CListBox::GetSel(int nIndex) const { return static_cast<int>(CLS_SEND(LB_GETSEL, nIndex, 0)); }
int CListBox::GetText(int nIndex, LPSTR lpszBuffer) const {
    if (lpszBuffer == nullptr) return LB_ERR;
    return static_cast<int>(CLS_SEND(LB_GETTEXT, nIndex, lpszBuffer));
}
void CListBox::GetText(int nIndex, CString &rString) const {
    ReadText(
        rString, [&] { return GetTextLen(nIndex); },
        [&](LPSTR buf) { return static_cast<int>(CLS_SEND(LB_GETTEXT, nIndex, buf)); });
}
int CListBox::GetTextLen(int nIndex) const { return static_cast<int>(CLS_SEND(LB_GETTEXTLEN, nIndex, 0)); }
void CListBox::SetColumnWidth(int cxWidth) { CLS_SEND(LB_SETCOLUMNWIDTH, cxWidth, 0); }
BOOL CListBox::SetTabStops(int nTabStops, LPINT rgTabStops) {
    return static_cast<BOOL>(CLS_SEND(LB_SETTABSTOPS, nTabStops, rgTabStops));
}
void CListBox::SetTabStops() { CLS_SEND(LB_SETTABSTOPS, 0, 0); }
BOOL CListBox::SetTabStops(const int &cxEachStop) {
    return static_cast<BOOL>(CLS_SEND(LB_SETTABSTOPS, 1, &cxEachStop));
}

int CListBox::GetCurSel() const { return static_cast<int>(CLS_SEND(LB_GETCURSEL, 0, 0)); }
int CListBox::SetCurSel(int nSelect) { return static_cast<int>(CLS_SEND(LB_SETCURSEL, nSelect, 0)); }
int CListBox::SetSel(int nIndex, BOOL bSelect) {
    return static_cast<int>(CLS_SEND(LB_SETSEL, bSelect, nIndex));
}
int CListBox::GetSelCount() const { return static_cast<int>(CLS_SEND(LB_GETSELCOUNT, 0, 0)); }
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
    if (rgIndex == nullptr || nMaxItems <= 0) return 0;
    return static_cast<int>(CLS_SEND(LB_GETSELITEMS, nMaxItems, rgIndex));
}
void CListBox::SetAnchorIndex(int nIndex) { CLS_SEND(LB_SETANCHORINDEX, nIndex, 0); }
int CListBox::GetAnchorIndex() const { return static_cast<int>(CLS_SEND(LB_GETANCHORINDEX, 0, 0)); }
int CListBox::SetCaretIndex(int nIndex, BOOL bScroll) {
    // The message's flag asks for a partly visible item to be left as it is.
    return static_cast<int>(CLS_SEND(LB_SETCARETINDEX, nIndex, MAKELONG(bScroll ? FALSE : TRUE, 0)));
}
int CListBox::GetCaretIndex() const { return static_cast<int>(CLS_SEND(LB_GETCARETINDEX, 0, 0)); }
int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
    if (bSelect) return static_cast<int>(CLS_SEND(LB_SELITEMRANGEEX, nFirstItem, nLastItem));
    // Deselection is the range given the other way round.
    return static_cast<int>(CLS_SEND(LB_SELITEMRANGEEX, nLastItem, nFirstItem));
}

int CListBox::AddString(LPCSTR lpszItem) { return static_cast<int>(CLS_SEND(LB_ADDSTRING, 0, lpszItem)); }
int CListBox::DeleteString(UINT nIndex) { return static_cast<int>(CLS_SEND(LB_DELETESTRING, nIndex, 0)); }
int CListBox::InsertString(int nIndex, LPCSTR lpszItem) {
    return static_cast<int>(CLS_SEND(LB_INSERTSTRING, nIndex, lpszItem));
}
void CListBox::ResetContent() { CLS_SEND(LB_RESETCONTENT, 0, 0); }
int CListBox::Dir(UINT attr, LPCSTR lpszWildCard) {
    return static_cast<int>(CLS_SEND(LB_DIR, attr, lpszWildCard));
}
int CListBox::FindString(int nStartAfter, LPCSTR lpszItem) const {
    return static_cast<int>(CLS_SEND(LB_FINDSTRING, nStartAfter, lpszItem));
}
int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(CLS_SEND(LB_FINDSTRINGEXACT, nIndexStart, lpszFind));
}
int CListBox::SelectString(int nStartAfter, LPCSTR lpszItem) {
    return static_cast<int>(CLS_SEND(LB_SELECTSTRING, nStartAfter, lpszItem));
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) { t_ownerDrawDefault = true; }
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) { t_ownerDrawDefault = true; }
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    t_ownerDrawDefault = true;
    return 0;
}
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) { t_ownerDrawDefault = true; }
int CListBox::VKeyToItem(UINT, UINT) { return -1; }
int CListBox::CharToItem(UINT, UINT) { return -1; }

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    switch (message) {
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
            if (DispatchOwnerDraw(this, message, lParam, pResult)) return TRUE;
            break;
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM: {
            const int n = message == WM_VKEYTOITEM ? VKeyToItem(LOWORD(wParam), HIWORD(wParam))
                                                   : CharToItem(LOWORD(wParam), HIWORD(wParam));
            if (n != -1) {
                if (pResult != nullptr) *pResult = n;
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

/* ==== CComboBox =========================================================================== */

BOOL CComboBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetCount() const { return static_cast<int>(CLS_SEND(CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(CLS_SEND(CB_GETCURSEL, 0, 0)); }
int CComboBox::SetCurSel(int nSelect) { return static_cast<int>(CLS_SEND(CB_SETCURSEL, nSelect, 0)); }
LCID CComboBox::GetLocale() const { return static_cast<LCID>(CLS_SEND(CB_GETLOCALE, 0, 0)); }
LCID CComboBox::SetLocale(LCID nNewLocale) {
    return static_cast<LCID>(CLS_SEND(CB_SETLOCALE, nNewLocale, 0));
}
int CComboBox::GetTopIndex() const { return static_cast<int>(CLS_SEND(CB_GETTOPINDEX, 0, 0)); }
int CComboBox::SetTopIndex(int nIndex) { return static_cast<int>(CLS_SEND(CB_SETTOPINDEX, nIndex, 0)); }
int CComboBox::InitStorage(int nItems, UINT nBytes) {
    return static_cast<int>(CLS_SEND(CB_INITSTORAGE, nItems, nBytes));
}
void CComboBox::SetHorizontalExtent(UINT nExtent) { CLS_SEND(CB_SETHORIZONTALEXTENT, nExtent, 0); }
UINT CComboBox::GetHorizontalExtent() const {
    return static_cast<UINT>(CLS_SEND(CB_GETHORIZONTALEXTENT, 0, 0));
}
int CComboBox::SetDroppedWidth(UINT nWidth) {
    return static_cast<int>(CLS_SEND(CB_SETDROPPEDWIDTH, nWidth, 0));
}
int CComboBox::GetDroppedWidth() const { return static_cast<int>(CLS_SEND(CB_GETDROPPEDWIDTH, 0, 0)); }

DWORD CComboBox::GetEditSel() const { return static_cast<DWORD>(CLS_SEND(CB_GETEDITSEL, 0, 0)); }
BOOL CComboBox::LimitText(int nMaxChars) {
    // The message answers TRUE (or, on some systems, the edit field's answer) with
    // or without an edit field; a drop-down list has none to limit.
    if ((GetStyle() & 0x3) == CBS_DROPDOWNLIST) return FALSE;
    CLS_SEND(CB_LIMITTEXT, nMaxChars, 0);
    return TRUE;
}
BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
    // A drop-down list answers CB_ERR, which must not read as success.
    return CLS_SEND(CB_SETEDITSEL, 0, MAKELONG(nStartChar, nEndChar)) == TRUE;
}
DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(CLS_SEND(CB_GETITEMDATA, nIndex, 0));
}
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(CLS_SEND(CB_SETITEMDATA, nIndex, dwItemData));
}
void *CComboBox::GetItemDataPtr(int nIndex) const {
    const LRESULT r = CLS_SEND(CB_GETITEMDATA, nIndex, 0);
    return r == CB_ERR ? nullptr : reinterpret_cast<void *>(r);
}
int CComboBox::SetItemDataPtr(int nIndex, void *pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}
int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const {
    if (lpszText == nullptr) return CB_ERR;
    return static_cast<int>(CLS_SEND(CB_GETLBTEXT, nIndex, lpszText));
}
void CComboBox::GetLBText(int nIndex, CString &rString) const {
    ReadText(
        rString, [&] { return GetLBTextLen(nIndex); },
        [&](LPSTR buf) { return static_cast<int>(CLS_SEND(CB_GETLBTEXT, nIndex, buf)); });
}
int CComboBox::GetLBTextLen(int nIndex) const {
    return static_cast<int>(CLS_SEND(CB_GETLBTEXTLEN, nIndex, 0));
}
int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return static_cast<int>(CLS_SEND(CB_SETITEMHEIGHT, nIndex, MAKELONG(cyItemHeight, 0)));
}
int CComboBox::GetItemHeight(int nIndex) const {
    return static_cast<int>(CLS_SEND(CB_GETITEMHEIGHT, nIndex, 0));
}
int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(CLS_SEND(CB_FINDSTRINGEXACT, nIndexStart, lpszFind));
}
int CComboBox::SetExtendedUI(BOOL bExtended) {
    return static_cast<int>(CLS_SEND(CB_SETEXTENDEDUI, bExtended, 0));
}
BOOL CComboBox::GetExtendedUI() const { return static_cast<BOOL>(CLS_SEND(CB_GETEXTENDEDUI, 0, 0)); }
void CComboBox::GetDroppedControlRect(LPRECT lprect) const { CLS_SEND(CB_GETDROPPEDCONTROLRECT, 0, lprect); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(CLS_SEND(CB_GETDROPPEDSTATE, 0, 0)); }
void CComboBox::ShowDropDown(BOOL bShowIt) { CLS_SEND(CB_SHOWDROPDOWN, bShowIt, 0); }

int CComboBox::AddString(LPCSTR lpszString) {
    return static_cast<int>(CLS_SEND(CB_ADDSTRING, 0, lpszString));
}
int CComboBox::DeleteString(UINT nIndex) { return static_cast<int>(CLS_SEND(CB_DELETESTRING, nIndex, 0)); }
int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    return static_cast<int>(CLS_SEND(CB_INSERTSTRING, nIndex, lpszString));
}
void CComboBox::ResetContent() { CLS_SEND(CB_RESETCONTENT, 0, 0); }
int CComboBox::Dir(UINT attr, LPCSTR lpszWildCard) {
    return static_cast<int>(CLS_SEND(CB_DIR, attr, lpszWildCard));
}
int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    return static_cast<int>(CLS_SEND(CB_FINDSTRING, nStartAfter, lpszString));
}
int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    return static_cast<int>(CLS_SEND(CB_SELECTSTRING, nStartAfter, lpszString));
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) { t_ownerDrawDefault = true; }
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) { t_ownerDrawDefault = true; }
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    t_ownerDrawDefault = true;
    return 0;
}
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) { t_ownerDrawDefault = true; }

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (DispatchOwnerDraw(this, message, lParam, pResult)) return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

/* ==== CEdit =============================================================================== */

BOOL CEdit::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::CanUndo() const { return static_cast<BOOL>(CLS_SEND(EM_CANUNDO, 0, 0)); }
int CEdit::GetLineCount() const { return static_cast<int>(CLS_SEND(EM_GETLINECOUNT, 0, 0)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(CLS_SEND(EM_GETMODIFY, 0, 0)); }
void CEdit::SetModify(BOOL bModified) { CLS_SEND(EM_SETMODIFY, bModified, 0); }
void CEdit::GetRect(LPRECT lpRect) const { CLS_SEND(EM_GETRECT, 0, lpRect); }
DWORD CEdit::GetSel() const { return static_cast<DWORD>(CLS_SEND(EM_GETSEL, 0, 0)); }
void CEdit::GetSel(int &nStartChar, int &nEndChar) const {
    DWORD dwStart = 0, dwEnd = 0;
    CLS_SEND(EM_GETSEL, &dwStart, &dwEnd);
    nStartChar = static_cast<int>(dwStart);
    nEndChar = static_cast<int>(dwEnd);
}
HLOCAL CEdit::GetHandle() const { return reinterpret_cast<HLOCAL>(CLS_SEND(EM_GETHANDLE, 0, 0)); }
void CEdit::SetHandle(HLOCAL hBuffer) { CLS_SEND(EM_SETHANDLE, hBuffer, 0); }
int CEdit::GetLine(int nIndex, LPSTR lpszBuffer) const {
    if (lpszBuffer == nullptr) return 0;
    return static_cast<int>(CLS_SEND(EM_GETLINE, nIndex, lpszBuffer));
}
int CEdit::GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const {
    if (lpszBuffer == nullptr || nMaxLength <= 0) return 0;
    lpszBuffer[0] = '\0';
    // The message takes the room in the buffer's first WORD and does not terminate
    // the line: room for the terminator is kept back here.
    if (nMaxLength < 2) return 0;
    const int nRoom = nMaxLength - 1 > 0xFFFF ? 0xFFFF : nMaxLength - 1;
    *reinterpret_cast<WORD *>(lpszBuffer) = static_cast<WORD>(nRoom);
    int n = static_cast<int>(CLS_SEND(EM_GETLINE, nIndex, lpszBuffer));
    if (n < 0) n = 0;
    if (n > nRoom) n = nRoom;
    lpszBuffer[n] = '\0';
    return n;
}
char CEdit::GetPasswordChar() const { return static_cast<char>(CLS_SEND(EM_GETPASSWORDCHAR, 0, 0)); }
void CEdit::SetPasswordChar(char ch) { CLS_SEND(EM_SETPASSWORDCHAR, static_cast<BYTE>(ch), 0); }
int CEdit::GetFirstVisibleLine() const { return static_cast<int>(CLS_SEND(EM_GETFIRSTVISIBLELINE, 0, 0)); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(CLS_SEND(EM_GETLIMITTEXT, 0, 0)); }
void CEdit::LimitText(int nChars) { CLS_SEND(EM_LIMITTEXT, nChars, 0); }
void CEdit::SetLimitText(UINT nMax) { CLS_SEND(EM_SETLIMITTEXT, nMax, 0); }
DWORD CEdit::GetMargins() const { return static_cast<DWORD>(CLS_SEND(EM_GETMARGINS, 0, 0)); }
void CEdit::SetMargins(UINT nLeft, UINT nRight) {
    CLS_SEND(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(nLeft, nRight));
}
int CEdit::LineFromChar(int nIndex) const { return static_cast<int>(CLS_SEND(EM_LINEFROMCHAR, nIndex, 0)); }
int CEdit::LineIndex(int nLine) const { return static_cast<int>(CLS_SEND(EM_LINEINDEX, nLine, 0)); }
int CEdit::LineLength(int nLine) const {
    // The message takes a character index; -1 means the lines of the selection.
    const int nChar = nLine < 0 ? -1 : LineIndex(nLine);
    if (nLine >= 0 && nChar < 0) return 0;
    return static_cast<int>(CLS_SEND(EM_LINELENGTH, nChar, 0));
}
void CEdit::LineScroll(int nLines, int nChars) { CLS_SEND(EM_LINESCROLL, nChars, nLines); }
void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo) {
    CLS_SEND(EM_REPLACESEL, bCanUndo, lpszNewText != nullptr ? lpszNewText : "");
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(CLS_SEND(EM_SETREADONLY, bReadOnly, 0)); }
void CEdit::SetRect(LPCRECT lpRect) { CLS_SEND(EM_SETRECT, 0, lpRect); }
void CEdit::SetRectNP(LPCRECT lpRect) { CLS_SEND(EM_SETRECTNP, 0, lpRect); }
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    // The packed form carries 16-bit positions; 0xFFFF stands for -1.
    SetSel(static_cast<short>(LOWORD(dwSelection)), static_cast<short>(HIWORD(dwSelection)), bNoScroll);
}
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    CLS_SEND(EM_SETSEL, nStartChar, nEndChar);
    if (!bNoScroll) CLS_SEND(EM_SCROLLCARET, 0, 0);
}
BOOL CEdit::SetTabStops(int nTabStops, LPINT rgTabStops) {
    return static_cast<BOOL>(CLS_SEND(EM_SETTABSTOPS, nTabStops, rgTabStops));
}
void CEdit::SetTabStops() { CLS_SEND(EM_SETTABSTOPS, 0, 0); }
BOOL CEdit::SetTabStops(const int &cxEachStop) {
    return static_cast<BOOL>(CLS_SEND(EM_SETTABSTOPS, 1, &cxEachStop));
}
void CEdit::EmptyUndoBuffer() { CLS_SEND(EM_EMPTYUNDOBUFFER, 0, 0); }
BOOL CEdit::FmtLines(BOOL bAddEOL) { return static_cast<BOOL>(CLS_SEND(EM_FMTLINES, bAddEOL, 0)); }
BOOL CEdit::Undo() { return static_cast<BOOL>(CLS_SEND(EM_UNDO, 0, 0)); }
CPoint CEdit::PosFromChar(UINT nChar) const {
    return CPoint(static_cast<DWORD>(CLS_SEND(EM_POSFROMCHAR, nChar, 0)));
}
int CEdit::CharFromPos(CPoint pt) const {
    return static_cast<int>(CLS_SEND(EM_CHARFROMPOS, 0, MAKELPARAM(pt.x, pt.y)));
}

/* ==== CScrollBar ========================================================================== */

BOOL CScrollBar::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CScrollBar::GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw) { return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw); }
void CScrollBar::GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
}
void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
}
void CScrollBar::ShowScrollBar(BOOL bShow) { ::ShowScrollBar(m_hWnd, SB_CTL, bShow); }
BOOL CScrollBar::EnableScrollBar(UINT nArrowFlags) { return ::EnableScrollBar(m_hWnd, SB_CTL, nArrowFlags); }
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    if (lpScrollInfo == nullptr) return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo, bRedraw);
    return TRUE;
}
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) {
    if (lpScrollInfo == nullptr) return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
}
int CScrollBar::GetScrollLimit() {
    SCROLLINFO si;
    std::memset(&si, 0, sizeof si);
    if (!GetScrollInfo(&si, SIF_RANGE | SIF_PAGE)) return 0;
    const int nPage = static_cast<int>(si.nPage);
    return nPage > 1 ? si.nMax - nPage + 1 : si.nMax;
}

/* ==== CImageList ========================================================================== */

namespace {

void SetImageListHandle(CImageList *p, HIMAGELIST h) { p->m_hImageList = h; }
void ClearImageListHandle(CImageList *p) { p->m_hImageList = nullptr; }

/* Lives as long as its thread (see the GDI maps). */
CHandleMap<CImageList, HIMAGELIST> &ImageListMap() {
    thread_local CHandleMap<CImageList, HIMAGELIST> *map = nullptr;
    if (map == nullptr) {
        map = new CHandleMap<CImageList, HIMAGELIST>(&SetImageListHandle, &ClearImageListHandle);
    }
    return *map;
}

HBITMAP BitmapOf(const CBitmap *p) { return p != nullptr ? static_cast<HBITMAP>(p->m_hObject) : nullptr; }

}  // namespace

CImageList::~CImageList() { DeleteImageList(); }

CImageList *CImageList::FromHandle(HIMAGELIST hImageList) {
    CHandleMap<CImageList, HIMAGELIST> &map = ImageListMap();
    CImageList *p = map.FromHandle(hImageList);
    if (p != nullptr && map.IsTemporary(hImageList, p) && p->m_hImageList != hImageList) {
        p->m_hImageList = hImageList;
    }
    return p;
}

CImageList *CImageList::FromHandlePermanent(HIMAGELIST hImageList) {
    if (hImageList == nullptr) return nullptr;
    return ImageListMap().LookupPermanent(hImageList);
}

void CImageList::DeleteTempMap() { ImageListMap().DeleteTemp(); }

BOOL CImageList::Attach(HIMAGELIST hImageList) {
    if (hImageList == nullptr || m_hImageList != nullptr) return FALSE;
    m_hImageList = hImageList;
    ImageListMap().SetPermanent(hImageList, this);
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST h = m_hImageList;
    if (h != nullptr) ImageListMap().RemovePermanent(h, this);
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList() {
    if (m_hImageList == nullptr) return FALSE;
    return ImageList_Destroy(Detach());
}

namespace {

BOOL OwnList(CImageList *pList, HIMAGELIST h) {
    if (h == nullptr) return FALSE;
    if (!pList->Attach(h)) {
        ImageList_Destroy(h);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    if (m_hImageList != nullptr) return FALSE;
    EnsureCommonControls(ICC_WIN95_CLASSES);
    return OwnList(this, ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
    return Create(MAKEINTRESOURCEA(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
    if (m_hImageList != nullptr || lpszBitmapID == nullptr) return FALSE;
    EnsureCommonControls(ICC_WIN95_CLASSES);
    return OwnList(
        this, ImageList_LoadImageA(AfxGetResourceHandle(), lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP, 0));
}

BOOL CImageList::Create(CImageList &imagelist1, int nImage1, CImageList &imagelist2, int nImage2, int dx,
                        int dy) {
    if (m_hImageList != nullptr) return FALSE;
    return OwnList(
        this, ImageList_Merge(imagelist1.m_hImageList, nImage1, imagelist2.m_hImageList, nImage2, dx, dy));
}

int CImageList::GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
COLORREF CImageList::SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
COLORREF CImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO *pImageInfo) const {
    return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
}
BOOL CImageList::SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }

int CImageList::Add(CBitmap *pbmImage, CBitmap *pbmMask) {
    if (m_hImageList == nullptr || BitmapOf(pbmImage) == nullptr) return -1;
    return ImageList_Add(m_hImageList, BitmapOf(pbmImage), BitmapOf(pbmMask));
}
int CImageList::Add(CBitmap *pbmImage, COLORREF crMask) {
    if (m_hImageList == nullptr || BitmapOf(pbmImage) == nullptr) return -1;
    return ImageList_AddMasked(m_hImageList, BitmapOf(pbmImage), crMask);
}
int CImageList::Add(HICON hIcon) {
    if (m_hImageList == nullptr || hIcon == nullptr) return -1;
    return ImageList_ReplaceIcon(m_hImageList, -1, hIcon);
}
BOOL CImageList::Remove(int nImage) { return m_hImageList ? ImageList_Remove(m_hImageList, nImage) : FALSE; }
BOOL CImageList::Replace(int nImage, CBitmap *pbmImage, CBitmap *pbmMask) {
    if (m_hImageList == nullptr || BitmapOf(pbmImage) == nullptr) return FALSE;
    return ImageList_Replace(m_hImageList, nImage, BitmapOf(pbmImage), BitmapOf(pbmMask));
}
int CImageList::Replace(int nImage, HICON hIcon) {
    if (m_hImageList == nullptr || hIcon == nullptr) return -1;
    return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon);
}
HICON CImageList::ExtractIcon(int nImage) {
    return m_hImageList ? ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL) : nullptr;
}
BOOL CImageList::Draw(CDC *pDC, int nImage, POINT pt, UINT nStyle) {
    if (m_hImageList == nullptr || pDC == nullptr) return FALSE;
    return ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle);
}
BOOL CImageList::SetOverlayImage(int nImage, int nOverlay) {
    return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay);
}

BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot) {
    return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y);
}
void CImageList::EndDrag() { ImageList_EndDrag(); }
BOOL CImageList::DragMove(CPoint pt) { return ImageList_DragMove(pt.x, pt.y); }
BOOL CImageList::SetDragCursorImage(int nDrag, CPoint ptHotSpot) {
    return ImageList_SetDragCursorImage(m_hImageList, nDrag, ptHotSpot.x, ptHotSpot.y);
}
BOOL CImageList::DragShowNolock(BOOL bShow) { return ImageList_DragShowNolock(bShow); }
CImageList *CImageList::GetDragImage(LPPOINT lpPoint, LPPOINT lpPointHotSpot) {
    return FromHandle(ImageList_GetDragImage(lpPoint, lpPointHotSpot));
}
BOOL CImageList::DragEnter(CWnd *pWndLock, CPoint point) {
    return ImageList_DragEnter(CWnd::GetSafeHwnd(pWndLock), point.x, point.y);
}
BOOL CImageList::DragLeave(CWnd *pWndLock) { return ImageList_DragLeave(CWnd::GetSafeHwnd(pWndLock)); }

/* ==== CToolTipCtrl ======================================================================== */

BOOL CToolTipCtrl::Create(CWnd *pParentWnd, DWORD dwStyle) {
    EnsureCommonControls(ICC_WIN95_CLASSES);
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CWnd::GetSafeHwnd(pParentWnd), nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFOA &ti, CWnd *pWnd, UINT_PTR nIDTool) const {
    std::memset(&ti, 0, sizeof ti);
    // The size of the second version: every version of the common controls takes it.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    HWND hWnd = CWnd::GetSafeHwnd(pWnd);
    if (nIDTool == 0) {
        // The whole window is the tool; its parent hears the tooltip's notifications.
        HWND hParent = hWnd != nullptr ? ::GetParent(hWnd) : nullptr;
        ti.hwnd = hParent != nullptr ? hParent : hWnd;
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
    } else {
        ti.hwnd = hWnd;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (CWnd::GetSafeHwnd(pWnd) == nullptr || nIDText == 0) return FALSE;
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool != nullptr) ti.rect = *lpRectTool;
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = MAKEINTRESOURCEA(nIDText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (CWnd::GetSafeHwnd(pWnd) == nullptr) return FALSE;
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool != nullptr) ti.rect = *lpRectTool;
    ti.lpszText = const_cast<LPSTR>(lpszText != nullptr ? lpszText : LPSTR_TEXTCALLBACKA);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString &str, CWnd *pWnd, UINT_PTR nIDTool) const {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // The message takes no buffer size; the largest text a tooltip keeps fits.
    std::vector<char> buf(INFOTIPSIZE + 1, '\0');
    ti.lpszText = buf.data();
    ::SendMessageA(m_hWnd, TTM_GETTEXTA, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(&ti));
    buf.back() = '\0';
    str = buf.data();
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFOA &toolInfo, CWnd *pWnd, UINT_PTR nIDTool) const {
    FillInToolInfo(toolInfo, pWnd, nIDTool);
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&toolInfo)));
}

void CToolTipCtrl::SetToolInfo(LPTOOLINFOA lpToolInfo) {
    if (lpToolInfo != nullptr) SendMessage(TTM_SETTOOLINFOA, 0, reinterpret_cast<LPARAM>(lpToolInfo));
}

void CToolTipCtrl::SetToolRect(CWnd *pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
    if (lpRect == nullptr) return;
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
}

int CToolTipCtrl::GetToolCount() const {
    return static_cast<int>(::SendMessageA(m_hWnd, TTM_GETTOOLCOUNT, 0, 0));
}

BOOL CToolTipCtrl::HitTest(CWnd *pWnd, CPoint pt, LPTOOLINFOA lpToolInfo) const {
    TTHITTESTINFOA hti;
    std::memset(&hti, 0, sizeof hti);
    hti.hwnd = CWnd::GetSafeHwnd(pWnd);
    hti.pt = pt;
    hti.ti.cbSize = TTTOOLINFOA_V2_SIZE;
    if (!::SendMessageA(m_hWnd, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hti))) return FALSE;
    if (lpToolInfo != nullptr) *lpToolInfo = hti.ti;
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText != nullptr ? lpszText : LPSTR_TEXTCALLBACKA);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = MAKEINTRESOURCEA(nIDText);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate, 0); }
void CToolTipCtrl::SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, nDelay); }
void CToolTipCtrl::SetDelayTime(DWORD dwDuration, int iTime) {
    SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0));
}
int CToolTipCtrl::GetDelayTime(DWORD dwDuration) const {
    return static_cast<int>(::SendMessageA(m_hWnd, TTM_GETDELAYTIME, dwDuration, 0));
}
void CToolTipCtrl::RelayEvent(LPMSG lpMsg) {
    if (lpMsg != nullptr) SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg));
}
void CToolTipCtrl::Pop() { SendMessage(TTM_POP, 0, 0); }
void CToolTipCtrl::SetMaxTipWidth(int iWidth) { SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth); }

/* ==== CTreeCtrl =========================================================================== */

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    EnsureCommonControls(ICC_TREEVIEW_CLASSES);
    return CWnd::Create(WC_TREEVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
}

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(CLS_SEND(TVM_GETCOUNT, 0, 0)); }
UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(CLS_SEND(TVM_GETINDENT, 0, 0)); }
void CTreeCtrl::SetIndent(UINT nIndent) { CLS_SEND(TVM_SETINDENT, nIndent, 0); }
CImageList *CTreeCtrl::GetImageList(int nImageList) const {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(CLS_SEND(TVM_GETIMAGELIST, nImageList, 0)));
}
CImageList *CTreeCtrl::SetImageList(CImageList *pImageList, int nImageList) {
    HIMAGELIST h = pImageList != nullptr ? pImageList->m_hImageList : nullptr;
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(CLS_SEND(TVM_SETIMAGELIST, nImageList, h)));
}
UINT CTreeCtrl::GetVisibleCount() const { return static_cast<UINT>(CLS_SEND(TVM_GETVISIBLECOUNT, 0, 0)); }
CEdit *CTreeCtrl::GetEditControl() const {
    return static_cast<CEdit *>(CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(TVM_GETEDITCONTROL, 0, 0))));
}
CToolTipCtrl *CTreeCtrl::GetToolTips() const {
    return static_cast<CToolTipCtrl *>(
        CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(TVM_GETTOOLTIPS, 0, 0))));
}
CToolTipCtrl *CTreeCtrl::SetToolTips(CToolTipCtrl *pWndTip) {
    return static_cast<CToolTipCtrl *>(
        CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(TVM_SETTOOLTIPS, CWnd::GetSafeHwnd(pWndTip), 0))));
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const {
    return reinterpret_cast<HTREEITEM>(CLS_SEND(TVM_GETNEXTITEM, nCode, hItem));
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.hItem = hItem;
    item.mask = TVIF_CHILDREN;
    if (!GetItem(&item)) return FALSE;
    return item.cChildren != 0;
}

BOOL CTreeCtrl::GetItem(TVITEMA *pItem) const {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(TVM_GETITEMA, 0, pItem));
}
BOOL CTreeCtrl::SetItem(TVITEMA *pItem) {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(TVM_SETITEMA, 0, pItem));
}
BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage,
                        UINT nState, UINT nStateMask, LPARAM lParam) {
    TVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    // The control answers no length, so the buffer grows until the text fits.
    for (int nLen = 128; nLen <= 0x10000; nLen *= 4) {
        std::vector<char> buf(static_cast<size_t>(nLen), '\0');
        TVITEMA item;
        std::memset(&item, 0, sizeof item);
        item.hItem = hItem;
        item.mask = TVIF_TEXT;
        item.pszText = buf.data();
        item.cchTextMax = nLen;
        if (!GetItem(&item)) return CString();
        buf.back() = '\0';
        const int n = static_cast<int>(std::strlen(buf.data()));
        if (n < nLen - 1 || nLen * 4 > 0x10000) return CString(buf.data(), n);
    }
    return CString();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem) {
    return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int &nImage, int &nSelectedImage) const {
    TVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.hItem = hItem;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    if (!GetItem(&item)) return FALSE;
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
}
UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    TVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.hItem = hItem;
    item.mask = TVIF_STATE;
    item.stateMask = nStateMask;
    if (!GetItem(&item)) return 0;
    return item.state & nStateMask;
}
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.hItem = hItem;
    item.mask = TVIF_PARAM;
    if (!GetItem(&item)) return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}
BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
}
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    if (lpRect == nullptr) return FALSE;
    // The message reads the item from the rectangle it fills.
    *reinterpret_cast<HTREEITEM *>(lpRect) = hItem;
    return static_cast<BOOL>(CLS_SEND(TVM_GETITEMRECT, bTextOnly, lpRect));
}
BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const {
    return (GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) == 2;
}
BOOL CTreeCtrl::SetCheck(HTREEITEM hItem, BOOL fCheck) {
    return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), TVIS_STATEIMAGEMASK);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCTA lpInsertStruct) {
    if (lpInsertStruct == nullptr) return nullptr;
    return reinterpret_cast<HTREEITEM>(CLS_SEND(TVM_INSERTITEMA, 0, lpInsertStruct));
}
HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    TVINSERTSTRUCTA tvis;
    std::memset(&tvis, 0, sizeof tvis);
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = nMask;
    tvis.item.pszText = const_cast<LPSTR>(lpszItem);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.state = nState;
    tvis.item.stateMask = nStateMask;
    tvis.item.lParam = lParam;
    return InsertItem(&tvis);
}
HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}
HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0,
                      hParent, hInsertAfter);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) { return static_cast<BOOL>(CLS_SEND(TVM_DELETEITEM, 0, hItem)); }
BOOL CTreeCtrl::DeleteAllItems() { return static_cast<BOOL>(CLS_SEND(TVM_DELETEITEM, 0, TVI_ROOT)); }
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(CLS_SEND(TVM_EXPAND, nCode, hItem));
}
BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(CLS_SEND(TVM_SELECTITEM, nCode, hItem));
}
CEdit *CTreeCtrl::EditLabel(HTREEITEM hItem) {
    return static_cast<CEdit *>(CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(TVM_EDITLABELA, 0, hItem))));
}
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT *pFlags) const {
    TVHITTESTINFO hti;
    std::memset(&hti, 0, sizeof hti);
    hti.pt = pt;
    HTREEITEM h = reinterpret_cast<HTREEITEM>(CLS_SEND(TVM_HITTEST, 0, &hti));
    if (pFlags != nullptr) *pFlags = hti.flags;
    return h;
}
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO *pHitTestInfo) const {
    if (pHitTestInfo == nullptr) return nullptr;
    return reinterpret_cast<HTREEITEM>(CLS_SEND(TVM_HITTEST, 0, pHitTestInfo));
}
CImageList *CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
    HIMAGELIST h = reinterpret_cast<HIMAGELIST>(CLS_SEND(TVM_CREATEDRAGIMAGE, 0, hItem));
    if (h == nullptr) return nullptr;
    CImageList *p = new CImageList;
    p->Attach(h);
    return p;
}
BOOL CTreeCtrl::SortChildren(HTREEITEM hItem) {
    return static_cast<BOOL>(CLS_SEND(TVM_SORTCHILDREN, 0, hItem));
}
BOOL CTreeCtrl::SortChildrenCB(LPTVSORTCB pSort) {
    if (pSort == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(TVM_SORTCHILDRENCB, 0, pSort));
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
    return static_cast<BOOL>(CLS_SEND(TVM_ENSUREVISIBLE, 0, hItem));
}

/* ==== CListCtrl =========================================================================== */

BOOL CListCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    EnsureCommonControls(ICC_LISTVIEW_CLASSES);
    return CWnd::Create(WC_LISTVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
}

COLORREF CListCtrl::GetBkColor() const { return static_cast<COLORREF>(CLS_SEND(LVM_GETBKCOLOR, 0, 0)); }
BOOL CListCtrl::SetBkColor(COLORREF cr) { return static_cast<BOOL>(CLS_SEND(LVM_SETBKCOLOR, 0, cr)); }
COLORREF CListCtrl::GetTextColor() const { return static_cast<COLORREF>(CLS_SEND(LVM_GETTEXTCOLOR, 0, 0)); }
BOOL CListCtrl::SetTextColor(COLORREF cr) { return static_cast<BOOL>(CLS_SEND(LVM_SETTEXTCOLOR, 0, cr)); }
COLORREF CListCtrl::GetTextBkColor() const {
    return static_cast<COLORREF>(CLS_SEND(LVM_GETTEXTBKCOLOR, 0, 0));
}
BOOL CListCtrl::SetTextBkColor(COLORREF cr) { return static_cast<BOOL>(CLS_SEND(LVM_SETTEXTBKCOLOR, 0, cr)); }
CImageList *CListCtrl::GetImageList(int nImageList) const {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(CLS_SEND(LVM_GETIMAGELIST, nImageList, 0)));
}
CImageList *CListCtrl::SetImageList(CImageList *pImageList, int nImageList) {
    HIMAGELIST h = pImageList != nullptr ? pImageList->m_hImageList : nullptr;
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(CLS_SEND(LVM_SETIMAGELIST, nImageList, h)));
}
int CListCtrl::GetItemCount() const { return static_cast<int>(CLS_SEND(LVM_GETITEMCOUNT, 0, 0)); }
BOOL CListCtrl::GetItem(LVITEMA *pItem) const {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_GETITEMA, 0, pItem));
}
BOOL CListCtrl::SetItem(const LVITEMA *pItem) {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_SETITEMA, 0, pItem));
}
BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
    LVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}
UINT CListCtrl::GetCallbackMask() const { return static_cast<UINT>(CLS_SEND(LVM_GETCALLBACKMASK, 0, 0)); }
BOOL CListCtrl::SetCallbackMask(UINT nMask) {
    return static_cast<BOOL>(CLS_SEND(LVM_SETCALLBACKMASK, nMask, 0));
}
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(CLS_SEND(LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0)));
}
BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    if (lpRect == nullptr) return FALSE;
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(CLS_SEND(LVM_GETITEMRECT, nItem, lpRect));
}
BOOL CListCtrl::SetItemPosition(int nItem, POINT pt) {
    return static_cast<BOOL>(CLS_SEND(LVM_SETITEMPOSITION32, nItem, &pt));
}
BOOL CListCtrl::GetItemPosition(int nItem, LPPOINT lpPoint) const {
    if (lpPoint == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_GETITEMPOSITION, nItem, lpPoint));
}
int CListCtrl::GetStringWidth(LPCSTR lpsz) const {
    if (lpsz == nullptr) return 0;
    return static_cast<int>(CLS_SEND(LVM_GETSTRINGWIDTHA, 0, lpsz));
}
CEdit *CListCtrl::GetEditControl() const {
    return static_cast<CEdit *>(CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(LVM_GETEDITCONTROL, 0, 0))));
}
BOOL CListCtrl::GetColumn(int nCol, LVCOLUMNA *pColumn) const {
    if (pColumn == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_GETCOLUMNA, nCol, pColumn));
}
BOOL CListCtrl::SetColumn(int nCol, const LVCOLUMNA *pColumn) {
    if (pColumn == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_SETCOLUMNA, nCol, pColumn));
}
int CListCtrl::GetColumnWidth(int nCol) const {
    return static_cast<int>(CLS_SEND(LVM_GETCOLUMNWIDTH, nCol, 0));
}
BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    return static_cast<BOOL>(CLS_SEND(LVM_SETCOLUMNWIDTH, nCol, MAKELPARAM(cx, 0)));
}
BOOL CListCtrl::GetViewRect(LPRECT lpRect) const {
    if (lpRect == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_GETVIEWRECT, 0, lpRect));
}
int CListCtrl::GetTopIndex() const { return static_cast<int>(CLS_SEND(LVM_GETTOPINDEX, 0, 0)); }
int CListCtrl::GetCountPerPage() const { return static_cast<int>(CLS_SEND(LVM_GETCOUNTPERPAGE, 0, 0)); }
BOOL CListCtrl::GetOrigin(LPPOINT lpPoint) const {
    if (lpPoint == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_GETORIGIN, 0, lpPoint));
}
BOOL CListCtrl::SetItemState(int nItem, LVITEMA *pItem) {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_SETITEMSTATE, nItem, pItem));
}
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.state = nState;
    item.stateMask = nMask;
    return SetItemState(nItem, &item);
}
UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(CLS_SEND(LVM_GETITEMSTATE, nItem, nMask));
}
CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // The control answers no length, so the buffer grows until the text fits.
    for (int nLen = 128; nLen <= 0x10000; nLen *= 4) {
        std::vector<char> buf(static_cast<size_t>(nLen), '\0');
        LVITEMA item;
        std::memset(&item, 0, sizeof item);
        item.iSubItem = nSubItem;
        item.pszText = buf.data();
        item.cchTextMax = nLen;
        int n = static_cast<int>(CLS_SEND(LVM_GETITEMTEXTA, nItem, &item));
        if (n < 0) n = 0;
        // The control may hand back its own text instead of filling the buffer.
        LPCSTR text = item.pszText != nullptr ? item.pszText : "";
        if (text != buf.data()) return CString(text == LPSTR_TEXTCALLBACKA ? "" : text);
        buf.back() = '\0';
        n = static_cast<int>(std::strlen(buf.data()));
        if (n < nLen - 1 || nLen * 4 > 0x10000) return CString(buf.data(), n);
    }
    return CString();
}
int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const {
    if (lpszText == nullptr || nLen <= 0) return 0;
    lpszText[0] = '\0';
    LVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    item.cchTextMax = nLen;
    CLS_SEND(LVM_GETITEMTEXTA, nItem, &item);
    if (item.pszText != lpszText && item.pszText != nullptr && item.pszText != LPSTR_TEXTCALLBACKA) {
        std::strncpy(lpszText, item.pszText, static_cast<size_t>(nLen) - 1);
    }
    lpszText[nLen - 1] = '\0';
    return static_cast<int>(std::strlen(lpszText));
}
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText) {
    LVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(CLS_SEND(LVM_SETITEMTEXTA, nItem, &item));
}
void CListCtrl::SetItemCount(int nItems) { CLS_SEND(LVM_SETITEMCOUNT, nItems, 0); }
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData));
}
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.iItem = nItem;
    item.mask = LVIF_PARAM;
    if (!GetItem(&item)) return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}
UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(CLS_SEND(LVM_GETSELECTEDCOUNT, 0, 0)); }
DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(CLS_SEND(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(CLS_SEND(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle));
}
BOOL CListCtrl::GetCheck(int nItem) const { return (GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2; }
BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

int CListCtrl::InsertItem(const LVITEMA *pItem) {
    if (pItem == nullptr) return -1;
    return static_cast<int>(CLS_SEND(LVM_INSERTITEMA, 0, pItem));
}
int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}
int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
    LVITEMA item;
    std::memset(&item, 0, sizeof item);
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}
BOOL CListCtrl::DeleteItem(int nItem) { return static_cast<BOOL>(CLS_SEND(LVM_DELETEITEM, nItem, 0)); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(CLS_SEND(LVM_DELETEALLITEMS, 0, 0)); }
int CListCtrl::FindItem(LVFINDINFOA *pFindInfo, int nStart) const {
    if (pFindInfo == nullptr) return -1;
    return static_cast<int>(CLS_SEND(LVM_FINDITEMA, nStart, pFindInfo));
}
int CListCtrl::HitTest(LVHITTESTINFO *pHitTestInfo) const {
    if (pHitTestInfo == nullptr) return -1;
    return static_cast<int>(CLS_SEND(LVM_HITTEST, 0, pHitTestInfo));
}
int CListCtrl::HitTest(CPoint pt, UINT *pFlags) const {
    LVHITTESTINFO hti;
    std::memset(&hti, 0, sizeof hti);
    hti.pt = pt;
    const int n = static_cast<int>(CLS_SEND(LVM_HITTEST, 0, &hti));
    if (pFlags != nullptr) *pFlags = hti.flags;
    return n;
}
BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(CLS_SEND(LVM_ENSUREVISIBLE, nItem, MAKELPARAM(bPartialOK, 0)));
}
BOOL CListCtrl::Scroll(CSize size) { return static_cast<BOOL>(CLS_SEND(LVM_SCROLL, size.cx, size.cy)); }
BOOL CListCtrl::RedrawItems(int nFirst, int nLast) {
    return static_cast<BOOL>(CLS_SEND(LVM_REDRAWITEMS, nFirst, nLast));
}
BOOL CListCtrl::Update(int nItem) { return static_cast<BOOL>(CLS_SEND(LVM_UPDATE, nItem, 0)); }
BOOL CListCtrl::Arrange(UINT nCode) { return static_cast<BOOL>(CLS_SEND(LVM_ARRANGE, nCode, 0)); }
CEdit *CListCtrl::EditLabel(int nItem) {
    return static_cast<CEdit *>(CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(LVM_EDITLABELA, nItem, 0))));
}
int CListCtrl::InsertColumn(int nCol, const LVCOLUMNA *pColumn) {
    if (pColumn == nullptr) return -1;
    return static_cast<int>(CLS_SEND(LVM_INSERTCOLUMNA, nCol, pColumn));
}
int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
    LVCOLUMNA column;
    std::memset(&column, 0, sizeof column);
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPSTR>(lpszColumnHeading != nullptr ? lpszColumnHeading : "");
    column.fmt = nFormat;
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}
BOOL CListCtrl::DeleteColumn(int nCol) { return static_cast<BOOL>(CLS_SEND(LVM_DELETECOLUMN, nCol, 0)); }
CImageList *CListCtrl::CreateDragImage(int nItem, LPPOINT lpPoint) {
    POINT pt = {0, 0};
    HIMAGELIST h =
        reinterpret_cast<HIMAGELIST>(CLS_SEND(LVM_CREATEDRAGIMAGE, nItem, lpPoint ? lpPoint : &pt));
    if (h == nullptr) return nullptr;
    CImageList *p = new CImageList;
    p->Attach(h);
    return p;
}
BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    if (pfnCompare == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_SORTITEMS, dwData, pfnCompare));
}

/* ==== CSpinButtonCtrl ===================================================================== */

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    EnsureCommonControls(ICC_UPDOWN_CLASS);
    return CWnd::Create(UPDOWN_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::SetAccel(int nAccel, UDACCEL *pAccel) {
    return static_cast<BOOL>(CLS_SEND(UDM_SETACCEL, nAccel, pAccel));
}
UINT CSpinButtonCtrl::GetAccel(int nAccel, UDACCEL *pAccel) const {
    return static_cast<UINT>(CLS_SEND(UDM_GETACCEL, nAccel, pAccel));
}
int CSpinButtonCtrl::SetBase(int nBase) { return static_cast<int>(CLS_SEND(UDM_SETBASE, nBase, 0)); }
UINT CSpinButtonCtrl::GetBase() const { return static_cast<UINT>(CLS_SEND(UDM_GETBASE, 0, 0)); }
CWnd *CSpinButtonCtrl::SetBuddy(CWnd *pWndBuddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(UDM_SETBUDDY, CWnd::GetSafeHwnd(pWndBuddy), 0)));
}
CWnd *CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(UDM_GETBUDDY, 0, 0)));
}
int CSpinButtonCtrl::SetPos(int nPos) {
    return static_cast<short>(LOWORD(CLS_SEND(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))));
}
int CSpinButtonCtrl::GetPos() const { return static_cast<int>(CLS_SEND(UDM_GETPOS, 0, 0)); }
void CSpinButtonCtrl::SetRange(int nLower, int nUpper) { CLS_SEND(UDM_SETRANGE32, nLower, nUpper); }
DWORD CSpinButtonCtrl::GetRange() const { return static_cast<DWORD>(CLS_SEND(UDM_GETRANGE, 0, 0)); }
void CSpinButtonCtrl::GetRange(int &lower, int &upper) const { CLS_SEND(UDM_GETRANGE32, &lower, &upper); }

/* ==== CProgressCtrl ======================================================================= */

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    EnsureCommonControls(ICC_PROGRESS_CLASS);
    return CWnd::Create(PROGRESS_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::SetRange(short nLower, short nUpper) {
    CLS_SEND(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}
void CProgressCtrl::SetRange32(int nLower, int nUpper) { CLS_SEND(PBM_SETRANGE32, nLower, nUpper); }
void CProgressCtrl::GetRange(int &nLower, int &nUpper) const {
    PBRANGE range = {0, 0};
    CLS_SEND(PBM_GETRANGE, FALSE, &range);
    nLower = range.iLow;
    nUpper = range.iHigh;
}
int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(CLS_SEND(PBM_SETPOS, nPos, 0)); }
int CProgressCtrl::GetPos() const { return static_cast<int>(CLS_SEND(PBM_GETPOS, 0, 0)); }
int CProgressCtrl::OffsetPos(int nPos) { return static_cast<int>(CLS_SEND(PBM_DELTAPOS, nPos, 0)); }
int CProgressCtrl::SetStep(int nStep) { return static_cast<int>(CLS_SEND(PBM_SETSTEP, nStep, 0)); }
int CProgressCtrl::StepIt() { return static_cast<int>(CLS_SEND(PBM_STEPIT, 0, 0)); }

/* ==== CSliderCtrl ========================================================================= */

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    EnsureCommonControls(ICC_BAR_CLASSES);
    return CWnd::Create(TRACKBAR_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CSliderCtrl::GetLineSize() const { return static_cast<int>(CLS_SEND(TBM_GETLINESIZE, 0, 0)); }
int CSliderCtrl::SetLineSize(int nSize) { return static_cast<int>(CLS_SEND(TBM_SETLINESIZE, 0, nSize)); }
int CSliderCtrl::GetPageSize() const { return static_cast<int>(CLS_SEND(TBM_GETPAGESIZE, 0, 0)); }
int CSliderCtrl::SetPageSize(int nSize) { return static_cast<int>(CLS_SEND(TBM_SETPAGESIZE, 0, nSize)); }
int CSliderCtrl::GetRangeMax() const { return static_cast<int>(CLS_SEND(TBM_GETRANGEMAX, 0, 0)); }
int CSliderCtrl::GetRangeMin() const { return static_cast<int>(CLS_SEND(TBM_GETRANGEMIN, 0, 0)); }
void CSliderCtrl::GetRange(int &nMin, int &nMax) const {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}
void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw) { CLS_SEND(TBM_SETRANGEMIN, bRedraw, nMin); }
void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw) { CLS_SEND(TBM_SETRANGEMAX, bRedraw, nMax); }
void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw) {
    SetRangeMin(nMin, FALSE);
    SetRangeMax(nMax, bRedraw);
}
int CSliderCtrl::GetPos() const { return static_cast<int>(CLS_SEND(TBM_GETPOS, 0, 0)); }
void CSliderCtrl::SetPos(int nPos) { CLS_SEND(TBM_SETPOS, TRUE, nPos); }
BOOL CSliderCtrl::SetTic(int nTic) { return static_cast<BOOL>(CLS_SEND(TBM_SETTIC, 0, nTic)); }
void CSliderCtrl::SetTicFreq(int nFreq) { CLS_SEND(TBM_SETTICFREQ, nFreq, 0); }
void CSliderCtrl::ClearTics(BOOL bRedraw) { CLS_SEND(TBM_CLEARTICS, bRedraw, 0); }
void CSliderCtrl::GetChannelRect(LPRECT lprc) const { CLS_SEND(TBM_GETCHANNELRECT, 0, lprc); }
void CSliderCtrl::GetThumbRect(LPRECT lprc) const { CLS_SEND(TBM_GETTHUMBRECT, 0, lprc); }

/* ==== CTabCtrl ============================================================================ */

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    EnsureCommonControls(ICC_TAB_CLASSES);
    return CWnd::Create(WC_TABCONTROLA, nullptr, dwStyle, rect, pParentWnd, nID);
}

CImageList *CTabCtrl::GetImageList() const {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(CLS_SEND(TCM_GETIMAGELIST, 0, 0)));
}
CImageList *CTabCtrl::SetImageList(CImageList *pImageList) {
    HIMAGELIST h = pImageList != nullptr ? pImageList->m_hImageList : nullptr;
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(CLS_SEND(TCM_SETIMAGELIST, 0, h)));
}
int CTabCtrl::GetItemCount() const { return static_cast<int>(CLS_SEND(TCM_GETITEMCOUNT, 0, 0)); }
BOOL CTabCtrl::GetItem(int nItem, TCITEMA *pTabCtrlItem) const {
    if (pTabCtrlItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(TCM_GETITEMA, nItem, pTabCtrlItem));
}
BOOL CTabCtrl::SetItem(int nItem, TCITEMA *pTabCtrlItem) {
    if (pTabCtrlItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(TCM_SETITEMA, nItem, pTabCtrlItem));
}
BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const {
    return static_cast<BOOL>(CLS_SEND(TCM_GETITEMRECT, nItem, lpRect));
}
int CTabCtrl::GetCurSel() const { return static_cast<int>(CLS_SEND(TCM_GETCURSEL, 0, 0)); }
int CTabCtrl::SetCurSel(int nItem) { return static_cast<int>(CLS_SEND(TCM_SETCURSEL, nItem, 0)); }
int CTabCtrl::GetCurFocus() const { return static_cast<int>(CLS_SEND(TCM_GETCURFOCUS, 0, 0)); }
void CTabCtrl::SetCurFocus(int nItem) { CLS_SEND(TCM_SETCURFOCUS, nItem, 0); }
int CTabCtrl::GetRowCount() const { return static_cast<int>(CLS_SEND(TCM_GETROWCOUNT, 0, 0)); }
CToolTipCtrl *CTabCtrl::GetToolTips() const {
    return static_cast<CToolTipCtrl *>(
        CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(TCM_GETTOOLTIPS, 0, 0))));
}
void CTabCtrl::SetToolTips(CToolTipCtrl *pWndTip) {
    CLS_SEND(TCM_SETTOOLTIPS, CWnd::GetSafeHwnd(pWndTip), 0);
}

LONG CTabCtrl::InsertItem(int nItem, TCITEMA *pTabCtrlItem) {
    if (pTabCtrlItem == nullptr) return -1;
    return static_cast<LONG>(CLS_SEND(TCM_INSERTITEMA, nItem, pTabCtrlItem));
}
LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    TCITEMA item;
    std::memset(&item, 0, sizeof item);
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(lpszItem != nullptr ? lpszItem : "");
    return InsertItem(nItem, &item);
}
LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
    TCITEMA item;
    std::memset(&item, 0, sizeof item);
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<LPSTR>(lpszItem != nullptr ? lpszItem : "");
    item.iImage = nImage;
    return InsertItem(nItem, &item);
}
BOOL CTabCtrl::DeleteItem(int nItem) { return static_cast<BOOL>(CLS_SEND(TCM_DELETEITEM, nItem, 0)); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(CLS_SEND(TCM_DELETEALLITEMS, 0, 0)); }
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect) {
    if (lpRect != nullptr) CLS_SEND(TCM_ADJUSTRECT, bLarger, lpRect);
}
int CTabCtrl::HitTest(TCHITTESTINFO *pHitTestInfo) const {
    if (pHitTestInfo == nullptr) return -1;
    return static_cast<int>(CLS_SEND(TCM_HITTEST, 0, pHitTestInfo));
}
