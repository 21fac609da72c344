// List files: the bytes written, files written by the independent Python writer
// (fixtures/listfile.py, both forms) loading with the values it lists, saving
// through a unique temporary file with the backup rule, damaged files refused in
// bulk, and files left in export/ for the Python reader (listfile.py check-export).
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "testsupport/mutate.h"
#include "testsupport/testfiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string &path) {
    const std::string text = testfiles::ReadText(path);
    return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Bytes BlockBytes(MemHandle list) {
    const uint8_t *p = static_cast<const uint8_t *>(MemLock(list, 0));
    if (!p) return {};
    const uint32_t size = RecListBlockSize(p);
    Bytes out(p, p + size);
    MemUnlock(list);
    return out;
}

std::string Hex(const Bytes &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

MemHandle MakeList(const std::vector<std::string> &records) {
    MemHandle list = RecListCreate();
    for (const std::string &r : records) RecListAppend(list, r.data(), static_cast<uint32_t>(r.size()));
    return list;
}

std::vector<std::string> Records(MemHandle list) {
    std::vector<std::string> out;
    const int32_t n = RecListGetCount(list);
    void *block = MemLock(list, 0);
    for (int32_t i = 0; i < n; i++) {
        uint32_t size;
        const char *r = static_cast<const char *>(RecListGetAt(block, i, &size));
        out.emplace_back(r, size);
    }
    MemUnlock(list);
    return out;
}

// Names of the files in a folder.
std::vector<std::string> Listing(const std::string &dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemInit();
        handles_ = MemGetHandleCount();
        dir_ = std::make_unique<testfiles::TempDir>("files");
        path_ = dir_->path() + "\\";
    }
    void TearDown() override {
        dir_.reset();
        EXPECT_EQ(MemGetHandleCount(), handles_) << "a list was left behind";
        MemTerm();
    }
    uint32_t handles_ = 0;
    std::unique_ptr<testfiles::TempDir> dir_;
    std::string path_;  // with its trailing backslash
};

TEST_F(ListFileTest, AnEmptyListMakesThirtyFourBytesAndLoadsBack) {
    MemHandle list = RecListCreate();
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "empty.lst", nullptr, 0, 0x1234, list), 1);
    RecListDestroy(list);
    const Bytes file = ReadBytes(path_ + "empty.lst");
    const Bytes want = {'L', 'i', 's', 't', 'I', 'O', 0, 0, 2, 0,  0, 0, 0x34, 0x12, 16, 0, 0,
                        0,   16,  0,   0,   0,   0,   0, 0, 0, 12, 0, 0, 0,    16,   0,  0, 0};
    EXPECT_EQ(Hex(file), Hex(want));
    uint16_t value = 0;
    MemHandle loaded = RecListLoadFile(path_.c_str(), "empty.lst", 0, &value);
    ASSERT_NE(loaded, 0u);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(Hex(BlockBytes(loaded)), "10000000000000000c00000010000000");
    RecListDestroy(loaded);
    EXPECT_EQ(Listing(dir_->path()), std::vector<std::string>{"empty.lst"}) << "no temporary file is left";
}

TEST_F(ListFileTest, ABlockOfSeventyThousandBytesKeepsItsFullLength) {
    // 70,000 = 12 + 4 × (N + 1) + the records: N = 100 records of 695.96 bytes.
    std::vector<std::string> records;
    uint32_t total = 12 + 4 * 101;
    for (int i = 0; i < 100; i++) {
        const uint32_t size = i < 99 ? 695 : 70000 - total;
        records.emplace_back(size, static_cast<char>('0' + i % 10));
        total += size;
    }
    MemHandle list = MakeList(records);
    ASSERT_EQ(BlockBytes(list).size(), 70000u);
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "big.lst", nullptr, 0, 3, list), 1);
    const Bytes file = ReadBytes(path_ + "big.lst");
    ASSERT_EQ(file.size(), 70018u);
    uint32_t length;
    memcpy(&length, file.data() + 14, 4);
    EXPECT_EQ(length, 70000u);
    uint16_t value = 0;
    MemHandle loaded = RecListLoadFile(path_.c_str(), "big.lst", 0, &value);
    ASSERT_NE(loaded, 0u);
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(BlockBytes(loaded) == BlockBytes(list));
    RecListDestroy(loaded);
    RecListDestroy(list);
}

