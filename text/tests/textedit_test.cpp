// Editing a text object: refusals at the paragraph limit, the too-long join seen by the
// message-box seam, strings with CR and LF, bullets under Backspace, and random scripts
// of typing, breaks and deletes against a plain list of strings.
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/surface.h"
#include "text/textcaret.h"
#include "text/textdraw.h"
#include "text/textedit.h"
#include "testsupport/textparaenv.h"
#include "testsupport/msgboxes.h"
#include "testsupport/testfiles.h"

namespace {

// Each test starts on a fresh object with one rectangular frame. The helpers write the selection
// straight into editState and read the paragraphs back as plain strings, so a test can set a
// position, call one editing function and compare text.
struct Editing : ::testing::Test {
    texttest::Env env;
    TextObject *object = nullptr;
    std::unique_ptr<testsupport::MessageBoxRecorder> boxes;

    // Tests with a table of cases also call this by hand for an empty text. TearDown has to run
    // first there, because object is overwritten here without being released.
    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        boxes.reset(new testsupport::MessageBoxRecorder);
        TextFlowFrame d;
        // Everything not set below must be zero, including the pointer members that a rectangular
        // frame leaves unused.
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        d.columnCount = 1;
        d.equalColumns = 1;
        d.columns[0][0] = 400000;
        d.columns[0][1] = 0;
        d.bottom = -4000000;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
        ASSERT_NE(object, nullptr);
        // A new object already holds a paragraph, so the tests may use paragraph 0 before
        // inserting anything.
        ASSERT_GE(object->paragraphs.count, 1);
    }
    void TearDown() override {
        boxes.reset();
        if (object) DestroyTextObject(object);
    }
    // Gives one string per paragraph. A bullet cell shows as '*', so a typed asterisk would look
    // the same, and other codes are narrowed to a char, which suits only texts of single-byte
    // codes.
    std::vector<std::string> Text() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < object->paragraphs.count; ++i) {
            const TextParagraph *p = object->paragraphs.items[i];
            std::string s;
            for (int32_t k = 0; k < p->charCount; ++k)
                s += TextCharStore::CellKind(p->Cell(k)) == CELL_KIND_BULLET ? '*' : static_cast<char>(p->Cell(k)->code);
            out.push_back(s);
        }
        return out;
    }
    // Collapses the selection to one point by giving anchor and caret the same place. Nothing is
    // clamped here: c has to lie between 0 and the paragraph's charCount, where charCount is the
    // place behind the last character.
    void Caret(int32_t p, int32_t c) {
        TextSelection &s = object->editState->selection;
        s.anchorParagraph = s.caretParagraph = p;
        s.anchorChar = s.caretChar = c;
    }
    // Takes the anchor first, then the caret. The anchor may lie behind the caret in the text; the
    // random scripts select backwards that way.
    void Select(int32_t ap, int32_t ac, int32_t cp, int32_t cc) {
        object->editState->selection = {ap, ac, cp, cc};
    }
    // Lines laid out after an edit name existing paragraphs and characters.
    void ExpectLinesFit() {
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        for (int32_t i = 0; i < object->lines.count; ++i) {
            const TextLineRecord *l = object->lines.items[i];
            // This check must stop the helper, since the next line indexes the paragraphs with the
            // same number.
            ASSERT_LT(l->paragraphIndex, object->paragraphs.count) << "line " << i;
            EXPECT_LE(l->lastChar, object->paragraphs.items[l->paragraphIndex]->charCount) << "line " << i;
        }
    }
};

using Lines = std::vector<std::string>;

