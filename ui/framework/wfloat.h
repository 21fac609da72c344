/* Floating frames: WNorvaMiniFrameWnd holds a floating framework toolbar (captionless
 * for flyout bars); WFloatFrame is the frames' floating frame for class library bars.
 * Both fold the corners of their sizing border into the nearer edge, move their
 * toolbar by the caption, dock it again on a caption double click and resize by an
 * edge with their own loop. */
#ifndef NORVA_WFLOAT_H
#define NORVA_WFLOAT_H

#include <windows.h>

#include <functional>

#include "classlib/classlib.h"
#include "ui/framework/wbardrag.h"

class WNorvaToolBar;
class WToolBar;

/* The hit-test code with a corner folded into the nearer edge of the window rectangle
 * (a tie goes to the top or bottom edge for the left corners, to top or bottom for
 * the right ones too). */
UINT WFoldCornerHit(UINT nHit, const RECT &rcWindow, POINT pt);

/* The edge resize of a floating frame: a halftone rectangle follows the dragged edge
 * until the button is released (TRUE) or Escape, a right click or a lost capture
 * cancels it (FALSE); the frame itself moves only afterwards, by its owner's choice. */
class WFrameResize {
public:
    /* Fits the client rectangle (screen) to the bar while the edge moves. */
    typedef std::function<void(CRect &rcClient)> Fit;

    BOOL Track(CFrameWnd *pFrame, UINT nHitTest, CPoint pt, BOOL bClipCursor, const Fit &fit);

    int m_nEdgeOffset = 0;
    CRect m_rectDrag;  // the frame's window rectangle as dragged
    CPoint m_ptStart;
    UINT m_nHitTest = 0;
    WDesktopFeedback m_feedback;

private:
    void MoveTo(CFrameWnd *pFrame, CPoint pt, const Fit &fit);
    void Cancel(CFrameWnd *pFrame);
    BOOL m_bClip = FALSE;
    CRect m_rectSavedClip;
};

class WNorvaMiniFrameWnd : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(WNorvaMiniFrameWnd)
public:
    WNorvaMiniFrameWnd() = default;
    BOOL Create(CWnd *pParent, DWORD dwBarStyle) override { return Create(pParent, dwBarStyle, nullptr); }
    BOOL Create(CWnd *pParent, DWORD dwBarStyle, WNorvaToolBar *pToolBar);
    /* The toolbar it holds: its owner when that is one, else the first in its dock bar. */
    WNorvaToolBar *GetToolBar() const;

    UINT OnNcHitTest(CPoint point);
    void OnNcLButtonDown(UINT nHitTest, CPoint point);
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    void OnClose();

    /* The edge resize: TRUE when it ended with the button up, FALSE when cancelled. */
    BOOL TrackResize(UINT nHitTest, CPoint ptScreen);

    WFrameResize m_resize;
    int m_nNewFloatingWidth = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

class WFloatFrame : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(WFloatFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    /* The class library toolbar variant it holds, or null for other bars. */
    WToolBar *GetToolBar() const;

    UINT OnNcHitTest(CPoint point);
    void OnNcLButtonDown(UINT nHitTest, CPoint point);
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    void OnWindowPosChanging(WINDOWPOS *lpWndPos);

    BOOL TrackResize(UINT nHitTest, CPoint ptScreen);

    WFrameResize m_resize;

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
