// Overlays on a map: adding and removing, draw flags and class words, extents and
// the header binding, series chains, colour maps, and the system overlays read
// once per run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/tests/zrmaptestutil.h"
#include "engine/zrovlmap.h"
#include "engine/zrint.h"

namespace zrmapovl_test {

using maptest::ReadLog;

// Copies a fixture from the source tree into the working directory, because the tests then open it
// by its bare name. The tree's root comes from NORVA_SOURCE_DIR, or is the current directory when
// that is unset. ASSERT_TRUE needs a void function and returns from this helper only.
void CopyFixture(const char *name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    std::string from = std::string(root ? root : ".") + "/engine/tests/fixtures/library/" + name;
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << from;
    std::ofstream out(name, std::ios::binary);
    out << in.rdbuf();
}

// Each search resumes one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int Count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class MapOverlayTest : public maptest::MapTest {
protected:
    // Finds the binding by walking the map's list and comparing overlay pointers. A null result
    // means the overlay is not on this map, so callers check it or add the overlay first.
    ZrMapOverlay *BindingOf(ZrMapRecord *map, ZrOverlayRecord *o) {
        for (ZrMapOverlay *b = map->overlays; b; b = b->next)
            if (b->overlay == o) return b;
        return nullptr;
    }
    // Builds a file overlay with fixed extents of -1 to 1 on both axes, so that only unit scale,
    // series and producer differ between the results. The strings are copied with strcpy and must
    // fit the header's fields.
    ZrOverlayRecord *SeriesOverlay(double unitScale, const char *series, const char *producer) {
        ZrOverlayRecord *o = NewOverlay(ZR_OVL_FILE, 1, -1, 1, -1, 1);
        o->header.unitScale = unitScale;
        std::strcpy(o->header.series, series);
        std::strcpy(o->header.producer, producer);
        return o;
    }
};

TEST_F(MapOverlayTest, AddingTwiceCountsOnce) {
    ZrMapRecord *map = NewMap();
    ASSERT_NE(map, nullptr);
    ZrOverlayRecord *o = NewOverlay(ZR_OVL_FILE, 1, -1, 1, -1, 1);
    EXPECT_EQ(ZrAddOverlay(map, o), 1);
    // A repeated add still reports success, but it neither takes a second reference nor links a
    // second binding.
    EXPECT_EQ(ZrAddOverlay(map, o), 1);
    EXPECT_EQ(o->refCount, 1);
    EXPECT_EQ(map->overlays->next, nullptr);
    EXPECT_EQ(ZrAddOverlay(nullptr, o), 0);
    EXPECT_EQ(ZrAddOverlay(map, nullptr), 0);
}

TEST_F(MapOverlayTest, RefusalsLeaveTheMapAlone) {
    ZrMapRecord *map = NewMap();
    ASSERT_NE(map, nullptr);
    ZrOverlayRecord *foreign = NewOverlay(ZR_OVL_FOREIGN, 0, 0, 0, 0, 0);
    EXPECT_EQ(ZrAddOverlay(map, foreign), 0);  // on an empty map
    ZrOverlayRecord *plate = NewOverlay(ZR_OVL_FILE, 1, -1, 1, -1, 1);
    ASSERT_EQ(ZrAddOverlay(map, plate), 1);
    // The second argument is 2 here and 1 for the overlay already on the map. That difference gets
    // the add refused, and a refused add must leave both the reference count and the list as they
    // were.
    ZrOverlayRecord *mercator = NewOverlay(ZR_OVL_FILE, 2, -1, 1, -1, 1);
    EXPECT_EQ(ZrAddOverlay(map, mercator), 0);
    EXPECT_EQ(mercator->refCount, 0);
    EXPECT_EQ(map->overlays->next, nullptr);
    EXPECT_EQ(ZrAddOverlay(map, foreign), 1);  // now there is an overlay
    EXPECT_EQ(BindingOf(map, foreign)->drawFlags, 0u);
    // Foreign overlays do not widen the extents.
    EXPECT_EQ(map->extents[1], 1.0);
}

