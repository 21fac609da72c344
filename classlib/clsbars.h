/* Control bars: the bars a frame lays out around its view (toolbars, status bars, dock
 * bars) and the small floating frames that hold bars torn off the frame.
 *
 * Layout protocol. A frame's RecalcLayout calls RepositionBars, which sends
 * WM_SIZEPARENT to each child window in z-order (first created first) with the part of
 * the client rectangle still free (CSizeParentParams). A bar takes its size from one
 * side of that rectangle according to its CBRS_ALIGN_ bit and moves itself (with
 * DeferWindowPos); the child with the left-over id (AFX_IDW_PANE_FIRST for a view or
 * the MDI client) gets what is left. So the bar created first is the outermost: a
 * status bar created before EnableDocking sits below the bottom dock bar.
 *
 * Docking. EnableDocking on the frame creates four dock bars (top, bottom, left,
 * right, in that order). A docked bar is a child of its dock bar. A dock bar keeps its
 * bars in rows: m_arrBars lists the bars of the first row, a null entry, the bars of
 * the next row, a null entry and so on (the list always ends with a null entry). Within
 * a row a bar stands at the position it was docked at (its requested offset along the
 * row), pushed along when the bar before it reaches further; rows are as thick as
 * their thickest visible bar. DockControlBar with a rectangle picks the row from the
 * rectangle's top (left on the left and right dock bars): the row whose band from half
 * a row above its top edge to half a row below it holds that coordinate is joined; a
 * coordinate above every row makes a new first row, one in the gap between two rows or
 * below the last row a new row there. Without a rectangle the bar gets a new row after
 * the existing ones. A floating bar lives in a CMiniDockFrameWnd (a pop-up owned by the
 * frame) inside its floating dock bar (AFX_IDW_DOCKBAR_FLOAT).
 *
 * Tooltips and prompts. All control bars share one tooltip state (the last hit, the bar
 * that prepared the tip, the tip window, whether tips are active, whether a prompt
 * stands in the status bar, the last point), guarded by one lock (CBarTipLock). Bars
 * with CBRS_TOOLTIPS show a tip for the tool under the pointer after it rests 600 ms
 * (timer CLS_IDT_TOOLTIP, 0xE000), then 50 ms for the next tool while tips are active,
 * and refresh every 200 ms; with CBRS_FLYBY the tool's prompt goes to the owner frame
 * (WM_SETMESSAGESTRING) as the tip appears. The texts are the command's string
 * resource: the prompt before a newline, the tip after it. */
#ifndef NORVA_CLSBARS_H
#define NORVA_CLSBARS_H

#include <windows.h>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"
#include "resources/resource.h" /* window ids AFX_IDW_, ID_SEPARATOR, the indicators */

class CFrameWnd;
class CDockBar;
class CMiniDockFrameWnd;

/* The class library's own window messages for layout (the range of clscmd.h). */
#define WM_SIZEPARENT 0x0361  // lParam CSizeParentParams *: take room from its rect
/* Posted to a floating frame whose last bar left it: destroy it if it is still empty. */
#define WM_CLS_DESTROYEMPTYFLOAT 0x036F

/* Control-bar styles (CControlBar::m_dwStyle; Create takes them in the low word of the
 * style together with the WS_ bits in the high word). */
#define CBRS_FLOATING 0x0001u      // kept by the library while the bar floats
#define CBRS_SIZE_FIXED 0x0002u    // the bar keeps its size when floating
#define CBRS_SIZE_DYNAMIC 0x0004u  // a floating bar may be reshaped by its frame's border
#define CBRS_HIDE_INPLACE 0x0008u  // hidden while the document is active in place
#define CBRS_TOOLTIPS 0x0010u      // tips for the tools under the pointer
#define CBRS_FLYBY 0x0020u         // prompts in the status bar with the tips
#define CBRS_FLOAT_MULTI 0x0040u   // may share a floating frame with other bars
#define CBRS_BORDER_3D 0x0080u     // borders drawn raised (two pixels) instead of one line
#define CBRS_BORDER_LEFT 0x0100u
#define CBRS_BORDER_TOP 0x0200u
#define CBRS_BORDER_RIGHT 0x0400u
#define CBRS_BORDER_BOTTOM 0x0800u
#define CBRS_BORDER_ANY 0x0F00u
#define CBRS_ALIGN_LEFT 0x1000u
#define CBRS_ALIGN_TOP 0x2000u
#define CBRS_ALIGN_RIGHT 0x4000u
#define CBRS_ALIGN_BOTTOM 0x8000u
#define CBRS_ALIGN_ANY 0xF000u
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0xFFFFu
#define CBRS_NOALIGN 0x0000u
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)  // 0x8200

