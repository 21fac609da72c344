/* Edit modes: the override format that each mode lays over the styles. */
#include <cstring>
#include <new>

#include "text.h"

namespace {

/* In-place editing shows the text at one fixed size and spacing. */
void FixedEditingFormat(TextFormatRecord *r) {
    std::memset(r, 0, sizeof *r);
    r->groupMask = TF_SIZE | TF_VSHIFT | TF_HSHIFT | TF_ANGLE | TF_SPACING_UNIT | TF_LINE_SPACING |
                   TF_SPACE_BEFORE | TF_SPACE_AFTER | TF_CHAR_SPACING | TF_BOUNDARY_SPACING | TF_WORD_SPACING |
                   TF_INDENT_BULLET | TF_INDENT_RIGHT;
    r->font.size = 127000;
    r->lineSpacing = 1000000;
    r->spaceBefore = 1000000;
    r->wordSpacing = 1000000;
}

}  // namespace

int SetOverrideForMode(TextObject *object, int mode) {
    TextFrameRecord *fr = object->frameRecord;
    const bool on = mode == 2 || (mode == 1 && (fr->frameFlags & FRAME_STORED_OVERRIDE) && fr->storedOverride);
    if (!on) {
        fr->frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
        return 1;
    }
    if (!fr->activeOverride) {
        fr->activeOverride = new (std::nothrow) TextFormatRecord;
        if (!fr->activeOverride) return 0;
    }
    if (mode == 2) FixedEditingFormat(fr->activeOverride);
    else *fr->activeOverride = *fr->storedOverride;
    fr->frameFlags |= FRAME_ACTIVE_OVERRIDE;
    return 1;
}
