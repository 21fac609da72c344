/* The job record's output context and the engine's preview flag, as the print run's
 * sources read them. */
#ifndef NORVA_UI_PRINT_RUNJOB_H
#define NORVA_UI_PRINT_RUNJOB_H

#include "graphics/cgi/cgi.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"

/* The output's drawing context (the record keeps it untyped). */
inline CGIContext *PrintCgiOutput(const PrintJobRecord *job) { return static_cast<CGIContext *>(job->output); }

/* The engine's preview flag: the output belongs to a preview, which makes no document. */
inline bool PrintPreviewing(const PrintJobRecord *job) { return job->engineState && job->engineState->preview; }

#endif
