/* The print run's callbacks on the job record (printjob.h's PrintRunCallbacks): progress,
 * the PostScript warning and the print dialog's state. */
#ifndef NORVA_UI_PRINT_PRINTOWNED_H
#define NORVA_UI_PRINT_PRINTOWNED_H

#include <cstdint>

struct PrintJobRecord;

/* Puts the run's callbacks on a record; null accepted. Every run entry that makes or
   takes a record calls it, so the PostScript writer and the drivers below reach the run. */
void PrintRunAttach(PrintJobRecord *record);

void PrintDialogStateFree(void *state);
int PrintDialogStateClone(const void *state, void **copy);

#endif
