// CListCtrl.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

// Wraps the Win32 list-view control: a method packs its arguments into an LVM_ message, sends it
// through CLS_SEND and casts the answer to a typed result. Rows, columns, text and state stay in
// the control, and nothing is cached here, so a getter reports what the control holds at that
// moment. Overloads that take loose values build an LVITEMA or LVCOLUMNA on the stack and pass it
// to the overload that takes a pointer. Check marks are stored as item state and item data as the
// row's lParam, so those methods build on the state and item calls.
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

/* ==== CListCtrl =========================================================================== */

COLORREF CListCtrl::GetBkColor() const { return static_cast<COLORREF>(CLS_SEND(LVM_GETBKCOLOR, 0, 0)); }
BOOL CListCtrl::SetBkColor(COLORREF cr) { return static_cast<BOOL>(CLS_SEND(LVM_SETBKCOLOR, 0, cr)); }
COLORREF CListCtrl::GetTextColor() const { return static_cast<COLORREF>(CLS_SEND(LVM_GETTEXTCOLOR, 0, 0)); }
BOOL CListCtrl::SetTextColor(COLORREF cr) { return static_cast<BOOL>(CLS_SEND(LVM_SETTEXTCOLOR, 0, cr)); }
COLORREF CListCtrl::GetTextBkColor() const {
    return static_cast<COLORREF>(CLS_SEND(LVM_GETTEXTBKCOLOR, 0, 0));
}
BOOL CListCtrl::SetTextBkColor(COLORREF cr) { return static_cast<BOOL>(CLS_SEND(LVM_SETTEXTBKCOLOR, 0, cr)); }
CImageList *CListCtrl::GetImageList(int nImageList) const {
    return ImageListOf(CLS_SEND(LVM_GETIMAGELIST, nImageList, 0));
}
// The answer is the list that was in this slot before. Without LVS_SHAREIMAGELISTS the control
// destroys its image lists when it is destroyed, so the same list must then not be freed again by
// its supplier.
CImageList *CListCtrl::SetImageList(CImageList *pImageList, int nImageList) {
    return ImageListOf(CLS_SEND(LVM_SETIMAGELIST, nImageList, CImageList::GetSafeHandle(pImageList)));
}
int CListCtrl::GetItemCount() const { return static_cast<int>(CLS_SEND(LVM_GETITEMCOUNT, 0, 0)); }
// The struct is both request and answer: mask, iItem and iSubItem must be set beforehand, and for
// LVIF_TEXT also pszText and cchTextMax.
BOOL CListCtrl::GetItem(LVITEMA *pItem) const {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_GETITEMA, 0, pItem));
}
namespace {

// MakeViewItem fills the shared fields; only the row and column are added here. The control reads
// just the fields named in nMask, so callers can pass zeros for the rest.
LVITEMA MakeItem(UINT nMask, int nItem, int nSubItem, LPCSTR lpszItem, int nImage, UINT nState,
                 UINT nStateMask, LPARAM lParam) {
    LVITEMA item = MakeViewItem<LVITEMA>(nMask, lpszItem, nImage, nState, nStateMask, lParam);
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    return item;
}

}  // namespace

