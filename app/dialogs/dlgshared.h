/* Small helpers the application's dialogs and pages share. */
#ifndef NORVA_APP_DIALOGS_DLGSHARED_H
#define NORVA_APP_DIALOGS_DLGSHARED_H

#include <windows.h>

#include <string>

#include "classlib/classlib.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "base/base.h"

/* A table of control help menus with no entries. */
inline constexpr ContextMenuMap DLG_NO_CONTROL_MENUS[] = {{0, 0}};

/* The text of a list box's entry; empty when the entry cannot be read. */
inline CString DlgListEntry(HWND list, int index) {
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0) return CString();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    return CString(text.c_str());
}

/* A window's text; empty for no window. */
inline CString DlgWindowText(HWND window) {
    const int length = window != nullptr ? ::GetWindowTextLengthA(window) : 0;
    if (length <= 0) return CString();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(window, &text[0], length + 1);
    return CString(text.c_str());
}

/* Where a scroll bar's code moves a position counted from 1: a line or a page either way,
 * the thumb's position (while tracking too, if asked), the top or the given bottom. Any
 * other code leaves the position; the caller keeps the result in its range. */
inline int DlgScrollTarget(UINT code, UINT thumb, int position, int page, int bottom, bool followTracking) {
    switch (code) {
        case SB_LINEUP: return position - 1;
        case SB_LINEDOWN: return position + 1;
        case SB_PAGEUP: return position - page;
        case SB_PAGEDOWN: return position + page;
        case SB_THUMBPOSITION: return static_cast<int>(thumb);
        case SB_THUMBTRACK: return followTracking ? static_cast<int>(thumb) : position;
        case SB_TOP: return 1;
        case SB_BOTTOM: return bottom;
        default: return position;
    }
}

/* Where Tab (Shift+Tab back) goes from an edit in the top or bottom row of a grid that
 * scrolls with the bar (null: a grid that does not scroll): a line further when the bar
 * can still move that way, else to the next or previous control as anywhere else. */
enum DlgGridTab { DLG_GRID_TAB_NEXT, DLG_GRID_TAB_PREVIOUS, DLG_GRID_TAB_SCROLL_UP, DLG_GRID_TAB_SCROLL_DOWN };
inline DlgGridTab DlgGridEdgeTab(bool topRow, HWND bar) {
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    int lo = 0, hi = 0, pos = 0;
    if (bar != nullptr) {
        ::GetScrollRange(bar, SB_CTL, &lo, &hi);
        pos = ::GetScrollPos(bar, SB_CTL);
    }
    if (topRow) return !shift ? DLG_GRID_TAB_NEXT : pos <= lo ? DLG_GRID_TAB_PREVIOUS : DLG_GRID_TAB_SCROLL_UP;
    return shift ? DLG_GRID_TAB_PREVIOUS : pos >= hi ? DLG_GRID_TAB_NEXT : DLG_GRID_TAB_SCROLL_DOWN;
}

/* The layout presets the user chooses among: 1 to 9. */
enum { DLG_FIRST_PRESET = 1, DLG_LAST_PRESET = 9 };

/* What preset p arranges, in words; empty outside 1 to 9. */
inline CString DlgLayoutPresetText(int preset) {
    static const UINT kText[DLG_LAST_PRESET] = {
        IDS_WIZARD_LAYOUT_TEXT_1, IDS_WIZARD_LAYOUT_TEXT_2, IDS_WIZARD_LAYOUT_TEXT_3,
        IDS_WIZARD_LAYOUT_TEXT_4, IDS_WIZARD_LAYOUT_TEXT_5, IDS_WIZARD_LAYOUT_TEXT_6,
        IDS_WIZARD_LAYOUT_TEXT_7, IDS_WIZARD_LAYOUT_TEXT_8, IDS_WIZARD_LAYOUT_TEXT_9};
    if (preset < DLG_FIRST_PRESET || preset > DLG_LAST_PRESET) return CString();
    return CString(LoadStr(kText[preset - 1]));
}

/* A field's name: the label before it, without its mnemonic and colon. */
inline CString DlgFieldName(HWND field) {
    CString name = DlgWindowText(field != nullptr ? ::GetWindow(field, GW_HWNDPREV) : nullptr);
    name.Remove('&');
    name.TrimRight(":");
    name.TrimRight();
    return name;
}

/* Refuses what a field holds: the message (the window's caption over it), then the
 * field has the focus with its text selected, so that the user sees what to mend. */
inline void DlgRefuseField(CWnd &dialog, int id, const CString &message) {
    const CString caption = DlgWindowText(::GetAncestor(dialog.GetSafeHwnd(), GA_ROOT));
    UiMessageBox(dialog.GetSafeHwnd(), message, caption, MB_OK | MB_ICONEXCLAMATION);
    HWND field = ::GetDlgItem(dialog.GetSafeHwnd(), id);
    if (field == nullptr) return;
    ::SetFocus(field);
    ::SendMessageA(field, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    ::SendMessageA(field, EM_SETSEL, 0, -1);
}

#endif
