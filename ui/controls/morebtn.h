/* More button: window class "VKX60_MoreBtn", a small push button with an arrow
 * (and optionally its window text) that dialogs use to show or hide a part of
 * themselves. It sends WM_COMMAND (its id, code 0; lParam the button) to its parent
 * at the release of the mouse button inside it, at the press with MOREBTN_NOTIFY_AT_PRESS,
 * or at once for the space bar. User-interface thread only. */
#ifndef NORVA_MOREBTN_H
#define NORVA_MOREBTN_H

#include <windows.h>

/* State word bits: the arrow in bits 0 to 2, then the options. */
#define MOREBTN_ARROW_UP 1
#define MOREBTN_ARROW_DOWN 2
#define MOREBTN_ARROW_LEFT 3
#define MOREBTN_ARROW_RIGHT 4
#define MOREBTN_ARROW_MASK 7
#define MOREBTN_NOTIFY_AT_PRESS 0x10
#define MOREBTN_WITH_TEXT 0x20 /* the window text (at most 79 characters) left of the arrow */

/* Stores the state word and repaints the button at once. A new button has state 1. */
void MoreBtnSetState(HWND button, int state);
/* The same for a dialog's item; nothing when there is no such item. */
void MoreBtnSetDlgItemState(HWND dialog, int itemId, int state);

/* The class is registered for the resource module (UtilGetResourceModule), or for
 * `module` while there is none, and unregistered for the module it was registered
 * for. Nonzero on success. */
int MoreBtnRegister(HINSTANCE module);
int MoreBtnUnregister(HINSTANCE module);

#endif
