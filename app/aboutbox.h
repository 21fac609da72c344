/* The program's About box: the shared About box of the user-interface kit, filled
 * with the program's icon and texts. */
#ifndef NORVA_ABOUTBOX_H
#define NORVA_ABOUTBOX_H

#include <windows.h>

#include "ui/dialogs/aboutdlg.h"

/* The program's About box, owned by the window. Returns 1. */
int ShowAboutBox(HWND hWndOwner);

#endif
