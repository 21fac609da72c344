#include "controls/circle.h"

// The window procedure is not built yet: the class answers with the default one.
int CircleRegister(HINSTANCE module) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "VKX60_Circle";
    return RegisterClassA(&wc) != 0;
}

int CircleUnregister(HINSTANCE module) { return UnregisterClassA("VKX60_Circle", module) != 0; }
