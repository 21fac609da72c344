/* Floating frames: WNorvaMiniFrameWnd holds a floating framework toolbar (captionless
 * for flyout bars); WFloatFrame is the frames' floating frame for class library bars.
 * Both fold the corners of their sizing border into the nearer edge. */
#ifndef NORVA_WFLOAT_H
#define NORVA_WFLOAT_H

#include <windows.h>

#include "classlib.h"

class WNorvaToolBar;

/* The hit-test code with a corner folded into the nearer edge of the window rectangle
 * (a tie goes to the top or bottom edge for the left corners, to top or bottom for
 * the right ones too). */
UINT WFoldCornerHit(UINT nHit, const RECT &rcWindow, POINT pt);

class WNorvaMiniFrameWnd : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(WNorvaMiniFrameWnd)
public:
    WNorvaMiniFrameWnd() = default;
    BOOL Create(CWnd *pParent, DWORD dwBarStyle) override { return Create(pParent, dwBarStyle, nullptr); }
    BOOL Create(CWnd *pParent, DWORD dwBarStyle, WNorvaToolBar *pToolBar);
    WNorvaToolBar *GetToolBar() const;

    UINT OnNcHitTest(CPoint point);
    void OnNcLButtonDown(UINT nHitTest, CPoint point);
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    void OnClose();

    // Resize state.
    int m_nEdgeOffset = 0;
    CRect m_rectDrag, m_rectLast;
    CPoint m_ptStart;
    UINT m_nHitTest = 0;
    CDC *m_pDragDC = nullptr;
    int m_nNewFloatingWidth = 0;

    /* The edge resize: TRUE when it ended with the button up, FALSE when cancelled. */
    BOOL TrackResize(UINT nHitTest, CPoint ptScreen);

protected:
    void ResizeMove(CPoint pt);
    void ResizeDraw(BOOL bErase);
    void ResizeCancel();
    HWND m_hLockedDesktop = nullptr;
    DECLARE_MESSAGE_MAP()
};

class WFloatFrame : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(WFloatFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    UINT OnNcHitTest(CPoint point);

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
