#include "fills/ui/filldlgmsg.h"

#include "base/base.h"
#include "ui/look/look.h"

bool FillDialogCommonMessage(UINT message, WPARAM w, LPARAM l, DWORD helpMap, INT_PTR *result) {
    if (message == WM_HELP || message == WM_CONTEXTMENU) {
        char helpFile[MAX_PATH] = "";
        HelpGetFilePath(helpFile, sizeof helpFile);
        if (message == WM_HELP)
            HelpWmHelp(UtilGetResourceModule(), helpFile, w, reinterpret_cast<const HELPINFO *>(l), helpMap);
        else
            HelpWmContextMenu(UtilGetResourceModule(), helpFile, reinterpret_cast<HWND>(w), l, helpMap);
        *result = TRUE;
        return true;
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        *result = reinterpret_cast<INT_PTR>(UiCtlColor3D(message, w, l, CfgGet3DLook()));
        return true;
    }
    return false;
}
