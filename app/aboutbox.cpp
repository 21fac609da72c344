#include "aboutbox.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "classlib.h"
#include "resource.h"
#include "look/uilook.h"
#include "utils.h"
#include "winutil.h"

namespace {

constexpr int kWorkSize = 1024;  // longest text a block may hold
constexpr int kIconId = 128;

bool LoadText(HINSTANCE hModule, int32_t nId, std::string *pText) {
    char buffer[kWorkSize] = "";
    const int n = nId != 0 ? ::LoadStringA(hModule, static_cast<UINT>(nId), buffer, sizeof(buffer)) : 0;
    pText->assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return n > 0;
}

// The item's rectangle in the dialog's client coordinates.
RECT ItemRect(HWND hDlg, int nId) {
    RECT rc = {0, 0, 0, 0};
    HWND hItem = ::GetDlgItem(hDlg, nId);
    if (hItem == nullptr) return rc;
    ::GetWindowRect(hItem, &rc);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT *>(&rc), 2);
    return rc;
}

struct ShiftData {
    HWND hDlg;
    int nTop;
    int nDelta;
};

BOOL CALLBACK ShiftChild(HWND hChild, LPARAM lParam) {
    const ShiftData *pData = reinterpret_cast<const ShiftData *>(lParam);
    if (::GetParent(hChild) != pData->hDlg) return TRUE;
    RECT rc;
    ::GetWindowRect(hChild, &rc);
    ::MapWindowPoints(nullptr, pData->hDlg, reinterpret_cast<POINT *>(&rc), 2);
    if (rc.top > pData->nTop)
        ::SetWindowPos(hChild, nullptr, rc.left, rc.top + pData->nDelta, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// Moves every child whose top lies below the item's top and makes the box taller.
void ShiftItems(HWND hDlg, int nId, int nDelta) {
    if (nDelta == 0) return;
    ShiftData data = {hDlg, ItemRect(hDlg, nId).top, nDelta};
    ::EnumChildWindows(hDlg, ShiftChild, reinterpret_cast<LPARAM>(&data));
    RECT rc;
    ::GetWindowRect(hDlg, &rc);
    ::SetWindowPos(hDlg, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top + nDelta,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets a multi-line text and fits the item's height to it.
void SetFittedText(HWND hDlg, HDC hDC, int nId, const std::string &text) {
    HWND hItem = ::GetDlgItem(hDlg, nId);
    if (hItem == nullptr) return;
    ::SetWindowTextA(hItem, text.c_str());
    const RECT rcItem = ItemRect(hDlg, nId);
    RECT rcText = {0, 0, rcItem.right - rcItem.left, 0};
    ::DrawTextA(hDC, text.c_str(), -1, &rcText, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
    const int nDelta = (rcText.bottom - rcText.top) - (rcItem.bottom - rcItem.top);
    if (nDelta == 0) return;
    ::SetWindowPos(hItem, nullptr, 0, 0, rcItem.right - rcItem.left, rcText.bottom - rcText.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Items below the block move; the block itself starts at the same top.
    ShiftItems(hDlg, nId, nDelta);
}

// Hides the item and moves the items below it up by the gap to the next one.
void HideItem(HWND hDlg, int nId, int nNextId) {
    HWND hItem = ::GetDlgItem(hDlg, nId);
    if (hItem == nullptr) return;
    ::ShowWindow(hItem, SW_HIDE);
    const int nGap = ItemRect(hDlg, nNextId).top - ItemRect(hDlg, nId).top;
    if (nGap > 0) ShiftItems(hDlg, nId, -nGap);
}

void FillBox(HWND hDlg, const AboutBoxRequest *pReq) {
    const HINSTANCE hStrings = pReq->hStringModule;
    std::string text;

    char szFormat[256] = "", szCaption[512] = "";
    ::GetWindowTextA(hDlg, szFormat, sizeof(szFormat));
    LoadText(hStrings, pReq->nTitleId, &text);
    std::snprintf(szCaption, sizeof(szCaption), "%s", szFormat);
    if (std::strstr(szFormat, "%s") != nullptr) {
        // The template's caption is ours: one %s and nothing else to format.
        std::string caption = szFormat;
        caption.replace(caption.find("%s"), 2, text);
        lstrcpynA(szCaption, caption.c_str(), sizeof(szCaption));
    }
    ::SetWindowTextA(hDlg, szCaption);

    HICON hIcon = static_cast<HICON>(
        ::LoadImageA(pReq->hIconModule, MAKEINTRESOURCEA(pReq->nIconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (hIcon != nullptr)
        ::SendDlgItemMessageA(hDlg, IDC_ABOUT_ICON, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0);

    LoadText(hStrings, pReq->nNameId, &text);
    ::SetDlgItemTextA(hDlg, IDC_ABOUT_NAME, text.c_str());
    if (!LoadText(hStrings, pReq->nVersionId, &text)) LoadText(hStrings, pReq->nVersionFallbackId, &text);
    ::SetDlgItemTextA(hDlg, IDC_ABOUT_VERSION, text.c_str());

    HDC hDC = ::GetDC(hDlg);
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessageA(hDlg, WM_GETFONT, 0, 0));
    HGDIOBJ hOldFont = hFont != nullptr ? ::SelectObject(hDC, hFont) : nullptr;

    if (pReq->nBlock1Count > 0) {
        std::string block;
        for (int32_t i = 0; i < pReq->nBlock1Count; ++i) {
            LoadText(hStrings, pReq->nBlock1FirstId + i, &text);
            block += text;
            if (block.empty() || block.back() != '\n') block += '\n';
        }
        if (block.size() >= kWorkSize) block.resize(kWorkSize - 1);
        SetFittedText(hDlg, hDC, IDC_ABOUT_BLOCK1, block);
    }
    if (pReq->nBlock2Count > 0) {
        std::string block;
        for (int32_t i = 0; i < pReq->nBlock2Count; ++i) {
            LoadText(hStrings, pReq->nBlock2FirstId + i, &text);
            if (!block.empty() && block.back() != '\n') block += ' ';
            block += text;
        }
        if (block.size() >= kWorkSize) block.resize(kWorkSize - 1);
        SetFittedText(hDlg, hDC, IDC_ABOUT_BLOCK2, block);
    } else {
        HideItem(hDlg, IDC_ABOUT_BLOCK2, IDC_ABOUT_AFTER_BLOCK2);
    }

    HWND hCentred = ::GetDlgItem(hDlg, IDC_ABOUT_CAPTION);
    if (hCentred != nullptr) {
        if (LoadText(hStrings, pReq->nCentredId, &text)) {
            ::SetWindowTextA(hCentred, text.c_str());
            const RECT rcItem = ItemRect(hDlg, IDC_ABOUT_CAPTION);
            RECT rcText = {0, 0, 0, 0};
            ::DrawTextA(hDC, text.c_str(), -1, &rcText,
                        DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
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

    if (hOldFont != nullptr) ::SelectObject(hDC, hOldFont);
    ::ReleaseDC(hDlg, hDC);

    // The template's text takes the free kilobytes and the drive letter.
    char szDiskFormat[256] = "", szDisk[320] = "";
    ::GetDlgItemTextA(hDlg, IDC_ABOUT_DISK, szDiskFormat, sizeof(szDiskFormat));
    char chDrive = 0;
    const DWORD dwFree = GetDiskFreeBytes(pReq->pszDiskPath, &chDrive);
    ::wsprintfA(szDisk, szDiskFormat, static_cast<unsigned long>(dwFree / 1024), chDrive);
    ::SetDlgItemTextA(hDlg, IDC_ABOUT_DISK, szDisk);
}

void Activity(HWND hDlg, LPARAM lValue) {
    const AboutBoxRequest *pReq =
        reinterpret_cast<const AboutBoxRequest *>(::GetWindowLongPtrA(hDlg, DWLP_USER));
    if (pReq != nullptr && pReq->hWndOwner != nullptr)
        ::SendMessageA(pReq->hWndOwner, ABOUTBOX_MSG_ACTIVITY, reinterpret_cast<WPARAM>(hDlg), lValue);
}

INT_PTR CALLBACK AboutBoxDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const AboutBoxRequest *pReq = reinterpret_cast<const AboutBoxRequest *>(lParam);
            ::SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
            if (HFONT hFont = UiGetDialogFont())
                ::SendMessageA(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
            Activity(hDlg, pReq->nActivityValue);
            FillBox(hDlg, pReq);
            WinCenterOnParent(hDlg);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(hDlg, 0);
                return TRUE;
            }
            return FALSE;
        case WM_LBUTTONDBLCLK: {
            const AboutBoxRequest *pReq =
                reinterpret_cast<const AboutBoxRequest *>(::GetWindowLongPtrA(hDlg, DWLP_USER));
            POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            const RECT rcIcon = ItemRect(hDlg, IDC_ABOUT_ICON);
            if (pReq != nullptr && pReq->pfnCallback != nullptr && ::PtInRect(&rcIcon, pt))
                ::EndDialog(hDlg, ABOUTBOX_RESULT_CALLBACK);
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

}  // namespace

int AboutBoxShow(const AboutBoxRequest *pRequest) {
    if (pRequest == nullptr) return 1;
    const INT_PTR nResult =
        ::DialogBoxParamA(pRequest->hStringModule, MAKEINTRESOURCEA(IDD_ABOUTBOX), pRequest->hWndOwner,
                          AboutBoxDlgProc, reinterpret_cast<LPARAM>(pRequest));
    if (nResult == ABOUTBOX_RESULT_CALLBACK && pRequest->pfnCallback != nullptr) pRequest->pfnCallback();
    return 1;
}

int ShowAboutBox(HWND hWndOwner) {
    const HINSTANCE hResources = AfxGetResourceHandle();
    char szDiskPath[MAX_PATH] = "";
    ::LoadStringA(hResources, IDS_ABOUT_DISK_PATH, szDiskPath, sizeof(szDiskPath));
    AboutBoxRequest request = {};
    request.hWndOwner = hWndOwner;
    request.hIconModule = hResources;
    request.nIconId = kIconId;
    request.hStringModule = hResources;
    request.nCentredId = IDS_ABOUT_CENTRED;
    request.nTitleId = AFX_IDS_APP_TITLE;
    request.nNameId = IDS_ABOUT_NAME;
    request.nVersionFallbackId = IDS_ABOUT_VERSION_FALLBACK;
    request.nVersionId = IDS_ABOUT_VERSION;
    request.nBlock1FirstId = IDS_ABOUT_COPYRIGHT1;
    request.nBlock1Count = 2;
    request.nBlock2FirstId = IDS_ABOUT_NOTICE1;
    request.nBlock2Count = 5;
    request.pszExtraText = "";
    request.pszDiskPath = szDiskPath;
    request.pfnCallback = nullptr;
    return AboutBoxShow(&request);
}