// Every file of the Python writer, as its manifest says it must load (or not).
TEST_F(ListFileTest, FilesOfThePythonWriterLoadWithTheirListedValues) {
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string dir = std::string(source) + "/base/tests/fixtures/listfiles/";
    std::istringstream manifest(testfiles::ReadText(dir + "listfiles.txt"));
    std::string line;
    int good = 0, refused = 0;
    while (std::getline(manifest, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string name, value, block;
        std::getline(fields, name, '\t');
        std::getline(fields, value, '\t');
        std::getline(fields, block, '\t');
        SCOPED_TRACE(name);
        uint16_t got = 0xABCD;
        const uint32_t before = MemGetHandleCount();
        MemHandle list = RecListLoadFile(dir.c_str(), name.c_str(), 0, &got);
        if (block == "refused") {
            EXPECT_EQ(list, 0u);
            EXPECT_EQ(got, 0xABCD) << "the value is only stored for a loaded list";
            EXPECT_EQ(MemGetHandleCount(), before) << "nothing is left allocated";
            refused++;
            continue;
        }
        ASSERT_NE(list, 0u);
        EXPECT_EQ(got, std::atoi(value.c_str()));
        EXPECT_EQ(Hex(BlockBytes(list)), block);
        RecListDestroy(list);
        good++;
    }
    EXPECT_GE(good, 7);
    EXPECT_GE(refused, 10);

    // The older form's worked example: one 3-byte record becomes 23, 1, 12, 20, 23.
    MemHandle list = RecListLoadFile(dir.c_str(), "old_one_record.lst", 0, nullptr);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(Hex(BlockBytes(list)), "17000000010000000c0000001400000017000000616263");
    EXPECT_EQ(RecListAppend(list, "more", 4), 2) << "a converted list takes new records";
    EXPECT_EQ(Records(list), (std::vector<std::string>{"abc", "more"}));
    RecListDestroy(list);
}

TEST_F(ListFileTest, SavingKeepsTheReplacedFileAsBackup) {
    MemHandle a = MakeList({"first"}), b = MakeList({"second"}), c = MakeList({"third", "3"});
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "list.lst", "list.bak", 0, 1, a), 1);
    EXPECT_FALSE(Exists(path_ + "list.bak")) << "nothing to keep the first time";
    const Bytes fileA = ReadBytes(path_ + "list.lst");
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "list.lst", "list.bak", 0, 2, b), 1);
    EXPECT_EQ(ReadBytes(path_ + "list.bak"), fileA);
    const Bytes fileB = ReadBytes(path_ + "list.lst");
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "list.lst", "list.bak", 0, 3, c), 1);
    EXPECT_EQ(ReadBytes(path_ + "list.bak"), fileB) << "the older backup is replaced";
    uint16_t value = 0;
    MemHandle loaded = RecListLoadFile(path_.c_str(), "list.lst", 0, &value);
    ASSERT_NE(loaded, 0u);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(Records(loaded), (std::vector<std::string>{"third", "3"}));
    RecListDestroy(loaded);
    // Without a backup name the backup is left as it is.
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "list.lst", nullptr, 0, 4, a), 1);
    EXPECT_EQ(ReadBytes(path_ + "list.bak"), fileB);
    EXPECT_EQ(Listing(dir_->path()), (std::vector<std::string>{"list.bak", "list.lst"}));
    RecListDestroy(a);
    RecListDestroy(b);
    RecListDestroy(c);
}

