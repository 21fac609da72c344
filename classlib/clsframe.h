/* Frame windows: the top-level and MDI frames that hold a view, control bars and a
 * menu, and the floating frames of bars.
 *
 * Command routing (CFrameWnd::OnCmdMsg): the active view (which asks its document,
 * which asks its template), then the frame itself, then the application. An MDI frame
 * asks its active child frame first. Commands reach a frame from its menu, its
 * accelerators and its bars; toolbar buttons post WM_COMMAND to the frame.
 *
 * Layout (RecalcLayout): the bars take their room off the client rectangle in the
 * order they were created (clsbars.h); the view (or the MDI client) gets the rest. A
 * frame re-lays itself out when it is sized and when a bar is shown, hidden, docked or
 * floated; DelayRecalcLayout defers the pass to the next idle update.
 *
 * Message text: WM_SETMESSAGESTRING sets the status bar's first pane: wParam a string
 * id (the prompt is the part before a newline), or lParam a text; both 0 restores the
 * idle prompt (AFX_IDS_IDLEMESSAGE). Menu selections show the prompt of the item.
 *
 * Help: ID_HELP runs help for the current context (the menu item being tracked, else
 * the frame's help id: HID_BASE_COMMAND + command, HID_BASE_RESOURCE + resource id),
 * ID_HELP_INDEX and ID_DEFAULT_HELP open the help index, ID_HELP_USING help on help,
 * ID_CONTEXT_HELP lets the user pick a window or menu item with the mouse (the frame
 * asks the window under the pointer with WM_HELPHITTEST). */
#ifndef NORVA_CLSFRAME_H
#define NORVA_CLSFRAME_H

#include <windows.h>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"
#include "classlib/clsbars.h"

class CDocument;
class CView;
class CDocTemplate;
class CMDIFrameWnd;
class CMDIChildWnd;

/* Further messages of the class library (the range of clscmd.h). */
#define WM_INITIALUPDATE 0x0364  // to the views of a new frame: OnInitialUpdate
#define WM_RECALCPARENT 0x0368   // a child (the in-place frame) asks its parent to lay out
#define WM_SIZECHILD 0x0369      // lParam the new rectangle of a child (in-place)
#define WM_FLOATSTATUS 0x036D    // wParam FS_ flags: the owner frame's state for floating frames
#define FS_SHOW 0x01
#define FS_HIDE 0x02
#define FS_ACTIVATE 0x04
#define FS_DEACTIVATE 0x08
#define FS_ENABLE 0x10
#define FS_DISABLE 0x20
#define FS_SYNCACTIVE 0x40

/* Help contexts: command ids and resource ids are offset so that they cannot meet. */
#define HID_BASE_COMMAND 0x00010000u
#define HID_BASE_RESOURCE 0x00020000u
#define HID_BASE_PROMPT 0x00030000u

/* What a frame is made with: which view to create for which document. */
struct CCreateContext {
    CRuntimeClass *m_pNewViewClass = nullptr;
    CDocument *m_pCurrentDoc = nullptr;
    CDocTemplate *m_pNewDocTemplate = nullptr;
    CView *m_pLastView = nullptr;
    CFrameWnd *m_pCurrentFrame = nullptr;
};

/* What OnSetPreviewMode keeps while a frame shows print preview. */
struct CPrintPreviewState {
    UINT nIDMainPane = AFX_IDW_PANE_FIRST;  // the id the view had
    HMENU hMenu = nullptr;                  // the frame's menu
    HACCEL hAccelTable = nullptr;
    HWND hWndFocus = nullptr;
    CPtrArray barsShown;                                    // the control bars that were visible
    void (*lpfnCloseProc)(CFrameWnd *pFrameWnd) = nullptr;  // ends the preview
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    /* The system's default position and size. */
    static const CRect rectDefault;

    CFrameWnd();
    ~CFrameWnd() override;

