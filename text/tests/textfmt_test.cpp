// Formats as a table of cases: the common format of marked characters, the bullet's
// colour, spacing units, paragraph groups through the character path, and the format
// at a character.
#include "testsupport/textparaenv.h"

namespace {

// Sends format records into a paragraph's cells, its style and its bullet, and reads them back. A
// record's group mask names the fields that count, so a test starts from a record with chosen
// groups, fills in the values and applies it to marked cells, one cell, the bullet or the whole
// paragraph. A cell with attribute entry 0 has no format of its own and follows the paragraph
// style, which is why entry numbers are compared as well as values. Styles are read through
// short-lived access objects, often in a block that ends before the style changes again.
struct Formats : ::testing::Test {
    texttest::Env env;
    WFillHandle *red = nullptr;
    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        red = txttest::MakeFill(0xff);
    }
    void TearDown() override { delete red; }
    // The end is exclusive and marks are added without clearing earlier ones. They stand in for a
    // selection; where a bullet exists it is cell 0 and can be marked like a letter.
    static void Mark(TextParagraph &p, int first, int end) {
        for (int i = first; i < end; ++i) p.Cell(i)->cellFlags |= CELL_WORK_MARK;
    }
    bool IsRed(const TextParagraph &p, int i) {
        TextFormatRecord r;
        p.GetFormatAt(&r, i, 0);
        return WFillHandle::IsSameAs(r.fill, red) != 0;
    }
    // A paragraph whose style has a bullet with the given code.
    std::unique_ptr<TextParagraph> Bulleted(const char *text, uint16_t code) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text);
        TextFormatRecord r = texttest::Record(TF_BULLET);
        {
            TextStyleAccess s(p.get(), p->styleNumber);
            // The style's own bullet is copied first, so that its size, fill and other fields stay
            // as they were and just the presence and the code change.
            r.bullet = s.Get()->bullet;
        }
        r.bullet.present = 1;
        r.bullet.code = code;
        EXPECT_NE(p->DeriveStyle(&r), -1);
        // Deriving the style does not touch the cells; this call does. It returns 1 when it puts
        // the bullet cell in front of the text, which moves the first letter to index 1.
        EXPECT_EQ(p->SyncBullet(0, 0, 0), 1);
        return p;
    }
};

TEST_F(Formats, CommonFormatLeavesOutWhatDiffers) {
    const struct {
        uint32_t group;
        int32_t size;
        uint32_t style;
    } cases[] = {
        {TF_SIZE, 50000, 0},
        {TF_STYLE_UNDERLINE, 0, 0x40000},
        {TF_STYLE_STRIKE, 0, 0x1000000},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TextParagraph> p = env.Paragraph("abcd");
        TextStyleAccess s(p.get(), p->styleNumber);
        TextFormatRecord f = texttest::Record(c.group);
        f.font.size = c.size;
        f.font.styleWord = c.style;
        // One cell of the four now differs in a single group, so that group's bit must drop out of
        // the common mask while the other bits stay.
        ASSERT_TRUE(p->ApplyFormatToCell(2, &f, s.Get(), 0));
        Mark(*p, 0, 4);
        TextFormatRecord common;
        p->GetCommonFormat(&common);
        EXPECT_EQ(common.groupMask, 0xffffffffu & ~c.group) << std::hex << c.group;
        EXPECT_EQ(common.groupMask & c.group, 0u);
        // Only the characters that differ: every group stays.
        std::unique_ptr<TextParagraph> q = env.Paragraph("abcd");
        // No cell of this fresh paragraph has a format of its own, so cells 1 and 2 agree in every
        // group.
        Mark(*q, 1, 3);
        q->GetCommonFormat(&common);
        EXPECT_EQ(common.groupMask, 0xffffffffu);
    }
}

