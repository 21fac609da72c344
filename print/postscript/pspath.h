/* Paths, outlines and fills in PostScript output: path operators, the fill and outline
 * attributes as calls of the prolog's procedures, the paint operator, colours, matrices,
 * fountains, the clip path and the splitting of long paths. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSPATH_H
#define NORVA_PRINT_POSTSCRIPT_PSPATH_H

#include <windows.h>

#include <cstdint>

#include "graphics/records/records.h"
#include "print/job/job.h"

/* A path object: count points and node bytes with its fill and outline. */
struct PsPathRecord {
    int count;
    const POINT *points;
    const uint8_t *nodes;
    const FillRecord *fill;
    const OutlineRecord *outline;
};

/* One path object: its frame ("@E"), fill, outline and path. Null bounds are the bounds of
   the points. 0 (nothing written) without points to draw or to frame; otherwise 1, also
   when the output has failed. */
int PsDrawPath(PrintJobRecord *job, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
               const OutlineRecord *outline, const WorldRect *bounds);
void PsWriteFill(PrintJobRecord *job, const FillRecord *fill);
void PsWriteOutline(PrintJobRecord *job, const OutlineRecord *outline);
void PsWriteColour(PrintJobRecord *job, const ClrColor *colour, int withOperator, int forFill);
/* The outline's overprint switch, halftone screen and colour (PsWriteColour's operator flag). */
void PsWriteOutlinePaint(PrintJobRecord *job, const OutlineRecord *outline, int withOperator);
void PsWriteMatrix(PrintJobRecord *job, const AffineMatrix *matrix, int toPoints);
int PsWritePathPoints(PrintJobRecord *job, int count, const POINT *points, const uint8_t *nodes, int integerPoints,
                      int paintFigures, const FillRecord *fill, const OutlineRecord *outline);
const char *PsPaintOperator(const FillRecord *fill, const OutlineRecord *outline, int closed, int text);
int PsWritePathObject(PrintJobRecord *job, const PsPathRecord *path);
int PsWriteClipPath(PrintJobRecord *job, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                    const OutlineRecord *outline, int integerPoints);
void PsWriteFountain(PrintJobRecord *job, int steps, const FountainFill *fountain);

/* The path with the arrowheads of its outline (psarrow.cpp). */
int PsDrawPathWithArrows(PrintJobRecord *job, const PsPathRecord *path);
/* Pattern and PostScript fills (pspattern.cpp). The PostScript fill gives 1 written, 0
   when the procedure's text cannot be read; the bitmap pattern always 0. */
int PsWritePostScriptFill(PrintJobRecord *job, const FillRecord *fill);
int PsWriteBitmapPattern(PrintJobRecord *job, const FillRecord *fill);
int PsBeginVectorPattern(PrintJobRecord *job, const FillRecord *fill, const int32_t *tileRect);
int PsEndVectorPattern(PrintJobRecord *job);

#endif