// The word count is the highest offset plus length over the systems, but at least 64: {0,4} with
// {4,2} ends at 6 and gives 64, {0,60} with {60,30} gives 90, and {10} with {100} gives 110. The
// runtime case gets 256 although its system ends at 20.
TEST_F(MapOverlayTest, DrawFlagsAndClassWords) {
    struct Case {
        const char *label;
        int32_t kind;
        int systems;
        int16_t offsets[2], lengths[2];
        uint32_t flags;
        int32_t words;
    } cases[] = {
        {"runtime", ZR_OVL_RUNTIME, 1, {0, 0}, {20, 0}, 3u, 256},
        {"file, small systems", ZR_OVL_FILE, 2, {0, 4}, {4, 2}, 11u, 64},
        {"file, wide systems", ZR_OVL_FILE, 2, {0, 60}, {60, 30}, 11u, 90},
        {"library index", ZR_OVL_LIBRARY, 1, {10, 0}, {100, 0}, 11u, 110},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ZrMapRecord *map = NewMap();
        ASSERT_NE(map, nullptr);
        ZrOverlayRecord *o = NewOverlay(c.kind, 1, -1, 1, -1, 1);
        o->header.systemCount = c.systems;
        for (int i = 0; i < c.systems; ++i) {
            o->header.systemOffsets[i] = c.offsets[i];
            o->header.systemLengths[i] = c.lengths[i];
        }
        ASSERT_EQ(ZrAddOverlay(map, o), 1);
        ZrMapOverlay *b = BindingOf(map, o);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->drawFlags, c.flags);
        EXPECT_EQ(b->classWordCount, c.words);
        EXPECT_EQ(b->displayFactor, 1.0);
        EXPECT_EQ(b->pickFields[0], -1);
        EXPECT_EQ(b->pickFields[1], 0);
        EXPECT_EQ(b->colorMap, nullptr);
        // Words inside a system's half-open range start with all bits set and the rest start at
        // zero. In the library case words 0 to 9 are 0 and words 10 to 109 are -1.
        for (int32_t w = 0; w < b->classWordCount; ++w) {
            bool inRange = false;
            for (int i = 0; i < c.systems; ++i)
                inRange = inRange || (w >= c.offsets[i] && w < c.offsets[i] + c.lengths[i]);
            ASSERT_EQ(b->classWords[w], inRange ? -1 : 0) << "word " << w;
        }
        // Deleting the map drops its references but leaves the overlay record in place, so the
        // count can still be read afterwards.
        ZrDeleteMap(map);
        EXPECT_EQ(o->refCount, 0);
    }
}

TEST_F(MapOverlayTest, ExtentsAndHeaderBinding) {
    ZrMapRecord *map = NewMap();
    ASSERT_NE(map, nullptr);
    ZrOverlayRecord *a = NewOverlay(ZR_OVL_FILE, 1, -0.5, 0.1, -0.2, 0.3);
    a->header.params[0] = 42.0;
    ZrOverlayRecord *b = NewOverlay(ZR_OVL_FILE, 1, 0.0, 0.8, -0.6, 0.1);
    ASSERT_EQ(ZrAddOverlay(map, a), 1);
    EXPECT_EQ(map->headerBinding, map->overlays);
    EXPECT_EQ(map->header.params[0], 42.0);
    EXPECT_EQ(map->homeX, map->focusX);
    ASSERT_EQ(ZrAddOverlay(map, b), 1);
    // The extents are the union of both overlays, held as min x, max x, min y, max y. Here the
    // minimum x and maximum y come from a, and the maximum x and minimum y from b.
    EXPECT_EQ(map->extents[0], -0.5);
    EXPECT_EQ(map->extents[1], 0.8);
    EXPECT_EQ(map->extents[2], -0.6);
    EXPECT_EQ(map->extents[3], 0.3);

    // Removing the overlay that the header was bound to moves the binding to the remaining one.
    // The extents are worked out again from what is left, so they shrink to those of b.
    EXPECT_EQ(ZrRemoveOverlay(map, a), 1);
    EXPECT_EQ(a->refCount, 0);
    EXPECT_EQ(map->headerBinding, BindingOf(map, b));
    EXPECT_EQ(map->header.params[0], 42.0);  // the projection header copy is kept
    EXPECT_EQ(map->extents[0], 0.0);
    EXPECT_EQ(map->extents[1], 0.8);
    EXPECT_EQ(map->extents[2], -0.6);
    EXPECT_EQ(map->extents[3], 0.1);

    // An overlay that is no longer on the map is refused with 0, as is a null map.
    EXPECT_EQ(ZrRemoveOverlay(map, a), 0);
    EXPECT_EQ(ZrRemoveOverlay(nullptr, b), 0);
    EXPECT_EQ(ZrRemoveOverlay(map, b), 1);
    EXPECT_TRUE(ZrExtentsEmpty(map->extents));
    EXPECT_EQ(map->headerBinding, nullptr);
}