/* The window timer of the shared tooltips, and its delays in milliseconds. */
#define CLS_IDT_TOOLTIP 0xE000
#define CLS_TIP_DELAY_FIRST 600
#define CLS_TIP_DELAY_NEXT 50
#define CLS_TIP_DELAY_REFRESH 200

/* Modes of CalcDynamicLayout. */
#define LM_STRETCH 0x01u   // stretch to the full length
#define LM_HORZ 0x02u      // horizontal (else vertical)
#define LM_MRUWIDTH 0x04u  // the last width used while floating
#define LM_HORZDOCK 0x08u  // docked horizontally
#define LM_VERTDOCK 0x10u  // docked vertically
#define LM_LENGTHY 0x20u   // nLength is a height (else a width)
#define LM_COMMIT 0x40u    // keep the result as the floating width

/* Toolbar button styles (low word) and states (high bits). */
#define TBBS_BUTTON 0x0000u
#define TBBS_SEPARATOR 0x0001u
#define TBBS_CHECKBOX 0x0002u
#define TBBS_GROUP 0x0004u
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_PRESSED 0x0100u
#define TBBS_CHECKED 0x0200u
#define TBBS_DISABLED 0x0400u
#define TBBS_INDETERMINATE 0x0800u
#define TBBS_WRAPPED 0x1000u  // a floating row ends after this button

/* Status-bar pane styles. */
#define SBPS_NORMAL 0x0000u
#define SBPS_NOBORDERS 0x0100u
#define SBPS_POPOUT 0x0200u
#define SBPS_DISABLED 0x0400u  // the text is not drawn (an indicator that is off)
#define SBPS_STRETCH 0x0800u   // the pane takes the width the others leave

/* Window styles of frames that hold control bars (low word of a top-level window's
 * style, which the system leaves to the window class). */
#define FWS_ADDTOTITLE 0x8000u    // the document's title goes into the caption
#define FWS_PREFIXTITLE 0x4000u   // "Document - Application" instead of the reverse
#define FWS_SNAPTOBARS 0x2000u    // a floating frame fits itself to its bars
#define MFS_BLOCKSYSMENU 0x1000u  // the floating frame's system menu is not opened
#define MFS_MOVEFRAME 0x0800u     // the border moves the frame instead of sizing it
#define MFS_THICKFRAME 0x0400u    // a sizing border
#define MFS_4THICKFRAME 0x0200u   // a sizing border without corners
#define MFS_SYNCACTIVE 0x0100u    // the caption is active while the owner frame is

/* What a frame's layout pass hands each bar with WM_SIZEPARENT. */
struct CSizeParentParams {
    HDWP hDWP;       // null when only asking (reposQuery)
    RECT rect;       // still free; a bar takes its part off one side
    SIZE sizeTotal;  // the room taken so far (width by the side bars, height by the others)
    BOOL bStretch;   // bars stretch along their side
};

/* The layout of the children of pWnd (see the top of this file); what CFrameWnd's
 * RepositionBars does, for any window. nFlag: reposDefault moves the children;
 * reposQuery fills lpRectParam with the left-over rectangle and moves nothing;
 * reposExtra first takes lpRectParam's left, top, right and bottom as extra borders
 * off the client rectangle. lpRectClient (may be null) replaces the client
 * rectangle. */
enum ClsReposFlags { reposDefault = 0, reposQuery = 1, reposExtra = 2, reposNoPosLeftOver = 0x8000 };
void ClsRepositionBars(CWnd *pWnd, UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag = reposDefault,
                       LPRECT lpRectParam = nullptr, LPCRECT lpRectClient = nullptr, BOOL bStretch = TRUE);

/* The tooltip state shared by all control bars (see the top of this file). Read and
 * written only while holding the lock (CBarTipLock). */
