/* Frame windows: CFrameWnd (the MDI frame, its child windows and the floating bars' frame have files of their
 * own). */
#include "classlib/clsframe.h"

#include <algorithm>

#include "classlib/clsapp.h"
#include "classlib/clsdoc.h"
#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"
#include "classlib/clsmenu.h"

#include "classlib/clsframeprivate.h"

// Runs a frame window from creation to self-deletion: it loads menu and accelerators, creates the
// first view, lays control bars out around it, and handles docking, titles, prompts, commands and
// help. Creation goes through OnCreate, OnCreateClient and CreateView to a first RecalcLayout, and
// InitialUpdateFrame then activates and shows the view. The active view decides where focus and
// commands go and which document names the title, while m_listControlBars is what bar lookup and
// preview mode search. Destruction ends in PostNcDestroy with "delete this", so frames live on the
// heap and must not be touched after DestroyWindow or a failed CreateEx.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// The window class of frames: double clicks, the arrow, the window colour, the icon.
LPCSTR ClsFrameClass(HICON hIcon) {
    // A class brush may be given as a system colour index plus one; the extra one keeps index 0
    // from looking like a null brush.
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), hIcon);
}

// Shows the window on top with its place and size kept, and without activating it, so the user's
// focus is not taken away.
void ShowFloatingFrame(HWND hFloat) {
    ::SetWindowPos(hFloat, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// CFrameWnd -----------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_ACTIVATE()
ON_WM_NCACTIVATE()
ON_WM_SETFOCUS()
ON_WM_MENUSELECT()
ON_WM_ENTERIDLE()
ON_WM_INITMENUPOPUP()
ON_WM_QUERYENDSESSION()
ON_WM_ENDSESSION()
ON_WM_DROPFILES()
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
ON_MESSAGE(WM_EXITMENULOOP, OnExitMenuLoop)
ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_EXT, ID_INDICATOR_REC, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_CONTEXT_HELP, OnUpdateContextHelp)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() : m_pFloatingFrameClass(RUNTIME_CLASS(CMiniDockFrameWnd)) { m_bAutoMenuEnable = TRUE; }

CFrameWnd::~CFrameWnd() {
    if (m_hWnd != nullptr) DestroyWindow();
    // A menu still attached to the window was destroyed along with it by the system, so the handle
    // is tested before it is destroyed here.
    if (m_hMenuDefault != nullptr && ::IsMenu(m_hMenuDefault)) ::DestroyMenu(m_hMenuDefault);
    m_hMenuDefault = nullptr;
    if (m_hAccelTable != nullptr) ::DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = nullptr;
}

BOOL CFrameWnd::IsFrameWnd() const { return TRUE; }

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
    // Fills in a class only when the creator named none; LoadFrame passes its own, which carries
    // the resource's icon.
    if (cs.lpszClass == nullptr) cs.lpszClass = ClsFrameClass(nullptr);
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                       CWnd *pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext *pContext) {
    HMENU hMenu = nullptr;
    if (lpszMenuName != nullptr) {
        hMenu = ::LoadMenuA(AfxGetResourceHandle(), lpszMenuName);
        // No window has been tried yet, so the object still exists here, unlike after the CreateEx
        // failure below.
        if (hMenu == nullptr) return FALSE;
    }
    // This is the base text that UpdateFrameTitleForDocument later joins with the document's name.
    m_strTitle = lpszWindowName != nullptr ? lpszWindowName : "";
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, GetSafeHwnd(pParentWnd), hMenu, pContext)) {
        // The object is gone already (frames delete themselves); only the menu is left.
        if (hMenu != nullptr) ::DestroyMenu(hMenu);
        return FALSE;
    }
    return TRUE;
}

void CFrameWnd::SetTitleFromResource(UINT nIDResource) {
    CString strFull;
    if (strFull.LoadString(AfxGetResourceHandle(), nIDResource)) {
        // The title is the part before the first newline: "Editor\nText" gives "Editor". Without a
        // newline the whole string is used, and a missing string leaves m_strTitle as it was.
        int n = strFull.Find('\n');
        m_strTitle = n >= 0 ? strFull.Left(n) : strFull;
    }
}

// One resource ID serves for the title string, icon, menu, accelerators and help context. Icon,
// menu and accelerators may be missing: their handles are then null and creation goes on.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                          CCreateContext *pContext) {
    HINSTANCE hInst = AfxGetResourceHandle();
    m_nIDHelp = nIDResource;
    SetTitleFromResource(nIDResource);
    HICON hIcon = ::LoadIconA(hInst, MAKEINTRESOURCEA(nIDResource));
    LPCSTR lpszClass = ClsFrameClass(hIcon);
    HMENU hMenu = nullptr;
    // For a child window the menu argument of window creation is read as a control ID, so a child
    // frame loads no menu.
    if (!(dwDefaultStyle & WS_CHILD)) hMenu = ::LoadMenuA(hInst, MAKEINTRESOURCEA(nIDResource));
    HACCEL hAccel = ::LoadAcceleratorsA(hInst, MAKEINTRESOURCEA(nIDResource));
    if (!CreateEx(0, lpszClass, m_strTitle, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, GetSafeHwnd(pParentWnd), hMenu, pContext)) {
        // Menu and accelerators were held in locals until now because the members went with the
        // object.
        if (hMenu != nullptr) ::DestroyMenu(hMenu);
        if (hAccel != nullptr) ::DestroyAcceleratorTable(hAccel);
        return FALSE;  // the frame object deleted itself
    }
    m_hMenuDefault = hMenu;
    m_hAccelTable = hAccel;
    // With a context the initial update is left to the caller, since InitialUpdateFrame sends the
    // same message once the document is ready.
    if (pContext == nullptr) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    // Returning -1 from here or below makes the system destroy the new window, and CreateEx then
    // fails.
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    CCreateContext *pContext = static_cast<CCreateContext *>(lpcs->lpCreateParams);
    // An MDI child's creation data is the MDI structure, which carries the context.
    if ((lpcs->dwExStyle & WS_EX_MDICHILD) && lpcs->lpCreateParams != nullptr)
        pContext =
            reinterpret_cast<CCreateContext *>(static_cast<MDICREATESTRUCTA *>(lpcs->lpCreateParams)->lParam);
    if (!OnCreateClient(lpcs, pContext)) return -1;
    // The view was created with an empty rectangle; this first layout gives it its real size.
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    // A frame without a view class is allowed and counts as success.
    if (pContext != nullptr && pContext->m_pNewViewClass != nullptr) {
        if (CreateView(pContext, AFX_IDW_PANE_FIRST) == nullptr) return FALSE;
    }
    return TRUE;
}

