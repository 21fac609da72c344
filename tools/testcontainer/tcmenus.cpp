/* The user's walk of the menu bar of the server's own window (open verb, menuwalk=1),
 * with real keyboard input (SendInput): the server's window is brought to the front,
 * each top-level menu is opened by its mnemonic (menukeys=, Alt and the letter) and
 * shut again, and a few items are chosen by their mnemonics, each logged with what it
 * did to the server's windows, to its picture or to this container:
 *   menu.<letter>=<shown> <width>x<height>   a pop-up of the server showed (menu_<letter>.bmp)
 *   menu.zoomin.changed=<pixels>        View > Zoom In changed the view's picture
 *   menu.undo.same=<pixels>             Ctrl+Z brought the picture back (against the first)
 *   menu.dialog.<name>=<caption>        a window the item opened; it is cancelled again
 *   menu.dialog.<name>.closed=<0|1>, .ms=<from the keys to the window>
 *   menu.dialog.<name>.placed=<the dialog's screen box> <its owner's> <the work area's>
 *                                       <1 if its template has the system centre it>
 *   menu.dialog.outlinepen.width=, .unit=, .unitlist=, menu.dialog.legendfont.colour=,
 *   menu.dialog.zoominfactor.texts=, .entries=, menu.dialog.layoutpreset.texts=, .entries=
 *                                       what those dialogs show (LogShownValues)
 *   menu.rectangle.changed=<pixels>     Draw > Rectangle, dragged with the real pointer,
 *                                       drew (the outline and fill items edit it)
 *   menu.<title|legend>.hidden.changed=<pixels>, .shown.same=<pixels>
 *                                       View > Show Title (Legend) hid the area, and
 *                                       chosen again showed it as it was
 *   menu.measure.window=<0|1>, .front=<above the frame> <on top at its centre>,
 *   .closed=<0|1>                       Map > Measure Distance's window, after a click
 *                                       on the map; End Measurement closed it
 *   menu.statusbar=<before> <after>     View > Status Bar hid the status bar
 *   menu.update=begin, end              File > Update: the container's calls between
 *   menu.preview=<windows before> <after>  File > Print Preview showed its window
 *   menu.close.visible=<windows>        File > Close and Return closed the window
 *   menu.walk.ms=<ms>                   the walk's time, from the frame found to its close
 *   menu.domain.*, menu.legend.*, menu.paste.*, menu.wizard.*  the dead ends (DeadEnds; the
 *                                       legend's colours as rangecolours=RRGGBB,...)
 * menuwalk= names the parts of the walk (1: the first three), each a run of its own in the test:
 *   bar      the top-level walk, View's zoom, title, legend and status bar, the measure
 *   dialogs  the View, Map and Help items that open a dialog
 *   draw     the rectangle and the Draw menu's dialogs, File > Update and Print Preview
 *   deadends Add Domain with data, legend ranges of 0, pasted data with an unknown name
 *   newmap   Map > Wizard on the new map; the untouched map closed by its close box
 *   toolbars View > Toolbars... shows two floating toolbars (menu.toolbars.*)
 * and every part but newmap ends with File > Close and Return.
 * The pop-ups' texts cannot be read from another process; the test knows the menus
 * from the resource library. */
#include "tools/testcontainer/testcontainerprivate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "resources/resource.h"

using namespace tc;

