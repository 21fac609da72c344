/*
 * Small helpers for the framework's controls: registering window classes whose windows start on
 * the default procedure, dispatching waiting paint messages, and drawing the mark for "none".
 */
#include "ui/framework/wctlutil.h"

#include "classlib/classlib.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

namespace {

/* Until the object subclasses the item (and after it lets go) the system's default
 * procedure serves it. */
LRESULT CALLBACK ControlFirstProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(::DefWindowProcA));
    return ::DefWindowProcA(hWnd, msg, wParam, lParam);
}

}  // namespace

BOOL WRegisterControlClass(const char *pszClassName) {
    WNDCLASSA wc = {};
    // A second call for the same name succeeds, since the class still holds ControlFirstProc even
    // though its windows have swapped it out. A name held by another procedure gives FALSE.
    if (::GetClassInfoA(AfxGetInstanceHandle(), pszClassName, &wc) ||
        ::GetClassInfoA(WGetResourceInstance(), pszClassName, &wc))
        return wc.lpfnWndProc == ControlFirstProc;
    return WinRegisterClass(WGetResourceInstance(), pszClassName, ControlFirstProc,
                            CS_PARENTDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}

BOOL WPaintPending() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
        // WM_QUIT passes the paint filter, so it can arrive here; it is posted again for the outer
        // message loop, and FALSE tells the caller to give up, as BeginButtonDrag does.
        if (!::GetMessageA(&msg, nullptr, WM_PAINT, WM_PAINT)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
        ::DispatchMessageA(&msg);
    }
    return TRUE;
}

void WDrawNoneMark(HDC hDC, const RECT &rc) {
    ::SetBkColor(hDC, RGB(255, 255, 255));
    ::ExtTextOutA(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    // LineTo leaves out its end point, so the line aims one pixel past the corner: in a 16 by 16
    // box at the origin it runs from (0,15) towards (16,-1) and last paints (15,0).
    HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = ::SelectObject(hDC, pen);
    ::MoveToEx(hDC, rc.left, rc.bottom - 1, nullptr);
    ::LineTo(hDC, rc.right, rc.top - 1);
    ::SelectObject(hDC, old);
    ::DeleteObject(pen);
}
