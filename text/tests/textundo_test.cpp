// The editing history: random scripts of typing, Backspace, Enter, deletes across
// paragraphs, formats and kerning steps, undone to the original stored stream and redone
// to the final one; merging, the limit, names, and failures that empty the history.
#include <random>
#include <string>
#include <vector>

#include "testsupport/testfiles.h"
#include "text/textedit.h"
#include "testsupport/textparaenv.h"
#include "text/textrange.h"
#include "text/textstore.h"
#include "testsupport/textstreamdouble.h"
#include "text/textundo.h"

namespace {

// Keeps the low three bits of the edit mode; they must read 0 once the object has left its edit
// mode.
uint32_t GetTextEditModeBits(const TextObject *o) { return o->frameRecord->editMode & 7; }

// Each test gets a fresh environment and one text object that is not yet in an edit mode. Text
// inserted before Start is the base state and leaves no undo record, so the counts in the tests
// begin at zero.
struct History : ::testing::Test {
    texttest::Env env;
    TextObject *object = nullptr;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        TextFlowFrame d;
        // Only some fields are set below, so the clearing gives the rest of the frame a defined
        // value of zero.
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        d.columnCount = 1;
        d.equalColumns = 1;
        d.columns[0][0] = 2000000;
        d.bottom = -8000000;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
        ASSERT_NE(object, nullptr);
    }
    // The fixture's members outlive TearDown, so the environment still exists while the object
    // that was created from it is destroyed.
    void TearDown() override { DestroyTextObject(object); }

    // The undo flag and the limit are set before the edit mode is entered, and by then the undo
    // manager must exist. A failed assertion here returns from this helper only, so the test body
    // itself runs on.
    void Start(int32_t limit) {
        object->editState->editFlags |= TEXT_EDIT_UNDO_ON;
        SetTextUndoLimit(object, limit);
        ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
        ASSERT_NE(object->undoManager, nullptr);
    }
    // The count starts at 0 in each call and nothing carries over from one stream to the next. Two
    // streams can therefore be compared byte by byte as the state of the whole object.
    std::vector<uint8_t> Stream() {
        texttest::MemStream s;
        int32_t count = 0;
        EXPECT_EQ(SerializeTextObject(object, &s, texttest::StreamProc, &count, 0), 1);
        return s.bytes;
    }
    // Both ends of the selection get the same position, which makes it empty. It is written
    // straight into the edit state, without an editing call.
    void Caret(int32_t p, int32_t c) { object->editState->selection = {p, c, p, c}; }
    // Each cell's code is narrowed to a char, which is enough for the plain ASCII text used here.
    std::string Paragraph(int32_t i) const {
        std::string s;
        const TextParagraph *p = object->paragraphs.items[i];
        for (int32_t k = 0; k < p->charCount; ++k) s += static_cast<char>(p->Cell(k)->code);
        return s;
    }
    // With no buffer the call serves only for its result, the number of records that can be
    // undone.
    int UndoCount() { return GetUndoActionName(object, nullptr, 0); }
    int RedoCount() { return GetRedoActionName(object, nullptr, 0); }
    // The newest record sits at the end of the stack, so this is the type the next undo would take
    // back; -1 means an empty stack.
    int TopType() {
        auto *m = static_cast<TextUndoManager *>(object->undoManager);
        return m->undoStack.count ? m->undoStack.items[m->undoStack.count - 1]->type : -1;
    }
};

