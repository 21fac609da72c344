/*
 * Draws a round dial whose needle stands at an angle in whole degrees, counted anticlockwise from
 * the right, and lets the mouse, the keys and an optional edit field change it. Each window owns a
 * CircleRecord from WM_CREATE to WM_DESTROY. Mouse points become an angle through CircleAngleOf
 * and Snap, keys step and clamp, and both end in SetAngle, which tells the parent by WM_NOTIFY;
 * typed text goes through TakeEditText. WM_COMMAND follows on a key or button release and when
 * text is read. The drag flag, tip icon and edit procedure are shared by all circles.
 */
#include "ui/controls/circle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <new>

#include "base/base.h"
#include "ui/look/look.h"
#include "ui/controls/ctledit.h"
#include "resources/resource.h"

namespace {

const char kCircleClassName[] = "VKX60_Circle";
// An identifier for the edit's timer, not a time; the wait is the next constant, in milliseconds.
constexpr UINT_PTR kEditTimer = 2000;
constexpr UINT kEditDelay = 1000;

// The pointer to it sits in the window's extra bytes at offset 0. CIRCLE_SETRANGE keeps 0 <=
// minimum < maximum <= 360; value is never 360, because a full turn is stored as 0; edit stays
// null without an edit style.
struct CircleRecord {
    int32_t minimum;
    int32_t maximum;
    int32_t value;
    int32_t step;
    HWND edit;
    MemHandle set;
};

// Shared by every circle: only the window holding the capture drags.
bool circle_dragging = false;
HICON circle_tip = nullptr;
UINT circle_tip_id = 0;
WNDPROC circle_edit_proc = nullptr;

// Cosine times 10000 for 0 to 90 degrees; CircleCos mirrors it for the other quarters. The values
// must keep falling, since CircleAngleOf stops its search at the first one not above the wanted
// cosine.
const int32_t kCosTable[91] = {
    10000, 9998, 9994, 9986, 9976, 9962, 9945, 9925, 9903, 9877,
    9848, 9816, 9781, 9744, 9703, 9659, 9613, 9563, 9511, 9455,
    9397, 9336, 9272, 9205, 9135, 9063, 8988, 8910, 8829, 8746,
    8660, 8572, 8480, 8387, 8290, 8192, 8090, 7986, 7880, 7771,
    7660, 7547, 7431, 7314, 7193, 7071, 6947, 6820, 6691, 6561,
    6428, 6293, 6157, 6018, 5878, 5736, 5592, 5446, 5299, 5150,
    5000, 4848, 4695, 4540, 4384, 4226, 4067, 3907, 3746, 3584,
    3420, 3256, 3090, 2924, 2756, 2588, 2419, 2250, 2079, 1908,
    1736, 1564, 1392, 1219, 1045, 872, 698, 523, 349, 175,
    0,
};

CircleRecord *CircleOf(HWND circle) { return reinterpret_cast<CircleRecord *>(GetWindowLongPtrA(circle, 0)); }

POINT PointAt(int cx, int cy, int radius, int degrees) {
    // Multiplies before dividing to keep precision, and subtracts y because window y grows
    // downwards: radius 29 at 45 degrees is 20 right and 20 up.
    return POINT{cx + radius * CircleCos(degrees) / 10000, cy - radius * CircleSin(degrees) / 10000};
}

// The grid of the step from the minimum; with `inRange` (the mouse) an angle
// outside a partial range first goes to the end nearer round the circle.
int Snap(int a, const CircleRecord &r, bool inRange) {
    // A step below 1 would keep the grid loop from ending.
    int lo = r.minimum, hi = r.maximum, step = r.step > 0 ? r.step : 1;
    if (inRange && hi != 360 && !(a > lo && a < hi)) {
        // For the range 0 to 90, an angle of 200 is 110 from 90 and 160 from 360, so it goes to
        // 90; 300 is nearer to 360 and goes to 0.
        if (hi <= a && a < lo + 360)
            a = std::abs(a - hi) >= std::abs(a - (lo + 360)) ? lo : hi;
        else
            a = std::abs(a + 360 - hi) < std::abs(a - lo) ? hi : lo;
    }
    // The ends are kept even when they are off the grid. Otherwise the nearer grid point wins and
    // a tie goes up: with step 45 from 0, 100 lies between 90 and 135 and becomes 90.
    if (a != hi && a != lo) {
        int g = lo;
        while (g < hi && g <= a) g += step;
        int below = g - step;
        a = std::abs(g - a) <= std::abs(below - a) ? g : below;
    }
    return a == 360 ? 0 : a;
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void ShowInEdit(const CircleRecord &r) {
    if (!r.edit) return;
    char text[16];
    snprintf(text, sizeof text, "%d", static_cast<int>(r.value));
    SetWindowTextA(r.edit, text);
}

void SetAngle(HWND circle, CircleRecord *r, int value, bool notify) {
    r->value = value == 360 ? 0 : value;
    ShowInEdit(*r);
    InvalidateRect(circle, nullptr, FALSE);
    if (notify) {
        NMHDR header = {};
        header.hwndFrom = circle;
        header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(circle));
        // The code field carries the new angle itself, so the parent needs no query.
        header.code = static_cast<UINT>(r->value);
        SendMessageA(GetParent(circle), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }
    UpdateWindow(circle);
}

void NotifyCommand(HWND circle) {
    SendMessageA(GetParent(circle), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(circle), 0),
                 reinterpret_cast<LPARAM>(circle));
}

// The edit strip and the dial share the client rectangle (item 6 of the layout).
void LayoutCircle(HWND circle, const CircleRecord &r, RECT *edit, RECT *dial, int *editHeight) {
    RECT client;
    GetClientRect(circle, &client);
    *edit = *dial = client;
    LONG style = GetWindowLongA(circle, GWL_STYLE);
    if (!(style & (CIRCLE_EDIT_RIGHT | CIRCLE_EDIT_LEFT))) return;
    int width = 0, height = 0;
    if (r.edit) {
        RECT inside;
        // Once the edit exists its real width is used and height stays 0, so the edit rectangle
        // has a usable height only before creation.
        GetClientRect(r.edit, &inside);
        width = inside.right;
    } else {
        HDC screen = GetDC(nullptr);
        char low[16], high[16];
        int lowLength = snprintf(low, sizeof low, "%d", static_cast<int>(r.minimum));
        int highLength = snprintf(high, sizeof high, "%d", static_cast<int>(r.maximum));
        SIZE lowSize = {}, highSize = {};
        GetTextExtentPoint32A(screen, low, lowLength, &lowSize);
        GetTextExtentPoint32A(screen, high, highLength, &highSize);
        ReleaseDC(nullptr, screen);
        // Adds about half a digit as margin: if "360" measures 24 by 16, a digit is 8, halved to
        // 4, and the field becomes 28 wide and 20 high.
        int average = highSize.cx / highLength;
        if (highLength > 1) average /= 2;
        width = (lowSize.cx > highSize.cx ? lowSize.cx : highSize.cx) + average;
        height = highSize.cy + highSize.cy / 4;
    }
    if (style & CIRCLE_EDIT_RIGHT) {
        edit->left = client.right - width;
        dial->right = edit->left - 1;
    } else {
        edit->right = client.left + width;
        dial->left = edit->right + 1;
    }
    edit->bottom = edit->top + height;
    if (editHeight) *editHeight = height;
}

void PaintCircle(HWND circle, CircleRecord *r) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(circle, &ps);
    RECT client;
    GetClientRect(circle, &client);
    UINT dial = r->maximum == 90 ? IDB_CIRCLE_DIAL_QUARTER
                : r->maximum == 180 ? IDB_CIRCLE_DIAL_HALF : IDB_CIRCLE_DIAL;
    Ui3DDrawBitmap(r->set, dc, &client, dial, 0, 0, 0, 0, UI3D_PRESSED);

