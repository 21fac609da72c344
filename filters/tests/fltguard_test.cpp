// The filter guard: faults inside a filter library end the call with the mapped error
// number, the process and its exception chain go on; error texts; entry names; the
// record layouts (written out for the Python cross-check).
#include <gtest/gtest.h>
#include <windows.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "filters/fltguard.h"
#include "filters/fltprotocol.h"
#include "testsupport/emulation.h"

namespace {

// Reads the head of this thread's chain of exception handler records, which 32-bit x86 Windows
// keeps at fs:0. The asm is volatile so that the reads before and after a guarded call are both
// made, rather than one value being reused.
void *ChainHead() {
    void *head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// Stores the x87 control word, which holds the exception mask bits. fnstcw does so without first
// raising pending floating-point exceptions, so the check itself cannot fault.
uint16_t ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

// The guard hands its callee a single void pointer, so the entry point and its two arguments
// travel together in this record.
struct Call {
    FilterEntryProc entry;
    uint32_t code;
    FilterRequest *request;
};

// Adapter from the guard's one-argument call to a filter entry. What the entry returns becomes the
// result of FltGuardCall when nothing faults, as the 42 from code 99 shows.
uint32_t CallEntry(void *context) {
    Call *c = static_cast<Call *>(context);
    return c->entry(c->code, c->request);
}

// Loads the probe library afresh for each test. The assertions in SetUp are fatal, so a missing
// library or entry point skips the test body instead of calling through a null pointer.
class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = LoadLibraryA("guardprobe.dll");
        ASSERT_NE(library_, nullptr);
        // The step through void * avoids GCC's warning about casting between unlike function
        // types.
        entry_ = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void *>(GetProcAddress(library_, "FilterEntry")));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override { FreeLibrary(library_); }
    HMODULE library_ = nullptr;
    FilterEntryProc entry_ = nullptr;
};

TEST_F(Guard, FaultsInAFilterMapToErrorNumbers) {
    // The skip returns from the whole test, so the check with code 99 at the end does not run
    // under emulation either.
    if (testsupport::ProcessorIsEmulated())
        GTEST_SKIP() << "the emulated processor's faults carry no trap number";
    const struct { uint32_t code; uint32_t error; } cases[] = {
        {1, FLT_ERR_ACCESS},      // null pointer read
        {2, FLT_ERR_ARITHMETIC},  // integer divide by zero
        {3, FLT_ERR_ARITHMETIC},  // double divide by zero, exceptions unmasked
    };
    // State taken before any fault. Code 3 unmasks floating-point exceptions, so a guard that only
    // caught the fault would leave the host with changed masks; both the SSE and the x87 state
    // must come back exactly.
    void *const chain = ChainHead();
    const unsigned mxcsr = _mm_getcsr();
    const uint16_t cw = ControlWord();
    for (const auto &c : cases) {
        // Repeating each fault shows that catching one leaves the guard able to catch the next; a
        // handler record left behind in one round would show in the chain check.
        for (int i = 0; i < 100; ++i) {
            FilterRequest request = {};
            request.size = sizeof request;
            request.errorNumber = 5;
            Call call = {entry_, c.code, &request};
            DWORD caught = 0;
            // A caught fault makes the guard return 0 and write the mapped number through the
            // third argument, here the request's own field, over the 5. The last argument receives
            // the exception code, used only in the failure message. ASSERT stops at the first
            // mismatch, since later rounds would start from damaged state.
            ASSERT_EQ(FltGuardCall(CallEntry, &call, &request.errorNumber, &caught), 0u) << c.code;
            ASSERT_EQ(request.errorNumber, c.error) << "code " << c.code << " exception " << std::hex << caught;
            ASSERT_EQ(ChainHead(), chain) << "the exception chain is put back";
            ASSERT_EQ(_mm_getcsr(), mxcsr);
            ASSERT_EQ(ControlWord(), cw);
        }
    }
    // And the filter still works afterwards.
    FilterRequest request = {};
    // Three numbers tell the writers apart: the filter sets the request's 9 to 0, the guard leaves
    // the separate 3 alone because nothing faulted, and 42 is the filter's own result.
    request.errorNumber = 9;
    Call call = {entry_, 99, &request};
    uint32_t error = 3;
    EXPECT_EQ(FltGuardCall(CallEntry, &call, &error), 42u);
    EXPECT_EQ(error, 3u);
    EXPECT_EQ(request.errorNumber, 0u);
}

