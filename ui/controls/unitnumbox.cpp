/* Unit number box: an edit for a number with spin arrows at its right. */
#include "ui/controls/unitnumbox.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/base.h"
#include "ui/controls/ctledit.h"
#include "ui/look/look.h"

namespace {

const char kUnitNumBoxClassName[] = "VKX60_UnitNumBox";
constexpr int kEditId = 1;
// SpinStep sets this timer again under the same id at each step, which restarts the wait. Repeats
// closer together than 500 ms therefore put the report off until the steps pause.
constexpr UINT kChangeDelay = 500;
constexpr int kBoxTextRoom = 32;  // at most 31 characters are read

// One per window: CreateBox allocates it, the pointer sits in the window's extra bytes, and
// WM_DESTROY deletes it. The number lives in two places, value and the edit's text; typed tells
// which of them counts.
struct UnitNumBox {
    double value = 0.0;
    double resolution = 0.0;
    double minimum = 0.0;
    double maximum = 100.0;
    int32_t step = 1;
    int32_t unitKind = 0;
    int32_t decimals = 0;
    HWND edit = nullptr;
    // 1 after a user edit: the text then holds the number and value may be stale. SetBoxValue
    // clears it, having just written the text from value.
    int32_t typed = 0;
    int32_t options = 0;
    int32_t textNotifications = 1;
    int32_t focusNotifications = 0;
    UiSpinState spin = {};
    double factor = 1.0;
};

// The edit class's own procedure, the same for every box.
WNDPROC unb_edit_proc = nullptr;

// Null until CreateBox has stored the pointer and again after WM_DESTROY, so callers test it
// before use.
UnitNumBox *BoxOf(HWND window) { return reinterpret_cast<UnitNumBox *>(GetWindowLongPtrA(window, 0)); }

void BoxNotify(HWND window, int code) {
    HWND parent = GetParent(window);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code), reinterpret_cast<LPARAM>(window));
}

// A NaN fails both comparisons and comes back unchanged, which is why SetBoxValue replaces it
// first.
double ClampValue(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Edit strip and spin strip: the spin is 8 dialog units wide at the right, one
// pixel taller at both ends in the 3-D look so that it covers the edit's frame.
void LayoutBox(HWND window, RECT *edit, RECT *arrows) {
    RECT client;
    GetClientRect(window, &client);
    SIZE units = {};
    UiGetDialogBaseUnits(&units);
    int strip = 2 * units.cx;
    if (strip > client.right) strip = client.right;
    *edit = client;
    edit->right = client.right - strip;
    *arrows = client;
    arrows->left = edit->right;
    if (CfgGet3DLook()) {
        arrows->top -= 1;
        arrows->bottom += 1;
    }
}

// Stores the value clamped to the range and shows it; the control's own text
// is no user change and sends no EN_CHANGE.
void SetBoxValue(UnitNumBox *box, double value) {
    if (std::isnan(value)) value = box->minimum;
    box->value = ClampValue(value, box->minimum, box->maximum);
    char text[UNIT_TEXT_SIZE + 8];
    if (box->unitKind == 0) {
        // value keeps its fraction while the text drops it: 37.9 shows as 37, and a step of 1 from
        // there stores 38.9 and shows 38.
        std::snprintf(text, sizeof text, "%.0f", std::trunc(box->value));
        // Truncating -0.5 gives negative zero, which printf writes with its sign.
        if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
    } else {
        const char *formatted = UnitFormatEx(box->value, box->unitKind, box->resolution, box->decimals);
        std::snprintf(text, sizeof text, "%s", formatted ? formatted : "");
    }
    // The edit sends EN_CHANGE from inside SetWindowTextA, so the flag has to be down before the
    // call and up again after it.
    box->textNotifications = 0;
    if (box->edit) SetWindowTextA(box->edit, text);
    box->textNotifications = 1;
    box->typed = 0;
}

// Reads the text: 1 with the value when it is accepted, 0 with what replaces it
// when it is rejected or out of range.
int ReadText(const UnitNumBox *box, double *result) {
    char text[kBoxTextRoom] = "";
    if (box->edit) GetWindowTextA(box->edit, text, sizeof text);
    double parsed = 0.0;
    double low = box->minimum / box->factor, high = box->maximum / box->factor;
    // Text that is no finite number counts as the upper limit, not as the old value: with the
    // range 0 to 100, 4x gives 100.
    if (!UnitParse(text, box->unitKind, &parsed) || !std::isfinite(parsed)) {
        *result = high;
        return 0;
    }
    double v = UnitToInternal(box->unitKind, box->resolution, parsed / box->factor);
    if (v < low) {
        *result = low;
        return 0;
    }
    if (v > high) {
        *result = high;
        return 0;
    }
    *result = v;
    return 1;
}

// Rewrites the text only when it is rejected: with a maximum of 100, 250 becomes 100, while 42
// stays as typed. An accepted text is not copied into value; typed stays set, so UNBM_GETVALUE and
// the next step go on reading the text.
void Commit(UnitNumBox *box) {
    double result;
    if (!ReadText(box, &result)) SetBoxValue(box, result);
}

// Takes the low and high words of WM_VSCROLL. A line code moves the value by extra + 1 steps, the
// end of the scroll reports at once, and any other code just drops the pending report.
void SpinStep(HWND window, UnitNumBox *box, int code, int extra) {
    if (code == SB_LINEUP || code == SB_LINEDOWN) {
        double start = box->value;
        if (box->typed) {
            // The return value can be ignored because start is usable either way: a typed 250 with
            // a maximum of 100 starts the step from 100.
            ReadText(box, &start);
            box->typed = 0;
        }
        int n = extra + 1;
        double next = start;
        if (box->unitKind == 0) {
            double delta = static_cast<double>(box->step) * n * box->factor;
            next = code == SB_LINEUP ? start + delta : start - delta;
        } else {
            UnitStep(box->unitKind, &next, box->step, n, code == SB_LINEUP, box->resolution, box->factor);
        }
        SetBoxValue(box, ClampValue(next, box->minimum, box->maximum));
        if (box->options & UNB_NOTIFY_EVERY_STEP) BoxNotify(window, EN_CHANGE);
        SetTimer(window, UNB_CHANGE_TIMER, kChangeDelay, nullptr);
    } else if (code == SB_ENDSCROLL) {
        // The timer goes first, or its expiry would report the same steps a second time.
        KillTimer(window, UNB_CHANGE_TIMER);
        BoxNotify(window, EN_CHANGE);
    } else {
        KillTimer(window, UNB_CHANGE_TIMER);
    }
}

// Judges the character alone, not its place: with a negative minimum 1-2 can be typed, and
// ReadText decides about the whole text later.
bool CharAllowed(const UnitNumBox *box, WPARAM ch) {
    if ((ch >= '0' && ch <= '9') || ch == '\b') return true;
    if (ch == '.' && box->unitKind != 0) return true;
    if (ch == ',' && box->unitKind == UNIT_PICA) return true;
    if (ch == '-' && box->minimum < 0) return true;
    return false;
}

LRESULT CALLBACK BoxEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // GetKeyState is negative while Ctrl is down; those characters pass, so that shortcuts such as
    // Ctrl+C still reach the edit.
    if (message == WM_CHAR && GetKeyState(VK_CONTROL) >= 0) {
        UnitNumBox *box = BoxOf(GetParent(edit));
        if (box && !CharAllowed(box, wParam)) {
            MessageBeep(0);
            return 0;
        }
    }
    return CtlCallEdit(unb_edit_proc, edit, message, wParam, lParam);
}

// Returning -1 from WM_CREATE makes the window's creation fail. The pointer is stored before the
// edit exists, so messages the window gets while the edit is being created already find the box,
// with edit still null.
LRESULT CreateBox(HWND window, const CREATESTRUCTA *cs) {
    UnitNumBox *box = new (std::nothrow) UnitNumBox;
    if (!box) return -1;
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(box));
    RECT edit, arrows;
    LayoutBox(window, &edit, &arrows);
    RECT at = {0, 0, edit.right - edit.left, edit.bottom - edit.top};
    box->edit = CtlCreateCompanionEdit(window, 0, WS_BORDER | ES_AUTOHSCROLL, at, kEditId, cs->hInstance, BoxEditProc,
                                       &unb_edit_proc);
    if (!box->edit) {
        // Windows destroys the window after the -1; with the pointer cleared, the WM_DESTROY that
        // follows finds no box and does not delete it twice.
        SetWindowLongPtrA(window, 0, 0);
        delete box;
        return -1;
    }
    return 0;
}

// Checks everything before the first assignment, so a refusal leaves the box as it was. Lowering
// the maximum from 100 to 50 turns a stored 80 into 50, but the edit goes on showing 80 until the
// next write.
bool ApplySettings(UnitNumBox *box, const UnitNumBoxSettings *s) {
    // NaN has to be caught by isfinite, since minimum > maximum is false for it.
    if (!s || !std::isfinite(s->minimum) || !std::isfinite(s->maximum) || s->minimum > s->maximum) return false;
    if (!std::isfinite(s->factor) || s->factor == 0.0 || !std::isfinite(s->resolution)) return false;
    if (s->unitKind < 0 || s->unitKind >= UNIT_KIND_COUNT) return false;
    if (s->unitKind != 0 && (s->step < 0 || s->step > 2)) return false;
    box->minimum = s->minimum;
    box->maximum = s->maximum;
    box->step = s->step;
    box->unitKind = s->unitKind;
    box->decimals = s->decimals;
    box->resolution = s->resolution;
    box->factor = s->factor;
    box->options = s->options;
    box->focusNotifications = s->focusNotifications ? 1 : 0;
    box->value = ClampValue(box->value, box->minimum, box->maximum);
    return true;
}

LRESULT CALLBACK UnitNumBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return CreateBox(window, reinterpret_cast<const CREATESTRUCTA *>(lParam));
    UnitNumBox *box = BoxOf(window);
    if (!box) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY:
            KillTimer(window, UNB_CHANGE_TIMER);
            SetWindowLongPtrA(window, 0, 0);
            delete box;
            return 0;
        case WM_SETFOCUS:
            SetFocus(box->edit);
            SendMessageA(box->edit, EM_SETSEL, 0, -1);
            return 0;
        case WM_ENABLE:
            // Disabling a parent leaves the child's own enabled state alone, so it is passed on
            // here.
            EnableWindow(box->edit, wParam != 0);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_PAINT: {
            RECT edit, arrows;
            LayoutBox(window, &edit, &arrows);
            UiSpinPaint(window, &arrows);
            return 0;
        }
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGING:
            if (CtlIsHiding(message, wParam, lParam)) CtlInvalidateUnder(window, 1);
            break;
        case WM_CANCELMODE:
        case WM_LBUTTONUP:
            UiSpinRelease(window, window, &box->spin);
            return 0;
        case WM_SETFONT:
            return SendMessageA(box->edit, WM_SETFONT, wParam, lParam);
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_COMMAND:
            if (LOWORD(wParam) == kEditId && reinterpret_cast<HWND>(lParam) == box->edit) {
                switch (HIWORD(wParam)) {
                    case EN_SETFOCUS:
                        if (box->focusNotifications) BoxNotify(window, EN_SETFOCUS);
                        return 0;
                    case EN_KILLFOCUS:
                        // The commit comes first, so a parent that reads the value in its handler
                        // gets it corrected.
                        Commit(box);
                        if (box->focusNotifications) BoxNotify(window, EN_KILLFOCUS);
                        return 0;
                    case EN_CHANGE:
                        if (box->textNotifications && !box->spin.pressed) {
                            box->typed = 1;
                            BoxNotify(window, EN_CHANGE);
                        }
                        return 0;
                }
            }
            break;
        case WM_TIMER:
            if (wParam == UNB_CHANGE_TIMER) {
                KillTimer(window, UNB_CHANGE_TIMER);
                BoxNotify(window, EN_CHANGE);
            } else {
                UiSpinTimer(window, window, wParam, &box->spin);
            }
            return 0;
        case WM_VSCROLL:
            SpinStep(window, box, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN: {
            RECT edit, arrows;
            LayoutBox(window, &edit, &arrows);
            if (message == WM_MOUSEMOVE)
                UiSpinMouseMove(window, window, wParam, lParam, &arrows, &box->spin, 0);
            else
                UiSpinPress(window, wParam, lParam, &arrows, &box->spin);
            return 0;
        }
        case UNBM_GETSETTINGS: {
            auto *s = reinterpret_cast<UnitNumBoxSettings *>(lParam);
            if (!s) return 0;
            *s = {box->minimum, box->maximum, box->step,       box->unitKind, box->decimals,
                  box->resolution, box->factor, box->options, box->focusNotifications};
            return 1;
        }
        case UNBM_SETSETTINGS:
            return ApplySettings(box, reinterpret_cast<const UnitNumBoxSettings *>(lParam)) ? 1 : 0;
        case UNBM_GETVALUE: {
            auto *out = reinterpret_cast<double *>(lParam);
            if (!out) return 0;
            *out = box->value;
            // A rejected text still returns 1 here: out then holds the limit that a commit would
            // show, and the edit is left untouched.
            if (box->typed) ReadText(box, out);
            return 1;
        }
        case UNBM_SETVALUE: {
            auto *in = reinterpret_cast<const double *>(lParam);
            if (!in) return 0;
            SetBoxValue(box, *in);
            return 1;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The window extra of one LONG_PTR is the slot that BoxOf reads at offset 0.
int UnitNumBoxRegister(HINSTANCE module) {
    return WinRegisterClass(CtlClassModule(module), kUnitNumBoxClassName, UnitNumBoxWndProc,
                            CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, sizeof(LONG_PTR));
}

int UnitNumBoxUnregister(HINSTANCE module) { return UnregisterClassA(kUnitNumBoxClassName, CtlClassModule(module)) != 0; }
