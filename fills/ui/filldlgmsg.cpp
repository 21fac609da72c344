/*
 * Shared pieces of the fill dialogs' procedures: a handled flag and a result pointer answer common
 * messages, a missing record is reported at paint time, and string resources become message boxes.
 */
#include "fills/ui/filldlgmsg.h"

#include <cstdio>

#include "base/base.h"
#include "ui/look/look.h"

bool FillDialogCommonMessage(UINT message, WPARAM w, LPARAM l, DWORD helpMap, INT_PTR *result) {
    if (HelpDialogMessage(message, w, l, nullptr, helpMap)) {
        *result = TRUE;
        return true;
    }
    // The control-colour messages have consecutive numbers, 0x0132 to 0x0138, so one range test
    // covers them.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        *result = reinterpret_cast<INT_PTR>(UiCtlColor3D(message, w, l, CfgGet3DLook()));
        return true;
    }
    return false;
}

INT_PTR FillDialogWithoutRecord(HWND dialog, UINT message, const char *source, int line) {
    if (message != WM_PAINT) return FALSE;
    ErrorBox(1001, source, line, nullptr, 0);
    // Without this the update region stays and Windows sends WM_PAINT again, repeating the error
    // box.
    ValidateRect(dialog, nullptr);
    return TRUE;
}

int FillMessageBox(HWND owner, UINT text, UINT caption, UINT style, const char *argument) {
    char message[512];
    if (argument != nullptr) std::snprintf(message, sizeof message, LoadStr(text), argument);
    else std::snprintf(message, sizeof message, "%s", LoadStr(text));
    return UiMessageBox(owner, message, LoadStr(caption), style);
}

bool FillDialogShown(HWND dialog, UINT message, UINT shownMessage, void (*hook)(HWND dialog)) {
    if (message != shownMessage || hook == nullptr) return false;
    hook(dialog);
    return true;
}