// Code 4 makes the probe raise the exception whose code the test passes in, so the mapping is
// checked without real processor faults and the test needs no skip under emulation.
TEST_F(Guard, RaisedCodesMapByTheTable) {
    const struct { DWORD code; uint32_t error; } cases[] = {
        {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, FLT_ERR_ACCESS},
        {EXCEPTION_DATATYPE_MISALIGNMENT, FLT_ERR_ACCESS},
        {EXCEPTION_PRIV_INSTRUCTION, FLT_ERR_NONCONTINUABLE},
        {EXCEPTION_NONCONTINUABLE_EXCEPTION, FLT_ERR_NONCONTINUABLE},
        {EXCEPTION_FLT_STACK_CHECK, FLT_ERR_FP_STACK},
        {EXCEPTION_FLT_OVERFLOW, FLT_ERR_ARITHMETIC},
        {EXCEPTION_INT_OVERFLOW, FLT_ERR_ARITHMETIC},
        {EXCEPTION_ILLEGAL_INSTRUCTION, 5},  // caught, number left as it was
    };
    for (const auto &c : cases) {
        FilterRequest request = {};
        // The width field only carries the exception code to the probe here; it is not a picture
        // size.
        request.width = c.code;
        request.errorNumber = 5;
        Call call = {entry_, 4, &request};
        // The result is 0 for the unmapped illegal instruction too, so a caller cannot tell from
        // the number alone that a fault was caught.
        EXPECT_EQ(FltGuardCall(CallEntry, &call, &request.errorNumber), 0u);
        EXPECT_EQ(request.errorNumber, c.error) << std::hex << c.code;
    }
}

TEST(GuardSoftware, ExceptionFromTheHostLeavesTheNumber) {
    uint32_t error = 24853;
    // A lambda without captures converts to the plain function pointer that the guard takes. The
    // C++ exception is caught like a fault, but has no entry in the mapping, so 24853 stays.
    const FltGuardedProc thrower = [](void *) -> uint32_t { throw std::runtime_error("host"); };
    EXPECT_EQ(FltGuardCall(thrower, nullptr, &error), 0u);
    EXPECT_EQ(error, 24853u);
    // Nested guards: the inner one takes the fault, the outer call goes on.
    if (testsupport::ProcessorIsEmulated())
        GTEST_SKIP() << "the emulated processor's faults carry no trap number";
    // The inner guard writes FLT_ERR_ACCESS to inner, and the outer function returns it as a
    // normal result. Had the outer guard taken the fault, the outer call would have given 0. The
    // volatile read keeps the compiler from dropping the unused load.
    const FltGuardedProc outer = [](void *) -> uint32_t {
        uint32_t inner = 0;
        const FltGuardedProc fault = [](void *) -> uint32_t { return *static_cast<volatile int *>(nullptr); };
        FltGuardCall(fault, nullptr, &inner);
        return inner;
    };
    EXPECT_EQ(FltGuardCall(outer, nullptr, &error), static_cast<uint32_t>(FLT_ERR_ACCESS));
}