TEST_F(Editing, StringsWithBreaks) {
    // CR LF counts as a single break, and two in a row leave an empty paragraph between them. A
    // break behind a trailing space makes no paragraph: "a " and "c" run together as "a c".
    struct Case {
        const char *text;
        Lines expected;
    } cases[] = {
        {"a b\r\nc", {"a b", "c"}},
        {"a \r\nc", {"a c"}},
        {"x\ty\r\n\r\nz", {"x\ty", "", "z"}},  // a break, not a typed CR, at a paragraph start
    };
    for (const Case &c : cases) {
        // The first round destroys the object made by the test framework's own SetUp call. SetUp
        // has to follow at once, as object keeps its old value and TearDown runs again at the end
        // of the test.
        TearDown();
        SetUp();
        const int r = InsertTextString(object, c.text);
        EXPECT_EQ(Text(), c.expected) << c.text;
        EXPECT_EQ(r, 0) << c.text;
        ExpectLinesFit();
    }
    // An empty or null string returns 1 and changes nothing. The last case's "z" is still there
    // with the caret behind it, which is why the codes below end up as "zpq".
    EXPECT_EQ(InsertTextString(object, ""), 1);
    EXPECT_EQ(InsertTextString(object, nullptr), 1);
    const uint16_t codes[] = {'p', 'q', 0};
    EXPECT_EQ(InsertTextCodes(object, codes), 0);
    EXPECT_EQ(Text().back(), "zpq");
}

TEST_F(Editing, LimitsRefuse) {
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    // Fills the paragraph exactly to its limit, which is still accepted; the next character is the
    // first one refused.
    ASSERT_EQ(InsertTextString(object, std::string(TEXT_MAX_PARAGRAPH, 'x').c_str()), 0);
    Caret(0, 100);
    EXPECT_EQ(InsertTextChar(object, 'y', nullptr, nullptr), 4);
    EXPECT_EQ(object->paragraphs.items[0]->charCount, TEXT_MAX_PARAGRAPH);
    // A string into the full paragraph reports the refusal.
    EXPECT_EQ(InsertTextString(object, "yz"), 4);
    EXPECT_EQ(object->paragraphs.items[0]->charCount, TEXT_MAX_PARAGRAPH);
    Caret(0, 0);
    // Code 13 typed at the start of the full paragraph is refused with 4 like any other character.
    EXPECT_EQ(InsertTextChar(object, 13, nullptr, nullptr), 4);

    // A second paragraph of two: a join keeping 32001 characters is refused with a box.
    Caret(0, TEXT_MAX_PARAGRAPH);
    // A break at the end of the full paragraph succeeds, since it adds no character to it. The two
    // letters then go into the new paragraph 1.
    ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
    ASSERT_EQ(InsertTextChar(object, 'a', nullptr, nullptr), 0);
    ASSERT_EQ(InsertTextChar(object, 'b', nullptr, nullptr), 0);
    // The selection covers the break and the 'a'. What stays is the 32000 characters before it and
    // the 'b' behind it, one more than a paragraph holds.
    Select(0, TEXT_MAX_PARAGRAPH, 1, 1);
    EXPECT_EQ(DeleteSelectionText(object), -2);
    ASSERT_EQ(boxes->boxes().size(), 1u);
    // The masks compare only the icon and the modality; the other style bits, such as the buttons,
    // are not checked.
    EXPECT_EQ(boxes->boxes()[0].style & (MB_ICONMASK | MB_MODEMASK), static_cast<UINT>(MB_ICONEXCLAMATION | MB_TASKMODAL));
    EXPECT_EQ(boxes->boxes()[0].text, resources.String(23560));
    EXPECT_EQ(boxes->boxes()[0].caption, resources.String(23553));
    // After the refusal the selection is collapsed onto its caret end, paragraph 1 character 1,
    // and both paragraphs remain.
    const TextSelection &s = object->editState->selection;
    EXPECT_EQ(s.anchorParagraph, 1);
    EXPECT_EQ(s.caretParagraph, 1);
    EXPECT_EQ(s.anchorChar, 1);
    EXPECT_EQ(s.caretChar, 1);
    EXPECT_EQ(object->paragraphs.count, 2);
    // One character less joins.
    Select(0, TEXT_MAX_PARAGRAPH - 1, 1, 1);
    // Operation 5 deletes the selection. Now 31999 characters and the 'b' make exactly 32000, so
    // the join goes through and the number of boxes stays at one.
    EXPECT_EQ(DeleteTextRange(object, nullptr, 5), 0);
    ASSERT_EQ(object->paragraphs.count, 1);
    EXPECT_EQ(object->paragraphs.items[0]->charCount, TEXT_MAX_PARAGRAPH);
    EXPECT_EQ(boxes->boxes().size(), 1u);
}