struct CBarTipState {
    int nLastHit = -1;                     // the tool of the tip shown or prepared; -1 none
    class CControlBar *pTipBar = nullptr;  // the bar that prepared it
    CWnd *pTipWnd = nullptr;               // the tip window, or null
    BOOL bTipsActive = FALSE;              // a tip has shown: the next comes sooner
    BOOL bStatusShown = FALSE;             // a bar's prompt stands in the status bar
    CPoint ptLast;                         // screen point of the last relayed message
    HWND hWndTimer = nullptr;              // the bar whose tooltip timer runs
    HWND hWndStatus = nullptr;             // the window the shown prompt was sent to
};

/* Holds the lock over the shared tooltip state for its lifetime; nests. */
class CBarTipLock {
public:
    CBarTipLock();
    ~CBarTipLock();
    CBarTipLock(const CBarTipLock &) = delete;
    CBarTipLock &operator=(const CBarTipLock &) = delete;
};

/* The base of every bar. The bar style (CBRS_) lives in m_dwStyle; the window style
 * keeps only the WS_ bits. Bars are created as children of their frame with the
 * frame as owner; commands and notifications they send go to the owner. */
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;

    DWORD m_dwStyle = 0;               // CBRS_ bits
    DWORD m_dwDockStyle = 0;           // the CBRS_ALIGN_ sides it may dock on (EnableDocking)
    CFrameWnd *m_pDockSite = nullptr;  // the frame it docks in, once docking is enabled
    CDockBar *m_pDockBar = nullptr;    // the dock bar that holds it, or null
    BOOL m_bAutoDelete = FALSE;        // delete the object when its window is gone
    // Inner margins between the borders and the contents.
    int m_cxLeftBorder = 2;
    int m_cxRightBorder = 2;
    int m_cyTopBorder = 2;
    int m_cyBottomBorder = 2;
    // Where the bar was docked last (for re-docking a floating bar) and floated last.
    UINT m_nLastDockID = 0;
    CRect m_rectLastDock;     // in the dock bar's client coordinates; empty: not known
    CPoint m_ptLastFloat;     // screen
    CPoint m_ptDockPos;       // offset asked for in its row (dock bar client coordinates)
    int m_nMRUWidth = 32767;  // width of the floating shape (CalcDynamicLayout)

    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle);
    /* The sides (CBRS_ALIGN_) the bar may dock on; 0 turns docking off. The bar's frame
     * becomes its dock site. */
    void EnableDocking(DWORD dwDockStyle);
    /* The frame the bar docks in (its dock site), else its parent frame. */
    CFrameWnd *GetDockingFrame() const;
    BOOL IsFloating() const;
    /* TRUE when the window is visible (WS_VISIBLE set, whatever its parents). */
    virtual BOOL IsVisible() const;
    virtual BOOL IsDockBar() const { return FALSE; }

    /* The size the bar wants docked: horizontal (top, bottom) or vertical (left,
     * right); with bStretch, the full length of its side (32767). */
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    /* The size for a length in a mode (LM_); the default answers CalcFixedLayout. */
    virtual CSize CalcDynamicLayout(int nLength, DWORD dwMode);
    /* Updates the items' states through pTarget's command route. */
    virtual void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) = 0;
    /* Paints the bar: borders, then the contents. */
    virtual void DoPaint(CDC *pDC);
    /* Draws the CBRS_BORDER_ edges and takes them off rect. */
    virtual void DrawBorders(CDC *pDC, CRect &rect);
    /* Takes the borders and margins off rect (client coordinates). */
    virtual void CalcInsideRect(CRect &rect, BOOL bHorz) const;
    virtual void OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle);

    // Tooltips -------------------------------------------------------------------------
    /* The tool under a client point: its id, with its centre in screen coordinates in
     * pptCentre (either coordinate left as it was when the tool gives none);
     * CLS_TOOL_NONE when there is none. The default finds a visible child window with
     * an id and gives its horizontal centre. */
    virtual int OnToolTipHitTest(CPoint point, CPoint *pptCentre) const;
    /* The tip and the prompt of a tool: the command's string, prompt before a newline
     * and tip after it. FALSE when there is no string or no newline. */
    virtual BOOL GetToolTexts(int nHit, CString &rTip, CString &rPrompt) const;
    /* Feeds one message (screen point) to the shared tooltip machinery. */
    virtual void RelayTipEvent(UINT message, CPoint ptScreen);
    /* Starts (or restarts) the tooltip timer on this bar; it runs on one bar at a time. */
    virtual void StartTipTimer(UINT nElapse);
    /* The relay's steps for a pointer message: over tool nHit the tip waits 600 ms,
     * follows 50 ms after another tool while tips are active, and a tick at rest
     * refreshes it; off the tools the tip goes, and the run of tips ends unless the
     * pointer is still over the bar (bOverBar) while tips are active. */
    void RelayTipOverTool(UINT message, CPoint ptScreen, int nHit);
    void RelayTipOffTools(BOOL bOverBar);
    /* A key anywhere in the thread reaches the bar whose tip stands or waits, so typing
     * ends the tip wherever the focus is. */
    static void RelayKeyToTipBar(const MSG *pMsg);
    /* Shows the tip of nHit at the screen point and its prompt in the status bar. */
    virtual void ShowTip(CPoint ptScreen, int nHit);

    static CBarTipState *GetTipState();
    /* Makes the tip window (a bordered pop-up) when there is none; returns it. */
    static CWnd *CreateTipWindow();
    /* Destroys the tip window. bIdleStatus: put the frame's idle prompt back when a bar's
     * prompt stands; bResetTimer: stop the tooltip timer and end the active state. */
    static void DestroyTipWindow(BOOL bIdleStatus, BOOL bResetTimer);

    // Overrides ---------------------------------------------------------------------------
    BOOL PreTranslateMessage(MSG *pMsg) override;
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    void PostNcDestroy() override;

    // Handlers --------------------------------------------------------------------------
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC *pDC);
    void OnTimer(UINT nIDEvent);
    LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    void OnWindowPosChanging(WINDOWPOS *lpWndPos);
    int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);

