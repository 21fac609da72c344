/*
 * Gives dialog code plain C calls for number boxes, addressed by dialog handle and control id
 * instead of by object. NumboxRegisterClass has to run before a dialog template naming the class
 * is created; a new window's first message then reaches NumboxCreateProc, which makes a WNumbox
 * and attaches it. The later calls look the box up afresh through NumboxFromItem and forward to
 * its methods, so no box pointer is kept here. The only state held between calls is the
 * registration count.
 */
#include "ui/framework/numboxc.h"

#include <new>

#include "base/base.h"
#include "ui/framework/wprodinfo.h"

namespace {

LONG g_nRegisterCount = 0;

/* The calls that only pass a setting on: 0 when the item is no box, else 1. */
template <class Call>
int PassToBox(HWND hDlg, int nId, Call call) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    if (pBox == nullptr) return 0;
    // Runs before PassToBox returns, so callers can capture their arguments by reference.
    call(pBox);
    return 1;
}

}  // namespace

WNumbox *NumboxFromItem(HWND hDlg, int nId) {
    if (hDlg == nullptr) return nullptr;
    HWND hItem = ::GetDlgItem(hDlg, nId);
    if (hItem == nullptr) return nullptr;
    // The permanent lookup creates no temporary wrapper, so a window without an attached object
    // gives null.
    CWnd *pWnd = CWnd::FromHandlePermanent(hItem);
    // Another kind of permanent object (a subclassed edit, say) is no box.
    if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(WNumbox))) return nullptr;
    return static_cast<WNumbox *>(pWnd);
}

extern "C" {

LRESULT CALLBACK NumboxCreateProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNumbox *pBox = new (std::nothrow) WNumbox;
    if (pBox == nullptr)
        return message == WM_NCCREATE ? FALSE : ::DefWindowProcA(hWnd, message, wParam, lParam);
    // On failure the window keeps this procedure, so its next message tries again with a new box.
    if (!pBox->Attach(hWnd)) {
        delete pBox;
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    // From now on the class library's procedure routes every message to the box; it
    // has no procedure of its own to fall back on but the system's default.
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    // The new procedure only gets later messages, so the current one is passed on by hand;
    // otherwise the box would miss it.
    return AfxWndProc(hWnd, message, wParam, lParam);
}

int WINAPI NumboxRegisterClass(void) {
    // Counted before the outcome is known, so a call that finds the class already registered needs
    // its own NumboxUnregisterClass too.
    g_nRegisterCount++;
    HINSTANCE hInstance = WGetResourceInstance();
    WNDCLASSA wc = {};
    if (::GetClassInfoA(hInstance, NUMBOX_CLASS_NAME, &wc))
        return wc.lpfnWndProc == &NumboxCreateProc ? 1 : 0;
    // Windows takes a system colour plus 1 as a class brush.
    return WinRegisterClass(hInstance, NUMBOX_CLASS_NAME, &NumboxCreateProc, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0,
                            nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
}

int WINAPI NumboxUnregisterClass(void) {
    // An unbalanced call never drives the count below 0.
    if (g_nRegisterCount <= 0) return 1;
    // Tests the count before the decrement: from 2 it drops to 1 and the class stays, from 1 it
    // drops to 0 and the class goes.
    if (g_nRegisterCount-- == 1) ::UnregisterClassA(NUMBOX_CLASS_NAME, WGetResourceInstance());
    return 1;
}

int WINAPI NumboxInitialize(HWND hDlg, int nId, DWORD dwStyle, int nLabelId, int nUnitLabelId, int nComboId,
                            NumboxValidateProc pfnValidate) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    if (pBox == nullptr) return 0;
    return pBox->Initialize(nullptr, dwStyle, nLabelId, nUnitLabelId, nComboId, pfnValidate) ? 1 : 0;
}

int WINAPI NumboxSetup(HWND hDlg, int nId, double dMin, double dMax, double dValue, const int32_t *pUnits,
                       int32_t nUnit, double dConversion, double dIncrement, int32_t nSourceUnit) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    if (pBox == nullptr) return 0;
    return pBox->Setup(dMin, dMax, dValue, pUnits, nUnit, dConversion, dIncrement, nSourceUnit) ? 1 : 0;
}

int WINAPI NumboxSetValue(HWND hDlg, int nId, double dValue, int32_t nUnit) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    return pBox != nullptr && pBox->SetValue(dValue, nUnit) ? 1 : 0;
}

double WINAPI NumboxGetValue(HWND hDlg, int nId, int32_t nUnit) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    // 0.0 may be a real value or mean that the item is no box.
    return pBox != nullptr ? pBox->GetValue(nUnit) : 0.0;
}

void WINAPI NumboxSetReferenceAndUnit(HWND hDlg, int nId, int nComboId, double dReference) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    if (pBox == nullptr) return;
    // The reference goes in first, so that it is already in place when the combo's unit is
    // applied.
    pBox->SetConversion(NBX_CONV_REFERENCE, dReference);
    pBox->SetUnitFromCombo(nComboId);
}

int32_t WINAPI NumboxGetFormat(HWND hDlg, int nId) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    // A box starts with unit 1, and 0 here stands for no box.
    return pBox != nullptr ? pBox->m_nUnit : 0;
}

int WINAPI NumboxSetMaximum(HWND hDlg, int nId, double dMax, int32_t nUnit) {
    return PassToBox(hDlg, nId, [&](WNumbox *pBox) { pBox->SetMaximum(dMax, nUnit); });
}

int WINAPI NumboxEnable(HWND hDlg, int nId, BOOL bEnable) {
    return PassToBox(hDlg, nId, [&](WNumbox *pBox) { pBox->Enable(bEnable); });
}

int WINAPI NumboxShow(HWND hDlg, int nId, int nCmdShow) {
    return PassToBox(hDlg, nId, [&](WNumbox *pBox) { pBox->Show(nCmdShow); });
}

int WINAPI NumboxSetDecimals(HWND hDlg, int nId, int nDecimals) {
    return PassToBox(hDlg, nId, [&](WNumbox *pBox) { pBox->SetDecimals(nDecimals); });
}

void WINAPI NumboxLimitText(HWND hDlg, int nId, int nLimit) {
    WNumbox *pBox = NumboxFromItem(hDlg, nId);
    if (pBox != nullptr) pBox->SetTextLimit(nLimit);
}

}  // extern "C"
