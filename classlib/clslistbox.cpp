// CListBox and CComboBox.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

// Drives the Windows list box and combo box controls by sending them messages. The two controls
// understand nearly the same item commands under different numbers, so CClsItemListWnd implements
// these once and picks the LB_ or CB_ message at run time. CListBox and CComboBox add what is
// particular to one control and give the shared text methods their own names. Items live in the
// control itself, so indexes shift as strings come and go. Traffic the other way, such as
// owner-draw requests, arrives through OnChildNotify, which offers it to the virtual handlers
// before CWnd.
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

/* ==== What list and combo boxes share ===================================================== */

// Both answer LB_ERR (CB_ERR has the same value) for an item they do not have.
static_assert(LB_ERR == CB_ERR, "list and combo boxes share their error answer");

// Both messages of a pair receive the same wp and lp, so a pair fits here when the two controls
// read their parameters alike.
#define CLS_ITEM_SEND(lbMsg, cbMsg, wp, lp) CLS_SEND(ItemMessage((lbMsg), (cbMsg)), wp, lp)

// m_bComboBox decides the window class, so it must be set before this call.
BOOL CClsItemListWnd::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(m_bComboBox ? "COMBOBOX" : "LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CClsItemListWnd::GetCount() const {
    return static_cast<int>(CLS_ITEM_SEND(LB_GETCOUNT, CB_GETCOUNT, 0, 0));
}
// LB_ERR means that nothing is selected. In a multiple-selection list box the answer is the item
// with the focus rectangle, selected or not.
int CClsItemListWnd::GetCurSel() const {
    return static_cast<int>(CLS_ITEM_SEND(LB_GETCURSEL, CB_GETCURSEL, 0, 0));
}
// Passing -1 clears the selection, and the control then answers LB_ERR although nothing failed.
int CClsItemListWnd::SetCurSel(int nSelect) {
    return static_cast<int>(CLS_ITEM_SEND(LB_SETCURSEL, CB_SETCURSEL, nSelect, 0));
}
int CClsItemListWnd::GetTopIndex() const {
    return static_cast<int>(CLS_ITEM_SEND(LB_GETTOPINDEX, CB_GETTOPINDEX, 0, 0));
}
int CClsItemListWnd::SetTopIndex(int nIndex) {
    return static_cast<int>(CLS_ITEM_SEND(LB_SETTOPINDEX, CB_SETTOPINDEX, nIndex, 0));
}
LCID CClsItemListWnd::GetLocale() const {
    return static_cast<LCID>(CLS_ITEM_SEND(LB_GETLOCALE, CB_GETLOCALE, 0, 0));
}
LCID CClsItemListWnd::SetLocale(LCID nNewLocale) {
    return static_cast<LCID>(CLS_ITEM_SEND(LB_SETLOCALE, CB_SETLOCALE, nNewLocale, 0));
}
// Reserves memory ahead of a large fill; it adds no items. nBytes is the room for all the strings
// together.
int CClsItemListWnd::InitStorage(int nItems, UINT nBytes) {
    return static_cast<int>(CLS_ITEM_SEND(LB_INITSTORAGE, CB_INITSTORAGE, nItems, nBytes));
}
// An error comes back as LB_ERR cast to DWORD_PTR, which looks the same as a stored value of -1.
DWORD_PTR CClsItemListWnd::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(CLS_ITEM_SEND(LB_GETITEMDATA, CB_GETITEMDATA, nIndex, 0));
}
int CClsItemListWnd::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(CLS_ITEM_SEND(LB_SETITEMDATA, CB_SETITEMDATA, nIndex, dwItemData));
}
// Turns the error answer into null, so a missing item and a stored null pointer read alike.
void *CClsItemListWnd::GetItemDataPtr(int nIndex) const {
    const LRESULT r = CLS_ITEM_SEND(LB_GETITEMDATA, CB_GETITEMDATA, nIndex, 0);
    return r == LB_ERR ? nullptr : reinterpret_cast<void *>(r);
}
// The control keeps just the pointer value; freeing the object remains the caller's job when the
// item goes.
int CClsItemListWnd::SetItemDataPtr(int nIndex, void *pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}
// The height travels in the low word, so it must fit in 16 bits. For a combo box, index -1 means
// the selection field instead of a list item.
int CClsItemListWnd::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return static_cast<int>(
        CLS_ITEM_SEND(LB_SETITEMHEIGHT, CB_SETITEMHEIGHT, nIndex, MAKELONG(cyItemHeight, 0)));
}
int CClsItemListWnd::GetItemHeight(int nIndex) const {
    return static_cast<int>(CLS_ITEM_SEND(LB_GETITEMHEIGHT, CB_GETITEMHEIGHT, nIndex, 0));
}

