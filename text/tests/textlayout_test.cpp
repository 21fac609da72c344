// Line layout: incremental re-layout after edits, reuse of breaks, spacing, bottom shift
// and shaped frames. shaped_bands.txt goes to a shapely check of the band intervals.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/textparaenv.h"

namespace {

// Builds one text object from a frame description, fills it with paragraphs in a fixed face, runs
// the layout and checks the line records it leaves. Make has to run before Fill, because Fill
// works on the paragraphs and frame record of the object. A test then changes text, font or
// override, marks the lines concerned and lays out again, either at once or step by step through
// an iterator. Baselines are negative and fall as the text moves down.
struct Layout : ::testing::Test {
    texttest::Env env;
    int face = -1;
    TextObject *object = nullptr;
    // Shaped descriptions carry points.data() as a raw address, so add all points before filling
    // in the description: a later push_back may move the storage.
    std::vector<POINT> points;
    std::vector<uint8_t> types;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        face = fmtest::FaceIndex("DejaVu Sans Mono");
        ASSERT_GE(face, 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp fails or a test stops before Make, and then there is no
        // object.
        if (object) DestroyTextObject(object);
    }
    // Describes a rectangle whose equal columns are width wide with gaps of 20000. The bottom is a
    // negative y; fields not set here, such as bottomShift and nodeTypes, stay zero.
    TextFlowFrame Rect(int32_t width, int32_t bottom, int columns = 1) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        d.columnCount = columns;
        d.equalColumns = 1;
        d.columns[0][0] = width;
        d.columns[0][1] = 20000;
        d.bottom = bottom;
        return d;
    }
    // Call this once per test, since it overwrites object without destroying an earlier one.
    // CreateTextObject takes a non-const pointer, so it gets a copy and the caller's description
    // stays as it was.
    void Make(const TextFlowFrame &d, int freeText = 0) {
        TextFlowFrame copy = d;
        object = CreateTextObject(&env.env, &copy, env.FrameStyle(), freeText);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->valid);
    }
    // Replaces the paragraphs by one per text, all in the test face at 12 points.
    void Fill(const std::vector<std::string> &texts, int32_t size = 42333) {
        for (int32_t k = 0; k < object->paragraphs.count; ++k) delete object->paragraphs.items[k];
        object->paragraphs.count = 0;
        for (const std::string &t : texts) {
            TextParagraph *p = new TextParagraph(env.env.layoutContext, object->frameRecord, nullptr, env.FrameStyle());
            for (char c : t) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
            SetFont(p, 0, p->charCount - 1, size);
            object->paragraphs.Append(p);
        }
        MarkTextLines(object, 0, 3);
    }
    // Formats the cells first to last, but measures the whole paragraph, since kerning depends on
    // neighbours in the same run. An empty text gives last = -1: the loop does nothing and Measure
    // gets the empty range. Sizes count 254000 units to the inch, so 12 points are 254000 * 12 /
    // 72 = 42333.
    void SetFont(TextParagraph *p, int32_t first, int32_t last, int32_t size) {
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
        r.font.face = face;
        r.font.size = size;
        r.font.styleWord = 0x40;
        for (int32_t i = first; i <= last; ++i) EXPECT_TRUE(p->ApplyFormatToCell(i, &r, s.Get(), 0));
        EXPECT_TRUE(p->Measure(0, p->charCount - 1));
    }
    // Copies the records by value, so the snapshot stays as it was when a later layout rewrites
    // the object's own lines.
    std::vector<TextLineRecord> Lines() const {
        std::vector<TextLineRecord> v;
        for (int32_t k = 0; k < object->lines.count; ++k) v.push_back(*object->lines.items[k]);
        return v;
    }
    // State 0 means a line is broken and placed; any other state still needs layout work.
    int Unsettled() const {
        int n = 0;
        for (int32_t k = 0; k < object->lines.count; ++k) n += GetTextLineState(object->lines.items[k]) != 0;
        return n;
    }
};

// Repeats twelve words in a fixed order, so the text is the same on each run. A space follows
// every word, the last one too.
std::string Words(int count) {
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                                        "sed", "do", "eiusmod", "tempor"};
    std::string s;
    for (int k = 0; k < count; ++k) s += std::string(words[k % 12]) + " ";
    return s;
}

