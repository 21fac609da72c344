// Classification systems, class files and class-to-rendition tables: finding,
// sorting, copying, updating by type letter, lookups through a binding, the loader's
// installation of CTABLE instructions, runtime tables and their growth, and damaged
// class files in bulk.
#include "engine/tests/dltestutil.h"
#include "testsupport/heapcheck.h"
#include "engine/zrmap.h"
#include "engine/zroverlay.h"
#include "engine/zrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace dltest;

// Entries compare by value (gtest finds it through the entry's own namespace).
bool operator==(const ZrCTableEntry &a, const ZrCTableEntry &b) {
    return a.identifier == b.identifier && a.rendition == b.rendition;
}

namespace {

// The feature goes in the top four bits, the system in the next four, and the class number is
// offset by 0x800000: Key(3, 1, 5) is 0x31800005. In these tests feature 1 is L, 2 is T and 3 is
// A. The sign of the number is dropped, so -12 and 12 give the same key.
int32_t Key(uint32_t feature, uint32_t system, int32_t number) {
    return static_cast<int32_t>((feature << 28) | (system << 24) |
                                (static_cast<uint32_t>(std::abs(number)) + 0x800000u));
}

// A table held in a block of its own, as the engine holds them.
ZrCTable *MakeTable(uint8_t format, uint8_t system, const std::vector<ZrCTableEntry> &entries) {
    // One allocation holds the header and the entries. The caller frees it with _ZrFree, unless it
    // is put in overlay_.ctables, where TearDown frees it through _ZrFreeCTables.
    auto *t = static_cast<ZrCTable *>(_ZrAllocate(sizeof(ZrCTable) + sizeof(ZrCTableEntry) * entries.size()));
    t->format = format;
    t->system = system;
    // The count has 16 bits, so a list of more than 65535 entries would be cut here.
    t->count = static_cast<uint16_t>(entries.size());
    std::copy(entries.begin(), entries.end(), t->entries());
    return t;
}

// The result is a copy by value, so it can serve as a snapshot to compare with after the table has
// been changed or replaced. A null table reads as an empty list.
std::vector<ZrCTableEntry> Entries(const ZrCTable *t) {
    return t ? std::vector<ZrCTableEntry>(t->entries(), t->entries() + t->count)
             : std::vector<ZrCTableEntry>();
}

std::string OverlayFixturePath(const std::string &name) {
    // Without the variable the path is taken from the current directory, which then has to be the
    // top of the source tree.
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/engine/tests/fixtures/overlay/" + name;
}

class CTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tests open class files by bare name, so the fixtures are copied into the working
        // directory once for the whole suite. NOSUCH.ZRC is not in the list, because one test
        // needs a file that cannot be opened.
        for (const char *name : {"GEO.ZRC", "ROADS.ZRC", "RUNTIME.ZRC", "BADFLDS.ZRC", "BADBIT.ZRC",
                                 "BADLONG.ZRC", "BADHEAD.ZRC", "EMPTY.ZRC", "COMMENTS.ZRC"})
            WriteFile(name, ReadFile(OverlayFixturePath(name)));
    }
    void SetUp() override {
        zr_debug_flag = 1;
        _ZrDeleteLog();
        // Zeroed, the overlay has no systems, no tables and no root edit, so each test starts from
        // the same state and adds what it needs.
        std::memset(&overlay_, 0, sizeof overlay_);
    }
    void TearDown() override {
        // This frees only what hangs on the overlay; a table made by MakeTable and kept in a local
        // variable is freed by its own test.
        _ZrFreeCTables(&overlay_);
        zr_debug_flag = 0;
        _ZrDeleteLog();
    }
    // The class tables of the GEO system of the overlay fixtures, as system 1.
    void GiveGeoTables() {
        _ZrWsvtAddSystem(&overlay_.header, "GEO");
        // System n has its table in slot n - 1. Class 5 has all three features, class 12 has no
        // area entry, and classes 9 and 7 have area entries only; the update and lookup tests
        // depend on these gaps. The renditions all differ, so a hit on the wrong entry shows.
        overlay_.ctables[0] = MakeTable(ZR_CTF_UNSORTED, 1,
                                        {{Key(3, 1, 5), 0x100},
                                         {Key(1, 1, 5), 0x101},
                                         {Key(2, 1, 5), 0x102},
                                         {Key(1, 1, 12), 0x103},
                                         {Key(2, 1, 12), 0x104},
                                         {Key(3, 1, 9), 0x105},
                                         {Key(3, 1, 7), 0x106}});
        _ZrCTableSort(overlay_.ctables[0]);
    }
    uint32_t Rendition(int32_t id) {
        // The identifier has to name a system from 1 to 4, since system 0 would index before the
        // array. An empty slot is allowed, as _ZrCTableFind returns null for a null table.
        const uint32_t *r = _ZrCTableFind(overlay_.ctables[ZrClassSystem(static_cast<uint32_t>(id)) - 1], id);
        return r ? *r : 0xDEADBEEFu;
    }
    ZrOverlayRecord overlay_;
};

