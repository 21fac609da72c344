/* Arcball model control: window class "VKX60_Arcball". Every window of the class
 * becomes a CArcballRTN: an arcball that shows a ring of shaded cubes, keeps an
 * orientation as a unit quaternion and offers a reset button; with window style
 * ARCS_NUMBERS also a page of three number boxes (rotation angle, tilt and direction
 * of the axis, in degrees) and a button that switches between ball and numbers.
 *
 * The host reads and sets the orientation with ARCM_ORIENTATION and hears of every
 * change through WM_COMMAND with ARCN_ORIENTATION (lParam the control's window),
 * besides the drag codes of CArcball. */
#ifndef NORVA_ARCBALLRTN_H
#define NORVA_ARCBALLRTN_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/controls/arcball.h"

class WNumbox;

#define ARCS_NUMBERS 0x0001L

/* wParam a command, lParam an ArcQuaternion *; answers 1 for a known command, else 0.
 * Nothing is repainted. */
#define ARCM_ORIENTATION 0x0465
enum : WPARAM {
    ARC_CMD_RESET = 10,  // identity, angles shown; no notification
    ARC_CMD_SET = 11,    // reset, then apply *lParam (normalised; zero length refused)
    ARC_CMD_GET = 12     // *lParam := orientation
};
#define ARCN_ORIENTATION 0x046E

/* Children of the control. */
enum : int {
    ARC_ID_SWITCH = 10,
    ARC_ID_RESET = 11,
    ARC_ID_ANGLE = 110,
    ARC_ID_TILT = 111,
    ARC_ID_DIRECTION = 112
};

/* Registers the window class for `module`; a class of that name already there
 * counts only when it is this control's own. Nonzero on success. */
int ArcballRegisterClass(HINSTANCE module);
/* Test only: the next `count` windows of the class find no memory for their object. */
void ArcballFailAllocationsForTest(int count);

/* A push button that keeps Tab for itself and hands it to the arcball, so that the
 * focus can move among the arcball's children. */
class CArcButton : public CButton {
    DECLARE_DYNAMIC(CArcButton)
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

/* The orientation from the numbers page's angles in degrees: rotation angle, tilt
 * of the axis from z, direction of the axis from x. */
ArcQuaternion ArcFromAngles(double angle, double tilt, double direction);
/* The angles in degrees of an orientation (rotation angle, tilt, direction). */
void ArcToAngles(const ArcQuaternion &q, double *angle, double *tilt, double *direction);

class CArcballRTN : public CArcball {
    DECLARE_DYNAMIC(CArcballRTN)
public:
    CArcballRTN();

    void OnBeginDrag(const ArcVector &start) override;
    void OnDrag(const ArcQuaternion &rotation) override;
    void OnEndDrag(const ArcVector &current, const ArcQuaternion &rotation) override;
    void DrawModel(CArcMemDC *pDC, const ArcViewport &mapping) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    /* Identity, the ring built again in its colours and shaded. */
    void Reset();
    /* orientation := q (x) orientation, the ring turned with it; notifies. */
    void Apply(const ArcQuaternion &q);
    /* The orientation's angles into the number boxes (when they exist). */
    void ShowAngles();

    int m_bNumbersShown = 0;
    int m_bNumbersCreated = 0;
    CArcButton m_resetButton;
    CArcButton m_switchButton;
    ArcCubeRing m_savedScene;
    ArcCubeRing m_scene;
    ArcLightSet m_lights;
    ArcQuaternion m_savedOrientation = kArcIdentity;
    ArcQuaternion m_orientation = kArcIdentity;
    WNumbox *m_pBoxes[3] = {nullptr, nullptr, nullptr};
    CStatic m_labels[6];  // three labels, then three unit texts

protected:
    int OnCreateControl();
    BOOL CreateNumbersPage();
    void LayOutButtons(int w, int h);
    void LayOutNumbers();
    void OnEnableControl(BOOL enable);
    BOOL DrawButton(const DRAWITEMSTRUCT *item);
    void FromNumbers();
    void SwitchPages();
    LRESULT OnHostMessage(WPARAM command, ArcQuaternion *q);
    void NextChild(WPARAM previous, LPARAM direct);
    void FocusFirstChild(bool last);
};

#endif