// The limit of 100000 lies far above the 60 steps of a script, so no record is pushed out and the
// original stays reachable. The fixed seed makes a failing script repeatable.
TEST_F(History, RandomScriptsUndoToTheOriginalStream) {
    ASSERT_EQ(InsertTextString(object, "First paragraph of text\rsecond one\rthird"), 0);
    Start(100000);
    std::mt19937 rng(77);
    for (int script = 0; script < 6; ++script) {
        // Taken anew for each script: the text is not reset, so a script starts from the final
        // state of the one before.
        const std::vector<uint8_t> original = Stream();
        int actions = 0;
        for (int step = 0; step < 60; ++step) {
            const int32_t pc = object->paragraphs.count;
            const int32_t p = static_cast<int32_t>(rng() % pc);
            const int32_t n = object->paragraphs.items[p]->charCount;
            // A paragraph of n characters has n + 1 caret positions, the one after the last
            // character included.
            const int32_t c = n ? static_cast<int32_t>(rng() % (n + 1)) : 0;
            Caret(p, c);
            switch (rng() % 7) {
                case 0:
                case 1:
                    // Any result but 1 is accepted here, while the tests with fixed positions ask
                    // for 0.
                    ASSERT_NE(InsertTextChar(object, static_cast<uint16_t>('a' + rng() % 26), nullptr, nullptr), 1);
                    break;
                case 2:
                    // Backspace at the very start of the text has nothing before the caret, so the
                    // result is not checked.
                    DeleteTextRange(object, nullptr, 1);
                    break;
                case 3:
                    // At character 0 the step makes no edit, so a script can have fewer records
                    // than steps.
                    if (c > 0) {
                        ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
                    }
                    break;
                case 4: {  // a selection across paragraphs
                    // q may come before p, or be the same paragraph, so the selection can run
                    // backwards or be empty.
                    const int32_t q = static_cast<int32_t>(rng() % pc);
                    const int32_t m = object->paragraphs.items[q]->charCount;
                    object->editState->selection = {p, c, q, m ? static_cast<int32_t>(rng() % (m + 1)) : 0};
                    DeleteTextRange(object, nullptr, 5);
                    break;
                }
                case 5: {
                    const int32_t q = static_cast<int32_t>(rng() % pc);
                    object->editState->selection = {p, c, q, object->paragraphs.items[q]->charCount};
                    TextFormatRecord r = texttest::Record(rng() % 2 ? TF_SIZE : TF_SIZE | TF_ALIGNMENT);
                    // Sizes run from 50000 to 90000 in steps of 10000. The alignment is filled in
                    // every time, but the record names its group in only about half of the cases.
                    r.font.size = 50000 + static_cast<int32_t>(rng() % 5) * 10000;
                    r.alignment = 3;
                    ASSERT_EQ(ApplyTextFormatToRange(object, &r, 0, 0, 0), 1);
                    break;
                }
                default:
                    StepTextKerning(object, rng() % 2 ? 1 : -1, nullptr);
                    break;
            }
            ++actions;
        }
        const std::vector<uint8_t> final = Stream();
        // Neighbouring edits can merge into one record, so the loops below go by the records on
        // the stack and not by the 60 steps.
        const int records = UndoCount();
        ASSERT_GT(records, 0);
        for (int k = 0; k < records; ++k) ASSERT_EQ(UndoTextAction(object), 1) << "undo " << k;
        EXPECT_EQ(UndoTextAction(object), 0);
        // Compared inside EXPECT_TRUE, so a failure names the script instead of printing two long
        // byte vectors.
        EXPECT_TRUE(Stream() == original) << "script " << script;
        for (int k = 0; k < records; ++k) ASSERT_EQ(RedoTextAction(object), 1) << "redo " << k;
        EXPECT_EQ(RedoTextAction(object), 0);
        EXPECT_TRUE(Stream() == final) << "script " << script;
        // Layout after the history ran names only what exists.
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        for (int32_t i = 0; i < object->lines.count; ++i)
            ASSERT_LT(object->lines.items[i]->paragraphIndex, object->paragraphs.count);
        // The text stays as it is and only the records go; otherwise the next script would undo
        // past its own original.
        ClearTextUndoHistory(object);
    }
}

