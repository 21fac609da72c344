// Building structures in memory, the fix-up from file order (compact forms, STOP,
// damaged counts), the structure writer (normalising, clipping, groups, branch
// targets) and the round trip: build, write, store in a file, read back.
#include "engine/tests/dltestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace dltest;

namespace {

// A RET without data. The writer closes its output with this longword, and the fix-up fills the
// tail of a damaged structure with it.
const uint32_t kRet = dl_make_header(DL_CONTROL, DL_RET, 0);

// Builds a stored point the way it lies in memory, x in the first two bytes and y in the next two.
// Copying bytes instead of shifting keeps this true on either byte order.
uint32_t PackPoint(int16_t x, int16_t y) {
    uint32_t w;
    std::memcpy(&w, &x, 2);
    std::memcpy(reinterpret_cast<uint8_t *>(&w) + 2, &y, 2);
    return w;
}

// The inverse of PackPoint; the pair compares directly with the expected coordinates.
std::pair<int16_t, int16_t> Unpair(uint32_t w) {
    int16_t v[2];
    std::memcpy(v, &w, 4);
    return {v[0], v[1]};
}

// The debug flag, the log and the two rings are global to the process, so each test starts and
// ends with logging off and no log. Without that a LogHas check could be met by text from an
// earlier test. Tests that look at the log turn the flag on themselves.
class DlTest : public ::testing::Test {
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
    }
};

// Points as the builder takes them: (x, y) doubles.
std::vector<double> Points(std::initializer_list<std::pair<double, double>> pts) {
    std::vector<double> v;
    for (auto &p : pts) v.push_back(p.first), v.push_back(p.second);
    return v;
}