    // The centre is that of the whole client area, not of the dial part from LayoutCircle; Drag
    // uses the same point, so needle and pointer agree.
    int cx = client.right / 2, cy = client.bottom / 2;
    int v = r->value;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    POINT tip = PointAt(cx, cy, 29, v), root = PointAt(cx, cy, 13, v);
    POINT left = PointAt(cx, cy, 17, v + 7), right = PointAt(cx, cy, 17, v - 7);
    MoveToEx(dc, tip.x, tip.y, nullptr);
    LineTo(dc, root.x, root.y);
    LineTo(dc, left.x, left.y);
    MoveToEx(dc, root.x, root.y, nullptr);
    LineTo(dc, right.x, right.y);
    SelectObject(dc, oldPen);

    UINT tipId = (GetWindowLongA(circle, GWL_STYLE) & CIRCLE_TIP_ALT) ? IDI_CIRCLE_TIP_ALT : IDI_CIRCLE_TIP;
    if (!circle_tip || circle_tip_id != tipId) {
        circle_tip = LoadIconA(UtilGetResourceModule(), MAKEINTRESOURCEA(tipId));
        circle_tip_id = tipId;
    }
    if (circle_tip) DrawIcon(dc, tip.x - 6, tip.y - 6, circle_tip);
    EndPaint(circle, &ps);
}

