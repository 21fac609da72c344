/* The road by which VecPatBrowse runs an Open dialog: the fill dialogs install the
 * framework's extended one and its media manager (FillDialogsInstall), a test its own
 * answers in the user's place. */
#ifndef NORVA_FILLS_VECPATSEAM_H
#define NORVA_FILLS_VECPATSEAM_H

#include <windows.h>
#include <commdlg.h>

/* OpenFileDialogEx's contract: 2 a file accepted with OK, 1 cancelled, 0 ended by the
 * dialog's own extension. */
typedef int (*VecPatOpenDialogProc)(OPENFILENAMEA *ofn, int look);

/* Installs the dialog (null: none, and every browse is cancelled); answers the previous
 * one. */
VecPatOpenDialogProc VecPatSetOpenDialog(VecPatOpenDialogProc proc);
/* Takes the folder the dialog showed when its own extension ended it (answer 0). */
typedef void (*VecPatMediaProc)(const char *folder);
/* Installs it (null: none); answers the previous one. */
VecPatMediaProc VecPatSetMediaManager(VecPatMediaProc proc);

#endif