TEST_F(ListFileTest, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
    MemHandle old = MakeList({"old"}), fresh = MakeList({"new"});
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "list.lst", nullptr, 0, 1, old), 1);
    const Bytes before = ReadBytes(path_ + "list.lst");

    // A backup that cannot be made: the target stays as it was.
    ASSERT_TRUE(CreateDirectoryA((path_ + "list.bak").c_str(), nullptr));
    EXPECT_EQ(RecListSaveFile(path_.c_str(), "list.lst", "list.bak", 0, 2, fresh), 0);
    EXPECT_EQ(ReadBytes(path_ + "list.lst"), before);
    RemoveDirectoryA((path_ + "list.bak").c_str());

    // A target that is a folder cannot be replaced.
    ASSERT_TRUE(CreateDirectoryA((path_ + "folder.lst").c_str(), nullptr));
    EXPECT_EQ(RecListSaveFile(path_.c_str(), "folder.lst", nullptr, 0, 2, fresh), 0);
    RemoveDirectoryA((path_ + "folder.lst").c_str());

    // A missing folder.
    EXPECT_EQ(RecListSaveFile((path_ + "missing\\").c_str(), "list.lst", nullptr, 0, 2, fresh), 0);

    // A damaged list is not written.
    uint8_t *block = static_cast<uint8_t *>(MemLock(fresh, 0));
    block[4] = 9;  // count
    MemUnlock(fresh);
    EXPECT_EQ(RecListSaveFile(path_.c_str(), "list.lst", nullptr, 0, 2, fresh), 0);
    EXPECT_EQ(ReadBytes(path_ + "list.lst"), before);
    block = static_cast<uint8_t *>(MemLock(fresh, 0));
    block[4] = 1;
    MemUnlock(fresh);

    EXPECT_EQ(RecListSaveFile(path_.c_str(), "list.lst", nullptr, 0, 2, 0), 0);
    EXPECT_EQ(RecListSaveFile(nullptr, "list.lst", nullptr, 0, 2, fresh), 0);
    EXPECT_EQ(Listing(dir_->path()), std::vector<std::string>{"list.lst"}) << "temporary files left behind";
    RecListDestroy(old);
    RecListDestroy(fresh);
}