TEST_F(Editing, BackspaceTakesALeadingBullet) {
    ASSERT_EQ(InsertTextString(object, "one\rtwo"), 0);
    TextParagraph *p = object->paragraphs.items[1];
    TextFormatRecord r = texttest::Record(TF_BULLET);
    {
        // The braces end the style access before DeriveStyle works on the same paragraph. The
        // record starts from the paragraph's present bullet, so only the two members set below
        // differ.
        TextStyleAccess s(p, p->styleNumber);
        r.bullet = s.Get()->bullet;
    }
    r.bullet.present = 1;
    r.bullet.code = 'o';
    ASSERT_NE(p->DeriveStyle(&r), -1);
    // SyncBullet puts the bullet cell into the text at index 0, which moves "two" one place on.
    ASSERT_EQ(p->SyncBullet(0, 0, 0), 1);
    ASSERT_EQ(Text(), (Lines{"one", "*two"}));
    // Character 1 is the place between the bullet and the 't'. Operation 1 is Backspace and takes
    // the cell before it.
    Caret(1, 1);
    EXPECT_EQ(DeleteTextRange(object, nullptr, 1), 0);
    EXPECT_EQ(Text(), (Lines{"one", "two"}));
    // Delete directly behind the bullet takes it too.
    ASSERT_EQ(p->SyncBullet(0, 0, 0), 1);
    ASSERT_EQ(Text(), (Lines{"one", "*two"}));
    Caret(1, 1);
    // Operation 2 is Delete, which elsewhere takes the character behind the caret. Here the 't'
    // stays and the bullet before the caret goes.
    EXPECT_EQ(DeleteTextRange(object, nullptr, 2), 0);
    EXPECT_EQ(Text(), (Lines{"one", "two"}));
    // An operation number that DeleteTextRange does not know returns 1.
    EXPECT_EQ(DeleteTextRange(object, nullptr, 7), 1);
}

TEST_F(Editing, TypingFormatReachesTheNextCharacter) {
    ASSERT_EQ(InsertTextString(object, "ab"), 0);
    TextEditState *es = object->editState;
    es->typingFormat = texttest::Record(TF_SIZE);
    es->typingFormat.font.size = 300000;
    // Bit 0x4 marks the typing format as waiting. The next typed character uses it up and the bit
    // is cleared.
    es->editFlags |= 0x4;
    Caret(0, 1);
    ASSERT_EQ(InsertTextChar(object, 'X', nullptr, nullptr), 0);
    ASSERT_EQ(InsertTextChar(object, 'Y', nullptr, nullptr), 0);
    EXPECT_FALSE(es->editFlags & 0x4);
    EXPECT_EQ(Text(), (Lines{"aXYb"}));
    TextParagraph *p = object->paragraphs.items[0];
    TextStyleAccess s(p, p->styleNumber);
    // In "aXYb" the X is at index 1, Y at 2 and b at 3. Only X took the waiting format; the b
    // behind them must keep its old size.
    EXPECT_EQ(p->EffSize(1, s.Get()), 300000);
    EXPECT_EQ(p->EffSize(2, s.Get()), 300000);  // a typed character takes its neighbour's
    EXPECT_NE(p->EffSize(3, s.Get()), 300000);
}