TEST_F(MapOverlayTest, SeriesChainsByIncreasingUnitScale) {
    ZrMapRecord *map = NewMap();
    ASSERT_NE(map, nullptr);
    ZrOverlayRecord *s100 = SeriesOverlay(100, "TOPO", "maker");
    ZrOverlayRecord *s10 = SeriesOverlay(10, "TOPO", "maker");
    ZrOverlayRecord *s50 = SeriesOverlay(50, "TOPO", "maker");
    // Series and producer must both match for overlays to chain, so this one stays alone despite
    // its "TOPO" name. The next one stays alone because its series is empty.
    ZrOverlayRecord *other = SeriesOverlay(5, "TOPO", "another maker");
    ZrOverlayRecord *none = SeriesOverlay(1, "", "maker");
    for (ZrOverlayRecord *o : {s100, s10, s50, other, none}) ASSERT_EQ(ZrAddOverlay(map, o), 1);

    // Rewinds to the head through seriesPrev before collecting scales, so any member of a chain
    // gives the same answer. The overlay must still be on the map, since the binding is used
    // without a null check.
    auto chain = [&](ZrOverlayRecord *from) {
        ZrMapOverlay *b = BindingOf(map, from);
        while (b->seriesPrev) b = b->seriesPrev;
        std::vector<double> scales;
        for (; b; b = b->seriesNext) scales.push_back(b->overlay->header.unitScale);
        return scales;
    };
    EXPECT_EQ(chain(s100), (std::vector<double>{10, 50, 100}));
    EXPECT_EQ(chain(other), (std::vector<double>{5}));
    EXPECT_EQ(chain(none), (std::vector<double>{1}));
    // The map's list keeps the order of adding.
    EXPECT_EQ(map->overlays->overlay, s100);

    // Taking out the middle member must join its neighbours in both directions: the rewind relies
    // on seriesPrev and the collection on seriesNext. The next removal takes the head instead.
    ASSERT_EQ(ZrRemoveOverlay(map, s50), 1);
    EXPECT_EQ(chain(s10), (std::vector<double>{10, 100}));
    ASSERT_EQ(ZrRemoveOverlay(map, s10), 1);
    EXPECT_EQ(chain(s100), (std::vector<double>{100}));
}

TEST_F(MapOverlayTest, ColourMapsThroughAllocColor) {
    ZrColorList list = {};
    list.count = 3;
    // Each entry is a colour index followed by red, green and blue.
    const uint8_t entries[3][4] = {{1, 255, 0, 0}, {2, 0, 255, 0}, {7, 10, 20, 30}};
    std::memcpy(list.entries, entries, sizeof entries);

    ZrMapRecord *map = NewMap();
    ASSERT_NE(map, nullptr);
    ZrOverlayRecord *o = NewOverlay(ZR_OVL_FILE, 1, -1, 1, -1, 1);
    o->colorList = &list;
    ASSERT_EQ(ZrAddOverlay(map, o), 1);
    ZrMapOverlay *b = BindingOf(map, o);
    ASSERT_NE(b->colorMap, nullptr);
    // Indices missing from the list map to themselves, so 3 stays 3, while 7 becomes the low byte
    // of what ZrAllocColor returns for 10, 20, 30. The comparison relies on repeated requests for
    // one colour giving the same value.
    for (int i = 0; i < 256; ++i) {
        int expected = i;
        for (const auto &e : entries)
            if (e[0] == i) expected = static_cast<uint8_t>(ZrAllocColor(instance_, e[1], e[2], e[3], 0));
        ASSERT_EQ(b->colorMap[i], expected) << "entry " << i;
    }
    ASSERT_EQ(ZrRemoveOverlay(map, o), 1);

    // A client on device instance 0 gets none.
    ZrClientRecord *c0 = _ZrCreateClientRect(0, 0.0, 0.0, 1.0, 1.0);
    ASSERT_NE(c0, nullptr);
    ZrMapRecord *map0 = ZrCreateMap(c0, 0);
    ASSERT_NE(map0, nullptr);
    ASSERT_EQ(ZrAddOverlay(map0, o), 1);
    EXPECT_EQ(BindingOf(map0, o)->colorMap, nullptr);
    ZrRemoveOverlay(map0, o);
    // The list is a local of this test, so the overlay must not keep pointing at it after the test
    // returns.
    o->colorList = nullptr;
    ZrDeleteWindow(c0);
}

TEST_F(MapOverlayTest, ColourListReadFromAFile) {
    CopyFixture("colors.zr");
    ZrOverlayRecord *o = ZrReadOverlay("colors.zr");
    ASSERT_NE(o, nullptr);
    ZrMapRecord *map = NewMap();
    ASSERT_EQ(ZrAddOverlay(map, o), 1);
    ZrMapOverlay *b = BindingOf(map, o);
    ASSERT_NE(b->colorMap, nullptr);
    // Index 7 is listed in the file with the colour 10, 20, 30. Index 8 is not listed and so keeps
    // its own value.
    EXPECT_EQ(b->colorMap[7], static_cast<uint8_t>(ZrAllocColor(instance_, 10, 20, 30, 0)));
    EXPECT_EQ(b->colorMap[8], 8);
    // The map goes first, which releases its reference before the overlay is closed.
    ZrDeleteMap(map);
    EXPECT_EQ(ZrCloseOverlay(o), 1);
}