    /* A frame window; lpszMenuName names a menu of the resource module. */
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT &rect = rectDefault, CWnd *pParentWnd = nullptr, LPCSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0, CCreateContext *pContext = nullptr);
    /* A frame from the resources of nIDResource (from the class library's resource
     * module): its title is the string's first part (up to a newline), its menu, its
     * accelerators and its icon (when they exist). The help id becomes nIDResource. */
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr);
    /* Shows the frame (nCmdShow -1: restores an iconic frame, else shows it normally)
     * and brings it to the top. */
    virtual void ActivateFrame(int nCmdShow = -1);
    /* Sends WM_INITIALUPDATE to the views, activates the first view, updates the title
     * and shows the frame when bMakeVisible. */
    virtual void InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible);

    // Views and documents -----------------------------------------------------------
    CView *GetActiveView() const { return m_pViewActive; }
    /* Makes the view active (its OnActivateView is told; the old one's too) and gives
     * it the focus when bNotify. A null view deactivates. */
    void SetActiveView(CView *pViewNew, BOOL bNotify = TRUE);
    virtual CDocument *GetActiveDocument();
    /* The frame whose view is active: this one (an MDI frame answers its child). */
    virtual CFrameWnd *GetActiveFrame();
    /* Creates the view of the context as a child with the id. */
    CWnd *CreateView(CCreateContext *pContext, UINT nID = AFX_IDW_PANE_FIRST);

    // Title ----------------------------------------------------------------------------
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    /* "Title - Document" or, with FWS_PREFIXTITLE, "Document - Title"; a window number
     * (m_nWindow > 0) is added to the document's name as ":n". */
    void UpdateFrameTitleForDocument(LPCSTR lpszDocName);
    const CString &GetTitle() const { return m_strTitle; }
    void SetTitle(LPCSTR lpszTitle) { m_strTitle = lpszTitle; }

    // Layout -----------------------------------------------------------------------------
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    /* Asks for a layout pass at the next idle update. */
    void DelayRecalcLayout(BOOL bNotify = TRUE);
    /* The layout of the bars (see clsbars.h). */
    void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag = reposDefault,
                        LPRECT lpRectParam = nullptr, LPCRECT lpRectClient = nullptr, BOOL bStretch = TRUE) {
        ClsRepositionBars(this, nIDFirst, nIDLast, nIDLeftOver, nFlag, lpRectParam, lpRectClient, bStretch);
    }
    /* Border space for bars that live outside the frame (in place in a container).
     * borderGet: lpRectBorder receives the space there is; borderRequest: may that space
     * be had; borderSet: take it. The plain frame has none to give and answers FALSE
     * for the first two; borderSet with a null or empty rectangle succeeds. */
    enum BorderCmd { borderGet = 1, borderRequest = 2, borderSet = 3 };
    virtual BOOL NegotiateBorderSpace(UINT nBorderCmd, LPRECT lpRectBorder);
    void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0) override;

    // Control bars ------------------------------------------------------------------------
    /* Creates the dock bars for the sides in dwDockStyle (CBRS_ALIGN_): top, bottom,
     * left, right, in that order; a side that exists is kept. */
    void EnableDocking(DWORD dwDockStyle);
    /* Docks the bar on the dock bar with the id (0: the first side the bar accepts, in
     * the order top, bottom, left, right) at the rectangle (screen coordinates; null: a
     * new last row). Raises CNotSupportedException when the bar may not dock there. */
    void DockControlBar(CControlBar *pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void DockControlBar(CControlBar *pBar, CDockBar *pDockBar, LPCRECT lpRect = nullptr);
    /* Floats the bar at the screen point in a floating frame of m_pFloatingFrameClass
     * aligned as dwStyle (CBRS_ALIGN_TOP: a horizontal shape, CBRS_ALIGN_LEFT: a
     * vertical one). A bar that floats alone in a frame of that alignment only has its
     * frame moved. Raises CMemoryException when the frame object cannot be made,
     * CResourceException when its window cannot. */
    void FloatControlBar(CControlBar *pBar, CPoint point, DWORD dwStyle = CBRS_ALIGN_TOP);
    /* The bar with the id among the frame's bars (docked, floating or plain), or null. */
    CControlBar *GetControlBar(UINT nID);
    /* Shows or hides the bar (and a floating frame left without visible bars); the
     * layout runs now, or at the next idle update when bDelay. */
    void ShowControlBar(CControlBar *pBar, BOOL bShow, BOOL bDelay);
    /* The frame keeps a list of its bars; the bars add and remove themselves. */
    void AddControlBar(CControlBar *pBar);
    void RemoveControlBar(CControlBar *pBar);
    /* The floating frames owned by this frame (for sending them messages). */
    void NotifyFloatingFrames(UINT message, WPARAM wParam, LPARAM lParam);
    /* Puts the visible floating frames owned by this frame in front of it, keeping
     * their order among themselves. */
    void RaiseFloatingFrames();

    // Print preview -------------------------------------------------------------------------
    /* Entering (bPreview): hides the control bars that are visible (remembering them in
     * pState), the menu and the view; leaving: puts all of it back. */
    virtual void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState *pState);
    BOOL IsInPreview() const { return m_pPreviewState != nullptr; }

    // Status and message text ---------------------------------------------------------------
    /* The prompt of a command: its string up to a newline (empty when none). */
    virtual void GetMessageString(UINT nID, CString &rMessage) const;
    void SetMessageText(LPCSTR lpszText);
    void SetMessageText(UINT nID);
    /* The status bar (the descendant AFX_IDW_STATUS_BAR), or null. */
    CWnd *GetMessageBar();
    /* The id whose prompt stands in the status bar (AFX_IDS_IDLEMESSAGE when idle). */
    UINT GetLastMessageId() const { return m_nIDLastMessage; }

    // Help --------------------------------------------------------------------------------------
    void OnHelp();
    void OnHelpIndex();
    void OnHelpUsing();
    void OnContextHelp();
    /* The help context of the point (screen): WM_HELPHITTEST to the window under it
     * and its parents, else HID_BASE_RESOURCE + the frame's help id. */
    DWORD MapClientArea(HWND hWnd, CPoint point);
    /* Runs help with the context of the current command, or the frame's. */
    virtual void ExitHelpMode();
    BOOL IsInHelpMode() const { return m_bHelpMode; }

    // Overrides -----------------------------------------------------------------------------------
    BOOL IsFrameWnd() const override;
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) override;
    /* OnCmdMsg asks the application already; only owners are asked after it. */
    BOOL RouteCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    void PostNcDestroy() override;
    /* The accelerators that PreTranslateMessage translates: the active document's
     * template's when it has its own, else the frame's. */
    virtual HACCEL GetDefaultAccelerator();
    /* Creates the view when the context names one; the MDI frame makes its client. */
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext);
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    // Handlers ----------------------------------------------------------------------------------
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnEraseBkgnd(CDC *pDC);
    void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
    BOOL OnNcActivate(BOOL bActive);
    void OnSetFocus(CWnd *pOldWnd);
    void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    void OnEnterIdle(UINT nWhy, CWnd *pWho);
    void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu);
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL bEnding);
    void OnDropFiles(HDROP hDropInfo);
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    LRESULT OnExitMenuLoop(WPARAM wParam, LPARAM lParam);
    void OnUpdateKeyIndicator(CCmdUI *pCmdUI);
    void OnUpdateControlBarMenu(CCmdUI *pCmdUI);
    BOOL OnBarCheck(UINT nID);
    void OnUpdateContextHelp(CCmdUI *pCmdUI);

    // State ------------------------------------------------------------------------------------------
    CRuntimeClass *m_pFloatingFrameClass;  // the class of floating frames (CMiniDockFrameWnd)
    CPtrList m_listControlBars;            // CControlBar *, the frame's bars
    HMENU m_hMenuDefault = nullptr;        // the menu when no document has its own
    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDHelp = 0;              // the resource id the frame was loaded from
    int m_nWindow = -1;              // the window number in the title; -1: none
    CRect m_rectBorder;              // extra borders reserved in the layout (in place)
    BOOL m_bInRecalcLayout = FALSE;  // a layout pass runs
    BOOL m_bHelpMode = FALSE;

