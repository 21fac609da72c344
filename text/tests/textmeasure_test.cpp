// Measuring: advances with pair kerning inside runs of one font, a run's last cell at
// its plain width, entry metrics, control codes and tabs. measures.txt goes to a
// fontTools check that recomputes the advances from the font file.
#include <cmath>
#include <cstdio>

#include "testsupport/textparaenv.h"

namespace {

struct Measuring : ::testing::Test {
    texttest::Env env;
    int face = -1;
    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        face = fmtest::FaceIndex("DejaVu Sans");
        ASSERT_GE(face, 0);
    }
    // Face and size on every character, then the sizes of single cells.
    std::unique_ptr<TextParagraph> Text(const char *text, const std::vector<std::pair<int, int32_t>> &sizes) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text);
        TextStyleAccess s(p.get(), p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
        r.font.face = face;
        r.font.size = 84666;  // 24 points
        r.font.styleWord = 0x40;
        for (int32_t i = 0; i < p->charCount; ++i) EXPECT_TRUE(p->ApplyFormatToCell(i, &r, s.Get(), 0));
        for (const auto &z : sizes) {
            TextFormatRecord q = texttest::Record(TF_SIZE);
            q.font.size = z.second;
            EXPECT_TRUE(p->ApplyFormatToCell(z.first, &q, s.Get(), 0));
        }
        return p;
    }
};

TEST_F(Measuring, AdvancesForTheFontToolsCheck) {
    FILE *out = std::fopen("measures.txt", "w");
    ASSERT_NE(out, nullptr);
    {
        // The font file the graphics interface uses for this face.
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTA lf{};
        lf.lfHeight = -2048;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        ASSERT_TRUE(fmtest::DumpFont(dc, "dejavu.ttf"));
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    std::fprintf(out, "font dejavu.ttf\n");
    const struct {
        const char *text;
        std::vector<std::pair<int, int32_t>> sizes;
    } cases[] = {
        {"AVATAR Wo. To LT Yo", {}},
        {"AVAVAVA", {{3, 60000}}},  // a size change mid-word splits the run
        {"WAVE", {{0, 42333}, {1, 42333}}},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = Text(c.text, c.sizes);
        ASSERT_TRUE(p->Measure(0, p->charCount - 1));
        EXPECT_TRUE(p->paraFlags & PARA_MEASURED);
        TextStyleAccess s(p.get(), p->styleNumber);
        std::fprintf(out, "text\n");
        for (int32_t i = 0; i < p->charCount; ++i) {
            const TextCharAttr *e = p->CellEntry(i);
            std::fprintf(out, "cell %d %d %d %d %d %d\n", p->Cell(i)->code, p->EffSize(i, s.Get()),
                         p->Cell(i)->advance, e->mAscent, e->mDescent, e->spaceWidth);
        }
        texttest::ExpectUseCounts(*p);
    }
    std::fclose(out);
}

TEST_F(Measuring, ControlsTabsAndEstimates) {
    std::unique_ptr<TextParagraph> p = Text("a\tb\x01", {});
    p->Cell(1)->advance = 1234;
    p->Cell(3)->advance = 99;
    ASSERT_TRUE(p->Measure(0, 3));
    EXPECT_EQ(p->Cell(1)->advance, 1234);  // a tab keeps what the tab pass gave it
    EXPECT_EQ(p->Cell(3)->advance, 0);
    EXPECT_GT(p->Cell(0)->advance, 0);
    // An empty paragraph measures only its base entry.
    std::unique_ptr<TextParagraph> empty = env.Paragraph();
    ASSERT_TRUE(empty->Measure(0, -1));
    EXPECT_GT(empty->attrs[0].mAscent, 0);
    EXPECT_GT(empty->attrs[0].spaceWidth, 0);
}

TEST_F(Measuring, FormattingCellsAgainstTheStyle) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("abc");
    TextStyleAccess s(p.get(), p->styleNumber);
    const TextFormatRecord *st = s.Get();
    // The style's own values remove every override.
    TextFormatRecord same = texttest::Record(TF_FACE | TF_SIZE | TF_FILL);
    same.font = st->font;
    same.fill = st->fill;
    ASSERT_TRUE(p->ApplyFormatToCell(1, &same, st, 0));
    EXPECT_EQ(TextCharStore::CellAttr(p->Cell(1)), 0);
    // Relative angle 10 on 20 gives 30.
    TextFormatRecord angle = texttest::Record(TF_ANGLE);
    angle.charAngle = 20;
    ASSERT_TRUE(p->ApplyFormatToCell(1, &angle, st, 0));
    angle.charAngle = 10;
    angle.recordFlags = 0x8;
    ASSERT_TRUE(p->ApplyFormatToCell(1, &angle, st, 0));
    EXPECT_EQ(p->CellEntry(1)->charAngle, 30);
    // An absolute shift becomes percent of the size; size 0 gives 0, not a fault.
    TextFormatRecord shift = texttest::Record(TF_VSHIFT | TF_SIZE);
    shift.font.size = 80000;
    shift.verticalShift = 20000;
    shift.recordFlags = 0x10;
    ASSERT_TRUE(p->ApplyFormatToCell(2, &shift, st, 0));
    EXPECT_EQ(p->CellEntry(2)->verticalShift, 25);
    shift.font.size = 0;
    ASSERT_TRUE(p->ApplyFormatToCell(2, &shift, st, 0));
    EXPECT_EQ(p->CellEntry(2)->verticalShift, 0);
    // Italic on a face without italic falls back to a style the face has.
    const int symbol = fmtest::FaceIndex("Wingdings");
    uint32_t styles = 0;
    if (symbol >= 0 && FMGetFaceStyles(symbol, &styles) && !(styles & FM_STYLE_ITALIC_BITS)) {
        TextFormatRecord italic = texttest::Record(TF_FACE | TF_STYLE_FACE);
        italic.font.face = symbol;
        italic.font.styleWord = 0x80;  // 400 italic
        ASSERT_TRUE(p->ApplyFormatToCell(0, &italic, st, 0));
        const uint32_t w = p->EffStyleWord(0, st) & FM_STYLE_BITS;
        EXPECT_NE(w & styles, 0u);
    }
    texttest::ExpectUseCounts(*p);
}

