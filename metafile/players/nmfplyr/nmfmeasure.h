/* The bounds pass: measures a token metafile whose header box is empty by running it
 * through a measuring callback table. Generous by design: shapes count with their whole
 * rectangles, outlines with half their width, text with an estimate from its size. */
#ifndef NORVA_NMFPLYR_NMFMEASURE_H
#define NORVA_NMFPLYR_NMFMEASURE_H

#include <windows.h>
#include <mmsystem.h>

#include "metafile/writers/mfwriters.h"
#include "base/base.h"

/* Runs the records from the stream's position to the end of the top-level group and
 * puts the stream back. The box is {least x, greatest y, greatest x, least y} of what
 * was measured, 0, 0, 0, 0 when nothing was. Returns the interpreter's status (0 also
 * when the stream cannot be flushed or put back). */
int NmfMeasureStream(HMMIO stream, WorldRect *box);

/* The measuring table itself (39 operations, no whole-path operation). */
const NmfCallbackTable *NmfMeasureTable();

#endif
