/* Finding a string of character codes in a text object's paragraphs, and replacing the
 * selection by another string. */
#ifndef NORVA_TEXT_TEXTFIND_H
#define NORVA_TEXT_TEXTFIND_H

#include <windows.h>

#include <cstdint>

#include "text/text.h"

struct CGIContext;

/* String resources of the find boxes: caption, go on from the start, not found. */
constexpr unsigned TEXT_FIND_CAPTION = 23557;
constexpr unsigned TEXT_FIND_WRAP_QUESTION = 23558;
constexpr unsigned TEXT_FIND_NOT_FOUND = 23559;

/* Searches from the selection's end (from the text's start with `fromStart`); with an
 * owner window, asks whether to go on from the start. True when a hit was selected. */
bool FindTextString(TextObject *object, CGIContext *ctx, const uint16_t *pattern, int fromStart, int matchCase,
                    HWND owner);
/* 1 done, 0 when typing a character failed. */
int ReplaceTextSelection(TextObject *object, CGIContext *ctx, const uint16_t *replacement, int adaptCase);

#endif
