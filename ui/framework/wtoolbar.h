/* The framework's toolbar: a control bar holding an ordered list of items (wtoolitem.h)
 * that it lays out in rows for three shapes (horizontal, vertical, floating at a
 * width) and three button sizes, paints off-screen, routes mouse and keyboard input
 * to and feeds command updates into.
 *
 * Row layout: buttons stand in cells of the mode's button size from x = 6; a row ends
 * where the next button would overflow, just after the last separator passed when
 * there was one; a row that broke a group in the middle makes the next row end at the
 * next separator, so groups between separators start on fresh rows.
 *
 * Every framework toolbar has the window id 0xE800 and posts its items' commands to
 * its owner frame as WM_COMMAND with code 1 and no control window. */
#ifndef NORVA_WTOOLBAR_H
#define NORVA_WTOOLBAR_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wbardrag.h"
#include "ui/framework/wtoolitem.h"

class WFlyoutBar;

#define WTOOLBAR_WINDOW_ID 0xE800u
#define WTOOLBAR_STYLE_HIDDEN 0x40000080u
#define WTOOLBAR_STYLE_VISIBLE 0x50000080u

/* Dock sides of the framework's toolbars and their dock bar ids. */
#define WDOCK_FLOATING 1
#define WDOCK_TOP 2
#define WDOCK_BOTTOM 3
#define WDOCK_LEFT 4
#define WDOCK_RIGHT 5
int WDockSideFromBarId(UINT nDockBarId);
UINT WDockBarIdFromSide(int nSide);

/* Window timer of the flyout delay, and the delay. */
#define WTOOLBAR_FLYOUT_TIMER 913
#define WTOOLBAR_FLYOUT_DELAY 250
/* WM_HELPHITTEST's answer over empty toolbar space. */
#define WTOOLBAR_HELP_EMPTY 0x54010000
/* The toolbar menu's longest list of toolbars. */
#define WTOOLBAR_MENU_MAX 15
#define WIDS_TOOLBAR_MENU 21764

class WNorvaToolBar : public CControlBar, public WBarDragState {
    DECLARE_DYNAMIC(WNorvaToolBar)
public:
    WNorvaToolBar();
    ~WNorvaToolBar() override;

    BOOL Create(CFrameWnd *pFrame, int nToolBarId, DWORD dwStyle, UINT nID = WTOOLBAR_WINDOW_ID);

    // Items ---------------------------------------------------------------------------------
    void SetItems(const UINT *pCommands, int nCount);
    void LoadItems(CArchive &ar, int nCount);
    WToolItem *InsertItem(int nIndex, UINT nCommand, CArchive *pArchive);
    void RemoveAllItems();
    BOOL ResetToDefinition();
    int GetItemCount() const { return static_cast<int>(m_items.GetSize()); }
    WToolItem *GetItem(int nIndex) const { return static_cast<WToolItem *>(m_items.GetAt(nIndex)); }

    // Layout --------------------------------------------------------------------------------
    void SetLayoutMode(int nMode);
    int GetLayoutMode() const { return m_nLayoutMode; }
    void SetFloatingWidth(int nWidth);
    CSize CalcLayoutSize(int nShape);
    void RecalcLayouts();
    void SwitchItemSet(BOOL bHorizontal, BOOL bForce);
    int SetDockSide(UINT nDockBarId);
    int GetDockSide() const { return m_nDockSide; }
    BOOL IsVertical() const { return m_nDockSide == WDOCK_LEFT || m_nDockSide == WDOCK_RIGHT; }
    void RememberPosition();
    void ToggleDocking();
    void FitWidthToHeight(RECT *pRect);
    void ShrinkWidth(RECT *pRect);
    /* Lays one row out from item nFirst; answers the next row's g and the index after
     * the row in *pNext. */
    int LayoutRow(int g, int nFirst, RECT *pRow, BOOL bPlace, int nShape, int *pNext);
    void LayoutItems(RECT *pRect, BOOL bPlace, int nShape);
    /* Places the items in the client rectangle shrunk by 2 for the current side. */
    void PlaceItems();
    CFrameWnd *GetFrame() const { return m_pFrame; }

