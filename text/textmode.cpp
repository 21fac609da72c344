/* Edit modes: the override format that each mode lays over the styles, entering a mode
 * (selection, override, undo history, guides) and leaving it (bounds of the text). */
#include <cstdlib>
#include <cstring>
#include <climits>
#include <new>

#include "text/textcaret.h"
#include "text/textdraw.h"
#include "text/textedit.h"
#include "text/textoutline.h"
#include "text/textquery.h"
#include "text/textshaping.h"
#include "text/textundo.h"

namespace {

/* In-place editing shows the text at one fixed size and spacing. */
void FixedEditingFormat(TextFormatRecord *r) {
    // The record is zeroed first, so groups named in the mask but not assigned below, such as the
    // shifts, the angle and the indents, carry zero.
    std::memset(r, 0, sizeof *r);
    r->groupMask = TF_SIZE | TF_VSHIFT | TF_HSHIFT | TF_ANGLE | TF_SPACING_UNIT | TF_LINE_SPACING |
                   TF_SPACE_BEFORE | TF_SPACE_AFTER | TF_CHAR_SPACING | TF_BOUNDARY_SPACING | TF_WORD_SPACING |
                   TF_INDENT_BULLET | TF_INDENT_RIGHT;
    r->font.size = 127000;
    r->lineSpacing = 1000000;
    r->spaceBefore = 1000000;
    r->wordSpacing = 1000000;
}

bool FrameShownForGuides(TextObject *o, int32_t i, int mode) {
    return mode == 2 || o->frames.items[i]->frameId == -1 || IsTextFrameDrawable(o, i);
}

// Entering a mode calls this with erase 0 and leaving it with erase 1; both must pass the same
// mode and frame so that the guides taken away are the ones drawn.
void DrawGuides(TextObject *o, CGIContext *ctx, int mode, int32_t frame, int erase) {
    for (int32_t i = 0; i < o->frames.count; i++) {
        if (mode == 3 && i != frame) continue;
        if (FrameShownForGuides(o, i, mode)) DrawFrameGuides(o, ctx, i, erase);
    }
}

bool SelectionInside(const TextObject *o) {
    const TextSelection &s = o->editState->selection;
    auto inside = [&](int32_t p, int32_t c) {
        // The character may equal charCount, as a caret can stand after the last one: with 5
        // characters, 0 to 5 pass and 6 fails.
        return p >= 0 && p < o->paragraphs.count && c >= 0 && c <= o->paragraphs.items[p]->charCount;
    };
    return inside(s.anchorParagraph, s.anchorChar) && inside(s.caretParagraph, s.caretChar);
}

/* Free text's bounds from its laid-out lines; the width becomes the first column's. */
void TrackFreeTextBounds(TextObject *o) {
    if (o->frames.count == 0 || !EnsureTextLayout(o, o->frames.count - 1)) return;
    const int32_t last = o->editState->lastValidLine < o->lines.count - 1 ? o->editState->lastValidLine
                                                                        : o->lines.count - 1;
    if (last < 0) return;
    int32_t left = INT32_MAX, right = INT32_MIN;
    const bool wide = (o->frameRecord->frameFlags & 0xc0) != 0;
    for (int32_t L = 0; L <= last; L++) {
        const TextLineRecord *l = o->lines.items[L];
        if (l->x < left) left = l->x;
        const int32_t r = l->x + l->width + (wide ? l->height : 0);
        if (r > right) right = r;
    }
    int32_t *b = o->editState->bounds;
    b[0] = left;
    // Here y grows upward. Baselines 1000 and 400 with height 200 and depth 50 give a top of 1200
    // and a bottom of 350.
    b[1] = o->lines.items[0]->baseline + o->lines.items[0]->height;
    b[2] = right;
    b[3] = o->lines.items[last]->baseline - o->lines.items[last]->depth;
    o->frames.items[0]->columns[0][0] = right - left;
}

}  // namespace

// Mode 2 gets the fixed format, mode 1 a copy of the stored override if there is one, and other
// modes none. The stored override is left alone, and 0 means memory was short.
int SetOverrideForMode(TextObject *object, int mode) {
    TextFrameRecord *fr = object->frameRecord;
    const bool was = (fr->frameFlags & FRAME_ACTIVE_OVERRIDE) != 0;
    const bool on = mode == 2 || (mode == 1 && (fr->frameFlags & FRAME_STORED_OVERRIDE) && fr->storedOverride);
    if (on) {
        if (!fr->activeOverride) {
            fr->activeOverride = new (std::nothrow) TextFormatRecord;
            if (!fr->activeOverride) return 0;
        }
        if (mode == 2) FixedEditingFormat(fr->activeOverride);
        else *fr->activeOverride = *fr->storedOverride;
        fr->frameFlags |= FRAME_ACTIVE_OVERRIDE;
    } else {
        delete fr->activeOverride;
        fr->activeOverride = nullptr;
        fr->frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
    }
    // Measures are discarded when the override comes or goes; a call that finds its presence
    // unchanged keeps the layout.
    if (was != on) InvalidateTextMeasures(object);
    return 1;
}

