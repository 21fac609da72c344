// The system's wait cursor, shown while any of several nested operations runs.
#include "base/utils.h"

namespace {

HCURSOR g_waitCursor = nullptr;
HCURSOR g_savedCursor = nullptr;
int g_depth = 0;
int g_loads = 0;

}  // namespace

void WaitCursorLoad(void) {
    g_waitCursor = LoadCursor(nullptr, IDC_WAIT);
    g_depth = 0;
    ++g_loads;
}

void WaitCursorFree(void) { --g_loads; }

int WaitCursorBegin(void) {
    // A begin before the services started still shows the wait cursor, not none.
    if (!g_waitCursor) g_waitCursor = LoadCursor(nullptr, IDC_WAIT);
    g_depth = g_depth < 1 ? 1 : g_depth + 1;
    HCURSOR replaced = SetCursor(g_waitCursor);
    if (g_depth == 1) g_savedCursor = replaced;
    return g_depth;
}

INT_PTR WaitCursorEnd(void) {
    if (g_depth < 1) {
        g_depth = 0;
        return 0;
    }
    if (--g_depth == 0) {
        HCURSOR saved = g_savedCursor;
        g_savedCursor = nullptr;
        return reinterpret_cast<INT_PTR>(SetCursor(saved));
    }
    return g_depth;
}

int WaitCursorStep(void) { return 0; }
