/* Pattern and PostScript fills: bitmap patterns as "BmpPat" definitions holding their
 * rows, vector patterns as "VectPat" definitions whose contents the caller's fill-render
 * hook draws while the engine collects them, and the named procedures of the procedure
 * library called through "@P". The entry points the fill writer calls are declared in
 * pspath.h. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSPATTERN_H
#define NORVA_PRINT_POSTSCRIPT_PSPATTERN_H

#include <cstdint>

#include "print/postscript/pspath.h"

void PsWriteVectorPatternInfo(PrintJobRecord *job, const FillRecord *fill, const int32_t *rect);
void PsWriteBitmapPatternInfo(PrintJobRecord *job, const FillRecord *fill);
/* The rows of a pattern block (a DIB header, two colours, rows padded to 16 bits with
   the top row first), in their order, 30 to an array; 0 when the block does not hold
   them. */
int PsWritePatternRows(PrintJobRecord *job, const uint8_t *block, uint32_t size);
/* 1 when the procedure's text sets colours itself or cannot be read. */
int PsCheckColourProcedure(uint16_t atom);
/* 1 when the text (count bytes) names one of the three colour-setting operators. */
int PsTextSetsColour(const char *text, int count);

/* The pattern block's width and height when it holds all its rows; 0 otherwise. */
int PsPatternBlockSize(const uint8_t *block, uint32_t size, int32_t *width, int32_t *height);

#endif
