/* Window utilities shared by the dialogs and custom controls: placing windows,
 * dialog-item rectangles, per-window data blocks, the number of display colours,
 * and context help. */
#ifndef NORVA_WINUTIL_H
#define NORVA_WINUTIL_H

#include <windows.h>

#include <cstdint>

#include "base/memhandle.h"

/* ---- Placing windows (moved only: no resizing, z-order or activation) ---- */

/* Centred on the screen, but never further left or up than minus the border size. */
void WinCenterOnScreen(HWND window);
/* Centred over other and kept on the screen; on the screen when other is missing
 * or minimised. */
void WinCenterOver(HWND window, HWND other);
/* WinCenterOver with the window's parent (a dialog's owner). */
void WinCenterOnParent(HWND window);

/* ---- Rectangles and menus ---- */

/* The item's window rectangle in the dialog's client coordinates; 0 when the item
 * does not exist. */
int WinGetDlgItemRect(HWND dialog, int itemId, RECT *rect);
/* The largest square centred in rect (its edges moved inwards); returns out. */
RECT *WinCenteredSquare(RECT *out, const RECT *rect);
/* TrackPopupMenu; returns its result. */
BOOL WinTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT *rect);
/* For a combo-box notification packed as in WM_COMMAND's wParam: 1 for a selection
 * change while the list is not dropped down, 1 for the list closing up, else 0. */
int WinIsComboSelectionFinal(HWND dialog, WPARAM command, LPARAM ignored);

/* ---- Window data blocks: a memory handle kept at window-long index 8 (the class
 * reserves at least 12 extra bytes) ---- */

/* A zero-filled block stored for the window (a block it had is freed first);
 * its address, or null. */
void *WinAllocData(HWND window, uint32_t size);
/* The block's address, or null when the window has none. */
void *WinLockData(HWND window);
void WinUnlockData(HWND window);
/* Frees the block, if any, and stores 0. */
void WinFreeData(HWND window);

/* ---- Display ---- */

/* Number of colours the screen shows: 2 to the power of its bits per pixel, the
 * palette size on a palette screen of fewer than 15 bits, 0x1000000 above 24 bits;
 * 0 when the screen's device context cannot be had. */
DWORD UiGetDisplayColors(void);
/* The same rule for given device capabilities (BITSPIXEL, PLANES, RASTERCAPS and
 * SIZEPALETTE). */
DWORD UiDisplayColorsFromCaps(int bitsPerPixel, int planes, int rasterCaps, int paletteSize);

/* Test only: makes UiGetDisplayColors answer colors (0 goes back to the screen). */
void UiSetDisplayColorsForTest(DWORD colors);

/* ---- Context help ---- */

/* Type 0x1000 resources addressed by number hold the control-id / help-context
 * pairs of a dialog. */
enum { HELP_ID_MAP_TYPE = 0x1000 };

/* Answers WM_HELP: help for the control that asked, through the help-id map
 * mapId of module (nothing when there is no such map). Returns 1. */
int HelpWmHelp(HINSTANCE module, const char *helpFile, WPARAM ignored, const HELPINFO *request, UINT mapId);
/* Answers WM_CONTEXTMENU: when the packed screen point lies in the window's client
 * area, opens the help-id map's context help for the window and returns 1; else 0. */
int HelpWmContextMenu(HINSTANCE module, const char *helpFile, HWND window, LPARAM point, UINT mapId);
/* A dialog's WM_HELP or WM_CONTEXTMENU answered as above with the resource library's
 * help-id map mapId, from helpFile or, when it is null, the application's help file.
 * False for any other message; else true, with what the call returned in *answer
 * unless answer is null. */
bool HelpDialogMessage(UINT message, WPARAM wParam, LPARAM lParam, const char *helpFile, UINT mapId,
                       int *answer = nullptr);
/* Opens the topic of a context id; the help system's result. */
BOOL HelpShowContext(const char *helpFile, HWND window, DWORD contextId);
/* HelpShowContext in the application's help file. */
BOOL HelpShowAppContext(HWND window, DWORD contextId);
/* Copies the application's help-file path (at most size - 1 characters) and
 * returns the length copied. */
int HelpGetFilePath(char *buffer, int size);
/* Recorded by the application framework at start-up; null forgets it. Until then
 * the path is the program's own with the extension ".HLP". */
void HelpSetFilePath(const char *path);

/* Every call of the help system goes through this function, so that tests can
 * watch the calls instead of starting the help viewer. */
typedef BOOL (*HelpWinHelpHook)(HWND window, const char *helpFile, UINT command, ULONG_PTR data);
/* Installs a hook (null restores WinHelp) and returns the previous one. */
HelpWinHelpHook HelpSetWinHelpHook(HelpWinHelpHook hook);

#endif
