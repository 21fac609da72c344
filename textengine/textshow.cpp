/* Showing the selection of a text being edited: the band behind selected characters,
 * the caret, or the shaping marks. Minimal form: nothing is drawn yet and showing
 * succeeds, so that redraws in the edit modes run their whole course. */
#include "textdraw.h"

int ShowTextSelection(TextObject *object, CGIContext *ctx, int on, int redrawLines, int32_t frameIndex) {
    (void)on;
    (void)redrawLines;
    (void)frameIndex;
    return object && ctx ? 1 : 0;
}
