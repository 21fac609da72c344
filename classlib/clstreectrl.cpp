// CTreeCtrl.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

// Wraps the tree view common control: the methods turn their arguments into a TVM_ message, send
// it with CLS_SEND and convert the answer. The tree keeps the items; the item methods here go to
// the control each time and cache nothing. Reads of item properties go through TreeItem and
// GetItem, writes through the long SetItem, and the InsertItem overloads end in the one that takes
// a structure. A failed query mostly comes back as 0, FALSE or an empty string, which can look the
// same as a real value.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

// An item of the tree to ask the control about: which one and what to fill in.
TVITEMA TreeItem(HTREEITEM hItem, UINT nMask) {
    // Only the mask and the item are set. A caller that wants text or state must still add the
    // buffer or stateMask before calling GetItem.
    TVITEMA item = MakeViewItem<TVITEMA>(nMask, nullptr, 0, 0, 0, 0);
    item.hItem = hItem;
    return item;
}

}  // namespace

/* ==== CTreeCtrl =========================================================================== */

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(CLS_SEND(TVM_GETCOUNT, 0, 0)); }
UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(CLS_SEND(TVM_GETINDENT, 0, 0)); }
void CTreeCtrl::SetIndent(UINT nIndent) { CLS_SEND(TVM_SETINDENT, nIndent, 0); }
CImageList *CTreeCtrl::GetImageList(int nImageList) const {
    return ImageListOf(CLS_SEND(TVM_GETIMAGELIST, nImageList, 0));
}
CImageList *CTreeCtrl::SetImageList(CImageList *pImageList, int nImageList) {
    // GetSafeHandle lets a null pImageList through as a null handle, which removes the list from
    // the control. The list returned is the one set before.
    return ImageListOf(CLS_SEND(TVM_SETIMAGELIST, nImageList, CImageList::GetSafeHandle(pImageList)));
}
UINT CTreeCtrl::GetVisibleCount() const { return static_cast<UINT>(CLS_SEND(TVM_GETVISIBLECOUNT, 0, 0)); }
CEdit *CTreeCtrl::GetEditControl() const {
    // The cast isn't checked: FromHandle answers a CWnd for the handle, and it is treated as a
    // CEdit because the control only hands out its edit box here.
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
    // nCode is one of the TVGN_ values and says which relative of hItem is wanted; null means
    // there is none.
    return reinterpret_cast<HTREEITEM>(CLS_SEND(TVM_GETNEXTITEM, nCode, hItem));
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TVITEMA item = TreeItem(hItem, TVIF_CHILDREN);
    if (!GetItem(&item)) return FALSE;
    // This is the item's own flag, not a count: an application can set it on an item whose
    // children are yet to be inserted.
    return item.cChildren != 0;
}

// The caller must have filled in mask and hItem, since the control reads them to know what to
// fetch.
BOOL CTreeCtrl::GetItem(TVITEMA *pItem) const {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(TVM_GETITEMA, 0, pItem));
}
BOOL CTreeCtrl::SetItem(TVITEMA *pItem) {
    if (pItem == nullptr) return FALSE;
    return static_cast<BOOL>(CLS_SEND(TVM_SETITEMA, 0, pItem));
}
// The control only takes the fields named in nMask, which is why the short setters below can pass
// zeros for the rest without clearing anything.
BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage,
                        UINT nState, UINT nStateMask, LPARAM lParam) {
    TVITEMA item = MakeViewItem<TVITEMA>(nMask, lpszItem, nImage, nState, nStateMask, lParam);
    item.hItem = hItem;
    // Set by hand because MakeViewItem has no argument for the selected image.
    item.iSelectedImage = nSelectedImage;
    return SetItem(&item);
}
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    // The control answers no length, so the buffer grows until the text fits.
    for (int nLen = 128; nLen <= 0x10000; nLen *= 4) {
        std::vector<char> buf(static_cast<size_t>(nLen), '\0');
        TVITEMA item = TreeItem(hItem, TVIF_TEXT);
        item.pszText = buf.data();
        item.cchTextMax = nLen;
        if (!GetItem(&item)) return CString();
        // Guarantees an end for strlen, even if the control filled the buffer completely.
        buf.back() = '\0';
        const int n = static_cast<int>(std::strlen(buf.data()));
        // A text that fills the buffer may have been cut, so it is fetched again: 126 characters
        // in a buffer of 128 are accepted, 127 lead to the next size. At 32768 the text is
        // returned as it is, cut to 32767 characters at most.
        if (n < nLen - 1 || nLen * 4 > 0x10000) return CString(buf.data(), n);
    }
    return CString();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem) {
    return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int &nImage, int &nSelectedImage) const {
    TVITEMA item = TreeItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE);
    // On failure the two references keep their old values.
    if (!GetItem(&item)) return FALSE;
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
}
UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    TVITEMA item = TreeItem(hItem, TVIF_STATE);
    item.stateMask = nStateMask;
    if (!GetItem(&item)) return 0;
    // Masked again so that bits nobody asked for don't reach the caller.
    return item.state & nStateMask;
}
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEMA item = TreeItem(hItem, TVIF_PARAM);
    // 0 is also a valid item value, so the result alone doesn't show whether the query failed.
    if (!GetItem(&item)) return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}
BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
}
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    // The handle is written over the start of the caller's rectangle, so whatever it held is lost.
    // When the answer is FALSE, as for an item that isn't visible, its contents mean nothing.
    if (lpRect == nullptr) return FALSE;
    // The message reads the item from the rectangle it fills.
    *reinterpret_cast<HTREEITEM *>(lpRect) = hItem;
    return static_cast<BOOL>(CLS_SEND(TVM_GETITEMRECT, bTextOnly, lpRect));
}
BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const {
    // The check box is the state image, whose index sits in bits 12 to 15: 1 is unchecked, 2
    // checked. 0x2000 shifted down gives 2. An item without a box has 0 and so reads as unchecked.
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
    // Zeroed so that fields not set below don't reach the control as garbage.
    std::memset(&tvis, 0, sizeof tvis);
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = nMask;
    // The cast only satisfies the structure's type; inserting reads the text and doesn't write to
    // it.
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
// Deleting TVI_ROOT removes the whole tree.
BOOL CTreeCtrl::DeleteAllItems() { return static_cast<BOOL>(CLS_SEND(TVM_DELETEITEM, 0, TVI_ROOT)); }
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(CLS_SEND(TVM_EXPAND, nCode, hItem));
}
BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(CLS_SEND(TVM_SELECTITEM, nCode, hItem));
}
CEdit *CTreeCtrl::EditLabel(HTREEITEM hItem) {
    // The edit control belongs to the tree, which destroys it when editing ends, so the pointer
    // shouldn't be kept.
    return static_cast<CEdit *>(CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(TVM_EDITLABELA, 0, hItem))));
}
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT *pFlags) const {
    TVHITTESTINFO hti;
    std::memset(&hti, 0, sizeof hti);
    // The point is in the control's client coordinates.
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
    // The caller owns the new object and has to delete it. The control makes a fresh image list
    // for each request and leaves it to the receiver to destroy.
    CImageList *p = new CImageList;
    p->Attach(h);
    return p;
}
BOOL CTreeCtrl::SortChildren(HTREEITEM hItem) {
    // Sorts the direct children of hItem by text; deeper levels stay as they are.
    return static_cast<BOOL>(CLS_SEND(TVM_SORTCHILDREN, 0, hItem));
}
BOOL CTreeCtrl::SortChildrenCB(LPTVSORTCB pSort) {
    if (pSort == nullptr) return FALSE;
    // The parent and the comparison function are in the structure. The function is given the
    // items' lParam values, not their handles.
    return static_cast<BOOL>(CLS_SEND(TVM_SORTCHILDRENCB, 0, pSort));
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
    // FALSE isn't a failure: the control answers nonzero only if it scrolled without expanding
    // anything.
    return static_cast<BOOL>(CLS_SEND(TVM_ENSUREVISIBLE, 0, hItem));
}
