// The warning dialog itself comes with the print dialogs; until then printing goes on.
#include "printwarn.h"

namespace {
PrintWarningRunner g_runner = nullptr;
}

PrintWarningRunner PrintSetWarningRunner(PrintWarningRunner runner) {
    const PrintWarningRunner previous = g_runner;
    g_runner = runner;
    return previous;
}

int ShowPrintWarning(PrintWarningRequest *request) {
    if (g_runner) return g_runner(request);
    return PRINT_WARN_CONTINUE;
}