TEST(GuardTexts, ErrorTextsInMovableMemory) {
    const char *binary = getenv("NORVA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    // Loaded as a data file, the library is mapped for its resources only: its startup code does
    // not run and its imports are not resolved.
    HINSTANCE resources = LoadLibraryExA((std::string(binary) + "/bin/davevev.dll").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources, nullptr);
    for (uint32_t number : {24849u, 24851u, 24853u, 24859u, 24860u, 24861u, 24862u, 24863u, 24864u, 24865u, 24866u}) {
        char expected[1100] = "";
        const int n = LoadStringA(resources, number, expected, sizeof expected);
        ASSERT_GT(n, 0) << number;
        HGLOBAL text = FltLoadErrorText(resources, number);
        ASSERT_NE(text, nullptr) << number;
        // LoadStringA counts the characters without the closing zero, so a text of 40 characters
        // needs a block of exactly 41 bytes.
        EXPECT_EQ(GlobalSize(text), static_cast<SIZE_T>(n + 1));
        const char *p = static_cast<const char *>(GlobalLock(text));
        ASSERT_NE(p, nullptr);
        // For fixed memory the handle is the address itself, so a differing pointer proves the
        // block movable. The caller owns it and has to unlock and free it.
        EXPECT_NE(static_cast<const void *>(p), static_cast<const void *>(text)) << "a movable block";
        EXPECT_STREQ(p, expected);
        GlobalUnlock(text);
        GlobalFree(text);
    }
    // 24850 lies between two numbers that do have texts, so a missing string has to be reported by
    // itself, not by a range check.
    EXPECT_EQ(FltLoadErrorText(resources, 24850), nullptr) << "no text, no block";
    EXPECT_EQ(FltLoadErrorText(resources, 0), nullptr);
    FreeLibrary(resources);
}

// Entry 0 is the bare name, 1 to 99 add two digits, and anything outside 0 to 99 is refused with
// 0. The longest name takes 14 bytes with its closing zero.
TEST(EntryNames, TwoDigitsWithALeadingZero) {
    const struct { int entry; const char *name; } cases[] = {
        {0, "FilterEntry"}, {1, "FilterEntry01"}, {7, "FilterEntry07"}, {12, "FilterEntry12"}, {99, "FilterEntry99"},
        {100, nullptr},     {-1, nullptr},
    };
    for (const auto &c : cases) {
        char name[32] = "";
        EXPECT_EQ(FilterEntryName(c.entry, name, sizeof name), c.name ? 1 : 0) << c.entry;
        if (c.name) {
            EXPECT_STREQ(name, c.name);
        }
    }
    // Ties the built name to a real export: GetProcAddress matches names exactly, so
    // "FilterEntry7" would not find "FilterEntry07".
    HMODULE probe = LoadLibraryA("guardprobe.dll");
    ASSERT_NE(probe, nullptr);
    char name[32];
    FilterEntryName(7, name, sizeof name);
    EXPECT_NE(GetProcAddress(probe, name), nullptr);
    FreeLibrary(probe);
}

// Offsets of the named fields, for the Python check against the record tables.
TEST(Layouts, WrittenForTheCrossCheck) {
    FILE *out = std::fopen("fltlayout.txt", "w");
    ASSERT_NE(out, nullptr);
// Writes one line per field: record, field, offset, size in bytes. sizeof(T::f) is not evaluated,
// so no object is needed. A field left out of the list below is not compared by itself.
#define FIELD(T, f) std::fprintf(out, "%s %s %u %u\n", #T, #f, unsigned(offsetof(T, f)), unsigned(sizeof(T::f)))
    FIELD(FilterRequest, size); FIELD(FilterRequest, flags); FIELD(FilterRequest, fileFlags);
    FIELD(FilterRequest, pageCount); FIELD(FilterRequest, page); FIELD(FilterRequest, width);
    FIELD(FilterRequest, height); FIELD(FilterRequest, depth); FIELD(FilterRequest, outputDepth);
    FIELD(FilterRequest, xResolution); FIELD(FilterRequest, yResolution); FIELD(FilterRequest, fileName);
    FIELD(FilterRequest, imageFileName); FIELD(FilterRequest, secondFileName); FIELD(FilterRequest, inputHandle);
    FIELD(FilterRequest, inputData); FIELD(FilterRequest, outputHandle); FIELD(FilterRequest, outputData);
    FIELD(FilterRequest, secondFileHandle); FIELD(FilterRequest, drawingContext); FIELD(FilterRequest, drawTable);
    FIELD(FilterRequest, rect); FIELD(FilterRequest, formatId); FIELD(FilterRequest, errorNumber);
    FIELD(FilterRequest, errorText); FIELD(FilterRequest, paletteCount); FIELD(FilterRequest, palette);
    FIELD(FilterRequest, progressCallback); FIELD(FilterRequest, outputCallback); FIELD(FilterRequest, seekCallback);
    FIELD(FilterRequest, inputSize); FIELD(FilterRequest, callerHandle); FIELD(FilterRequest, formatDetailText);
    FIELD(FilterRequest, descriptionText); FIELD(FilterRequest, imagePart); FIELD(FilterRequest, pageList);
    FIELD(FilterRequest, rasterBackground); FIELD(FilterRequest, parentWindow); FIELD(FilterRequest, result);
    FIELD(FilterRequest, importInfo); FIELD(FilterRequest, callerValue); FIELD(FilterRequest, settingsFile);
    FIELD(FilterRequest, hostTable); FIELD(FilterRequest, applicationValue);
    FIELD(FilterImportInfo, starting); FIELD(FilterImportInfo, header); FIELD(FilterImportInfo, outputPosition);
    FIELD(FilterImportInfo, progressCallback); FIELD(FilterImportInfo, headerSize);
    FIELD(FilterImportInfo, targetImage); FIELD(FilterImportInfo, callerValue);
    FIELD(FilterImportInfo, hostMadeContext); FIELD(FilterImportInfo, smoothing);
    FIELD(FilterImportInfo, greyOutput); FIELD(FilterImportInfo, thirdOption); FIELD(FilterImportInfo, liveRequest);
    FIELD(FilterInitRecord, size); FIELD(FilterInitRecord, flags); FIELD(FilterInitRecord, folders);
    FIELD(FilterInitRecord, libraries); FIELD(FilterInitRecord, loadSettings); FIELD(FilterInitRecord, reportValue);
    FIELD(FilterInitRecord, sessionValue); FIELD(FilterInitRecord, keptValue); FIELD(FilterInitRecord, keptNonzero);
    FIELD(FilterInitRecord, appName); FIELD(FilterInitRecord, settingsFile); FIELD(FilterInitRecord, appRecord);
#undef FIELD
    // The total sizes also reveal padding after the last field, which the offsets and field sizes
    // cannot show.
    std::fprintf(out, "sizeof FilterRequest %u\nsizeof FilterImportInfo %u\nsizeof FilterInitRecord %u\n",
                 unsigned(sizeof(FilterRequest)), unsigned(sizeof(FilterImportInfo)),
                 unsigned(sizeof(FilterInitRecord)));
    std::fclose(out);
}

}  // namespace
