/* CMDIChildWnd: a document window inside an MDI frame. */
#include "classlib/clsframeprivate.h"
#include "classlib/clsole.h"

namespace {

// An embedding opened in a window of its own shows its template's embedding menu and
// accelerators (File: Update, Close and Return) instead of the stand-alone document's.
// FALSE when the document is no embedding.
BOOL EmbeddingResources(CDocument *pDoc, HMENU *phMenu, HACCEL *phAccel) {
    // The kind is tested before the cast; the order of these conditions must stay.
    if (pDoc == nullptr || !pDoc->IsKindOf(RUNTIME_CLASS(COleServerDoc)) ||
        !static_cast<COleServerDoc *>(pDoc)->IsEmbedded())
        return FALSE;
    CDocTemplate *pTemplate = pDoc->GetDocTemplate();
    if (pTemplate == nullptr) return FALSE;
    // Each caller wants only one of the two handles and passes null for the other. A template
    // without such a menu or table still gives TRUE with a null handle, so callers test the handle
    // too.
    if (phMenu != nullptr) *phMenu = pTemplate->m_hMenuEmbedding;
    if (phAccel != nullptr) *phAccel = pTemplate->m_hAccelEmbedding;
    return TRUE;
}

}  // namespace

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

// The direct parent of a child is the MDI client window, and the frame is the parent of that.
// FromHandlePermanent finds only windows that already have a lasting object, so the cast never
// meets a temporary wrapper.
CMDIFrameWnd *CMDIChildWnd::GetMDIFrame() const {
    HWND hClient = ::GetParent(m_hWnd);
    if (hClient == nullptr) return nullptr;
    CWnd *pFrame = CWnd::FromHandlePermanent(::GetParent(hClient));
    if (pFrame == nullptr || !pFrame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) return nullptr;
    return static_cast<CMDIFrameWnd *>(pFrame);
}

// Gathers the values in a CREATESTRUCT so that PreCreateWindow can change them, then copies them
// into the MDICREATESTRUCT that WM_MDICREATE needs. Without a parent the application's main window
// is used if it is an MDI frame.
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
        // No window exists yet that could send WM_NCDESTROY, so the final cleanup step is called
        // by hand.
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
    // In WM_CREATE, lpCreateParams points to the MDICREATESTRUCT, and the context is found in its
    // lParam.
    mcs.lParam = reinterpret_cast<LPARAM>(pContext);
    // Must directly precede the send: the hook ties this object to the window being created, so
    // that its first messages already arrive here.
    AfxHookWindowCreate(this);
    HWND hWnd = reinterpret_cast<HWND>(
        ::SendMessageA(pParentWnd->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    // FALSE means that the hook was never used, so no window was attached and no WM_NCDESTROY will
    // come. It must run before hWnd is tested, or the hook would remain for the next window
    // created.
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

// One resource ID serves as help ID, title and icon. The title is loaded before Create because it
// is passed on as the window name. A parent that is no MDI frame is dropped, and Create then tries
// the main window.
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
    // -1 lets the current state decide. A hidden child opens maximized if another active child is
    // maximized, otherwise normal; a minimized one is restored; a visible one keeps -1 and is not
    // resized.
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
// The client answers by sending WM_MDIACTIVATE to the children losing and gaining activation,
// which brings control to OnMDIActivateMsg.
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
        // The object can delete itself while the window goes, so no member may be touched after
        // this call.
        MDIDestroy();
        return TRUE;
    }
    return CFrameWnd::DestroyWindow();
}

// MDI children need DefMDIChildProc: it handles maximizing, the system menu and moving between
// children together with the client, which DefWindowProc doesn't.
LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG *pMsg) {
    // The MDI frame translates accelerators for its active child.
    (void)pMsg;
    return FALSE;
}

// The embedding's table comes first, then the shared table, then the base class's choice.
HACCEL CMDIChildWnd::GetDefaultAccelerator() {
    HACCEL hEmbedded = nullptr;
    if (EmbeddingResources(GetActiveDocument(), nullptr, &hEmbedded) && hEmbedded != nullptr) return hEmbedded;
    if (m_hAccelShared != nullptr) return m_hAccelShared;
    return CFrameWnd::GetDefaultAccelerator();
}

