// Advances, justification and tab widths over cells of known widths. advances.txt goes
// to a Python transcription of the rules that recomputes every value; a few values the
// rules make plain are checked here too.
#include <cstdio>
#include <string>

#include "testsupport/textparaenv.h"

namespace {

struct Advances : ::testing::Test {
    texttest::Env env;
    static FILE *out;
    static void SetUpTestSuite() { out = std::fopen("advances.txt", "w"); }
    static void TearDownTestSuite() {
        if (out) std::fclose(out);
        out = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        ASSERT_NE(out, nullptr);
    }

    // A measured paragraph of the text: letters 600 wide, spaces 250, every entry's
    // space width 1000, unless the widths say otherwise.
    std::unique_ptr<TextParagraph> Cells(const char *text, const std::vector<int> &widths = {}) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text);
        for (int32_t i = 0; i < p->charCount; ++i) {
            const uint16_t c = p->Cell(i)->code;
            p->Cell(i)->advance = i < static_cast<int32_t>(widths.size()) ? widths[i] : c == ' ' ? 250 : c == 9 ? 0 : 600;
        }
        for (int32_t a = 0; a < p->attrCount; ++a) p->attrs[a].spaceWidth = 1000;
        p->paraFlags |= PARA_MEASURED;
        return p;
    }
    void WriteCells(const TextParagraph &p) {
        std::fprintf(out, "cells");
        for (int32_t i = 0; i < p.charCount; ++i)
            std::fprintf(out, " %d:%d:%d:%d", p.Cell(i)->code, p.Cell(i)->advance, TextCharStore::CellKerning(p.Cell(i)),
                         p.SpaceWidthAt(i));
        std::fprintf(out, "\n");
    }
    void WriteFormat(const TextFormatRecord &f) {
        std::fprintf(out, "format %u %d %d %d %d %d %d\n", f.alignment, f.charSpacing, f.boundarySpacing, f.wordSpacing,
                     f.maxCharSpacing, f.minWordSpacing, f.maxWordSpacing);
    }
};

FILE *Advances::out = nullptr;

TextFormatRecord Spacing(uint32_t align, int32_t cs, int32_t ws, int32_t maxCs, int32_t minWs, int32_t maxWs) {
    TextFormatRecord f = texttest::Record(0);
    f.alignment = align;
    f.charSpacing = cs;
    f.wordSpacing = ws;
    f.maxCharSpacing = maxCs;
    f.minWordSpacing = minWs;
    f.maxWordSpacing = maxWs;
    return f;
}

TEST_F(Advances, Spacing) {
    const TextFormatRecord formats[] = {
        Spacing(0, 0, 1000000, 200000, 600000, 2000000),   // the defaults
        Spacing(4, 0, 1000000, 200000, 600000, 2000000),   // justified: word gaps at 60 %
        Spacing(0, 150000, 1300000, 200000, 600000, 2000000),
        Spacing(5, 50000, 500000, 200000, 700000, 900000),
    };
    std::unique_ptr<TextParagraph> p = Cells("ab  cd e.f g");
    TextCharStore::SetCellKerningField(p->Cell(1), -20);  // one whole space width less
    TextCharStore::SetCellKerningField(p->Cell(4), 7);
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0}, some = {3, 40, 7};
    for (const TextFormatRecord &f : formats) {
        WriteFormat(f);
        WriteCells(*p);
        for (const TextJustify &j : {none, some})
            for (int32_t i = 0; i < p->charCount; ++i)
                std::fprintf(out, "advance %d %d %d %d %d\n", i, j.lastTab, j.wordExtra, j.letterExtra,
                             p->GetCharAdvance(i, j, &f));
    }
    // The plain cases the rules name.
    EXPECT_EQ(p->GetCharAdvance(0, none, &formats[0]), 600);
    EXPECT_EQ(p->GetCharAdvance(1, none, &formats[0]), 600 - 1000);
    EXPECT_EQ(p->GetCharAdvance(3, none, &formats[1]), 250 - 400);  // (60 % - 1) x 1000
    EXPECT_EQ(p->GetCharAdvance(p->charCount - 1, none, &formats[2]), 600);  // the last: no gap
}

