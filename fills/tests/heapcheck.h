// Heap checks for the tests that read damaged files. Under WINEDEBUG=warn+heap Wine fills
// the bytes after every block, but looks at them only when a heap is validated: the
// tests validate every heap of the process after each file, so a write past a block is
// reported (an "err:heap" line, which fails the ctest entry) at the file that made it.
#pragma once

#include <windows.h>

#include <vector>

namespace heapcheck {

/* The number of the process's heaps that fail validation. */
inline int BadHeaps() {
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    int bad = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) bad += HeapValidate(heaps[i], 0, nullptr) ? 0 : 1;
    return bad;
}

}  // namespace heapcheck
