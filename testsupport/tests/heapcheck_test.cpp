// The heap check of the damaged-input tests (heapcheck.h) against a heap that is sound and
// one with bytes written past a block. The damage is done in a child copy of this program,
// on a private heap, with Wine's "err:heap" report switched off there: that line would fail
// this ctest entry as it fails the others.
#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testsupport/childrun.h"
#include "testsupport/heapcheck.h"

namespace {

TEST(HeapCheck, SoundHeapsPass) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    auto *block = static_cast<unsigned char *>(HeapAlloc(heap, 0, 20));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 20);  // every byte of the block, none past it
    EXPECT_EQ(testsupport::BadHeaps(), 0);
    EXPECT_HEAPS_SOUND("a sound heap");
    HeapFree(heap, 0, block);
    HeapDestroy(heap);
}

// Run only as the child of the next test (the prefix keeps it out of the normal run).
TEST(HeapCheckChild, DISABLED_WritePastABlockFailsTheCase) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    auto *block = static_cast<unsigned char *>(HeapAlloc(heap, 0, 20));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(testsupport::BadHeaps(), 0) << "sound before the write";
    // Four bytes past the end: inside the block's rounding, where no read of the heap's
    // own structures would trip over them, so only the tail check can see them.
    std::memset(block + 20, 0x5A, 4);
    EXPECT_NONFATAL_FAILURE(EXPECT_HEAPS_SOUND("case 7"), "after case 7");
    // The damaged heap fails one case, not every case after it.
    EXPECT_EQ(testsupport::BadHeaps(), 0);
    // Neither freed nor destroyed: the child ends here, and a damaged heap's free list
    // is not worth walking.
}