class SystemOverlayTest : public maptest::MapTest {
protected:
    // The files and variables must be in place before the base class starts the library and before
    // the first client exists. The old log is removed so that the message counts start from zero.
    void SetUp() override {
        CopyFixture("sysfont.zr");
        CopyFixture("sysplain.zr");
        std::remove("ZRDEBUG.LOG");
        _putenv("ZrFont=sysfont.zr");
        _putenv("ZrSymbols=");  // the switch's own name: no such file
        _putenv("ZrFont2=sysplain.zr");
        _putenv("ZrButtons=missing.zr");
        _putenv("ZrComplex=sysfont.zr");
        MapTest::SetUp();
    }
    // The variables are cleared only after the base class has shut down, so that later tests in
    // this process do not inherit them. ZrSymbols is left out because SetUp already set it to
    // nothing.
    void TearDown() override {
        MapTest::TearDown();
        for (const char *s : {"ZrFont=", "ZrFont2=", "ZrButtons=", "ZrComplex="}) _putenv(s);
    }
};

TEST_F(SystemOverlayTest, LoadedOnceAndSharedByEveryClient) {
    ZrClientRecord *a = _ZrCreateClientRect(instance_, 0.0, 0.0, 1.0, 1.0);
    ASSERT_NE(a, nullptr);
    // Slots 0 to 4 follow the order of the variables in SetUp: the two that name no readable file
    // stay null, and so does the sixth, for which SetUp sets nothing.
    const bool present[ZR_SYSTEM_OVERLAYS] = {true, false, true, false, true, false};
    for (int i = 0; i < ZR_SYSTEM_OVERLAYS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ZrSystemOverlays[i] != nullptr, present[i]);
        EXPECT_EQ(a->dstate.fonts[i], ZrSystemOverlays[i]);
        if (ZrSystemOverlays[i]) {
            EXPECT_EQ(ZrSystemOverlays[i]->owner, nullptr);
        }
    }
    // Their overlay slots were released; the data bases stay open and readable.
    for (int32_t i = 0; i < _ZrOverlaySlotsUsed(); ++i)
        EXPECT_EQ(_ZrOverlayAt(i)->refCount, ZR_OVL_FREE_SLOT);
    // Loading a structure shows that the data base still works without its overlay slot. The
    // release pairs with that load.
    EXPECT_NE(dldb_load_structure(ZrSystemOverlays[0], 1, 0), nullptr);
    dldb_release_structure(ZrSystemOverlays[0], 1);

    // The second client must get the same pointers without further reads. Had it loaded them
    // again, sysfont.zr would appear four times in the log instead of twice, and each failure
    // twice.
    ZrClientRecord *b = _ZrCreateClientRect(instance_, 0.0, 0.0, 0.5, 0.5);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < ZR_SYSTEM_OVERLAYS; ++i) EXPECT_EQ(b->dstate.fonts[i], ZrSystemOverlays[i]);
    const std::string log = ReadLog();
    EXPECT_EQ(Count(log, "ZrReadOverlay: filename:sysfont.zr"), 2);  // ZrFont and ZrComplex
    EXPECT_EQ(Count(log, "cannot read ZrSymbols"), 1);
    EXPECT_EQ(Count(log, "cannot read missing.zr"), 1);
    ZrDeleteWindow(a);
    ZrDeleteWindow(b);
}

TEST_F(SystemOverlayTest, ReadAgainAfterARestart) {
    ASSERT_NE(_ZrCreateClientRect(instance_, 0.0, 0.0, 1.0, 1.0), nullptr);
    ASSERT_NE(ZrSystemOverlays[0], nullptr);
    // Exit must null every shared pointer, or the next run would take the old data bases as
    // already loaded.
    ZrExit();
    for (DldbRecord *db : ZrSystemOverlays) EXPECT_EQ(db, nullptr);
    ASSERT_EQ(ZrInit(), 1);
    // The new run needs the device class registered and a device opened again, and instance_ is
    // replaced so that later code uses the new device.
    instance_ = ZrOpenDevice(ZrRegisterDevClass(&maptest::g_testOps), 0, 0);
    ASSERT_NE(_ZrCreateClientRect(instance_, 0.0, 0.0, 1.0, 1.0), nullptr);
    EXPECT_NE(ZrSystemOverlays[0], nullptr);
}

}  // namespace zrmapovl_test
