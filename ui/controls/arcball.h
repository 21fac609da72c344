/* CArcball: a shaded ball that turns mouse drags into 3-D rotations. The point
 * pressed and the point under the pointer are mapped onto the unit sphere and the
 * rotation carrying the first onto the second is reported as a unit quaternion.
 * Ctrl limits the rotation to a few fixed axes and snaps it to 7.5 degrees. The ball
 * shows the arc travelled and the constraint circle while dragging.
 *
 * The parent hears WM_COMMAND with the codes below (lParam the arcball's window).
 * Subclasses show a model through the hooks; the object deletes itself after its
 * window is gone. */
#ifndef NORVA_ARCBALL_H
#define NORVA_ARCBALL_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/controls/arcmodel.h"
#include "base/base.h"

enum : int {
    ARCN_DRAG = 512,       // the drag rotation changed
    ARCN_BEGINDRAG = 513,  // a drag started
    ARCN_ENDDRAG = 514     // the drag ended
};

/* Constraint axes (table A) and poles (table B) with the axes each allows. */
constexpr int kArcAxisCount = 5;
constexpr int kArcPoleCount = 9;
extern const ArcVector kArcAxes[kArcAxisCount];
extern const ArcVector kArcPoles[kArcPoleCount];
extern const int kArcPoleAxes[kArcPoleCount][5];  // allowed axes, ended by -1

/* The look shared by every arcball: the face, shadow and highlight colours with a
 * brush of each, and the 3-D bitmap set holding the buttons' bitmap. */
struct ArcballLook {
    COLORREF face, shadow, highlight;
    HBRUSH faceBrush, shadowBrush, highlightBrush;
    MemHandle bitmaps;
};
const ArcballLook &ArcballGetLook();
/* Reads the system colours again and remakes the brushes. */
void ArcballRefreshLook();

/* The ball's mathematics, without a window (the control uses these). */
struct ArcDragState {
    ArcViewport mapping;
    int constrained = 0;
    int axis = 0;
    int pole = 0;
    ArcVector start = {0, 0, 1};
    ArcVector current = {0, 0, 1};
    ArcQuaternion rotation = kArcIdentity;
};
/* Ball radius and mapping for a client area w x h. */
int ArcMappingRadius(int w, int h);
void ArcSetMapping(ArcViewport *mapping, int w, int h);
/* The sphere point of a window point: inside the ball on the front hemisphere,
 * outside it on the rim. */
ArcVector ArcSpherePoint(const ArcViewport &mapping, int px, int py);
/* v projected onto the plane perpendicular to the unit axis, normalised and turned
 * to the front; v itself when the projection has no length. */
ArcVector ArcProjectToPlane(const ArcVector &v, const ArcVector &axis);
/* The point with polar angle and azimuth each snapped to pi / 24. */
ArcVector ArcSnapPoint(const ArcVector &v);
/* The press: start point (snapped to the nearest pole with Ctrl). */
void ArcDragPress(ArcDragState *s, int px, int py, bool ctrl);
/* A change: the current point and the rotation from the start to it. */
void ArcDragChange(ArcDragState *s, int px, int py, bool ctrl);

class CArcball : public CWnd {
    DECLARE_DYNAMIC(CArcball)
public:
    CArcball();
    ~CArcball() override;

    virtual COLORREF GetDragColor(int which);
    virtual void OnBeginDrag(const ArcVector &start);
    virtual void OnDrag(const ArcQuaternion &rotation);
    virtual void OnEndDrag(const ArcVector &current, const ArcQuaternion &rotation);
    virtual void DrawModel(CArcMemDC *pDC, const ArcViewport &mapping);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    CArcMemDC m_memDC;
    int m_bEnabled = 0;
    int m_bDragging = 0;
    ArcDragState m_drag;

protected:
    void ArcPaint();
    void ArcButtonDown(UINT flags, POINT point);
    void ArcMouseMove(UINT flags, POINT point);
    void ArcButtonUp(UINT flags, POINT point);
    void ArcCtrlKey(bool down);
    /* Fills the ball into the off-screen context, then the model. */
    void Compose();
    /* The ball with the arc and constraint circle, transferred to the window. */
    void Feedback();
    void NotifyParent(int code);
    void RedrawNow();

    CDC m_dragDC;  // the client context held during a drag
};

#endif
