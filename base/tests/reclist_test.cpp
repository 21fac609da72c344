// Record lists and keyed lists: the stored block layouts byte for byte, long random
// runs checked against a plain model after every step, and the failure paths (error
// boxes, the list left as it was).
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/msgboxes.h"

namespace {

// Copies the used part of a block. Its first word holds that size, which may be smaller than the
// allocation, so unused room at the end never enters a comparison. A block that cannot be locked
// gives an empty vector.
std::vector<uint8_t> BlockBytes(MemHandle list) {
    const uint8_t *p = static_cast<const uint8_t *>(MemLock(list, 0));
    if (!p) return {};
    uint32_t size;
    memcpy(&size, p, 4);
    std::vector<uint8_t> out(p, p + size);
    MemUnlock(list);
    return out;
}

// Reads through memcpy because offsets in a keyed list need not be multiples of 4. An offset past
// the end gives 0 instead of reading outside the vector.
uint32_t Word(const std::vector<uint8_t> &b, size_t offset) {
    uint32_t v = 0;
    if (offset + 4 <= b.size()) memcpy(&v, b.data() + offset, 4);
    return v;
}

std::vector<uint32_t> Words(const std::vector<uint8_t> &b, size_t offset, size_t count) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; i++) out.push_back(Word(b, offset + 4 * i));
    return out;
}

std::string Str(const void *p, uint32_t n) { return std::string(static_cast<const char *>(p), n); }

// The handle count taken after MemInit must be reached again before MemTerm, so each test has to
// destroy every list and duplicate it makes.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemInit();
        handles_ = MemGetHandleCount();
    }
    void TearDown() override {
        EXPECT_EQ(MemGetHandleCount(), handles_) << "a list was left behind";
        MemTerm();
    }
    uint32_t handles_ = 0;
};

/* ---- Record lists ---------------------------------------------------------------- */

TEST_F(ListTest, RecordListBlockLayoutThroughAppendRemoveAndReuse) {
    // Collects the error boxes, so a test can check both that a failure reports itself and that
    // ordinary calls stay silent.
    testsupport::MessageBoxRecorder boxes;
    MemHandle list = RecListCreate();
    ASSERT_NE(list, 0u);
    // The words are the block size, the record count, the offset of the index and then the index
    // itself. The index has one entry more than there are records, the last being the end of the
    // data, so an empty list takes 12 + 4 = 16 bytes.
    EXPECT_EQ(Words(BlockBytes(list), 0, 4), (std::vector<uint32_t>{16, 0, 12, 16}));

    EXPECT_EQ(RecListAppend(list, "ABCDE", 5), 1);
    std::vector<uint8_t> b = BlockBytes(list);
    ASSERT_EQ(b.size(), 25u);
    // Two index entries after the 12 byte header put the first record at 20; 5 bytes of data end
    // at 25. A record's size is the difference between its entry and the next.
    EXPECT_EQ(Words(b, 0, 5), (std::vector<uint32_t>{25, 1, 12, 20, 25}));
    EXPECT_EQ(Str(b.data() + 20, 5), "ABCDE");

    EXPECT_EQ(RecListAppend(list, "x", 0), -1);
    EXPECT_EQ(BlockBytes(list), b) << "a record of size 0 changed the list";

    char three[3];
    // A short buffer gets as much as fits, and the result is the number of bytes copied.
    EXPECT_EQ(RecListGetCopy(list, 0, three, 3), 3);
    EXPECT_EQ(Str(three, 3), "ABC");
    EXPECT_EQ(RecListGetCopy(list, 0, three, 0), 0);
    // Reading at a bad position fails quietly, while removing at one, below, also raises a box.
    EXPECT_EQ(RecListGetCopy(list, 1, three, 3), -1);
    EXPECT_TRUE(boxes.boxes().empty());

    EXPECT_EQ(RecListRemove(list, 1, nullptr, 0), -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].caption.find("5002"), std::string::npos) << boxes.boxes()[0].caption;
    EXPECT_NE(boxes.boxes()[0].caption.find("RECLIST"), std::string::npos) << boxes.boxes()[0].caption;
    EXPECT_EQ(BlockBytes(list), b);

    char out[8] = {};
    // The result is the number of records left, not the size of the one removed.
    EXPECT_EQ(RecListRemove(list, 0, out, sizeof out), 0);
    EXPECT_EQ(Str(out, 5), "ABCDE");
    b = BlockBytes(list);
    // The removal drops the record's data but keeps the 4 bytes of its index entry: the data now
    // starts and ends at 20 although the index ends at 16.
    EXPECT_EQ(Words(b, 0, 4), (std::vector<uint32_t>{20, 0, 12, 20})) << "4 spare bytes after the index";
    EXPECT_EQ(b.size(), 20u);

    // The next entry goes into the spare bytes: the records do not move.
    EXPECT_EQ(RecListAppend(list, "xyz", 3), 1);
    b = BlockBytes(list);
    // The new entry uses the 4 spare bytes, so the data still starts at 20 and the block grows
    // only by the 3 bytes of the record, to 23.
    EXPECT_EQ(Words(b, 0, 5), (std::vector<uint32_t>{23, 1, 12, 20, 23}));
    EXPECT_EQ(Str(b.data() + 20, 3), "xyz");
    EXPECT_EQ(boxes.boxes().size(), 1u);
    RecListDestroy(list);
    // Destroying handle 0 is allowed and does nothing that the test's handle count would notice.
    RecListDestroy(0);
}

