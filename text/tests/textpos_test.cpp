// Positions in a paragraph: word and sentence bounds, caret and word steps, the
// character at an offset or nearest a point, and marked runs.
#include <cmath>

#include "testsupport/textparaenv.h"

namespace {

struct Positions : ::testing::Test {
    texttest::Env env;
    void SetUp() override { ASSERT_TRUE(env.fm.ok()); }
    // Gives each cell the same advance of 600, so character i starts at 600 * i and the expected
    // offsets in the tests follow by arithmetic, whatever face the environment supplies.
    std::unique_ptr<TextParagraph> Cells(const char *text) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text);
        for (int32_t i = 0; i < p->charCount; ++i) p->Cell(i)->advance = 600;
        // Set after the advances are written, so the paragraph counts as measured with these
        // widths.
        p->paraFlags |= PARA_MEASURED;
        return p;
    }
    // A new entry like the base one with the given shifts (percent of the size), held
    // once by the test so that it stays while cells move on and off it.
    static int32_t ShiftedEntry(TextParagraph *p, int32_t hs, int32_t vs, int32_t sizeDelta = 0) {
        TextCharAttr e = p->attrs[0];
        // The size is flagged as the entry's own only when sizeDelta is not 0, although e.size is
        // filled in either way. With a delta of 0 the entry differs from the base one by its
        // shifts alone.
        e.attrFlags = CA_HSHIFT | CA_VSHIFT | (sizeDelta ? static_cast<uint32_t>(CA_SIZE) : 0u);
        e.horizontalShift = hs;
        e.verticalShift = vs;
        e.size = p->EffSize(0, TextStyleAccess(p, p->styleNumber).Get()) + sizeDelta;
        e.fill = nullptr;
        e.outline = nullptr;
        e.useCount = 1;
        return p->AddAttr(&e);
    }
};

TEST_F(Positions, WordBounds) {
    // Trailing spaces belong to the word before them, and the end is inclusive: index 3 of "ab
    // cd", the second space, gives 0 to 3. Leading spaces form a range of their own, the full stop
    // in "a.b" does not split the word, and index 9, past the end, gives the last word.
    const struct {
        const char *text;
        int32_t index, start, end;
    } cases[] = {
        {"ab  cd", 3, 0, 3}, {"ab  cd", 0, 0, 3}, {"ab  cd", 4, 4, 5}, {"ab  cd", 9, 4, 5},
        {"  x", 0, 0, 1},    {"a.b c", 1, 0, 3},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = Cells(c.text);
        // No row expects -5, so a bound that the call leaves unwritten fails the comparison.
        int32_t s = -5, e = -5;
        p->GetWordBounds(c.index, &s, &e);
        EXPECT_EQ(s, c.start) << c.text << " @" << c.index;
        EXPECT_EQ(e, c.end) << c.text << " @" << c.index;
    }
    std::unique_ptr<TextParagraph> empty = Cells("");
    int32_t s = 0, e = 0;
    empty->GetWordBounds(0, &s, &e);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(e, -1);
}

TEST_F(Positions, SentencesAndSteps) {
    std::unique_ptr<TextParagraph> p = Cells("One. Two");
    int32_t s, e;
    p->GetSentenceBounds(6, &s, &e);
    EXPECT_EQ(s, 5);
    // Here the end is 5, the index where the second sentence starts and one past the space at 4,
    // whereas word bounds name their last character.
    p->GetSentenceBounds(0, &s, &e);
    EXPECT_EQ(e, 5);
    // Units 1 and 2 step one character on and back. In this text 3 and 12 go forward to 5, while 4
    // and 11 go back to a start, 6 to 5. A step with nowhere to go returns 0 and keeps the index:
    // 8, the place after the last character, stays 8 under unit 1.
    const struct {
        int32_t from;
        int unit;
        int moved;
        int32_t to;
    } steps[] = {
        {0, 1, 1, 1}, {8, 1, 0, 8}, {0, 2, 0, 0}, {8, 2, 1, 7}, {0, 3, 1, 5}, {7, 3, 0, 7},
        {6, 4, 1, 5}, {5, 4, 1, 0}, {6, 11, 1, 5}, {1, 12, 1, 5}, {3, 9, 0, 3},
    };
    for (const auto &t : steps) {
        int32_t i = t.from;
        EXPECT_EQ(p->MoveIndex(&i, t.unit), t.moved) << t.from << " unit " << t.unit;
        EXPECT_EQ(i, t.to) << t.from << " unit " << t.unit;
    }
}

