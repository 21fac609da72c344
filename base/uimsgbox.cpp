#include "base/uimsgbox.h"

static UiMessageBoxHook ui_msgbox_hook = nullptr;

int UiMessageBox(HWND owner, const char *text, const char *caption, UINT style) {
    if (ui_msgbox_hook) return ui_msgbox_hook(owner, text, caption, style);
    return MessageBoxA(owner, text, caption, style);
}

UiMessageBoxHook UiSetMessageBoxHook(UiMessageBoxHook hook) {
    UiMessageBoxHook previous = ui_msgbox_hook;
    ui_msgbox_hook = hook;
    return previous;
}
