// Heap checks for the tests that feed damaged, mutated or random input to a reader. Under
// WINEDEBUG=warn+heap Wine fills the bytes after every block, but looks at them only when a
// heap is validated: such a test validates every heap of the process after each case, so a
// write past a block fails the case that made it (and Wine's "err:heap" line fails the
// ctest entry, see norva_test_heap_checks in cmake/NorvaTesting.cmake).
//
//     for (...) {
//         ... one damaged file ...
//         EXPECT_HEAPS_SOUND("file " << name);
//     }
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

// The number of the process's heaps that fail validation now: the process heap, the C
// runtime's and each heap a library made (GetProcessHeaps). A heap found damaged is not
// validated again while it lives, so its damage fails only the case that made it, not
// every case after it. Nothing here allocates: the process heap may be the damaged one.
inline int BadHeaps() {
    static HANDLE reported[64];
    static DWORD reportedCount = 0;
    HANDLE heaps[1024];
    const DWORD count = std::min<DWORD>(GetProcessHeaps(1024, heaps), 1024);
    const auto listed = [&](HANDLE h) { return std::find(heaps, heaps + count, h) != heaps + count; };
    // A heap destroyed since leaves the list; its handle may come back as a new heap.
    reportedCount = static_cast<DWORD>(std::remove_if(reported, reported + reportedCount,
                                                      [&](HANDLE h) { return !listed(h); }) - reported);
    int bad = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (std::find(reported, reported + reportedCount, heaps[i]) != reported + reportedCount) continue;
        if (!HeapValidate(heaps[i], 0, nullptr)) {
            if (reportedCount < 64) reported[reportedCount++] = heaps[i];
            ++bad;
        }
    }
    return bad;
}

}  // namespace testsupport

// Fails the current test, naming the case (anything that streams into a gtest message),
// when a heap of the process no longer validates.
#define EXPECT_HEAPS_SOUND(label) \
    EXPECT_EQ(::testsupport::BadHeaps(), 0) << "a heap fails validation (a write outside a block) after " << label
