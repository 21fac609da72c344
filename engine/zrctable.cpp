/* Class-to-rendition tables. Stand-ins until the tables exist: a loaded CTABLE
 * instruction stays as read, and no rendition identifier is collected. */
#include "dlist/dldb.h"

void _ZrFixup(uint32_t *, DldbRecord *) {}
void _ZrAllocVRend(ZrOverlayRecord *, uint32_t) {}
