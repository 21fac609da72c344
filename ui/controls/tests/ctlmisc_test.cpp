// The More button, the circle control and the scroll slider in one test window whose
// parent logs every notification: real mouse and keyboard input through SendInput,
// pictures captured from the screen, and the slider's ramp colours written to a file
// that scrollslider_ramps.py checks against its own arithmetic.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/controls/circle.h"
#include "ui/controls/morebtn.h"
#include "ui/controls/scrollslider.h"
#include "ui/look/look.h"
#include "testsupport/privreg.h"
#include "testsupport/surface.h"
#include "ui/ui.h"
#include "base/base.h"

using testsupport::DibSurface;

namespace {

// One notification the host window received.
struct Note {
    // The window message the entry came from, which decides how the other three fields are to be
    // read.
    UINT message;
    int id;     // the control's id (WM_COMMAND, WM_NOTIFY) or 0
    int code;   // notification code, the angle of WM_NOTIFY, the SB code, or the key
    int value;  // the high word of a scroll notification
    bool operator==(const Note &o) const {
        return message == o.message && id == o.id && code == o.code && value == o.value;
    }
};

// Turns a log into one line of text, so that a failed comparison prints both logs in readable
// form. Command(201) becomes "COMMAND(201,0,0) ", and order and repeats count because the entries
// are simply strung together. A message HostProc doesn't log would print as "?".
std::string Describe(const std::vector<Note> &notes) {
    std::string out;
    for (const Note &n : notes) {
        char one[80];
        const char *name = n.message == WM_COMMAND ? "COMMAND" : n.message == WM_NOTIFY ? "NOTIFY"
                         : n.message == WM_HSCROLL ? "HSCROLL" : n.message == WM_VSCROLL ? "VSCROLL"
                         : n.message == WM_KEYDOWN ? "KEYDOWN" : "?";
        // The longest entry, an eight-character prefix with three eleven-character numbers, stays
        // under 50 characters, so 80 is enough.
        snprintf(one, sizeof one, "%s(%d,%d,%d) ", name, n.id, n.code, n.value);
        out += one;
    }
    return out.empty() ? "(none)" : out;
}

// HostProc appends here, Take empties it and Settle watches its size. It is global because a
// window procedure gets no pointer to the fixture.
std::vector<Note> g_notes;

// Logs the five messages the tests care about and answers 0 itself; everything else takes the
// default path. Keys are logged only when they reach the host, so a WM_KEYDOWN entry means the
// host had the focus or a control passed the key on.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            g_notes.push_back({message, LOWORD(wParam), HIWORD(wParam), 0});
            return 0;
        case WM_NOTIFY: {
            const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
            // The id in wParam, the id in the header and the sending window must all name the same
            // child. These are EXPECTs because an ASSERT can't return from a function that has a
            // result.
            EXPECT_EQ(static_cast<UINT_PTR>(wParam), header->idFrom);
            EXPECT_EQ(GetDlgItem(window, static_cast<int>(header->idFrom)), header->hwndFrom);
            // The circle's angle travels in the header's code field, so it ends up in Note::code;
            // Angle() builds the matching expectation.
            g_notes.push_back({message, static_cast<int>(header->idFrom), static_cast<int>(header->code), 0});
            return 0;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            // A control's scroll message carries its window in lParam, from which the id is taken.
            // The position has only the 16 bits of the high word, and the cast to short keeps
            // negative ones negative: 0xFFFF is logged as -1.
            g_notes.push_back({message, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam),
                               static_cast<short>(HIWORD(wParam))});
            return 0;
        case WM_KEYDOWN:
            g_notes.push_back({message, 0, static_cast<int>(wParam), 0});
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Ids are grouped by control, a hundred for each kind. 499 has to stay free, because the pointer
// mapping test gives it to the sliders it creates itself.
enum {
    ID_MORE_PRESS = 201, ID_MORE_RELEASE, ID_MORE_DISABLED,
    ID_CIRCLE_EDIT = 301, ID_CIRCLE_PLAIN, ID_CIRCLE_HALF,
    ID_SLIDER_GREY = 401, ID_SLIDER_HUE, ID_SLIDER_RED, ID_SLIDER_USER, ID_SLIDER_BLUE, ID_SLIDER_ROWS,
    ID_SLIDER_WEDGES, ID_SLIDER_WEDGE, ID_SLIDER_VHUE, ID_SLIDER_VUSER, ID_SLIDER_SMALL, ID_SLIDER_BYTE,
};

// Waits (generously) until the condition holds, pumping messages.
template <typename F> bool WaitFor(F done, int ms = 3000) {
    // The condition is tested before the time, so it gets at least one try even with ms at 0. Only
    // the sleeps are counted, not the time spent pumping, so the real wait is somewhat longer than
    // ms.
    for (int waited = 0;; waited += 10) {
        testsupport::PumpMessages();
        if (done()) return true;
        if (waited >= ms) return false;
        Sleep(10);
    }
}

// Pumps messages for a while: lets a pending timer run.
void PumpFor(int ms) { WaitFor([] { return false; }, ms); }

// Lets input already sent come through: until nothing new arrives for a while.
void Settle() {
    // No log can have this size, so the first round always records the real size and counts as a
    // change. With nothing arriving that makes nine rounds, at least 135 ms.
    size_t seen = static_cast<size_t>(-1);
    for (int quiet = 0; quiet < 8;) {
        testsupport::PumpMessages();
        Sleep(15);
        // Only logged notifications restart the quiet count. Input that causes none gets no more
        // than the minimum wait.
        if (g_notes.size() == seen) quiet++;
        else { seen = g_notes.size(); quiet = 0; }
    }
}

// The button event acts wherever the pointer stands, so PointerTo has to come first. SendInput
// returns the number of events it accepted. A failed ASSERT leaves only this helper, and the test
// goes on with the failure recorded.
void SendMouse(DWORD flags) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
}

// Puts the real pointer on a client point of the window (a real move, so that a
// window holding the capture hears of it).
void PointerTo(HWND window, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Absolute moves take 0 to 65535 across the screen, and the division rounds up so that
    // converting back doesn't fall one pixel short. On a screen 1920 wide, x = 100 gives 3414,
    // which maps back to 100.02; rounding down would give 3413 and 99.99, pixel 99.
    in.mi.dx = static_cast<LONG>((p.x * 65536LL + sw - 1) / sw);
    in.mi.dy = static_cast<LONG>((p.y * 65536LL + sh - 1) / sh);
    ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
    POINT at = {};
    bool there = WaitFor([&] { GetCursorPos(&at); return at.x == p.x && at.y == p.y; }, 1000);
    if (!there) {
        // The conversion from normalised units may land a pixel off: nudge it.
        SetCursorPos(p.x, p.y);
        // SetCursorPos is followed by a relative move of zero, so that a mouse input event goes
        // out from the corrected place. One point can therefore be reported twice, which Distinct
        // allows for.
        in.mi.dwFlags = MOUSEEVENTF_MOVE;
        in.mi.dx = in.mi.dy = 0;
        SendInput(1, &in, sizeof in);
    }
    Settle();
}

