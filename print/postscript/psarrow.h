/* Arrowheads on PostScript outlines: the ends of open figures are pulled back by the
 * arrowhead's length, and each arrowhead is written as its own filled and stroked path in
 * the outline's colour, scaled by the pen's width across the line. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSARROW_H
#define NORVA_PRINT_POSTSCRIPT_PSARROW_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"
#include "print/postscript/pspath.h"

enum : int { PS_ARROW_START = 0x4803, PS_ARROW_END = 0x4804 };

/* The arrowhead record in its memory block, checked to lie inside it. */
struct PsArrowheadView {
    int32_t length;  /* arrowhead units */
    int count;
    const uint8_t *nodes;
    const uint8_t *points;  /* count pairs of int32 x, y (unaligned) */
};

int PsDrawPathWithArrowheads(PrintJobRecord *job, const PsPathRecord *path);
/* Shortens the ends of every open figure of points; with draw set also writes the heads. */
void PsPlaceArrowheads(PrintJobRecord *job, const PsPathRecord *path, POINT *points, int draw);
void PsArrowheadAtEnd(PrintJobRecord *job, const OutlineRecord *outline, POINT neighbour, POINT *end,
                      MemHandle arrowhead, int keepEnd, int32_t dx, int32_t dy, int kind, int draw);
void PsDrawArrowhead(PrintJobRecord *job, const OutlineRecord *outline, POINT neighbour, POINT *end,
                     MemHandle arrowhead, int keepEnd, int32_t dx, int32_t dy, int kind, int draw,
                     const AffineMatrix *intoPen, const AffineMatrix *outOfPen);
void PsNibMatrices(const OutlineRecord *outline, AffineMatrix *intoPen, AffineMatrix *outOfPen);
/* The pen's width across a line of direction (dx, dy), limited to 3556 .. 127000. */
int32_t PsArrowPenWidth(const AffineMatrix *intoPen, const AffineMatrix *outOfPen, int32_t dx, int32_t dy);

int PsNextDistinctPoint(const POINT *points, int from, int last);
int PsPrevDistinctPoint(const POINT *points, int from, int first);
int PsFigureIsClosed(const uint8_t *nodes, int from, int count);
/* 1 with the view filled when the record fits its block. The block stays locked until
   the caller unlocks it. */
int PsArrowheadData(MemHandle arrowhead, PsArrowheadView *view);

#endif