// Makes the view from its runtime class and creates it as a child of this frame. Under the ID
// AFX_IDW_PANE_FIRST it is the pane to which RecalcLayout gives the space the bars leave over.
// Null means no view, and OnCreateClient turns that into a failed frame.
CWnd *CFrameWnd::CreateView(CCreateContext *pContext, UINT nID) {
    if (pContext == nullptr) return nullptr;
    CWnd *pView = static_cast<CWnd *>(ClsCreateObjectOf(pContext->m_pNewViewClass, RUNTIME_CLASS(CWnd)));
    if (pView == nullptr) return nullptr;
    // Views own themselves: a failed creation deletes the object.
    if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID,
                       pContext))
        return nullptr;
    return pView;
}

void CFrameWnd::OnDestroy() {
    DestroyTipWindowIfOurs();
    // The menu that stands is the template's when a document had its own; the frame's own
    // menu is destroyed by the frame, not by the window.
    if (m_hMenuDefault != nullptr && ::GetMenu(m_hWnd) != m_hMenuDefault && !(GetStyle() & WS_CHILD))
        ::SetMenu(m_hWnd, m_hMenuDefault);
    if (m_pViewActive != nullptr) {
        CView *pView = m_pViewActive;
        // Cleared before the view is told, so code run by the notification no longer finds it as
        // this frame's m_pViewActive.
        m_pViewActive = nullptr;
        pView->OnActivateView(FALSE, nullptr, pView);
    }
    CWnd::OnDestroy();
}

void CFrameWnd::DestroyTipWindowIfOurs() {
    // The tip state is reached from several windows; the lock is held until return while this
    // frame is dropped as the window showing status text.
    CBarTipLock lock;
    CBarTipState *pState = CControlBar::GetTipState();
    if (pState->hWndStatus == m_hWnd) {
        pState->hWndStatus = nullptr;
        pState->bStatusShown = FALSE;
    }
}

// Last step of the window's life. For the main window it also clears the application's pointer,
// which would otherwise dangle, and ends the message loop. The object is gone on return, so
// nothing may follow the delete.
void CFrameWnd::PostNcDestroy() {
    CWinApp *pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        pApp->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    delete this;
}

void CFrameWnd::OnClose() {
    CDocument *pDocument = GetActiveDocument();
    // The document can refuse here, before anything has been closed or changed.
    if (pDocument != nullptr && !pDocument->CanCloseFrame(this)) return;
    CWinApp *pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        // Closing the main window closes every document.
        CDocManager *pManager = AfxGetDocManager();
        if (pDocument == nullptr && !pManager->SaveAllModified()) return;
        pManager->CloseAllDocuments(FALSE);
        if (CWnd::FromHandlePermanent(m_hWnd) != this) return;  // went with a document
    }
    if (pDocument != nullptr) pDocument->PreCloseFrame(this);
    DestroyWindow();
}

BOOL CFrameWnd::OnQueryEndSession() {
    CDocManager *pManager = AfxGetDocManager();
    // Returning FALSE tells the system not to end the session.
    return pManager->SaveAllModified();
}

void CFrameWnd::OnEndSession(BOOL bEnding) {
    // bEnding is FALSE when the shutdown was called off, for instance by another program's
    // refusal; the documents then stay open.
    if (bEnding) AfxGetDocManager()->CloseAllDocuments(TRUE);
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo) {
    // The index 0xFFFFFFFF asks for the number of files and not for a name. The drop handle must
    // last until all names are read, so it is released after the loop.
    UINT nFiles = ::DragQueryFileA(hDropInfo, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < nFiles; ++i) {
        char szName[MAX_PATH];
        if (::DragQueryFileA(hDropInfo, i, szName, MAX_PATH) > 0)
            AfxGetDocManager()->OpenDocumentFile(szName);
    }
    ::DragFinish(hDropInfo);
}

// Activation and views -------------------------------------------------------------------------------

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // -1 means "choose": a hidden frame is shown normally and a minimized one restored. A frame
    // already visible and not minimized keeps -1, so the block below is skipped and its size and
    // order stay as they are.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1) {
        ShowWindow(nCmdShow);
        if (!(GetStyle() & WS_CHILD)) BringWindowToTop();
    }
    // Sent even when the frame itself needed no change, so its floating frames are shown along
    // with it.
    NotifyFloatingFrames(WM_FLOATSTATUS, FS_SHOW, 0);
}

void CFrameWnd::InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible) {
    CView *pView = nullptr;
    // With no active view yet, the first pane becomes active, provided it is a view. It is set
    // without notification because it has no content so far; it is told further down, once it has
    // been updated and shown.
    if (GetActiveView() == nullptr) {
        CWnd *pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
            pView = static_cast<CView *>(pWnd);
            SetActiveView(pView, FALSE);
        }
    }
    // The views fill themselves before the frame is shown, so it does not first appear empty.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (bMakeVisible) {
        if (pView != nullptr) pView->OnActivateFrame(WA_INACTIVE, this);
        ActivateFrame();
        if (pView != nullptr) pView->OnActivateView(TRUE, pView, pView);
    }
    if (pDoc != nullptr) pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

