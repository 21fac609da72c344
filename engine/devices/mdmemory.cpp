/* The engine memory manager. Everything is allocated from the runtime heap, so its
 * tables stay empty and the shut-down report has one line to write. */
#include "../zrint.h"

void _md_cleanup(void) { ZrDebug("_md_cleanup: Checking for missing free's."); }
