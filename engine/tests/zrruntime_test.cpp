// Runtime overlays and their features: the structures a new runtime overlay starts
// with, names, the FEATURE data, levels and name sets of ended features, and areas
// inside the square, refused, and wrapped on a Mercator overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/tests/zrmaptestutil.h"
#include "engine/zrovlmap.h"
#include "engine/zrint.h"

namespace {

// Walk fills one of these per instruction: the class, code and count are decoded copies, while
// header points into the edit list itself and the operands are read from there. An Instr is
// therefore a borrowed view, to be read before ZrCloseOverlay releases the overlay.
struct Instr {
    int cls, code, count;
    const uint32_t *header;
    // For control instructions the count field also carries the DL_PSEUDO flag bit, so a count
    // there is not simply an operand length.
    bool pseudo() const { return cls == DL_CONTROL && (count & DL_PSEUDO); }
    uint32_t data(int i) const { return header[1 + i]; }
    // In the edit list a point is two doubles, four longs in all, so point(1, 0) starts at header
    // + 5. The longs are only sure to be aligned to four bytes, hence the memcpy instead of a cast
    // to double.
    double point(int i, int axis) const {
        double v;
        std::memcpy(&v, header + 1 + 4 * i + 2 * axis, sizeof v);
        return v;
    }
};

std::vector<Instr> Walk(const DlEditRecord *edit) {
    std::vector<Instr> out;
    for (uint32_t *h = dl_first_instruction(edit); h; h = dl_node_next(h))
        out.push_back({dl_class_of(h), dl_code_of(h), dl_count_of(h), h});
    return out;
}

// The instructions after the structure's opening marker group, bounding-box group
// and RET 0x80.
std::vector<Instr> Appended(const ZrOverlayRecord *o) {
    // At least three instructions must be present, since begin() + 3 would otherwise run past the
    // end. NewOverlayStartsAsThePartSays pins those three, so a change to the opening sequence has
    // to be made in both places.
    std::vector<Instr> all = Walk(o->featureEdit);
    return std::vector<Instr>(all.begin() + 3, all.end());
}

// Append order is kept, so a polygon added later gets a higher index and the earlier indices stay
// valid between calls.
std::vector<Instr> Fills(const std::vector<Instr> &list) {
    std::vector<Instr> out;
    for (const Instr &i : list)
        if (i.cls == DL_FILL) out.push_back(i);
    return out;
}

class RuntimeTest : public maptest::MapTest {
protected:
    ZrOverlayRecord *NewRuntime() {
        ZrOverlayRecord *o = _ZrNewRuntimeOverlay();
        // A fatal ASSERT cannot be used in a function that returns a value, so a null is reported
        // here and still returned. Callers repeat the check with ASSERT_NE to stop before using
        // it.
        EXPECT_NE(o, nullptr);
        return o;
    }
};

TEST_F(RuntimeTest, NewOverlayStartsAsThePartSays) {
    ZrOverlayRecord *o = NewRuntime();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, ZR_OVL_RUNTIME);
    EXPECT_EQ(o->refCount, 0);
    EXPECT_EQ(o->featureSystem, ZR_SYS_GEO);
    // The low bound starts above the high one, which is an empty box that holds no point.
    EXPECT_EQ(o->extents[0], 1000000.0);
    EXPECT_EQ(o->extents[1], -1000000.0);
    ASSERT_NE(o->db, nullptr);
    EXPECT_EQ(o->db->slotCount, 2);
    EXPECT_EQ(o->db->file, 0);
    EXPECT_EQ(o->db->owner, o);
    for (double f : o->builderFactors) EXPECT_EQ(f, 1.0);

    const ZrOverlayHeader &h = o->header;
    EXPECT_EQ(h.major, 3);
    EXPECT_EQ(h.minor, 5);
    EXPECT_STREQ(h.platform, "MSWNDWS");
    EXPECT_EQ(std::strlen(h.version), 15u);
    EXPECT_NE(std::strlen(h.compiled), 0u);
    ASSERT_EQ(h.systemCount, 1);
    // Exactly seven characters are taken, so the check does not depend on a terminator after the
    // name.
    EXPECT_EQ(std::string(h.systemNames[0], 7), "RUNTIME");
    EXPECT_EQ(h.systemOffsets[0], 0);
    EXPECT_EQ(h.systemLengths[0], 20);

