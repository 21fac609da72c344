// Formats over ranges and the run-attribute query as tables: faces read over paragraphs,
// the caret's pending typing format, bullets that move the caret, the line marks a
// format leaves; and the edit modes' overrides and bounds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "text/textcaret.h"
#include "text/textedit.h"
#include "text/textoutline.h"
#include "testsupport/textparaenv.h"
#include "text/textquery.h"
#include "text/textrange.h"
#include "text/textundo.h"

namespace {

// Answers -1, no break point, for any word, so line breaking in these tests does not depend on
// hyphenation rules.
int NoHyphens(const uint16_t *, int, int) { return -1; }

// Fixture around one text object, which it owns. Make builds the object, Faces and Bullet shape
// its paragraphs directly, and Edit and Select put it in an edit mode with a chosen selection.
// TearDown destroys whatever object still points to, so a test that destroys its object must set
// the pointer to null or call Make again.
struct Formats : ::testing::Test {
    texttest::Env env;
    TextObject *object = nullptr;
    int mono = -1, sans = -1;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        mono = fmtest::FaceIndex("DejaVu Sans Mono");
        sans = fmtest::FaceIndex("DejaVu Sans");
        ASSERT_GE(mono, 0);
        ASSERT_GE(sans, 0);
        SetTextHyphenPointProc(NoHyphens);
    }
    void TearDown() override {
        // The hyphenation hook is set without naming an object, so it is taken out again here to
        // keep it from reaching later tests.
        SetTextHyphenPointProc(nullptr);
        if (object) DestroyTextObject(object);
    }
    // Builds one frame with a single column 3000000 wide and as high; bottom is negative because y
    // grows upward. Each '\r' in the text starts a new paragraph. The frame's id of 1 is what
    // FindTextFrameIndex looks up later.
    void Make(const char *text, int freeText = 0) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        d.columnCount = 1;
        d.equalColumns = 1;
        d.frameId = 1;
        d.columns[0][0] = 3000000;
        d.bottom = -3000000;
        object = CreateTextObject(&env.env, &d, freeText ? GetFreeTextStyle(env.table.get()) : env.FrameStyle(), freeText);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(InsertTextString(object, text), 0);
    }
    // Faces per character: 'm' the monospaced face, 's' the proportional one.
    void Faces(int32_t paragraph, const char *pattern) {
        TextParagraph *p = object->paragraphs.items[paragraph];
        TextStyleAccess s(p, p->styleNumber);
        // Stops at the end of the pattern or of the paragraph, whichever comes first, so
        // characters beyond a short pattern keep the face they had.
        for (int32_t i = 0; pattern[i] && i < p->charCount; ++i) {
            TextFormatRecord r = texttest::Record(TF_FACE);
            r.font.face = pattern[i] == 'm' ? mono : sans;
            p->ApplyFormatToCell(i, &r, s.Get(), 0);
        }
        // Another face brings other advances, so the paragraph is measured again before anything
        // is laid out or read from it.
        p->Measure(0, p->charCount - 1);
    }
    // Gives a paragraph a bullet without the range functions: a derived style carries the bullet,
    // then SyncBullet brings the cells into line with it. The bullet takes cell 0, so the text's
    // own characters move up by one.
    void Bullet(int32_t paragraph) {
        TextParagraph *p = object->paragraphs.items[paragraph];
        TextFormatRecord r = texttest::Record(TF_BULLET);
        {
            TextStyleAccess s(p, p->styleNumber);
            // Copies the style's bullet first, so that only present and code differ from it. The
            // copy also lets the style access end with this block, before DeriveStyle runs.
            r.bullet = s.Get()->bullet;
        }
        r.bullet.present = 1;
        r.bullet.code = 'o';
        ASSERT_NE(p->DeriveStyle(&r), -1);
        ASSERT_EQ(p->SyncBullet(0, 0, 0), 1);
    }
    // Builds the same bullet format as Bullet but applies nothing, for tests that send it through
    // ApplyTextFormatToRange.
    TextFormatRecord BulletRecord(int32_t paragraph) {
        TextParagraph *p = object->paragraphs.items[paragraph];
        TextFormatRecord r = texttest::Record(TF_BULLET);
        TextStyleAccess s(p, p->styleNumber);
        r.bullet = s.Get()->bullet;
        r.bullet.present = 1;
        r.bullet.code = 'o';
        return r;
    }
    void Edit() { ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1); }
    // Takes the anchor's paragraph and character, then the caret's. It writes the selection
    // straight into the edit state, so the edit flags stay as they were, unlike a move through
    // MoveTextCaret.
    void Select(int32_t ap, int32_t ac, int32_t cp, int32_t cc) { object->editState->selection = {ap, ac, cp, cc}; }
    // Reads the face in effect, resolved from the character and the paragraph's style together.
    int32_t FaceAt(int32_t paragraph, int32_t i) {
        TextParagraph *p = object->paragraphs.items[paragraph];
        TextStyleAccess s(p, p->styleNumber);
        return p->EffFace(i, s.Get());
    }
};