// Tells the old view before the new one. m_pViewActive is null while the old view is told, so a
// value found there afterwards was set by a nested call; that later choice wins and this call
// stops. Setting the same view again notifies nobody.
void CFrameWnd::SetActiveView(CView *pViewNew, BOOL bNotify) {
    CView *pViewOld = m_pViewActive;
    if (pViewNew == pViewOld) return;
    m_pViewActive = nullptr;
    if (pViewOld != nullptr) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    if (m_pViewActive != nullptr) return;  // set again while the old view was told
    m_pViewActive = pViewNew;
    if (pViewNew != nullptr && bNotify) pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

// Null when there is no active view; title, closing, accelerators and document lookup all have to
// allow for that.
CDocument *CFrameWnd::GetActiveDocument() {
    CView *pView = GetActiveView();
    return pView != nullptr ? pView->GetDocument() : nullptr;
}

CFrameWnd *CFrameWnd::GetActiveFrame() { return this; }

void CFrameWnd::OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized) {
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    CView *pView = GetActiveView();
    if (pView != nullptr) pView->OnActivateFrame(nState, this);
    // A frame activated while minimized counts as inactive for its floating frames.
    BOOL bActive = nState != WA_INACTIVE && !bMinimized;
    NotifyFloatingFrames(WM_FLOATSTATUS, bActive ? FS_ACTIVATE : FS_DEACTIVATE, 0);
    if (bActive) RaiseFloatingFrames();
}

namespace {

// Enumeration callback that collects the visible floating frames of one owner. The owner test
// comes first and drops the windows of other frames and programs. TRUE is returned throughout, as
// FALSE would end the enumeration early.
BOOL CALLBACK ClsCollectFloatProc(HWND hWnd, LPARAM lp) {
    auto *p = reinterpret_cast<std::pair<HWND, std::vector<HWND>> *>(lp);
    if (::GetWindow(hWnd, GW_OWNER) != p->first || !::IsWindowVisible(hWnd)) return TRUE;
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))) p->second.push_back(hWnd);
    return TRUE;
}

}  // namespace

// An activated frame comes to the top without the floating frames it owns where the
// system leaves them: they are put back in front of it, in their own order.
void CFrameWnd::RaiseFloatingFrames() {
    if (m_hWnd == nullptr) return;
    // The pair carries the owner in and the list out through the callback's one parameter. Windows
    // arrive topmost first: for A, B, C the loop raises C, then B, then A, which leaves A in front
    // again.
    std::pair<HWND, std::vector<HWND>> found(m_hWnd, {});
    ::EnumWindows(ClsCollectFloatProc, reinterpret_cast<LPARAM>(&found));
    // Each to the top, the lowest first, so the first ends up first.
    for (auto it = found.second.rbegin(); it != found.second.rend(); ++it)
        ::SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

BOOL CFrameWnd::OnNcActivate(BOOL bActive) {
    // While one of this frame's floating frames is active, the frame keeps its caption
    // active as well.
    if (!bActive) {
        // When the user clicks a floating toolbar, the frame is told to become inactive although
        // the toolbar belongs to it. The active window's owner shows this, and the flag is turned
        // back.
        HWND hActive = ::GetActiveWindow();
        if (hActive != nullptr && hActive != m_hWnd && ::GetWindow(hActive, GW_OWNER) == m_hWnd) {
            CWnd *pActive = CWnd::FromHandlePermanent(hActive);
            if (pActive != nullptr && pActive->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))) bActive = TRUE;
        }
    }
    // Passed on by hand because the flag may differ from the one that arrived; the original value
    // would draw the caption inactive.
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

