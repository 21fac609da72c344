#include "ui/framework/wdialog.h"

#include <new>
#include <string>

#include "ui/framework/wdlgrun.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_DYNAMIC(WDialog, CDialog)

BEGIN_MESSAGE_MAP(WDialog, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

// Dialog procedure ---------------------------------------------------------------------------------

namespace {

// The dialog object of a window: its own permanent object, or for a child dialog
// that has none, its parent's.
CDialog *DialogObjectOf(HWND hWnd) {
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD))
        pWnd = CWnd::FromHandlePermanent(::GetParent(hWnd));
    if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CDialog))) return nullptr;
    return static_cast<CDialog *>(pWnd);
}

}  // namespace

INT_PTR CALLBACK WDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Everything else reaches the object through the class library's window procedure.
    if (message != WM_SETFONT && message != WM_INITDIALOG) return 0;
    CDialog *pDlg = DialogObjectOf(hWnd);
    if (pDlg == nullptr) return message == WM_INITDIALOG ? TRUE : 0;

    INT_PTR nResult = 0;
    BOOL bFailed = FALSE;
    {
        CClsSentMessage sent(hWnd, message, wParam, lParam);
        // Nothing may unwind through the system's dialog code.
        try {
            if (message == WM_SETFONT)
                pDlg->OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
            else {
                // A modal top-level dialog comes up centred over its owner, as the class
                // library's own dialogs do; one that OnInitDialog placed or showed keeps its place.
                const WDialog *pW =
                    pDlg->IsKindOf(RUNTIME_CLASS(WDialog)) ? static_cast<WDialog *>(pDlg) : nullptr;
                const LONG style = ::GetWindowLongA(hWnd, GWL_STYLE);
                RECT before = {}, after = {};
                const BOOL bCentre =
                    pW != nullptr && pW->IsModalRun() &&
                    !(style & (WS_CHILD | WS_VISIBLE | DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) &&
                    ::GetWindowRect(hWnd, &before);
                nResult = pDlg->OnInitDialog();
                // Centred at the size the set-up left it: a dialog may shrink or grow itself there.
                if (bCentre && ::IsWindow(hWnd) && !::IsWindowVisible(hWnd) &&
                    ::GetWindowRect(hWnd, &after) && after.left == before.left && after.top == before.top)
                    pDlg->CenterWindow();
            }
        } catch (const CException &) {
            bFailed = TRUE;
        } catch (const std::bad_alloc &) {
            bFailed = TRUE;
        }
    }
    if (bFailed) {
        // A modal run ends with IDABORT; EndDialog would only hide a modeless dialog,
        // leaving a window nobody closes, so that one goes.
        WDialog *pW = pDlg->IsKindOf(RUNTIME_CLASS(WDialog)) ? static_cast<WDialog *>(pDlg) : nullptr;
        if (::IsWindow(hWnd)) {
            if (pW == nullptr || pW->IsModalRun())
                ::EndDialog(hWnd, IDABORT);
            else
                ::DestroyWindow(hWnd);
        }
        return 0;
    }
    return nResult;
}

// WDialog -------------------------------------------------------------------------------------------

WDialog::WDialog() = default;

WDialog::WDialog(UINT nIDTemplate, CWnd *pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), m_nIDTemplate(nIDTemplate) {
    EnableAutomation();
}

BEGIN_DISPATCH_MAP(WDialog, CDialog)
END_DISPATCH_MAP()

WDialog::~WDialog() {
    // A window still open here would call back into a half-destroyed object.
    delete m_pToolTip;
    m_pToolTip = nullptr;
}

HINSTANCE WDialog::GetTemplateInstance() { return nullptr; }

HINSTANCE WDialog::TemplateModuleByName() {
    if (GetTemplateInstance() != nullptr) return GetTemplateInstance();
    return AfxGetResourceHandle();
}

void WDialog::DoDataExchange(CDataExchange *) {}

BOOL WDialog::Create(UINT nIDTemplate, CWnd *pParentWnd, LPARAM lInitParam) {
    return CreateByName(MAKEINTRESOURCEA(LOWORD(nIDTemplate)), pParentWnd, lInitParam);
}

BOOL WDialog::Create(LPCSTR lpszTemplateName, CWnd *pParentWnd) {
    return CreateByName(lpszTemplateName, pParentWnd, 0);
}

