// The two-colour pattern library: edits written through the temporary file (decoded
// again by patlib_check.py, which also wrote the fixtures read here), a replacement that
// cannot be made, the 200-pattern limit, the pattern cache, and mutated library files
// read under Wine's heap checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "fills/patlib.h"

namespace {

using outlinetest::Exists;
using outlinetest::ReadBytes;
using outlinetest::WriteBytes;

/* Pattern k of the tests, as patlib_check.py builds it. */
struct Size {
    int w, h;
};
const Size kSizes[] = {{33, 5}, {8, 8}, {1, 1}, {256, 256}, {16, 3}, {17, 2}, {64, 64}, {31, 7}};

MemHandle Pattern(int k, uint32_t extra = 0) {
    const Size s = kSizes[k % 8];
    const uint32_t bits = PatternBitsBytes(s.w, s.h);
    MemHandle h = MemAlloc(1, 0, PATLIB_HEADER_BYTES + bits + extra);
    auto *p = static_cast<uint8_t *>(MemLock(h, 0));
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = s.w;
    header.biHeight = s.h;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biSizeImage = bits;
    header.biXPelsPerMeter = 1000 + k;
    std::memcpy(p, &header, sizeof header);
    const uint8_t colours[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(p + 40, colours, 8);
    for (uint32_t j = 0; j < bits; ++j) p[48 + j] = static_cast<uint8_t>(k * 37 + j * 11 + 5);
    for (uint32_t j = 0; j < extra; ++j) p[48 + bits + j] = 0xEE;
    MemUnlock(h);
    return h;
}

std::vector<uint8_t> Bytes(MemHandle h) {
    const auto *p = static_cast<const uint8_t *>(MemLock(h, 0));
    std::vector<uint8_t> v;
    if (p != nullptr) {
        v.assign(p, p + MemGetSize(h));
        MemUnlock(h);
    }
    return v;
}

std::vector<uint8_t> Sized(int k) {
    MemHandle h = Pattern(k);
    std::vector<uint8_t> v = Bytes(h);
    MemFree(h);
    return v;
}

class PatternLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        PatLibClose();
        char path[MAX_PATH];
        PatLibPath(path, sizeof path);
        library_ = path;
        PatLibTempPath(path, sizeof path);
        temp_ = path;
        ASSERT_EQ(library_, testfiles::AsciiUpper(install_.custom()) + "\\TESSIVAN.BPT");
        CreateDirectoryA("out", nullptr);
    }
    void TearDown() override { PatLibClose(); }
    /* Keeps the library for patlib_check.py, which expects patterns `ks` in order. */
    void Keep(const std::string &name, const std::vector<int> &ks) {
        CopyFileA(library_.c_str(), ("out\\" + name).c_str(), FALSE);
        std::ofstream manifest("out\\manifest.txt", std::ios::app);
        manifest << name;
        for (int k : ks) manifest << ' ' << k;
        manifest << '\n';
    }
    void Install(const char *fixture) {
        ASSERT_TRUE(CopyFileA((std::string("fixtures\\") + fixture).c_str(), library_.c_str(), FALSE)) << fixture;
        PatLibClose();
        ASSERT_EQ(PatLibOpen(), 1);
    }

    outlinetest::Installation install_{"patlib"};
    testsupport::MessageBoxRecorder boxes_;
    std::string library_, temp_;
};

