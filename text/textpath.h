/* Text on a path: a free text whose single paragraph is placed character by character
 * along the outline of a shape, each character turned to the path's direction, with the
 * placement settings the graphic layer keeps, collision avoidance between neighbours and
 * the dragging of marked characters along the path. */
#ifndef NORVA_TEXT_TEXTPATH_H
#define NORVA_TEXT_TEXTPATH_H

#include <windows.h>

#include <cstdint>

#include "text/text.h"

class TextOutlineCache;
struct CGIContext;
struct TextShapingRecord;

/* Placement settings, exchanged with the graphic layer as one block. */
struct TextPathHeader {
    int32_t side;            // 0 on the path in its direction; else on the other side, reversed
    int32_t orientation;     // 0 turned, 1 upright, 2 verticals kept, 3 horizontals kept
    int32_t fixedStart;      // take the start from startFraction
    int32_t startFraction;   // ten-thousandths of the path length
    int32_t startDistance;   // reference point along the path; the sign gives the direction
    int32_t baselineMode;    // 0 baselineOffset, 1 text above, 2 text below, 3 centred, 4 on the path
    int32_t baselineOffset;  // text units
    int32_t alignment;       // 2 ends at the reference point, 3 centred on it, else starts there
};
static_assert(sizeof(TextPathHeader) == 32, "eight int32 values");

enum : int32_t {
    TEXT_PATH_OPEN = 1,
    TEXT_PATH_ELLIPSE = 2,
    TEXT_PATH_RECTANGLE = 3,
};

/* Where one character went, in the text's own space. */
struct TextPathPlacement {
    int32_t x, y;            // origin
    int32_t dx, dy;          // origin less the unplaced origin
    int32_t angle;           // millionths of a degree
    int32_t shift;           // what collision avoidance added along the path
    int32_t arc;             // arc position of the character's middle on the baseline path
    int32_t inside;          // placed inside the path (not clamped to an end)
    int32_t limited;         // collision avoidance gave up and put the character back
};

/* The settings come first: a stored text carries them as the record's first 32 bytes. */
struct TextPathRecord {
    TextPathHeader header;
    int32_t reverse;
    int32_t pathKind;
    int32_t pointCount;
    uint8_t *nodeTypes;
    POINT *points;  // the shape's outline in drawing coordinates
    TextPathPlacement *placements;
    int32_t placementCount;
    TextOutlineCache *cache;
};

/* The baseline path of a layout in the text's own space: flattened, offset by the
 * baseline distance, with its cumulative lengths. */
struct TextPathGeometry {
    int32_t count;
    POINT *points;
    uint8_t *nodeTypes;
    int32_t *lengths;
    int32_t length;
};

/* One character as the layout sees it. */
struct TextPathChar {
    int32_t start;  // advance position plus manual offset
    int32_t width;
    uint16_t code;
};

/* What the layout decided before placing. */
struct TextPathPlan {
    int32_t direction;    // +1 or -1
    int32_t angleOffset;  // 0 or 180 degrees
    int32_t closed;
    int32_t baseline;     // distance B
    int32_t start;        // S
    int32_t anchor;
    int32_t step;
    int32_t avoid;
};

TextPathRecord *GetTextPathRecord(const TextObject *object);

int FitTextToPath(TextObject *object, const POINT *points, const uint8_t *nodeTypes, int32_t count, int32_t kind,
                  const TextPathHeader *header, int32_t reverse);
int SetTextPath(TextObject *object, const POINT *points, const uint8_t *nodeTypes, int32_t count, int32_t kind,
                int32_t reverse);
int SetTextPathPoints(TextObject *object, const POINT *points, const uint8_t *nodeTypes, int32_t count);
void GetTextPathHeader(const TextObject *object, TextPathHeader *header);
int SetTextPathHeader(TextObject *object, const TextPathHeader *header);
int CommitTextPathPlacement(TextObject *object, int keep);
/* Lays the first paragraph out along the record's path; 0 (nothing changed) when the
 * path is malformed or memory runs out. */
int LayoutTextOnPath(TextObject *object, TextPathRecord *record);
int MoveTextAlongPath(TextParagraph *paragraph, TextPathRecord *record, TextShapingRecord *drag, POINT point);

/* The pieces of the layout, for callers that place outlines themselves. */
int BuildTextPathGeometry(const TextPathRecord *record, const AffineMatrix *placement, int32_t distance,
                          TextPathGeometry *out);
void FreeTextPathGeometry(TextPathGeometry *geometry);
int32_t TextPathBaseline(TextParagraph *paragraph, const TextPathHeader *header);
/* Steps 5-6: the anchor and the start position (written back unless fixed). */
void PlanTextPathStart(TextPathRecord *record, const TextPathGeometry *shape, const TextPathGeometry *geometry,
                       const TextPathChar *chars, int32_t n, TextPathPlan *plan);
/* Step 2: direction, angle offset and whether the path wraps. */
void StartTextPathPlan(const TextPathRecord *record, TextPathPlan *plan);
/* Places one character whose middle goes to the arc position (before wrapping or
 * clamping); false when it was clamped to an open end. */
bool PlaceTextPathChar(const TextPathGeometry *geometry, const TextPathPlan *plan, int orientation, int32_t width,
                       int32_t arc, TextPathPlacement *out);
/* The arc position of a character's middle. */
int32_t TextPathCharArc(const TextPathPlan *plan, const TextPathChar &c, int32_t shift);
/* The characters of the paragraph as the layout sees them (n = charCount entries). */
void GetTextPathChars(TextParagraph *paragraph, TextPathChar *out);
/* Lays out from the outline cache of the record (collision tests against cached glyph
 * pieces); the placements go to the record and the paragraph. */
int LayoutOutlinesOnPath(TextObject *object, TextPathRecord *record);

void FreeTextPathRecord(TextPathRecord *record);

/* For the editing operations: an edit makes the placement of path text (the
 * path-placement-valid bit of the edit state) stale; afterwards the text is placed
 * along its path again through its outline cache and redrawn. `change` says what the
 * edit did: 1 one character inserted at `index`, -1 the one at `index` removed, 0
 * anything else (the cache is built afresh). */
void DropTextPathPlacement(TextObject *object);
int RedrawTextAlongPath(TextObject *object, CGIContext *ctx, int32_t index = 0, int change = 0);

#endif
