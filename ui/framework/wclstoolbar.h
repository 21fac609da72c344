/* WToolBar: the class library's toolbar made to move like the framework's toolbars:
 * a press on its empty space or a separator starts the same drag loop and feedback,
 * the pointer alone picks the side (a dock bar's outer line under it) or floating
 * (Ctrl always floats), and it remembers where it was docked and where it floated so
 * that a double click on its floating frame's caption docks it back. Its floating
 * frame is WFloatFrame (wfloat.h), which also resizes it by the edges through its
 * resize hook. */
#ifndef NORVA_WCLSTOOLBAR_H
#define NORVA_WCLSTOOLBAR_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wbardrag.h"

class WToolBar : public CToolBar, public WBarDragState {
    DECLARE_DYNCREATE(WToolBar)
public:
    WToolBar() = default;
    ~WToolBar() override = default;

    /* CToolBar::Create; the hidden flag starts as the window's visibility. */
    BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT nID = AFX_IDW_TOOLBAR);

    // New virtual operations, in slot order ------------------------------------------------
    /* Docks on the dock bar at the rectangle (screen), remembering both; id 0 and no
     * rectangle dock it again where it was docked last. */
    virtual void Dock(UINT nDockBarId, LPCRECT lpRect);
    /* Floats at the remembered floating position. */
    virtual void FloatAgain(DWORD dwStyle);
    /* Floats at the screen point, remembering it (and the docked place it leaves). */
    virtual void Float(int x, int y, DWORD dwStyle);
    virtual BOOL BeginDrag(int x, int y);
    virtual void EndDrag();
    virtual void DragMove(int x, int y);
    virtual void CancelDrag();
    virtual BOOL CanDrag() { return TRUE; }
    virtual BOOL CanResize() { return TRUE; }
    virtual CSize GetVertSize();
    virtual CSize GetHorzSize();
    virtual CSize GetSizeFor(BOOL bHorz);
    /* Called with the floating frame's client rectangle (screen) while an edge is
     * dragged (bTracking) and once at the end; a derived bar reshapes itself here. */
    virtual void OnFloatResize(CRect &rcClient, BOOL bTracking);

    /* The size for the orientation, whatever the stretch flag, also when floating. */
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

    /* The hidden flag, brought up to the bar's own visibility first (a bar shown
     * inside a hidden floating frame gets its visible style without a position change). */
    BOOL IsHidden();

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnWindowPosChanged(WINDOWPOS *lpWndPos);

    UINT m_nRememberedDockBarId = 0;
    CPoint m_ptRememberedFloat{0, 0};  // screen
    CRect m_rectRememberedDock;        // in the client coordinates of that dock bar
    BOOL m_bHidden = TRUE;             // its floating frame is not shown while set

protected:
    int DragSide() override;
    void DragMoveTo(int x, int y) override { DragMove(x, y); }
    void DragEnd() override { EndDrag(); }
    void DragCancel() override { CancelDrag(); }
    /* Remembers the docked place and the floating position it has now. */
    void RememberPlace();

    DECLARE_MESSAGE_MAP()
};

#endif
