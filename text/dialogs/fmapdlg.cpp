// The font-matching dialog: one line per requested face beside the face chosen for it. The
// user picks another face or a default face per line and switches its choice flag; on OK the
// edited lines may become substitution records of the table. The dialog edits the result
// list of the resolution in place.
#include "text/dialogs/fmapdlg.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "graphics/fonts/fonts.h"
#include "ui/look/look.h"

namespace {

FMapContext *g_dialogContext;  // one dialog at a time

// The face a line shows: a default face's label, else the result's name.
const char *ShownFace(const FMapContext *context, const FMapEntry *result) {
    if (result->flags & FMAP_TABLE_DEFAULT) return context->table->settings.defaultLabel;
    if (result->flags & FMAP_SYSTEM_DEFAULT) return FMapSystemDefault()->label;
    return result->name;
}

int CurrentEntry(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_FMAP_REQUESTS);
    const LRESULT line = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (line == LB_ERR) return -1;
    return static_cast<int>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0));
}

void Reselect(HWND dialog, FMapContext *context) {
    HWND list = GetDlgItem(dialog, IDC_FMAP_REQUESTS);
    const LRESULT line = SendMessageA(list, LB_GETCURSEL, 0, 0);
    FMapDialogFillList(dialog, context);
    if (line != LB_ERR) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    context->results->header.modified = 1;
}

void ShowLine(HWND dialog, FMapContext *context) {
    const FMapEntry *result = FMapEntryAt(context->results, CurrentEntry(dialog));
    if (!result) return;
    HWND combo = GetDlgItem(dialog, IDC_FMAP_FACES);
    const LRESULT item = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(ShownFace(context, result)));
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    const bool set = (result->flags & FMAP_CHOICE) != 0;
    CheckDlgButton(dialog, IDC_FMAP_CHOICE_OFF, set ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(dialog, IDC_FMAP_CHOICE_ON, set ? BST_CHECKED : BST_UNCHECKED);
}

void ChooseFace(HWND dialog, FMapContext *context) {
    FMapEntry *result = FMapEntryAt(context->results, CurrentEntry(dialog));
    HWND combo = GetDlgItem(dialog, IDC_FMAP_FACES);
    const LRESULT item = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (!result || item == CB_ERR) return;
    const int data = static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
    if (data == -2) {
        const FMapDefaultFace *face = FMapSystemDefault();
        std::snprintf(result->name, sizeof result->name, "%s", face->name);
        std::memcpy(result->panose, face->panose, PAN_DIGITS);
        result->flags = (result->flags & ~FMAP_TABLE_DEFAULT) | FMAP_SYSTEM_DEFAULT;
        // As the resolution itself reports the system default face.
        result->matchedValue = 0xFFFFFFFFu;
        result->matchKind = FMAP_KIND_NAME;
    } else if (data == -1) {
        const FMapSettings &s = context->table->settings;
        std::snprintf(result->name, sizeof result->name, "%s", s.defaultFace);
        std::memcpy(result->panose, s.defaultPanose, PAN_DIGITS);
        result->flags = (result->flags & ~FMAP_SYSTEM_DEFAULT) | FMAP_TABLE_DEFAULT;
        const int count = ChunkListCount(context->available);
        for (int i = 0; i < count; ++i) {
            const FMapEntry *a = FMapEntryAt(context->available, i);
            if (a && std::strncmp(a->name, s.defaultFace, FMAP_NAME_SIZE) == 0) {
                result->matchedValue = a->callerValue;
                result->matchKind = FMAP_KIND_TABLE_DEFAULT;
                break;
            }
        }
    } else {
        const FMapEntry *a = FMapEntryAt(context->available, data);
        if (!a) return;
        std::memcpy(result->name, a->name, sizeof result->name);
        std::memcpy(result->panose, a->panose, PAN_DIGITS);
        result->matchedValue = a->callerValue;
        result->matchKind = FMAP_KIND_NAME;
        result->flags &= ~(FMAP_TABLE_DEFAULT | FMAP_SYSTEM_DEFAULT);
    }
    result->flags |= FMAP_EDITED;
    Reselect(dialog, context);
}

