/* The shared About box, the system-information dialog it opens from its button and
 * the credits screen it opens on a double click of its icon. */
#ifndef NORVA_ABOUTDLG_H
#define NORVA_ABOUTDLG_H

#include <windows.h>

#include <cstdint>

/* Called after the box was closed by a double click on its icon. */
typedef void (*AboutBoxCallback)(void);

/* What the box shows; string ids name strings of hStringModule. */
struct AboutBoxRequest {
    HWND hWndOwner;
    HINSTANCE hIconModule;
    int32_t nIconId;
    HINSTANCE hStringModule;
    int32_t nCentredId;          // centred line; hidden without its string
    int32_t nTitleId;            // formatted into the caption's %s
    int32_t nNameId;             // first line
    int32_t nVersionFallbackId;  // second line when nVersionId has no string
    int32_t nVersionId;          // second line
    int32_t nBlock1FirstId;      // strings one a line
    int32_t nBlock1Count;
    int32_t nBlock2FirstId;  // strings joined with blanks; hidden when the count is 0
    int32_t nBlock2Count;
    const char *pszExtraText;  // hidden when null or empty
    const char *pszDiskPath;   // its drive's free space is shown; null: the current drive
    AboutBoxCallback pfnCallback;
    int32_t nReserved;
    int32_t nActivityValue;  // sent to the owner with ABOUTBOX_MSG_ACTIVITY
};

/* Sent to the owner of the shared dialogs while they are active: wParam the dialog,
 * lParam the request's activity value (0 when the dialog is destroyed). */
#define ABOUTBOX_MSG_ACTIVITY 0x5090
/* Results of the box: its icon double-clicked with a callback given, or the credits. */
#define ABOUTBOX_RESULT_CALLBACK 100
#define ABOUTBOX_RESULT_CREDITS 101

/* Runs the box modally from the template of the string module; afterwards calls the
 * callback or runs the credits screen as the box ended. Returns 1. */
int AboutBoxShow(const AboutBoxRequest *pRequest);
INT_PTR CALLBACK _AboutBoxDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
/* Fills and lays out the items; 0 when its work buffer cannot be had. */
int _AboutBoxDrawText(HWND hDlg, const AboutBoxRequest *pRequest);
/* Moves every child whose top lies below the item's top by delta pixels and makes
 * the dialog delta pixels taller. */
void _AboutBoxShiftItems(HWND hDlg, int nItemId, int nDelta);
/* Answers WM_HELP, or else WM_CONTEXTMENU, of the shared dialogs from the application's
 * help file through the help-id map mapId of module. */
void _SharedDlgHelp(HINSTANCE module, UINT message, WPARAM wParam, LPARAM lParam, UINT mapId);

/* ---- System information ---- */

/* Runs the system-information dialog of the resource module modally. Returns 1. */
int SysInfoShow(HWND hWndOwner, int n3D, int32_t nActivityValue);
INT_PTR CALLBACK _SysInfoDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

/* ---- Credits screen ---- */

/* Unscrambles the credit lines and checks their sum: 1 when they are ready for the
 * screen, 0 otherwise (nothing is kept then). */
int CreditsPrepareText(HWND hDlg);
INT_PTR CALLBACK _CreditsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void _CreditsStopSound(void);

#endif
