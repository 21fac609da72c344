/* Frame windows: CFrameWnd, CMDIFrameWnd, CMDIChildWnd, CMiniDockFrameWnd. */
#include "clsframe.h"

#include <algorithm>

#include "clsapp.h"
#include "clsdoc.h"
#include "clsexcept.h"
#include "clsgdi.h"
#include "clsmenu.h"

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// The window class of frames: double clicks, the arrow, the window colour, the icon.
static LPCSTR ClsFrameClass(HICON hIcon) {
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), hIcon);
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
    if (m_hMenuDefault != nullptr && ::IsMenu(m_hMenuDefault)) ::DestroyMenu(m_hMenuDefault);
    m_hMenuDefault = nullptr;
    if (m_hAccelTable != nullptr) ::DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = nullptr;
}

BOOL CFrameWnd::IsFrameWnd() const { return TRUE; }

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
    if (cs.lpszClass == nullptr) cs.lpszClass = ClsFrameClass(nullptr);
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                       CWnd *pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext *pContext) {
    HMENU hMenu = nullptr;
    if (lpszMenuName != nullptr) {
        hMenu = ::LoadMenuA(AfxGetResourceHandle(), lpszMenuName);
        if (hMenu == nullptr) return FALSE;
    }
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
        int n = strFull.Find('\n');
        m_strTitle = n >= 0 ? strFull.Left(n) : strFull;
    }
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                          CCreateContext *pContext) {
    HINSTANCE hInst = AfxGetResourceHandle();
    m_nIDHelp = nIDResource;
    SetTitleFromResource(nIDResource);
    HICON hIcon = ::LoadIconA(hInst, MAKEINTRESOURCEA(nIDResource));
    LPCSTR lpszClass = ClsFrameClass(hIcon);
    HMENU hMenu = nullptr;
    if (!(dwDefaultStyle & WS_CHILD)) hMenu = ::LoadMenuA(hInst, MAKEINTRESOURCEA(nIDResource));
    HACCEL hAccel = ::LoadAcceleratorsA(hInst, MAKEINTRESOURCEA(nIDResource));
    if (!CreateEx(0, lpszClass, m_strTitle, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, GetSafeHwnd(pParentWnd), hMenu, pContext)) {
        if (hMenu != nullptr) ::DestroyMenu(hMenu);
        if (hAccel != nullptr) ::DestroyAcceleratorTable(hAccel);
        return FALSE;  // the frame object deleted itself
    }
    m_hMenuDefault = hMenu;
    m_hAccelTable = hAccel;
    if (pContext == nullptr) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    CCreateContext *pContext = static_cast<CCreateContext *>(lpcs->lpCreateParams);
    // An MDI child's creation data is the MDI structure, which carries the context.
    if ((lpcs->dwExStyle & WS_EX_MDICHILD) && lpcs->lpCreateParams != nullptr)
        pContext =
            reinterpret_cast<CCreateContext *>(static_cast<MDICREATESTRUCTA *>(lpcs->lpCreateParams)->lParam);
    if (!OnCreateClient(lpcs, pContext)) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    if (pContext != nullptr && pContext->m_pNewViewClass != nullptr) {
        if (CreateView(pContext, AFX_IDW_PANE_FIRST) == nullptr) return FALSE;
    }
    return TRUE;
}

CWnd *CFrameWnd::CreateView(CCreateContext *pContext, UINT nID) {
    if (pContext == nullptr || pContext->m_pNewViewClass == nullptr) return nullptr;
    CObject *pObject = pContext->m_pNewViewClass->CreateObject();
    if (pObject == nullptr || !pObject->IsKindOf(RUNTIME_CLASS(CWnd))) {
        delete pObject;
        return nullptr;
    }
    CWnd *pView = static_cast<CWnd *>(pObject);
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
        m_pViewActive = nullptr;
        pView->OnActivateView(FALSE, nullptr, pView);
    }
    CWnd::OnDestroy();
}

void CFrameWnd::DestroyTipWindowIfOurs() {
    CBarTipLock lock;
    CBarTipState *pState = CControlBar::GetTipState();
    if (pState->hWndStatus == m_hWnd) {
        pState->hWndStatus = nullptr;
        pState->bStatusShown = FALSE;
    }
}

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
    return pManager->SaveAllModified();
}

void CFrameWnd::OnEndSession(BOOL bEnding) {
    if (bEnding) AfxGetDocManager()->CloseAllDocuments(TRUE);
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo) {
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
    NotifyFloatingFrames(WM_FLOATSTATUS, FS_SHOW, 0);
}

void CFrameWnd::InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible) {
    CView *pView = nullptr;
    if (GetActiveView() == nullptr) {
        CWnd *pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
            pView = static_cast<CView *>(pWnd);
            SetActiveView(pView, FALSE);
        }
    }
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (bMakeVisible) {
        if (pView != nullptr) pView->OnActivateFrame(WA_INACTIVE, this);
        ActivateFrame();
        if (pView != nullptr) pView->OnActivateView(TRUE, pView, pView);
    }
    if (pDoc != nullptr) pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::SetActiveView(CView *pViewNew, BOOL bNotify) {
    CView *pViewOld = m_pViewActive;
    if (pViewNew == pViewOld) return;
    m_pViewActive = nullptr;
    if (pViewOld != nullptr) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    if (m_pViewActive != nullptr) return;  // set again while the old view was told
    m_pViewActive = pViewNew;
    if (pViewNew != nullptr && bNotify) pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument *CFrameWnd::GetActiveDocument() {
    CView *pView = GetActiveView();
    return pView != nullptr ? pView->GetDocument() : nullptr;
}

CFrameWnd *CFrameWnd::GetActiveFrame() { return this; }

void CFrameWnd::OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized) {
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    CView *pView = GetActiveView();
    if (pView != nullptr) pView->OnActivateFrame(nState, this);
    BOOL bActive = nState != WA_INACTIVE && !bMinimized;
    NotifyFloatingFrames(WM_FLOATSTATUS, bActive ? FS_ACTIVATE : FS_DEACTIVATE, 0);
}

