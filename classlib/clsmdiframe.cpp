/* CMDIFrameWnd: the frame of a multiple-document window. */
#include "classlib/clsframeprivate.h"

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
    // On failure m_hMenuDefault keeps its earlier value. The menu can be read only after this
    // call, because m_hWnd has no window before it.
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
    // The frame's own menu is what shows while no child is active.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    return TRUE;
}

// Finds the pop-up that takes the list of open children. It looks for a pop-up holding a command
// from ID_WINDOW_NEW to ID_WINDOW_TILE_VERT and otherwise falls back on position. Null when the
// bar is null or neither way finds a pop-up.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) {
    if (hMenuBar == nullptr) return nullptr;
    int nCount = ::GetMenuItemCount(hMenuBar);
    // Right to left, so the rightmost match wins. A failed count of -1 starts the loop below 0 and
    // ends in the null answer.
    for (int i = nCount - 1; i >= 0; --i) {
        HMENU hPopup = ::GetSubMenu(hMenuBar, i);
        if (hPopup == nullptr) continue;
        int n = ::GetMenuItemCount(hPopup);
        for (int k = 0; k < n; ++k) {
            UINT nID = ::GetMenuItemID(hPopup, k);
            // A nested pop-up reports 0xFFFFFFFF as its id, which lies above the range and so
            // never matches.
            if (nID >= ID_WINDOW_NEW && nID <= ID_WINDOW_TILE_VERT) return hPopup;
        }
    }
    // By custom the window menu stands just left of Help: with File, Edit, Window and Help the
    // count is 4 and index 2 is Window. The answer is still null when that item opens no pop-up.
    if (nCount >= 2) return ::GetSubMenu(hMenuBar, nCount - 2);
    return nullptr;
}

// The menu is taken from the creation data, and the pop-up found in it goes to CreateClient as a
// wrapper that is needed only during that call.
BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *) {
    HMENU hMenu = lpcs->hMenu;
    CMenu *pWindowMenu = nullptr;
    HMENU hWindowMenu = GetWindowMenuPopup(hMenu);
    if (hWindowMenu != nullptr) pWindowMenu = CMenu::FromHandle(hWindowMenu);
    return CreateClient(lpcs, pWindowMenu);
}

// Creates the system's MDICLIENT window, the parent of all child frames. It starts with an empty
// rectangle and gets its room from the frame's layout. Everything that sends to m_hWndMDIClient
// depends on this having succeeded.
BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu *pWindowMenu) {
    CLIENTCREATESTRUCT ccs;
    // With a null handle the system keeps no list of children in any menu.
    ccs.hWindowMenu = pWindowMenu != nullptr ? pWindowMenu->m_hMenu : nullptr;
    ccs.idFirstChild = 0xFF00;  // the children's ids stay clear of every command id
    // MDIS_ALLCHILDSTYLES lets children choose their own window styles instead of having the
    // system impose its set.
    m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                                            WS_VSCROLL | WS_HSCROLL | MDIS_ALLCHILDSTYLES,
                                        0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(AFX_IDW_PANE_FIRST),
                                        AfxGetInstanceHandle(), &ccs);
    return m_hWndMDIClient != nullptr;
}

// A frame of this kind must end its messages in DefFrameProc, not DefWindowProc, because child
// activation, the window list and the menu keys of a maximized child are handled there. The client
// handle is still null for messages that arrive before CreateClient.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The window list's items activate children; the system does that.
    UINT nID = LOWORD(wParam);
    // lParam is 0 for menu items and accelerators, so notifications from controls go on to the
    // base class. The limit is the idFirstChild given in CreateClient: the first child has 0xFF00,
    // the second 0xFF01. Change both places together.
    if (lParam == 0 && nID >= 0xFF00) {
        DefWindowProc(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

// Answers the active child as an object. Null means no client window, no active child, or an
// active window that has no CMDIChildWnd object. The maximized state is stored in each of these
// cases when the caller asks for it.
CMDIChildWnd *CMDIFrameWnd::MDIGetActive(BOOL *pbMaximized) const {
    if (m_hWndMDIClient == nullptr) {
        if (pbMaximized != nullptr) *pbMaximized = FALSE;
        return nullptr;
    }
    BOOL bMax = FALSE;
    HWND hWnd = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&bMax)));
    if (pbMaximized != nullptr) *pbMaximized = bMax;
    // Only the permanent map is asked, so no temporary wrapper is made for a foreign window, and
    // the class check makes the cast below valid.
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) return nullptr;
    return static_cast<CMDIChildWnd *>(pWnd);
}

// This and the calls below are sent, not posted, so the client window has handled the request when
// they return.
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

