// The arrowhead library: changes written through the temporary file with the library
// present, absent and locked, the 200-record limit, and reading of damaged and mutated
// files and of the default library of tools/make_outline_libraries.py. The files written
// are decoded again by arrfile_check.py, which also wrote the fixtures read here.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fills/arrfile.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "fills/tests/outlinetest.h"
#include "base/base.h"

namespace {

using outlinetest::Exists;
using outlinetest::ReadBytes;
using outlinetest::WriteBytes;

/* Record k of the tests, as arrfile_check.py builds it. */
MemHandle Record(int k, int n) {
    const uint32_t size = ArrowheadRecordBytes(n);
    MemHandle h = MemAlloc(1, 0, size);
    auto *r = static_cast<uint8_t *>(MemLock(h, 0));
    // For an even k the points follow the node bytes directly; for an odd k one byte lies between
    // them. The header's third value counts from byte 4: with n = 3 it is 9 or 10, and the points
    // begin at byte 13 or 14.
    const uint16_t extra = k % 2 == 0 ? 6 : 7;
    // k goes into the first and last header values as well as the coordinates, so records of
    // different k differ even when their point counts are equal.
    ArrowheadHeader head{1000 * (k + 1), static_cast<uint16_t>(n), static_cast<uint16_t>(n + extra),
                         static_cast<uint16_t>(0x5A00 + k)};
    std::memcpy(r, &head, sizeof head);
    for (int i = 0; i < n; ++i) r[10 + i] = i == 0 ? 0x00 : 0x40;
    for (int i = 0; i < n; ++i) {
        const int32_t xy[2] = {1000 * k + i, -500 * i};
        // The start 4 + n + extra need not be a multiple of 4, so each pair is copied as bytes.
        std::memcpy(r + 4 + n + extra + 8 * i, xy, 8);
    }
    MemUnlock(h);
    return h;
}

std::string g_boxText;
int g_boxes = 0;
// Answers OK at once, so that no dialog halts the run, and keeps the count and the last text for
// the tests to check.
int CountBox(HWND, const char *text, const char *, UINT) {
    ++g_boxes;
    g_boxText = text;
    return IDOK;
}

// Every test runs on a new fixture object, so the load count starts at 0 and the installation is
// set up again.
class ArrowheadLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        char path[MAX_PATH];
        ArrowheadLibraryPath(path, sizeof path);
        library_ = path;
        ArrowheadTempPath(path, sizeof path);
        temp_ = path;
        // The tests overwrite and delete entries of this file, so none may run unless its path
        // begins with the test installation's custom directory. The prefix is upper-cased to match
        // the path returned.
        ASSERT_EQ(library_.rfind(testfiles::AsciiUpper(install_.custom()), 0), 0u) << library_;
        CreateDirectoryA("out", nullptr);
        previousHook_ = UiSetMessageBoxHook(CountBox);
        g_boxes = 0;
    }
    // Gives back each load counted in loaded_, then restores the hook found in SetUp, so that
    // neither the table nor the box counter carries over into the next test.
    void TearDown() override {
        while (loaded_-- > 0) ReleaseArrowheadLibrary();
        UiSetMessageBoxHook(previousHook_);
    }
    // A test that calls LoadArrowheadLibrary itself to check its result must raise loaded_ too, or
    // release the library itself.
    void Load() {
        LoadArrowheadLibrary();
        ++loaded_;
    }
    // Takes a snapshot of the library as it is now, since later steps of the same test rewrite it.
    // FALSE lets it replace a copy left by an earlier run.
    void Keep(const char *name) { CopyFileA(library_.c_str(), (std::string("out\\") + name).c_str(), FALSE); }
    static std::string Fixture(const char *name) { return std::string("fixtures\\") + name; }

    outlinetest::Installation install_{"arrfile"};
    std::string library_, temp_;
    int loaded_ = 0;
    UiMessageBoxHook previousHook_ = nullptr;
};

