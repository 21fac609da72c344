/* The print job as one call, as filter libraries and the preview control use it: a
 * handle with a fresh job record, the run, and the release. */
#ifndef NORVA_UI_PRINT_PRINTJOBRUN_H
#define NORVA_UI_PRINT_PRINTJOBRUN_H

#include "print/job/job.h"

/* A zero-filled handle with its defaults and a record holding its own; null without
   memory. */
PrintJob *PrintJobCreate(void);
/* Frees the handle and its record; null accepted. */
void PrintJobFree(PrintJob *job);
/* Runs the job end to end: 1 when every page was printed, else 0 with the reason in
   the record's failReason (PrintFailReason). A handle with jobReady set must carry a
   record that an earlier run prepared (the preview's clone); otherwise the run is
   refused and prints nothing. A printer without paper (no printer queue), and PostScript
   output on a prolog that is missing, cut short or cannot be read, print nothing; a
   document that could not be begun or was cut short (a write failed, the user cancelled)
   fails; both missing paper and a bad prolog tell the user. */
int PrintJobRun(PrintJob *job);

#endif
