#include "controls/unitnumbox.h"

// The window procedure is not built yet: the class answers with the default one.
int UnitNumBoxRegister(HINSTANCE module) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "VKX60_UnitNumBox";
    return RegisterClassA(&wc) != 0;
}

int UnitNumBoxUnregister(HINSTANCE module) { return UnregisterClassA("VKX60_UnitNumBox", module) != 0; }
