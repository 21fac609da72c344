// The engine memory manager: slot blocks for small requests, global memory for large
// ones, the 42,000-byte reserve, the brake between the two thresholds, discard
// passes, and the shut-down report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/devices/mdmemory.h"
#include "engine/tests/zrdrawtestutil.h"
#include "engine/zrint.h"

namespace {

using drawtest::ReadLog;

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        _ZrDeleteLog();
        zr_debug_flag = 1;
    }
    void TearDown() override {
        zr_debug_flag = 0;
        _ZrDeleteLog();
    }
};

uint32_t SlotRun(int first, int n) { return (n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u)) << first; }

TEST_F(MemoryTest, SmallRequestsTakeSlotsAndLargeOnesGoGlobal) {
    struct Case {
        int32_t size;
        int slots;  // 0: global memory
    } const cases[] = {{1, 1}, {64, 1}, {65, 2}, {1984, 31}, {1985, 0}, {4000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        MdTotals before = _md_totals();
        MdEntry e{};
        void *p = _md_alloc_phys(&e, c.size, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.refcount, -1);
        EXPECT_EQ(e.flags, MD_F_INUSE | MD_F_LOCKED);
        MdTotals after = _md_totals();
        if (c.slots) {
            EXPECT_EQ(e.global, nullptr);
            EXPECT_EQ(after.slotBlocks, 1);
            EXPECT_EQ(_md_slot_mask(0), ~SlotRun(0, c.slots));
        } else {
            EXPECT_NE(e.global, nullptr);
            EXPECT_EQ(after.globalBlocks, before.globalBlocks + 1);
            EXPECT_EQ(after.globalBytes, before.globalBytes + c.size);
            EXPECT_EQ(after.slotBlocks, 0);
        }
        std::memset(p, 0xAB, static_cast<size_t>(c.size));
        _md_free_phys(&e);
        EXPECT_EQ(e.address, nullptr);
        // The last slot freed gives the slot block back as well.
        EXPECT_EQ(_md_totals().slotBlocks, 0);
        EXPECT_EQ(_md_totals().globalBytes, 0);
    }
}

TEST_F(MemoryTest, RunsAreFirstFitAndANewSlotBlockGoesToTheHead) {
    MdEntry a{}, b{}, c{}, d{};
    auto *pa = static_cast<uint8_t *>(_md_alloc_phys(&a, 65, 0));     // slots 0-1
    auto *pb = static_cast<uint8_t *>(_md_alloc_phys(&b, 128, 0));    // slots 2-3
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pb - pa, 128);
    _md_free_phys(&a);
    auto *pc = static_cast<uint8_t *>(_md_alloc_phys(&c, 64, 0));     // back into slot 0
    EXPECT_EQ(pc, pa);
    auto *pd = static_cast<uint8_t *>(_md_alloc_phys(&d, 1984, 0));   // 31 do not fit: new block
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(_md_totals().slotBlocks, 2);
    EXPECT_EQ(_md_slot_mask(0), SlotRun(31, 1));
    EXPECT_EQ(_md_slot_mask(1), ~(SlotRun(0, 1) | SlotRun(2, 2)));
    _md_free_phys(&d);
    _md_free_phys(&b);
    _md_free_phys(&c);
    EXPECT_EQ(_md_totals().slotBlocks, 0);
    EXPECT_EQ(_md_totals().globalBytes, 0);
    EXPECT_EQ(ReadLog().find("*"), std::string::npos) << ReadLog();
}

TEST_F(MemoryTest, FreedDiscardable42000ByteEntryIsHandedToTheNextRequestOfThatSize) {
    uint32_t h = _md_chunk_alloc(MD_RESERVE_SIZE, MD_F_DISCARDABLE);
    ASSERT_NE(h, 0u);
    void *locked = _md_chunk_lock(h, nullptr);
    ASSERT_NE(locked, nullptr);
    static_cast<char *>(locked)[0] = 'R';
    MdTotals held = _md_totals();
    EXPECT_EQ(held.globalBytes, MD_RESERVE_SIZE);

    _md_chunk_free(h);  // locked once: reported, and still freed
    EXPECT_NE(ReadLog().find("*_md_chunk_free: refcnt non-zero"), std::string::npos);
    EXPECT_EQ(_md_totals().reserveHeld, 1);
    EXPECT_EQ(_md_totals().globalBytes, MD_RESERVE_SIZE);  // kept, not released

    MdEntry other{};
    ASSERT_NE(_md_alloc_phys(&other, 41999, 0), nullptr);  // any other size: fresh memory
    EXPECT_EQ(_md_totals().reserveHeld, 1);
    _md_free_phys(&other);

    MdEntry e{};
    void *p = _md_alloc_phys(&e, MD_RESERVE_SIZE, 0);
    EXPECT_EQ(p, locked);
    EXPECT_EQ(static_cast<char *>(p)[0], 'R');
    EXPECT_EQ(_md_totals().reserveHeld, 0);
    EXPECT_EQ(_md_totals().globalBlocks, held.globalBlocks);
    _md_free_phys(&e);
    EXPECT_EQ(_md_totals().globalBytes, 0);
}