TEST_F(Advances, Justification) {
    const struct {
        const char *text;
        int start, inkLast, slack;
    } lines[] = {
        {"ab cd ef gh", 0, 10, 10},     // 3 spaces, slack 10: 3 each
        {"abcdefgh", 0, 7, 100},        // letter gaps only
        {"a", 0, 0, 500},               // one letter: nothing
        {"ab cd ef gh", 0, 10, 5000},   // past the word limit: letters take some, capped
        {"ab\tcd ef gh", 0, 10, 900},   // only after the tab
        {"ab cd\ref gh", 0, 10, 900},   // a forced break acts as the tab
        {"x  y", 0, 3, -7},
    };
    const TextFormatRecord formats[] = {Spacing(4, 0, 1000000, 200000, 600000, 2000000),
                                        Spacing(4, 100000, 1000000, 50000, 800000, 1100000)};
    for (const TextFormatRecord &f : formats)
        for (const auto &l : lines) {
            std::unique_ptr<TextParagraph> p = Cells(l.text);
            TextJustify j;
            p->JustifyLine(l.start, l.inkLast, l.slack, &j, &f);
            WriteFormat(f);
            WriteCells(*p);
            std::fprintf(out, "justify %d %d %d %d %d %d\n", l.start, l.inkLast, l.slack, j.lastTab, j.wordExtra,
                         j.letterExtra);
        }
    std::unique_ptr<TextParagraph> p = Cells("ab cd ef gh");
    TextJustify j;
    p->JustifyLine(0, 10, 10, &j, &formats[0]);
    EXPECT_EQ(j.wordExtra, 3);
    EXPECT_EQ(j.letterExtra, 0);
    p = Cells("a");
    p->JustifyLine(0, 0, 500, &j, &formats[0]);
    EXPECT_EQ(j.letterExtra, 0);
    EXPECT_EQ(j.wordExtra, 0);
}

TEST_F(Advances, Tabs) {
    TextTabTable tabs{};
    tabs.stopCount = 3;
    tabs.stops[0] = {0, 1, 5000};   // right
    tabs.stops[1] = {0, 2, 9000};   // centre
    tabs.stops[2] = {0, 3, 14000};  // decimal
    const struct {
        const char *text;
        int lineX;
        uint32_t align;
    } cases[] = {
        {"a\tbc\tdef\tg.hi\tj", 0, 0},   // right, centre, decimal, past the last stop
        {"a\tbcdefghij\tk", 0, 0},       // text already past the right stop
        {"\tx\tyz\t12", 1000, 0},        // decimal without a separator: a right tab
        {"ab\tcd\tef", 0, 2},            // centred: tabs as spaces
        {"ab\tcd  \tef", 200, 0},        // trailing spaces left out of a segment
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = Cells(c.text);
        TextFormatRecord r = texttest::Record(TF_TABS | TF_ALIGNMENT);
        r.tabs = tabs;
        r.alignment = c.align;
        ASSERT_NE(p->DeriveStyle(&r), -1);
        TextStyleAccess s(p.get(), p->styleNumber);
        for (int32_t a = 0; a < p->attrCount; ++a) p->attrs[a].spaceWidth = 1000;
        const int asSpaces = c.align == 2 || c.align == 3;
        WriteFormat(*s.Get());
        WriteCells(*p);
        p->SetTabWidths(0, p->charCount, c.lineX, asSpaces);
        std::fprintf(out, "tabs %d %d %d %d", c.lineX, asSpaces, env.env.layoutContext->decimalSeparator, tabs.stopCount);
        for (int k = 0; k < tabs.stopCount; ++k) std::fprintf(out, " %d:%d", tabs.stops[k].kind, tabs.stops[k].position);
        std::fprintf(out, " ->");
        for (int32_t i = 0; i < p->charCount; ++i)
            if (p->Cell(i)->code == 9) std::fprintf(out, " %d", p->Cell(i)->advance);
        std::fprintf(out, "\n");
    }
    // A tab past the last stop has no width; FindTabStop answers x itself there.
    std::unique_ptr<TextParagraph> p = Cells("a");
    int32_t kind = -1, leader = -1, index = 5;
    TextFormatRecord r = texttest::Record(TF_TABS);
    r.tabs = tabs;
    ASSERT_NE(p->DeriveStyle(&r), -1);
    EXPECT_EQ(p->FindTabStop(20000, &kind, &leader, &index), 20000);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(p->FindTabStop(6000, &kind, &leader, &index), 9000);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(index, 1);
}