// Typing at the end of a 200-line paragraph may cost one layout step and must leave the other 199
// records unchanged byte for byte.
TEST_F(Layout, TypingInTheLastLineBreaksThatLineOnly) {
    // The bottom lies close to the lower limit of 32 bits, so that the long text stays in this
    // single frame.
    Make(Rect(600000, -2000000000));
    Fill({Words(1400)});
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_GE(object->lines.count, 200);
    // Keep exactly 200 lines: cut the paragraph after the 200th line.
    TextParagraph *p = object->paragraphs.items[0];
    const int32_t end = object->lines.items[199]->lastChar;
    while (p->charCount > end + 1) p->DeleteCell(p->charCount - 1);
    p->Measure(0, p->charCount - 1);
    // State 2 is used where a line's own text or font changed; state 1 is for lines whose breaks
    // can stay.
    MarkTextLines(object, 199, 2);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_EQ(object->lines.count, 200);
    EXPECT_EQ(Unsettled(), 0);
    EXPECT_EQ(object->editState->lastValidLine, 199);
    const std::vector<TextLineRecord> before = Lines();

    // Type one character at the paragraph's end: only the last line is marked.
    ASSERT_TRUE(p->InsertCell(p->charCount, 'x', 0));
    SetFont(p, p->charCount - 1, p->charCount - 1, 42333);
    // The record is extended by hand to take in the new cell, so that it matches the paragraph
    // before the line is marked and broken again.
    object->lines.items[199]->lastChar++;
    MarkTextLines(object, 199, 2);
    EXPECT_EQ(Unsettled(), 1);
    EXPECT_EQ(object->editState->lastValidLine, 198);
    TextLineIterator *it = CreateLineIterator(object);
    ASSERT_NE(it, nullptr);
    int steps = 0;
    while (!(it->iteratorFlags & LINE_ITER_END)) {
        ASSERT_TRUE(LayoutTextLines(object, it, 1));
        // Stops the loop if the iterator never reports its end: the tenth step fails the test.
        ASSERT_LT(++steps, 10);
    }
    DestroyLineIterator(it);
    EXPECT_EQ(steps, 1);
    const std::vector<TextLineRecord> after = Lines();
    ASSERT_EQ(after.size(), before.size());
    // The last record is left out because its lastChar has changed. Writing k + 1 < size avoids
    // size() - 1, which would wrap round for an empty list.
    for (size_t k = 0; k + 1 < after.size(); ++k)
        EXPECT_EQ(std::memcmp(&after[k], &before[k], sizeof after[k]), 0) << "line " << k;
    EXPECT_EQ(after[199].lastChar, p->charCount - 1);
    EXPECT_EQ(after[199].baseline, before[199].baseline);
}

TEST_F(Layout, ATallerLineMovesTheNextWithItsBreaks) {
    Make(Rect(600000, -2000000000));
    Fill({Words(120)});
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_GT(object->lines.count, 8);
    const std::vector<TextLineRecord> before = Lines();
    // The trailing space of line 3 at three times the size: the line keeps its end and
    // grows taller.
    TextParagraph *p = object->paragraphs.items[0];
    const int32_t space = before[3].lastChar;
    ASSERT_EQ(p->Cell(space)->code, ' ');
    SetFont(p, space, space, 3 * 42333);
    MarkTextLines(object, 3, 2);
    TextLineIterator *it = CreateLineIterator(object);
    ASSERT_NE(it, nullptr);
    ASSERT_TRUE(LayoutTextLines(object, it, 1));  // re-reads lines 0-2 as valid
    while (object->editState->lastValidLine < 3) ASSERT_TRUE(LayoutTextLines(object, it, 1));
    EXPECT_EQ(object->lines.items[3]->lastChar, before[3].lastChar);
    EXPECT_GT(object->lines.items[3]->height, before[3].height);
    EXPECT_EQ(GetTextLineState(object->lines.items[4]), 1);  // breaks kept, to be placed again
    while (!(it->iteratorFlags & LINE_ITER_END)) ASSERT_TRUE(LayoutTextLines(object, it, 1));
    DestroyLineIterator(it);
    const std::vector<TextLineRecord> after = Lines();
    ASSERT_EQ(after.size(), before.size());
    // Moving down makes a baseline smaller: from -1000 to -1800, for example, the drop is -800.
    const int32_t drop = after[4].baseline - before[4].baseline;
    EXPECT_LT(drop, 0);
    for (size_t k = 4; k < after.size(); ++k) {
        EXPECT_EQ(after[k].lastChar, before[k].lastChar) << k;
        EXPECT_EQ(after[k].baseline - before[k].baseline, drop) << k;
    }
}

