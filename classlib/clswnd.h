/* CWnd: the class library's window object.
 *
 * A CWnd is tied to its window (m_hWnd) in one of two ways:
 * - permanently, by CreateEx (the window-creation hook ties the object before the
 *   window's first message), by SubclassWindow/SubclassDlgItem, or by Attach. The
 *   permanent handle map then answers FromHandle and FromHandlePermanent with it.
 *   Created and subclassed windows have their window procedure replaced by the class
 *   library's (AfxWndProc), which sends every message through WindowProc and the
 *   message map; DefWindowProc calls the procedure that was replaced. Attach alone
 *   does not subclass.
 * - temporarily, for any other window: FromHandle makes a plain CWnd wrapper that
 *   lives until the next idle time (CWinApp::OnIdle). Do not keep such pointers.
 *
 * After WM_NCDESTROY the object is untied from its window, the original window
 * procedure is put back, and PostNcDestroy is called; objects that own themselves
 * (frames, views, modeless windows) delete themselves there.
 *
 * Messages: WindowProc -> OnWndMsg, which sends WM_COMMAND to OnCommand, WM_NOTIFY to
 * OnNotify, offers control messages (owner-draw, colour, scroll, notifications) to the
 * control first through its OnChildNotify, and otherwise looks the message up in the
 * message map; what no handler takes goes to DefWindowProc. The cracked handlers
 * (OnSize, OnPaint, ...) are ordinary members that a derived class hides with its own
 * and lists in its map; the versions here pass the message on to DefWindowProc
 * (Default()).
 *
 * Command routing (RouteCmdMsg): this window's OnCmdMsg; then, for each owner in turn
 * (the owner set with SetOwner, else the parent), that window's OnCmdMsg; then the
 * application object. A class that has other targets (a frame with its active view
 * and that view's document) overrides OnCmdMsg to ask them in its own order: view,
 * document, frame, application. Commands from menus and accelerators run only when
 * their update handler, if any, leaves them enabled. */
#ifndef NORVA_CLSWND_H
#define NORVA_CLSWND_H

#include <windows.h>
#include <commctrl.h>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"

/* The system's GetNextWindow is a macro that would swallow the member of that name. */
#ifdef GetNextWindow
#undef GetNextWindow
inline HWND GetNextWindow(HWND hWnd, UINT wCmd) { return ::GetWindow(hWnd, wCmd); }
#endif

class CFont;
class CRgn;
class CFrameWnd;
class CDataExchange;
struct CCreateContext;

/* The window procedure of every window the class library created or subclassed. */
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
/* Calls pWnd's WindowProc for one message with the thread's current message set, and
 * does the WM_NCDESTROY clean-up; exceptions of the class library that escape a
 * handler are reported in a message box and the message answers 0 (or -1 for
 * WM_CREATE). */
LRESULT AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

/* The creation hook: the next window this thread creates (by CreateWindowEx,
 * CreateDialog... or a control inside them) is tied to pWnd and subclassed before its
 * first message. AfxUnhookWindowCreate removes the hook and returns TRUE when the
 * window was tied. */
void AfxHookWindowCreate(CWnd *pWnd);
BOOL AfxUnhookWindowCreate();

LRESULT CALLBACK ClsCbtFilterHook(int nCode, WPARAM wParam, LPARAM lParam);

