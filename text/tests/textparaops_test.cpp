// Paragraph operations: pasting codes with an attribute list, manual kerning, search
// and case-keeping replacement, the shaping marks and drag, the attribute summary and
// the last-word split, each as a table of cases read back from the cells.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "fills/fills.h"
#include "testsupport/surface.h"
#include "testsupport/textparaenv.h"
#include "testsupport/textof.h"
#include "text/textparaops.h"

namespace {

using texttest::TextOf;

// The cast through uint8_t keeps a byte above 127 from being sign-extended, so 0xE9 becomes 0x00E9
// and not 0xFFE9. The closing 0 is needed because the replace and search calls below get a bare
// pointer and no length.
std::vector<uint16_t> Codes(const char *text) {
    std::vector<uint16_t> c;
    for (const char *t = text; *t; ++t) c.push_back(static_cast<uint8_t>(*t));
    c.push_back(0);
    return c;
}

// The live handle counts are taken while the fixture is constructed, after env because members are
// initialised in declaration order. TearDown runs once the test body's locals are gone but before
// env is, so a difference there means that the test body kept or lost a handle.
struct Ops : ::testing::Test {
    texttest::Env env;
    int fills = WFillHandle::LiveHandles();
    int outlines = WOutlineHandle::LiveHandles();
    void SetUp() override { ASSERT_TRUE(env.fm.ok()); }
    void TearDown() override {
        EXPECT_EQ(WFillHandle::LiveHandles(), fills);
        EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
    }
    // The looked-up style is dereferenced without a check, so the paragraph's styleNumber must be
    // in env's table.
    int32_t StyleSize(const TextParagraph &p) { return FindTextStyle(env.table.get(), p.styleNumber)->font.size; }
};

TEST_F(Ops, PastingStopsAtTheParagraphLimit) {
    const struct {
        // The rows pin a limit of 32000 characters: 31800 + 500 has room for 200, 31999 + 3 for
        // one, and a full paragraph takes nothing.
        int before, pasted, appended;
    } cases[] = {{31800, 500, 200}, {0, 10, 10}, {32000, 5, 0}, {31999, 3, 1}};
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(std::string(c.before, 'x').c_str());
        ASSERT_EQ(p->charCount, c.before);
        TextFormatRecord base = texttest::Record(0);
        ASSERT_TRUE(BeginPastedParagraph(p.get(), &base));
        std::vector<uint16_t> codes(c.pasted, 'y');
        // A slot of -1 gives a code no entry from the attribute list, so no AddPastedAttribute
        // call is needed before appending.
        std::vector<int32_t> slots(c.pasted, -1);
        // Appending reports success even when the codes are cut short or none fits; the loss shows
        // only in charCount.
        EXPECT_TRUE(AppendPastedCodes(p.get(), c.pasted, codes.data(), slots.data()));
        EXPECT_EQ(EndPastedParagraph(p.get()), 1);
        EXPECT_EQ(p->charCount, c.before + c.appended) << c.before << " + " << c.pasted;
        // The list hangs on the layout context, which the paragraphs of this loop share, so ending
        // the paste has to clear it before the next pass begins another.
        EXPECT_EQ(env.env.layoutContext->pasteList, MemHandle(0));
    }
}