TEST_F(Positions, CharacterAtAnOffset) {
    std::unique_ptr<TextParagraph> p = Cells("abcd");
    TextLineRecord line = {};
    line.justification[0] = TEXT_NO_JUSTIFY;
    // The nearer left edge wins and the remainder is signed: 350 is 250 short of character 1 at
    // 600, and the tie at 1500 goes to character 3, 300 short of 1800. The index stops at the last
    // character, so near and past the right end the remainder counts from 2400: 2390 gives -10 and
    // 5000 gives 2600.
    const struct {
        int32_t x, index, remainder;
    } cases[] = {{0, 0, 0}, {250, 0, 250}, {350, 1, -250}, {1450, 2, 250}, {1500, 3, -300}, {2390, 3, -10}, {5000, 3, 2600}};
    for (const auto &c : cases) {
        int32_t r = 0;
        EXPECT_EQ(p->FindCharAtOffset(0, 3, &line, c.x, &r, 0), c.index) << c.x;
        EXPECT_EQ(r, c.remainder) << c.x;
    }
}

TEST_F(Positions, WordSteps) {
    std::unique_ptr<TextParagraph> p = Cells("ab  cd ef");
    // Words carry their trailing spaces, so "ab  " is 0 to 3. An end of -1 stands for a start with
    // no word selected, and stepping from 1 still reaches the next word at 4 to 6. A step that
    // fails returns 0 and leaves both values alone, the -1 included.
    const struct {
        int32_t start, end;
        int forward, stepped;
        int32_t toStart, toEnd;
    } cases[] = {
        {0, 3, 1, 1, 4, 6},  {0, -1, 1, 1, 4, 6}, {1, -1, 1, 1, 4, 6}, {4, 6, 1, 1, 7, 8}, {7, 8, 1, 0, 7, 8},
        {8, -1, 1, 0, 8, -1}, {4, 6, 0, 1, 0, 3},  {7, 8, 0, 1, 4, 6},  {0, 3, 0, 0, 0, 3},
    };
    for (const auto &c : cases) {
        int32_t s = c.start, e = c.end;
        EXPECT_EQ(p->StepWord(&s, &e, c.forward), c.stepped) << c.start << "," << c.end << " fwd " << c.forward;
        EXPECT_EQ(s, c.toStart) << c.start << "," << c.end << " fwd " << c.forward;
        EXPECT_EQ(e, c.toEnd) << c.start << "," << c.end << " fwd " << c.forward;
    }
    std::unique_ptr<TextParagraph> empty = Cells("");
    int32_t s = 0, e = 0;
    EXPECT_EQ(empty->StepWord(&s, &e, 1), 0);
    EXPECT_EQ(empty->StepWord(&s, &e, 0), 0);
}

TEST_F(Positions, CharacterNearAPoint) {
    std::unique_ptr<TextParagraph> p = Cells("abcd");
    TextLineRecord line = {};
    line.justification[0] = TEXT_NO_JUSTIFY;
    // Cells of 600 on a line at y 0: left edges 0, 600, 1200, 1800, right end 2400.
    const struct {
        int32_t x, y;
        // With 1 the places are taken one advance further right: character 0 is met at 600,
        // character 1 at 1200 and the end place at 3000, which is why 2900 lies 100 from index 4.
        int origin;
        // Index 4 is the place after the last character, so a point beyond the text can land
        // there.
        int32_t index;
        // The square of the distance, which keeps the values whole: from (1000, -300) to character
        // 2 at 1200 it is 200 * 200 + 300 * 300 = 130000.
        double distance;
    } cases[] = {
        {0, 0, 0, 0, 0},        {650, 0, 0, 1, 2500},      {1000, -300, 0, 2, 130000}, {2500, 30, 0, 4, 10900},
        {0, 0, 1, 0, 360000},   {1300, 0, 1, 1, 10000},    {2900, 0, 1, 4, 10000},
    };
    for (const auto &c : cases) {
        double d = -1;
        EXPECT_EQ(p->FindCharNearPoint(0, 3, &line, c.x, c.y, 0, &d, c.origin), c.index) << c.x << "," << c.y;
        EXPECT_EQ(d, c.distance) << c.x << "," << c.y;
    }
    double d = 0;
    // A range whose first lies after its last has no candidate, so the index is -1 and the
    // distance infinite.
    EXPECT_EQ(p->FindCharNearPoint(2, 1, &line, 0, 0, 0, &d, 0), -1);
    EXPECT_TRUE(std::isinf(d));
    // The sixth argument is the height of the line, so a point at y 0 is 500 below it.
    EXPECT_EQ(p->FindCharNearPoint(0, 3, &line, 0, 0, 500, &d, 0), 0);
    EXPECT_EQ(d, 500.0 * 500.0);

    // A character moved left by half its size and raised by its size is found at its
    // moved origin, rounded half away from zero.
    p->SetCellAttr(1, ShiftedEntry(p.get(), -50, 100, 1));
    // The extra 1 in the entry is there to make the size odd; with an even size half of it would
    // be whole and the rounding would go untested.
    const int32_t size = p->EffSize(1, TextStyleAccess(p.get(), p->styleNumber).Get());
    ASSERT_EQ(size % 2, 1);
    // For a size of 1001 the shift left is 500.5, rounded to 501, which puts the origin at 99.
    // Rounding toward zero would give 100 and a distance of 1.
    const int32_t ox = 600 - (size + 1) / 2, oy = 40 + size;
    EXPECT_EQ(p->FindCharNearPoint(0, 3, &line, ox, oy, 40, &d, 0), 1);
    EXPECT_EQ(d, 0);
}