TEST_F(Formats, BulletColourGoesWhereTheSelectionSays) {
    // The bullet alone: it takes the colour, and so does the style's bullet.
    std::unique_ptr<TextParagraph> p = Bulleted("text", 'o');
    ASSERT_EQ(p->Cell(0)->cellFlags & CELL_KIND_MASK, static_cast<uint32_t>(CELL_KIND_BULLET));
    EXPECT_EQ(p->Cell(0)->code, 'o');
    TextFormatRecord colour = texttest::Record(TF_FILL);
    colour.fill = red;
    Mark(*p, 0, 1);
    // With 1 as the second argument the marked cells are the target; with 0 it is the cell whose
    // index comes third.
    ASSERT_TRUE(p->ApplyCharFormat(&colour, 1, 0, 1));
    EXPECT_TRUE(IsRed(*p, 0));
    for (int i = 1; i < p->charCount; ++i) EXPECT_FALSE(IsRed(*p, i)) << i;
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        // The style has to carry the colour as well, since the bullet cell is made from the
        // style's bullet.
        EXPECT_TRUE(WFillHandle::IsSameAs(s.Get()->bullet.fill, red));
    }
    texttest::ExpectUseCounts(*p);
    // The bullet with text: the text takes it, the bullet does not.
    std::unique_ptr<TextParagraph> q = Bulleted("text", 'o');
    // Five cells: the bullet and the four letters.
    Mark(*q, 0, q->charCount);
    ASSERT_TRUE(q->ApplyCharFormat(&colour, 1, 0, 1));
    EXPECT_FALSE(IsRed(*q, 0));
    for (int i = 1; i < q->charCount; ++i) EXPECT_TRUE(IsRed(*q, i)) << i;
    texttest::ExpectUseCounts(*q);
    // A bullet code of 0 shows the default bullet's character.
    std::unique_ptr<TextParagraph> d = Bulleted("x", 0);
    EXPECT_EQ(d->Cell(0)->code, TEXT_DEFAULT_BULLET_CODE);
    // Switching the bullet off removes the cell.
    TextFormatRecord off = texttest::Record(TF_BULLET);
    ASSERT_NE(d->DeriveStyle(&off), -1);
    // -1 reports that the bullet cell was removed, which takes the paragraph from two cells back
    // to one.
    EXPECT_EQ(d->SyncBullet(0, 0, 0), -1);
    EXPECT_EQ(d->charCount, 1);
}

