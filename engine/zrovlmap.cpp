/* Overlays on maps, system overlays and runtime overlays: stand-ins until that
 * code exists. No system overlay is loaded and a runtime overlay has no builder
 * state to free. */
#include "zroverlay.h"

#include "dlist/dldb.h"

void _ZrAttachSystemOverlays(ZrClientRecord *) {}
void _ZrFreeSystemOverlays(void) {}

void _ZrFreeRuntimeBuilder(ZrOverlayRecord *overlay) {
    if (!overlay) return;
    overlay->rootEdit = nullptr;
    overlay->featureEdit = nullptr;
    overlay->headerInstruction = nullptr;
    overlay->groups[0] = overlay->groups[1] = nullptr;
    overlay->pendingFeatures = nullptr;
}

/* Preparation of a runtime overlay for drawing: no overlay has scale levels and
 * nothing is prepared. */
int _ZrOverlayScaleLevels(void *, int32_t *, int32_t *) { return 0; }
void _ZrOverlaySetChainSlot(void *, int32_t) {}
void dl_prepare_runtime_overlay(ZrOverlayRecord *, ZrMapRecord *) {}