TEST_F(Formats, ReadingRanges) {
    Make("alpha beta\rgamma delta");
    Faces(0, "mmmmmmmmmm");
    Faces(1, "sssssssssss");
    Edit();
    struct Row {
        int32_t ap, ac, cp, cc;
        int result;
        // Whether the face group is reported. A group whose value differs within the range is left
        // out of groupMask, so its field must not be read; the size is the same throughout and is
        // reported in each row.
        bool face;
        int32_t faceValue;
    } rows[] = {
        {0, 0, 1, 11, 1, false, 0},  // two faces over two paragraphs
        {0, 1, 0, 4, 1, true, mono}, {1, 0, 1, 3, 1, true, sans},
        {0, 3, 0, 3, 1, true, mono},  // a caret reads the character before it
        {1, 0, 1, 0, 1, true, sans},
    };
    for (const Row &r : rows) {
        Select(r.ap, r.ac, r.cp, r.cc);
        TextFormatRecord f;
        std::memset(&f, 0, sizeof f);
        // The third argument is 0, so the selection decides the range and the two frame indexes do
        // not matter. The last argument asks for the moved flag to be cleared, which the check
        // after the loop relies on.
        EXPECT_EQ(GetTextRangeFormat(object, &f, 0, 0, 0, 1), r.result);
        EXPECT_EQ((f.groupMask & TF_FACE) != 0, r.face) << r.ap << "," << r.ac << " " << r.cp << "," << r.cc;
        EXPECT_TRUE(f.groupMask & TF_SIZE);
        if (r.face) {
            EXPECT_EQ(f.font.face, r.faceValue);
        }
    }
    EXPECT_FALSE(object->editState->editFlags & TEXT_EDIT_SELECTION_MOVED);  // cleared when asked
    // The whole text by frames, as the graphic layer reads it.
    LeaveTextEditMode(object, nullptr, nullptr);
    TextFormatRecord whole;
    const int32_t frame = FindTextFrameIndex(object, 1);
    EXPECT_EQ(GetTextRangeFormat(object, &whole, 1, frame, frame, 0), 1);
    EXPECT_FALSE(whole.groupMask & TF_FACE);
}

TEST_F(Formats, EmptyParagraphReadsItsStyle) {
    Make("x\r\ry");
    Edit();
    // A caret in a paragraph with no characters still counts as a successful read, returning 1,
    // unlike the selection read further down.
    Select(1, 0, 1, 0);
    TextFormatRecord caret;
    EXPECT_EQ(GetTextRangeFormat(object, &caret, 0, 0, 0, 0), 1);
    // A range that marks no character gives the full style and 0.
    object->frameRecord->editMode = 0;
    TextParagraph *empty = object->paragraphs.items[1];
    TextFormatRecord f;
    std::memset(&f, 0, sizeof f);
    ASSERT_EQ(object->paragraphs.count, 3);
    TextFormatRecord r = texttest::Record(TF_SIZE);
    // An unusual size put on the empty paragraph alone, so reading it back shows that the format
    // came from that paragraph's style.
    r.font.size = 123456;
    ASSERT_NE(empty->DeriveStyle(&r), -1);
    // Only the empty middle paragraph: frames cannot pick it, so read through the selection
    // of an edit mode spanning nothing but it.
    object->frameRecord->editMode = 1;
    // From the start of the empty paragraph to the start of the next, the selection crosses a
    // paragraph break but no character. The call returns 0 and still fills in the record.
    Select(1, 0, 2, 0);
    EXPECT_EQ(GetTextRangeFormat(object, &f, 0, 0, 0, 0), 0);
    EXPECT_EQ(f.font.size, 123456);
}

