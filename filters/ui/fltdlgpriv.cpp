// What the filter dialogs share: see fltdlgpriv.h.
#include "filters/ui/fltdlgpriv.h"

BOOL FltHelpDialog::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    // The path is fetched once here; WindowProc hands it to HelpDialogMessage whenever help is
    // asked for.
    HelpGetFilePath(m_helpFile, sizeof m_helpFile);
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    return result;
}

LRESULT FltHelpDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // The base sees WM_CREATE first and its answer is passed on, because -1 must reach Windows
        // to stop the creation.
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        ModifyStyleEx(0, WS_EX_CONTEXTHELP);
        return result;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
        HelpDialogMessage(message, wParam, lParam, m_helpFile, m_helpTemplate);
        return 0;
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}
