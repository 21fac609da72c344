// Memory handles: numbering and reuse, bad handles, resizing, shut-down, and a
// seeded run checked against a plain model of the free chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "base/base.h"
#include "testsupport/msgboxes.h"

namespace {

// Puts the page in the high 16 bits and the slot in the low 16; the shift binds before the |, so
// Handle(3, 5) is 0x00030005. A slot above 0xFFFF would spill into the page bits.
constexpr MemHandle Handle(uint32_t page, uint32_t slot) { return page << 16 | slot; }
// Slots 3 to 7999 inclusive: 7999 - 3 + 1 = 7997.
constexpr uint32_t kSlotsPerPage = 7997;

// Every test starts from a manager with no page table: the last MemTerm of the
// previous test freed everything.
class MemHandleTest : public ::testing::Test {
protected:
    // The tests compare against literal handles, so a block left over would shift the numbers they
    // expect. A fatal failure here skips the test body, but TearDown still runs and drops the user
    // that MemInit added.
    void SetUp() override {
        MemInit();
        ASSERT_EQ(MemGetHandleCount(), 0u) << "a previous test left blocks behind";
    }
    void TearDown() override { MemTerm(); }
};

TEST_F(MemHandleTest, HandlesStartAtPageThreeSlotThreeAndReuseLastFreedFirst) {
    MemHandle a = MemAlloc(1, 0, 16);
    MemHandle b = MemAlloc(1, 0, 16);
    EXPECT_EQ(a, 0x00030003u);
    EXPECT_EQ(b, 0x00030004u);

    // The new block is half the size of the freed one and still gets its slot: reuse goes by slot
    // and does not depend on the size.
    EXPECT_EQ(MemFree(b), 1);
    EXPECT_EQ(MemAlloc(1, 0, 8), b);

    MemHandle c = MemAlloc(1, 0, 8);
    MemHandle d = MemAlloc(1, 0, 8);
    EXPECT_EQ(c, Handle(3, 5));
    EXPECT_EQ(d, Handle(3, 6));
    EXPECT_EQ(MemFree(c), 1);
    EXPECT_EQ(MemFree(a), 1);
    // Freed c, then a: handed out as a, then c.
    EXPECT_EQ(MemAlloc(1, 0, 8), a);
    EXPECT_EQ(MemAlloc(1, 0, 8), c);
    // The chain is used up: the next slot is the first never used.
    EXPECT_EQ(MemAlloc(1, 0, 8), Handle(3, 7));
    EXPECT_EQ(MemGetHandleCount(), 5u);
}

TEST_F(MemHandleTest, FullPageMovesOnAndFreedSlotsOfEarlierPagesComeFirst) {
    std::vector<MemHandle> handles;
    // Blocks of 0 bytes take a slot like others, which fills the page cheaply. The last handle of
    // the loop is slot 3 + 7996 = 7999.
    for (uint32_t i = 0; i < kSlotsPerPage; i++) {
        MemHandle h = MemAlloc(1, 0, 0);
        ASSERT_EQ(h, Handle(3, 3 + i));
        handles.push_back(h);
    }
    EXPECT_EQ(MemAlloc(1, 0, 4), Handle(4, 3));
    EXPECT_EQ(MemAlloc(1, 0, 4), Handle(4, 4));

    // The last slot of page 3, then one in its middle: page 3 has room again and
    // is used before page 4.
    ASSERT_EQ(MemFree(Handle(3, 7999)), 1);
    // Freed last, so slot 100 is handed out before 7999. Those two fill page 3 again, and the
    // following block continues on page 4 at slot 5.
    ASSERT_EQ(MemFree(Handle(3, 100)), 1);
    EXPECT_EQ(MemAlloc(1, 0, 4), Handle(3, 100));
    EXPECT_EQ(MemAlloc(1, 0, 4), Handle(3, 7999));
    EXPECT_EQ(MemAlloc(1, 0, 4), Handle(4, 5));
    EXPECT_EQ(MemGetHandleCount(), kSlotsPerPage + 3);
}

TEST_F(MemHandleTest, BadHandlesAreRefusedEverywhere) {
    MemHandle live = MemAlloc(1, 0, 24);
    MemHandle freed = MemAlloc(1, 0, 24);
    MemHandle second = MemAlloc(1, 0, 24);
    ASSERT_EQ(MemFree(freed), 1);
    ASSERT_EQ(MemFree(second), 1);  // `second` now holds a chain link to `freed`
    // The live block gets a known pattern before the bad calls, so a stray write into it would
    // show at the end.
    std::memset(MemLock(live, 2), 0x5A, 24);

    // Slots 0 to 2 and pages below 3 lie under the first valid number, 8000 lies one past the last
    // slot, and the rest have the right form but name no live block. The three handles above are
    // slots 3, 4 and 5 of page 3.
    struct Case {
        const char *label;
        MemHandle handle;
    };
    const Case cases[] = {
        {"zero", 0},
        {"page 2", Handle(2, 3)},
        {"slot 2", Handle(3, 2)},
        {"slot 0", Handle(3, 0)},
        {"page of no page", Handle(5, 3)},
        {"page 8000", Handle(8000, 3)},
        {"page 0xFFFF", Handle(0xFFFF, 3)},
        {"slot 8000", Handle(3, 8000)},
        {"slot never used", Handle(3, 7999)},
        {"freed first", freed},
        {"freed last, the chain head", second},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MemLock(c.handle, 2), nullptr);
        EXPECT_EQ(MemGetSize(c.handle), 0u);
        EXPECT_EQ(MemReAlloc(c.handle, 64, 0), 0u);
        EXPECT_EQ(MemDuplicate(1, c.handle), 0u);
        EXPECT_EQ(MemFree(c.handle), 0);
    }
    // None of that damaged the chain or the live block.
    EXPECT_EQ(MemAlloc(1, 0, 4), second);
    EXPECT_EQ(MemAlloc(1, 0, 4), freed);
    EXPECT_EQ(MemAlloc(1, 0, 4), Handle(3, 6));
    const unsigned char *p = static_cast<const unsigned char *>(MemLock(live, 2));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 24; i++) EXPECT_EQ(p[i], 0x5A) << "byte " << i;
}

