// Pieces the framework's controls and bars share: their window class, the "none" cell,
// the paint bracket and the paints owed before a capture loop.
#pragma once

#include <windows.h>

/* Registers a control class whose dialog items are subclassed by their object at once;
 * TRUE when the class is there and is one of ours (an earlier call made it). */
BOOL WRegisterControlClass(const char *pszClassName);

/* Paints every window waiting for it before a capture loop takes the mouse; FALSE when
 * a quit request came instead (it is posted again for the message loop). */
BOOL WPaintPending();

/* The "none" choice: a white cell crossed by one diagonal stroke. */
void WDrawNoneMark(HDC hDC, const RECT &rc);

/* Draws into rc with everything outside it clipped away, leaving the DC as it was. */
template <class Draw>
void WDrawClipped(HDC hDC, const RECT &rc, Draw draw) {
    const int saved = ::SaveDC(hDC);
    ::IntersectClipRect(hDC, rc.left, rc.top, rc.right, rc.bottom);
    draw();
    ::RestoreDC(hDC, saved);
}

/* A cell of a strip of recent choices: the "none" mark, or draw() clipped to the cell. */
template <class Draw>
void WDrawRecentCell(HDC hDC, const RECT &rc, bool bNone, Draw draw) {
    if (bNone)
        WDrawNoneMark(hDC, rc);
    else
        WDrawClipped(hDC, rc, draw);
}

/* Answers WM_PAINT by handing the paint DC to paint; returns 0, the message's answer. */
template <class Paint>
LRESULT WPaintWindow(HWND hWnd, Paint paint) {
    PAINTSTRUCT ps;
    HDC hDC = ::BeginPaint(hWnd, &ps);
    paint(hDC);
    ::EndPaint(hWnd, &ps);
    return 0;
}

/* The messages every control that paints its whole face answers alike: no erasing
 * (the paint covers the background), WM_PAINT through paint and WM_GETDLGCODE with
 * dlgCode. TRUE, with the answer in *pResult, when the message was one of them. */
template <class Paint>
BOOL WPaintedControlMessage(HWND hWnd, UINT message, UINT dlgCode, Paint paint, LRESULT *pResult) {
    switch (message) {
        case WM_ERASEBKGND:
            *pResult = 1;
            return TRUE;
        case WM_PAINT:
            *pResult = WPaintWindow(hWnd, paint);
            return TRUE;
        case WM_GETDLGCODE:
            *pResult = dlgCode;
            return TRUE;
        default:
            return FALSE;
    }
}
