/* The text records that pass between the text engine, the drawing interface and the
 * metafiles: the stored 1184-byte text format record with a group mask of what it
 * defines, and the BeginParagraph and CharInfo arguments built from it. They pass
 * byte for byte (and the format's groups are stored in styles), so every offset below
 * is fixed. */
#ifndef NORVA_RECORDS_TEXTRECORDS_H
#define NORVA_RECORDS_TEXTRECORDS_H

#include <cstddef>
#include <cstdint>

/* Only pointers to these four types appear below, so declarations are enough. The stored format
   record holds the handle classes, while the drawing-interface arguments point at the plain
   records. */
class WFillHandle;
class WOutlineHandle;
struct FillRecord;
struct OutlineRecord;

/* groupMask bits. */
enum : uint32_t {
    TF_FILL = 0x1,
    TF_OUTLINE = 0x2,
    TF_FACE = 0x4,
    /* The seven style bits from here to TF_STYLE_BIT31 split one 32-bit style word, so a format
       can define its underline, say, and leave the face bits of the same word undefined. */
    TF_STYLE_FACE = 0x8,        /* style word bits 0-17 */
    TF_STYLE_UNDERLINE = 0x10,  /* 18-20 */
    TF_STYLE_OVERLINE = 0x20,   /* 21-23 */
    TF_STYLE_STRIKE = 0x40,     /* 24-26 */
    TF_STYLE_SCRIPT = 0x80,     /* 27-28 */
    TF_STYLE_CAPITALS = 0x100,  /* 29-30 */
    TF_STYLE_BIT31 = 0x200,
    TF_SIZE = 0x400,
    TF_ANGLE = 0x800,
    TF_HSHIFT = 0x1000,
    TF_VSHIFT = 0x2000,
    TF_ALIGNMENT = 0x4000,
    TF_CHAR_SPACING = 0x8000,
    TF_BOUNDARY_SPACING = 0x10000,
    TF_WORD_SPACING = 0x20000,
    TF_LINE_SPACING = 0x40000,
    TF_SPACE_BEFORE = 0x80000,
    TF_SPACE_AFTER = 0x100000,
    TF_SPACING_UNIT = 0x200000,
    TF_MAX_CHAR_SPACING = 0x400000,
    TF_MIN_WORD_SPACING = 0x800000,
    TF_MAX_WORD_SPACING = 0x1000000,
    TF_TABS = 0x2000000,
    TF_BULLET = 0x4000000,
    TF_INDENT_BULLET = 0x8000000,
    TF_INDENT_RIGHT = 0x10000000,
    TF_INDENT_FIRST = 0x20000000,
    TF_INDENT_LEFT = 0x40000000,
    /* Takes the last free bit of the mask, so another group cannot be added without widening
       groupMask and moving every later field. */
    TF_HYPHENATION = 0x80000000u,

    /* Face, the seven style parts and size: 0x4 + 0x3f8 + 0x400. */
    TF_ANY_FONT = 0x7fc,
    TF_STYLE_PARTS = 0x3f8,
    TF_PLACEMENT = 0x3800,
    /* Covers character spacing up to the spacing unit but not the three justification limits,
       which have TF_JUSTIFY_LIMITS. In the record those limits lie between spaceAfter and
       spacingUnit, so this mask does not describe one unbroken run of fields. */
    TF_SPACING_BLOCK = 0x3f8000,
    TF_INDENTS = 0x78000000,
    TF_JUSTIFY_LIMITS = 0x1c00000,
};

/* recordFlags bits. */
enum : uint32_t {
    TF_REC_TRAILER = 0x1,
    TF_REC_DECORATIONS = 0x2,
    TF_REC_KERNING = 0x4,
};

/* Embedded in the format, bullet and paragraph records, so a change of size here moves the later
   fields in all of them. */
struct TextFontRecord {
    int32_t reserved;
    int32_t face;
    int32_t face2;
    int32_t face3;
    int32_t size;
    uint32_t styleWord;
    uint32_t style2;
    uint32_t style3;
};
static_assert(sizeof(TextFontRecord) == 32, "font record is 32 bytes");
static_assert(offsetof(TextFontRecord, size) == 16, "font size at 16");
static_assert(offsetof(TextFontRecord, styleWord) == 20, "style word at 20");

struct TextDecorationLine {
    int32_t flag;
    /* Relative to the size, so lines scale with the text: 50000 at a size of 200 gives 10. */
    int32_t offset;     /* millionths of the size, positive upwards */
    int32_t thickness;  /* millionths of the size */
};
static_assert(sizeof(TextDecorationLine) == 12, "decoration row is 12 bytes");

