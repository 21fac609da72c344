// The PostScript warning dialog: the warning filter's question whether to skip an object
// the output may not reproduce, cancel the job or go on.
#include "ui/print/dialogs/printwarn.h"

#include "base/base.h"
#include "print/job/job.h"
#include "resources/resource.h"
#include "ui/look/look.h"

namespace {

PrintWarningRunner g_runner = nullptr;
// The request of the open dialog (one at a time), and its 3-D look.
PrintWarningRequest *g_request = nullptr;
int g_look3d = 0;

constexpr int kLines = 10;
constexpr int kTextsPerKind = 16;

INT_PTR CALLBACK WarningDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR answer = 0;
    if (UiDialogLookAndHelp(message, wParam, lParam, g_look3d, IDD_PRINT_WARNING, &answer)) return answer;
    switch (message) {
    case WM_INITDIALOG: {
        g_request = reinterpret_cast<PrintWarningRequest *>(lParam);
        const int kind = g_request->warningKind;
        if (kind >= 1 && kind <= 7)
            for (int i = 0; i < kLines; ++i)
                SetDlgItemTextA(dialog, IDC_PRINT_WARN_LINE0 + i,
                                LoadStr(IDS_PRINT_WARN_TEXTS + kTextsPerKind * (kind - 1) + i));
        g_look3d = CfgGet3DLook();
        UiApplyDialogFont(dialog, UtilGetResourceModule(), g_look3d);
        EnableWindow(GetDlgItem(dialog, IDC_PRINT_WARN_SKIP), g_request->allowSkip != 0);
        WinCenterOnParent(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PRINT_WARN_SKIP:
        case IDC_PRINT_WARN_CONTINUE:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case IDC_PRINT_WARN_CANCEL:
            if (g_request && g_request->job) g_request->job->failed = 1;
            EndDialog(dialog, IDC_PRINT_WARN_CANCEL);
            return TRUE;
        case IDC_PRINT_WARN_DONT_WARN:
            if (g_request) g_request->dontWarnAgain = IsDlgButtonChecked(dialog, IDC_PRINT_WARN_DONT_WARN) == BST_CHECKED;
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

PrintWarningRunner PrintSetWarningRunner(PrintWarningRunner runner) {
    const PrintWarningRunner previous = g_runner;
    g_runner = runner;
    return previous;
}

int ShowPrintWarning(PrintWarningRequest *request) {
    if (g_runner) return g_runner(request);
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_PRINT_WARNING),
                                           GetActiveWindow(), WarningDialogProc, reinterpret_cast<LPARAM>(request));
    g_request = nullptr;
    // A template that cannot be loaded leaves the output as it is.
    if (answer != IDC_PRINT_WARN_SKIP && answer != IDC_PRINT_WARN_CANCEL) return PRINT_WARN_CONTINUE;
    return static_cast<int>(answer);
}
