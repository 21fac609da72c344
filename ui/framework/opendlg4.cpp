/* The hook of the Explorer-style open dialog: the same private messages to the caller's
 * hook as the old style, a 100 x 100 preview pane, OK and Cancel moved beside the
 * caller's controls, and the details view remembered from one run to the next. */
#include "ui/framework/opendlgpriv.h"

#include <commctrl.h>

#include <cstring>
#include <initializer_list>

#include "ui/look/look.h"
#include "base/base.h"

namespace {

// Kept for the program's lifetime: the toolbar found last and the state of its
// details-view button when the user last released the mouse on it.
HWND g_toolbar = nullptr;
WNDPROC g_toolbarProc = nullptr;
WNDPROC g_previewProc = nullptr;
// The command id is learned from the toolbar itself during the button scan and kept for the state
// query after a mouse release.
int g_detailsCommand = 0;
BOOL g_detailsChecked = FALSE;

constexpr UINT kToolbarReady = 0x7000;
// The details button is recognised by its image index, since its command id is not known in
// advance.
constexpr int kDetailsImage = 3;

OpenDlgRecord *RecordOf(HWND dialog) {
    return reinterpret_cast<OpenDlgRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Replaces the toolbar's window procedure. WM_INITDIALOG serves as a private handover here:
// SubclassToolbar sends it with the previous procedure in lParam, to which other messages are then
// forwarded.
LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_toolbarProc = reinterpret_cast<WNDPROC>(lParam);
        // Posted instead of sent, so the buttons are scanned from the message loop after the
        // handover has returned.
        PostMessageA(window, kToolbarReady, 0, 0);
        return 0;
    }
    // Covers messages that arrive between the swap of the procedure and the first handover.
    if (!g_toolbarProc) return DefWindowProcA(window, message, wParam, lParam);
    if (message == kToolbarReady) {
        const int count = static_cast<int>(SendMessageA(window, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON button = {};
            if (!SendMessageA(window, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button)) ||
                button.iBitmap != kDetailsImage)
                continue;
            g_detailsCommand = button.idCommand;
            RECT rect = {};
            // The checked state comes from an earlier run. The item rectangle is in the toolbar's
            // client coordinates, as mouse messages expect: left 40, right 63, top 2, bottom 24
            // give the point (51, 13).
            if (g_detailsChecked &&
                SendMessageA(window, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect))) {
                // Pressing the button is what makes the dialog switch its view.
                const LPARAM centre = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
                PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, centre);
                PostMessageA(window, WM_LBUTTONUP, 0, centre);
            }
        }
        return 0;
    }
    if (message == WM_LBUTTONUP) {
        // The toolbar must handle the release first, because that is when the button changes
        // state; asking earlier would record the old view.
        const LRESULT result = CallWindowProcA(g_toolbarProc, window, message, wParam, lParam);
        g_detailsChecked = SendMessageA(window, TB_ISBUTTONCHECKED, static_cast<WPARAM>(g_detailsCommand), 0) != 0;
        return result;
    }
    return CallWindowProcA(g_toolbarProc, window, message, wParam, lParam);
}

LRESULT CALLBACK PreviewProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        HWND dialog = GetParent(pane);
        PAINTSTRUCT ps;
        BeginPaint(pane, &ps);
        // The record hangs on the dialog, not on the pane, so it is looked up through the parent.
        if (OpenDlgRecord *record = RecordOf(dialog)) OpenDlgDrawPreview(dialog, record);
        EndPaint(pane, &ps);
    }
    return g_previewProc ? CallWindowProcA(g_previewProc, pane, message, wParam, lParam)
                         : DefWindowProcA(pane, message, wParam, lParam);
}

BOOL CALLBACK FindToolbar(HWND window, LPARAM lParam) {
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    // TRUE continues the enumeration and FALSE ends it, so the first toolbar found is the one
    // used.
    if (std::strcmp(name, "ToolbarWindow32") != 0) return TRUE;
    *reinterpret_cast<HWND *>(lParam) = window;
    return FALSE;
}