/* ---- Finding, sorting, copying -------------------------------------------------- */

TEST_F(CTableTest, LoadedOrderIsSignedAscendingAndBothSearchesFindTheSameEntries) {
    // The negative identifiers and the two extremes tell signed order from unsigned, which would
    // put -3 after 9. The two entries for 5 show how equal identifiers are treated.
    ZrCTable *t =
        MakeTable(ZR_CTF_UNSORTED, 1, {{5, 50}, {-3, 30}, {9, 90}, {5, 51}, {INT32_MIN, 1}, {INT32_MAX, 2}});
    for (int32_t id : {5, -3, 9, INT32_MIN, INT32_MAX})
        EXPECT_NE(_ZrCTableFind(t, id), nullptr) << "unsorted " << id;
    EXPECT_EQ(*_ZrCTableFind(t, 5), 50u) << "the first of equal identifiers";
    _ZrCTableSort(t);
    EXPECT_EQ(t->format, ZR_CTF_SORTED);
    // 50 stays before 51, as it was in the list, so the sort has to keep the order of equal
    // identifiers.
    const std::vector<ZrCTableEntry> want = {{INT32_MIN, 1}, {-3, 30}, {5, 50},
                                             {5, 51},        {9, 90},  {INT32_MAX, 2}};
    EXPECT_EQ(Entries(t), want) << "signed, ascending, stable";
    for (int32_t id : {5, -3, 9, INT32_MIN, INT32_MAX}) {
        const uint32_t *r = _ZrCTableFind(t, id);
        ASSERT_NE(r, nullptr) << id;
        // The search returns a pointer to the rendition inside the entry, and the identifier lies
        // four bytes before it. The identifier is checked and not the rendition, because a halving
        // search may land on either entry for 5.
        EXPECT_EQ(
            reinterpret_cast<const ZrCTableEntry *>(reinterpret_cast<const uint8_t *>(r) - 4)->identifier,
            id);
    }
    // These fall in the gaps between entries, next to a stored identifier on either side, and just
    // above the lowest one.
    for (int32_t id : {0, 4, 6, -4, 10, INT32_MIN + 1}) EXPECT_EQ(_ZrCTableFind(t, id), nullptr) << id;
    EXPECT_EQ(_ZrCTableFind(nullptr, 5), nullptr);
    _ZrFree(t);
}

// The halving search against a linear one over many random tables.
TEST_F(CTableTest, BinarySearchAgreesWithALinearSearch) {
    // The fixed seed gives the same tables on each run, so a failing round can be repeated.
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<ZrCTableEntry> entries;
        // Sizes run from 0 to 39, so empty tables are searched too. With only 64 possible
        // identifiers, from -32 to 31, duplicates are common.
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i)
            entries.push_back({static_cast<int32_t>(rng() % 64) - 32, static_cast<uint32_t>(i)});
        ZrCTable *sorted = MakeTable(ZR_CTF_UNSORTED, 1, entries);
        _ZrCTableSort(sorted);
        // The range goes past both ends of the possible identifiers, so searches that run off the
        // front or the back of the table are covered.
        for (int32_t id = -40; id <= 40; ++id) {
            bool present = std::any_of(entries.begin(), entries.end(),
                                       [id](const ZrCTableEntry &e) { return e.identifier == id; });
            const uint32_t *r = _ZrCTableFind(sorted, id);
            // Only presence is compared, because with duplicates the two searches may rightly stop
            // at different entries.
            EXPECT_EQ(r != nullptr, present) << id;
        }
        _ZrFree(sorted);
    }
}

TEST_F(CTableTest, IllegalFormatsAreLoggedAndFindOrCopyNothing) {
    // Format 3 is neither the sorted nor the unsorted one. The entry for 1 does exist, so a null
    // result can only come from the format check.
    ZrCTable *t = MakeTable(3, 1, {{1, 1}});
    EXPECT_EQ(_ZrCTableFind(t, 1), nullptr);
    EXPECT_TRUE(LogHas("*_ZrCTableFind: Illegal CTable format"));
    EXPECT_EQ(_ZrCTableCopy(t, 4), nullptr);
    EXPECT_TRUE(LogHas("*_ZrCTableCopy: illegal CTF format"));
    _ZrCTableSort(t);
    EXPECT_EQ(t->format, 3) << "only an unsorted table is sorted";
    _ZrFree(t);
}

