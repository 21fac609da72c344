/* Every message box of the system is shown through UiMessageBox, so that an
 * unattended run can replace it: a hook installed with UiSetMessageBoxHook receives
 * the box instead of the user and returns the button the box would have returned. */
#ifndef NORVA_UIMSGBOX_H
#define NORVA_UIMSGBOX_H

#include <windows.h>

typedef int (*UiMessageBoxHook)(HWND owner, const char *text, const char *caption, UINT style);

int UiMessageBox(HWND owner, const char *text, const char *caption, UINT style);
/* Installs a hook (null restores the real box) and returns the previous one. */
UiMessageBoxHook UiSetMessageBoxHook(UiMessageBoxHook hook);

#endif
