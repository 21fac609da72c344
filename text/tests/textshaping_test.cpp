// Character shaping on a DIB section: marks drawn at the character origins (filled when
// picked) read back from the screen, clicks with and without Ctrl as the text tool makes
// them, rubber bands, a drag that shifts only the picked characters by the drag vector in
// the frame's own space, and XOR feedback that a second drawing takes away again.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/surface.h"
#include "text/textdraw.h"
#include "testsupport/textparaenv.h"
#include "text/textshaping.h"

namespace textshaping_test {

constexpr int32_t kSize = 84666;
constexpr double kScale = 96.0 / 254000.0;  // 96 pixels per inch

struct Shaping : ::testing::Test {
    texttest::Env env;
    TextObject *object = nullptr;
    testsupport::DibSurface surface{400, 120};
    CGIContext *ctx = nullptr;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        const int face = fmtest::FaceIndex("DejaVu Sans");
        ASSERT_GE(face, 0);
        env.env.descriptor.version = 4;  // mark half-size in edit mode 3
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        MtxSetLinear(&d.placement, kScale, 0, 0, -kScale);
        MtxSetOffset(&d.placement, 20, 30);
        d.columnCount = 1;
        d.columns[0][0] = 100000000;
        d.bottom = -100000000;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 1);
        ASSERT_NE(object, nullptr);
        TextParagraph *p = object->paragraphs.items[0];
        for (char c : std::string("Shape these")) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
        r.font.face = face;
        r.font.size = kSize;
        r.font.styleWord = 0x40;
        for (int32_t i = 0; i < p->charCount; ++i) p->ApplyFormatToCell(i, &r, s.Get(), 0);
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        object->frameRecord->editMode = (object->frameRecord->editMode & ~7u) | 3;
        object->editState->modeFrameIndex = 0;
        ctx = CGIAttachDC(surface.dc());
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override {
        if (ctx) CGIDetachDC(ctx);
        if (object) {
            FreeTextShapingRecord(object);
            DestroyTextObject(object);
        }
    }
    TextParagraph *Para() { return object->paragraphs.items[0]; }
    // The origin of a character in the frame's own space, with its shifts.
    POINT Own(int32_t i) {
        const TextLineRecord *l = object->lines.items[0];
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        POINT q;
        Para()->GetCharPosition(i, 0, l->lastChar + 1, l->x, l->baseline, j, &q, 1, 0);
        return q;
    }
    POINT Screen(int32_t i) {
        POINT q = Own(i);
        MtxTransformPoints(&q, &object->frames.items[0]->placement, 1);
        return q;
    }
    bool Marked(int32_t i) { return (Para()->Cell(i)->cellFlags & CELL_SHAPING_MARK) != 0; }
    // A click as the text tool makes it: a plain click on an unmarked character (or on
    // nothing) clears every mark first; Ctrl toggles.
    void Click(int32_t i, bool control) {
        const POINT at = Screen(i);
        int bullet = 0, marked = 0;
        if (!control) {
            const bool hit = TestShapingMarkAt(object, at.x - 3, at.y - 3, at.x + 3, at.y + 3, &bullet, &marked);
            if (!hit || !marked) ClearShapingMarks(object, ctx, 1, 1);
        }
        EXPECT_TRUE(PickShapingMark(object, ctx, at.x - 3, at.y - 3, at.x + 3, at.y + 3, control ? 2 : 0, &bullet,
                                    &marked));
    }
    std::vector<uint32_t> Pixels() {
        GdiFlush();
        return std::vector<uint32_t>(surface.bits(), surface.bits() + surface.width() * surface.height());
    }
    bool Black(int32_t i) { return (surface.pixel(Screen(i).x, Screen(i).y) & 0xFFFFFF) == 0; }
};