// The frame hands the focus straight to its active view, so typing goes there after the frame is
// activated. Without a view that has a window, the base handling applies.
void CFrameWnd::OnSetFocus(CWnd *pOldWnd) {
    CView *pView = GetActiveView();
    if (pView != nullptr && pView->m_hWnd != nullptr)
        pView->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

// Title -----------------------------------------------------------------------------------------------

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // Frames without this style keep whatever caption they were given.
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    CDocument *pDocument = GetActiveDocument();
    if (bAddToTitle && pDocument != nullptr)
        UpdateFrameTitleForDocument(pDocument->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

// With title "App", document "Report" and window number 2 the result is "Report:2 - App" under
// FWS_PREFIXTITLE and "App - Report:2" otherwise. No number is added when m_nWindow is 0 or less,
// and an empty name leaves just the title.
void CFrameWnd::UpdateFrameTitleForDocument(LPCSTR lpszDocName) {
    CString strText;
    if (lpszDocName != nullptr && *lpszDocName != '\0') {
        CString strDoc(lpszDocName);
        if (m_nWindow > 0) strDoc.AppendFormat(":%d", m_nWindow);
        if (GetStyle() & FWS_PREFIXTITLE) {
            strText = strDoc;
            if (!m_strTitle.IsEmpty()) strText += CString(" - ") + m_strTitle;
        } else {
            strText = m_strTitle;
            if (!strText.IsEmpty()) strText += " - ";
            strText += strDoc;
        }
    } else {
        strText = m_strTitle;
    }
    CString strOld;
    GetWindowText(strOld);
    // Idle processing comes through here again and again; comparing first avoids repainting an
    // unchanged caption.
    if (strOld != strText) SetWindowText(strText);
}

// Layout ------------------------------------------------------------------------------------------------

void CFrameWnd::RecalcLayout(BOOL bNotify) {
    // Moving the bars can lead back here through their own size handling; the flag stops that
    // recursion.
    if (m_bInRecalcLayout || m_hWnd == nullptr) return;
    m_bInRecalcLayout = TRUE;
    // Cleared before the work starts, so a delayed request made during the layout is still pending
    // for the next idle pass.
    m_bDelayedLayout = FALSE;
    (void)bNotify;
    // A copy is passed because RepositionBars gets a pointer to it. The ID range 0 to 0xFFFF takes
    // in all child IDs, and the first pane gets what the bars leave.
    CRect rectExtra(m_rectBorder);
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposExtra, &rectExtra);
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::DelayRecalcLayout(BOOL bNotify) {
    m_bDelayedLayout = TRUE;
    // Requests add up: once one caller asks for notification it stays asked for until
    // OnIdleUpdateCmdUI clears it.
    m_bDelayedLayoutNotify = m_bDelayedLayoutNotify || bNotify;
}

BOOL CFrameWnd::NegotiateBorderSpace(UINT nBorderCmd, LPRECT lpRectBorder) {
    switch (nBorderCmd) {
        case borderGet:
            // No border space is on offer, so the answer is an empty rectangle and FALSE.
            if (lpRectBorder != nullptr) ::SetRectEmpty(lpRectBorder);
            return FALSE;
        case borderRequest:
            return lpRectBorder == nullptr || ::IsRectEmpty(lpRectBorder) ||
                   (lpRectBorder->left == 0 && lpRectBorder->top == 0 && lpRectBorder->right == 0 &&
                    lpRectBorder->bottom == 0);
        case borderSet:
            if (lpRectBorder == nullptr) {
                m_rectBorder.SetRectEmpty();
                return TRUE;
            }
            if (lpRectBorder->left == 0 && lpRectBorder->top == 0 && lpRectBorder->right == 0 &&
                lpRectBorder->bottom == 0) {
                m_rectBorder.SetRectEmpty();
                return TRUE;
            }
            // Null and all-zero borders were accepted above and cleared m_rectBorder. Other widths
            // are refused and leave it unchanged.
            return FALSE;
        default:
            return FALSE;
    }
}

void CFrameWnd::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType) {
    // The bars' room is added to the view's rectangle, then the frame's borders.
    CRect rectBars(0, 0, 0, 0);
    // A trial layout in a large square, which moves no window, shows how much the bars take from
    // each side. With 28 pixels on top and 20 at the bottom, rectBars is (0, 28, 32767, 32747),
    // and a view rectangle of (0, 0, 400, 300) grows to (0, -28, 400, 320). The base call then
    // adds caption and borders.
    CRect rectBig(0, 0, 32767, 32767);
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &rectBars, &rectBig);
    lpClientRect->left -= rectBars.left;
    lpClientRect->top -= rectBars.top;
    lpClientRect->right += 32767 - rectBars.right;
    lpClientRect->bottom += 32767 - rectBars.bottom;
    CWnd::CalcWindowRect(lpClientRect, nAdjustType);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no useful client area, so the layout waits for the size message sent
    // on restore.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC *pDC) {
    // The view and the bars cover the client area; erasing under them only flickers.
    if (GetActiveView() != nullptr) return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}

// Control bars -----------------------------------------------------------------------------------

void CFrameWnd::AddControlBar(CControlBar *pBar) {
    // A bar is entered once; a second entry would survive RemoveControlBar, which takes out one.
    if (pBar != nullptr && m_listControlBars.Find(pBar) == nullptr) m_listControlBars.AddTail(pBar);
}

// The list holds plain pointers, so a bar must be taken out before its object dies. A bar that is
// not listed is ignored.
void CFrameWnd::RemoveControlBar(CControlBar *pBar) {
    POSITION pos = m_listControlBars.Find(pBar);
    if (pos != nullptr) m_listControlBars.RemoveAt(pos);
}

// Finds a bar by the control ID of its window. ID 0 finds nothing, and bars whose window does not
// exist are passed over, since they have no ID to compare.
CControlBar *CFrameWnd::GetControlBar(UINT nID) {
    if (nID == 0) return nullptr;
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos != nullptr) {
        CControlBar *pBar = static_cast<CControlBar *>(m_listControlBars.GetNext(pos));
        if (pBar->m_hWnd != nullptr && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID) return pBar;
    }
    return nullptr;
}

// This table and the next run in parallel: one index means the same side in both. Their order also
// sets which side CanDock prefers.
static const UINT s_dockBarIDs[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT,
                                     AFX_IDW_DOCKBAR_RIGHT};
static const DWORD s_dockBarAligns[4] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT,
                                         CBRS_ALIGN_RIGHT};

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
    for (int i = 0; i < 4; ++i) {
        if (!(dwDockStyle & s_dockBarAligns[i])) continue;
        // A side that already has its dock bar is skipped, so docking can be enabled again later
        // with more sides.
        if (GetControlBar(s_dockBarIDs[i]) != nullptr) continue;
        CDockBar *pDock = new CDockBar(FALSE);
        // The frame keeps no pointer of its own for deleting the dock bar; with this flag the
        // object goes when its window does.
        pDock->m_bAutoDelete = TRUE;
        if (!pDock->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | s_dockBarAligns[i],
                           s_dockBarIDs[i])) {
            delete pDock;
            AfxThrowResourceException();
        }
        pDock->m_pDockSite = this;
    }
    m_pFloatingFrameClass = RUNTIME_CLASS(CMiniDockFrameWnd);
}

