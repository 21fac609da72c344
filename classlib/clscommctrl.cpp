// The small common controls: CSpinButtonCtrl, CProgressCtrl, CSliderCtrl and CTabCtrl.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

// Each control derives straight from CWnd, and its entry here supplies the runtime class data that
// IsKindOf walks.
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

/* ==== CSpinButtonCtrl ===================================================================== */

BOOL CSpinButtonCtrl::SetAccel(int nAccel, UDACCEL *pAccel) {
    // nAccel is the number of entries in the array at pAccel, not an index into it.
    return static_cast<BOOL>(CLS_SEND(UDM_SETACCEL, nAccel, pAccel));
}
UINT CSpinButtonCtrl::GetAccel(int nAccel, UDACCEL *pAccel) const {
    // Here nAccel is the room in the caller's array, so the control copies no more entries than
    // that.
    return static_cast<UINT>(CLS_SEND(UDM_GETACCEL, nAccel, pAccel));
}
// The control takes base 10 or 16. The result is the previous base, or 0 when the new one is
// refused.
int CSpinButtonCtrl::SetBase(int nBase) { return static_cast<int>(CLS_SEND(UDM_SETBASE, nBase, 0)); }
UINT CSpinButtonCtrl::GetBase() const { return static_cast<UINT>(CLS_SEND(UDM_GETBASE, 0, 0)); }
// Returns the window that was the buddy before the call, not the new one.
CWnd *CSpinButtonCtrl::SetBuddy(CWnd *pWndBuddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(UDM_SETBUDDY, CWnd::GetSafeHwnd(pWndBuddy), 0)));
}
CWnd *CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(UDM_GETBUDDY, 0, 0)));
}
int CSpinButtonCtrl::SetPos(int nPos) {
    // The message carries 16-bit positions, so nPos is cut to its low word. The previous position
    // comes back the same way and the cast to short restores its sign: 0xFFFB becomes -5 instead
    // of 65531.
    return static_cast<short>(LOWORD(CLS_SEND(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))));
}
// Hands back the control's raw answer: the position is in the low word, and a nonzero high word
// reports an error.
int CSpinButtonCtrl::GetPos() const { return static_cast<int>(CLS_SEND(UDM_GETPOS, 0, 0)); }
void CSpinButtonCtrl::SetRange(int nLower, int nUpper) { CLS_SEND(UDM_SETRANGE32, nLower, nUpper); }
// The packed form holds the upper limit in the low word and the lower limit in the high word, so 0
// to 100 reads as 0x00000064. Limits beyond 16 bits need the overload below.
DWORD CSpinButtonCtrl::GetRange() const { return static_cast<DWORD>(CLS_SEND(UDM_GETRANGE, 0, 0)); }
void CSpinButtonCtrl::GetRange(int &lower, int &upper) const { CLS_SEND(UDM_GETRANGE32, &lower, &upper); }

/* ==== CProgressCtrl ======================================================================= */

void CProgressCtrl::SetRange(short nLower, short nUpper) {
    // Both limits travel in one lParam, lower in the low word and upper in the high word: 0 to
    // 1000 is sent as 0x03E80000. Wider limits go through SetRange32.
    CLS_SEND(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}
void CProgressCtrl::SetRange32(int nLower, int nUpper) { CLS_SEND(PBM_SETRANGE32, nLower, nUpper); }
void CProgressCtrl::GetRange(int &nLower, int &nUpper) const {
    PBRANGE range = {0, 0};
    // FALSE only chooses which limit the message returns, and that result is dropped. Both limits
    // are taken from the structure, which starts zeroed so the outputs are defined even if nothing
    // fills it.
    CLS_SEND(PBM_GETRANGE, FALSE, &range);
    nLower = range.iLow;
    nUpper = range.iHigh;
}
int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(CLS_SEND(PBM_SETPOS, nPos, 0)); }
int CProgressCtrl::GetPos() const { return static_cast<int>(CLS_SEND(PBM_GETPOS, 0, 0)); }
// Moves relative to the current position, and like SetPos returns the position from before the
// move.
int CProgressCtrl::OffsetPos(int nPos) { return static_cast<int>(CLS_SEND(PBM_DELTAPOS, nPos, 0)); }
int CProgressCtrl::SetStep(int nStep) { return static_cast<int>(CLS_SEND(PBM_SETSTEP, nStep, 0)); }
// Advances by the SetStep amount and returns the old position. Passing the maximum starts the bar
// over from the minimum.
int CProgressCtrl::StepIt() { return static_cast<int>(CLS_SEND(PBM_STEPIT, 0, 0)); }

/* ==== CSliderCtrl ========================================================================= */

