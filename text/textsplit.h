/* Breaking a text object apart: which break it allows, and breaking off its last piece
 * into a new object with the offset that keeps the piece in place. */
#ifndef NORVA_TEXT_TEXTSPLIT_H
#define NORVA_TEXT_TEXTSPLIT_H

#include <windows.h>

#include <cstdint>

#include "text/text.h"

/* Break kinds. */
enum : int {
    TEXT_BREAK_NONE = 0,
    TEXT_BREAK_CHARACTER = 1,
    TEXT_BREAK_WORD = 2,
    TEXT_BREAK_LINE = 3,
    TEXT_BREAK_BULLET = 4,
    TEXT_BREAK_PARAGRAPH = 5,
};

int GetTextConvertibleKind(TextObject *object);
/* True when a piece was broken off into *created (owned by the caller); `offset` is the
 * move (x right, y down) that keeps it in place. */
bool ConvertTextKind(TextObject *object, int kind, TextObject **created, POINT *offset);

#endif
