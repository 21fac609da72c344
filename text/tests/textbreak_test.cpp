// Line breaking over DejaVu paragraphs measured by the engine. breaks.txt holds every
// paragraph's cells and every line found; break_model.py breaks the same cells by a
// plain transcription of the rules and compares line by line. The cases the rules make
// plain (empty paragraph, a word too long for the word buffer, Far-East rules that would
// make no progress) are checked here too.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/textparaenv.h"

namespace textbreak_test {

// The hyphenation points of the test double: after every third character.
int EveryThird(const uint16_t *codes, int count, int limit) {
    (void)codes;
    if (count <= 0) return -1;
    const int h = limit / 3 * 3;
    return h >= 3 ? h : -1;
}

struct Config {
    const char *name;
    uint32_t frameFlags;
    uint32_t alignment;
    int32_t indents[4];
    TextHyphenationRecord hyphenation;
    int32_t minForced;
    int onPath;
};

const Config kConfigs[] = {
    {"left", 0, 0, {0, 0, 0, 0}, {0, 0, 6, 3, 2, 127000}, 0, 0},
    {"centre-indented", 0, 2, {0, 3000, 20000, 50000}, {0, 0, 6, 3, 2, 127000}, 0, 0},
    {"right", 0, 3, {0, 8000, 0, 0}, {0, 0, 6, 3, 2, 127000}, 0, 0},
    {"justify", 0, 4, {0, 0, 0, 0}, {0, 0, 6, 3, 2, 127000}, 0, 0},
    {"justify-all", 0, 5, {0, 0, 0, 0}, {0, 0, 6, 3, 2, 127000}, 0, 0},
    {"hyphenate", 0, 0, {0, 0, 0, 0}, {1, 0, 6, 3, 2, 127000}, 0, 0},
    {"hyphenate-capitals-nozone", 0, 0, {0, 0, 0, 0}, {1, 1, 4, 2, 2, 0}, 0, 0},
    {"min-forced", 0, 0, {0, 0, 0, 0}, {0, 0, 6, 3, 2, 127000}, 8, 0},
    {"free-centre", FRAME_FREE_TEXT, 2, {0, 0, 0, 0}, {0, 0, 6, 3, 2, 127000}, 0, 0},
    {"free-right", FRAME_FREE_TEXT, 3, {0, 0, 0, 0}, {0, 0, 6, 3, 2, 127000}, 0, 0},
    {"free-in-place", FRAME_FREE_TEXT | FRAME_IN_PLACE, 0, {0, 0, 0, 0}, {1, 0, 6, 3, 2, 0}, 0, 0},
    {"on-path", 0, 0, {0, 0, 0, 0}, {0, 0, 6, 3, 2, 127000}, 0, 1},
};

const char *const kTexts[] = {
    "The quick brown fox jumps over the lazy dog. A well-known saying, typed   with trailing spaces   "
    "and a co-operative hyphen. Pneumonoultramicroscopicsilicovolcanoconiosis is long; "
    "Antidisestablishmentarianism starts with a capital.\rA forced break above, and one more\r\rhere.",
    "Short words a b c d e f g h i j k l m n o p q r s t u v w x y z then establishment "
    "internationalisation counterrevolutionaries - dashes -- everywhere-and-nowhere.   ",
    "Supercalifragilisticexpialidocious",
};

struct Breaking : ::testing::Test {
    texttest::Env env;
    TextFormatRecord override_ = texttest::Record(0);
    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        SetTextHyphenPointProc(EveryThird);
    }
    void TearDown() override { SetTextHyphenPointProc(nullptr); }

    void Use(const Config &c) {
        env.frame.frameFlags = c.frameFlags | FRAME_ACTIVE_OVERRIDE;
        override_ = texttest::Record(TF_ALIGNMENT | TF_INDENTS | TF_HYPHENATION);
        override_.alignment = c.alignment;
        for (int k = 0; k < 4; ++k) override_.indents[k] = c.indents[k];
        override_.hyphenation = c.hyphenation;
        env.frame.activeOverride = &override_;
        env.env.descriptor.minForcedBreak = c.minForced;
    }
    std::unique_ptr<TextParagraph> Text(const char *text, int face) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text);
        TextStyleAccess s(p.get(), p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
        r.font.face = face;
        r.font.size = 84666;
        r.font.styleWord = 0x40;
        for (int32_t i = 0; i < p->charCount; ++i) EXPECT_TRUE(p->ApplyFormatToCell(i, &r, s.Get(), 0));
        EXPECT_TRUE(p->Measure(0, p->charCount - 1));
        return p;
    }
};

