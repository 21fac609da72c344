// The paint area class in its least form: a plain window that answers WM_MOUSEACTIVATE
// like every colour window, until its own procedure takes over.
#include "clruictx.h"

LRESULT CALLBACK PaintAreaWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return DefWindowProcA(hwnd, message, w, l);
}