int SetTextEditMode(TextObject *o, int mode, int32_t frame, CGIContext *ctx, int validate, int kindBit, int32_t value) {
    TextFrameRecord *fr = o->frameRecord;
    TextEditState *es = o->editState;
    const int current = static_cast<int>(fr->editMode & 7);
    // The low three bits hold the mode. Asking for the current mode succeeds without doing
    // anything; another mode is refused until LeaveTextEditMode has run.
    if (current) return current == mode ? 1 : 0;
    if (mode < 1 || mode > 3) return 0;
    if (!SetOverrideForMode(o, mode)) return 0;
    fr->frameFlags = kindBit ? (fr->frameFlags | 0x8) : (fr->frameFlags & ~0x8u);
    fr->modeValue = value;
    fr->editMode = (fr->editMode & ~7u) | static_cast<uint32_t>(mode);
    es->editFlags &= ~(TEXT_EDIT_MODIFIED | TEXT_EDIT_TYPING_FORMAT | 0x40u | 0x400u | 0x800u);
    es->editFlags |= TEXT_EDIT_SELECTION_MOVED;
    es->modeFrameIndex = frame;
    es->modeScratch = 0;
    es->undoSuspendCount = 0;
    fr->frameFlags &= ~static_cast<uint32_t>(FRAME_IN_PLACE);
    if (mode == 2 && (fr->frameFlags & FRAME_FREE_TEXT)) fr->frameFlags |= FRAME_IN_PLACE;
    if (mode == 3) {
        FreeTextShapingRecord(o);  // a fresh, zeroed record
        // Mode 3 needs laid-out lines and a shaping record, so a failure gives back the record,
        // the mode bits and the override before anything is drawn.
        if (!EnsureTextLayout(o, frame) || !GetTextShapingRecord(o)) {
            FreeTextShapingRecord(o);
            fr->editMode &= ~7u;
            SetOverrideForMode(o, 0);
            return 0;
        }
        ClearShapingMarks(o, ctx, 1, 1);
    }
    if (ctx) DrawGuides(o, ctx, mode, frame, 0);
    if (mode != 3) {
        // The old selection survives when validation is asked for and both its ends still exist.
        // Otherwise it is cleared, and a validated entry into a frame other than 0 sets a
        // collapsed caret, worked out from that frame's first line.
        if (!validate || !SelectionInside(o)) {
            ClearTextSelection(&es->selection);
            if (validate && frame != 0) {
                int32_t first;
                if (FindFrameLines(o, frame, &first, nullptr, 1)) {
                    int32_t c;
                    GetLineCharRange(o, first, &c, nullptr);
                    int32_t p = o->lines.items[first]->paragraphIndex;
                    MoveTextPosition(o, nullptr, TEXT_MOVE_FRAME_END, &p, &c);
                    es->selection = {p, c, p, c};
                }
            }
        }
    }
    // In-place editing is left out because its lines are laid out in the fixed format, and their
    // width would replace the first column's.
    if ((fr->frameFlags & FRAME_FREE_TEXT) && !(fr->frameFlags & FRAME_IN_PLACE)) TrackFreeTextBounds(o);
    if (mode == 1 && (es->editFlags & TEXT_EDIT_UNDO_ON)) {
        if (!CreateTextUndoManager(o)) {
            LeaveTextEditMode(o, nullptr, nullptr);
            return 0;
        }
    }
    if (ctx && mode != 3) {
        if (!(fr->frameFlags & 0xf0) || (fr->frameFlags & 0x100)) ShowTextSelection(o, ctx, 1, 1, -1);
        else
            for (int32_t i = 0; i < o->frames.count; i++) DrawTextRunLines(o, ctx, i, 0, 1, 0, 0);
    }
    return 1;
}

void LeaveTextEditMode(TextObject *o, CGIContext *ctx, RECT *bounds) {
    TextFrameRecord *fr = o->frameRecord;
    TextEditState *es = o->editState;
    // The mode is read before its bits are cleared, since the erasing and the release of the
    // shaping record below depend on it.
    const int mode = static_cast<int>(fr->editMode & 7);
    fr->modeValue = 0;
    DropTypingFormat(o);
    if (ctx && mode) {
        DrawGuides(o, ctx, mode, es->modeFrameIndex, 1);
        ShowTextSelection(o, ctx, 0, 1, -1);
        // The marks must go while the shaping record still exists; it is freed further down.
        if (mode == 3) ClearShapingMarks(o, ctx, 1, 1);
        if (HasTextPath(o)) DrawPathFeedback(o, ctx);
    }
    if (bounds && o->frames.count) {
        const int32_t *b = es->bounds;
        // A rotated or sheared placement can make any corner the outermost one, so four corners
        // are transformed and the box around them is returned.
        POINT c[4] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
        MtxTransformPoints(c, &o->frames.items[0]->placement, 4);
        RECT r = {c[0].x, c[0].y, c[0].x, c[0].y};
        for (const POINT &p : c) {
            if (p.x < r.left) r.left = p.x;
            if (p.x > r.right) r.right = p.x;
            // With y upward, top takes the largest y and bottom the smallest, the reverse of a
            // screen rectangle.
            if (p.y > r.top) r.top = p.y;
            if (p.y < r.bottom) r.bottom = p.y;
        }
        *bounds = r;
    }
    const TextSelection &s = es->selection;
    if (ctx && (mode == 1 || mode == 2) && s.anchorParagraph == s.caretParagraph && s.anchorChar == s.caretChar &&
        s.caretParagraph >= 0 && s.caretParagraph < o->paragraphs.count) {
        o->paragraphs.items[s.caretParagraph]->AssistLastWord(s.caretChar);
        const int32_t L = TextLineForPosition(o, s.caretParagraph, s.caretChar);
        if (L < 0) {
            MarkTextLines(o, 0, 3);
        } else {
            for (int32_t k = L - 1; k <= L + 1; k++)
                if (k >= 0 && k < o->lines.count) {
                    MarkTextLines(o, k, 2);
                }
        }
    }
    if (mode == 3) FreeTextShapingRecord(o);
    DestroyTextUndoManager(o);
    fr->editMode &= ~7u;
    es->editFlags &= ~0x40u;
    // Mode 0 deletes the active override, so the text returns to its styles and is measured again
    // if an override was in force.
    SetOverrideForMode(o, 0);
    fr->frameFlags &= ~static_cast<uint32_t>(FRAME_IN_PLACE);
}