// The rectangle plays no part: the first permitted side that has a dock bar is taken, in the order
// top, bottom, left, right. A style allowing left and bottom therefore gives the bottom one.
// *ppDockBar is written only on success.
CDockBar *CFrameWnd::CanDock(CRect, DWORD dwDockStyle, CDockBar **ppDockBar) {
    for (int i = 0; i < 4; ++i) {
        if (!(dwDockStyle & s_dockBarAligns[i])) continue;
        CControlBar *p = GetControlBar(s_dockBarIDs[i]);
        if (p != nullptr && p->IsDockBar()) {
            if (ppDockBar != nullptr) *ppDockBar = static_cast<CDockBar *>(p);
            return static_cast<CDockBar *>(p);
        }
    }
    return nullptr;
}

void CFrameWnd::DockControlBar(CControlBar *pBar, UINT nDockBarID, LPCRECT lpRect) {
    CDockBar *pDockBar = nullptr;
    // An ID names the dock bar directly; 0 lets the bar's own docking style choose. If neither
    // finds one, the null pointer goes on and the overload below throws.
    if (nDockBarID != 0) {
        CControlBar *p = GetControlBar(nDockBarID);
        if (p != nullptr && p->IsDockBar()) pDockBar = static_cast<CDockBar *>(p);
    } else if (pBar != nullptr) {
        pDockBar = CanDock(CRect(0, 0, 0, 0), pBar->m_dwDockStyle);
    }
    DockControlBar(pBar, pDockBar, lpRect);
}

// A bar leaving a docked place keeps it, to go back there when docked again.
static void RememberLastDock(CControlBar *pBar, CDockBar *pOld) {
    // Leaving a floating frame does not count, so the last docked place survives any number of
    // moves between floating frames.
    if (pOld != nullptr && !pOld->m_bFloating) {
        CRect rect;
        pBar->GetWindowRect(&rect);
        // Kept in the dock bar's own coordinates, so the place still fits after the main frame has
        // been moved.
        pOld->ScreenToClient(&rect);
        pBar->m_nLastDockID = static_cast<UINT>(pOld->GetDlgCtrlID());
        pBar->m_rectLastDock = rect;
    }
}

void CFrameWnd::DockControlBar(CControlBar *pBar, CDockBar *pDockBar, LPCRECT lpRect) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    // Bar and dock bar must share a side. A bar allowed at top and bottom has no bit in common
    // with a left dock bar, which raises the exception before anything is changed.
    if (pDockBar == nullptr || !(pBar->m_dwDockStyle & pDockBar->m_dwStyle & CBRS_ALIGN_ANY))
        AfxThrowNotSupportedException();
    pBar->m_pDockSite = this;
    CDockBar *pOld = pBar->m_pDockBar;
    // Has to come before the docking call, which moves the bar's window away from the place to be
    // recorded.
    RememberLastDock(pBar, pOld);
    pDockBar->DockControlBar(pBar, lpRect);
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar *pBar, CPoint point, DWORD dwStyle) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    CDockBar *pOld = pBar->m_pDockBar;
    // Reusing the frame needs three things: the old dock bar floats, this bar is alone in it, and
    // its orientation is among those asked for. Otherwise a new floating frame is built.
    if (pOld != nullptr && pOld->m_bFloating && pOld->GetDockedCount() == 1 &&
        (pOld->m_dwStyle & dwStyle & CBRS_ALIGN_ANY) != 0) {
        // Floats alone already: only its frame moves.
        CWnd *pFrame = pOld->GetParent();
        if (pFrame != nullptr)
            ::SetWindowPos(pFrame->m_hWnd, nullptr, point.x, point.y, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pBar->m_ptLastFloat = point;
        return;
    }
    CRuntimeClass *pClass =
        m_pFloatingFrameClass != nullptr ? m_pFloatingFrameClass : RUNTIME_CLASS(CMiniDockFrameWnd);
    CObject *pObject = pClass->CreateObject();
    if (pObject == nullptr) AfxThrowMemoryException();
    // m_pFloatingFrameClass can name another class, so the new object is checked before the cast.
    if (!pObject->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))) {
        delete pObject;
        AfxThrowNotSupportedException();
    }
    CMiniDockFrameWnd *pFloat = static_cast<CMiniDockFrameWnd *>(pObject);
    if (!pFloat->Create(this, dwStyle | (pBar->m_dwStyle & CBRS_FLOAT_MULTI))) AfxThrowResourceException();
    pBar->m_pDockSite = this;
    // Recorded while the bar is still in its old place; the next call moves it into the new
    // frame's dock bar.
    RememberLastDock(pBar, pOld);
    pFloat->m_wndDockBar.DockControlBar(pBar, nullptr);
    // The floating frame is sized around the bar while still hidden, then placed and shown, so the
    // user does not see it change size.
    pFloat->RecalcLayout(TRUE);
    ::SetWindowPos(pFloat->m_hWnd, HWND_TOP, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // A hidden bar gets its frame without the frame being shown; ShowControlBar brings both up
    // later.
    if (pBar->GetStyle() & WS_VISIBLE) pFloat->ShowWindow(SW_SHOWNA);
    pFloat->UpdateWindow();
    pBar->m_ptLastFloat = point;
    // The main frame closes the gap the bar left behind.
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar *pBar, BOOL bShow, BOOL bDelay) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    // Bars are shown without activation, so the view keeps the focus.
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    CDockBar *pDockBar = pBar->m_pDockBar;
    if (pDockBar != nullptr && pDockBar->m_bFloating) {
        CWnd *pFloat = pDockBar->GetParent();
        if (pFloat != nullptr) {
            // A floating frame is visible as long as at least one bar in it is. It is laid out
            // again before being shown, because a changed set of bars needs another size.
            if (pDockBar->GetDockedVisibleCount() > 0) {
                if (pFloat->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
                    static_cast<CFrameWnd *>(pFloat)->RecalcLayout();
                if (!pFloat->IsWindowVisible()) ShowFloatingFrame(pFloat->m_hWnd);
            } else {
                pFloat->ShowWindow(SW_HIDE);
            }
        }
    }
    // Delaying leaves the layout to the next idle pass, so several changes in a row cost a single
    // one.
    if (bDelay)
        DelayRecalcLayout();
    else
        RecalcLayout();
}