/* Tool hit test results of OnToolHitTest. */
#define CLS_TOOL_NONE (-1)

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    /* Destroys the window when this object owns it (permanent and still alive). */
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    /* Menu updates (OnInitMenuPopup) disable items that have no command handler on the
     * route; frames set it. */
    BOOL m_bAutoMenuEnable = FALSE;

    /* The object must exist; for a pointer that may be null use the static form. */
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    static HWND GetSafeHwnd(const CWnd *pWnd) { return pWnd != nullptr ? pWnd->m_hWnd : nullptr; }
    BOOL operator==(const CWnd &wnd) const { return m_hWnd == wnd.m_hWnd; }
    BOOL operator!=(const CWnd &wnd) const { return m_hWnd != wnd.m_hWnd; }

    // Handle maps -------------------------------------------------------------------
    /* The object of a window: the permanent one, else a temporary wrapper; null for a
     * null handle. */
    static CWnd *FromHandle(HWND hWnd);
    /* The permanent object only, or null. */
    static CWnd *FromHandlePermanent(HWND hWnd);
    /* Frees the thread's temporary window wrappers (done at idle). */
    static void DeleteTempMap();
    /* Ties this object to a window without subclassing it; FALSE when the handle is
     * null or this object already has a window. */
    BOOL Attach(HWND hWndNew);
    /* Unties the object and returns the window; a subclassed window gets its own
     * procedure back first. */
    HWND Detach();
    /* Ties the object to the window and routes its messages through the message map. */
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd *pParent);
    /* Undoes SubclassWindow and returns the window. */
    HWND UnsubclassWindow();

    // Creation ----------------------------------------------------------------------
    /* A child window (lpszClassName null: the class library's default class). */
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                        CWnd *pParentWnd, UINT nID, CCreateContext *pContext = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                  const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();

    // Window procedure and messages -------------------------------------------------
    /* The message currently being handled by this thread's window procedure. */
    static const MSG *GetCurrentMessage();
    /* Passes the current message to DefWindowProc. */
    LRESULT Default();

    /* Sends the message to every descendant (bDeep) or child; bOnlyPerm limits it to
     * windows with permanent objects, which get it straight through WindowProc. */
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                  BOOL bOnlyPerm = FALSE);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }

    /* Routes a command through this window, its owners and the application (see the
     * top of this file). A class whose OnCmdMsg already asks the application may
     * override this to ask it only once. */
    virtual BOOL RouteCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo);
    /* Updates the state of every child control that has a command id, through
     * pTarget's update handlers. */
    void UpdateDialogControls(CCmdTarget *pTarget, BOOL bDisableIfNoHndler);

    // Relations ----------------------------------------------------------------------
    CWnd *GetParent() const;
    CWnd *SetParent(CWnd *pWndNewParent);
    /* The owner set with SetOwner, else the system's owner or parent. */
    CWnd *GetOwner() const;
    void SetOwner(CWnd *pOwnerWnd) { m_hWndOwner = pOwnerWnd != nullptr ? pOwnerWnd->m_hWnd : nullptr; }
    /* The parent, or for a top-level window its owner. */
    CWnd *GetParentOwner() const;
    /* The first ancestor that is not a child window. */
    CWnd *GetTopLevelParent() const;
    /* The top-level window at the end of the owner chain. */
    CWnd *GetTopLevelOwner() const;
    /* The nearest ancestor that is a frame window (IsFrameWnd), or null. Frame
     * classes must derive from CWnd alone (no other base before it): the pointer is
     * the window object's own address. */
    CFrameWnd *GetParentFrame() const;
    /* The outermost frame (this window when it is a frame and has no frame above). */
    CFrameWnd *GetTopLevelFrame() const;
    /* A window to own a message box or dialog: the top-level parent of pParent (else
     * of the main window), moved on to its last active pop-up; null when there is no
     * such window. pWndTop receives that top-level window (for a caller that disables
     * it during a modal run). */
    static CWnd *GetSafeOwner(CWnd *pParent = nullptr, HWND *pWndTop = nullptr);
    /* The descendant with the id (breadth first); bOnlyPerm skips temporary ones. */
    CWnd *GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
    CWnd *GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
    CWnd *GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
    CWnd *GetNextWindow(UINT nFlag = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, nFlag)); }
    CWnd *GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
    BOOL IsChild(const CWnd *pWnd) const { return ::IsChild(m_hWnd, GetSafeHwnd(pWnd)); }
    /* TRUE for frame windows; frames override. */
    virtual BOOL IsFrameWnd() const;

    static CWnd *GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    static CWnd *GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    static CWnd *GetFocus() { return FromHandle(::GetFocus()); }
    static CWnd *GetCapture() { return FromHandle(::GetCapture()); }
    static CWnd *GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
    static CWnd *FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName) {
        return FromHandle(::FindWindowA(lpszClassName, lpszWindowName));
    }
    static CWnd *WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
    CWnd *ChildWindowFromPoint(POINT point) const {
        return FromHandle(::ChildWindowFromPoint(m_hWnd, point));
    }
    CWnd *ChildWindowFromPoint(POINT point, UINT nFlags) const {
        return FromHandle(::ChildWindowFromPointEx(m_hWnd, point, nFlags));
    }

    // Dialog items -------------------------------------------------------------------
    CWnd *GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
    void GetDlgItem(int nID, HWND *phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int nID) {
        return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID)));
    }
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
    }
    void SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
    int GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
        return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount));
    }
    int GetDlgItemText(int nID, CString &rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) {
        ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
    }
    UINT GetDlgItemInt(int nID, BOOL *lpTrans = nullptr, BOOL bSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
    }
    void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
        ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
    }
    /* The id of the checked button of the range, or 0. */
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    CWnd *GetNextDlgTabItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const {
        return FromHandle(::GetNextDlgTabItem(m_hWnd, GetSafeHwnd(pWndCtl), bPrevious));
    }
    CWnd *GetNextDlgGroupItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const {
        return FromHandle(::GetNextDlgGroupItem(m_hWnd, GetSafeHwnd(pWndCtl), bPrevious));
    }

    // State and text ------------------------------------------------------------------
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    /* Removes then adds style bits; with nFlags, SetWindowPos(nFlags) lets the frame
     * follow. Returns FALSE when nothing changed. */
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    CWnd *SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    CWnd *SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    CWnd *SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    BOOL FlashWindow(BOOL bInvert) { return ::FlashWindow(m_hWnd, bInvert); }
    void SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
        return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
    }
    void GetWindowText(CString &rString) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    /* The font is the caller's and must outlive the window's use of it. */
    void SetFont(CFont *pFont, BOOL bRedraw = TRUE);
    CFont *GetFont() const;
    void SetFont(HFONT hFont, BOOL bRedraw = TRUE) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw);
    }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon, reinterpret_cast<LPARAM>(hIcon)));
    }
    HICON GetIcon(BOOL bBigIcon) const {
        return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_GETICON, bBigIcon, 0));
    }
    void DragAcceptFiles(BOOL bAccept = TRUE);
    /* A message box owned by this window, through the system's message-box seam. */
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // Size and position ---------------------------------------------------------------
    void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const {
        ::MapWindowPoints(m_hWnd, GetSafeHwnd(pwndTo), lpPoint, nCount);
    }
    void MapWindowPoints(CWnd *pwndTo, LPRECT lpRect) const {
        ::MapWindowPoints(m_hWnd, GetSafeHwnd(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
    }
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                   bRepaint);
    }
    BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    /* Centres the window over its owner (or pAlternateOwner, or the screen's work
     * area), kept inside the work area. */
    void CenterWindow(CWnd *pAlternateOwner = nullptr);
    BOOL GetWindowPlacement(WINDOWPLACEMENT *lpwndpl) const {
        lpwndpl->length = sizeof(WINDOWPLACEMENT);
        return ::GetWindowPlacement(m_hWnd, lpwndpl);
    }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT *lpwndpl) { return ::SetWindowPlacement(m_hWnd, lpwndpl); }
    /* The window rectangle for the client rectangle; frames add their bars. */
    virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0);

    // Painting --------------------------------------------------------------------------
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
    void InvalidateRgn(CRgn *pRgn, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn *prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, bRedraw, 0); }
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE) { return ::GetUpdateRect(m_hWnd, lpRect, bErase); }
    CDC *GetDC();
    CDC *GetWindowDC();
    int ReleaseDC(CDC *pDC);
    CDC *BeginPaint(LPPAINTSTRUCT lpPaint);
    void EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr) {
        ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
    }

    // Timers, caret, scroll bars, menus --------------------------------------------------
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    void CreateSolidCaret(int nWidth, int nHeight) { ::CreateCaret(m_hWnd, nullptr, nWidth, nHeight); }
    void ShowCaret() { ::ShowCaret(m_hWnd); }
    void HideCaret() { ::HideCaret(m_hWnd); }
    static void SetCaretPos(POINT point) { ::SetCaretPos(point.x, point.y); }
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE) {
        return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
    }
    int GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
        ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
    }
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
        ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
    }
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, nBar, bShow); }
    BOOL EnableScrollBar(int nSBFlags, UINT nArrowFlags = ESB_ENABLE_BOTH) {
        return ::EnableScrollBar(m_hWnd, nSBFlags, nArrowFlags);
    }
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const;
    /* The scroll bar control that stands in for the window's own bar, or null. */
    virtual CScrollBar *GetScrollBarCtrl(int nBar) const;
    CMenu *GetMenu() const;
    BOOL SetMenu(CMenu *pMenu);
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
    CMenu *GetSystemMenu(BOOL bRevert) const;

    // Modal loops ------------------------------------------------------------------------
    /* Runs messages until EndModalLoop; returns its result. With MLF_NOIDLEMSG the owner
     * is not sent WM_ENTERIDLE; with MLF_SHOWONIDLE the window is shown once the queue
     * first runs empty. */
    int RunModalLoop(DWORD dwFlags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int nResult);
    enum { MLF_NOIDLEMSG = 0x0001, MLF_NOKICKIDLE = 0x0002, MLF_SHOWONIDLE = 0x0004 };

    // Help -------------------------------------------------------------------------------
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);

    // Data exchange ------------------------------------------------------------------------
    /* Moves data between the controls and the members (bSaveAndValidate: controls to
     * members). Defined with CDataExchange. */
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Overridables -----------------------------------------------------------------------
    virtual BOOL PreCreateWindow(CREATESTRUCT &cs);
    /* Called with the window tied, before it is subclassed by SubclassWindow or the
     * creation hook. */
    virtual void PreSubclassWindow();
    /* Called by the message loop before a message is translated and dispatched; TRUE
     * means the message was handled and goes no further. */
    virtual BOOL PreTranslateMessage(MSG *pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    /* The replaced window procedure, or the system's default one. */
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    /* Called after the window is gone (WM_NCDESTROY); the default does nothing. */
    virtual void PostNcDestroy();
    /* A message from this control to its parent (WM_COMMAND, WM_NOTIFY, owner-draw,
     * WM_CTLCOLOR..., scroll, WM_PARENTNOTIFY), offered here first. TRUE with
     * *pResult set means handled. The default looks for a reflected entry in this
     * control's map. */
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    /* The tool under the point (client coordinates): its id, with pTI (when given)
     * filled for a tooltip control; CLS_TOOL_NONE when there is none. The default finds
     * the child window with an id under the point. */
    virtual int OnToolHitTest(CPoint point, TOOLINFOA *pTI) const;
    virtual void DoDataExchange(CDataExchange *pDX);

    /* Sends the current message (a WM_COMMAND, WM_NOTIFY or control message received by
     * the parent) on to this control's OnChildNotify. */
    BOOL SendChildNotifyLastMsg(LRESULT *pResult = nullptr);
    /* Offers a message to the child control hWndChild (OnChildNotify); TRUE when the
     * child handled it. */
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT *pResult = nullptr);

    // Message handlers (listed with ON_WM_... in a message map) ---------------------------
    int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
    BOOL OnNcCreate(LPCREATESTRUCT) { return static_cast<BOOL>(Default()); }
    void OnDestroy() { Default(); }
    void OnNcDestroy() { Default(); }
    void OnPaint() { Default(); }
    void OnNcPaint() { Default(); }
    void OnClose() { Default(); }
    void OnCancelMode() { Default(); }
    void OnSysColorChange() { Default(); }
    void OnChildActivate() { Default(); }
    void OnFontChange() { Default(); }
    BOOL OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
    BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
    void OnEndSession(BOOL) { Default(); }
    UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
    void OnTimer(UINT) { Default(); }
    void OnEnable(BOOL) { Default(); }
    BOOL OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnRButtonDblClk(UINT, CPoint) { Default(); }
    void OnMButtonDown(UINT, CPoint) { Default(); }
    void OnMButtonUp(UINT, CPoint) { Default(); }
    void OnMButtonDblClk(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
    void OnNcLButtonDown(UINT, CPoint) { Default(); }
    void OnNcLButtonUp(UINT, CPoint) { Default(); }
    void OnNcLButtonDblClk(UINT, CPoint) { Default(); }
    void OnNcRButtonDown(UINT, CPoint) { Default(); }
    void OnNcRButtonUp(UINT, CPoint) { Default(); }
    void OnNcMouseMove(UINT, CPoint) { Default(); }
    UINT OnNcHitTest(CPoint) { return static_cast<UINT>(Default()); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnDeadChar(UINT, UINT, UINT) { Default(); }
    void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
    void OnSysKeyUp(UINT, UINT, UINT) { Default(); }
    void OnSysChar(UINT, UINT, UINT) { Default(); }
    void OnSysDeadChar(UINT, UINT, UINT) { Default(); }
    void OnSetFocus(CWnd *) { Default(); }
    void OnKillFocus(CWnd *) { Default(); }
    void OnPaletteChanged(CWnd *) { Default(); }
    void OnPaletteIsChanging(CWnd *) { Default(); }
    void OnCaptureChanged(CWnd *) { Default(); }
    void OnContextMenu(CWnd *, CPoint) { Default(); }
    BOOL OnHelpInfo(HELPINFO *) { return static_cast<BOOL>(Default()); }
    void OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
    void OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
    void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
    void OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
    int OnCompareItem(int, LPCOMPAREITEMSTRUCT) { return static_cast<int>(Default()); }
    void OnDeleteItem(int, LPDELETEITEMSTRUCT) { Default(); }
    int OnCharToItem(UINT, CListBox *, UINT) { return static_cast<int>(Default()); }
    int OnVKeyToItem(UINT, CListBox *, UINT) { return static_cast<int>(Default()); }
    void OnSize(UINT, int, int) { Default(); }
    void OnMove(int, int) { Default(); }
    BOOL OnEraseBkgnd(CDC *) { return static_cast<BOOL>(Default()); }
    void OnWindowPosChanging(WINDOWPOS *) { Default(); }
    void OnWindowPosChanged(WINDOWPOS *) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS *) { Default(); }
    int OnMouseActivate(CWnd *, UINT, UINT) { return static_cast<int>(Default()); }
    BOOL OnSetCursor(CWnd *, UINT, UINT) { return static_cast<BOOL>(Default()); }
    HBRUSH OnCtlColor(CDC *, CWnd *, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
    void OnActivate(UINT, CWnd *, BOOL) { Default(); }
    void OnActivateApp(BOOL, DWORD) { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnParentNotify(UINT, LPARAM) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO *) { Default(); }
    void OnInitMenu(CMenu *) { Default(); }
    /* Updates the items of the pop-up through the command route (CCmdUI), then passes
     * the message on. */
    void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu);
    void OnMenuSelect(UINT, UINT, HMENU) { Default(); }
    void OnDropFiles(HDROP) { Default(); }
    void OnSettingChange(LPCSTR) { Default(); }
    void OnEnterIdle(UINT, CWnd *) { Default(); }

    /* The update of the items of a pop-up menu (given by handle) through the command
     * route: what OnInitMenuPopup does. */
    void UpdateMenuPopup(HMENU hPopup, BOOL bSysMenu);

protected:
    /* The message map lookup and the special routes (see the top of this file). TRUE
     * when the message was handled, with *pResult set. */
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    /* Looks up a reflected entry (CLS_REFLECT) for the message in this window's map. */
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);

    WNDPROC m_pfnSuper = nullptr;  // the replaced procedure; null when not subclassed
    HWND m_hWndOwner = nullptr;    // set by SetOwner
    int m_nModalResult = -1;
    DWORD m_nFlags = 0;  // CLS_WF_... below

    friend LRESULT AfxCallWndProc(CWnd *, HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK ClsCbtFilterHook(int, WPARAM, LPARAM);
    friend class CWinApp;

private:
    /* Ties the window found by the creation hook. */
    void ClsTieCreatedWindow(HWND hWnd);
    /* Done after WM_NCDESTROY: unsubclass, untie, PostNcDestroy. */
    void ClsAfterNcDestroy(HWND hWnd);

    DECLARE_MESSAGE_MAP()
};

/* m_nFlags */
#define CLS_WF_CONTINUEMODAL 0x0001u  // RunModalLoop keeps running
#define CLS_WF_MODALLOOP 0x0002u      // inside RunModalLoop

/* The window class name of AfxRegisterWndClass for the default child window
 * (CWnd::Create with a null class). */
LPCSTR AfxClsDefaultWndClass();

#endif