void ClickChoice(HWND dialog, FMapContext *context, int button) {
    FMapEntry *result = FMapEntryAt(context->results, CurrentEntry(dialog));
    if (!result) return;
    const bool set = (result->flags & FMAP_CHOICE) != 0;
    if (set == (button == IDC_FMAP_CHOICE_ON)) {
        CheckDlgButton(dialog, button, BST_CHECKED);
        return;
    }
    result->flags ^= FMAP_CHOICE;
    result->flags |= FMAP_EDITED;
    CheckDlgButton(dialog, button == IDC_FMAP_CHOICE_ON ? IDC_FMAP_CHOICE_OFF : IDC_FMAP_CHOICE_ON, BST_UNCHECKED);
    CheckDlgButton(dialog, button, BST_CHECKED);
    Reselect(dialog, context);
}

void StoreEdits(FMapContext *context) {
    const int count = ChunkListCount(context->results);
    for (int i = 0; i < count; ++i) {
        const FMapEntry *result = FMapEntryAt(context->results, i);
        const FMapEntry *request = FMapEntryAt(context->requests, i);
        if (!result || !request || !(result->flags & FMAP_EDITED)) continue;
        const int kind = (result->flags & FMAP_TABLE_DEFAULT) ? 0 : (result->flags & FMAP_SYSTEM_DEFAULT) ? 1 : 2;
        FMapAddSubstitution(context->table, request->name, result->name, kind);
    }
}

void OnOk(HWND dialog, FMapContext *context) {
    if (!context->results->header.modified) {
        EndDialog(dialog, IDOK);
        return;
    }
    char text[256], caption[256];
    std::snprintf(text, sizeof text, "%s", LoadStr(IDS_FMAP_ASK_TEXT));
    std::snprintf(caption, sizeof caption, "%s", LoadStr(IDS_FMAP_ASK_CAPTION));
    const int answer = UiMessageBox(dialog, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return;
    if (answer == IDYES) StoreEdits(context);
    EndDialog(dialog, IDOK);
}

}  // namespace

void FMapFitText(HDC dc, const char *text, char *out, int outSize, const char *ellipsis, int width) {
    if (!out || outSize <= 0) return;
    int n = 0;
    for (const char *p = text ? text : ""; *p && n + 1 < outSize; ++p)
        if (!(*p == ' ' && n > 0 && out[n - 1] == ' ')) out[n++] = *p;
    out[n] = 0;
    SIZE extent = {};
    GetTextExtentPoint32A(dc, out, n, &extent);
    if (extent.cx < width) return;
    const int e = static_cast<int>(std::strlen(ellipsis));
    if (e >= outSize) return;
    for (int at = n > e ? n - e : 0;; --at) {
        std::memcpy(out + at, ellipsis, static_cast<size_t>(e) + 1);
        GetTextExtentPoint32A(dc, out, at + e, &extent);
        if (extent.cx < width || at == 0) return;
    }
}

