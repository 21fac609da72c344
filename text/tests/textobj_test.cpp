// Text objects: creation with frame descriptions, copies, frames by id, character
// counts and reduction to one paragraph.
#include "testsupport/textparaenv.h"

namespace {

// Creates text objects from rectangular or shaped descriptions and checks what is stored, copied,
// marked or dropped. No layout runs here: paragraphs and line records are added by hand, and the
// tests then read line states, counts and flags. Each test destroys its own objects, and several
// compare the number of live fill handles with the count taken at the start.
struct Objects : ::testing::Test {
    texttest::Env env;
    // Taken before the test body creates anything, so the comparison at the end holds even if
    // other handles were already alive.
    int fills = WFillHandle::LiveHandles();
    std::vector<POINT> points{{0, 0}, {1000, 0}, {1000, -500}, {0, -500}};
    std::vector<uint8_t> types{0x00, 0x40, 0x40, 0x40};

    TextFlowFrame Rect(int32_t id, int columns) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR | 0x80;  // stray bits are cleared on store
        d.frameId = id;
        MtxIdentity(&d.placement);
        d.columnCount = columns;
        d.equalColumns = 1;
        d.columns[0][0] = 50000;
        d.columns[0][1] = 5000;
        d.bottom = -100000;
        return d;
    }
    // The description only borrows the fixture's vectors. For a shape, bottom holds the node
    // count, here 4, and bottomShift the address of the points.
    TextFlowFrame Shape(int32_t id) {
        TextFlowFrame d = Rect(id, 1);
        d.flowFlags = 0;
        d.bottom = static_cast<int32_t>(points.size());
        d.bottomShift = reinterpret_cast<intptr_t>(points.data());
        d.nodeTypes = types.data();
        return d;
    }
    // Appends behind the empty paragraph that creation leaves, so the first text added has index
    // 1. The paragraph has to refer to the frame record of the object it joins.
    void AddParagraph(TextObject *o, const char *text) {
        TextParagraph *p = new TextParagraph(env.env.layoutContext, o->frameRecord, nullptr, env.FrameStyle());
        for (const char *c = text; *c; ++c) p->InsertCell(p->charCount, *c, 0);
        o->paragraphs.Append(p);
    }
    // The zeroed record has state 0, so it passes for a line that is already laid out.
    void AddLine(TextObject *o, int frame, int width) {
        TextLineRecord *l = new TextLineRecord;
        std::memset(l, 0, sizeof *l);
        l->frameIndex = static_cast<int16_t>(frame);
        l->width = width;
        o->lines.Append(l);
    }
};

TEST_F(Objects, CreateStoresTheDescription) {
    TextFlowFrame d = Rect(7, 12);  // more columns than a frame has
    TextObject *o = CreateTextObject(&env.env, &d, 12345, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->valid);
    ASSERT_EQ(o->frames.count, 1);
    const TextFlowFrame *f = o->frames.items[0];
    EXPECT_EQ(f->columnCount, 8);
    // Storing frame text also sets FLOW_NO_SHEAR, which free text does not get.
    EXPECT_EQ(f->flowFlags, FLOW_RECTANGULAR | FLOW_NO_SHEAR);
    // Only column 0 was filled in; equalColumns spreads its width over the others.
    for (int c = 1; c < 8; ++c) EXPECT_EQ(f->columns[c][0], 50000);
    ASSERT_EQ(o->paragraphs.count, 1);
    EXPECT_EQ(o->paragraphs.items[0]->styleNumber, env.FrameStyle());  // unknown style: the default
    EXPECT_EQ(o->editState->editFlags, 0x182u);
    EXPECT_EQ(o->editState->lastValidLine, -1);
    EXPECT_EQ(o->editState->persistentValues, 3u);
    EXPECT_FALSE(IsFreeText(o));
    EXPECT_TRUE(SelectionMoved(o));
    EXPECT_FALSE(HasTextPath(o));
    o->editState->editFlags |= 1;
    // The modified flag alone is not enough: the frame must be in edit mode as well.
    EXPECT_FALSE(IsModifiedInEditMode(o));
    o->frameRecord->editMode = 1;
    EXPECT_TRUE(IsModifiedInEditMode(o));
    o->frameRecord->japaneseFlags = 1;
    // Vertical text likewise needs two things, the frame's own flag and the environment's Japanese
    // flag.
    EXPECT_FALSE(IsVerticalText(o));
    env.env.envFlags |= TEXT_ENV_JAPANESE;
    EXPECT_TRUE(IsVerticalText(o));
    env.env.envFlags &= ~TEXT_ENV_JAPANESE;
    AddParagraph(o, "abc");
    AddParagraph(o, "de");
    // Index -1 counts the whole text: 0 + 3 + 2 = 5, with the empty first paragraph adding
    // nothing. An index past the last paragraph gives -1.
    EXPECT_EQ(GetTextCharCount(o, -1), 5);
    EXPECT_EQ(GetTextCharCount(o, 1), 3);
    EXPECT_EQ(GetTextCharCount(o, 3), -1);
    DestroyTextObject(o);
    EXPECT_EQ(WFillHandle::LiveHandles(), fills);
}

