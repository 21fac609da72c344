/* Character shaping (edit mode 3): a mark at the origin of every character of one
 * frame, picking characters by their marks or by a rubber band, and dragging the picked
 * ones, drawn in XOR while the mouse moves and shifted (or, on a path, moved along it)
 * on release. */
#ifndef NORVA_TEXT_TEXTSHAPING_H
#define NORVA_TEXT_TEXTSHAPING_H

#include <windows.h>

#include <cstdint>

#include "text/text.h"

struct CGIContext;

enum : int32_t {
    SHAPING_DRAG_STARTED = 0x1,
    SHAPING_DRAG_XOR = 0x2,
};

struct TextShapingRecord {
    int32_t dragFlags;
    int32_t offsetPointCount;
    uint8_t *offsetNodeTypes;
    POINT *offsetPoints;  // the baseline path in frame 0's space
    int32_t offsetLength;
    int32_t dragArcPosition;
    int32_t *pointLengths;
    int32_t dragOriginX;
    int32_t dragOriginY;
};

/* The edit state's shaping record, made on first use; null when memory runs out. */
TextShapingRecord *GetTextShapingRecord(TextObject *object);
void FreeTextShapingRecord(TextObject *object);

int ClearShapingMarks(TextObject *object, CGIContext *ctx, int clearChars, int clearBullets);
bool TestShapingMarkAt(TextObject *object, int32_t left, int32_t top, int32_t right, int32_t bottom, int *bullet,
                       int *marked);
/* action 0 sets, 1 clears, 2 toggles, 3 only reports. */
bool PickShapingMark(TextObject *object, CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int action, int *bullet, int *marked);
int MarkShapingCharsInRect(TextObject *object, CGIContext *ctx, int32_t left, int32_t top, int32_t right,
                           int32_t bottom);
int BeginShapingDrag(TextObject *object, int32_t x, int32_t y);
int TrackShapingDrag(TextObject *object, CGIContext *ctx, int32_t x, int32_t y, int dropVertical, int xorFeedback);
int EndTextInteraction(TextObject *object, int apply);
int RedrawTextLines(TextObject *object, CGIContext *ctx, int32_t frameIndex);
/* The mark box about the origin in logical units (left, top, right, bottom). */
void GetShapingPickBox(TextObject *object, CGIContext *ctx, RECT *box);

#endif
