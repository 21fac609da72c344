/* Helpers shared by the custom controls. */
#include "ui/controls/ctledit.h"

#include "base/base.h"
#include "ui/look/look.h"

// Gives the custom controls a module for their window classes, a repaint of the parent's area
// beneath them, a test for the messages that hide them, and a subclassed child edit. The functions
// keep no state: CtlCreateCompanionEdit hands the edit's own procedure to the caller, which passes
// it back to CtlCallEdit.
HINSTANCE CtlClassModule(HINSTANCE given) {
    HINSTANCE module = UtilGetResourceModule();
    return module ? module : given;
}

void CtlInvalidateUnder(HWND control, int grow, BOOL erase) {
    HWND parent = GetParent(control);
    RECT r;
    if (!parent || !WinGetDlgItemRect(parent, GetDlgCtrlID(control), &r)) return;
    InflateRect(&r, grow, grow);
    InvalidateRect(parent, &r, erase);
}

bool CtlIsHiding(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOWWINDOW) return !wParam;
    return message == WM_WINDOWPOSCHANGING && (reinterpret_cast<const WINDOWPOS *>(lParam)->flags & SWP_HIDEWINDOW);
}

HWND CtlCreateCompanionEdit(HWND control, DWORD exStyle, DWORD style, const RECT &rect, int id,
                            HINSTANCE module, WNDPROC subclass, WNDPROC *original) {
    HWND edit = CreateWindowExA(exStyle, "Edit", "", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, control,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
    if (!edit) return nullptr;
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass)));
    // If `subclass` were stored as the original, CtlCallEdit would call it again without end, so
    // *original then keeps its earlier value.
    if (old != subclass) *original = old;
    if (CfgGet3DLook()) UiSubclassCtl3D(edit);
    HWND parent = GetParent(control);
    HFONT font = parent ? reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    if (font && GetObjectType(font) == OBJ_FONT) SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    return edit;
}

LRESULT CtlCallEdit(WNDPROC original, HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // With a null original, as for a message that arrives before SetWindowLongPtrA has returned
    // the procedure, the default window procedure answers.
    if (!original) return DefWindowProcA(edit, message, wParam, lParam);
    return CallWindowProcA(original, edit, message, wParam, lParam);
}
