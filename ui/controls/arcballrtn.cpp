/*
 * Implements a window control that shows a ring of shaded cubes and lets the user turn it by
 * dragging or by typing three angles. The first message to a window of the class creates its
 * object, which then receives that message and the later ones. The rotation is held twice, as a
 * quaternion and as the turned cube geometry, and Reset and Apply change both together. A drag
 * previews on the geometry alone and commits through Apply when it ends, while typed angles and
 * host commands start again from identity. Repainting and refreshing the number boxes are left to
 * the callers of Reset and Apply.
 */
#include "ui/controls/arcballrtn.h"

#include <cmath>
#include <new>

#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "base/base.h"

IMPLEMENT_DYNAMIC(CArcButton, CButton)
IMPLEMENT_DYNAMIC(CArcballRTN, CArcball)

namespace {

const char kArcballClass[] = "VKX60_Arcball";
constexpr double kCubeSize = 0.375;
// Multiplying by kDegrees turns radians into degrees and by kRadians degrees into radians, so 180
// * kRadians is pi.
constexpr double kDegrees = 57.29577951308329;
constexpr double kRadians = 0.017453292519943;
constexpr UnitKind kAngleUnit = 11;  // plain numbers
// Index 0 is the angle, 1 the tilt and 2 the direction, here and in kLabelStrings, m_pBoxes and
// the arrays of values; the orders must stay the same.
constexpr int kBoxIds[3] = {ARC_ID_ANGLE, ARC_ID_TILT, ARC_ID_DIRECTION};
constexpr int kLabelStrings[3] = {IDS_ARCBALL_ANGLE, IDS_ARCBALL_TILT, IDS_ARCBALL_DIRECTION};

int g_failAllocations = 0;

// Tests the window's own style bits, so the controls of the page not shown are passed over when
// the focus moves.
bool IsTabStop(HWND w) {
    LONG style = GetWindowLongA(w, GWL_STYLE);
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

LRESULT CALLBACK _ArcballWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CArcballRTN *control = nullptr;
    if (g_failAllocations > 0)
        g_failAllocations--;
    else
        control = new (std::nothrow) CArcballRTN;
    // Until Attach succeeds the object belongs to this procedure and is deleted here. A message
    // other than the two creation messages gets default handling, and the next one tries again
    // with a new object.
    if (control == nullptr || !control->Attach(window)) {
        delete control;
        // Without its object the window must not come into being.
        if (message == WM_NCCREATE) return FALSE;
        if (message == WM_CREATE) return -1;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // From now on the class library's procedure routes every message to the object.
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    return AfxWndProc(window, message, wParam, lParam);
}

}  // namespace

int ArcballRegisterClass(HINSTANCE module) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(module, kArcballClass, &wc)) return wc.lpfnWndProc == _ArcballWndProc;
    return WinRegisterClass(module, kArcballClass, _ArcballWndProc, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
}

void ArcballFailAllocationsForTest(int count) { g_failAllocations = count; }

// A quaternion holds half the angle: the axis scaled by sin(h), then cos(h). Angle 90, tilt 90,
// direction 0 gives h = 45 degrees and about (0.707, 0, 0, 0.707), a quarter turn about x.
ArcQuaternion ArcFromAngles(double angle, double tilt, double direction) {
    double h = angle * kRadians / 2.0, theta = tilt * kRadians, phi = direction * kRadians;
    double s = std::sin(h);
    ArcQuaternion q = {0.0, 0.0, s * std::cos(theta), std::cos(h)};
    // With no tilt the axis is z itself, x and y stay exactly 0 and the direction has no effect.
    if (theta != 0.0) {
        q.x = s * std::sin(theta) * std::cos(phi);
        q.y = s * std::sin(theta) * std::sin(phi);
    }
    return q;
}

// Angles typed by the user need not come back: with tilt 0 the quaternion holds no trace of the
// direction.
void ArcToAngles(const ArcQuaternion &q, double *angle, double *tilt, double *direction) {
    ArcVector v = {q.x, q.y, q.z};
    *angle = ArcAngle(q) * kDegrees;
    *tilt = ArcPolarAngle(v) * kDegrees;
    *direction = ArcAzimuth(v) * kDegrees;
}

