/*
 * Turns mouse drags over a drawn ball into a rotation and shows the ball through an off-screen
 * context. Window messages go to the button and move handlers, which update m_drag with the
 * mathematics functions, call the hooks, redraw and tell the parent. A press takes a window DC and
 * opens the memory context, and both stay held until the release, a lost capture or the window's
 * destruction. Drags with Ctrl are held to great circles chosen from the axis and pole tables.
 * Colours, brushes and bitmaps are shared by all arcball objects and counted by user.
 */
#include "ui/controls/arcball.h"

#include <cmath>

#include "ui/look/look.h"
#include "resources/resource.h"
#include "base/base.h"

IMPLEMENT_DYNAMIC(CArcball, CWnd)

namespace {

constexpr double kS = 0.7071067811865476;

// The look is made by the first arcball object and freed by the last.
ArcballLook g_look = {};
int g_lookUsers = 0;

void DeleteLookBrushes() {
    for (HBRUSH *b : {&g_look.faceBrush, &g_look.shadowBrush, &g_look.highlightBrush}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
}

void LookAddUser() {
    if (g_lookUsers++ > 0) return;
    ArcballRefreshLook();
    g_look.bitmaps = Ui3DInit(UtilGetResourceModule());
    if (g_look.bitmaps) Ui3DLoadBitmap(g_look.bitmaps, IDB_ARCBALL_BUTTONS);
}

void LookRemoveUser() {
    if (g_lookUsers <= 0 || --g_lookUsers > 0) return;
    if (g_look.bitmaps) {
        Ui3DFreeBitmap(g_look.bitmaps, IDB_ARCBALL_BUTTONS);
        Ui3DTerm(g_look.bitmaps);
    }
    g_look.bitmaps = 0;
    DeleteLookBrushes();
}

void SetResourceCursor(int id) {
    HCURSOR cursor = LoadCursorA(UtilGetResourceModule(), MAKEINTRESOURCEA(id));
    if (cursor) SetCursor(cursor);
}

// The axis (of `candidates`, ended by -1) whose plane holds the projection of v
// nearest to v; its index, or -1 when none beats `floor`.
int NearestPlane(const ArcVector &v, const int *candidates, double floor, ArcVector *projection) {
    int best = -1;
    double bestDot = floor;
    for (int i = 0; candidates[i] >= 0; i++) {
        ArcVector p = ArcProjectToPlane(v, kArcAxes[candidates[i]]);
        double d = ArcDot(p, v);
        if (d > bestDot) {
            bestDot = d;
            best = candidates[i];
            *projection = p;
        }
    }
    return best;
}

}  // namespace

const ArcVector kArcAxes[kArcAxisCount] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {kS, kS, 0}, {-kS, kS, 0}};
const ArcVector kArcPoles[kArcPoleCount] = {{0, 0, 1},   {1, 0, 0},   {-1, 0, 0}, {0, 1, 0},  {0, -1, 0},
                                            {-kS, kS, 0}, {kS, -kS, 0}, {kS, kS, 0}, {-kS, -kS, 0}};
// For each pole, the axes at right angles to it, whose great circles run through it; -1 ends a
// row. Pole 1, (1, 0, 0), has a zero dot product with axes 0 and 1.
const int kArcPoleAxes[kArcPoleCount][5] = {{1, 2, 3, 4, -1}, {0, 1, -1}, {0, 1, -1}, {0, 2, -1}, {0, 2, -1},
                                            {0, 3, -1},       {0, 3, -1}, {0, 4, -1}, {0, 4, -1}};

const ArcballLook &ArcballGetLook() { return g_look; }

// Deletes the old brushes first, so none may be selected into a DC at this point; Compose selects
// the former brush back before it returns.
void ArcballRefreshLook() {
    DeleteLookBrushes();
    g_look.face = GetSysColor(COLOR_BTNFACE);
    g_look.shadow = GetSysColor(COLOR_BTNSHADOW);
    g_look.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    g_look.faceBrush = CreateSolidBrush(g_look.face);
    g_look.shadowBrush = CreateSolidBrush(g_look.shadow);
    g_look.highlightBrush = CreateSolidBrush(g_look.highlight);
}

// ---- Mathematics ------------------------------------------------------------------

int ArcMappingRadius(int w, int h) {
    // Half the shorter side less a margin of 8: 100 by 60 gives 30 - 8 = 22. Tiny windows get 1,
    // so the scale is never zero.
    int r = (w < h ? w : h) / 2;
    return r > 8 ? r - 8 : 1;
}

