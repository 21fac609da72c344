/* What moving a toolbar and sizing a floating frame share: the feedback rectangle drawn
 * on the locked desktop, and the toolbar drag's state, side detection, feedback and
 * capture loop. The framework's toolbar (WNorvaToolBar) and the class library toolbar
 * variant (WToolBar) each decide their candidates and their drop; the rest is here.
 * User-interface thread only. */
#ifndef NORVA_WBARDRAG_H
#define NORVA_WBARDRAG_H

#include <windows.h>

#include <functional>

#include "classlib/classlib.h"

/* One rectangle at a time drawn on the desktop, which stays locked against updates
 * while it is shown. */
class WDesktopFeedback {
public:
    /* Locks the desktop and takes its window DC (with the lock-update option when the
     * lock held). */
    void Open();
    BOOL IsOpen() const { return m_pDC != nullptr; }
    /* Draws rc with a border of size in pBrush, removing the last rectangle. */
    void Draw(const CRect &rc, CSize size, CBrush *pBrush);
    /* Removes the last rectangle. */
    void Erase();
    /* Erases, unlocks the desktop and releases its DC. */
    void Close();

    CDC *m_pDC = nullptr;
    BOOL m_bLocked = FALSE;  // the desktop lock is ours to undo
    BOOL m_bHasLast = FALSE;
    CRect m_rectLast;
    CSize m_sizeLast;
    CBrush *m_pBrushLast = nullptr;
};

/* The border of the floating shapes' feedback: the system frame less one pixel. */
CSize WFloatingFeedbackBorder();

/* The state of a toolbar drag. Screen coordinates throughout; sides are the dock side
 * codes of wtoolbar.h. */
class WBarDragState {
public:
    virtual ~WBarDragState() = default;

    WDesktopFeedback m_feedback;
    BOOL m_bNearStart = FALSE;  // the pointer has not left the start square yet
    CPoint m_ptDragStart;
    CPoint m_ptDragCurrent;
    BOOL m_bDragCtrl = FALSE;  // Ctrl held: always float
    CRect m_rectDragHorz;
    CRect m_rectDragVert;
    CRect m_rectDragFloat;
    BOOL m_bBarDragActive = FALSE;
    CRect m_rectSavedClip;
    int m_nDragSide = 2;  // the target side

protected:
    /* Paints what waits, resets the state for a drag from pt that starts on nSide and
     * opens the feedback. FALSE when a quit request came. */
    BOOL DragOpen(CPoint pt, int nSide);
    /* The candidates at the start of a drag of pBar: W is its floating frame's window
     * rectangle when it floats, else its own; the docked shapes stand at W's top-left
     * with their sizes; the floating one is W, or, for a docked bar, the floating frame
     * that floatingAt makes at W's top-left. */
    void DragStartShapes(CControlBar *pBar, CSize sizeHorz, CSize sizeVert,
                         const std::function<CRect(CPoint)> &floatingAt);
    /* The side under the pointer: the current side while the pointer stays in the start
     * square (half-side SM_CXHTHUMB); else the first of top, bottom, left and right whose
     * dock bar (its whole window, or only its outer one-pixel line when bOuterLine)
     * meets the square; else floating. */
    int DragDetectSide(CFrameWnd *pFrame, BOOL bOuterLine);
    /* Takes the pointer to pt and the target side there (floating while Ctrl is held);
     * answers the move from the last point. */
    CSize DragAdvance(CPoint pt);
    /* Draws the candidate of the target side (erase: removes it). */
    void DragFeedback(BOOL bErase);
    /* Takes the capture and runs the loop: Ctrl switches floating, Escape and a right
     * click cancel, the mouse moves, the button's release ends. TRUE when it ended with
     * the release. A capture held by another window stops it before it starts. */
    BOOL DragLoop(CWnd *pWnd);
    /* Ctrl pressed or released: the side is taken again and redrawn when it changed. */
    void DragSetCtrl(BOOL bPressed);
    /* Clears the active flag; when a drag runs, erases the feedback, releases the
     * capture and the cursor clip and closes the feedback. */
    void DragClose(CWnd *pWnd);

    // What each toolbar decides.
    virtual int DragSide() = 0;
    virtual void DragMoveTo(int x, int y) = 0;
    virtual void DragEnd() = 0;
    virtual void DragCancel() = 0;
};

/* The rectangle centred on pt with rc's size. */
inline CRect WCentredOn(const CRect &rc, CPoint pt) {
    return CRect(CPoint(pt.x - rc.Width() / 2, pt.y - rc.Height() / 2), rc.Size());
}

/* A client rectangle grown to the window rectangle of pTemp, a floating frame made
 * only for the question (bCreated: its Create succeeded), which is destroyed. */
CRect WFloatingOuterRect(CMiniDockFrameWnd *pTemp, BOOL bCreated, const CRect &rcClient);

/* Clips the cursor to the work area, keeping the old clip in *pSaved. */
void WClipCursorToWorkArea(CRect *pSaved);
void WRestoreCursorClip(const CRect &rcSaved);

#endif
