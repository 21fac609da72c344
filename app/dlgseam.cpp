#include "dlgseam.h"

namespace {

int RunModal(CDialog &dialog) { return dialog.DoModal(); }

AppDialogRunner g_runner = &RunModal;

}  // namespace

AppDialogRunner AppSetDialogRunner(AppDialogRunner runner) {
    AppDialogRunner previous = g_runner;
    g_runner = runner != nullptr ? runner : &RunModal;
    return previous;
}

int AppRunDialog(CDialog &dialog) { return g_runner(dialog); }