TEST_F(CTableTest, ACopyKeepsCountAndSystemIsUnsortedAndHasRoomForMore) {
    ZrCTable *t = MakeTable(ZR_CTF_UNSORTED, 3, {{9, 1}, {2, 2}});
    _ZrCTableSort(t);
    ZrCTable *c = _ZrCTableCopy(t, 5);
    ASSERT_NE(c, nullptr);
    // Entries added at the end need not keep the order, so the copy is marked unsorted although
    // its source was sorted and the entries still stand in that order.
    EXPECT_EQ(c->format, ZR_CTF_UNSORTED);
    EXPECT_EQ(c->system, 3);
    EXPECT_EQ(Entries(c), Entries(t));
    // The room is there: fill it.
    for (int i = 0; i < 5; ++i) c->entries()[c->count++] = {100 + i, 0};
    EXPECT_EQ(c->count, 7);
    // A null source is allowed and gives an empty table with the room asked for.
    ZrCTable *empty = _ZrCTableCopy(nullptr, 16);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->format, ZR_CTF_UNSORTED);
    // Two entries and room for 65535 more make 65537, over the 65535 that the count can hold.
    EXPECT_EQ(_ZrCTableCopy(t, 0xFFFF), nullptr) << "more entries than a 16-bit count holds";
    EXPECT_TRUE(LogHas("*_ZrCTableCopy: Cannot allocate new CTable"));
    _ZrFree(t);
    _ZrFree(c);
    _ZrFree(empty);
}

/* ---- Updates and lookups -------------------------------------------------------- */

TEST_F(CTableTest, UpdatesChangeTheEntriesTheLetterNamesAndNeverAddAny) {
    struct Step {
        int letter;
        int32_t number;
        uint32_t rendition;
        int result;
        // renditions of L, T, A of class 5 afterwards (0xDEADBEEF: no entry)
        uint32_t l, t, a;
        const char *log;  // a line the step logs, or null
    };
    // The steps run one after another on the same tables, so each row's expected values include
    // the changes of the rows above. S, C, X and a small a change nothing yet return 1: the result
    // tells that the system has a table, not that an entry was changed.
    const Step steps[] = {
        {'A', 5, 0x11, 1, 0x101, 0x102, 0x11, nullptr},
        {'*', 5, 0x22, 1, 0x22, 0x22, 0x22, nullptr},
        {'L', 5, 0x33, 1, 0x33, 0x22, 0x22, nullptr},
        {'T', -5, 0x44, 1, 0x33, 0x44, 0x22, nullptr},
        {'S', 5, 0x55, 1, 0x33, 0x44, 0x22, nullptr},
        {'C', 5, 0x55, 1, 0x33, 0x44, 0x22, nullptr},
        {'X', 5, 0x55, 1, 0x33, 0x44, 0x22, nullptr},
        {'a', 5, 0x55, 1, 0x33, 0x44, 0x22, nullptr},
        {'A', 12, 0x66, 1, 0x33, 0x44, 0x22, "*_ZrCTableUpdate: No mapping for VC 3180000c"},
        {'*', 9, 0x77, 1, 0x33, 0x44, 0x22, "*_ZrCTableUpdate: No mapping for VC 21800009"},
    };
    GiveGeoTables();
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string("letter ") + static_cast<char>(s.letter) + " class " +
                     std::to_string(s.number));
        _ZrDeleteLog();
        // The feature bits are left at zero, as the letter supplies them. For class 12 this gives
        // 0x0180000c, and the letter A makes it 0x3180000c, the identifier in the log line.
        const int32_t id = (1 << 24) | (std::abs(s.number) + 0x800000);
        EXPECT_EQ(_ZrCTableUpdate(&overlay_, nullptr, s.letter, id, s.rendition), s.result);
        EXPECT_EQ(Rendition(Key(1, 1, 5)), s.l);
        EXPECT_EQ(Rendition(Key(2, 1, 5)), s.t);
        EXPECT_EQ(Rendition(Key(3, 1, 5)), s.a);
        if (s.log) {
            EXPECT_TRUE(LogHas(s.log)) << s.log;
        }
        EXPECT_EQ(overlay_.ctables[0]->count, 7) << "no entry is added";
    }
    // The star step reached class 9 only through its area entry; the logged 0x21800009 is the text
    // entry it does not have.
    EXPECT_EQ(Rendition(Key(3, 1, 9)), 0x77u) << "the area entry of class 9 was there";
    // Type bits of the identifier are ignored: the letter decides.
    EXPECT_EQ(_ZrCTableUpdate(&overlay_, nullptr, 'A', Key(1, 1, 7), 0x88), 1);
    EXPECT_EQ(Rendition(Key(3, 1, 7)), 0x88u);
    // No table for the system, system 0 or beyond 4, no overlay.
    EXPECT_EQ(_ZrCTableUpdate(&overlay_, nullptr, 'A', (2 << 24) | 0x800005, 1), 0);
    EXPECT_EQ(_ZrCTableUpdate(&overlay_, nullptr, 'A', 0x800005, 1), 0);
    // System 9 lies beyond the four slots, so it has to be refused before the array is indexed.
    EXPECT_EQ(_ZrCTableUpdate(&overlay_, nullptr, 'A', (9 << 24) | 0x800005, 1), 0);
    EXPECT_EQ(_ZrCTableUpdate(nullptr, nullptr, 'A', Key(3, 1, 5), 1), 0);
}

