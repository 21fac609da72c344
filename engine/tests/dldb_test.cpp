// Display-list data bases: files and libraries written by the independent Python
// writer load into the memory form it predicts; header, directory and name rules;
// appending and finishing files; the decompressors on the stated byte strings;
// and damaged input in bulk.
#include "testsupport/campaign.h"
#include "engine/tests/dltestutil.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace dltest;

namespace {

class DldbTest : public ::testing::Test {
protected:
    void SetUp() override {
        zr_debug_flag = 0;
        _ZrDeleteLog();
        std::memset(&zr_error_ring, 0, sizeof zr_error_ring);
        std::memset(&zr_call_ring, 0, sizeof zr_call_ring);
    }
    void TearDown() override {
        zr_debug_flag = 0;
        _ZrDeleteLog();
        EXPECT_EQ(zr_call_ring.depth, 0) << "every entry to the call ring is left again";
    }
};

// Loads every expected slot and compares its executable form byte for byte.
void ExpectMemoryForm(DldbRecord *db, const std::vector<Expected> &expected) {
    ASSERT_FALSE(expected.empty());
    for (const Expected &e : expected) {
        SCOPED_TRACE("slot " + std::to_string(e.slot));
        uint8_t *p = dldb_load_structure(db, e.slot, 0);
        if (!e.loads) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        const DldbSlot &s = db->slots[e.slot];
        ASSERT_EQ(static_cast<size_t>(s.longs) * 4, e.mem.size() & ~size_t{3});
        Bytes got(p, p + s.longs * 4);
        Bytes want(e.mem.begin(), e.mem.begin() + s.longs * 4);
        for (size_t i = 0; i < want.size(); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "first difference at byte " << i << ": got " << int(got[i]) << ", want "
                              << int(want[i]);
                break;
            }
        dldb_release_structure(db, e.slot);
    }
}

/* ---- Fixtures from the Python writer -------------------------------------------- */

TEST_F(DldbTest, PythonWrittenDataBasesLoadIntoTheExpectedMemoryForm) {
    struct Case {
        const char *file;
        const char *dump;
        int32_t slots;
        int32_t used;
    };
    const Case cases[] = {{"plain.zr", "plain.mem", 9, 9}, {"compressed.zr", "compressed.mem", 14, 14}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Bytes bytes = Fixture(c.file);
        ASSERT_FALSE(bytes.empty()) << FixturePath(c.file);
        WriteFile(c.file, bytes);
        DldbRecord *db = dldb_open_db(c.file, 0);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->slotCount, c.slots) << "read-only: only the used slots are held";
        EXPECT_EQ(db->usedCount, c.used);
        EXPECT_EQ(db->base, 0);
        ExpectMemoryForm(db, ReadDump(Fixture(c.dump)));
        dldb_close(db);
    }
}

TEST_F(DldbTest, LibraryMembersAreFoundByNameAndLoad) {
    WriteFile("library.zr", Fixture("library.zr"));
    DldbRecord *lib = dldb_open_library("library.zr", 0);
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(lib->names, nullptr);

    struct Case {
        const char *name;
        const char *dump;  // null: not found
    };
    const Case cases[] = {
        {"COUNTY", "member_county.mem"},
        {"county", "member_county.mem"},  // a to z fold
        {"CoUnTy", "member_county.mem"},
        {"index.ZR", "member_index.mem"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "member_long.mem"},  // 32 bytes, no NUL
        {"abcdefghijklmnopqrstuvwxyz012345", "member_long.mem"},
        {"roads", "member_roads.mem"},
        {"HIDDEN", nullptr},                             // slot 0 is never found
        {"COUNT", nullptr},                              // proper prefix
        {"COUNTY2", nullptr},                            // longer
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", nullptr},  // 33 characters
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", nullptr},    // 31 characters
        {"", nullptr},
        {"R0ADS", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t before = zr_error_ring.sequence;
        DldbRecord *member = dldb_open_member(lib, c.name);
        if (!c.dump) {
            EXPECT_EQ(member, nullptr);
            EXPECT_EQ(zr_error_ring.sequence, before) << "no match records nothing";
            continue;
        }
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->file, lib->file) << "members share the library's file";
        EXPECT_GT(member->base, 0);
        EXPECT_EQ(member->names, nullptr);
        ExpectMemoryForm(member, ReadDump(Fixture(c.dump)));
        dldb_close(member);  // leaves the shared file open
    }
    // Still readable after members were closed.
    DldbRecord *again = dldb_open_member(lib, "ROADS");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(dldb_load_structure(again, 1, 0), nullptr);
    dldb_close(again);
    dldb_close(lib);
}

TEST_F(DldbTest, LibraryNamesAreLoggedWithTheirSlots) {
    zr_debug_flag = 1;
    WriteFile("library.zr", Fixture("library.zr"));
    DldbRecord *lib = dldb_open_library("library.zr", 0);
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(LogHas("   0: <HIDDEN>"));
    EXPECT_TRUE(LogHas("   1: <COUNTY>"));
    EXPECT_TRUE(LogHas("   3: <ABCDEFGHIJKLMNOPQRSTUVWXYZ012345>"));
    dldb_close(lib);
}

TEST_F(DldbTest, FullLengthNameIsComparedWithinItsThirtyTwoBytes) {
    // A library record whose last name fills its 32 bytes and is followed directly
    // by the end of the block: the comparison must stop at 32 bytes.
    DldbRecord *lib = dldb_create_file(nullptr, DLDB_MAGIC_LIBRARY, 2);
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(lib->names, nullptr);
    lib->usedCount = 2;
    std::memset(lib->names[1], 'Q', DLDB_NAME_SIZE);
    std::string wanted(32, 'q');
    // No file: the match is found, then the member cannot be read.
    EXPECT_EQ(dldb_open_member(lib, (wanted + "q").c_str()), nullptr);
    EXPECT_EQ(dldb_open_member(lib, wanted.substr(0, 31).c_str()), nullptr);
    dldb_free(lib);
}