TEST_F(Ops, PastedCodesTakeTheirEntriesAndTheListReleasesItsHandles) {
    std::unique_ptr<TextParagraph> p = env.Paragraph();
    const int32_t styleSize = StyleSize(*p);
    TextFormatRecord base = texttest::Record(0);
    ASSERT_TRUE(BeginPastedParagraph(p.get(), &base));
    // Entry 0: a bigger size and a fill of its own (the list owns the fill); entry 1:
    // the style's own size, which adds nothing.
    TextCharAttr big = {};
    big.attrFlags = CA_SIZE | CA_FILL;
    big.size = styleSize * 2;
    // The test does not release this fill. If ending the paste failed to do so, the handle count
    // in TearDown would be off by one.
    big.fill = txttest::MakeFill(0x345);
    TextCharAttr same = {};
    same.attrFlags = CA_SIZE;
    same.size = styleSize;
    ASSERT_TRUE(AddPastedAttribute(p.get(), &big));
    ASSERT_TRUE(AddPastedAttribute(p.get(), &same));
    const std::vector<uint16_t> codes = {'a', 'b', 'c', 'd', 'e'};
    // Slots index the entries in the order they were added: b and c take entry 0, d takes entry 1,
    // and a and e take none. By size and fill, d must come out like a and e.
    const std::vector<int32_t> slots = {-1, 0, 0, 1, -1};
    ASSERT_TRUE(AppendPastedCodes(p.get(), 5, codes.data(), slots.data()));
    EndPastedParagraph(p.get());
    ASSERT_EQ(TextOf(*p), "abcde");
    const int32_t want[5] = {styleSize, styleSize * 2, styleSize * 2, styleSize, styleSize};
    TextStyleAccess s(p.get(), p->styleNumber);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p->EffSize(i, s.Get()), want[i]) << i;
        TextFormatRecord r;
        p->GetFormatAt(&r, i, 0);
        // The big size and the separate fill come from the same entry, so a cell has the style's
        // fill exactly where its expected size is the style's.
        EXPECT_EQ(WFillHandle::IsSameAs(r.fill, s.Get()->fill) != 0, want[i] == styleSize) << i;
    }
    texttest::ExpectUseCounts(*p);
}

TEST_F(Ops, ManualKerningStaysInItsLimits) {
    // With absolute set, the percentage becomes fifths: 100 gives 20, 15 gives 3, and -13 gives
    // -2.6, rounded to -3. Without it, increase picks a step of +1 or -1 from the present value.
    // Both ways end in the range -20 to 2047, so 50000 percent (10000) stops at 2047 and -500
    // percent (-100) at -20.
    const struct {
        int start;  // kerning before
        int absolute, increase;
        int32_t percent;
        int want;
    } cases[] = {
        {0, 1, 0, 100, 20}, {0, 1, 0, 15, 3}, {0, 1, 0, -13, -3}, {0, 1, 0, 50000, 2047}, {0, 1, 0, -500, -20},
        {-20, 0, 0, 0, -20}, {2047, 0, 1, 0, 2047}, {5, 0, 1, 0, 6}, {5, 0, 0, 0, 4},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = env.Paragraph("abc");
        TextCharStore::SetCellKerningField(p->Cell(1), c.start);
        // Reading the start value back first shows that the cell field can hold both limits;
        // otherwise a clipped field could pass for a working clamp.
        ASSERT_EQ(TextCharStore::CellKerning(p->Cell(1)), c.start);
        EXPECT_TRUE(SetCellKerning(p.get(), 1, 1, c.absolute, c.increase, c.percent, 0));
        EXPECT_EQ(TextCharStore::CellKerning(p->Cell(1)), c.want) << c.start << " " << c.percent;
        // The range 1 to 1 is inclusive, so the cells on both sides must keep a kerning of 0.
        EXPECT_EQ(TextCharStore::CellKerning(p->Cell(0)), 0);
        EXPECT_EQ(TextCharStore::CellKerning(p->Cell(2)), 0);
    }
}

