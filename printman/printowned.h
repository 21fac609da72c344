/* Members of the job record that later parts of the print manager define (layout
 * iterator, position and sheet, page table, print-dialog state, progress texts). Until
 * they are built these are minimal forms: a null member frees and copies as null, and a
 * member they cannot copy makes the copy fail. */
#ifndef NORVA_PRINTMAN_PRINTOWNED_H
#define NORVA_PRINTMAN_PRINTOWNED_H

#include <cstdint>

struct PrintJobRecord;

/* The layout iterator, position and sheet are made by the layout (printlayout.cpp).
   Each clone: 1 with *copy set (null for a null source), 0 when it could not be copied. */
void PrintLayoutFree(void *layout);
int PrintLayoutClone(const void *layout, void **copy);
void PrintPositionFree(void *position);
int PrintPositionClone(const void *position, void **copy);
void PrintSheetFree(void *sheet);
int PrintSheetClone(const void *sheet, void **copy);
void PrintPageTableFree(void *table, int32_t count);
int PrintPageTableClone(const void *table, int32_t count, void **copy);
void PrintDialogStateFree(void *state);
int PrintDialogStateClone(const void *state, void **copy);
void PrintProgressTextsFree(void *texts);
int PrintProgressTextsClone(const void *texts, void **copy);
/* The print dialog's record of the printer's resolutions: the print quality of the device
   mode (0 without one) and the driver's list of (x, y) pairs. 0 when there is no dialog
   state to take them. */
int PrintDialogStateSetPrintQuality(void *state, int32_t quality);
int PrintDialogStateSetResolutions(void *state, const int32_t *pairs, int32_t count);

#endif
