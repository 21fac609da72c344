/*
 * Handles typing, command keys, focus loss and the context menu of a number box. A keystroke is
 * first applied by the system's edit, then FilterTextChange has the units service read the new
 * text and puts the old one back when that fails. WNumboxEdit turns command keys into calls on the
 * box or messages to its dialog, while WFullEdit hands its value to the box when it loses the
 * focus. The WNumbox methods at the end build the menu, run its commands and open the wide editor.
 * An edit whose m_pNumbox is null acts as a plain edit.
 */
#include "ui/framework/numboxedit.h"

#include <new>

#include "classlib/classlib.h"
#include "ui/framework/numbox.h"
#include "ui/framework/numboxdlg.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

namespace {

constexpr UINT kContextMenuId = 21525;  // first submenu: 0xD000, 0xD003, 0xD004, units at 2
constexpr UINT kDefaultUnitTextId = 21771;
constexpr int kUnitsSubmenuPosition = 2;

// The framework's value dialog unless a caller installed another.
NumboxValueDialogProc g_pfnValueDialog = &WNumboxRunValueDialog;

// The window whose controls the edit belongs to: the box's dialog for the box's own
// edit, else the edit's parent.
HWND DialogOf(const WNbxBaseEdit *pEdit, const WNumbox *pBox) {
    HWND hParent = ::GetParent(pEdit->m_hWnd);
    if (pBox != nullptr && hParent == pBox->m_hWnd) hParent = ::GetParent(pBox->m_hWnd);
    return hParent;
}

}  // namespace

// The three records name CWnd as their base: a wide editor is no kind of box edit.
IMPLEMENT_DYNAMIC(WNbxBaseEdit, CWnd)
IMPLEMENT_DYNAMIC(WNumboxEdit, CWnd)
IMPLEMENT_DYNAMIC(WFullEdit, CWnd)

NumboxValueDialogProc WNumboxSetValueDialogProc(NumboxValueDialogProc pfn) {
    // The built-in dialog is reported as null, and null installs it again. A caller can therefore
    // restore the earlier state by passing back whatever this returned.
    NumboxValueDialogProc pfnOld = g_pfnValueDialog == &WNumboxRunValueDialog ? nullptr : g_pfnValueDialog;
    g_pfnValueDialog = pfn != nullptr ? pfn : &WNumboxRunValueDialog;
    return pfnOld;
}

// ---- Typing filter -----------------------------------------------------------------------

BOOL WNbxBaseEdit::FilterTextChange(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    char szOld[256] = "";
    ::GetWindowTextA(m_hWnd, szOld, sizeof(szOld));
    // Selection and modify flag are read before the message goes through, because the edit changes
    // both while handling it.
    const DWORD dwSel = GetSel();
    const BOOL bModified = GetModify();
    *pResult = CEdit::WindowProc(message, wParam, lParam);
    char szNew[256] = "";
    ::GetWindowTextA(m_hWnd, szNew, sizeof(szNew));
    if (lstrcmpA(szOld, szNew) == 0) return FALSE;
    // Without a box there is no unit to read in, so the text is checked as UNIT_PLAIN_21.
    const int32_t nUnit = m_pNumbox != nullptr ? m_pNumbox->m_nUnit : UNIT_PLAIN_21;
    if (UnitParse(szNew, nUnit, nullptr)) return TRUE;
    ::SetWindowTextA(m_hWnd, szOld);
    SetModify(bModified);  // putting the old text back is no edit
    // The caret returns to where the selection began, and the selection itself is dropped. With
    // characters 1 to 2 of "12" selected, a refused key leaves "12" and the caret at 1.
    const int nStart = LOWORD(dwSel);
    SetSel(nStart, nStart);
    SendMessage(EM_SCROLLCARET, 0, 0);
    ::MessageBeep(0);
    return FALSE;
}

LRESULT WNbxBaseEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR && m_pNumbox != nullptr) {
        // Enter and Escape are commands, never text.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
        // Tab goes straight to the edit without the check.
        if (wParam != VK_TAB) {
            LRESULT r = 0;
            FilterTextChange(message, wParam, lParam, &r);
            return r;
        }
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

BOOL WNbxBaseEdit::BoxEditorMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    // The call names WNbxBaseEdit on purpose: a virtual call would land in the derived WindowProc,
    // which calls this method again without end.
    if (m_pNumbox == nullptr) {
        *pResult = WNbxBaseEdit::WindowProc(message, wParam, lParam);
        return TRUE;
    }
    // DLGC_WANTALLKEYS keeps the dialog manager from taking Enter, Escape, Tab and the arrows, so
    // they arrive as WM_KEYDOWN. The derived editors must then do the dialog's part for these keys
    // themselves.
    if (message != WM_GETDLGCODE) return FALSE;
    *pResult = CEdit::WindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS;
    return TRUE;
}