TEST_F(Editing, FrameArraysCopyTheirOutlines) {
    // A shaped frame beside the rectangular one: the copy owns its own outline, so both
    // arrays can go their own ways.
    POINT square[5] = {{0, 0}, {300000, 0}, {300000, -300000}, {0, -300000}, {0, 0}};
    uint8_t types[5] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO, PT_LINETO};
    // Starts as a member-by-member copy of the rectangular frame; the members that make it a
    // shaped one are replaced below.
    TextFlowFrame d = *object->frames.items[0];
    d.flowFlags = 0;
    d.frameId = 2;
    // Without FLOW_RECTANGULAR, bottom holds the number of outline points and bottomShift the
    // address of the first one, read back through ShapePoints.
    d.bottom = 5;
    d.bottomShift = reinterpret_cast<intptr_t>(square);
    d.nodeTypes = types;
    // Cleared so that the shaped frame does not share a table with the frame it was copied from.
    d.crossingTable = nullptr;
    TextPtrArray<TextFlowFrame> source;
    ASSERT_TRUE(CopyFrameArray(&source, object->frames));
    TextFlowFrame *shaped = new TextFlowFrame(d);
    ASSERT_TRUE(source.Append(shaped));
    TextPtrArray<TextFlowFrame> copy;
    ASSERT_TRUE(CopyFrameArray(&copy, source));
    ASSERT_EQ(copy.count, 2);
    EXPECT_EQ(copy.items[0]->columns[0][0], 400000);
    EXPECT_NE(copy.items[1]->ShapePoints(), square);
    EXPECT_NE(copy.items[1]->nodeTypes, types);
    // Must hold before the loop, which reads five points and five node types from the copy.
    ASSERT_EQ(copy.items[1]->bottom, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(copy.items[1]->ShapePoints()[i].x, square[i].x);
        EXPECT_EQ(copy.items[1]->nodeTypes[i], types[i]);
    }
    // A second copy into the filled array replaces what it held.
    ASSERT_TRUE(CopyFrameArray(&copy, source));
    EXPECT_EQ(copy.count, 2);
    for (int32_t i = 0; i < copy.count; ++i) {
        // Only frame 1 owns an outline. In the rectangular frame 0 bottomShift is a plain number,
        // not an address to free. The outline arrays go through free, the frame itself through
        // delete, and the outline first, as it is reached through the frame.
        if (i == 1) {
            std::free(copy.items[i]->ShapePoints());
            std::free(copy.items[i]->nodeTypes);
        }
        delete copy.items[i];
    }
    // Comes after the loop, because the frames are reached through the array's own storage.
    copy.Free();
    delete source.items[0];
    delete source.items[1];  // its outline is the test's own arrays
    source.Free();
}

// Typing keeps the line array in step: after every key the lines laid out from where the
// edit left them equal a fresh layout of the same text.
TEST_F(Editing, TypingKeepsTheLinesInStep) {
    ASSERT_EQ(InsertTextString(object, "a few words to wrap over several lines of a narrow frame\rand more"), 0);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    // The seed is fixed and the numbers are taken with %, so each run types the same keys in the
    // same places.
    std::mt19937 rng(5);
    testsupport::DibSurface surface(200, 200);
    CGIContext *ctx = CGIAttachDC(surface.dc());
    for (int step = 0; step < 150; ++step) {
        const int32_t p = static_cast<int32_t>(rng() % object->paragraphs.count);
        const int32_t n = object->paragraphs.items[p]->charCount;
        // The n + 1 lets the caret also stand behind the last character, and keeps the division
        // valid for an empty paragraph.
        Caret(p, static_cast<int32_t>(rng() % (n + 1)));
        const char ch = rng() % 4 == 0 ? ' ' : static_cast<char>('a' + rng() % 26);
        // Odd steps type on screen with a drawing context, even steps without one. Only bit 0 of
        // the result counts as a failure.
        ASSERT_EQ(InsertTextChar(object, static_cast<uint8_t>(ch), step % 2 ? ctx : nullptr, nullptr) & 1, 0);
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        TextObject *fresh = CopyTextObject(object, 0);
        // Marks the copy's lines from 0 on for breaking again, so its layout cannot lean on the
        // records under test.
        MarkTextLines(fresh, 0, 3);
        ASSERT_TRUE(EnsureTextLayout(fresh, 0));
        // Line records past lastValidLine are not current, so the comparison stops there.
        const int32_t laid = object->editState->lastValidLine;
        ASSERT_EQ(laid, fresh->editState->lastValidLine) << "step " << step;
        for (int32_t i = 0; i <= laid; ++i) {
            const TextLineRecord *a = object->lines.items[i], *b = fresh->lines.items[i];
            ASSERT_EQ(std::make_tuple(a->paragraphIndex, a->lastChar, a->frameIndex, a->baseline),
                      std::make_tuple(b->paragraphIndex, b->lastChar, b->frameIndex, b->baseline))
                << "step " << step << " line " << i;
        }
        DestroyTextObject(fresh);
    }
    CGIDetachDC(ctx);
}

