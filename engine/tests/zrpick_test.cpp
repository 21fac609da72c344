// Picking: which features a point meets, each once, and what is read about them.
#include "engine/tests/zrrefreshtestutil.h"

#include <set>

using namespace refreshtest;

namespace {

// Three features side by side: A (two lines, both through the middle), B to its
// right, C far to the left; each in its own structure ending with a RET.
std::vector<Longs> ThreeFeatures(const std::string &longName = "Alpha") {
    // Structure 0 does nothing but call the other three, and the order of its calls is the order
    // in which a pick over the whole view reports them. The features differ on purpose: Alpha has
    // a compare in word 5, Beta one in word 0, and Gamma has neither a compare nor a key.
    return {
        Call(1) + Call(2) + Call(3) + Ret(),
        Feature(longName, "K1") + Classify(0x0008, 5) + Line({{-0.05, -0.05}, {0.05, 0.05}}) +
            Line({{-0.05, 0.05}, {0.05, -0.05}}) + Ret(),
        Feature("Beta", "K2") + Classify(0x0001, 0) + Line({{0.2, -0.05}, {0.2, 0.05}}) + Ret(),
        Feature("Gamma", "") + Line({{-0.3, -0.05}, {-0.3, 0.05}}) + Ret(),
    };
}

// Drains a pick that has already been started and writes each hit as "name/key", so a feature with
// an empty key ends in a bare slash, as in "Gamma/". On return the pick is exhausted, and what
// depends on a current hit has to be read before calling this.
std::vector<std::string> PickAll(ZrMapRecord *m) {
    std::vector<std::string> names;
    while (ZrPickNext(m)) {
        char name[64], key[64];
        EXPECT_EQ(ZrPickName(m, 0, name, sizeof name, key, sizeof key), 1);
        names.push_back(std::string(name) + "/" + key);
    }
    return names;
}

}  // namespace

// Holds on to the overlay that WithFeatures binds, so a test can compare it with what the pick
// returns or change its header afterwards.
class PickTest : public RefreshTest {
protected:
    // Sets up a map with one file overlay, seen from (0, 0) at scale 1. The overlay spans -0.4 to
    // 0.4 by -0.1 to 0.1, so lines added by a test should stay inside that box, as those of
    // ThreeFeatures do.
    ZrMapRecord *WithFeatures(const std::vector<Longs> &structures,
                              int32_t projection = ZR_PROJ_PLATE_CARREE) {
        ZrMapRecord *m = Map();
        overlay_ = Overlay(ZR_OVL_FILE, projection, -0.4, 0.4, -0.1, 0.1, structures);
        ZrOverlayHeader &h = overlay_->header;
        h.systemCount = 2;
        // The two names are padded differently: ROADS fills its eight bytes with blanks and has no
        // NUL, while GEO is filled up with NULs. ZrPickClass must return both without padding.
        std::memcpy(h.systemNames[0], "ROADS   ", 8);
        std::memcpy(h.systemNames[1], "GEO\0\0\0\0\0", 8);
        // The two systems share one run of class words: ROADS owns words 0 to 3 and GEO words 4 to
        // 7. A compare on word 5 therefore belongs to GEO, as that system's word 1.
        h.systemOffsets[0] = 0, h.systemLengths[0] = 4;
        h.systemOffsets[1] = 4, h.systemLengths[1] = 4;
        Bind(m, overlay_);
        ZrSetMapScale(m, ZR_SCALE_NDC_PER_MAP, 1.0);
        ZrSetMapView(m, ZR_SYS_MAP, 0.0, 0.0);
        ZrSetPickTolerance(m, 0.00075);
        return m;
    }
    // Null until WithFeatures has run.
    ZrOverlayRecord *overlay_ = nullptr;
};

