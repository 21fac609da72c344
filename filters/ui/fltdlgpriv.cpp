// What the filter dialogs share: see fltdlgpriv.h.
#include "filters/ui/fltdlgpriv.h"

LRESULT FltHelpDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        ModifyStyleEx(0, WS_EX_CONTEXTHELP);
        return result;
    }
    case WM_HELP:
        HelpWmHelp(UtilGetResourceModule(), m_helpFile, wParam, reinterpret_cast<const HELPINFO *>(lParam),
                   m_helpTemplate);
        return 0;
    case WM_CONTEXTMENU:
        HelpWmContextMenu(UtilGetResourceModule(), m_helpFile, reinterpret_cast<HWND>(wParam), lParam,
                          m_helpTemplate);
        return 0;
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}
