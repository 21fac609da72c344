/* Look resources shared by every dialog and custom control: brushes in the 3-D
 * system colours, the dialog font and its base units, the link to the 3-D controls
 * library, and the spin arrows of the unit number box.
 *
 * User-interface thread only. */
#ifndef NORVA_UILOOK_H
#define NORVA_UILOOK_H

#include <windows.h>

#include <cstdint>

/* Resources of the resource module the look loads: IDB_LOOK_PATTERN (8 x 8 picture
 * of the pattern brush), IDD_LOOK_FONT (template whose font is the dialog font),
 * IDC_LOOK_SPIN (cursor over the drag strip of the spin arrows). */
#include "resources/resource.h"

/* Adds the look to what UtilLibInit starts and UtilLibTerm stops: the brushes and
 * dialog font, the 3-D bitmap set of the resource module and the owner-drawn menus'
 * marks. Call before the first UtilLibInit (UiKitInstall calls it). */
void UiLookInstall(void);

/* Makes the shared brushes and the dialog font; returns 1. */
int UiLookInit(void);
/* Deletes them, forgets the base units and lets go of a 3-D controls library that
 * the look loaded itself. */
void UiLookTerm(void);

/* Make (again) or delete the face, shadow, highlight, text, window-frame and
 * pattern brushes. A brush that cannot be made is null. */
void UiCreateBrushes(void);
void UiDeleteBrushes(void);
/* Reads the dialog font and base units from the dialog template of the resource
 * module (Algorithms below); falls back to the stock variable-pitch font. */
void UiCreateDialogFonts(void);
/* Tells the 3-D controls library, then makes the brushes again. */
void UiSysColorChange(void);

HBRUSH UiGetFaceBrush(void);
HBRUSH UiGetShadowBrush(void);
HBRUSH UiGetHighlightBrush(void);
HBRUSH UiGetTextBrush(void);
HBRUSH UiGetDitherBrush(void);

/* A colour for disabled text on `background`: COLOR_GRAYTEXT when there is one that
 * differs from it, else grey 0x808080, or black on that grey. */
COLORREF UiGetGrayTextColor(COLORREF background);

HFONT UiGetDialogFont(void);
/* Pixel height of 8 dialog units; 0 before UiLookInit. */
int UiGetDialogCharHeight(void);
/* (pixel width of 4 dialog units, pixel height of 8); 1 when both are at least 1. */
int UiGetDialogBaseUnits(SIZE *units);

/* Gives the dialog the 3-D look (when threeD is set and the library is there) and
 * sends the dialog font to it and to every child window. The module is not used.
 * Returns EnumChildWindows' result. UiApplyDialogFont uses the library's subclass
 * with options (all control kinds), UiSubclassDialog3D its plain dialog subclass. */
BOOL UiApplyDialogFont(HWND dialog, HINSTANCE module, int threeD);
BOOL UiSubclassDialog3D(HWND dialog, HINSTANCE module, int threeD);
/* Gives one control the 3-D look; the library's answer, 0 without it. Callers use
 * it only while the 3-D look is on. */
BOOL UiSubclassCtl3D(HWND control);
/* The brush a dialog procedure answers a WM_CTLCOLOR* message with: the library's
 * answer, or 0 when threeD is off or the library is absent. */
HBRUSH UiCtlColor3D(UINT message, WPARAM wParam, LPARAM lParam, int threeD);
/* The messages a small dialog answers like every other: the seven WM_CTLCOLOR* messages
 * with UiCtlColor3D, and (when helpMapId is not 0) WM_HELP and WM_CONTEXTMENU from the
 * application's help file with the resource library's help map helpMapId. TRUE, with the
 * dialog procedure's answer in *answer, when the message was one of them. */
BOOL UiDialogLookAndHelp(UINT message, WPARAM wParam, LPARAM lParam, int threeD, UINT helpMapId, INT_PTR *answer);

/* The 3-D controls library ("CTL3D32.DLL") is loaded on the first call that wants
 * it with the 3-D flag on, and freed by UiLookTerm. A framework that loads it
 * itself hands it over here (not freed by the look); null means that there is
 * none, so every 3-D call is skipped until UiLookTerm. */
void UiSet3DControlsLibrary(HMODULE library);
/* The library in use, or null. */
HMODULE UiGet3DControlsLibrary(void);

/* The system colour of `index` as the look uses it. */
COLORREF UiSysColor(int index);
/* Test only: the look answers these colours for these indexes instead of the
 * system's (count 0 goes back to the system's). */
void UiSetSysColorsForTest(const int *indexes, const COLORREF *colours, int count);

/* ---- Spin arrows: an up arrow and a down arrow with a drag strip between. ---- */

/* One per spin, kept by its client; zero it before first use. */
struct UiSpinState {
    int32_t pressed;        /* 1 while a press lasts */
    int32_t arrow;          /* 0 up, 1 down */
    int32_t repeatInterval; /* milliseconds; 0 before the first repeat */
    int32_t middleDrag;     /* the press is a drag in the strip */
    POINT last;             /* last pointer position of a drag (client) */
    RECT pressedRect;       /* the pressed arrow or the strip */
    int32_t inside;         /* the pointer is inside the pressed arrow */
};

/* Splits the spin rectangle into the up arrow, the strip and the down arrow.
 * (0, 0, 15, 21) gives (0, 0, 15, 10), (0, 9, 15, 12), (0, 11, 15, 21). */
void UiSpinLayout(const RECT *client, RECT *up, RECT *middle, RECT *down);
/* Paints the spin of `client` in the window (BeginPaint to EndPaint). */
void UiSpinPaint(HWND window, const RECT *client);
/* WM_LBUTTONDOWN and WM_LBUTTONDBLCLK: starts an arrow press (first step at once)
 * or a drag in the strip. */
void UiSpinPress(HWND window, WPARAM keys, LPARAM point, const RECT *client, UiSpinState *state);
/* WM_MOUSEMOVE: the cursor, and the steps of a drag, sent to `notify` as
 * WM_VSCROLL (extra steps in the high word), with SB_ENDSCROLL after when sendEnd. */
void UiSpinMouseMove(HWND window, HWND notify, WPARAM keys, LPARAM point, const RECT *client,
                     UiSpinState *state, int sendEnd);
/* WM_TIMER: the repeat of an arrow press (timer id 1). */
void UiSpinTimer(HWND window, HWND notify, UINT_PTR timerId, UiSpinState *state);
/* WM_LBUTTONUP and WM_CANCELMODE: ends a press with SB_ENDSCROLL. */
void UiSpinRelease(HWND window, HWND notify, UiSpinState *state);

#endif
