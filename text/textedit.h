/* Editing a text object at its caret or selection: typing, paragraph breaks, deleting
 * and inserting strings. Results: 0 done, 1 failure, 2 done but the caret left the
 * visible area, 3 redraw stopped by a waiting key, 4 refused (a limit; nothing changed). */
#ifndef NORVA_TEXT_TEXTEDIT_H
#define NORVA_TEXT_TEXTEDIT_H

#include <cstdint>

#include "text/text.h"

struct CGIContext;

int InsertTextChar(TextObject *object, uint16_t code, CGIContext *ctx, const TextFormatRecord *format);
int InsertParagraphBreak(TextObject *object, CGIContext *ctx);
/* The line holding the selection's start, negative when there is none; -2 when a join
 * would make a paragraph too long (the user is told and the selection collapses). */
int32_t DeleteSelectionText(TextObject *object);
/* Kinds: 1 the character before the caret, 2 the one after, 3 to the next word's start,
 * 4 to the previous word's start, 5 the selection only. */
int DeleteTextRange(TextObject *object, CGIContext *ctx, int kind);
int InsertTextString(TextObject *object, const char *text);
int InsertTextCodes(TextObject *object, const uint16_t *codes);

/* Edit modes: 1 caret editing, 2 in place, 3 character shaping. Entering returns 1, or 0
 * when another mode is active or a record could not be made; a mode is left before
 * another is entered. `bounds` (left, top, right, bottom, y up) may be null. */
int SetTextEditMode(TextObject *object, int mode, int32_t frameIndex, CGIContext *ctx, int validateSelection,
                    int kindBit, int32_t value);
void LeaveTextEditMode(TextObject *object, CGIContext *ctx, RECT *bounds);

#endif
