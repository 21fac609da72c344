/* Control windows: the system's controls (buttons, statics, edits, list and combo
 * boxes, scroll bars) and common controls (image lists, tooltips, tree and list
 * views, spin buttons, progress bars, sliders, tabs) as CWnd classes.
 *
 * Each wraps its window with the control's messages and adds nothing to the window
 * object, so a control can be created (Create), taken over from a dialog
 * (SubclassDlgItem) or attached. Owner-drawn buttons, list boxes and combo boxes
 * draw, measure, compare and delete their items in virtual functions: the parent
 * window offers those messages to the control (OnChildNotify), which calls them. A
 * control that keeps the base version of such a function leaves the message to the
 * parent's own handler.
 *
 * Where a caller gives a buffer with its size, a longer text is cut and the buffer
 * always terminated; an index past the end answers the control's error value
 * (LB_ERR, CB_ERR, -1). */
#ifndef NORVA_CLSCTRL_H
#define NORVA_CLSCTRL_H

#include <windows.h>
#include <commctrl.h>

#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"
#include "classlib/clswnd.h"

class CImageList;
class CToolTipCtrl;

/* The images a static control or a button shows, set and read with its own pair of
 * messages (STM_SETIMAGE and STM_GETIMAGE, BM_SETIMAGE and BM_GETIMAGE). Each Set
 * answers the previous image. */
template <UINT nSetImage, UINT nGetImage>
class CClsImageWnd : public CWnd {
public:
    HBITMAP SetBitmap(HBITMAP hBitmap) { return SetImage(IMAGE_BITMAP, hBitmap); }
    HBITMAP GetBitmap() const { return GetImage<HBITMAP>(IMAGE_BITMAP); }
    HCURSOR SetCursor(HCURSOR hCursor) { return SetImage(IMAGE_CURSOR, hCursor); }
    HCURSOR GetCursor() const { return GetImage<HCURSOR>(IMAGE_CURSOR); }

protected:
    template <class THandle>
    THandle SetImage(UINT nType, THandle hImage) {
        return reinterpret_cast<THandle>(SendMessage(nSetImage, nType, reinterpret_cast<LPARAM>(hImage)));
    }
    template <class THandle>
    THandle GetImage(UINT nType) const {
        return reinterpret_cast<THandle>(::SendMessageA(m_hWnd, nGetImage, nType, 0));
    }
};

/* ==== CStatic ============================================================================= */

class CStatic : public CClsImageWnd<STM_SETIMAGE, STM_GETIMAGE> {
    DECLARE_DYNAMIC(CStatic)
public:
    using CWnd::Create;
    virtual BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                        UINT nID = 0xFFFF);

    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    HENHMETAFILE SetEnhMetaFile(HENHMETAFILE hMetaFile);
    HENHMETAFILE GetEnhMetaFile() const;
};

/* ==== CButton ============================================================================= */

class CButton : public CClsImageWnd<BM_SETIMAGE, BM_GETIMAGE> {
    DECLARE_DYNAMIC(CButton)
public:
    using CWnd::Create;
    virtual BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);

    /* BST_ flags: checked, pushed, focus. */
    UINT GetState() const;
    void SetState(BOOL bHighlight);
    int GetCheck() const;
    void SetCheck(int nCheck);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;

    /* Owner-drawn buttons (BS_OWNERDRAW) paint here; the default draws nothing. */
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

/* An owner-drawn button that shows one of four bitmaps: up, down (selected), focus
 * and disabled; only the up bitmap is required. The button's window must have the
 * BS_OWNERDRAW style. */
class CBitmapButton : public CButton {
    DECLARE_DYNAMIC(CBitmapButton)
public:
    CBitmapButton() = default;

