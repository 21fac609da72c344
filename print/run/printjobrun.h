/* The print job as one call, as filter libraries and the preview control use it: a
 * handle with a fresh job record, the run, and the release. */
#ifndef NORVA_PRINTMAN_PRINTJOBRUN_H
#define NORVA_PRINTMAN_PRINTJOBRUN_H

#include "print/job/printjob.h"

/* A zero-filled handle with its defaults and a record holding its own; null without
   memory. */
PrintJob *PrintJobCreate(void);
/* Frees the handle and its record; null accepted. */
void PrintJobFree(PrintJob *job);
/* Runs the job end to end: 1. A handle with jobReady set must carry a record that an
   earlier run prepared (the preview's clone); otherwise the run is refused with 0 and
   prints nothing. */
int PrintJobRun(PrintJob *job);

#endif
