// Private to the control classes: helpers their sources share.
#ifndef CLSCTRLPRIVATE_H
#define CLSCTRLPRIVATE_H

#include "classlib/clsctrl.h"

#include <cstring>
#include <vector>

#include "classlib/clscmd.h"

namespace clsctrl {

void EnsureCommonControls(DWORD dwClasses);

/* The image list a control answers to an image list message (the one it had). */
inline CImageList *ImageListOf(LRESULT lResult) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(lResult));
}

/* An item of a list view or tree view (LVITEMA, TVITEMA) with the members the two
 * share set; the others are zero. */
template <class TItem>
TItem MakeViewItem(UINT nMask, LPCSTR lpszText, int nImage, UINT nState, UINT nStateMask, LPARAM lParam) {
    TItem item;
    std::memset(&item, 0, sizeof item);
    item.mask = nMask;
    item.pszText = const_cast<LPSTR>(lpszText);
    item.iImage = nImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return item;
}

extern thread_local bool t_ownerDrawDefault;

/* Called just before an owner-draw function; FinishOwnerDraw afterwards answers FALSE
 * (not handled) when the base version ran, else stores the result. */
void StartOwnerDraw();

BOOL FinishOwnerDraw(LRESULT result, LRESULT *pResult);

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

#define CLS_SEND(msg, wp, lp) ::SendMessageA(m_hWnd, (msg), (WPARAM)(wp), (LPARAM)(lp))

}  // namespace clsctrl

#endif
