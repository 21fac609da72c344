/* The PostScript warning dialog. */
#ifndef NORVA_UI_PRINT_DIALOGS_PRINTWARN_H
#define NORVA_UI_PRINT_DIALOGS_PRINTWARN_H

#include <cstdint>

struct PrintJobRecord;

enum {
    PRINT_WARN_SKIP = 5901,
    PRINT_WARN_CANCEL = 5902,
    PRINT_WARN_CONTINUE = 5903,
};

struct PrintWarningRequest {
    int32_t warningKind;
    int32_t allowSkip;
    PrintJobRecord *job;
    int32_t dontWarnAgain;
    int32_t reserved;
};

/* The id of the button that ended the dialog: 5901, 5902 or 5903. */
int ShowPrintWarning(PrintWarningRequest *request);

/* The road by which the warning is shown, so that a test can answer in the user's place;
   null restores the default. Returns the previous one. */
typedef int (*PrintWarningRunner)(PrintWarningRequest *request);
PrintWarningRunner PrintSetWarningRunner(PrintWarningRunner runner);

#endif