struct TextTabStop {
    int32_t leader;
    int32_t kind;  /* 0 left, 1 right, 2 centred, 3 decimal */
    int32_t position;
};
static_assert(sizeof(TextTabStop) == 12, "tab stop is 12 bytes");

/* Fixes the table's length at 8 + 64 * 12 = 776 bytes however few stops are used. An index past 63
   would run into the bullet, which follows the table in both large records. */
constexpr int TEXT_MAX_TABS = 64;

struct TextTabTable {
    int16_t stopCount;
    int16_t leaderSpacing;
    int16_t leaderChar;
    int16_t reserved;
    TextTabStop stops[TEXT_MAX_TABS];
};
static_assert(sizeof(TextTabTable) == 776, "tab table is 776 bytes");
static_assert(offsetof(TextTabTable, stops) == 8, "tab stops at 8");

/* Its fields are not in the order of the bullet part of TextParagraphRecord: there the code comes
   straight after the font and is 32 bits wide. The two parts are both 64 bytes long but must be
   converted field by field. */
struct TextBulletRecord {
    int32_t present;  /* nonzero: the paragraph has a bullet */
    int32_t value;
    TextFontRecord font;
    int32_t verticalShift;
    int32_t attr2;
    int32_t charAngle;
    WFillHandle *fill;
    WOutlineHandle *outline;
    uint16_t code;
    uint16_t reserved;
};
/* With 8-byte pointers the handle slots would grow and shift what follows them, so such a build
   stops here. */
static_assert(sizeof(void *) == 4, "the stored records hold 32-bit handle slots");
static_assert(sizeof(TextBulletRecord) == 64, "bullet record is 64 bytes");
static_assert(offsetof(TextBulletRecord, font) == 8, "bullet font at 8");
static_assert(offsetof(TextBulletRecord, verticalShift) == 40, "bullet attributes at 40");
static_assert(offsetof(TextBulletRecord, fill) == 52, "bullet fill at 52");
static_assert(offsetof(TextBulletRecord, outline) == 56, "bullet outline at 56");
static_assert(offsetof(TextBulletRecord, code) == 60, "bullet code at 60");

struct TextHyphenationRecord {
    int32_t enabled;
    int32_t hyphenateCapitals;
    int32_t minWord;
    int32_t minBefore;
    int32_t minAfter;
    int32_t zone;
};
static_assert(sizeof(TextHyphenationRecord) == 24, "hyphenation record is 24 bytes");

/* Sets 12 * 12 = 144 bytes of decoration rows in both the format and the paragraph record. */
constexpr int TEXT_DECORATION_ROWS = 12;

struct TextFormatRecord {
    uint32_t groupMask;
    uint32_t recordFlags;
    WFillHandle *fill;
    WOutlineHandle *outline;
    TextFontRecord font;
    int32_t verticalShift;
    int32_t horizontalShift;
    int32_t charAngle;
    uint32_t alignment;
    int32_t charSpacing;
    int32_t boundarySpacing;
    int32_t wordSpacing;
    uint32_t lineSpacing;
    uint32_t spaceBefore;
    uint32_t spaceAfter;
    /* These three limits separate the first six spacing fields from spacingUnit, and have group
       bits of their own. */
    int32_t maxCharSpacing;
    int32_t minWordSpacing;
    int32_t maxWordSpacing;
    uint32_t spacingUnit;
    TextDecorationLine decorations[TEXT_DECORATION_ROWS];
    int32_t kerning;
    TextTabTable tabs;
    TextBulletRecord bullet;
    /* Same order as the mask bits, so entry i belongs to TF_INDENT_BULLET << i; entry 2, the
       first-line indent, gives 0x20000000. */
    int32_t indents[4];  /* bullet, right, first-line, left */
    TextHyphenationRecord hyphenation;
    int32_t trailer[13];
};

/* The size alone would not notice two neighbours of equal width changing places, such as the two
   shifts, so the offsets are checked as well. */
