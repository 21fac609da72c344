/* The About box: the shared About dialog of the user-interface kit, and the
 * application's request that fills it with the program's icon and texts. */
#ifndef NORVA_ABOUTBOX_H
#define NORVA_ABOUTBOX_H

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

/* Sent to the owner when the box opens (lParam the request's activity value) and when
 * it is destroyed (lParam 0); wParam is the box's window. */
#define ABOUTBOX_MSG_ACTIVITY 0x5090
/* The box's result when its icon was double-clicked with a callback given. */
#define ABOUTBOX_RESULT_CALLBACK 100

/* Runs the box modally from the template IDD_ABOUTBOX of the string module. Returns 1. */
int AboutBoxShow(const AboutBoxRequest *pRequest);

/* The program's About box, owned by the window. Returns 1. */
int ShowAboutBox(HWND hWndOwner);

#endif
