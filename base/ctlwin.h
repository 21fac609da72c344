/* Window classes and dialog items of the custom controls and dialogs. */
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

#endif
