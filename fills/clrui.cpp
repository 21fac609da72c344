// Stand-in until the colour user-interface library is built: a colour context is its
// palette context.
#include "clrui.h"

#include <new>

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