namespace {

void Key(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

// Keys pressed in turn while the modifier (0: none) is held. The server reads them from
// its input queue in this order, whenever it gets to them: each step after waits for what
// the keys do rather than for a time.
void Chord(WORD modifier, const std::vector<WORD> &keys) {
    if (modifier) Key(modifier, false);
    for (WORD k : keys) {
        Key(k, false);
        Key(k, true);
    }
    if (modifier) Key(modifier, true);
    PumpFor(20);
}

// The frame takes keys once the last dialog's modal loop is over: it is enabled again
// and in front.
void FrameReady(HWND frame) {
    PumpUntil(10000, [frame] { return IsWindowEnabled(frame) != FALSE; });
    if (GetForegroundWindow() != frame) SetForegroundWindow(frame);
    PumpUntil(3000, [frame] { return GetForegroundWindow() == frame; });
}

// A menu item chosen by its mnemonics: Alt and the menu's letter once the frame takes
// keys, then, once the menu's pop-up shows, the item's. It returns when the menu loop
// has taken them all (no pop-up of the server left), so what the item does comes next.
void Menu(HWND frame, DWORD pid, std::initializer_list<WORD> keys) {
    FrameReady(frame);
    const std::vector<HWND> before = VisibleOf(pid, "#32768");
    Chord(VK_MENU, {*keys.begin()});
    WaitNew(pid, "#32768", before, 20000);
    Chord(0, std::vector<WORD>(keys.begin() + 1, keys.end()));
    PumpUntil(20000, [pid] { return VisibleOf(pid, "#32768").empty(); });
}

// The real pointer moved to a point of the screen: the server sees the moves as a user's.
void PointerTo(POINT p, DWORD buttonFlags = 0) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttonFlags;
    in.mi.dx = static_cast<LONG>((static_cast<long long>(p.x) * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((static_cast<long long>(p.y) * 65536 + h - 1) / h);
    SendInput(1, &in, sizeof in);
    PumpFor(30);
}

// The view painted and the screen settled before a picture is taken.
std::unique_ptr<Surface> ViewShot(HWND view, const Surface *changedFrom = nullptr) {
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return SettledShot(view, changedFrom, 10000);
}

// What two dialogs show beyond their picture, read through messages that cross processes:
//   menu.dialog.outlinepen.width=<text>|<x of its first character> <x of its last> <box width>
//   menu.dialog.outlinepen.unit=<the unit label's text; "-" while it is hidden>
//   menu.dialog.outlinepen.unitlist=<the units list's text>
//   menu.dialog.legendfont.colour=<the colour box's selection> <its colour, 0xBBGGRR>
//   menu.dialog.<zoominfactor|layoutpreset>.texts=<labels and the box's text, "|" between>
//   menu.dialog.<zoominfactor|layoutpreset>.entries=<the box's list entries, "|" between>
//   menu.dialog.highlight.client=<the client area's box in the picture>
//   menu.dialog.highlight.controls=<id> <class> <box in the picture> <text length>;...
//                                       the visible controls of the system's colour dialog
std::string TextOf(HWND h);

void LogShownValues(const char *name, HWND dialog) {
    if (std::strcmp(name, "outlinepen") == 0) {
        HWND box = ChildWithId(dialog, 22);
        HWND edit = box != nullptr ? GetWindow(box, GW_CHILD) : nullptr;
        while (edit != nullptr && lstrcmpiA(ClassOf(edit).c_str(), "Edit") != 0) edit = GetWindow(edit, GW_HWNDNEXT);
        char text[64] = "", unit[64] = "";
        RECT client = {};
        long first = -1, last = -1;
        if (edit != nullptr) {
            SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            GetClientRect(edit, &client);
            const int n = lstrlenA(text);
            first = static_cast<short>(LOWORD(SendMessageA(edit, EM_POSFROMCHAR, 0, 0)));
            last = n > 0 ? static_cast<short>(LOWORD(SendMessageA(edit, EM_POSFROMCHAR, n - 1, 0))) : -1;
        }
        // A hidden label shows nothing: "-".
        HWND label = GetDlgItem(dialog, 24);
        if (label != nullptr && IsWindowVisible(label))
            SendMessageA(label, WM_GETTEXT, sizeof unit, reinterpret_cast<LPARAM>(unit));
        else
            lstrcpyA(unit, "-");
        Log("menu.dialog.outlinepen.width=%s|%ld %ld %ld", text, first, last, client.right);
        Log("menu.dialog.outlinepen.unit=%s", unit);
        Log("menu.dialog.outlinepen.unitlist=%s", TextOf(GetDlgItem(dialog, 25)).c_str());
    } else if (std::strncmp(name, "datatable", 9) == 0) {
        // The editor's first rows: region and value of each, "|" between rows.
        std::string rows;
        for (int r = 0; r < 4; ++r) {
            char region[64] = "", value[32] = "";
            if (HWND h = GetDlgItem(dialog, IDC_DT_NAME_0 + r)) SendMessageA(h, WM_GETTEXT, sizeof region, reinterpret_cast<LPARAM>(region));
            if (HWND h = GetDlgItem(dialog, IDC_DT_VALUE_0 + r)) SendMessageA(h, WM_GETTEXT, sizeof value, reinterpret_cast<LPARAM>(value));
            if (region[0] == '\0' && value[0] == '\0') continue;
            rows += (rows.empty() ? "" : "|") + std::string(region) + " " + value;
        }
        Log("menu.dialog.%s.rows=%s", name, rows.c_str());
    } else if (std::strcmp(name, "zoominfactor") == 0 || std::strcmp(name, "layoutpreset") == 0) {
        // The labels and the box's text, "|" between them; the box's list entries.
        std::string texts;
        HWND combo = nullptr;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            const std::string cls = ClassOf(c);
            if (lstrcmpiA(cls.c_str(), "ComboBox") == 0) combo = c;
            if (lstrcmpiA(cls.c_str(), "Static") == 0 || c == combo) texts += (texts.empty() ? "" : "|") + TextOf(c);
        }
        Log("menu.dialog.%s.texts=%s", name, texts.c_str());
        std::string entries;
        const LRESULT n = combo != nullptr ? SendMessageA(combo, CB_GETCOUNT, 0, 0) : 0;
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t wide[256] = L"";
            char entry[512] = "";
            if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 256) SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, entry, sizeof entry, nullptr, nullptr);
            entries += (entries.empty() ? "" : "|") + std::string(entry);
        }
        Log("menu.dialog.%s.entries=%s", name, entries.c_str());
    } else if (std::strcmp(name, "legendfont") == 0) {
        HWND colour = GetDlgItem(dialog, 0x473);
        const LRESULT chosen = colour != nullptr ? SendMessageA(colour, CB_GETCURSEL, 0, 0) : CB_ERR;
        const LRESULT rgb = chosen >= 0 ? SendMessageA(colour, CB_GETITEMDATA, chosen, 0) : -1;
        Log("menu.dialog.legendfont.colour=%ld %06lX", static_cast<long>(chosen), static_cast<unsigned long>(rgb) & 0xFFFFFFul);
    } else if (std::strcmp(name, "highlight") == 0) {
        RECT window = {}, client = {};
        GetWindowRect(dialog, &window);
        GetClientRect(dialog, &client);
        MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT *>(&client), 2);
        Log("menu.dialog.highlight.client=%ld %ld %ld %ld", client.left - window.left,
            client.top - window.top, client.right - window.left, client.bottom - window.top);
        std::string controls;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!IsWindowVisible(c)) continue;
            RECT r = {};
            GetWindowRect(c, &r);
            char text[128] = "", item[256] = "";
            SendMessageA(c, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            std::snprintf(item, sizeof item, "%s%ld %s %ld %ld %ld %ld %d", controls.empty() ? "" : ";",
                          static_cast<long>(GetWindowLongPtrA(c, GWLP_ID)), ClassOf(c).c_str(),
                          r.left - window.left, r.top - window.top, r.right - window.left,
                          r.bottom - window.top, lstrlenA(text));
            controls += item;
        }
        Log("menu.dialog.highlight.controls=%s", controls.c_str());
    }
}