    std::vector<Instr> root = Walk(o->rootEdit);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].cls, DL_CONTROL);
    EXPECT_EQ(root[0].code, DL_TAG);
    EXPECT_EQ(root[0].count, 136);

    std::vector<Instr> start = Walk(o->featureEdit);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_TRUE(start[0].pseudo());
    EXPECT_EQ(start[0].code, DL_PSEUDO_GROUP_OPEN);
    EXPECT_EQ(start[1].cls, DL_BOUNDING_BOX);
    EXPECT_EQ(start[2].code, DL_RET);
    EXPECT_EQ(start[2].count, 1);
    EXPECT_EQ(start[2].data(0), 0x80u);
    EXPECT_EQ(ZrCloseOverlay(o), 1);
}

TEST_F(RuntimeTest, FeatureNamesAndFeatureData) {
    struct Case {
        // The stored name loses leading and trailing spaces and has runs of spaces reduced to one,
        // but a tab is kept. The expected longs are (name + NUL + key + NUL) / 4 + 1 in whole
        // numbers: "Two words" with no key is 11 bytes and gives 3, while "tab\there" with "k1" is
        // exactly 12 bytes and still gives 4, so a whole multiple of four gains one more long.
        const char *name, *key, *stored;
        int longs;
    } cases[] = {
        {"  Two   words ", "", "Two words", 3},
        {"ABCDEFG", "", "ABCDEFG", 3},
        {"ABCDE", "", "ABCDE", 2},
        {"tab\there", "k1", "tab\there", 4},
        {"", "", "", 1},
        {"   ", "key", "", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("name '") + c.name + "'");
        ZrOverlayRecord *o = NewRuntime();
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(ZrBeginFeature(o, 0, 0, c.name, c.key), 1);
        ZrFeatureRecord *f = _ZrOpenFeature(o);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, c.stored);
        EXPECT_STREQ(f->key, c.key);
        std::vector<Instr> list = Appended(o);
        // A feature that is still open has five instructions: marker group, name set, bounding-box
        // group, feature data and branch. The name set stays 0 until the feature is ended.
        ASSERT_EQ(list.size(), 5u);
        EXPECT_EQ(list[0].code, DL_PSEUDO_GROUP_OPEN);
        EXPECT_EQ(list[1].cls, DL_NAMESET);
        EXPECT_EQ(list[1].data(0), 0u);
        EXPECT_EQ(list[2].cls, DL_BOUNDING_BOX);
        EXPECT_EQ(list[3].cls, DL_UDA);
        EXPECT_EQ(list[3].code, DL_UDA_FEATURE);
        EXPECT_EQ(list[3].count, c.longs);
        const char *data = reinterpret_cast<const char *>(list[3].header + 1);
        EXPECT_STREQ(data, c.stored);
        // The key follows directly after the terminator of the name; padding comes only at the end
        // of the data.
        EXPECT_STREQ(data + std::strlen(c.stored) + 1, c.key);
        EXPECT_EQ(list[4].code, DL_BRANCH);
        EXPECT_EQ(list[4].data(0), 0x8081u);
        ZrCloseOverlay(o);
    }
}