void ArcSetMapping(ArcViewport *mapping, int w, int h) {
    int r = ArcMappingRadius(w, h);
    mapping->scaleX = r;
    // Negative because window y grows downward and the ball's y upward.
    mapping->scaleY = -r;
    mapping->centreX = w / 2;
    mapping->centreY = h / 2;
}

// Inside the unit circle the point is lifted onto the front half of the sphere: (0.6, 0) gets z =
// 0.8. Outside, it is pulled straight in to the rim: (3, 4) has d = 25 and becomes (0.6, 0.8, 0).
ArcVector ArcSpherePoint(const ArcViewport &mapping, int px, int py) {
    ArcVector v = ArcToBall(mapping, px, py);
    double d = v.x * v.x + v.y * v.y;
    if (d <= 1.0) {
        v.z = std::sqrt(1.0 - d);
    } else {
        double s = std::sqrt(d);
        v.x /= s;
        v.y /= s;
        v.z = 0.0;
    }
    return v;
}

// Takes away the part of v along the axis and scales the rest to length 1: (0.6, 0, 0.8) against
// (1, 0, 0) becomes (0, 0, 1). When nothing is left to scale, v comes back unchanged; a result
// behind the ball is flipped to the front.
ArcVector ArcProjectToPlane(const ArcVector &v, const ArcVector &axis) {
    double d = ArcDot(v, axis);
    ArcVector p = {v.x - d * axis.x, v.y - d * axis.y, v.z - d * axis.z};
    if (!ArcNormalize(&p)) return v;
    if (p.z < 0.0) p = {-p.x, -p.y, -p.z};
    return p;
}

