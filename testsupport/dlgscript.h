// Drives modal dialogs of the shared services from a thread timer that keeps firing
// inside their modal loops: a script of steps, each run on the ticks until it says
// it is done. A script that stalls is bounded: after a number of ticks every dialog
// of the thread is cancelled and the script reports that it did not finish.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/aboutdlg.h"
#include "resources/resource.h"

namespace dlgscript {

using Step = std::function<bool()>;

struct Script {
    std::vector<Step> steps;
    size_t next = 0;
    int ticks = 0;
    int limit = 400;
    bool stalled = false;
    UINT_PTR timer = 0;
};

inline Script *&Current() {
    static Script *script = nullptr;
    return script;
}

inline BOOL CALLBACK CancelDialog(HWND window, LPARAM) {
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (std::string(cls) == "#32770") PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

inline void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    Script *script = Current();
    if (script == nullptr) return;
    if (script->next >= script->steps.size()) return;
    if (++script->ticks > script->limit) {
        script->stalled = true;
        script->next = script->steps.size();
        EnumThreadWindows(GetCurrentThreadId(), CancelDialog, 0);
        return;
    }
    // A step may run a nested modal loop: the script moves on before it does.
    const size_t at = script->next;
    if (script->steps[at]()) {
        if (script->next == at) ++script->next;
    }
}

// Starts the script; run the modal dialog afterwards, then Finish.
inline void Start(Script *script, UINT period = 40) {
    Current() = script;
    script->timer = SetTimer(nullptr, 0, period, OnTick);
}

// Whether every step was done.
inline bool Finish(Script *script) {
    KillTimer(nullptr, script->timer);
    Current() = nullptr;
    return !script->stalled && script->next >= script->steps.size();
}

inline BOOL CALLBACK FindDialogProc(HWND window, LPARAM lParam) {
    auto *want = reinterpret_cast<std::pair<std::string, HWND> *>(lParam);
    char cls[16] = "", title[256] = "";
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    if (std::string(cls) == "#32770" && IsWindowVisible(window) &&
        (want->first.empty() || std::string(title).find(want->first) != std::string::npos)) {
        want->second = window;
        return FALSE;
    }
    return TRUE;
}

// The thread's visible dialog whose caption holds the text (any with "").
inline HWND FindDialog(const std::string &caption) {
    std::pair<std::string, HWND> want(caption, nullptr);
    EnumThreadWindows(GetCurrentThreadId(), FindDialogProc, reinterpret_cast<LPARAM>(&want));
    return want.second;
}

/* ---- The owner of the shared dialogs ---- */

// The activity messages the owner heard: (dialog, value).
inline std::vector<std::pair<WPARAM, LPARAM>> &Activity() {
    static std::vector<std::pair<WPARAM, LPARAM>> log;
    return log;
}

inline LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ABOUTBOX_MSG_ACTIVITY) {
        Activity().push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A visible top-level window that logs the activity messages; the log starts empty.
inline HWND MakeOwner() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SharedDialogsOwner";
        registered = RegisterClassA(&wc) != 0;
    }
    Activity().clear();
    return CreateWindowExA(0, "SharedDialogsOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 600, 450,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// A request with the program's texts of the resource library, as its About command
// fills it; tests change what they try.
inline AboutBoxRequest ProgramRequest(HWND owner, HINSTANCE resources, int32_t titleId, int32_t activityValue) {
    AboutBoxRequest r = {};
    r.hWndOwner = owner;
    r.hIconModule = resources;
    r.nIconId = 128;
    r.hStringModule = resources;
    r.nCentredId = IDS_ABOUT_CENTRED;
    r.nTitleId = titleId;
    r.nNameId = IDS_ABOUT_NAME;
    r.nVersionFallbackId = IDS_ABOUT_VERSION_FALLBACK;
    r.nVersionId = IDS_ABOUT_VERSION;
    r.nBlock1FirstId = IDS_ABOUT_COPYRIGHT1;
    r.nBlock1Count = 2;
    r.nBlock2FirstId = IDS_ABOUT_NOTICE1;
    r.nBlock2Count = 5;
    r.pszExtraText = "";
    r.pszDiskPath = "C:\\";
    r.nActivityValue = activityValue;
    return r;
}

}  // namespace dlgscript