// Holds the button down until the next Release. Settling in between makes the control handle the
// press before the test looks at focus, capture or notifications.
void Press() {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    Settle();
}
void Release() {
    SendMouse(MOUSEEVENTF_LEFTUP);
    Settle();
}

// Sends one full stroke, down and up, to whichever window has the focus. Its two Settle calls take
// at least 270 ms together, which matters to tests that race against a timer.
void Key(WORD vk) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[0].ki.wScan = in[1].ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    // VK_PRIOR to VK_DOWN is the unbroken run of Page Up, Page Down, End, Home and the four
    // arrows. Without the extended flag their scan codes stand for the keys of the numeric pad.
    DWORD extended = (vk >= VK_PRIOR && vk <= VK_DOWN) ? KEYEVENTF_EXTENDEDKEY : 0;
    in[0].ki.dwFlags = extended;
    in[1].ki.dwFlags = extended | KEYEVENTF_KEYUP;
    // Down and up apart, so that the same key twice is two presses.
    ASSERT_EQ(SendInput(1, &in[0], sizeof(INPUT)), 1u);
    Settle();
    ASSERT_EQ(SendInput(1, &in[1], sizeof(INPUT)), 1u);
    Settle();
}

// Longer text is cut to 63 characters, and a window without text gives an empty string.
std::string TextOf(HWND window) {
    char text[64] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The library, the resource module and the host's class are set up once for the suite, while each
// test gets a new host window with new controls. A test may therefore change ranges, steps and
// positions freely, but must put back anything it does to a window class.
class Controls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made before the library starts and deleted after it has ended, so the private registry
        // is in place for the library's whole life.
        registry_ = new testsupport::PrivateMachineRegistry;
        // The environment has to name the build directory; without it the suite stops here, since
        // the resource module can't be found.
        const char *binary = getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        resources_ = LoadLibraryA((std::string(binary) + "/bin/davevev.dll").c_str());
        ASSERT_NE(resources_, nullptr);
        // Windows finds a class by name and module together, so the two modules set here must be
        // the ones SetUp passes when it creates the controls: the resource module for the More
        // button, the test program for the circle and the slider.
        UtilSetResourceModule(resources_);
        UtilSetClassModule(GetModuleHandleA(nullptr));
        UiKitInstall();
        ASSERT_EQ(UtilLibInit(), 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // A system colour index plus one is accepted in place of a brush, and Windows never asks
        // for it to be deleted.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "CtlMiscHost";
        RegisterClassA(&wc);
    }
    // Undoes the set-up in reverse: the library ends while its resource module is still loaded,
    // and the registry goes last.
    static void TearDownTestSuite() {
        UtilLibTerm();
        UnregisterClassA("CtlMiscHost", GetModuleHandleA(nullptr));
        FreeLibrary(resources_);
        delete registry_;
    }

    void SetUp() override {
        // Topmost, because the tests click with the real pointer and read pixels from the screen;
        // a window lying over this one would take the clicks and spoil the pictures.
        host_ = CreateWindowExA(WS_EX_TOPMOST, "CtlMiscHost", "Controls", WS_POPUP | WS_BORDER, 30, 30, 600, 420,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        HINSTANCE self = GetModuleHandleA(nullptr);
        // Child windows pass their id in the menu argument. A failed creation is recorded with the
        // class and id, and the rest of the window is still built.
        auto child = [&](const char *cls, const char *text, DWORD style, int x, int y, int w, int h, int id,
                         HINSTANCE module) {
            HWND made = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, host_,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
            EXPECT_NE(made, nullptr) << cls << " " << id;
            return made;
        };
        // The More button lives with the resource module, as dialog templates there place it.
        morePress_ = child("VKX60_MoreBtn", "More", 0, 10, 10, 90, 24, ID_MORE_PRESS, resources_);
        moreRelease_ = child("VKX60_MoreBtn", "", 0, 110, 10, 24, 24, ID_MORE_RELEASE, resources_);
        moreDisabled_ = child("VKX60_MoreBtn", "", WS_DISABLED, 144, 10, 24, 24, ID_MORE_DISABLED, resources_);
        // In this state the button notifies at the press and shows its text with a down arrow.
        // moreRelease_ keeps the state a new button starts with, 1, and notifies at the release.
        MoreBtnSetState(morePress_, 0x32);
        circleEdit_ = child("VKX60_Circle", "", CIRCLE_EDIT_RIGHT, 10, 50, 120, 80, ID_CIRCLE_EDIT, self);
        circle_ = child("VKX60_Circle", "", 0, 140, 50, 80, 80, ID_CIRCLE_PLAIN, self);
        circleHalf_ = child("VKX60_Circle", "", CIRCLE_EDIT_LEFT | CIRCLE_TIP_ALT, 230, 50, 120, 80, ID_CIRCLE_HALF,
                            self);
        // The range goes in before the value, because a set value is clamped to the range in
        // force.
        SendMessageA(circleHalf_, CIRCLE_SETRANGE, 0, 180);
        SendMessageA(circleHalf_, CIRCLE_SETVALUE, 135, 0);
        // The lowest bit of a slider's style makes it vertical and the high four bits choose the
        // ramp. A width of 214 leaves a track of 200 pixels after half a large thumb, 7 pixels, at
        // either end, so with 0 to 100 one position is two pixels.
        grey_ = child("VKX60_ScrollSlider", "", 0x20, 10, 145, 214, 31, ID_SLIDER_GREY, self);
        hue_ = child("VKX60_ScrollSlider", "", 0x90, 10, 185, 214, 31, ID_SLIDER_HUE, self);
        red_ = child("VKX60_ScrollSlider", "", 0x60, 10, 225, 214, 22, ID_SLIDER_RED, self);
        user_ = child("VKX60_ScrollSlider", "", 0x00, 10, 255, 214, 31, ID_SLIDER_USER, self);
        blue_ = child("VKX60_ScrollSlider", "", 0xB0, 10, 295, 214, 31, ID_SLIDER_BLUE, self);
        rows_ = child("VKX60_ScrollSlider", "", 0x30, 10, 335, 214, 31, ID_SLIDER_ROWS, self);
        child("VKX60_ScrollSlider", "", 0x40, 240, 145, 120, 31, ID_SLIDER_WEDGES, self);
        child("VKX60_ScrollSlider", "", 0x50, 240, 185, 120, 31, ID_SLIDER_WEDGE, self);
        // The vertical sliders don't keep the rectangle given here: they extend themselves by half
        // a thumb at the top and bottom.
        vhue_ = child("VKX60_ScrollSlider", "", 0x91, 380, 160, 31, 200, ID_SLIDER_VHUE, self);
        vuser_ = child("VKX60_ScrollSlider", "", 0x01, 430, 160, 31, 200, ID_SLIDER_VUSER, self);
        // 270 less 14 for the thumb is a track of 256 pixels, matching the 256 positions from 0 to
        // 255 set below.
        byte_ = child("VKX60_ScrollSlider", "", 0x20, 10, 375, 270, 31, ID_SLIDER_BYTE, self);
        // These end colours, and those of vuser_, are repeated in the first lines of ramps.txt, so
        // the two places must change together.
        ScrollSliderSetColors(user_, RGB(200, 30, 10), RGB(10, 120, 250), TRUE);
        ScrollSliderSetColors(vuser_, RGB(250, 250, 0), RGB(0, 60, 90), TRUE);
        ScrollSliderSetRange(byte_, 0, 255, TRUE);
        ShowWindow(host_, SW_SHOWNORMAL);
        SetForegroundWindow(host_);
        UpdateWindow(host_);
        // Creating, showing and activating the windows may log notifications of its own. They are
        // waited for and dropped, so each test starts with an empty log.
        Settle();
        g_notes.clear();
    }
    void TearDown() override {
        // A test that stopped in the middle of a drag may leave the capture set, which would
        // disturb the next one. host_ can be null here, when a test has destroyed the window
        // itself; DestroyWindow then merely fails.
        if (GetCapture()) ReleaseCapture();
        DestroyWindow(host_);
        testsupport::PumpMessages();
    }

    // The notifications since the last call.
    std::vector<Note> Take() {
        // Input still on its way belongs to this call, so it is waited for before the log is
        // swapped out.
        Settle();
        std::vector<Note> got;
        got.swap(g_notes);
        return got;
    }

    static bool Capture(HWND window, DibSurface &into) {
        // Carries out any pending repaint first; otherwise the screen could still show the state
        // before the last change.
        UpdateWindow(window);
        return testsupport::CaptureWindow(window, into);
    }
    static bool SamePixels(const DibSurface &a, const DibSurface &b) {
        // GDI may hold drawing calls back in a batch, and the bits are read directly from memory,
        // so the batch has to be flushed first.
        GdiFlush();
        // The size is taken from the first surface alone: both must have the same width and
        // height.
        return memcmp(a.bits(), b.bits(), sizeof(uint32_t) * a.width() * a.height()) == 0;
    }
    // A client rectangle starts at (0, 0), so right and bottom can be used as width and height.
    RECT Client(HWND window) {
        RECT r;
        GetClientRect(window, &r);
        return r;
    }

    static testsupport::PrivateMachineRegistry *registry_;
    static HINSTANCE resources_;
    HWND host_ = nullptr;
    HWND morePress_ = nullptr, moreRelease_ = nullptr, moreDisabled_ = nullptr;
    HWND circleEdit_ = nullptr, circle_ = nullptr, circleHalf_ = nullptr;
    HWND grey_ = nullptr, hue_ = nullptr, red_ = nullptr, user_ = nullptr, blue_ = nullptr, rows_ = nullptr;
    HWND vhue_ = nullptr, vuser_ = nullptr, byte_ = nullptr;
};
testsupport::PrivateMachineRegistry *Controls::registry_ = nullptr;
HINSTANCE Controls::resources_ = nullptr;

// A move can reach the window more than once at one point (the pointer placed, then
// nudged): repeated reports of one point count once.
std::vector<Note> Distinct(const std::vector<Note> &notes) {
    // Only neighbours are compared, so a position that comes back later is kept: A A B A becomes A
    // B A.
    std::vector<Note> out;
    for (const Note &n : notes)
        if (out.empty() || !(out.back() == n)) out.push_back(n);
    return out;
}

Note Command(int id) { return {WM_COMMAND, id, 0, 0}; }
Note Angle(int id, int angle) { return {WM_NOTIFY, id, angle, 0}; }
// The value stays 0 for the codes sent by keys; only SB_THUMBTRACK expectations give a position.
Note Scroll(UINT message, int id, int code, int value = 0) { return {message, id, code, value}; }

/* ---- More button ------------------------------------------------------------- */

TEST_F(Controls, MoreButtonNotifiesAtThePressOrAtAReleaseInside) {
    struct Case {
        const char *label;
        bool atPress;     // the button in state 0x32, else state 1
        POINT releaseAt;  // point of the release in the window's client area (the press is at (5, 5))
        std::vector<Note> afterPress, afterRelease;
    };
    // In the host's coordinates (18, 18) lies inside morePress_ and (118, 18) inside moreRelease_,
    // which starts at (110, 10). (560, 20) is to the right of every control.
    const Case cases[] = {
        {"0x32, released inside", true, {18, 18}, {Command(ID_MORE_PRESS)}, {}},
        {"0x32, dragged off before the release", true, {560, 20}, {Command(ID_MORE_PRESS)}, {}},
        {"state 1, released inside", false, {118, 18}, {}, {Command(ID_MORE_RELEASE)}},
        {"state 1, dragged off before the release", false, {560, 20}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HWND button = c.atPress ? morePress_ : moreRelease_;
        PointerTo(button, 5, 5);
        // Drops whatever moving the pointer or the previous case has left, so the next Take holds
        // the effects of the press alone.
        Take();
        Press();
        EXPECT_EQ(Describe(Take()), Describe(c.afterPress));
        EXPECT_EQ(GetFocus(), button);
        EXPECT_EQ(GetCapture(), c.atPress ? nullptr : button) << "a press that notified keeps no capture";
        PointerTo(host_, c.releaseAt.x, c.releaseAt.y);
        Release();
        EXPECT_EQ(Describe(Take()), Describe(c.afterRelease));
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(Controls, MoreButtonSpaceNotifiesAtOnceOtherKeysDoNothing) {
    SetFocus(moreRelease_);
    Take();
    Key(VK_SPACE);
    // The log is read after the whole stroke, so this asks for exactly one command for key down
    // and key up together, even though this button waits for the release when it is clicked.
    EXPECT_EQ(Describe(Take()), Describe({Command(ID_MORE_RELEASE)}));
    Key('A');
    Key(VK_RETURN);
    EXPECT_EQ(Describe(Take()), Describe({}));
}

TEST_F(Controls, MoreButtonDrawsItsStateInTheLook) {
    struct Case {
        const char *label;
        HWND button;
        uint32_t flags;
        const char *text;  // null: glyph alone
        bool focus;
    };
    // The second case expects a focus rectangle, so the focus must be on that button before its
    // picture is taken.
    SetFocus(moreRelease_);
    const Case cases[] = {
        {"text and down arrow", morePress_, UI3D_GLYPH_DOWN | 0x10, "More", false},
        {"up arrow with the focus", moreRelease_, UI3D_GLYPH_UP | 0x10, nullptr, true},
        {"disabled: no focus rectangle", moreDisabled_, UI3D_GLYPH_UP | 0x14, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.button == moreDisabled_) SetFocus(moreDisabled_);  // a disabled window keeps no focus look
        RECT r = Client(c.button);
        DibSurface shot(r.right, r.bottom), want(r.right, r.bottom);
        // Forces a complete new drawing, so the picture doesn't depend on what was on the screen
        // before. Capture then carries the paint out.
        InvalidateRect(c.button, nullptr, FALSE);
        ASSERT_TRUE(Capture(c.button, shot));
        // The expected picture comes from the library's own drawing functions. The test therefore
        // checks which glyph, flags and text the button passes to them, not what the look itself
        // is like.
        if (c.text) Ui3DDrawTextGlyphButton(want.dc(), &r, c.flags, c.text);
        else Ui3DDrawGlyphButton(want.dc(), &r, c.flags);
        if (c.focus) {
            // The right and bottom edges of a rectangle are not drawn: on a button 24 wide the
            // focus rectangle covers columns 2 to 20. DrawFocusRect inverts pixels, so it has to
            // come after the button's face.
            RECT focus = {2, 2, r.right - 3, r.bottom - 3};
            DrawFocusRect(want.dc(), &focus);
        }
        EXPECT_TRUE(SamePixels(shot, want));
    }
    // Pressed and held: the pressed look, up again when the pointer leaves.
    PointerTo(moreRelease_, 5, 5);
    Press();
    Settle();
    DibSurface down(24, 24), up(24, 24);
    ASSERT_TRUE(Capture(moreRelease_, down));
    EXPECT_EQ(down.pixel(0, 0), UiSysColor(COLOR_WINDOWFRAME));
    // x = 100 is far outside the button, which is 24 wide; it hears of the move only because the
    // press gave it the capture.
    PointerTo(moreRelease_, 100, 5);
    ASSERT_TRUE(Capture(moreRelease_, up));
    EXPECT_EQ(up.pixel(0, 0), UiSysColor(COLOR_BTNHIGHLIGHT));
    Release();
    Take();
}

TEST_F(Controls, MoreButtonStateAndItsClassModule) {
    // The button keeps its state in its extra window bytes, at offset 0.
    EXPECT_EQ(GetWindowLongA(morePress_, 0), 0x32);
    EXPECT_EQ(GetWindowLongA(moreRelease_, 0), 1) << "a new button points up and notifies at the release";
    MoreBtnSetDlgItemState(host_, ID_MORE_RELEASE, 4);
    EXPECT_EQ(GetWindowLongA(moreRelease_, 0), 4);
    // There is no result to test; the call only has to return without doing harm.
    MoreBtnSetDlgItemState(host_, 999, 3);  // no such item: nothing
    WNDCLASSA info;
    // The class belongs to the resource module even though the register function is called with
    // the test program's module, so a lookup there must fail.
    EXPECT_TRUE(GetClassInfoA(resources_, "VKX60_MoreBtn", &info));
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "VKX60_MoreBtn", &info));
    // A class can't be unregistered while one of its windows exists, so the host goes first with
    // all its children. Clearing host_ keeps TearDown away from the dead handle.
    DestroyWindow(host_);
    host_ = nullptr;
    // Unregistering with the library's own module still takes the class away, so
    // that it can be registered again.
    EXPECT_EQ(MoreBtnUnregister(GetModuleHandleA(nullptr)), 1);
    EXPECT_FALSE(GetClassInfoA(resources_, "VKX60_MoreBtn", &info));
    // Needed beyond this check: the tests that follow create More buttons in SetUp and would fail
    // without the class.
    EXPECT_EQ(MoreBtnRegister(GetModuleHandleA(nullptr)), 1);
    EXPECT_TRUE(GetClassInfoA(resources_, "VKX60_MoreBtn", &info));
}

/* ---- Circle ------------------------------------------------------------------ */

TEST(CircleTrig, TableAndAnglesOfPoints) {
    struct Trig { int degrees, cosine, sine; };
    // Results are scaled by 10000 and rounded: the sine of 1 degree, 0.01745, gives 175. Negative
    // angles and angles of more than a turn are allowed, 721 being two turns and 1 degree.
    const Trig trig[] = {{0, 10000, 0}, {1, 9998, 175}, {90, 0, 10000}, {135, -7071, 7071},
                         {-30, 8660, -5000}, {270, 0, -10000}, {721, 9998, 175}, {359, 9998, -175}};
    for (const Trig &t : trig) {
        SCOPED_TRACE(t.degrees);
        EXPECT_EQ(CircleCos(t.degrees), t.cosine);
        EXPECT_EQ(CircleSin(t.degrees), t.sine);
    }
    // Expected angles from the integer algorithm worked in Python.
    struct Point { int dx, dy, angle; };
    // dy counts upwards and the answer runs from 0 to 359, with 0 for the centre itself. A rounded
    // arctangent is no substitute for the algorithm: (600, 3) lies at about 0.3 degrees, yet the
    // answer is 1.
    const Point points[] = {{0, 0, 0},     {20, 0, 0},     {0, 20, 90},    {-20, 0, 180}, {0, -20, 270},
                            {24, 10, 23},  {25, 10, 22},   {24, -10, 337}, {25, -10, 338},
                            {500, -500, 315}, {-500, 510, 134}, {600, 3, 1}, {-30000, 30000, 135},
                            {32767, -32768, 315}};
    for (const Point &p : points) {
        SCOPED_TRACE(std::to_string(p.dx) + "," + std::to_string(p.dy));
        EXPECT_EQ(CircleAngleOf(p.dx, p.dy), p.angle);
    }
}

TEST_F(Controls, CircleDragsSnapToTheStep) {
    RECT r = Client(circle_);
    int cx = r.right / 2, cy = r.bottom / 2;
    struct Case {
        const char *label;
        int dx, dy;  // from the centre, y up
        std::vector<Note> notes;
        int value;
    };
    const Note done = Command(ID_CIRCLE_PLAIN);
    // With a step of 45 the borders lie at odd multiples of 22.5: 22 snaps to 0 and 23 to 45, 337
    // to 315 and 338 to 360, which is kept as 0. WM_NOTIFY goes out only when the snapped angle
    // changes, while the WM_COMMAND at the release always comes.
    const Case cases[] = {
        {"right", 20, 0, {Angle(ID_CIRCLE_PLAIN, 0), done}, 0},
        {"above", 0, 20, {Angle(ID_CIRCLE_PLAIN, 90), done}, 90},
        {"left: unchanged, no WM_NOTIFY", -20, 0, {done}, 180},
        {"below", 0, -20, {Angle(ID_CIRCLE_PLAIN, 270), done}, 270},
        {"23 degrees", 24, 10, {Angle(ID_CIRCLE_PLAIN, 45), done}, 45},
        {"22 degrees", 25, 10, {Angle(ID_CIRCLE_PLAIN, 0), done}, 0},
        {"337 degrees", 24, -10, {Angle(ID_CIRCLE_PLAIN, 315), done}, 315},
        {"338 degrees: 360 is 0", 25, -10, {Angle(ID_CIRCLE_PLAIN, 0), done}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts from 180, so all but "left" change the angle. The Take below drops
        // anything the message itself may have logged.
        SendMessageA(circle_, CIRCLE_SETVALUE, 180, 0);
        // The table counts dy upwards but client coordinates grow downwards, hence the minus.
        PointerTo(circle_, cx + c.dx, cy - c.dy);
        Take();
        Press();
        Release();
        EXPECT_EQ(Describe(Take()), Describe(c.notes));
        EXPECT_EQ(SendMessageA(circle_, CIRCLE_GETVALUE, 0, 0), c.value);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(Controls, CircleFollowsAPointerFarOutsideWhileCaptured) {
    RECT r = Client(circle_);
    int cx = r.right / 2, cy = r.bottom / 2;
    SendMessageA(circle_, CIRCLE_SETVALUE, 180, 0);
    PointerTo(circle_, cx - 20, cy);
    Take();
    Press();
    EXPECT_EQ(GetCapture(), circle_);
    // Far enough that the squared offsets pass 32 bits.
    PointerTo(circle_, cx + 500, cy + 500);
    // This offset points to about 151 degrees, which snaps to 135. It leads to a point only some
    // ten pixels from the screen's top left corner, so a much larger one would leave the screen.
    PointerTo(circle_, cx - 200, cy - 110);
    Release();
    // The press itself stands at 180, the angle already set, and so adds no entry of its own.
    EXPECT_EQ(Describe(Take()), Describe({Angle(ID_CIRCLE_PLAIN, 315), Angle(ID_CIRCLE_PLAIN, 135),
                                          Command(ID_CIRCLE_PLAIN)}));
    // After the release moves change nothing.
    PointerTo(circle_, cx + 20, cy);
    EXPECT_EQ(Describe(Take()), Describe({}));
    // A press on the edit strip of the circle with an edit is not a drag.
    RECT strip = Client(circleEdit_);
    SendMessageA(circleEdit_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(strip.right - 2, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Describe(Take()), Describe({}));
}

TEST_F(Controls, CircleKeysStepClampAndReportEachRelease) {
    SetFocus(circle_);
    struct Case {
        const char *label;
        int start;
        WORD key;
        std::vector<Note> notes;
        int value;
    };
    const Note up = Command(ID_CIRCLE_PLAIN);
    // Arrows move by the step, 45, and the page keys by 90. Values are clamped, not wrapped: Down
    // at 0 stays. Up from 315 arrives at 0 only because it reaches the maximum, 360, which is kept
    // as 0.
    const Case cases[] = {
        {"Page Up from 0", 0, VK_PRIOR, {Angle(ID_CIRCLE_PLAIN, 90), up}, 90},
        {"End gives the maximum, 360, kept as 0", 90, VK_END, {Angle(ID_CIRCLE_PLAIN, 0), up}, 0},
        {"Home at 0 changes nothing", 0, VK_HOME, {up}, 0},
        {"Up from 315 gives 0", 315, VK_UP, {Angle(ID_CIRCLE_PLAIN, 0), up}, 0},
        {"Down from 0 stays", 0, VK_DOWN, {up}, 0},
        {"Left steps down", 90, VK_LEFT, {Angle(ID_CIRCLE_PLAIN, 45), up}, 45},
        {"Page Down", 180, VK_NEXT, {Angle(ID_CIRCLE_PLAIN, 90), up}, 90},
        {"another key is only released", 90, 'Q', {up}, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SendMessageA(circle_, CIRCLE_SETVALUE, c.start, 0);
        SetFocus(circle_);
        Take();
        Key(c.key);
        EXPECT_EQ(Describe(Take()), Describe(c.notes));
        EXPECT_EQ(SendMessageA(circle_, CIRCLE_GETVALUE, 0, 0), c.value);
    }
    // Tab hands the focus and the key to the parent.
    SetFocus(circle_);
    Take();
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), host_);
    std::vector<Note> got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(got.front().code, VK_TAB);
}

TEST_F(Controls, CircleEditTypingClampsSnapsAndCommits) {
    HWND edit = GetWindow(circleEdit_, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(TextOf(edit), "0");
    // The edit sits at the right side, the dial left of it.
    RECT er;
    GetWindowRect(edit, &er);
    // Converts from screen to circle coordinates; the rectangle is passed as two points.
    MapWindowPoints(nullptr, circleEdit_, reinterpret_cast<POINT *>(&er), 2);
    EXPECT_EQ(er.right, Client(circleEdit_).right);

    SetFocus(circleEdit_);
    EXPECT_EQ(GetFocus(), edit) << "the focus goes on to the edit";

    // Keys typed before the edit's commit delay runs out: typed again while the machine is
    // too slow for that. A commit between the keys shows as the edit's commit notice among
    // the keys' commands, or, where the snapped angle did not change and no notice goes out,
    // as a text other than the one the keys give. The commands of the whole typing are kept.
    std::vector<Note> got;
    // Returns true once all keys went in without a commit between them, with their notifications
    // left in got. text is the expected content where it differs from the keys, as with clamping.
    auto typeWhole = [&](std::initializer_list<WORD> keys, const char *text = nullptr) {
        std::string typed;
        // For digits the virtual key code equals the character, so the keys also spell the
        // expected text.
        for (WORD k : keys) typed += static_cast<char>(k);
        const std::string expected = text ? text : typed;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // With the old text selected, the first key replaces it instead of adding to it.
            SendMessageA(edit, EM_SETSEL, 0, -1);
            Take();
            for (WORD k : keys) Key(k);
            got = Take();
            bool committed = TextOf(edit) != expected;
            for (const Note &n : got) committed |= n.message == WM_NOTIFY;
            if (!committed) return true;
            PumpFor(1500); // the late commit passes before the next try
        }
        return false;
    };
    ASSERT_TRUE(typeWhole({'4', '0', '0'}, "360")) << "a typed angle over 360 is clamped at once";
    EXPECT_EQ(TextOf(edit), "360");
    EXPECT_EQ(SendMessageA(circleEdit_, CIRCLE_GETVALUE, 0, 0), 0);
    // The text passes through 4, 40 and 360, and the last is kept as angle 0.
    EXPECT_EQ(Describe(got), Describe({Command(ID_CIRCLE_EDIT), Command(ID_CIRCLE_EDIT), Command(ID_CIRCLE_EDIT)}))
        << "one WM_COMMAND a typed key, no WM_NOTIFY";
    // Lets the delayed commit of this typing pass, so that it can't fall into the next one.
    PumpFor(1500);

    ASSERT_TRUE(typeWhole({'4', '7'})) << "two keys within the commit delay";
    EXPECT_EQ(TextOf(edit), "47") << "the text stays while typing";
    // The angle is already snapped, 47 to 45, while the text still shows what was typed; only the
    // commit brings the two together.
    EXPECT_EQ(SendMessageA(circleEdit_, CIRCLE_GETVALUE, 0, 0), 45);
    // A second later the timer commits the snapped angle.
    EXPECT_TRUE(WaitFor([&] { return TextOf(edit) == "45"; }, 5000)) << TextOf(edit);
    Take();

    // Leaving the edit commits at once.
    ASSERT_TRUE(typeWhole({'1', '0', '0'})) << "three keys within the commit delay";
    EXPECT_EQ(TextOf(edit), "100");
    EXPECT_EQ(SendMessageA(circleEdit_, CIRCLE_GETVALUE, 0, 0), 90);
    SetFocus(host_);
    testsupport::PumpMessages();
    EXPECT_EQ(TextOf(edit), "90");

    // Keys that the edit hands to the circle.
    SetFocus(circleEdit_);
    Take();
    Key(VK_PRIOR);
    EXPECT_EQ(SendMessageA(circleEdit_, CIRCLE_GETVALUE, 0, 0), 180);
    EXPECT_EQ(TextOf(edit), "180");
    got = Take();
    ASSERT_FALSE(got.empty());
    // Only the first entry is compared, so further ones, such as for the changed text, are
    // allowed.
    EXPECT_EQ(got.front(), Angle(ID_CIRCLE_EDIT, 180));
}

TEST_F(Controls, CircleDrawsItsNeedleAndTip) {
    RECT r = Client(circle_);
    int cx = r.right / 2, cy = r.bottom / 2;
    struct Case { int angle; POINT onNeedle; POINT tip; };
    const Case cases[] = {{90, {cx, cy - 20}, {cx, cy - 29}}, {0, {cx + 20, cy}, {cx + 29, cy}},
                          {270, {cx, cy + 20}, {cx, cy + 29}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        // Nothing is invalidated here, so the picture is right only if setting the value asks for
        // the repaint itself.
        SendMessageA(circle_, CIRCLE_SETVALUE, c.angle, 0);
        DibSurface shot(r.right, r.bottom);
        ASSERT_TRUE(Capture(circle_, shot));
        EXPECT_EQ(shot.pixel(c.onNeedle.x, c.onNeedle.y), RGB(0, 0, 0));
        // The red tip round the needle's end.
        EXPECT_GE(shot.count(RGB(0xD0, 0x20, 0x20), c.tip.x - 5, c.tip.y - 5, c.tip.x + 6, c.tip.y + 6), 9);
        // And nowhere else.
        EXPECT_EQ(shot.count(RGB(0xD0, 0x20, 0x20)),
                  shot.count(RGB(0xD0, 0x20, 0x20), c.tip.x - 6, c.tip.y - 6, c.tip.x + 7, c.tip.y + 7));
    }
}

TEST_F(Controls, CircleRangeAndStepMessages) {
    struct Case { const char *label; UINT message; WPARAM w; LPARAM l; LRESULT result; };
    // The order matters: the refused messages must leave the circle as it was, and the last two,
    // which are accepted, set the step and range that the drags below rely on.
    const Case cases[] = {
        {"maximum past 360", CIRCLE_SETRANGE, 0, 400, 0}, {"empty range", CIRCLE_SETRANGE, 90, 90, 0},
        {"negative minimum", CIRCLE_SETRANGE, static_cast<WPARAM>(-10), 90, 0},
        {"step 0", CIRCLE_SETSTEP, 0, 0, 0}, {"step 30", CIRCLE_SETSTEP, 30, 0, 1},
        {"quarter range", CIRCLE_SETRANGE, 0, 90, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SendMessageA(circle_, c.message, c.w, c.l), c.result);
    }
    // 0 to 90 in steps of 30: a drag past the range goes to the nearer end.
    RECT r = Client(circle_);
    int cx = r.right / 2, cy = r.bottom / 2;
    struct Drag { const char *label; int dx, dy, value; };
    // 40 snaps to 30. About 171 degrees is 81 past the maximum but 189 short of a full turn, so it
    // goes to 90; about 300 is only 60 short of a full turn, so it goes to 0.
    const Drag drags[] = {{"at 40", 24, 20, 30}, {"at 170: maximum", -20, 3, 90}, {"at 300: minimum", 10, -17, 0}};
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.label);
        PointerTo(circle_, cx + d.dx, cy - d.dy);
        Press();
        Release();
        Take();
        EXPECT_EQ(SendMessageA(circle_, CIRCLE_GETVALUE, 0, 0), d.value);
    }
    // The message answers with the value now in force; the last drag had left 0, so 90 can't be
    // the old one.
    EXPECT_EQ(SendMessageA(circle_, CIRCLE_SETVALUE, 200, 0), 90) << "set values are clamped to the range";
}

/* ---- Scroll slider ----------------------------------------------------------- */

TEST_F(Controls, ScrollSliderKeysReportAndNeverMoveIt) {
    struct Case { const char *label; HWND slider; UINT message; int id; WORD key; int code; };
    // Up and Right both mean a larger value and send SB_LINEUP. A standard scroll bar differs: its
    // code for right, SB_LINERIGHT, has the same number as SB_LINEDOWN.
    const Case cases[] = {
        {"Page Up", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_PRIOR, SB_PAGEUP},
        {"Page Down", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_NEXT, SB_PAGEDOWN},
        {"End", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_END, SB_BOTTOM},
        {"Home", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_HOME, SB_TOP},
        {"Right", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_RIGHT, SB_LINEUP},
        {"Up", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_UP, SB_LINEUP},
        {"Left", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_LEFT, SB_LINEDOWN},
        {"Down", grey_, WM_HSCROLL, ID_SLIDER_GREY, VK_DOWN, SB_LINEDOWN},
        {"vertical Up", vhue_, WM_VSCROLL, ID_SLIDER_VHUE, VK_UP, SB_LINEUP},
        {"vertical Page Down", vhue_, WM_VSCROLL, ID_SLIDER_VHUE, VK_NEXT, SB_PAGEDOWN},
    };
    // Away from both ends, so a thumb that moved in either direction would show.
    ScrollSliderSetPos(grey_, 40, TRUE);
    ScrollSliderSetPos(vhue_, 40, TRUE);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetFocus(c.slider);
        RECT r = Client(c.slider);
        DibSurface before(r.right, r.bottom), after(r.right, r.bottom);
        // Taken after the slider got the focus, so any focus look is in both pictures and only a
        // moved thumb could make them differ.
        ASSERT_TRUE(Capture(c.slider, before));
        Take();
        Key(c.key);
        EXPECT_EQ(Describe(Take()), Describe({Scroll(c.message, c.id, c.code)}));
        EXPECT_EQ(ScrollSliderGetPos(c.slider), 40);
        ASSERT_TRUE(Capture(c.slider, after));
        EXPECT_TRUE(SamePixels(before, after)) << "the thumb moved";
    }
    SetFocus(grey_);
    Take();
    Key('X');
    EXPECT_EQ(Describe(Take()), Describe({}));
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), host_);
    std::vector<Note> got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), (Note{WM_KEYDOWN, 0, VK_TAB, 0}));
}