ArcVector ArcSnapPoint(const ArcVector &v) {
    double theta = ArcSnapAngle(ArcPolarAngle(v), 24);
    double phi = ArcSnapAngle(ArcAzimuth(v), 24);
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

void ArcDragPress(ArcDragState *s, int px, int py, bool ctrl) {
    s->start = ArcSpherePoint(s->mapping, px, py);
    s->constrained = 0;
    s->axis = 0;
    if (ctrl) {
        s->constrained = 1;
        int best = 0;
        // Between unit vectors the largest dot product means the smallest angle. For (0.6, 0, 0.8)
        // pole 0 wins with 0.8 over 0.6 for pole 1.
        double bestDot = ArcDot(kArcPoles[0], s->start);
        for (int i = 1; i < kArcPoleCount; i++) {
            double d = ArcDot(kArcPoles[i], s->start);
            if (d > bestDot) {
                bestDot = d;
                best = i;
            }
        }
        s->pole = best;
        s->start = kArcPoles[best];
        s->axis = kArcPoleAxes[best][0];
    }
}

void ArcDragChange(ArcDragState *s, int px, int py, bool ctrl) {
    s->current = ArcSpherePoint(s->mapping, px, py);
    if (ctrl) {
        ArcVector p;
        // Ctrl pressed after a free press: the start point itself moves onto the nearest of the
        // five planes, and stays moved when Ctrl is let go.
        if (!s->constrained) {
            static const int kAll[] = {0, 1, 2, 3, 4, -1};
            int axis = NearestPlane(s->start, kAll, 0.0, &p);
            if (axis >= 0) {
                s->axis = axis;
                s->start = p;
            }
        }
        s->start = ArcSnapPoint(s->start);
        if (s->constrained) {
            int axis = NearestPlane(s->current, kArcPoleAxes[s->pole], -HUGE_VAL, &p);
            if (axis >= 0) {
                s->axis = axis;
                s->current = p;
            }
        }
        s->current = ArcSnapPoint(s->current);
    }
    // Measured from the start point, so it is the rotation of the whole drag and not a step since
    // the last move.
    s->rotation = ArcFromVectors(s->start, s->current);
    ArcClean(&s->rotation);
}

// ---- The control ----------------------------------------------------------------------

CArcball::CArcball() { LookAddUser(); }

CArcball::~CArcball() {
    m_memDC.End();
    m_dragDC.Detach();  // given back with its window
    LookRemoveUser();
}

COLORREF CArcball::GetDragColor(int) { return 65535; }  // yellow
void CArcball::OnBeginDrag(const ArcVector &) {}
void CArcball::OnDrag(const ArcQuaternion &) {}
void CArcball::OnEndDrag(const ArcVector &, const ArcQuaternion &) {}
void CArcball::DrawModel(CArcMemDC *, const ArcViewport &) {}

// The object frees itself once its window is gone, so it has to be created with new and not used
// after that.
void CArcball::PostNcDestroy() { delete this; }

void CArcball::NotifyParent(int code) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CArcball::RedrawNow() { ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

// Draws off-screen only, so the memory context has to be open, and callers follow with Transfer to
// show the result.
void CArcball::Compose() {
    RECT rc;
    GetClientRect(&rc);
    HDC dc = m_memDC.m_hDC;
    HGDIOBJ oldPen = ::SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, g_look.faceBrush);
    ::FillRect(dc, &rc, g_look.faceBrush);
    int r = ArcMappingRadius(rc.right, rc.bottom);
    int diameter = 2 * r + 2;
    int x0 = rc.right / 2 - r - 2, y0 = rc.bottom / 2 - r - 2;
    // Highlight at the upper left, shadow at the lower right, face between.
    const struct {
        HBRUSH brush;
        int offset;
    } disks[] = {{g_look.highlightBrush, 0}, {g_look.shadowBrush, 4}, {g_look.faceBrush, 2}};
    // The order matters: the face disk comes last and covers the other two except for a thin
    // crescent on each side. At 100 by 100, r is 42 and the disks start at 6, 10 and 8.
    for (const auto &d : disks) {
        ::SelectObject(dc, d.brush);
        ::Ellipse(dc, x0 + d.offset, y0 + d.offset, x0 + d.offset + diameter, y0 + d.offset + diameter);
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    DrawModel(&m_memDC, m_drag.mapping);
}

void CArcball::Feedback() {
    Compose();
    HDC dc = m_memDC.m_hDC;
    COLORREF colour = GetDragColor(-1);
    HPEN penA = CreatePen(PS_SOLID, 2, colour);
    HPEN penB = CreatePen(PS_SOLID, 1, RGB(GetRValue(colour) / 2, GetGValue(colour) / 2, GetBValue(colour) / 2));
    HGDIOBJ oldPen = ::SelectObject(dc, penB ? penB : GetStockObject(BLACK_PEN));
    const ArcViewport &vp = m_drag.mapping;
    if (m_drag.constrained) {
        const ArcVector &a = kArcAxes[m_drag.axis];
        // The length of the axis's part in the view plane. It is zero for axis 0, whose circle is
        // the rim and is drawn whole.
        double s = std::sqrt(1.0 - a.z * a.z);
        if (s == 0.0) {
            ArcDrawArc(dc, vp, {1, 0, 0}, a, 2.0 * kArcPi);
        } else {
            // The front half of the great circle, from its point nearest the viewer.
            ArcVector p = {-a.x * a.z / s, -a.y * a.z / s, s};
            // For axis 1, (0, 1, 0), s is 1 and p is (0, 0, 1); a quarter turn each way reaches
            // the rim on both sides.
            ArcDrawArc(dc, vp, p, a, kArcPi / 2.0);
            ArcDrawArc(dc, vp, p, a, -kArcPi / 2.0);
        }
    }
    if (penA) ::SelectObject(dc, penA);
    const ArcQuaternion &q = m_drag.rotation;
    ArcVector axis = {q.x, q.y, q.z};
    // With next to no rotation the vector part has no usable direction, so the axis stored by the
    // press or a Ctrl move is taken.
    if (ArcLength(axis) <= kArcEpsilon)
        axis = kArcAxes[m_drag.axis];
    else
        ArcNormalize(&axis);
    ArcDrawArc(dc, vp, m_drag.start, axis, ArcAngle(q) / 2.0);
    ::SelectObject(dc, oldPen);
    if (penA) DeleteObject(penA);
    if (penB) DeleteObject(penB);
    m_memDC.Transfer();
}

void CArcball::ArcPaint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run during a drag too, since they validate the window; otherwise
    // WM_PAINT would keep coming.
    HDC paintDC = ::BeginPaint(m_hWnd, &ps);
    if (paintDC != nullptr && !m_bDragging) {
        // Outside a drag the off-screen context is idle and serves the paint.
        CDC target;
        target.Attach(paintDC);
        RECT rc;
        GetClientRect(&rc);
        ArcballRefreshLook();
        if (m_memDC.Begin(&target, rc)) {
            Compose();
            m_memDC.Transfer();
            m_memDC.End();
        }
        target.Detach();
    } else if (m_bDragging) {
        Feedback();
    }
    ::EndPaint(m_hWnd, &ps);
}

void CArcball::ArcButtonDown(UINT flags, POINT point) {
    if (m_bDragging) return;
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr) return;
    m_dragDC.Attach(dc);
    ArcballRefreshLook();
    RECT rc;
    GetClientRect(&rc);
    // On failure the DC goes back and m_bDragging stays 0, so later moves and releases are
    // ignored.
    if (!m_memDC.Begin(&m_dragDC, rc)) {
        ::ReleaseDC(m_hWnd, m_dragDC.Detach());
        return;
    }
    SetCapture();
    SetResourceCursor(IDC_ARCBALL_DRAG);
    m_bDragging = 1;
    ArcDragPress(&m_drag, point.x, point.y, (flags & MK_CONTROL) != 0);
    ArcDragChange(&m_drag, point.x, point.y, (flags & MK_CONTROL) != 0);
    OnBeginDrag(m_drag.start);
    Feedback();
    NotifyParent(ARCN_BEGINDRAG);
}

