// Linked into every test program: the process does not end while one of its threads
// is still starting.
//
// gtest starts a watcher thread for the main thread on its first thread-local value.
// A test program that finishes within a few milliseconds can return from main while
// that thread is still being set up; Wine (8.0) then kills the half-made thread during
// process exit and the whole process dies of SIGSEGV after "[  PASSED  ]", about once
// in a hundred runs of a fast program on a busy machine. A thread has finished its set-up
// once the loader calls the TLS callbacks for it, so at exit we wait, briefly, until every
// other thread of the process has been seen there.
#include <windows.h>
#include <tlhelp32.h>

namespace {

constexpr int kMaxThreads = 1024;
constexpr DWORD kMaxWaitMs = 3000;

SRWLOCK g_lock = SRWLOCK_INIT;
DWORD g_started[kMaxThreads];
int g_count = 0;

void Remember(DWORD id) {
    AcquireSRWLockExclusive(&g_lock);
    if (g_count < kMaxThreads) g_started[g_count++] = id;
    ReleaseSRWLockExclusive(&g_lock);
}

void Forget(DWORD id) {
    AcquireSRWLockExclusive(&g_lock);
    for (int i = 0; i < g_count; ++i) {
        if (g_started[i] == id) {
            g_started[i] = g_started[--g_count];
            break;
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
}

bool Started(DWORD id) {
    AcquireSRWLockShared(&g_lock);
    bool found = false;
    for (int i = 0; i < g_count && !found; ++i) found = g_started[i] == id;
    // A full table means we lost track: do not wait on what we cannot see.
    if (g_count >= kMaxThreads) found = true;
    ReleaseSRWLockShared(&g_lock);
    return found;
}

void NTAPI OnThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) Remember(GetCurrentThreadId());
    if (reason == DLL_THREAD_DETACH) Forget(GetCurrentThreadId());
}

// True when some other thread of this process has not reached its TLS callbacks yet.
bool AnyThreadStarting() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    const DWORD self = GetCurrentProcessId(), me = GetCurrentThreadId();
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    bool starting = false;
    for (BOOL more = Thread32First(snap, &te); more && !starting; more = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID == self && te.th32ThreadID != me && !Started(te.th32ThreadID)) {
            // It may also have ended meanwhile (a thread that is gone needs no wait).
            HANDLE h = OpenThread(SYNCHRONIZE, FALSE, te.th32ThreadID);
            if (h != nullptr) {
                starting = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
                CloseHandle(h);
            }
        }
    }
    CloseHandle(snap);
    return starting;
}

struct ExitGuard {
    ~ExitGuard() {
        const DWORD start = GetTickCount();
        while (AnyThreadStarting() && GetTickCount() - start < kMaxWaitMs) Sleep(1);
    }
} g_exitGuard;

}  // namespace

// The loader calls every pointer in the .CRT$XL? sections for each thread it attaches;
// _tls_used keeps the image's TLS directory in the link.
extern "C" {
extern const IMAGE_TLS_DIRECTORY _tls_used;
__attribute__((section(".CRT$XLN"), used)) PIMAGE_TLS_CALLBACK norva_thread_start_callback = OnThread;
}
const void *const norva_tls_directory_ref __attribute__((used)) = &_tls_used;
