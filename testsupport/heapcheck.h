// Heap checks for the tests that feed damaged, mutated or random input to a reader. Under
// WINEDEBUG=warn+heap Wine fills the bytes after every block, but looks at them only when a
// heap is validated: such a test validates every heap of the process after each case, so a
// write past a block fails the case that made it (and Wine's "err:heap" line fails the
// ctest entry, see norva_test_heap_checks in cmake/NorvaTesting.cmake).
//
// The same check watches the campaign's cases, from one check to the next within a test:
// a case that works or waits past the case limits ends the process naming the last case
// finished, a crash names it too, and the memory the process holds after a case may not
// pass the allocation ceiling (committed private and mapped pages, which covers the C runtime's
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
#include <csignal>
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

// What HeapBytesInUse may grow by, whatever the code under test does, when a heap adds a
// block of records of its own (about 700 bytes under Wine); a leak of a refused input is
// more.
constexpr long long kHeapRecordSlack = 1024;

// Bytes in the busy blocks of every heap of the process: a walk of each heap, too slow
// for every case; for a test that compares before and after many. Under heap checking a
// freed block waits in a queue of a thousand before it is free (a late write to it is then
// found) and walks as busy: as many tiny blocks freed first push the real ones out.
inline size_t HeapBytesInUse() {
    HANDLE heaps[1024];
    const DWORD count = std::min<DWORD>(GetProcessHeaps(1024, heaps), 1024);
    size_t sum = 0;
    for (DWORD i = 0; i < count; ++i) {
        for (int k = 0; k < 2048; ++k)
            if (void *p = HeapAlloc(heaps[i], 0, 1)) HeapFree(heaps[i], 0, p);
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = nullptr;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) sum += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return sum;
}

// The allocation ceiling: what the process may hold after any case.
constexpr size_t kCaseMemoryCeiling = size_t(256) << 20;

// The end of the loaded image whose first region (its headers) `mbi` describes: a module is
// one view of its SizeOfImage, however many regions its sections' protections cut it into.
// Anything else, or headers that cannot be read, gives the region's own end.
inline const char *ImageEnd(const MEMORY_BASIC_INFORMATION &mbi) {
    const char *base = static_cast<const char *>(mbi.BaseAddress);
    const char *end = base + mbi.RegionSize;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (mbi.Type != MEM_IMAGE || mbi.State != MEM_COMMIT || mbi.BaseAddress != mbi.AllocationBase ||
        !(mbi.Protect & readable) || (mbi.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
        mbi.RegionSize < sizeof(IMAGE_DOS_HEADER))
        return end;
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 ||
        static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > mbi.RegionSize)
        return end;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return end;
    const size_t size = (size_t(nt->OptionalHeader.SizeOfImage) + 0xFFF) & ~size_t(0xFFF);
    return std::max(end, base + size);
}

// Pages the process holds that are not loaded images: every heap, GlobalAlloc and
// VirtualAlloc block, mapped views. (Wine's process memory counters stay at their start
// value, so the address space is walked instead. Under the emulation a query costs some
// ten microseconds of processor and the modules' sections are two thirds of the regions,
// so a module is passed over in one step; `everyRegion` walks them all, for the check
// that the step misses nothing.)
inline size_t CommittedBytes(bool everyRegion = false) {
    size_t sum = 0;
    MEMORY_BASIC_INFORMATION mbi;
    const char *at = nullptr;
    while (VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi) {
        if (mbi.State == MEM_COMMIT && mbi.Type != MEM_IMAGE) sum += mbi.RegionSize;
        const char *next = everyRegion ? static_cast<const char *>(mbi.BaseAddress) + mbi.RegionSize : ImageEnd(mbi);
        if (next <= at) break;
        at = next;
    }
    return sum;
}

// The most processor time a case may use: 10 s in the full campaign (scripts/long-tests.sh);
// the suite's sample allows a minute. A case is judged by the time the process spent
// working on it, not by the clock, so a machine loaded by others slows a case without
// failing it. A case that waits without working (a deadlock) is ended by the clock alone,
// at a far larger limit. NORVA_CASE_LIMIT_MS and NORVA_CASE_WAIT_LIMIT_MS set other limits
// (the watch's own test uses short ones).
inline DWORD LimitFromEnvironment(const char *name, DWORD fallback) {
    const char *set = std::getenv(name);
    return set && *set ? static_cast<DWORD>(std::strtoul(set, nullptr, 10)) : fallback;
}
inline DWORD CaseLimitMs() {
    static const DWORD limit = LimitFromEnvironment("NORVA_CASE_LIMIT_MS", LongTests() ? 10000u : 60000u);
    return limit;
}
inline DWORD CaseWaitLimitMs() {
    static const DWORD limit = LimitFromEnvironment("NORVA_CASE_WAIT_LIMIT_MS", 120000u);
    return limit;
}