BOOL CFrameWnd::OnNcActivate(BOOL bActive) {
    // While one of this frame's floating frames is active, the frame keeps its caption
    // active as well.
    if (!bActive) {
        HWND hActive = ::GetActiveWindow();
        if (hActive != nullptr && hActive != m_hWnd && ::GetWindow(hActive, GW_OWNER) == m_hWnd) {
            CWnd *pActive = CWnd::FromHandlePermanent(hActive);
            if (pActive != nullptr && pActive->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))) bActive = TRUE;
        }
    }
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

void CFrameWnd::OnSetFocus(CWnd *pOldWnd) {
    CView *pView = GetActiveView();
    if (pView != nullptr && pView->m_hWnd != nullptr)
        pView->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

// Title -----------------------------------------------------------------------------------------------

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    CDocument *pDocument = GetActiveDocument();
    if (bAddToTitle && pDocument != nullptr)
        UpdateFrameTitleForDocument(pDocument->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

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
    if (strOld != strText) SetWindowText(strText);
}

// Layout ------------------------------------------------------------------------------------------------

void CFrameWnd::RecalcLayout(BOOL bNotify) {
    if (m_bInRecalcLayout || m_hWnd == nullptr) return;
    m_bInRecalcLayout = TRUE;
    m_bDelayedLayout = FALSE;
    (void)bNotify;
    CRect rectExtra(m_rectBorder);
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposExtra, &rectExtra);
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::DelayRecalcLayout(BOOL bNotify) {
    m_bDelayedLayout = TRUE;
    m_bDelayedLayoutNotify = m_bDelayedLayoutNotify || bNotify;
}

BOOL CFrameWnd::NegotiateBorderSpace(UINT nBorderCmd, LPRECT lpRectBorder) {
    switch (nBorderCmd) {
        case borderGet:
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
            return FALSE;
        default:
            return FALSE;
    }
}

void CFrameWnd::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType) {
    // The bars' room is added to the view's rectangle, then the frame's borders.
    CRect rectBars(0, 0, 0, 0);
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
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC *pDC) {
    // The view and the bars cover the client area; erasing under them only flickers.
    if (GetActiveView() != nullptr) return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}

// Control bars -----------------------------------------------------------------------------------

void CFrameWnd::AddControlBar(CControlBar *pBar) {
    if (pBar != nullptr && m_listControlBars.Find(pBar) == nullptr) m_listControlBars.AddTail(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar *pBar) {
    POSITION pos = m_listControlBars.Find(pBar);
    if (pos != nullptr) m_listControlBars.RemoveAt(pos);
}

CControlBar *CFrameWnd::GetControlBar(UINT nID) {
    if (nID == 0) return nullptr;
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos != nullptr) {
        CControlBar *pBar = static_cast<CControlBar *>(m_listControlBars.GetNext(pos));
        if (pBar->m_hWnd != nullptr && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID) return pBar;
    }
    return nullptr;
}

static const UINT s_dockBarIDs[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT,
                                     AFX_IDW_DOCKBAR_RIGHT};
static const DWORD s_dockBarAligns[4] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT,
                                         CBRS_ALIGN_RIGHT};

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
    for (int i = 0; i < 4; ++i) {
        if (!(dwDockStyle & s_dockBarAligns[i])) continue;
        if (GetControlBar(s_dockBarIDs[i]) != nullptr) continue;
        CDockBar *pDock = new CDockBar(FALSE);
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
    if (nDockBarID != 0) {
        CControlBar *p = GetControlBar(nDockBarID);
        if (p != nullptr && p->IsDockBar()) pDockBar = static_cast<CDockBar *>(p);
    } else if (pBar != nullptr) {
        pDockBar = CanDock(CRect(0, 0, 0, 0), pBar->m_dwDockStyle);
    }
    DockControlBar(pBar, pDockBar, lpRect);
}