static_assert(sizeof(TextFormatRecord) == 1184, "text format record is 1184 bytes");
static_assert(offsetof(TextFormatRecord, recordFlags) == 4, "record flags at 4");
static_assert(offsetof(TextFormatRecord, fill) == 8, "fill at 8");
static_assert(offsetof(TextFormatRecord, outline) == 12, "outline at 12");
static_assert(offsetof(TextFormatRecord, font) == 16, "font at 16");
static_assert(offsetof(TextFormatRecord, verticalShift) == 48, "vertical shift at 48");
static_assert(offsetof(TextFormatRecord, horizontalShift) == 52, "horizontal shift at 52");
static_assert(offsetof(TextFormatRecord, charAngle) == 56, "angle at 56");
static_assert(offsetof(TextFormatRecord, alignment) == 60, "alignment at 60");
static_assert(offsetof(TextFormatRecord, charSpacing) == 64, "spacing block at 64");
static_assert(offsetof(TextFormatRecord, lineSpacing) == 76, "line spacing at 76");
static_assert(offsetof(TextFormatRecord, maxCharSpacing) == 88, "justification limits at 88");
static_assert(offsetof(TextFormatRecord, spacingUnit) == 100, "spacing unit at 100");
static_assert(offsetof(TextFormatRecord, decorations) == 104, "decorations at 104");
static_assert(offsetof(TextFormatRecord, kerning) == 248, "kerning at 248");
static_assert(offsetof(TextFormatRecord, tabs) == 252, "tabs at 252");
static_assert(offsetof(TextFormatRecord, bullet) == 1028, "bullet at 1028");
static_assert(offsetof(TextFormatRecord, indents) == 1092, "indents at 1092");
static_assert(offsetof(TextFormatRecord, hyphenation) == 1108, "hyphenation at 1108");
static_assert(offsetof(TextFormatRecord, trailer) == 1132, "trailer at 1132");

/* ---- Drawing-interface arguments ---- */

/* The argument of BeginParagraph. Fill and outline point at copies that live for the
 * length of the call. */
struct TextParagraphRecord {
    /* Without the two mask words, the fields from here to the decorations sit 8 bytes lower than
       in TextFormatRecord. Kerning is absent too, so from the tabs on the difference is 12: 252
       becomes 240. */
    FillRecord *fill;
    OutlineRecord *outline;
    TextFontRecord font;
    int32_t verticalShift;
    int32_t horizontalShift;
    int32_t charAngle;
    uint32_t alignment;
    /* Fills the room that charSpacing to spacingUnit take in the format record, bytes 64 to 103
       there and 56 to 95 here. Four of those fields are unsigned there, while the whole array is
       signed. */
    int32_t spacing[10];
    TextDecorationLine decorations[TEXT_DECORATION_ROWS];
    TextTabTable tabs;
    int32_t hasBullet;
    int32_t zero;
    TextFontRecord bulletFont;
    uint32_t bulletCode;
    int32_t bulletVerticalShift;
    int32_t bulletHorizontalShift;
    int32_t bulletAngle;
    /* Points at a plain record, where the format's bullet holds a handle in the matching slot. */
    FillRecord *bulletFill;
    OutlineRecord *bulletOutline;
    int32_t indents[4];
    TextHyphenationRecord hyphenation;
    int32_t trailer[13];
};
static_assert(sizeof(TextParagraphRecord) == 1172, "a paragraph record is 1172 bytes");
static_assert(offsetof(TextParagraphRecord, font) == 8, "font at 8");
static_assert(offsetof(TextParagraphRecord, alignment) == 52, "alignment at 52");
static_assert(offsetof(TextParagraphRecord, spacing) == 56, "spacing at 56");
static_assert(offsetof(TextParagraphRecord, decorations) == 96, "decorations at 96");
static_assert(offsetof(TextParagraphRecord, tabs) == 240, "tabs at 240");
static_assert(offsetof(TextParagraphRecord, hasBullet) == 1016, "bullet flag at 1016");
static_assert(offsetof(TextParagraphRecord, bulletFont) == 1024, "bullet font at 1024");
static_assert(offsetof(TextParagraphRecord, bulletCode) == 1056, "bullet code at 1056");
static_assert(offsetof(TextParagraphRecord, bulletFill) == 1072, "bullet fill at 1072");
static_assert(offsetof(TextParagraphRecord, indents) == 1080, "indents at 1080");
static_assert(offsetof(TextParagraphRecord, hyphenation) == 1096, "hyphenation at 1096");
static_assert(offsetof(TextParagraphRecord, trailer) == 1120, "trailer at 1120");

/* The argument of CharInfo: one attribute slot. */
struct TextCharInfoRecord {
    int32_t attrFlags;
    int32_t face;
    /* Style word comes before size here, the reverse of TextFontRecord, so the font part cannot be
       copied across as a block. */
    uint32_t styleWord;
    int32_t size;
    int32_t charAngle;
    FillRecord *fill;
    OutlineRecord *outline;
    /* Horizontal comes before vertical here, unlike in the format and paragraph records; copying
       the pair whole would swap the shifts. */
    int32_t horizontalShift;
    int32_t verticalShift;
};
static_assert(sizeof(TextCharInfoRecord) == 36, "nine int32");

constexpr int TEXT_CHARACTERS_BATCH = 50;

#endif
