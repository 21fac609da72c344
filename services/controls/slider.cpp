#include "controls/slider.h"

// The window procedure is not built yet: the class answers with the default one.
int SliderRegister(HINSTANCE module) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "VKX60_Slider";
    return RegisterClassA(&wc) != 0;
}

int SliderUnregister(HINSTANCE module) { return UnregisterClassA("VKX60_Slider", module) != 0; }
