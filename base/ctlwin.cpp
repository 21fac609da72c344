/*
 * Registers a window class from a zeroed record, so that fields not set stay empty, and turns a
 * failed registration into false.
 */
#include "base/ctlwin.h"

bool WinRegisterClass(HINSTANCE module, LPCSTR name, WNDPROC proc, UINT style, int windowExtra, HCURSOR cursor,
                      HBRUSH background) {
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = windowExtra;
    wc.hInstance = module;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}
