/* Server processes and the drawing surfaces the container plays presentations into. */
#include "tools/testcontainer/testcontainerprivate.h"

using namespace tc;

// Server processes ------------------------------------------------------------------------

namespace tc {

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