int CSliderCtrl::GetLineSize() const { return static_cast<int>(CLS_SEND(TBM_GETLINESIZE, 0, 0)); }
// The new size goes in lParam, with wParam unused. The result is the previous size.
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
    // The minimum is set without a repaint, so the control draws at most once, after both limits
    // are in place. Two messages are used because the single range message packs its limits into
    // 16 bits each.
    SetRangeMin(nMin, FALSE);
    SetRangeMax(nMax, bRedraw);
}
int CSliderCtrl::GetPos() const { return static_cast<int>(CLS_SEND(TBM_GETPOS, 0, 0)); }
// TRUE makes the slider redraw at once. A position outside the range is moved to the nearer limit.
void CSliderCtrl::SetPos(int nPos) { CLS_SEND(TBM_SETPOS, TRUE, nPos); }
BOOL CSliderCtrl::SetTic(int nTic) { return static_cast<BOOL>(CLS_SEND(TBM_SETTIC, 0, nTic)); }
// Takes effect only on a slider with the TBS_AUTOTICKS style. A frequency of 10 on a range of 0 to
// 100 marks every tenth position.
void CSliderCtrl::SetTicFreq(int nFreq) { CLS_SEND(TBM_SETTICFREQ, nFreq, 0); }
void CSliderCtrl::ClearTics(BOOL bRedraw) { CLS_SEND(TBM_CLEARTICS, bRedraw, 0); }
void CSliderCtrl::GetChannelRect(LPRECT lprc) const { CLS_SEND(TBM_GETCHANNELRECT, 0, lprc); }
void CSliderCtrl::GetThumbRect(LPRECT lprc) const { CLS_SEND(TBM_GETTHUMBRECT, 0, lprc); }

/* ==== CTabCtrl ============================================================================ */

CImageList *CTabCtrl::GetImageList() const { return ImageListOf(CLS_SEND(TCM_GETIMAGELIST, 0, 0)); }
CImageList *CTabCtrl::SetImageList(CImageList *pImageList) {
    // The result is the list that was set before. The tab control does not destroy its image list,
    // so whoever created it must keep it alive while it is in use and free it afterwards.
    return ImageListOf(CLS_SEND(TCM_SETIMAGELIST, 0, CImageList::GetSafeHandle(pImageList)));
}
int CTabCtrl::GetItemCount() const { return static_cast<int>(CLS_SEND(TCM_GETITEMCOUNT, 0, 0)); }
BOOL CTabCtrl::GetItem(int nItem, TCITEMA *pTabCtrlItem) const {
    if (pTabCtrlItem == nullptr) return FALSE;
    // The caller chooses the wanted fields in mask beforehand. For text it must also supply
    // pszText and its size in cchTextMax.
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
// Returns the previously selected index, or -1 if there was none. The control sends no selection
// notifications for this, so the caller must switch the visible page itself.
int CTabCtrl::SetCurSel(int nItem) { return static_cast<int>(CLS_SEND(TCM_SETCURSEL, nItem, 0)); }
int CTabCtrl::GetCurFocus() const { return static_cast<int>(CLS_SEND(TCM_GETCURFOCUS, 0, 0)); }
// Unless the control has the TCS_BUTTONS style, moving the focus also selects the tab, and the
// parent gets the selection notifications.
void CTabCtrl::SetCurFocus(int nItem) { CLS_SEND(TCM_SETCURFOCUS, nItem, 0); }
int CTabCtrl::GetRowCount() const { return static_cast<int>(CLS_SEND(TCM_GETROWCOUNT, 0, 0)); }
CToolTipCtrl *CTabCtrl::GetToolTips() const {
    return static_cast<CToolTipCtrl *>(
        CWnd::FromHandle(reinterpret_cast<HWND>(CLS_SEND(TCM_GETTOOLTIPS, 0, 0))));
}
void CTabCtrl::SetToolTips(CToolTipCtrl *pWndTip) {
    CLS_SEND(TCM_SETTOOLTIPS, CWnd::GetSafeHwnd(pWndTip), 0);
}

// The other two overloads end here. The result is the new tab's index, or -1 on failure, which is
// why a null item also gives -1.
LONG CTabCtrl::InsertItem(int nItem, TCITEMA *pTabCtrlItem) {
    if (pTabCtrlItem == nullptr) return -1;
    return static_cast<LONG>(CLS_SEND(TCM_INSERTITEMA, nItem, pTabCtrlItem));
}
LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    TCITEMA item;
    std::memset(&item, 0, sizeof item);
    // Only fields named in mask are read, so the zeroed iImage is not taken as image 0.
    item.mask = TCIF_TEXT;
    // The cast only satisfies the structure's type, as inserting reads the text and does not write
    // it. A null argument is replaced so that pszText is never null.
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
    // The rectangle is changed in place. With bLarger TRUE a display area grows to the window
    // rectangle around it; with FALSE a window rectangle shrinks to the area left for the page.
    if (lpRect != nullptr) CLS_SEND(TCM_ADJUSTRECT, bLarger, lpRect);
}
int CTabCtrl::HitTest(TCHITTESTINFO *pHitTestInfo) const {
    if (pHitTestInfo == nullptr) return -1;
    // The point in the structure is in client coordinates. The control fills in its flags and
    // returns the tab's index, or -1 when no tab is hit.
    return static_cast<int>(CLS_SEND(TCM_HITTEST, 0, pHitTestInfo));
}