namespace {

// Carries the owner and the message through the single parameter of the enumeration callback.
struct ClsNotifyFloat {
    HWND hOwner;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
BOOL CALLBACK ClsNotifyFloatProc(HWND hWnd, LPARAM lp) {
    ClsNotifyFloat *p = reinterpret_cast<ClsNotifyFloat *>(lp);
    if (::GetWindow(hWnd, GW_OWNER) != p->hOwner) return TRUE;
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)))
        ::SendMessageA(hWnd, p->message, p->wParam, p->lParam);
    return TRUE;
}

}  // namespace

// Sends the message to each floating frame this frame owns, hidden ones included, and waits for
// every answer. ctx can live on the stack because the enumeration is finished on return. Just the
// current thread's windows are searched.
void CFrameWnd::NotifyFloatingFrames(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == nullptr) return;
    ClsNotifyFloat ctx = {m_hWnd, message, wParam, lParam};
    ::EnumThreadWindows(::GetCurrentThreadId(), ClsNotifyFloatProc, reinterpret_cast<LPARAM>(&ctx));
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    // Carries out what DelayRecalcLayout put off. The layout comes first, so the title and the
    // floating frames are updated against settled positions.
    if (m_bDelayedLayout) RecalcLayout(m_bDelayedLayoutNotify);
    m_bDelayedLayoutNotify = FALSE;
    if (GetStyle() & FWS_ADDTOTITLE) {
        // A frame nested in another one leaves the regular title update alone.
        CFrameWnd *pTop = GetTopLevelFrame();
        if (pTop == this || pTop == nullptr) OnUpdateFrameTitle(TRUE);
    }
    NotifyFloatingFrames(WM_IDLEUPDATECMDUI, wParam, 0);
    return 0;
}

// The menu command and the bar share one ID, so the command's ID finds the bar, and the check mark
// shows whether it is visible. With no such bar, another handler gets its turn.
void CFrameWnd::OnUpdateControlBarMenu(CCmdUI *pCmdUI) {
    CControlBar *pBar = GetControlBar(pCmdUI->m_nID);
    if (pBar != nullptr) {
        pCmdUI->SetCheck((pBar->GetStyle() & WS_VISIBLE) != 0);
        return;
    }
    pCmdUI->ContinueRouting();
}

BOOL CFrameWnd::OnBarCheck(UINT nID) {
    CControlBar *pBar = GetControlBar(nID);
    // FALSE marks the command as not handled, so routing goes on to other targets.
    if (pBar == nullptr) return FALSE;
    // Toggles the bar: a visible one makes the comparison FALSE and is hidden. The layout runs at
    // once.
    ShowControlBar(pBar, (pBar->GetStyle() & WS_VISIBLE) == 0, FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI *pCmdUI) {
    UINT nVK;
    switch (pCmdUI->m_nID) {
        case ID_INDICATOR_CAPS:
            nVK = VK_CAPITAL;
            break;
        case ID_INDICATOR_NUM:
            nVK = VK_NUMLOCK;
            break;
        case ID_INDICATOR_SCRL:
            nVK = VK_SCROLL;
            break;
        default:
            pCmdUI->ContinueRouting();
            return;
    }
    // The low bit of the key state is the lock state, not whether the key is held down. An enabled
    // pane shows its text, so "CAPS" appears while the lock is on.
    pCmdUI->Enable((::GetKeyState(static_cast<int>(nVK)) & 1) != 0);
}

// Print preview -----------------------------------------------------------------------------------

void CFrameWnd::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState *pState) {
    if (pState == nullptr) return;
    if (bPreview) {
        // A second entry would overwrite the saved state with bars already hidden and a menu
        // already removed, so it is ignored.
        if (m_pPreviewState != nullptr) return;
        pState->barsShown.RemoveAll();
        POSITION pos = m_listControlBars.GetHeadPosition();
        while (pos != nullptr) {
            CControlBar *pBar = static_cast<CControlBar *>(m_listControlBars.GetNext(pos));
            // Dock bars stay, as they are merely containers; the bars inside them are hidden one
            // by one.
            if (pBar->IsDockBar() || pBar->m_hWnd == nullptr) continue;
            if (pBar->GetStyle() & WS_VISIBLE) {
                pState->barsShown.Add(pBar);
                // Hidden with the delayed form, so the layout runs once, after the loop.
                ShowControlBar(pBar, FALSE, TRUE);
            }
        }
        if (!(GetStyle() & WS_CHILD)) {
            // The menu is detached and not destroyed, and pState keeps the handle for putting it
            // back. A child frame has no menu to save.
            pState->hMenu = ::GetMenu(m_hWnd);
            ::SetMenu(m_hWnd, nullptr);
        }
        pState->hAccelTable = m_hAccelTable;
        pState->hWndFocus = ::GetFocus();
        m_pPreviewState = pState;
        RecalcLayout();
    } else {
        if (m_pPreviewState == nullptr) return;
        m_pPreviewState = nullptr;
        if (!(GetStyle() & WS_CHILD) && pState->hMenu != nullptr) ::SetMenu(m_hWnd, pState->hMenu);
        for (INT_PTR i = 0; i < pState->barsShown.GetSize(); ++i) {
            CControlBar *pBar = static_cast<CControlBar *>(pState->barsShown[i]);
            // A bar destroyed during the preview is no longer in the frame's list.
            if (m_listControlBars.Find(pBar) != nullptr && pBar->m_hWnd != nullptr)
                ShowControlBar(pBar, TRUE, TRUE);
        }
        pState->barsShown.RemoveAll();
        RecalcLayout();
        // The window that had the focus may have been destroyed during the preview, so the handle
        // is tested first.
        if (pState->hWndFocus != nullptr && ::IsWindow(pState->hWndFocus)) ::SetFocus(pState->hWndFocus);
    }
}

