/* Overlays and the system overlays. Nothing is read yet: there is nothing to close
 * or attach. */
#include "zrint.h"

void _ZrCloseAllOverlays(void) {}
void _ZrAttachSystemOverlays(ZrClientRecord *) {}