// ---- Buttons ---------------------------------------------------------------------------

LRESULT CArcButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Asking for Tab keeps the dialog manager from moving the focus itself, so the key arrives
    // below as WM_KEYDOWN.
    if (message == WM_GETDLGCODE) return CButton::WindowProc(message, wParam, lParam) | DLGC_WANTTAB;
    if (message == WM_KEYDOWN && wParam == VK_TAB)
        ::SendMessageA(::GetParent(m_hWnd), WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
    return CButton::WindowProc(message, wParam, lParam);
}

// ---- The control -------------------------------------------------------------------------

CArcballRTN::CArcballRTN() : m_savedScene(kCubeSize), m_scene(kCubeSize) {
    m_lights.ambient.SetColour(RGB(96, 96, 96));
    m_lights.directional.SetColour(RGB(160, 160, 160));
    // Three components of this size have squares that sum to 1, so the light's direction has unit
    // length.
    double s = 1.0 / std::sqrt(3.0);
    m_lights.directional.SetDirection({-s, s, s});
    // The lights must be set first, since Reset shades the ring with them.
    Reset();
}

void CArcballRTN::Reset() {
    m_orientation = kArcIdentity;
    ArcCubeRing fresh(kCubeSize);
    // The colours stay: only the geometry starts again.
    for (int i = 0; i < 6; i++) {
        fresh.templateA.base[i] = m_scene.templateA.base[i];
        fresh.templateB.base[i] = m_scene.templateB.base[i];
    }
    m_scene = fresh;
    m_scene.Update(m_lights);
}

// Expects a unit quaternion. The same q turns both the quaternion and the ring; changing one
// without the other would make the numbers disagree with the picture.
void CArcballRTN::Apply(const ArcQuaternion &q) {
    m_orientation = ArcProduct(q, m_orientation);
    // Rounding in long chains of products would otherwise drift off unit length.
    ArcNormalizeQuaternion(&m_orientation);
    m_scene.Rotate(q);
    m_scene.Update(m_lights);
    // The number boxes still show the old angles at this point, but m_orientation is already the
    // new one.
    NotifyParent(ARCN_ORIENTATION);
}

void CArcballRTN::ShowAngles() {
    if (!m_bNumbersCreated) return;
    double values[3];
    ArcToAngles(m_orientation, &values[0], &values[1], &values[2]);
    for (int i = 0; i < 3; i++)
        if (m_pBoxes[i]) m_pBoxes[i]->SetValue(UnitToInternal(kAngleUnit, 0.0, values[i]), -1);
}

void CArcballRTN::OnBeginDrag(const ArcVector &) {
    m_savedOrientation = m_orientation;
    m_savedScene = m_scene;
}

// The rotation is measured from the start of the drag, so it is applied to the saved ring each
// time. Were it added to the current ring, reports of 10 and then 20 degrees would show 30.
// m_orientation keeps its value from before the drag until OnEndDrag.
void CArcballRTN::OnDrag(const ArcQuaternion &rotation) {
    m_scene = m_savedScene;
    m_scene.Rotate(rotation);
    m_scene.Update(m_lights);
}

// The ring already contains the last preview, so both saved states are put back before the
// rotation is applied once. An orientation set by the host during the drag is thereby overwritten.
void CArcballRTN::OnEndDrag(const ArcVector &, const ArcQuaternion &rotation) {
    m_orientation = m_savedOrientation;
    m_scene = m_savedScene;
    Apply(rotation);
    ShowAngles();
}

void CArcballRTN::DrawModel(CArcMemDC *pDC, const ArcViewport &mapping) { m_scene.Draw(pDC->m_hDC, mapping); }

// The result answers WM_CREATE: -1 makes the window's creation fail. The children start with empty
// rectangles and get their places on WM_SIZE.
int CArcballRTN::OnCreateControl() {
    // The ball is drawn over the whole client area: the buttons must stay out of it.
    ModifyStyle(0, WS_CLIPCHILDREN);
    RECT none = {0, 0, 0, 0};
    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    if (!m_resetButton.Create("", buttonStyle, none, this, ARC_ID_RESET)) return -1;
    if (GetStyle() & ARCS_NUMBERS) {
        if (!CreateNumbersPage()) return -1;
        if (!m_switchButton.Create("", buttonStyle, none, this, ARC_ID_SWITCH)) return -1;
    }
    return 0;
}

