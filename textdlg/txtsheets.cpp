// Minimal form of the paragraph sheet and extra-settings dialog the text page runs: nothing is shown, nothing is
// accepted, unless a runner stands in.
#include "txtsheets.h"

namespace {
TextSheetRunners g_runners = {nullptr, nullptr};
}

TextSheetRunners TextSetSheetRunners(const TextSheetRunners *runners) {
    const TextSheetRunners previous = g_runners;
    g_runners = runners ? *runners : TextSheetRunners{nullptr, nullptr};
    return previous;
}

int RunParaFormatSheet(TextFormatRecord *record, int paragraphsDisabled, int unit, HWND parent) {
    return g_runners.paraSheet ? g_runners.paraSheet(record, paragraphsDisabled, unit, parent) : 0;
}

int RunTextPageSubDialog(uint8_t *extra, HWND parent) {
    return g_runners.subDialog ? g_runners.subDialog(extra, parent) : 0;
}