void CircleKey(HWND circle, CircleRecord *r, UINT message, WPARAM key, LPARAM lParam) {
    int old = r->value, value = old, step = r->step;
    switch (key) {
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE: {
            HWND parent = GetParent(circle);
            // Hands focus and key to the parent, so a dialog key pressed in the dial or its edit
            // still reaches the owner.
            SetFocus(parent);
            SendMessageA(parent, message, key, lParam);
            return;
        }
        case VK_PRIOR: value = old + 2 * step; break;
        case VK_NEXT: value = old - 2 * step; break;
        case VK_END: value = r->maximum; break;
        case VK_HOME: value = r->minimum; break;
        case VK_LEFT:
        case VK_DOWN: value = old - step; break;
        case VK_UP:
        case VK_RIGHT: value = old + step; break;
        default: return;
    }
    // Keys clamp but do not snap. With the full range and step 45, up from 315 gives 360, stored
    // as 0, while down from 0 is held at 0 and does not wrap.
    value = ClampInt(value, r->minimum, r->maximum);
    if (value != old) SetAngle(circle, r, value, true);
}

void Drag(HWND circle, CircleRecord *r, LPARAM point) {
    RECT client;
    GetClientRect(circle, &client);
    // The casts keep the sign: with the mouse captured, a point left of or above the window is
    // negative, 0xFFF6 being -10.
    int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
    int angle = Snap(CircleAngleOf(x - client.right / 2, client.bottom / 2 - y), *r, true);
    if (angle != r->value) SetAngle(circle, r, angle, true);
}

// Reads the edit: live while typing (the text clamped, the timer restarted) or
// committed (the text snapped too, the timer stopped).
void TakeEditText(HWND edit, bool commit) {
    HWND circle = GetParent(edit);
    CircleRecord *r = CircleOf(circle);
    if (!r) return;
    if (commit) KillTimer(edit, kEditTimer);
    char text[16];
    int length = GetWindowTextA(edit, text, sizeof text);
    // An empty field leaves the angle alone, so the user can clear it and type anew.
    if (length <= 0) return;
    int typed = atoi(text);
    int number = ClampInt(typed, r->minimum, r->maximum);
    int angle = Snap(number, *r, false);
    // While typing, the text shows the clamped number and only the dial snaps. With the full range
    // and step 45, "100" stays in the field and the needle goes to 90; the commit then writes 90.
    int shown = commit ? angle : number;
    char again[16];
    int againLength = snprintf(again, sizeof again, "%d", shown);
    // Writing the text moves the caret, so it is done only on a difference. The length test
    // catches "007", whose value alone would match.
    if (shown != typed || againLength != length) SetWindowTextA(edit, again);
    if (!commit) SetTimer(edit, kEditTimer, kEditDelay, nullptr);
    if (angle != r->value) {
        // Set directly, since SetAngle would overwrite the typed text with the snapped angle.
        r->value = angle;
        InvalidateRect(circle, nullptr, FALSE);
        UpdateWindow(circle);
    }
    NotifyCommand(circle);
}

LRESULT CALLBACK CircleEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC own = circle_edit_proc;
    switch (message) {
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT:
                case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
                    SendMessageA(GetParent(edit), message, wParam, lParam);
                    return 0;
                default: break;
            }
            break;
        case WM_KEYUP: TakeEditText(edit, false); break;
        case WM_KILLFOCUS: TakeEditText(edit, true); break;
        case WM_TIMER:
            if (wParam == kEditTimer) {
                TakeEditText(edit, true);
                return 0;
            }
            break;
        default: break;
    }
    // The parent may destroy the window while handling a notification sent above; a dead handle
    // must not be passed on.
    if (!IsWindow(edit)) return 0;
    return CallWindowProcA(own, edit, message, wParam, lParam);
}