TEST_F(Measuring, PlacementsInTextUnits) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("ab");
    TextStyleAccess s(p.get(), p->styleNumber);
    ASSERT_TRUE(p->EnsurePlacements());
    const int32_t size = s.Get()->font.size;
    TextCharPlacement in[2] = {{size / 4, -size / 10, 15, {1, 2, 3}}, {0, 0, 0, {0, 0, 0}}};
    ASSERT_TRUE(p->SetPlacements(0, 2, s.Get(), in));
    EXPECT_EQ(p->Placement(0)->horizontalShift, 25);
    EXPECT_EQ(p->Placement(0)->verticalShift, -10);
    TextCharPlacement back[2];
    ASSERT_TRUE(p->GetPlacements(0, 2, s.Get(), back));
    EXPECT_EQ(back[0].horizontalShift, static_cast<int32_t>(std::floor(size * 25 * 0.01 + 0.5)));
    EXPECT_EQ(back[0].angle, 15);
    EXPECT_EQ(back[0].pathValues[2], 3);
    // Kept placements become formatting; the array goes.
    ASSERT_TRUE(p->FoldPlacements(1, s.Get()));
    EXPECT_EQ(p->charPlacements, nullptr);
    EXPECT_EQ(p->CellEntry(0)->horizontalShift, 25);
    EXPECT_EQ(p->CellEntry(0)->charAngle, 15);
    texttest::ExpectUseCounts(*p);
}

}  // namespace

namespace {

struct Seen {
    std::vector<std::pair<int32_t, uint32_t>> fonts;
};

int Report(int32_t face, uint32_t style, void *, void *user) {
    static_cast<Seen *>(user)->fonts.push_back({face, style});
    return 1;
}

// Faces move up by 1000, style words gain underline.
int Shift(int32_t *face, uint32_t *style, void *) {
    *face += 1000;
    *style |= 0x40000;
    return 1;
}

TEST_F(Measuring, FontHooksOfLoadingAndSaving) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("abc");
    TextStyleAccess s(p.get(), p->styleNumber);
    const TextFontRecord style = s.Get()->font;
    TextFormatRecord faceOnly = texttest::Record(TF_FACE);
    faceOnly.font.face = face;
    TextFormatRecord bold = texttest::Record(TF_STYLE_FACE);
    bold.font.styleWord = 0x100;
    ASSERT_TRUE(p->SetCellFormat(0, 0, &faceOnly, 0));
    ASSERT_TRUE(p->SetCellFormat(1, 0, &bold, 0));
    Seen seen;
    ASSERT_TRUE(p->EnumFonts(&seen, Report, nullptr, nullptr));
    ASSERT_EQ(seen.fonts.size(), 3u);
    EXPECT_EQ(seen.fonts[0], std::make_pair(style.face, style.styleWord));
    EXPECT_EQ(seen.fonts[1], std::make_pair(static_cast<int32_t>(face), style.styleWord));
    EXPECT_EQ(seen.fonts[2], std::make_pair(style.face, 0x100u));
    ASSERT_TRUE(p->RemapFonts(nullptr, Shift, nullptr, nullptr, nullptr));
    // Both sides moved alike: the overrides stay of the same kind.
    EXPECT_EQ(p->CellEntry(0)->face, face + 1000);
    EXPECT_EQ(p->CellEntry(0)->attrFlags & CA_STYLE, 0u);
    EXPECT_EQ(p->CellEntry(1)->styleWord, 0x100u | 0x40000u);
    EXPECT_EQ(p->CellEntry(1)->attrFlags & CA_FACE, 0u);
}

}  // namespace

namespace {

// An active override of the frame lays its size over every character while measuring.
TEST_F(Measuring, ActiveOverrideSizesTheFonts) {
    std::unique_ptr<TextParagraph> p = Text("MMMM", {});
    ASSERT_TRUE(p->Measure(0, 3));
    const int32_t plain = p->Cell(3)->advance;
    const int32_t ascent = p->CellEntry(3)->mAscent;
    TextFormatRecord big = texttest::Record(TF_SIZE);
    big.font.size = 2 * 84666;
    env.frame.activeOverride = &big;
    env.frame.frameFlags |= FRAME_ACTIVE_OVERRIDE;
    ASSERT_TRUE(p->Measure(0, 3));
    EXPECT_NEAR(p->Cell(3)->advance, 2 * plain, 2 * plain / 100);
    EXPECT_NEAR(p->CellEntry(3)->mAscent, 2 * ascent, 2 * ascent / 100);
    // A stored override alone does nothing.
    env.frame.frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
    env.frame.frameFlags |= FRAME_STORED_OVERRIDE;
    ASSERT_TRUE(p->Measure(0, 3));
    EXPECT_EQ(p->Cell(3)->advance, plain);
    env.frame.activeOverride = nullptr;
    env.frame.frameFlags = 0;
}

}  // namespace