protected:
    CControlBar();
    /* The window class of every bar: "AfxControlBar". */
    static LPCSTR GetBarClassName();
    /* Creates the bar's window: dwStyle's WS_ bits as the window style and its low word
     * as the bar style. */
    BOOL CreateBar(CWnd *pParentWnd, DWORD dwStyle, UINT nID);
    /* WM_COMMAND and WM_NOTIFY from the bar's children go to its owner. */
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

    CFrameWnd *m_pRegisteredFrame = nullptr;  // the frame whose bar list holds this bar

    DECLARE_MESSAGE_MAP()
};

/* A toolbar of buttons drawn from one image strip. Metrics: a button cell is
 * m_sizeButton (image size plus 7 by 7; 23 x 22 for 16 x 15 images); a separator is
 * 8 pixels along the bar; the contents sit inside the bar's borders (one pixel per
 * CBRS_BORDER_ side, two with CBRS_BORDER_3D) and margins (m_cxLeftBorder and so on).
 * Docked on top or bottom the buttons stand in one row; on the left or right in one
 * column (separators become 8 pixels high); floating they wrap into rows no wider
 * than the floating width, breaking after a separator where one is in the row. */
class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT nID = AFX_IDW_TOOLBAR);
    /* The size of a button cell and of one image of the strip. */
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    /* A toolbar resource (RT_TOOLBAR, 241: image width, image height, count, then the
     * command ids, 0 for a separator; 16-bit fields after a version 1, or 32-bit fields
     * without one) and the bitmap of the same id, from the class library's resource
     * module. */
    BOOL LoadToolBar(UINT nIDResource);
    BOOL LoadBitmap(UINT nIDBitmap);
    /* The image strip; the toolbar owns the bitmap from now on. */
    BOOL SetBitmap(HBITMAP hbmImages);
    /* The buttons: ids in order, ID_SEPARATOR (0) for a separator; images are taken
     * in order by the non-separators. A null array makes nIDCount empty separators. */
    BOOL SetButtons(const UINT *lpIDArray, int nIDCount);

    int GetCount() const { return m_nCount; }
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    /* The button's rectangle in the client area as last laid out. */
    virtual void GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT &nID, UINT &nStyle, int &iImage) const;
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    CSize GetButtonSize() const { return m_sizeButton; }
    CSize GetImageSize() const { return m_sizeImage; }

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;
    void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
    void DoPaint(CDC *pDC) override;
    int OnToolTipHitTest(CPoint point, CPoint *pptCentre) const override;
    /* The index of the button under a client point, or -1 (separators never hit). */
    int HitTestButton(CPoint point) const;

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnCancelMode();
    void OnWindowPosChanged(WINDOWPOS *lpWndPos);

