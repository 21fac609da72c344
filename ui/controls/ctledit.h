/* Helpers shared by the custom controls: the module their classes belong to, the
 * parent's area under a hidden control, and a companion edit that a control
 * subclasses. User-interface thread only. */
#ifndef NORVA_CTLEDIT_H
#define NORVA_CTLEDIT_H

#include <windows.h>

/* The resource module, which the shared classes are registered for; `given` when
 * there is none yet. */
HINSTANCE CtlClassModule(HINSTANCE given);

/* Invalidates (erasing unless told not to) the control's dialog-item rectangle in its
 * parent, grown by `grow` pixels on every side. */
void CtlInvalidateUnder(HWND control, int grow, BOOL erase = TRUE);

/* True for the messages that hide a control (WM_SHOWWINDOW turning it off, a
 * WM_WINDOWPOSCHANGING with SWP_HIDEWINDOW): the parent then repaints what it covered. */
bool CtlIsHiding(UINT message, WPARAM wParam, LPARAM lParam);

/* An "Edit" child of the control with the given styles (WS_CHILD and WS_VISIBLE
 * added), subclassed with `subclass`: the edit class's own procedure is kept in
 * *original. It gets the 3-D control look when that is on and the parent's font
 * when the parent has one. Null when the edit cannot be made. */
HWND CtlCreateCompanionEdit(HWND control, DWORD exStyle, DWORD style, const RECT &rect, int id,
                            HINSTANCE module, WNDPROC subclass, WNDPROC *original);

/* Passes a message on to the edit class's own procedure. */
LRESULT CtlCallEdit(WNDPROC original, HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

#endif
