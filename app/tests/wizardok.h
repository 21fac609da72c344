// The map-creation wizard finished as a user would: its first page runs for real and,
// once it is up, OK is pressed on its window. Other dialogs run as they are. A test
// that runs the wizard without a script of its own installs FinishWizardWithOk as the
// dialog runner (doctestenv.h does for every document test).
#pragma once

#include <windows.h>

#include "classlib/classlib.h"
#include "app/dlgseam.h"
#include "app/dialogs/wizpages.h"

namespace wizardok {

constexpr UINT kPressOk = WM_APP + 61;

// The page running now and the number of its run; a message left over from a run
// that never came up finds another number and does nothing.
inline CWizardFirstPage *&Running() {
    static CWizardFirstPage *page = nullptr;
    return page;
}
inline WPARAM &RunNumber() {
    static WPARAM number = 0;
    return number;
}

inline LRESULT CALLBACK PresserProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPressOk) {
        CWizardFirstPage *page = Running();
        if (page != nullptr && wParam == RunNumber() && ::IsWindow(page->m_hWnd))
            ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(page->m_hWnd, IDOK)));
        return 0;
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

// A message-only window of this thread that presses the button.
inline HWND Presser() {
    static HWND window = nullptr;
    if (window != nullptr && ::IsWindow(window)) return window;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PresserProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "NorvaWizardOkPresser";
    ::RegisterClassA(&wc);
    window = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    return window;
}

inline int FinishWizardWithOk(CDialog &dialog) {
    auto *page = dynamic_cast<CWizardFirstPage *>(&dialog);
    if (page == nullptr) return dialog.DoModal();
    Running() = page;
    // Posted before the run: the page's own message loop delivers it once it is up.
    ::PostMessageA(Presser(), kPressOk, ++RunNumber(), 0);
    const int code = page->DoModal();
    Running() = nullptr;
    return code;
}

}  // namespace wizardok
