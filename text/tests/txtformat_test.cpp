// The text format record's defaults: the default record of a new style table written for
// a Python reading of the record layout, the per-group defaults as a table, and the bullet.
#include "testsupport/txttestenv.h"

namespace {

struct Format : ::testing::Test {
    fmtest::Started fm;
};

TEST_F(Format, DefaultRecordsForTheLayoutCheck) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    std::vector<uint8_t> bytes;
    for (int32_t n : {GetFreeTextStyle(table.get()), GetFrameTextStyle(table.get())})
        txttest::Append(bytes, FindTextStyle(table.get(), n), sizeof(TextFormatRecord));
    txttest::WriteFile("defaults.bin", bytes);
    // The built-ins share the base style's fill and outline.
    const TextFormatRecord *frame = FindTextStyle(table.get(), GetFrameTextStyle(table.get()));
    EXPECT_TRUE(WFillHandle::IsSameAs(frame->fill, GetTextStyleFill(table.get(), GetBaseTextStyle(table.get()))));
    EXPECT_TRUE(WOutlineHandle::IsSameAs(frame->outline, GetTextStyleOutline(table.get(), 10)));
    EXPECT_EQ(WFillHandle::GetRecord(frame->fill)->type, 1);
    // The face the resource names is installed and usable, and has bold, italic and bold
    // italic of its own, which the style commands give a text.
    FaceInfo info;
    int notFound = 1;
    ASSERT_TRUE(FMFindFaceByName("Liberation Sans", &info, &notFound));
    EXPECT_EQ(frame->font.face, info.faceIndex);
    EXPECT_EQ(info.styleMask & 0x30c0u, 0x30c0u);
}

// Regions of the record and the defaults each group writes.
struct Region {
    size_t offset, size;
};

TEST_F(Format, DefaultsFollowTheMasks) {
    ASSERT_TRUE(fm.ok());
    const Region font{16, 32}, placement{48, 12}, alignment{60, 4}, spacing{64, 40}, decorations{104, 144},
        tabs{252, 776}, bullet{1028, 64}, indents{1092, 16}, hyphenation{1108, 24}, trailer{1132, 52},
        handles{8, 8}, kerning{248, 4};
    struct Case {
        uint32_t mask, flags;
        int characterOnly;
        std::vector<Region> written;
    } cases[] = {
        {TF_SIZE, 0, 0, {font}},
        {TF_STYLE_CAPITALS, 0, 0, {font}},
        {TF_ANGLE, 0, 0, {placement}},
        {TF_ALIGNMENT, 0, 0, {alignment}},
        {TF_MAX_CHAR_SPACING, 0, 0, {}},  // the limits alone trigger nothing
        {TF_JUSTIFY_LIMITS, 0, 0, {}},
        {TF_CHAR_SPACING, 0, 0, {spacing}},
        {TF_SPACING_UNIT, 0, 0, {spacing}},
        {TF_TABS | TF_BULLET | TF_INDENT_FIRST | TF_HYPHENATION, 0, 0, {tabs, bullet, indents, hyphenation}},
        {TF_TABS | TF_BULLET | TF_INDENT_FIRST | TF_HYPHENATION, 0, 1, {}},
        {TF_FILL | TF_OUTLINE, 0, 0, {}},
        {0, TF_REC_DECORATIONS, 1, {decorations}},
        {0, TF_REC_TRAILER, 0, {trailer}},
        {0, TF_REC_KERNING, 0, {}},
        {0xffffffffu, 3, 0, {font, placement, alignment, spacing, decorations, tabs, bullet, indents, hyphenation, trailer}},
    };
    // The expected defaults come from a record with every group defaulted.
    TextFormatRecord full;
    std::memset(&full, 0, sizeof full);
    full.groupMask = 0xffffffffu;
    full.recordFlags = 3;
    SetTextFormatDefaults(&full, 0);
    const uint8_t *want = reinterpret_cast<const uint8_t *>(&full);
    (void)handles;
    (void)kerning;
    for (const Case &c : cases) {
        TextFormatRecord r;
        std::memset(&r, 0xab, sizeof r);
        r.groupMask = c.mask;
        r.recordFlags = c.flags;
        SetTextFormatDefaults(&r, c.characterOnly);
        const uint8_t *got = reinterpret_cast<const uint8_t *>(&r);
        EXPECT_EQ(r.groupMask, c.mask);
        EXPECT_EQ(r.recordFlags, c.flags);
        for (size_t b = 8; b < sizeof r; b++) {
            bool inWritten = false;
            for (const Region &w : c.written) inWritten |= b >= w.offset && b < w.offset + w.size;
            if (inWritten)
                ASSERT_EQ(got[b], want[b]) << std::hex << c.mask << " byte " << std::dec << b;
            else
                ASSERT_EQ(got[b], 0xab) << std::hex << c.mask << " byte " << std::dec << b;
        }
    }
}

FaceInfo Face(const char *name, int index) {
    FaceInfo f;
    std::memset(&f, 0, sizeof f);
    std::strncpy(f.faceName, name, sizeof f.faceName - 1);
    f.faceIndex = index;
    return f;
}

TEST(BulletFace, SearchAndFallbacks) {
    const struct {
        std::vector<FaceInfo> faces;
        int want;
    } cases[] = {
        {{Face("Symbol", 3), Face("WINGDINGS", 7), Face("NorvaBullets", 9)}, 9},
        {{Face("Symbol", 3), Face("Wingdings", 7)}, 7},
        {{Face("Symbol", 3), Face("Webdings", 4)}, 3},  // neither: the first symbol face
        {{Face("Wingdings 2", 5)}, 5},
        {{}, 42},  // no symbol faces: the default face
    };
    for (const auto &c : cases) EXPECT_EQ(ChooseBulletFace(c.faces.data(), int(c.faces.size()), 42), c.want);
}

TEST_F(Format, DefaultBulletUsesWingdings) {
    ASSERT_TRUE(fm.ok());
    TextBulletRecord b;
    std::memset(&b, 0xcd, sizeof b);
    SetDefaultBullet(&b);
    FaceInfo info;
    ASSERT_TRUE(FMGetFaceInfo(b.font.face, &info));
    EXPECT_STRCASEEQ(info.faceName, "Wingdings");
    EXPECT_EQ(b.present, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_GT(b.code, 32);
    const FontHandle font = FMCreateFont(nullptr, b.font.face, b.font.styleWord, b.font.size, nullptr, 0, 1);
    ASSERT_NE(font, 0);
    EXPECT_TRUE(FMFontHasChar(font, b.code));
    FMReleaseFont(font);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&b);
    for (int i = 40; i < 60; i++) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(b.font.size, TEXT_DEFAULT_SIZE);
}

}  // namespace