TEST_F(Layout, SpacingUnitsColumnsAndBottomShift) {
    const int32_t bottom = -2100000;
    TextFlowFrame d = Rect(300000, bottom, 2);
    d.bottomShift = 100000;
    Make(d);
    Fill({Words(4), Words(40)});
    TextFormatRecord ov = texttest::Record(TF_SPACING_UNIT | TF_LINE_SPACING | TF_SPACE_BEFORE | TF_SPACE_AFTER);
    ov.spacingUnit = 1;
    ov.lineSpacing = 500000;
    ov.spaceBefore = 700000;
    ov.spaceAfter = 100000;
    // The frame record points at a local variable here, so the layout has to run before the test
    // returns. The pointer takes effect only together with the flag set next.
    object->frameRecord->activeOverride = &ov;
    object->frameRecord->frameFlags |= FRAME_ACTIVE_OVERRIDE;
    MarkTextLines(object, 0, 3);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    const std::vector<TextLineRecord> l = Lines();
    ASSERT_GE(l.size(), 3u);
    int columns[2] = {0, 0};
    for (size_t k = 0; k < l.size(); ++k) {
        const TextLineRecord &a = l[k];
        if (a.frameIndex >= 1) continue;  // did not fit
        columns[a.columnIndex]++;
        EXPECT_GE(a.baseline - a.depth, bottom);
        // The second column starts after the first one's width and the gap: 300000 + 20000 =
        // 320000.
        const int32_t left = a.columnIndex ? 320000 : 0;
        // The frame leans by 100000 at its bottom and by a proportional part above. For baseline
        // -500000 the product is -50000000000, too large for 32 bits; adding half of bottom and
        // dividing by -2100000 gives 23810. Both sides are negative, so this rounds to nearest.
        const int64_t shift = static_cast<int64_t>(a.baseline) * 100000;
        const int32_t expectX = left + a.leftOffset + static_cast<int32_t>((shift + bottom / 2) / bottom);
        EXPECT_EQ(a.x, expectX) << k;
        // Testing k == 0 first keeps l[k - 1] inside the list. The space before of 700000 does not
        // count at the top of a column.
        if (k == 0 || l[k - 1].columnIndex != a.columnIndex) {
            EXPECT_EQ(a.baseline, -500000) << "the first line sits one line spacing down";
            continue;
        }
        const int32_t gap = l[k - 1].baseline - a.baseline;
        // Between paragraphs the space before stands alone: neither the line spacing of 500000 nor
        // the space after of 100000 is added to it.
        EXPECT_EQ(gap, l[k - 1].paragraphIndex == a.paragraphIndex ? 500000 : 700000) << k;
    }
    EXPECT_GT(columns[0], 0);
    EXPECT_GT(columns[1], 0);
}

TEST_F(Layout, ShapedFrameWithAHole) {
    // A square of two inches with a one-inch hole in the middle.
    auto add = [&](int x, int y, uint8_t t) {
        points.push_back({x, y});
        types.push_back(t);
    };
    add(0, 0, 0x00), add(508000, 0, 0x40), add(508000, -508000, 0x40), add(0, -508000, 0x40);
    // Both contours run the same way round. Halfway down, the edges are crossed at 0, 127000,
    // 381000 and 508000, which leaves the segments 0 to 127000 and 381000 to 508000.
    add(127000, -127000, 0x00), add(381000, -127000, 0x40), add(381000, -381000, 0x40), add(127000, -381000, 0x40);
    TextFlowFrame d = Rect(508000, 0);
    d.flowFlags = 0;
    // Without FLOW_RECTANGULAR the same fields mean something else: bottom holds the number of
    // nodes and bottomShift the address of the points.
    d.bottom = static_cast<int32_t>(points.size());
    d.bottomShift = reinterpret_cast<intptr_t>(points.data());
    d.nodeTypes = types.data();
    Make(d);
    Fill({Words(300)});
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    FILE *out = std::fopen("shaped_bands.txt", "w");
    ASSERT_NE(out, nullptr);
    for (size_t k = 0; k < points.size(); ++k) std::fprintf(out, "node %d %ld %ld\n", types[k], points[k].x, points[k].y);
    int twoSegmentBands = 0;
    TextParagraph *p = object->paragraphs.items[0];
    for (int32_t k = 0; k < object->lines.count; ++k) {
        const TextLineRecord *a = object->lines.items[k];
        if (a->frameIndex != 0) break;
        // A record stores only its last character, so its start is one past the end of the line
        // before, or 0 where a new paragraph begins.
        const int32_t start = k == 0 || object->lines.items[k - 1]->paragraphIndex != a->paragraphIndex
                                  ? 0
                                  : object->lines.items[k - 1]->lastChar + 1;
        int32_t m[2];
        p->GetRangeMetrics(start, start + 1, m);
        std::fprintf(out, "segment %d %d %d %d %d %d\n", (a->lineFlags & LINE_FURTHER_SEGMENT) ? 1 : 0, a->baseline,
                     a->x - a->leftOffset, a->x - a->leftOffset + a->width, m[0], a->lastChar);
        // The flag is set on the second and later segments of a band, so a single hit proves that
        // the hole split a line.
        if (a->lineFlags & LINE_FURTHER_SEGMENT) twoSegmentBands++;
        EXPECT_EQ(GetTextLineState(a), 0);
    }
    std::fclose(out);
    EXPECT_GT(twoSegmentBands, 0);
}

