/* Overlays and the system overlays. Nothing is read yet: there is nothing to close
 * or attach. */
#include "zrint.h"

void _ZrCloseAllOverlays(void) {}
void _ZrAttachSystemOverlays(ZrClientRecord *) {}

/* ---- Overlay-record updates from the display-list code ------------------------- */
/* Stand-ins until overlay records exist: nothing is recorded. */
#include "dlist/dldb.h"

void _ZrOverlaySetColorMap(void *, const uint8_t *, int32_t) {}
void _ZrOverlaySetFixedScale(void *, double) {}
void _ZrOverlaySetFixedAngle(void *, double) {}
int _ZrOverlayScaleLevels(void *, int32_t *, int32_t *) { return 0; }
void _ZrOverlaySetChainSlot(void *, int32_t) {}
void dl_prepare_runtime_overlay(ZrOverlayRecord *, ZrMapRecord *) {}
