/* What the map view's commands share with their tests beyond the view's own header:
 * the road by which a context menu is tracked, which a test replaces so that no menu
 * waits for the user. */
#ifndef NORVA_APP_VIEWCMDS_H
#define NORVA_APP_VIEWCMDS_H

#include <windows.h>

class CDC;
class CGraticule;
class CString;

/* The layout's tool modes (the document's m_toolMode): the tool commands set them, the
 * mouse handling reads them. */
enum { MODE_SELECT = 0, MODE_ZOOM_IN = 1, MODE_ZOOM_OUT = 2, MODE_PAN = 3, MODE_MEASURE = 5 };

/* Tracks the popup at the screen point for the owner, as TrackPopupMenu does;
 * menuId names the resource the popup was taken from. */
typedef BOOL (*ViewMenuTracker)(HMENU popup, UINT flags, POINT screen, HWND owner, UINT menuId);
/* Installs a tracker (null restores TrackPopupMenu); answers the previous one. */
ViewMenuTracker ViewSetMenuTracker(ViewMenuTracker tracker);
/* Loads the menu from the resource library and tracks its first submenu at the
 * screen point with the flags (right button unless given), for the owner; FALSE when
 * the menu is missing. */
BOOL ViewTrackMenu(UINT menuId, POINT screen, HWND owner, UINT flags = TPM_RIGHTBUTTON);

/* Appends blanks until the text is at least `width` pixels wide in the DC; stops when
 * a blank adds no width (a DC that cannot measure, or a font without a visible blank,
 * would never get there). */
void ViewPadToWidth(CDC &dc, CString &text, int width);

/* The graticule switch that a grid command (32866 to 32869) shows and toggles; null
 * for any other command. */
BOOL CGraticule::*ViewGridSwitch(UINT command);

#endif