// The builder's data arguments are integers that hold either a plain value, as for a LINE_ATTR, or
// an address, as for the points of a LINE. This makes the address form.
uintptr_t P(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// Writes the edit record to memory and returns a copy, freeing the writer's buffer; the edit
// record stays with the caller. A failed write is recorded as a test failure and gives an empty
// vector, so a caller must check for that before it looks at the last longword.
std::vector<uint32_t> Flatten(DlEditRecord *edit, DlTransform t = nullptr, void *user = nullptr) {
    int32_t longs = 0;
    uint32_t *out = dl_flatten_to_memory(edit, t, user, &longs);
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    std::vector<uint32_t> v(out, out + longs);
    _ZrFree(out);
    return v;
}

/* ---- Fix-up --------------------------------------------------------------------- */

// File-order longwords from bytes.
std::vector<uint32_t> FileLongs(std::initializer_list<uint8_t> bytes) {
    // Bytes beyond the last whole longword are dropped by the division, so a row has to list them
    // in fours.
    std::vector<uint8_t> b(bytes);
    std::vector<uint32_t> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

TEST_F(DlTest, FixupCases) {
    struct Case {
        const char *what;
        std::vector<uint32_t> file;
        std::vector<uint32_t> memory;
    };
    // The fix-up works in place, so each row has as many longwords in memory as in the file. In
    // the row with the damaged count, the second header claims 5 longwords where 2 are left: it
    // and both of those become RET. A skipped record has its header converted but its data left as
    // bytes, and an instruction that follows it is still converted, which shows that the walk goes
    // on by the record's count.
    const Case cases[] = {
        {"STOP first converts only itself", FileLongs({0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5}),
         FileLongs({0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5})},
        {"FILL_ATTR STYLE 2", FileLongs({3, 2, 0, 1, 0, 0, 0, 2}), {dl_make_header(3, 2, 1), 2}},
        {"packed points become a FILL",
         FileLongs({127, 0x42, 0, 3, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x14, 0x05, 0xFB, 0x55, 0x80, 0x00, 0xC8}),
         {dl_make_header(DL_FILL, 0, 3), PackPoint(10, 20), PackPoint(15, 15), PackPoint(100, 200)}},
        {"packed points expanded in place become a LINE",
         FileLongs({127, 0x41, 0, 2, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x01, 0x01, 0x01}),
         {dl_make_header(DL_LINE, 0, 2), PackPoint(-1, 1), PackPoint(0, 2)}},
        {"feature end",
         FileLongs({127, 0x31, 0, 2, 9, 9, 9, 9, 9, 9, 9, 9}),
         {dl_make_header(DL_UDA, DL_UDA_VEND, 0), dl_make_header(DL_CONTROL, DL_RET, 1), 2}},
        {"count past the end ends the structure",
         FileLongs({1, 0, 0, 1, 0, 0, 0, 4, 129, 0, 0, 5, 0, 1, 0, 2, 0, 3, 0, 4}),
         {dl_make_header(1, 0, 1), 4, kRet, kRet, kRet}},
        {"packed points that run out stay a skipped record",
         FileLongs({127, 0x40, 0, 2, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0, 3, 0, 1, 0, 0, 0, 1}),
         {dl_make_header(127, 0x40, 2), FileLongs({0x00, 0x06, 0x00, 0x01})[0],
          FileLongs({0x00, 0x01, 0x80, 0x00})[0], dl_make_header(0, 3, 1), 1}},
        {"compact feature of the wrong size stays a skipped record",
         FileLongs({127, 0x10, 0, 2, 0, 1, 0, 2, 0, 3, 0, 4, 1, 0, 0, 1, 0, 0, 0, 6}),
         {dl_make_header(127, 0x10, 2), FileLongs({0, 1, 0, 2})[0], FileLongs({0, 3, 0, 4})[0],
          dl_make_header(1, 0, 1), 6}},
        {"compact text without its NUL stays a skipped record",
         FileLongs({127, 0x12, 0, 3, 0, 1, 0, 2, 0, 3, 0, 4, 'a', 'b', 'c', 'd'}),
         {dl_make_header(127, 0x12, 3), FileLongs({0, 1, 0, 2})[0], FileLongs({0, 3, 0, 4})[0],
          FileLongs({'a', 'b', 'c', 'd'})[0]}},
        {"class 127 outside the compact forms is left",
         FileLongs({127, 0x05, 0, 1, 1, 2, 3, 4}),
         {dl_make_header(127, 0x05, 1), FileLongs({1, 2, 3, 4})[0]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> s = c.file;
        s.push_back(0xDEADBEEF);  // must not be touched
        // The size given leaves out the guard longword, so a walk that trusts a count too far
        // shows up as a changed guard.
        dldb_fixup_structure(nullptr, s.data(), static_cast<int32_t>(c.file.size()));
        EXPECT_EQ(s.back(), 0xDEADBEEFu);
        s.pop_back();
        // Compared as bytes, because data of skipped records has no meaning as numbers.
        EXPECT_EQ(Memory(s.data(), int32_t(s.size())), Memory(c.memory.data(), int32_t(c.memory.size())));
    }
}

// The header asks for 9 longwords and only one follows. The message gives the index of the
// longword where the bad instruction starts, here 0.
TEST_F(DlTest, CountPastTheEndIsLogged) {
    zr_debug_flag = 1;
    std::vector<uint32_t> s = FileLongs({129, 0, 0, 9, 0, 0, 0, 0});
    dldb_fixup_structure(nullptr, s.data(), 2);
    EXPECT_TRUE(LogHas("*dldb_fixup_structure: instruction at longword 0 runs past the structure"));
}

// The first point is two big-endian 16-bit values, 10 and 20. Signed byte steps follow: 5 and -5
// lead to (15, 15), then 0x55 adds 85 to x and gives 100. The byte 0x80 is no step but announces a
// full 16-bit value, 0x00C8, so y becomes 200 outright.
TEST_F(DlTest, UnpackPointsStopsAtTheEndOfItsBytes) {
    const uint8_t packed[] = {0x00, 0x0A, 0x00, 0x14, 0x05, 0xFB, 0x55, 0x80, 0x00, 0xC8};
    int16_t out[8] = {};
    ASSERT_EQ(dl_unpack_points(3, packed, sizeof packed, out), 1);
    const int16_t want[6] = {10, 20, 15, 15, 100, 200};
    EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
    // Each shorter length must be refused, down to no bytes at all. The full length is left out of
    // the loop because it is the one that succeeds above.
    for (int32_t cut = 0; cut < int32_t(sizeof packed); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(dl_unpack_points(3, packed, cut, out), 0);
    }
}

TEST_F(DlTest, FileDoublesAreBigEndian) {
    uint8_t b[8] = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0};  // 1.5
    // Both conversions work in place on eight bytes, which need not be aligned as a double.
    dl_file_double(b);
    double v;
    std::memcpy(&v, b, 8);
    EXPECT_EQ(v, 1.5);
    // -2.0 is 0xC000000000000000, so the sign byte must come first in the file. Negative zero
    // would start with 0x80; the writer drops its sign and stores eight zero bytes.
    double neg = -2.0, zero = -0.0;
    std::memcpy(b, &neg, 8);
    dl_double_to_file(b);
    EXPECT_EQ(b[0], 0xC0);
    EXPECT_EQ(b[1], 0x00);
    std::memcpy(b, &zero, 8);
    dl_double_to_file(b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), std::vector<uint8_t>(8, 0));
}

// The executable forms of the Python fixtures, written back in file order, are
// the Python writer's file bytes again.
TEST_F(DlTest, MemoryFormsGoBackToThePythonFileBytes) {
    const Bytes file = Fixture("plain.zr");
    const std::vector<Expected> dump = ReadDump(Fixture("plain.mem"));
    ASSERT_FALSE(dump.empty());
    for (int32_t slot : {0, 1, 8}) {
        SCOPED_TRACE(slot);
        const Expected &e = dump[slot];
        std::vector<uint32_t> s(e.mem.size() / 4);
        std::memcpy(s.data(), e.mem.data(), s.size() * 4);
        // Converts in place, which is why s is a copy and the dump stays in memory order.
        dl_structure_to_file(s.data(), int32_t(s.size()));
        // The slot table starts at byte 16 and takes eight bytes a slot, the length in bytes and
        // then the offset, both big-endian. For slot 1 these are at 24 and 28.
        const uint32_t length = Be32(&file[16 + 8 * slot]);
        const uint32_t offset = Be32(&file[20 + 8 * slot]);
        Bytes want(file.begin() + offset, file.begin() + offset + length);
        EXPECT_EQ(Memory(s.data(), int32_t(s.size())), want);
    }
}

/* ---- Building ------------------------------------------------------------------- */

TEST_F(DlTest, AreasHoldNodesOfTheirSizeAndBigOnesGetTheirOwn) {
    // The numbers below hold only for the default area size of 2000 longwords, so the test stops
    // if a switch changes it.
    ASSERT_EQ(_ZrGetSwitch("ZrAreaSize"), nullptr);
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    ASSERT_NE(edit, nullptr);
    std::vector<double> pts(40, 0.25);
    ASSERT_NE(dl_build_instruction(edit, DL_LINE, 0, 10, P(pts.data()), 0), nullptr);
    ASSERT_NE(edit->firstArea, nullptr);
    // The ten points are kept as 20 doubles, which is 40 longwords, and the node takes two more.
    // In the edit record's length the same line counts only 11: a header and one longword for each
    // packed point.
    EXPECT_EQ(edit->firstArea->used, 42);
    EXPECT_EQ(edit->firstArea->free, 2000 - 42);
    std::vector<uint32_t> big(3000, 7);
    ASSERT_NE(dl_build_instruction(edit, DL_UDA, DL_UDA_RASTER, 3000, P(big.data()), 0), nullptr);
    ASSERT_NE(edit->firstArea->next, nullptr);
    // 3000 longwords of data cannot fit in the first area, so the node gets an area of exactly its
    // own size, with nothing left over for later nodes.
    EXPECT_EQ(edit->firstArea->next->used, 3002);
    EXPECT_EQ(edit->firstArea->next->free, 0);
    // A small node still fits the first area.
    ASSERT_NE(dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 3, 0), nullptr);
    // One data longword and two for the node, added to the 42 already used: the search for room
    // starts with areas that still have some, not with the newest.
    EXPECT_EQ(edit->firstArea->used, 45);
    // A header and its data for each of the three instructions. There is no closing RET in the
    // sum, since this edit record belongs to no data base.
    EXPECT_EQ(edit->length, 11 + 3001 + 2);
    dl_free_edit(edit);
}

TEST_F(DlTest, RefusedOpcodesAreLoggedAndAppendNothing) {
    zr_debug_flag = 1;
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    ASSERT_NE(edit, nullptr);
    const uint32_t data[8] = {};
    const int refused[][2] = {{0, 4},  {0, 6},   {1, 3}, {2, 7}, {33, 1},
                              {48, 2}, {129, 1}, {8, 0}, {8, 5}, {99, 0}};
    for (auto &r : refused) {
        SCOPED_TRACE(std::to_string(r[0]) + "/" + std::to_string(r[1]));
        // Count and data are usable, so the refusal can only come from the class and code.
        EXPECT_EQ(dl_build_instruction(edit, r[0], r[1], 1, P(data), P(data)), nullptr);
    }
    EXPECT_EQ(edit->firstNode, nullptr);
    EXPECT_EQ(edit->length, 0);
    EXPECT_TRUE(LogHas("Unknown opcode: class =  0, code =  4"));
    // The message prints in hexadecimal: class 129 appears as 81.
    EXPECT_TRUE(LogHas("Unknown opcode: class = 81, code =  1"));
    EXPECT_TRUE(LogHas("Unknown opcode: class =  8, code =  5"));
    dl_free_edit(edit);
}

TEST_F(DlTest, LengthCountsRealInstructionsAndTheClosingRet) {
    DldbRecord *db = dldb_create_db(nullptr, 8);
    ASSERT_NE(db, nullptr);
    DlEditRecord *edit = dldb_edit(db, 5);
    ASSERT_NE(edit, nullptr);
    // An edit record of a data base structure starts with the room for its closing RET. STOP then
    // adds 1 and the line of three points 4, which makes the 6 below.
    EXPECT_EQ(edit->length, 1);
    ASSERT_NE(dl_build_instruction(edit, DL_CONTROL, DL_STOP, 0, 0, 0), nullptr);
    std::vector<double> pts = Points({{0, 0}, {0.1, 0.1}, {0.2, 0}});
    ASSERT_NE(dl_build_instruction(edit, DL_LINE, 0, 3, P(pts.data()), 0), nullptr);
    EXPECT_EQ(edit->length, 6);
    // Requests and group marks live in the same list as the instructions but are not written out,
    // so they must not add to the length. The request is counted separately.
    uint32_t request[5] = {0x00050002, 1, 2, 3, 4};
    ASSERT_NE(dl_add_request(edit, 5, request), nullptr);
    ASSERT_NE(dl_open_marker_group(edit), nullptr);
    ASSERT_NE(dl_close_group_simple(edit, 0), nullptr);
    EXPECT_EQ(edit->length, 6) << "pseudo-instructions take no room";
    EXPECT_EQ(edit->requests, 1);
    dldb_free(db);
}

// The instructions appended, as (class, code, data longword 0).
std::vector<std::vector<int32_t>> Listing(const DlEditRecord *edit) {
    std::vector<std::vector<int32_t>> out;
    // An instruction without data is listed with 0, so that nothing is read behind its header.
    for (uint32_t *h = dl_first_instruction(edit); h; h = dl_node_next(h))
        out.push_back({dl_class_of(h), dl_code_of(h), dl_count_of(h) ? static_cast<int32_t>(h[1]) : 0});
    return out;
}

TEST_F(DlTest, ColourSpecificationsBecomeAttributes) {
    struct Case {
        const char *what;
        int cls;
        int32_t spec;
        std::vector<std::vector<int32_t>> want;
    };
    // The specification holds the foreground in its low byte, the background in the next and the
    // style in the third: 0x00020103 gives foreground 3, style 2 and background 1, appended in
    // that order. A colour of 0xFF becomes -1. With style 0 no background is written, and text
    // takes the foreground alone. A negative value other than -1 is a rendition reference, which
    // keeps its low 24 bits: -5 becomes 0x10FFFFFB.
    const Case cases[] = {
        {"fill 3/1 style 2", 3, 0x00020103, {{3, 0, 3}, {3, 2, 2}, {3, 1, 1}}},
        {"fill style 0xF2", 3, 0x00F20103, {{3, 0, 3}, {3, 2, -14}, {3, 1, 1}}},
        {"fill foreground 0xFF only", 3, 0x000000FF, {{3, 0, -1}, {3, 2, 0}}},
        {"line background 0xFF", 1, 0x0005FF02, {{1, 0, 2}, {1, 2, 5}, {1, 1, -1}}},
        {"line style above 0xF0 kept", 1, 0x00F20001, {{1, 0, 1}, {1, 2, 0xF2}, {1, 1, 0}}},
        {"text: foreground only", 2, 0x00030204, {{2, 0, 4}}},
        {"none", 3, -1, {{3, 0, -1}, {3, 2, 0}}},
        {"none for text", 2, -1, {{2, 0, -1}}},
        {"rendition reference", 1, -5, {{32, 7, static_cast<int32_t>(0x10FFFFFB)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DlEditRecord *edit = dldb_edit(nullptr, 0);
        ASSERT_NE(edit, nullptr);
        // The transform and the rest of the setting play no part here; each row gets an edit
        // record of its own so that the listing holds nothing but its attributes.
        dl_set_colours(nullptr, edit, c.cls, 0, c.spec);
        EXPECT_EQ(Listing(edit), c.want);
        dl_free_edit(edit);
    }
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    // Only a negative reference opens a rendition in dl_set_colours, so only that is closed: 5
    // appends nothing, -5 appends the closing instruction.
    dl_end_rendition(nullptr, edit, 0, 0, 5);
    EXPECT_EQ(edit->firstNode, nullptr);
    dl_end_rendition(nullptr, edit, 0, 0, -5);
    EXPECT_EQ(Listing(edit), (std::vector<std::vector<int32_t>>{{32, 14, 0}}));
    dl_free_edit(edit);
}

// Boxes are x minimum, x maximum, y minimum, y maximum. Line a covers x 0.1 to 0.3 and y 0.2 to
// 0.4, fill b covers x -0.5 to 0.2 and y 0 to 0.9. Their union is therefore -0.5, 0.3, 0, 0.9.
TEST_F(DlTest, NestedGroupsLeaveTheUnionOfTheirBoxes) {
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    ASSERT_NE(edit, nullptr);
    uint32_t *outer = dl_open_bbox_group(edit);
    ASSERT_NE(outer, nullptr);
    std::vector<double> a = Points({{0.1, 0.2}, {0.3, 0.4}});
    dl_build_instruction(edit, DL_LINE, 0, 2, P(a.data()), 0);
    uint32_t *inner = dl_open_marker_group(edit);
    ASSERT_NE(inner, nullptr);
    // A group's record follows the header longword of its opening instruction, and the edit record
    // points at the innermost open one. The parent pointers thus form a stack, which ends in null
    // when the last group is closed.
    EXPECT_EQ(edit->group.parent, inner + 1);
    std::vector<double> b = Points({{-0.5, 0.0}, {0.2, 0.9}});
    dl_build_instruction(edit, DL_FILL, 0, 2, P(b.data()), 0);
    // Inside the inner group, the extent covers both groups so far.
    const double *extent = dl_group_extent(edit);
    EXPECT_EQ(std::vector<double>(extent, extent + 4), (std::vector<double>{-0.5, 0.3, 0.0, 0.9}));
    // Closing the inner group merges its box into the outer one, which becomes current again.
    uint32_t *close = dl_close_group_simple(edit, 0);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(std::vector<double>(edit->group.box, edit->group.box + 4),
              (std::vector<double>{-0.5, 0.3, 0.0, 0.9}));
    // The inner record keeps its own extent, without line a, and now knows its closing instruction
    // and its parent.
    DlGroupRecord g;
    dl_group_get(inner + 1, &g);
    EXPECT_EQ(g.closing, close);
    EXPECT_EQ(g.parent, outer + 1);
    EXPECT_EQ(std::vector<double>(g.box, g.box + 4), (std::vector<double>{-0.5, 0.2, 0.0, 0.9}));
    dl_close_group_simple(edit, 0);
    EXPECT_EQ(edit->group.parent, nullptr);
    dl_group_get(outer + 1, &g);
    EXPECT_EQ(std::vector<double>(g.box, g.box + 4), (std::vector<double>{-0.5, 0.3, 0.0, 0.9}));
    // The box can still grow after all groups are closed. x -2 to -1 lowers only the x minimum,
    // and y 5 to 6 raises only the y maximum; the other two values stay.
    const double more[4] = {-2, -1, 5, 6};
    const double *box = dl_extend_bbox(edit, more);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{-2, 0.3, 0.0, 6}));
    dl_free_edit(edit);
}

TEST_F(DlTest, GetAndSetDataStayInsideTheInstruction) {
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    const uint32_t data[4] = {1, 2, 3, 4};
    uint32_t *h = dl_build_instruction(edit, DL_UDA, DL_UDA_ASET, 4, P(data), 0);
    ASSERT_NE(h, nullptr);
    uint32_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A count of 0 means everything from the given index on: three values are copied and the
    // fourth place keeps its 9.
    dl_get_data(h, 1, 0, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{2, 3, 4, 9}));
    // Ten are asked for from index 2, where only two remain. The third place still holds the 4 of
    // the call before.
    dl_get_data(h, 2, 10, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), (std::vector<uint32_t>{3, 4, 4}));
    const uint32_t in[3] = {7, 8, 9};
    // Index 3 is the last data longword, so 7 is stored and 8 and 9 are dropped. Writing them
    // would run over whatever lies behind the node.
    dl_set_data(h, 3, 3, in);
    EXPECT_EQ(h[4], 7u);
    EXPECT_EQ(dl_node_next(h), nullptr);
    dl_free_edit(edit);
    // Each call gives a new value, so the two differ in whichever order they are evaluated.
    EXPECT_NE(dl_node_take(), dl_node_take());
}