    /* From the class library's resource module. Bitmaps loaded before are freed
     * first. FALSE when the up bitmap is missing (nothing is kept then) or another
     * named one is. */
    BOOL LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel = nullptr,
                     LPCSTR lpszBitmapResourceFocus = nullptr, LPCSTR lpszBitmapResourceDisabled = nullptr);
    BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0, UINT nIDBitmapResourceFocus = 0,
                     UINT nIDBitmapResourceDisabled = 0);
    /* Subclasses the parent's control nID and loads the bitmaps named after its text
     * with "U", "D", "F" and "X" appended (up, down, focus, disabled); the window is
     * sized to the up bitmap. */
    BOOL AutoLoad(UINT nID, CWnd *pParent);
    /* Resizes the window to the up bitmap. */
    void SizeToContent();

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    CBitmap m_bitmap;
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;
};

/* ==== CListBox and CComboBox ============================================================= */

/* What list boxes and combo boxes do alike, each with its own messages (LB_ or CB_):
 * the items, their data and heights, and owner-drawn items. */
class CClsItemListWnd : public CWnd {
public:
    using CWnd::Create;
    /* A list box or a combo box, as this object is. */
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);

    int GetCount() const;
    /* The selection (of a list box: one with single selection). */
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    LCID GetLocale() const;
    LCID SetLocale(LCID nNewLocale);
    int InitStorage(int nItems, UINT nBytes);
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void *GetItemDataPtr(int nIndex) const;
    int SetItemDataPtr(int nIndex, void *pData);
    /* In a combo box nIndex -1 is the edit or static field. */
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;

    int AddString(LPCSTR lpszItem);
    int DeleteString(UINT nIndex);
    int InsertString(int nIndex, LPCSTR lpszItem);
    void ResetContent();
    int Dir(UINT attr, LPCSTR lpszWildCard);
    int FindString(int nStartAfter, LPCSTR lpszItem) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCSTR lpszItem);

    /* Owner-drawn items; the defaults draw and change nothing, and compare as equal. */
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);

protected:
    explicit CClsItemListWnd(BOOL bComboBox) : m_bComboBox(bComboBox) {}

    /* Of the list box's and the combo box's message for an operation, this control's. */
    UINT ItemMessage(UINT nListBoxMsg, UINT nComboBoxMsg) const {
        return m_bComboBox ? nComboBoxMsg : nListBoxMsg;
    }
    /* The text of item nIndex and its length (GetText, GetLBText). */
    int GetItemText(int nIndex, LPSTR lpszText) const;
    void GetItemText(int nIndex, CString &rString) const;
    int GetItemTextLen(int nIndex) const;

private:
    const BOOL m_bComboBox;
};

class CListBox : public CClsItemListWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox() : CClsItemListWnd(FALSE) {}

    int GetHorizontalExtent() const;
    void SetHorizontalExtent(int cxExtent);
    int GetItemRect(int nIndex, LPRECT lpRect) const;
    /* The item nearest the client point; bOutside tells whether the point lies
     * outside every item. */
    UINT ItemFromPoint(CPoint pt, BOOL &bOutside) const;
    int GetSel(int nIndex) const;
    /* Copies item nIndex's text into lpszBuffer, which must hold GetTextLen + 1
     * characters. */
    int GetText(int nIndex, LPSTR lpszBuffer) const;
    void GetText(int nIndex, CString &rString) const;
    int GetTextLen(int nIndex) const;
    void SetColumnWidth(int cxWidth);
    BOOL SetTabStops(int nTabStops, LPINT rgTabStops);
    void SetTabStops();
    BOOL SetTabStops(const int &cxEachStop);

    /* Multiple selection. */
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, LPINT rgIndex) const;
    void SetAnchorIndex(int nIndex);
    int GetAnchorIndex() const;
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE);
    int GetCaretIndex() const;
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem);

    /* List boxes with LBS_WANTKEYBOARDINPUT: the item to go to for a key, -2 when
     * the key is fully handled, -1 for the list box's own handling. The defaults
     * answer -1, and then the parent's handler (if any) is asked as well. */
    virtual int VKeyToItem(UINT nKey, UINT nIndex);
    virtual int CharToItem(UINT nKey, UINT nIndex);

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