protected:
    /* Asks the dock bars in order top, bottom, left, right for one that takes the
     * bar's alignment. */
    CDockBar *CanDock(CRect rect, DWORD dwDockStyle, CDockBar **ppDockBar = nullptr);
    /* The frame's title from its resource string (up to a newline). */
    void SetTitleFromResource(UINT nIDResource);
    /* Forgets the shared tooltip state's reference to this frame. */
    void DestroyTipWindowIfOurs();

    CView *m_pViewActive = nullptr;
    CString m_strTitle;
    UINT m_nIDTracking = 0;     // the menu item being tracked (help and prompts)
    UINT m_nIDLastMessage = 0;  // the prompt shown
    BOOL m_bDelayedLayout = FALSE;
    BOOL m_bDelayedLayoutNotify = FALSE;
    CPrintPreviewState *m_pPreviewState = nullptr;
    HWND m_hWndPreviewHidden = nullptr;  // the view hidden by preview
    HMENU m_hMenuAlt = nullptr;          // the menu before preview

    friend class CView;
    friend class CMDIChildWnd;
    DECLARE_MESSAGE_MAP()
};

/* An MDI frame. Its client is the system's MDI client window (m_hWndMDIClient, id
 * AFX_IDW_PANE_FIRST); its child frames are CMDIChildWnd. The frame's menu is shared
 * with the children: each child's document template may bring its own menu, which
 * the frame shows while that child is active, with the window list in the menu's
 * "window" pop-up (GetWindowMenuPopup). */