// Commands ------------------------------------------------------------------------------------------

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    // Commands are offered to the active view first, then to the frame's own handlers, then to the
    // application. The first to handle one ends the route, so a view can override the frame's
    // handling of an ID.
    CView *pView = GetActiveView();
    if (pView != nullptr && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp *pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::RouteCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    if (OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // A child frame lets its parent frame's own handlers try; not the whole route
    // again (the parent asks its active child, which is this one).
    if (GetStyle() & WS_CHILD) {
        CFrameWnd *pParentFrame = GetParentFrame();
        // The qualified name bypasses the parent's own OnCmdMsg and with it the parent's view and
        // the application.
        if (pParentFrame != nullptr && pParentFrame->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return FALSE;
}

// A document whose template brings its own accelerator table uses that one; with no document, no
// such template or a null table, the frame's applies. So the shortcuts can change with the active
// document.
HACCEL CFrameWnd::GetDefaultAccelerator() {
    CDocument *pDoc = GetActiveDocument();
    if (pDoc != nullptr) {
        CDocTemplate *pTemplate = pDoc->GetDocTemplate();
        if (pTemplate != nullptr && pTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
            HACCEL h = static_cast<CMultiDocTemplate *>(pTemplate)->m_hAccelTable;
            if (h != nullptr) return h;
        }
    }
    return m_hAccelTable;
}

BOOL CFrameWnd::PreTranslateMessage(MSG *pMsg) {
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // Escape ends help mode.
        if (m_bHelpMode && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
            // Clearing the flag before the idle message matters: in help mode OnSetMessageString
            // would replace it with the help prompt.
            m_bHelpMode = FALSE;
            SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
            return TRUE;
        }
        // Shortcuts are tried before the base translation, so a key that matches is not also
        // handed on as ordinary input.
        HACCEL hAccel = GetDefaultAccelerator();
        if (hAccel != nullptr && ::TranslateAcceleratorA(m_hWnd, hAccel, pMsg)) return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CFrameWnd::OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
}

// Message text ---------------------------------------------------------------------------------------

void CFrameWnd::GetMessageString(UINT nID, CString &rMessage) const {
    rMessage.Empty();
    CString strFull;
    if (!strFull.LoadString(AfxGetResourceHandle(), nID)) return;
    // The prompt stands before the newline: "Open a file\nOpen" gives "Open a file". A missing
    // string leaves the message empty.
    int n = strFull.Find('\n');
    rMessage = n >= 0 ? strFull.Left(n) : strFull;
}

// Looks for a status bar in this frame and, for a child frame, in the frames above it. An MDI
// child without a bar of its own thus shows its prompts in the main frame's. The search ends at
// the first frame that is not a child.
CWnd *CFrameWnd::GetMessageBar() {
    for (CFrameWnd *pFrame = this; pFrame != nullptr;) {
        CWnd *pBar = pFrame->GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE);
        if (pBar != nullptr) return pBar;
        if (!(pFrame->GetStyle() & WS_CHILD)) break;
        pFrame = pFrame->GetParentFrame();
    }
    return nullptr;
}

// Shows either the text in lParam or the string whose ID is in wParam, and returns the ID shown
// before. Text wins over an ID and is remembered as 0, since it has none. The ID is recorded even
// when there is no status bar.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    UINT nIDLast = m_nIDLastMessage;
    CWnd *pBar = GetMessageBar();
    CString strMessage;
    LPCSTR lpsz = nullptr;
    if (lParam != 0) {
        lpsz = reinterpret_cast<LPCSTR>(lParam);
        m_nIDLastMessage = 0;
    } else {
        UINT nID = wParam != 0 ? static_cast<UINT>(wParam) : AFX_IDS_IDLEMESSAGE;
        // While help mode is on, the idle text gives way to the help prompt, whoever asks for it.
        if (m_bHelpMode && nID == AFX_IDS_IDLEMESSAGE) nID = AFX_IDS_HELPMODEMESSAGE;
        GetMessageString(nID, strMessage);
        // Points into strMessage, which must therefore stay alive until the status bar has been
        // given the text.
        lpsz = strMessage;
        m_nIDLastMessage = nID;
    }
    if (pBar != nullptr) pBar->SetWindowText(lpsz);
    return nIDLast;
}

void CFrameWnd::SetMessageText(LPCSTR lpszText) {
    // The message is sent, not posted, so the caller's text need only last for this call. A null
    // text arrives as lParam 0 and shows the idle message.
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CFrameWnd::SetMessageText(UINT nID) { SendMessage(WM_SETMESSAGESTRING, nID, 0); }

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    // Flags of 0xFFFF with a null menu are how the system reports a closed menu.
    if (nFlags == 0xFFFF && hSysMenu == nullptr) {
        // The menu closed.
        m_nIDTracking = 0;
        SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    } else if (nFlags & (MF_SEPARATOR | MF_POPUP)) {
        m_nIDTracking = 0;
        SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    } else if (nItemID >= 0xF000 && nItemID < 0xF1F0) {
        m_nIDTracking = 0;  // system commands have no prompt of ours
        SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    } else {
        // Remembered so that OnHelp can open the topic of the highlighted item; every other branch
        // clears it.
        m_nIDTracking = nItemID;
        SendMessage(WM_SETMESSAGESTRING, nItemID);
    }
    Default();
}

void CFrameWnd::OnEnterIdle(UINT nWhy, CWnd *pWho) { CWnd::OnEnterIdle(nWhy, pWho); }

LRESULT CFrameWnd::OnExitMenuLoop(WPARAM, LPARAM) {
    // Forgets the highlighted item, so a later help request is about the focus window and not
    // about the closed menu.
    m_nIDTracking = 0;
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    return Default();
}

// Help -------------------------------------------------------------------------------------------------

void CFrameWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) { CWnd::WinHelp(dwData, nCmd); }