TEST_F(ArrowheadLibrary, AddReplaceDeleteFromAnAbsentFile) {
    ASSERT_FALSE(Exists(library_));
    EXPECT_EQ(LoadArrowheadLibrary(), 0);  // absent: empty table
    ++loaded_;
    EXPECT_EQ(GetArrowheadCount(), 0);
    for (int k = 0; k < 3; ++k) {
        MemHandle r = Record(k, 4 + k);
        ASSERT_EQ(AddArrowhead(r), 1) << k;
        // The table keeps a duplicate, not the caller's block.
        EXPECT_EQ(FindArrowhead(r), -1);
        MemFree(r);
    }
    EXPECT_EQ(g_boxes, 0);
    EXPECT_FALSE(Exists(temp_));
    Keep("three.nah");
    EXPECT_EQ(GetArrowheadCount(), 3);
    EXPECT_EQ(GetArrowheadHandle(3), 0u);
    EXPECT_EQ(GetArrowheadHandle(-1), 0u);
    EXPECT_EQ(FindArrowhead(GetArrowheadHandle(2)), 2);

    MemHandle seven = Record(7, 3);
    ASSERT_EQ(ReplaceArrowhead(1, seven), 1);
    MemFree(seven);
    Keep("replaced.nah");
    // Entries move down to close the gap: record 7, put at index 1 above, is at index 0 from here
    // on.
    ASSERT_EQ(DeleteArrowhead(0), 1);
    Keep("deleted.nah");
    EXPECT_EQ(GetArrowheadCount(), 2);

    // The record's path arrays where the layout puts them.
    const uint8_t *r = static_cast<const uint8_t *>(MemLock(GetArrowheadHandle(0), 0));
    POINT *points = nullptr;
    uint8_t *nodes = nullptr;
    ASSERT_EQ(GetArrowheadPath(r, &points, &nodes), 1);
    EXPECT_EQ(nodes, r + 10);
    // Record 7 has 3 points starting at 4 + n + 7: not 4-byte aligned, so read as bytes.
    const auto *pointBytes = reinterpret_cast<const uint8_t *>(points);
    EXPECT_EQ(pointBytes, r + 14);
    // The third point starts 2 * 8 = 16 bytes in; for k = 7 and i = 2 it is (7000 + 2, -500 * 2).
    int32_t third[2] = {};
    std::memcpy(third, pointBytes + 16, sizeof third);
    EXPECT_EQ(third[0], 7002);
    EXPECT_EQ(third[1], -1000);
    EXPECT_EQ(GetArrowheadPath(nullptr, &points, &nodes), 0);
}

TEST_F(ArrowheadLibrary, DeletingTheOnlyEntryLeavesTheCountWord) {
    MemHandle r = Record(0, 2);
    ASSERT_EQ(AddArrowhead(r), 1);
    MemFree(r);
    Load();
    ASSERT_EQ(GetArrowheadCount(), 1);
    ASSERT_EQ(DeleteArrowhead(0), 1);
    Keep("empty.nah");
    EXPECT_EQ(ReadBytes(library_).size(), 2u);
}

TEST_F(ArrowheadLibrary, ALongerBlockIsWrittenAsItsRecord) {
    MemHandle r = Record(3, 4);
    // Five bytes more than the record needs, filled with 0xEE below so that they would show up in
    // the file if the block's size were used for writing.
    ASSERT_NE(MemReAlloc(r, ArrowheadRecordBytes(4) + 5, 0), 0u);
    std::memset(static_cast<uint8_t *>(MemLock(r, 0)) + ArrowheadRecordBytes(4), 0xEE, 5);
    ASSERT_EQ(AddArrowhead(r), 1);
    MemFree(r);
    // The count word, one 4-byte offset and the record without its tail.
    EXPECT_EQ(ReadBytes(library_).size(), 2u + 4u + ArrowheadRecordBytes(4));
    Keep("oversized.nah");
}