TEST_F(MemHandleTest, DoubleFreeDoesNotHandOutOneSlotTwice) {
    MemHandle a = MemAlloc(1, 0, 8);
    MemHandle b = MemAlloc(1, 0, 8);
    ASSERT_EQ(MemFree(a), 1);
    // If this second free were accepted, the slot would stand on the chain twice and both c and d
    // would come out equal to a.
    EXPECT_EQ(MemFree(a), 0);
    MemHandle c = MemAlloc(1, 0, 8);
    MemHandle d = MemAlloc(1, 0, 8);
    EXPECT_EQ(c, a);
    EXPECT_NE(d, c);
    EXPECT_NE(d, b);
    EXPECT_NE(MemLock(c, 2), MemLock(d, 2));
}

TEST_F(MemHandleTest, BlocksAreZeroFilledAndKnowTheirSize) {
    const uint32_t sizes[] = {0, 1, 3, 4, 100, 4096, 100000};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        MemHandle h = MemAlloc(1, 0, size);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(MemGetSize(h), size);
        const unsigned char *p = static_cast<const unsigned char *>(MemLock(h, 2));
        ASSERT_NE(p, nullptr);
        uint32_t nonzero = 0;
        // Counting the nonzero bytes gives one failure with a number instead of up to 100000
        // separate ones.
        for (uint32_t i = 0; i < size; i++) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        // The address stays while the block is held.
        EXPECT_EQ(MemLock(h, 0), p);
        EXPECT_EQ(MemUnlock(h), 1);
        EXPECT_EQ(MemGetLockCount(h), 0);
        EXPECT_EQ(MemFree(h), 1);
    }
    // Neither call reports a bad handle: unlocking 0 still answers 1, and a handle that was not
    // allocated has lock count 0. Their results cannot be used to test whether a handle is valid.
    EXPECT_EQ(MemUnlock(0), 1);
    EXPECT_EQ(MemGetLockCount(0x12345678), 0);
}