void CFrameWnd::DockControlBar(CControlBar *pBar, CDockBar *pDockBar, LPCRECT lpRect) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    if (pDockBar == nullptr || !(pBar->m_dwDockStyle & pDockBar->m_dwStyle & CBRS_ALIGN_ANY))
        AfxThrowNotSupportedException();
    pBar->m_pDockSite = this;
    CDockBar *pOld = pBar->m_pDockBar;
    if (pOld != nullptr && !pOld->m_bFloating) {
        CRect rect;
        pBar->GetWindowRect(&rect);
        pOld->ScreenToClient(&rect);
        pBar->m_nLastDockID = static_cast<UINT>(pOld->GetDlgCtrlID());
        pBar->m_rectLastDock = rect;
    }
    pDockBar->DockControlBar(pBar, lpRect);
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar *pBar, CPoint point, DWORD dwStyle) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    CDockBar *pOld = pBar->m_pDockBar;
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
    if (!pObject->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))) {
        delete pObject;
        AfxThrowNotSupportedException();
    }
    CMiniDockFrameWnd *pFloat = static_cast<CMiniDockFrameWnd *>(pObject);
    if (!pFloat->Create(this, dwStyle | (pBar->m_dwStyle & CBRS_FLOAT_MULTI))) AfxThrowResourceException();
    pBar->m_pDockSite = this;
    if (pOld != nullptr && !pOld->m_bFloating) {
        CRect rect;
        pBar->GetWindowRect(&rect);
        pOld->ScreenToClient(&rect);
        pBar->m_nLastDockID = static_cast<UINT>(pOld->GetDlgCtrlID());
        pBar->m_rectLastDock = rect;
    }
    pFloat->m_wndDockBar.DockControlBar(pBar, nullptr);
    pFloat->RecalcLayout(TRUE);
    ::SetWindowPos(pFloat->m_hWnd, HWND_TOP, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (pBar->GetStyle() & WS_VISIBLE) pFloat->ShowWindow(SW_SHOWNA);
    pFloat->UpdateWindow();
    pBar->m_ptLastFloat = point;
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar *pBar, BOOL bShow, BOOL bDelay) {
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    CDockBar *pDockBar = pBar->m_pDockBar;
    if (pDockBar != nullptr && pDockBar->m_bFloating) {
        CWnd *pFloat = pDockBar->GetParent();
        if (pFloat != nullptr) {
            if (pDockBar->GetDockedVisibleCount() > 0) {
                if (pFloat->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
                    static_cast<CFrameWnd *>(pFloat)->RecalcLayout();
                pFloat->ShowWindow(SW_SHOWNA);
            } else {
                pFloat->ShowWindow(SW_HIDE);
            }
        }
    }
    if (bDelay)
        DelayRecalcLayout();
    else
        RecalcLayout();
}

namespace {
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

void CFrameWnd::NotifyFloatingFrames(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == nullptr) return;
    ClsNotifyFloat ctx = {m_hWnd, message, wParam, lParam};
    ::EnumThreadWindows(::GetCurrentThreadId(), ClsNotifyFloatProc, reinterpret_cast<LPARAM>(&ctx));
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    if (m_bDelayedLayout) RecalcLayout(m_bDelayedLayoutNotify);
    m_bDelayedLayoutNotify = FALSE;
    if (GetStyle() & FWS_ADDTOTITLE) {
        CFrameWnd *pTop = GetTopLevelFrame();
        if (pTop == this || pTop == nullptr) OnUpdateFrameTitle(TRUE);
    }
    NotifyFloatingFrames(WM_IDLEUPDATECMDUI, wParam, 0);
    return 0;
}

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
    if (pBar == nullptr) return FALSE;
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
    pCmdUI->Enable((::GetKeyState(static_cast<int>(nVK)) & 1) != 0);
}

// Print preview -----------------------------------------------------------------------------------

void CFrameWnd::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState *pState) {
    if (pState == nullptr) return;
    if (bPreview) {
        if (m_pPreviewState != nullptr) return;
        pState->barsShown.RemoveAll();
        POSITION pos = m_listControlBars.GetHeadPosition();
        while (pos != nullptr) {
            CControlBar *pBar = static_cast<CControlBar *>(m_listControlBars.GetNext(pos));
            if (pBar->IsDockBar() || pBar->m_hWnd == nullptr) continue;
            if (pBar->GetStyle() & WS_VISIBLE) {
                pState->barsShown.Add(pBar);
                ShowControlBar(pBar, FALSE, TRUE);
            }
        }
        if (!(GetStyle() & WS_CHILD)) {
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
        if (pState->hWndFocus != nullptr && ::IsWindow(pState->hWndFocus)) ::SetFocus(pState->hWndFocus);
    }
}

// Commands ------------------------------------------------------------------------------------------

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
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
        if (pParentFrame != nullptr && pParentFrame->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return FALSE;
}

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
            m_bHelpMode = FALSE;
            SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
            return TRUE;
        }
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
    int n = strFull.Find('\n');
    rMessage = n >= 0 ? strFull.Left(n) : strFull;
}

CWnd *CFrameWnd::GetMessageBar() {
    for (CFrameWnd *pFrame = this; pFrame != nullptr;) {
        CWnd *pBar = pFrame->GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE);
        if (pBar != nullptr) return pBar;
        if (!(pFrame->GetStyle() & WS_CHILD)) break;
        pFrame = pFrame->GetParentFrame();
    }
    return nullptr;
}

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
        if (m_bHelpMode && nID == AFX_IDS_IDLEMESSAGE) nID = AFX_IDS_HELPMODEMESSAGE;
        GetMessageString(nID, strMessage);
        lpsz = strMessage;
        m_nIDLastMessage = nID;
    }
    if (pBar != nullptr) pBar->SetWindowText(lpsz);
    return nIDLast;
}

void CFrameWnd::SetMessageText(LPCSTR lpszText) {
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CFrameWnd::SetMessageText(UINT nID) { SendMessage(WM_SETMESSAGESTRING, nID, 0); }

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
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
        m_nIDTracking = nItemID;
        SendMessage(WM_SETMESSAGESTRING, nItemID);
    }
    Default();
}

