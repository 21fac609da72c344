/* Overlays and the system overlays. Nothing is read yet: there is nothing to close
 * or attach. */
#include "zrint.h"

#include "dlist/dldb.h"

void _ZrCloseAllOverlays(void) {}
void _ZrAttachSystemOverlays(ZrClientRecord *) {}

/* ---- Overlay-record updates from the display-list code ------------------------- */
/* Stand-ins until overlay records and projections exist: nothing is recorded, no
 * overlay has scale levels, a runtime overlay is not prepared and nothing is
 * projected. */

void _ZrOverlaySetColorMap(void *, const uint8_t *, int32_t) {}
void _ZrOverlaySetFixedScale(void *, double) {}
void _ZrOverlaySetFixedAngle(void *, double) {}
int _ZrOverlayScaleLevels(void *, int32_t *, int32_t *) { return 0; }
void _ZrOverlaySetChainSlot(void *, int32_t) {}
/* Without projections only a conversion within one system is possible. */
int _ZrOverlayConvert(ZrOverlayRecord *, int32_t from, double a, double b, int32_t to, double *outA,
                      double *outB) {
    if (from != to || !outA || !outB) return 0;
    *outA = a;
    *outB = b;
    return 1;
}
int _ZrOverlayProjectForward(ZrOverlayRecord *, double, double, double *, double *) { return 0; }
void dl_prepare_runtime_overlay(ZrOverlayRecord *, ZrMapRecord *) {}