BOOL WDialog::CreateByName(LPCSTR lpszTemplateName, CWnd *pParentWnd, LPARAM lInitParam) {
    if (m_hWnd != nullptr || lpszTemplateName == nullptr) return FALSE;
    if (pParentWnd == nullptr && AfxGetApp() != nullptr) pParentWnd = AfxGetMainWnd();
    // Also records an integer id as the help id when there is none yet.
    SetTemplateName(lpszTemplateName);
    m_pParentWnd = pParentWnd;
    HWND hWnd = nullptr;
    if (!WCreateDialogWindow(this, TemplateModuleByName(), m_lpszTemplateName, pParentWnd, WDialogProc,
                             lInitParam, &hWnd)) {
        // The window never reached this object; the object may be gone after this.
        PostNcDestroy();
        return FALSE;
    }
    // A failing OnInitDialog destroys the window before the system's call returns.
    return hWnd != nullptr && ::IsWindow(hWnd);
}

int WDialog::DoModal() {
    if (m_hWnd != nullptr) return -1;  // already running, or open modeless
    HWND hWndOwner = PreModal();
    m_bModalRun = TRUE;
    const INT_PTR nResult = WDialogBoxFromTemplate(
        this, m_lpszTemplateName != nullptr ? TemplateModuleByName() : GetTemplateInstance(), hWndOwner, WDialogProc);
    m_bModalRun = FALSE;
    PostModal();
    return static_cast<int>(nResult);
}

BOOL WDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pToolTip == nullptr) {
        m_pToolTip = new (std::nothrow) CToolTipCtrl;
        if (m_pToolTip != nullptr) m_pToolTip->Create(this);
    }
    return TRUE;
}

BOOL WDialog::PreTranslateMessage(MSG *pMsg) {
    if (m_hWnd != nullptr && pMsg->hwnd != m_hWnd && ::IsChild(m_hWnd, pMsg->hwnd)) {
        switch (pMsg->message) {
            case WM_MOUSEMOVE:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
                if (m_pToolTip != nullptr && m_pToolTip->m_hWnd != nullptr) {
                    MSG copy = *pMsg;
                    ::SendMessageA(m_pToolTip->m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
                }
                break;
            default:
                break;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void WDialog::OnDestroy() {
    delete m_pToolTip;
    m_pToolTip = nullptr;
    if (m_strings.GetSize() != 0) m_strings.SetSize(0);
    Default();
}

void WDialog::LoadCaption() {
    m_strCaption.Empty();
    if (m_lpszTemplateName != nullptr) {
        HINSTANCE hInst = TemplateModuleByName();
        HRSRC hRsrc = ::FindResourceA(hInst, m_lpszTemplateName, MAKEINTRESOURCEA(5));  // RT_DIALOG
        HGLOBAL hRes = hRsrc != nullptr ? ::LoadResource(hInst, hRsrc) : nullptr;
        const BYTE *p = hRes != nullptr ? static_cast<const BYTE *>(::LockResource(hRes)) : nullptr;
        DWORD cb = p != nullptr ? ::SizeofResource(hInst, hRsrc) : 0;
        auto word = [p](DWORD off) { return static_cast<WORD>(p[off] | (p[off + 1] << 8)); };
        // The header is 18 bytes; an extended template's is 26 (read the same way, so a
        // template drawn with the extended form does not yield garbage).
        DWORD off = (cb >= 4 && word(0) == 1 && word(2) == 0xFFFF) ? 26 : 18;
        // The menu and the class: 0xFFFF and one word, or a zero-terminated string.
        for (int field = 0; field < 2 && off + 2 <= cb; ++field) {
            if (word(off) == 0xFFFF) {
                off += 4;
            } else {
                while (off + 2 <= cb && word(off) != 0) off += 2;
                off += 2;
            }
        }
        DWORD end = off;
        while (end + 2 <= cb && word(end) != 0) end += 2;
        int nChars = end > off ? static_cast<int>((end - off) / 2) : 0;
        if (nChars > 0) {
            // Copied out first: the resource data need not be aligned for WCHAR.
            std::wstring text(static_cast<size_t>(nChars), L'\0');
            for (int i = 0; i < nChars; ++i)
                text[static_cast<size_t>(i)] = static_cast<wchar_t>(word(off + 2 * i));
            int nBytes = ::WideCharToMultiByte(CP_ACP, 0, text.data(), nChars, nullptr, 0, nullptr, nullptr);
            if (nBytes > 0) {
                ::WideCharToMultiByte(CP_ACP, 0, text.data(), nChars, m_strCaption.GetBuffer(nBytes + 1),
                                      nBytes, nullptr, nullptr);
                m_strCaption.ReleaseBuffer(nBytes);
            }
        }
    }
    if (m_strCaption.IsEmpty()) {
        char szText[256] = "";
        ::LoadStringA(WGetResourceInstance(), IDS_W_UNTITLED_DIALOG, szText, 255);
        m_strCaption = szText;
    }
}