TEST_F(Ops, ReplacementKeepsCase) {
    // The replaced range is [start, end). With keep set, case is carried over position by
    // position: aBc over xyzw gives xYz, and the surplus w is lower case like the last replaced
    // letter. Likewise ABC makes the surplus fourth letter a capital. Digits have no case to hand
    // on, so 345 goes in as it is.
    const struct {
        const char *text;
        int start, end;
        const char *with;
        int keep;
        const char *want;
    } cases[] = {
        {"Hello", 0, 5, "world", 1, "World"},
        {"ABC", 0, 3, "xyzw", 1, "XYZW"},
        {"abc", 0, 3, "XYZW", 1, "xyzw"},
        {"aBc", 0, 3, "xyzw", 1, "xYzw"},
        {"Hello", 0, 5, "world", 0, "world"},
        {"say Hello there", 4, 9, "hi", 1, "say Hi there"},
        {"one two ", 4, 8, "six ", 1, "one six "},
        {"12 ab", 0, 2, "345", 1, "345 ab"},
        {"ABCD", 0, 4, "xy", 1, "XY"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(c.text);
        const std::vector<uint16_t> with = Codes(c.with);
        EXPECT_TRUE(ReplaceCodesInParagraph(p.get(), c.start, c.end, with.data(), c.keep));
        EXPECT_EQ(TextOf(*p), c.want) << c.text << " <- " << c.with;
        // The replacement may be longer or shorter than the range, so cells are added or removed;
        // the use counts have to agree afterwards in both directions.
        texttest::ExpectUseCounts(*p);
    }
}

TEST_F(Ops, SearchWithAndWithoutCase) {
    // The range is [from, to): with to = 2 the match on characters 1 and 2 of xAbx is not found,
    // as its last character lies outside. Bounds beyond the text are accepted, so 2 to 99 finds
    // the second ab at 4, past the first one at 1. An empty pattern finds nothing.
    const struct {
        const char *text, *what;
        int exact;
        int32_t from, to;
        int found;
        int32_t at;
    } cases[] = {
        {"xAbx", "aB", 0, 0, 4, 1, 1}, {"xAbx", "aB", 1, 0, 4, 0, 0}, {"xAbx", "Ab", 1, 0, 4, 1, 1},
        {"xAbx", "aB", 0, 0, 2, 0, 0}, {"xAbxab", "ab", 0, 2, 99, 1, 4}, {"abc", "", 0, 0, 3, 0, 0},
        {"abc", "abcd", 0, -5, 99, 0, 0},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(c.text);
        const std::vector<uint16_t> what = Codes(c.what);
        // The bounds go in as the range to search and come back as the range of the match, so the
        // table's values are copied for each call.
        int32_t from = c.from, to = c.to;
        EXPECT_EQ(FindCodesInParagraph(p.get(), what.data(), c.exact, &from, &to), c.found) << c.text << " " << c.what;
        if (c.found) {
            EXPECT_EQ(from, c.at);
            EXPECT_EQ(to, c.at + static_cast<int32_t>(std::strlen(c.what)));
        }
    }
}

TEST_F(Ops, TheLastWordSplitsOff) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("one two three");
    std::unique_ptr<TextParagraph> copy = env.Paragraph("one two three");
    // Advances are valid only after measuring. The width of the first eight characters, "one two
    // ", has to be summed before the split takes the paragraph apart.
    p->Measure(0, p->charCount - 1);
    int32_t before = 0;
    for (int32_t i = 0; i < 8; ++i) before += p->Cell(i)->advance;
    POINT at = {1000, 5};
    // The second paragraph must come in as a full copy of the text: the split cuts the last word
    // from the first and everything before it from the copy. The point moves right by the width of
    // what stays, so the copy can stand where the word stood.
    EXPECT_EQ(SplitOffLastWord(p.get(), copy.get(), &at), 1);
    EXPECT_EQ(TextOf(*p), "one two ");
    EXPECT_EQ(TextOf(*copy), "three");
    EXPECT_EQ(at.x, 1000 + before);
    EXPECT_EQ(at.y, 5);
    std::unique_ptr<TextParagraph> empty = env.Paragraph();
    EXPECT_EQ(SplitOffLastWord(empty.get(), nullptr, &at), 0);
    // A trailing space does not make a second word, so "one " counts as one.
    const struct {
        const char *text;
        int second;
    } words[] = {{"one", 0}, {"one ", 0}, {"one two", 1}, {"", 0}};
    for (const auto &w : words) EXPECT_EQ(HasSecondWord(env.Paragraph(w.text).get()), w.second) << w.text;
    EXPECT_EQ(GetParagraphProofingManager(p.get()), env.env.proofingManager);
}

