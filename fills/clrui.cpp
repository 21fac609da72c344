// Stand-in until colour selection, fills and outlines are built: a colour context is
// its palette context, and the library's start and stop only count.
#include "clrui.h"

#include <new>

namespace {
int g_fillLibraryUsers = 0;
}

ClrUIContext *ClrUICreate(LPCSTR settingsFile, int, int paletteType, int) {
    PalContext *palette = PalOpenContext(settingsFile, nullptr, paletteType);
    if (palette == nullptr) return nullptr;
    auto *context = new (std::nothrow) ClrUIContext{palette};
    if (context == nullptr) PalCloseContext(palette);
    return context;
}

void ClrUIDestroy(ClrUIContext *context) {
    if (context == nullptr) return;
    PalCloseContext(context->palette);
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
