/* The paragraph property sheet and the text page's extra-settings dialog, as the text
   property page runs them (the character sheet is charsheet.h's). An installed runner
   answers in the user's place; without one the real dialogs run. */
#ifndef NORVA_TEXT_DIALOGS_TXTSHEETS_H
#define NORVA_TEXT_DIALOGS_TXTSHEETS_H

#include <windows.h>

#include <cstdint>

#include "text/dialogs/charsheet.h"
#include "text/textengine.h"

constexpr int TEXT_EXTRA_RECORD_SIZE = 72;

/* Nonzero on OK, the record changed in place. */
int RunParaFormatSheet(TextFormatRecord *record, int paragraphsDisabled, int unit, HWND parent);
/* Nonzero on OK, the 72-byte record changed in place. */
int RunTextPageSubDialog(uint8_t *extra, HWND parent);

struct TextSheetRunners {
    int (*paraSheet)(TextFormatRecord *record, int paragraphsDisabled, int unit, HWND parent);
    int (*subDialog)(uint8_t *extra, HWND parent);
};
/* Installs runners (null: none) and answers the previous ones. */
TextSheetRunners TextSetSheetRunners(const TextSheetRunners *runners);

#endif