// Chooses an item by its keys and logs the dialog it opened, then cancels it. The
// picture is taken once the dialog has painted (two shots alike).
void DialogItem(HWND frame, DWORD pid, const char *name, std::initializer_list<WORD> keys) {
    const std::vector<HWND> before = VisibleOf(pid, nullptr);
    const DWORD start = GetTickCount();
    Menu(frame, pid, keys);
    HWND dialog = WaitNew(pid, nullptr, before, 30000);
    char caption[128] = "";
    if (dialog != nullptr) GetWindowTextA(dialog, caption, sizeof caption);
    Log("menu.dialog.%s=%s", name, dialog != nullptr ? Printable(caption).c_str() : "(none)");
    Log("menu.dialog.%s.ms=%lu", name, GetTickCount() - start);
    if (dialog == nullptr) return;
    SettledShot(dialog, nullptr, 5000)->Report(std::string("menu_dialog_") + name);
    RECT window = {}, owner = {};
    GetWindowRect(dialog, &window);
    HWND o = GetWindow(dialog, GW_OWNER);
    if (o != nullptr) GetWindowRect(o, &owner);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(o != nullptr ? o : dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT &work = monitor.rcWork;
    const int systemCentred = (GetWindowLongA(dialog, GWL_STYLE) & DS_CENTER) != 0;
    Log("menu.dialog.%s.placed=%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %d", name, window.left, window.top,
        window.right, window.bottom, owner.left, owner.top, owner.right, owner.bottom, work.left, work.top,
        work.right, work.bottom, systemCentred);
    LogShownValues(name, dialog);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    bool closed = WaitGone(dialog, 10000);
    if (!closed) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        closed = WaitGone(dialog, 5000);
    }
    Log("menu.dialog.%s.closed=%d", name, closed ? 1 : 0);
    // Its modal loop is over once the window is destroyed: until then the keys meant for
    // the frame would reach the dialog.
    PumpUntil(10000, [dialog] { return !IsWindow(dialog); });
}