int FMapDialogFillList(HWND dialog, FMapHandle context) {
    HWND list = GetDlgItem(dialog, IDC_FMAP_REQUESTS);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const int count = std::min(ChunkListCount(context->requests), ChunkListCount(context->results));
    for (int i = 0; i < count; ++i) context->order[i] = i;
    std::stable_sort(context->order, context->order + count, [&](int a, int b) {
        return std::strncmp(FMapEntryAt(context->requests, a)->name, FMapEntryAt(context->requests, b)->name,
                            FMAP_NAME_SIZE) < 0;
    });
    const int base = LOWORD(GetDialogBaseUnits());
    const int first = MulDiv(base * 104 / 4, 9, 10), second = MulDiv(base * 92 / 4, 9, 10);
    char ellipsis[16];
    std::snprintf(ellipsis, sizeof ellipsis, "%s", LoadStr(IDS_FMAP_ELLIPSIS));
    if (!ellipsis[0]) std::strcpy(ellipsis, "...");
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    for (int k = 0; k < count; ++k) {
        const int i = context->order[k];
        const FMapEntry *request = FMapEntryAt(context->requests, i), *result = FMapEntryAt(context->results, i);
        char name[FMAP_NAME_SIZE], shown[FMAP_NAME_SIZE + 32], line[256];
        char requestName[FMAP_NAME_SIZE];
        std::snprintf(requestName, sizeof requestName, "%.63s", request->name);
        FMapFitText(dc, requestName, name, sizeof name, ellipsis, first);
        FMapFitText(dc, ShownFace(context, result), shown, sizeof shown, ellipsis, second);
        std::snprintf(line, sizeof line, "%s\t%s\t%s", name, shown, FMapChoiceLabel(result->flags & FMAP_CHOICE));
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
    }
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return count;
}

int FMapDialogFillCombo(HWND dialog, FMapHandle context) {
    HWND combo = GetDlgItem(dialog, IDC_FMAP_FACES);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    auto add = [&](const char *text, LPARAM data) {
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
    };
    add(context->table->settings.defaultLabel, -1);
    add(FMapSystemDefault()->label, -2);
    const int count = ChunkListCount(context->available);
    for (int i = 0; i < count; ++i) {
        char name[FMAP_NAME_SIZE];
        std::snprintf(name, sizeof name, "%.63s", FMapEntryAt(context->available, i)->name);
        add(name, i);
    }
    return count;
}

INT_PTR CALLBACK FMapDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    FMapContext *context = g_dialogContext;
    switch (message) {
    case WM_INITDIALOG: {
        g_dialogContext = context = reinterpret_cast<FMapContext *>(lParam);
        HWND list = GetDlgItem(dialog, IDC_FMAP_REQUESTS);
        INT tabs[2] = {104, 196};
        SendMessageA(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
        UiApplyDialogFont(dialog, UtilGetResourceModule(), CfgGet3DLook());
        const int lines = FMapDialogFillList(dialog, context);
        FMapDialogFillCombo(dialog, context);
        if (lines > 0) {
            SendMessageA(list, LB_SETCURSEL, 0, 0);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FMAP_REQUESTS, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list));
        }
        context->results->header.modified = 0;
        CheckDlgButton(dialog, IDC_FMAP_CHOICE_OFF, BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_FMAP_CHOICE_ON, BST_CHECKED);
        WinCenterOnParent(dialog);
        return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
        return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, CfgGet3DLook()));
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    case WM_COMMAND: {
        if (!context) return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_FMAP_REQUESTS && code == LBN_SELCHANGE)
            ShowLine(dialog, context);
        else if (id == IDC_FMAP_FACES && code == CBN_SELENDOK)
            ChooseFace(dialog, context);
        else if ((id == IDC_FMAP_CHOICE_OFF || id == IDC_FMAP_CHOICE_ON) && code == BN_CLICKED)
            ClickChoice(dialog, context, id);
        else if (id == IDOK)
            OnOk(dialog, context);
        else if (id == IDCANCEL)
            EndDialog(dialog, IDCANCEL);
        else
            return FALSE;
        return TRUE;
    }
    default: return FALSE;
    }
}

int FMapRunDialog(FMapHandle context, HWND parent) {
    if (!context || !context->results) return FMAP_FAILED;
    FMapContext *previous = g_dialogContext;
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_FMAP_DIALOG), parent,
                                           FMapDialogProc, reinterpret_cast<LPARAM>(context));
    g_dialogContext = previous;
    if (answer == IDOK) return FMAP_OK;
    if (answer == IDCANCEL) return FMAP_CANCELLED;
    return FMAP_FAILED;
}