TEST_F(Formats, SpacingUnits) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("ab");
    TextFormatRecord absolute = texttest::Record(TF_SPACING_UNIT);
    // Unit 1 is absolute, 0 is percent of height and depth, and 2 is percent of the character
    // size. Percent values are in millionths, so 1500000 means 150 percent.
    absolute.spacingUnit = 1;
    ASSERT_NE(p->DeriveStyle(&absolute), -1);
    // Ascent and descent are read from the cell's entry below, so the cells have to be measured
    // first.
    ASSERT_TRUE(p->Measure(0, 1));
    const TextCharAttr *last = p->CellEntry(1);
    const int32_t d = last->mAscent + last->mDescent;
    ASSERT_GT(d, 0);
    // Percent of height and depth given with only a line spacing: converted, and the
    // paragraph stays absolute.
    TextFormatRecord r = texttest::Record(TF_SPACING_UNIT | TF_LINE_SPACING);
    r.spacingUnit = 0;
    r.lineSpacing = 1500000;
    ASSERT_TRUE(p->ApplyParagraphGroups(&r));
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        EXPECT_EQ(s.Get()->spacingUnit, 1u);
        // With a height and depth of 100000 together, 150 percent is stored as 150000.
        EXPECT_EQ(s.Get()->lineSpacing, static_cast<uint32_t>(TextRound(1.5 * d)));
    }
    // All three values given: the unit changes with them.
    TextFormatRecord all = texttest::Record(TF_SPACING_UNIT | TF_LINE_SPACING | TF_SPACE_BEFORE | TF_SPACE_AFTER);
    all.spacingUnit = 2;
    all.lineSpacing = 1200000;
    TextFormatRecord copy = all;
    // Works on the record alone. With the unit and the three spacing values all given there is
    // nothing to reconcile with the paragraph, so mask and values come back unchanged.
    p->ConvertSpacingUnits(&copy);
    EXPECT_EQ(copy.groupMask, all.groupMask);
    EXPECT_EQ(copy.lineSpacing, 1200000u);
    // Absolute into percent of the size, and a reference of 0 leaves the value alone.
    TextFormatRecord percent = texttest::Record(TF_SPACING_UNIT);
    percent.spacingUnit = 2;
    ASSERT_NE(p->DeriveStyle(&percent), -1);
    TextFormatRecord given = texttest::Record(TF_SPACING_UNIT | TF_SPACE_AFTER);
    given.spacingUnit = 1;
    given.spaceAfter = 30000;
    // The conversion rewrites the record it gets, and the same input is needed again for the
    // zero-size case.
    copy = given;
    p->ConvertSpacingUnits(&copy);
    TextStyleAccess s(p.get(), p->styleNumber);
    const int32_t size = p->EffSize(1, s.Get());
    // With a size of 60000, 30000 absolute becomes 500000, which is 50 percent.
    EXPECT_EQ(copy.spaceAfter, static_cast<uint32_t>(TextRound(30000.0 / size * 1000000)));
    // The unit's bit is taken out of the mask, so applying the converted record would leave the
    // paragraph's unit alone.
    EXPECT_EQ(copy.groupMask, static_cast<uint32_t>(TF_SPACE_AFTER));
    TextFormatRecord tiny = texttest::Record(TF_SIZE);
    // The last cell's size is the reference for the conversion; at 0 the division has no result,
    // so 30000 must come through as it was.
    tiny.font.size = 0;
    ASSERT_TRUE(p->ApplyFormatToCell(1, &tiny, s.Get(), 0));
    copy = given;
    p->ConvertSpacingUnits(&copy);
    EXPECT_EQ(copy.spaceAfter, 30000u);
}

TEST_F(Formats, ParagraphGroupsThroughTheCharacterPathDoNothing) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("abc");
    const int32_t style = p->styleNumber;
    TextFormatRecord r = texttest::Record(TF_ALIGNMENT | TF_TABS | TF_INDENTS);
    r.alignment = 2;
    r.recordFlags = TF_REC_DECORATIONS;
    Mark(*p, 0, 3);
    EXPECT_TRUE(p->ApplyCharFormat(&r, 1, 0, 1));
    // Alignment, tabs and indents belong to the style, so neither a new style nor a cell entry may
    // come of this, though the call still reports success.
    EXPECT_EQ(p->styleNumber, style);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TextCharStore::CellAttr(p->Cell(i)), 0);
    // A character index outside the paragraph does nothing either.
    TextFormatRecord size = texttest::Record(TF_SIZE);
    size.font.size = 1234;
    EXPECT_TRUE(p->ApplyCharFormat(&size, 0, 7, 0));
    // Entry 0 is there from the start; a count of 1 means that the size added no entry.
    EXPECT_EQ(p->attrCount, 1);
}