// With a sorting style the string lands in sorted position, so use the returned index and don't
// assume the end. Negative answers are errors.
int CClsItemListWnd::AddString(LPCSTR lpszItem) {
    return static_cast<int>(CLS_ITEM_SEND(LB_ADDSTRING, CB_ADDSTRING, 0, lpszItem));
}
// Answers how many items remain. Higher indexes drop by one, so to delete items 2 and 5, delete 5
// first.
int CClsItemListWnd::DeleteString(UINT nIndex) {
    return static_cast<int>(CLS_ITEM_SEND(LB_DELETESTRING, CB_DELETESTRING, nIndex, 0));
}
// Index -1 appends. Unlike AddString, this does not sort, even when the control has a sorting
// style.
int CClsItemListWnd::InsertString(int nIndex, LPCSTR lpszItem) {
    return static_cast<int>(CLS_ITEM_SEND(LB_INSERTSTRING, CB_INSERTSTRING, nIndex, lpszItem));
}
void CClsItemListWnd::ResetContent() { CLS_ITEM_SEND(LB_RESETCONTENT, CB_RESETCONTENT, 0, 0); }
int CClsItemListWnd::Dir(UINT attr, LPCSTR lpszWildCard) {
    return static_cast<int>(CLS_ITEM_SEND(LB_DIR, CB_DIR, attr, lpszWildCard));
}
// Matches the start of an item without regard to case. The search begins after nStartAfter and
// wraps round to the top, so -1 covers the whole list from item 0.
int CClsItemListWnd::FindString(int nStartAfter, LPCSTR lpszItem) const {
    return static_cast<int>(CLS_ITEM_SEND(LB_FINDSTRING, CB_FINDSTRING, nStartAfter, lpszItem));
}
int CClsItemListWnd::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(CLS_ITEM_SEND(LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, nIndexStart, lpszFind));
}
int CClsItemListWnd::SelectString(int nStartAfter, LPCSTR lpszItem) {
    return static_cast<int>(CLS_ITEM_SEND(LB_SELECTSTRING, CB_SELECTSTRING, nStartAfter, lpszItem));
}

// No buffer size is sent, so lpszText must have room for GetItemTextLen plus one for the
// terminating null.
int CClsItemListWnd::GetItemText(int nIndex, LPSTR lpszText) const {
    if (lpszText == nullptr) return LB_ERR;
    return static_cast<int>(CLS_ITEM_SEND(LB_GETTEXT, CB_GETLBTEXT, nIndex, lpszText));
}
// Hands ReadText two callbacks, one that asks for the item's length and one that copies the text
// into a buffer, so the caller needs no sizing of its own.
void CClsItemListWnd::GetItemText(int nIndex, CString &rString) const {
    ReadText(
        rString, [&] { return GetItemTextLen(nIndex); },
        [&](LPSTR buf) { return static_cast<int>(CLS_ITEM_SEND(LB_GETTEXT, CB_GETLBTEXT, nIndex, buf)); });
}
int CClsItemListWnd::GetItemTextLen(int nIndex) const {
    return static_cast<int>(CLS_ITEM_SEND(LB_GETTEXTLEN, CB_GETLBTEXTLEN, nIndex, 0));
}

