// Stand-in until the font manager is built: start and stop only count.
#include "fontmgr.h"

namespace {
int g_fontManagerUsers = 0;
}

int FMStartup() {
    ++g_fontManagerUsers;
    return 1;
}

void FMShutdown() {
    if (g_fontManagerUsers > 0) --g_fontManagerUsers;
}