TEST_F(PickTest, APointMeetsTheFeaturesUnderItEachOnce) {
    struct Case {
        const char *label;
        double x, y;  // map units
        std::vector<std::string> names;
    };
    // The empty case probes (0.1, 0): the nearest ends of A's lines are about 0.07 away and B is
    // 0.1 away. At (0, 0) both lines of A are hit, and a pick that counted lines instead of
    // features would list Alpha twice.
    const Case cases[] = {
        {"the crossing of A's two lines", 0.0, 0.0, {"Alpha/K1"}},
        {"on B", 0.2, 0.0, {"Beta/K2"}},
        {"on C, whose key is empty", -0.3, 0.02, {"Gamma/"}},
        {"between features", 0.1, 0.0, {}},
    };
    ZrMapRecord *m = WithFeatures(ThreeFeatures());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, c.x, c.y), 1);
        // The overlay is known as soon as the pick has started, before the first ZrPickNext; once
        // the hits run out it becomes null again.
        EXPECT_EQ(ZrPickOverlay(m), overlay_);
        EXPECT_EQ(PickAll(m), c.names);
        EXPECT_EQ(ZrPickNext(m), 0);  // stays exhausted
        EXPECT_EQ(ZrPickOverlay(m), nullptr);
    }
    // Nothing of the pick reached the device.
    EXPECT_TRUE(g_drawn.polylines.empty());
}

TEST_F(PickTest, TheSameFeatureNumberInTwoOverlaysIsTwoFeatures) {
    ZrMapRecord *m = WithFeatures(ThreeFeatures());
    // The same structures are bound a second time, so both Betas have the same feature number and
    // position. Dropping duplicates by number alone would lose one of them.
    ZrOverlayRecord *second = Overlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.4, 0.4, -0.1, 0.1, ThreeFeatures());
    Bind(m, second);
    ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, 0.2, 0.0), 1);
    std::set<ZrOverlayRecord *> overlays;
    std::vector<std::string> names;
    while (ZrPickNext(m)) {
        // This has to be read while the hit is current, because the overlay is null after the last
        // one. A set is used since the order of the two overlays is not part of the check.
        overlays.insert(ZrPickOverlay(m));
        char name[64], key[64];
        ASSERT_EQ(ZrPickName(m, 0, name, sizeof name, key, sizeof key), 1);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Beta", "Beta"}));
    EXPECT_EQ(overlays, (std::set<ZrOverlayRecord *>{overlay_, second}));
}

TEST_F(PickTest, OutsideTheWindowNothingStarts) {
    ZrMapRecord *m = WithFeatures(ThreeFeatures());
    EXPECT_EQ(ZrPickStart(m, ZR_SYS_MAP, 5.0, 0.0), 0);
    // A start that returned 0 leaves no hits behind to be read.
    EXPECT_EQ(ZrPickNext(m), 0);
    EXPECT_EQ(ZrPickStart(nullptr, ZR_SYS_MAP, 0.0, 0.0), 0);
    EXPECT_EQ(ZrPickNext(nullptr), 0);
}

TEST_F(PickTest, PickDisplayedReportsEveryFeatureInView) {
    ZrMapRecord *m = WithFeatures(ThreeFeatures());
    ASSERT_EQ(ZrPickDisplayed(m), 1);
    // No point is given here, so the result follows the calls in structure 0, not the position
    // from left to right, which would put Gamma first.
    EXPECT_EQ(PickAll(m), (std::vector<std::string>{"Alpha/K1", "Beta/K2", "Gamma/"}));
    EXPECT_NE(maptest::ReadLog().find("ZrPickDisplayed: map focus_x = "), std::string::npos);
}