// ---- The box's edit ----------------------------------------------------------------------

LRESULT WNumboxEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (BoxEditorMessage(message, wParam, lParam, &lResult)) return lResult;
    // From here on the box is not null, since BoxEditorMessage has answered every message of an
    // edit without one.
    WNumbox *pBox = m_pNumbox;
    switch (message) {
        case WM_CHAR: {
            if (wParam == VK_TAB) return 0;  // moved on WM_KEYDOWN
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
            LRESULT r = 0;
            if (FilterTextChange(message, wParam, lParam, &r)) pBox->Notify(NBXN_TYPED);
            return r;
        }
        case WM_KEYDOWN: {
            HWND hDlg = DialogOf(this, pBox);
            switch (wParam) {
                case VK_UP:
                case VK_DOWN:
                    // The box hears of the key in either case. With NBX_NOKEYSTEP the edit also
                    // gets it and moves its caret; otherwise the key ends here.
                    pBox->OnSpinKey(TRUE, static_cast<UINT>(wParam), lParam);
                    if ((pBox->m_dwStyle & NBX_NOKEYSTEP) != 0) break;
                    return 0;
                case VK_ESCAPE:
                case VK_CANCEL:
                    // The dialog manager does not see Escape, so the Cancel click it would make is
                    // sent by hand.
                    if (hDlg != nullptr)
                        ::SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, IDCANCEL)));
                    return 0;
                case VK_TAB:
                    // With lParam 0, a wParam of 0 moves to the next control and a non-zero one to
                    // the previous. GetKeyState is negative while Shift is down.
                    if (hDlg != nullptr) ::SendMessageA(hDlg, WM_NEXTDLGCTL, ::GetKeyState(VK_SHIFT) < 0, 0);
                    return 0;
                case VK_RETURN: {
                    // The commit comes before the default button's command, so that the button's
                    // handler finds the new value in the box.
                    pBox->CommitEdit();
                    // The commit may run code that closes the dialog, hence the IsWindow test
                    // before more messages go to it.
                    if (hDlg != nullptr && ::IsWindow(hDlg)) {
                        const LRESULT lDef = ::SendMessageA(hDlg, DM_GETDEFID, 0, 0);
                        // A dialog that reports no default button is treated as if OK were it.
                        const int nId = HIWORD(lDef) == DC_HASDEFID ? LOWORD(lDef) : IDOK;
                        ::SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, nId)));
                    }
                    return 0;
                }
                case VK_DELETE:
                case VK_INSERT: {
                    // Delete and Shift+Insert change the text without a character:
                    // they pass the same check as typing.
                    LRESULT r = 0;
                    // Insert sends NBXN_TYPED even when the text stayed the same; Delete sends it
                    // when the text was changed and accepted.
                    if (FilterTextChange(message, wParam, lParam, &r) || wParam == VK_INSERT)
                        pBox->Notify(NBXN_TYPED);
                    return r;
                }
                default:
                    break;
            }
            break;
        }
        case WM_KEYUP:
            if (wParam == VK_UP || wParam == VK_DOWN) {
                // The release is passed on as well, with FALSE, so the box sees both ends of a key
                // press.
                pBox->OnSpinKey(FALSE, static_cast<UINT>(wParam), lParam);
                if ((pBox->m_dwStyle & NBX_NOKEYSTEP) == 0) return 0;
            }
            break;
        case WM_KILLFOCUS: {
            // The edit finishes its own focus handling first. The commit then runs only for a text
            // marked as modified, so merely passing through the field commits nothing.
            LRESULT r = CEdit::WindowProc(message, wParam, lParam);
            if (GetModify()) pBox->CommitEdit();
            return r;
        }
        case WM_CONTEXTMENU:
            // The box's menu replaces the edit's own, and the message names the box as the window
            // clicked.
            return pBox->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pBox->m_hWnd), lParam);
        default:
            break;
    }
    return WNbxBaseEdit::WindowProc(message, wParam, lParam);
}

// ---- The wide editor ---------------------------------------------------------------------