TEST_F(ListTest, PositionsAtTheEdges) {
    testsupport::MessageBoxRecorder boxes;
    MemHandle list = RecListCreate();
    EXPECT_EQ(RecListInsert(list, -5, "b", 1), 1);   // negative: appended
    EXPECT_EQ(RecListInsert(list, 0, "a", 1), 2);    // before the first
    EXPECT_EQ(RecListInsert(list, 2, "d", 1), 3);    // at the count: appended
    EXPECT_EQ(RecListInsert(list, 100, "e", 1), 4);  // past the count: appended
    // The list is a, b, d, e at this point, so position 2 puts "c" in front of "d".
    EXPECT_EQ(RecListInsert(list, 2, "c", 1), 5);
    std::string all;
    RecListEnum(
        list,
        [](void *r, uint32_t n, int32_t, void *user) -> int {
            *static_cast<std::string *>(user) += Str(r, n);
            return 1;
        },
        &all);
    EXPECT_EQ(all, "abcde");
    EXPECT_TRUE(boxes.boxes().empty());

    char c = 0;
    // Both pop functions return the number of records left.
    EXPECT_EQ(RecListPop(list, &c, 1), 4);
    EXPECT_EQ(c, 'e');
    EXPECT_EQ(RecListPopFirst(list, &c, 1), 3);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(RecListReplace(list, 1, "C", 1), 3);
    // "b" becomes a longer record, so the ones after it have to move; the count stays 3.
    EXPECT_EQ(RecListReplace(list, 0, "bbb", 3), 3);
    // A refused position gives -1 as well, so the result alone does not tell a removal from a
    // failure.
    EXPECT_EQ(RecListReplace(list, 2, "", 0), -1) << "size 0 removes and reports -1";
    EXPECT_EQ(RecListGetCount(list), 2);
    // Two records are left, so the count itself is the first bad position at the upper end.
    for (int32_t bad : {-1, 2, 1000}) {
        SCOPED_TRACE(bad);
        const size_t before = boxes.boxes().size();
        EXPECT_EQ(RecListRemove(list, bad, nullptr, 0), -1);
        EXPECT_EQ(RecListReplace(list, bad, "z", 1), -1);
        // One box from the removal and one from the replacement.
        EXPECT_EQ(boxes.boxes().size(), before + 2);
        void *block = MemLock(list, 0);
        uint32_t size = 99;
        // RecListGetAt works on the locked block rather than the handle. A bad position gives
        // null, sets the size to 0 and raises no box, so the 99 must be gone.
        EXPECT_EQ(RecListGetAt(block, bad, &size), nullptr);
        EXPECT_EQ(size, 0u);
        MemUnlock(list);
    }
    // Without a buffer the record is simply dropped.
    EXPECT_EQ(RecListPop(list, nullptr, 0), 1);
    EXPECT_EQ(RecListPopFirst(list, nullptr, 0), 0);
    const size_t before = boxes.boxes().size();
    EXPECT_EQ(RecListPop(list, nullptr, 0), -1);
    EXPECT_EQ(RecListPopFirst(list, nullptr, 0), -1);
    // This differs from RecListRemove, for which any position in an empty list is an error with a
    // box.
    EXPECT_EQ(boxes.boxes().size(), before) << "popping an empty list is not an error";

    // Missing list or buffer.
    EXPECT_EQ(RecListGetCopy(0, 0, &c, 1), -1);
    EXPECT_EQ(RecListGetCopy(list, 0, nullptr, 1), -1);
    EXPECT_EQ(RecListGetCount(0), -1);
    EXPECT_EQ(RecListAppend(0, "a", 1), -1);
    RecListDestroy(list);
    // The old handle value is used on purpose: the count must report failure for it rather than
    // read the block.
    EXPECT_EQ(RecListGetCount(list), -1) << "a freed list";
}

