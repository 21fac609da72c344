/* Placed Encapsulated PostScript files and DCS plate files: an EPS file is copied into
 * the output scaled so that its bounding box fills the object's box; a DCS main file
 * places, on each plate, the file (or the part of itself) its comments name for that
 * plate. Files are read through the block store. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSEPS_H
#define NORVA_PRINT_POSTSCRIPT_PSEPS_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "base/base.h"
#include "graphics/records/records.h"
#include "print/job/job.h"

struct PsImage;

constexpr int PS_EPS_SCAN_BYTES = 8191;
constexpr int PS_DCS_SCAN_BYTES = 4096;
constexpr int PS_DCS_NAME_SIZE = 260;

int PsDrawPlacedImage(PrintJobRecord *job, const PsImage *image, BlockId file, int32_t width, int32_t height,
                      const WorldRect *rect, const AffineMatrix *matrix, const FillRecord *fill,
                      const OutlineRecord *outline, const char *linkName);
int PsPlaceEps(PrintJobRecord *job, BlockId file, int32_t width, int32_t height, const WorldRect *rect,
               const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline,
               const char *linkName);
/* The "%%BoundingBox" values as {left, top, right, bottom}; the rectangle keeps its
   values when there is none. 1, or 0 when the file cannot be read. */
int PsReadEpsBoundingBox(HMMIO file, WorldRect *rect);
/* 1 with the kind (1-3) when the file is a DCS main file and DCS files are recognised. */
int PsReadDcsPlates(BlockId file, int *kind);
int PsPlaceDcsPlate(PrintJobRecord *job, BlockId file, int32_t width, int32_t height, const WorldRect *rect,
                    const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline, int kind,
                    const char *linkName);
/* The current plate's file as a new block entry (released by the caller), or 0. */
BlockId PsFindDcsPlateFile(PrintJobRecord *job, BlockId file, int kind, const char *linkName);
/* The comment key naming the current plate's file; 0 when the plate has none. */
int PsDcsPlateKey(PrintJobRecord *job, int kind, char *key, int size);
BlockId PsOpenDcsPlateFile(BlockId file, int kind, const char *text, const char *linkName);
/* Ends the text at its first CR and its first LF. */
void PsCutAtLineEnd(char *text);
/* Copies every byte but Ctrl-D and Ctrl-Z; 1, or 0 when a read or write failed. */
int PsCopyEpsBody(PrintJobRecord *job, HMMIO file, LONG size);

#endif