TEST_F(PatternLibrary, AddAndDeleteFromAnAbsentFile) {
    ASSERT_FALSE(Exists(library_));
    ASSERT_EQ(PatLibOpen(), 1);
    EXPECT_EQ(PatLibGetCount(), 0);
    EXPECT_EQ(PatLibLoad(0), 0u);
    for (int k = 0; k < 8; ++k) {
        // A longer block is written as its pattern only.
        MemHandle p = Pattern(k, k == 2 ? 9 : 0);
        ASSERT_EQ(PatLibAdd(p), k) << k;
        MemFree(p);
    }
    EXPECT_FALSE(Exists(temp_));
    EXPECT_EQ(PatLibGetCount(), 8);
    Keep("added.bpt", {0, 1, 2, 3, 4, 5, 6, 7});
    for (int k = 0; k < 8; ++k) {
        MemHandle h = PatLibLoad(k);
        EXPECT_EQ(Bytes(h), Sized(k)) << k;
        MemFree(h);
    }
    // Width 33 is three 16-bit words a row.
    MemHandle first = PatLibLoad(0);
    EXPECT_EQ(MemGetSize(first), 48u + 6u * 5u);
    MemFree(first);

    ASSERT_EQ(PatLibDelete(3), 1);
    ASSERT_EQ(PatLibDelete(0), 1);
    EXPECT_EQ(PatLibDelete(6), -1);
    EXPECT_EQ(PatLibDelete(-1), -1);
    EXPECT_EQ(PatLibGetCount(), 6);
    Keep("deleted.bpt", {1, 2, 4, 5, 6, 7});
    EXPECT_EQ(PatLibLoad(6), 0u);
    EXPECT_EQ(PatLibLoad(-1), 0u);
    while (PatLibGetCount() > 0) ASSERT_EQ(PatLibDelete(0), 1);
    Keep("emptied.bpt", {});
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(PatternLibrary, ARewriteCompactsDamagedEntries) {
    // Four slots: whole, bad header, past the file's end, whole.
    Install("damaged.bpt");
    ASSERT_EQ(PatLibGetCount(), 4);
    MemHandle a = PatLibLoad(0), b = PatLibLoad(1), c = PatLibLoad(2), d = PatLibLoad(3);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(Bytes(d), Sized(3));
    MemFree(a);
    MemFree(d);
    MemHandle p = Pattern(4);
    EXPECT_EQ(PatLibAdd(p), 2);
    MemFree(p);
    EXPECT_EQ(PatLibGetCount(), 3);
    Keep("compacted.bpt", {0, 3, 4});
}

TEST_F(PatternLibrary, AFailedReplacementKeepsTheLibrary) {
    for (int k = 0; k < 2; ++k) {
        MemHandle p = Pattern(k);
        ASSERT_EQ(PatLibAdd(p), k);
        MemFree(p);
    }
    const std::vector<uint8_t> before = ReadBytes(library_);
    // A read-only library reads but cannot be replaced; one held open without sharing
    // cannot even be read, and must not be replaced by the new pattern alone.
    struct Case {
        const char *what;
        bool readOnly;
        DWORD share;
    } cases[] = {{"read-only", true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
                 {"shared for reading", false, FILE_SHARE_READ},
                 {"not shared", false, 0}};
    MemHandle p = Pattern(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly) SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE lock = CreateFileA(library_.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        EXPECT_EQ(PatLibAdd(p), -1);
        EXPECT_EQ(PatLibDelete(0), -1);
        CloseHandle(lock);
        SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadBytes(library_), before);
        EXPECT_FALSE(Exists(temp_));
        EXPECT_EQ(PatLibGetCount(), 2);
    }
    // The same change goes through once the library is free.
    EXPECT_EQ(PatLibAdd(p), 2);
    MemFree(p);
    Keep("after_lock.bpt", {0, 1, 5});
}

TEST_F(PatternLibrary, AnUnreadableLibraryIsNotOpened) {
    MemHandle p = Pattern(1);
    ASSERT_EQ(PatLibAdd(p), 0);
    PatLibClose();
    const std::vector<uint8_t> before = ReadBytes(library_);
    HANDLE lock = CreateFileA(library_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PatLibOpen(), 0);
    EXPECT_EQ(PatLibGetCount(), 0);
    EXPECT_EQ(PatLibAdd(p), -1);
    CloseHandle(lock);
    EXPECT_EQ(ReadBytes(library_), before);
    EXPECT_EQ(PatLibOpen(), 1);
    EXPECT_EQ(PatLibGetCount(), 1);
    MemFree(p);
}

TEST_F(PatternLibrary, InvalidPatternsAreNotAdded) {
    struct Case {
        const char *what;
        size_t at;
        int32_t value;
        int width;  // bytes written at `at`
    } cases[] = {{"header size", 0, 12, 4},   {"width 0", 4, 0, 4},        {"width 257", 4, 257, 4},
                 {"height -8", 8, -8, 4},     {"planes", 12, 2, 2},         {"bits", 14, 8, 2},
                 {"compression", 16, 1, 4},   {"colours used", 32, 2, 4},   {"important", 36, 1, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemHandle p = Pattern(1);
        std::memcpy(static_cast<uint8_t *>(MemLock(p, 0)) + c.at, &c.value, c.width);
        EXPECT_EQ(PatLibAdd(p), -1);
        MemFree(p);
    }
    // A block too short for its pattern.
    MemHandle p = Pattern(6);
    ASSERT_NE(MemReAlloc(p, MemGetSize(p) - 1, 0), 0u);
    EXPECT_EQ(PatLibAdd(p), -1);
    MemFree(p);
    EXPECT_EQ(PatLibAdd(0), -1);
    EXPECT_FALSE(Exists(library_));
}

TEST_F(PatternLibrary, CountsAboveTwoHundredAndAFullLibrary) {
    // The count says 250; 200 entries follow.
    Install("count250.bpt");
    EXPECT_EQ(PatLibGetCount(), 200);
    MemHandle last = PatLibLoad(199);
    EXPECT_EQ(Bytes(last), Sized(199));
    MemFree(last);
    EXPECT_EQ(PatLibLoad(200), 0u);
    const std::vector<uint8_t> before = ReadBytes(library_);
    MemHandle p = Pattern(1);
    EXPECT_EQ(PatLibAdd(p), -1);
    MemFree(p);
    EXPECT_EQ(ReadBytes(library_), before);
    // Deleting one makes room for one.
    ASSERT_EQ(PatLibDelete(0), 1);
    p = Pattern(1);
    EXPECT_EQ(PatLibAdd(p), 199);
    MemFree(p);
    p = Pattern(2);
    EXPECT_EQ(PatLibAdd(p), -1);
    MemFree(p);
    std::vector<int> ks;
    for (int k = 1; k < 200; ++k) ks.push_back(k);
    ks.push_back(1);
    Keep("full.bpt", ks);
}

TEST_F(PatternLibrary, ShortAndEmptyFiles) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int count;
    } cases[] = {{"empty", {}, 0}, {"one byte", {7}, 0}, {"count only", {3, 0}, 3}, {"no table", {1, 0, 0x22, 3}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(library_, c.bytes);
        PatLibClose();
        ASSERT_EQ(PatLibOpen(), 1);
        EXPECT_EQ(PatLibGetCount(), c.count);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(PatLibLoad(i), 0u) << i;
    }
    // The opening is read once.
    WriteBytes(library_, {9, 0});
    EXPECT_EQ(PatLibOpen(), 1);
    EXPECT_EQ(PatLibGetCount(), 1);
}

TEST_F(PatternLibrary, EqualityComparesSizesFirst) {
    MemHandle a = Pattern(3), b = Pattern(3), small = Pattern(2), other = Pattern(11);
    EXPECT_EQ(PatLibEqual(a, b), 1);
    // 256 by 256 against 1 by 1: nothing past the small block is read (heap checks).
    EXPECT_EQ(PatLibEqual(a, small), 0);
    EXPECT_EQ(PatLibEqual(small, a), 0);
    // Same size, other bits.
    EXPECT_EQ(PatLibEqual(a, other), 0);
    // A block whose header promises more than it holds.
    MemHandle cut = Pattern(3);
    ASSERT_NE(MemReAlloc(cut, 60, 0), 0u);
    EXPECT_EQ(PatLibEqual(cut, a), 0);
    EXPECT_EQ(PatLibEqual(a, cut), 0);
    EXPECT_EQ(PatLibEqual(a, 0), 0);
    EXPECT_EQ(PatLibEqual(0, 0), 0);
    // One header byte differs.
    static_cast<uint8_t *>(MemLock(b, 0))[24] ^= 1;
    EXPECT_EQ(PatLibEqual(a, b), 0);
    for (MemHandle h : {a, b, small, other, cut}) MemFree(h);
}

TEST_F(PatternLibrary, InterningSharesEqualPatterns) {
    ASSERT_EQ(PatLibOpen(), 1);
    MemHandle first = Pattern(1);
    EXPECT_EQ(PatLibIntern(first), first);
    EXPECT_EQ(PatLibIntern(first), first);
    EXPECT_EQ(PatLibCacheCount(), 1);
    MemHandle second = Pattern(1);
    EXPECT_EQ(PatLibIntern(second), first);
    EXPECT_EQ(MemLock(second, 0), nullptr) << "the equal one is freed";
    // Patterns of other sizes or bits are kept apart.
    MemHandle kinds[] = {Pattern(2), Pattern(9), Pattern(4)};
    for (MemHandle h : kinds) EXPECT_EQ(PatLibIntern(h), h);
    EXPECT_EQ(PatLibCacheCount(), 4);
    MemHandle again = Pattern(9);
    EXPECT_EQ(PatLibIntern(again), kinds[1]);
    EXPECT_EQ(PatLibIntern(0), 0u);
    PatLibClose();
    EXPECT_EQ(PatLibCacheCount(), 0);
    EXPECT_EQ(MemLock(first, 0), nullptr) << "closing frees the cached patterns";
    EXPECT_EQ(MemLock(kinds[2], 0), nullptr);
    EXPECT_TRUE(boxes_.boxes().empty());
}

/* FNV-1a, as patlib_check.py computes it over the entries it reads itself. */
uint32_t Hash(const std::vector<uint8_t> &bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

TEST_F(PatternLibrary, MutatedFilesReadOnlyWhatIsThere) {
    // Every pattern that loads is whole; patlib_check.py compares the list with what its
    // own reader finds in the same files.
    // The suite reads the seeded start of the files, the long run all 100,000.
    std::ifstream list("fixtures\\mutated\\list.txt");
    ASSERT_TRUE(list.good());
    std::ofstream out("out\\mutated.txt");
    const int wanted = testsupport::CampaignCases(25, 100000);
    std::string name;
    int files = 0;
    for (; files < wanted && list >> name; ++files) {
        if (!testsupport::CampaignRunsCase(files)) continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(CopyFileA(("fixtures\\mutated\\" + name).c_str(), library_.c_str(), FALSE));
        PatLibClose();
        ASSERT_EQ(PatLibOpen(), 1);
        out << name << ' ' << PatLibGetCount();
        for (int i = 0; i < PatLibGetCount(); ++i) {
            MemHandle h = PatLibLoad(i);
            if (h == 0) continue;
            const std::vector<uint8_t> bytes = Bytes(h);
            EXPECT_EQ(PatternCheck(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size()) << i;
            out << ' ' << i << ':' << bytes.size() << ':' << Hash(bytes);
            MemFree(h);
        }
        out << '\n';
        EXPECT_HEAPS_SOUND("library " << name);
    }
    EXPECT_EQ(files, wanted) << "patlib_check.py writes a thousand";
    // A rewrite of a damaged library keeps only what loads.
    ASSERT_TRUE(CopyFileA("fixtures\\mutated\\0001.bpt", library_.c_str(), FALSE));
    PatLibClose();
    ASSERT_EQ(PatLibOpen(), 1);
    int loadable = 0;
    for (int i = 0; i < PatLibGetCount(); ++i) {
        MemHandle h = PatLibLoad(i);
        loadable += h != 0;
        MemFree(h);
    }
    if (PatLibGetCount() > 0) {
        ASSERT_EQ(PatLibDelete(PatLibGetCount() - 1), 1);
        EXPECT_LE(PatLibGetCount(), loadable);
    }
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(PatternLibrary, TheDefaultLibraryReadsWhole) {
    // Written by tools/make_fill_libraries.py through the fixture writer.
    Install("tool\\TESSIVAN.BPT");
    ASSERT_GT(PatLibGetCount(), 0);
    for (int i = 0; i < PatLibGetCount(); ++i) {
        MemHandle h = PatLibLoad(i);
        ASSERT_NE(h, 0u) << i;
        EXPECT_EQ(PatternCheck(MemLock(h, 0), MemGetSize(h)), MemGetSize(h)) << i;
        MemFree(h);
    }
    // Pattern 5, the brick courses (32 x 16), is stored top row first: its mortar line is
    // the eighth row from the top, and the rows above it are white (a set bit) at x = 1.
    ASSERT_GT(PatLibGetCount(), 5);
    const MemHandle courses = PatLibLoad(5);
    ASSERT_NE(courses, 0u);
    const auto *p = static_cast<const uint8_t *>(MemLock(courses, 0));
    const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    ASSERT_EQ(header->biWidth, 32);
    ASSERT_EQ(header->biHeight, 16);
    const uint32_t row = PatternRowBytes(32);
    for (int y = 0; y < 16; ++y) {
        const bool white = (p[PATLIB_HEADER_BYTES + y * row] & 0x40) != 0;
        EXPECT_EQ(white, y % 8 != 7) << "row " << y;
    }
    MemUnlock(courses);
    MemFree(courses);
}

}  // namespace
