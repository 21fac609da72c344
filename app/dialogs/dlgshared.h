/* Small helpers the application's dialogs and pages share. */
#ifndef NORVA_APP_DIALOGS_DLGSHARED_H
#define NORVA_APP_DIALOGS_DLGSHARED_H

#include <windows.h>

#include <string>

#include "classlib/classlib.h"
#include "ui/framework/framework.h"

/* A table of control help menus with no entries. */
inline constexpr ContextMenuMap DLG_NO_CONTROL_MENUS[] = {{0, 0}};

/* The text of a list box's entry; empty when the entry cannot be read. */
inline CString DlgListEntry(HWND list, int index) {
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0) return CString();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    return CString(text.c_str());
}

/* A window's text; empty for no window. */
inline CString DlgWindowText(HWND window) {
    const int length = window != nullptr ? ::GetWindowTextLengthA(window) : 0;
    if (length <= 0) return CString();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(window, &text[0], length + 1);
    return CString(text.c_str());
}

#endif