int CreateCircle(HWND circle, const CREATESTRUCTA *cs) {
    CircleRecord *r = new (std::nothrow) CircleRecord();
    if (!r) return -1;
    SetWindowLongPtrA(circle, 0, reinterpret_cast<LONG_PTR>(r));
    circle_dragging = false;
    r->minimum = 0;
    r->maximum = 360;
    r->value = 0;
    r->step = 45;
    r->set = Ui3DInit(UtilGetResourceModule());
    if (!(cs->style & (CIRCLE_EDIT_RIGHT | CIRCLE_EDIT_LEFT))) return 0;

    RECT edit, dial;
    int height = 0;
    LayoutCircle(circle, *r, &edit, &dial, &height);
    // The strip is sized to the widest number's text, less the border: without
    // ES_AUTOHSCROLL the edit would refuse the last digit of "360".
    r->edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, edit.left, edit.top,
                              edit.right - edit.left, height, circle, nullptr, cs->hInstance, nullptr);
    if (!r->edit) {
        // Creation fails with -1, so everything made so far is undone here. With the slot at null,
        // a later WM_DESTROY finds no record and does not free it twice.
        Ui3DTerm(r->set);
        SetWindowLongPtrA(circle, 0, 0);
        delete r;
        return -1;
    }
    if (CfgGet3DLook()) UiSubclassCtl3D(r->edit);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetParent(circle), WM_GETFONT, 0, 0));
    if (font && GetObjectType(font) == OBJ_FONT) SendMessageA(r->edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(r->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CircleEditProc)));
    if (!circle_edit_proc) circle_edit_proc = previous;
    ShowInEdit(*r);
    return 0;
}

LRESULT CALLBACK CircleWndProc(HWND circle, UINT message, WPARAM wParam, LPARAM lParam) {
    CircleRecord *r = CircleOf(circle);
    if (message == WM_CREATE) return CreateCircle(circle, reinterpret_cast<CREATESTRUCTA *>(lParam));
    if (!r) return DefWindowProcA(circle, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY:
            if (r->edit) KillTimer(r->edit, kEditTimer);
            Ui3DTerm(r->set);
            // The slot is cleared because the edit outlives this message: child windows are
            // destroyed after the parent's WM_DESTROY, and TakeEditText must then find null.
            SetWindowLongPtrA(circle, 0, 0);
            delete r;
            circle_tip = nullptr;
            return 0;
        case WM_SETFOCUS:
            if (r->edit) {
                SetFocus(r->edit);
                SendMessageA(r->edit, EM_SETSEL, 0, -1);
            }
            InvalidateRect(circle, nullptr, FALSE);
            UpdateWindow(circle);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(circle, nullptr, FALSE);
            UpdateWindow(circle);
            return 0;
        case WM_ENABLE:
            if (r->edit) {
                EnableWindow(r->edit, wParam != 0);
                InvalidateRect(circle, nullptr, FALSE);
            }
            return 0;
        case WM_PAINT:
            PaintCircle(circle, r);
            return 0;
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGING:
            if (CtlIsHiding(message, wParam, lParam)) CtlInvalidateUnder(circle, 1, FALSE);
            break;
        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move between controls.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            CircleKey(circle, r, message, wParam, lParam);
            return 0;
        case WM_KEYUP:
            NotifyCommand(circle);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT edit, dial;
            LayoutCircle(circle, *r, &edit, &dial, nullptr);
            POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (PtInRect(&dial, p)) {
                circle_dragging = true;
                SetCapture(circle);
                SetFocus(circle);
                Drag(circle, r, lParam);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            // Only while this window holds the capture: a drag cut short elsewhere
            // must not turn another circle's needle.
            if (circle_dragging && GetCapture() == circle) Drag(circle, r, lParam);
            return 0;
        case WM_CAPTURECHANGED:
            circle_dragging = false;
            return 0;
        case WM_LBUTTONUP:
            circle_dragging = false;
            NotifyCommand(circle);
            // The parent may have moved the capture while handling WM_COMMAND, so it is released
            // only if still held here.
            if (GetCapture() == circle) ReleaseCapture();
            return 0;
        case CIRCLE_SETRANGE: {
            int lo = static_cast<int>(wParam), hi = static_cast<int>(lParam);
            if (lo < 0 || lo >= hi || hi > 360) return 0;
            r->minimum = lo;
            r->maximum = hi;
            // The value is clamped but not snapped, and the parent is not notified: 200 becomes 90
            // in the range 0 to 90.
            SetAngle(circle, r, ClampInt(r->value, lo, hi), false);
            return 1;
        }
        case CIRCLE_SETSTEP:
            if (static_cast<int>(wParam) < 1) return 0;
            r->step = static_cast<int32_t>(wParam);
            return 1;
        case CIRCLE_GETVALUE:
            return r->value;
        case CIRCLE_SETVALUE:
            SetAngle(circle, r, ClampInt(static_cast<int>(wParam), r->minimum, r->maximum), false);
            // Answers what was stored: 400 in the full range is clamped to 360 and comes back as
            // 0.
            return r->value;
        default:
            break;
    }
    return DefWindowProcA(circle, message, wParam, lParam);
}

}  // namespace