TEST_F(MemHandleTest, DuplicateCopiesSizeAndBytes) {
    MemHandle h = MemAlloc(1, 0, 300);
    unsigned char *p = static_cast<unsigned char *>(MemLock(h, 2));
    // Neighbouring bytes differ by 7, so a copy shifted by one byte would not compare equal.
    for (int i = 0; i < 300; i++) p[i] = static_cast<unsigned char>(i * 7);
    MemHandle copy = MemDuplicate(1, h);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, h);
    EXPECT_EQ(MemGetSize(copy), 300u);
    EXPECT_NE(MemLock(copy, 2), MemLock(h, 2));
    EXPECT_EQ(std::memcmp(MemLock(copy, 2), p, 300), 0);

    MemHandle empty = MemAlloc(1, 0, 0);
    MemHandle emptyCopy = MemDuplicate(1, empty);
    EXPECT_NE(emptyCopy, 0u);
    EXPECT_EQ(MemGetSize(emptyCopy), 0u);
}

TEST_F(MemHandleTest, ReAllocKeepsHandleAndBytesAndZeroesTheGrowth) {
    MemHandle h = MemAlloc(1, 0, 64);
    MemHandle neighbour = MemAlloc(1, 0, 64);  // keeps the first block from growing freely
    unsigned char *p = static_cast<unsigned char *>(MemLock(h, 2));
    // The values run from 0x80 to 0xBF and are never 0. Bytes cut off by the shrink to 10 would
    // therefore show as nonzero if they came back in the growth: bytes 10 and 11 held 0x8A and
    // 0x8B.
    for (int i = 0; i < 64; i++) p[i] = static_cast<unsigned char>(0x80 + i);

    EXPECT_EQ(MemReAlloc(h, 10, 0), h);
    EXPECT_EQ(MemGetSize(h), 10u);
    p = static_cast<unsigned char *>(MemLock(h, 2));
    for (int i = 0; i < 10; i++) EXPECT_EQ(p[i], 0x80 + i) << "byte " << i;

    // Grow in small steps (likely in place) and in one large step (moves).
    const uint32_t grown[] = {12, 40, 200000};
    // The size before each resize. Bytes from kept up to the new size are the growth that must
    // read as zero: 10 and 11 in the first round, 12 to 39 in the second.
    uint32_t kept = 10;
    for (uint32_t size : grown) {
        SCOPED_TRACE(size);
        ASSERT_EQ(MemReAlloc(h, size, 0), h);
        EXPECT_EQ(MemGetSize(h), size);
        // A resize may move the block, so the address is fetched again before the bytes are read.
        p = static_cast<unsigned char *>(MemLock(h, 2));
        ASSERT_NE(p, nullptr);
        for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(p[i], 0x80 + i) << "byte " << i;
        uint32_t nonzero = 0;
        for (uint32_t i = kept; i < size; i++) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u) << "grown bytes";
        kept = size;
    }
    EXPECT_EQ(MemGetSize(neighbour), 64u);

    // Resizing to 0 does not free the block: the handle stays valid and can still be locked.
    EXPECT_EQ(MemReAlloc(h, 0, 0), h);
    EXPECT_EQ(MemGetSize(h), 0u);
    EXPECT_NE(MemLock(h, 2), nullptr);
}

