// CListBox and CComboBox.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

/* ==== CListBox ============================================================================ */

BOOL CListBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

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