BOOL CArcballRTN::CreateNumbersPage() {
    RECT none = {0, 0, 0, 0};
    // Labels 0 to 2 name the boxes and 3 to 5 show the degree text beside them. They are created
    // without WS_VISIBLE because the ball is the first page.
    for (int i = 0; i < 6; i++) {
        const char *text = LoadStr(i < 3 ? kLabelStrings[i] : IDS_ARCBALL_DEGREES);
        if (!m_labels[i].Create(text ? text : "", WS_CHILD, none, this, 0xFFFF)) return FALSE;
    }
    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    const double ranges[3][2] = {{-360, 360}, {0, 180}, {-360, 360}};
    for (int i = 0; i < 3; i++) {
        // Sizes are in dialog units, a quarter of the base width and an eighth of the base height:
        // with a base of 8 x 16 the box is 44 x 22 pixels.
        HWND box = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_TABSTOP, 0, 0, 22 * bx / 4, 11 * by / 8,
                                   m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxIds[i])),
                                   WGetResourceInstance(), nullptr);
        m_pBoxes[i] = box ? NumboxFromItem(m_hWnd, kBoxIds[i]) : nullptr;
        if (m_pBoxes[i] == nullptr) return FALSE;
        if (!m_pBoxes[i]->Initialize(nullptr, NBX_INCCOLUMN2, -1, -1, -1, nullptr)) return FALSE;
        m_pBoxes[i]->Setup(ranges[i][0], ranges[i][1], 0.0, nullptr, 0, 0.0, 1.0, kAngleUnit);
        m_pBoxes[i]->Show(SW_HIDE);
    }
    // Must be set before ShowAngles, which does nothing while the flag is 0. Until then WM_COMMAND
    // also ignores the boxes, some of which may not exist yet.
    m_bNumbersCreated = 1;
    UiApplyDialogFont(m_hWnd, UtilGetResourceModule(), 0);
    ShowAngles();
    return TRUE;
}

void CArcballRTN::LayOutButtons(int w, int h) {
    SIZE u = {0, 0};
    UiGetDialogBaseUnits(&u);
    int width = 3 * u.cx, height = 11 * u.cy / 8;
    int top = h - u.cy / 4 - height;
    // WM_SIZE can find a button not created, and the switch button exists only with ARCS_NUMBERS.
    if (m_resetButton.m_hWnd) m_resetButton.MoveWindow(u.cx / 2, top, width, height);
    if (m_switchButton.m_hWnd) m_switchButton.MoveWindow(w - u.cx / 2 - width, top, width, height);
}

void CArcballRTN::LayOutNumbers() {
    if (!m_bNumbersCreated) return;
    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    // With a base height of 16 the labels start at 6, 48 and 90 and the boxes at 2, 44 and 86.
    const int labelRows[3] = {3 * by / 8, 3 * by, 45 * by / 8};
    const int boxRows[3] = {by / 8, 22 * by / 8, 43 * by / 8};
    for (int i = 0; i < 3; i++) {
        m_labels[i].MoveWindow(bx / 4, labelRows[i], 17 * bx / 4, 9 * by / 8);
        m_labels[3 + i].MoveWindow(42 * bx / 4, labelRows[i], 23 * bx / 4, 9 * by / 8);
        RECT rc;
        // These are screen coordinates; only their differences are used, so the box keeps its
        // size.
        m_pBoxes[i]->GetWindowRect(&rc);
        m_pBoxes[i]->MoveWindow(18 * bx / 4, boxRows[i], rc.right - rc.left, rc.bottom - rc.top);
    }
}

