/*
 * Drives the system's static and button windows by messages and paints owner-drawn buttons from
 * bitmaps. The setters and getters keep no copy of the state; they tell or ask the window, so one
 * must be attached first. WM_DRAWITEM reaches CButton::OnChildNotify, which brackets the virtual
 * DrawItem with StartOwnerDraw and FinishOwnerDraw; a per-thread flag raised by the base DrawItem
 * tells whether the message still needs the parent's handler. CBitmapButton overrides DrawItem and
 * needs its up bitmap, from LoadBitmaps or AutoLoad, before it paints anything.
 */
#include "classlib/clsctrl.h"

#include <cstring>
#include <vector>

#include "classlib/clscmd.h"

#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

namespace clsctrl {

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

}  // namespace clsctrl

BOOL CClsCommonCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    // The window class must be registered before CWnd::Create names it, or no window can be made.
    EnsureCommonControls(m_dwClasses);
    return CWnd::Create(m_lpszClass, nullptr, dwStyle, rect, pParentWnd, nID);
}

/* ==== CStatic ============================================================================= */

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

HICON CStatic::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, STM_GETICON, 0, 0)); }

HENHMETAFILE CStatic::SetEnhMetaFile(HENHMETAFILE hMetaFile) {
    return SetImage(IMAGE_ENHMETAFILE, hMetaFile);
}

HENHMETAFILE CStatic::GetEnhMetaFile() const { return GetImage<HENHMETAFILE>(IMAGE_ENHMETAFILE); }

/* ==== CButton ============================================================================= */

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

UINT CButton::GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }

void CButton::SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight, 0); }

int CButton::GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }

void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck), 0); }

// The low 16 bits hold the button's own BS_ styles, the high ones the general WS_ styles:
// 0x5000000B (WS_CHILD, WS_VISIBLE, BS_OWNERDRAW) gives 0x000B.
UINT CButton::GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    SendMessage(BM_SETSTYLE, nStyle & 0xFFFF, bRedraw);
}

HICON CButton::SetIcon(HICON hIcon) { return SetImage(IMAGE_ICON, hIcon); }

HICON CButton::GetIcon() const { return GetImage<HICON>(IMAGE_ICON); }

// An override that also calls this version raises the flag too, and so hands the message on to the
// parent's handler after its own drawing.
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
    // All four objects are emptied first because loading expects an empty object, and so that no
    // bitmap of an earlier set stays beside the new ones.
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    if (lpszBitmapResource == nullptr || !m_bitmap.LoadBitmap(lpszBitmapResource)) return FALSE;
    bool bAll = LoadOptional(m_bitmapSel, lpszBitmapResourceSel);
    // The load stands left of && so that it runs even when an earlier one failed; a missing down
    // bitmap does not keep the focus bitmap from loading.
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
    // By now the control is subclassed, so this FALSE leaves the object attached to the window.
    if (text.IsEmpty()) return FALSE;
    // Up and down are the button's; focus and disabled are optional.
    BOOL bLoaded = LoadBitmaps(text + "U", text + "D");
    // Tests the up bitmap rather than bLoaded, which is also FALSE when just the down bitmap is
    // missing. For the text "OK", a loaded "OKU" is enough to go on to "OKF" and "OKX" and to size
    // the window.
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
    // Without an up bitmap nothing is painted, yet the message still counts as handled, since the
    // base version did not run.
    if (lpDrawItemStruct == nullptr || m_bitmap.m_hObject == nullptr) return;
    const UINT state = lpDrawItemStruct->itemState;
    CBitmap *pBitmap = &m_bitmap;
    // Selected goes before focus, and focus before disabled. A state without its bitmap falls
    // through to the next: a pressed button with the focus but no down bitmap shows the focus
    // bitmap, or the up bitmap if that is missing too.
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
    // Copies pixel for pixel from the bitmap's top left corner without stretching, so a bitmap
    // larger than the item is cut; SizeToContent makes the two match.
    pDC->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memDC, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before later paints select it into another one, as a
    // bitmap can be selected into one DC at a time.
    if (pOld != nullptr) memDC.SelectObject(pOld);
}