    // Toolbar system ----------------------------------------------------------------------
    BOOL SetToolBarId(int nId);
    int GetToolBarId() const { return m_nToolBarId; }
    void ShowToolBar(BOOL bShow, BOOL bDelay);

    // Input ---------------------------------------------------------------------------------
    WToolItem *HitTest(int x, int y) const;
    int IndexOf(const WToolItem *pItem) const;
    void CaptureItem(WToolItem *pItem);
    WToolItem *GetCapturedItem() const { return m_pCapturedItem; }
    void ReleaseItemCapture();
    BOOL StartFlyoutTimer(WToolFlyoutItem *pItem);
    BOOL StopFlyoutTimer();
    BOOL HandleFocusKey(MSG *pMsg);
    WToolItem *FindNextFocusable(WToolItem *pItem, BOOL bForward) const;
    /* TRUE when a left press on the item starts a button drag (Alt held, not locked). */
    BOOL ButtonDragAllowed(WToolItem *pItem) const;

    // Dragging buttons (wbtndrag.cpp) -------------------------------------------------------
    /* The toolbar under a screen point, else the first found probing 8, 16, ... pixels
     * left and right of it within the dragged rectangle's left and right. */
    static WNorvaToolBar *ToolBarNearPoint(CPoint ptScreen, int nLeft, int nRight);
    /* The item a drop at the client point goes before (null: the end); *pAboveRow is set
     * when the point lies above that item's row. */
    WToolItem *ItemAtInsertPoint(int x, int y, BOOL *pAboveRow) const;
    void InsertionNeighbours(WToolItem **ppBefore, WToolItem **ppAfter, int x, int y) const;
    /* A copy of the item made through its Serialize, inserted at nIndex; null on failure. */
    WToolItem *CopyItem(int nIndex, WToolItem *pItem);
    void RemoveItemWithSeparators(WToolItem *pItem);
    void NudgeSeparator(BOOL bTowardsEnd, WToolItem *pItem);
    /* Inserts a copy at the insertion place of the client point; the copy or null. */
    WToolItem *DropItem(int x, int y, WToolItem *pItem);
    void AfterItemsChanged();

    // The flyout bar that is open (one in the whole program), its owner item, and
    // opening and closing one (wflyout.cpp).
    static WNorvaToolBar *GetOpenFlyout();
    static WToolItem *GetOpenFlyoutOwner();
    WFlyoutBar *OpenFlyout(WToolFlyoutItem *pOwner, int x, int y, int nDefinitionId, BOOL bHorizontal, int nMode,
                           LPCSTR lpszTitle, const UINT *pButtons, int nCount);
    static void CloseFlyout();

    // Tooltips and status prompts (wtooltip.cpp) ----------------------------------------
    void RelayToolTipEvent(UINT message, CPoint ptScreen);
    /* 0 over an item (its id in *pnHit), -1 over the bar but no item, -2 another window
     * under the point, -3 the capture in the bar's top-level window, -4 that window not
     * active, -5 it disabled, -6 the focus inside the bar; *pnHit is -1 but for 0. */
    int ToolTipHitTest(CPoint ptScreen, int *pnHit);
    void ShowToolTip(CPoint ptScreen, int nHit);
    int OnToolTipHitTest(CPoint point, CPoint *pptCentre) const override;
    void RelayTipEvent(UINT message, CPoint ptScreen) override;
    void StartTipTimer(UINT nElapse) override;
    void ShowTip(CPoint ptScreen, int nHit) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
    void OnToolTipTimer();

