/* Paragraph formats and text frames of the binary metafile, read into the records the
 * drawing interface's BeginParagraph and TextFrame take. */
#ifndef NORVA_PLAYERS_NMXTEXT_H
#define NORVA_PLAYERS_NMXTEXT_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "metafile/players/nmxreader.h"
#include "graphics/records/records.h"

/* A paragraph record with the parts it points at. */
struct NmxParagraph {
    TextParagraphRecord record;
    NmxAttributes text;   /* fill and outline of the characters */
    NmxAttributes bullet; /* fill and outline of the bullet */
};

/* The frame polygon handed to TextFrame as its first word. */
struct NmxFramePolygon {
    int32_t count;
    const POINT *points;
};
static_assert(sizeof(void *) != 4 || sizeof(NmxFramePolygon) == 8, "count and points");

struct NmxTextFrame {
    NmxFramePolygon polygon;
    std::vector<POINT> points;
    int32_t x, y;
    AffineMatrix matrix;
};

/* The 16-bit files' decoration rows: flag 0, offset and thickness in millionths. */
extern const int32_t kNmxDefaultDecorations[TEXT_DECORATION_ROWS][2];

/* Record 99's body; 0 or the reader's failure. The record's pointers point into *out. */
int NmxReadParagraph(NmxReader &reader, const NmxPlayTables &tables, NmxParagraph *out);
/* Record 98's body. */
int NmxReadTextFrame(NmxReader &reader, NmxTextFrame *out);

#endif