TEST_F(Formats, BulletsAndTheCaret) {
    Make("one\rtwo");
    Bullet(1);
    Edit();
    // Reading at character 0 of a bulleted paragraph reads character 1.
    Faces(1, "smmm");
    Select(1, 0, 1, 0);
    TextFormatRecord f;
    ASSERT_EQ(GetTextRangeFormat(object, &f, 0, 0, 0, 0), 1);
    EXPECT_EQ(f.font.face, mono);
    // A bullet applied at a caret moves it right; taken away, back left.
    Select(0, 2, 0, 2);
    // The copy of the style's bullet is kept in b and reused: switching present between 1 and 0
    // adds and removes the same bullet.
    TextFormatRecord b = BulletRecord(0);
    ASSERT_EQ(ApplyTextFormatToRange(object, &b, 0, 0, 0), 1);
    ASSERT_EQ(TextCharStore::CellKind(object->paragraphs.items[0]->Cell(0)), (int)CELL_KIND_BULLET);
    // The bullet went in at cell 0, so the same place in the text is now one higher, 2 becoming 3.
    // Anchor and caret must move together, or the caret would turn into a selection.
    EXPECT_EQ(object->editState->selection.caretChar, 3);
    EXPECT_EQ(object->editState->selection.anchorChar, 3);
    b.bullet.present = 0;
    ASSERT_EQ(ApplyTextFormatToRange(object, &b, 0, 0, 0), 1);
    EXPECT_EQ(object->editState->selection.caretChar, 2);
    // Over a selection the start moves the same way.
    Select(0, 1, 1, 2);
    b.bullet.present = 1;
    ASSERT_EQ(ApplyTextFormatToRange(object, &b, 0, 0, 0), 1);
    // The bullet added to the first paragraph shifts the anchor from 1 to 2.
    EXPECT_EQ(object->editState->selection.anchorChar, 2);
    EXPECT_EQ(object->editState->selection.caretChar, 2);  // the second paragraph had its bullet already
}