/* ---- Writer -------------------------------------------------------------------- */

std::vector<std::vector<std::pair<int16_t, int16_t>>> Lines(const std::vector<uint32_t> &s,
                                                            uint8_t cls = DL_LINE) {
    std::vector<std::vector<std::pair<int16_t, int16_t>>> out;
    // Steps from header to header by the count, so it works on written structures only, not on an
    // edit record's list.
    for (size_t i = 0; i < s.size(); i += dl_count_of(&s[i]) + 1u) {
        if (dl_class_of(&s[i]) != cls) continue;
        std::vector<std::pair<int16_t, int16_t>> pts;
        for (int k = 0; k < dl_count_of(&s[i]); ++k) pts.push_back(Unpair(s[i + 1 + k]));
        out.push_back(pts);
    }
    return out;
}

using PointRun = std::vector<std::pair<int16_t, int16_t>>;

TEST_F(DlTest, LinesAreClippedIntoRuns) {
    struct Case {
        const char *what;
        std::vector<double> points;
        std::vector<PointRun> want;
    };
    // Stored coordinates put 0.5 at 16384 and 0.25 at 8192, while clipped ends lie at 32765, just
    // inside the 16-bit limit. In the second row the way back from (2, 0) to (0.5, 0.5) crosses x
    // = 1 a third of the way up the square, hence 10923, and a new run starts there. A run that
    // ends up with a single point is not written.
    const Case cases[] = {
        {"start clipped", Points({{-2, 0}, {0.5, 0}}), {{{-32765, 0}, {16384, 0}}}},
        {"out and back in",
         Points({{0, 0}, {2, 0}, {0.5, 0.5}}),
         {{{0, 0}, {32765, 0}}, {{32765, 10923}, {16384, 16384}}}},
        {"crossing from outside to outside",
         Points({{-2, 0.25}, {2, 0.25}}),
         {{{-32765, 8192}, {32765, 8192}}}},
        {"wholly outside", Points({{2, 2}, {3, 2}}), {}},
        {"missing a corner", Points({{-2, 0.5}, {-0.5, 2}}), {}},
        {"repeated point written once",
         Points({{0.25, 0.25}, {0.25, 0.25}, {0.5, 0.25}}),
         {{{8192, 8192}, {16384, 8192}}}},
        {"single point", Points({{0.25, 0.25}}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DlEditRecord *edit = dldb_edit(nullptr, 0);
        dl_build_instruction(edit, DL_LINE, 0, int(c.points.size() / 2), P(c.points.data()), 0);
        std::vector<uint32_t> s = Flatten(edit);
        ASSERT_FALSE(s.empty());
        // The closing RET is there even when the whole line has been clipped away.
        EXPECT_EQ(s.back(), kRet);
        EXPECT_EQ(Lines(s), c.want);
        dl_free_edit(edit);
    }
}

TEST_F(DlTest, ZigZagLineOutgrowsTheSlackAndIsWrittenWhole) {
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    std::vector<double> pts;
    // Even points lie inside at x = 0 and odd ones outside at x = 3, while y stays between -0.9
    // and 0.7. Every segment therefore crosses the right edge, the worst case for the size of the
    // output.
    for (int i = 0; i < 400; ++i) pts.push_back(i % 2 ? 3.0 : 0.0), pts.push_back(-0.9 + i * 0.004);
    dl_build_instruction(edit, DL_LINE, 0, 400, P(pts.data()), 0);
    EXPECT_EQ(edit->length, 401);
    // In the planned buffer the write does not fit: it fails without running past.
    const int32_t cap = dl_flatten_capacity(edit->length);
    // The plan for length 401 is 401 + 50 = 451 longwords. The write needs 800: the first run
    // takes 3, the other 199 runs take 4 each, and the RET takes one. The eight longwords behind
    // the capacity must keep their pattern.
    std::vector<uint32_t> out(cap + 8, 0xCCCCCCCC);
    EXPECT_EQ(dl_flatten(edit, out.data(), cap, -1, nullptr, nullptr, 0.0), -1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[cap + i], 0xCCCCCCCCu);
    // dl_flatten_to_memory has to cope with the failure just shown and still deliver the complete
    // line.
    std::vector<uint32_t> s = Flatten(edit);
    // One run per point inside: in from the right edge, the point, out again.
    auto runs = Lines(s);
    ASSERT_EQ(runs.size(), 200u);
    EXPECT_EQ(runs[0].size(), 2u);
    for (size_t i = 1; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].size(), 3u);
        EXPECT_EQ(runs[i][0].first, 32765);
        EXPECT_EQ(runs[i][1].first, 0);
        EXPECT_EQ(runs[i][2].first, 32765);
    }
    dl_free_edit(edit);
}