protected:
    struct Button {
        UINT nID;
        UINT nStyle;  // TBBS_
        int iImage;
        CRect rect;  // client coordinates, as laid out
    };
    /* Lays the buttons out from the inside rectangle's top-left: one row (bHorz), one
     * column, or rows wrapped at nWidth (nWidth > 0, floating); sets the rectangles when
     * bPlace and answers the size of the whole bar. */
    CSize Layout(BOOL bHorz, int nWidth, BOOL bPlace);
    void DrawButton(CDC *pDC, const Button &button);
    void InvalidateButton(int nIndex);

    Button *m_pButtons = nullptr;
    int m_nCount = 0;
    CSize m_sizeButton;
    CSize m_sizeImage;
    HBITMAP m_hbmImages = nullptr;
    int m_iButtonCapture = -1;  // the button pressed with the mouse, or -1

    DECLARE_MESSAGE_MAP()
};

/* A status bar: panes in a row, the first one usually stretching and showing the
 * frame's message text, the others showing indicators (the string of their id when
 * the indicator is on). A pane is as wide as its text in the bar's font plus 6
 * pixels; panes stand 2 pixels apart inside a 2-pixel margin; the bar is the font's
 * height plus 8 pixels high. SetWindowText sets the first pane's text. */
class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    /* One pane per id; ID_SEPARATOR (0) makes an empty pane (the first one stretches).
     * An indicator's width comes from its string. */
    BOOL SetIndicators(const UINT *lpIDArray, int nIDCount);

    int GetCount() const { return m_nCount; }
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    CString GetPaneText(int nIndex) const;
    void GetPaneText(int nIndex, CString &rString) const;
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
    void GetPaneInfo(int nIndex, UINT &nID, UINT &nStyle, int &cxWidth) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    UINT GetPaneStyle(int nIndex) const;
    void SetPaneStyle(int nIndex, UINT nStyle);
    HFONT GetBarFont() const { return m_hFont; }

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
    void DoPaint(CDC *pDC) override;
    void CalcInsideRect(CRect &rect, BOOL bHorz) const override;

    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetTextLength(WPARAM wParam, LPARAM lParam);
    void OnSize(UINT nType, int cx, int cy);

protected:
    struct Pane {
        UINT nID;
        UINT nStyle;  // SBPS_
        int cxText;   // width of the text area
        CString strText;
        CRect rect;  // as laid out
    };
    void LayoutPanes();

    Pane *m_pPanes = nullptr;
    int m_nCount = 0;
    HFONT m_hFont = nullptr;
    int m_cyFont = 0;

    DECLARE_MESSAGE_MAP()
};

/* A side of a frame (or the inside of a floating frame) that holds bars in rows (see
 * the top of this file). */
class CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL bFloating = FALSE);
    ~CDockBar() override;

    BOOL m_bFloating;
    CPtrArray m_arrBars;  // bars and null row ends (see the top of this file)

    /* dwStyle's CBRS_ALIGN_ bit names the side; nID one of AFX_IDW_DOCKBAR_. */
    BOOL Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID);
    /* Takes the bar (out of any other dock bar) at the rectangle (screen coordinates;
     * null: a new last row). */
    void DockControlBar(CControlBar *pBar, LPCRECT lpRect = nullptr);
    /* Takes the bar out; an emptied row goes. FALSE when the bar is not here. */
    BOOL RemoveControlBar(CControlBar *pBar);
    /* Bars held; visible ones. */
    int GetDockedCount() const;
    int GetDockedVisibleCount() const;
    /* The index of the bar in m_arrBars, or -1. */
    int FindBar(const CControlBar *pBar) const;
    BOOL IsDockBar() const override { return TRUE; }
    BOOL IsHorz() const { return (m_dwStyle & CBRS_ORIENT_HORZ) != 0; }

    /* Lays the rows out; the size is the rows' thickness across the side (the full
     * length along it when bStretch). */
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
    void DoPaint(CDC *pDC) override;

    LRESULT OnSizeParentDock(WPARAM wParam, LPARAM lParam);

    /* Places the bars (when bPlace); nLength is the dock bar's length along its side
     * (0: unlimited). Answers the size the rows take (width by height). */
    CSize LayoutRows(int nLength, BOOL bPlace);

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