// A stale or locked "tmp.tmp" (what a fixed temporary name would collide with) is
// neither used nor in the way.
TEST_F(ListFileTest, AFileNamedTmpTmpIsLeftAlone) {
    WriteBytes(path_ + "tmp.tmp", {'k', 'e', 'e', 'p'});
    HANDLE held =
        CreateFileA((path_ + "tmp.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    MemHandle list = MakeList({"a", "b"});
    EXPECT_EQ(RecListSaveFile(path_.c_str(), "list.lst", "list.bak", 0, 9, list), 1);
    EXPECT_EQ(RecListSaveFile(path_.c_str(), "list.lst", "list.bak", 0, 9, list), 1);
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(path_ + "tmp.tmp"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(Listing(dir_->path()), (std::vector<std::string>{"list.bak", "list.lst", "tmp.tmp"}));
    RecListDestroy(list);
}

TEST_F(ListFileTest, MissingAndShortFilesLoadNothing) {
    uint16_t value = 77;
    EXPECT_EQ(RecListLoadFile(path_.c_str(), "absent.lst", 0, &value), 0u);
    MemHandle list = MakeList({"one", "two"});
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "list.lst", nullptr, 0, 5, list), 1);
    Bytes file = ReadBytes(path_ + "list.lst");
    file.pop_back();
    WriteBytes(path_ + "short.lst", file);
    const uint32_t before = MemGetHandleCount();
    EXPECT_EQ(RecListLoadFile(path_.c_str(), "short.lst", 0, &value), 0u);
    EXPECT_EQ(MemGetHandleCount(), before);
    EXPECT_EQ(value, 77);
    // The name is appended to the directory as it stands.
    std::string noSlash = dir_->path();
    EXPECT_EQ(RecListLoadFile(noSlash.c_str(), "list.lst", 0, nullptr), 0u);
    MemHandle loaded = RecListLoadFile((noSlash + "\\").c_str(), "list.lst", 0, nullptr);
    EXPECT_NE(loaded, 0u);
    RecListDestroy(loaded);
    RecListDestroy(list);
}

// Valid files of both forms, damaged in bulk: every truncation and extension, every
// single bit flip, random bytes over the header and index, and random counts and
// offsets. Nothing may be trusted that fails the checks; whatever still loads must
// be a consistent list that the record-list operations work on. The random rounds are a
// campaign: the suite runs their seeded start.
TEST_F(ListFileTest, DamagedFilesAreRefusedInBulk) {
    MemHandle source = MakeList({"alpha", "b", "gamma-gamma", "", "delta"});
    RecListRemove(source, 1, nullptr, 0);  // leaves spare bytes after the index
    ASSERT_EQ(RecListSaveFile(path_.c_str(), "v2.lst", nullptr, 0, 0x0102, source), 1);
    RecListDestroy(source);
    const Bytes current = ReadBytes(path_ + "v2.lst");
    // The older form of "one", "two", "three" with value 5, as the Python writer
    // makes it.
    const Bytes old = {5, 0,  25, 0,   25,  0,   3,   0,   6,   0,   14,  0,   17,  0,  20,
                       0, 25, 0,  'o', 'n', 'e', 't', 'w', 'o', 't', 'h', 'r', 'e', 'e'};
    MemHandle probe = RecListFromFileBytes(old.data(), static_cast<uint32_t>(old.size()), nullptr);
    ASSERT_NE(probe, 0u) << "the older-form sample itself";
    EXPECT_EQ(Records(probe), (std::vector<std::string>{"one", "two", "three"}));
    RecListDestroy(probe);

    const uint32_t before = MemGetHandleCount();
    int refusedCount = 0, loadedCount = 0;
    // Loads from memory; whatever loads is exercised and freed.
    auto attempt = [&](const Bytes &bytes, const std::string &label) -> bool {
        uint16_t value = 0;
        MemHandle list = RecListFromFileBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), &value);
        if (!list) {
            refusedCount++;
            return false;
        }
        loadedCount++;
        const Bytes block = BlockBytes(list);
        EXPECT_TRUE(RecListCheckBlock(block.data(), static_cast<uint32_t>(block.size()))) << label;
        const int32_t n = RecListGetCount(list);
        char buffer[64];
        for (int32_t i = 0; i < n; i++) RecListGetCopy(list, i, buffer, sizeof buffer);
        EXPECT_EQ(RecListAppend(list, "tail", 4), n + 1) << label;
        while (RecListPopFirst(list, nullptr, 0) > 0) {
        }
        RecListDestroy(list);
        return true;
    };

    struct Sample {
        const char *label;
        const Bytes *bytes;
        size_t structural;  // bytes of header and index: a change there must be noticed
    };
    const Sample samples[] = {{"current form", &current, 18 + 12 + 4 * 5},
                              {"older form", &old, 4 + 6 + 2 * 4}};
    // 100,000 damaged lists in the long run; the first 4,000 of each form come from one
    // seeded sequence.
    const int rounds = testsupport::CampaignCases(500, 50000);
    const int sequential = 4000;
    testsupport::MessageBoxRecorder boxes;
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.label);
        const Bytes &good = *s.bytes;
        for (size_t n = 0; n < good.size(); n++) {
            EXPECT_FALSE(attempt(Bytes(good.begin(), good.begin() + n), "cut to " + std::to_string(n)))
                << "cut to " << n << " bytes";
        }
        for (size_t extra = 1; extra <= 8; extra++) {
            Bytes longer = good;
            longer.resize(good.size() + extra, 0);
            EXPECT_FALSE(attempt(longer, "extended")) << "extended by " << extra;
        }
        for (size_t at = 0; at < good.size(); at++) {
            for (int bit = 0; bit < 8; bit++) {
                Bytes flipped = good;
                flipped[at] ^= static_cast<uint8_t>(1 << bit);
                const std::string label = "bit " + std::to_string(bit) + " of byte " + std::to_string(at);
                const bool loaded = attempt(flipped, label);
                // Flips in the value field or the record bytes, and those that only
                // move a boundary between records, may load; the size, count,
                // offset and length fields may not change unnoticed.
                const bool fieldOfSize = s.bytes == &current ? (at >= 14 && at < 30) : (at >= 2 && at < 10);
                if (fieldOfSize) {
                    EXPECT_FALSE(loaded) << label;
                }
            }
        }
        // The damage the checks of this form look for, drawn from `next`.
        const auto damage = [&](Bytes &damaged, int kind, auto &next) {
            if (kind == 0) {  // random bytes in the header and index
                const int count = 1 + next() % 4;
                for (int i = 0; i < count; i++)
                    damaged[next() % s.structural] = static_cast<uint8_t>(next());
            } else if (kind == 1) {  // a random 32-bit value over a field or entry
                const size_t at = next() % (s.structural - 3);
                const uint32_t v = next() % 3 == 0 ? next() : next() % 64;
                memcpy(damaged.data() + at, &v, 4);
            } else if (kind == 2) {  // random length
                damaged.resize(next() % (good.size() * 2));
            } else {  // random bytes anywhere
                damaged[next() % damaged.size()] = static_cast<uint8_t>(next());
            }
        };
        std::mt19937 random(s.bytes == &current ? 1 : 2);
        for (int round = 0; round < rounds; round++) {
            Bytes damaged = good;
            if (round < sequential) {
                damage(damaged, round % 4, random);
            } else {
                // Later rounds make their damage from their own number: every other one
                // blocks inserted, copied or cut, lengths extreme (testsupport/mutate.h).
                testsupport::CaseRng own(static_cast<uint64_t>(round) * 2 + (s.bytes == &current ? 0 : 1));
                if (round % 2)
                    testsupport::Mutate(damaged, own);
                else
                    damage(damaged, round / 2 % 4, own);
            }
            attempt(damaged, "round " + std::to_string(round));
            EXPECT_HEAPS_SOUND("round " << round);
        }
    }
    EXPECT_TRUE(boxes.boxes().empty()) << "damaged input is refused quietly";
    EXPECT_EQ(MemGetHandleCount(), before);
    // Most damage is refused: 92,276 of the long run's 100,916 lists.
    std::printf("%d damaged lists refused, %d loaded\n", refusedCount, loadedCount);
    EXPECT_GT(refusedCount, (refusedCount + loadedCount) / 2);
    EXPECT_GT(loadedCount, 100);

    // A share of the same through real files.
    std::mt19937 random(3);
    for (int round = 0; round < 200; round++) {
        Bytes damaged = current;
        if (round % 2) {
            damaged.resize(random() % current.size());
        } else {
            damaged[14 + random() % 16] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        WriteBytes(path_ + "damaged.lst", damaged);
        EXPECT_EQ(RecListLoadFile(path_.c_str(), "damaged.lst", 0, nullptr), 0u) << "round " << round;
        EXPECT_HEAPS_SOUND("file round " << round);
    }
    EXPECT_EQ(MemGetHandleCount(), before);
}