// The frame's title is refreshed even if this window lacks FWS_ADDTOTITLE, since that style only
// governs the child's own caption.
void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (pFrame != nullptr) pFrame->OnUpdateFrameTitle(bAddToTitle);
    if (!(GetStyle() & FWS_ADDTOTITLE)) return;
    CDocument *pDocument = GetActiveDocument();
    CString strText;
    if (bAddToTitle && pDocument != nullptr) {
        strText = pDocument->GetTitle();
        // A number above 0 tells several windows on one document apart: title "Report" and number
        // 2 give "Report:2".
        if (m_nWindow > 0) strText.AppendFormat(":%d", m_nWindow);
    } else {
        strText = m_strTitle;
    }
    CString strOld;
    GetWindowText(strOld);
    // Setting the text only when it differs avoids needless caption repaints.
    if (strOld != strText) SetWindowText(strText);
}

// The first menu found wins: hMenuAlt, the embedding's menu, m_hMenuShared, then the frame's
// default. With bActivate FALSE the two middle steps are skipped.
void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd *, HMENU hMenuAlt) {
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (pFrame == nullptr) return;
    HMENU hMenu = hMenuAlt;
    if (hMenu == nullptr && bActivate) EmbeddingResources(GetActiveDocument(), &hMenu, nullptr);
    if (hMenu == nullptr && bActivate) hMenu = m_hMenuShared;
    if (hMenu == nullptr) hMenu = pFrame->m_hMenuDefault;
    if (hMenu != nullptr && ::GetMenu(pFrame->m_hWnd) != hMenu)
        pFrame->MDISetMenu(hMenu, pFrame->GetWindowMenuPopup(hMenu));
}

// Both children involved get this message, with the one losing activation in wParam and the one
// gaining it in lParam; comparing lParam with the own handle tells which side this is. Default
// runs first, so the system's part is done before view and menu follow.
LRESULT CMDIChildWnd::OnMDIActivateMsg(WPARAM wParam, LPARAM lParam) {
    HWND hDeactivate = reinterpret_cast<HWND>(wParam);
    HWND hActivate = reinterpret_cast<HWND>(lParam);
    Default();
    OnMDIActivate(hActivate == m_hWnd, CWnd::FromHandle(hActivate), CWnd::FromHandle(hDeactivate));
    return 0;
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *) {
    CView *pView = GetActiveView();
    // The same view is passed twice because the change is between windows, not between views of
    // this one.
    if (pView != nullptr) {
        if (bActivate)
            pView->OnActivateView(TRUE, pView, pView);
        else
            pView->OnActivateView(FALSE, pView, pView);
    }
    // The menu follows the active child; with none left, the frame's own comes back.
    CMDIFrameWnd *pFrame = GetMDIFrame();
    // If another child takes over, this one leaves the menu alone, as that child sets its own when
    // its message arrives.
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
    // Default has run first, so a refusal to activate is passed on and the active child stays as
    // it is.
    if (nResult == MA_NOACTIVATE || nResult == MA_NOACTIVATEANDEAT) return nResult;
    CMDIFrameWnd *pFrame = GetMDIFrame();
    if (pFrame != nullptr && pFrame->MDIGetActive() != this) MDIActivate();
    return nResult;
}

void CMDIChildWnd::OnWindowPosChanging(WINDOWPOS *lpWndPos) { CFrameWnd::OnWindowPosChanging(lpWndPos); }

// Calls this class's DefWindowProc directly, so the message reaches DefMDIChildProc without
// passing through the CFrameWnd handler.
BOOL CMDIChildWnd::OnNcActivate(BOOL bActive) {
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

void CMDIChildWnd::OnDestroy() {
    // Looked up before the base handler runs, while the chain of parent windows is still intact.
    CMDIFrameWnd *pFrame = GetMDIFrame();
    CFrameWnd::OnDestroy();
    // The last child gone: the frame's own menu returns.
    if (pFrame != nullptr && pFrame->m_hWnd != nullptr) {
        HWND hClient = pFrame->m_hWndMDIClient;
        BOOL bOthers = FALSE;
        // This window is still among the client's children during WM_DESTROY, so it is left out by
        // handle. Windows with an owner are skipped because the client uses such windows for the
        // titles of minimized children.
        for (HWND h = ::GetWindow(hClient, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
            if (h != m_hWnd && ::GetWindow(h, GW_OWNER) == nullptr) bOthers = TRUE;
        if (!bOthers && pFrame->m_hMenuDefault != nullptr &&
            ::GetMenu(pFrame->m_hWnd) != pFrame->m_hMenuDefault)
            pFrame->MDISetMenu(pFrame->m_hMenuDefault, pFrame->GetWindowMenuPopup(pFrame->m_hMenuDefault));
        // A null document gives the frame the title it has with no document open.
        if (!bOthers && (pFrame->GetStyle() & FWS_ADDTOTITLE)) pFrame->UpdateFrameTitleForDocument(nullptr);
    }
}