// What a deletion leaves of the line records before layout runs again: the lines
// between the range's ends are gone, the end line and everything after it keep their
// places with paragraph and character indexes moved, and only the start's line and the
// end line wait to be broken again.
TEST_F(Editing, DeletionMovesTheLineRecords) {
    const char *text = "one two three four five six seven eight nine ten eleven twelve thirteen\r"
                       "fourteen fifteen sixteen seventeen eighteen nineteen twenty\r"
                       "twenty-one twenty-two twenty-three twenty-four twenty-five\r"
                       "a last short one";
    // Start and end are given as paragraph and character. Some ends rely on the exact text:
    // paragraph 1 has 59 characters and paragraph 3 has 16, so a change of wording has to change
    // these numbers too.
    struct Case {
        const char *what;
        int32_t sp, sc, ep, ec;
    } cases[] = {
        {"inside one line", 0, 1, 0, 3},
        {"across lines of a paragraph", 0, 5, 0, 50},
        {"from a line's start", 0, 0, 0, 40},
        {"to a paragraph's end", 1, 10, 1, 59},
        {"across two paragraphs", 0, 60, 1, 20},
        {"across three paragraphs", 0, 3, 2, 30},
        {"a whole paragraph and its break", 1, 0, 2, 0},
        {"to the text's end", 2, 5, 3, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(InsertTextString(object, text), 0);
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        ASSERT_GE(object->lines.count, 8);
        std::vector<TextLineRecord> before;
        for (int32_t i = 0; i < object->lines.count; ++i) before.push_back(*object->lines.items[i]);
        // Both lines are looked up before the deletion, while the positions still fit the old
        // layout.
        const int32_t startLine = TextLineForPosition(object, c.sp, c.sc);
        const int32_t endLine = TextLineForPosition(object, c.ep, c.ec);
        ASSERT_GE(startLine, 0);
        ASSERT_GE(endLine, startLine);
        Select(c.sp, c.sc, c.ep, c.ec);
        const int32_t line = DeleteSelectionText(object);
        EXPECT_EQ(line, startLine);
        ASSERT_LT(line, object->lines.count);
        // Everything above the start's line stays valid; that line is the first to be broken
        // again.
        EXPECT_EQ(object->editState->lastValidLine, line - 1);
        EXPECT_EQ(GetTextLineState(object->lines.items[line]), 2);
        // Lines after the end line's successor: the old ones, moved.
        const int32_t removed = static_cast<int32_t>(before.size()) - object->lines.count;
        // Old line i is now at i - removed, since the dropped records all lay before it.
        for (int32_t i = endLine + 1; i < static_cast<int32_t>(before.size()); ++i) {
            const TextLineRecord &old = before[i];
            const TextLineRecord *now = object->lines.items[i - removed];
            // Lines of the end paragraph join the start paragraph, later ones move up by the
            // number of breaks removed. For 0,60 to 1,20, a line of paragraph 1 ending at 30 now
            // belongs to paragraph 0 and ends at 30 - (20 - 60) = 70; a line of paragraph 2 goes
            // to paragraph 1 with its lastChar unchanged.
            const int32_t paragraph = old.paragraphIndex == c.ep ? c.sp : old.paragraphIndex - (c.ep - c.sp);
            const int32_t last = old.paragraphIndex == c.ep ? old.lastChar - (c.ec - c.sc) : old.lastChar;
            EXPECT_EQ(now->paragraphIndex, paragraph) << "old line " << i;
            EXPECT_EQ(now->lastChar, last) << "old line " << i;
            // The deletion itself moves no line vertically; baselines change only when layout
            // runs.
            EXPECT_EQ(now->baseline, old.baseline) << "old line " << i;
            EXPECT_EQ(GetTextLineState(now), 0) << "old line " << i;
        }
        // As the editing operations go on: the line before may take words back.
        ASSERT_EQ(RelayoutAfterEdit(object, nullptr, line, 1), 0);
        ExpectLinesFit();
        TextObject *fresh = CopyTextObject(object, 0);
        MarkTextLines(fresh, 0, 3);
        ASSERT_TRUE(EnsureTextLayout(fresh, 0));
        EXPECT_EQ(object->editState->lastValidLine, fresh->editState->lastValidLine);
        for (int32_t i = 0; i <= fresh->editState->lastValidLine && i < object->lines.count; ++i) {
            const TextLineRecord *a = object->lines.items[i], *b = fresh->lines.items[i];
            EXPECT_EQ(std::make_tuple(a->paragraphIndex, a->lastChar, a->baseline),
                      std::make_tuple(b->paragraphIndex, b->lastChar, b->baseline))
                << "line " << i;
        }
        DestroyTextObject(fresh);
    }
}

// Breaks, Backspace, Delete and selections across paragraphs, on screen and off: after
// every edit the lines laid out from where the edit left them equal a fresh layout, and
// on screen the lines above the edit were never broken again.
TEST_F(Editing, EditsKeepTheLinesInStep) {
    ASSERT_EQ(InsertTextString(object, "a few words to wrap over several lines of a narrow frame\r"
                                       "and more words for a second paragraph that wraps too\rthird"),
              0);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    std::mt19937 rng(77);
    testsupport::DibSurface surface(300, 300);
    CGIContext *ctx = CGIAttachDC(surface.dc());
    int breaks = 0, joins = 0;
    for (int step = 0; step < 160; ++step) {
        CGIContext *use = step % 2 ? ctx : nullptr;
        const int32_t p = static_cast<int32_t>(rng() % object->paragraphs.count);
        const int32_t n = object->paragraphs.items[p]->charCount;
        const int32_t c = static_cast<int32_t>(rng() % (n + 1));
        Caret(p, c);
        const int32_t paragraphs = object->paragraphs.count;
        // 0 is a paragraph break, 1 Backspace, 2 Delete, 3 a deleted selection, and 4 and 5 type a
        // character.
        const int op = static_cast<int>(rng() % 6);
        int32_t sp = p, sc = c;
        if (op == 3) {
            const int32_t q = static_cast<int32_t>(rng() % object->paragraphs.count);
            const int32_t k = static_cast<int32_t>(rng() % (object->paragraphs.items[q]->charCount + 1));
            Select(q, k, p, c);
            // The random end may fall on either side of the caret; sp and sc take the earlier of
            // the two, where the edit begins.
            if (q < p || (q == p && k < c)) sp = q, sc = k;
        }
        // The lines wholly before the one the edit starts on stay as they were.
        std::vector<TextLineRecord> above;
        const int32_t startLine = TextLineForPosition(object, sp, sc);
        for (int32_t i = 0; i + 1 < startLine; ++i) above.push_back(*object->lines.items[i]);
        int r = 0;
        if (op == 0) {
            r = InsertParagraphBreak(object, use);
        } else if (op == 1 || op == 2) {
            r = DeleteTextRange(object, use, op);
        } else if (op == 3) {
            r = DeleteTextRange(object, use, 5);
        } else {
            const char ch = rng() % 4 == 0 ? ' ' : static_cast<char>('a' + rng() % 26);
            r = InsertTextChar(object, static_cast<uint8_t>(ch), use, nullptr);
        }
        ASSERT_EQ(r & 1, 0) << "step " << step << " op " << op;
        if (object->paragraphs.count > paragraphs) breaks++;
        if (object->paragraphs.count < paragraphs) joins++;
        if (use) {
            // With a context the edit itself finishes the layout down to the last line. This has
            // to be checked before EnsureTextLayout below, which would complete the lines in
            // either case.
            ASSERT_EQ(object->editState->lastValidLine, object->lines.count - 1) << "step " << step;
            for (size_t i = 0; i < above.size(); ++i)
                ASSERT_EQ(std::make_tuple(object->lines.items[i]->paragraphIndex, object->lines.items[i]->lastChar),
                          std::make_tuple(above[i].paragraphIndex, above[i].lastChar))
                    << "step " << step << " line " << i;
        }
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        TextObject *fresh = CopyTextObject(object, 0);
        MarkTextLines(fresh, 0, 3);
        ASSERT_TRUE(EnsureTextLayout(fresh, 0));
        const int32_t laid = object->editState->lastValidLine;
        ASSERT_EQ(laid, fresh->editState->lastValidLine) << "step " << step << " op " << op;
        ASSERT_EQ(object->lines.count, fresh->lines.count) << "step " << step << " op " << op;
        for (int32_t i = 0; i <= laid; ++i) {
            const TextLineRecord *a = object->lines.items[i], *b = fresh->lines.items[i];
            ASSERT_EQ(std::make_tuple(a->paragraphIndex, a->lastChar, a->frameIndex, a->baseline, a->x),
                      std::make_tuple(b->paragraphIndex, b->lastChar, b->frameIndex, b->baseline, b->x))
                << "step " << step << " op " << op << " line " << i;
        }
        DestroyTextObject(fresh);
    }
    // Makes sure the random steps really changed the paragraph count often enough in both
    // directions for the comparisons to mean something.
    EXPECT_GT(breaks, 10);
    EXPECT_GT(joins, 10);
    CGIDetachDC(ctx);
}

TEST_F(Editing, RandomScriptsAgainstStrings) {
    std::mt19937 rng(20261213);
    // The model begins with one empty string, like the new object's single empty paragraph; cp and
    // cc are where the caret is expected.
    Lines model{""};
    int32_t cp = 0, cc = 0;
    for (int step = 0; step < 600; ++step) {
        const int op = static_cast<int>(rng() % 10);
        Caret(cp, cc);
        if (op < 5) {
            const char ch = static_cast<char>('a' + rng() % 26);
            ASSERT_EQ(InsertTextChar(object, static_cast<uint8_t>(ch), nullptr, nullptr), 0);
            model[cp].insert(model[cp].begin() + cc, ch);
            cc++;
        } else if (op == 5) {
            // A break at a paragraph start is left out of the script, and the step's comparisons
            // with it.
            if (cc == 0) continue;
            ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
            // The tail is copied out before the head is cut: "abcd" at 2 first inserts "cd" behind
            // it, then shrinks to "ab".
            model.insert(model.begin() + cp + 1, model[cp].substr(cc));
            model[cp].resize(cc);
            cp++;
            cc = 0;
        } else if (op == 6 || op == 7) {
            // At the very start of the text Backspace has nothing to take, yet must still return 0
            // and leave text and caret alone.
            ASSERT_EQ(DeleteTextRange(object, nullptr, 1), 0);
            if (cc > 0) {
                model[cp].erase(cc - 1, 1);
                cc--;
            } else if (cp > 0) {
                // The caret lands on the seam, so the earlier paragraph's length is read before
                // the join: "ab" and "cd" give "abcd" with the caret at 2.
                cc = static_cast<int32_t>(model[cp - 1].size());
                model[cp - 1] += model[cp];
                model.erase(model.begin() + cp);
                cp--;
            }
        } else if (op == 8) {
            ASSERT_EQ(DeleteTextRange(object, nullptr, 2), 0);
            // Delete leaves the caret where it is. At a paragraph's end it pulls up the next one,
            // and at the end of the text it changes nothing.
            if (cc < static_cast<int32_t>(model[cp].size())) {
                model[cp].erase(cc, 1);
            } else if (cp + 1 < static_cast<int32_t>(model.size())) {
                model[cp] += model[cp + 1];
                model.erase(model.begin() + cp + 1);
            }
        } else {
            // A selection from a random earlier point to the caret, deleted.
            const int32_t sp = static_cast<int32_t>(rng() % (cp + 1));
            const int32_t sc = static_cast<int32_t>(rng() % (model[sp].size() + 1));
            // A point behind the caret is skipped, as the model needs the start first. The caret's
            // own position is allowed, so an empty selection is tried too.
            if (sp == cp && sc > cc) continue;
            Select(cp, cc, sp, sc);
            ASSERT_EQ(DeleteTextRange(object, nullptr, 5), 0);
            // Built before the erase, which removes the paragraph holding the tail. From 0,1 to
            // 1,2 in "abc", "def" this gives "a" + "f" = "af". Within one paragraph the erase
            // range is empty.
            std::string joined = model[sp].substr(0, sc) + model[cp].substr(cc);
            model.erase(model.begin() + sp + 1, model.begin() + cp + 1);
            model[sp] = joined;
            cp = sp;
            cc = sc;
        }
        ASSERT_EQ(Text(), model) << "step " << step;
        // The caret left by the edit is checked here, before the next step sets it again from the
        // model.
        ASSERT_EQ(object->editState->selection.caretParagraph, cp) << "step " << step;
        ASSERT_EQ(object->editState->selection.caretChar, cc) << "step " << step;
        // Layout is asked for only at round hundreds, so in between many edits follow each other
        // on the same line records.
        if (step % 100 == 0) ExpectLinesFit();
    }
    ExpectLinesFit();
}

}  // namespace
