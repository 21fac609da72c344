// Heap checks for the tests that feed damaged, mutated or random input to a reader. Under
// WINEDEBUG=warn+heap Wine fills the bytes after every block, but looks at them only when a
// heap is validated: such a test validates every heap of the process after each case, so a
// write past a block fails the case that made it (and Wine's "err:heap" line fails the
// ctest entry, see norva_test_heap_checks in cmake/NorvaTesting.cmake).
//
// The same check watches the campaign's cases, from one check to the next within a test:
// a case that runs past the case limit ends the process naming the last case finished, a
// crash names it too, and the memory the process holds after a case may not pass the
// allocation ceiling (committed private and mapped pages, which covers the C runtime's
// heap, the process heap, GlobalAlloc and VirtualAlloc alike; weighed after every case of
// the long run and every sixteenth of the suite's sample).
//
//     for (...) {
//         ... one damaged file ...
//         EXPECT_HEAPS_SOUND("file " << name);
//     }
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "testsupport/campaign.h"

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

// The allocation ceiling: what the process may hold after any case.
constexpr size_t kCaseMemoryCeiling = size_t(256) << 20;

// Pages the process holds that are not loaded images: every heap, GlobalAlloc and
// VirtualAlloc block, mapped views. (Wine's process memory counters stay at their start
// value, so the address space is walked instead: a millisecond or two.)
inline size_t CommittedBytes() {
    size_t sum = 0;
    MEMORY_BASIC_INFORMATION mbi;
    const char *at = nullptr;
    while (VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi) {
        if (mbi.State == MEM_COMMIT && mbi.Type != MEM_IMAGE) sum += mbi.RegionSize;
        const char *next = static_cast<const char *>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return sum;
}

// The longest a case may run: 10 s in the full campaign (scripts/long-tests.sh); the
// suite's sample runs beside the other tests on a loaded machine and allows a minute.
// NORVA_CASE_LIMIT_MS sets another limit (the watch's own test uses a short one).
inline DWORD CaseLimitMs() {
    static const DWORD limit = [] {
        const char *set = std::getenv("NORVA_CASE_LIMIT_MS");
        return set && *set ? static_cast<DWORD>(std::strtoul(set, nullptr, 10)) : LongTests() ? 10000u : 60000u;
    }();
    return limit;
}

// One watch per process: the time and name of the last case that ended, and the test it
// belongs to. A watchdog thread ends the process when the next case of the same test has
// run past the limit; an unhandled exception names the last case before Wine's report.
struct CaseWatch {
    std::atomic<DWORD> since{0};
    std::atomic<const void *> test{nullptr};
    char label[200] = {};
    HANDLE thread = nullptr;

    static CaseWatch &Get() {
        static CaseWatch watch;
        return watch;
    }

    static const void *CurrentTest() { return ::testing::UnitTest::GetInstance()->current_test_info(); }

    static DWORD WINAPI Run(void *) {
        CaseWatch &w = Get();
        for (;;) {
            Sleep(500);
            const void *test = w.test.load();
            if (!test || test != CurrentTest()) continue;
            // The case's start is read before the clock: read the other way round, a case
            // that ends between the two reads looks as if it had run for 49 days.
            const DWORD since = w.since.load();
            const DWORD ran = GetTickCount() - since;
            if (static_cast<LONG>(ran) > 0 && ran > CaseLimitMs()) {
                std::printf("\ncase watch: the case after \"%s\" has run for %lu ms (limit %lu ms): it hangs\n",
                            w.label, static_cast<unsigned long>(ran), static_cast<unsigned long>(CaseLimitMs()));
                std::fflush(stdout);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    }

    static LONG WINAPI Crashed(EXCEPTION_POINTERS *e) {
        std::printf("\ncase watch: exception %08lx at %p in the case after \"%s\"\n",
                    static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode),
                    e->ExceptionRecord->ExceptionAddress, Get().label);
        std::fflush(stdout);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    // Whether this case's end weighs the process's memory: every case in the long run, every
    // sixteenth in the suite's sample (a walk of the address space takes a few milliseconds
    // under the emulation, and memory a case keeps stays to be seen by a later one).
    bool MemoryDue() { return LongTests() || cases++ % 16 == 0; }
    unsigned cases = 0;

    // A case has ended: the next one is timed from now.
    void Ended(const std::string &name) {
        if (!thread) {
            SetUnhandledExceptionFilter(Crashed);
            thread = CreateThread(nullptr, 0, Run, nullptr, 0, nullptr);
        }
        const void *current = CurrentTest();
        if (current != test.load() || ended == 0) {
            ended = 0;
            started = GetTickCount();
        }
        test = nullptr;
        std::snprintf(label, sizeof label, "%s", name.c_str());
        since = GetTickCount();
        test = current;
        // The long run tells how far it has come: a stopped campaign still gives its count.
        if (++ended % 1000 == 0 && LongTests()) {
            std::printf("case watch: %u cases of this test ended in %lu s, the last \"%s\"\n", ended,
                        static_cast<unsigned long>((since - started) / 1000), label);
            std::fflush(stdout);
        }
    }
    unsigned ended = 0;
    DWORD started = 0;
};

}  // namespace testsupport

// Fails the current test, naming the case (anything that streams into a gtest message),
// when a heap of the process no longer validates.
// Then checks the memory the process holds against the ceiling and times the next case.
#define EXPECT_HEAPS_SOUND(label)                                                                          \
    do {                                                                                                   \
        EXPECT_EQ(::testsupport::BadHeaps(), 0) << "a heap fails validation (a write outside a block) after " \
                                                << label;                                                  \
        if (::testsupport::CaseWatch::Get().MemoryDue()) {                                                 \
            EXPECT_LE(::testsupport::CommittedBytes(), ::testsupport::kCaseMemoryCeiling)                  \
                << "the process holds more memory than the ceiling after " << label;                       \
        }                                                                                                  \
        std::ostringstream caseName_;                                                                      \
        caseName_ << label;                                                                                \
        ::testsupport::CaseWatch::Get().Ended(caseName_.str());                                            \
    } while (0)