TEST_F(MemHandleTest, ExhaustedMemoryFailsAndChangesNothing) {
    MemHandle h = MemAlloc(1, 0, 32);
    unsigned char *p = static_cast<unsigned char *>(MemLock(h, 2));
    std::memset(p, 0xC3, 32);

    // The first three lie so close to 2^32 that adding 16 bytes wraps them to a small number, for
    // example 0xFFFFFFF0 + 16 = 0. The last one, 3 GB, does not wrap that way and has to fail
    // because of its size.
    const uint32_t huge[] = {0xFFFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFF0u, 0xC0000000u};
    for (uint32_t size : huge) {
        SCOPED_TRACE(size);
        EXPECT_EQ(MemAlloc(1, 0, size), 0u);
        EXPECT_EQ(MemReAlloc(h, size, 0), 0u);
        EXPECT_EQ(MemGetSize(h), 32u);
        EXPECT_EQ(MemLock(h, 2), p);
        EXPECT_EQ(p[0], 0xC3);
        EXPECT_EQ(p[31], 0xC3);
    }
    // One block is live, so the failed allocations used up no slot.
    EXPECT_EQ(MemGetHandleCount(), 1u);
}

TEST_F(MemHandleTest, LockHelpersFillTheirVariables) {
    // Both variables start with values no call should produce, so a helper that leaves one
    // unwritten is noticed.
    MemHandle h = 0xDEADBEEF;
    char *p = reinterpret_cast<char *>(0xB0B0B0B0);
    ASSERT_EQ(MemAllocLock(&h, &p, 20), 1);
    EXPECT_EQ(h, Handle(3, 3));
    EXPECT_EQ(p, MemLock(h, 2));
    std::strcpy(p, "kept");

    ASSERT_EQ(MemReAllocLock(&h, &p, 100000), 1);
    EXPECT_EQ(h, Handle(3, 3));
    EXPECT_EQ(p, MemLock(h, 2));
    EXPECT_STREQ(p, "kept");

    // Failed allocation: handle 0, address untouched.
    MemHandle h2 = 0xDEADBEEF;
    char *p2 = reinterpret_cast<char *>(0xB0B0B0B0);
    EXPECT_EQ(MemAllocLock(&h2, &p2, 0xFFFFFFF0u), 0);
    EXPECT_EQ(h2, 0u);
    EXPECT_EQ(p2, reinterpret_cast<char *>(0xB0B0B0B0));

    // Failed resize: handle and address untouched.
    char *before = p;
    EXPECT_EQ(MemReAllocLock(&h, &p, 0xFFFFFFF0u), 0);
    EXPECT_EQ(h, Handle(3, 3));
    EXPECT_EQ(p, before);
    MemHandle bad = Handle(3, 900);
    EXPECT_EQ(MemReAllocLock(&bad, &p, 8), 0);
    EXPECT_EQ(p, before);

    EXPECT_EQ(MemUnlockFree(&h), 1);
    EXPECT_EQ(h, 0u);
    // The first call set h to 0, so repeating it finds nothing to free and answers 0, unlike
    // MemUnlock(0), which answers 1.
    EXPECT_EQ(MemUnlockFree(&h), 0);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(MemGetHandleCount(), 0u);
}

TEST_F(MemHandleTest, CheckedHelpersReportFailureWithTheirCode) {
    testsupport::MessageBoxRecorder boxes;
    MemHandle h = 0;
    void *p = nullptr;
    ASSERT_EQ(MemAllocLockChecked(&h, &p, 16, "recman.cpp", 77), 1);
    EXPECT_TRUE(boxes.boxes().empty());

    // Starts at 5 so that the 0 expected below must have been written by the failing call.
    MemHandle failed = 5;
    void *q = nullptr;
    EXPECT_EQ(MemAllocLockChecked(&failed, &q, 0xFFFFFFF0u, "recman.cpp", 77), 0);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(MemReAllocLockChecked(&h, &p, 0xFFFFFFF0u, "listio.cpp", 1234), 0);
    EXPECT_EQ(MemGetSize(h), 16u);

    // Fatal on purpose: the loop below indexes both boxes and would run past the end if one were
    // absent.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    struct Expected {
        const char *code, *name, *line;
    };
    // In the order of the failing calls: allocation reports 1000, resizing 1002. The file name
    // appears in upper case without its extension, followed up by the line number passed in.
    const Expected expected[] = {{"1000", "RECMAN", "77"}, {"1002", "LISTIO", "1234"}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(boxes.boxes()[i].caption);
        const std::string &caption = boxes.boxes()[i].caption;
        EXPECT_NE(caption.find(expected[i].code), std::string::npos);
        EXPECT_NE(caption.find(expected[i].name), std::string::npos);
        EXPECT_NE(caption.find(expected[i].line), std::string::npos);
        EXPECT_EQ(caption.find(".cpp"), std::string::npos);
        EXPECT_FALSE(boxes.boxes()[i].text.empty());
        EXPECT_EQ(boxes.boxes()[i].style, UINT(MB_SYSTEMMODAL | MB_ICONSTOP | MB_OK));
    }
    EXPECT_EQ(boxes.boxes()[0].text, boxes.boxes()[1].text) << "both use the memory text";
    MemUnlockFree(&h);
}

