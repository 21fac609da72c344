/* The print job as one call, as filter libraries and the preview control use it: a
 * handle with a fresh job record, the run, and the release. */
#ifndef NORVA_PRINTMAN_PRINTJOBRUN_H
#define NORVA_PRINTMAN_PRINTJOBRUN_H

#include "printjob.h"

/* A zero-filled handle whose record holds the defaults; null without memory. */
PrintJob *PrintJobCreate(void);
/* Frees the handle and its record; null accepted. */
void PrintJobFree(PrintJob *job);
/* Runs the job end to end. The job driver is not part of this build yet: the call
 * prints nothing and answers 0. */
int PrintJobRun(PrintJob *job);

#endif