void WriteParagraph(FILE *out, const char *what, const Config &c, TextParagraph &p, int japanese) {
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    TextStyleAccess s(&p, p.styleNumber);
    const TextFrameRecord &fr = *p.frameRecord;
    std::fprintf(out, "para %s %s %u %u %d %d %d %d %d %d %d %d %d %d %d %d %d %u\n", what, c.name, c.frameFlags,
                 c.alignment, c.indents[0], c.indents[1], c.indents[2], c.indents[3], c.hyphenation.enabled,
                 c.hyphenation.hyphenateCapitals, c.hyphenation.minWord, c.hyphenation.minBefore,
                 c.hyphenation.minAfter, c.hyphenation.zone, c.minForced, c.onPath, japanese, fr.japaneseFlags);
    for (const auto &set : {std::make_pair(fr.codeSet1, fr.codeSet1Length), std::make_pair(fr.codeSet2, fr.codeSet2Length),
                            std::make_pair(fr.codeSet3, fr.codeSet3Length)}) {
        std::fprintf(out, "set");
        for (int k = 0; k < set.second; ++k) std::fprintf(out, " %d", static_cast<uint16_t>(set.first[k]));
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "cells");
    for (int32_t i = 0; i < p.charCount; ++i)
        std::fprintf(out, " %d:%d:%d:%d:%d", p.Cell(i)->code, p.Cell(i)->advance, p.CellEntry(i)->hyphenWidth,
                     p.GetCharAdvance(i, none, s.Get()), p.IsWideChar(i));
    std::fprintf(out, "\n");
}

// Breaks the whole paragraph line by line and writes every result.
void WriteLines(FILE *out, TextParagraph &p, int32_t width, int applyIndents, int onPath) {
    int32_t start = 0;
    for (int guard = 0; guard < 2000; ++guard) {
        TextLineBreak b = {};
        const int r = p.BreakLine(start, width, &b, applyIndents, applyIndents, onPath);
        std::fprintf(out, "line %d %d %d %d %d %d %d %d %d %d %d %d\n", applyIndents, start, width, r, b.lastIndex, b.width,
                     b.inkWidth, b.hyphenated, b.x, b.justify.lastTab, b.justify.wordExtra, b.justify.letterExtra);
        if (!r || b.lastIndex < start) return;
        start = b.lastIndex + 1;
        if (start >= p.charCount) return;
    }
    ADD_FAILURE() << "no end after 2000 lines";
}

TEST_F(Breaking, ParagraphsForTheModel) {
    FILE *out = std::fopen("breaks.txt", "w");
    ASSERT_NE(out, nullptr);
    int lines = 0;
    for (const char *faceName : {"DejaVu Sans Mono", "DejaVu Sans"}) {
        const int face = fmtest::FaceIndex(faceName);
        ASSERT_GE(face, 0) << faceName;
        for (const Config &c : kConfigs) {
            Use(c);
            for (const char *text : kTexts) {
                std::unique_ptr<TextParagraph> p = Text(text, face);
                ASSERT_TRUE(p->Valid());
                // Widths in average characters of the paragraph.
                int64_t sum = 0;
                for (int32_t i = 0; i < p->charCount; ++i) sum += p->Cell(i)->advance;
                const int32_t digit = static_cast<int32_t>(sum / p->charCount);
                ASSERT_GT(digit, 0);
                WriteParagraph(out, std::strcmp(faceName, "DejaVu Sans") ? "mono" : "sans", c, *p, 0);
                for (int k : {5, 8, 13, 21, 34, 55, 80}) {
                    WriteLines(out, *p, k * digit, 1, c.onPath);
                    ++lines;
                }
            }
        }
    }
    std::fclose(out);
    EXPECT_GT(lines, 0);
}

// Japanese mode: double-byte codes are wide, and the three code sets of the frame say
// which characters may not begin a line, may not end one, and may hang.
TEST_F(Breaking, JapaneseSetsForTheModel) {
    FILE *out = std::fopen("breaks_ja.txt", "w");
    ASSERT_NE(out, nullptr);
    env.env.envFlags |= TEXT_ENV_JAPANESE;
    env.frame.japaneseFlags = 0x2 | 0x4 | 0x8;
    const int16_t noStart[] = {static_cast<int16_t>(0x8142), static_cast<int16_t>(0x8141), 0x29};
    const int16_t noEnd[] = {static_cast<int16_t>(0x8169), 0x28};
    const int16_t hang[] = {static_cast<int16_t>(0x8142), static_cast<int16_t>(0x8141)};
    env.frame.codeSet1Length = 3;
    std::copy(noStart, noStart + 3, env.frame.codeSet1);
    env.frame.codeSet2Length = 2;
    std::copy(noEnd, noEnd + 2, env.frame.codeSet2);
    env.frame.codeSet3Length = 2;
    std::copy(hang, hang + 2, env.frame.codeSet3);
    // Cells of fixed widths: wide characters 1000, ASCII 500.
    const std::vector<uint16_t> text = {0x82A0, 0x82A2, 0x82A4, 0x8169, 0x82A6, 0x82A8, 0x8142, 0x82A9,
                                        0x82AB, 0x8141, 'a',    'b',    ' ',    0x8169, 0x8169, 0x82AD,
                                        0x8142, 0x8142, 0x82AF, 0x82B1, '(',    'x',    ')',    0x82B3};
    Config c = kConfigs[0];
    c.name = "japanese";
    Use(c);
    std::unique_ptr<TextParagraph> p = env.Paragraph();
    for (uint16_t code : text) ASSERT_TRUE(p->InsertCell(p->charCount, code, 0));
    for (int32_t i = 0; i < p->charCount; ++i) p->Cell(i)->advance = p->Cell(i)->code > 255 ? 1000 : 500;
    p->paraFlags |= PARA_MEASURED;
    WriteParagraph(out, "cells", c, *p, 1);
    for (int32_t w = 1000; w <= 9000; w += 500) WriteLines(out, *p, w, 0, 0);
    std::fclose(out);

    // A break that every rule moves back to the line's start: the line is cut after the
    // last fitting character instead, so layout still moves on.
    std::unique_ptr<TextParagraph> q = env.Paragraph();
    for (uint16_t code : {0x8169, 0x8169, 0x8169, 0x82A0, 0x82A2}) ASSERT_TRUE(q->InsertCell(q->charCount, code, 0));
    for (int32_t i = 0; i < q->charCount; ++i) q->Cell(i)->advance = 1000;
    q->paraFlags |= PARA_MEASURED;
    TextLineBreak b = {};
    ASSERT_EQ(q->BreakLine(0, 3500, &b, 0, 0, 0), 1);
    EXPECT_EQ(b.lastIndex, 2);
    EXPECT_EQ(b.width, 3000);
}