TEST_F(Controls, ScrollSliderDragReportsThePositionUnderThePointer) {
    // 214 wide, large thumb: half 7, a track of 200 pixels for 0 to 100.
    ScrollSliderSetPos(grey_, 50, TRUE);
    const UINT H = WM_HSCROLL;
    struct Case {
        const char *label;
        int pressX, moveX, releaseX;
        std::vector<Note> notes;
    };
    // A position is (x - 7) / 2 after the grab offset is taken off. In the first case the offset
    // is 3: 160 gives 150 pixels and 75, and 163 gives 76.5, reported as 77. In the second, 47
    // gives 20 and 300 is clamped to 100.
    const Case cases[] = {
        // The thumb's centre stands at 107; a press within 7 pixels of it keeps
        // that offset for the whole drag.
        {"grab near the thumb", 110, 160, 163,
         {Scroll(H, ID_SLIDER_GREY, SB_THUMBTRACK, 50), Scroll(H, ID_SLIDER_GREY, SB_THUMBTRACK, 75),
          Scroll(H, ID_SLIDER_GREY, SB_THUMBTRACK, 77)}},
        {"press away from the thumb", 47, 7, 300,
         {Scroll(H, ID_SLIDER_GREY, SB_THUMBTRACK, 20), Scroll(H, ID_SLIDER_GREY, SB_THUMBTRACK, 0),
          Scroll(H, ID_SLIDER_GREY, SB_THUMBTRACK, 100)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        PointerTo(grey_, c.pressX, 20);
        Take();
        Press();
        Settle();
        PointerTo(grey_, c.moveX, 20);
        PointerTo(grey_, c.releaseX, 20);
        Release();
        EXPECT_EQ(Describe(Distinct(Take())), Describe(c.notes));
        // The slider only reports; moving the thumb is left to the parent, through
        // ScrollSliderSetPos.
        EXPECT_EQ(ScrollSliderGetPos(grey_), 50) << "the slider never moves itself";
        EXPECT_EQ(GetCapture(), nullptr);
    }
    // Vertical: the minimum at the bottom, no grab offset.
    RECT v = Client(vhue_);
    // The client area is 213 high, so the track has 199 pixels. Half of it, 99, is 49.7 of 100 and
    // is reported as 50.
    int half = 7, track = v.bottom - 2 * half;
    PointerTo(vhue_, 20, v.bottom - half);
    Take();
    Press();
    PointerTo(vhue_, 20, v.bottom - half - track / 2);
    Release();
    EXPECT_EQ(Describe(Distinct(Take())), Describe({Scroll(WM_VSCROLL, ID_SLIDER_VHUE, SB_THUMBTRACK, 0),
                                                    Scroll(WM_VSCROLL, ID_SLIDER_VHUE, SB_THUMBTRACK, 50)}));
}

TEST_F(Controls, ScrollSliderPointerMappingEdges) {
    struct Case {
        const char *label;
        int width, minimum, maximum, x;
        std::vector<int> reported;  // SB_THUMBTRACK positions; empty for none
    };
    // On the 200 pixel track x = 60 is 53 pixels in, nearer to 0 in a range of 1, and x = 150 is
    // 143 in, nearer to 1. In the last case the low 16 bits of 10000000 are 38528, which reads as
    // -27008 when signed.
    const Case cases[] = {
        {"range of 1, near the minimum", 214, 0, 1, 60, {0}},
        {"range of 1, near the maximum", 214, 0, 1, 150, {1}},
        {"empty range", 214, 5, 5, 60, {}},
        {"a control no longer than its thumb", 10, 0, 100, 5, {}},
        {"a control shorter than its thumb", 6, 0, 100, 3, {}},
        {"more positions than pixels: the tick's position", 214, 0, 1000, 7 + 100, {500}},
        {"more positions than pixels, past the end", 214, 0, 1000, 5000, {1000}},
        {"before the start", 214, 0, 100, -3000, {0}},
        // 10000000 in the 16-bit high word.
        {"large range", 214, -2000000000, 2000000000, 107, {static_cast<short>(10000000 & 0xffff)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HWND s = CreateWindowExA(0, "VKX60_ScrollSlider", "", WS_CHILD | WS_VISIBLE | 0x20, 10, 380, c.width, 31,
                                 host_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(499)),
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(s, nullptr);
        // The range is set first, then the thumb is placed at the minimum, so its centre is at the
        // start of the track.
        ScrollSliderSetRange(s, c.minimum, c.maximum, TRUE);
        ScrollSliderSetPos(s, c.minimum, TRUE);
        Take();
        // Far from the thumb (no grab offset) unless the case says so.
        SendMessageA(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, 20));
        // Coordinates travel as 16 bits: -3000 arrives as 0xF448, so the slider has to read them
        // as signed to clamp to the start.
        SendMessageA(s, WM_LBUTTONUP, 0, MAKELPARAM(c.x, 20));
        std::vector<Note> want;
        // The press and the release each report the position, so every expected value appears
        // twice.
        for (int v : c.reported)
            for (int i = 0; i < 2; i++) want.push_back(Scroll(WM_HSCROLL, 499, SB_THUMBTRACK, static_cast<short>(v)));
        EXPECT_EQ(Describe(Take()), Describe(want));
        DestroyWindow(s);
    }
}

TEST(ScrollSliderTicks, StepForLengthAndPositions) {
    struct Case { int length, positions, step; };
    // The answer is the number of positions from one tick to the next. 256 positions on 256 pixels
    // give 4, so ticks stand 4 pixels apart; on 100 pixels they give 8, about 3 pixels apart. No
    // positions at all still gives 1, so a loop stepping by it moves on.
    const Case cases[] = {{256, 256, 4}, {100, 256, 8}, {10, 256, 16}, {200, 101, 2},
                          {200, 1001, 25}, {20, 1001, 100}, {200, 0, 1}, {1000, 11, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " px, " + std::to_string(c.positions));
        EXPECT_EQ(ScrollSliderTickStep(c.length, c.positions), c.step);
    }
}

TEST_F(Controls, ScrollSliderTicksThumbAndRedraw) {
    // 0 to 255 on 256 pixels: a tick every 4 positions, every 4 pixels from x = 7.
    ScrollSliderSetPos(byte_, 255, TRUE);
    RECT r = Client(byte_);
    DibSurface shot(r.right, r.bottom);
    ASSERT_TRUE(Capture(byte_, shot));
    // Thickness 30: the ramp ends at 14, the tick band starts at 16.
    COLORREF text = UiSysColor(COLOR_BTNTEXT);
    int ticks = 0, gaps = 0;
    // The samples end at x = 245, clear of the thumb, which stands at the far right for position
    // 255. Each tick is checked against the column two pixels after it, so a solid band would fail
    // as well.
    for (int i = 0; i < 60; i++) {
        ticks += shot.pixel(7 + 4 * i, 17) == text;
        gaps += shot.pixel(7 + 4 * i + 2, 17) == text;
    }
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(gaps, 0);
    // Long ticks every 64 positions reach further than the others.
    EXPECT_EQ(shot.pixel(7 + 64, 28), text);
    EXPECT_NE(shot.pixel(7 + 4, 28), text);

    // Large thumb when 31 high, small when 22: its shadow edge at its right.
    struct Thumb { const char *label; HWND slider; int rightEdge, bottom; };
    ScrollSliderSetPos(grey_, 0, TRUE);
    ScrollSliderSetPos(red_, 0, TRUE);
    // At position 0 both thumbs stand at the left end, which fixes where their right edges must
    // be.
    const Thumb thumbs[] = {{"31 high: large", grey_, 14, 29}, {"22 high: small", red_, 9, 19}};
    for (const Thumb &t : thumbs) {
        SCOPED_TRACE(t.label);
        RECT c = Client(t.slider);
        DibSurface s(c.right, c.bottom);
        ASSERT_TRUE(Capture(t.slider, s));
        EXPECT_EQ(s.pixel(t.rightEdge, t.bottom - 2), RGB(0, 0, 0));
        EXPECT_EQ(s.pixel(t.rightEdge - 3, t.bottom - 3), UiSysColor(COLOR_BTNFACE));
    }

    // Moving the thumb and changing the range leave the picture a full repaint gives.
    struct Redraw { const char *label; int minimum, maximum, position; };
    // The first case changes only the position and the second only the range, which moves the
    // thumb's centre from about x = 133 to 20 although the position stays 63. The third changes
    // both.
    const Redraw redraws[] = {{"new position", 0, 100, 63}, {"new range", 0, 1000, 63}, {"back", 0, 100, 10}};
    for (const Redraw &d : redraws) {
        SCOPED_TRACE(d.label);
        ScrollSliderSetRange(grey_, d.minimum, d.maximum, TRUE);
        ScrollSliderSetPos(grey_, d.position, TRUE);
        RECT c = Client(grey_);
        DibSurface drawn(c.right, c.bottom), fresh(c.right, c.bottom);
        // This picture has to be taken before the whole window is invalidated, since it shows what
        // the partial redraws left behind.
        ASSERT_TRUE(Capture(grey_, drawn));
        InvalidateRect(grey_, nullptr, TRUE);
        ASSERT_TRUE(Capture(grey_, fresh));
        EXPECT_TRUE(SamePixels(drawn, fresh));
    }
    // A null window beeps and answers 0.
    EXPECT_EQ(ScrollSliderGetPos(nullptr), 0);
    EXPECT_EQ(ScrollSliderSetPos(nullptr, 5, TRUE), 0);
    ScrollSliderSetRange(nullptr, 0, 1, TRUE);
}

TEST_F(Controls, VerticalSliderGrowsRoundItsThumb) {
    RECT w;
    GetWindowRect(vhue_, &w);
    // Into the host's client coordinates, the ones the slider was created with: top 160, height
    // 200.
    MapWindowPoints(nullptr, host_, reinterpret_cast<POINT *>(&w), 2);
    EXPECT_EQ(w.top, 160 - 7);
    EXPECT_EQ(w.bottom - w.top, 200 + 14 - 1);
    EXPECT_EQ(w.right - w.left, 31);
}

// Samples the middle of each of the 40 bands of the ramps and writes them for the
// Python reference: "style k r g b" a line.
TEST_F(Controls, RampBandsAreWrittenForTheReference) {
    struct Ramp { HWND slider; int style; };
    const Ramp ramps[] = {{grey_, 0x20}, {hue_, 0x90}, {red_, 0x60}, {user_, 0x00}, {blue_, 0xB0},
                          {rows_, 0x30}, {vhue_, 0x91}, {vuser_, 0x01}};
    FILE *out = fopen("ramps.txt", "w");
    ASSERT_NE(out, nullptr);
    // Tells the reference script the end colours of the two sliders with colours of their own;
    // they must equal those given in SetUp.
    fprintf(out, "colours 0x00 200 30 10 10 120 250\ncolours 0x01 250 250 0 0 60 90\n");
    for (const Ramp &ramp : ramps) {
        RECT c = Client(ramp.slider);
        DibSurface shot(c.right, c.bottom);
        ASSERT_TRUE(Capture(ramp.slider, shot));
        bool vertical = ramp.style & 1;
        int thick = (vertical ? c.right : c.bottom) - 1;
        int across = thick < 23 ? 10 : 14, half = thick < 23 ? 5 : 7;
        // Repeats the slider's layout to find where the ramp ends. 31 high gives thick 30 and edge
        // 30 - 0 - 14 - 2 = 14; 22 high gives thick 21, a small thumb and edge 21 - 1 - 10 - 2 =
        // 8. A change to the slider's layout has to be followed here.
        int edge = thick - ((thick ^ across) & 1) - across - 2;
        int length = (vertical ? c.bottom : c.right) - 2 * half;
        std::vector<COLORREF> seen;
        for (int k = 0; k < 40; k++) {
            // With a length of 200, band 1 starts at 5 and is sampled at 8, and the last band
            // starts at 195 and is sampled at 198, still inside the track.
            int start = k * length / 40, size = length / 40 + 1, middle = start + size / 2;
            if ((ramp.style & 0xf0) == 0x30) {
                // Two rows: sample the upper and the lower half of column k.
                COLORREF upper = shot.pixel(half + middle, edge / 4 + 1);
                COLORREF lower = shot.pixel(half + middle, edge - edge / 4 - 1);
                fprintf(out, "0x%02x %d %d %d %d %d %d %d\n", ramp.style, k, GetRValue(upper), GetGValue(upper),
                        GetBValue(upper), GetRValue(lower), GetGValue(lower), GetBValue(lower));
                // This style writes two colours a line and puts nothing in seen, which is why seen
                // can be empty after the loop.
                continue;
            }
            COLORREF p;
            // Band 0 is at the left, or at the top of a vertical slider, except for the vertical
            // 0x90 ramp, which runs from the bottom up and is read mirrored.
            if (!vertical) p = shot.pixel(half + middle, edge / 2);
            else if ((ramp.style & 0xf0) == 0x90) p = shot.pixel(edge / 2, half + length - 1 - middle);
            else p = shot.pixel(edge / 2, half + middle);
            seen.push_back(p);
            fprintf(out, "0x%02x %d %d %d %d\n", ramp.style, k, GetRValue(p), GetGValue(p), GetBValue(p));
        }
        if (!seen.empty()) {
            // Only guards against a ramp of one flat colour; the exact values are left to the
            // script that reads the file.
            EXPECT_NE(seen.front(), seen[20]) << "style " << ramp.style;
        }
    }
    fclose(out);
}

TEST_F(Controls, ScreenshotOfTheTestWindow) {
    ScrollSliderSetPos(grey_, 30, TRUE);
    ScrollSliderSetPos(hue_, 70, TRUE);
    ScrollSliderSetPos(vhue_, 25, TRUE);
    SendMessageA(circle_, CIRCLE_SETVALUE, 45, 0);
    SetFocus(moreRelease_);
    // Paints the host and all its children before returning, so the copy below finds a finished
    // window.
    RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    RECT r = Client(host_);
    DibSurface shot(r.right, r.bottom);
    HDC screen = GetDC(host_);
    BitBlt(shot.dc(), 0, 0, r.right, r.bottom, screen, 0, 0, SRCCOPY);
    ReleaseDC(host_, screen);
    // Written to the current directory, like ramps.txt.
    EXPECT_TRUE(shot.saveBmp("ctlmisc_window.bmp"));
    // The wedges: white above, black below, on grey.
    EXPECT_EQ(shot.pixel(240 + 7 + 3, 145 + 2), RGB(255, 255, 255));
    // Ten pixels into the wedge slider at (240, 145), past the half thumb of 7. Rows 2 and 12 both
    // lie on the ramp, which ends at 14 in a control 31 high.
    EXPECT_EQ(shot.pixel(240 + 7 + 3, 145 + 12), RGB(0, 0, 0));
}

}  // namespace
