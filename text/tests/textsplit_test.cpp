// Breaking a text apart: the kind each text allows, the pieces repeated breaks leave,
// the offsets that keep each piece in place and the frames cut to their text.
#include <cstring>
#include <string>
#include <vector>

#include "text/textcaret.h"
#include "text/textedit.h"
#include "testsupport/textparaenv.h"
#include "text/textquery.h"
#include "text/textsplit.h"

namespace {

// Breaks text objects apart and checks both the pieces and what is left of the source. Make builds
// the source, GetTextConvertibleKind tells which kind of break it allows next, and BreakAll calls
// ConvertTextKind with that kind until the answer changes. Each break shortens the source, while
// the pieces gather in a list that TearDown destroys before the source. A test that measures
// offsets has to ensure the layout first, since baselines and character points are its reference.
struct Breaking : ::testing::Test {
    texttest::Env env;
    TextObject *object = nullptr;
    std::vector<TextObject *> made;
    const int32_t bottom = -4000000;

    void SetUp() override { ASSERT_TRUE(env.fm.ok()); }
    void TearDown() override {
        for (TextObject *o : made) DestroyTextObject(o);
        if (object) DestroyTextObject(object);
    }
    void Make(const char *text, bool freeText = false) {
        TextFlowFrame d = texttest::ColumnFrame(4000000, bottom);
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), freeText ? 1 : 0);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(InsertTextString(object, text), 0);
        // Each text starts from the same empty selection at its beginning, whatever the insertion
        // left behind.
        object->editState->selection = {0, 0, 0, 0};
    }
    // Joining paragraphs with '|' and showing a bullet cell as '*' lets one string comparison
    // check the characters and the paragraph structure together.
    static std::string Text(const TextObject *o) {
        std::string s;
        for (int32_t i = 0; i < o->paragraphs.count; ++i) {
            if (i) s += '|';
            const TextParagraph *p = o->paragraphs.items[i];
            for (int32_t k = 0; k < p->charCount; ++k)
                s += TextCharStore::CellKind(p->Cell(k)) == CELL_KIND_BULLET ? '*' : static_cast<char>(p->Cell(k)->code);
        }
        return s;
    }
    // Breaks while the kind stays; the pieces' texts in the order they were made.
    std::vector<std::string> BreakAll(int kind, std::vector<POINT> *offsets = nullptr) {
        std::vector<std::string> pieces;
        // The kind is asked again after each break because losing a piece can change it: "one|two"
        // allows a paragraph break, the "one" left over only a character break. A refused break
        // has to leave the loop, or the unchanged kind would keep it running.
        while (GetTextConvertibleKind(object) == kind) {
            TextObject *piece = nullptr;
            // Preset to -1 so that an offset the call never wrote can't pass for an expected 0.
            POINT offset = {-1, -1};
            if (!ConvertTextKind(object, kind, &piece, &offset)) {
                ADD_FAILURE() << "break failed";
                break;
            }
            made.push_back(piece);
            pieces.push_back(Text(piece));
            if (offsets) offsets->push_back(offset);
        }
        return pieces;
    }
};