class CComboBox : public CClsItemListWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() : CClsItemListWnd(TRUE) {}

    void SetHorizontalExtent(UINT nExtent);
    UINT GetHorizontalExtent() const;
    int SetDroppedWidth(UINT nWidth);
    int GetDroppedWidth() const;

    /* The selection in the edit field: start in the low word, end in the high word. */
    DWORD GetEditSel() const;
    /* Both FALSE for a drop-down list, which has no edit field. */
    BOOL LimitText(int nMaxChars);
    /* -1 for nStartChar removes the selection; -1 for nEndChar selects to the end. */
    BOOL SetEditSel(int nStartChar, int nEndChar);
    /* Copies item nIndex's text into lpszText, which must hold GetLBTextLen + 1
     * characters. */
    int GetLBText(int nIndex, LPSTR lpszText) const;
    void GetLBText(int nIndex, CString &rString) const;
    int GetLBTextLen(int nIndex) const;
    int SetExtendedUI(BOOL bExtended = TRUE);
    BOOL GetExtendedUI() const;
    void GetDroppedControlRect(LPRECT lprect) const;
    BOOL GetDroppedState() const;
    void ShowDropDown(BOOL bShowIt = TRUE);

    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

/* ==== CEdit =============================================================================== */

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);

    BOOL CanUndo() const;
    int GetLineCount() const;
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    void GetRect(LPRECT lpRect) const;
    /* Start in the low word, end in the high word. */
    DWORD GetSel() const;
    void GetSel(int &nStartChar, int &nEndChar) const;
    HLOCAL GetHandle() const;
    void SetHandle(HLOCAL hBuffer);
    /* Copies line nIndex into lpszBuffer (nMaxLength characters at most, the
     * terminator included); answers the characters copied. The form without a length
     * takes the length from the first WORD of the buffer, as the system does, and
     * does not terminate. */
    int GetLine(int nIndex, LPSTR lpszBuffer) const;
    int GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const;
    char GetPasswordChar() const;
    void SetPasswordChar(char ch);
    int GetFirstVisibleLine() const;
    UINT GetLimitText() const;
    void LimitText(int nChars = 0);
    void SetLimitText(UINT nMax);
    DWORD GetMargins() const;
    void SetMargins(UINT nLeft, UINT nRight);
    int LineFromChar(int nIndex = -1) const;
    int LineIndex(int nLine = -1) const;
    int LineLength(int nLine = -1) const;
    void LineScroll(int nLines, int nChars = 0);
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void SetRect(LPCRECT lpRect);
    void SetRectNP(LPCRECT lpRect);
    /* Selects and, unless bNoScroll, scrolls the caret into view. */
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    BOOL SetTabStops(int nTabStops, LPINT rgTabStops);
    void SetTabStops();
    BOOL SetTabStops(const int &cxEachStop);
    void EmptyUndoBuffer();
    BOOL FmtLines(BOOL bAddEOL);
    BOOL Undo();
    CPoint PosFromChar(UINT nChar) const;
    /* Character index in the low word, line in the high word. */
    int CharFromPos(CPoint pt) const;

    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
};

/* ==== CScrollBar ========================================================================== */

class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);

    int GetScrollPos() const;
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void ShowScrollBar(BOOL bShow = TRUE);
    BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH);
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    /* The largest position the thumb can reach: the range's maximum less the page
     * size plus one (the maximum when there is no page). */
    int GetScrollLimit();
};

/* ==== CImageList ========================================================================== */

/* An image list of the common controls. Not a window: it owns its list and destroys
 * it in its destructor unless detached. FromHandle answers the owning object or a
 * temporary wrapper, as for GDI objects. */
class CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList &) = delete;
    CImageList &operator=(const CImageList &) = delete;

    HIMAGELIST m_hImageList = nullptr;

    /* The object must exist; for a pointer that may be null use the static form. */
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    static HIMAGELIST GetSafeHandle(const CImageList *pList) {
        return pList != nullptr ? pList->m_hImageList : nullptr;
    }
    operator HIMAGELIST() const { return m_hImageList; }

    static CImageList *FromHandle(HIMAGELIST hImageList);
    static CImageList *FromHandlePermanent(HIMAGELIST hImageList);
    static void DeleteTempMap();

    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    /* Empty, of images cx by cy (ILC_ flags: colour depth, ILC_MASK). */
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    /* From a bitmap of the class library's resource module cut into images cx wide;
     * crMask is the colour that becomes transparent (CLR_NONE for none). */
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
    /* The merge of image nImage1 of one list and nImage2 of another, the second
     * offset by (dx, dy). */
    BOOL Create(CImageList &imagelist1, int nImage1, CImageList &imagelist2, int nImage2, int dx, int dy);

    int GetImageCount() const;
    COLORREF SetBkColor(COLORREF cr);
    COLORREF GetBkColor() const;
    BOOL GetImageInfo(int nImage, IMAGEINFO *pImageInfo) const;
    BOOL SetImageCount(UINT uNewCount);

    /* Each answers the index of the first new image, or -1. */
    int Add(CBitmap *pbmImage, CBitmap *pbmMask);
    int Add(CBitmap *pbmImage, COLORREF crMask);
    int Add(HICON hIcon);
    BOOL Remove(int nImage);
    BOOL Replace(int nImage, CBitmap *pbmImage, CBitmap *pbmMask);
    int Replace(int nImage, HICON hIcon);
    HICON ExtractIcon(int nImage);
    BOOL Draw(CDC *pDC, int nImage, POINT pt, UINT nStyle);
    BOOL SetOverlayImage(int nImage, int nOverlay);

    BOOL BeginDrag(int nImage, CPoint ptHotSpot);
    static void EndDrag();
    static BOOL DragMove(CPoint pt);
    BOOL SetDragCursorImage(int nDrag, CPoint ptHotSpot);
    static BOOL DragShowNolock(BOOL bShow);
    static CImageList *GetDragImage(LPPOINT lpPoint, LPPOINT lpPointHotSpot);
    static BOOL DragEnter(CWnd *pWndLock, CPoint point);
    static BOOL DragLeave(CWnd *pWndLock);
};

/* ==== CToolTipCtrl ======================================================================== */

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    using CWnd::Create;
    /* A tooltip window owned by pParentWnd. */
    virtual BOOL Create(CWnd *pParentWnd, DWORD dwStyle = 0);

    /* Tools: a rectangle of pWnd's client area with its own id (nIDTool), or, with a
     * null rectangle and id 0, the whole window pWnd. Texts may be a string id of
     * the class library's resource module or LPSTR_TEXTCALLBACK. */
    BOOL AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd *pWnd, LPCSTR lpszText = LPSTR_TEXTCALLBACKA, LPCRECT lpRectTool = nullptr,
                 UINT_PTR nIDTool = 0);
    void DelTool(CWnd *pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString &str, CWnd *pWnd, UINT_PTR nIDTool = 0) const;
    BOOL GetToolInfo(TOOLINFOA &toolInfo, CWnd *pWnd, UINT_PTR nIDTool = 0) const;
    void SetToolInfo(LPTOOLINFOA lpToolInfo);
    void SetToolRect(CWnd *pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    int GetToolCount() const;
    /* The tool at the point of pWnd's client area; lpToolInfo (when given) is
     * filled. */
    BOOL HitTest(CWnd *pWnd, CPoint pt, LPTOOLINFOA lpToolInfo) const;
    void UpdateTipText(LPCSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(UINT nIDText, CWnd *pWnd, UINT_PTR nIDTool = 0);

    void Activate(BOOL bActivate);
    void SetDelayTime(UINT nDelay);
    void SetDelayTime(DWORD dwDuration, int iTime);
    int GetDelayTime(DWORD dwDuration) const;
    /* Passes a mouse message of a tool window on to the tooltip. */
    void RelayEvent(LPMSG lpMsg);
    void Pop();
    void SetMaxTipWidth(int iWidth);

    /* A TOOLINFO of the size every version of the common controls accepts, for
     * pWnd's tool nIDTool. */
    void FillInToolInfo(TOOLINFOA &ti, CWnd *pWnd, UINT_PTR nIDTool) const;
};

/* ==== Common controls ===================================================================== */

/* A control of a common-controls window class: Create registers the class first. */
class CClsCommonCtrl : public CWnd {
public:
    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);

protected:
    /* dwClasses: the ICC_ classes to register; lpszClass: the window class. */
    CClsCommonCtrl(DWORD dwClasses, LPCSTR lpszClass) : m_dwClasses(dwClasses), m_lpszClass(lpszClass) {}

private:
    DWORD m_dwClasses;
    LPCSTR m_lpszClass;
};

