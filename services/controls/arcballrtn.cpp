#include "controls/arcballrtn.h"

namespace {

const char kArcballClass[] = "VKX60_Arcball";

// The control is not built yet: its window procedure answers with the default one.
LRESULT CALLBACK _ArcballWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int ArcballRegisterClass(HINSTANCE module) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(module, kArcballClass, &wc)) return wc.lpfnWndProc == _ArcballWndProc;
    wc.style = CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = _ArcballWndProc;
    wc.hInstance = module;
    wc.lpszClassName = kArcballClass;
    return RegisterClassA(&wc) != 0;
}