// Whether a window stands in front of the frame (the first of the two met from the top
// of the order) and is on top at its own centre: "<0|1> <0|1>" as the log takes it.
std::string InFrontOf(HWND window, HWND frame) {
    HWND first = nullptr;
    for (HWND h = GetTopWindow(nullptr); h != nullptr && first == nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (h == window || h == frame) first = h;
    RECT r = {};
    GetWindowRect(window, &r);
    HWND atCentre = WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return std::string(first == window ? "1" : "0") +
           (atCentre != nullptr && GetAncestor(atCentre, GA_ROOT) == window ? " 1" : " 0");
}

// A click of the real pointer (two: a double click) at a screen point.
void ClickAt(POINT p, int clicks = 1) {
    PointerTo(p);
    for (int i = 0; i < clicks; ++i) {
        PointerTo(p, MOUSEEVENTF_LEFTDOWN);
        PointerTo(p, MOUSEEVENTF_LEFTUP);
    }
}

POINT CentreOf(HWND h) {
    RECT r = {};
    GetWindowRect(h, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// An entry of a list box of the server: its text crosses the processes as wide
// characters whichever way it is asked for.
std::string ListEntry(HWND list, int index) {
    wchar_t wide[256] = L"";
    if (list == nullptr || SendMessageW(list, LB_GETTEXTLEN, index, 0) >= 256) return "";
    SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(wide));
    char text[512] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

std::string TextOf(HWND h) {
    char text[256] = "";
    if (h != nullptr) SendMessageA(h, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// Keys for a text of digits, capitals and blanks.
std::vector<WORD> KeysOf(const char *text) {
    std::vector<WORD> keys;
    for (const char *c = text; *c != '\0'; ++c) keys.push_back(*c == ' ' ? VK_SPACE : static_cast<WORD>(*c));
    return keys;
}

// The next window the command opens, or null once the server is back at its message
// loop with its frame enabled and no new window shown. A message sent to the frame
// comes back only between two of the server's steps: either a dialog's loop runs (its
// window shown, the frame disabled) or the command is over.
HWND NextDialog(HWND frame, DWORD pid, const std::vector<HWND> &before, DWORD ms) {
    const auto added = [pid, &before] {
        for (HWND h : VisibleOf(pid, nullptr))
            if (std::find(before.begin(), before.end(), h) == before.end()) return h;
        return static_cast<HWND>(nullptr);
    };
    for (const DWORD start = GetTickCount(); GetTickCount() - start < ms; PumpFor(100)) {
        if (HWND h = added()) return h;
        DWORD_PTR result = 0;
        if (IsWindowEnabled(frame) && SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) &&
            added() == nullptr && IsWindowEnabled(frame))
            return nullptr;
    }
    return added();
}

// The dialog answered with a key (Enter: its default button; Escape: Cancel), then
// waited away with its modal loop.
void AnswerDialog(HWND dialog, WORD key) {
    if (GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
    PumpUntil(3000, [dialog] { return GetForegroundWindow() == dialog; });
    Chord(0, {key});
    if (!WaitGone(dialog, 10000)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    PumpUntil(10000, [dialog] { return !IsWindow(dialog); });
}

// The questions after a command (the windows shown before it are `before`), answered
// as a user who goes on would: the thematic data's save question with Don't Save; a
// region the domain does not know as `match` says, then OK (asked about an item again,
// the user could only give up with Cancel: the log counts the questions). Each Match
// Region dialog logs its item and is left as <prefix>_match<n>.bmp. With `first` a
// question is sure to come and is waited for that long (the keys may still be on
// their way to the server).
void AnswerQuestions(HWND frame, DWORD pid, const std::vector<HWND> &before, const std::string &prefix,
                     const std::function<void(HWND)> &match, DWORD first) {
    int matches = 0, others = 0;
    HWND dialog = first != 0 ? WaitNew(pid, nullptr, before, first) : NextDialog(frame, pid, before, 60000);
    for (; dialog != nullptr; dialog = NextDialog(frame, pid, before, 60000)) {
        SettledShot(dialog, nullptr, 3000);
        if (GetDlgItem(dialog, IDC_MATCH_REGIONS) != nullptr) {
            ++matches;
            Log("%s.match%d.item=%s", prefix.c_str(), matches, ListEntry(GetDlgItem(dialog, IDC_MATCH_CHOSEN), 0).c_str());
            if (matches == 1) {
                match(dialog);
                ScreenShot(dialog, prefix + "_match1");
                AnswerDialog(dialog, VK_RETURN);
            } else {
                ScreenShot(dialog, prefix + "_match" + std::to_string(matches));
                AnswerDialog(dialog, VK_ESCAPE);
            }
        } else if (GetDlgItem(dialog, IDC_DATA_QUERY_SAVE) != nullptr) {
            AnswerDialog(dialog, VK_RETURN);  // Don't Save
        } else {
            ++others;
            char caption[128] = "";
            GetWindowTextA(dialog, caption, sizeof caption);
            Log("%s.other=%s", prefix.c_str(), caption);
            ScreenShot(dialog, prefix + "_other" + std::to_string(others));
            AnswerDialog(dialog, VK_ESCAPE);
        }
    }
    Log("%s.matches=%d", prefix.c_str(), matches);
    Log("%s.others=%d", prefix.c_str(), others);
}

// Text on the clipboard as another program puts it there.
void PutText(const std::string &text) {
    TextData *data = new TextData(text, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Norva Test Private")), {});
    Check(OleSetClipboard(data), "setclipboard");
    data->Release();
    Check(OleFlushClipboard(), "flushclipboard");
}

// Pixels two pictures differ in and the box around them, as
// "<pixels> <left> <top> <right> <bottom> <width> <height>" (the picture's size last).
std::string Changes(const Surface &a, const Surface &b) {
    long n = 0;
    int left = b.w, top = b.h, right = -1, bottom = -1;
    for (int y = 0; y < b.h && a.w == b.w && a.h == b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                ++n;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    char text[96];
    snprintf(text, sizeof text, "%ld %d %d %d %d %d %d", n, left, top, right, bottom, b.w, b.h);
    return text;
}

// Pixels of each colour of the list "RRGGBB,RRGGBB,..." in the picture, blank-separated.
std::string ColourCounts(const Surface &picture, const std::string &colours) {
    std::string counts;
    for (size_t at = 0; at < colours.size();) {
        size_t end = colours.find(',', at);
        if (end == std::string::npos) end = colours.size();
        const uint32_t colour = static_cast<uint32_t>(std::strtoul(colours.substr(at, end - at).c_str(), nullptr, 16));
        long n = 0;
        for (int y = 0; y < picture.h; ++y)
            for (int x = 0; x < picture.w; ++x) n += picture.Pixel(x, y) == colour ? 1 : 0;
        counts += (counts.empty() ? "" : " ") + std::to_string(n);
        at = end + 1;
    }
    return counts;
}

// The Legend page of the map's property sheet opened by its keys: its ranges box and the
// first range's colour and label as the page shows them, logged as
// <name>=<count box's text> <box enabled> <colour enabled> <label enabled>; then the
// count typed into the box (null: none) and the sheet closed with Enter (OK) or, without
// a count, with Escape.
void LegendPage(HWND frame, DWORD pid, const char *name, const char *count) {
    const std::vector<HWND> before = VisibleOf(pid, nullptr);
    Menu(frame, pid, {'M', 'P', 'E'});
    HWND sheet = WaitNew(pid, nullptr, before, 30000);
    if (sheet == nullptr) {
        Log("%s=(none)", name);
        return;
    }
    SettledShot(sheet, nullptr, 5000)->Report(name);
    HWND box = ChildWithId(sheet, IDC_LEG_COUNT);
    HWND colour = ChildWithId(sheet, IDC_LEG_RANGE_COLOR0), label = ChildWithId(sheet, IDC_LEG_RANGE_LABEL0);
    Log("%s=%s %d %d %d", name, TextOf(box).c_str(), box != nullptr && IsWindowEnabled(box) ? 1 : 0,
        colour != nullptr && IsWindowEnabled(colour) ? 1 : 0, label != nullptr && IsWindowEnabled(label) ? 1 : 0);
    if (count == nullptr || box == nullptr) {
        AnswerDialog(sheet, VK_ESCAPE);
        return;
    }
    // The box's own edit takes the click; its text is replaced by the count typed.
    HWND edit = GetWindow(box, GW_CHILD);
    ClickAt(CentreOf(edit != nullptr ? edit : box));
    Chord(0, {VK_END});
    Chord(VK_SHIFT, {VK_HOME});
    Chord(0, KeysOf(count));
    AnswerDialog(sheet, VK_RETURN);
}

// The dead ends of the open window, each driven with real keys and the real pointer.
void DeadEnds(HWND frame, HWND view, DWORD pid) {
    // Map > Add Domain... with US States and its thematic data: the states are drawn
    // (the server's seam answers its question whether they take the world's place with
    // OK); Ctrl+Z brings the world back, Ctrl+Y the states again. Title and legend are
    // hidden meanwhile, so that what changes is the map's.
    Menu(frame, pid, {'V', 'E'});
    Menu(frame, pid, {'V', 'G'});
    {
        std::unique_ptr<Surface> before = ViewShot(view);
        ScreenShot(view, "deadend_domain_before");
        const std::vector<HWND> shown = VisibleOf(pid, nullptr);
        Menu(frame, pid, {'M', 'A'});
        HWND dialog = WaitNew(pid, nullptr, shown, 30000);
        Log("menu.domain.dialog=%d", dialog != nullptr ? 1 : 0);
        if (dialog != nullptr) {
            SettledShot(dialog, nullptr, 5000);
            ClickAt(CentreOf(GetDlgItem(dialog, IDC_DOMDLG_NAME)));
            Chord(0, {VK_END});
            Chord(VK_SHIFT, {VK_HOME});
            Chord(0, KeysOf("US"));
            HWND data = GetDlgItem(dialog, IDC_DOMDLG_LOAD_DATA);
            if (data != nullptr && SendMessageA(data, BM_GETCHECK, 0, 0) != BST_CHECKED) ClickAt(CentreOf(data));
            Log("menu.domain.chosen=%s %d", TextOf(GetDlgItem(dialog, IDC_DOMDLG_NAME)).c_str(),
                data != nullptr && SendMessageA(data, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
            ScreenShot(dialog, "deadend_domain_dialog");
            AnswerDialog(dialog, VK_RETURN);
            AnswerQuestions(frame, pid, shown, "menu.domain", [](HWND) {}, 0);
        }
        std::unique_ptr<Surface> added = ViewShot(view, before.get());
        added->Report("deadend_domain_added");
        Log("menu.domain.changes=%s", Changes(*before, *added).c_str());
        // The legend's colours (rangecolours=) on the map, the legend being hidden.
        Log("menu.domain.colours.before=%s", ColourCounts(*before, Arg("rangecolours")).c_str());
        Log("menu.domain.colours=%s", ColourCounts(*added, Arg("rangecolours")).c_str());
        // Ctrl+Z takes the step back (the map as before it), and Ctrl+Y brings it back.
        FrameReady(frame);
        Chord(VK_CONTROL, {'Z'});
        std::unique_ptr<Surface> undone = ViewShot(view, added.get());
        undone->Report("deadend_domain_undone");
        Log("menu.domain.undo.from_before=%ld", CountDifferent(*before, *undone));
        Chord(VK_CONTROL, {'Y'});
        std::unique_ptr<Surface> redone = ViewShot(view, undone.get());
        Log("menu.domain.redo.from_added=%ld", CountDifferent(*added, *redone));
    }
    Menu(frame, pid, {'V', 'E'});
    Menu(frame, pid, {'V', 'G'});

    // Legend ranges of 0 are refused: the legend keeps its ranges and the page stays
    // usable, so a count typed next fills the legend again.
    {
        std::unique_ptr<Surface> before = ViewShot(view);
        LegendPage(frame, pid, "menu.legend.first", "0");
        std::unique_ptr<Surface> zero = ViewShot(view);
        zero->Report("deadend_legend_zero");
        Log("menu.legend.zero.same=%ld", CountDifferent(*before, *zero));
        LegendPage(frame, pid, "menu.legend.after_zero", "2");
        std::unique_ptr<Surface> two = ViewShot(view, zero.get());
        two->Report("deadend_legend_two");
        Log("menu.legend.two.changed=%ld", CountDifferent(*zero, *two));
        LegendPage(frame, pid, "menu.legend.after_two", nullptr);
    }

    // Pasted data with a name no region has: a region picked for it (the first one the
    // list offers, with a double click), then nothing picked for it; the rest of the data
    // is imported either way, as the data table shows.
    {
        PutText("France\t12\r\nNarnia\t5\r\nSpain\t7\r\n");
        std::unique_ptr<Surface> before = ViewShot(view);
        std::vector<HWND> shown = VisibleOf(pid, nullptr);
        FrameReady(frame);
        Chord(VK_CONTROL, {'V'});
        AnswerQuestions(
            frame, pid, shown, "menu.paste.pick",
            [](HWND dialog) {
                HWND list = GetDlgItem(dialog, IDC_MATCH_REGIONS);
                Log("menu.paste.pick.entry=%s", ListEntry(list, 0).c_str());
                RECT r = {};
                GetClientRect(list, &r);
                const LRESULT height = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
                POINT first = {r.left + 20, r.top + static_cast<LONG>(height > 0 ? height / 2 : 6)};
                ClientToScreen(list, &first);
                ClickAt(first, 2);
                PumpFor(300);
            },
            30000);
        std::unique_ptr<Surface> pasted = ViewShot(view, before.get());
        pasted->Report("deadend_paste_pick");
        Log("menu.paste.pick.changed=%ld", CountDifferent(*before, *pasted));
        DialogItem(frame, pid, "datatable_pick", {'M', 'D'});

        PutText("Germany\t3\r\nNarnia\t4\r\nItaly\t8\r\n");
        shown = VisibleOf(pid, nullptr);
        FrameReady(frame);
        Chord(VK_CONTROL, {'V'});
        AnswerQuestions(frame, pid, shown, "menu.paste.skip", [](HWND) {}, 30000);
        DialogItem(frame, pid, "datatable_skip", {'M', 'D'});
    }
}

// The visible top-level windows of the server that hold a floating dock bar (id 59423):
// the frames the toolbars float in.
std::vector<HWND> FloatingFrames(DWORD pid) {
    PidWindows p = {pid, {}};
    EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&p));
    std::vector<HWND> frames;
    for (HWND h : p.found)
        if (IsWindowVisible(h) && GetDlgItem(h, 0xE81F) != nullptr) frames.push_back(h);
    return frames;
}

// View > Toolbars... with Outline (the list's fifth row) and Shapes (its seventh) checked
// by keys and the dialog ended with OK: each floating frame that shows is logged as
//   menu.toolbars.float=<toolbar's title>|<frame's caption>|<owner is the frame: 0|1>|
//                       <in front of the frame: 0|1> <on top at its centre: 0|1>|<l> <t> <r> <b>
// (menu_toolbars_float<i>.bmp); menu.toolbars.floats=<count>.
void FloatingToolbars(HWND frame, DWORD pid) {
    const std::vector<HWND> before = VisibleOf(pid, nullptr);
    Menu(frame, pid, {'V', 'T'});
    HWND dialog = WaitNew(pid, nullptr, before, 30000);
    Log("menu.toolbars.dialog=%d", dialog != nullptr ? 1 : 0);
    if (dialog == nullptr) return;
    SettledShot(dialog, nullptr, 5000);
    if (GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
    PumpUntil(3000, [dialog] { return GetForegroundWindow() == dialog; });
    // The list has the focus on its first row; the space bar checks the selected row.
    Chord(0, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_SPACE, VK_DOWN, VK_DOWN, VK_SPACE});
    PumpFor(300);
    AnswerDialog(dialog, VK_RETURN);
    FrameReady(frame);
    PumpUntil(10000, [pid] { return FloatingFrames(pid).size() >= 2; });
    PumpFor(500);
    const std::vector<HWND> floats = FloatingFrames(pid);
    int shown = 0;
    for (HWND h : floats) {
        HWND dock = GetDlgItem(h, 0xE81F);
        HWND bar = dock != nullptr ? GetWindow(dock, GW_CHILD) : nullptr;
        char title[128] = "", caption[128] = "";
        if (bar != nullptr) GetWindowTextA(bar, title, sizeof title);
        GetWindowTextA(h, caption, sizeof caption);
        RECT r = {};
        GetWindowRect(h, &r);
        Log("menu.toolbars.float=%s|%s|%d|%s|%ld %ld %ld %ld", title, caption, GetWindow(h, GW_OWNER) == frame ? 1 : 0,
            InFrontOf(h, frame).c_str(), r.left, r.top, r.right, r.bottom);
        ScreenShot(h, "menu_toolbars_float" + std::to_string(shown++));
    }
    Log("menu.toolbars.floats=%d", shown);
}

// Map > Wizard on the new map (the verb's wizard answered) brings the wizard up again,
// answered by the container's wizard user; then the map, untouched since, is closed by
// the frame's close box (Alt+F4).
void NewMap(HWND frame, DWORD pid) {
    const LONG answered = WizardsAnswered();
    Menu(frame, pid, {'M', 'W'});
    const bool done = PumpUntil(60000, [answered] { return WizardsAnswered() > answered; });
    Log("menu.wizard.answered=%d", done ? 1 : 0);
    // Its window goes, then the frame takes keys again.
    FrameReady(frame);
    Log("menu.wizard.frame=%d", IsWindowEnabled(frame) ? 1 : 0);
    ScreenShot(frame, "deadend_newmap");
    Chord(VK_MENU, {VK_F4});
    WaitGone(frame, 15000);
}

}  // namespace

namespace tc {

// The window's picture once the screen has settled: two shots 250 ms apart the same, and,
// given a picture from before, different from it (what the keys did has reached the
// screen), for at most `ms`. Each shot is taken when the server's thread is between two
// messages (a message sent to it came back), so not in the middle of a paint.
std::unique_ptr<Surface> SettledShot(HWND window, const Surface *changedFrom, DWORD ms) {
    const auto shotBetweenMessages = [window] {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        return CaptureScreen(window);
    };
    std::unique_ptr<Surface> last = shotBetweenMessages();
    for (DWORD waited = 0; waited < ms; waited += 250) {
        PumpFor(250);
        std::unique_ptr<Surface> shot = shotBetweenMessages();
        const bool still = CountDifferent(*last, *shot) == 0;
        last = std::move(shot);
        if (still && (changedFrom == nullptr || CountDifferent(*changedFrom, *last) != 0)) break;
    }
    return last;
}

std::vector<HWND> VisibleOf(DWORD pid, const char *cls) {
    PidWindows p = {pid, {}};
    EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&p));
    std::vector<HWND> shown;
    for (HWND h : p.found) {
        if (!IsWindowVisible(h)) continue;
        if (cls != nullptr ? ClassOf(h) == cls
                           : ClassOf(h) != "#32768" && (GetWindowLongA(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
            shown.push_back(h);
    }
    return shown;
}

// The first visible window of the class that was not shown before, waited for.
HWND WaitNew(DWORD pid, const char *cls, const std::vector<HWND> &before, DWORD ms) {
    for (DWORD waited = 0;; waited += 100) {
        for (HWND h : VisibleOf(pid, cls))
            if (std::find(before.begin(), before.end(), h) == before.end()) return h;
        if (waited >= ms) return nullptr;
        PumpFor(100);
    }
}

bool WaitGone(HWND h, DWORD ms) {
    return PumpUntil(ms, [h] { return !IsWindow(h) || !IsWindowVisible(h); });
}

HWND ChildWithId(HWND parent, long id) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetWindowLongPtrA(c, GWLP_ID) == id && IsWindowVisible(c) && ClassOf(c) != "MDIClient") return c;
        if (HWND inner = ChildWithId(c, id)) return inner;
    }
    return nullptr;
}

void WalkServerMenus(DWORD pid, Site *site) {
    HWND frame = nullptr;
    for (int tries = 0; tries < 100 && frame == nullptr; ++tries) {
        for (HWND h : VisibleOf(pid, nullptr))
            if (GetMenu(h) != nullptr) frame = h;
        if (frame == nullptr) PumpFor(100);
    }
    if (frame == nullptr) throw Failed{"menuwalk frame"};
    const DWORD walkStart = GetTickCount();
    HWND view = ChildWithId(frame, 0xE900);
    if (view == nullptr) throw Failed{"menuwalk view"};
    SetForegroundWindow(frame);
    PumpUntil(3000, [frame] { return GetForegroundWindow() == frame; });
    Log("menu.foreground=%d", GetForegroundWindow() == frame ? 1 : 0);
    const std::string parts = "," + Arg("menuwalk") + ",";
    const auto part = [&parts](const char *name) {
        return parts == ",1," || parts.find(std::string(",") + name + ",") != std::string::npos;
    };

    if (part("bar")) {
        // The top-level walk: each pop-up opens by its mnemonic and shuts on Escape.
        for (char letter : Arg("menukeys", "FEVMDH")) {
            const std::vector<HWND> before = VisibleOf(pid, "#32768");
            Chord(VK_MENU, {static_cast<WORD>(letter)});
            HWND popup = WaitNew(pid, "#32768", before, 3000);
            RECT r = {};
            if (popup != nullptr) {
                GetWindowRect(popup, &r);
                ScreenShot(popup, std::string("menu_") + letter);
            }
            Log("menu.%c=%d %ldx%ld", letter, popup != nullptr ? 1 : 0, r.right - r.left, r.bottom - r.top);
            Chord(0, {VK_ESCAPE, VK_ESCAPE});
            if (popup != nullptr) WaitGone(popup, 3000);
        }

        // View > Zoom In changes the picture; Ctrl+Z, the key, brings it back.
        std::unique_ptr<Surface> first = ViewShot(view);
        Menu(frame, pid, {'V', 'I'});
        std::unique_ptr<Surface> zoomed = ViewShot(view, first.get());
        Log("menu.zoomin.changed=%ld", CountDifferent(*first, *zoomed));
        Chord(VK_CONTROL, {'Z'});
        std::unique_ptr<Surface> undone = ViewShot(view, zoomed.get());
        Log("menu.undo.same=%ld", CountDifferent(*first, *undone));
        Log("menu.undo.changed=%ld", CountDifferent(*zoomed, *undone));

        // View > Show Title and Show Legend hide their areas, and show them again.
        const struct {
            const char *name;
            WORD key;
        } areas[] = {{"title", 'E'}, {"legend", 'G'}};
        for (const auto &area : areas) {
            std::unique_ptr<Surface> before = ViewShot(view);
            Menu(frame, pid, {'V', area.key});
            std::unique_ptr<Surface> hidden = ViewShot(view, before.get());
            ScreenShot(view, std::string("menu_hidden_") + area.name);
            Menu(frame, pid, {'V', area.key});
            std::unique_ptr<Surface> shown = ViewShot(view, hidden.get());
            Log("menu.%s.hidden.changed=%ld", area.name, CountDifferent(*before, *hidden));
            Log("menu.%s.shown.same=%ld", area.name, CountDifferent(*before, *shown));
        }

        // Map > Measure Distance: its window comes up in front of the frame and stays there
        // when the user clicks on the map; End Measurement closes it.
        {
            const std::vector<HWND> before = VisibleOf(pid, nullptr);
            Menu(frame, pid, {'M', 'M'});
            HWND hint = WaitNew(pid, nullptr, before, 10000);
            Log("menu.measure.window=%d", hint != nullptr ? 1 : 0);
            if (hint != nullptr) {
                RECT v = {};
                GetWindowRect(view, &v);
                SetCursorPos((v.left + v.right) / 2, (v.top + v.bottom) / 2);
                INPUT click[2] = {};
                click[0].type = click[1].type = INPUT_MOUSE;
                click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
                click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
                SendInput(2, click, sizeof(INPUT));
                PumpFor(1500);
                Log("menu.measure.front=%s", InFrontOf(hint, frame).c_str());
                ScreenShot(hint, "menu_dialog_measure");
                Menu(frame, pid, {'M', 'E'});
                Log("menu.measure.closed=%d", WaitGone(hint, 10000) ? 1 : 0);
            }
        }

        // View > Status Bar hides the status bar, and shows it again.
        // The keys reach the server through its queue: a loaded machine may take seconds.
        HWND status = ChildWithId(frame, 0xE801);
        Menu(frame, pid, {'V', 'S'});
        PumpUntil(10000, [frame] { return ChildWithId(frame, 0xE801) == nullptr; });
        Log("menu.statusbar=%d %d", status != nullptr ? 1 : 0, ChildWithId(frame, 0xE801) != nullptr ? 1 : 0);
        Menu(frame, pid, {'V', 'S'});
        PumpUntil(10000, [frame] { return ChildWithId(frame, 0xE801) != nullptr; });
    }

    // Items that open a window of their own (each left as menu_dialog_<name>.bmp).
    if (part("dialogs")) {
        DialogItem(frame, pid, "layout", {'M', 'P', 'L'});
        DialogItem(frame, pid, "zoom", {'V', 'Z'});
        DialogItem(frame, pid, "options", {'M', 'O'});
        DialogItem(frame, pid, "about", {'H', 'A'});
        DialogItem(frame, pid, "toolbars", {'V', 'T'});
        DialogItem(frame, pid, "display", {'M', 'P', 'D'});
        DialogItem(frame, pid, "legend", {'M', 'P', 'E'});
        DialogItem(frame, pid, "grid", {'M', 'P', 'G'});
        DialogItem(frame, pid, "domains", {'M', 'I'});
        DialogItem(frame, pid, "legendfont", {'M', 'F'});
        DialogItem(frame, pid, "layoutpreset", {'M', 'Y'});
        DialogItem(frame, pid, "zoominfactor", {'V', 'A'});
        DialogItem(frame, pid, "backgrounds", {'M', 'B'});
        DialogItem(frame, pid, "highlight", {'M', 'H'});
        DialogItem(frame, pid, "selecteddomains", {'M', 'S'});
    }

    if (part("draw")) {
        // Draw > Rectangle, dragged across the map with the real pointer: the new rectangle
        // is the selection whose outline and fill the Draw menu's dialogs edit.
        {
            std::unique_ptr<Surface> before = ViewShot(view);
            Menu(frame, pid, {'D', 'R'});
            RECT v = {};
            GetWindowRect(view, &v);
            const LONG w = v.right - v.left, h = v.bottom - v.top;
            const POINT from = {v.left + w * 30 / 100, v.top + h * 45 / 100};
            const POINT to = {v.left + w * 45 / 100, v.top + h * 65 / 100};
            PointerTo(from);
            PointerTo(from, MOUSEEVENTF_LEFTDOWN);
            for (int i = 1; i <= 6; ++i)
                PointerTo(POINT{from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6});
            PointerTo(to, MOUSEEVENTF_LEFTUP);
            std::unique_ptr<Surface> drawn = ViewShot(view, before.get());
            Log("menu.rectangle.changed=%ld", CountDifferent(*before, *drawn));
        }
        DialogItem(frame, pid, "outlinepen", {'D', 'O', 'P'});
        DialogItem(frame, pid, "outlinecolour", {'D', 'O', 'C'});
        DialogItem(frame, pid, "fill_uniform", {'D', 'I', 'U'});
        DialogItem(frame, pid, "fill_fountain", {'D', 'I', 'F'});
        DialogItem(frame, pid, "fill_pattern", {'D', 'I', 'T'});
        DialogItem(frame, pid, "fill_vector", {'D', 'I', 'V'});
        DialogItem(frame, pid, "fill_texture", {'D', 'I', 'X'});

        // File > Update asks the container to save the object.
        site->logCalls = true;
        Log("menu.update=begin");
        const int saved = site->saveObjects;
        Menu(frame, pid, {'F', 'U'});
        PumpUntil(10000, [site, saved] { return site->saveObjects != saved; });
        Log("menu.update=end");

        // File > Print Preview shows the preview in the frame; its Close button ends it.
        std::unique_ptr<Surface> framed = SettledShot(frame, nullptr, 5000);
        Menu(frame, pid, {'F', 'V'});
        std::unique_ptr<Surface> previewed = SettledShot(frame, framed.get(), 15000);
        Log("menu.preview.changed=%ld", CountDifferent(*framed, *previewed));
        ScreenShot(frame, "menu_preview");
        PostMessageA(frame, WM_COMMAND, 0xE300, 0);  // the preview's Close
        SettledShot(frame, previewed.get(), 3000);
    }

    // These only when named: they change the map or its bars, or close the window.
    const auto named = [&parts](const char *name) { return parts.find(std::string(",") + name + ",") != std::string::npos; };
    if (named("deadends")) DeadEnds(frame, view, pid);
    if (named("toolbars")) FloatingToolbars(frame, pid);

    if (named("newmap")) {
        NewMap(frame, pid);
    } else {
        // File > Close and Return closes the server's window.
        Menu(frame, pid, {'F', 'C'});
        WaitGone(frame, 15000);
    }
    Log("menu.close.visible=%d", IsWindow(frame) && IsWindowVisible(frame) ? 1 : 0);
    Log("menu.walk.ms=%lu", GetTickCount() - walkStart);
}

}  // namespace tc
