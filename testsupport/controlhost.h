// A test dialog for the shared controls: the services started with the resource
// library, a modeless dialog whose procedure logs every WM_COMMAND its controls
// send, and real mouse and keyboard input through SendInput.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/privreg.h"
#include "testsupport/surface.h"
#include "ui/ui.h"
#include "base/base.h"

namespace controlhost {

struct Note {
    int id;
    int code;
    HWND from;
    DWORD time;
};

inline std::vector<Note> &Log() {
    static std::vector<Note> log;
    return log;
}

inline INT_PTR CALLBACK HostProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && lParam) {
        Log().push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam), GetTickCount()});
        return TRUE;
    }
    return FALSE;
}

// An empty dialog in the dialog font, built in memory.
inline HWND MakeDialog(int width, int height) {
    struct alignas(4) {
        DLGTEMPLATE t;
        WORD menu, cls, title;
        WORD pointSize;
        wchar_t face[13];
    } tpl = {};
    tpl.t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE;
    tpl.t.cx = static_cast<short>(width);
    tpl.t.cy = static_cast<short>(height);
    tpl.pointSize = 8;
    wcscpy(tpl.face, L"MS Shell Dlg");
    return CreateDialogIndirectParamA(UtilGetResourceModule(), &tpl.t, nullptr, HostProc, 0);
}

// Runs the messages of this thread through the dialog, for `ms` milliseconds.
inline void Pump(HWND dialog, DWORD ms = 0) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (dialog && IsDialogMessageA(dialog, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (ms) Sleep(5);
    } while (GetTickCount() - start < ms);
}

// Pumps until `done` holds or `ms` pass; whether it held.
template <class Done>
bool PumpUntil(HWND dialog, Done done, DWORD ms = 3000) {
    DWORD start = GetTickCount();
    for (;;) {
        Pump(dialog);
        if (done()) return true;
        if (GetTickCount() - start > ms) return false;
        Sleep(5);
    }
}

// Makes the top-level window of `window` the topmost foreground window and waits until
// it is; whether it is. Real input goes to whatever window is in front, and a window of
// another program may have been activated since the test's window was.
inline bool Foreground(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    // Being active does not keep a later topmost window from covering it.
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (int i = 0; i < 100; i++) {
        if (GetForegroundWindow() == top && GetActiveWindow() == top) return true;
        SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(top);
        Pump(nullptr, 10);
    }
    return false;
}

// Moves the real pointer to a point of the window's client area.
inline bool MoveTo(HWND window, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = static_cast<LONG>((static_cast<long long>(p.x) * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((static_cast<long long>(p.y) * 65536 + h - 1) / h);
    if (SendInput(1, &in, sizeof in) != 1) return false;
    POINT now = {};
    for (int i = 0; i < 100; i++) {
        GetCursorPos(&now);
        if (now.x == p.x && now.y == p.y) return true;
        Sleep(5);
    }
    return false;
}

inline bool Button(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    return SendInput(1, &in, sizeof in) == 1;
}

inline bool Key(WORD vk, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return SendInput(1, &in, sizeof in) == 1;
}

// Presses and releases a key, letting the dialog handle each half.
inline void Tap(HWND dialog, WORD vk) {
    Key(vk, true);
    Pump(dialog, 30);
    Key(vk, false);
    Pump(dialog, 30);
}

// Types the characters of a text (digits, '.', ',', '-').
inline void Type(HWND dialog, const std::string &text) {
    for (char ch : text) {
        SHORT scan = VkKeyScanA(ch);
        Tap(dialog, static_cast<WORD>(LOBYTE(scan)));
    }
}

inline std::string Text(HWND window) {
    char buffer[256] = "";
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// The services started as the application starts them: the resource library as the
// resource and class module, a private machine registry for the settings.
class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        std::string path = std::string(binary) + "/bin/davevev.dll";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr) << path;
        registry_ = new testsupport::PrivateMachineRegistry;
        UtilSetResourceModule(module_);
        UtilSetClassModule(module_);
        UiKitInstall();
        ASSERT_EQ(UtilLibInit(), 1);
    }
    static void TearDownTestSuite() {
        UtilLibTerm();
        UtilSetResourceModule(nullptr);
        UtilSetClassModule(nullptr);
        delete registry_;
        registry_ = nullptr;
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override {
        dialog_ = MakeDialog(420, 220);
        ASSERT_NE(dialog_, nullptr);
        SetWindowPos(dialog_, HWND_TOPMOST, 60, 60, 0, 0, SWP_NOSIZE);
        ASSERT_TRUE(Foreground(dialog_));
        Pump(dialog_, 50);
        Log().clear();
    }
    void TearDown() override {
        Button(false);
        DestroyWindow(dialog_);
        Pump(nullptr);
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, 0);
    }
    // A child control in the dialog at pixel coordinates of its client area.
    HWND Add(const char *cls, int id, DWORD style, int x, int y, int w, int h) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, dialog_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), UtilGetResourceModule(), nullptr);
    }
    // Notifications from one window, as codes.
    std::vector<int> Codes(HWND from) const {
        std::vector<int> codes;
        for (const Note &n : Log())
            if (n.from == from) codes.push_back(n.code);
        return codes;
    }

    static HMODULE module_;
    static testsupport::PrivateMachineRegistry *registry_;
    HWND dialog_ = nullptr;
};

inline HMODULE ControlTest::module_ = nullptr;
inline testsupport::PrivateMachineRegistry *ControlTest::registry_ = nullptr;

}  // namespace controlhost