TEST_F(Formats, FormatAtACharacter) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("ab");
    TextFormatRecord kern = texttest::Record(0);
    kern.recordFlags = TF_REC_KERNING;
    kern.kerning = 50;  // percent of a space: 10 steps
    ASSERT_TRUE(p->ApplyCharFormat(&kern, 0, 1, 0));
    // One step is 5 percent, so 50 percent is stored as 10 steps and reads back as 50.
    EXPECT_EQ(TextCharStore::CellKerning(p->Cell(1)), 10);
    TextFormatRecord r;
    p->GetFormatAt(&r, 99, 0);  // clamped to the last character
    EXPECT_EQ(r.kerning, 50);
    // With 0 as the last argument the low 14 bits come back, the character groups; alignment and
    // tabs are left out and read as 0. With 1 the paragraph groups are filled in too.
    EXPECT_EQ(r.groupMask, 0x3fffu);
    EXPECT_EQ(r.alignment, 0u);
    EXPECT_EQ(r.tabs.stopCount, 0);
    p->GetFormatAt(&r, 0, 1);
    EXPECT_EQ(r.groupMask, 0xffffffffu);
    EXPECT_EQ(r.recordFlags, static_cast<uint32_t>(TF_REC_KERNING | TF_REC_TRAILER | TF_REC_DECORATIONS));
    EXPECT_GT(r.tabs.stopCount, 0);
    std::unique_ptr<TextParagraph> empty = env.Paragraph();
    // There is no character to clamp to here, so the size comes from the paragraph style.
    empty->GetFormatAt(&r, 0, 0);
    TextStyleAccess s(empty.get(), empty->styleNumber);
    EXPECT_EQ(r.font.size, s.Get()->font.size);
    EXPECT_EQ(r.tabs.stopCount, 0);
    // Kerning steps: absolute 100 % is 20, and the clamps hold.
    SetCellKerning(p.get(), 0, 0, 1, 0, 100, 0);
    EXPECT_EQ(TextCharStore::CellKerning(p->Cell(0)), 20);
    SetCellKerning(p.get(), 0, 0, 1, 0, -100, 0);
    // With 0 as the fourth argument and an amount of 0, the cell keeps the -20 from the call
    // before.
    SetCellKerning(p.get(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(TextCharStore::CellKerning(p->Cell(0)), -20);
}

}  // namespace

