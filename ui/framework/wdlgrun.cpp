/*
 * Wraps the system's dialog calls for windows made from a template: the modeless path hooks window
 * creation around the call so the object is attached while the first messages arrive, and the
 * modal path prefers a named template to one in memory.
 */
#include "ui/framework/wdlgrun.h"

BOOL WCreateDialogWindow(CWnd *pWnd, HINSTANCE hInst, LPCSTR lpszTemplateName, CWnd *pParentWnd,
                         DLGPROC pfnProc, LPARAM lInitParam, HWND *phWnd) {
    AfxHookWindowCreate(pWnd);
    HWND hWnd =
        ::CreateDialogParamA(hInst, lpszTemplateName, CWnd::GetSafeHwnd(pParentWnd), pfnProc, lInitParam);
    if (phWnd != nullptr) *phWnd = hWnd;
    // TRUE means the object got its window, not that the window still exists: set-up may have
    // destroyed it since, so a caller tests *phWnd as well.
    if (AfxUnhookWindowCreate()) return TRUE;
    if (hWnd != nullptr) ::DestroyWindow(hWnd);
    return FALSE;
}

INT_PTR WDialogBoxInMemory(HINSTANCE hInst, LPCDLGTEMPLATEA lpTemplate, HGLOBAL hTemplate, HWND hWndOwner,
                           DLGPROC pfnProc) {
    if (hInst == nullptr) hInst = AfxGetInstanceHandle();
    const bool locked = lpTemplate == nullptr && hTemplate != nullptr;
    if (locked) lpTemplate = static_cast<LPCDLGTEMPLATEA>(::GlobalLock(hTemplate));
    INT_PTR nResult = -1;
    if (lpTemplate != nullptr) nResult = ::DialogBoxIndirectParamA(hInst, lpTemplate, hWndOwner, pfnProc, 0);
    if (locked) ::GlobalUnlock(hTemplate);
    return nResult;
}

INT_PTR WDialogBoxFromTemplate(const CDialog *pDialog, HINSTANCE hInst, HWND hWndOwner, DLGPROC pfnProc) {
    if (pDialog->m_lpszTemplateName != nullptr)
        return ::DialogBoxParamA(hInst, pDialog->m_lpszTemplateName, hWndOwner, pfnProc, 0);
    return WDialogBoxInMemory(hInst, pDialog->m_lpDialogTemplate, pDialog->m_hDialogTemplate, hWndOwner, pfnProc);
}