TEST_F(RuntimeTest, EndingAFeatureWithoutGeometry) {
    ZrOverlayRecord *o = NewRuntime();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(ZrBeginFeature(o, 3, -7, "empty", "k"), 1);
    ASSERT_EQ(ZrClassifyFeature(o), 1);
    EXPECT_EQ(_ZrOpenFeature(o), nullptr);
    std::vector<Instr> list = Appended(o);
    // Nine is the five instructions from ZrBeginFeature plus four from ZrClassifyFeature: RET,
    // branch target and two group closes. The groups close in the reverse of their opening order,
    // bounding box first, and the name set at index 1 is changed in place, not appended again.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[1].data(0), 0xFFFFFFFFu);  // every name set once ended
    EXPECT_EQ(list[5].code, DL_RET);
    EXPECT_EQ(list[5].data(0), 2u);
    EXPECT_EQ(list[6].code, DL_PSEUDO_BRANCH_TARGET);
    EXPECT_EQ(list[7].code, DL_PSEUDO_GROUP_CLOSE);  // bounding box
    EXPECT_EQ(list[8].code, DL_PSEUDO_GROUP_CLOSE);  // marker, with the levels
    // Both levels share one long, the first in the low half and the second in the high half: 3 and
    // -7 give 0xFFF90003.
    EXPECT_EQ(list[8].data(1), 3u | (uint32_t(uint16_t(-7)) << 16));
    // The bounding-box group stayed empty.
    DlGroupRecord group;
    dl_group_get(list[2].header + 1, &group);
    EXPECT_GT(group.box[0], group.box[1]);
    ZrCloseOverlay(o);
}

TEST_F(RuntimeTest, EndingWithNoOpenFeatureAppendsOnlyRet) {
    ZrOverlayRecord *o = NewRuntime();
    ASSERT_NE(o, nullptr);
    // Ending with nothing open still succeeds, but without a feature there is no branch target and
    // no group to close, so a single RET is left.
    ASSERT_EQ(ZrClassifyFeature(o), 1);
    std::vector<Instr> list = Appended(o);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].code, DL_RET);
    EXPECT_EQ(list[0].data(0), 2u);
    ZrCloseOverlay(o);
}

TEST_F(RuntimeTest, FeaturesNestAndPop) {
    ZrOverlayRecord *o = NewRuntime();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(ZrBeginFeature(o, 0, 0, "outer", ""), 1);
    ZrFeatureRecord *outer = _ZrOpenFeature(o);
    ASSERT_EQ(ZrBeginFeature(o, 0, 0, "inner", ""), 1);
    // Open features form a chain through enclosing, with _ZrOpenFeature returning the innermost.
    // Ending one makes its enclosing feature current again, so the outer record must keep its
    // address while the inner one is open.
    EXPECT_EQ(_ZrOpenFeature(o)->enclosing, outer);
    ZrClassifyFeature(o);
    EXPECT_EQ(_ZrOpenFeature(o), outer);
    ZrClassifyFeature(o);
    EXPECT_EQ(_ZrOpenFeature(o), nullptr);
    // An open feature left behind is freed with the overlay.
    ASSERT_EQ(ZrBeginFeature(o, 0, 0, "left open", ""), 1);
    EXPECT_EQ(ZrCloseOverlay(o), 1);
}

