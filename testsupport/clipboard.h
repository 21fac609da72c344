// The clipboard as the tests fill and read it. Another program of the session can hold the
// clipboard open for a moment (Wine's clipboard manager handing the X selection to a program
// of another server, such as a campaign running beside this one), so opening it waits a
// little, as an interactive program would, instead of failing at once.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

namespace testsupport {

inline bool OpenClipboardSoon(HWND owner) {
    for (int tries = 0; tries < 500; ++tries) {
        if (OpenClipboard(owner)) return true;
        Sleep(10);
    }
    return false;
}

// Empties the clipboard and, with a format, puts the bytes on it in that format.
inline bool PutOnClipboard(HWND owner, UINT format, const void *bytes, size_t size) {
    if (!OpenClipboardSoon(owner)) return false;
    EmptyClipboard();
    bool put = true;
    if (format != 0) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size == 0 ? 1 : size);
        if (size != 0) std::memcpy(GlobalLock(block), bytes, size), GlobalUnlock(block);
        put = SetClipboardData(format, block) != nullptr;
        if (!put) GlobalFree(block);
    }
    CloseClipboard();
    return put;
}

// The bytes on the clipboard in the format (empty when there are none).
inline std::vector<BYTE> ClipboardBlock(UINT format) {
    std::vector<BYTE> bytes;
    if (!OpenClipboardSoon(nullptr)) return bytes;
    if (HANDLE h = GetClipboardData(format)) {
        const BYTE *p = static_cast<const BYTE *>(GlobalLock(h));
        if (p != nullptr) bytes.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return bytes;
}

}  // namespace testsupport