void SubclassToolbar(HWND common) {
    HWND toolbar = nullptr;
    EnumChildWindows(common, FindToolbar, reinterpret_cast<LPARAM>(&toolbar));
    if (!toolbar) return;
    const LONG_PTR previous = SetWindowLongPtrA(toolbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ToolbarProc));
    // A zero result means the procedure was not replaced; without a previous procedure there is
    // nothing to hand over.
    if (!previous) return;
    g_toolbar = toolbar;
    SendMessageA(toolbar, WM_INITDIALOG, 0, previous);
}

// The pane gets a 100 x 100 client area inside its old frame; the buttons follow it.
void FitPreview(HWND dialog, HWND common) {
    HWND pane = GetDlgItem(dialog, IDC_OPENDLG_PREVIEW);
    if (!pane) return;
    RECT old = {};
    WinGetDlgItemRect(dialog, IDC_OPENDLG_PREVIEW, &old);
    RECT frame = {0, 0, 100, 100};
    // Grows the 100 x 100 client area by the pane's own borders: a border of one pixel on each
    // side gives a frame from -1 to 101, thus a width of 102.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(pane, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(pane, GWL_EXSTYLE)));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = old.left + GetSystemMetrics(SM_CXFRAME);
    const int bottom = old.bottom - GetSystemMetrics(SM_CYFRAME);
    // The pane is anchored at its bottom edge. With bottom 196 and height 102 its top lands at 94.
    SetWindowPos(pane, nullptr, left, bottom - height, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    for (int id : {IDOK, IDCANCEL}) {
        HWND button = GetDlgItem(common, id);
        RECT rect = {};
        if (!button || !GetWindowRect(button, &rect)) continue;
        // SWP_NOMOVE keeps the places MoveButtons chose; just the width changes, to that of the
        // pane.
        SetWindowPos(button, nullptr, 0, 0, width, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (int id : {IDC_OPENDLG_FIND, IDC_OPENDLG_PREVIEW_ON}) {
        RECT rect = {};
        if (!WinGetDlgItemRect(dialog, id, &rect)) continue;
        SetWindowPos(GetDlgItem(dialog, id), nullptr, left, rect.top, width, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// OK and Cancel go beside the common dialog's controls, as wide as control 120 (or 110).
void MoveButtons(HWND dialog, HWND common) {
    const LONG units = GetDialogBaseUnits();
    // A dialog unit is a quarter of the base width and an eighth of the base height. Base units of
    // 8 x 16 give h = 2 and v = 2, so OK sits 6 pixels right of the client area and 6 down; with a
    // height of 23, Cancel starts at 6 + 23 + 8 = 37.
    const int h = LOWORD(units) / 4, v = HIWORD(units) / 8;
    HWND reference = GetDlgItem(dialog, IDC_OPENDLG_BUTTON_WIDTH);
    if (!reference) reference = GetDlgItem(dialog, IDC_OPENDLG_OPTIONS);
    HWND ok = GetDlgItem(common, IDOK), cancel = GetDlgItem(common, IDCANCEL);
    if (!reference || !ok || !cancel) return;
    RECT client = {}, width = {}, cancelRect = {};
    GetClientRect(common, &client);
    GetClientRect(reference, &width);
    GetWindowRect(cancel, &cancelRect);
    const int w = width.right, hgt = cancelRect.bottom - cancelRect.top;
    const int x = client.right + 3 * h, y = 3 * v;
    SetWindowPos(ok, nullptr, x, y, w, hgt, SWP_NOZORDER);
    SetWindowPos(cancel, nullptr, x, y + hgt + 4 * v, w, hgt, SWP_NOZORDER);
}

UINT_PTR Start(HWND dialog, WPARAM wParam, LPARAM lParam) {
    UINT_PTR result = 1;
    OpenDlgRecord *record = OpenDlgTakeRecord(dialog, wParam, lParam, &result);
    if (HWND pane = GetDlgItem(dialog, IDC_OPENDLG_PREVIEW)) {
        const LONG_PTR previous = SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviewProc));
        // If the pane already had PreviewProc, storing it as the previous procedure would make it
        // call itself without end.
        if (previous && previous != reinterpret_cast<LONG_PTR>(PreviewProc))
            g_previewProc = reinterpret_cast<WNDPROC>(previous);
    }
    OpenDlgCommonStart(dialog, record);
    record->unfolded = 1;
    HWND common = GetParent(dialog);
    // MoveButtons must run before FitPreview: it sets position and size, and FitPreview then
    // replaces the width.
    MoveButtons(dialog, common);
    FitPreview(dialog, common);
    if (GetDlgItem(dialog, IDC_OPENDLG_MEDIA) && !OpenDlgMediaManagerExists())
        EnableWindow(GetDlgItem(dialog, IDC_OPENDLG_MEDIA), FALSE);
    return result;
}

// Information and preview state reach the caller before the final question, so its hook can
// already use them when it decides on the path.
LRESULT FileOk(HWND dialog, OpenDlgRecord *record) {
    OpenDlgStoreInfoIfChanged(dialog, record, 1);
    if (GetDlgItem(dialog, IDC_OPENDLG_PREVIEW_ON))
        OpenDlgCallHook(record, dialog, OPENDLG_MSG_PREVIEW_STATE, 0,
                        IsDlgButtonChecked(dialog, IDC_OPENDLG_PREVIEW_ON) == BST_CHECKED);
    char path[MAX_PATH];
    OpenDlgBuildSelectedPath(dialog, record, path);
    // The size matches the allocation stated for previousPath in the record.
    if (record->previousPath) OpenDlgCopy(record->previousPath, record->fileBufferSize + MAX_PATH, path);
    const char *p = path;
    // The hook receives the address of a pointer to the path, not the path itself; both are locals
    // that end with this call.
    const LRESULT answer = OpenDlgCallHook(record, dialog, OPENDLG_MSG_OK, 0, reinterpret_cast<LPARAM>(&p));
    // The common dialog reads the answer to CDN_FILEOK from DWLP_MSGRESULT; a nonzero value there,
    // with a nonzero return, keeps the dialog open.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, answer);
    return answer;
}

}  // namespace

UINT_PTR CALLBACK ExplorerOpenHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the record is looked up, because Start is what stores it.
    if (message == WM_INITDIALOG) return Start(dialog, wParam, lParam);
    OpenDlgRecord *record = RecordOf(dialog);
    if (!record) return 0;
    switch (message) {
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        switch (header->code) {
        case CDN_INITDONE:
            SubclassToolbar(GetParent(dialog));
            WinCenterOnScreen(GetParent(dialog));
            return 0;
        case CDN_SELCHANGE:
            OpenDlgSelectionUpdate(dialog, record);
            // The pane is invalidated after the selection update, so the repaint that follows
            // shows the new file.
            if (HWND pane = GetDlgItem(dialog, IDC_OPENDLG_PREVIEW)) InvalidateRect(pane, nullptr, TRUE);
            return 0;
        case CDN_FILEOK:
            return static_cast<UINT_PTR>(FileOk(dialog, record));
        default:
            return 1;
        }
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDCANCEL) return static_cast<UINT_PTR>(OpenDlgCancel(dialog, record));
        // No return here: the click redraws the preview and then goes on to the caller's hook,
        // unlike the information fields and the two buttons below, which end here.
        if (id == IDC_OPENDLG_PREVIEW_ON) OpenDlgDrawPreview(dialog, record);
        if (id == IDC_OPENDLG_INFO1 || id == IDC_OPENDLG_INFO2) {
            OpenDlgTrackInfoEdit(dialog, record, id, code);
            return 0;
        }
        // The fold and media-manager buttons work in this style too.
        if (id == IDC_OPENDLG_OPTIONS) {
            OpenDlgToggleFold(dialog, record);
            return 0;
        }
        if (id == IDC_OPENDLG_MEDIA) {
            OpenDlgMediaButton(dialog, record);
            return 0;
        }
        if (id == IDC_OPENDLG_NAME && code == EN_CHANGE) OpenDlgSelectionUpdate(dialog, record);
        break;
    }
    case WM_PAINT:
        return 0;
    default:
        break;
    }
    // What was not answered above goes to the caller's hook, whose result becomes the result of
    // this one.
    return static_cast<UINT_PTR>(OpenDlgCallHook(record, dialog, message, wParam, lParam));
}
