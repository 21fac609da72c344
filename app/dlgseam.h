/* The one road by which the map document runs the modal dialogs of a map's set-up
 * (the wizard's pages, the theme fields dialog, the data-section choice), so that a
 * test can script what each of them answers. A runner gets the dialog object before
 * it would run: it may read what the caller gave it, set the choices the dialog
 * holds after a run, and returns the exit code. The default runner runs the dialog
 * (DoModal). */
#ifndef NORVA_APP_DLGSEAM_H
#define NORVA_APP_DLGSEAM_H

#include "classlib/classlib.h"

typedef int (*AppDialogRunner)(CDialog &dialog);

/* Installs a runner (null restores the default); answers the previous one. */
AppDialogRunner AppSetDialogRunner(AppDialogRunner runner);
/* Runs the dialog through the installed runner and answers its exit code. */
int AppRunDialog(CDialog &dialog);

/* The same road for modal property sheets. */
typedef int (*AppSheetRunner)(CPropertySheet &sheet);
AppSheetRunner AppSetSheetRunner(AppSheetRunner runner);
int AppRunSheet(CPropertySheet &sheet);

#endif
