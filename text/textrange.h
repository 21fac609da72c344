/* Reading and applying formats over a range of a text object: the selection (or the
 * caret, whose character groups become the pending typing format) in an edit mode, or
 * the whole text of a span of frames. Also the manual kerning steps of the selection. */
#ifndef NORVA_TEXT_TEXTRANGE_H
#define NORVA_TEXT_TEXTRANGE_H

#include <cstdint>

#include "text/text.h"

struct CGIContext;

/* The last character is inclusive and clamped to count - 1 wherever it is used. */
struct TextRange {
    int32_t firstParagraph;
    int32_t firstChar;
    int32_t lastParagraph;
    int32_t lastChar;
    int32_t collapsed;
};

bool HasCharStyleGroups(const TextFormatRecord *record);
bool HasSpacingGroups(const TextFormatRecord *record);
bool HasParagraphGroups(const TextFormatRecord *record, int ignoreBulletAndIndent);

/* 0 resolved, 4 nothing to do. */
int ResolveTextRange(TextObject *object, int byFrames, int32_t firstFrame, int32_t lastFrame, TextRange *range);
/* The selection with an inclusive end; true when it holds a character. */
bool GetTextSelectionSpan(const TextObject *object, TextRange *range);
/* 1 read from characters; 0 the style of the range's first paragraph, or nothing. */
int GetTextRangeFormat(TextObject *object, TextFormatRecord *record, int byFrames, int32_t firstFrame,
                       int32_t lastFrame, int clearMoved);
/* 1 success (also with nothing to do), 0 when a paragraph's style could not be derived;
 * paragraphs changed before that stay changed, with their undo record. */
int ApplyTextFormatToRange(TextObject *object, const TextFormatRecord *record, int byFrames, int32_t firstFrame,
                           int32_t lastFrame);
int ApplyTextFormatToParagraphs(TextObject *object, const TextFormatRecord *record, int32_t firstParagraph,
                                int32_t firstChar, int32_t lastParagraph, int32_t lastChar);
void AdjustSelectionAfterBulletChange(TextObject *object, int32_t firstParagraph, int hadBulletFirst,
                                      int32_t lastParagraph, int hadBulletLast);
/* One step (+1 or -1) of the space after the character before the caret or after each
 * selected character but the last. */
int StepTextKerning(TextObject *object, int step, CGIContext *ctx);

#endif