TEST_F(CTableTest, LookupsGoThroughTheBindingsOverlayAndFallBackToTheHighlight) {
    GiveGeoTables();
    ZrClientRecord client{};
    client.highlight = 13;
    ZrMapRecord map{};
    map.client = &client;
    ZrMapOverlay binding{};
    // A lookup takes its tables from the binding's overlay and its fallback from the highlight of
    // the map's client, so both paths have to be filled in.
    binding.overlay = &overlay_;
    binding.map = &map;
    struct Look {
        int32_t id;
        uint32_t want;
    };
    // For system 0 no table is consulted: the low 20 bits are kept and bit 31 is set. 0x30812345
    // becomes 0x80012345, the 0x800000 offset dropping out with the other high bits.
    const Look looks[] = {
        {Key(3, 1, 5), 0x100},
        {Key(2, 1, 12), 0x104},
        {Key(3, 1, 12), 13},                             // not mapped
        {Key(3, 2, 5), 13},                              // no table for system 2
        {static_cast<int32_t>(0x30812345), 0x80012345},  // system 0: low 20 bits
        {static_cast<int32_t>(0xF0FFFFFF), 0x800FFFFF},
        {0, 0x80000000},
        {static_cast<int32_t>(0x3F800005), 13},  // system 15
    };
    for (const Look &l : looks) {
        SCOPED_TRACE(std::to_string(l.id));
        EXPECT_EQ(_ZrCTableLookup(&binding, l.id), l.want);
        EXPECT_EQ(_ZrCTableLookupIn(&overlay_, l.id, 13), l.want);
    }
    // The new highlight has to show at once, so the fallback is read at each lookup and not kept
    // in the binding.
    client.highlight = 4;
    EXPECT_EQ(_ZrCTableLookup(&binding, Key(3, 1, 12)), 4u);
    // Identifier 0x123 belongs to system 0, which needs neither tables nor a highlight, so even a
    // null binding gives an answer.
    EXPECT_EQ(_ZrCTableLookup(nullptr, 0x123), 0x80000123u);
}

/* ---- Loading CTABLE instructions ------------------------------------------------ */

// A CTABLE instruction as the walk hands it over: header in memory order, data as
// stored (big-endian).
std::vector<uint32_t> CtableInstruction(uint8_t format, uint8_t system, uint16_t count,
                                        const std::vector<std::pair<int32_t, uint32_t>> &pairs,
                                        int extraLongs = 0) {
    // One long for the header, one for format, system and count, two for each pair, then any spare
    // longs, which stay zero. Three pairs make 8 longs, and the header gives the length without
    // itself, 7.
    std::vector<uint32_t> longs(1 + 1 + 2 * pairs.size() + extraLongs);
    longs[0] = dl_make_header(DL_UDA, DL_UDA_CTABLE, static_cast<uint16_t>(longs.size() - 1));
    uint8_t *d = reinterpret_cast<uint8_t *>(&longs[1]);
    d[0] = format;
    d[1] = system;
    // The count is written as the caller gives it and not taken from the pairs, so a test can make
    // an instruction that claims more or fewer entries than it holds.
    d[2] = static_cast<uint8_t>(count >> 8);
    d[3] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Pair i has its identifier at byte 4 + 8i and its rendition four bytes further on; the
        // second pair therefore starts at byte 12.
        PutBe32(d + 4 + 8 * i, static_cast<uint32_t>(pairs[i].first));
        PutBe32(d + 8 + 8 * i, pairs[i].second);
    }
    return longs;
}