TEST_F(Ops, SummaryCountsUpToTwentyValues) {
    std::unique_ptr<TextParagraph> p = env.Paragraph(std::string(25, 'x').c_str());
    TextStyleAccess s(p.get(), p->styleNumber);
    // Sizes 1..21 on characters 0..20 (character k and k + 21 share), the rest the
    // style's.
    for (int32_t i = 0; i < 21; ++i) {
        TextFormatRecord r = texttest::Record(TF_SIZE);
        // Sizes 10000 to 210000 are 21 different values, one more than the summary's table holds.
        r.font.size = 10000 * (i + 1);
        ASSERT_TRUE(p->ApplyFormatToCell(i, &r, s.Get(), 0));
    }
    for (int32_t i = 0; i < p->charCount; ++i) p->Cell(i)->cellFlags |= CELL_RANGE_MARK;
    TextAttrSummary sum;
    // The summary adds to what it finds, so that several paragraphs can share one; the caller must
    // clear it before the first call.
    std::memset(&sum, 0, sizeof sum);
    SummariseMarkedAttributes(p.get(), &sum);
    EXPECT_EQ(sum.sizeCount, 20);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(sum.sizes[k], 10000 * (k + 1));
        EXPECT_EQ(sum.sizeCounts[k], 1);
    }
    // The size 210000 found no entry among the twenty, yet it still takes part in the largest
    // size.
    EXPECT_EQ(sum.largestSize, std::max(210000, s.Get()->font.size));
    EXPECT_EQ(sum.styleCount, 1);
    EXPECT_EQ(sum.styleCounts[0], 25);
    EXPECT_EQ(sum.fillCount, 1);
    EXPECT_EQ(sum.fillCounts[0], 25);
    // A second pass over the same paragraph doubles the counts that have an entry.
    SummariseMarkedAttributes(p.get(), &sum);
    EXPECT_EQ(sum.styleCounts[0], 50);
    // The fourth entry, 40000, is matched again on the second pass and goes from 1 to 2 instead of
    // taking another slot.
    EXPECT_EQ(sum.sizeCounts[3], 2);
}

TEST_F(Ops, ShapingMarksAndTheDrag) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("abcdef");
    p->Measure(0, p->charCount - 1);
    const TextMarkOrigin origin = {0, 0, {TEXT_NO_JUSTIFY, 0, 0}, nullptr};
    // A rectangle from the third character's origin to the fifth's.
    int32_t x2 = 0;
    for (int32_t i = 0; i < 2; ++i) x2 += p->Cell(i)->advance;
    const int32_t x4 = x2 + p->Cell(2)->advance + p->Cell(3)->advance;
    // World y grows upwards, so the top is 100 and the bottom -100, with the baseline between
    // them. The right edge falls exactly on the fifth character's origin, and as edges count as
    // inside, characters 2 to 4 get the mark.
    const WorldRect rect = {x2, 100, x4, -100};
    MarkCharactersInRect(p.get(), nullptr, &rect, 0, p->charCount - 1, &origin);
    for (int32_t i = 0; i < p->charCount; ++i)
        EXPECT_EQ((p->Cell(i)->cellFlags & CELL_SHAPING_MARK) != 0, i >= 2 && i <= 4) << i;
    // The -1 is neither result, so a value that the call failed to write would show.
    int bullet = -1, marked = -1;
    EXPECT_TRUE(SetShapingMark(p.get(), 2, 2, &bullet, &marked));
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(bullet, 0);
    EXPECT_TRUE(SetShapingMark(p.get(), 0, 0, nullptr, &marked));
    EXPECT_EQ(marked, 1);
    // The text has six characters, so index 6 is one past the last and is refused; both outputs
    // may be null.
    EXPECT_FALSE(SetShapingMark(p.get(), 6, 0, nullptr, nullptr));
    // The drag: half the size to the right, on the work-marked characters 1 and 2.
    TextStyleAccess s(p.get(), p->styleNumber);
    const int32_t size = s.Get()->font.size;
    // The second pass builds on the first. Without the drop, half the size becomes a horizontal
    // shift of 50 percent and a quarter a vertical one of 25. With it, the horizontal shift grows
    // to 100, while the vertical one goes back to 0.
    for (int drop : {0, 1}) {
        for (int32_t i = 0; i < p->charCount; ++i) p->Cell(i)->cellFlags &= ~CELL_WORK_MARK;
        for (int32_t i : {1, 2}) p->Cell(i)->cellFlags |= CELL_WORK_MARK;
        p->paraFlags |= PARA_SHIFT_PENDING | (drop ? static_cast<uint32_t>(PARA_SHIFT_DROPS_Y) : 0u);
        p->pendingShiftX = size / 2;
        p->pendingShiftY = size / 4;
        EXPECT_TRUE(ApplyShapingDrag(p.get(), 1));
        // Applying the drag uses it up: flags and pending distances are cleared, or a second call
        // would move the characters again.
        EXPECT_EQ(p->paraFlags & (PARA_SHIFT_PENDING | PARA_SHIFT_DROPS_Y), 0u);
        EXPECT_EQ(p->pendingShiftX, 0);
        EXPECT_EQ(p->pendingShiftY, 0);
        for (int32_t i = 0; i < p->charCount; ++i) {
            const bool moved = i == 1 || i == 2;
            EXPECT_EQ(p->GetCharVerticalShift(i, s.Get(), 0), moved && !drop ? 25 : 0) << i << " drop " << drop;
            TextFormatRecord r;
            p->GetFormatAt(&r, i, 0);
            EXPECT_EQ(r.horizontalShift, moved ? 50 * (drop + 1) : 0) << i << " drop " << drop;
        }
    }
    texttest::ExpectUseCounts(*p);
}