LRESULT WFullEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (BoxEditorMessage(message, wParam, lParam, &lResult)) return lResult;
    WNumbox *pBox = m_pNumbox;
    switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                // Cleared before the window goes: destroying a window that has the focus sends
                // WM_KILLFOCUS, which would otherwise commit the text Escape is meant to discard.
                m_bCommit = 0;
                DestroyWindow();
                return 0;
            }
            if (wParam == VK_RETURN) {
                // Enter commits indirectly, since moving the focus to the box causes the
                // WM_KILLFOCUS below.
                pBox->SetFocus();
                return 0;
            }
            break;
        case WM_KILLFOCUS: {
            LRESULT r = CEdit::WindowProc(message, wParam, lParam);
            if (m_bCommit) {
                m_bCommit = 0;  // once: the close below takes the focus again
                char szText[256] = "";
                ::GetWindowTextA(m_hWnd, szText, sizeof(szText));
                double d = 0.0;
                UnitParse(szText, pBox->m_nUnit, &d);
                d = UnitToInternal(pBox->m_nUnit, pBox->m_dReference, d);
                // The close is posted, not sent, so the window outlives this handler and the box
                // receives the value first.
                PostMessage(WM_CLOSE);
                pBox->CommitWideEditor(d);
            }
            return r;
        }
        default:
            break;
    }
    return WNbxBaseEdit::WindowProc(message, wParam, lParam);
}

// ---- Context menu and its commands -------------------------------------------------------

void WNumbox::PrepareContextMenu(HMENU hPopup) {
    if ((m_dwStyle & NBX_NOUNITMENU) != 0 || m_nUnit == UNIT_PLAIN_21 || m_nUnit == UNIT_INTERNAL) {
        ::DeleteMenu(hPopup, kUnitsSubmenuPosition, MF_BYPOSITION);
    } else {
        HMENU hUnits = ::GetSubMenu(hPopup, kUnitsSubmenuPosition);
        if (hUnits != nullptr) {
            ::DeleteMenu(hUnits, 0, MF_BYPOSITION);  // the template's placeholder
            // Once the placeholder is gone, the default-unit entry takes position 0, which the
            // check mark below relies on. With units 3 and 5 the submenu reads default, separator,
            // 3, 5.
            const bool bDefaultItem = (m_dwStyle & NBX_DEFAULTUNITITEM) != 0;
            if (bDefaultItem) {
                ::AppendMenuA(hUnits, MF_STRING, NBX_CMD_DEFAULTUNIT, LoadStr(kDefaultUnitTextId));
                ::AppendMenuA(hUnits, MF_SEPARATOR, 0, nullptr);
            }
            // The list ends at -1. Each unit kind doubles as the command id of its entry, and
            // OnMenuCommand hands that id to SetUnit.
            for (const int32_t *p = m_pUnits; p != nullptr && *p != -1; p++)
                ::AppendMenuA(hUnits, MF_STRING, static_cast<UINT_PTR>(*p), UnitGetName(*p, UNIT_NAME_FIRST));
            // Being in the default unit counts as automatic choice even if the user picked that
            // unit by name.
            if (m_nUnit == m_nDefaultUnit || m_bAutoUnit) {
                m_bAutoUnit = 1;
                // Position 0 is the default-unit entry only when there is one;
                // otherwise the unit in use carries the mark.
                if (bDefaultItem)
                    ::CheckMenuItem(hUnits, 0, MF_BYPOSITION | MF_CHECKED);
                else
                    ::CheckMenuItem(hUnits, static_cast<UINT>(m_nUnit), MF_BYCOMMAND | MF_CHECKED);
            } else {
                ::CheckMenuItem(hUnits, static_cast<UINT>(m_nUnit), MF_BYCOMMAND | MF_CHECKED);
                m_bAutoUnit = 0;
            }
        }
    }
    // Deleted by command id, because removing the units submenu above shifts the positions.
    if ((m_dwStyle & NBX_NOWIDEEDIT) != 0) ::DeleteMenu(hPopup, NBX_CMD_WIDEEDIT, MF_BYCOMMAND);
}

void WNumbox::OnBoxContextMenu(POINT ptScreen) {
    // No menu opens while a window of this thread holds the mouse capture.
    if (::GetCapture() != nullptr) return;
    // Taking the focus from the edit makes it commit a modified text before the menu is built.
    SetFocus();
    HMENU hMenu = ::LoadMenuA(WGetResourceInstance(), MAKEINTRESOURCEA(kContextMenuId));
    if (hMenu == nullptr) return;
    HMENU hPopup = ::GetSubMenu(hMenu, 0);
    if (hPopup != nullptr) {
        PrepareContextMenu(hPopup);
        // A coordinate of -1 is how Windows reports a menu asked for by keyboard; the menu then
        // opens at the middle of the box.
        if (ptScreen.x == -1 || ptScreen.y == -1) {
            RECT rc;
            GetWindowRect(&rc);
            ptScreen = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        }
        ::TrackPopupMenu(hPopup, TPM_RIGHTBUTTON, ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr);
    }
    ::DestroyMenu(hMenu);
}

