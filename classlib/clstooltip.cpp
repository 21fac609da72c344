// CToolTipCtrl.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

// Wraps the system tooltip control: each method fills a TOOLINFOA and sends one message, and the
// control itself keeps the tools. FillInToolInfo is the centre of it, because the control finds a
// tool by window handle and id together; adding, changing, querying and deleting must build the
// same pair from the same pWnd and nIDTool. Create has to come before any other call.
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

/* ==== CToolTipCtrl ======================================================================== */

BOOL CToolTipCtrl::Create(CWnd *pParentWnd, DWORD dwStyle) {
    // Registers the tooltip window class, without which CreateEx would fail.
    EnsureCommonControls(ICC_WIN95_CLASSES);
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CWnd::GetSafeHwnd(pParentWnd), nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFOA &ti, CWnd *pWnd, UINT_PTR nIDTool) const {
    // Zeroing leaves an empty rectangle and a null text for callers that set neither.
    std::memset(&ti, 0, sizeof ti);
    // The size of the second version: every version of the common controls takes it.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    HWND hWnd = CWnd::GetSafeHwnd(pWnd);
    if (nIDTool == 0) {
        // The whole window is the tool; its parent hears the tooltip's notifications.
        HWND hParent = hWnd != nullptr ? ::GetParent(hWnd) : nullptr;
        // A window without a parent receives its own notifications.
        ti.hwnd = hParent != nullptr ? hParent : hWnd;
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
    } else {
        ti.hwnd = hWnd;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    // Id 0 is refused, as MAKEINTRESOURCEA(0) would be a null text pointer.
    if (CWnd::GetSafeHwnd(pWnd) == nullptr || nIDText == 0) return FALSE;
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool != nullptr) ti.rect = *lpRectTool;
    // The control loads the string from this module; lpszText then carries the id, not an address.
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = MAKEINTRESOURCEA(nIDText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd *pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (CWnd::GetSafeHwnd(pWnd) == nullptr) return FALSE;
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool != nullptr) ti.rect = *lpRectTool;
    // Without a text, the control asks the window in ti.hwnd for one each time it needs it.
    ti.lpszText = const_cast<LPSTR>(lpszText != nullptr ? lpszText : LPSTR_TEXTCALLBACKA);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

// Only the window and id matter here; the text and rectangle stay zero.
void CToolTipCtrl::DelTool(CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString &str, CWnd *pWnd, UINT_PTR nIDTool) const {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // The message takes no buffer size; the largest text a tooltip keeps fits.
    std::vector<char> buf(INFOTIPSIZE + 1, '\0');
    ti.lpszText = buf.data();
    ::SendMessageA(m_hWnd, TTM_GETTEXTA, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(&ti));
    // Guarantees an end to the string whatever the control wrote.
    buf.back() = '\0';
    str = buf.data();
}

// lpszText is null going in, so the control has no buffer to copy the text to; GetText is the way
// to read it.
BOOL CToolTipCtrl::GetToolInfo(TOOLINFOA &toolInfo, CWnd *pWnd, UINT_PTR nIDTool) const {
    FillInToolInfo(toolInfo, pWnd, nIDTool);
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&toolInfo)));
}

// The caller must have filled in cbSize, hwnd and uId, for example through GetToolInfo.
void CToolTipCtrl::SetToolInfo(LPTOOLINFOA lpToolInfo) {
    if (lpToolInfo != nullptr) SendMessage(TTM_SETTOOLINFOA, 0, reinterpret_cast<LPARAM>(lpToolInfo));
}

void CToolTipCtrl::SetToolRect(CWnd *pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
    if (lpRect == nullptr) return;
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
}

int CToolTipCtrl::GetToolCount() const {
    return static_cast<int>(::SendMessageA(m_hWnd, TTM_GETTOOLCOUNT, 0, 0));
}

// The point is in pWnd's client coordinates. On a miss *lpToolInfo is left untouched.
BOOL CToolTipCtrl::HitTest(CWnd *pWnd, CPoint pt, LPTOOLINFOA lpToolInfo) const {
    TTHITTESTINFOA hti;
    std::memset(&hti, 0, sizeof hti);
    hti.hwnd = CWnd::GetSafeHwnd(pWnd);
    hti.pt = pt;
    // The control reads the structure by this size, so it must be set even though the rest is
    // output.
    hti.ti.cbSize = TTTOOLINFOA_V2_SIZE;
    if (!::SendMessageA(m_hWnd, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hti))) return FALSE;
    if (lpToolInfo != nullptr) *lpToolInfo = hti.ti;
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // Null switches the tool to asking for its text, as in AddTool.
    ti.lpszText = const_cast<LPSTR>(lpszText != nullptr ? lpszText : LPSTR_TEXTCALLBACKA);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd *pWnd, UINT_PTR nIDTool) {
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = MAKEINTRESOURCEA(nIDText);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate, 0); }
// One value sets all the delays; the control derives the initial, reshow and display times from
// it.
void CToolTipCtrl::SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, nDelay); }
// dwDuration selects which delay is set, and iTime is its length in milliseconds. Only the low 16
// bits of iTime are sent, so 70000 would arrive as 4464.
void CToolTipCtrl::SetDelayTime(DWORD dwDuration, int iTime) {
    SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0));
}
int CToolTipCtrl::GetDelayTime(DWORD dwDuration) const {
    return static_cast<int>(::SendMessageA(m_hWnd, TTM_GETDELAYTIME, dwDuration, 0));
}
// AddTool does not set TTF_SUBCLASS, so the control sees a tool's mouse messages only if the owner
// passes them on here.
void CToolTipCtrl::RelayEvent(LPMSG lpMsg) {
    if (lpMsg != nullptr) SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg));
}
void CToolTipCtrl::Pop() { SendMessage(TTM_POP, 0, 0); }
// Setting a width lets long texts break into several lines; -1 removes the limit.
void CToolTipCtrl::SetMaxTipWidth(int iWidth) { SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth); }