TEST_F(Positions, MarkedRuns) {
    // Marks per cell: R run mark, G run and range marks; entries: 1 shifted, 2 bigger
    // with the base shifts.
    const struct {
        const char *marks, *entries;
        // With 1 a leading space is passed over and the run stops before the next space: marks on
        // 2 to 6 of "ab cd ef" give 3 to 4. A range holding only the space at 2 finds nothing.
        int skip;
        // A last beyond the text is cut to its end, so 99 gives a run ending at 7.
        int32_t first, last;
        int found;
        int32_t start, end;
    } cases[] = {
        {"..RRRRR.", "........", 0, 0, 7, 1, 2, 6},  {"..RRRRR.", "........", 1, 0, 7, 1, 3, 4},
        {"RR......", "........", 1, 0, 7, 1, 0, 1},  {"........", "........", 0, 0, 7, 0, -5, -5},
        {"......RR", "........", 0, 0, 99, 1, 6, 7}, {"RRRRR...", "........", 0, 3, 7, 1, 3, 4},
        {"RRRRRRRR", "........", 0, 0, 5, 1, 0, 5},  {"RRRRGRRR", "....1111", 0, 0, 7, 1, 0, 3},
        {"RRRRRRRR", "....1111", 0, 0, 7, 1, 0, 7},  {"RRRRGRRR", "....2222", 0, 0, 7, 1, 0, 7},
        {"GGGGGGGG", "11112222", 0, 0, 7, 1, 0, 3},  {"RRRRRRRR", "........", 1, 2, 2, 0, -5, -5},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = Cells("ab cd ef");
        const int32_t shifted = ShiftedEntry(p.get(), 20, -30);
        const int32_t bigger = ShiftedEntry(p.get(), p->attrs[0].horizontalShift, p->attrs[0].verticalShift, 100);
        ASSERT_NE(shifted, bigger);
        for (int32_t i = 0; i < 8; ++i) {
            p->SetCellAttr(i, c.entries[i] == '1' ? shifted : c.entries[i] == '2' ? bigger : 0);
            TextCell *cell = p->Cell(i);
            cell->cellFlags &= ~(CELL_RUN_MARK | CELL_RANGE_MARK);
            if (c.marks[i] != '.') cell->cellFlags |= CELL_RUN_MARK;
            // A range mark ends a run only where the shifts change as well. A G at 4 stops the run
            // at 3 when entry 1 starts there, but not with entry 2, which has the base shifts; a
            // change to entry 1 without the range mark does not stop it either.
            if (c.marks[i] == 'G') cell->cellFlags |= CELL_RANGE_MARK;
        }
        // These values must survive a search that finds nothing, so the rows with found 0 expect
        // -5 back.
        int32_t s = -5, e = -5;
        EXPECT_EQ(p->FindMarkedRun(c.first, c.last, c.skip, &s, &e), c.found) << c.marks << " " << c.entries;
        EXPECT_EQ(s, c.start) << c.marks << " " << c.entries;
        EXPECT_EQ(e, c.end) << c.marks << " " << c.entries;
    }
}

}  // namespace