TEST_F(Formats, FaceAtACaretReachesTheNextTypedCharacter) {
    Make("abcd");
    Faces(0, "ssss");
    Edit();
    Select(0, 2, 0, 2);
    TextFormatRecord r = texttest::Record(TF_FACE);
    r.font.face = mono;
    // With nothing selected there is no character to change, so the face is kept as a pending
    // format in the edit state. Reads at the caret report it, and the next typed character takes
    // it and uses it up.
    ASSERT_EQ(ApplyTextFormatToRange(object, &r, 0, 0, 0), 1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(FaceAt(0, i), sans) << i;  // no character changed
    TextFormatRecord read;
    ASSERT_EQ(GetTextRangeFormat(object, &read, 0, 0, 0, 0), 1);
    EXPECT_EQ(read.font.face, mono);
    ASSERT_EQ(InsertTextChar(object, 'Z', nullptr, nullptr), 0);
    // The new character sits at index 2, where the caret was; its neighbours keep the proportional
    // face, which shows that the format reached only the typed one.
    EXPECT_EQ(FaceAt(0, 2), mono);
    EXPECT_EQ(FaceAt(0, 1), sans);
    EXPECT_EQ(FaceAt(0, 3), sans);
    EXPECT_FALSE(object->editState->editFlags & TEXT_EDIT_TYPING_FORMAT);
    // A caret move drops a pending format.
    ASSERT_EQ(ApplyTextFormatToRange(object, &r, 0, 0, 0), 1);
    ASSERT_TRUE(object->editState->editFlags & TEXT_EDIT_TYPING_FORMAT);
    // The pending format belongs to the place where it was set, so moving away must not carry it
    // along.
    ASSERT_EQ(MoveTextCaret(object, nullptr, 2), 0);
    EXPECT_FALSE(object->editState->editFlags & TEXT_EDIT_TYPING_FORMAT);
}

TEST_F(Formats, SpaceAfterMarksOneLineMore) {
    Make("first\rsecond\rthird");
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    // One line for each paragraph, so the line indexes below are also paragraph indexes.
    ASSERT_EQ(object->lines.count, 3);
    Edit();
    struct Row {
        uint32_t groups;
        // Expected state of the line after the formatted paragraph: 2 when the format reached it
        // too, 0 when it was left alone. Space after a paragraph moves the line below, while
        // alignment stays within its own paragraph.
        int nextState;
    } rows[] = {{TF_SPACE_AFTER, 2}, {TF_ALIGNMENT, 0}};
    for (const Row &row : rows) {
        // Laying out again brings the states back to 0, so marks left by the row before cannot
        // pass for marks of this one.
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        ASSERT_EQ(GetTextLineState(object->lines.items[1]), 0);
        Select(0, 1, 0, 3);
        // The record gets both values below, but only the group named here takes effect.
        TextFormatRecord r = texttest::Record(row.groups);
        r.spaceAfter = 500000;
        r.alignment = 2;
        ASSERT_EQ(ApplyTextFormatToRange(object, &r, 0, 0, 0), 1);
        EXPECT_EQ(GetTextLineState(object->lines.items[0]), 2);
        EXPECT_EQ(GetTextLineState(object->lines.items[1]), row.nextState) << std::hex << row.groups;
        EXPECT_EQ(GetTextLineState(object->lines.items[2]), 0);
    }
}

TEST_F(Formats, RunAttributesCountFaces) {
    struct Row {
        const char *faces;
        char expected;
    } rows[] = {{"mmmss", 'm'}, {"sssmm", 's'}, {"mmss", 'm'}, {"ssmm", 's'}};
    for (const Row &r : rows) {
        Make("abcde");
        Faces(0, r.faces);
        int32_t face = -1, count = -1, visible = -1, size = 0, number = -1;
        ASSERT_EQ(GetTextRunAttributes(object, 0, nullptr, nullptr, &face, nullptr, &size, &number, &count, &visible,
                                       nullptr, nullptr, 0),
                  1);
        EXPECT_EQ(face, r.expected == 'm' ? mono : sans) << r.faces;
        EXPECT_EQ(count, 5);
        EXPECT_EQ(visible, 5);
        EXPECT_EQ(number, object->paragraphs.items[0]->styleNumber);
        DestroyTextObject(object);
        // The next round makes a new object, and a failure before that must not leave TearDown a
        // pointer to a destroyed one.
        object = nullptr;
    }
    // One empty paragraph answers from the style with counts 0.
    Make("x");
    object->paragraphs.items[0]->DeleteRange(0, 1);
    int32_t count = -1, size = 0, largest = 0, face = -1;
    // Starts at 1 on each side, so the check for zeros at the end shows that the call wrote the
    // rectangle.
    RECT bounds = {1, 1, 1, 1};
    ASSERT_EQ(GetTextRunAttributes(object, 0, nullptr, nullptr, &face, nullptr, &size, nullptr, &count, nullptr,
                                   &largest, &bounds, 0),
              1);
    const TextFormatRecord *style = GetTextStyleFormat(object, object->paragraphs.items[0]->styleNumber);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(face, style->font.face);
    EXPECT_EQ(size, style->font.size);
    EXPECT_EQ(largest, style->font.size);
    // Pairs with GetTextStyleFormat above. The style pointer is used only before this call, and
    // the paragraph still names the same style.
    ReleaseTextStyleFormat(object, object->paragraphs.items[0]->styleNumber);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bounds.left | bounds.right | bounds.top | bounds.bottom, 0);
}

