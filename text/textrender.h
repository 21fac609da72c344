/* Text described to the drawing interface: a paragraph as BeginParagraph, CharInfo,
 * Characters and EndParagraph calls, and a frame of a text object as a text object of
 * groups, styles and character runs drawn in passes (outlines behind the fill, fills,
 * outlines in front, decoration bars). */
#ifndef NORVA_TEXTENGINE_TEXTRENDER_H
#define NORVA_TEXTENGINE_TEXTRENDER_H

#include <cstddef>
#include <cstdint>

#include "fills/fillrec.h"
#include "text/text.h"

class UdxFront;

/* The argument of BeginParagraph. Fill and outline point at copies that live for the
 * length of the call. */
struct TextParagraphRecord {
    FillRecord *fill;
    OutlineRecord *outline;
    TextFontRecord font;
    int32_t verticalShift;
    int32_t horizontalShift;
    int32_t charAngle;
    uint32_t alignment;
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
    uint32_t styleWord;
    int32_t size;
    int32_t charAngle;
    FillRecord *fill;
    OutlineRecord *outline;
    int32_t horizontalShift;
    int32_t verticalShift;
};
static_assert(sizeof(TextCharInfoRecord) == 36, "nine int32");

constexpr int TEXT_CHARACTERS_BATCH = 50;

/* Whether the device counts as a screen for the text's output (no markers of
 * invisible characters go to it). */
int IsTextScreenDevice(UdxFront *ctx);

/* Draws one frame of the object; 0 on success, 1 on failure. */
int RenderTextToUdx(TextObject *object, UdxFront *ctx, int32_t frameIndex);

#endif