TEST_F(Objects, CopyKeepsTheStoredOverrideAndOwnsItsOutline) {
    TextFlowFrame d = Shape(3);
    TextObject *o = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
    ASSERT_TRUE(o->valid);
    points[1].x = 9999;  // the frame holds its own copy
    TextFlowFrame got;
    ASSERT_TRUE(GetTextFrameById(o, 3, &got));
    EXPECT_EQ(got.ShapePoints()[1].x, 1000);
    // The caller gets the frame's own pointer, so it must not free the outline or use it once the
    // object is gone.
    EXPECT_EQ(got.ShapePoints(), o->frames.items[0]->ShapePoints());  // read, not owned
    EXPECT_EQ(got.crossingTable, nullptr);
    EXPECT_FALSE(GetTextFrameById(o, 4, &got));

    o->frameRecord->storedOverride = new TextFormatRecord(texttest::Record(TF_SIZE));
    o->frameRecord->storedOverride->font.size = 4242;
    o->frameRecord->frameFlags |= FRAME_STORED_OVERRIDE | 0x20;
    o->editState->editFlags |= 0x200;
    AddParagraph(o, "xyz");
    TextObject *c = CopyTextObject(o, 0);
    ASSERT_TRUE(c->valid);
    ASSERT_NE(c->frameRecord->storedOverride, nullptr);
    // Each object is destroyed on its own, so a shared override would not outlive the first of
    // them.
    EXPECT_NE(c->frameRecord->storedOverride, o->frameRecord->storedOverride);
    EXPECT_EQ(c->frameRecord->storedOverride->font.size, 4242);
    EXPECT_TRUE(c->frameRecord->frameFlags & FRAME_STORED_OVERRIDE);
    EXPECT_TRUE(c->frameRecord->frameFlags & 0x20);
    EXPECT_FALSE(c->frameRecord->frameFlags & FRAME_ACTIVE_OVERRIDE);
    EXPECT_TRUE(c->editState->editFlags & 0x200);
    EXPECT_NE(c->frames.items[0]->ShapePoints(), o->frames.items[0]->ShapePoints());
    EXPECT_EQ(GetTextCharCount(c, -1), 3);
    // The copied paragraphs must point to the copy's frame record, or they would refer to freed
    // memory once the original is destroyed.
    for (int32_t i = 0; i < c->paragraphs.count; ++i) EXPECT_EQ(c->paragraphs.items[i]->frameRecord, c->frameRecord);
    DestroyTextObject(o);
    // The copy's outline outlives the original.
    int32_t x[TEXT_MAX_CROSSINGS];
    // The band from -100 to 0 meets the two upright edges at x = 0 and x = 1000, hence two
    // crossings.
    EXPECT_EQ(ColumnCrossings(c->frames.items[0], x, -100, 0), 2);
    DestroyTextObject(c);
    EXPECT_EQ(WFillHandle::LiveHandles(), fills);
}

TEST_F(Objects, StoringFramesById) {
    // Frame text: the frame's lines and the next one go to state 1.
    TextFlowFrame d = Rect(1, 1);
    TextObject *o = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
    TextFlowFrame second = Rect(2, 1);
    o->frames.Append(new TextFlowFrame(second));
    AddLine(o, 0, 10);
    AddLine(o, 1, 20);
    AddLine(o, 1, 30);
    AddLine(o, 2, 40);
    AddLine(o, 2, 50);
    TextFlowFrame moved = Rect(2, 3);
    moved.columns[0][0] = 777;
    ASSERT_TRUE(SetTextFrameById(o, 2, &moved, 0));
    const int want[] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetTextLineState(o->lines.items[i]), want[i]) << i;
    EXPECT_EQ(o->frames.items[1]->columns[2][0], 777);  // equal columns
    EXPECT_FALSE(SetTextFrameById(o, 9, &moved, 0));
    DestroyTextObject(o);

    // Free text not edited in place: the same kind and id changes only the matrix.
    TextObject *f = CreateTextObject(&env.env, &d, env.FrameStyle(), 1);
    AddLine(f, 0, 10);
    // Makes the line count as valid, which the width taken from valid lines further down relies
    // on.
    f->editState->lastValidLine = 0;
    TextFlowFrame sheared = Rect(1, 4);
    sheared.placement.b = 0.5;
    ASSERT_TRUE(SetTextFrameById(f, 1, &sheared, 0));
    EXPECT_EQ(f->frames.items[0]->placement.b, 0.5);
    // The description asks for four columns, but only its matrix was taken over. Line breaks do
    // not depend on the matrix, so the line stays settled.
    EXPECT_EQ(f->frames.items[0]->columnCount, 1);
    EXPECT_EQ(f->frames.items[0]->flowFlags, static_cast<uint32_t>(FLOW_RECTANGULAR));
    EXPECT_EQ(GetTextLineState(f->lines.items[0]), 0);
    // Another kind: the store goes through and the width is the widest valid line.
    TextFlowFrame shaped = Shape(1);
    ASSERT_TRUE(SetTextFrameById(f, 1, &shaped, 1));
    // The 10 is the width given to AddLine, not the 50000 of the description.
    EXPECT_EQ(f->frames.items[0]->columns[0][0], 10);
    EXPECT_EQ(GetTextLineState(f->lines.items[0]), 1);
    const POINT *kept = f->frames.items[0]->ShapePoints();
    ASSERT_TRUE(SetTextFrameById(f, 1, &shaped, 0));  // no shape change: the matrix only
    // An unchanged address shows that the outline was not copied again.
    EXPECT_EQ(f->frames.items[0]->ShapePoints(), kept);
    DestroyTextObject(f);
}