// Japanese mode: double-byte characters are wide; gaps between a wide and a narrow
// character take the boundary spacing, gaps between wide ones both word and letter
// spacing, and justification counts wide characters with the spaces.
TEST_F(Advances, WideCharacters) {
    env.env.envFlags |= TEXT_ENV_JAPANESE;
    const uint16_t codes[] = {0x82A0, 0x82A2, 'a', 'b', ' ', 0x82A4, 'c', 0x8141, 0x82A6};
    std::unique_ptr<TextParagraph> p = Cells("");
    for (uint16_t c : codes) ASSERT_TRUE(p->InsertCell(p->charCount, c, 0));
    for (int32_t i = 0; i < p->charCount; ++i) p->Cell(i)->advance = p->Cell(i)->code > 255 ? 1000 : 600;
    for (int32_t a = 0; a < p->attrCount; ++a) p->attrs[a].spaceWidth = 1000;
    EXPECT_TRUE(p->IsWideChar(0));
    EXPECT_FALSE(p->IsWideChar(2));
    TextFormatRecord f = Spacing(4, 100000, 1200000, 200000, 600000, 2000000);
    f.boundarySpacing = 250000;
    std::fprintf(out, "japanese 1\n");
    WriteFormat(f);
    std::fprintf(out, "boundary %d\n", f.boundarySpacing);
    WriteCells(*p);
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0}, some = {1, 30, 5};
    for (const TextJustify &j : {none, some})
        for (int32_t i = 0; i < p->charCount; ++i)
            std::fprintf(out, "advance %d %d %d %d %d\n", i, j.lastTab, j.wordExtra, j.letterExtra,
                         p->GetCharAdvance(i, j, &f));
    for (int slack : {10, 700, 90000}) {
        TextJustify j;
        p->JustifyLine(0, p->charCount - 1, slack, &j, &f);
        std::fprintf(out, "justify %d %d %d %d %d %d\n", 0, p->charCount - 1, slack, j.lastTab, j.wordExtra,
                     j.letterExtra);
        p->JustifyLine(0, 6, slack, &j, &f);
        std::fprintf(out, "justify %d %d %d %d %d %d\n", 0, 6, slack, j.lastTab, j.wordExtra, j.letterExtra);
    }
    std::fprintf(out, "japanese 0\n");
    // Vertical writing centres a character on the stretch's height.
    env.frame.japaneseFlags = 1;
    TextFormatRecord big = texttest::Record(TF_SIZE);
    big.font.size = 3 * FindTextStyle(env.table.get(), p->styleNumber)->font.size;
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        ASSERT_TRUE(p->ApplyFormatToCell(3, &big, s.Get(), 0));
    }
    // Double-byte codes have no width in these faces; the metrics are measured anyway.
    p->Measure(0, p->charCount - 1);
    int32_t stretch[2], one[2];
    p->GetRangeMetrics(0, p->charCount, stretch);
    p->GetRangeMetrics(1, 2, one);
    ASSERT_GT(stretch[0], one[0]);
    POINT centred, plain;
    const TextJustify noJustify = {TEXT_NO_JUSTIFY, 0, 0};
    p->GetCharPosition(1, 0, p->charCount, 0, 0, noJustify, &centred, 0, 1);
    p->GetCharPosition(1, 0, p->charCount, 0, 0, noJustify, &plain, 0, 0);
    EXPECT_EQ(centred.y - plain.y, (stretch[0] - one[0]) / 2);
    env.frame.japaneseFlags = 0;
    env.env.envFlags &= ~TEXT_ENV_JAPANESE;
}

TEST_F(Advances, PositionsWithShifts) {
    std::unique_ptr<TextParagraph> p = Cells("abc");
    TextStyleAccess s(p.get(), p->styleNumber);
    TextFormatRecord shift = texttest::Record(TF_HSHIFT | TF_VSHIFT | TF_SIZE);
    shift.font.size = 10000;
    shift.horizontalShift = 15;
    shift.verticalShift = -33;
    ASSERT_TRUE(p->ApplyFormatToCell(2, &shift, s.Get(), 0));
    p->Cell(2)->advance = 600;
    p->paraFlags |= PARA_MEASURED;
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    POINT at;
    p->GetCharPosition(2, 0, 3, 100, 50, none, &at, 0, 0);
    EXPECT_EQ(at.x, 100 + 1200);
    EXPECT_EQ(at.y, 50);
    p->GetCharPosition(2, 0, 3, 100, 50, none, &at, 1, 0);
    EXPECT_EQ(at.x, 100 + 1200 + 1500);
    EXPECT_EQ(at.y, 50 - 3300);
    p->GetCharPosition(99, 0, 3, 0, 0, none, &at, 0, 0);  // clamped to the end
    EXPECT_EQ(at.x, 1800);
}

}  // namespace
