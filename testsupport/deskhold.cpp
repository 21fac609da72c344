// deskhold READY-FILE: holds the default desktop open for a whole test session. Wine
// closes a desktop a few seconds after its last process ends and starts it again for the
// next one; the desktop's clipboard manager, as it starts, empties the clipboard (it takes
// in the X display's empty selection). A test that had just put data there lost it to a
// desktop restarted by its own first window. This program starts the desktop, waits until
// the clipboard manager has done that, writes READY-FILE and stays until the session ends
// (scripts/wine-session.sh).
#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const DWORD before = GetClipboardSequenceNumber();
    GetDesktopWindow();
    // The manager's window: no bound of its own, the session gives the whole start five
    // minutes and says so when they run out. Its first emptying is bounded, as a manager
    // that finds the clipboard already empty may not empty it again; the ready file says
    // whether it was seen.
    while (FindWindowExA(HWND_MESSAGE, nullptr, "__wine_clipboard_manager", nullptr) == nullptr) Sleep(100);
    const DWORD found = GetTickCount();
    while (GetClipboardSequenceNumber() == before && GetTickCount() - found < 30000) Sleep(100);
    const char *said = GetClipboardSequenceNumber() != before ? "emptied=1\n" : "emptied=0\n";
    // Written whole under another name, so the session never reads it half made.
    const std::string part = std::string(argv[1]) + ".part";
    HANDLE ready = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(ready, said, static_cast<DWORD>(strlen(said)), &written, nullptr);
        CloseHandle(ready);
        MoveFileExA(part.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING);
    }
    for (;;) Sleep(INFINITE);
}