// TRUE means the command was the box's, even when nothing changed. A unit command notifies only if
// the unit was really set.
BOOL WNumbox::OnMenuCommand(UINT nId) {
    switch (nId) {
        case NBX_CMD_DEFAULTUNIT:
            m_bAutoUnit = 1;
            if (SetDefaultUnit(m_nDefaultUnit)) Notify(NBXN_UNIT);
            return TRUE;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 12:
        case 13:
            if (SetUnit(static_cast<int32_t>(nId))) {
                // A unit picked by name ends the automatic choice; the default-unit entry above
                // turns it on again.
                m_bAutoUnit = 0;
                Notify(NBXN_UNIT);
            }
            return TRUE;
        case NBX_CMD_WIDEEDIT:
            OpenWideEditor();
            return TRUE;
        case NBX_CMD_HELP: {
            HELPINFO info = {};
            info.cbSize = sizeof(HELPINFO);
            info.iContextType = HELPINFO_WINDOW;
            SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return TRUE;
        }
        case NBX_CMD_VALUEDIALOG:
            RunValueDialog();
            return TRUE;
        default:
            // Other kinds a unit list may offer have no effect when chosen.
            return nId >= 10 && nId <= UNIT_INTERNAL;
    }
}

void WNumbox::RunValueDialog() {
    // MFC loads dialog templates and strings from one current resource module. It is switched to
    // the framework's for the dialog and put back, so the program's own resources are found
    // afterwards.
    HINSTANCE hOld = AfxGetResourceHandle();
    AfxSetResourceHandle(WGetResourceInstance());
    g_pfnValueDialog(this);
    AfxSetResourceHandle(hOld);
}

void WNumbox::OpenWideEditor() {
    HWND hParent = ::GetParent(m_hWnd);
    if (hParent == nullptr || m_edit.m_hWnd == nullptr) return;
    // Deleting an open editor destroys its window and takes its focus, which would commit its
    // text; clearing the flag discards it instead.
    if (m_pWideEdit != nullptr) m_pWideEdit->m_bCommit = 0;
    delete m_pWideEdit;
    // The pointer is cleared at once because the steps below can return early, and it must not
    // keep pointing to the deleted editor.
    m_pWideEdit = nullptr;
    RECT rcEdit = m_rcEdit;
    ::MapWindowPoints(m_hWnd, hParent, reinterpret_cast<POINT *>(&rcEdit), 2);
    RECT rcParent;
    ::GetClientRect(hParent, &rcParent);
    const int nWidth = rcEdit.right - rcEdit.left, nHeight = rcEdit.bottom - rcEdit.top;
    // Twice the edit's width and one pixel below it. An edit from (10, 20) to (60, 40) gives (10,
    // 41) to (110, 61).
    RECT rc = {rcEdit.left, rcEdit.top + nHeight + 1, rcEdit.left + 2 * nWidth, rcEdit.top + 2 * nHeight + 1};
    // When the right side does not fit, the editor ends where the spin buttons end and grows to
    // the left, but starts at least 4 pixels inside the dialog, which may make it narrower.
    if (rc.right > rcParent.right) {
        rc.right = rcEdit.right + NBX_SPIN_WIDTH;
        rc.left = rc.right - 2 * nWidth;
        if (rc.left < rcParent.left + 4) rc.left = rcParent.left + 4;
    }
    // When there is no room below, it goes above with the same gap: for an edit from 120 to 140,
    // the editor spans 99 to 119.
    if (rc.bottom > rcParent.bottom) {
        rc.top = rcEdit.top - nHeight - 1;
        rc.bottom = rc.top + nHeight;
    }
    WFullEdit *pWide = new (std::nothrow) WFullEdit;
    if (pWide == nullptr) return;
    // Set before the window is created, so that WindowProc knows the box from the first message
    // on.
    pWide->m_pNumbox = this;
    if (!pWide->CreateEx(0, "Edit", "", WS_POPUP | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rc,
                         CWnd::FromHandle(hParent), 0)) {
        delete pWide;
        return;
    }
    m_pWideEdit = pWide;
    // With both popup and child styles the system may make it a popup owned by the
    // dialog, placed in screen coordinates: put it where the dialog's rectangle says.
    RECT rcPlace = rc;
    if (::GetAncestor(pWide->m_hWnd, GA_PARENT) != hParent)
        ::MapWindowPoints(hParent, nullptr, reinterpret_cast<POINT *>(&rcPlace), 2);
    pWide->MoveWindow(&rcPlace, FALSE);
    // The focus change lets the box's edit commit a modified text, so it comes before that text is
    // copied into the wide editor.
    pWide->SetFocus();
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessageA(hParent, WM_GETFONT, 0, 0));
    if (hFont != nullptr) pWide->SetFont(hFont, FALSE);
    pWide->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(m_nTextLimit), 0);
    char szText[256] = "";
    m_edit.GetWindowText(szText, sizeof(szText));
    pWide->SetWindowText(szText);
}