void CFrameWnd::OnEnterIdle(UINT nWhy, CWnd *pWho) { CWnd::OnEnterIdle(nWhy, pWho); }

LRESULT CFrameWnd::OnExitMenuLoop(WPARAM, LPARAM) {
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

DWORD CFrameWnd::MapClientArea(HWND hWnd, CPoint point) {
    for (HWND h = hWnd; h != nullptr; h = ::GetParent(h)) {
        CWnd *pWnd = CWnd::FromHandlePermanent(h);
        if (pWnd != nullptr) {
            CPoint pt(point);
            ::ScreenToClient(h, &pt);
            LRESULT l = ::SendMessageA(h, WM_HELPHITTEST, 0, MAKELPARAM(pt.x, pt.y));
            if (l != 0) return static_cast<DWORD>(l);
        }
        if (h == m_hWnd) break;
    }
    return HID_BASE_RESOURCE + m_nIDHelp;
}

void CFrameWnd::OnUpdateContextHelp(CCmdUI *pCmdUI) { pCmdUI->SetCheck(m_bHelpMode ? 1 : 0); }

void CFrameWnd::OnContextHelp() {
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
    while (m_bHelpMode && ::GetCapture() == m_hWnd) {
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) {
            CPoint pt(msg.pt);
            HWND hWndHit = ::WindowFromPoint(pt);
            dwContext = MapClientArea(hWndHit, pt);
            bPicked = TRUE;
            break;
        }
        if (msg.message == WM_RBUTTONDOWN || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) break;
        if (msg.message == WM_MOUSEMOVE) {
            ::SetCursor(::LoadCursorA(nullptr, IDC_HELP));
            continue;
        }
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ::SetCursor(hcurOld);
    m_bHelpMode = FALSE;
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    if (bPicked) WinHelp(dwContext, HELP_CONTEXTPOPUP);
}

void CFrameWnd::ExitHelpMode() {
    if (!m_bHelpMode) return;
    m_bHelpMode = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// CMDIFrameWnd ------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_COMMAND(ID_HELP_INDEX, OnHelpIndex)
ON_COMMAND(ID_DEFAULT_HELP, OnHelpIndex)
ON_COMMAND(ID_HELP_USING, OnHelpUsing)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_MESSAGE(WM_MENUCHAR, OnMenuChar)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                             CCreateContext *pContext) {
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
    // The frame's own menu is what shows while no child is active.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    return TRUE;
}

HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) {
    if (hMenuBar == nullptr) return nullptr;
    int nCount = ::GetMenuItemCount(hMenuBar);
    for (int i = nCount - 1; i >= 0; --i) {
        HMENU hPopup = ::GetSubMenu(hMenuBar, i);
        if (hPopup == nullptr) continue;
        int n = ::GetMenuItemCount(hPopup);
        for (int k = 0; k < n; ++k) {
            UINT nID = ::GetMenuItemID(hPopup, k);
            if (nID >= ID_WINDOW_NEW && nID <= ID_WINDOW_TILE_VERT) return hPopup;
        }
    }
    if (nCount >= 2) return ::GetSubMenu(hMenuBar, nCount - 2);
    return nullptr;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *) {
    HMENU hMenu = lpcs->hMenu;
    CMenu *pWindowMenu = nullptr;
    HMENU hWindowMenu = GetWindowMenuPopup(hMenu);
    if (hWindowMenu != nullptr) pWindowMenu = CMenu::FromHandle(hWindowMenu);
    return CreateClient(lpcs, pWindowMenu);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu *pWindowMenu) {
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = pWindowMenu != nullptr ? pWindowMenu->m_hMenu : nullptr;
    ccs.idFirstChild = 0xFF00;  // the children's ids stay clear of every command id
    m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                                            WS_VSCROLL | WS_HSCROLL | MDIS_ALLCHILDSTYLES,
                                        0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(AFX_IDW_PANE_FIRST),
                                        AfxGetInstanceHandle(), &ccs);
    return m_hWndMDIClient != nullptr;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The window list's items activate children; the system does that.
    UINT nID = LOWORD(wParam);
    if (lParam == 0 && nID >= 0xFF00) {
        DefWindowProc(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

CMDIChildWnd *CMDIFrameWnd::MDIGetActive(BOOL *pbMaximized) const {
    if (m_hWndMDIClient == nullptr) {
        if (pbMaximized != nullptr) *pbMaximized = FALSE;
        return nullptr;
    }
    BOOL bMax = FALSE;
    HWND hWnd = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&bMax)));
    if (pbMaximized != nullptr) *pbMaximized = bMax;
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) return nullptr;
    return static_cast<CMDIChildWnd *>(pWnd);
}

void CMDIFrameWnd::MDIActivate(CWnd *pWndActivate) {
    ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(GetSafeHwnd(pWndActivate)), 0);
}
void CMDIFrameWnd::MDICascade() { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
void CMDIFrameWnd::MDITile(int nType) {
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0);
}
void CMDIFrameWnd::MDIIconArrange() { ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
void CMDIFrameWnd::MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
void CMDIFrameWnd::MDIMaximize(CWnd *pWnd) {
    ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(GetSafeHwnd(pWnd)), 0);
}
void CMDIFrameWnd::MDIRestore(CWnd *pWnd) {
    ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(GetSafeHwnd(pWnd)), 0);
}

