/* The user's walk of the menu bar of the server's own window (open verb, menuwalk=1),
 * with real keyboard input (SendInput): the server's window is brought to the front,
 * each top-level menu is opened by its mnemonic (menukeys=, Alt and the letter) and
 * shut again, and a few items are chosen by their mnemonics, each logged with what it
 * did to the server's windows, to its picture or to this container:
 *   menu.<letter>=<shown> <width>x<height>   a pop-up of the server showed (menu_<letter>.bmp)
 *   menu.zoomin.changed=<pixels>        View > Zoom In changed the view's picture
 *   menu.undo.same=<pixels>             Ctrl+Z brought the picture back (against the first)
 *   menu.dialog.<name>=<caption>        a window the item opened; it is cancelled again
 *   menu.dialog.<name>.closed=<0|1>
 *   menu.statusbar=<before> <after>     View > Status Bar hid the status bar
 *   menu.update=begin, end              File > Update: the container's calls between
 *   menu.preview=<windows before> <after>  File > Print Preview showed its window
 *   menu.close.visible=<windows>        File > Close and Return closed the window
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

// Keys pressed in turn while the modifier (0: none) is held.
void Chord(WORD modifier, const std::vector<WORD> &keys) {
    if (modifier) Key(modifier, false);
    for (WORD k : keys) {
        Key(k, false);
        Key(k, true);
    }
    if (modifier) Key(modifier, true);
    PumpFor(400);
}

// A menu item chosen by its mnemonics: Alt and the menu's letter, then the item's.
void Menu(std::initializer_list<WORD> keys) {
    Chord(VK_MENU, {*keys.begin()});
    Chord(0, std::vector<WORD>(keys.begin() + 1, keys.end()));
}

// The view painted and the screen settled before a picture is taken.
std::unique_ptr<Surface> ViewShot(HWND view) {
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(1500);
    return CaptureScreen(view);
}

// Chooses an item by its keys and logs the dialog it opened, then cancels it.
void DialogItem(HWND frame, DWORD pid, const char *name, std::initializer_list<WORD> keys) {
    // The frame has the keys again once the last dialog's modal loop is over.
    PumpFor(1000);
    SetForegroundWindow(frame);
    PumpFor(300);
    const std::vector<HWND> before = VisibleOf(pid, nullptr);
    Menu(keys);
    HWND dialog = WaitNew(pid, nullptr, before, 20000);
    char caption[128] = "";
    if (dialog != nullptr) GetWindowTextA(dialog, caption, sizeof caption);
    Log("menu.dialog.%s=%s", name, dialog != nullptr ? Printable(caption).c_str() : "(none)");
    if (dialog == nullptr) return;
    ScreenShot(dialog, std::string("menu_dialog_") + name);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    bool closed = WaitGone(dialog, 10000);
    if (!closed) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        closed = WaitGone(dialog, 5000);
    }
    Log("menu.dialog.%s.closed=%d", name, closed ? 1 : 0);
}

}  // namespace

namespace tc {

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
    for (DWORD waited = 0; IsWindow(h) && IsWindowVisible(h); waited += 100) {
        if (waited >= ms) return false;
        PumpFor(100);
    }
    return true;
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
    HWND view = ChildWithId(frame, 0xE900);
    if (view == nullptr) throw Failed{"menuwalk view"};
    SetForegroundWindow(frame);
    PumpFor(500);
    Log("menu.foreground=%d", GetForegroundWindow() == frame ? 1 : 0);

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
    Menu({'V', 'I'});
    std::unique_ptr<Surface> zoomed = ViewShot(view);
    Log("menu.zoomin.changed=%ld", CountDifferent(*first, *zoomed));
    Chord(VK_CONTROL, {'Z'});
    std::unique_ptr<Surface> undone = ViewShot(view);
    Log("menu.undo.same=%ld", CountDifferent(*first, *undone));
    Log("menu.undo.changed=%ld", CountDifferent(*zoomed, *undone));

    // Items that open a window of their own.
    DialogItem(frame, pid, "layout", {'M', 'P', 'L'});
    DialogItem(frame, pid, "zoom", {'V', 'Z'});
    DialogItem(frame, pid, "options", {'M', 'O'});
    DialogItem(frame, pid, "about", {'H', 'A'});

    // View > Status Bar hides the status bar, and shows it again.
    // The keys reach the server through its queue: a loaded machine may take seconds.
    HWND status = ChildWithId(frame, 0xE801);
    Menu({'V', 'S'});
    for (int waited = 0; waited < 10000 && ChildWithId(frame, 0xE801) != nullptr; waited += 250) PumpFor(250);
    Log("menu.statusbar=%d %d", status != nullptr ? 1 : 0, ChildWithId(frame, 0xE801) != nullptr ? 1 : 0);
    Menu({'V', 'S'});
    for (int waited = 0; waited < 10000 && ChildWithId(frame, 0xE801) == nullptr; waited += 250) PumpFor(250);

    // File > Update asks the container to save the object.
    site->logCalls = true;
    Log("menu.update=begin");
    Menu({'F', 'U'});
    PumpFor(1500);
    Log("menu.update=end");

    // File > Print Preview shows the preview in the frame; its Close button ends it.
    std::unique_ptr<Surface> framed = CaptureScreen(frame);
    Menu({'F', 'V'});
    PumpFor(3000);
    std::unique_ptr<Surface> previewed = CaptureScreen(frame);
    Log("menu.preview.changed=%ld", CountDifferent(*framed, *previewed));
    ScreenShot(frame, "menu_preview");
    PostMessageA(frame, WM_COMMAND, 0xE300, 0);  // the preview's Close
    PumpFor(2000);

    // File > Close and Return closes the server's window.
    Menu({'F', 'C'});
    WaitGone(frame, 15000);
    Log("menu.close.visible=%d", IsWindow(frame) && IsWindowVisible(frame) ? 1 : 0);
}

}  // namespace tc
