/* Tab control: the record, sizes, painting, input and the switching of groups. */
#include "ui/controls/tabctl.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/look/look.h"

namespace {

// Draws a row of tabs and, as the selection moves between them, hides one group of the parent's
// windows and shows another. A record created with the window and reached through its first extra
// slot holds the tabs, the cached sizes and the selection. Clicks, keys, the select message and
// the first visible painting all lead to SelectTab, which gathers the windows to hide and show in
// one list of placements, applies it and then redraws the strip. Sizes are measured on demand: a
// tab width of 0 means stale, so code that reads the strip or divides by the width calls
// EnsureSizes first. The shadow pen and the registering module are shared by the controls of the
// class.
const char kTabCtlClassName[] = "VKX60_TabCtl";

HPEN tab_shadow_pen = nullptr;
HINSTANCE tab_module = nullptr;

// One tab with its own copies of the text and window handles. The three vectors run in parallel:
// visible[k] and enabled[k] belong to windows[k]. The default range 0 to -1 matches no id.
struct TabEntry {
    std::string text;
    bool hasText = false;
    UINT bitmapId = 0;
    int firstId = 0, lastId = -1;
    std::vector<HWND> windows;
    std::vector<char> visible, enabled;  // saved per window of the list
};

// State of one control, allocated in WM_CREATE and deleted in WM_DESTROY. The font is borrowed
// from whoever sent WM_SETFONT and is not deleted here. The first tab added decides between
// idRange and windowList; later tabs must agree.
struct TabRecord {
    HINSTANCE module = nullptr;
    HWND window = nullptr, parent = nullptr;
    RECT strip = {};
    int tabWidth = 0, tabHeight = 0;  // 0 until measured
    int selected = -1;
    bool idRange = false, windowList = false;
    HFONT font = nullptr;
    std::vector<TabEntry> tabs;
    int count() const { return static_cast<int>(tabs.size()); }
};

// Null before WM_CREATE has stored the record and after WM_DESTROY has cleared it; the window
// procedure then falls back to the default handling.
TabRecord *TabsOf(HWND window) { return reinterpret_cast<TabRecord *>(GetWindowLongPtrA(window, 0)); }

/* ---- Access keys of hidden texts ---- */

constexpr int kMarkerLength = 4;
constexpr int kTabTextRoom = 128;  // window texts of at most 127 characters are marked

// Only buttons and text statics qualify. A class name too long for the buffer is cut off and so
// matches neither name.
bool HasMnemonicText(HWND window) {
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (lstrcmpiA(cls, "button") == 0) return true;
    if (lstrcmpiA(cls, "static") != 0) return false;
    // The text of a picture static names its picture: leave it alone.
    LONG type = GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK;
    return type != SS_ICON && type != SS_BITMAP && type != SS_ENHMETAFILE;
}

// Puts the marker in front of the text, so "&Name" becomes "&^  &Name". A text already marked is
// left as it is, so hiding a group twice does not stack markers.
void MnemonicOff(HWND window) {
    if (!HasMnemonicText(window)) return;
    int length = GetWindowTextLengthA(window);
    // The marked text must still fit the buffer that MnemonicOn reads: 123 characters plus 4 make
    // 127 and are marked, 124 are left alone. Without this test a long text would be cut when read
    // and written back shortened.
    if (length + kMarkerLength > kTabTextRoom - 1) return;
    char text[kTabTextRoom] = "";
    GetWindowTextA(window, text, sizeof text);
    if (strncmp(text, TABCTL_MNEMONIC_OFF, kMarkerLength) == 0) return;
    std::string marked = std::string(TABCTL_MNEMONIC_OFF) + text;
    SetWindowTextA(window, marked.c_str());
}

// Undoes MnemonicOff by writing back what follows the marker; a text without the marker is not
// touched.
void MnemonicOn(HWND window) {
    if (!HasMnemonicText(window)) return;
    if (GetWindowTextLengthA(window) > kTabTextRoom - 1) return;  // never marked
    char text[kTabTextRoom] = "";
    GetWindowTextA(window, text, sizeof text);
    if (strncmp(text, TABCTL_MNEMONIC_OFF, kMarkerLength) == 0) SetWindowTextA(window, text + kMarkerLength);
}

/* ---- Showing and hiding groups ---- */

struct Placement {
    HWND window;
    bool show;
};

// The windows of the parent whose ids lie in the tab's range.
std::vector<HWND> RangeWindows(const TabRecord *t, const TabEntry &tab) {
    std::vector<HWND> found;
    for (HWND w = GetWindow(t->parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The control is itself a child of the parent; if its own id fell within the range, it
        // would disable and hide itself along with the group.
        if (w == t->window) continue;
        int id = GetDlgCtrlID(w);
        if (id >= tab.firstId && id <= tab.lastId) found.push_back(w);
    }
    return found;
}

// Must run before the group is disabled and hidden, or it would record the hidden state as the one
// to restore. Windows destroyed in the meantime keep their old entries.
void SaveStates(TabEntry &tab) {
    for (size_t k = 0; k < tab.windows.size(); k++) {
        HWND w = tab.windows[k];
        if (!IsWindow(w)) continue;
        // The style bit tells the window's own state. IsWindowVisible would also be false while
        // the parent is hidden, for instance when tabs are added before the dialog is shown.
        tab.visible[k] = (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0;
        tab.enabled[k] = IsWindowEnabled(w) != 0;
    }
}

// A tab given as an id range keeps no states: its windows are all enabled and shown,
// or all disabled and hidden, their access keys following. False for a tab of windows.
bool PlaceRangeGroup(const TabRecord *t, const TabEntry &tab, bool show, std::vector<Placement> &out) {
    if (!t->idRange) return false;
    // The windows are looked up afresh at each switch, so controls created after the tab was added
    // are included if their ids fit.
    for (HWND w : RangeWindows(t, tab)) {
        EnableWindow(w, show ? TRUE : FALSE);
        if (show)
            MnemonicOn(w);
        else
            MnemonicOff(w);
        out.push_back({w, show});
    }
    return true;
}

// Disables the tab's windows and turns their access keys off; the windows to hide
// are added to `out`.
void HideGroup(TabRecord *t, int index, bool save, std::vector<Placement> &out) {
    TabEntry &tab = t->tabs[index];
    if (PlaceRangeGroup(t, tab, false, out)) return;
    if (save) SaveStates(tab);
    for (HWND w : tab.windows) {
        if (!IsWindow(w)) continue;
        // A visible window about to vanish need not show the changes first.
        bool shown = (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0;
        // Only for windows that are shown: the default handling of WM_SETREDRAW clears and sets
        // the visible bit, so the closing TRUE would make a hidden window visible.
        if (shown) SendMessageA(w, WM_SETREDRAW, FALSE, 0);
        EnableWindow(w, FALSE);
        MnemonicOff(w);
        if (shown) SendMessageA(w, WM_SETREDRAW, TRUE, 0);
        out.push_back({w, false});
    }
}

// Counterpart of HideGroup: gives each listed window back the enabled state saved for it and
// queues it to be shown only if it was visible when saved.
void ShowGroup(TabRecord *t, int index, std::vector<Placement> &out) {
    TabEntry &tab = t->tabs[index];
    if (PlaceRangeGroup(t, tab, true, out)) return;
    for (size_t k = 0; k < tab.windows.size(); k++) {
        HWND w = tab.windows[k];
        if (!IsWindow(w)) continue;
        EnableWindow(w, tab.enabled[k]);
        MnemonicOn(w);
        out.push_back({w, tab.visible[k] != 0});
    }
}

UINT PlaceFlags(const Placement &p) {
    return SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (p.show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
}

void PlaceDirectly(const std::vector<Placement> &all) {
    for (const Placement &p : all) SetWindowPos(p.window, nullptr, 0, 0, 0, 0, PlaceFlags(p));
}

// One deferred positioning pass; when it cannot be made (a failed step drops the
// whole pass), every window is placed directly instead.
void PlaceDeferred(const std::vector<Placement> &all) {
    // The 30 is only a starting capacity; the structure grows when a switch involves more windows.
    HDWP pass = BeginDeferWindowPos(30);
    for (const Placement &p : all) {
        if (!pass) break;
        pass = DeferWindowPos(pass, p.window, nullptr, 0, 0, 0, 0, PlaceFlags(p));
    }
    if (pass && EndDeferWindowPos(pass)) return;
    PlaceDirectly(all);
}

/* ---- Sizes ---- */

HFONT FontOf(const TabRecord *t) {
    // Without a font of its own the control uses the parent's, asked for at each call.
    return t->font ? t->font : reinterpret_cast<HFONT>(SendMessageA(t->parent, WM_GETFONT, 0, 0));
}

// Loads the bitmap just to read its dimensions and frees it again. When that fails, size keeps the
// caller's values.
bool BitmapSize(const TabRecord *t, UINT id, SIZE *size) {
    HBITMAP bitmap = LoadBitmapA(t->module, MAKEINTRESOURCEA(id));
    BITMAP info = {};
    bool ok = bitmap && GetObjectA(bitmap, sizeof info, &info);
    if (bitmap) DeleteObject(bitmap);
    if (ok) *size = {info.bmWidth, info.bmHeight};
    return ok;
}

// Measures the tabs once (again after a tab or a font is added) and places the
// strip along the top of the client area.
void EnsureSizes(TabRecord *t) {
    // All tabs share the width of the widest, so one new text can widen the whole row. With a
    // widest text of 40 and a "0" of 7 pixels, a tab is 40 + 14 + 6 = 60 wide; with a font height
    // of 16 and no taller bitmap it is 16 + 8 + 6 = 30 high. The added 6 keeps a measured width
    // from being 0, the mark for "not measured".
    if (t->tabWidth == 0) {
        HDC dc = GetDC(t->window);
        HGDIOBJ old = SelectObject(dc, FontOf(t));
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        SIZE zero = {};
        GetTextExtentPoint32A(dc, "0", 1, &zero);
        int widest = 0, tallest = tm.tmHeight;
        for (const TabEntry &tab : t->tabs) {
            SIZE size = {};
            if (tab.hasText && GetTextExtentPoint32A(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &size))
                widest = std::max<int>(widest, size.cx);
            if (tab.bitmapId && BitmapSize(t, tab.bitmapId, &size)) {
                widest = std::max<int>(widest, size.cx);
                tallest = std::max<int>(tallest, size.cy);
            }
        }
        SelectObject(dc, old);
        ReleaseDC(t->window, dc);
        t->tabWidth = widest + 2 * zero.cx + 6;
        t->tabHeight = tallest + tm.tmHeight / 2 + 6;
    }
    RECT client;
    GetClientRect(t->window, &client);
    // Worked out at each call because the client area may have changed size. The extra pixel holds
    // the closing border: three tabs of 60 end at 181.
    t->strip = client;
    t->strip.bottom = client.top + t->tabHeight + 1;
    t->strip.right = client.left + t->count() * t->tabWidth + 1;
}

/* ---- Selection ---- */

void RedrawStrip(TabRecord *t, bool now) {
    EnsureSizes(t);
    // The bottom line runs under the whole width: redraw the full row.
    RECT row;
    GetClientRect(t->window, &row);
    row.bottom = t->strip.bottom;
    InvalidateRect(t->window, &row, TRUE);
    if (now) UpdateWindow(t->window);
}

// Sent synchronously, after the selection has been stored, so a parent that asks for the selected
// tab while handling it gets the new one.
void TabNotify(TabRecord *t) {
    SendMessageA(t->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(t->window), TABCTLN_SELECT),
                 reinterpret_cast<LPARAM>(t->window));
}

// Ignores an index out of range. The first selection hides the groups of all other tabs and sends
// no notification; a later change touches two groups and notifies; choosing the current tab again
// only redraws, if asked, and takes the focus.
void SelectTab(TabRecord *t, int n, bool redraw) {
    if (n < 0 || n >= t->count()) return;
    std::vector<Placement> placements;
    if (t->selected < 0) {
        for (int i = 0; i < t->count(); i++)
            if (i != n) HideGroup(t, i, true, placements);
        // The chosen tab has not been hidden yet, so a window list is restored here from the
        // states AddTab saved.
        ShowGroup(t, n, placements);
        PlaceDirectly(placements);
        t->selected = n;
    } else if (t->selected != n) {
        // Hiding comes before showing, so a window that belongs to both groups ends up with the
        // enabled state and access key of the new tab.
        HideGroup(t, t->selected, true, placements);
        ShowGroup(t, n, placements);
        PlaceDeferred(placements);
        t->selected = n;
        TabNotify(t);
    }
    if (redraw) RedrawStrip(t, true);
    // This also takes the focus away from a control of the old group that has just been disabled
    // and hidden.
    SetFocus(t->window);
}

// Builds the entry completely before appending it, so running out of memory there leaves the
// existing tabs unchanged. When both a bitmap and a text are given, the bitmap wins and the text
// is dropped.
int AddTab(TabRecord *t, const TabCtlTab *spec) {
    if (!spec || (!spec->text && !spec->bitmapId)) return -1;
    bool list = spec->windows != nullptr;
    if (t->count() > 0 && list != t->windowList) return -1;
    try {
        TabEntry tab;
        tab.hasText = spec->text != nullptr && spec->bitmapId == 0;
        if (tab.hasText) tab.text = spec->text;
        tab.bitmapId = spec->bitmapId;
        tab.firstId = spec->firstId;
        tab.lastId = spec->lastId;
        if (list) {
            for (const HWND *w = spec->windows; *w; w++) tab.windows.push_back(*w);
            tab.visible.assign(tab.windows.size(), 1);
            tab.enabled.assign(tab.windows.size(), 1);
            // Reads the states while the windows are still as the dialog set them up; the first
            // selection of this tab may depend on them.
            SaveStates(tab);
        }
        t->tabs.push_back(std::move(tab));
    } catch (const std::bad_alloc &) {
        return -1;
    }
    t->windowList = list;
    t->idRange = !list;
    int index = t->count() - 1;
    // A group added after the first selection belongs to a tab not shown.
    if (t->selected >= 0) {
        std::vector<Placement> placements;
        HideGroup(t, index, true, placements);
        PlaceDirectly(placements);
    }
    // Marks the sizes as stale; the next EnsureSizes measures all tabs again, including the new
    // one.
    t->tabWidth = t->tabHeight = 0;
    InvalidateRect(t->window, nullptr, TRUE);
    return index;
}

/* ---- Painting ---- */

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void PaintTabs(TabRecord *t) {
    // Done before BeginPaint, so that what the focus change invalidates is covered by this same
    // painting. No redraw is asked for, since its UpdateWindow would start a second painting
    // inside this one.
    if (t->selected < 0 && t->count() > 0 && IsWindowVisible(t->window)) SelectTab(t, 0, false);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(t->window, &ps);
    EnsureSizes(t);
    RECT client;
    GetClientRect(t->window, &client);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(t));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, UiSysColor(COLOR_BTNTEXT));
    const int tw = t->tabWidth, base = t->strip.bottom - 1, sel = t->selected;

    // The strip's bottom line, open under the selected tab, and the area's frame.
    if (sel >= 0) {
        // LineTo leaves out its end point. With a width of 60 and tab 1 selected, the first line
        // covers 0 to 60 and the second starts at 120, which leaves 61 to 119 open between the
        // tab's borders.
        Line(dc, client.left, base, sel * tw + 1, base);
        Line(dc, (sel + 1) * tw, base, client.right, base);
    } else {
        Line(dc, client.left, base, client.right, base);
    }
    MoveToEx(dc, client.right - 1, base, nullptr);
    LineTo(dc, client.right - 1, client.bottom - 1);
    LineTo(dc, client.left, client.bottom - 1);
    LineTo(dc, client.left, base);

    HPEN white = static_cast<HPEN>(GetStockObject(WHITE_PEN));
    for (int i = 0; i < t->count(); i++) {
        const TabEntry &tab = t->tabs[i];
        // The right border of one tab is the left border column of the next, so neighbours share a
        // line.
        int x0 = i * tw, x1 = x0 + tw;
        // The selected tab stands 2 pixels higher than the others and reaches down to the bottom
        // line; the others stop one pixel above it.
        int top = i == sel ? 0 : 2;
        int bottom = i == sel ? base : base - 1;
        SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveToEx(dc, x0, bottom, nullptr);
        LineTo(dc, x0, top);
        LineTo(dc, x1, top);
        LineTo(dc, x1, bottom + 1);
        SelectObject(dc, white);
        MoveToEx(dc, x0 + 1, bottom, nullptr);
        LineTo(dc, x0 + 1, top + 1);
        LineTo(dc, x1, top + 1);
        if (tab_shadow_pen) {
            SelectObject(dc, tab_shadow_pen);
            Line(dc, x1 - 1, top + 2, x1 - 1, bottom + 1);
        }
        RECT inner = {x0 + 2, top + 2, x1 - 1, bottom - 1};
        bool focused = i == sel && GetFocus() == t->window;
        if (tab.bitmapId) {
            HBITMAP bitmap = LoadBitmapA(t->module, MAKEINTRESOURCEA(tab.bitmapId));
            BITMAP info = {};
            if (bitmap && GetObjectA(bitmap, sizeof info, &info)) {
                HDC source = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(source, bitmap);
                StretchBlt(dc, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, source, 0,
                           0, info.bmWidth, info.bmHeight, SRCCOPY);
                SelectObject(source, old);
                DeleteDC(source);
            }
            if (bitmap) DeleteObject(bitmap);
            if (focused) DrawFocusRect(dc, &inner);
        } else {
            DrawTextA(dc, tab.text.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (focused) {
                SIZE size = {};
                GetTextExtentPoint32A(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &size);
                int cx = (inner.left + inner.right) / 2, cy = (inner.top + inner.bottom) / 2;
                // Two pixels of margin around the centred text. Adding the full size to the halved
                // start keeps odd widths whole: 41 pixels centred at 90 give 68 to 113, which is
                // 41 + 4.
                RECT focus = {cx - size.cx / 2 - 2, cy - size.cy / 2 - 2, cx - size.cx / 2 + size.cx + 2,
                              cy - size.cy / 2 + size.cy + 2};
                DrawFocusRect(dc, &focus);
            }
        }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    EndPaint(t->window, &ps);
}

/* ---- Window procedure ---- */

// A click or key that names a tab only counts once there are tabs with a size.
bool CanSelect(TabRecord *t) {
    EnsureSizes(t);
    return t->count() > 0 && t->tabWidth > 0;
}

LRESULT CALLBACK TabCtlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TabRecord *t = TabsOf(window);
    if (message == WM_CREATE) {
        const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
        t = new (std::nothrow) TabRecord;
        if (t) {
            try {
                t->tabs.reserve(1);
            } catch (const std::bad_alloc &) {
                delete t;
                t = nullptr;
            }
        }
        if (!t) {
            ErrorBox(ERRBOX_NO_MEMORY, "tabctl.cpp", __LINE__, "", 1);
            // Returning -1 makes the creation of the window fail, so no control exists without a
            // record.
            return -1;
        }
        t->module = cs->hInstance;
        t->window = window;
        t->parent = cs->hwndParent;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(t));
        return 0;
    }
    if (!t) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY:
            // The slot is cleared before the record goes, so messages that arrive after WM_DESTROY
            // do not reach freed memory.
            SetWindowLongPtrA(window, 0, 0);
            delete t;
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            RedrawStrip(t, false);
            return 0;
        case WM_PAINT:
            PaintTabs(t);
            return 0;
        case WM_ERASEBKGND:
            EnsureSizes(t);
            // Only the strip is filled. The area below it holds the dialog's own controls and is
            // left as it is.
            FillRect(reinterpret_cast<HDC>(wParam), &t->strip, UiGetFaceBrush());
            return 1;
        case WM_SETFONT:
            t->font = reinterpret_cast<HFONT>(wParam);
            t->tabWidth = t->tabHeight = 0;  // measured again in the new font
            if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(t->font);
        case WM_NCHITTEST: {
            POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(window, &p);
            EnsureSizes(t);
            // Outside the strip the mouse passes through to the windows of the same thread
            // beneath, so the controls within the tab area can be clicked.
            return PtInRect(&t->strip, p) ? HTCLIENT : HTTRANSPARENT;
        }
        case WM_GETDLGCODE:
            // Asks the dialog manager to leave the arrow keys to this control instead of moving
            // the focus with them.
            return DLGC_WANTARROWS | DLGC_BUTTON;
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_RETURN:
                case VK_ESCAPE:
                    SetFocus(t->parent);
                    SendMessageA(t->parent, WM_KEYDOWN, wParam, lParam);
                    break;
                case VK_LEFT:
                case VK_UP:
                    // Stops at the first tab instead of wrapping round; with nothing selected, -1
                    // - 1 is raised to 0.
                    if (CanSelect(t)) SelectTab(t, std::max(t->selected - 1, 0), true);
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    if (CanSelect(t)) SelectTab(t, std::min(t->selected + 1, t->count() - 1), true);
                    break;
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            int x = GET_X_LPARAM(lParam);
            // The strip is one pixel wider than its tabs: with three tabs of 60, x = 180 gives 3
            // and is limited to the last index, 2.
            if (CanSelect(t) && x >= 0) SelectTab(t, std::min(x / t->tabWidth, t->count() - 1), true);
            return 0;
        }
        case TABCTLM_ADDTAB:
            return AddTab(t, reinterpret_cast<const TabCtlTab *>(lParam));
        case TABCTLM_SELECT: {
            int n = static_cast<int>(wParam);
            if (n < 0 || n >= t->count()) return -1;
            int previous = t->selected;
            SelectTab(t, n, true);
            return previous;
        }
        case TABCTLM_GETSELECTED:
            return t->selected;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

// The sizeof(LONG_PTR) provides the slot at offset 0 in which each window keeps its record
// pointer. The pen is created once and survives a repeated registration.
int TabCtlRegister(HINSTANCE module) {
    if (!WinRegisterClass(module, kTabCtlClassName, TabCtlWndProc, CS_HREDRAW | CS_VREDRAW, sizeof(LONG_PTR),
                          LoadCursorA(nullptr, IDC_ARROW)))
        return 0;
    tab_module = module;
    if (!tab_shadow_pen) tab_shadow_pen = CreatePen(PS_SOLID, 1, UiSysColor(COLOR_BTNSHADOW));
    return 1;
}

// The pen goes first, even if the class cannot be unregistered, as while windows of it still
// exist. Painting then leaves out the shadow line, and tab_module is kept for another attempt.
int TabCtlUnregister(HINSTANCE module) {
    if (tab_shadow_pen) DeleteObject(tab_shadow_pen);
    tab_shadow_pen = nullptr;
    // The class lives with the module it was registered for.
    HINSTANCE target = tab_module ? tab_module : module;
    if (!UnregisterClassA(kTabCtlClassName, target)) return 0;
    tab_module = nullptr;
    return 1;
}
