/* The font mapper's dialog, in which the user reviews the faces chosen for the requested
 * ones. The mapper (graphics/fonts/fmap.h) opens it through the runner the program
 * installs: FMapSetDialogRunner(FMapRunDialog). */
#ifndef NORVA_TEXT_DIALOGS_FMAPDLG_H
#define NORVA_TEXT_DIALOGS_FMAPDLG_H

#include <windows.h>

#include "graphics/fonts/fonts.h"

/* Runs the dialog over the context's results: FMAP_OK, FMAP_CANCELLED or FMAP_FAILED. */
int FMapRunDialog(FMapHandle context, HWND parent);
INT_PTR CALLBACK FMapDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int FMapDialogFillList(HWND dialog, FMapHandle context);
int FMapDialogFillCombo(HWND dialog, FMapHandle context);
void FMapFitText(HDC dc, const char *text, char *out, int outSize, const char *ellipsis, int width);

#endif