// Processor time, user and kernel, in milliseconds. The whole process's counts every thread
// a case starts. Under Wine these are the Unix process's and thread's own counts (times(2),
// /proc), which the processor emulation passes through, so the emulation's work counts too.
inline ULONGLONG CpuMs(const FILETIME &kernel, const FILETIME &user) {
    const auto ticks = [](const FILETIME &t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 10000;
}
inline ULONGLONG ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    return GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) ? CpuMs(kernel, user) : 0;
}
inline ULONGLONG ThreadCpuMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    return GetThreadTimes(thread, &created, &exited, &kernel, &user) ? CpuMs(kernel, user) : 0;
}

// One watch per process: the processor time and name of the last case that ended, and the
// test it belongs to. A watchdog thread ends the process when the next case of the same test
// has used more processor time than the limit (exit code 3) or the process has done no work
// for the clock's limit (exit code 4); an unhandled exception names the last case before
// Wine's report.
struct CaseWatch {
    // The case's start, written by the case's thread: `stamp` changes with every case and is
    // odd while the start is written, so the watchdog never judges one case by another's.
    std::atomic<unsigned> stamp{0};
    std::atomic<ULONGLONG> sinceCpu{0};
    std::atomic<const void *> test{nullptr};
    char label[200] = {};
    HANDLE thread = nullptr;

    static CaseWatch &Get() {
        static CaseWatch watch;
        return watch;
    }

    static const void *CurrentTest() { return ::testing::UnitTest::GetInstance()->current_test_info(); }

