// deskhold READY-FILE: holds the default desktop open for a whole test session. Wine
// closes a desktop a few seconds after its last process ends and starts it again for the
// next one; the desktop's clipboard manager, as it starts, empties the clipboard (it takes
// in the X display's empty selection). A test that had just put data there lost it to a
// desktop restarted by its own first window. This program starts the desktop, waits until
// the clipboard manager has done that, writes READY-FILE and stays until the session ends
// (scripts/wine-session.sh).
#include <windows.h>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const DWORD before = GetClipboardSequenceNumber();
    GetDesktopWindow();
    // The manager's window, then its first emptying; both bounded, the machine may be slow.
    const DWORD start = GetTickCount();
    while (FindWindowExA(HWND_MESSAGE, nullptr, "__wine_clipboard_manager", nullptr) == nullptr &&
           GetTickCount() - start < 60000)
        Sleep(100);
    const DWORD found = GetTickCount();
    while (GetClipboardSequenceNumber() == before && GetTickCount() - found < 10000) Sleep(100);
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    for (;;) Sleep(INFINITE);
}