TEST_F(Formats, KerningSteps) {
    Make("abcdef");
    EXPECT_EQ(StepTextKerning(object, 1, nullptr), 1);  // outside an edit mode
    Edit();
    // Kerning sits on a character and acts on the space after it, so the last selected character
    // is left out: 1 to 4 changes cells 1 and 2, not 3.
    Select(0, 1, 0, 4);  // b, c, d: the space after d stays
    ASSERT_EQ(StepTextKerning(object, 1, nullptr), 0);
    std::vector<int> kerning;
    for (int32_t i = 0; i < 6; ++i) kerning.push_back(TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(i)));
    EXPECT_EQ(kerning, (std::vector<int>{0, 1, 1, 0, 0, 0}));
    // A bare caret steps the character before it, here f at index 5.
    Select(0, 6, 0, 6);
    ASSERT_EQ(StepTextKerning(object, -1, nullptr), 0);
    EXPECT_EQ(TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(5)), -1);

    // Where no character would change (a caret at character 0 has none before it, a
    // selection of one character keeps the space after it), nothing is done: no undo
    // step, the text not marked modified.
    const struct {
        const char *what;
        int32_t anchor, caret;
    } nothing[] = {{"caret at character 0", 0, 0}, {"one character selected", 2, 3}};
    for (const auto &c : nothing) {
        SCOPED_TRACE(c.what);
        Select(0, c.anchor, 0, c.caret);
        // The steps above changed the text, so the flag is cleared first; if it is set afterwards,
        // this call set it.
        object->editState->editFlags &= ~static_cast<uint32_t>(TEXT_EDIT_MODIFIED);
        char before[64] = "", after[64] = "";
        GetUndoActionName(object, before, sizeof before);
        std::vector<int> was;
        for (int32_t i = 0; i < 6; ++i) was.push_back(TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(i)));
        // Returns 1 for nothing done, the same answer as outside an edit mode; a step that changes
        // something returns 0.
        EXPECT_EQ(StepTextKerning(object, 1, nullptr), 1);
        std::vector<int> now;
        for (int32_t i = 0; i < 6; ++i) now.push_back(TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(i)));
        EXPECT_EQ(now, was);
        EXPECT_EQ(object->editState->editFlags & TEXT_EDIT_MODIFIED, 0u);
        GetUndoActionName(object, after, sizeof after);
        EXPECT_STREQ(after, before) << "no undo step pushed";
    }
}

