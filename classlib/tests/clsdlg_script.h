// Helpers of the dialog, sheet and common-dialog tests: real input (SendInput) and a
// script of steps that runs on a thread timer inside whatever modal loop the test
// starts, so that every modal run ends by itself.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/surface.h"

namespace dlgtest {

inline void Pump() { testsupport::PumpMessages(); }

// Pumps until the condition holds or about three seconds have passed.
template <class F>
bool PumpUntil(F done) {
    for (int i = 0; i < 150; ++i) {
        Pump();
        if (done()) return true;
        ::Sleep(20);
    }
    return done();
}

inline void KeyDown(WORD vk) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    ::SendInput(1, &in, sizeof(INPUT));
}

inline void KeyUp(WORD vk) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(1, &in, sizeof(INPUT));
}

inline void PressKey(WORD vk) {
    KeyDown(vk);
    KeyUp(vk);
}

// A key with a modifier held (VK_CONTROL, VK_SHIFT).
inline void PressWith(WORD modifier, WORD vk) {
    KeyDown(modifier);
    PressKey(vk);
    KeyUp(modifier);
}

// Types printable ASCII text key by key.
inline void TypeText(const char *text) {
    for (const char *p = text; *p != '\0'; ++p) {
        SHORT scan = ::VkKeyScanA(*p);
        WORD vk = LOBYTE(scan);
        if (HIBYTE(scan) & 1)
            PressWith(VK_SHIFT, vk);
        else
            PressKey(vk);
    }
}

// A left click at a client point of hWnd.
inline void ClickAt(HWND hWnd, int x, int y) {
    POINT pt = {x, y};
    ::ClientToScreen(hWnd, &pt);
    ::SetCursorPos(pt.x, pt.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
}

// A left click in the middle of a window.
inline void Click(HWND hWnd) {
    RECT rc;
    ::GetClientRect(hWnd, &rc);
    ClickAt(hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

inline std::string TextOf(HWND hWnd) {
    char sz[512] = "";
    ::GetWindowTextA(hWnd, sz, sizeof(sz));
    return sz;
}

// Steps run one after another on a thread timer; a step answers true when it is done
// (the next one then runs at the next tick) and false to be asked again. When the
// script does not finish in time, onTimeout ends the modal run and the script reports
// the step it was waiting on.
class Script {
public:
    using Step = std::function<bool()>;

    Script() = default;
    ~Script() { Stop(); }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    void Add(const char *label, Step step) { steps_.push_back({label, std::move(step)}); }
    void Start(std::function<void()> onTimeout, DWORD timeoutMs = 20000, UINT tickMs = 40) {
        onTimeout_ = std::move(onTimeout);
        deadline_ = ::GetTickCount() + timeoutMs;
        current_ = this;
        timer_ = ::SetTimer(nullptr, 0, tickMs, &Script::Tick);
    }
    void Stop() {
        if (timer_ != 0) ::KillTimer(nullptr, timer_);
        timer_ = 0;
        if (current_ == this) current_ = nullptr;
    }
    bool Finished() const { return next_ >= steps_.size(); }
    bool TimedOut() const { return timedOut_; }
    // The step that was not finished, for the failure message.
    std::string Pending() const { return Finished() ? std::string("(none)") : steps_[next_].label; }

private:
    struct Entry {
        std::string label;
        Step step;
    };
    static VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Script *self = current_;
        if (self == nullptr || self->busy_) return;
        self->busy_ = true;
        if (!self->Finished() && self->steps_[self->next_].step()) ++self->next_;
        if (self->Finished()) {
            self->Stop();
        } else if (static_cast<LONG>(::GetTickCount() - self->deadline_) > 0) {
            self->timedOut_ = true;
            std::function<void()> onTimeout = self->onTimeout_;
            self->Stop();
            if (onTimeout) onTimeout();
        }
        self->busy_ = false;
    }

    static inline Script *current_ = nullptr;
    std::vector<Entry> steps_;
    size_t next_ = 0;
    UINT_PTR timer_ = 0;
    DWORD deadline_ = 0;
    bool busy_ = false;
    bool timedOut_ = false;
    std::function<void()> onTimeout_;
};

}  // namespace dlgtest
