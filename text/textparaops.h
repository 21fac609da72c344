/* Paragraph operations between format records and cells: building a pasted paragraph
 * from an attribute list, summarising the attributes of marked characters, the marks
 * and the pending drag of character shaping, search and case-keeping replacement, and
 * splitting off a paragraph's last word. */
#ifndef NORVA_TEXT_TEXTPARAOPS_H
#define NORVA_TEXT_TEXTPARAOPS_H

#include <cstdint>

#include "text/text.h"

struct CGIContext;
class CProofMgr;

constexpr int TEXT_SUMMARY_VALUES = 20;

/* What the marked characters of one or more paragraphs use: up to 20 distinct values
 * per table, each with its count of characters. */
struct TextAttrSummary {
    int32_t fillCounts[TEXT_SUMMARY_VALUES];
    int32_t outlineCounts[TEXT_SUMMARY_VALUES];
    int32_t faceCounts[TEXT_SUMMARY_VALUES];
    int32_t sizeCounts[TEXT_SUMMARY_VALUES];
    int32_t styleCounts[TEXT_SUMMARY_VALUES];
    WFillHandle *fills[TEXT_SUMMARY_VALUES];
    WOutlineHandle *outlines[TEXT_SUMMARY_VALUES];
    int32_t faces[TEXT_SUMMARY_VALUES];
    int32_t sizes[TEXT_SUMMARY_VALUES];
    uint32_t styleWords[TEXT_SUMMARY_VALUES];
    int32_t styleNumbers[TEXT_SUMMARY_VALUES];
    int32_t fillCount;
    int32_t outlineCount;
    int32_t faceCount;
    int32_t sizeCount;
    int32_t styleCount;
    int32_t largestSize;
};
static_assert(sizeof(TextAttrSummary) == 11 * TEXT_SUMMARY_VALUES * 4 + 6 * 4 || sizeof(void *) != 4,
              "summary of int32 fields");

/* Where the characters of a range stand: the line's origin and justification in the
 * frame, and the frame's placement. */
struct TextMarkOrigin {
    int32_t x;
    int32_t y;
    TextJustify justify;
    const AffineMatrix *matrix;
};

/* ---- Pasting: the list lives in the layout context while one paragraph is built ---- */

/* Applies the record to the paragraph and opens the list with it as the base format;
 * the list takes over the record's fill and outline. The application's result, or 0. */
int BeginPastedParagraph(TextParagraph *paragraph, const TextFormatRecord *format);
/* The list takes over the entry's fill and outline (flags 0x10 and 0x20). */
int AddPastedAttribute(TextParagraph *paragraph, const TextCharAttr *entry);
/* Appends codes at the end, as far as the paragraph's limit allows; a negative index
 * takes the base format, else entry index + 1 of the list. */
int AppendPastedCodes(TextParagraph *paragraph, int count, const uint16_t *codes, const int32_t *attrIndices);
/* Releases what the list holds and destroys it; 1. */
int EndPastedParagraph(TextParagraph *paragraph);

void SummariseMarkedAttributes(TextParagraph *paragraph, TextAttrSummary *summary);

/* ---- Character shaping ---- */

/* Turns the pending drag into shifts of the work-marked characters (with `apply`) and
 * ends it. */
int ApplyShapingDrag(TextParagraph *paragraph, int apply);
void MarkCharactersInRect(TextParagraph *paragraph, const AffineMatrix *matrix, const WorldRect *rect,
                          int32_t first, int32_t last, const TextMarkOrigin *origin);
/* `markRect` is the mark in device units about a character's placed origin. */
void DrawShapingMarks(TextParagraph *paragraph, CGIContext *ctx, const RECT *markRect, int32_t first, int32_t last,
                      const TextMarkOrigin *origin, int fill);
/* action 0 set, 1 clear, 2 toggle; 0 for an index outside the paragraph. */
int SetShapingMark(TextParagraph *paragraph, int32_t index, int action, int *bullet, int *marked);

/* ---- Search ---- */

/* Codes end with 0. 1 with from and to the match's start and end (exclusive). */
int FindCodesInParagraph(TextParagraph *paragraph, const uint16_t *codes, int exact, int32_t *from, int32_t *to);
int ReplaceCodesInParagraph(TextParagraph *paragraph, int32_t start, int32_t end, const uint16_t *codes, int keepCase);

/* ---- Words ---- */

int SplitOffLastWord(TextParagraph *paragraph, TextParagraph *copy, POINT *point);
int HasSecondWord(const TextParagraph *paragraph);
CProofMgr *GetParagraphProofingManager(const TextParagraph *paragraph);

#endif