TEST_F(MemHandleTest, MemCopyAllowsOverlap) {
    char text[] = "abcdefgh";
    // Destination first, then source. Copying byte by byte from the front would reread bytes
    // already overwritten and give "abababah"; the second copy, towards lower addresses, would be
    // spoiled by working from the back instead.
    EXPECT_EQ(_MemCopy(text + 2, text, 5), 1);
    EXPECT_STREQ(text, "ababcdeh");
    EXPECT_EQ(_MemCopy(text, text + 3, 5), 1);
    EXPECT_STREQ(text, "bcdehdeh");
}

// The fixture's MemInit is one user; these add and remove others.
TEST(MemHandleUsers, OnlyTheLastTermFreesAndTheNextAllocationStartsOver) {
    // This is a plain TEST without the fixture, so these two calls are the two users counted
    // below.
    ASSERT_EQ(MemInit(), 1);
    ASSERT_EQ(MemInit(), 1);
    MemHandle a = MemAlloc(1, 0, 10);
    MemHandle b = MemAlloc(1, 0, 10);
    ASSERT_EQ(a, Handle(3, 3));
    ASSERT_EQ(MemTerm(), 1);
    EXPECT_NE(MemLock(b, 2), nullptr) << "one user is left";
    EXPECT_EQ(MemGetHandleCount(), 2u);
    ASSERT_EQ(MemTerm(), 1);
    EXPECT_EQ(MemLock(a, 2), nullptr);
    EXPECT_EQ(MemLock(b, 2), nullptr);
    EXPECT_EQ(MemGetHandleCount(), 0u);

    // An unmatched MemTerm is harmless and does not unbalance the count.
    EXPECT_EQ(MemTerm(), 1);
    // Had the unmatched MemTerm taken the count below zero, this pair would not reach the last
    // user and the block would survive it.
    MemInit();
    EXPECT_EQ(MemAlloc(1, 0, 10), Handle(3, 3));
    MemTerm();
    EXPECT_EQ(MemGetHandleCount(), 0u);

    // Usable without MemInit; a later pair still clears up.
    EXPECT_EQ(MemAlloc(1, 0, 10), Handle(3, 3));
    MemInit();
    MemTerm();
    EXPECT_EQ(MemGetHandleCount(), 0u);
    EXPECT_EQ(MemAlloc(1, 0, 10), Handle(3, 3));
    MemInit();
    MemTerm();
}

// A plain model of the numbering: per page a stack of freed slots and the next
// slot never used; the first page with room serves.
class HandleModel {
public:
    // Takes the lowest page with room, and within it the slot freed last before one not used yet.
    // In each page used equals next - 3 - freed.size(), so a page that reaches kSlotsPerPage has
    // no freed slot and next at 8000.
    MemHandle Alloc() {
        for (size_t i = 0; i < pages_.size(); i++) {
            Page &page = pages_[i];
            if (page.used == kSlotsPerPage) continue;
            uint32_t slot;
            if (!page.freed.empty()) {
                slot = page.freed.back();
                page.freed.pop_back();
            } else {
                slot = page.next++;
            }
            page.used++;
            return Handle(static_cast<uint32_t>(i) + 3, slot);
        }
        // A new page hands out slot 3 at once, hence next 4 and used 1. After the push the size is
        // one more than the index, so adding 2 gives page 3 for the first page.
        pages_.push_back(Page{{}, 4, 1});
        return Handle(static_cast<uint32_t>(pages_.size()) + 2, 3);
    }
    // Expects a live handle that Alloc returned; nothing is checked, and the page number is used
    // directly as an index.
    void Free(MemHandle h) {
        Page &page = pages_[(h >> 16) - 3];
        page.freed.push_back(h & 0xFFFF);
        page.used--;
    }

private:
    struct Page {
        std::vector<uint32_t> freed;
        uint32_t next, used;
    };
    std::vector<Page> pages_;
};