class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    HWND m_hWndMDIClient = nullptr;

    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr) override;
    /* Creates the MDI client; pWindowMenu is the pop-up that lists the windows. */
    virtual BOOL CreateClient(LPCREATESTRUCT lpCreateStruct, CMenu *pWindowMenu);
    /* The pop-up of the menu bar that lists the windows: the one that holds
     * ID_WINDOW_NEW, ID_WINDOW_CASCADE or ID_WINDOW_ARRANGE; else the second-last one;
     * null for a menu bar of fewer than two pop-ups. */
    virtual HMENU GetWindowMenuPopup(HMENU hMenuBar);

    CMDIChildWnd *MDIGetActive(BOOL *pbMaximized = nullptr) const;
    void MDIActivate(CWnd *pWndActivate);
    void MDICascade();
    void MDITile(int nType = MDITILE_HORIZONTAL);
    void MDIIconArrange();
    void MDINext();
    void MDIMaximize(CWnd *pWnd);
    void MDIRestore(CWnd *pWnd);
    /* Replaces the frame's menu and window pop-up; returns the old menu. */
    HMENU MDISetMenu(HMENU hFrameMenu, HMENU hWindowMenu);

    CFrameWnd *GetActiveFrame() override;
    CDocument *GetActiveDocument() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    HACCEL GetDefaultAccelerator() override;
    /* Puts the frame's own menu back when no child is active; with a child, that
     * child's menu. */
    void OnUpdateFrameMenu(HMENU hMenuAlt);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnDestroy();
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnMDIWindowCmd(UINT nID);
    void OnUpdateMDIWindowCmd(CCmdUI *pCmdUI);
    void OnWindowNew();
    LRESULT OnMenuChar(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

/* A child frame of an MDI frame, created through the MDI client. */
class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    /* The menu and accelerators shown while this child is active (from its template);
     * not owned. */
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelShared = nullptr;

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT &rect = rectDefault,
                CMDIFrameWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr);
    /* pParentWnd: the MDI frame (null: the application's main window). The resource's
     * menu is not loaded (the template gives the shared one). */
    BOOL LoadFrame(UINT nIDResource,
                   DWORD dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr) override;
    void SetHandles(HMENU hMenu, HACCEL hAccel) {
        m_hMenuShared = hMenu;
        m_hAccelShared = hAccel;
    }
    CMDIFrameWnd *GetMDIFrame() const;
    void MDIDestroy();
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();

    void ActivateFrame(int nCmdShow = -1) override;
    BOOL DestroyWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    /* Shows this child's menu in the MDI frame (bActivate) or the frame's own. */
    virtual void OnUpdateFrameMenu(BOOL bActivate, CWnd *pActivateWnd, HMENU hMenuAlt);
    HACCEL GetDefaultAccelerator() override;

    LRESULT OnMDIActivateMsg(WPARAM wParam, LPARAM lParam);
    void OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *pDeactivateWnd);
    int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);
    void OnWindowPosChanging(WINDOWPOS *lpWndPos);
    BOOL OnNcActivate(BOOL bActive);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()
};

/* The pop-up frame of floating bars (see clsbars.h): it holds one floating dock bar
 * and fits its client area to it. Closing it hides its bars; a double click on its
 * caption docks its bars again where they were docked last. */
class CMiniDockFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
public:
    CMiniDockFrameWnd();
    ~CMiniDockFrameWnd() override;

    CDockBar m_wndDockBar;  // AFX_IDW_DOCKBAR_FLOAT

    /* A pop-up owned by pParent with a small caption and the floating dock bar, aligned
     * as dwBarStyle (CBRS_ALIGN_LEFT or RIGHT: vertical, else horizontal) with its
     * CBRS_FLOAT_MULTI bit. */
    virtual BOOL Create(CWnd *pParent, DWORD dwBarStyle);
    /* Sizes the frame around its dock bar (the bars' floating shape). */
    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) override;

    void OnClose();
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    UINT OnNcHitTest(CPoint point);
    BOOL OnNcActivate(BOOL bActive);
    int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);
    void OnSize(UINT nType, int cx, int cy);
    LRESULT OnFloatStatus(WPARAM wParam, LPARAM lParam);
    LRESULT OnIdleUpdateCmdUIMini(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroyIfEmpty(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

#endif