TEST_F(Shaping, ClicksAndRubberBands) {
    ASSERT_EQ(RedrawTextLines(object, ctx, -1), 1);
    for (int32_t i : {0, 1, 6}) EXPECT_FALSE(Black(i)) << i;  // open marks
    Click(1, false);
    Click(6, true);  // Ctrl adds
    EXPECT_TRUE(Marked(1) && Marked(6));
    EXPECT_TRUE(Black(1) && Black(6));
    // A plain click on a marked character keeps every mark.
    Click(6, false);
    EXPECT_TRUE(Marked(1) && Marked(6));
    // A plain click on an unmarked one clears the others.
    Click(3, false);
    EXPECT_TRUE(Marked(3));
    EXPECT_FALSE(Marked(1) || Marked(6));
    EXPECT_TRUE(Black(3));
    EXPECT_FALSE(Black(1) || Black(6));
    // Ctrl on a marked character unmarks it.
    Click(3, true);
    EXPECT_FALSE(Marked(3));
    EXPECT_FALSE(Black(3));
    // A band around no origin marks nothing; one around two origins marks those two.
    const POINT a = Screen(2), b = Screen(4);
    ASSERT_EQ(MarkShapingCharsInRect(object, ctx, a.x + 2, a.y - 40, a.x + 4, a.y + 40), 1);
    for (int32_t i = 0; i < Para()->charCount; ++i) EXPECT_FALSE(Marked(i)) << i;
    ASSERT_EQ(MarkShapingCharsInRect(object, ctx, a.x - 1, a.y + 10, b.x - 1, a.y - 10), 1);
    for (int32_t i = 0; i < Para()->charCount; ++i) EXPECT_EQ(Marked(i), i == 2 || i == 3) << i;
    EXPECT_TRUE(Black(2) && Black(3));
    // Nothing under the pick box: no hit.
    int bullet = 0, marked = 0;
    EXPECT_FALSE(TestShapingMarkAt(object, 390, 110, 398, 118, &bullet, &marked));
    RECT box;
    GetShapingPickBox(object, ctx, &box);
    EXPECT_EQ(box.right - box.left, 8);
}

TEST_F(Shaping, DragMovesOnlyMarkedCharacters) {
    std::vector<POINT> before;
    for (int32_t i = 0; i < Para()->charCount; ++i) before.push_back(Own(i));
    Click(2, false);
    Click(6, true);
    const POINT from = Screen(2);
    ASSERT_TRUE(BeginShapingDrag(object, from.x, from.y));
    // A drag that is started but never moved leaves the pending shift at 0.
    EXPECT_EQ(Para()->pendingShiftX, 0);
    EXPECT_EQ(Para()->pendingShiftY, 0);
    ASSERT_EQ(TrackShapingDrag(object, nullptr, from.x + 12, from.y + 30, 0, 0), 1);
    ASSERT_EQ(TrackShapingDrag(object, nullptr, from.x + 15, from.y - 6, 0, 0), 1);
    ASSERT_EQ(EndTextInteraction(object, 1), 1);
    // 15 and -6 pixels are (15, 6) / scale in the frame's own space, y upwards.
    const int32_t dx = static_cast<int32_t>(15 / kScale), dy = static_cast<int32_t>(6 / kScale);
    for (int32_t i = 0; i < Para()->charCount; ++i) {
        const POINT now = Own(i);
        const bool moved = i == 2 || i == 6;
        EXPECT_NEAR(now.x - before[i].x, moved ? dx : 0, kSize / 200 + 40) << i;
        EXPECT_NEAR(now.y - before[i].y, moved ? dy : 0, kSize / 200 + 40) << i;
    }
    EXPECT_FALSE(Para()->paraFlags & PARA_SHIFT_PENDING);
}

TEST_F(Shaping, XorFeedbackTakenAwayAgain) {
    DrawTextRunLines(object, ctx, 0, 0, 0, 1, 0);
    Click(1, false);
    Click(4, true);
    const std::vector<uint32_t> still = Pixels();
    SetROP2(surface.dc(), R2_NOTXORPEN);
    const POINT from = Screen(1);
    ASSERT_TRUE(BeginShapingDrag(object, from.x, from.y));
    ASSERT_EQ(TrackShapingDrag(object, ctx, from.x + 10, from.y + 8, 0, 1), 1);
    const std::vector<uint32_t> shown = Pixels();
    EXPECT_NE(shown, still);
    // The same feedback drawn over itself goes away.
    DrawTextRunLines(object, ctx, 0, 0, 0, 0, 0);
    EXPECT_EQ(Pixels(), still);
    DrawTextRunLines(object, ctx, 0, 0, 0, 0, 0);
    EXPECT_EQ(Pixels(), shown);
    // The next move takes the old feedback away before drawing the new one.
    ASSERT_EQ(TrackShapingDrag(object, ctx, from.x + 10, from.y + 8, 0, 1), 1);
    EXPECT_EQ(Pixels(), shown);
    ASSERT_EQ(EndTextInteraction(object, 0), 1);
    surface.saveBmp("feedback.bmp");
}

}  // namespace textshaping_test
