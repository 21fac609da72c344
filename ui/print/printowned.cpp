// The print run's callbacks on the job record: progress (printprogress.cpp), the
// PostScript warning (ui/print/dialogs/printwarn.cpp) and the print dialog's state (the
// preview control's, ui/print/dialogs/preview.cpp).
#include "ui/print/printowned.h"

#include <cstdlib>

#include "ui/print/dialogs/preview.h"
#include "print/job/job.h"
#include "ui/print/printprogress.h"
#include "ui/print/dialogs/printwarn.h"

namespace {

// Ties a job record to the user interface through one constant table of callbacks, so code that
// holds only the record can report progress, raise the PostScript warning and handle the dialog
// state it knows as an untyped pointer. PrintRunAttach stores the table's address in the record;
// the other functions cast and forward to the warning and preview code.
constexpr uint32_t kDontWarnAgain = 1u << 14;

int RunWarning(PrintJobRecord *job, int kind, int allowSkip) {
    PrintWarningRequest request = {kind, allowSkip, job, 0, 0};
    const int answer = ShowPrintWarning(&request);
    if (request.dontWarnAgain) job->outputOptions |= kDontWarnAgain;
    if (answer == PRINT_WARN_CANCEL) job->failed = 1;
    // Skip and cancel both answer 0; only cancel also sets job->failed, so a caller that must tell
    // them apart looks there.
    return answer == PRINT_WARN_SKIP || answer == PRINT_WARN_CANCEL ? 0 : 1;
}

int SetPrintQuality(void *state, int32_t quality) {
    return PreviewStateSetPrintQuality(static_cast<PreviewState *>(state), quality);
}
int SetResolutions(void *state, const int32_t *pairs, int32_t count) {
    return PreviewStateSetResolutions(static_cast<PreviewState *>(state), pairs, count);
}

const PrintRunCallbacks kRunCallbacks = {PrintUpdateProgress, RunWarning,      PrintDialogStateFree,
                                         PrintDialogStateClone, SetPrintQuality, SetResolutions};

}  // namespace

void PrintRunAttach(PrintJobRecord *record) {
    if (record) record->run = &kRunCallbacks;
}

// The dialog state is the preview control's.
void PrintDialogStateFree(void *state) { PreviewStateFree(static_cast<PreviewState *>(state)); }
int PrintDialogStateClone(const void *state, void **copy) {
    // Starts null because *copy is written whatever the result.
    PreviewState *clone = nullptr;
    const int ok = PreviewStateClone(static_cast<const PreviewState *>(state), &clone);
    *copy = clone;
    return ok;
}
