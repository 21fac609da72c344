// The job record's print-dialog state (the preview control's, printman/ui/preview.cpp) and
// the minimal forms of the printer resolutions it does not keep yet. The layout, position
// and sheet live in printlayout.cpp, the page table in printjobdrv.cpp.
#include "printowned.h"

#include <cstdlib>

#include "preview.h"

// The dialog state is the preview control's.
void PrintDialogStateFree(void *state) { PreviewStateFree(static_cast<PreviewState *>(state)); }
int PrintDialogStateClone(const void *state, void **copy) {
    PreviewState *clone = nullptr;
    const int ok = PreviewStateClone(static_cast<const PreviewState *>(state), &clone);
    *copy = clone;
    return ok;
}
int PrintDialogStateSetPrintQuality(void *, int32_t) { return 0; }
int PrintDialogStateSetResolutions(void *, const int32_t *, int32_t) { return 0; }
