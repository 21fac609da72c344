// The paragraph sheet and the columns dialog as the text page runs them; an installed runner answers in their
// place.
#include "text/dialogs/txtsheets.h"

#include <cstring>

#include "text/dialogs/columnsdlg.h"
#include "text/dialogs/parasheet.h"

namespace {
static_assert(sizeof(TextColumnRecord) == TEXT_EXTRA_RECORD_SIZE, "the text page hands over a column record");
TextSheetRunners g_runners = {nullptr, nullptr};
}

TextSheetRunners TextSetSheetRunners(const TextSheetRunners *runners) {
    const TextSheetRunners previous = g_runners;
    g_runners = runners ? *runners : TextSheetRunners{nullptr, nullptr};
    return previous;
}

int RunParaFormatSheet(TextFormatRecord *record, int paragraphsDisabled, int unit, HWND parent) {
    if (g_runners.paraSheet) return g_runners.paraSheet(record, paragraphsDisabled, unit, parent);
    return RunParaFormatSheet(record, paragraphsDisabled, 0, unit, 1, parent, 1);
}

int RunTextPageSubDialog(uint8_t *extra, HWND parent) {
    if (g_runners.subDialog) return g_runners.subDialog(extra, parent);
    if (!extra) return 0;
    TextColumnRecord record;
    std::memcpy(&record, extra, sizeof record);
    if (!RunTextPageSubDialog(&record, CWnd::FromHandle(parent), nullptr)) return 0;
    std::memcpy(extra, &record, sizeof record);
    return 1;
}
