/* Window classes, dialog items and context help of the custom controls and dialogs. */
#ifndef NORVA_CTLWIN_H
#define NORVA_CTLWIN_H

#include <windows.h>

/* Registers a window class of `module` with its procedure, class styles, window extra
 * bytes, cursor and background (no icon, menu or class extra bytes); true when the
 * class was registered. */
bool WinRegisterClass(HINSTANCE module, LPCSTR name, WNDPROC proc, UINT style, int windowExtra = 0,
                      HCURSOR cursor = nullptr, HBRUSH background = nullptr);

/* True when the dialog's button `id` is checked (not indeterminate). */
inline bool WinIsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

/* Answers a dialog's WM_HELP (TRUE) and WM_CONTEXTMENU (HelpWmContextMenu's answer)
 * through the help-id map mapId of the resource module and the application's help
 * file. */
INT_PTR WinDialogHelp(UINT message, WPARAM wParam, LPARAM lParam, UINT mapId);

#endif