// Files for the Python reader: listfile.py check-export reads export/ after this
// test and compares each file with the records and values listed in its manifest.
TEST_F(ListFileTest, WritesFilesForThePythonReader) {
    char cwd[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, cwd), 0u);
    const std::string exportDir = std::string(cwd) + "\\export";
    testfiles::RemoveTree(exportDir);
    ASSERT_TRUE(CreateDirectoryA(exportDir.c_str(), nullptr));

    struct Sample {
        const char *name;
        uint16_t value;
        std::vector<std::string> records;
        int removeAt;  // a record removed after building, or -1
    };
    std::string big(20000, 'x');
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
    const Sample samples[] = {
        {"empty.lst", 0, {}, -1},
        {"one.lst", 65535, {"abc"}, -1},
        {"binary.lst", 258, {std::string("\0\1\2\xff", 4), std::string(1, '\0'), "tail"}, -1},
        {"spare.lst", 7, {"keep", "drop", "also"}, 1},
        {"big.lst", 4242, {big, big, big, big}, -1},
    };
    std::string manifest;
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.name);
        MemHandle list = MakeList(s.records);
        std::vector<std::string> kept = s.records;
        if (s.removeAt >= 0) {
            RecListRemove(list, s.removeAt, nullptr, 0);
            kept.erase(kept.begin() + s.removeAt);
        }
        ASSERT_EQ(RecListSaveFile((exportDir + "\\").c_str(), s.name, nullptr, 0, s.value, list), 1);
        RecListDestroy(list);
        std::string hexRecords;
        for (const std::string &r : kept)
            hexRecords += (hexRecords.empty() ? "" : ",") + Hex(Bytes(r.begin(), r.end()));
        manifest += std::string(s.name) + "\t" + std::to_string(s.value) + "\t" +
                    (hexRecords.empty() ? "-" : hexRecords) + "\n";
    }
    testfiles::WriteText(exportDir + "\\manifest.txt", manifest);
}

}  // namespace
