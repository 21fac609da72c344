/* Manual duplex printing: a two-sided layout on a printer that cannot print both sides
 * goes out in two passes, the user turning the paper in between. How a printer takes the
 * paper back is its profile of seven digits in the printing settings file, written by
 * the printer set-up program, which the job starts and waits for when a printer has none.
 * Every pass, test page and blank page is a document of its own. */
#ifndef NORVA_UI_PRINT_PRINTDUPLEX_H
#define NORVA_UI_PRINT_PRINTDUPLEX_H

#include <windows.h>

#include <cstdint>

#include "print/job/job.h"

/* The set-up program's name; the trailing blank starts its command line's argument. */
extern const char kPrintSetupProgram[];

/* 1 with the seven digits when the printer has a profile; missing and non-digit
   characters of a short value count as 0. */
int PrintReadPrinterProfile(PrintJobRecord *job, int32_t *profile);
/* The set-up program's path and command line; 0 when the programs directory is longer
   than 100 characters. */
int PrintSetupCommandLine(const PrintJobRecord *job, char *application, int applicationSize, char *commandLine,
                          int commandSize);
/* Starts the set-up program and waits until it has ended; 0 when it could not be started. */
int PrintRunSetupProgram(PrintJobRecord *job);
/* For a two-sided layout on a printer without duplex, not printing to a file: the
   profile, starting the set-up program between two documents when there is none yet.
   1 with the profile. */
int PrintObtainPrinterProfile(PrintJobRecord *job, int32_t *profile);
/* The sheets of the manual-duplex walk with its prompts; the output's result (1 also
   when the user cancelled a prompt). */
int PrintDuplexSheets(PrintJobRecord *job, const int32_t *profile);

void PrintTestPage(PrintJobRecord *job, const int32_t *profile);
void PrintBlankPage(PrintJobRecord *job);
void PrintDrawArrow(HDC dc, int x0, int y0, int x1, int y1, int reversed);
/* 0 when the user cancels. */
int PrintTurnPaper(const int32_t *profile, PrintJobRecord *job, struct PsJobState *state);

#endif
