/*
 * Implements a small push button as a window class whose state word sits in the window's own extra
 * bytes, with one file-wide pressed flag beside it. The class has to be registered before a button
 * can be created. Mouse messages move the capture and the flag, and painting needs both to show
 * the pushed look, so a button without the capture stays raised while another is held. A finished
 * click, a press in the notify-at-press mode or the space bar ends in a synchronous WM_COMMAND to
 * the parent.
 */
#include "ui/controls/morebtn.h"

#include "ui/look/look.h"
#include "base/base.h"

namespace {

const char kMoreBtnClassName[] = "VKX60_MoreBtn";

// On while the pointer, captured by a button, is inside it. One for all buttons:
// only one of them can hold the capture.
bool morebtn_pressed = false;
// Module the class was registered for, null while it is not registered. Unregistering has to name
// the same module.
HINSTANCE morebtn_module = nullptr;

uint32_t GlyphOf(int state) {
    switch (state & MOREBTN_ARROW_MASK) {
        case MOREBTN_ARROW_UP: return UI3D_GLYPH_UP;
        case MOREBTN_ARROW_DOWN: return UI3D_GLYPH_DOWN;
        case MOREBTN_ARROW_LEFT: return UI3D_GLYPH_LEFT;
        case MOREBTN_ARROW_RIGHT: return UI3D_GLYPH_RIGHT;
        default: return 0;  // no arrow
    }
}

void RepaintNow(HWND button) {
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
}

void NotifyOwner(HWND button) {
    SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), 0),
                 reinterpret_cast<LPARAM>(button));
}

// With the capture held the pointer can lie left of or above the button, so the coordinates are
// read as signed: 0xFFFB is -5, not 65531.
bool PointerInside(HWND button, LPARAM point) {
    RECT client;
    GetClientRect(button, &client);
    POINT p = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    return PtInRect(&client, p) != 0;
}

void PaintButton(HWND button) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(button, &ps);
    RECT client;
    GetClientRect(button, &client);
    int state = static_cast<int>(GetWindowLongA(button, 0));
    bool disabled = !IsWindowEnabled(button);
    bool down = GetCapture() == button && morebtn_pressed;
    // Disabled wins over pushed, so a button disabled during a press is painted disabled.
    uint32_t flags = GlyphOf(state) | (disabled ? 0x14u : down ? 0x12u : 0x10u);
    if (state & MOREBTN_WITH_TEXT) {
        char text[80];
        GetWindowTextA(button, text, sizeof text);
        Ui3DDrawTextGlyphButton(dc, &client, flags, text);
    } else {
        Ui3DDrawGlyphButton(dc, &client, flags);
    }
    // DrawFocusRect draws in XOR, so the frame must come after the button face has been painted.
    if (GetFocus() == button && !down && !disabled) {
        RECT focus = {client.left + 2, client.top + 2, client.right - 3, client.bottom - 3};
        DrawFocusRect(dc, &focus);
    }
    EndPaint(button, &ps);
}

LRESULT CALLBACK MoreBtnWndProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            MoreBtnSetState(button, MOREBTN_ARROW_UP);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(button, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            PaintButton(button);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                NotifyOwner(button);
                RepaintNow(button);
            }
            return 0;
        case WM_LBUTTONDOWN:
            morebtn_pressed = true;
            SetFocus(button);
            SetCapture(button);
            if (GetWindowLongA(button, 0) & MOREBTN_NOTIFY_AT_PRESS) {
                RepaintNow(button);
                // The parent's handler runs inside this call and may move the capture, which is
                // why the capture is tested again before it is released.
                NotifyOwner(button);
                // The press is the whole click: nothing is left for the release.
                if (GetCapture() == button) ReleaseCapture();
                morebtn_pressed = false;
            }
            RepaintNow(button);
            return 0;
        case WM_MOUSEMOVE:
            if (GetCapture() == button) {
                bool inside = PointerInside(button, lParam);
                if (inside != morebtn_pressed) {
                    morebtn_pressed = inside;
                    RepaintNow(button);
                }
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            // After a notify-at-press click the capture is already gone, so the later release
            // stops here and sends no second command.
            if (GetCapture() == button) {
                ReleaseCapture();
                if (morebtn_pressed) {
                    morebtn_pressed = false;
                    RepaintNow(button);
                }
                // Tests the release point itself because the flag has just been cleared.
                // WM_CANCELMODE carries no point and drops the click.
                if (message == WM_LBUTTONUP && PointerInside(button, lParam)) NotifyOwner(button);
            }
            return 0;
        default:
            return DefWindowProcA(button, message, wParam, lParam);
    }
}

}  // namespace

void MoreBtnSetState(HWND button, int state) {
    SetWindowLongA(button, 0, state);
    RepaintNow(button);
}

void MoreBtnSetDlgItemState(HWND dialog, int itemId, int state) {
    HWND item = GetDlgItem(dialog, itemId);
    if (item) MoreBtnSetState(item, state);
}

int MoreBtnRegister(HINSTANCE module) {
    HINSTANCE target = UtilGetResourceModule() ? UtilGetResourceModule() : module;
    // The state word at offset 0 needs four extra window bytes in the class. The background is a
    // system colour index plus one, as window classes expect.
    if (!WinRegisterClass(target, kMoreBtnClassName, MoreBtnWndProc, CS_HREDRAW | CS_VREDRAW, 4,
                          LoadCursorA(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        return 0;
    morebtn_module = target;
    return 1;
}

int MoreBtnUnregister(HINSTANCE module) {
    // The class lives with the module it was registered for, which need not be the
    // one the caller names; otherwise it would outlive the library and block the
    // next registration.
    HINSTANCE target = morebtn_module ? morebtn_module : module;
    // Fails while a button of the class still exists. The module is then kept, so a later call can
    // try again.
    if (!UnregisterClassA(kMoreBtnClassName, target)) return 0;
    morebtn_module = nullptr;
    return 1;
}