TEST_F(CTableTest, TheLoaderInstallsASortedCopyInTheOwningOverlay) {
    DldbRecord db{};
    db.owner = &overlay_;
    std::vector<uint32_t> ins = CtableInstruction(1, 2, 3, {{5, 50}, {-3, 30}, {9, 90}});
    // The instruction is converted in place, so the vector itself holds the sorted table
    // afterwards, starting right behind the header long.
    _ZrFixup(ins.data(), &db);
    ZrCTable *in = reinterpret_cast<ZrCTable *>(&ins[1]);
    EXPECT_EQ(in->format, ZR_CTF_SORTED) << "the instruction itself is in memory form";
    EXPECT_EQ(in->count, 3);
    ZrCTable *t = overlay_.ctables[1];
    ASSERT_NE(t, nullptr);
    // The overlay has to own a block of its own: TearDown frees its tables, and the instruction's
    // memory belongs to the vector.
    EXPECT_NE(t, in) << "a copy";
    const std::vector<ZrCTableEntry> want = {{-3, 30}, {5, 50}, {9, 90}};
    EXPECT_EQ(Entries(t), want);
    EXPECT_EQ(t->system, 2);

    // A second table for the system replaces the first.
    std::vector<uint32_t> again = CtableInstruction(1, 2, 1, {{7, 70}});
    _ZrFixup(again.data(), &db);
    EXPECT_EQ(Entries(overlay_.ctables[1]), (std::vector<ZrCTableEntry>{{7, 70}}));

    // A table without an owner is converted and installed nowhere.
    std::vector<uint32_t> orphan = CtableInstruction(1, 1, 1, {{1, 2}});
    DldbRecord none{};
    _ZrFixup(orphan.data(), &none);
    EXPECT_EQ(reinterpret_cast<ZrCTable *>(&orphan[1])->format, ZR_CTF_SORTED);
    std::vector<uint32_t> orphan2 = CtableInstruction(1, 1, 1, {{1, 2}});
    // A null database is treated like one without an owner.
    _ZrFixup(orphan2.data(), nullptr);
    EXPECT_EQ(overlay_.ctables[0], nullptr);
}

TEST_F(CTableTest, DamagedCtableInstructionsInstallNothing) {
    DldbRecord db{};
    db.owner = &overlay_;
    struct Bad {
        const char *label;
        std::vector<uint32_t> ins;
        const char *log;
    };
    // Each case spoils one thing only. With count 2 and one pair, the table would need five longs
    // of data where the instruction has three.
    const Bad bads[] = {
        {"format 0", CtableInstruction(0, 1, 1, {{1, 1}}), "*_ZrFixup: Illegal CTable format"},
        {"format 3", CtableInstruction(3, 1, 1, {{1, 1}}), "*_ZrFixup: Illegal CTable format"},
        {"count past the instruction", CtableInstruction(1, 1, 2, {{1, 1}}),
         "*_ZrFixup: CTable longer than its instruction"},
        {"count 65535", CtableInstruction(1, 1, 0xFFFF, {{1, 1}}),
         "*_ZrFixup: CTable longer than its instruction"},
        {"system 0", CtableInstruction(1, 0, 1, {{1, 1}}), "*_ZrFixup: CTable for system 0"},
        {"system 5", CtableInstruction(1, 5, 1, {{1, 1}}), "*_ZrFixup: CTable for system 5"},
    };
    for (const Bad &b : bads) {
        SCOPED_TRACE(b.label);
        _ZrDeleteLog();
        // The loader writes into the instruction, so it gets a working copy of the constant case.
        std::vector<uint32_t> ins = b.ins;
        _ZrFixup(ins.data(), &db);
        EXPECT_TRUE(LogHas(b.log)) << b.log;
        for (ZrCTable *t : overlay_.ctables) EXPECT_EQ(t, nullptr);
    }
    // Fewer entries than the instruction holds is sound: only the counted are taken.
    std::vector<uint32_t> spare = CtableInstruction(1, 1, 1, {{4, 40}, {3, 30}}, 3);
    // The instruction has room for two pairs and three spare longs but counts one entry, so {3,
    // 30} has to be left out.
    _ZrFixup(spare.data(), &db);
    ASSERT_NE(overlay_.ctables[0], nullptr);
    EXPECT_EQ(Entries(overlay_.ctables[0]), (std::vector<ZrCTableEntry>{{4, 40}}));
}

/* ---- Runtime tables ------------------------------------------------------------- */

