/*
 * Shows a modal about dialog filled from the caller's request, and may follow it with a callback
 * or a credits dialog. The request pointer travels from AboutBoxShow through WM_INITDIALOG into
 * DWLP_USER, so it must stay valid until the dialog is gone. Fitting or hiding a text shifts the
 * items below it and resizes the dialog. A double click ends the dialog with a result code, and
 * AboutBoxShow runs the follow-up afterwards. The owner hears an activity message when the box is
 * filled, around the system information and, with 0, on destruction.
 */
#include "ui/dialogs/aboutdlg.h"

#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "ui/look/look.h"
#include "resources/resource.h"

namespace {

constexpr int kWorkSize = 1024;  // the longest text a block may hold, with its zero

// The 3-D setting read when the box opened; the system-information button passes it on.
int g_about3D = 0;

HINSTANCE DialogModule(const AboutBoxRequest *pReq) {
    HINSTANCE hModule = UtilGetResourceModule();
    return hModule != nullptr ? hModule : pReq->hStringModule;
}

// Null until _AboutBoxDrawText has stored the request, and messages arrive before that, so callers
// test the result.
const AboutBoxRequest *RequestOf(HWND hDlg) {
    return reinterpret_cast<const AboutBoxRequest *>(::GetWindowLongPtrA(hDlg, DWLP_USER));
}

void Activity(HWND hDlg, LPARAM lValue) {
    const AboutBoxRequest *pReq = RequestOf(hDlg);
    if (pReq != nullptr && pReq->hWndOwner != nullptr)
        ::SendMessageA(pReq->hWndOwner, ABOUTBOX_MSG_ACTIVITY, reinterpret_cast<WPARAM>(hDlg), lValue);
}

// Returns the length without the zero, or 0 with an empty buffer for id 0 or a missing string.
// nSize must be at least 1, since the first byte is written in any case.
int LoadText(HINSTANCE hModule, int32_t nId, char *pBuffer, int nSize) {
    pBuffer[0] = '\0';
    return nId != 0 ? ::LoadStringA(hModule, static_cast<UINT>(nId), pBuffer, nSize) : 0;
}

RECT ItemRect(HWND hDlg, int nId) {
    RECT rc = {0, 0, 0, 0};
    WinGetDlgItemRect(hDlg, nId, &rc);
    return rc;
}

// Joins count consecutive strings into the work buffer: after each a newline unless
// it ends with one (block 1), or before each a blank unless the text so far ends
// with a newline (block 2).
void JoinStrings(HINSTANCE hModule, int32_t nFirst, int32_t nCount, bool bLines, char *pWork) {
    int nLength = 0;
    pWork[0] = '\0';
    // Stopping at 1022 leaves room for a blank and the zero: from 1021 a blank makes 1022,
    // LoadText then gets a size of 1, and the zero lands inside the 1024 bytes.
    for (int32_t i = 0; i < nCount && nLength < kWorkSize - 2; ++i) {
        if (!bLines && nLength > 0 && pWork[nLength - 1] != '\n') pWork[nLength++] = ' ';
        nLength += LoadText(hModule, nFirst + i, pWork + nLength, kWorkSize - 1 - nLength);
        // In line mode an empty string adds no blank line after a text that already ends with a
        // newline; as the first string it does give one.
        if (bLines && (nLength == 0 || pWork[nLength - 1] != '\n') && nLength < kWorkSize - 1)
            pWork[nLength++] = '\n';
        pWork[nLength] = '\0';
    }
}

// Sets a text that may wrap and fits the item's height to it.
void SetFittedText(HWND hDlg, HDC hDC, int nId, const char *pText) {
    HWND hItem = ::GetDlgItem(hDlg, nId);
    if (hItem == nullptr) return;
    ::SetWindowTextA(hItem, pText);
    const RECT rcItem = ItemRect(hDlg, nId);
    RECT rcText = {0, 0, rcItem.right - rcItem.left, 0};
    ::DrawTextA(hDC, pText, -1, &rcText, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
    // For an item 13 high with a text 39 high this is 26: the items below move down by 26 and the
    // dialog grows by as much. A shorter text gives a negative value and pulls them up.
    const int nDelta = (rcText.bottom - rcText.top) - (rcItem.bottom - rcItem.top);
    if (nDelta == 0) return;
    ::SetWindowPos(hItem, nullptr, 0, 0, rcItem.right - rcItem.left, rcText.bottom - rcText.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    _AboutBoxShiftItems(hDlg, nId, nDelta);
}

// Hides the item and closes the gap to the next one.
void HideItem(HWND hDlg, int nId, int nNextId) {
    HWND hItem = ::GetDlgItem(hDlg, nId);
    if (hItem == nullptr) return;
    ::ShowWindow(hItem, SW_HIDE);
    // Measured from top to top, so the spacing goes too: with tops at 40 and 64 the rest moves up
    // by 24.
    const int nGap = ItemRect(hDlg, nNextId).top - ItemRect(hDlg, nId).top;
    if (nGap > 0) _AboutBoxShiftItems(hDlg, nId, -nGap);
}

struct ShiftData {
    HWND hDlg;
    int nTop;
    int nDelta;
};

BOOL CALLBACK ShiftChild(HWND hChild, LPARAM lParam) {
    const ShiftData *pData = reinterpret_cast<const ShiftData *>(lParam);
    // EnumChildWindows also visits children of children; they move with their parent, and shifting
    // them too would move them twice.
    if (::GetParent(hChild) != pData->hDlg) return TRUE;
    RECT rc;
    ::GetWindowRect(hChild, &rc);
    ::MapWindowPoints(nullptr, pData->hDlg, reinterpret_cast<POINT *>(&rc), 2);
    // Items on the same row as the reference item, and the item itself, stay where they are.
    if (rc.top > pData->nTop)
        ::SetWindowPos(hChild, nullptr, rc.left, rc.top + pData->nDelta, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

struct HitData {
    POINT pt;  // screen
    int nFound;
};

BOOL CALLBACK HitChild(HWND hChild, LPARAM lParam) {
    HitData *pData = reinterpret_cast<HitData *>(lParam);
    const int nId = ::GetDlgCtrlID(hChild);
    if (nId != IDC_ABOUT_ICON && nId != IDC_ABOUT_CREDITS) return TRUE;
    RECT rc;
    ::GetWindowRect(hChild, &rc);
    if (!::PtInRect(&rc, pData->pt)) return TRUE;
    pData->nFound = nId;
    return FALSE;
}

}  // namespace

void _AboutBoxShiftItems(HWND hDlg, int nItemId, int nDelta) {
    if (nDelta == 0) return;
    // The top is taken once before the enumeration, so moves made during it do not change which
    // items count as below.
    ShiftData data = {hDlg, ItemRect(hDlg, nItemId).top, nDelta};
    ::EnumChildWindows(hDlg, ShiftChild, reinterpret_cast<LPARAM>(&data));
    RECT rc;
    ::GetWindowRect(hDlg, &rc);
    ::SetWindowPos(hDlg, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top + nDelta,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Fails only when the work buffer cannot be allocated, before the dialog has been touched. The
// blocks run from top to bottom, as each measures item positions that the ones before it may have
// shifted.
int _AboutBoxDrawText(HWND hDlg, const AboutBoxRequest *pReq) {
    char *pWork = static_cast<char *>(std::malloc(kWorkSize));
    if (pWork == nullptr) return 0;
    ::SetWindowLongPtrA(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pReq));
    Activity(hDlg, pReq->nActivityValue);
    const HINSTANCE hStrings = pReq->hStringModule;

    // The template's caption is a format with one %s for the title.
    char szFormat[256] = "", szTitle[256] = "", szCaption[512] = "";
    ::GetWindowTextA(hDlg, szFormat, sizeof(szFormat));
    LoadText(hStrings, pReq->nTitleId, szTitle, sizeof(szTitle));
    ::wsprintfA(szCaption, szFormat, szTitle);
    ::SetWindowTextA(hDlg, szCaption);

    // Loaded without LR_SHARED, so the dialog owns this icon; WM_DESTROY fetches it back from the
    // control and destroys it.
    HICON hIcon = static_cast<HICON>(
        ::LoadImageA(pReq->hIconModule, MAKEINTRESOURCEA(pReq->nIconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (hIcon != nullptr)
        ::SendDlgItemMessageA(hDlg, IDC_ABOUT_ICON, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0);

    LoadText(hStrings, pReq->nNameId, pWork, kWorkSize);
    ::SetDlgItemTextA(hDlg, IDC_ABOUT_NAME, pWork);
    if (LoadText(hStrings, pReq->nVersionId, pWork, kWorkSize) <= 0)
        LoadText(hStrings, pReq->nVersionFallbackId, pWork, kWorkSize);
    ::SetDlgItemTextA(hDlg, IDC_ABOUT_VERSION, pWork);

    HDC hDC = ::GetDC(hDlg);
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessageA(hDlg, WM_GETFONT, 0, 0));
    // DrawText measures with the font selected into the DC. Without the dialog's own font here the
    // heights would not match what the items draw.
    HGDIOBJ hOldFont = hFont != nullptr ? ::SelectObject(hDC, hFont) : nullptr;

    if (pReq->nBlock1Count > 0) {
        JoinStrings(hStrings, pReq->nBlock1FirstId, pReq->nBlock1Count, true, pWork);
        SetFittedText(hDlg, hDC, IDC_ABOUT_BLOCK1, pWork);
    }
    if (pReq->nBlock2Count > 0) {
        JoinStrings(hStrings, pReq->nBlock2FirstId, pReq->nBlock2Count, false, pWork);
        SetFittedText(hDlg, hDC, IDC_ABOUT_BLOCK2, pWork);
    } else {
        HideItem(hDlg, IDC_ABOUT_BLOCK2, IDC_ABOUT_AFTER_BLOCK2);
    }

    if (HWND hCentred = ::GetDlgItem(hDlg, IDC_ABOUT_CAPTION)) {
        if (LoadText(hStrings, pReq->nCentredId, pWork, kWorkSize) > 0) {
            ::SetWindowTextA(hCentred, pWork);
            const RECT rcItem = ItemRect(hDlg, IDC_ABOUT_CAPTION);
            RECT rcText = {0, 0, 0, 0};
            ::DrawTextA(hDC, pWork, -1, &rcText, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
            // Centres the text in the old item with 5 pixels spare on each side: for an item from
            // 20 to 220 and a text 100 wide, left is (240 - 100) / 2 - 5 = 65 and the width 110,
            // so the middle stays at 120.
            const int nLeft = (rcItem.left + rcItem.right + rcText.left - rcText.right) / 2 - 5;
            ::SetWindowPos(hCentred, nullptr, nLeft, rcItem.top, rcText.right - rcText.left + 10,
                           rcItem.bottom - rcItem.top, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            ::ShowWindow(hCentred, SW_HIDE);
        }
    }

    if (pReq->pszExtraText != nullptr && pReq->pszExtraText[0] != '\0')
        SetFittedText(hDlg, hDC, IDC_ABOUT_EXTRA, pReq->pszExtraText);
    else
        HideItem(hDlg, IDC_ABOUT_EXTRA, IDC_ABOUT_DISK);

    // The template's disk line takes the free kilobytes and the drive letter. Counted
    // in 64 bits, so that a drive with more than 4 GB free is not shown as 4 GB.
    char szDiskFormat[256] = "";
    ::GetDlgItemTextA(hDlg, IDC_ABOUT_DISK, szDiskFormat, sizeof(szDiskFormat));
    char chDrive = 0;
    // The format takes a 32-bit number, so the count is capped at 4294967295 KB, just under 4 TB;
    // 5 TB free would show that figure.
    const ULONGLONG nFreeKB = GetDiskFreeBytes64(pReq->pszDiskPath, &chDrive) / 1024;
    ::wsprintfA(pWork, szDiskFormat, static_cast<unsigned long>(nFreeKB > 0xFFFFFFFFull ? 0xFFFFFFFFull : nFreeKB),
                chDrive);
    ::SetDlgItemTextA(hDlg, IDC_ABOUT_DISK, pWork);

    if (hOldFont != nullptr) ::SelectObject(hDC, hOldFont);
    ::ReleaseDC(hDlg, hDC);
    std::free(pWork);
    return 1;
}

// The two messages differ in their parameters: WM_HELP carries a HELPINFO in lParam,
// WM_CONTEXTMENU the window in wParam and the position in lParam.
void _SharedDlgHelp(HINSTANCE module, UINT message, WPARAM wParam, LPARAM lParam, UINT mapId) {
    char szHelp[MAX_PATH] = "";
    HelpGetFilePath(szHelp, sizeof(szHelp));
    if (message == WM_HELP)
        HelpWmHelp(module, szHelp, wParam, reinterpret_cast<const HELPINFO *>(lParam), mapId);
    else
        HelpWmContextMenu(module, szHelp, reinterpret_cast<HWND>(wParam), lParam, mapId);
}

INT_PTR CALLBACK _AboutBoxDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, g_about3D));
    switch (message) {
        case WM_INITDIALOG: {
            const AboutBoxRequest *pReq = reinterpret_cast<const AboutBoxRequest *>(lParam);
            g_about3D = CfgGet3DLook();
            // The font has to be set before the texts, because their heights are measured with it.
            UiApplyDialogFont(hDlg, DialogModule(pReq), g_about3D);
            if (!_AboutBoxDrawText(hDlg, pReq)) {
                ::EndDialog(hDlg, 0);
                return TRUE;
            }
            // Centred last, when the shifts have settled the dialog's height.
            WinCenterOnParent(hDlg);
            return TRUE;
        }
        case WM_HELP:
        case WM_CONTEXTMENU: {
            const AboutBoxRequest *pReq = RequestOf(hDlg);
            if (pReq == nullptr) return FALSE;
            _SharedDlgHelp(DialogModule(pReq), message, wParam, lParam, IDH_ABOUTBOX);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                    ::EndDialog(hDlg, 0);
                    return TRUE;
                case IDC_ABOUT_SYSINFO: {
                    const AboutBoxRequest *pReq = RequestOf(hDlg);
                    const int32_t nValue = pReq != nullptr ? pReq->nActivityValue : 0;
                    Activity(hDlg, nValue);
                    SysInfoShow(hDlg, g_about3D, nValue);
                    Activity(hDlg, nValue);
                    return TRUE;
                }
                default:
                    return FALSE;
            }
        case WM_LBUTTONDBLCLK: {
            const AboutBoxRequest *pReq = RequestOf(hDlg);
            HitData hit = {{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}, 0};
            ::ClientToScreen(hDlg, &hit.pt);
            ::EnumChildWindows(hDlg, HitChild, reinterpret_cast<LPARAM>(&hit));
            // The icon runs the callback when there is one; without it the icon leads to the
            // credits, as the credits item does. If CreditsPrepareText fails, the dialog stays
            // open.
            if (hit.nFound == IDC_ABOUT_ICON && pReq != nullptr && pReq->pfnCallback != nullptr)
                ::EndDialog(hDlg, ABOUTBOX_RESULT_CALLBACK);
            else if (hit.nFound != 0 && CreditsPrepareText(hDlg))
                ::EndDialog(hDlg, ABOUTBOX_RESULT_CREDITS);
            return TRUE;
        }
        case WM_DESTROY: {
            HICON hIcon =
                reinterpret_cast<HICON>(::SendDlgItemMessageA(hDlg, IDC_ABOUT_ICON, STM_GETICON, 0, 0));
            if (hIcon != nullptr) ::DestroyIcon(hIcon);
            Activity(hDlg, 0);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

// Returns 1 in every case, also for a null request, so the result tells the caller nothing about
// what was shown.
int AboutBoxShow(const AboutBoxRequest *pRequest) {
    if (pRequest == nullptr) return 1;
    const INT_PTR nResult =
        ::DialogBoxParamA(DialogModule(pRequest), MAKEINTRESOURCEA(IDD_ABOUTBOX), pRequest->hWndOwner,
                          _AboutBoxDlgProc, reinterpret_cast<LPARAM>(pRequest));
    // DialogBoxParamA has returned by now, so the callback and the credits run with the about
    // dialog already closed.
    if (nResult == ABOUTBOX_RESULT_CALLBACK && pRequest->pfnCallback != nullptr) {
        pRequest->pfnCallback();
    } else if (nResult == ABOUTBOX_RESULT_CREDITS) {
        ::DialogBoxParamA(DialogModule(pRequest), MAKEINTRESOURCEA(IDD_CREDITS), pRequest->hWndOwner,
                          _CreditsDlgProc, 0);
    }
    return 1;
}