TEST_F(DlTest, TextOnTheSquareIsDroppedAndInsideIsKept) {
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    // x = 1.0 lies exactly on the edge of the square, which already counts as outside for text.
    const double at[2] = {1.0, 0.0};
    const double inside[2] = {0.5, 0.25};
    const uint32_t chars[2] = {0x00410000, 0x00430042};  // flags 0, 'A', 'B', 'C'
    dl_build_instruction(edit, DL_TEXT, 2, 3, P(at), P(chars));
    dl_build_instruction(edit, DL_TEXT, 2, 3, P(inside), P(chars));
    std::vector<uint32_t> s = Flatten(edit);
    // The count of 3 is one packed point and two longwords of flags and characters, the same count
    // the builder was given although it received the point as two doubles.
    const std::vector<uint32_t> want = {dl_make_header(DL_TEXT, 2, 3), PackPoint(16384, 8192), chars[0], chars[1],
                                        kRet};
    EXPECT_EQ(s, want);
    dl_free_edit(edit);
}

TEST_F(DlTest, BoundingBoxValuesAreClampedAndGroupsOutsideAreDropped) {
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    dl_open_bbox_group(edit);
    // The line reaches x = 5. Its box value is only saturated, to 32767, whereas the line itself
    // is clipped, to 32765. The box data are pairs of minimum and maximum, first x and then y.
    std::vector<double> a = Points({{0, 0}, {5, 0}});
    dl_build_instruction(edit, DL_LINE, 0, 2, P(a.data()), 0);
    dl_close_group_simple(edit, 0);
    // A marker group wholly to the right: nothing of it, writing goes on after.
    dl_open_marker_group(edit);
    // An attribute set inside a dropped group goes with it: the 9 must not appear in the output.
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 9, 0);
    std::vector<double> b = Points({{2, 0}, {3, 0.5}});
    dl_build_instruction(edit, DL_LINE, 0, 2, P(b.data()), 0);
    dl_close_group_simple(edit, 0);
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 4, 0);
    std::vector<uint32_t> s = Flatten(edit);
    const std::vector<uint32_t> want = {dl_make_header(DL_BOUNDING_BOX, 0, 2),
                                        PackPoint(0, 32767),
                                        PackPoint(0, 0),
                                        dl_make_header(DL_LINE, 0, 2),
                                        PackPoint(0, 0),
                                        PackPoint(32765, 0),
                                        dl_make_header(DL_LINE_ATTR, 0, 1),
                                        4,
                                        kRet};
    EXPECT_EQ(s, want);
    dl_free_edit(edit);
}