TEST_F(CTableTest, RuntimeTablesGrowBySixteenThenBySixtyFour) {
    DldbRecord *db = dldb_create_db(nullptr, 2);
    ASSERT_NE(db, nullptr);
    // _ZrAllocVRend counts its requests on the overlay's root edit, which is why this test needs a
    // real database and edit.
    overlay_.rootEdit = dldb_edit(db, 0);
    ASSERT_NE(overlay_.rootEdit, nullptr);

    _ZrAllocVRend(&overlay_, 0x30800005);  // system 0: nothing
    EXPECT_EQ(overlay_.vrtables[0], nullptr);
    EXPECT_EQ(overlay_.rootEdit->requests, 0);

    std::vector<int> capacities;
    int last = -1;
    for (int n = 0; n < 200; ++n) {
        const uint32_t id = (3u << 28) | (1u << 24) | (0x800000u + n);
        _ZrAllocVRend(&overlay_, id);
        _ZrAllocVRend(&overlay_, id);  // a second time adds nothing
        ZrVRTable *h = overlay_.vrtables[0];
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h->table, nullptr);
        // The count is n + 1 after two calls with the same identifier, so the second call was
        // recognised as a repeat.
        ASSERT_EQ(h->table->count, n + 1);
        EXPECT_EQ(h->table->format, ZR_CTF_UNSORTED);
        EXPECT_EQ(h->table->system, 1);
        EXPECT_EQ(h->table->entries()[n].identifier, static_cast<int32_t>(id));
        // A capacity is noted only when it differs from the one before, so the list holds the
        // growth steps and not 200 values.
        if (h->capacity != last) capacities.push_back(last = h->capacity);
    }
    // Growth is by 16 up to 64 and by 64 from there. The 200 entries do not fit in 192, so the
    // last step is 256.
    EXPECT_EQ(capacities, (std::vector<int>{16, 32, 48, 64, 128, 192, 256}));
    EXPECT_EQ(overlay_.rootEdit->requests, 1) << "one request when the system's holder is made";

    // The first identifier of another system asks once more.
    _ZrAllocVRend(&overlay_, (2u << 28) | (3u << 24) | 0x800001u);
    // The same class with another feature is a new entry in the existing holder: system 3 ends
    // with two entries but adds only one request.
    _ZrAllocVRend(&overlay_, (1u << 28) | (3u << 24) | 0x800001u);
    EXPECT_EQ(overlay_.rootEdit->requests, 2);
    ASSERT_NE(overlay_.vrtables[2], nullptr);
    EXPECT_EQ(overlay_.vrtables[2]->table->count, 2);
    _ZrAllocVRend(&overlay_, (1u << 28) | (7u << 24) | 0x800001u);  // no system 7
    EXPECT_TRUE(LogHas("*_ZrAllocVRend: no system 7"));
    _ZrAllocVRend(nullptr, 0x31800001);

    // TearDown calls _ZrFreeCTables on the overlay again, so the tables go first and the pointer
    // to the edit is cleared before its database is closed.
    _ZrFreeCTables(&overlay_);
    overlay_.rootEdit = nullptr;
    dldb_close(db);
}

TEST_F(CTableTest, ReloadMakesRuntimeTablesActiveAndAppliesTheRuntimeClassFile) {
    EXPECT_EQ(_ZrWsvtAddSystem(&overlay_.header, "RUNTIME"), 1);
    const uint32_t area5 = static_cast<uint32_t>(Key(3, 1, 5));
    const uint32_t line5 = static_cast<uint32_t>(Key(1, 1, 5));
    _ZrAllocVRend(&overlay_, area5);
    _ZrAllocVRend(&overlay_, line5);
    EXPECT_EQ(overlay_.ctables[0], nullptr) << "not active before a reload";
    _ZrReloadRenditions(&overlay_);
    // Both slots now name the same table, not two copies, so a later change to the runtime table
    // is seen by lookups at once.
    ASSERT_EQ(overlay_.ctables[0], overlay_.vrtables[0]->table);
    EXPECT_EQ(Rendition(static_cast<int32_t>(area5)), 0x77u) << "RUNTIME.ZRC gives area class 5 rendition 77";
    // The line class has an entry with rendition 0; a missing entry would give 0xDEADBEEF.
    EXPECT_EQ(Rendition(static_cast<int32_t>(line5)), 0u);

    // Growing the runtime table afterwards keeps the active table the live one.
    for (int n = 10; n < 40; ++n) _ZrAllocVRend(&overlay_, (2u << 28) | (1u << 24) | (0x800000u + n));
    EXPECT_EQ(overlay_.ctables[0], overlay_.vrtables[0]->table);
    EXPECT_EQ(Rendition(static_cast<int32_t>(area5)), 0x77u);
    _ZrReloadRenditions(&overlay_);
    EXPECT_EQ(overlay_.ctables[0], overlay_.vrtables[0]->table);
}

/* ---- Systems -------------------------------------------------------------------- */

