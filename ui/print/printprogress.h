/* The print job's progress: a modeless dialog with a percentage bar, the page, the plate
 * and the band or tile, and Cancel, which fails the job; or the handle's progressProc,
 * which gets the percentages instead. Progress is counted in drawn objects. */
#ifndef NORVA_UI_PRINT_PRINTPROGRESS_H
#define NORVA_UI_PRINT_PRINTPROGRESS_H

#include <windows.h>

#include <cstdint>

#include "print/job/job.h"

/* The dialog's private message: wParam carries a new percentage. */
constexpr UINT PRINT_PROGRESS_PERCENT_MSG = 0x5001;

/* 1 when progress is on (dialog or the handle's callback); 0 when it already was or the
   dialog cannot be made. */
int PrintProgressOpen(HWND owner, PrintJobRecord *job);
/* DestroyWindow's result, 0 without a dialog. */
int PrintProgressClose(PrintJobRecord *job);
void PrintProgressTotals(PrintJobRecord *job);
void PrintProgressTiles(PrintJobRecord *job);
/* After each object of PostScript output: non-zero asks the caller to cancel. */
int PrintUpdateProgress(PrintJobRecord *job);
/* The GDI printer driver's per-object progress procedure: non-zero = cancel. */
int PrintProgressStep(PrintJobRecord *job);
/* Shows the percentage and texts (null texts are made from the job), pumping the
   thread's messages; 1 while the job goes on. */
int PrintProgressReport(PrintJobRecord *job, int percent, int page, int unused, const char *pageText,
                        const char *plateText, const char *bandText);

#endif
