// The filter manager's dialogs: the import file dialog with its crop and resample
// actions, the raster options, and the crop window.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_FILTERS_UI_FILTERSUI_H
#define NORVA_FILTERS_UI_FILTERSUI_H

#include <windows.h>

#include "filters/filters.h"

/* Hands the manager its dialogs and the progress window's calls (FltSetDialogCalls,
 * FltSetProgressCalls); the application's start calls it before FltInstallManager. */
void FltUiInstall();

/* Runs the import file dialog over a request; 1 when a file was chosen. */
int FltRunFileDialog(FilterRequest *request, HWND parent, FltDialogRecord *dialog);

#endif