// The default handlers do no work beyond raising t_ownerDrawDefault, a mark that no override took
// the call. An override that calls down to one of them raises it too.
void CClsItemListWnd::DrawItem(LPDRAWITEMSTRUCT) { t_ownerDrawDefault = true; }
void CClsItemListWnd::MeasureItem(LPMEASUREITEMSTRUCT) { t_ownerDrawDefault = true; }
// 0 ranks the two items as equal.
int CClsItemListWnd::CompareItem(LPCOMPAREITEMSTRUCT) {
    t_ownerDrawDefault = true;
    return 0;
}
void CClsItemListWnd::DeleteItem(LPDELETEITEMSTRUCT) { t_ownerDrawDefault = true; }

#undef CLS_ITEM_SEND

/* ==== CListBox ============================================================================ */

int CListBox::GetHorizontalExtent() const { return static_cast<int>(CLS_SEND(LB_GETHORIZONTALEXTENT, 0, 0)); }
void CListBox::SetHorizontalExtent(int cxExtent) { CLS_SEND(LB_SETHORIZONTALEXTENT, cxExtent, 0); }
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(CLS_SEND(LB_GETITEMRECT, nIndex, lpRect));
}
// The answer packs two values: 0x00010004 means the nearest item is 4 and the point lies outside
// the client area. The index has 16 bits, and pt is in client coordinates.
UINT CListBox::ItemFromPoint(CPoint pt, BOOL &bOutside) const {
    const DWORD r = static_cast<DWORD>(CLS_SEND(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    bOutside = HIWORD(r) != 0;
    return LOWORD(r);
}
// Positive when the item is selected, 0 when it is not, and LB_ERR on error, so don't test it as a
// plain BOOL.
int CListBox::GetSel(int nIndex) const { return static_cast<int>(CLS_SEND(LB_GETSEL, nIndex, 0)); }
int CListBox::GetText(int nIndex, LPSTR lpszBuffer) const { return GetItemText(nIndex, lpszBuffer); }
void CListBox::GetText(int nIndex, CString &rString) const { GetItemText(nIndex, rString); }
int CListBox::GetTextLen(int nIndex) const { return GetItemTextLen(nIndex); }
void CListBox::SetColumnWidth(int cxWidth) { CLS_SEND(LB_SETCOLUMNWIDTH, cxWidth, 0); }
BOOL CListBox::SetTabStops(int nTabStops, LPINT rgTabStops) {
    return static_cast<BOOL>(CLS_SEND(LB_SETTABSTOPS, nTabStops, rgTabStops));
}
// A count of zero restores the default tab spacing.
void CListBox::SetTabStops() { CLS_SEND(LB_SETTABSTOPS, 0, 0); }
// One value sets an even spacing: 32 puts stops at 32, 64, 96 and so on, in dialog units. The
// reference's address serves as an array of one.
BOOL CListBox::SetTabStops(const int &cxEachStop) {
    return static_cast<BOOL>(CLS_SEND(LB_SETTABSTOPS, 1, &cxEachStop));
}

// This message takes the flag first and the index second, the reverse of the method's order. Index
// -1 applies the flag to every item. It works for multiple-selection list boxes.
int CListBox::SetSel(int nIndex, BOOL bSelect) {
    return static_cast<int>(CLS_SEND(LB_SETSEL, bSelect, nIndex));
}
int CListBox::GetSelCount() const { return static_cast<int>(CLS_SEND(LB_GETSELCOUNT, 0, 0)); }
// Answers how many indexes were written, which can be fewer than are selected when nMaxItems is
// small.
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
// Selecting 2 to 5 sends 2, 5; clearing the same items sends 5, 2.
int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
    if (bSelect) return static_cast<int>(CLS_SEND(LB_SELITEMRANGEEX, nFirstItem, nLastItem));
    // Deselection is the range given the other way round.
    return static_cast<int>(CLS_SEND(LB_SELITEMRANGEEX, nLastItem, nFirstItem));
}

// -1 leaves the key to the control's default action. An override may answer -2 to say it dealt
// with the key fully, or an item index on which the default action is to be done.
int CListBox::VKeyToItem(UINT, UINT) { return -1; }
int CListBox::CharToItem(UINT, UINT) { return -1; }

// Handles messages the control addressed to its parent. TRUE stops the handling here; whatever the
// virtual handlers decline goes on to CWnd.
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
            // The low word holds the key or character, the high word the caret position.
            const int n = message == WM_VKEYTOITEM ? VKeyToItem(LOWORD(wParam), HIWORD(wParam))
                                                   : CharToItem(LOWORD(wParam), HIWORD(wParam));
            // Just -1 counts as declined: -2 and item indexes, 0 included, are answers the control
            // must receive.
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

void CComboBox::SetHorizontalExtent(UINT nExtent) { CLS_SEND(CB_SETHORIZONTALEXTENT, nExtent, 0); }
UINT CComboBox::GetHorizontalExtent() const {
    return static_cast<UINT>(CLS_SEND(CB_GETHORIZONTALEXTENT, 0, 0));
}
int CComboBox::SetDroppedWidth(UINT nWidth) {
    return static_cast<int>(CLS_SEND(CB_SETDROPPEDWIDTH, nWidth, 0));
}
int CComboBox::GetDroppedWidth() const { return static_cast<int>(CLS_SEND(CB_GETDROPPEDWIDTH, 0, 0)); }

// Start is in the low word and end in the high word: 0x00050002 means characters 2 up to, but not
// including, 5.
DWORD CComboBox::GetEditSel() const { return static_cast<DWORD>(CLS_SEND(CB_GETEDITSEL, 0, 0)); }
// The low two style bits hold the combo kind as a number, 1 to 3. CBS_DROPDOWNLIST is 3 and shares
// a bit with each other kind, so the masked value has to be compared whole.
BOOL CComboBox::LimitText(int nMaxChars) {
    // The message answers TRUE (or, on some systems, the edit field's answer) with
    // or without an edit field; a drop-down list has none to limit.
    if ((GetStyle() & 0x3) == CBS_DROPDOWNLIST) return FALSE;
    CLS_SEND(CB_LIMITTEXT, nMaxChars, 0);
    return TRUE;
}
// Positions are packed as 16-bit words. A start of 0 with an end of -1 selects all the text; a
// start of -1 removes the selection.
BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
    // A drop-down list answers CB_ERR, which must not read as success.
    return CLS_SEND(CB_SETEDITSEL, 0, MAKELONG(nStartChar, nEndChar)) == TRUE;
}
int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const { return GetItemText(nIndex, lpszText); }
void CComboBox::GetLBText(int nIndex, CString &rString) const { GetItemText(nIndex, rString); }
int CComboBox::GetLBTextLen(int nIndex) const { return GetItemTextLen(nIndex); }
// Success is CB_OKAY, which is 0, so the result must not be read as a BOOL.
int CComboBox::SetExtendedUI(BOOL bExtended) {
    return static_cast<int>(CLS_SEND(CB_SETEXTENDEDUI, bExtended, 0));
}
BOOL CComboBox::GetExtendedUI() const { return static_cast<BOOL>(CLS_SEND(CB_GETEXTENDEDUI, 0, 0)); }
// The rectangle is in screen coordinates.
void CComboBox::GetDroppedControlRect(LPRECT lprect) const { CLS_SEND(CB_GETDROPPEDCONTROLRECT, 0, lprect); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(CLS_SEND(CB_GETDROPPEDSTATE, 0, 0)); }
void CComboBox::ShowDropDown(BOOL bShowIt) { CLS_SEND(CB_SHOWDROPDOWN, bShowIt, 0); }

// Every message is offered to DispatchOwnerDraw without a filter, so that function must answer
// FALSE for messages that are not owner-draw requests, or CWnd would never see them.
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (DispatchOwnerDraw(this, message, lParam, pResult)) return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}