/* ==== CTreeCtrl =========================================================================== */

class CTreeCtrl : public CClsCommonCtrl {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl() : CClsCommonCtrl(ICC_TREEVIEW_CLASSES, WC_TREEVIEWA) {}

    UINT GetCount() const;
    UINT GetIndent() const;
    void SetIndent(UINT nIndent);
    /* TVSIL_NORMAL or TVSIL_STATE; the list stays the caller's. */
    CImageList *GetImageList(int nImageList) const;
    CImageList *SetImageList(CImageList *pImageList, int nImageList);
    UINT GetVisibleCount() const;
    CEdit *GetEditControl() const;
    CToolTipCtrl *GetToolTips() const;
    CToolTipCtrl *SetToolTips(CToolTipCtrl *pWndTip);

    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }

    BOOL GetItem(TVITEMA *pItem) const;
    BOOL SetItem(TVITEMA *pItem);
    BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCSTR lpszItem);
    BOOL GetItemImage(HTREEITEM hItem, int &nImage, int &nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    /* The check box of TVS_CHECKBOXES: state image 2 is checked, 1 unchecked. */
    BOOL GetCheck(HTREEITEM hItem) const;
    BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE);

    HTREEITEM InsertItem(LPTVINSERTSTRUCTA lpInsertStruct);
    HTREEITEM InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                         UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    HTREEITEM InsertItem(LPCSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    BOOL Select(HTREEITEM hItem, UINT nCode);
    BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
    BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
    CEdit *EditLabel(HTREEITEM hItem);
    HTREEITEM HitTest(CPoint pt, UINT *pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO *pHitTestInfo) const;
    /* A new image list that the caller deletes, or null. */
    CImageList *CreateDragImage(HTREEITEM hItem);
    BOOL SortChildren(HTREEITEM hItem);
    BOOL SortChildrenCB(LPTVSORTCB pSort);
    BOOL EnsureVisible(HTREEITEM hItem);
};

/* ==== CListCtrl =========================================================================== */

class CListCtrl : public CClsCommonCtrl {
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl() : CClsCommonCtrl(ICC_LISTVIEW_CLASSES, WC_LISTVIEWA) {}

    COLORREF GetBkColor() const;
    BOOL SetBkColor(COLORREF cr);
    COLORREF GetTextColor() const;
    BOOL SetTextColor(COLORREF cr);
    COLORREF GetTextBkColor() const;
    BOOL SetTextBkColor(COLORREF cr);
    /* LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE; the list stays the caller's unless
     * the control has LVS_SHAREIMAGELISTS clear, in which case the control destroys
     * it: give such a control a detached list. */
    CImageList *GetImageList(int nImageList) const;
    CImageList *SetImageList(CImageList *pImageList, int nImageList);
    int GetItemCount() const;
    BOOL GetItem(LVITEMA *pItem) const;
    BOOL SetItem(const LVITEMA *pItem);
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    UINT GetCallbackMask() const;
    BOOL SetCallbackMask(UINT nMask);
    int GetNextItem(int nItem, int nFlags) const;
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL SetItemPosition(int nItem, POINT pt);
    BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const;
    int GetStringWidth(LPCSTR lpsz) const;
    CEdit *GetEditControl() const;
    BOOL GetColumn(int nCol, LVCOLUMNA *pColumn) const;
    BOOL SetColumn(int nCol, const LVCOLUMNA *pColumn);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    BOOL GetViewRect(LPRECT lpRect) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL GetOrigin(LPPOINT lpPoint) const;
    BOOL SetItemState(int nItem, LVITEMA *pItem);
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
    void SetItemCount(int nItems);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    UINT GetSelectedCount() const;
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    /* State image 2 is checked, 1 unchecked (LVS_EX_CHECKBOXES or own state images). */
    BOOL GetCheck(int nItem) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);

    int InsertItem(const LVITEMA *pItem);
    int InsertItem(int nItem, LPCSTR lpszItem);
    int InsertItem(int nItem, LPCSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                   LPARAM lParam);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int FindItem(LVFINDINFOA *pFindInfo, int nStart = -1) const;
    int HitTest(LVHITTESTINFO *pHitTestInfo) const;
    int HitTest(CPoint pt, UINT *pFlags = nullptr) const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    BOOL Scroll(CSize size);
    BOOL RedrawItems(int nFirst, int nLast);
    BOOL Update(int nItem);
    BOOL Arrange(UINT nCode);
    CEdit *EditLabel(int nItem);
    int InsertColumn(int nCol, const LVCOLUMNA *pColumn);
    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    /* A new image list that the caller deletes, or null. */
    CImageList *CreateDragImage(int nItem, LPPOINT lpPoint);
    /* The comparison gets the items' parameters (lParam) and lParamSort. */
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
};