namespace {

// A client that manages styles: one format for every number, which 0x3003 updates.
struct Client {
    // Static because the callback is a plain function without an object. The values outlive a
    // test, so the style has to be set before a paragraph asks for it.
    static TextFormatRecord style;
    static int resolves, releases, applies;
    static int32_t next;
    // Slot 2 of the data brings in the record to apply and slot 3 takes the answer, a style or a
    // style number. Returning 1 means handled; other codes get 0.
    static int Callback(void *, uint32_t message, uint32_t code, int32_t *data) {
        EXPECT_EQ(message, TEXT_CLIENT_MESSAGE);
        switch (code) {
        case TEXT_ASK_RESOLVE_STYLE:
            ++resolves;
            data[3] = static_cast<int32_t>(reinterpret_cast<intptr_t>(&style));
            return 1;
        case TEXT_ASK_RELEASE_STYLE:
            ++releases;
            return 1;
        case TEXT_ASK_APPLY_STYLE: {
            ++applies;
            const TextFormatRecord *r = reinterpret_cast<const TextFormatRecord *>(static_cast<intptr_t>(data[2]));
            // Of the record just the size is taken over, and only when its group is set.
            if (r->groupMask & TF_SIZE) style.font.size = r->font.size;
            // A new number for each request, from 500 up, so a paragraph number of 500 or more
            // shows that this answer was used.
            data[3] = next++;
            return 1;
        }
        }
        return 0;
    }
};
TextFormatRecord Client::style;
int Client::resolves = 0, Client::releases = 0, Client::applies = 0;
int32_t Client::next = 500;

TEST_F(Formats, ClientManagedStylesAreReleasedEveryTime) {
    Client::style = *FindTextStyle(env.table.get(), env.FrameStyle());
    env.env.envFlags |= TEXT_ENV_CLIENT_STYLES;
    env.env.descriptor.callback = Client::Callback;
    {
        // The block ends the paragraph's life before the counts are compared, so that releases
        // made by its destructor are included.
        TextParagraph p(env.env.layoutContext, &env.frame, nullptr, 77);
        EXPECT_EQ(p.styleNumber, 77);  // passed on unchanged
        for (const char *c = "some text"; *c; ++c) ASSERT_TRUE(p.InsertCell(p.charCount, *c, 0));
        ASSERT_TRUE(p.Measure(0, p.charCount - 1));
        TextFormatRecord size = texttest::Record(TF_SIZE);
        size.font.size = 55555;
        Mark(p, 0, p.charCount);
        ASSERT_TRUE(p.ApplyCharFormat(&size, 1, 0, 1));
        // Every character shared the size: it went into the client's style.
        EXPECT_GE(Client::applies, 1);
        EXPECT_GE(p.styleNumber, 500);
        EXPECT_EQ(Client::style.font.size, 55555);
        // Entry 0 everywhere: the shared size was not stored a second time in the cells.
        for (int32_t i = 0; i < p.charCount; ++i) EXPECT_EQ(TextCharStore::CellAttr(p.Cell(i)), 0);
        TextFormatRecord r;
        p.GetFormatAt(&r, 3, 1);
        EXPECT_EQ(r.font.size, 55555);
        POINT at;
        const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
        p.GetCharPosition(5, 0, 9, 0, 0, none, &at, 1, 1);
        EXPECT_GT(at.x, 0);
    }
    // Without this the comparison below would also pass at 0 and 0, with the callback unused.
    EXPECT_GT(Client::resolves, 10);
    EXPECT_EQ(Client::resolves, Client::releases);
    env.env.envFlags &= ~TEXT_ENV_CLIENT_STYLES;
}

TEST_F(Formats, ParagraphFormatsAndLookups) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("abc");
    TextFormatRecord r = texttest::Record(TF_ALIGNMENT | TF_SIZE | TF_ANGLE);
    r.alignment = 3;
    r.font.size = 70000;
    r.charAngle = 45;  // an angle is no paragraph format
    r.recordFlags = TF_REC_KERNING;
    r.kerning = -25;
    ASSERT_TRUE(p->ApplyParagraphFormat(&r));
    TextStyleAccess s(p.get(), p->styleNumber);
    EXPECT_EQ(s.Get()->alignment, 3u);
    EXPECT_EQ(s.Get()->font.size, 70000);
    EXPECT_EQ(s.Get()->charAngle, 0);
    // Kerning is kept per cell even when it comes in as a paragraph format: -25 percent is -5
    // steps of 5 percent.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TextCharStore::CellKerning(p->Cell(i)), -5);
    // Per-character lookups: a character's own style-word fields where it has them.
    TextFormatRecord u = texttest::Record(TF_STYLE_UNDERLINE | TF_STYLE_STRIKE);
    u.font.styleWord = 0x40000 | 0x1000000;
    ASSERT_TRUE(p->ApplyFormatToCell(1, &u, s.Get(), 0));
    uint32_t w = 0;
    p->GetCharStyleWord(&w, 1, s.Get(), 0, 1, 0, 0, 0, 0, 0);
    // The mask 0x71c0000 joins 0x1c0000, where the underline value lies, and 0x7000000, where the
    // strike value lies. The fifth argument asks for the character's underline and the seventh for
    // its strike, so just the underline shows here.
    EXPECT_EQ(w & 0x71c0000u, 0x40000u);
    p->GetCharStyleWord(&w, 1, s.Get(), 0, 1, 0, 1, 0, 0, 0);
    EXPECT_EQ(w & 0x71c0000u, 0x1040000u);
    p->GetCharStyleWord(&w, 0, s.Get(), 1, 1, 1, 1, 1, 1, 1);
    // Cell 0 has no fields of its own, so even with the flags set the style's word comes back
    // whole.
    EXPECT_EQ(w, s.Get()->font.styleWord);
    EXPECT_EQ(p->GetCharFace(1, s.Get()), s.Get()->font.face);
    EXPECT_EQ(p->GetCharAngle(1, s.Get(), 1), 0);
    ASSERT_TRUE(p->EnsurePlacements());
    p->Placement(1)->verticalShift = 12;
    EXPECT_EQ(p->GetCharVerticalShift(1, s.Get(), 1), 12);
    // With 0 as the last argument the placement's 12 is left out and the style's shift of 0
    // remains.
    EXPECT_EQ(p->GetCharVerticalShift(1, s.Get(), 0), 0);
    EXPECT_TRUE(DefinesFontGroups(&u));
    TextFormatRecord m = texttest::Record(0);
    MarkParagraphGroups(&m, 1, 0);
    // The paragraph groups are the bits above the low 14, the complement of 0x3fff.
    EXPECT_EQ(m.groupMask, 0xffffc000u);
    EXPECT_EQ(m.recordFlags, static_cast<uint32_t>(TF_REC_TRAILER | TF_REC_DECORATIONS));
    MarkSpacingGroups(&m, 0);
    // Passing 0 takes the spacing groups out again. Alignment goes with them, but tabs stay.
    EXPECT_EQ(m.groupMask & TF_ALIGNMENT, 0u);
    EXPECT_NE(m.groupMask & TF_TABS, 0u);
    EXPECT_FALSE(DefinesFontGroups(&m));
}

}  // namespace