TEST_F(ListTest, EnumerationStopsWhereTheCallbackSaysAndSkipsEmptyRecords) {
    MemHandle list = RecListCreate();
    for (const char *r : {"r0", "r1", "r2", "r3"}) RecListAppend(list, r, 2);
    std::vector<int32_t> seen;
    // A callback result of 0 stops the run, here once position 2 has been recorded.
    auto stopAt2 = [](void *, uint32_t, int32_t position, void *user) -> int {
        static_cast<std::vector<int32_t> *>(user)->push_back(position);
        return position != 2;
    };
    // A stopped run returns the position it stopped at, a complete one the record count, as the 4
    // below shows.
    EXPECT_EQ(RecListEnum(list, stopAt2, &seen), 2);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    seen.clear();
    auto all = [](void *, uint32_t, int32_t position, void *user) -> int {
        static_cast<std::vector<int32_t> *>(user)->push_back(position);
        return 1;
    };
    EXPECT_EQ(RecListEnum(list, all, &seen), 4);
    RecListDestroy(list);

    // An empty record (as an older file may hold) is passed over.
    const uint32_t words[] = {30, 3, 12, 28, 29, 29, 30};
    // The header and four index entries fill 28 bytes, and the data follows at 28 and 29. Record 1
    // runs from 29 to 29 and so is empty.
    std::vector<uint8_t> bytes(30, 0);
    memcpy(bytes.data(), words, sizeof words);
    bytes[28] = 'a';
    bytes[29] = 'b';
    ASSERT_TRUE(RecListCheckBlock(bytes.data(), 30));
    // The block is copied in raw because RecListAppend refuses size 0 and could not build this
    // list.
    MemHandle copy = MemAlloc(0, 0, 30);
    memcpy(MemLock(copy, 0), bytes.data(), 30);
    MemUnlock(copy);
    seen.clear();
    // The result is still the full count of 3, and the last record keeps position 2 although only
    // two were visited.
    EXPECT_EQ(RecListEnum(copy, all, &seen), 3);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2}));
    char c;
    EXPECT_EQ(RecListGetCopy(copy, 1, &c, 1), -1) << "an empty record";
    RecListDestroy(copy);
}