TEST_F(MemHandleTest, SeededRunsMatchThePlainModel) {
    for (unsigned seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        HandleModel model;
        std::map<MemHandle, uint32_t> held;  // handle -> size; contents derive from both
        // The held handles once more, as a vector, because a map cannot be indexed by a random
        // position. Both must change together.
        std::vector<MemHandle> order;
        uint32_t highestPage = 0;
        auto fill = [](MemHandle h, uint32_t size) {
            unsigned char *p = static_cast<unsigned char *>(MemLock(h, 2));
            for (uint32_t i = 0; i < size; i++) p[i] = static_cast<unsigned char>(h * 31 + i);
        };
        auto check = [](MemHandle h, uint32_t size) {
            const unsigned char *p = static_cast<const unsigned char *>(MemLock(h, 2));
            // The null and size tests come first, so the loop does not read through a null address
            // or past the block.
            if (!p || MemGetSize(h) != size) return false;
            for (uint32_t i = 0; i < size; i++)
                if (p[i] != static_cast<unsigned char>(h * 31 + i)) return false;
            return true;
        };
        // Enough steps to spill over into a second and third page.
        for (int step = 0; step < 30000; step++) {
            // 0 to 5 allocates, 6 to 8 frees, 9 resizes. That is a net gain of about 0.3 blocks a
            // step, or some 9000 after 30000 steps, more than the 7997 one page holds.
            unsigned roll = random() % 10;
            if (roll < 6 || order.empty()) {
                uint32_t size = random() % 40;
                MemHandle h = MemAlloc(1, 0, size);
                ASSERT_EQ(h, model.Alloc()) << "step " << step;
                highestPage = std::max(highestPage, h >> 16);
                fill(h, size);
                held[h] = size;
                order.push_back(h);
            } else if (roll < 9) {
                size_t at = random() % order.size();
                MemHandle h = order[at];
                ASSERT_TRUE(check(h, held[h])) << "step " << step;
                ASSERT_EQ(MemFree(h), 1);
                model.Free(h);
                held.erase(h);
                // Fills the gap with the last handle, so removal needs no shifting; the order of
                // the vector does not matter.
                order[at] = order.back();
                order.pop_back();
            } else {
                MemHandle h = order[random() % order.size()];
                uint32_t size = random() % 80;
                ASSERT_EQ(MemReAlloc(h, size, 0), h);
                held[h] = size;
                // Refilled at the new size, since check expects the pattern over the whole block
                // and growth brings zeroes.
                fill(h, size);
            }
        }
        EXPECT_GE(highestPage, 4u) << "the run never left page 3";
        EXPECT_EQ(MemGetHandleCount(), held.size());
        for (const auto &entry : held) ASSERT_TRUE(check(entry.first, entry.second));
        for (const auto &entry : held) ASSERT_EQ(MemFree(entry.first), 1);
        // Start the next seed, like the model, from no pages at all.
        MemTerm();
        // Restores the fixture's user, so that the next MemTerm again is the last one. The probe
        // below makes a page of its own, which the second pair clears away.
        MemInit();
        ASSERT_EQ(MemAlloc(1, 0, 1), Handle(3, 3));
        ASSERT_EQ(MemFree(Handle(3, 3)), 1);
        MemTerm();
        MemInit();
    }
}

}  // namespace