HMENU CMDIFrameWnd::MDISetMenu(HMENU hFrameMenu, HMENU hWindowMenu) {
    HMENU hOld = reinterpret_cast<HMENU>(::SendMessageA(m_hWndMDIClient, WM_MDISETMENU,
                                                        reinterpret_cast<WPARAM>(hFrameMenu),
                                                        reinterpret_cast<LPARAM>(hWindowMenu)));
    ::DrawMenuBar(m_hWnd);
    return hOld;
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
    CMDIChildWnd *pActive = MDIGetActive();
    if (pActive != nullptr) {
        pActive->OnUpdateFrameMenu(TRUE, pActive, hMenuAlt);
        return;
    }
    HMENU hMenu = hMenuAlt != nullptr ? hMenuAlt : m_hMenuDefault;
    if (hMenu != nullptr && ::GetMenu(m_hWnd) != hMenu) MDISetMenu(hMenu, GetWindowMenuPopup(hMenu));
}

CFrameWnd *CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd *pActive = MDIGetActive();
    return pActive != nullptr ? static_cast<CFrameWnd *>(pActive) : this;
}

CDocument *CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd *pActive = MDIGetActive();
    if (pActive != nullptr) return pActive->GetActiveDocument();
    return CFrameWnd::GetActiveDocument();
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    CMDIChildWnd *pActive = MDIGetActive();
    // The child asks its view, document, itself and the application.
    if (pActive != nullptr && pActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (pActive == nullptr || pActive->GetActiveView() == nullptr) {
        CView *pView = GetActiveView();
        if (pView != nullptr && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    }
    CWinApp *pApp = AfxGetApp();
    return pActive == nullptr && pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

HACCEL CMDIFrameWnd::GetDefaultAccelerator() {
    CMDIChildWnd *pActive = MDIGetActive();
    if (pActive != nullptr) {
        HACCEL h = pActive->GetDefaultAccelerator();
        if (h != nullptr) return h;
    }
    return m_hAccelTable;
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG *pMsg) {
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        if (m_hWndMDIClient != nullptr && ::TranslateMDISysAccel(m_hWndMDIClient, pMsg)) return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    CMDIChildWnd *pActive = MDIGetActive();
    CDocument *pDoc = pActive != nullptr ? pActive->GetActiveDocument() : nullptr;
    if (bAddToTitle && pDoc != nullptr)
        UpdateFrameTitleForDocument(pDoc->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify) { CFrameWnd::RecalcLayout(bNotify); }

void CMDIFrameWnd::OnSize(UINT nType, int cx, int cy) {
    // Not the system's frame sizing: the bars come first, the client gets the rest.
    CWnd::OnSize(nType, cx, cy);
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CMDIFrameWnd::OnDestroy() {
    // The children go first, while the frame is still whole.
    if (m_hWndMDIClient != nullptr) {
        HWND hChild;
        while ((hChild = ::GetWindow(m_hWndMDIClient, GW_CHILD)) != nullptr) {
            if (::GetWindow(hChild, GW_OWNER) != nullptr) {
                // an icon title: the system's
                break;
            }
            ::SendMessageA(m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hChild), 0);
            if (::IsWindow(hChild) && ::GetParent(hChild) == m_hWndMDIClient) ::DestroyWindow(hChild);
            if (::IsWindow(hChild)) break;
        }
    }
    CFrameWnd::OnDestroy();
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID) {
    switch (nID) {
        case ID_WINDOW_ARRANGE:
            MDIIconArrange();
            return TRUE;
        case ID_WINDOW_CASCADE:
            MDICascade();
            return TRUE;
        case ID_WINDOW_TILE_HORZ:
            MDITile(MDITILE_HORIZONTAL);
            return TRUE;
        case ID_WINDOW_TILE_VERT:
            MDITile(MDITILE_VERTICAL);
            return TRUE;
        default:
            return FALSE;
    }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI *pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

void CMDIFrameWnd::OnWindowNew() {
    CMDIChildWnd *pActive = MDIGetActive();
    CDocument *pDocument = pActive != nullptr ? pActive->GetActiveDocument() : nullptr;
    if (pDocument == nullptr || pDocument->GetDocTemplate() == nullptr) return;
    CDocTemplate *pTemplate = pDocument->GetDocTemplate();
    CFrameWnd *pFrame = pTemplate->CreateNewFrame(pDocument, pActive);
    if (pFrame == nullptr) return;
    pTemplate->InitialUpdateFrame(pFrame, pDocument);
}

LRESULT CMDIFrameWnd::OnMenuChar(WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(WM_MENUCHAR, wParam, lParam);
}

// CMDIChildWnd ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivateMsg)
ON_WM_MOUSEACTIVATE()
ON_WM_WINDOWPOSCHANGING()
ON_WM_NCACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT &cs) {
    cs.style |= WS_CHILD;
    return CFrameWnd::PreCreateWindow(cs);
}

CMDIFrameWnd *CMDIChildWnd::GetMDIFrame() const {
    HWND hClient = ::GetParent(m_hWnd);
    if (hClient == nullptr) return nullptr;
    CWnd *pFrame = CWnd::FromHandlePermanent(::GetParent(hClient));
    if (pFrame == nullptr || !pFrame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) return nullptr;
    return static_cast<CMDIFrameWnd *>(pFrame);
}

BOOL CMDIChildWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                          CMDIFrameWnd *pParentWnd, CCreateContext *pContext) {
    if (pParentWnd == nullptr) {
        CWnd *pMain = AfxGetMainWnd();
        if (pMain != nullptr && pMain->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
            pParentWnd = static_cast<CMDIFrameWnd *>(pMain);
    }
    if (pParentWnd == nullptr || pParentWnd->m_hWndMDIClient == nullptr) return FALSE;
    CREATESTRUCTA cs = {};
    cs.style = dwStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = pParentWnd->m_hWndMDIClient;
    cs.hInstance = AfxGetInstanceHandle();
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    MDICREATESTRUCTA mcs = {};
    mcs.szClass = cs.lpszClass;
    mcs.szTitle = cs.lpszName;
    mcs.hOwner = cs.hInstance;
    mcs.x = cs.x;
    mcs.y = cs.y;
    mcs.cx = cs.cx;
    mcs.cy = cs.cy;
    // The style bits of the window go through the MDI client; the visible bit comes later.
    mcs.style = cs.style & ~(WS_MAXIMIZE | WS_VISIBLE);
    mcs.lParam = reinterpret_cast<LPARAM>(pContext);
    AfxHookWindowCreate(this);
    HWND hWnd = reinterpret_cast<HWND>(
        ::SendMessageA(pParentWnd->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    if (!AfxUnhookWindowCreate()) {
        PostNcDestroy();
        return FALSE;
    }
    if (hWnd == nullptr) return FALSE;  // deleted itself on WM_NCDESTROY
    if (cs.style & WS_VISIBLE) {
        ::ShowWindow(hWnd, (cs.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        pParentWnd->MDIActivate(this);
    }
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                             CCreateContext *pContext) {
    m_nIDHelp = nIDResource;
    SetTitleFromResource(nIDResource);
    HICON hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
    CMDIFrameWnd *pMDIFrame = nullptr;
    if (pParentWnd != nullptr && pParentWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        pMDIFrame = static_cast<CMDIFrameWnd *>(pParentWnd);
    // Created hidden: the initial update shows it.
    if (!Create(ClsFrameClass(hIcon), m_strTitle, (dwDefaultStyle | WS_CHILD) & ~WS_VISIBLE, rectDefault,
                pMDIFrame, pContext))
        return FALSE;
    return TRUE;
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (pFrame == nullptr) {
        CFrameWnd::ActivateFrame(nCmdShow);
        return;
    }
    BOOL bMaximized = FALSE;
    CMDIChildWnd *pActive = pFrame->MDIGetActive(&bMaximized);
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow =
                (pActive != nullptr && pActive != this && bMaximized) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1) ShowWindow(nCmdShow);
    pFrame->MDIActivate(this);
    // A hidden MDI frame (a server started by a container) stays hidden.
    if (pFrame->IsWindowVisible()) pFrame->ActivateFrame(-1);
}

void CMDIChildWnd::MDIDestroy() {
    HWND hClient = ::GetParent(m_hWnd);
    ::SendMessageA(hClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIActivate() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIMaximize() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIRestore() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CMDIChildWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    // The MDI client must see the child go (its window list, its active child).
    HWND hClient = ::GetParent(m_hWnd);
    if (hClient != nullptr) {
        MDIDestroy();
        return TRUE;
    }
    return CFrameWnd::DestroyWindow();
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG *pMsg) {
    // The MDI frame translates accelerators for its active child.
    (void)pMsg;
    return FALSE;
}

HACCEL CMDIChildWnd::GetDefaultAccelerator() {
    if (m_hAccelShared != nullptr) return m_hAccelShared;
    return CFrameWnd::GetDefaultAccelerator();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (pFrame != nullptr) pFrame->OnUpdateFrameTitle(bAddToTitle);
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    CDocument *pDocument = GetActiveDocument();
    CString strText;
    if (bAddToTitle && pDocument != nullptr) {
        strText = pDocument->GetTitle();
        if (m_nWindow > 0) strText.AppendFormat(":%d", m_nWindow);
    } else {
        strText = m_strTitle;
    }
    CString strOld;
    GetWindowText(strOld);
    if (strOld != strText) SetWindowText(strText);
}

void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd *, HMENU hMenuAlt) {
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (pFrame == nullptr) return;
    HMENU hMenu = hMenuAlt;
    if (hMenu == nullptr && bActivate) hMenu = m_hMenuShared;
    if (hMenu == nullptr) hMenu = pFrame->m_hMenuDefault;
    if (hMenu != nullptr && ::GetMenu(pFrame->m_hWnd) != hMenu)
        pFrame->MDISetMenu(hMenu, pFrame->GetWindowMenuPopup(hMenu));
}

LRESULT CMDIChildWnd::OnMDIActivateMsg(WPARAM wParam, LPARAM lParam) {
    HWND hDeactivate = reinterpret_cast<HWND>(wParam);
    HWND hActivate = reinterpret_cast<HWND>(lParam);
    Default();
    OnMDIActivate(hActivate == m_hWnd, CWnd::FromHandle(hActivate), CWnd::FromHandle(hDeactivate));
    return 0;
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *) {
    CView *pView = GetActiveView();
    if (pView != nullptr) {
        if (bActivate)
            pView->OnActivateView(TRUE, pView, pView);
        else
            pView->OnActivateView(FALSE, pView, pView);
    }
    // The menu follows the active child; with none left, the frame's own comes back.
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (bActivate)
        OnUpdateFrameMenu(TRUE, pActivateWnd, nullptr);
    else if (pActivateWnd == nullptr && pFrame != nullptr && !::IsWindowVisible(m_hWnd))
        OnUpdateFrameMenu(FALSE, nullptr, nullptr);
    else if (pActivateWnd == nullptr && pFrame != nullptr)
        OnUpdateFrameMenu(FALSE, nullptr, nullptr);
    if (pFrame != nullptr) pFrame->OnUpdateFrameTitle(TRUE);
}

int CMDIChildWnd::OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message) {
    int nResult = static_cast<int>(Default());
    (void)pDesktopWnd;
    (void)nHitTest;
    (void)message;
    if (nResult == MA_NOACTIVATE || nResult == MA_NOACTIVATEANDEAT) return nResult;
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (pFrame != nullptr && pFrame->MDIGetActive() != this) MDIActivate();
    return nResult;
}

void CMDIChildWnd::OnWindowPosChanging(WINDOWPOS *lpWndPos) { CFrameWnd::OnWindowPosChanging(lpWndPos); }

BOOL CMDIChildWnd::OnNcActivate(BOOL bActive) {
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

void CMDIChildWnd::OnDestroy() {
    CMDIFrameWnd *pFrame = GetMDIFrame();
    CFrameWnd::OnDestroy();
    // The last child gone: the frame's own menu returns.
    if (pFrame != nullptr && pFrame->m_hWnd != nullptr) {
        HWND hClient = pFrame->m_hWndMDIClient;
        BOOL bOthers = FALSE;
        for (HWND h = ::GetWindow(hClient, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
            if (h != m_hWnd && ::GetWindow(h, GW_OWNER) == nullptr) bOthers = TRUE;
        if (!bOthers && pFrame->m_hMenuDefault != nullptr &&
            ::GetMenu(pFrame->m_hWnd) != pFrame->m_hMenuDefault)
            pFrame->MDISetMenu(pFrame->m_hMenuDefault, pFrame->GetWindowMenuPopup(pFrame->m_hMenuDefault));
        if (!bOthers && (pFrame->GetStyle() & FWS_ADDTOTITLE)) pFrame->UpdateFrameTitleForDocument(nullptr);
    }
}

// CMiniDockFrameWnd ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CFrameWnd)
ON_WM_CLOSE()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCHITTEST()
ON_WM_NCACTIVATE()
ON_WM_MOUSEACTIVATE()
ON_WM_SIZE()
ON_MESSAGE(WM_FLOATSTATUS, OnFloatStatus)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMini)
ON_MESSAGE(WM_CLS_DESTROYEMPTYFLOAT, OnDestroyIfEmpty)
END_MESSAGE_MAP()

CMiniDockFrameWnd::CMiniDockFrameWnd() : m_wndDockBar(TRUE) { m_bAutoMenuEnable = FALSE; }

CMiniDockFrameWnd::~CMiniDockFrameWnd() = default;

BOOL CMiniDockFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
    // The floating frame's own style bits become the system's.
    if ((cs.style & (MFS_THICKFRAME | MFS_4THICKFRAME)) && !(cs.style & MFS_MOVEFRAME))
        cs.style |= WS_THICKFRAME;
    if (cs.style & MFS_MOVEFRAME) cs.style &= ~WS_THICKFRAME;
    cs.dwExStyle |= WS_EX_TOOLWINDOW;
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMiniDockFrameWnd::Create(CWnd *pParent, DWORD dwBarStyle) {
    m_bInRecalcLayout = TRUE;
    DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_MOVEFRAME | MFS_4THICKFRAME | MFS_SYNCACTIVE |
                    MFS_BLOCKSYSMENU | FWS_SNAPTOBARS;
    if (dwBarStyle & CBRS_SIZE_DYNAMIC) dwStyle &= ~MFS_MOVEFRAME;
    LPCSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    if (!CreateEx(0, lpszClass, "", dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 40, GetSafeHwnd(pParent),
                  nullptr)) {
        return FALSE;  // deleted itself
    }
    m_bInRecalcLayout = FALSE;
    DWORD dwDockStyle =
        WS_CHILD | WS_VISIBLE |
        ((dwBarStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP);
    dwDockStyle |= dwBarStyle & CBRS_FLOAT_MULTI;
    if (!m_wndDockBar.Create(this, dwDockStyle, AFX_IDW_DOCKBAR_FLOAT)) {
        DestroyWindow();
        return FALSE;
    }
    if (pParent != nullptr && pParent->IsFrameWnd())
        m_wndDockBar.m_pDockSite = reinterpret_cast<CFrameWnd *>(pParent);
    HMENU hSysMenu = ::GetSystemMenu(m_hWnd, FALSE);
    if (hSysMenu != nullptr) {
        ::DeleteMenu(hSysMenu, SC_SIZE, MF_BYCOMMAND);
        ::DeleteMenu(hSysMenu, SC_MINIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(hSysMenu, SC_MAXIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(hSysMenu, SC_RESTORE, MF_BYCOMMAND);
    }
    return TRUE;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL) {
    if (m_bInRecalcLayout || m_hWnd == nullptr || m_wndDockBar.m_hWnd == nullptr) return;
    m_bInRecalcLayout = TRUE;
    CSize size = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
    if (size.cx <= 0) size.cx = 1;
    if (size.cy <= 0) size.cy = 1;
    ::SetWindowPos(m_wndDockBar.m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    m_wndDockBar.LayoutRows(0, TRUE);
    CRect rect(0, 0, size.cx, size.cy);
    ::AdjustWindowRectEx(&rect, static_cast<DWORD>(GetStyle()), FALSE, GetExStyle());
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rect.Width(), rect.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_bInRecalcLayout = FALSE;
}

void CMiniDockFrameWnd::OnSize(UINT nType, int cx, int cy) { CWnd::OnSize(nType, cx, cy); }

BOOL CMiniDockFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    // Commands of floating bars belong to the frame they float from.
    CFrameWnd *pSite = m_wndDockBar.m_pDockSite;
    if (pSite != nullptr && pSite != this) return pSite->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMiniDockFrameWnd::OnClose() {
    CFrameWnd *pSite = m_wndDockBar.m_pDockSite;
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(m_wndDockBar.m_arrBars[i]);
        if (pBar == nullptr) continue;
        if (pSite != nullptr)
            pSite->ShowControlBar(pBar, FALSE, FALSE);
        else
            pBar->ShowWindow(SW_HIDE);
    }
    ShowWindow(SW_HIDE);
}

void CMiniDockFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    if (nHitTest != HTCAPTION) {
        CWnd::OnNcLButtonDblClk(nHitTest, point);
        return;
    }
    CFrameWnd *pSite = m_wndDockBar.m_pDockSite;
    if (pSite == nullptr) return;
    // Back to where each bar was docked last (a bar never docked takes its first side).
    CPtrArray bars;
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
        if (m_wndDockBar.m_arrBars[i] != nullptr) bars.Add(m_wndDockBar.m_arrBars[i]);
    for (INT_PTR i = 0; i < bars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(bars[i]);
        CControlBar *pDock = pBar->m_nLastDockID != 0 ? pSite->GetControlBar(pBar->m_nLastDockID) : nullptr;
        if (pDock != nullptr && pDock->IsDockBar() &&
            (pBar->m_dwDockStyle & pDock->m_dwStyle & CBRS_ALIGN_ANY)) {
            CRect rect(pBar->m_rectLastDock);
            pDock->ClientToScreen(&rect);
            pSite->DockControlBar(pBar, static_cast<CDockBar *>(pDock), rect.IsRectNull() ? nullptr : &rect);
        } else if (pBar->m_dwDockStyle & CBRS_ALIGN_ANY) {
            pSite->DockControlBar(pBar, static_cast<UINT>(0), nullptr);
        }
    }
    // This frame is destroyed by the posted request once it is empty.
}

UINT CMiniDockFrameWnd::OnNcHitTest(CPoint point) {
    UINT nHit = static_cast<UINT>(DefWindowProc(WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)));
    DWORD dwStyle = GetStyle();
    if (dwStyle & MFS_MOVEFRAME) {
        // Without a sizing border the border moves the frame.
        if (nHit >= HTLEFT && nHit <= HTBOTTOMRIGHT) return HTCAPTION;
    }
    if ((dwStyle & MFS_BLOCKSYSMENU) && nHit == HTSYSMENU) return HTCAPTION;
    return nHit;
}

BOOL CMiniDockFrameWnd::OnNcActivate(BOOL bActive) {
    if (GetStyle() & MFS_SYNCACTIVE) {
        // Active along with the frame the bars belong to.
        HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
        HWND hActive = ::GetActiveWindow();
        if (hOwner != nullptr && (hActive == hOwner || hActive == m_hWnd)) bActive = TRUE;
    }
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

int CMiniDockFrameWnd::OnMouseActivate(CWnd *, UINT nHitTest, UINT) {
    // The bars act without taking the activation from the main frame.
    return nHitTest == HTCLIENT ? MA_NOACTIVATE : MA_ACTIVATE;
}

LRESULT CMiniDockFrameWnd::OnFloatStatus(WPARAM wParam, LPARAM) {
    if (GetStyle() & MFS_SYNCACTIVE) {
        if (wParam & (FS_ACTIVATE | FS_DEACTIVATE))
            DefWindowProc(WM_NCACTIVATE, (wParam & FS_ACTIVATE) != 0, 0);
    }
    if ((wParam & FS_SHOW) && m_wndDockBar.GetDockedVisibleCount() > 0 && !IsWindowVisible())
        ShowWindow(SW_SHOWNA);
    if (wParam & FS_HIDE) ShowWindow(SW_HIDE);
    return TRUE;
}

LRESULT CMiniDockFrameWnd::OnIdleUpdateCmdUIMini(WPARAM wParam, LPARAM) {
    if (IsWindowVisible()) SendMessageToDescendants(WM_IDLEUPDATECMDUI, wParam, 0, TRUE, TRUE);
    return 0;
}

LRESULT CMiniDockFrameWnd::OnDestroyIfEmpty(WPARAM, LPARAM) {
    if (m_wndDockBar.GetDockedCount() == 0) DestroyWindow();
    return 0;
}