TEST_F(RuntimeTest, AreasInsideRefusedAndWrapped) {
    // The arrays hold x, y pairs. The first lies within -1 to 1, the second runs past 1 and also
    // crosses the Mercator cut at 0.9, and the third lies wholly west of -0.8.
    const double inside[] = {-0.5, -0.5, 0.5, -0.5, 0.0, 0.5};
    const double outside[] = {0.5, 0.0, 1.3, 0.0, 1.3, 0.4, 0.5, 0.4};
    const double west[] = {-1.5, 0.0, -0.9, 0.0, -0.9, 0.2};
    ZrOverlayRecord *o = NewRuntime();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(ZrBeginFeature(o, 0, 0, "a", ""), 1);

    // Window systems are refused; nothing is appended.
    const size_t before = Appended(o).size();
    for (int32_t system : {ZR_SYS_WINDOW, ZR_SYS_FRACTION, ZR_SYS_CENTRED, ZR_SYS_CELLS}) {
        SCOPED_TRACE(system);
        EXPECT_EQ(_ZrAddFeatureArea(o, 0x000102, 3, inside, system), 0);
    }
    EXPECT_EQ(Appended(o).size(), before);

    // Every point inside: one polygon with all points, after its fill colours.
    ASSERT_EQ(_ZrAddFeatureArea(o, 0x000102, 3, inside, ZR_SYS_MAP), 1);
    std::vector<Instr> fills = Fills(Appended(o));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].count, 3);
    EXPECT_EQ(fills[0].point(1, 0), 0.5);
    std::vector<Instr> list = Appended(o);
    EXPECT_EQ(list[list.size() - 2].cls, DL_FILL_ATTR);

    // Outside the square on plate carree: refused.
    _ZrSetOverlayProjection(o, ZR_PROJ_PLATE_CARREE, 0, nullptr);
    // The polygon added earlier remains, so the fill count must stay at one after the refusal.
    EXPECT_EQ(_ZrAddFeatureArea(o, 0x000102, 4, outside, ZR_SYS_MAP), 0);
    EXPECT_EQ(Fills(Appended(o)).size(), 1u);

    // Mercator: west of -0.8 entirely is moved whole by 1.8.
    _ZrSetOverlayProjection(o, ZR_PROJ_MERCATOR, 0, nullptr);
    ASSERT_EQ(_ZrAddFeatureArea(o, 0x000102, 3, west, ZR_SYS_MAP), 1);
    fills = Fills(Appended(o));
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].count, 3);
    // The shift gives -1.5 + 1.8 = 0.3 and -0.9 + 1.8 = 0.9. A tolerance is needed because these
    // decimals have no exact binary form.
    EXPECT_NEAR(fills[1].point(0, 0), 0.3, 1e-12);
    EXPECT_NEAR(fills[1].point(1, 0), 0.9, 1e-12);

    // 0.5 to 1.3: the part to 0.9 in place, the rest moved to -0.9 .. -0.5.
    ASSERT_EQ(_ZrAddFeatureArea(o, 0x000102, 4, outside, ZR_SYS_MAP), 1);
    fills = Fills(Appended(o));
    ASSERT_EQ(fills.size(), 4u);
    // Index 2 is the part left in place and index 3 the moved part: 0.9 - 1.8 = -0.9 and 1.3 - 1.8
    // = -0.5. Only the x range of each piece is compared, so the test does not depend on where
    // clipping starts a polygon or how many points it adds.
    for (int k = 2; k < 4; ++k) {
        double lo = 10, hi = -10;
        for (int i = 0; i < fills[k].count; ++i) {
            lo = std::min(lo, fills[k].point(i, 0));
            hi = std::max(hi, fills[k].point(i, 0));
        }
        SCOPED_TRACE(k);
        if (k == 2) {
            EXPECT_NEAR(lo, 0.5, 1e-12);
            EXPECT_NEAR(hi, 0.9, 1e-12);
        } else {
            EXPECT_NEAR(lo, -0.9, 1e-12);
            EXPECT_NEAR(hi, -0.5, 1e-12);
        }
    }
    ZrCloseOverlay(o);
}

TEST_F(RuntimeTest, ReferenceRenditionEndsWithVend) {
    const double inside[] = {-0.5, -0.5, 0.5, -0.5, 0.0, 0.5};
    ZrOverlayRecord *o = NewRuntime();
    ASSERT_NE(o, nullptr);
    // No feature has been begun here, and the areas are accepted all the same. Only the
    // instruction left last after the second call is examined.
    ASSERT_EQ(_ZrAddFeatureArea(o, 2, 3, inside, ZR_SYS_MAP), 1);
    ASSERT_EQ(_ZrAddFeatureArea(o, -5, 3, inside, ZR_SYS_MAP), 1);
    std::vector<Instr> list = Appended(o);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().cls, DL_UDA);
    EXPECT_EQ(list.back().code, DL_UDA_VEND);
    ZrCloseOverlay(o);
}

TEST_F(RuntimeTest, OnlyRuntimeOverlaysBeingBuilt) {
    const double inside[] = {-0.5, -0.5, 0.5, -0.5, 0.0, 0.5};
    EXPECT_EQ(ZrBeginFeature(nullptr, 0, 0, "x", ""), 0);
    EXPECT_EQ(_ZrAddFeatureArea(nullptr, 0, 3, inside, ZR_SYS_MAP), 0);
    EXPECT_EQ(ZrClassifyFeature(nullptr), 0);
    // This overlay is valid but of another kind, so the refusals below depend on the kind and not
    // merely on a null check.
    ZrOverlayRecord *file = NewOverlay(ZR_OVL_FILE, 1, -1, 1, -1, 1);
    EXPECT_EQ(ZrBeginFeature(file, 0, 0, "x", ""), 0);
    EXPECT_EQ(_ZrAddFeatureArea(file, 0, 3, inside, ZR_SYS_MAP), 0);
    EXPECT_EQ(ZrClassifyFeature(file), 0);
}