TEST_F(ArrowheadLibrary, TheDefaultLibraryReadsWhole) {
    // Written by tools/make_outline_libraries.py through the fixture writer.
    ASSERT_TRUE(CopyFileA(Fixture("tool\\ARROWHDS.NAH").c_str(), library_.c_str(), FALSE));
    const std::vector<uint8_t> bytes = ReadBytes(library_);
    ASSERT_GE(bytes.size(), 2u);
    int16_t stored = 0;
    std::memcpy(&stored, bytes.data(), 2);
    EXPECT_EQ(LoadArrowheadLibrary(), 1);
    ++loaded_;
    // With a count of 0 the loop below would check nothing.
    EXPECT_GT(stored, 0);
    ASSERT_EQ(GetArrowheadCount(), stored);
    for (int i = 0; i < GetArrowheadCount(); ++i) {
        const MemHandle h = GetArrowheadHandle(i);
        const int n = ArrowheadCheckRecord(MemLock(h, 0), MemGetSize(h));
        EXPECT_GT(n, 0) << i;
        EXPECT_EQ(MemGetSize(h), ArrowheadRecordBytes(n)) << i;
    }
}

TEST_F(ArrowheadLibrary, AFailedMoveKeepsFileAndTable) {
    for (int k = 0; k < 2; ++k) {
        MemHandle r = Record(k, 3);
        ASSERT_EQ(AddArrowhead(r), 1);
        MemFree(r);
    }
    Load();
    const std::vector<uint8_t> before = ReadBytes(library_);
    const MemHandle first = GetArrowheadHandle(0), second = GetArrowheadHandle(1);
    // Held open without sharing, the library cannot be replaced.
    HANDLE lock = CreateFileA(library_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    MemHandle r = Record(5, 4);
    EXPECT_EQ(ReplaceArrowhead(0, r), 0);
    EXPECT_EQ(DeleteArrowhead(1), 0);
    EXPECT_EQ(AddArrowhead(r), 0);
    // Must come before the file is read back: share mode 0 keeps out every other open, for reading
    // as well.
    CloseHandle(lock);
    // One box for each of the three refused calls.
    EXPECT_EQ(g_boxes, 3);
    EXPECT_NE(g_boxText.find(library_), std::string::npos) << g_boxText;
    EXPECT_EQ(ReadBytes(library_), before);
    EXPECT_FALSE(Exists(temp_));
    EXPECT_EQ(GetArrowheadCount(), 2);
    // The same handles, not just equal records: a refused change leaves the table's own blocks in
    // place.
    EXPECT_EQ(GetArrowheadHandle(0), first);
    EXPECT_EQ(GetArrowheadHandle(1), second);
    // Unlocked, the same change goes through.
    EXPECT_EQ(ReplaceArrowhead(0, r), 1);
    EXPECT_NE(ReadBytes(library_), before);
    MemFree(r);
}

TEST_F(ArrowheadLibrary, TheTwoHundredAndFirstIsRefused) {
    Load();
    for (int k = 0; k < ARROWHEAD_MAX; ++k) {
        MemHandle r = Record(k, 1 + k % 5);
        ASSERT_EQ(AddArrowhead(r), 1) << k;
        MemFree(r);
    }
    const std::vector<uint8_t> before = ReadBytes(library_);
    MemHandle r = Record(200, 2);
    EXPECT_EQ(AddArrowhead(r), 0);
    MemFree(r);
    EXPECT_EQ(GetArrowheadCount(), ARROWHEAD_MAX);
    EXPECT_EQ(ReadBytes(library_), before);
    Keep("full.nah");
}

TEST_F(ArrowheadLibrary, ReadingClampsAndSkipsDamagedRecords) {
    // A count word of 250 reads as 200 records.
    ASSERT_TRUE(CopyFileA(Fixture("big.nah").c_str(), library_.c_str(), FALSE));
    EXPECT_EQ(LoadArrowheadLibrary(), 1);
    EXPECT_EQ(GetArrowheadCount(), 200);
    // Emptying the table first means that the three records found next can only come from the
    // second fixture.
    ReleaseArrowheadLibrary();
    EXPECT_EQ(GetArrowheadCount(), 0);
    // No points in the second record, the fourth listed past the end: three are read.
    ASSERT_TRUE(CopyFileA(Fixture("damaged.nah").c_str(), library_.c_str(), FALSE));
    // Damage makes the result 0, yet the good records stay usable, closed up in file order; the
    // clamped count above still gave 1.
    EXPECT_EQ(LoadArrowheadLibrary(), 0);
    ASSERT_EQ(GetArrowheadCount(), 3);
    const int expectPoints[3] = {3, 4, 5};
    for (int i = 0; i < 3; ++i) {
        const MemHandle h = GetArrowheadHandle(i);
        EXPECT_EQ(ArrowheadCheckRecord(MemLock(h, 0), MemGetSize(h)), expectPoints[i]);
    }
    ReleaseArrowheadLibrary();
}

TEST_F(ArrowheadLibrary, MutatedFilesReadOnlyWhatTheyHold) {
    const std::vector<uint8_t> base = ReadBytes(Fixture("base.nah"));
    ASSERT_EQ(base.size(), 182u);
    // The fixed seed repeats the same cases in every run, so a round number in a failure message
    // is enough to find its case again.
    std::mt19937 random(4242);
    const int rounds = testsupport::CampaignCases(500, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = base;
        testsupport::CaseRng anywhere(static_cast<uint64_t>(round));
        // An earlier change of the same round may have cut the file short, so a write that no
        // longer fits is dropped.
        auto put16 = [&](size_t at, uint16_t v) {
            if (at + 2 <= bytes.size()) std::memcpy(&bytes[at], &v, 2);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            if (at + 4 <= bytes.size()) std::memcpy(&bytes[at], &v, 4);
        };
        const size_t records[3] = {14, 61, 117};
        for (int m = 1 + random() % 3; m > 0; --m) switch (random() % 7) {
            case 0: put16(0, static_cast<uint16_t>(random())); break;                        // count
            // The file has 182 bytes, so offsets up to 399 fall inside it as well as past its end.
            case 1: put32(2 + 4 * (random() % 3), random() % 400); break;                     // an offset
            case 2: put16(records[random() % 3] + 4, static_cast<uint16_t>(random() % 3 == 0 ? 0 : random() % 9)); break;
            case 3: put16(records[random() % 3] + 6, static_cast<uint16_t>(random() % 20)); break;  // points offset
            case 4: if (!bytes.empty()) bytes.resize(random() % bytes.size()); break;  // truncated (maybe to nothing)
            case 5: if (!bytes.empty()) bytes[random() % bytes.size()] = static_cast<uint8_t>(random()); break;
            // Offsets close to 2^32 make a 32-bit end position wrap: 0xFFFFFFF0 + 47 gives 31,
            // which would seem to lie inside the file.
            default: put32(2 + 4 * (random() % 3), 0xFFFFFFF0u + random() % 16); break;
            }
        if (round % 2) testsupport::Mutate(bytes, anywhere);  // and every other case damaged anywhere
        // One byte is still less than the count word, so the short-file case stays covered.
        if (bytes.empty()) bytes.push_back(1);
        WriteBytes(library_, bytes);
        // Either result is right for a damaged file; what counts is that each record kept is whole
        // and comes from the file.
        LoadArrowheadLibrary();
        for (int i = 0; i < GetArrowheadCount(); ++i) {
            const MemHandle h = GetArrowheadHandle(i);
            const auto *r = static_cast<const uint8_t *>(MemLock(h, 0));
            const uint32_t size = MemGetSize(h);
            const int n = ArrowheadCheckRecord(r, size);
            ASSERT_GT(n, 0) << round;
            ASSERT_EQ(size, ArrowheadRecordBytes(n)) << round;
            // Its bytes are those of the file at one of the listed offsets.
            bool found = false;
            // Tries every position after the count word rather than following the offset table,
            // and stops where the record would no longer fit.
            for (size_t at = 2; at + size <= bytes.size() && !found; ++at)
                found = std::memcmp(&bytes[at], r, size) == 0;
            ASSERT_TRUE(found) << round;
        }
        // Released in every round, so that the next load starts from an empty table and the heap
        // check sees what freeing left behind.
        ReleaseArrowheadLibrary();
        EXPECT_HEAPS_SOUND("mutation " << round);
    }
}

}  // namespace
