// Damaged overlays read, added and drawn the way the map server does it: each comes
// back from the refresh having drawn nothing, with one line in the log, and a sound
// overlay drawn next shows as it should. The overlays are written by
// tests/fixtures/dlwriter.py (write-robust), one slot each.
#include "engine/tests/zrdrawtestutil.h"

#include "engine/dlist/dldb.h"

namespace {

using drawtest::DrawnMap;

class DamagedOverlay : public drawtest::DisplayTest {
protected:
    void SetUp() override {
        Start({"branch_far.zr", "compare_b16.zr", "compare_f32.zr", "branch_back.zr", "huge_expansion.zr",
               "sound.zr"});
    }

    // The sound overlay's red square on a map of its own, with the paper round it.
    void ExpectSoundOverlayDrawn() {
        DrawnMap m(200, 160);
        ZrOverlayRecord *sound = ZrReadOverlay("sound.zr");
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(m.Show(sound));
        std::remove("ZRDEBUG.LOG");
        m.Refresh();
        EXPECT_EQ(m.At(0.0, 0.0), drawtest::kRed);
        EXPECT_EQ(m.At(0.4, -0.4), drawtest::kRed);
        EXPECT_EQ(m.At(0.7, 0.0), drawtest::kPaper);
        EXPECT_EQ(m.surface.count(drawtest::kPaper) + m.surface.count(drawtest::kRed), 200 * 160);
        EXPECT_EQ(drawtest::FailureLines(drawtest::ReadLog()), 0) << drawtest::ReadLog();
        EXPECT_EQ(m.PickAt(0.0, 0.0), (std::multiset<std::string>{"SQUARE"}));
        EXPECT_EQ(ZrRemoveOverlay(m.map, sound), 1);
        EXPECT_EQ(ZrCloseOverlay(sound), 1);
    }
};

TEST_F(DamagedOverlay, RefreshReturnsDrawsNothingAndLogsOneLine) {
    struct Case {
        const char *file;
        const char *line;  // the start of the one failure line
    } cases[] = {
        {"branch_far.zr", "*dl_display: structure 0 branches outside itself at byte 12"},
        {"compare_b16.zr", "*dl_display(COMPARE): class word 65535 outside the 64 of the table"},
        {"compare_f32.zr", "*dl_display(COMPARE): class word 536870912 outside the 64 of the table"},
        {"branch_back.zr", "*dl_display: structure 0 goes on without end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        {
            DrawnMap m(200, 160);
            ZrOverlayRecord *o = ZrReadOverlay(c.file);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->kind, ZR_OVL_FILE);
            ASSERT_TRUE(m.Show(o));
            std::remove("ZRDEBUG.LOG");
            EXPECT_EQ(m.Refresh(), 0);
            const std::string log = drawtest::ReadLog();
            EXPECT_EQ(drawtest::FailureLines(log), 1) << log;
            EXPECT_NE(log.find(std::string("ZrDebug: ") + c.line), std::string::npos) << log;
            EXPECT_EQ(m.surface.count(drawtest::kPaper), 200 * 160) << "nothing drawn";
            // Picking runs the same list: it finds nothing and comes back too.
            EXPECT_TRUE(m.PickAll().empty());
            EXPECT_EQ(ZrRemoveOverlay(m.map, o), 1);
            EXPECT_EQ(ZrCloseOverlay(o), 1);
        }
        ExpectSoundOverlayDrawn();
    }
}

TEST_F(DamagedOverlay, ExpansionBeyondWhatTheBlockCanGiveIsRefusedBeforeAllocating) {
    // The only structure claims 0x7FFFFFF0 bytes from a run-length block of 4: it
    // cannot be loaded, so the data base has no overlay header and is read as a
    // foreign overlay, which an empty map does not take.
    std::remove("ZRDEBUG.LOG");
    ZrOverlayRecord *o = ZrReadOverlay("huge_expansion.zr");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, ZR_OVL_FOREIGN);
    const std::string log = drawtest::ReadLog();
    EXPECT_EQ(drawtest::FailureLines(log), 1) << log;
    EXPECT_NE(log.find("ZrDebug: *dldb_load_structure: structure 0 is damaged (2147483632 bytes claimed"),
              std::string::npos)
        << log;
    EXPECT_EQ(o->db->slots[0].buffer, nullptr);
    {
        DrawnMap m(200, 160);
        EXPECT_FALSE(m.Show(o));
        EXPECT_EQ(m.Refresh(), 0);
        EXPECT_EQ(m.surface.count(drawtest::kPaper), 200 * 160);
    }
    EXPECT_EQ(ZrCloseOverlay(o), 1);
    ExpectSoundOverlayDrawn();
}

}  // namespace