TEST_F(DlTest, BranchTargetsResolveAndForgetWhatWasGivenUp) {
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    // The second data longword receives the distance from the BRANCH header to its target. Here
    // that is 7: three longwords for the BRANCH and two for each of the two attributes.
    uint32_t *branch = dl_add_branch(edit, 0x10);
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 1, 0);
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 2, 0);
    dl_add_branch_target(edit, branch);
    // A kept marker group that writes nothing visible is given up at its close,
    // with the BRANCH inside it; its target comes after.
    dl_open_marker_group(edit);
    uint32_t *lost = dl_add_branch(edit, 0);
    std::vector<double> miss = Points({{-2, 0.5}, {-0.5, 2}});
    dl_build_instruction(edit, DL_LINE, 0, 2, P(miss.data()), 0);
    dl_close_group_simple(edit, 0);
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 7, 0);
    // The BRANCH that this target belongs to has been taken back, and its place in the output now
    // holds other instructions. Filling in the distance there would damage them, so the target
    // must be ignored.
    dl_add_branch_target(edit, lost);
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 8, 0);
    for (int round = 0; round < 2; ++round) {  // a second write gives the same
        SCOPED_TRACE(round);
        std::vector<uint32_t> s = Flatten(edit);
        const std::vector<uint32_t> want = {dl_make_header(DL_CONTROL, DL_BRANCH, 2),
                                            0x10,
                                            7,
                                            dl_make_header(DL_LINE_ATTR, 0, 1),
                                            1,
                                            dl_make_header(DL_LINE_ATTR, 0, 1),
                                            2,
                                            dl_make_header(DL_LINE_ATTR, 0, 1),
                                            7,
                                            dl_make_header(DL_LINE_ATTR, 0, 1),
                                            8,
                                            kRet};
        EXPECT_EQ(s, want);
    }
    dl_free_edit(edit);
}

