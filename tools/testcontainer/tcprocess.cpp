/* Server processes and the drawing surfaces the container plays presentations into. */
#include "tools/testcontainer/testcontainerprivate.h"

using namespace tc;

// Server processes ------------------------------------------------------------------------

namespace tc {

// The step the command is in, for the watchdog's last word.
const char *volatile g_step = "start";
const DWORD g_startTicks = GetTickCount();
volatile DWORD g_stepTicks = GetTickCount();

// Each step with the time it began, so that a hung run tells how far it came and when.
void SetStep(const char *step) {
    g_step = step;
    Log("step=%s %lu", step, GetTickCount() - g_startTicks);
}

void NoteProgress() { g_stepTicks = GetTickCount(); }

// What a hung step waited on: every process of the session and every visible
// top-level window (a box or dialog another process waits on shows here).
BOOL CALLBACK LogHungWindow(HWND hWnd, LPARAM) {
    if (!IsWindowVisible(hWnd)) return TRUE;
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(hWnd, &pid);
    char title[128] = "";
    GetWindowTextA(hWnd, title, sizeof title);
    Log("hung.window=%lu %lu %s \"%s\" enabled=%d", pid, tid, ClassOf(hWnd).c_str(), title,
        IsWindowEnabled(hWnd) ? 1 : 0);
    return TRUE;
}

void LogHungState() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32 pe = {};
        pe.dwSize = sizeof pe;
        for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
            Log("hung.process=%lu parent=%lu threads=%lu %s", pe.th32ProcessID, pe.th32ParentProcessID,
                pe.cntThreads, pe.szExeFile);
        CloseHandle(snap);
    }
    EnumWindows(LogHungWindow, 0);
}

// A step hangs when nothing was logged within the timeout (every logged line is a call
// that came back). The limit is a step's, not the whole road's: on a busy machine the
// road's twenty steps together may take longer than any one of them may, and a slow
// road is not a hung one.
DWORD WINAPI Watchdog(LPVOID param) {
    const DWORD limit = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(param)) * 1000;
    // The last progress is read before the clock: read after it, a line logged in between
    // would make the difference wrap round and end a run that is going on as hung.
    for (;;) {
        const DWORD last = g_stepTicks;
        if (GetTickCount() - last >= limit) break;
        Sleep(500);
    }
    LogHungState();
    Log("end=failed hung %s", g_step);
    if (g_log) fflush(g_log);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

std::set<DWORD> ProcessesNamed(const std::string &exe) {
    std::set<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe)) {
        const char *base = strrchr(pe.szExeFile, '\\');
        base = base ? base + 1 : pe.szExeFile;
        if (lstrcmpiA(base, exe.c_str()) == 0) pids.insert(pe.th32ProcessID);
    }
    CloseHandle(snap);
    return pids;
}

DWORD NewProcess(const std::set<DWORD> &before, const std::string &exe) {
    for (DWORD pid : ProcessesNamed(exe))
        if (!before.count(pid)) return pid;
    return 0;
}

// Waits (pumping messages) for the process to end; returns the milliseconds it took or
// -1 when it was still running after timeoutMs.
long WaitProcessGone(DWORD pid, DWORD timeoutMs) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return 0;  // already gone
    DWORD start = GetTickCount();
    long result = -1;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) break;
        DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            result = static_cast<long>(GetTickCount() - start);
            break;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(h);
    return result;
}

// Drawing surfaces -----------------------------------------------------------------------

// Plays a Windows metafile of the given HIMETRIC extent into the whole surface, as a
// container plays a metafile picture: anisotropic mapping, viewport on the rectangle.
bool PlayMetafileInto(Surface &s, HMETAFILE hmf, int mm, int xExt, int yExt) {
    int saved = SaveDC(s.dc);
    SetMapMode(s.dc, mm == MM_ISOTROPIC ? MM_ISOTROPIC : MM_ANISOTROPIC);
    SetWindowOrgEx(s.dc, 0, 0, nullptr);
    SetWindowExtEx(s.dc, xExt > 0 ? xExt : s.w, yExt > 0 ? yExt : s.h, nullptr);
    SetViewportOrgEx(s.dc, 0, 0, nullptr);
    SetViewportExtEx(s.dc, s.w, s.h, nullptr);
    BOOL ok = PlayMetaFile(s.dc, hmf);
    RestoreDC(s.dc, saved);
    return ok != FALSE;
}

}  // namespace tc