TEST_F(Objects, ReduceFreeTextToItsFirstParagraph) {
    TextFlowFrame d = Rect(1, 1);
    TextObject *o = CreateTextObject(&env.env, &d, env.FrameStyle(), 1);
    AddParagraph(o, "abc");
    AddParagraph(o, "de");
    o->paragraphs.items[0]->InsertCell(0, 'q', 0);
    o->frameRecord->editMode = 1;
    o->editState->selection = {0, 1, 2, 1};
    AddLine(o, 0, 5);
    AddLine(o, 0, 5);
    o->editState->lastValidLine = 1;
    int dropped = 0;
    ReduceToFirstParagraph(o, &dropped);
    // This is a flag, not a count: two paragraphs went and it is still 1.
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(o->paragraphs.count, 1);
    EXPECT_EQ(o->editState->selection.caretParagraph, 0);
    // The caret may not stay in a dropped paragraph. Position 1 is just behind the single cell of
    // the paragraph that remains.
    EXPECT_EQ(o->editState->selection.caretChar, 1);
    EXPECT_EQ(o->editState->lastValidLine, -1);
    EXPECT_EQ(GetTextLineState(o->lines.items[1]), 2);
    ReduceToFirstParagraph(o, &dropped);
    // The variable still held 1, so the 0 shows that the call writes it even when there is nothing
    // to drop.
    EXPECT_EQ(dropped, 0);
    DestroyTextObject(o);
    EXPECT_EQ(WFillHandle::LiveHandles(), fills);
}

}  // namespace

namespace {

TEST_F(Objects, LineStatesAndOverridesForModes) {
    TextFlowFrame d = Rect(1, 1);
    TextObject *o = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
    for (int i = 0; i < 6; ++i) AddLine(o, 0, 10);
    o->lines.items[3]->lineFlags |= 0x2;  // lines 2-4 are one band
    o->lines.items[4]->lineFlags |= 0x2;
    o->editState->lastValidLine = 5;
    MarkTextLines(o, 4, 1);  // goes back to the band's first segment
    EXPECT_EQ(o->editState->lastValidLine, 1);
    const int want1[] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GetTextLineState(o->lines.items[i]), want1[i]) << i;
    SetTextLineState(o->lines.items[2], 2);
    MarkTextLines(o, 2, 1);  // never lowers a state
    EXPECT_EQ(GetTextLineState(o->lines.items[3]), 2);
    MarkTextLines(o, 5, 3);
    // Asking for 3 leaves the line itself at state 2.
    EXPECT_EQ(GetTextLineState(o->lines.items[5]), 2);
    o->editState->lastValidLine = 9;
    MarkTextLines(o, 40, 1);  // past the end: the index is only clamped
    EXPECT_EQ(o->editState->lastValidLine, 5);

    // Mode 1 shows a stored override, mode 2 the fixed editing format, 0 nothing.
    EXPECT_TRUE(SetOverrideForMode(o, 1));
    // With no stored override mode 1 still succeeds, but activates nothing.
    EXPECT_FALSE(o->frameRecord->frameFlags & FRAME_ACTIVE_OVERRIDE);
    o->frameRecord->storedOverride = new TextFormatRecord(texttest::Record(TF_FACE));
    o->frameRecord->frameFlags |= FRAME_STORED_OVERRIDE;
    EXPECT_TRUE(SetOverrideForMode(o, 1));
    ASSERT_TRUE(o->frameRecord->frameFlags & FRAME_ACTIVE_OVERRIDE);
    EXPECT_EQ(o->frameRecord->activeOverride->groupMask, static_cast<uint32_t>(TF_FACE));
    EXPECT_TRUE(SetOverrideForMode(o, 2));
    // At 254000 units to the inch, 127000 is half an inch or 36 points.
    EXPECT_EQ(o->frameRecord->activeOverride->font.size, 127000);
    EXPECT_EQ(o->frameRecord->activeOverride->groupMask, 0x183fbc00u);
    EXPECT_TRUE(SetOverrideForMode(o, 0));
    EXPECT_FALSE(o->frameRecord->frameFlags & FRAME_ACTIVE_OVERRIDE);
    DestroyTextObject(o);
}

}  // namespace
