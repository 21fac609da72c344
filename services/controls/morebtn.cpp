#include "controls/morebtn.h"

// The window procedure is not built yet: the class answers with the default one.
int MoreBtnRegister(HINSTANCE module) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "VKX60_MoreBtn";
    return RegisterClassA(&wc) != 0;
}

int MoreBtnUnregister(HINSTANCE module) { return UnregisterClassA("VKX60_MoreBtn", module) != 0; }