TEST_F(Breaking, EmptyParagraphAndLongWords) {
    Config c = kConfigs[5];
    c.indents[2] = 40000;
    c.indents[1] = 40000;
    Use(c);
    const int face = fmtest::FaceIndex("DejaVu Sans Mono");
    ASSERT_GE(face, 0);
    std::unique_ptr<TextParagraph> empty = env.Paragraph();
    TextLineBreak b = {};
    b.x = 77;
    ASSERT_EQ(empty->BreakLine(0, 100000, &b, 1, 1, 0), 1);
    EXPECT_EQ(b.lastIndex, -1);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.inkWidth, 0);
    EXPECT_EQ(b.x, 0);

    // A word longer than the word buffer is moved or cut, never hyphenated, and the
    // buffer after it is untouched.
    std::string longWord = "ab " + std::string(200, 'q') + " cd";
    std::unique_ptr<TextParagraph> p = Text(longWord.c_str(), face);
    TextLayoutContext *lc = env.env.layoutContext;
    const int32_t cell = p->Cell(3)->advance;
    ASSERT_EQ(p->BreakLine(0, 40 * cell + 80000, &b, 1, 1, 0), 1);
    EXPECT_EQ(b.hyphenated, 0);
    EXPECT_EQ(b.lastIndex, 2);  // the long word goes whole to the next line
    ASSERT_EQ(p->BreakLine(3, 40 * cell + 80000, &b, 0, 1, 0), 1);
    EXPECT_EQ(b.hyphenated, 0);
    EXPECT_EQ(b.lastIndex, 3 + 40 - 1);  // cut after the last fitting character
    EXPECT_LT(lc->wordLength, TEXT_WORD_BUFFER);

    // Indents wider than the column leave no room in frame text.
    ASSERT_EQ(p->BreakLine(0, 70000, &b, 1, 1, 0), 0);
}

TEST_F(Breaking, LeftAlignmentMovesInkThatStartsLeftOfTheOrigin) {
    Config c = kConfigs[0];
    c.alignment = 1;
    Use(c);
    std::unique_ptr<TextParagraph> p = env.Paragraph("abc def");
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_HSHIFT);
        r.horizontalShift = -5;  // per cent of the size, to the left
        ASSERT_TRUE(p->ApplyFormatToCell(0, &r, s.Get(), 0));
    }
    for (int32_t i = 0; i < p->charCount; ++i) p->Cell(i)->advance = 600;
    p->paraFlags |= PARA_MEASURED;
    int32_t size;
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        size = p->EffSize(0, s.Get());
    }
    const int32_t d = -TextRound(-5 * 0.01 * size);
    ASSERT_GT(d, 0);
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    RECT box;
    p->GetCharBoxes(0, 6, 0, 0, none, 0, &box);
    EXPECT_EQ(box.left, -d);
    EXPECT_EQ(box.right, 6 * 600 + 600);
    EXPECT_EQ(box.top, size);
    EXPECT_EQ(box.bottom, -(size * 3 / 10));
    // Room for the whole line, but not once it moves right: broken again with less.
    TextLineBreak b = {};
    ASSERT_EQ(p->BreakLine(0, 4200 + d / 2, &b, 0, 0, 0), 1);
    EXPECT_EQ(b.lastIndex, 3);
    EXPECT_EQ(b.x, d);
    ASSERT_EQ(p->BreakLine(0, 4200 + d, &b, 0, 0, 0), 1);
    EXPECT_EQ(b.lastIndex, 6);
    EXPECT_EQ(b.x, d);
}

}  // namespace textbreak_test