    static void Stop(const char *what, ULONGLONG ran, DWORD limit, UINT code) {
        std::printf("\ncase watch: the case after \"%s\" has %s for %lu ms (limit %lu ms)\n", Get().label, what,
                    static_cast<unsigned long>(ran), static_cast<unsigned long>(limit));
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), code);
    }

    // A case that waits is judged by the clock only while the process does no work at all:
    // on a loaded machine, at a low priority, a case may get the processor for a few
    // milliseconds a second, and it still makes progress. The watchdog's own time is left
    // out, and a change within the counters' 10 ms grain is not work. A process starved
    // outright does no work and the watchdog does not look either: a look counts at most a
    // second of waiting, so a gap in the looks is not taken for a deadlock.
    static DWORD WINAPI Run(void *) {
        CaseWatch &w = Get();
        ULONGLONG workSeen = 0;
        DWORD waited = 0;
        DWORD looked = GetTickCount();
        unsigned stampSeen = ~0u;
        for (;;) {
            Sleep(500);
            const DWORD now = GetTickCount();
            const DWORD gap = std::min<DWORD>(now - looked, 1000);
            looked = now;
            const ULONGLONG cpu = ProcessCpuMs();
            const ULONGLONG work = cpu - std::min(cpu, ThreadCpuMs(GetCurrentThread()));
            // A case is judged from the second look at it on, and only when its start did not
            // change meanwhile: otherwise a case that ends between the reads could look as if
            // it had run for 49 days, or for the work of several cases.
            const unsigned stamp = w.stamp.load();
            const void *test = w.test.load();
            const ULONGLONG sinceCpu = w.sinceCpu.load();
            const bool judged = test && test == CurrentTest() && !(stamp & 1) && stamp == stampSeen &&
                                stamp == w.stamp.load() && cpu >= sinceCpu;
            if (!judged || work > workSeen + 20 || work + 20 < workSeen) {
                workSeen = work;
                waited = 0;
                stampSeen = stamp;
                if (!judged) continue;
            } else {
                waited += gap;
            }
            if (cpu - sinceCpu > CaseLimitMs()) Stop("worked", cpu - sinceCpu, CaseLimitMs(), 3);
            if (waited > CaseWaitLimitMs()) Stop("waited without working", waited, CaseWaitLimitMs(), 4);
        }
    }

    // abort() (a failed check of the standard library, an exception nobody caught, the runtime
    // out of thread slots) ends the process with code 3 and nothing on stdout: the case goes
    // there first, with the modules of the calls on the way (code built without frame
    // pointers cuts that list short, but its first entries name the module that gave up).
    static void Aborted(int) {
        std::printf("\ncase watch: the process aborted in the case after \"%s\"; calls:", Get().label);
        void *calls[24];
        const USHORT n = RtlCaptureStackBackTrace(1, 24, calls, nullptr);
        for (USHORT i = 0; i < n; ++i) {
            HMODULE module = nullptr;
            char name[MAX_PATH] = "?";
            if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCSTR>(calls[i]), &module))
                GetModuleFileNameA(module, name, sizeof name);
            const char *base = std::strrchr(name, '\\');
            std::printf(" %s+%lx", base ? base + 1 : name,
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(calls[i]) - reinterpret_cast<uintptr_t>(module)));
        }
        std::printf("\n");
        std::fflush(stdout);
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
            std::signal(SIGABRT, Aborted);
            thread = CreateThread(nullptr, 0, Run, nullptr, 0, nullptr);
            if (LongTests()) ::testing::UnitTest::GetInstance()->listeners().Append(new Tally);
        }
        const void *current = CurrentTest();
        const ULONGLONG cpu = ProcessCpuMs();
        if (current != test.load() || ended == 0) {
            ended = 0;
            started = GetTickCount();
            startedCpu = cpu;
            checkTicks = 0;
            most = 0;
            mostLabel[0] = 0;
        } else if (cpu - sinceCpu.load() >= most) {
            most = cpu - sinceCpu.load();
            std::snprintf(mostLabel, sizeof mostLabel, "%s", name.c_str());
        }
        test = nullptr;
        std::snprintf(label, sizeof label, "%s", name.c_str());
        ++stamp;
        sinceCpu = cpu;
        ++stamp;
        test = current;
        // The long run tells how far it has come, every thousand cases and at least once a
        // minute: a campaign stopped from outside still gives its count.
        const DWORD now = GetTickCount();
        if ((++ended % 1000 == 0 || now - told > 60000) && LongTests()) {
            told = now;
            std::printf("case watch: %u cases of this test ended in %lu s, the last \"%s\"; processor %lu s, "
                        "of it the checks after the cases %lu s\n",
                        ended, static_cast<unsigned long>((now - started) / 1000), label,
                        static_cast<unsigned long>((cpu - startedCpu) / 1000), CheckSeconds());
            std::fflush(stdout);
        }
    }
    unsigned ended = 0;
    DWORD started = 0;
    ULONGLONG startedCpu = 0;
    // The clock time the checks after the cases took (heaps validated, memory weighed), so
    // a slow campaign tells whether its time goes to its cases or to their checks.
    LONGLONG checkTicks = 0;
    unsigned long CheckSeconds() const {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<unsigned long>(checkTicks / f.QuadPart);
    }
    DWORD told = 0;
    ULONGLONG most = 0;  // the most processor time one case of this test took
    char mostLabel[200] = {};

    // The long run's count of each test's cases, for scripts/long-tests.sh's table.
    struct Tally : ::testing::EmptyTestEventListener {
        void OnTestEnd(const ::testing::TestInfo &info) override {
            CaseWatch &w = Get();
            if (w.test.load() != &info || w.ended == 0) return;
            std::printf("case watch: %s.%s: %u cases in %lu s; the most processor time of one: %lu ms, \"%s\"\n",
                        info.test_suite_name(), info.name(), w.ended,
                        static_cast<unsigned long>((GetTickCount() - w.started) / 1000),
                        static_cast<unsigned long>(w.most), w.mostLabel);
            std::fflush(stdout);
        }
    };
};

}  // namespace testsupport

// Fails the current test, naming the case (anything that streams into a gtest message),
// when a heap of the process no longer validates.
// Then checks the memory the process holds against the ceiling and times the next case.
#define EXPECT_HEAPS_SOUND(label)                                                                          \
    do {                                                                                                   \
        LARGE_INTEGER checkFrom_, checkTo_;                                                                \
        QueryPerformanceCounter(&checkFrom_);                                                              \
        EXPECT_EQ(::testsupport::BadHeaps(), 0) << "a heap fails validation (a write outside a block) after " \
                                                << label;                                                  \
        if (::testsupport::CaseWatch::Get().MemoryDue()) {                                                 \
            EXPECT_LE(::testsupport::CommittedBytes(), ::testsupport::kCaseMemoryCeiling)                  \
                << "the process holds more memory than the ceiling after " << label;                       \
        }                                                                                                  \
        QueryPerformanceCounter(&checkTo_);                                                                \
        ::testsupport::CaseWatch::Get().checkTicks += checkTo_.QuadPart - checkFrom_.QuadPart;             \
        std::ostringstream caseName_;                                                                      \
        caseName_ << label;                                                                                \
        ::testsupport::CaseWatch::Get().Ended(caseName_.str());                                            \
    } while (0)
