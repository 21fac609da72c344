// Minimal forms of the job record's later members: nothing is made yet, so only null
// members exist; anything else cannot be copied.
#include "printowned.h"

#include <cstdlib>

namespace {
int CopyNull(const void *source, void **copy) {
    *copy = nullptr;
    return source == nullptr;
}
}  // namespace

void PrintLayoutFree(void *layout) { std::free(layout); }
int PrintLayoutClone(const void *layout, void **copy) { return CopyNull(layout, copy); }
void PrintPositionFree(void *position) { std::free(position); }
int PrintPositionClone(const void *position, void **copy) { return CopyNull(position, copy); }
void PrintSheetFree(void *sheet) { std::free(sheet); }
int PrintSheetClone(const void *sheet, void **copy) { return CopyNull(sheet, copy); }
void PrintPageTableFree(void *table, int32_t) { std::free(table); }
int PrintPageTableClone(const void *table, int32_t, void **copy) { return CopyNull(table, copy); }
void PrintDialogStateFree(void *state) { std::free(state); }
int PrintDialogStateClone(const void *state, void **copy) { return CopyNull(state, copy); }
void PrintProgressTextsFree(void *texts) { std::free(texts); }
int PrintProgressTextsClone(const void *texts, void **copy) { return CopyNull(texts, copy); }
int PrintDialogStateSetPrintQuality(void *, int32_t) { return 0; }
int PrintDialogStateSetResolutions(void *, const int32_t *, int32_t) { return 0; }
