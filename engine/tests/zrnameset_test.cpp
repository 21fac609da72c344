// Features that load a name set, drawn into a bitmap and picked: a runtime feature
// (every name set), compact features of a file (set 1, and no bits: every set) and
// file features with a name set loaded before them (sets 1 and 2). A client's
// display state shows every name set until the caller's masks hide some.
// The files are written by tests/fixtures/dlwriter.py (write-robust).
#include "engine/tests/zrdrawtestutil.h"

#include <initializer_list>

namespace zrnameset_test {

using drawtest::DrawnMap;
using drawtest::kGreen;
using drawtest::kPaper;
using drawtest::kRed;
using Names = std::multiset<std::string>;

class NameSets : public drawtest::DisplayTest {
protected:
    void SetUp() override { Start({"namesets.zr", "compact.zr"}); }
};

// The masks a caller leaves in the client's display state, and what shows then of
// the two squares: LEFT round (-0.5, 0), RIGHT round (0.5, 0).
struct Masks {
    uint32_t shown, hidden;
    bool left, right;
};
const Masks kFresh = {0, 0, true, true};  // a client's own masks: both show

// Draws and picks with the masks given, or with the client's own.
void ExpectShown(DrawnMap &m, const Masks &c, bool setMasks = true) {
    if (setMasks) {
        m.client->state->nameShown = c.shown;
        m.client->state->nameHidden = c.hidden;
    }
    m.Refresh();
    EXPECT_EQ(m.At(-0.5, 0.0), c.left ? kRed : kPaper);
    EXPECT_EQ(m.At(0.5, 0.0), c.right ? kGreen : kPaper);
    EXPECT_EQ(m.At(0.0, 0.0), kPaper);
    Names all;
    if (c.left) all.insert("LEFT");
    if (c.right) all.insert("RIGHT");
    EXPECT_EQ(m.PickAll(), all);
    EXPECT_EQ(m.PickAt(-0.5, 0.0), c.left ? Names{"LEFT"} : Names{});
    EXPECT_EQ(m.PickAt(0.5, 0.0), c.right ? Names{"RIGHT"} : Names{});
}

// Draws and picks an overlay of the two squares, first with a fresh client's
// masks (every name set shown), then with each caller's masks of the table.
void ExpectFileOverlay(const char *file, std::initializer_list<Masks> cases) {
    DrawnMap m(300, 200);
    ZrOverlayRecord *o = ZrReadOverlay(file);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(m.Show(o));
    EXPECT_EQ(m.client->state->nameShown, 0xFFFFFFFFu);
    EXPECT_EQ(m.client->state->nameHidden, 0u);
    std::remove("ZRDEBUG.LOG");
    ExpectShown(m, kFresh, false);
    for (const Masks &c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << " hidden " << c.hidden);
        ExpectShown(m, c);
    }
    EXPECT_EQ(drawtest::FailureLines(drawtest::ReadLog()), 0) << drawtest::ReadLog();
}

TEST_F(NameSets, FileFeaturesAfterANameSetAreDrawnAndPicked) {
    // LEFT is in set 1, RIGHT in set 2.
    ExpectFileOverlay("namesets.zr", {
                                         {0xFFFFFFFF, 0, true, true},
                                         {0xFFFFFFFF, 2, true, false},
                                         {2, 0, false, true},
                                         {0xFFFFFFFF, 3, false, false},
                                         {0xFFFFFFFF, 0, true, true},
                                     });
}

TEST_F(NameSets, CompactFeaturesAreDrawnAndPicked) {
    // LEFT carries set 1; RIGHT carries no bits and so belongs to every set, which
    // any hidden set hides.
    ExpectFileOverlay("compact.zr", {
                                        {0xFFFFFFFF, 0, true, true},
                                        {0xFFFFFFFF, 2, true, false},
                                        {1, 0, true, true},
                                        {2, 0, false, true},
                                        {0xFFFFFFFF, 1, false, false},
                                    });
}

TEST_F(NameSets, RuntimeFeaturesAreDrawnAndPicked) {
    DrawnMap m(300, 200);
    ZrOverlayRecord *o = _ZrNewRuntimeOverlay();
    ASSERT_NE(o, nullptr);
    _ZrSetOverlayProjection(o, ZR_PROJ_PLATE_CARREE, 0, nullptr);
    const double left[] = {-0.8, -0.3, -0.2, -0.3, -0.2, 0.3, -0.8, 0.3};
    const double right[] = {0.2, -0.3, 0.8, -0.3, 0.8, 0.3, 0.2, 0.3};
    ASSERT_EQ(ZrBeginFeature(o, 0, 0, "LEFT", "L"), 1);
    ASSERT_EQ(_ZrAddFeatureArea(o, 3, 4, left, ZR_SYS_MAP), 1);  // red, solid
    ASSERT_EQ(ZrClassifyFeature(o), 1);
    ASSERT_EQ(ZrBeginFeature(o, 0, 0, "RIGHT", "R"), 1);
    ASSERT_EQ(_ZrAddFeatureArea(o, 4, 4, right, ZR_SYS_MAP), 1);  // green
    ASSERT_EQ(ZrClassifyFeature(o), 1);
    ASSERT_TRUE(m.Show(o));
    EXPECT_EQ(m.Refresh(), 1) << "a runtime overlay was drawn";
    ExpectShown(m, kFresh, false);
    // Runtime features belong to every name set: any hidden set hides them.
    const Masks cases[] = {
        {0xFFFFFFFF, 0, true, true}, {0x10, 0, true, true}, {0xFFFFFFFF, 0x10, false, false},
        {0xFFFFFFFF, 0, true, true},
    };
    for (const Masks &c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << " hidden " << c.hidden);
        m.client->state->nameShown = c.shown;
        m.client->state->nameHidden = c.hidden;
        EXPECT_EQ(m.Refresh(), 1) << "a runtime overlay was drawn";
        ExpectShown(m, c);
    }
    EXPECT_EQ(ZrRemoveOverlay(m.map, o), 1);
    EXPECT_EQ(ZrCloseOverlay(o), 1);
}

}  // namespace zrnameset_test