/* ==== Smaller common controls ============================================================= */

class CSpinButtonCtrl : public CClsCommonCtrl {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl() : CClsCommonCtrl(ICC_UPDOWN_CLASS, UPDOWN_CLASSA) {}

    BOOL SetAccel(int nAccel, UDACCEL *pAccel);
    UINT GetAccel(int nAccel, UDACCEL *pAccel) const;
    int SetBase(int nBase);
    UINT GetBase() const;
    CWnd *SetBuddy(CWnd *pWndBuddy);
    CWnd *GetBuddy() const;
    int SetPos(int nPos);
    /* The position; the high word is non-zero when the buddy's text is no number. */
    int GetPos() const;
    void SetRange(int nLower, int nUpper);
    DWORD GetRange() const;
    void GetRange(int &lower, int &upper) const;
};

class CProgressCtrl : public CClsCommonCtrl {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    CProgressCtrl() : CClsCommonCtrl(ICC_PROGRESS_CLASS, PROGRESS_CLASSA) {}

    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int &nLower, int &nUpper) const;
    /* Each answers the previous position. */
    int SetPos(int nPos);
    int GetPos() const;
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int StepIt();
};

class CSliderCtrl : public CClsCommonCtrl {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    CSliderCtrl() : CClsCommonCtrl(ICC_BAR_CLASSES, TRACKBAR_CLASSA) {}

    int GetLineSize() const;
    int SetLineSize(int nSize);
    int GetPageSize() const;
    int SetPageSize(int nSize);
    int GetRangeMax() const;
    int GetRangeMin() const;
    void GetRange(int &nMin, int &nMax) const;
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    int GetPos() const;
    void SetPos(int nPos);
    BOOL SetTic(int nTic);
    void SetTicFreq(int nFreq);
    void ClearTics(BOOL bRedraw = FALSE);
    void GetChannelRect(LPRECT lprc) const;
    void GetThumbRect(LPRECT lprc) const;
};

class CTabCtrl : public CClsCommonCtrl {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    CTabCtrl() : CClsCommonCtrl(ICC_TAB_CLASSES, WC_TABCONTROLA) {}

    CImageList *GetImageList() const;
    CImageList *SetImageList(CImageList *pImageList);
    int GetItemCount() const;
    BOOL GetItem(int nItem, TCITEMA *pTabCtrlItem) const;
    BOOL SetItem(int nItem, TCITEMA *pTabCtrlItem);
    BOOL GetItemRect(int nItem, LPRECT lpRect) const;
    int GetCurSel() const;
    int SetCurSel(int nItem);
    int GetCurFocus() const;
    void SetCurFocus(int nItem);
    int GetRowCount() const;
    CToolTipCtrl *GetToolTips() const;
    void SetToolTips(CToolTipCtrl *pWndTip);

    LONG InsertItem(int nItem, TCITEMA *pTabCtrlItem);
    LONG InsertItem(int nItem, LPCSTR lpszItem);
    LONG InsertItem(int nItem, LPCSTR lpszItem, int nImage);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    /* The display area for a window rectangle (bLarger FALSE) or the window
     * rectangle for a display area (TRUE), in place. */
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
    int HitTest(TCHITTESTINFO *pHitTestInfo) const;
};

#endif
