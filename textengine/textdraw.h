/* Drawing text objects on a drawing context: lines laid out and drawn together, erasing
 * of line bands and empty column space, the characters of laid-out lines, the client's
 * permission to draw, and the dotted frame and column guides. */
#ifndef NORVA_TEXTENGINE_TEXTDRAW_H
#define NORVA_TEXTENGINE_TEXTDRAW_H

#include <windows.h>

#include <cstdint>

#include "text.h"

struct CGIContext;

/* Results of the drawing operations. */
enum : int {
    TEXT_DRAW_DONE = 0,
    TEXT_DRAW_FAILED = 1,
    TEXT_DRAW_STOPPED = 3,
};

int IsTextFrameDrawable(const TextObject *object, int32_t frameIndex);
int ShouldStopTextDrawing(const TextObject *object);

void EraseColumnArea(TextObject *object, CGIContext *ctx, int32_t frameIndex, int column, int32_t line);
void EraseBelowLine(TextObject *object, CGIContext *ctx, int32_t line);
void EraseBelowLastLine(TextObject *object, CGIContext *ctx);
int DrawTextLine(TextObject *object, CGIContext *ctx, int32_t line, int draw);
/* Lays out and draws the rest of the text; takes the iterator. 0, 1 or 3. */
int ContinueLayoutAndDraw(TextObject *object, CGIContext *ctx, TextLineIterator *iterator);
/* kind 0: line >= target; 1: paragraph >= target; 2: paragraph > target; 3: frame >=
 * target; 4: frame > target. */
int LayoutAndDrawUntil(TextObject *object, CGIContext *ctx, int32_t target, int kind);
int RelayoutAfterEdit(TextObject *object, CGIContext *ctx, int32_t line, int before);
/* The characters of lines first..last. 0 done, 3 stopped by the client. */
int DrawTextLines(TextObject *object, CGIContext *ctx, int32_t first, int32_t last, int interruptible, int black);

int DrawDottedPolyline(CGIContext *ctx, const POINT *points, int count);
int DrawDottedPath(CGIContext *ctx, const POINT *points, const uint8_t *types, int count);
/* 0 when drawn, 1 when guides do not apply. */
int DrawFrameGuides(TextObject *object, CGIContext *ctx, int32_t frameIndex, int erase);

#endif