void CArcballRTN::OnEnableControl(BOOL enable) {
    const ArcballLook &look = ArcballGetLook();
    if (enable)
        m_scene.SetColours(RGB(255, 0, 0), RGB(0, 0, 255));
    else
        m_scene.SetColours(look.highlight, look.shadow);
    m_scene.Update(m_lights);
    // Names the base class explicitly, because this class's own WindowProc would lead straight
    // back here.
    CArcball::WindowProc(WM_ENABLE, enable, 0);
    // The buttons' look follows the flag just stored, even where their state is unchanged.
    for (CArcButton *button : {&m_resetButton, &m_switchButton}) {
        if (!button->m_hWnd) continue;
        button->EnableWindow(enable);
        button->Invalidate();
    }
    if (!m_bNumbersCreated) return;
    for (CStatic &label : m_labels) label.EnableWindow(enable);
    for (WNumbox *box : m_pBoxes) box->Enable(enable);
}

BOOL CArcballRTN::DrawButton(const DRAWITEMSTRUCT *item) {
    if (item->CtlID != ARC_ID_RESET && item->CtlID != ARC_ID_SWITCH) return FALSE;
    uint32_t flags = m_bEnabled ? UI3D_FLAT : UI3D_FLAT | UI3D_DISABLED;
    if (item->itemState & ODS_SELECTED) flags |= UI3D_PRESSED;
    // The switch button's picture starts 12 pixels to the right of the reset button's in the
    // shared bitmap.
    int x = item->CtlID == ARC_ID_SWITCH ? 12 : 0;
    Ui3DDrawBitmapButton(ArcballGetLook().bitmaps, item->hDC, &item->rcItem, IDB_ARCBALL_BUTTONS, x, 0, 12, 12,
                         flags);
    return TRUE;
}

// The boxes give an absolute orientation, so the old one is cleared before q is applied.
// ShowAngles is not called, which leaves the entries as typed, even a direction that has no effect
// at tilt 0.
void CArcballRTN::FromNumbers() {
    double values[3];
    for (int i = 0; i < 3; i++) values[i] = UnitFromInternal(kAngleUnit, 0.0, m_pBoxes[i]->GetValue(-1));
    ArcQuaternion q = ArcFromAngles(values[0], values[1], values[2]);
    Reset();
    Apply(q);
}

void CArcballRTN::SwitchPages() {
    if (!m_bNumbersCreated) return;
    // The switch button stays visible on both pages, as it is the way back; the reset button
    // belongs to the ball page.
    m_bNumbersShown = !m_bNumbersShown;
    int numbers = m_bNumbersShown ? SW_SHOW : SW_HIDE;
    for (CStatic &label : m_labels) label.ShowWindow(numbers);
    for (WNumbox *box : m_pBoxes) box->Show(numbers);
    m_resetButton.ShowWindow(m_bNumbersShown ? SW_HIDE : SW_SHOW);
    RedrawNow();
}

LRESULT CArcballRTN::OnHostMessage(WPARAM command, ArcQuaternion *q) {
    switch (command) {
        case ARC_CMD_RESET:
            Reset();
            ShowAngles();
            return 1;
        case ARC_CMD_SET: {
            if (q == nullptr) return 0;
            // Works on a copy, so the host's quaternion is not normalised. A refused one returns
            // before Reset and leaves the orientation as it was.
            ArcQuaternion unit = *q;
            // A zero quaternion is no rotation at all; anything else is made unit length.
            if (!ArcNormalizeQuaternion(&unit)) return 0;
            Reset();
            Apply(unit);
            ShowAngles();
            return 1;
        }
        case ARC_CMD_GET:
            if (q == nullptr) return 0;
            *q = m_orientation;
            return 1;
        default:
            return 0;
    }
}

void CArcballRTN::FocusFirstChild(bool last) {
    HWND found = nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!IsTabStop(child)) continue;
        found = child;
        // Going forwards the first match is enough; for the last one the walk runs to the end and
        // keeps the latest match.
        if (!last) break;
    }
    if (found) ::SetFocus(found);
}

