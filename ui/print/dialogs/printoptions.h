/* The print dialog's options page (its window belongs to the dialog host outside the
 * program; its controls are read and written by id) and the host's page lookup. */
#ifndef NORVA_UI_PRINT_DIALOGS_PRINTOPTIONS_H
#define NORVA_UI_PRINT_DIALOGS_PRINTOPTIONS_H

#include <windows.h>

#include <cstdint>

struct PrintJobRecord;
struct PrintLayout;

/* Controls of the options page. */
enum : int {
    PRINT_OPT_FOUNTAIN_STEPS = 7002, /* number box */
    PRINT_OPT_JOB_INFO = 7003,
    PRINT_OPT_SCREEN_FREQUENCY = 7007,
    PRINT_OPT_OPTION_LIST = 7009, /* combo box of the option names */
    PRINT_OPT_VALUE_LIST = 7010,
    PRINT_OPT_CHECK = 7011,
    PRINT_OPT_NUMBER = 7012, /* number box */
    PRINT_OPT_IMAGES = 7013,
    PRINT_OPT_VECTORS = 7014,
    PRINT_OPT_TEXT = 7015,
    PRINT_OPT_ALL_BLACK = 7016,
    PRINT_OPT_GREYS = 7017,
    PRINT_OPT_COLOUR = 7019,
    PRINT_OPT_SHRINK_SHEET = 7024,
    PRINT_OPT_TEXT_BLACK = 7039,
};

enum { PRINT_OPTION_COUNT = 16, PRINT_OPTION_SHOWN = 16, PRINT_OPTION_LIVE_DRAG = 14 };
enum PrintOptionKind : int32_t { PRINT_OPTION_CHECK = 0, PRINT_OPTION_LIST = 1, PRINT_OPTION_NUMBER = 2 };

/* One entry of the options list: its name and value texts (string ids, 0 ends the values),
 * kind, default value, range and the printing-settings key it stands for (0 none). */
struct PrintOptionEntry {
    int32_t nameId;
    int32_t valueIds[7];
    int32_t kind;
    int32_t value;
    int32_t minimum, maximum;
    int32_t settingKey;
};

/* The fixed table of the sixteen options. */
const PrintOptionEntry *PrintOptionsTable();

/* The dialog host's data block: the count of its page windows, then the windows. */
struct PrintHostPages {
    int32_t count;
    HWND pages[1]; /* count entries */
};

/* 1 when every value was valid (the fountain steps within the printer's limit, the
 * screen frequency readable); a refused value is put right on the page. */
int PrintOptionsPageApply(HWND page, PrintJobRecord *record);
/* 1 with *value the frequency (0 for the default text), 0 when the item's text is
 * neither a whole number nor the default text. */
int PrintReadScreenFrequency(HWND page, int item, int32_t *value);
/* Shows the control of the option chosen in the option list, with its value. */
void PrintOptionsShowOption(HWND page, PrintJobRecord *record);
/* Takes option 14 from the preview's redraw-while-dragging choice and shows it again when
 * it is the option on the page. */
void PrintOptionsRefresh(HWND page, PrintJobRecord *record, int liveDrag);
/* Object and colour choices into printOptions and outputOptions. */
void PrintObjectOptionsApply(HWND page, PrintJobRecord *record);

/* The host's page window at an index (0 or more), null past the count. */
HWND PrintTabPage(HWND host, int index);
HWND PrintTabPageByKey(HWND host, int32_t key);
/* The key's index among the host's first three page keys (its "PTA" property points to
 * the keys, one word each), or -1. */
int PrintTabIndex(HWND host, int32_t key);

int32_t PrintLayoutCellsPerSheet(const PrintLayout *layout);

#endif
