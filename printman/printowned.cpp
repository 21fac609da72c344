// Minimal forms of the job record's later members: nothing is made yet, so only null
// members exist; anything else cannot be copied. The layout, position and sheet live in
// printlayout.cpp, the page table in printjobdrv.cpp.
#include "printowned.h"

#include <cstdlib>

namespace {
int CopyNull(const void *source, void **copy) {
    *copy = nullptr;
    return source == nullptr;
}
}  // namespace

void PrintDialogStateFree(void *state) { std::free(state); }
int PrintDialogStateClone(const void *state, void **copy) { return CopyNull(state, copy); }
int PrintDialogStateSetPrintQuality(void *, int32_t) { return 0; }
int PrintDialogStateSetResolutions(void *, const int32_t *, int32_t) { return 0; }
