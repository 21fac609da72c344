/* The print dialog side that the job driver calls: the preview control's window class
 * and the job information. */
#ifndef NORVA_UI_PRINT_DIALOGS_PRINTJOBUI_H
#define NORVA_UI_PRINT_DIALOGS_PRINTJOBUI_H

struct PrintJobRecord;

/* The preview control's class in the program's instance; 1 when registered. */
int RegisterPreviewCtrlClass(void);
int UnregisterPreviewCtrlClass(void);
/* Builds, writes and prints the job information as its options ask; 1 when made. */
int JobInfoRun(PrintJobRecord *job);

#endif