int CircleCos(int degrees) {
    // Cosine is even, so the sign can be dropped; 64 bits also hold the absolute value of the
    // smallest int. 200 gives -9397, 300 gives 5000.
    int r = static_cast<int>(std::abs(static_cast<long long>(degrees)) % 360);
    if (r <= 90) return kCosTable[r];
    if (r <= 180) return -kCosTable[180 - r];
    if (r <= 270) return -kCosTable[r - 180];
    return kCosTable[360 - r];
}

int CircleSin(int degrees) { return CircleCos(degrees - 90); }

int CircleAngleOf(int dx, int dy) {
    // 64 bits: a pointer far outside the control during a drag makes these
    // products too large for 32.
    int64_t ax = 100 * std::llabs(static_cast<int64_t>(dx)), ay = 100 * std::llabs(static_cast<int64_t>(dy));
    int64_t sum = ax * ax + ay * ay;
    if (sum == 0) return 0;
    // The smallest length whose square reaches the sum.
    int64_t length = static_cast<int64_t>(std::sqrt(static_cast<double>(sum)));
    // The hypotenuse is at least the longer side; holding length to that keeps c between -10000
    // and 10000, the span of the table.
    int64_t floor = ax > ay ? ax : ay;
    if (length < floor) length = floor;
    while (length > floor && (length - 1) * (length - 1) >= sum) length--;
    while (length * length < sum) length++;
    // The factor 100 in length makes c the cosine times 10000. For dx = 3, dy = 4, length is 500
    // and c is 6000, between 6018 and 5878, and 53 degrees is nearer. dx = -3 mirrors it to 127;
    // dx = 3 with dy = -4 gives 307.
    int64_t c = 1000000 * static_cast<int64_t>(dx) / length;
    int64_t m = c < 0 ? -c : c;
    int i = 0;
    while (i < 90 && m < kCosTable[i]) i++;
    if (i > 0 && std::llabs(kCosTable[i - 1] - m) < std::llabs(kCosTable[i] - m)) i--;
    int angle = c < 0 ? 180 - i : i;
    if (dy < 0 && angle != 0) angle = 360 - angle;
    return angle;
}

int CircleRegister(HINSTANCE module) {
    // The resource module may carry its own arrow; otherwise the system's.
    HCURSOR cursor = LoadCursorA(UtilGetResourceModule(), IDC_ARROW);
    if (!cursor) cursor = LoadCursorA(nullptr, IDC_ARROW);
    // The extra bytes are the slot CircleOf reads. CS_DBLCLKS makes the second press of a quick
    // pair arrive as WM_LBUTTONDBLCLK, which is handled like a first press.
    return WinRegisterClass(module, kCircleClassName, CircleWndProc,
                            CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC, sizeof(CircleRecord *), cursor,
                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

int CircleUnregister(HINSTANCE module) { return UnregisterClassA(kCircleClassName, module) != 0; }