TEST_F(Formats, EditModesAndOverrides) {
    Make("some text here");
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    TextFormatRecord *stored = new TextFormatRecord(texttest::Record(TF_SIZE));
    stored->font.size = 200000;
    object->frameRecord->storedOverride = stored;
    object->frameRecord->frameFlags |= FRAME_STORED_OVERRIDE;
    // A stored override takes effect only inside an edit mode: it is null here, active after Edit,
    // and null again after leaving.
    EXPECT_EQ(object->paragraphs.items[0]->ActiveOverride(), nullptr);
    Edit();
    const TextFormatRecord *active = object->paragraphs.items[0]->ActiveOverride();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->font.size, 200000);
    EXPECT_EQ(object->editState->lastValidLine, -1);  // broken again with the override
    // A second mode cannot be entered while one is on: the call returns 0 and mode 1 stays in
    // force.
    EXPECT_EQ(SetTextEditMode(object, 2, 0, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(GetTextEditMode(object), 1);
    // Makes the lines valid again, so the -1 checked after leaving is not simply the one that
    // entering left behind.
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    LeaveTextEditMode(object, nullptr, nullptr);
    EXPECT_EQ(object->paragraphs.items[0]->ActiveOverride(), nullptr);
    // Without the override the sizes differ again, so leaving has to invalidate the lines just as
    // entering did.
    EXPECT_EQ(object->editState->lastValidLine, -1);
    EXPECT_EQ(GetTextEditMode(object), 0);
}

TEST_F(Formats, FreeTextInPlaceAndRotatedBounds) {
    Make("free text", 1);
    ASSERT_EQ(SetTextEditMode(object, 2, 0, nullptr, 1, 0, 0), 1);
    EXPECT_TRUE(object->frameRecord->frameFlags & FRAME_IN_PLACE);
    LeaveTextEditMode(object, nullptr, nullptr);
    EXPECT_FALSE(object->frameRecord->frameFlags & FRAME_IN_PLACE);

    // A quarter turn, which makes the comparison simple: the width in the frame becomes the height
    // outside it, and the reverse.
    MtxRotate(&object->frames.items[0]->placement, 90000000);
    Edit();
    // The order is left, top, right, bottom, with y growing upward, so the height is top minus
    // bottom. The values are read before leaving the mode, which hands out the turned rectangle.
    const int32_t *b = object->editState->bounds;
    const int32_t width = b[2] - b[0], height = b[1] - b[3];
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // With equal sides the swap could not be told from no turn at all.
    ASSERT_NE(width, height);
    RECT out;
    LeaveTextEditMode(object, nullptr, &out);
    // The tolerance of 2 leaves room for rounding when the corners are turned.
    EXPECT_NEAR(out.right - out.left, height, 2);
    EXPECT_NEAR(out.top - out.bottom, width, 2);
}

TEST_F(Formats, PathPlacementGivesTheFrameItsBounds) {
    Make("Ab", 1);
    Faces(0, "mm");
    int32_t count = 0;
    POINT *points = nullptr;
    uint8_t *types = nullptr;
    TextOutlineHandle *handles = nullptr;
    TextOutlinePosition *positions = nullptr;
    ASSERT_TRUE(GetTextPathPlacement(object, &count, &points, &types, &handles, &positions, 1, 0, 1));
    ASSERT_GT(count, 0);
    EXPECT_TRUE(object->editState->editFlags & TEXT_EDIT_PATH_VALID);
    // Starts from the first point rather than from zeros, which would wrongly pull the origin into
    // the box. As y grows upward, top takes the largest y and bottom the smallest.
    RECT fromPoints = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 0; i < count; ++i) {
        fromPoints.left = std::min<LONG>(fromPoints.left, points[i].x);
        fromPoints.right = std::max<LONG>(fromPoints.right, points[i].x);
        fromPoints.top = std::max<LONG>(fromPoints.top, points[i].y);
        fromPoints.bottom = std::min<LONG>(fromPoints.bottom, points[i].y);
    }
    RECT bounds;
    // For free text with a path the frame's bounds are the extent of the outline points, so they
    // must match exactly the box built above.
    ASSERT_EQ(GetTextFrameBounds(object, 0, &bounds, 1, 0), 1);
    EXPECT_EQ(std::make_tuple(bounds.left, bounds.top, bounds.right, bounds.bottom),
              std::make_tuple(fromPoints.left, fromPoints.top, fromPoints.right, fromPoints.bottom));
    // The glyphs stand on the baseline of the first line, the capital reaching up.
    EXPECT_GT(fromPoints.top, object->lines.items[0]->baseline);
    std::free(points);
    std::free(types);
    std::free(positions);
    // The handles have their own release function, while the three arrays before them are freed
    // with std::free.
    FreeTextOutlineHandles(handles);
    // Frame text answers with no path.
    DestroyTextObject(object);
    Make("Ab");
    EXPECT_FALSE(GetTextPathPlacement(object, &count, &points, &types, nullptr, nullptr, 1, 0, 1));
    EXPECT_EQ(count, 0);
    // Frame text takes its bounds from the column set in Make, not from its glyphs: 0 to 3000000
    // across and 0 down to -3000000.
    ASSERT_EQ(GetTextFrameBounds(object, 0, &bounds, 0, 0), 1);
    EXPECT_EQ(std::make_tuple(bounds.left, bounds.top, bounds.right, bounds.bottom),
              std::make_tuple(0L, 0L, 3000000L, -3000000L));
}

}  // namespace
