/* Tab control: window class "VKX60_TabCtl", a row of equal-width tabs along the top
 * of an area of a dialog. For the selected tab it shows a group of the dialog's
 * controls and hides the groups of the other tabs (disabled, and the access keys of
 * their static and button texts turned off by the prefix "&^  ").
 *
 * A new control has no tabs; the dialog adds them with TABCTLM_ADDTAB. A tab names
 * its controls either by a range of control ids or by a list of windows; all tabs of
 * one control use the same way. With a window list, hiding a group saves each
 * window's visibility and enabled state and showing it restores them, so windows
 * that a dialog hides or disables itself stay so.
 *
 * The first painting selects tab 0. Clicks on a tab, Left and Up, Right and Down
 * select; selecting another tab sends the parent WM_COMMAND with MAKEWPARAM(control
 * id, TABCTLN_SELECT) and the control's window. Enter and Escape go to the parent.
 * User-interface thread only. */
#ifndef NORVA_TABCTL_H
#define NORVA_TABCTL_H

#include <windows.h>

/* One tab, as TABCTLM_ADDTAB takes it. Everything is copied. */
struct TabCtlTab {
    const char *text;    /* text of a text tab (at most one line), or null */
    UINT bitmapId;       /* bitmap of the control's module, stretched into the tab; 0 for text */
    int firstId, lastId; /* id range: the parent's controls with ids in [firstId, lastId] */
    const HWND *windows; /* window list: the tab's windows up to a null one; null for an id range */
};

/* wParam 0, lParam const TabCtlTab *: appends a tab; returns its index, or -1 when
 * the tab is empty (neither text nor bitmap), uses the other way of naming its
 * controls than the tabs before it, or memory runs out. */
#define TABCTLM_ADDTAB (WM_USER + 0x50)
/* wParam the tab's index: selects it as a click would (the parent is told when the
 * selection changes); returns the previous selection, or -1 for an index out of range. */
#define TABCTLM_SELECT (WM_USER + 0x51)
/* Returns the selected tab, -1 for none. */
#define TABCTLM_GETSELECTED (WM_USER + 0x52)

/* Notification code of a change of tab. */
#define TABCTLN_SELECT 1

/* The marker that turns the access key of a hidden static or button text off. */
#define TABCTL_MNEMONIC_OFF "&^  "

/* Register and unregister the window class (and its shadow pen); nonzero on success. */
int TabCtlRegister(HINSTANCE module);
int TabCtlUnregister(HINSTANCE module);

#endif
