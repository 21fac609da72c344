/* The road by which VecPatBrowse runs the framework's extended Open dialog, so that a
 * test can answer in the user's place. */
#ifndef NORVA_FILLS_VECPATSEAM_H
#define NORVA_FILLS_VECPATSEAM_H

#include <windows.h>
#include <commdlg.h>

/* OpenFileDialogEx's contract: 2 a file accepted with OK, 1 cancelled, 0 ended by the
 * dialog's own extension. */
typedef int (*VecPatOpenDialogProc)(OPENFILENAMEA *ofn, int look);

/* Installs the dialog (null: the framework's again); answers the previous one. */
VecPatOpenDialogProc VecPatSetOpenDialog(VecPatOpenDialogProc proc);

#endif