TEST(HeapCheck, WritePastABlockFailsTheCaseThatMadeIt) {
    // The child exits 0 only when the check failed the case, naming it, and kept quiet after.
    // Its heaps keep their tail checks; only Wine's report of the damage is left out.
    const DWORD code = testsupport::RunSelfChild(
        "HeapCheckChild.*", {{"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}, {"WINEDEBUG", "warn+heap,err-heap"}});
    EXPECT_EQ(code, 0u);
}

}  // namespace

namespace {

// Run only as the children of the next test: two cases end, the third never does, or ends
// after a wait. The limits are set short by the parent.
void TwoCasesEnd() {
    EXPECT_HEAPS_SOUND("case 1");
    EXPECT_HEAPS_SOUND("case 2");
}

TEST(CaseWatchChild, DISABLED_ACaseThatWorksOnEndsTheProcess) {
    TwoCasesEnd();
    volatile unsigned spin = 0;
    for (;;) ++spin;
}

TEST(CaseWatchChild, DISABLED_ACaseThatWaitsOnEndsTheProcess) {
    TwoCasesEnd();
    Sleep(20000);
    ADD_FAILURE() << "the watch let the case wait on";
}

// A case that gets the processor in short bursts, as on a loaded machine at a low priority:
// longer by the clock than either limit, but light on work.
TEST(CaseWatchChild, DISABLED_ACaseThatWorksSlowlyPasses) {
    TwoCasesEnd();
    for (int burst = 0; burst < 6; ++burst) {
        const ULONGLONG from = testsupport::ProcessCpuMs();
        while (testsupport::ProcessCpuMs() < from + 40) {
        }
        Sleep(450);
    }
    EXPECT_HEAPS_SOUND("case 3");
}

// A process starved outright: its watchdog does not look for longer than the wait limit,
// and the case works again when it does.
TEST(CaseWatchChild, DISABLED_ACaseOfAStarvedProcessPasses) {
    TwoCasesEnd();
    HANDLE watchdog = testsupport::CaseWatch::Get().thread;
    ASSERT_NE(SuspendThread(watchdog), static_cast<DWORD>(-1));
    Sleep(3000);
    ResumeThread(watchdog);
    const ULONGLONG from = testsupport::ProcessCpuMs();
    while (testsupport::ProcessCpuMs() < from + 40) {
    }
    EXPECT_HEAPS_SOUND("case 3");
}

// The processor time the process used decides (3); the clock decides only for a case during
// which the process does no work at all, at its own limit (4).
TEST(CaseWatch, ACaseOverALimitEndsTheProcessWithItsCode) {
    const struct {
        const char *child;
        const char *limit, *waitLimit;
        DWORD code;
    } cases[] = {
        {"ACaseThatWorksOnEndsTheProcess", "1000", "30000", 3},
        {"ACaseThatWaitsOnEndsTheProcess", "1000", "1500", 4},
        {"ACaseThatWorksSlowlyPasses", "500", "2000", 0},
        {"ACaseOfAStarvedProcessPasses", "500", "2500", 0},
    };
    for (const auto &c : cases) {
        const DWORD code = testsupport::RunSelfChild(
            std::string("CaseWatchChild.DISABLED_") + c.child,
            {{"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}, {"NORVA_CASE_LIMIT_MS", c.limit},
             {"NORVA_CASE_WAIT_LIMIT_MS", c.waitLimit}});
        EXPECT_EQ(code, c.code) << c.child;
    }
}

// Memory held past the ceiling fails the case that weighs it (one in sixteen in the suite).
TEST(CaseWatch, MemoryPastTheCeilingFailsACase) {
    void *held = VirtualAlloc(nullptr, testsupport::kCaseMemoryCeiling + (16u << 20), MEM_COMMIT | MEM_RESERVE,
                              PAGE_READWRITE);
    ASSERT_NE(held, nullptr);
    EXPECT_NONFATAL_FAILURE(for (int i = 0; i < 16; ++i) EXPECT_HEAPS_SOUND("case " << i),
                            "more memory than the ceiling");
    VirtualFree(held, 0, MEM_RELEASE);
}

// The memory the process holds is counted whichever way it was taken.
TEST(CaseWatch, CommittedBytesSeeHeapAndVirtualBlocks) {
    const size_t before = testsupport::CommittedBytes();
    void *block = VirtualAlloc(nullptr, 8u << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    HANDLE heap = HeapCreate(0, 0, 0);
    void *big = HeapAlloc(heap, 0, 6u << 20);
    ASSERT_NE(big, nullptr);
    const size_t during = testsupport::CommittedBytes();
    EXPECT_GE(during, before + (14u << 20) - (64u << 10));
    HeapDestroy(heap);
    VirtualFree(block, 0, MEM_RELEASE);
    EXPECT_LT(testsupport::CommittedBytes(), during - (12u << 20));
}

// The weighing passes over a module in one step: every region within the span it steps over
// belongs to that module, and the sum is the one a walk region by region finds.
TEST(CaseWatch, CommittedBytesStepOnlyOverModules) {
    int modules = 0;
    MEMORY_BASIC_INFORMATION mbi, inner;
    const char *at = nullptr;
    while (VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi) {
        const char *end = testsupport::ImageEnd(mbi);
        const char *regionEnd = static_cast<const char *>(mbi.BaseAddress) + mbi.RegionSize;
        if (end > regionEnd) {
            ++modules;
            for (const char *in = regionEnd; in < end;) {
                ASSERT_EQ(VirtualQuery(in, &inner, sizeof inner), sizeof inner);
                EXPECT_EQ(inner.Type, static_cast<DWORD>(MEM_IMAGE)) << "at " << static_cast<const void *>(in);
                EXPECT_EQ(inner.AllocationBase, mbi.AllocationBase) << "at " << static_cast<const void *>(in);
                in = static_cast<const char *>(inner.BaseAddress) + inner.RegionSize;
            }
        }
        if (end <= at) break;
        at = end;
    }
    EXPECT_GT(modules, 5) << "the program, the runtime and the system's modules";

    void *block = VirtualAlloc(nullptr, 3u << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1u << 20, nullptr);
    ASSERT_NE(mapping, nullptr);
    void *view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    // Another thread of the process may take or give back pages between two walks.
    size_t walked = 0, stepped = 0, again = 1;
    for (int tries = 0; tries < 5 && walked != again; ++tries) {
        walked = testsupport::CommittedBytes(true);
        stepped = testsupport::CommittedBytes();
        again = testsupport::CommittedBytes(true);
    }
    EXPECT_EQ(walked, again);
    EXPECT_EQ(stepped, walked);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace
