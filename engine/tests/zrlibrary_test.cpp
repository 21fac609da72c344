// Library members opened on demand and kept open up to ZrLibOvlCache, the search
// of a library's spatial index, and damaged indexes. The libraries are written by
// tests/fixtures/dlwriter.py (write-library) from the index layout alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/tests/zrmaptestutil.h"
#include "engine/zrovlmap.h"
#include "engine/zrint.h"

namespace zrlibrary_test {

using maptest::ReadLog;

void CopyFixture(const char *name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    std::string from = std::string(root ? root : ".") + "/engine/tests/fixtures/library/" + name;
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << from;
    std::ofstream out(name, std::ios::binary);
    out << in.rdbuf();
}

// Names of the features of a runtime overlay, in the order built, with the number
// of filled areas each got.
struct Feature {
    std::string name, key;
    int fills = 0;
};
std::vector<Feature> Features(const ZrOverlayRecord *o) {
    std::vector<Feature> out;
    if (!o || !o->featureEdit) return out;
    for (uint32_t *h = dl_first_instruction(o->featureEdit); h; h = dl_node_next(h)) {
        if (dl_class_of(h) == DL_UDA && dl_code_of(h) == DL_UDA_FEATURE) {
            const char *text = reinterpret_cast<const char *>(h + 1);
            Feature f;
            f.name = text;
            f.key = text + f.name.size() + 1;
            out.push_back(f);
        } else if (dl_class_of(h) == DL_FILL && !out.empty()) {
            ++out.back().fills;
        }
    }
    return out;
}

std::vector<std::string> Names(const std::vector<Feature> &features) {
    std::vector<std::string> out;
    for (const Feature &f : features) out.push_back(f.name);
    return out;
}

// Lines of the log that open or close a member, in order.
std::vector<std::string> MemberLog() {
    std::vector<std::string> out;
    std::string log = ReadLog();
    size_t at = 0;
    while ((at = log.find("_ZrMapNewLibOvl: ", at)) != std::string::npos) {
        size_t end = log.find("\r\n", at);
        out.push_back(log.substr(at + 17, end - at - 17));
        at = end;
    }
    return out;
}

class LibraryTest : public maptest::MapTest {
protected:
    void SetUp() override {
        // Read once per process, at the first member opened: every test here runs
        // with the same limit.
        _putenv("ZrLibOvlCache=2");
        std::remove("ZRDEBUG.LOG");
        for (const char *f : {"index.zr", "damaged.zr", "mercator.zr"}) CopyFixture(f);
        MapTest::SetUp();
    }
    void TearDown() override {
        dl_index_free();
        MapTest::TearDown();
    }

    // A map showing a library index, its scale in NDC units per map unit and a pick
    // tolerance that make the search square r = tolerance / scale.
    ZrMapRecord *IndexMap(ZrOverlayRecord *index, double scale, double tolerance) {
        ZrMapRecord *map = NewMap();
        if (!map || ZrAddOverlay(map, index) != 1) return nullptr;
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, scale);
        ZrSetPickTolerance(map, tolerance);
        return map;
    }
};

TEST_F(LibraryTest, IndexOverlayIsReadAsKindSeven) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->kind, ZR_OVL_LIBRARY);
    EXPECT_EQ(dl_index_slot(index), 2);
}

TEST_F(LibraryTest, SearchCollectsEachOutlineMeetingTheSquareOnce) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    ZrMapRecord *map = IndexMap(index, 10.0, 0.2);  // r = 0.02 round the origin
    ASSERT_NE(map, nullptr);

    ASSERT_EQ(dl_index_find(map, nullptr, 0.0, 0.0), 1);
    ZrOverlayRecord *found = dl_index_overlay(map, nullptr, 0.0, 0.0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, ZR_OVL_RUNTIME);
    EXPECT_EQ(found->header.projection, index->header.projection);
    // Four leaves list overlapping sets; each record once, in offset order. FAR
    // lies outside the square; the second WEST record is a record of its own.
    const std::vector<Feature> features = Features(found);
    EXPECT_EQ(Names(features), (std::vector<std::string>{"00x20xWEST", "00x20xEAST", "00x20xNORTH",
                                                         "03x07xZOOM", "00x20xWEST"}));
    for (const Feature &f : features) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.key.compare(0, 2, "Zr"), 0);
        EXPECT_NE(f.key.find(':'), std::string::npos);
        // NORTH's second part lies far off: only the part that meets the square.
        EXPECT_EQ(f.fills, 1);
    }
    EXPECT_EQ(ZrCloseOverlay(found), 1);
}

TEST_F(LibraryTest, EmptyLeafAddsNothing) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    ZrMapRecord *map = IndexMap(index, 10.0, 3.0);  // r = 0.3
    ASSERT_NE(map, nullptr);
    // Round (-0.3, -0.3): the square meets the cell whose leaf lists FAR with bit
    // 31 set, and not the corner cell that lists FAR properly.
    ZrOverlayRecord *found = dl_index_overlay(map, index, -60.0, -60.0);
    ASSERT_NE(found, nullptr);
    std::vector<std::string> names = Names(Features(found));
    EXPECT_EQ(std::count(names.begin(), names.end(), "00x20xFAR"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "00x20xWEST"), 2);
    ZrCloseOverlay(found);
}

TEST_F(LibraryTest, NothingNearGivesNoOverlay) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    ZrMapRecord *map = IndexMap(index, 100.0, 0.2);  // r = 0.002
    ASSERT_NE(map, nullptr);
    // (0.3, -0.8): inside the square, in an empty cell.
    EXPECT_EQ(dl_index_find(map, nullptr, -160.0, 60.0), 0);
    EXPECT_EQ(dl_index_overlay(map, nullptr, -160.0, 60.0), nullptr);
}

TEST_F(LibraryTest, MercatorSearchesTheShiftedCopy) {
    ZrOverlayRecord *index = ZrReadOverlay("mercator.zr");
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->header.projection, ZR_PROJ_MERCATOR);
    ZrMapRecord *map = IndexMap(index, 10.0, 1.0);  // r = 0.1
    ASSERT_NE(map, nullptr);
    // x = 0.95: the square reaches past the east edge, so its copy 1.8 to the west
    // is searched too and meets the outline at the west edge.
    ZrOverlayRecord *found = dl_index_overlay(map, index, 0.0, 190.0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Names(Features(found)), (std::vector<std::string>{"00x20xEDGE"}));
    ZrCloseOverlay(found);
}

TEST_F(LibraryTest, DamagedIndexIsBoundedAndCyclesStop) {
    ZrOverlayRecord *index = ZrReadOverlay("damaged.zr");
    ASSERT_NE(index, nullptr);
    ZrMapRecord *map = IndexMap(index, 10.0, 9.0);  // r = 0.9: every cell of the root
    ASSERT_NE(map, nullptr);
    ZrOverlayRecord *found = dl_index_overlay(map, index, 0.0, 0.0);
    ASSERT_NE(found, nullptr);
    // The sound record and the one whose name runs on without a NUL (cut at 80
    // bytes); the records with offsets or counts past the data add nothing.
    std::vector<std::string> names = Names(Features(found));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "00x20xGOOD");
    EXPECT_EQ(names[1], "00x20xNONUL" + std::string(80 - 11, 'X'));
    ZrCloseOverlay(found);

    const std::string log = ReadLog();
    for (const char *text : {"*dl_index_query: node at 4 refers back to itself",
                             "*dl_index_query: node offset 2147483644 outside the index",
                             "*dl_index_query: node offset 6 outside the index", "*dl_index_query: leaf at",
                             "*dl_index_collect: outline record at 2147483632"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(log.find(text), std::string::npos);
    }
}

TEST_F(LibraryTest, MembersListedByZoomLevelAndFactor) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    char names[ZR_LIB_MEMBERS][ZR_LIB_MEMBER_NAME] = {};
    // Zoom level trunc(log4(2 x NDC per map unit)) on the plate carree index: a
    // scale of 40 miles per side is level 6 or so; check the ZOOM member (levels
    // 3 to 7) against the level the log reports.
    struct Case {
        double factor;
        int lo, hi;
    } cases[] = {{1.0, 3, 7}, {4.0, 2, 7}, {0.25, 3, 6}};
    int listedZoom = 0, leftZoom = 0;
    for (double scale : {5000.0, 600.0, 100.0, 20.0, 2.0}) {
        for (const Case &c : cases) {
            SCOPED_TRACE("scale " + std::to_string(scale) + " factor " + std::to_string(c.factor));
            std::remove("ZRDEBUG.LOG");
            const int32_t n = _ZrListLibraryMembers(index, 0.0, 0.0, c.factor, ZR_SCALE_MILES_SIDE, scale,
                                                    names, ZR_LIB_MEMBERS);
            const std::string log = ReadLog();
            const size_t at = log.find("_ZrListLibraryMembers: zoom level ");
            ASSERT_NE(at, std::string::npos);
            const int level = std::atoi(log.c_str() + at + 34);
            bool zoom = false, west = false;
            for (int32_t i = 0; i < n && i < ZR_LIB_MEMBERS; ++i) {
                const std::string name(names[i], strnlen(names[i], ZR_LIB_MEMBER_NAME));
                zoom = zoom || name == "ZOOM";
                if (name == "WEST") {
                    EXPECT_FALSE(west) << "listed twice";
                    west = true;
                }
            }
            EXPECT_TRUE(west);
            EXPECT_EQ(zoom, level >= c.lo && level <= c.hi) << "level " << level;
            (zoom ? listedZoom : leftZoom)++;
        }
    }
    // The scales span levels on both sides of ZOOM's range.
    EXPECT_GT(listedZoom, 0);
    EXPECT_GT(leftZoom, 0);
}

TEST_F(LibraryTest, MembersAreTheOutlinesPickingFindsInTheView) {
    CopyFixture("rim.zr");
    ZrOverlayRecord *index = ZrReadOverlay("rim.zr");
    ASSERT_NE(index, nullptr);
    // At 2 NDC units per map unit and a tolerance of 1, the search reaches 0.5 round
    // the origin and finds both outlines ...
    ZrMapRecord *map = IndexMap(index, 2.0, 1.0);
    ASSERT_NE(map, nullptr);
    ZrOverlayRecord *found = dl_index_overlay(map, index, 0.0, 0.0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Names(Features(found)), (std::vector<std::string>{"00x99xCENTRE", "00x99xRIM"}));
    ZrCloseOverlay(found);
    // ... but the 1 x 1 view of the listing shows 0.25 either side, and RIM lies
    // beyond that: picking does not find it, so it is not listed.
    char names[ZR_LIB_MEMBERS][ZR_LIB_MEMBER_NAME] = {};
    EXPECT_EQ(_ZrListLibraryMembers(index, 0.0, 0.0, 1.0, ZR_SCALE_NDC_PER_MAP, 2.0, names, ZR_LIB_MEMBERS), 1);
    EXPECT_EQ(std::string(names[0], strnlen(names[0], ZR_LIB_MEMBER_NAME)), "CENTRE");
    // Looked for round RIM (longitude 88 is x = 0.44), RIM is the one in view.
    std::memset(names, 0, sizeof names);
    const int32_t n = _ZrListLibraryMembers(index, 0.0, 88.0, 1.0, ZR_SCALE_NDC_PER_MAP, 2.0, names,
                                            ZR_LIB_MEMBERS);
    ASSERT_GE(n, 1);
    std::vector<std::string> listed;
    for (int32_t i = 0; i < n; ++i) listed.emplace_back(names[i], strnlen(names[i], ZR_LIB_MEMBER_NAME));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "RIM"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "CENTRE"), 0);
}

TEST_F(LibraryTest, CountBeyondCapacityStillCounts) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    char names[2][ZR_LIB_MEMBER_NAME] = {};
    const int32_t n = _ZrListLibraryMembers(index, 0.0, 0.0, 1.0, ZR_SCALE_MILES_SIDE, 5000.0, names, 2);
    EXPECT_GT(n, 2);
    EXPECT_EQ(std::string(names[0], 4), "WEST");
    EXPECT_EQ(std::string(names[1], 4), "EAST");
}

TEST_F(LibraryTest, CacheOfTwoClosesOneBeforeOpeningTheThird) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    ZrMapRecord *map = NewMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(ZrAddOverlay(map, index), 1);
    ZrMapOverlay *binding = map->overlays;
    ASSERT_NE(binding, nullptr);
    ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, 0.4);  // the whole index in view

    std::vector<std::string> drawn;
    for (ZrOverlayRecord *m = _ZrMapLibraryMembers(binding, 1); m; m = _ZrMapLibraryMembers(binding, 0)) {
        EXPECT_EQ(binding->overlay, m);
        EXPECT_EQ(m->kind, ZR_OVL_FILE);
        ASSERT_LE(binding->members->open, 2);
        drawn.push_back(binding->members->names[binding->members->cursor]);
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"WEST", "EAST", "NORTH", "FAR"}));
    // At the end the binding points at its index again.
    EXPECT_EQ(binding->overlay, index);
    // The eviction cursor starts at entry 1, then 2.
    EXPECT_EQ(MemberLog(), (std::vector<std::string>{"opening member WEST", "opening member EAST",
                                                     "closing member EAST", "opening member NORTH",
                                                     "closing member NORTH", "opening member FAR"}));

    // The next refresh keeps WEST and FAR open: WEST is not read again.
    std::remove("ZRDEBUG.LOG");
    ZrOverlayRecord *first = _ZrMapLibraryMembers(binding, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(binding->members->open, 2);
    EXPECT_TRUE(MemberLog().empty());
    while (_ZrMapLibraryMembers(binding, 0)) {
    }
    for (const std::string &line : MemberLog()) EXPECT_NE(line, "opening member WEST");

    // Removing the binding closes its members; the index stays open.
    EXPECT_EQ(ZrRemoveOverlay(map, index), 1);
    EXPECT_EQ(index->refCount, 0);
    int open = 0;
    for (int32_t i = 0; i < _ZrOverlaySlotsUsed(); ++i)
        if (ZrOverlayRecord *o = _ZrOverlayAt(i)) open += o->refCount != ZR_OVL_FREE_SLOT;
    EXPECT_EQ(open, 1);
}

TEST_F(LibraryTest, MemberOfAnOverlayWithoutLibraryName) {
    ZrOverlayRecord *index = ZrReadOverlay("index.zr");
    ASSERT_NE(index, nullptr);
    ZrMapRecord *map = NewMap();
    ASSERT_EQ(ZrAddOverlay(map, index), 1);
    ZrMapOverlay *binding = map->overlays;
    ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, 0.4);
    ASSERT_NE(_ZrMapLibraryMembers(binding, 1), nullptr);
    // A table whose index data base belongs to no library: the name cannot be made.
    DldbRecord *db = binding->members->index->db;
    binding->members->index->db = nullptr;
    EXPECT_EQ(_ZrMapNewLibOvl(binding, 2), nullptr);
    binding->members->index->db = db;
    EXPECT_NE(ReadLog().find("*_ZrMapNewLibOvl: libname error!"), std::string::npos);
    EXPECT_EQ(_ZrMapNewLibOvl(binding, ZR_LIB_MEMBERS), nullptr);
    EXPECT_EQ(_ZrMapNewLibOvl(nullptr, 0), nullptr);
}

}  // namespace zrlibrary_test