TEST_F(Layout, TinyTypeInAPointedShapeStillMovesDown) {
    // A triangle whose apex gives the first bands no crossing at their upper edge: the
    // search steps down by a tenth of a character height, at least one unit.
    auto add = [&](int x, int y, uint8_t t) {
        points.push_back({x, y});
        types.push_back(t);
    };
    // At depth d the triangle is d wide: at y = -100000 it reaches from 204000 to 304000.
    add(254000, 0, 0x00), add(508000, -508000, 0x40), add(0, -508000, 0x40);
    TextFlowFrame d = Rect(508000, 0);
    d.flowFlags = 0;
    d.bottom = static_cast<int32_t>(points.size());
    d.bottomShift = reinterpret_cast<intptr_t>(points.data());
    d.nodeTypes = types.data();
    Make(d);
    Fill({"a b c d e f"});
    TextParagraph *p = object->paragraphs.items[0];
    // This has to follow Fill, because measuring writes these same fields. The advances keep their
    // 12-point widths.
    for (int32_t a = 0; a < p->attrCount; ++a) {  // characters 6 units high
        p->attrs[a].mAscent = 6;
        p->attrs[a].mDescent = 2;
    }
    int32_t m[2];
    object->paragraphs.items[0]->GetRangeMetrics(0, 1, m);
    // A tenth of a height below 10 is 0 in whole numbers, so without the minimum of one unit the
    // search would stay at the apex.
    EXPECT_LT(m[0], 10);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_GT(object->lines.count, 0);
    EXPECT_EQ(object->lines.items[0]->frameIndex, 0);
    EXPECT_LT(object->lines.items[0]->baseline, 0);
}

TEST_F(Layout, BottomShiftOfADeepFrameInSixtyFourBits) {
    TextFlowFrame d = Rect(600000, -2000000000);
    d.bottomShift = 1500000000;
    Make(d);
    Fill({Words(300)});
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_GT(object->lines.count, 10);
    for (int32_t k = 0; k < object->lines.count; ++k) {
        const TextLineRecord *l = object->lines.items[k];
        // For baseline -50000 the shift is 37500, but the product behind it is far beyond 32 bits.
        // The shift is not negative, so adding 0.5 and truncating rounds to nearest.
        const double shift = static_cast<double>(l->baseline) / -2000000000.0 * 1500000000.0;
        EXPECT_EQ(l->x, l->leftOffset + static_cast<int32_t>(shift + 0.5)) << k;
    }
}

TEST_F(Layout, FreeTextGrowsWithItsLines) {
    // Free text starts from a frame without width or depth; the lines end at the carriage returns
    // and the layout sets the frame's size.
    Make(Rect(0, 0), 1);
    Fill({"short\rrather longer line\rmid"});
    TextFormatRecord ov = texttest::Record(TF_ALIGNMENT);
    ov.alignment = 2;
    object->frameRecord->activeOverride = &ov;
    object->frameRecord->frameFlags |= FRAME_ACTIVE_OVERRIDE;
    MarkTextLines(object, 0, 3);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_EQ(object->lines.count, 3);
    int32_t widest = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const TextLineRecord *l = object->lines.items[k];
        EXPECT_EQ(GetTextLineState(l), 0);
        // The shift rounds down where a division would round towards zero: width 5 gives -3, not
        // -2.
        EXPECT_EQ(l->x, (-l->width) >> 1) << k;  // centred about the origin
        widest = std::max(widest, l->width);
        if (k) {
            EXPECT_LT(l->baseline, object->lines.items[k - 1]->baseline);
        }
    }
    EXPECT_EQ(object->frames.items[0]->columns[0][0], widest) << "the frame is as wide as the widest line";
    const TextLineRecord *last = object->lines.items[2];
    EXPECT_EQ(object->frames.items[0]->bottom, last->baseline - last->depth) << "and as deep as its lines";
}

}  // namespace
