/* The print dialog's separations page as the program reads it back: its check boxes,
 * plate list and spreading boxes into the job record (the page itself is the dialog
 * host's). */
#ifndef NORVA_UI_PRINT_DIALOGS_SEPSPAGE_H
#define NORVA_UI_PRINT_DIALOGS_SEPSPAGE_H

#include <windows.h>

struct PrintJobRecord;

/* Controls of the separations page. */
enum : int {
    SEPS_SEPARATIONS = 6010,
    SEPS_COLOURED = 6011,
    SEPS_PROCESS_ONLY = 6012,
    SEPS_KEEP_SCREENS = 6013,
    SEPS_OVERPRINT_BLACK = 6015,
    SEPS_SPREADING = 6016,
    SEPS_SPREAD_WIDTH = 6017, /* number box */
    SEPS_SPREAD_TEXT_ABOVE = 6020, /* number box */
    SEPS_PLATE_LIST = 6023, /* multiple-selection list box */
    SEPS_ALL_PLATES = 6024,
};

/* Reads the page into the job; 0 (after a message box) when separations are on and no
   plate is chosen, the remaining controls then unread. */
int SeparationsPageRead(HWND page, PrintJobRecord *job);
/* The list box's selection into the printed flags of the colour entries its rows stand
   for; the number of selected rows. */
int PlateListRead(HWND page, int listId, PrintJobRecord *job);

#endif