void CFrameWnd::OnHelp() {
    // The item being tracked in a menu, else the window with the focus, else the frame.
    DWORD_PTR dwContext = 0;
    if (m_nIDTracking != 0) {
        dwContext = HID_BASE_COMMAND + m_nIDTracking;
    } else {
        // Climbs from the focus window towards the frame, and the first nonzero answer to
        // WM_COMMANDHELP ends the search. The frame's own answer is asked for after the loop.
        for (HWND hWnd = ::GetFocus(); hWnd != nullptr && hWnd != m_hWnd; hWnd = ::GetParent(hWnd)) {
            if (::SendMessageA(hWnd, WM_COMMANDHELP, 0, 0)) return;  // answered by the window
        }
        if (SendMessage(WM_COMMANDHELP, 0, 0)) return;
        dwContext = HID_BASE_RESOURCE + m_nIDHelp;
    }
    WinHelp(dwContext, HELP_CONTEXT);
}

void CFrameWnd::OnHelpIndex() { WinHelp(0, HELP_INDEX); }

void CFrameWnd::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }

// A nonzero lParam is a ready help context; zero stands for the frame's own. With no m_nIDHelp to
// build one from, FALSE is returned, and OnHelp goes on to its fallback.
LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam) {
    if (lParam == 0) {
        if (m_nIDHelp == 0) return FALSE;
        lParam = static_cast<LPARAM>(HID_BASE_RESOURCE + m_nIDHelp);
    }
    WinHelp(static_cast<DWORD_PTR>(lParam), HELP_CONTEXT);
    return TRUE;
}

LRESULT CFrameWnd::OnHelpHitTest(WPARAM, LPARAM) {
    return m_nIDHelp != 0 ? static_cast<LRESULT>(HID_BASE_RESOURCE + m_nIDHelp) : 0;
}

// Turns a screen point into a help context by asking the window there and then its parents, up to
// this frame. The first nonzero answer counts. Handles without a window object are not asked, but
// the climb goes on past them; if nobody answers, the frame's own context is used.
DWORD CFrameWnd::MapClientArea(HWND hWnd, CPoint point) {
    for (HWND h = hWnd; h != nullptr; h = ::GetParent(h)) {
        CWnd *pWnd = CWnd::FromHandlePermanent(h);
        if (pWnd != nullptr) {
            CPoint pt(point);
            ::ScreenToClient(h, &pt);
            // Each window gets the point in its own client coordinates, so it is converted afresh
            // from the screen point at every level.
            LRESULT l = ::SendMessageA(h, WM_HELPHITTEST, 0, MAKELPARAM(pt.x, pt.y));
            if (l != 0) return static_cast<DWORD>(l);
        }
        if (h == m_hWnd) break;
    }
    return HID_BASE_RESOURCE + m_nIDHelp;
}

void CFrameWnd::OnUpdateContextHelp(CCmdUI *pCmdUI) { pCmdUI->SetCheck(m_bHelpMode ? 1 : 0); }

void CFrameWnd::OnContextHelp() {
    // The loop below dispatches messages, so the command can arrive again while the mode is
    // running; a second loop must not start.
    if (m_bHelpMode) return;
    // Pick a window with the mouse: the next click decides; Escape, a right click or a
    // lost capture end the mode without help.
    m_bHelpMode = TRUE;
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_HELPMODEMESSAGE);
    HCURSOR hcurOld = ::SetCursor(::LoadCursorA(nullptr, IDC_HELP));
    ::SetCapture(m_hWnd);
    DWORD dwContext = 0;
    BOOL bPicked = FALSE;
    MSG msg;
    // ExitHelpMode ends the loop from outside by clearing the flag and giving up the capture.
    while (m_bHelpMode && ::GetCapture() == m_hWnd) {
        // WM_QUIT was meant for the outer message loop. It is posted again, since swallowing it
        // here would keep the program running.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) {
            // The message's pt is in screen coordinates for both kinds of click, which is what
            // WindowFromPoint and MapClientArea expect.
            CPoint pt(msg.pt);
            HWND hWndHit = ::WindowFromPoint(pt);
            dwContext = MapClientArea(hWndHit, pt);
            bPicked = TRUE;
            // The click is not dispatched, so the button or menu under the mouse does not act on
            // it.
            break;
        }
        if (msg.message == WM_RBUTTONDOWN || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) break;
        if (msg.message == WM_MOUSEMOVE) {
            ::SetCursor(::LoadCursorA(nullptr, IDC_HELP));
            continue;
        }
        // Other keys are dropped, so no typing or shortcut reaches a window while a target is
        // being picked.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Released only if still held, as another window may have taken the capture in the meantime.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ::SetCursor(hcurOld);
    // Must precede the idle message, which would otherwise show the help prompt once more.
    m_bHelpMode = FALSE;
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    // Help opens last, after cursor, capture and prompt are back to normal; a cancelled pick opens
    // nothing.
    if (bPicked) WinHelp(dwContext, HELP_CONTEXTPOPUP);
}

void CFrameWnd::ExitHelpMode() {
    if (!m_bHelpMode) return;
    m_bHelpMode = FALSE;
    // Giving up the capture leaves the picking loop in OnContextHelp without a reason to continue;
    // that loop then restores the cursor and the prompt.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}
