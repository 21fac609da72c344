// Dialogs and sheets run for real by a test, through the dialog seam (dlgseam.h): each
// run takes the next entry of a script. An entry either answers in place of the run
// (answer: for the common colour and font dialogs) or lists steps that act on the
// window once it is up, one step per posted message, so that what a step posts (keys,
// clicks) is handled before the next step runs. A window still open after its last
// step is a failure and is ended with IDABORT, so no test waits on a window.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "classlib/classlib.h"
#include "app/dlgseam.h"

namespace pagescript {

constexpr UINT kStep = WM_APP + 62;
constexpr UINT kEnd = WM_APP + 63;

struct Run {
    using Steps = std::vector<std::function<void(CWnd &)>>;
    Run(Steps s) : steps(std::move(s)) {}
    Run(Steps s, std::function<int(CWnd &)> a) : steps(std::move(s)), answer(std::move(a)) {}
    Steps steps;
    std::function<int(CWnd &)> answer;  // set: called instead of running the window
};

inline HWND Item(CWnd &w, int id) { return ::GetDlgItem(w.GetSafeHwnd(), id); }

inline std::string Text(HWND hWnd) {
    char text[512] = "";
    ::GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

// A button's click as the button reports it.
inline void Click(CWnd &w, int id) {
    ::PostMessageA(w.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(w, id)));
}

// A key pressed on the window that has the focus.
inline void Key(UINT vk) {
    HWND focus = ::GetFocus();
    ::PostMessageA(focus, WM_KEYDOWN, vk, 1);
    ::PostMessageA(focus, WM_KEYUP, vk, 0xC0000001);
}

// A double click in the middle of a control, as the mouse sends it.
inline void DoubleClick(HWND control) {
    RECT r;
    ::GetClientRect(control, &r);
    const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    ::PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(control, WM_LBUTTONUP, 0, at);
    ::PostMessageA(control, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::PostMessageA(control, WM_LBUTTONUP, 0, at);
}

class Script {
public:
    explicit Script(std::vector<Run> runs) : runs_(std::move(runs)) {
        current_ = this;
        previousDialog_ = AppSetDialogRunner(&RunDialog);
        previousSheet_ = AppSetSheetRunner(&RunSheet);
    }
    ~Script() {
        AppSetDialogRunner(previousDialog_);
        AppSetSheetRunner(previousSheet_);
        current_ = nullptr;
    }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    bool exhausted() const { return next_ == runs_.size(); }
    std::vector<int> codes;  // what each run ended with

private:
    static int RunDialog(CDialog &dialog) {
        return current_->Go(dialog, [&dialog] { return dialog.DoModal(); });
    }
    static int RunSheet(CPropertySheet &sheet) {
        return current_->Go(sheet, [&sheet] { return sheet.DoModal(); });
    }

    template <class Modal>
    int Go(CWnd &window, Modal modal) {
        if (next_ >= runs_.size()) {
            ADD_FAILURE() << "a window ran that the script does not expect";
            return IDCANCEL;
        }
        Run &run = runs_[next_++];
        int code;
        if (run.answer) {
            code = run.answer(window);
        } else {
            active_ = &window;
            steps_ = &run.steps;
            ::PostMessageA(Pump(), kStep, ++number_, 0);
            code = modal();
            active_ = nullptr;
        }
        codes.push_back(code);
        return code;
    }

    static void EndActive(int code) {
        if (auto *sheet = dynamic_cast<CPropertySheet *>(current_->active_)) sheet->EndDialog(code);
        else if (auto *dialog = dynamic_cast<CDialog *>(current_->active_)) dialog->EndDialog(code);
    }

    static LRESULT CALLBACK PumpProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
        Script *s = current_;
        if ((message == kStep || message == kEnd) && s != nullptr && wParam == s->number_ && s->active_ != nullptr &&
            ::IsWindow(s->active_->GetSafeHwnd())) {
            if (message == kEnd) {
                ADD_FAILURE() << "the script left the window open";
                EndActive(IDABORT);
                return 0;
            }
            const size_t index = static_cast<size_t>(lParam);
            if (index < s->steps_->size()) (*s->steps_)[index](*s->active_);
            ::PostMessageA(hWnd, index + 1 < s->steps_->size() ? kStep : kEnd, wParam, lParam + 1);
            return 0;
        }
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }

    // A message-only window of this thread that runs the steps.
    static HWND Pump() {
        static HWND window = nullptr;
        if (window != nullptr && ::IsWindow(window)) return window;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PumpProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "NorvaPageScriptPump";
        ::RegisterClassA(&wc);
        window = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        return window;
    }

    static inline Script *current_ = nullptr;
    std::vector<Run> runs_;
    size_t next_ = 0;
    CWnd *active_ = nullptr;
    std::vector<std::function<void(CWnd &)>> *steps_ = nullptr;
    static inline WPARAM number_ = 0;  // of the current run, over all scripts
    AppDialogRunner previousDialog_ = nullptr;
    AppSheetRunner previousSheet_ = nullptr;
};

}  // namespace pagescript