// Clipping may start the ring at any corner, so the points are compared without order. A set also
// hides repeats, which is why the number of points is checked separately.
std::set<std::pair<int16_t, int16_t>> AsSet(const PointRun &r) {
    return std::set<std::pair<int16_t, int16_t>>(r.begin(), r.end());
}

TEST_F(DlTest, FillsAreClippedToTheSquare) {
    struct Case {
        const char *what;
        std::vector<double> points;
        std::set<std::pair<int16_t, int16_t>> want;  // empty: dropped
    };
    // In the half-out row the edge from (2, 0) to (0, 0.5) meets x = 1 at y = 0.25, which is
    // stored as 8192, so the triangle gains a fourth corner. In the last row 0.00001 rounds to 0:
    // all three corners fall together and no area is left to fill.
    const Case cases[] = {
        {"covering the square",
         Points({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}),
         {{-32765, -32765}, {32765, -32765}, {32765, 32765}, {-32765, 32765}}},
        {"inside", Points({{0, 0}, {0.5, 0}, {0.5, 0.5}}), {{0, 0}, {16384, 0}, {16384, 16384}}},
        {"half out", Points({{0, 0}, {2, 0}, {0, 0.5}}), {{0, 0}, {32765, 0}, {32765, 8192}, {0, 16384}}},
        {"beyond one edge", Points({{2, 0}, {3, 0.5}, {2, 0.9}}), {}},
        {"two points", Points({{0, 0}, {0.5, 0.5}}), {}},
        {"degenerate after rounding", Points({{0, 0}, {0.00001, 0}, {0, 0.00001}}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DlEditRecord *edit = dldb_edit(nullptr, 0);
        dl_build_instruction(edit, DL_FILL, 0, int(c.points.size() / 2), P(c.points.data()), 0);
        // Lines is told to pick out the FILL instructions here.
        auto fills = Lines(Flatten(edit), DL_FILL);
        if (c.want.empty()) {
            EXPECT_TRUE(fills.empty());
        } else {
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_EQ(AsSet(fills[0]), c.want);
            EXPECT_EQ(fills[0].size(), c.want.size()) << "equal neighbours merged";
        }
        dl_free_edit(edit);
    }
}

TEST_F(DlTest, OutputSizeFollowsTheLength) {
    // The capacity is the length plus an eighth of it, rounded down: 407 gives 407 + 50 and 408
    // gives 408 + 51.
    EXPECT_EQ(dl_flatten_capacity(400), 450);
    EXPECT_EQ(dl_flatten_capacity(407), 457);
    EXPECT_EQ(dl_flatten_capacity(408), 459);
    EXPECT_EQ(dl_flatten_capacity(800), 900);
}

TEST_F(DlTest, WriterLogsTheLengthOfDataBaseStructures) {
    zr_debug_flag = 1;
    DldbRecord *db = dldb_create_db(nullptr, 4);
    DlEditRecord *edit = dldb_edit(db, 1);
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 1, 0);
    Flatten(edit);
    // The three longwords are the attribute's header, its value and the closing RET.
    EXPECT_TRUE(LogHas("Structure Display List uses 3 longwords"));
    dldb_free(db);
}

TEST_F(DlTest, ClipPolygonRectClipsAnyRing) {
    // x from 0 to 10 and y from 0 to 5. The holder counts points, so 64 doubles make room for 32.
    const double rect[4] = {0, 10, 0, 5};
    double buffer[64];
    DlPointHolder holder{buffer, 32};
    std::vector<double> around = Points({{-1, -1}, {11, -1}, {11, 6}, {-1, 6}});
    ASSERT_EQ(dl_clip_polygon_rect(4, around.data(), rect, &holder), 4);
    std::set<std::pair<double, double>> got;
    for (int i = 0; i < 4; ++i) got.insert({buffer[2 * i], buffer[2 * i + 1]});
    EXPECT_EQ(got, (std::set<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 5}, {0, 5}}));

    // A ring wholly inside keeps its three points. Fewer than three points are no polygon and give
    // 0, like a ring that lies outside.
    std::vector<double> tri = Points({{1, 1}, {4, 1}, {1, 3}});
    EXPECT_EQ(dl_clip_polygon_rect(3, tri.data(), rect, &holder), 3);
    EXPECT_EQ(dl_clip_polygon_rect(2, tri.data(), rect, &holder), 0);
    std::vector<double> away = Points({{20, 1}, {30, 1}, {25, 3}});
    EXPECT_EQ(dl_clip_polygon_rect(3, away.data(), rect, &holder), 0);
    // Too little room gives -1, which keeps it apart from the 0 of an empty result.
    DlPointHolder tiny{buffer, 2};
    EXPECT_EQ(dl_clip_polygon_rect(3, tri.data(), rect, &tiny), -1);
}

