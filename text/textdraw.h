/* Drawing text objects on a drawing context: lines laid out and drawn together, erasing
 * of line bands and empty column space, the characters of laid-out lines, the client's
 * permission to draw, and the dotted frame and column guides. */
#ifndef NORVA_TEXT_TEXTDRAW_H
#define NORVA_TEXT_TEXTDRAW_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "text/text.h"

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

/* The characters of one frame's lines, laid out first, with the selection band under
 * them and the guides and caret over them in an edit mode. 0 nothing drawn or refused,
 * 1 when layout fails, else DrawTextLines's result. `copyRop` draws with the copy-pen
 * raster operation whatever the context holds. */
int DrawTextRunLines(TextObject *object, CGIContext *ctx, int32_t frameIndex, int interruptible, int guides,
                     int copyRop, int black);
/* The active override of an edit mode laid over a run's font request and angle; a
 * bullet keeps its face and style word. */
void ApplyOverrideToFontRequest(const TextObject *object, TextFontRecord *request, int32_t *angle, int bullet);
/* Vertical text: how far a run's glyphs move to sit centred in the line (half the
 * difference between the line's height and the run's font height); 0 otherwise. */
int32_t VerticalRunOffset(const TextObject *object, TextParagraph *paragraph, const TextLineRecord *line,
                          int32_t index);
/* Leader glyphs of the tab at `index` whose pen position is x and advance `advance`:
 * appended as codes and x, y pairs. A step of 0 or less gives none. */
void AddTabLeaderGlyphs(TextParagraph *paragraph, const TextFormatRecord *style, int32_t index, int32_t x,
                        int32_t advance, int32_t columnX, int32_t y, std::vector<uint16_t> *codes,
                        std::vector<int32_t> *xy);
/* The selection band, caret or shaping marks of a frame (-1: all) shown or hidden. */
int ShowTextSelection(TextObject *object, CGIContext *ctx, int on, int redrawLines, int32_t frameIndex);

/* Codes of the markers that make invisible characters visible. */
enum : uint16_t {
    TEXT_TAB_MARKER = 155,
    TEXT_SPACE_MARKER = 183,
    TEXT_FREE_BREAK_MARKER = 182,
    TEXT_FRAME_BREAK_MARKER = 171,
    TEXT_PARAGRAPH_MARKER = 182,
};

int DrawDottedPolyline(CGIContext *ctx, const POINT *points, int count);
int DrawDottedPath(CGIContext *ctx, const POINT *points, const uint8_t *types, int count);
/* 0 when drawn, 1 when guides do not apply. */
int DrawFrameGuides(TextObject *object, CGIContext *ctx, int32_t frameIndex, int erase);

#endif
