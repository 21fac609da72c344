/* The preset box (item FFD_PRESET_BOX) of the fountain-fill dialog over the presets list
 * the dialog's record holds (ffpresets.h). */
#ifndef NORVA_FILLS_UI_FFPRESETBOX_H
#define NORVA_FILLS_UI_FFPRESETBOX_H

#include <windows.h>

#include "fills/fills.h"
#include "fills/ui/fountaindlg.h"

/* Adds every preset's name to the preset box, in list order. */
void FfpFillBox(HWND dialog, FountainDialogRecord *record);
/* Copies the part of the preset selected in the box over the dialog's part; 1 when
 * it did. */
int FfpApply(HWND dialog, FountainDialogRecord *record);
/* Adds the dialog's part under the box's text, replacing a preset of that name
 * (whatever its letter case) after asking; 1 when the list changed. */
int FfpAdd(HWND dialog, FountainDialogRecord *record);
/* Deletes the preset named in the box after asking; 1 when the list changed. */
int FfpDelete(HWND dialog, FountainDialogRecord *record);

#endif