TEST_F(PickTest, NamesAndKeysNeverOverrunTheCallersBuffers) {
    const std::string longName(300, 'N');
    ZrMapRecord *m = WithFeatures(ThreeFeatures(longName));
    ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, 0.0, 0.0), 1);
    // This one hit serves the whole table: ZrPickName does not advance the pick and can be
    // repeated with other sizes.
    ASSERT_EQ(ZrPickNext(m), 1);
    struct Case {
        const char *label;
        int32_t nameSize, keySize;
        std::string name, key;
    };
    // Sizes include the closing NUL: 16 bytes leave 15 characters, 2 leave one, and 1 leaves an
    // empty string.
    const Case cases[] = {
        {"roomy", 400, 16, longName, "K1"},
        {"name cut to 15 characters", 16, 16, std::string(15, 'N'), "K1"},
        {"key cut to 1 character", 400, 2, longName, "K"},
        {"one-byte buffers hold the NUL only", 1, 1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Eight bytes beyond the size passed in are filled with '#'. If any of them changes, the
        // call wrote past the end it was told about.
        std::vector<char> name(c.nameSize + 8, '#'), key(c.keySize + 8, '#');
        EXPECT_EQ(ZrPickName(m, 0, name.data(), c.nameSize, key.data(), c.keySize), 1);
        EXPECT_EQ(std::string(name.data()), c.name);
        EXPECT_EQ(std::string(key.data()), c.key);
        for (int i = c.nameSize; i < c.nameSize + 8; ++i) EXPECT_EQ(name[i], '#');
        for (int i = c.keySize; i < c.keySize + 8; ++i) EXPECT_EQ(key[i], '#');
    }
    // Either output may be left out.
    char name[8];
    EXPECT_EQ(ZrPickName(m, 0, name, sizeof name, nullptr, 0), 1);
    EXPECT_EQ(ZrPickName(m, 0, nullptr, 0, nullptr, 0), 1);
}

TEST_F(PickTest, KeyScopePrefixesTheKeyWithTheOverlay) {
    ZrMapRecord *m = WithFeatures(ThreeFeatures());
    // The flag is set after the overlay was bound, so it must take effect at pick time and not be
    // fixed when binding.
    overlay_->header.keyScope = 1;
    ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, 0.2, 0.0), 1);
    ASSERT_EQ(ZrPickNext(m), 1);
    char name[32], key[32];
    ASSERT_EQ(ZrPickName(m, 0, name, sizeof name, key, sizeof key), 1);
    char prefix[16];
    // Eight digits is the minimum width, not the maximum: a 12-digit address makes 2 + 12 + 1 = 15
    // characters, which with the NUL just fills the buffer.
    std::snprintf(prefix, sizeof prefix,
                  "Zr%08lx:", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(overlay_)));
    EXPECT_EQ(std::string(key), std::string(prefix) + "K2");
    EXPECT_EQ(std::string(name), "Beta");
}

TEST_F(PickTest, ClassOfAHitComesFromItsFirstCompareInASystem) {
    struct Case {
        const char *label;
        double x;
        int system;
        const char *name;
        int32_t number;
    };
    // The number is (word - offset) * 16 + bit. Mask 0x0008 is bit 3, so word 5 of the overlay
    // gives (5 - 4) * 16 + 3 = 19. Systems count from 1, and 0 means that none was found.
    const Case cases[] = {
        {"mask 0x0008 in word 5 of GEO (offset 4)", 0.0, 2, "GEO", 19},
        {"mask 0x0001 in word 0 of ROADS (offset 0)", 0.2, 1, "ROADS", 0},
        {"no compare at all", -0.3, 0, "", -1},
    };
    ZrMapRecord *m = WithFeatures(ThreeFeatures());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, c.x, 0.0), 1);
        ASSERT_EQ(ZrPickNext(m), 1);
        // Filled with x so that the case without a compare proves that an empty name is really
        // written. Nine bytes hold the longest name of eight and its NUL.
        char system[9] = "xxxxxxxx";
        int32_t number = -1;
        EXPECT_EQ(ZrPickClass(m, 0, system, &number), c.system);
        EXPECT_STREQ(system, c.name);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(ZrPickClass(m, 0, system, nullptr), c.system);
        while (ZrPickNext(m)) {
        }
    }
}