    // New virtual operations, in slot order --------------------------------------------
    virtual BOOL BeginBarDrag(int x, int y);                     // 1
    virtual BOOL BeginButtonDrag(int x, int y);                  // 2
    virtual BOOL BeginButtonPress(UINT nFlags, int x, int y);    // 3
    virtual void ButtonPressUp(UINT nFlags, int x, int y);       // 4
    virtual void ButtonPressMove(UINT nFlags, int x, int y);     // 5
    virtual void EndButtonPress();                               // 6
    virtual BOOL TrackButtonPress();                             // 7
    virtual void Reserved8(int nValue);                          // 8
    virtual void EndBarDrag();                                   // 9
    virtual void BarDragMove(int x, int y);                      // 10
    virtual void CancelBarDrag();                                // 11
    virtual void EndButtonDrag(int x, int y);                    // 12
    virtual void ButtonDragMove(int x, int y);                   // 13
    virtual void CleanupButtonDrag();                            // 14
    virtual BOOL TrackButtonDrag();                              // 15
    virtual HCURSOR UpdateDragCursor(int x, int y);              // 16
    virtual int DetectDockSide();
    virtual void DrawDragFeedback(BOOL bErase);
    virtual BOOL TrackBarDrag();
    virtual void SetDragCtrl(BOOL bPressed);

    // Overrides -------------------------------------------------------------------------
    BOOL PreTranslateMessage(MSG *pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
    void DoPaint(CDC *pDC) override;

    // Handlers --------------------------------------------------------------------------
    void OnWindowPosChanged(WINDOWPOS *lpWndPos);
    void OnWindowPosChanging(WINDOWPOS *lpWndPos);
    BOOL OnEraseBkgnd(CDC *pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point);
    void OnDestroy();
    void OnTimer(UINT nIDEvent);
    void OnContextMenu(CWnd *pWnd, CPoint point);
    LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

    // Members, in order -------------------------------------------------------------------
    BOOL m_bPressTracking = FALSE;
    BOOL m_bListedWhenVisible = FALSE;
    int m_nToolBarId = 0;
    BOOL m_bBuiltIn = FALSE;
    BOOL m_bFixedContents = FALSE;
    BOOL m_bPressCapture = FALSE;
    CFrameWnd *m_pFrame = nullptr;
    int m_nLayoutMode = 0;
    int m_nFloatingWidth = 0x7FFFFFFF;
    CRect m_rectDocked;
    CPoint m_ptFloating{100, 100};
    int m_nDockSide = WDOCK_TOP;
    int m_nPrevDockSide = WDOCK_FLOATING;
    CSize m_sizeFloating{300, 60};
    CSize m_sizeHorz{300, 30};
    CSize m_sizeVert{30, 150};
    BOOL m_bShownAtLoad = TRUE;
    CPtrArray m_items;
    UINT_PTR m_nFlyoutTimer = 0;
    int m_nFlyoutDelay = WTOOLBAR_FLYOUT_DELAY;
    WToolFlyoutItem *m_pFlyoutPending = nullptr;
    // Moving the toolbar: the drag state lives in WBarDragState.
    int m_loadedPlacement[8] = {};
    WToolItem *m_pCapturedItem = nullptr;
    BOOL m_bFlyoutBar = FALSE;  // set by flyout bars, which no frame lists
    // Dragging a button: screen rectangles of the insertion marks, empty when not drawn.
    BOOL m_bDragCopy = FALSE;  // the source keeps its button
    BOOL m_bButtonDragActive = FALSE;
    WToolItem *m_pDragItem = nullptr;
    CRect m_rectMarkAfter;
    CRect m_rectMarkBefore;

protected:
    // The drag's shared loop calls back here.
    int DragSide() override { return DetectDockSide(); }
    void DragMoveTo(int x, int y) override { BarDragMove(x, y); }
    void DragEnd() override { EndBarDrag(); }
    void DragCancel() override { CancelBarDrag(); }

    /* The item under a point of a bar that is this toolbar or a flyout bar. */
    static WToolItem *ItemOfBarAt(WNorvaToolBar *pBar, CPoint ptScreen, CPoint *pptClient);
    /* The toolbar window under a screen point, or null. */
    static WNorvaToolBar *ToolBarFromPoint(CPoint ptScreen);
    /* The separator's insertion mark in client coordinates. */
    CRect SeparatorBand(int nIndex) const;
    BOOL IsSingleColumn() const;
    /* Removes and deletes the item at nIndex. */
    void DeleteItemAt(int nIndex);
    WToolItem *MouseTarget(CPoint point) const;
    void ShowToolBarMenu(CPoint ptScreen);

    DECLARE_MESSAGE_MAP()
};

#endif
