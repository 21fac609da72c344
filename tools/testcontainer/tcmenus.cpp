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
 *   menu.dialog.outlinepen.width=, .unit=, menu.dialog.legendfont.colour=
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
 * menuwalk= names the parts of the walk (1: all), each a run of its own in the test:
 *   bar      the top-level walk, View's zoom, title, legend and status bar, the measure
 *   dialogs  the View, Map and Help items that open a dialog
 *   draw     the rectangle and the Draw menu's dialogs, File > Update and Print Preview
 * and every part ends with File > Close and Return.
 * The pop-ups' texts cannot be read from another process; the test knows the menus
 * from the resource library. */
#include "tools/testcontainer/testcontainerprivate.h"

#include <algorithm>
#include <initializer_list>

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
//   menu.dialog.outlinepen.unit=<the unit label's text>
//   menu.dialog.legendfont.colour=<the colour box's selection> <its colour, 0xBBGGRR>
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
        if (HWND label = GetDlgItem(dialog, 24)) SendMessageA(label, WM_GETTEXT, sizeof unit, reinterpret_cast<LPARAM>(unit));
        Log("menu.dialog.outlinepen.width=%s|%ld %ld %ld", text, first, last, client.right);
        Log("menu.dialog.outlinepen.unit=%s", unit);
    } else if (std::strcmp(name, "legendfont") == 0) {
        HWND colour = GetDlgItem(dialog, 0x473);
        const LRESULT chosen = colour != nullptr ? SendMessageA(colour, CB_GETCURSEL, 0, 0) : CB_ERR;
        const LRESULT rgb = chosen >= 0 ? SendMessageA(colour, CB_GETITEMDATA, chosen, 0) : -1;
        Log("menu.dialog.legendfont.colour=%ld %06lX", static_cast<long>(chosen), static_cast<unsigned long>(rgb) & 0xFFFFFFul);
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
                // The first of the two met from the top of the order is in front.
                HWND first = nullptr;
                for (HWND h = GetTopWindow(nullptr); h != nullptr && first == nullptr; h = GetWindow(h, GW_HWNDNEXT))
                    if (h == hint || h == frame) first = h;
                RECT r = {};
                GetWindowRect(hint, &r);
                HWND atCentre = WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                Log("menu.measure.front=%d %d", first == hint ? 1 : 0,
                    atCentre != nullptr && GetAncestor(atCentre, GA_ROOT) == hint ? 1 : 0);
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

    // File > Close and Return closes the server's window.
    Menu(frame, pid, {'F', 'C'});
    WaitGone(frame, 15000);
    Log("menu.close.visible=%d", IsWindow(frame) && IsWindowVisible(frame) ? 1 : 0);
    Log("menu.walk.ms=%lu", GetTickCount() - walkStart);
}

}  // namespace tc
