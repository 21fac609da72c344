/* Page geometry and tiles: a page larger than the printable area printed in pieces of one
 * printable area each (less an optional overlap), a row at a time from the drawing's
 * bottom left, each on its own sheet; the tile set-up in PostScript (a translation) and
 * in a GDI printer's mapping; and the 90-degree turn of PostScript output when the
 * printer's orientation changes within a job. Lengths are internal units. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSTILES_H
#define NORVA_PRINT_POSTSCRIPT_PSTILES_H

#include <cstdint>

#include "print/job/job.h"

/* The largest length used (1800 inches): tile sizes and GDI extents are clamped to it. */
constexpr int32_t PRINT_MAX_LENGTH = 457200000;

/* Recomputes tileWidth, tileHeight, tilesAcross and tileCount for a drawing of printRect
   scaled by scale; 1 when the tile count changed. */
int PrintComputeTiles(PrintJobRecord *job, double scale);
int PrintComputeTilesUnscaled(PrintJobRecord *job);
/* The PostScript sheet start: the tiles at scale 1. */
int PsBeginSheet(PrintJobRecord *job);
int PsEndSheetHook(PrintJobRecord *job);
/* PostScript tile start and end; *rect (when not null) gets the tile's rectangle. */
int PsBeginTile(PrintJobRecord *job, int tile, WorldRect *rect);
int PsEndTile(PrintJobRecord *job, int tile);
/* A GDI printer's mapping for one tile (output mode 0) on the context in job->output;
   answers the last mapping call's result. */
int PrintSetTileMapping(int tile, PrintJobRecord *job, WorldRect *rect);
/* Moves the page by (dx, dy) internal units and scales it by the two percentages (a
   negative one mirrors). Does not look at `failed`. */
int PrintTransformPage(PrintJobRecord *job, int32_t dx, int32_t dy, int32_t scaleX, int32_t scaleY);
/* Turns PostScript output by 90 degrees and the job's geometry with it. */
void PsChangeOrientation(PrintJobRecord *job);
void PsUnitScale(double *scale);

#endif