TEST_F(RuntimeTest, PreparationFlattensForTheMap) {
    const double inside[] = {-0.5, -0.5, 0.5, -0.5, 0.0, 0.5};
    ZrOverlayRecord *o = NewRuntime();
    ASSERT_NE(o, nullptr);
    _ZrSetOverlayProjection(o, ZR_PROJ_PLATE_CARREE, 0, nullptr);
    ASSERT_EQ(ZrBeginFeature(o, 0, 0, "tri", "k"), 1);
    ASSERT_EQ(_ZrAddFeatureArea(o, 0x000102, 3, inside, ZR_SYS_MAP), 1);
    ASSERT_EQ(ZrClassifyFeature(o), 1);
    ZrMapRecord *map = NewMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(ZrAddOverlay(map, o), 1);
    // Focus and scale have to be set before preparation, because they are worked into the stored
    // coordinates and remembered in preparedFocus and preparedFactor.
    map->focusX = 0.25;
    map->focusY = -0.5;
    map->scale = 0.5;
    dl_prepare_runtime_overlay(o, map);
    EXPECT_EQ(o->preparedFocus[0], 0.25);
    EXPECT_EQ(o->preparedFactor, 0.5);
    // The extents are now those of the triangle in map units; focus and scale are not applied to
    // them.
    EXPECT_NEAR(o->extents[0], -0.5, 1e-12);
    EXPECT_NEAR(o->extents[3], 0.5, 1e-12);
    int32_t lower = 0, upper = 0;
    ASSERT_EQ(_ZrOverlayScaleLevels(o, &lower, &upper), 1);
    EXPECT_EQ(upper, lower + 512);
    // Both structures have their executable form; the fill's first point
    // (-0.5, -0.5) normalised to ((-0.5 - 0.25) x 0.5, 0) x 32768.
    ASSERT_NE(o->db->slots[1].buffer, nullptr);
    ASSERT_NE(o->db->slots[0].buffer, nullptr);
    bool seen = false;
    const uint32_t *s = o->db->slots[1].buffer;
    // Each step is the operand count plus one for the header. The first fill ends the search.
    for (int32_t at = 0; at < o->db->slots[1].longs && !seen; at += dl_count_of(s + at) + 1)
        if (dl_class_of(s + at) == DL_FILL) {
            // In the executable form a point is two 16-bit values in one long, unlike the pairs of
            // doubles in the edit list.
            int16_t xy[2];
            std::memcpy(xy, s + at + 1, sizeof xy);
            // (-0.5 - 0.25) x 0.5 = -0.375, stored as -12288, and y is (-0.5 + 0.5) x 0.5 = 0. One
            // unit of slack allows for rounding.
            EXPECT_NEAR(xy[0], -0.375 * 32768, 1.0);
            EXPECT_NEAR(xy[1], 0.0, 1.0);
            seen = true;
        }
    // The dump lists class/code/count of each instruction and serves only as the message when no
    // fill was found.
    std::string dump;
    for (int32_t at = 0; at < o->db->slots[1].longs; at += dl_count_of(s + at) + 1)
        dump += std::to_string(dl_class_of(s + at)) + "/" + std::to_string(dl_code_of(s + at)) + "/" +
                std::to_string(dl_count_of(s + at)) + " ";
    EXPECT_TRUE(seen) << dump << " longs " << o->db->slots[1].longs << " first " << std::hex << s[0]
                      << std::dec << " levels " << lower << " " << upper;
    // Scale levels are given only for the runtime overlay; a file overlay yields 0.
    EXPECT_EQ(_ZrOverlayScaleLevels(NewOverlay(ZR_OVL_FILE, 1, -1, 1, -1, 1), &lower, &upper), 0);
}

}  // namespace