BOOL CListCtrl::SetItem(const LVITEMA *pItem) {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_SETITEMA, 0, pItem));
}
BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
    const LVITEMA item = MakeItem(nMask, nItem, nSubItem, lpszItem, nImage, nState, nStateMask, lParam);
    return SetItem(&item);
}
UINT CListCtrl::GetCallbackMask() const { return static_cast<UINT>(CLS_SEND(LVM_GETCALLBACKMASK, 0, 0)); }
// For the state bits set here the control asks its parent through LVN_GETDISPINFO instead of
// storing them itself.
BOOL CListCtrl::SetCallbackMask(UINT nMask) {
    return static_cast<BOOL>(CLS_SEND(LVM_SETCALLBACKMASK, nMask, 0));
}
// The search starts after nItem, so -1 includes the first row. To walk the selection, start at -1
// with LVNI_SELECTED and pass each answer back in until -1 comes out.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(CLS_SEND(LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0)));
}
BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    if (lpRect == nullptr) return FALSE;
    // LVM_GETITEMRECT reads the wanted part of the item from left and then overwrites the
    // rectangle, so the code must be stored before the send.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(CLS_SEND(LVM_GETITEMRECT, nItem, lpRect));
}
BOOL CListCtrl::SetItemPosition(int nItem, POINT pt) {
    // The 32-bit message takes a pointer to the point; the older LVM_SETITEMPOSITION packs both
    // coordinates into 16 bits each.
    return static_cast<BOOL>(CLS_SEND(LVM_SETITEMPOSITION32, nItem, &pt));
}
BOOL CListCtrl::GetItemPosition(int nItem, LPPOINT lpPoint) const {
    if (lpPoint == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_GETITEMPOSITION, nItem, lpPoint));
}
// The width is that of the bare text in pixels. A column set to exactly this width cuts the text,
// because the cell needs padding as well.
int CListCtrl::GetStringWidth(LPCSTR lpsz) const {
    if (lpsz == nullptr) return 0;
    return static_cast<int>(CLS_SEND(LVM_GETSTRINGWIDTHA, 0, lpsz));
}
// The edit window exists only while a label is being edited, so the pointer must not be kept
// beyond that.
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
    // Only the low 16 bits of cx travel: 300 is sent as 0x012C and LVSCW_AUTOSIZE (-1) as 0xFFFF.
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
// Bits outside nMask keep their value: nState 0 with nMask LVIS_SELECTED deselects the item and
// leaves its focus alone. An nItem of -1 applies the change to all items.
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
        // Zero-filled, so a call that writes nothing reads back as an empty string.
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
        // LPSTR_TEXTCALLBACKA is a marker and no readable address, so it becomes empty text
        // instead of being copied.
        if (text != buf.data()) return CString(text == LPSTR_TEXTCALLBACKA ? "" : text);
        buf.back() = '\0';
        n = static_cast<int>(std::strlen(buf.data()));
        // Text that fills the buffer may have been cut, so it is fetched again: 127 characters in
        // a buffer of 128 lead to a second try with 512. The sizes run 128, 512, 2048, 8192,
        // 32768; the last one is accepted as it is, which limits the result to 32767 characters.
        if (n < nLen - 1 || nLen * 4 > 0x10000) return CString(buf.data(), n);
    }
    return CString();
}
// Returns the number of characters stored, without the terminator. Longer text is cut to nLen - 1
// characters.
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
        // strncpy writes no terminator when the source fills the space, which is why the last byte
        // is set afterwards in any case.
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
// For an ordinary list this only reserves memory ahead of many inserts; with LVS_OWNERDATA it sets
// the number of rows the list shows.
void CListCtrl::SetItemCount(int nItems) { CLS_SEND(LVM_SETITEMCOUNT, nItems, 0); }
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData));
}
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEMA item = MakeItem(LVIF_PARAM, nItem, 0, nullptr, 0, 0, 0, 0);
    // A failed read and a stored value of 0 give the same answer.
    if (!GetItem(&item)) return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}
UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(CLS_SEND(LVM_GETSELECTEDCOUNT, 0, 0)); }
DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(CLS_SEND(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    // A wParam of 0 means no mask: the whole extended style is replaced and bits absent from
    // dwNewStyle are cleared. To add one, combine it with GetExtendedStyle first. The answer is
    // the former style.
    return static_cast<DWORD>(CLS_SEND(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle));
}
// The state image index sits in bits 12 to 15. With LVS_EX_CHECKBOXES index 2 is checked and 1
// unchecked: 0x2000 >> 12 gives 2, while a row without a box gives 0.
BOOL CListCtrl::GetCheck(int nItem) const { return (GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2; }
BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

// The answer is the row's real index, which in a sorted list can differ from iItem; use it for
// later calls on the row.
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
// State and state mask come before the image here, while MakeItem takes the image first; both
// orders consist of plain integers, so the compiler won't catch a swap.
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
    const LVITEMA item = MakeItem(nMask, nItem, 0, lpszItem, nImage, nState, nStateMask, lParam);
    return InsertItem(&item);
}
// Later rows move up by one, so a loop that deletes several should run from the highest index
// down.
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
// The point is in client coordinates. When no item is hit the result is -1, and the flags still
// tell where the point lies.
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
// Only marks the rows for repainting; they are drawn with the next WM_PAINT.
BOOL CListCtrl::RedrawItems(int nFirst, int nLast) {
    return static_cast<BOOL>(CLS_SEND(LVM_REDRAWITEMS, nFirst, nLast));
}
BOOL CListCtrl::Update(int nItem) { return static_cast<BOOL>(CLS_SEND(LVM_UPDATE, nItem, 0)); }
BOOL CListCtrl::Arrange(UINT nCode) { return static_cast<BOOL>(CLS_SEND(LVM_ARRANGE, nCode, 0)); }
// The control must have the focus before label editing can start.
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
    // -1 means not given for both width and subitem: the mask bit stays off and the control
    // ignores the field. A width of 120 with subitem -1 sends LVCF_TEXT, LVCF_FMT and LVCF_WIDTH.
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
// The caller owns the returned CImageList and must delete it. The local point gives the control a
// place to write the image's position when the caller doesn't want it.
CImageList *CListCtrl::CreateDragImage(int nItem, LPPOINT lpPoint) {
    POINT pt = {0, 0};
    HIMAGELIST h =
        reinterpret_cast<HIMAGELIST>(CLS_SEND(LVM_CREATEDRAGIMAGE, nItem, lpPoint ? lpPoint : &pt));
    if (h == nullptr) return nullptr;
    CImageList *p = new CImageList;
    p->Attach(h);
    return p;
}
// The comparison function receives the lParam values of two items, not their indexes, with dwData
// as its third argument. Rows therefore need useful item data before sorting.
BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    if (pfnCompare == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(LVM_SORTITEMS, dwData, pfnCompare));
}
