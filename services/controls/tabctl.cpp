#include "controls/tabctl.h"

// The window procedure is not built yet: the class answers with the default one.
int TabCtlRegister(HINSTANCE module) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "VKX60_TabCtl";
    return RegisterClassA(&wc) != 0;
}

int TabCtlUnregister(HINSTANCE module) { return UnregisterClassA("VKX60_TabCtl", module) != 0; }