void CArcball::ArcMouseMove(UINT flags, POINT point) {
    if (!m_bDragging) return;
    ArcDragChange(&m_drag, point.x, point.y, (flags & MK_CONTROL) != 0);
    // The hook comes before the redraw, so DrawModel can already use the new rotation.
    OnDrag(m_drag.rotation);
    Feedback();
    NotifyParent(ARCN_DRAG);
}

void CArcball::ArcButtonUp(UINT flags, POINT point) {
    if (!m_bDragging) return;
    ArcDragChange(&m_drag, point.x, point.y, (flags & MK_CONTROL) != 0);
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the flag still
    // set that handler would end the drag a second time.
    m_bDragging = 0;
    OnEndDrag(m_drag.current, m_drag.rotation);
    Compose();
    m_memDC.Transfer();
    m_memDC.End();
    ::ReleaseDC(m_hWnd, m_dragDC.Detach());
    SetResourceCursor(IDC_ARCBALL);
    ::ReleaseCapture();
    NotifyParent(ARCN_ENDDRAG);
}

// Replays the pointer position as a move, so that the constraint appears or goes without the mouse
// moving.
void CArcball::ArcCtrlKey(bool down) {
    POINT p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    ArcMouseMove(down ? MK_CONTROL : 0, p);
}

LRESULT CArcball::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Cast through short because a captured mouse can be left of or above the window: a word of
    // 65531 is -5.
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
        case WM_LBUTTONDOWN:
            ArcButtonDown(static_cast<UINT>(wParam), point);
            return 0;
        case WM_MOUSEMOVE:
            ArcMouseMove(static_cast<UINT>(wParam), point);
            return 0;
        case WM_LBUTTONUP:
            ArcButtonUp(static_cast<UINT>(wParam), point);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: end the drag where the pointer is, so the
            // held context is given back and the parent hears the end.
            if (m_bDragging && reinterpret_cast<HWND>(lParam) != m_hWnd) {
                POINT p;
                ::GetCursorPos(&p);
                ScreenToClient(&p);
                // This message carries no key flags, so Ctrl is read from the key state, which is
                // negative while the key is down.
                ArcButtonUp(::GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0, p);
            }
            return 0;
        case WM_DESTROY:
            // A window destroyed in the middle of a drag gives its context back.
            if (m_bDragging) {
                m_bDragging = 0;
                m_memDC.End();
                ::ReleaseDC(m_hWnd, m_dragDC.Detach());
            }
            break;
        case WM_KEYDOWN:
            // Bit 30 is set when the key was already down, so autorepeat does not replay the move.
            if (m_bDragging && wParam == VK_CONTROL && !(lParam & (1L << 30))) {
                ArcCtrlKey(true);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (m_bDragging && wParam == VK_CONTROL) {
                ArcCtrlKey(false);
                return 0;
            }
            break;
        case WM_SIZE:
            ArcSetMapping(&m_drag.mapping, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_ENABLE:
            m_bEnabled = wParam ? 1 : 0;
            RedrawNow();
            return 0;
        case WM_PAINT:
            ArcPaint();
            return 0;
        case WM_ERASEBKGND:
            // Compose fills the whole client area, so erasing first would only flicker.
            return 1;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == m_hWnd) {
                SetResourceCursor(m_bDragging ? IDC_ARCBALL_DRAG : IDC_ARCBALL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