// Replaces the frame's menu and tells the system which pop-up carries the window list. The menu
// bar must be redrawn explicitly, since the message does not do it. The old menu is handed back,
// not destroyed.
HMENU CMDIFrameWnd::MDISetMenu(HMENU hFrameMenu, HMENU hWindowMenu) {
    HMENU hOld = reinterpret_cast<HMENU>(::SendMessageA(m_hWndMDIClient, WM_MDISETMENU,
                                                        reinterpret_cast<WPARAM>(hFrameMenu),
                                                        reinterpret_cast<LPARAM>(hWindowMenu)));
    ::DrawMenuBar(m_hWnd);
    return hOld;
}

// An active child chooses the menu itself. Without one, hMenuAlt is used if given, otherwise the
// menu noted in LoadFrame.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
    CMDIChildWnd *pActive = MDIGetActive();
    if (pActive != nullptr) {
        pActive->OnUpdateFrameMenu(TRUE, pActive, hMenuAlt);
        return;
    }
    HMENU hMenu = hMenuAlt != nullptr ? hMenuAlt : m_hMenuDefault;
    // A menu already showing is not set again. The window pop-up is looked up afresh because each
    // menu bar has its own.
    if (hMenu != nullptr && ::GetMenu(m_hWnd) != hMenu) MDISetMenu(hMenu, GetWindowMenuPopup(hMenu));
}

// Falls back on this frame, so the answer is never null.
CFrameWnd *CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd *pActive = MDIGetActive();
    return pActive != nullptr ? static_cast<CFrameWnd *>(pActive) : this;
}

CDocument *CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd *pActive = MDIGetActive();
    if (pActive != nullptr) return pActive->GetActiveDocument();
    return CFrameWnd::GetActiveDocument();
}

// Routing order: the active child, this frame's own handlers, this frame's view, then the
// application. The first to handle the command ends the search.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    CMDIChildWnd *pActive = MDIGetActive();
    // The child asks its view, document, itself and the application.
    if (pActive != nullptr && pActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // CWnd's version is called, not CFrameWnd's, since the view and application steps follow here
    // under their own conditions.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (pActive == nullptr || pActive->GetActiveView() == nullptr) {
        CView *pView = GetActiveView();
        if (pView != nullptr && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    }
    CWinApp *pApp = AfxGetApp();
    // With an active child the application has already been asked through it, and asking again
    // would offer it the command twice.
    return pActive == nullptr && pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The active child's table goes before the frame's; a child without one leaves the frame's in
// force.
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
        // The system's own child window keys, such as Ctrl+F4 and Ctrl+F6, are tried before the
        // base class sees the key.
        if (m_hWndMDIClient != nullptr && ::TranslateMDISysAccel(m_hWndMDIClient, pMsg)) return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // Frames without FWS_ADDTOTITLE keep the caption they have.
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
    // A minimized frame has no client area to share out.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CMDIFrameWnd::OnDestroy() {
    // The children go first, while the frame is still whole.
    if (m_hWndMDIClient != nullptr) {
        HWND hChild;
        // Starts again from the first child on each pass, because every destruction changes the
        // list.
        while ((hChild = ::GetWindow(m_hWndMDIClient, GW_CHILD)) != nullptr) {
            if (::GetWindow(hChild, GW_OWNER) != nullptr) {
                // an icon title: the system's
                break;
            }
            ::SendMessageA(m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hChild), 0);
            // A child that survived the message is destroyed directly, but only while it still
            // belongs to this client window.
            if (::IsWindow(hChild) && ::GetParent(hChild) == m_hWndMDIClient) ::DestroyWindow(hChild);
            // A child that cannot be destroyed would be found again forever, so the loop gives up.
            if (::IsWindow(hChild)) break;
        }
    }
    CFrameWnd::OnDestroy();
}

// One handler for four commands. FALSE for any other id lets the command travel on to further
// handlers.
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

// Also serves ID_WINDOW_NEW, so all five window commands are grey while no child is active.
void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI *pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

// Opens another frame on the active child's document. The document's template makes the frame,
// with the active child passed along, and then runs its first update. Without a document or
// template nothing happens.
void CMDIFrameWnd::OnWindowNew() {
    CMDIChildWnd *pActive = MDIGetActive();
    CDocument *pDocument = pActive != nullptr ? pActive->GetActiveDocument() : nullptr;
    if (pDocument == nullptr || pDocument->GetDocTemplate() == nullptr) return;
    CDocTemplate *pTemplate = pDocument->GetDocTemplate();
    CFrameWnd *pFrame = pTemplate->CreateNewFrame(pDocument, pActive);
    if (pFrame == nullptr) return;
    pTemplate->InitialUpdateFrame(pFrame, pDocument);
}

// Passes the key to DefFrameProc, which opens the active child's system menu for Alt+minus.
LRESULT CMDIFrameWnd::OnMenuChar(WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(WM_MENUCHAR, wParam, lParam);
}
