#include "ui/framework/wdlgrun.h"

BOOL WCreateDialogWindow(CWnd *pWnd, HINSTANCE hInst, LPCSTR lpszTemplateName, CWnd *pParentWnd,
                         DLGPROC pfnProc, LPARAM lInitParam, HWND *phWnd) {
    AfxHookWindowCreate(pWnd);
    HWND hWnd =
        ::CreateDialogParamA(hInst, lpszTemplateName, CWnd::GetSafeHwnd(pParentWnd), pfnProc, lInitParam);
    if (phWnd != nullptr) *phWnd = hWnd;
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