TEST_F(CTableTest, SystemsAreAddedWithCumulativeOffsetsUpToFour) {
    ZrOverlayHeader &h = overlay_.header;
    EXPECT_EQ(_ZrWsvtAddSystem(&h, "RUNTIME"), 1);
    EXPECT_TRUE(LogHas("_ZrWsvtAddSystem: RUNTIME offset=0 length=20"));
    EXPECT_EQ(h.systemOffsets[0], 0);
    EXPECT_EQ(h.systemLengths[0], 20);
    _ZrDeleteLog();
    EXPECT_EQ(_ZrWsvtAddSystem(&h, "RUNTIME"), 1) << "already there";
    EXPECT_EQ(h.systemCount, 1);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(_ZrWsvtAddSystem(&h, "DYNAMAP"), 2);
    // An offset is the sum of the lengths before it: RUNTIME takes 20 words from 0, so the second
    // system starts at 20.
    EXPECT_EQ(h.systemOffsets[1], 20);
    EXPECT_EQ(h.systemLengths[1], 0);
    EXPECT_EQ(_ZrWsvtAddSystem(&h, "RUNTIME2"), 3);
    EXPECT_EQ(h.systemLengths[2], 0) << "only RUNTIME itself has 20 words";
    EXPECT_EQ(_ZrWsvtAddSystem(&h, "ABCDEFGHIJ"), 4);
    // Names are cut to eight characters. The length is given explicitly because a full name need
    // not end in a zero.
    EXPECT_EQ(std::string(h.systemNames[3], 8), "ABCDEFGH");
    EXPECT_EQ(_ZrWsvtAddSystem(&h, "FIFTH"), 0);
    EXPECT_EQ(h.systemCount, 4);

    struct Find {
        const char *name;
        int32_t want;
    };
    // DYNAMAP is also found as USGS-2M. A longer name matches on its first eight characters, while
    // a shorter one does not match as a prefix, and case counts.
    const Find finds[] = {{"RUNTIME", 1},  {"DYNAMAP", 2},  {"USGS-2M", 2},
                          {"RUNTIME2", 3}, {"ABCDEFGH", 4}, {"ABCDEFGHXYZ", 4},
                          {"ABCDEFG", 0},  {"runtime", 0},  {"", 0}};
    for (const Find &f : finds) EXPECT_EQ(_ZrFindSystem(&h, f.name), f.want) << f.name;
    EXPECT_EQ(_ZrFindSystem(nullptr, "X"), 0);
    h.systemCount = 77;  // a damaged count reads no further than the table
    EXPECT_EQ(_ZrFindSystem(&h, "NONE"), 0);
}

/* ---- Class files ---------------------------------------------------------------- */

TEST_F(CTableTest, ClassFilesSetRenditionsByLetterFlagAndBitNumber) {
    GiveGeoTables();
    EXPECT_EQ(ZrSetRendition(&overlay_, "GEO", "GEO.ZRC"), 1) << "every update found a table";
    EXPECT_EQ(Rendition(Key(3, 1, 5)), 0x21u) << "Water;A ... 21 ... 5";
    EXPECT_EQ(Rendition(Key(1, 1, 5)), 0x101u) << "S, C and X lines change nothing";
    EXPECT_EQ(Rendition(Key(1, 1, 12)), 0x80000012u) << "flag S sets bit 31; bit -12 is class 12";
    EXPECT_EQ(Rendition(Key(2, 1, 12)), 0x33u);
    EXPECT_EQ(Rendition(Key(3, 1, 9)), 0x7u);
    EXPECT_EQ(Rendition(Key(3, 1, 7)), 0x8FFFFFFFu);
    // 0x64 is class 100, which has no area entry. The miss is logged, but the file still returns 1
    // because the system has a table.
    EXPECT_TRUE(LogHas("*_ZrCTableUpdate: No mapping for VC 31800064"));

    // Another system's name: the lines are skipped.
    const std::vector<ZrCTableEntry> before = Entries(overlay_.ctables[0]);
    EXPECT_EQ(ZrSetRendition(&overlay_, "ROADS", "GEO.ZRC"), 1);
    EXPECT_EQ(Entries(overlay_.ctables[0]), before);
    // A system without a table: each update fails, the result is 0.
    _ZrWsvtAddSystem(&overlay_.header, "ROADS");
    // ROADS is now system 2, with an empty slot. The same call returned 1 above, when the overlay
    // did not know the name and no update was tried.
    EXPECT_EQ(ZrSetRendition(&overlay_, "ROADS", "GEO.ZRC"), 0);
}