// With the default thresholds: refused from the first request after the total passes
// 16,000,000 bytes until it is below 1,000,000 again.
TEST_F(MemoryTest, BrakeRefusesBetweenTheThresholds) {
    ASSERT_EQ(std::getenv("ZRHIGHMEM"), nullptr);
    const int32_t block = 4000001;
    MdEntry big[4] = {};
    for (MdEntry &e : big) ASSERT_NE(_md_alloc_phys(&e, block, 0), nullptr);
    EXPECT_EQ(_md_totals().globalBytes, 4 * block);  // past the high mark now

    MdEntry small{};
    EXPECT_EQ(_md_alloc_phys(&small, 10, 0), nullptr);
    EXPECT_EQ(_md_totals().brake, 1);
    for (int i = 0; i < 3; ++i) {
        _md_free_phys(&big[i]);
        EXPECT_EQ(_md_alloc_phys(&small, 10, 0), nullptr) << i;  // 4,000,001 left: still above the low mark
    }
    _md_free_phys(&big[3]);
    ASSERT_NE(_md_alloc_phys(&small, 10, 0), nullptr);
    EXPECT_EQ(_md_totals().brake, 0);
    _md_free_phys(&small);

    std::string log = ReadLog();
    size_t begin = log.find("_md_alloc_phys: Begin thresh"), bag = log.find("_md_alloc_phys: Thresh bag"),
           end = log.find("_md_alloc_phys: End thresh");
    ASSERT_NE(begin, std::string::npos);
    EXPECT_TRUE(begin < bag && bag < end) << log;
}

// Unlocked discardable entries give their memory up when a request is refused, and
// come back as new contents on the next lock.
TEST_F(MemoryTest, DiscardPassesMakeRoomAndLockRecreates) {
    const int32_t block = 4000001;
    uint32_t handles[4];
    for (uint32_t &h : handles) {
        h = _md_chunk_alloc(block, MD_F_DISCARDABLE);
        ASSERT_NE(h, 0u);
    }
    uint32_t keep = _md_chunk_alloc(100, 0);  // not discardable: stays
    void *kept = _md_chunk_lock(keep, nullptr);
    ASSERT_NE(kept, nullptr);

    void *p = _md_alloc(block, 0);  // the brake refuses; discarding lets it through
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(_md_totals().globalBytes, block + 2076);  // and the slot block of the kept entry

    int32_t survived = -1;
    void *again = _md_chunk_lock(handles[0], &survived);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(survived, 0);
    EXPECT_EQ(_md_chunk_lock(handles[1], nullptr), nullptr);  // no out flag: not re-created
    EXPECT_NE(ReadLog().find("*_md_chunk_lock: failed idx="), std::string::npos);

    survived = -1;
    EXPECT_EQ(_md_chunk_lock(keep, &survived), kept);
    EXPECT_EQ(survived, 1);
    EXPECT_EQ(_md_chunk_lock(0, nullptr), nullptr);  // handle 0 is never an entry

    _md_free(p);
    for (uint32_t h : handles) _md_chunk_free(h);
    _md_chunk_free(keep);
    EXPECT_EQ(_md_totals().entriesInUse, 0);
    EXPECT_EQ(_md_totals().globalBytes, 0);
    EXPECT_EQ(_md_totals().slotBlocks, 0);
}

TEST_F(MemoryTest, ShutDownReportsAndFreesWhatIsLeft) {
    void *plain = _md_alloc(200, 0);
    uint32_t h = _md_chunk_alloc(3000, 0);
    ASSERT_TRUE(plain && h);
    _md_cleanup();
    std::string log = ReadLog();
    EXPECT_EQ(log.rfind("ZrDebug: _md_cleanup: Checking for missing free's.\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("*_md_cleanup_memory:siz=200 "), std::string::npos) << log;
    EXPECT_NE(log.find("*_md_cleanup_memory:siz=3000 "), std::string::npos) << log;
    EXPECT_NE(log.find("_md_cleanup_memory: Freeing chunk = 0"), std::string::npos);
    EXPECT_NE(log.find("*_md_cleanup: Missing memory de-allocations!!"), std::string::npos);
    EXPECT_NE(log.find("_md_cleanup_memory: Freeing Chunk Table"), std::string::npos);
    EXPECT_EQ(log.find("Memory leak"), std::string::npos) << log;
    EXPECT_EQ(_md_totals().globalBytes, 0);
    EXPECT_EQ(_md_totals().slotBlocks, 0);

    // Tables empty: one line only, as ZrExit writes it.
    _ZrDeleteLog();
    _md_cleanup();
    EXPECT_EQ(ReadLog(), "ZrDebug: _md_cleanup: Checking for missing free's.\r\n");
}

TEST_F(MemoryTest, BadHandlesAndUnknownAddressesAreRefused) {
    int local = 0;
    _md_free(&local);
    _md_chunk_free(0x7FFF0000u);
    EXPECT_EQ(_md_chunk_lock(0x7FFF0000u, nullptr), nullptr);
    std::string log = ReadLog();
    EXPECT_NE(log.find("*_md_free: Unknown memory: addr="), std::string::npos);
    EXPECT_NE(log.find("*_md_chunk_free: bad idx="), std::string::npos);
    EXPECT_NE(log.find("*_md_chunk_lock: bad idx="), std::string::npos);
    MdEntry none{};
    _md_free_phys(&none);
    EXPECT_NE(ReadLog().find("*_md_free_phys:  Address is ZERO!  Continuing..."), std::string::npos);
}

}  // namespace
