/* While a vector pattern's body is collected, each piece the writers write is a procedure
 * of its own: these tell whether one is collected and bracket a piece. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSCOLLECT_H
#define NORVA_PRINT_POSTSCRIPT_PSCOLLECT_H

#include "print/job/job.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"

inline bool PsCollecting(const PrintJobRecord *job) { return job->engineState && PsPatternDepth(job->engineState) > 0; }

inline void PsOpenPiece(PrintJobRecord *job) {
    if (PsCollecting(job)) PsPrintf(job, "{");
}

inline void PsClosePiece(PrintJobRecord *job) {
    if (PsCollecting(job)) PsPrintf(job, "}");
}

#endif