/* ---- Round trip ---------------------------------------------------------------- */

void Scale(void *user, double x, double y, double *ox, double *oy) {
    // The factor comes through the user pointer that dldb_flatten_all hands on with every point.
    const double f = *static_cast<const double *>(user);
    *ox = x * f;
    *oy = y * f;
}

TEST_F(DlTest, BuiltStructureIsWrittenStoredAndReadBack) {
    DldbRecord *mem = dldb_create_db(nullptr, 4);
    DlEditRecord *edit = dldb_edit(mem, 1);
    ASSERT_NE(edit, nullptr);

    // An overlay header as the engine builds it (memory order).
    uint8_t header[544] = {};
    // The header's fields have different widths, 16 bits here, then text, a 32-bit type and
    // doubles, so each has to be turned round in its own way on the way to the file. The last 16
    // doubles end at byte 544, which is the 136 longwords of the TAG.
    int16_t version[2] = {3, 5};
    std::memcpy(header, version, 4);
    std::memcpy(header + 4, "MSWNDWS", 7);
    int32_t type = 1;
    std::memcpy(header + 228, &type, 4);
    for (int i = 0; i < 5; ++i) {
        double v = 10.0 * i + 0.5;
        std::memcpy(header + 232 + 8 * i, &v, 8);
    }
    for (int i = 0; i < 16; ++i) {
        double v = -1.0 - i;
        std::memcpy(header + 416 + 8 * i, &v, 8);
    }
    ASSERT_NE(dl_build_instruction(edit, DL_CONTROL, DL_TAG, 136, P(header), 0), nullptr);
    dl_set_colours(nullptr, edit, DL_FILL_ATTR, 0, 0x00020103);
    dl_build_instruction(edit, DL_TEXT_ATTR, DL_TEXT_SIZE, 1, 12, 0);
    const int16_t path[2] = {100, -50};
    dl_build_instruction(edit, DL_TEXT_ATTR, DL_TEXT_PATH, 1, P(path), 0);
    const double scaled[2] = {0.5, -0.25};
    dl_build_instruction(edit, DL_TEXT_ATTR, DL_TEXT_SCALED_PATH, 4, P(scaled), 0);
    // After two integers come three doubles, each with its low longword first: 1.0, -0.5 and 2.0.
    // The file order has to swap the halves as well as the bytes.
    const uint32_t callScaled[8] = {3, 16, 0, 0x3FF00000, 0, 0xBFE00000, 0, 0x40000000};
    dl_build_instruction(edit, DL_CONTROL, DL_CALL_SCALED, 8, P(callScaled), 0);
    dl_build_instruction(edit, DL_NAMESET, DL_NS_LOAD, 1, 0x00030001, 0);
    const double value = 2.75;
    dl_build_instruction(edit, DL_COMPARE, DL_F32_TABLE, 3, P(&value), 4);
    dl_build_instruction(edit, DL_COMPARE, DL_B16_TABLE, 1, PackPoint(0x0F0F, 3), 0);
    uint32_t *branch = dl_add_branch(edit, -17);
    dl_open_bbox_group(edit);
    std::vector<double> l = Points({{-10, -10}, {10, 5}, {30, 5}});
    dl_build_instruction(edit, DL_LINE, 0, 3, P(l.data()), 0);
    std::vector<double> f = Points({{-5, -5}, {5, -5}, {5, 5}});
    dl_build_instruction(edit, DL_FILL, 0, 3, P(f.data()), 0);
    const double at[2] = {1, 2};
    const uint32_t chars[2] = {0x00480001, 0x00000049};  // flags 1 (padding), 'H', 'I'
    dl_build_instruction(edit, DL_TEXT, 5, 3, P(at), P(chars));
    dl_close_group_simple(edit, 0);
    dl_add_branch_target(edit, branch);
    const uint32_t image[5] = {PackPoint(1, 0), PackPoint(2, 3), PackPoint(16, 1), 0x80000001, 0x12345678};
    dl_build_instruction(edit, DL_IMAGE, DL_BY_PLANE, 5, P(image), 0);
    uint32_t vrend = 0x3100002A;
    dl_build_instruction(edit, DL_UDA, DL_UDA_VREND, 1, P(&vrend), 0);
    // A RET with data is an ordinary instruction to the writer, which still adds its own closing
    // RET behind it.
    dl_build_instruction(edit, DL_CONTROL, DL_RET, 1, 0x10, 0);

    // Brings the coordinates into the square: the largest, 30, becomes 0.75, so nothing is
    // clipped.
    double factor = 1.0 / 40.0;
    ASSERT_EQ(dldb_flatten_all(mem, Scale, &factor), 1);
    ASSERT_NE(mem->slots[1].buffer, nullptr);
    const int32_t longs = mem->slots[1].longs;
    // A copy, because the data base that owns the buffer is freed before the comparison with the
    // file.
    const std::vector<uint32_t> built(mem->slots[1].buffer, mem->slots[1].buffer + longs);
    ASSERT_EQ(built.back(), kRet);
    ASSERT_EQ(built[0], dl_make_header(DL_CONTROL, DL_TAG, 136));
    // The BRANCH after the COMPARE goes to the IMAGE.
    size_t at_branch = 0, at_image = 0;
    for (size_t i = 0; i < built.size(); i += dl_count_of(&built[i]) + 1u) {
        if (dl_class_of(&built[i]) == DL_CONTROL && dl_code_of(&built[i]) == DL_BRANCH) at_branch = i;
        if (dl_class_of(&built[i]) == DL_IMAGE) at_image = i;
    }
    // Longword 0 is the TAG, so an index of 0 would mean that no BRANCH was found.
    ASSERT_GT(at_branch, 0u);
    EXPECT_EQ(built[at_branch + 2], at_image - at_branch);
    // A second flattening is not done while the buffer is there.
    dldb_flatten_all(mem, Scale, &factor);
    EXPECT_EQ(mem->slots[1].longs, longs);

    DldbRecord *file = dldb_create_db("roundtrip.zr", 4);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(dldb_write_structure(file, 1, built.data(), longs), 1);
    dldb_close(file);
    dldb_free(mem);

    DldbRecord *back = dldb_open_db("roundtrip.zr", 0);
    ASSERT_NE(back, nullptr);
    // Only structure 1 was written, but slot 0 before it is counted too.
    EXPECT_EQ(back->usedCount, 2);
    uint32_t *p = reinterpret_cast<uint32_t *>(dldb_load_structure(back, 1, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(back->slots[1].longs, longs);
    // Loading converts from file order, so equality here covers the conversion in both directions
    // for every instruction built above.
    EXPECT_EQ(std::vector<uint32_t>(p, p + longs), built);
    // The file itself holds the header fields big-endian.
    Bytes raw = ReadFile("roundtrip.zr");
    // The offset of slot 1, at byte 28 of the file. The structure's own header comes first there,
    // and the TAG data start four bytes later.
    const uint32_t offset = Be32(&raw[20 + 8]);
    EXPECT_EQ(raw[offset + 0], 0x00);
    EXPECT_EQ(raw[offset + 1], 0xFF);
    EXPECT_EQ(raw[offset + 2] * 256 + raw[offset + 3], 136);
    EXPECT_EQ(raw[offset + 4] * 256 + raw[offset + 5], 3);
    EXPECT_EQ(Be32(&raw[offset + 4 + 228]), 1u);
    dldb_close(back);
}

}  // namespace

namespace {

// Without a projection context, points already in map units pass through unchanged. The box comes
// back as x minimum, x maximum, y minimum, y maximum.
TEST(DlProjectPoints, MapUnitsInsideTheSquareAndTheirBox) {
    std::vector<double> in = Points({{0.5, -0.25}, {-1.0, 1.0}, {0.0, 0.75}});
    std::vector<double> out(in.size());
    double box[4];
    EXPECT_EQ(dl_project_points(nullptr, 4, 3, in.data(), out.data(), box), 1);
    EXPECT_EQ(out, in);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{-1.0, 0.5, -0.25, 1.0}));
    // One point outside turns the result to 0; every point is still converted.
    in[2] = -1.5;
    EXPECT_EQ(dl_project_points(nullptr, 4, 3, in.data(), out.data(), nullptr), 0);
    EXPECT_EQ(out[2], -1.5);
    EXPECT_EQ(out[4], 0.0);
    // With no points the arrays may be null and the result is 1. The box is left inverted, minimum
    // 1000 and maximum -1000, so that the first point added to it would set all four values.
    EXPECT_EQ(dl_project_points(nullptr, 4, 0, nullptr, nullptr, box), 1);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{1000, -1000, 1000, -1000}));
}

}  // namespace