// Checks the stored layout and compares every record with the model.
void ExpectRecordList(MemHandle list, const std::vector<std::string> &model, const std::string &step) {
    // Every assertion below is reported with the run, step and operation that led to it.
    SCOPED_TRACE(step);
    const std::vector<uint8_t> b = BlockBytes(list);
    ASSERT_TRUE(RecListCheckBlock(b.data(), static_cast<uint32_t>(b.size())));
    // The size stored in the block may not exceed what is really allocated.
    ASSERT_LE(b.size(), MemGetSize(list));
    ASSERT_EQ(Word(b, 4), model.size());
    // The gap between the end of the index and the first record. After one removal from a list of
    // one it is 20 - (12 + 4) = 4.
    const uint32_t spare = Word(b, 12) - (12 + 4 * (static_cast<uint32_t>(model.size()) + 1));
    // Spare bytes must not pile up: however many removals came before, room for at most one index
    // entry may remain.
    EXPECT_TRUE(spare == 0 || spare == 4) << spare << " spare bytes";
    void *block = MemLock(list, 0);
    for (size_t i = 0; i < model.size(); i++) {
        uint32_t size = 0;
        const void *r = RecListGetAt(block, static_cast<int32_t>(i), &size);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(Str(r, size), model[i]) << "record " << i;
    }
    // The count and size functions for a locked block must agree with the words read from it
    // directly.
    EXPECT_EQ(RecListCountLocked(block), static_cast<int32_t>(model.size()));
    EXPECT_EQ(RecListBlockSize(block), b.size());
    MemUnlock(list);
}

