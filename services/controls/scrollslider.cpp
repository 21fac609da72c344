#include "controls/scrollslider.h"

// The window procedure is not built yet: the class answers with the default one.
int ScrollSliderRegister(HINSTANCE module) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "VKX60_ScrollSlider";
    return RegisterClassA(&wc) != 0;
}

int ScrollSliderUnregister(HINSTANCE module) { return UnregisterClassA("VKX60_ScrollSlider", module) != 0; }