TEST_F(History, MergingAndTheLimit) {
    ASSERT_EQ(InsertTextString(object, "abc"), 0);
    Start(10);
    Caret(0, 3);
    for (char ch : std::string("xyz")) ASSERT_EQ(InsertTextChar(object, static_cast<uint8_t>(ch), nullptr, nullptr), 0);
    ASSERT_EQ(DeleteTextRange(object, nullptr, 1), 0);
    EXPECT_EQ(UndoCount(), 1);  // typing and Backspace in one paragraph merge
    EXPECT_EQ(TopType(), TEXT_UNDO_TYPING);
    ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
    ASSERT_EQ(InsertTextChar(object, 'q', nullptr, nullptr), 0);
    EXPECT_EQ(UndoCount(), 3);  // a break never merges
    EXPECT_EQ(Paragraph(0), "abcxy");
    // These two take back the 'q' and the break, which joins the paragraphs again; the merged
    // typing is still in place.
    ASSERT_EQ(UndoTextAction(object), 1);
    ASSERT_EQ(UndoTextAction(object), 1);
    ASSERT_EQ(object->paragraphs.count, 1);
    EXPECT_EQ(Paragraph(0), "abcxy");
    // One undo takes back all three insertions and the Backspace, and the caret returns to 3,
    // where the typing began.
    ASSERT_EQ(UndoTextAction(object), 1);
    EXPECT_EQ(Paragraph(0), "abc");
    EXPECT_EQ(object->editState->selection.caretChar, 3);
    EXPECT_EQ(RedoCount(), 3);
    // A new action empties the redo stack, also when it merges.
    ASSERT_EQ(RedoTextAction(object), 1);
    // The typing record is back on the undo stack with two more left to redo. The 'k' goes in at
    // the other end of the paragraph and still merges, so the caret need not follow on from the
    // last edit.
    Caret(0, 0);
    ASSERT_EQ(InsertTextChar(object, 'k', nullptr, nullptr), 0);
    EXPECT_EQ(RedoCount(), 0);
    EXPECT_EQ(UndoCount(), 1);

    // Breaks never merge: the eleventh pushes out the oldest.
    ClearTextUndoHistory(object);
    for (int k = 0; k < 11; ++k) {
        Caret(0, 1);
        ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
    }
    EXPECT_EQ(UndoCount(), 10);
    // Eleven breaks make 12 paragraphs out of one; undoing the ten records that are left brings
    // them down to 2.
    for (int k = 0; k < 10; ++k) ASSERT_EQ(UndoTextAction(object), 1);
    EXPECT_EQ(object->paragraphs.count, 2);  // the first break stays

    // Lowering the limit drops one record per later push.
    ClearTextUndoHistory(object);
    for (int k = 0; k < 6; ++k) {
        Caret(0, 1);
        ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
    }
    SetTextUndoLimit(object, 2);
    Caret(0, 1);
    ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
    // Six records, less the one dropped, plus the new one: still 6, although the limit is now 2.
    EXPECT_EQ(UndoCount(), 6);
}

TEST_F(History, CaretMovesAndFormatTypes) {
    ASSERT_EQ(InsertTextString(object, "one two\rthree"), 0);
    Start(10);
    // One group gives its own type, while two together give 11 even when both belong to the font.
    // Kerning is recognised by the record flags with no group set, and an empty record gives 0.
    struct Row {
        uint32_t groups, flags;
        int type;
    } rows[] = {{TF_SIZE, 0, 21},          {TF_FACE, 0, 19},   {TF_ALIGNMENT, 0, 12},
                {TF_STYLE_UNDERLINE, 0, 20}, {TF_SIZE | TF_FACE, 0, 11}, {0, TF_REC_KERNING, 24},
                {TF_INDENT_LEFT, 0, 16},   {0, 0, 0}};
    for (const Row &r : rows) {
        TextFormatRecord f = texttest::Record(r.groups);
        f.recordFlags = r.flags;
        EXPECT_EQ(UndoTypeForFormat(&f), r.type) << std::hex << r.groups;
    }
    // Two groups applied push one record of type 11.
    object->editState->selection = {0, 0, 1, 3};
    TextFormatRecord two = texttest::Record(TF_SIZE | TF_ALIGNMENT);
    two.font.size = 60000;
    two.alignment = 2;
    ASSERT_EQ(ApplyTextFormatToRange(object, &two, 0, 0, 0), 1);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_EQ(TopType(), TEXT_UNDO_FORMAT);
    // A kerning step and another merge.
    Caret(0, 2);
    // With no selection the step applies to the character before the caret, cell 1 for a caret at
    // 2. Two steps add up to a kerning of 2, and the single undo takes it back to 0.
    StepTextKerning(object, 1, nullptr);
    StepTextKerning(object, 1, nullptr);
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(TopType(), TEXT_UNDO_KERNING);
    EXPECT_EQ(TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(1)), 2);
    ASSERT_EQ(UndoTextAction(object), 1);
    EXPECT_EQ(TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(1)), 0);
}

