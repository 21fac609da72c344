// Stand-in until colour selection, fills and outlines are built: the contexts carry
// only their palette, and the library's start and stop only count.
#include "clrui.h"

#include <new>

namespace {
int g_fillLibraryUsers = 0;
}

ClrUIContext *ClrUICreate(LPCSTR, int, int paletteType, int) {
    auto *palette = new (std::nothrow) PalContext{paletteType, 0};
    if (palette == nullptr) return nullptr;
    auto *context = new (std::nothrow) ClrUIContext{palette};
    if (context == nullptr) delete palette;
    return context;
}

void ClrUIDestroy(ClrUIContext *context) {
    if (context == nullptr) return;
    delete context->palette;
    delete context;
}

FillUIContext *CreateFillUIContext(ClrUIContext *colorContext) {
    return new (std::nothrow) FillUIContext{colorContext};
}

void DestroyFillUIContext(FillUIContext *context) { delete context; }

int InitFillOutlineLibrary(ClrUIContext *, FillUIContext *) {
    ++g_fillLibraryUsers;
    return 1;
}

void ExitFillOutlineLibrary() {
    if (g_fillLibraryUsers > 0) --g_fillLibraryUsers;
}
