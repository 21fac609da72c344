// Stand-in until the colour model is built: realising selects the system's default
// palette, which every display already shows.
#include "palctx.h"

int PalRealize(PalContext *context, HDC hdc) {
    if (context == nullptr) return 0;
    HDC screen = hdc == nullptr ? GetDC(nullptr) : nullptr;
    HDC target = hdc != nullptr ? hdc : screen;
    int count = 0;
    if (target != nullptr) {
        HPALETTE old = SelectPalette(target, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        count = static_cast<int>(RealizePalette(target));
        if (hdc != nullptr && old != nullptr) SelectPalette(target, old, FALSE);
    }
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    context->realized = 1;
    return count;
}