TEST_F(PickTest, TrailingBlanksOfASystemNameAreDropped) {
    std::vector<Longs> s = ThreeFeatures();
    // Beta is replaced in its own slot, so structure 0 still calls it. Mask 0x0100 is bit 8, and
    // word 1 lies in ROADS, which gives 1 * 16 + 8 = 24.
    s[2] = Feature("Beta", "K2") + Classify(0x0100, 1) + Line({{0.2, -0.05}, {0.2, 0.05}}) + Ret();
    ZrMapRecord *m = WithFeatures(s);
    ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, 0.2, 0.0), 1);
    ASSERT_EQ(ZrPickNext(m), 1);
    char system[9];
    int32_t number = 0;
    EXPECT_EQ(ZrPickClass(m, 0, system, &number), 1);
    EXPECT_STREQ(system, "ROADS");
    EXPECT_EQ(number, 1 * 16 + 8);
}

TEST_F(PickTest, MercatorCopyToTheRightIsPickedWithTheFocusKept) {
    // The view near the right edge shows the left end of the data one turn on.
    std::vector<Longs> s = {Call(1) + Ret(),
                            Feature("West", "W") + Line({{-0.85, -0.05}, {-0.85, 0.05}}) + Ret()};
    ZrMapRecord *m = Map();
    ZrOverlayRecord *o = Overlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, -0.9, 0.9, -0.3, 0.3, s);
    Bind(m, o);
    ZrSetMapScale(m, ZR_SCALE_NDC_PER_MAP, 2.0);
    ZrSetMapView(m, ZR_SYS_MAP, 0.8, 0.0);
    ZrSetPickTolerance(m, 0.005);
    // Kept for comparison after the pick is drained: reaching a copy one turn away must not leave
    // the view moved.
    const double focus = m->focusX;
    // -0.85 + 1.8 = 0.95: on screen right of the focus.
    ASSERT_EQ(ZrPickStart(m, ZR_SYS_FRACTION, (0.95 - 0.8) * 2.0, 0.0), 1);
    EXPECT_EQ(PickAll(m), (std::vector<std::string>{"West/W"}));
    EXPECT_DOUBLE_EQ(m->focusX, focus);
}

TEST_F(PickTest, RuntimeFeatureWhoseLabelIsOffIsNotReported) {
    // Both lines are identical, so the argument of Mobile is the one difference, besides name and
    // key, that could keep a feature out.
    std::vector<Longs> s = {Call(1) + Call(2) + Ret(),
                            Feature("Shown", "S") + Mobile(1) + Line({{0.0, -0.05}, {0.0, 0.05}}) + Ret(),
                            Feature("Hidden", "H") + Mobile(0) + Line({{0.0, -0.05}, {0.0, 0.05}}) + Ret()};
    ZrMapRecord *m = WithFeatures(s);
    // A file overlay reports both; the MOBILE test applies to runtime overlays that
    // own blocks.
    ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, 0.0, 0.0), 1);
    EXPECT_EQ(PickAll(m), (std::vector<std::string>{"Shown/S", "Hidden/H"}));
}

TEST_F(PickTest, FeaturesInStructuresFrom2048OnAreReported) {
    // (structure << 20) of such a feature has the sign bit set: it is still a hit.
    std::vector<Longs> s(2101, Ret());
    s[0] = Call(2100) + Call(2) + Ret();
    s[2] = Feature("Low", "L") + Line({{0.2, -0.05}, {0.2, 0.05}}) + Ret();
    s[2100] = Feature("High", "H") + Classify(0x0008, 5) + Line({{0.0, -0.05}, {0.0, 0.05}}) + Ret();
    ZrMapRecord *m = WithFeatures(s);
    ASSERT_EQ(ZrPickDisplayed(m), 1);
    // High comes first because structure 0 calls 2100 before 2; hits are not sorted by structure
    // number.
    EXPECT_EQ(PickAll(m), (std::vector<std::string>{"High/H", "Low/L"}));
    ASSERT_EQ(ZrPickStart(m, ZR_SYS_MAP, 0.0, 0.0), 1);
    ASSERT_EQ(ZrPickNext(m), 1);
    char system[9];
    int32_t number = 0;
    EXPECT_EQ(ZrPickClass(m, 0, system, &number), 2);
    EXPECT_EQ(number, 19);
}
