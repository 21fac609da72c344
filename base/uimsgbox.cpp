/*
 * Keeps one process-wide hook pointer, tested on each call, and falls through to MessageBoxA while
 * it is null.
 */
#include "base/uimsgbox.h"

#include <utility>

static UiMessageBoxHook ui_msgbox_hook = nullptr;

int UiMessageBox(HWND owner, const char *text, const char *caption, UINT style) {
    if (ui_msgbox_hook) return ui_msgbox_hook(owner, text, caption, style);
    return MessageBoxA(owner, text, caption, style);
}

UiMessageBoxHook UiSetMessageBoxHook(UiMessageBoxHook hook) {
    return std::exchange(ui_msgbox_hook, hook);
}
