// The preview control's window class.
#include "ui/print/dialogs/printjobui.h"

#include <windows.h>

#include "ui/print/dialogs/preview.h"
#include "base/base.h"

namespace {
// A job run from inside a preview (print this sheet now) starts and ends a job of its
// own: the class stays until the last job that registered it ends.
int g_previewClassUses = 0;

HINSTANCE PreviewClassModule() {
    HINSTANCE module = UtilGetClassModule();
    return module ? module : GetModuleHandleA(nullptr);
}
}  // namespace

int RegisterPreviewCtrlClass(void) {
    if (g_previewClassUses > 0) {
        ++g_previewClassUses;
        return 1;
    }
    if (!WinRegisterClass(PreviewClassModule(), PREVIEW_CLASS_NAME, PreviewCtrlProc, 0, 4, LoadCursorA(nullptr, IDC_ARROW),
                          static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))))
        return 0;
    g_previewClassUses = 1;
    return 1;
}

int UnregisterPreviewCtrlClass(void) {
    if (g_previewClassUses <= 0) return 0;
    if (--g_previewClassUses == 0) UnregisterClassA(PREVIEW_CLASS_NAME, PreviewClassModule());
    return 1;
}