// Takes the parameters of WM_NEXTDLGCTL: with direct nonzero, previous is the handle of the window
// to focus, otherwise nonzero means backwards.
void CArcballRTN::NextChild(WPARAM previous, LPARAM direct) {
    if (direct) {
        ::SetFocus(reinterpret_cast<HWND>(previous));
        return;
    }
    // The focus may be in a window nested inside a child, so climb to the direct child, whose
    // siblings are then searched.
    HWND holder = ::GetFocus();
    while (holder && ::GetParent(holder) != m_hWnd) holder = ::GetParent(holder);
    if (holder) {
        UINT step = previous ? GW_HWNDPREV : GW_HWNDNEXT;
        for (HWND w = ::GetWindow(holder, step); w; w = ::GetWindow(w, step)) {
            if (IsTabStop(w)) {
                ::SetFocus(w);
                return;
            }
        }
    }
    // Past the last child (or the first), or the focus is elsewhere: the dialog moves on.
    HWND parent = ::GetParent(m_hWnd);
    if (parent) ::SendMessageA(parent, WM_NEXTDLGCTL, previous, 0);
}

LRESULT CArcballRTN::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            LRESULT r = CWnd::WindowProc(message, wParam, lParam);
            if (r == -1) return -1;
            return OnCreateControl();
        }
        case WM_LBUTTONDOWN:
        case WM_SETCURSOR:
            // On the numbers page these messages bypass CArcball, so a click there cannot start a
            // drag on a ball that is not shown.
            if (m_bNumbersShown) return CWnd::WindowProc(message, wParam, lParam);
            break;
        case WM_SIZE:
            CArcball::WindowProc(message, wParam, lParam);
            LayOutButtons(LOWORD(lParam), HIWORD(lParam));
            // Done for the hidden page too, so that it is in place when the user switches to it.
            LayOutNumbers();
            return 0;
        case WM_PAINT:
            if (m_bNumbersShown) {
                PAINTSTRUCT ps;
                HDC dc = ::BeginPaint(m_hWnd, &ps);
                RECT rc;
                GetClientRect(&rc);
                // Remakes the brushes, so the face brush must be fetched after this call, not
                // before.
                ArcballRefreshLook();
                if (dc) ::FillRect(dc, &rc, ArcballGetLook().faceBrush);
                ::EndPaint(m_hWnd, &ps);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            if (m_bNumbersShown) return CWnd::WindowProc(message, wParam, lParam);
            // Claims the background is erased without touching it, which avoids a flash before the
            // ball is painted over it.
            return 1;
        case WM_ENABLE:
            OnEnableControl(static_cast<BOOL>(wParam));
            return 0;
        case WM_CTLCOLORSTATIC: {
            const ArcballLook &look = ArcballGetLook();
            ::SetBkColor(reinterpret_cast<HDC>(wParam), look.face);
            // The brush still belongs to the shared look; the label only paints with it.
            return reinterpret_cast<LRESULT>(look.faceBrush);
        }
        case WM_DRAWITEM:
            if (DrawButton(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam))) return TRUE;
            break;
        case WM_SETFOCUS:
            // Entering with Shift held, as when tabbing backwards, starts at the last child.
            FocusFirstChild(GetKeyState(VK_SHIFT) < 0);
            return 0;
        case WM_COMMAND: {
            int id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == ARC_ID_ANGLE || id == ARC_ID_TILT || id == ARC_ID_DIRECTION) {
                if (m_bNumbersCreated && (code == NBXN_COMMIT || code == NBXN_STEP || code == NBXN_TYPED))
                    FromNumbers();
                return 0;
            }
            // A nonzero lParam means the command comes from a control, not from a menu or
            // accelerator.
            if (id == ARC_ID_SWITCH && lParam) {
                SwitchPages();
                return 0;
            }
            // Unlike the host's ARC_CMD_RESET, the user's reset notifies the parent and repaints,
            // neither of which Reset does itself.
            if (id == ARC_ID_RESET && lParam) {
                Reset();
                ShowAngles();
                NotifyParent(ARCN_ORIENTATION);
                RedrawNow();
                return 0;
            }
            break;
        }
        case WM_NEXTDLGCTL:
            NextChild(wParam, lParam);
            return 0;
        case ARCM_ORIENTATION:
            return OnHostMessage(wParam, reinterpret_cast<ArcQuaternion *>(lParam));
        default:
            break;
    }
    return CArcball::WindowProc(message, wParam, lParam);
}