TEST_F(Breaking, KindsOfTexts) {
    const struct {
        const char *text;
        bool freeText;
        int kind;
    } cases[] = {
        {"one\rtwo\rthree", false, TEXT_BREAK_PARAGRAPH},
        {"hello world", false, TEXT_BREAK_WORD},
        {"abcd", false, TEXT_BREAK_CHARACTER},
        {"a", false, TEXT_BREAK_NONE},
        {"", false, TEXT_BREAK_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (object) DestroyTextObject(object);
        // Cleared at once, so nothing can reach the destroyed object before the next case stores
        // its own.
        object = nullptr;
        if (*c.text) {
            Make(c.text, c.freeText);
        } else {
            TextFlowFrame d = texttest::ColumnFrame(4000000, bottom);
            object = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
        }
        EXPECT_EQ(GetTextConvertibleKind(object), c.kind);
    }
    // The last case left the empty text in place, which allows no break. The pointer starts as a
    // non-null dummy, so finding null afterwards proves that a refusal clears it.
    TextObject *piece = reinterpret_cast<TextObject *>(1);
    POINT offset;
    EXPECT_FALSE(ConvertTextKind(object, TEXT_BREAK_CHARACTER, &piece, &offset));
    EXPECT_EQ(piece, nullptr);
}

TEST_F(Breaking, ParagraphsBreakOffFromTheEnd) {
    Make("one\rtwo\rthree");
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    std::vector<int32_t> baselines;
    for (int32_t i = 0; i < object->lines.count; ++i) baselines.push_back(object->lines.items[i]->baseline);
    ASSERT_EQ(baselines.size(), 3u);
    // The wrong kind is refused.
    TextObject *piece = nullptr;
    POINT offset;
    EXPECT_FALSE(ConvertTextKind(object, TEXT_BREAK_WORD, &piece, &offset));
    std::vector<POINT> offsets;
    EXPECT_EQ(BreakAll(TEXT_BREAK_PARAGRAPH, &offsets), (std::vector<std::string>{"three", "two"}));
    EXPECT_EQ(Text(object), "one");
    ASSERT_EQ(offsets.size(), 2u);
    // Each piece's line stood lower in the source than it stands in its own text.
    EXPECT_EQ(offsets[0].x, 0);
    // Y grows upwards, so a lower line has a smaller baseline and the offset is negative:
    // baselines of -80000 and -280000 give -200000.
    EXPECT_EQ(offsets[0].y, baselines[2] - baselines[0]);
    EXPECT_EQ(offsets[1].y, baselines[1] - baselines[0]);
    // Frames end two points below what is left in them.
    EXPECT_EQ(object->frames.items[0]->bottom, (baselines[1] - baselines[0]) - 7055);
    // The first piece takes the uncut source frame, with its bottom raised as far as its line
    // moved up. A move of 200000 turns -4000000 into -3800000.
    EXPECT_EQ(made[0]->frames.items[0]->bottom, bottom + (baselines[0] - baselines[2]));
    // Before this break the source frame was already cut to two lines, so that bottom is the
    // starting point. With 100000 between baselines, -200000 - 7055 raised by 100000 gives
    // -107055. The 7055 is two points at 254000 units an inch: 2 * 254000 / 72, fraction dropped.
    EXPECT_EQ(made[1]->frames.items[0]->bottom, (baselines[2] - baselines[0]) - 7055 + (baselines[0] - baselines[1]));
    EXPECT_EQ(GetTextConvertibleKind(object), TEXT_BREAK_CHARACTER);
}

TEST_F(Breaking, WordsAndCharacters) {
    Make("hello world");
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    const TextParagraph *p = object->paragraphs.items[0];
    int32_t before = 0;
    // Six cells cover "hello" and the space after it, which stays with the first word.
    for (int32_t i = 0; i < 6; ++i) before += p->Cell(i)->advance;
    std::vector<POINT> offsets;
    EXPECT_EQ(BreakAll(TEXT_BREAK_WORD, &offsets), (std::vector<std::string>{"world"}));
    EXPECT_EQ(Text(object), "hello ");
    ASSERT_EQ(offsets.size(), 1u);
    // The piece stood after the first word: its own line starts where the text's did.
    EXPECT_EQ(offsets[0].x, -before);
    EXPECT_EQ(offsets[0].y, 0);
    EXPECT_EQ(object->frames.items[0]->bottom, bottom) << "no vertical move, no frame change";

    // The second half needs a new source, so the first one is torn down by hand. Without the clear
    // and the null below, the fixture's own TearDown would destroy the same objects twice.
    TearDown();
    made.clear();
    object = nullptr;
    Make("abcd");
    EXPECT_EQ(BreakAll(TEXT_BREAK_CHARACTER), (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_EQ(Text(object), "a");
    EXPECT_EQ(GetTextConvertibleKind(object), TEXT_BREAK_NONE);
}

TEST_F(Breaking, FreeTextLinesLoseTheirReturn) {
    Make("first\rsecond", true);
    // In free text the return stays inside a single paragraph and only starts a new line, so this
    // text breaks by lines and not by paragraphs.
    ASSERT_EQ(object->paragraphs.count, 1);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_EQ(object->lines.count, 2);
    const int32_t y0 = object->lines.items[0]->baseline, y1 = object->lines.items[1]->baseline;
    std::vector<POINT> offsets;
    EXPECT_EQ(BreakAll(TEXT_BREAK_LINE, &offsets), (std::vector<std::string>{"second"}));
    EXPECT_EQ(Text(object), "first");
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0].y, y1 - y0);
    EXPECT_EQ(object->frames.items[0]->bottom, bottom) << "free text keeps its frame";
}

TEST_F(Breaking, BulletBreaksOffAndTheTextKeepsItsPlace) {
    Make("item text");
    TextParagraph *p = object->paragraphs.items[0];
    TextFormatRecord r = texttest::Record(TF_BULLET);
    {
        // The block ends the style access before DeriveStyle runs. Copying the current bullet
        // first keeps its other fields as the style has them.
        TextStyleAccess s(p, p->styleNumber);
        r.bullet = s.Get()->bullet;
    }
    r.bullet.present = 1;
    r.bullet.code = 'o';
    ASSERT_NE(p->DeriveStyle(&r), -1);
    ASSERT_EQ(p->SyncBullet(0, 0, 0), 1);
    MarkTextLines(object, 0, 3);
    ASSERT_EQ(Text(object), "*item text");
    ASSERT_EQ(GetTextConvertibleKind(object), TEXT_BREAK_BULLET);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    // Index 1 is the 'i' of "item", because the bullet cell holds index 0. Once the bullet is gone
    // the same letter has index 0, which is why the later call asks for that one.
    const POINT textBefore = TextCharPointOnLine(object, 0, 0, 1);
    TextObject *piece = nullptr;
    POINT offset = {-1, -1};
    ASSERT_TRUE(ConvertTextKind(object, TEXT_BREAK_BULLET, &piece, &offset));
    made.push_back(piece);
    EXPECT_EQ(Text(piece), "* ");
    EXPECT_EQ(Text(object), "item text");
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    const POINT textAfter = TextCharPointOnLine(object, 0, 0, 0);
    EXPECT_EQ(textAfter.x, textBefore.x);
    EXPECT_EQ(GetTextConvertibleKind(object), TEXT_BREAK_WORD);
}

}  // namespace
