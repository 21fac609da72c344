/* The print job's progress report and cancel check as the PostScript writers call it
 * while they copy long data (image rows, placed files). */
#ifndef NORVA_PRINTMAN_PRINTPROGRESS_H
#define NORVA_PRINTMAN_PRINTPROGRESS_H

struct PrintJobRecord;

/* Non-zero asks the caller to cancel. Until the progress window is built this form
   reports nothing and never cancels. */
int PrintUpdateProgress(PrintJobRecord *job);

#endif
