// The manager's dialogs and progress calls, installed from above it: see filtersui.h.
#include "filters/ui/filtersui.h"

#include "filters/ui/rasteropts.h"
#include "ui/ui.h"

namespace {

// Passes kind 1, the import form, so the dialog offers all six modes. A cancelled dialog answers 0
// and leaves *choice untouched; after OK the members hold what OnOK read from the controls.
int RunRasterOptions(const FilterRequest *request, FltRasterChoice *choice) {
    CRasterOptionsDlg dialog(request, 1);
    if (!dialog.Run()) return 0;
    choice->mode = dialog.m_mode;
    choice->width = dialog.m_width;
    choice->height = dialog.m_height;
    choice->xResolution = dialog.m_xResolution;
    choice->yResolution = dialog.m_yResolution;
    choice->smoothing = dialog.m_smoothing;
    choice->third = dialog.m_third;
    return 1;
}

const FltDialogCalls kDialogs = {RunRasterOptions, FltRunFileDialog};
const FltProgressCalls kProgress = {ProgressSetRangeEnd, ProgressSetPos};

}  // namespace

// Both tables have static storage, so the addresses handed over here stay valid after the call.
void FltUiInstall() {
    FltSetDialogCalls(&kDialogs);
    FltSetProgressCalls(&kProgress);
}