/* ---- Header, directory and slot counts ------------------------------------------ */

Bytes SmallDataBase(int32_t slots, int32_t used) {
    Bytes b(16 + 8 * slots, 0);
    PutBe32(&b[0], DLDB_MAGIC_DB);
    b[4] = 0, b[5] = 2;
    PutBe32(&b[8], static_cast<uint32_t>(slots));
    PutBe32(&b[12], static_cast<uint32_t>(used));
    // Slots 0 and 1: one RET each, stored plainly; slot 2 left empty.
    for (int s = 0; s < 2 && s < used; ++s) {
        PutBe32(&b[16 + 8 * s], 4);
        PutBe32(&b[20 + 8 * s], static_cast<uint32_t>(b.size()));
        b.insert(b.end(), {0x00, 0x03, 0x00, 0x00});
    }
    return b;
}

TEST_F(DldbTest, VersionBytesAreChecked) {
    struct Case {
        uint8_t bytes[4];
        uint32_t error;  // 0: accepted
    };
    const Case cases[] = {
        {{0x00, 0x02, 0x00, 0x00}, 0},
        {{0x00, 0x02, 0x00, 0x01}, 0},
        {{0x02, 0x00, 0x00, 0x00}, DLDB_ERR_VERSION},
        {{0x00, 0x02, 0x00, 0x02}, DLDB_ERR_VERSION},
        {{0x00, 0x03, 0x00, 0x00}, DLDB_ERR_VERSION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.bytes[1]) * 256 + c.bytes[3]);
        Bytes b = SmallDataBase(64, 3);
        std::memcpy(&b[4], c.bytes, 4);
        WriteFile("version.zr", b);
        DldbRecord *db = dldb_open_db("version.zr", 0);
        if (!c.error) {
            ASSERT_NE(db, nullptr);
            dldb_close(db);
        } else {
            EXPECT_EQ(db, nullptr);
            EXPECT_EQ(LastErrorCode(), c.error);
        }
    }
}

TEST_F(DldbTest, OpeningFailuresRecordTheirCodes) {
    // Missing file: 0x23010001 with the name as error data.
    EXPECT_EQ(dldb_open_db("no such file.zr", 0), nullptr);
    EXPECT_EQ(LastErrorCode(), DLDB_ERR_OPEN);
    const char *text;
    std::memcpy(&text, zr_error_data, sizeof text);
    EXPECT_STREQ(text, "no such file.zr");

    // A data base is not a library, and the other way round.
    WriteFile("db.zr", SmallDataBase(64, 3));
    EXPECT_EQ(dldb_open_library("db.zr", 0), nullptr);
    EXPECT_EQ(LastErrorCode(), DLDB_ERR_MAGIC);

    // Damaged counts and a directory cut short are refused, not read past.
    struct Case {
        const char *what;
        int32_t slots, used;
        size_t keep;  // bytes kept of the file
    };
    const Case cases[] = {
        {"used above slots", 4, 5, 0},      {"negative slots", -1, 0, 0},    {"negative used", 64, -3, 0},
        {"directory cut short", 64, 3, 30}, {"header cut short", 64, 3, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = SmallDataBase(64, 3);
        PutBe32(&b[8], static_cast<uint32_t>(c.slots));
        PutBe32(&b[12], static_cast<uint32_t>(c.used));
        if (c.keep) b.resize(c.keep);
        WriteFile("damaged.zr", b);
        EXPECT_EQ(dldb_open_db("damaged.zr", 0), nullptr);
        EXPECT_EQ(LastErrorCode(), DLDB_ERR_VERSION);
    }
}

TEST_F(DldbTest, ReadOnlyHoldsTheUsedSlotsAndUpdateHoldsAll) {
    WriteFile("small.zr", SmallDataBase(64, 3));
    DldbRecord *db = dldb_open_db("small.zr", 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->slotCount, 3);
    EXPECT_EQ(db->usedCount, 3);
    EXPECT_NE(dldb_load_structure(db, 0, 0), nullptr);
    EXPECT_EQ(dldb_load_structure(db, 2, 0), nullptr) << "empty slot";
    EXPECT_EQ(dldb_load_structure(db, 3, 0), nullptr) << "at the used count";
    EXPECT_EQ(dldb_load_structure(db, -1, 0), nullptr);
    EXPECT_EQ(db->endOfData, 16u + 8 * 64 + 8) << "one past the highest byte the directory covers";
    dldb_close(db);

    db = dldb_open_db("small.zr", 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->slotCount, 64);
    int empty = 0;
    for (int i = 0; i < 64; ++i) empty += db->slots[i].length == 0 && db->slots[i].offset == 0;
    EXPECT_EQ(empty, 62);
    EXPECT_EQ(dldb_load_structure(db, 3, 0), nullptr);
    dldb_close(db);
}

TEST_F(DldbTest, NewFilesGetTheirSlotCountAndLayout) {
    struct Case {
        const char *name;  // null: in memory
        uint32_t magic;
        int32_t requested, slots;
    };
    const Case cases[] = {
        {"a.zr", DLDB_MAGIC_DB, 1, 64},       {"b.zr", DLDB_MAGIC_DB, 65, 128},
        {"c.zr", DLDB_MAGIC_DB, 600, 1024},   {"d.zr", DLDB_MAGIC_DB, 1024, 1024},
        {"e.zr", DLDB_MAGIC_DB, 3000, 3000},  {nullptr, DLDB_MAGIC_DB, 2, 2},
        {"f.zr", DLDB_MAGIC_LIBRARY, 10, 64}, {nullptr, DLDB_MAGIC_LIBRARY, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + (c.name ? " in a file" : " in memory"));
        DldbRecord *db = dldb_create_file(c.name, c.magic, c.requested);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->slotCount, c.slots);
        EXPECT_EQ(db->usedCount, 0);
        EXPECT_EQ(db->names != nullptr, c.magic == DLDB_MAGIC_LIBRARY);
        const bool library = c.magic == DLDB_MAGIC_LIBRARY;
        if (c.name) {
            EXPECT_EQ(db->endOfData, 16u + (library ? 40u : 8u) * c.slots);
            dldb_close(db);  // nothing was written: the header stays as created
            Bytes b = ReadFile(c.name);
            EXPECT_EQ(b.size(), 16u + (library ? 40u : 8u) * c.slots);
            if (b.size() >= 16) {
                EXPECT_EQ(Be32(&b[0]), c.magic);
                EXPECT_EQ(b[4] * 256 + b[5], 2);
                EXPECT_EQ(b[6] * 256 + b[7], 0);
                EXPECT_EQ(Be32(&b[8]), static_cast<uint32_t>(c.slots));
                EXPECT_EQ(Be32(&b[12]), 0u);
            }
        } else {
            EXPECT_EQ(db->file, 0);
            dldb_free(db);
        }
    }
}

