/* Owner-drawn menu items in the 3-D look, with check and radio marks from the
 * resource module, and a small dialog utility.
 *
 * An owner-drawn item's 32-bit item data names where its text and state live: the
 * low word is a slot of the menu table (0 to 9), the high word the item's position
 * in the popup menu of that slot. An item whose slot holds no menu is neither
 * measured nor drawn. User-interface thread only. */
#ifndef NORVA_OWNERMENU_H
#define NORVA_OWNERMENU_H

#include <windows.h>

#include "resources/resource.h"

#define OWNERMENU_SLOTS 10

/* Loads the marks IDB_OWNERMENU_CHECK and IDB_OWNERMENU_RADIO (use-counted); 0 when
 * one cannot be loaded (nothing is kept then and the call is not counted). */
int OwnerMenuInit(void);
/* Ends one use; the last deletes the marks. */
void OwnerMenuTerm(void);

/* Puts a popup menu into a slot of the table (null empties it) and returns the
 * menu the slot held; null for a slot outside 0 to 9. The menu stays the caller's. */
HMENU OwnerMenuSetSlot(int slot, HMENU menu);

/* For a window procedure: WM_MEASUREITEM and WM_DRAWITEM go to the two operations
 * below, every other message is left alone. Returns 0. */
LRESULT OwnerMenuHandle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Item size: 9 x 9 for a separator; otherwise the text in the dialog font with room
 * for a mark on either side (items with an id) and 2 pixels round it. */
void OwnerMenuMeasureItem(MEASUREITEMSTRUCT *item);
/* Draws a separator, a title (id 0, light text on dark) or an item with its mark,
 * for ODA_DRAWENTIRE and ODA_SELECT. */
void OwnerMenuDrawItem(const DRAWITEMSTRUCT *item);
/* The same for callers that pass the window the message came to. */
inline void OwnerMenuMeasureItem(HWND, MEASUREITEMSTRUCT *item) { OwnerMenuMeasureItem(item); }
inline void OwnerMenuDrawItem(HWND, const DRAWITEMSTRUCT *item) { OwnerMenuDrawItem(item); }

/* Enables or disables each listed dialog item; `ids` ends with 0 (null: none). */
void EnableDlgItems(HWND dialog, BOOL enable, const int *ids);

#endif