TEST_F(ListTest, RandomRunsAgreeWithAPlainModel) {
    testsupport::MessageBoxRecorder boxes;
    // The fixed seed makes every run repeat, so the label of a failing step is enough to reach it
    // again.
    std::mt19937 random(20240601);
    for (int run = 0; run < 20; run++) {
        MemHandle list = RecListCreate();
        std::vector<std::string> model;
        for (int step = 0; step < 300; step++) {
            // Three of the seven operations add a record, two remove one and two replace one, so
            // the lists tend to grow over a run.
            const int op = random() % 7;
            // At least one byte long, because size 0 means refusal for an insertion and removal
            // for a replacement.
            std::string record(1 + random() % 40, '\0');
            for (char &ch : record) ch = static_cast<char>('a' + random() % 26);
            const int32_t n = static_cast<int32_t>(model.size());
            // An empty list must not reach the modulo; the operations that use pos skip their step
            // in that case.
            const int32_t pos = n ? static_cast<int32_t>(random() % n) : 0;
            std::string label =
                "run " + std::to_string(run) + " step " + std::to_string(step) + " op " + std::to_string(op);
            switch (op) {
                case 0:
                case 1: {
                    const int32_t at = static_cast<int32_t>(random() % (n + 3)) - 1;  // -1 .. n + 1
                    ASSERT_EQ(RecListInsert(list, at, record.data(), static_cast<uint32_t>(record.size())),
                              n + 1);
                    // Positions below 0 and from the count upwards append, in the model as in the
                    // list.
                    model.insert(at < 0 || at >= n ? model.end() : model.begin() + at, record);
                    break;
                }
                case 2:
                    ASSERT_EQ(RecListAppend(list, record.data(), static_cast<uint32_t>(record.size())),
                              n + 1);
                    model.push_back(record);
                    break;
                case 3:
                    // This continues the step loop, not the switch: nothing changed, so there is
                    // nothing to check.
                    if (!n) continue;
                    ASSERT_EQ(RecListRemove(list, pos, nullptr, 0), n - 1);
                    model.erase(model.begin() + pos);
                    break;
                case 4: {
                    if (!n) continue;
                    // Records have at most 40 bytes, or 41 after the "+" of case 6, so the buffer
                    // always holds a whole one.
                    char out[64];
                    ASSERT_EQ(RecListPopFirst(list, out, sizeof out), n - 1);
                    ASSERT_EQ(Str(out, static_cast<uint32_t>(model.front().size())), model.front());
                    model.erase(model.begin());
                    break;
                }
                case 5:
                    if (!n) continue;
                    ASSERT_EQ(RecListReplace(list, pos, record.data(), static_cast<uint32_t>(record.size())),
                              n);
                    model[pos] = record;
                    break;
                case 6: {
                    if (!n) continue;
                    // A replacement by a record of another size must give the very
                    // bytes of a removal and an insertion (one of the same size is
                    // written over the old one).
                    if (record.size() == model[pos].size()) record += "+";
                    // The duplicate takes the slow route, a removal followed by an insertion at
                    // the same place, while the list is replaced in one call. Comparing the bytes
                    // also covers the spare bytes, which the record contents alone would not show.
                    MemHandle twin = MemDuplicate(0, list);
                    RecListRemove(twin, pos, nullptr, 0);
                    RecListInsert(twin, pos, record.data(), static_cast<uint32_t>(record.size()));
                    RecListReplace(list, pos, record.data(), static_cast<uint32_t>(record.size()));
                    ASSERT_EQ(BlockBytes(list), BlockBytes(twin)) << label;
                    // The duplicate has its own handle and would otherwise fail the count in
                    // TearDown.
                    MemFree(twin);
                    model[pos] = record;
                    break;
                }
            }
            ExpectRecordList(list, model, label);
            // A failed ASSERT in the helper leaves only the helper, so the test has to stop
            // itself.
            if (HasFatalFailure()) return;
        }
        RecListDestroy(list);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ListTest, RecordsCopiedFromTheListItself) {
    MemHandle list = RecListCreate();
    RecListAppend(list, "first", 5);
    RecListAppend(list, "second", 6);
    for (int i = 0; i < 50; i++) {
        void *block = MemLock(list, 0);
        uint32_t size;
        void *r = RecListGetAt(block, i % 2, &size);
        // The pointer is kept after the unlock on purpose, to hand the insertion a source inside
        // its own block.
        MemUnlock(list);
        // The source moves when the block grows: it must be read first.
        ASSERT_GT(RecListInsert(list, 0, r, size), 0);
    }
    // The two original records and 50 insertions.
    std::vector<std::string> model(52);
    for (int i = 0; i < 52; i++) {
        char out[16];
        const int32_t n = RecListGetCopy(list, i, out, sizeof out);
        model[i] = Str(out, n);
        // A source read after the move would give bytes straddling two records, which match
        // neither word.
        EXPECT_TRUE(model[i] == "first" || model[i] == "second") << i << ": " << model[i];
    }
    void *block = MemLock(list, 0);
    uint32_t size;
    // Every insertion at 0 pushed the original "second" down by one, from position 1 to 51.
    void *r = RecListGetAt(block, 51, &size);
    MemUnlock(list);
    // Record 0 grows from 5 to 6 bytes, so all later records shift by one, the source among them.
    // It has to be saved before they move.
    EXPECT_EQ(RecListReplace(list, 0, r, size), 52);  // "second", grows record 0
    char out[16];
    EXPECT_EQ(RecListGetCopy(list, 0, out, sizeof out), 6);
    EXPECT_EQ(Str(out, 6), "second");
    RecListDestroy(list);
}

TEST_F(ListTest, ABlockThatCannotGrowLeavesTheListAsItWas) {
    testsupport::MessageBoxRecorder boxes;
    MemHandle list = RecListCreate();
    RecListAppend(list, "keep", 4);
    const std::vector<uint8_t> before = BlockBytes(list);
    // Only 16 bytes exist behind the size claimed below, so the growth has to fail before any of
    // the data is read.
    static const char data[16] = "huge";
    EXPECT_EQ(RecListAppend(list, data, 0x7FFFFFF0u), -1);
    EXPECT_EQ(RecListReplace(list, 0, data, 0x7FFFFFF0u), -1);
    EXPECT_EQ(BlockBytes(list), before);
    // One box for each of the two failed calls.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    for (const auto &box : boxes.boxes())
        EXPECT_NE(box.caption.find("1002"), std::string::npos) << box.caption;
    RecListDestroy(list);

    MemHandle keyed = KeyListCreate(0);
    KeyListSet(keyed, 1, "keep", 4);
    const std::vector<uint8_t> keyedBefore = BlockBytes(keyed);
    EXPECT_EQ(KeyListSet(keyed, 2, data, 0x7FFFFFF0u), -1);
    // Key 1 exists already, so its old record must survive a replacement that fails.
    EXPECT_EQ(KeyListSet(keyed, 1, data, 0x7FFFFFF0u), -1);
    EXPECT_EQ(BlockBytes(keyed), keyedBefore);
    KeyListDestroy(keyed);
}

TEST_F(ListTest, BlockChecksRefuseInconsistentBlocks) {
    struct Case {
        const char *label;
        std::vector<uint32_t> words;
        bool valid;
    };
    // The words are size, count, index offset and the index entries; any further words stand for
    // data or spare bytes. With a count of 0x40000000 the index end 12 + 4 * (count + 1) wraps to
    // 16 in 32 bits and seems to fit, so the check must not rely on that product. With one record
    // the index ends at 20, so an entry of 16 lies inside it.
    const Case cases[] = {
        {"empty", {16, 0, 12, 16}, true},
        {"empty with spare bytes", {20, 0, 12, 20, 0}, true},
        {"size field", {20, 0, 12, 16}, false},
        {"index offset", {16, 0, 16, 16}, false},
        {"count past the block", {16, 1, 12, 16}, false},
        {"huge count", {16, 0x40000000, 12, 16}, false},
        {"entry inside the index", {24, 1, 12, 16, 24, 0}, false},
        {"entries out of order", {28, 2, 12, 24, 22, 28, 0}, false},
        {"last entry short of the end", {24, 1, 12, 20, 22, 0}, false},
        {"last entry past the end", {24, 1, 12, 20, 28, 0}, false},
        {"two records", {32, 2, 12, 24, 28, 32, 0, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes(c.words.size() * 4);
        memcpy(bytes.data(), c.words.data(), bytes.size());
        EXPECT_EQ(RecListCheckBlock(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0, c.valid);
    }
    const uint32_t empty[] = {16, 0, 12, 16};
    // The block says 16 bytes but the caller has only 15, so the stored size cannot be taken at
    // its word.
    EXPECT_FALSE(RecListCheckBlock(empty, 15));
    EXPECT_FALSE(RecListCheckBlock(nullptr, 16));
}

/* ---- Keyed lists ------------------------------------------------------------------ */

TEST_F(ListTest, KeyedListLayoutWithKeysInReverseRecordOrder) {
    testsupport::MessageBoxRecorder boxes;
    // 6 is no multiple of 4, so everything behind the header area lies at unaligned offsets.
    for (int32_t h : {0, 6}) {
        SCOPED_TRACE("header area " + std::to_string(h));
        MemHandle list = KeyListCreate(h);
        ASSERT_NE(list, 0u);
        std::vector<uint8_t> b = BlockBytes(list);
        ASSERT_EQ(b.size(), static_cast<size_t>(h + 20));
        // A keyed list has a fourth header word, the offset of the keys. The caller's header area
        // starts at 16, then come the index, the keys and the records. With no records the index
        // is its single end entry and the key offset equals the block size.
        EXPECT_EQ(Words(b, 0, 4),
                  (std::vector<uint32_t>{uint32_t(h + 20), 0, uint32_t(h + 16), uint32_t(h + 20)}));
        EXPECT_EQ(Word(b, h + 16), static_cast<uint32_t>(h + 20));
        // A new header area is zeroed, so the caller can tell that nothing was stored there yet.
        for (int i = 0; i < h; i++) EXPECT_EQ(b[16 + i], 0) << "header byte " << i;

        if (h) memcpy(static_cast<uint8_t *>(MemLock(list, 0)) + KEYLIST_HEADER_AREA, "HEADER", 6);
        MemUnlock(list);
        EXPECT_EQ(KeyListSet(list, 5, "five", 4), 0);
        EXPECT_EQ(KeyListSet(list, 9, "nine!", 5), 0);
        EXPECT_EQ(KeyListSet(list, 7, "se7en", 5), 0);
        b = BlockBytes(list);
        // Three records need four index entries, 16 bytes, and three keys, 12 bytes. Without a
        // header area the index is at 16, the keys at 32, the records at 44 and the end at 58.
        const uint32_t index = 16 + h, keys = index + 16, first = keys + 12, total = first + 14;
        EXPECT_EQ(Words(b, 0, 4), (std::vector<uint32_t>{total, 3, index, keys}));
        EXPECT_EQ(Words(b, index, 4), (std::vector<uint32_t>{first, first + 5, first + 10, total}));
        // Keys are stored in ascending order but records in descending order of key, whatever the
        // order of insertion. With n keys, key i belongs to record n - 1 - i: key 5 is first in
        // its table, "five" last in the data.
        EXPECT_EQ(Words(b, keys, 3), (std::vector<uint32_t>{5, 7, 9}));
        EXPECT_EQ(Str(b.data() + first, 14), "nine!se7enfive");
        if (h) {
            EXPECT_EQ(Str(b.data() + 16, 6), "HEADER");
        }

        // A size of 0 removes the key; an absent one counts as success and leaves the block as it
        // was.
        EXPECT_EQ(KeyListSet(list, 8, nullptr, 0), 0) << "removing an absent key";
        EXPECT_EQ(BlockBytes(list), b);
        char out[8];
        // An absent key gives 0 bytes, not the -1 that RecListGetCopy gives for a bad position.
        EXPECT_EQ(KeyListGet(list, 8, out, sizeof out), 0);
        EXPECT_EQ(KeyListGet(list, 7, out, 3), 3);
        EXPECT_EQ(Str(out, 3), "se7");
        EXPECT_EQ(KeyListGetSize(list, 9), 5u);
        EXPECT_EQ(KeyListGetSize(list, 10), 0u);
        EXPECT_EQ(KeyListHasKey(list, 5), 1);
        EXPECT_EQ(KeyListHasKey(list, 6), 0);

        std::vector<uint32_t> order;
        // The callback stops the run at key 7, so key 5 is not visited.
        auto collect = [](void *, uint32_t key, uint32_t, void *user) -> int {
            static_cast<std::vector<uint32_t> *>(user)->push_back(key);
            return key != 7;
        };
        // The result is the number of keys even when the run stops early, unlike RecListEnum,
        // which returns the position of the stop.
        EXPECT_EQ(KeyListEnum(list, collect, &order), 3);
        EXPECT_EQ(order, (std::vector<uint32_t>{9, 7}));

        // Removing every key brings back the empty layout and the header area.
        for (uint32_t key : {7u, 9u, 5u}) EXPECT_EQ(KeyListSet(list, key, nullptr, 0), 0);
        b = BlockBytes(list);
        // No spare bytes remain after the removals, in contrast to a record list, so the block is
        // again exactly h + 20 bytes.
        EXPECT_EQ(Words(b, 0, 4),
                  (std::vector<uint32_t>{uint32_t(h + 20), 0, uint32_t(h + 16), uint32_t(h + 20)}));
        if (h) {
            EXPECT_EQ(Str(b.data() + 16, 6), "HEADER");
        }
        KeyListDestroy(list);
    }
    EXPECT_TRUE(boxes.boxes().empty());
    // A negative header area is refused with handle 0 and one box.
    EXPECT_EQ(KeyListCreate(-1), 0u);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

// The model is sorted from the highest key down, so walking it visits the records in the order in
// which they are stored.
void ExpectKeyedList(MemHandle list, int32_t h,
                     const std::map<uint32_t, std::string, std::greater<uint32_t>> &model,
                     const std::string &step) {
    SCOPED_TRACE(step);
    const std::vector<uint8_t> b = BlockBytes(list);
    const uint32_t n = static_cast<uint32_t>(model.size());
    ASSERT_EQ(Word(b, 4), n);
    ASSERT_EQ(Word(b, 8), 16u + h);
    // The keys start right behind the n + 1 index entries, so spare bytes are not tolerated here
    // at any step.
    ASSERT_EQ(Word(b, 12), 16u + h + 4 * (n + 1));
    ASSERT_LE(b.size(), MemGetSize(list));
    const uint32_t keys = Word(b, 12);
    EXPECT_EQ(Word(b, 16 + h), keys + 4 * n) << "records follow the keys";
    uint32_t i = 0;
    for (const auto &entry : model) {
        // The key table runs the other way: record 0 has the last key and record n - 1 the first.
        EXPECT_EQ(Word(b, keys + 4 * (n - 1 - i)), entry.first) << "key of record " << i;
        const uint32_t at = Word(b, 16 + h + 4 * i), end = Word(b, 16 + h + 4 * (i + 1));
        // Entries must be ordered and inside the block before the difference between them can
        // serve as a size.
        ASSERT_LE(at, end);
        ASSERT_LE(end, b.size());
        EXPECT_EQ(Str(b.data() + at, end - at), entry.second) << "record " << i;
        i++;
    }
    // The extra index entry closes the last record at the end of the block.
    EXPECT_EQ(Word(b, 16 + h + 4 * n), b.size());
    void *block = MemLock(list, 0);
    EXPECT_EQ(KeyListBlockSize(block), b.size());
    for (const auto &entry : model) {
        uint32_t size = 0;
        // Looks each key up as callers would, which also tests the search through the ascending
        // key table.
        const void *r = _KeyListFind(block, entry.first, &size);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Str(r, size), entry.second);
    }
    MemUnlock(list);
}

TEST_F(ListTest, KeyedRandomRunsAgreeWithAPlainModel) {
    testsupport::MessageBoxRecorder boxes;
    std::mt19937 random(77);
    for (int32_t h : {0, 3, 8}) {
        MemHandle list = KeyListCreate(h);
        std::vector<uint8_t> header(h);
        // Random bytes rather than zeros, so that damage to the header area by a later step shows
        // up at the end.
        for (auto &c : header) c = static_cast<uint8_t>(random());
        memcpy(static_cast<uint8_t *>(MemLock(list, 0)) + KEYLIST_HEADER_AREA, header.data(), h);
        MemUnlock(list);
        std::map<uint32_t, std::string, std::greater<uint32_t>> model;
        for (int step = 0; step < 600; step++) {
            // Few distinct keys, so that replacing and removing happen often; the
            // extremes of the key range too.
            uint32_t key = random() % 40;
            // Keys are compared as unsigned numbers: 0xFFFFFFFF must sort as the highest, while a
            // signed comparison would put it below 0.
            if (key == 39) key = 0xFFFFFFFFu;
            // Length 0 is drawn on purpose: it removes the key, present or not, and the model
            // erases it likewise.
            std::string record(random() % 30, '\0');
            for (char &ch : record) ch = static_cast<char>('A' + random() % 26);
            // Adding, replacing and removing all return 0.
            ASSERT_EQ(KeyListSet(list, key, record.data(), static_cast<uint32_t>(record.size())), 0);
            if (record.empty()) {
                model.erase(key);
            } else {
                model[key] = record;
            }
            ExpectKeyedList(list, h, model, "header " + std::to_string(h) + " step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
        const uint8_t *p = static_cast<const uint8_t *>(MemLock(list, 0));
        // The index behind the header area was resized many times in 600 steps, yet none of these
        // h bytes may have changed.
        EXPECT_EQ(std::vector<uint8_t>(p + 16, p + 16 + h), header) << "the header area is the caller's";
        MemUnlock(list);
        KeyListDestroy(list);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