TEST_F(DldbTest, PlainStructureOfTenBytesIsFixedUpAsTwoLongwords) {
    WriteFile("plain.zr", Fixture("plain.zr"));
    DldbRecord *db = dldb_open_db("plain.zr", 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->slots[4].length, 10u);
    uint32_t *p = reinterpret_cast<uint32_t *>(dldb_load_structure(db, 4, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(db->slots[4].longs, 2);
    EXPECT_EQ(dl_class_of(p), DL_FILL_ATTR);
    EXPECT_EQ(dl_count_of(p), 1);
    EXPECT_EQ(p[1], 2u);
    EXPECT_EQ(p[2], dl_make_header(DL_CONTROL, DL_RET, 0)) << "the structure is closed behind its end";
    dldb_close(db);
}

TEST_F(DldbTest, LoadingTwiceReadsTheFileOnceAndReleaseKeepsTheBuffer) {
    WriteFile("plain.zr", Fixture("plain.zr"));
    DldbRecord *db = dldb_open_db("plain.zr", 0);
    ASSERT_NE(db, nullptr);
    uint8_t *first = dldb_load_structure(db, 1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(db->slots[1].inUse, db->slots[1].buffer);
    dldb_release_structure(db, 1);
    EXPECT_EQ(db->slots[1].inUse, nullptr);
    EXPECT_NE(db->slots[1].buffer, nullptr);
    // With the file gone from under it, the cached buffer still serves.
    db->slots[1].offset = 0xFFFFFF00u;
    uint8_t *second = dldb_load_structure(db, 1, 8);
    EXPECT_EQ(second, first + 8);
    // Offsets past the structure give nothing.
    EXPECT_EQ(dldb_load_structure(db, 1, 1u << 20), nullptr);
    dldb_close(db);
}

TEST_F(DldbTest, PeekAndReadDataStayInsideTheStructure) {
    WriteFile("plain.zr", Fixture("plain.zr"));
    DldbRecord *db = dldb_open_db("plain.zr", 0);
    ASSERT_NE(db, nullptr);
    // Slot 1 starts with LINE_ATTR FG_COLOR 5.
    EXPECT_EQ(dldb_peek(db, 1, 0), dl_make_header(DL_LINE_ATTR, DL_FG_COLOR, 1));
    EXPECT_EQ(dldb_peek(db, 1, 4), 5u);
    EXPECT_EQ(db->slots[1].inUse, nullptr) << "peek releases what it loaded";
    EXPECT_EQ(dldb_peek(db, 1, 1u << 20), 0u);
    EXPECT_EQ(dldb_peek(db, 5, 0), 0u) << "empty slot";

    // Slot 8 starts with EXECUTE (a converted DLSCALE) of 11 longwords.
    uint32_t out[32] = {};
    EXPECT_EQ(dldb_peek(db, 8, 0), dl_make_header(DL_UDA, DL_UDA_EXECUTE, 11));
    EXPECT_EQ(dldb_read_data(db, 8, 0, 0, 100, out), 11);
    EXPECT_EQ(out[0], 0x03020100u);
    EXPECT_EQ(dldb_read_data(db, 8, 0, 10, 100, out), 1);
    EXPECT_EQ(dldb_read_data(db, 8, 0, 2, 3, out), 3);
    EXPECT_EQ(dldb_read_data(db, 8, 0, 20, 3, out), 0);
    dldb_close(db);
}

/* ---- Writing: used count, appending, chaining ----------------------------------- */

TEST_F(DldbTest, WrittenDataBaseReadsBackWithItsStructures) {
    const uint32_t ret = dl_make_header(DL_CONTROL, DL_RET, 0);
    const uint32_t s0[] = {dl_make_header(DL_LINE_ATTR, DL_FG_COLOR, 1), 7, ret};
    const uint32_t s2[] = {dl_make_header(DL_CONTROL, DL_CALL, 2), 0, 8, ret};
    DldbRecord *db = dldb_create_db("written.zr", 10);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(dldb_write_structure(db, 0, s0, 3), 1);
    ASSERT_EQ(dldb_write_structure(db, 2, s2, 4), 1);
    EXPECT_EQ(db->usedCount, 3);
    dldb_close(db);

    Bytes b = ReadFile("written.zr");
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(Be32(&b[12]), 3u) << "the used count is written when the writer finishes";

    db = dldb_open_db("written.zr", 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db->usedCount, 3);
    uint32_t *p = reinterpret_cast<uint32_t *>(dldb_load_structure(db, 0, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Memory(p, 3), Memory(s0, 3));
    EXPECT_EQ(dldb_load_structure(db, 1, 0), nullptr);
    p = reinterpret_cast<uint32_t *>(dldb_load_structure(db, 2, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Memory(p, 4), Memory(s2, 4));
    dldb_close(db);
}

TEST_F(DldbTest, ChainedStructuresReadBackThroughTheirJump) {
    zr_debug_flag = 1;
    DldbRecord *db = dldb_create_db("chain.zr", 8);
    ASSERT_NE(db, nullptr);
    DlEditRecord *edit = dldb_edit(db, 1);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(db->usedCount, 2);
    // The open tail of slot 1 starts at the end of data; file-order data follow.
    db->slots[1].offset = db->endOfData;
    EXPECT_EQ(dldb_tail_length(edit), 0);
    const uint8_t attr[] = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05};
    ASSERT_EQ(_ZrWriteBlock(attr, 1, 8, db->file), 8);
    EXPECT_EQ(dldb_tail_length(edit), 2);

    int32_t next = dldb_chain_structure(db, 1);
    ASSERT_EQ(next, 2);
    EXPECT_EQ(edit->slot, 2) << "the edit record moves to the new slot";
    EXPECT_EQ(db->slots[2].edit, edit);
    EXPECT_EQ(db->slots[1].edit, nullptr);
    EXPECT_EQ(db->slots[1].length, 16u);
    EXPECT_TRUE(LogHas("Structure   1 really uses 4 longwords"));
    EXPECT_EQ(dldb_tail_length(edit), 0);
    const uint8_t ret[] = {0x00, 0x03, 0x00, 0x00};
    ASSERT_EQ(_ZrWriteBlock(ret, 1, 4, db->file), 4);
    EXPECT_EQ(dldb_tail_length(edit), 1);
    dldb_close(db);

    db = dldb_open_db("chain.zr", 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db->usedCount, 3);
    uint32_t *p = reinterpret_cast<uint32_t *>(dldb_load_structure(db, 1, 0));
    ASSERT_NE(p, nullptr);
    const uint32_t want1[] = {dl_make_header(DL_LINE_ATTR, 0, 1), 5, dl_make_header(DL_CONTROL, DL_JUMP, 1),
                              2};
    EXPECT_EQ(Memory(p, 4), Memory(want1, 4));
    p = reinterpret_cast<uint32_t *>(dldb_load_structure(db, 2, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], dl_make_header(DL_CONTROL, DL_RET, 0));
    EXPECT_EQ(db->slots[2].longs, 1);
    dldb_close(db);
}

TEST_F(DldbTest, NextSlotStopsAtTheSlotCount) {
    DldbRecord *db = dldb_create_db(nullptr, 3);
    ASSERT_NE(db, nullptr);
    DlEditRecord *edit = dldb_edit(db, 0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(dldb_next_slot(db, 0), 1);
    EXPECT_EQ(edit->slot, 1);
    EXPECT_EQ(dldb_next_slot(db, 1), 2);
    EXPECT_EQ(dldb_next_slot(db, 2), 0) << "all slots in use";
    EXPECT_EQ(dldb_chain_structure(db, 2), 0) << "no file";
    dldb_free(db);
}

TEST_F(DldbTest, EditOutsideTheSlotsIsRecorded) {
    DldbRecord *db = dldb_create_db(nullptr, 4);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(dldb_edit(db, 4), nullptr);
    EXPECT_EQ(LastErrorCode(), DLDB_ERR_SLOT);
    uint32_t slot;
    std::memcpy(&slot, zr_error_data, 4);
    EXPECT_EQ(slot, 4u);
    DlEditRecord *a = dldb_edit(db, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->length, 1);
    EXPECT_EQ(db->usedCount, 4);
    DlEditRecord *b = dldb_edit(db, 3);  // replaces (and frees) the first
    EXPECT_EQ(db->slots[3].edit, b);
    dldb_free(db);
}

TEST_F(DldbTest, SetStructureAndDropEdited) {
    DldbRecord *db = dldb_create_db(nullptr, 4);
    ASSERT_NE(db, nullptr);
    const uint32_t s[] = {dl_make_header(DL_CONTROL, DL_CALL, 1), 2, dl_make_header(DL_CONTROL, DL_RET, 0)};
    ASSERT_EQ(dldb_set_structure(db, 1, s, 3), 1);
    EXPECT_EQ(db->usedCount, 2);
    uint8_t *p = dldb_load_structure(db, 1, 4);
    ASSERT_NE(p, nullptr);
    uint32_t v;
    std::memcpy(&v, p, 4);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(dldb_set_structure(db, 1, s, 3), 0) << "not while in use";
    dldb_release_structure(db, 1);
    EXPECT_EQ(dldb_set_structure(db, 4, s, 3), 0);

    ASSERT_NE(dldb_edit(db, 1), nullptr);
    dldb_drop_edited(db);
    EXPECT_EQ(db->slots[1].buffer, nullptr);
    EXPECT_EQ(dldb_file_handle(db), 0);
    EXPECT_EQ(dldb_file_handle(nullptr), 0);
    dldb_free(db);
}

/* ---- Decompressors ------------------------------------------------------------- */

Bytes Decode(int algorithm, const Bytes &in, int32_t size, int32_t *produced) {
    Bytes out(static_cast<size_t>(size) + 16, 0xEE);
    uint32_t table[DLDB_LZW_ENTRIES];
    int32_t n = -1;
    const int32_t len = static_cast<int32_t>(in.size());
    if (algorithm == 1) n = dldb_rle_decode(len, in.data(), out.data(), size);
    if (algorithm == 2) n = dldb_lzw_decode(len, in.data(), out.data(), size, table);
    if (algorithm == 4) n = dldb_lz_decode(len, in.data(), out.data(), size);
    for (size_t i = static_cast<size_t>(size); i < out.size(); ++i)
        if (out[i] != 0xEE) ADD_FAILURE() << "written past the output at " << i;
    *produced = n;
    if (n >= 0) out.resize(static_cast<size_t>(n));
    return out;
}

std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }

TEST(DlCompress, StatedByteStringsDecode) {
    struct Case {
        const char *what;
        int algorithm;
        Bytes in;
        std::string out;
    };
    Bytes extension = {0x00, 0x00, 0x70, 0x00};  // short token: no match, 7 literals
    for (char c = 'a'; c < 'h'; ++c) extension.push_back(static_cast<uint8_t>(c));
    extension.push_back(2);  // extension: two more
    extension.push_back('x');
    extension.push_back('y');
    Bytes chained = {0x00, 0x00, 0x80, 0x00, 0xF0};  // long token: no match, 15 literals
    std::string fifteen = "ABCDEFGHIJKLMNO";
    chained.insert(chained.end(), fifteen.begin(), fifteen.end());
    chained.push_back(255);
    std::string many(255, 'm');
    chained.insert(chained.end(), many.begin(), many.end());
    chained.push_back(1);
    chained.push_back('!');
    const Case cases[] = {
        {"run-length", 1, {0x83, 0x41, 0x42, 0x43, 0x02, 0x5A}, "ABCZZ"},
        {"run-length count 0", 1, {0x00, 0x41, 0x81, 0x42}, "B"},
        {"LZW", 2, {0x41, 0x02, 0x04, 0x00, 0x12, 0x10}, "ABABABA"},
        {"LZW odd count", 2, {0x41, 0x02, 0x04, 0x43, 0x00}, "ABC"},
        {"back-reference", 4, {0x02, 0x00, 0x61, 0x62, 0x04, 0x02}, "ababab"},
        {"long token", 4, {0x01, 0x00, 0x7A, 0x85, 0x01, 0x20, 0x2E, 0x2F}, "zzzzzz./"},
        {"literal extension", 4, extension, "abcdefgxy"},
        {"extension of 255", 4, chained, fifteen + many + "!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t n;
        Bytes out = Decode(c.algorithm, c.in, static_cast<int32_t>(c.out.size()), &n);
        ASSERT_EQ(n, static_cast<int32_t>(c.out.size()));
        EXPECT_EQ(Text(out), c.out);
    }
}

TEST(DlCompress, LzwNumberingWrapsFrom2048To256) {
    // 1793 literal codes define 256 to 2048; the next code defines 256 again,
    // and using 256 then means the new string, not the first one.
    std::vector<int> codes;
    std::string want;
    for (int i = 0; i < 1793; ++i) {
        int c = 'a' + i % 2;
        codes.push_back(c);
        want += static_cast<char>(c);
    }
    codes.push_back('X');  // defines 256 = "X" + next first byte
    codes.push_back(256);  // "XX"
    want += "XXX";
    Bytes in;
    for (size_t k = 0; k < codes.size(); k += 2) {
        int a = codes[k], b = k + 1 < codes.size() ? codes[k + 1] : 0;
        in.push_back(static_cast<uint8_t>(a & 0xFF));
        in.push_back(static_cast<uint8_t>(((a >> 8) << 4) | (b & 0x0F)));
        if (k + 1 < codes.size()) in.push_back(static_cast<uint8_t>(b >> 4));
    }
    int32_t n;
    Bytes out = Decode(2, in, static_cast<int32_t>(want.size()), &n);
    ASSERT_EQ(n, static_cast<int32_t>(want.size()));
    EXPECT_EQ(Text(out), want);
}

TEST(DlCompress, DamagedStreamsAreRefusedWithoutLeavingTheBuffer) {
    struct Case {
        const char *what;
        int algorithm;
        Bytes in;
        int32_t size;
    };
    const Case cases[] = {
        {"run past the output", 1, {0x05, 0x41}, 4},
        {"literal run past the input", 1, {0x85, 0x41, 0x42}, 16},
        {"repeat without its byte", 1, {0x83, 0x41, 0x42, 0x43, 0x02}, 16},
        {"LZW code not yet defined", 2, {0x41, 0x12, 0x10}, 16},
        {"LZW code above 2048", 2, {0x41, 0xF2, 0xFF}, 16},
        {"LZW string past the output", 2, {0x41, 0x02, 0x04, 0x00, 0x12, 0x10}, 5},
        {"LZW single trailing byte", 2, {0x41, 0x02, 0x04, 0x00}, 16},
        {"back-reference before the start", 4, {0x01, 0x00, 0x61, 0x04, 0x02}, 16},
        {"distance 0", 4, {0x01, 0x00, 0x61, 0x04, 0x00}, 16},
        {"match past the output", 4, {0x02, 0x00, 0x61, 0x62, 0x0F, 0x02}, 8},
        {"literals past the input", 4, {0x05, 0x00, 0x61}, 16},
        {"token cut short", 4, {0x01, 0x00, 0x61, 0x85, 0x01}, 16},
        {"missing extension byte", 4, {0x00, 0x00, 0x70, 0x00, 1, 2, 3, 4, 5, 6, 7}, 16},
        {"count cut short", 4, {0x01}, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t n;
        Decode(c.algorithm, c.in, c.size, &n);
        EXPECT_EQ(n, -1);
    }
}

class DlUncompress : public DldbTest {
protected:
    // A file with one block at offset 0; returns what dldb_uncompress gives.
    int Run(const Bytes &block, int32_t size, Bytes *out) {
        WriteFile("block.bin", block);
        ZrFile f = _ZrOpenFile("block.bin", ZR_FILE_READ);
        EXPECT_NE(f, 0);
        out->assign(static_cast<size_t>(size) + 8, 0x55);
        int ok = dldb_uncompress(f, out->data(), size);
        _ZrCloseFile(f);
        for (size_t i = static_cast<size_t>(size); i < out->size(); ++i)
            if ((*out)[i] != 0x55) ADD_FAILURE() << "written past the buffer";
        out->resize(static_cast<size_t>(size));
        return ok;
    }
};

Bytes Block(uint32_t algorithm, uint32_t stored, const Bytes &body, int64_t intermediate = -1) {
    Bytes b(8);
    PutBe32(&b[0], algorithm);
    PutBe32(&b[4], stored);
    if (intermediate >= 0) {
        b.resize(12);
        PutBe32(&b[8], static_cast<uint32_t>(intermediate));
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST_F(DlUncompress, BlockHeadersAreCheckedAndLogged) {
    zr_debug_flag = 1;
    Bytes hundred(100);
    for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<uint8_t>(i + 1);
    Bytes out;
    EXPECT_EQ(Run(Block(0, 100, hundred), 100, &out), 1);
    EXPECT_EQ(out, hundred);

    EXPECT_EQ(Run(Block(0, 100, hundred), 104, &out), 0);
    EXPECT_TRUE(LogHas("*dldb_uncompress: bufsiz=104, actual=100 bytes"));
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0) << "first longword cleared";
    EXPECT_EQ(out[4], 0x55) << "nothing copied";

    EXPECT_EQ(Run(Block(1, 200, hundred), 100, &out), 0);
    EXPECT_TRUE(LogHas("*dldb_uncompress: bufsiz=100, actual=200 bytes"));

    EXPECT_EQ(Run(Block(7, 4, {1, 2, 3, 4}), 16, &out), 0);
    EXPECT_TRUE(LogHas("*dldb_uncompress: Unknown compression algorithm 7"));

    EXPECT_EQ(Run(Block(3, 6, {0x41, 0x02, 0x04, 0x00, 0x12, 0x10}, 5), 16, &out), 0);
    EXPECT_TRUE(LogHas("*dldb_uncompress: bufsiz=5, needed=6 bytes"));

    // LZW then run-length: the LZW stage gives the 41-byte run-length stream
    // A8 41 42 41 42 ..., which is "AB" 20 times.
    const Bytes lzw = {0xa8, 0x01, 0x04, 0x42, 0x01, 0x10, 0x03, 0x12, 0x10, 0x05,
                       0x14, 0x10, 0x07, 0x16, 0x10, 0x09, 0x18, 0x10, 0x04, 0x10};
    std::string ab;
    for (int i = 0; i < 20; ++i) ab += "AB";
    EXPECT_EQ(Run(Block(3, static_cast<uint32_t>(lzw.size()), lzw, 41), 40, &out), 1);
    EXPECT_EQ(Text(out), ab);

    // A damaged block leaves nothing behind and says so.
    EXPECT_EQ(Run(Block(4, 5, {0x01, 0x00, 0x61, 0x04, 0x02}), 5, &out), 0);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    bool logged = false;
    for (const std::string &l : LogLines()) logged |= l.rfind("*dldb_uncompress: corrupt block", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(DldbTest, DirectoryLengthWithBit31IsACompressedStructure) {
    // A compressed slot expanding to 1024 bytes: 1020 zero bytes (a STOP, after
    // which nothing is converted) and a RET, as run-length runs.
    Bytes body;
    for (int i = 0; i < 8; ++i) body.insert(body.end(), {0x7F, 0x00});
    body.insert(body.end(), {0x04, 0x00, 0x84, 0x00, 0x03, 0x00, 0x00});
    Bytes file = SmallDataBase(64, 1);
    PutBe32(&file[16], 0x80000000u | 1024);
    PutBe32(&file[20], static_cast<uint32_t>(file.size()));
    Bytes block = Block(1, static_cast<uint32_t>(body.size()), body);
    file.insert(file.end(), block.begin(), block.end());
    WriteFile("big.zr", file);
    DldbRecord *db = dldb_open_db("big.zr", 0);
    ASSERT_NE(db, nullptr);
    uint32_t *p = reinterpret_cast<uint32_t *>(dldb_load_structure(db, 0, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(db->slots[0].longs, 256);
    EXPECT_EQ(p[255], dl_make_header(DL_CONTROL, DL_RET, 0));
    dldb_close(db);
}

TEST_F(DldbTest, ClaimsBeyondWhatABlockCanExpandToAreRefusedBeforeAllocating) {
    // Every compressed slot of compressed.zr, with its directory length raised past
    // what its method can make of its stored bytes: the slot is not loaded, and the
    // log says why. The claim as written still loads.
    const Bytes original = Fixture("compressed.zr");
    ASSERT_GT(original.size(), 16u);
    const uint32_t used = Be32(&original[12]);
    int methods[5] = {};
    for (uint32_t s = 0; s < used; ++s) {
        const uint32_t length = Be32(&original[16 + 8 * s]);
        if (!(length & DLDB_COMPRESSED)) continue;
        const uint32_t offset = Be32(&original[20 + 8 * s]);
        const uint32_t algorithm = Be32(&original[offset]);
        const uint32_t stored = Be32(&original[offset + 4]);
        const uint32_t intermediate = algorithm == 3 ? Be32(&original[offset + 8]) : 0;
        ASSERT_LT(algorithm, 5u);
        ++methods[algorithm];
        for (uint32_t claim : {length & ~DLDB_COMPRESSED, dldb_expansion_bound(algorithm, stored, intermediate) + 4,
                               0x7FFFFFF0u}) {
            SCOPED_TRACE("slot " + std::to_string(s) + " method " + std::to_string(algorithm) + " claims " +
                         std::to_string(claim));
            const bool sound = claim == (length & ~DLDB_COMPRESSED);
            Bytes b = original;
            PutBe32(&b[16 + 8 * s], DLDB_COMPRESSED | claim);
            WriteFile("claim.zr", b);
            zr_debug_flag = 1;
            _ZrDeleteLog();
            DldbRecord *db = dldb_open_db("claim.zr", 0);
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(dldb_load_structure(db, static_cast<int32_t>(s), 0) != nullptr, sound);
            const std::string refused = "*dldb_load_structure: structure " + std::to_string(s) + " is damaged";
            bool logged = false;
            for (const std::string &l : LogLines()) logged |= l.rfind(refused, 0) == 0;
            EXPECT_EQ(logged, !sound);
            dldb_close(db);
        }
    }
    for (int m = 0; m < 5; ++m) EXPECT_GT(methods[m], 0) << "method " << m;
}

TEST_F(DldbTest, CountsThatTheFileCannotHoldAreRefusedBeforeAllocating) {
    // Slot and used counts whose directory (or a library's names) would run past
    // the end of the file.
    struct Case {
        const char *what;
        int32_t slots, used;
        int update;
        bool opens;
    } cases[] = {
        {"as written", 64, 3, 0, true},
        {"as written, for update", 64, 3, 1, true},
        {"used count past the directory", 0x10000000, 0x10000000, 0, false},
        {"slot count past the file, for update", 0x01000000, 3, 1, false},
        {"slot count past the file, read-only", 0x01000000, 3, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = SmallDataBase(64, 3);
        PutBe32(&b[8], static_cast<uint32_t>(c.slots));
        PutBe32(&b[12], static_cast<uint32_t>(c.used));
        WriteFile("counts.zr", b);
        DldbRecord *db = dldb_open_db("counts.zr", c.update);
        EXPECT_EQ(db != nullptr, c.opens);
        if (db) dldb_close(db);
        if (!c.opens) {
            EXPECT_EQ(LastErrorCode(), DLDB_ERR_VERSION);
        }
    }
}

/* ---- Damaged input in bulk ------------------------------------------------------ */

// Every instruction of a loaded structure lies inside it, up to a STOP (after
// which nothing is converted), and the longword behind it is a RET.
void ExpectWalkable(const uint32_t *p, int32_t longs) {
    int32_t i = 0;
    while (i < longs) {
        if (dl_class_of(p + i) == DL_CONTROL && dl_code_of(p + i) == DL_STOP) break;
        int32_t count = dl_count_of(p + i);
        ASSERT_LE(i + count + 1, longs) << "instruction at " << i << " runs past the structure";
        i += count + 1;
    }
    ASSERT_EQ(p[longs], dl_make_header(DL_CONTROL, DL_RET, 0));
}

struct Outcome {
    int opened = 0, refused = 0, loaded = 0, failed = 0;
};

void LoadEverything(DldbRecord *db, Outcome *o) {
    for (int32_t s = 0; s < db->usedCount; ++s) {
        uint8_t *p = dldb_load_structure(db, s, 0);
        if (!p) {
            ++o->failed;
            continue;
        }
        ++o->loaded;
        ExpectWalkable(reinterpret_cast<uint32_t *>(p), db->slots[s].longs);
        dldb_release_structure(db, s);
    }
}

void OpenAndLoad(const char *name, bool library, Outcome *o) {
    DldbRecord *db = library ? dldb_open_library(name, 0) : dldb_open_db(name, 0);
    if (!db) {
        ++o->refused;
        return;
    }
    ++o->opened;
    if (library) {
        for (const char *m : {"COUNTY", "INDEX.zr", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ROADS"}) {
            DldbRecord *member = dldb_open_member(db, m);
            if (!member) {
                ++o->refused;
                continue;
            }
            LoadEverything(member, o);
            dldb_close(member);
        }
    } else {
        LoadEverything(db, o);
    }
    dldb_close(db);
}

TEST_F(DldbTest, SeededMutationsOfEachFixtureNeverCrashOrHang) {
    struct Case {
        const char *file;
        bool library;
    };
    const Case cases[] = {{"plain.zr", false}, {"compressed.zr", false}, {"library.zr", true}};
    // 34,000 rounds a fixture in the long run: the first 1,500 from one seeded sequence, the
    // later ones from their own number, every other one damaged again anywhere: blocks
    // inserted, copied or cut, lengths extreme (testsupport/mutate.h). The suite takes the
    // first 500.
    const int rounds = testsupport::CampaignCases(500, 34000);
    const int sequential = 1500;
    for (size_t fixture = 0; fixture < sizeof cases / sizeof cases[0]; ++fixture) {
        const Case &c = cases[fixture];
        SCOPED_TRACE(c.file);
        const Bytes original = Fixture(c.file);
        ASSERT_FALSE(original.empty());
        std::mt19937 rng(20240601u);
        // The damage this format's checks look for: counts, offsets and names.
        const auto damage = [&](Bytes &b, int kind, auto &next) {
            if (kind == 0) {
                b.resize(next() % b.size());  // truncated
            } else if (kind == 1) {
                // Header, directory and names: counts and offsets.
                const size_t head = std::min<size_t>(b.size(), 16 + 40 * 8 + 8 * 128);
                for (int k = 0; k < 1 + int(next() % 3); ++k)
                    b[next() % head] ^= static_cast<uint8_t>(1u << (next() % 8));
            } else if (kind == 2) {
                // A directory entry set to something wild.
                size_t entry = 16 + 8 * (next() % 8);
                if (entry + 8 <= b.size()) PutBe32(&b[entry + (next() % 2) * 4], next());
            } else {
                // Bits flipped and bytes replaced anywhere (mostly structure data).
                for (int k = 0; k < 1 + int(next() % 4); ++k) {
                    size_t at = next() % b.size();
                    if (kind == 3)
                        b[at] ^= static_cast<uint8_t>(1u << (next() % 8));
                    else
                        b[at] = static_cast<uint8_t>(next());
                }
            }
        };
        Outcome o;
        for (int round = 0; round < rounds && !HasFatalFailure(); ++round) {
            Bytes b = original;
            if (round < sequential) {
                damage(b, round % 5, rng);
            } else {
                std::mt19937 own(20240601u + static_cast<uint32_t>(fixture * rounds + round));
                damage(b, round / 2 % 5, own);
                if (round % 2) {
                    testsupport::CaseRng anywhere(static_cast<uint64_t>(fixture * rounds + round));
                    testsupport::Mutate(b, anywhere);
                }
            }
            WriteFile("mutant.zr", b);
            OpenAndLoad("mutant.zr", c.library, &o);
            EXPECT_HEAPS_SOUND("round " << round);
        }
        std::printf("%s: %d opened, %d refused, %d structures loaded, %d refused\n", c.file, o.opened,
                    o.refused, o.loaded, o.failed);
        EXPECT_GT(o.refused, 0);
        EXPECT_GT(o.failed, 0);
        EXPECT_GT(o.loaded, 0);
    }
}

TEST_F(DldbTest, EveryTruncationIsReportedForTheStructuresItCuts) {
    // Cutting a file anywhere inside a structure's stored bytes must make that
    // structure fail to load, whatever its coding.
    for (const char *file : {"plain.zr", "compressed.zr"}) {
        SCOPED_TRACE(file);
        const Bytes original = Fixture(file);
        WriteFile("whole.zr", original);
        DldbRecord *whole = dldb_open_db("whole.zr", 0);
        ASSERT_NE(whole, nullptr);
        struct Span {
            int32_t slot;
            uint32_t from, to;
        };
        std::vector<Span> spans;
        for (int32_t s = 0; s < whole->usedCount; ++s) {
            const DldbSlot &slot = whole->slots[s];
            if (!slot.length) continue;
            uint32_t stored = slot.length & DLDB_COMPRESSED ? 8 + Be32(&original[slot.offset + 4]) +
                                                                  (Be32(&original[slot.offset]) == 3 ? 4 : 0)
                                                            : slot.length;
            spans.push_back({s, slot.offset, slot.offset + stored});
        }
        dldb_close(whole);
        std::mt19937 rng(77u);
        int cuts = 0;
        for (const Span &span : spans) {
            for (int k = 0; k < 20; ++k) {
                uint32_t cut = span.from + rng() % (span.to - span.from);
                WriteFile("cut.zr", Bytes(original.begin(), original.begin() + cut));
                DldbRecord *db = dldb_open_db("cut.zr", 0);
                ASSERT_NE(db, nullptr) << "the directory is intact";
                EXPECT_EQ(dldb_load_structure(db, span.slot, 0), nullptr)
                    << "slot " << span.slot << " cut at " << cut;
                dldb_close(db);
                ++cuts;
            }
        }
        EXPECT_GT(cuts, 100);
    }
}

TEST(DlCompress, SeededMutationsOfCompressedBlocksStayInsideTheirBuffers) {
    // The blocks of compressed.zr, decoded straight from memory with every kind of
    // damage: no write past the output, no read past the input.
    const Bytes file = Fixture("compressed.zr");
    ASSERT_GT(file.size(), 16u);
    const uint32_t used = Be32(&file[12]);
    // Each slot's rounds start from a seed of their own, so the suite's sample is the start
    // of every slot's full campaign (both kinds of damage in either).
    const int rounds = testsupport::CampaignCases(60, 600);
    int refused = 0, total = 0;
    for (uint32_t s = 0; s < used; ++s) {
        uint32_t length = Be32(&file[16 + 8 * s]);
        uint32_t offset = Be32(&file[20 + 8 * s]);
        if (!(length & DLDB_COMPRESSED)) continue;
        const int32_t size = static_cast<int32_t>(length & ~DLDB_COMPRESSED);
        const uint32_t algorithm = Be32(&file[offset]);
        const uint32_t stored = Be32(&file[offset + 4]);
        const uint32_t at = offset + (algorithm == 3 ? 12 : 8);
        if (algorithm == 0 || algorithm == 3) continue;
        const Bytes body(file.begin() + at, file.begin() + at + stored);
        int32_t n;
        Bytes clean = Decode(static_cast<int>(algorithm), body, size, &n);
        ASSERT_EQ(n, size) << "slot " << s << " decodes whole";
        std::mt19937 rng(4242u + s);
        for (int round = 0; round < rounds; ++round) {
            Bytes b = body;
            if (round % 3 == 0) {
                b.resize(rng() % b.size());
            } else {
                for (int k = 0; k < 1 + int(rng() % 3); ++k)
                    b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            // The input is copied to a buffer of exactly its size so reads past it
            // would leave it (and be caught by the heap checks of the runtime).
            Decode(static_cast<int>(algorithm), b, size, &n);
            EXPECT_HEAPS_SOUND("slot " << s << " round " << round);
            EXPECT_LE(n, size);
            refused += n < 0 || n != size;
            ++total;
            // A truncated stream can never produce the whole structure.
            if (round % 3 == 0) {
                EXPECT_NE(n, size) << "slot " << s << " round " << round;
            }
        }
    }
    EXPECT_GT(total, 5 * rounds);
    EXPECT_GT(refused, total / 3);
}

}  // namespace