TEST_F(History, ABreakOverASelectionUndoesInTwoSteps) {
    ASSERT_EQ(InsertTextString(object, "one\rtwo\rthree"), 0);
    Start(10);
    const std::vector<uint8_t> original = Stream();
    // From after "on" to after "thr": the deletion leaves "onee", and the break then splits that
    // at 2 into "on" and "ee".
    object->editState->selection = {0, 2, 2, 3};
    ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
    ASSERT_EQ(object->paragraphs.count, 2);
    EXPECT_EQ(Paragraph(0), "on");
    EXPECT_EQ(Paragraph(1), "ee");
    EXPECT_EQ(UndoCount(), 2);  // the deletion, then the break
    ASSERT_EQ(UndoTextAction(object), 1);
    EXPECT_EQ(Paragraph(0), "onee");
    ASSERT_EQ(UndoTextAction(object), 1);
    EXPECT_TRUE(Stream() == original);
    ASSERT_EQ(RedoTextAction(object), 1);
    ASSERT_EQ(RedoTextAction(object), 1);
    EXPECT_EQ(Paragraph(1), "ee");
}

TEST_F(History, Names) {
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    char buffer[80];
    for (int type : {0, 28, -1}) {
        // The old content shows that an unknown type writes an empty name and does not just leave
        // the buffer alone.
        std::strcpy(buffer, "old");
        LoadUndoActionName(buffer, sizeof buffer, type);
        EXPECT_STREQ(buffer, "") << type;
    }
    for (int type = 1; type <= 27; ++type) {
        LoadUndoActionName(buffer, sizeof buffer, type);
        EXPECT_EQ(std::string(buffer), resources.String(TEXT_UNDO_NAME_BASE + type)) << type;
        EXPECT_GT(std::strlen(buffer), 0u) << type;
    }
    const std::string typing = resources.String(TEXT_UNDO_NAME_BASE + 1);
    // Filled without a terminator: four bytes must come back as three characters of the name and
    // the closing zero.
    char small[4] = {'x', 'x', 'x', 'x'};
    LoadUndoActionName(small, 4, 1);
    EXPECT_EQ(std::string(small), typing.substr(0, 3));
    // A null buffer or a size of 0 must write nothing, so the shortened name from before is still
    // there.
    LoadUndoActionName(nullptr, 10, 1);
    LoadUndoActionName(small, 0, 1);
    EXPECT_EQ(std::string(small), typing.substr(0, 3));

    ASSERT_EQ(InsertTextString(object, "ab"), 0);
    EXPECT_EQ(GetUndoActionName(object, buffer, sizeof buffer), 0);  // no history outside an edit mode
    Start(10);
    // The history now exists but is empty: the "ab" from before Start is not an action.
    EXPECT_EQ(GetUndoActionName(object, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    Caret(0, 2);
    ASSERT_EQ(InsertTextChar(object, 'c', nullptr, nullptr), 0);
    EXPECT_EQ(GetUndoActionName(object, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), typing);
    ASSERT_EQ(UndoTextAction(object), 1);
    // The undone record moves to the redo stack and keeps its name.
    EXPECT_EQ(GetRedoActionName(object, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), typing);
}

TEST_F(History, SuspensionAndFailures) {
    ASSERT_EQ(InsertTextString(object, "abc\rdef"), 0);
    Start(10);
    // Suspensions nest: after two of them the first resume still returns false, and only the
    // second turns recording on again. The 'x' typed in between changes the text but leaves no
    // record.
    SuspendTextUndo(object);
    SuspendTextUndo(object);
    Caret(0, 1);
    ASSERT_EQ(InsertTextChar(object, 'x', nullptr, nullptr), 0);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_FALSE(ResumeTextUndo(object));
    EXPECT_TRUE(ResumeTextUndo(object));
    EXPECT_TRUE(ResumeTextUndo(object));  // never below zero
    ASSERT_EQ(InsertTextChar(object, 'y', nullptr, nullptr), 0);
    EXPECT_EQ(UndoCount(), 1);
    // A copy that cannot be made empties the history and reports it.
    Caret(1, 0);
    ASSERT_EQ(InsertParagraphBreak(object, nullptr), 0);
    EXPECT_EQ(UndoCount(), 2);
    // The failure is switched on for this one push and off again with -1, so the calls after it
    // run normally. The push returns 0 and the two earlier records go as well, which leaves
    // nothing to undo.
    TextStoreFailAfter(0);
    EXPECT_EQ(PushTextUndo(object, TEXT_UNDO_TYPING, TEXT_UNDO_IN_PLACE, 0, 2), 0);
    TextStoreFailAfter(-1);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_EQ(UndoTextAction(object), 0);
    // Leaving the edit mode ends the history.
    LeaveTextEditMode(object, nullptr, nullptr);
    EXPECT_EQ(object->undoManager, nullptr);
    EXPECT_EQ(GetTextEditModeBits(object), 0u);
}

}  // namespace