namespace {

TEST_F(Formats, BulletShiftsAndSizes) {
    std::unique_ptr<TextParagraph> p = Bulleted("abc", 'o');
    int32_t bulletSize;
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        bulletSize = s.Get()->bullet.font.size;
        ASSERT_GT(bulletSize, 0);
    }
    // A shift in percent becomes text units of the bullet's size; relative adds.
    TextFormatRecord r = texttest::Record(TF_VSHIFT);
    r.verticalShift = 30;
    ASSERT_TRUE(p->ApplyBulletFormat(&r, 1, 7));
    int32_t first;
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        first = s.Get()->bullet.verticalShift;
        // At a bullet size of 60000, 30 percent becomes 18000.
        EXPECT_EQ(first, TextRound(30 * 0.01 * bulletSize));
        EXPECT_EQ(s.Get()->bullet.value, 7);
    }
    r.verticalShift = 100;
    r.recordFlags = 0x10 | 0x8;  // already text units, relative
    ASSERT_TRUE(p->ApplyBulletFormat(&r, 0, 0));
    TextFormatRecord size = texttest::Record(TF_SIZE);
    size.font.size = 12345;
    ASSERT_TRUE(p->ApplyBulletFormat(&size, 0, 0));
    {
        TextStyleAccess s(p.get(), p->styleNumber);
        // The size was changed after the shift, yet the shift keeps its text units and is not
        // scaled to 12345.
        EXPECT_EQ(s.Get()->bullet.verticalShift, first + 100);
        EXPECT_EQ(s.Get()->bullet.font.size, 12345);
    }
    // Brought in line, the bullet cell shows the style's bullet size.
    ASSERT_TRUE(p->Refresh());
    TextStyleAccess s(p.get(), p->styleNumber);
    EXPECT_EQ(p->EffSize(0, s.Get()), 12345);
    EXPECT_EQ(p->Cell(0)->cellFlags & CELL_KIND_MASK, static_cast<uint32_t>(CELL_KIND_BULLET));
    texttest::ExpectUseCounts(*p);
    // A paragraph without a bullet cell has no bullet to format.
    std::unique_ptr<TextParagraph> plain = env.Paragraph("x");
    const int32_t before = plain->styleNumber;
    // Nothing to do counts as success; the unchanged style number shows that no style was derived.
    EXPECT_TRUE(plain->ApplyBulletFormat(&size, 0, 0));
    EXPECT_EQ(plain->styleNumber, before);
}

TEST_F(Formats, PlacementsTakeOverAnglesAndShifts) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("ab");
    TextStyleAccess s(p.get(), p->styleNumber);
    TextFormatRecord r = texttest::Record(TF_ANGLE | TF_HSHIFT | TF_SIZE);
    r.charAngle = 90;
    r.horizontalShift = 5;
    r.font.size = 50000;
    ASSERT_TRUE(p->ApplyFormatToCell(0, &r, s.Get(), 0));
    ASSERT_TRUE(p->EnsurePlacements());
    // Once placements exist, angle and shifts live there and their flags leave the cell's entry;
    // the size stays in the entry.
    EXPECT_EQ(p->CellEntry(0)->attrFlags & (CA_ANGLE | CA_HSHIFT | CA_VSHIFT), 0u);
    EXPECT_NE(p->CellEntry(0)->attrFlags & CA_SIZE, 0u);
    EXPECT_EQ(p->charPlacements->count, 2);
}

}  // namespace
