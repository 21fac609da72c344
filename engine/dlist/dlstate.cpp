/* Resetting a display state to its defaults. */
#include "engine/dlist/dlrun.h"

#include <cstring>

static void Identity(double m[6]) {
    m[0] = 1.0, m[1] = 0.0, m[2] = 0.0, m[3] = 1.0, m[4] = 0.0, m[5] = 0.0;
}

static void IdentityFixed(DlFixedMatrix *f) {
    // 256 with a shift of 8 stands for one. dl_fixed_x shifts by 7 and so gives half units: x = 3
    // becomes 768 >> 7 = 6.
    f->a = 256, f->b = 0, f->c = 0, f->d = 256, f->e = 0, f->f = 0;
    f->shiftX = 8, f->shiftY = 8;
}

void dl_reset_state(DlState *state, int keepLevels) {
    if (!state) return;
    if (!keepLevels) {
        /* Unwind saved levels as RET does: the outermost copy comes back. */
        while (state->saved) {
            // The pointer is read and the level buffer freed first, because the copy overwrites
            // both. The copy also brings in the next outer saved pointer, which ends the loop at
            // the outermost level.
            DlState *saved = state->saved;
            _ZrFree(state->levelBuffer);
            std::memcpy(state, saved, sizeof(*state));
            _ZrFree(saved);
        }
        _ZrFree(state->levelBuffer);
    }
    // Taken before the memset, which would lose the chain of saved levels and its depth.
    DlState *saved = keepLevels ? state->saved : nullptr;
    int32_t depth = keepLevels ? state->depth : 0;
    std::memset(state, 0, sizeof(*state));
    state->saved = saved;
    state->depth = depth;
    Identity(state->matrix);
    Identity(state->textMatrix);
    IdentityFixed(&state->fixed);
    IdentityFixed(&state->textFixed);
    // Minimum above maximum: the window is empty until a rectangle is set.
    state->winXMin = 32767;
    state->winXMax = 0;
    state->winYMin = 32767;
    state->winYMax = 0;
    state->flags = DL_FLAG_CLIP_ALL;
    state->lineFg = 1, state->lineBg = -1;
    state->fillFg = 1, state->fillBg = -1;
    state->outlineFg = 1, state->outlineBg = -1;
    state->textFg = 1, state->textBg = -1;
    for (int i = 0; i < 8; i += 2) state->extraColors[i] = 1, state->extraColors[i + 1] = -1;
    state->mode = 0;
    state->modeAux = 3;
    /* Every name set is shown until a caller's masks say otherwise. */
    state->nameShown = 0xFFFFFFFFu;
    state->nameHidden = 0;
    dl_new_run(state);
}
