/*
 * Keeps one replaceable function pointer for dialogs and one for property sheets, both starting at
 * DoModal; each setter hands back the old pointer so that a caller can reinstall it.
 */
#include "app/dlgseam.h"

namespace {

int RunModal(CDialog &dialog) { return dialog.DoModal(); }

AppDialogRunner g_runner = &RunModal;

int RunSheetModal(CPropertySheet &sheet) { return sheet.DoModal(); }

AppSheetRunner g_sheetRunner = &RunSheetModal;

}  // namespace

AppDialogRunner AppSetDialogRunner(AppDialogRunner runner) {
    AppDialogRunner previous = g_runner;
    // The pointer is never null, so AppRunDialog calls it unchecked.
    g_runner = runner != nullptr ? runner : &RunModal;
    return previous;
}

int AppRunDialog(CDialog &dialog) { return g_runner(dialog); }

AppSheetRunner AppSetSheetRunner(AppSheetRunner runner) {
    AppSheetRunner previous = g_sheetRunner;
    g_sheetRunner = runner != nullptr ? runner : &RunSheetModal;
    return previous;
}

int AppRunSheet(CPropertySheet &sheet) { return g_sheetRunner(sheet); }
