/* The caret and the selection of a text object being edited: lines that show a
 * position, movements by character, word, line, paragraph, sentence, frame and text,
 * unit selections, placing and dragging by point, hit tests; and their display: the
 * grey band behind selected characters and the inverting caret. Movement results: 0
 * moved, 1 nothing done, 2 the caret left the visible area, 4 at a limit. */
#ifndef NORVA_TEXT_TEXTCARET_H
#define NORVA_TEXT_TEXTCARET_H

#include <cstdint>

#include "text/text.h"

struct CGIContext;

enum : int {
    TEXT_MOVE_NEXT_CHAR = 1,
    TEXT_MOVE_PREVIOUS_CHAR = 2,
    TEXT_MOVE_NEXT_WORD = 3,
    TEXT_MOVE_PREVIOUS_WORD = 4,
    TEXT_MOVE_LINE_UP = 5,
    TEXT_MOVE_LINE_DOWN = 6,
    TEXT_MOVE_PARAGRAPH_START = 7,
    TEXT_MOVE_NEXT_PARAGRAPH = 8,
    TEXT_MOVE_LINE_START = 9,
    TEXT_MOVE_LINE_END = 10,
    TEXT_MOVE_SENTENCE_START = 11,
    TEXT_MOVE_SENTENCE_END = 12,
    TEXT_MOVE_FRAME_START_OR_PREVIOUS = 13,
    TEXT_MOVE_FRAME_END_OR_NEXT = 14,
    TEXT_MOVE_FRAME_START = 15,
    TEXT_MOVE_FRAME_END = 16,
    TEXT_MOVE_TEXT_START = 17,
    TEXT_MOVE_TEXT_END = 18,
    TEXT_SELECT_WORD = 19,
    TEXT_SELECT_LINE = 20,
    TEXT_SELECT_SENTENCE = 21,
    TEXT_SELECT_PARAGRAPH = 22,
};

/* The line that shows a position; -1 when the paragraph has no line. */
int32_t TextLineForPosition(const TextObject *object, int32_t paragraph, int32_t character);
int MoveTextPosition(TextObject *object, CGIContext *ctx, int code, int32_t *paragraph, int32_t *character);
int MoveTextCaret(TextObject *object, CGIContext *ctx, int code);
int ExtendTextSelection(TextObject *object, CGIContext *ctx, int code);
int SetTextCaretAtPoint(TextObject *object, CGIContext *ctx, int32_t frameIndex, const POINT *point);
int DragTextSelectionToPoint(TextObject *object, CGIContext *ctx, int32_t frameIndex, int32_t x, int32_t y);
int SetTextCaretPosition(TextObject *object, CGIContext *ctx, int32_t paragraph, int32_t character);
void ClampTextPosition(const TextObject *object, int32_t *paragraph, int32_t *character);
/* Points are in the drawing's coordinates. 1 found, 0 when the frame has no line. */
int TextPositionFromPoint(TextObject *object, int32_t frameIndex, int32_t x, int32_t y, int32_t *paragraph,
                          int32_t *character, int nearest);
void DropTypingFormat(TextObject *object);

/* ---- Display ---- */
int UpdateSelectionHighlight(TextObject *object, CGIContext *ctx, int32_t paragraph, int32_t character);
int HighlightSelectionLines(TextObject *object, CGIContext *ctx, int32_t frameIndex, int on);
int HighlightLineRange(TextObject *object, CGIContext *ctx, int32_t line, int32_t from, int32_t to, int on);
int DrawTextCaret(TextObject *object, CGIContext *ctx, int32_t frameIndex);
int IsTextCaretVisible(TextObject *object, CGIContext *ctx, int32_t paragraph, int32_t character);
/* The variant for the selection's caret end: true in character shaping. */
int IsSelectionCaretVisible(TextObject *object, CGIContext *ctx);
/* A frame-space rectangle through the matrix; `numerator` nonzero slants it as a
 * rectangular frame's columns slant. */
void FillTextBand(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom, const AffineMatrix *matrix,
                  int axisAligned, int32_t numerator, int32_t denominator);
int32_t CharRunEnd(const TextParagraph *paragraph, int32_t character, int32_t *limit);
bool StretchBreaksBetween(const TextParagraph *paragraph, int32_t character, int32_t next);

#endif
