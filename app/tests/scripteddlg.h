// A modal dialog run by a test: once the dialog is up, a posted message runs the
// test's script inside it, and the script ends the dialog. A guard timer ends a run
// that the script failed to end (the run then reports it), so no test waits on a box.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <type_traits>

namespace scripteddlg {

constexpr UINT kRunScript = WM_APP + 58;
constexpr UINT_PTR kGuardTimer = 0x5A58;

// Self: a class derived from Scripted that the script receives (itself when void).
template <class Base, class Self = void>
class Scripted : public Base {
public:
    using Base::Base;
    using ScriptTarget = std::conditional_t<std::is_void_v<Self>, Scripted, Self>;
    std::function<void(ScriptTarget &)> script;
    bool ran = false, timedOut = false;

    HWND Item(int id) const { return ::GetDlgItem(this->m_hWnd, id); }
    std::string Text(int id) const {
        char text[512] = "";
        ::GetWindowTextA(Item(id), text, sizeof text);
        return text;
    }
    // A control's notification as the control sends it.
    void Notify(int id, int code) {
        ::SendMessageA(this->m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
    }
    void Ok() { ::SendMessageA(this->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
    int FocusId() const { return ::GetDlgCtrlID(::GetFocus()); }
    bool Open() const { return ::IsWindow(this->m_hWnd) && ::IsWindowVisible(this->m_hWnd); }
    std::vector<std::string> ListEntries(int id) const {
        std::vector<std::string> out;
        const int n = static_cast<int>(::SendMessageA(Item(id), LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[256] = "";
            ::SendMessageA(Item(id), LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    // Puts the list's caret and selection on the first entry beginning with the text.
    int Choose(int id, const char *prefix) {
        const int at = static_cast<int>(
            ::SendMessageA(Item(id), LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(prefix)));
        ::SendMessageA(Item(id), LB_SETCURSEL, at, 0);
        return at;
    }

protected:
    BOOL OnInitDialog() override {
        const BOOL result = Base::OnInitDialog();
        this->PostMessage(kRunScript);
        this->SetTimer(kGuardTimer, 20000, nullptr);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kRunScript) {
            ran = true;
            if (script) script(static_cast<ScriptTarget &>(*this));
            return 0;
        }
        if (message == WM_TIMER && wParam == kGuardTimer) {
            timedOut = true;
            this->KillTimer(kGuardTimer);
            this->EndDialog(IDABORT);
            return 0;
        }
        return Base::WindowProc(message, wParam, lParam);
    }
};

// Runs the dialog modally; the script must have run and ended it.
template <class Dialog>
int RunScripted(Dialog &dlg) {
    const int result = dlg.DoModal();
    EXPECT_TRUE(dlg.ran) << "the dialog did not come up";
    EXPECT_FALSE(dlg.timedOut) << "the test did not end the dialog";
    return result;
}

}  // namespace scripteddlg