TEST_F(CTableTest, OtherKindsAndDamagedClassFilesChangeNothing) {
    GiveGeoTables();
    const std::vector<ZrCTableEntry> before = Entries(overlay_.ctables[0]);
    struct File {
        const char *name;
        int result;
        const char *log;
    };
    const File files[] = {
        {"ROADS.ZRC", 1, nullptr},  // kind A
        {"COMMENTS.ZRC", 1, nullptr},
        {"BADFLDS.ZRC", 0, "*ZrSetRendition: Damaged ZRC file BADFLDS.ZRC"},
        {"BADBIT.ZRC", 0, "*ZrSetRendition: Damaged ZRC file BADBIT.ZRC"},
        {"BADLONG.ZRC", 0, "*ZrSetRendition: Damaged ZRC file BADLONG.ZRC"},
        {"BADHEAD.ZRC", 0, "*ZrSetRendition: Damaged ZRC file BADHEAD.ZRC"},
        {"EMPTY.ZRC", 0, "*ZrSetRendition: Damaged ZRC file EMPTY.ZRC"},
        {"NOSUCH.ZRC", 0, "ZrSetRendition: Cannot open ZRC file"},
    };
    for (const File &f : files) {
        SCOPED_TRACE(f.name);
        _ZrDeleteLog();
        EXPECT_EQ(ZrSetRendition(&overlay_, "GEO", f.name), f.result);
        EXPECT_HEAPS_SOUND(f.name);
        EXPECT_EQ(Entries(overlay_.ctables[0]), before) << "the tables are unchanged";
        if (f.log) {
            // The whole log is compared, so a refused file has to give exactly this one line, with
            // no trace of updates tried before the damage was found.
            EXPECT_EQ(LogLines(), std::vector<std::string>{f.log});
        } else {
            EXPECT_TRUE(LogLines().empty());
        }
    }
    EXPECT_EQ(ZrSetRendition(nullptr, "GEO", "GEO.ZRC"), 0);
    EXPECT_EQ(ZrSetRendition(&overlay_, "GEO", nullptr), 0);
    EXPECT_EQ(_ZrSetRenditionFile(&overlay_, "GEO"), 1) << "GEO.ZRC by the system's name";
    EXPECT_EQ(Rendition(Key(3, 1, 5)), 0x21u);
}

// Bulk seeded damage of a class file: never a crash, and a file the reader calls
// damaged leaves the tables exactly as they were.
TEST_F(CTableTest, SeededDamageToClassFilesIsRefusedWhole) {
    zr_debug_flag = 1;
    const Bytes original = ReadFile("GEO.ZRC");
    ASSERT_FALSE(original.empty());
    int damaged = 0;
    // Each seed starts a generator of its own, so one failing seed can be run again without those
    // before it.
    for (uint32_t seed = 1; seed <= 800; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Bytes b = original;
        const int flips = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < flips; ++i) {
            const uint32_t at = rng() % static_cast<uint32_t>(b.size());
            // The four kinds of damage are a random byte, a character that means something in the
            // format, a long run of digits, and a lost byte.
            switch (rng() % 4) {
                case 0:
                    b[at] = static_cast<uint8_t>(rng());
                    break;
                case 1:
                    // The literal has 15 characters and its closing zero, so the 16 choices
                    // include a zero byte in the middle of the text.
                    b[at] = static_cast<uint8_t>("0123456789-;\n S"[rng() % 16]);
                    break;
                case 2:
                    // Between 40 and 239 sevens are put in, enough to make a field or a number far
                    // too long.
                    b.insert(b.begin() + at, 40 + rng() % 200, static_cast<uint8_t>('7'));
                    break;
                default:
                    b.erase(b.begin() + at);
                    break;
            }
            // The next round takes a remainder by the size, so the buffer must not be empty.
            if (b.empty()) b.push_back(',');
        }
        WriteFile("MUTANT.ZRC", b);
        // The tables are freed before the overlay is cleared, since clearing it first would lose
        // the only pointers to them. Each mutant then meets fresh tables, untouched by the one
        // before.
        _ZrFreeCTables(&overlay_);
        std::memset(&overlay_, 0, sizeof overlay_);
        GiveGeoTables();
        const std::vector<ZrCTableEntry> before = Entries(overlay_.ctables[0]);
        _ZrDeleteLog();
        const int result = ZrSetRendition(&overlay_, "GEO", "MUTANT.ZRC");
        // Some mutants still read as valid files and may change renditions, so the tables are
        // compared in full only when the reader reports damage. The entry count has to hold in
        // both cases.
        if (LogHas("*ZrSetRendition: Damaged ZRC file MUTANT.ZRC")) {
            ++damaged;
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Entries(overlay_.ctables[0]), before);
        }
        EXPECT_EQ(overlay_.ctables[0]->count, before.size()) << "updates never add entries";
        EXPECT_HEAPS_SOUND("seed " << seed);
    }
    // Without this the test could pass with hardly any mutant refused, and the comparison above
    // would have checked nothing.
    EXPECT_GT(damaged, 50);
}

}  // namespace