// Marks drawn into a bitmap: every visible character of a 15-character paragraph, only
// word starts from 16 characters on.
TEST_F(Ops, ShapingMarksOnEveryCharacterUpToFifteen) {
    const int face = fmtest::FaceIndex("DejaVu Sans Mono");
    ASSERT_GE(face, 0);
    for (const char *text : {"ab cdefg hi jkl", "ab cdefg hi jklm"}) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text);
        {
            TextStyleAccess s(p.get(), p->styleNumber);
            TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE);
            r.font.face = face;
            r.font.size = 84666;
            for (int32_t i = 0; i < p->charCount; ++i) p->ApplyFormatToCell(i, &r, s.Get(), 0);
        }
        p->Measure(0, p->charCount - 1);
        AffineMatrix m;
        MtxIdentity(&m);
        // At this scale 254000 units are 96 pixels, so the size 84666 is 32 pixels. The negative y
        // factor turns upward text coordinates into downward rows, and the offset puts the
        // baseline on row 40.
        const double scale = 96.0 / 254000.0;
        MtxSetLinear(&m, scale, 0, 0, -scale);
        MtxSetOffset(&m, 10, 40);
        const TextMarkOrigin origin = {0, 0, {TEXT_NO_JUSTIFY, 0, 0}, &m};
        testsupport::DibSurface surface(400, 80);
        CGIContext *ctx = CGIAttachDC(surface.dc());
        SelectObject(surface.dc(), GetStockObject(BLACK_PEN));
        const RECT mark = {-3, -3, 4, 4};
        DrawShapingMarks(p.get(), ctx, &mark, 0, p->charCount - 1, &origin, 0);
        CGIDetachDC(ctx);
        // GDI may batch its drawing, so it has to be flushed before the bitmap's memory is read.
        GdiFlush();
        const bool all = p->charCount < 16;
        int32_t x = 0;
        for (int32_t i = 0; i < p->charCount; ++i) {
            const int px = static_cast<int>(10 + x * scale + 0.5);
            int dark = 0;
            // The 9 by 9 window takes in the mark, which reaches 3 pixels or so from the origin.
            // The fixed-width advance of about 19 pixels keeps neighbouring windows apart.
            for (int yy = 36; yy <= 44; ++yy)
                for (int xx = px - 4; xx <= px + 4; ++xx) dark += (surface.pixel(xx, yy) & 0xFFFFFF) != 0xFFFFFF;
            const bool visible = text[i] != ' ';
            const bool wordStart = visible && (i == 0 || text[i - 1] == ' ');
            EXPECT_EQ(dark > 0, visible && (all || wordStart)) << text << " at " << i;
            // The position is summed in text units and converted afresh for each character, so
            // pixel rounding does not build up.
            x += p->Cell(i)->advance;
        }
    }
}

}  // namespace