namespace {

// This test does not use the DlTest fixture, so it sets the flag and clears the log itself, and
// undoes both at the end.
TEST(DlFlatten, OverlongPolygonIsLoggedAndDropped) {
    zr_debug_flag = 1;
    _ZrDeleteLog();
    DlEditRecord *edit = dldb_edit(nullptr, 0);
    std::vector<double> pts(2 * 0x8000, 0.0);
    // x alternates between 0 and 0.5 and y rises from 0 to just under 1. Everything is inside the
    // square, so it is the number of points alone that gets the polygon dropped.
    for (size_t i = 0; i < pts.size(); i += 2)
        pts[i] = (i % 4 ? 0.5 : 0.0), pts[i + 1] = double(i) / pts.size();
    ASSERT_NE(dl_build_instruction(edit, DL_FILL, 0, 0x8000, P(pts.data()), 0), nullptr);
    dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 2, 0);
    int32_t longs = 0;
    uint32_t *s = dl_flatten_to_memory(edit, nullptr, nullptr, &longs);
    ASSERT_NE(s, nullptr);
    // The instruction after the dropped polygon is still written; the failure does not end the
    // structure.
    const std::vector<uint32_t> want = {dl_make_header(DL_LINE_ATTR, 0, 1), 2, kRet};
    EXPECT_EQ(std::vector<uint32_t>(s, s + longs), want);
    // The length is printed in hexadecimal, 8000 for 32768 points.
    EXPECT_TRUE(LogHas("dldb_comp_area: discarded polygon[length=8000]"));
    _ZrFree(s);
    dl_free_edit(edit);
    zr_debug_flag = 0;
    _ZrDeleteLog();
}

}  // namespace
