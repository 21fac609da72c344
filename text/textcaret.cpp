/* Caret placement, movement and selection. Positions are (paragraph, character) pairs;
 * character n stands before the character with index n. Movements that need lines
 * beyond the last laid-out one lay out and draw first when a context is given. */
#include "text/textcaret.h"

#include <cstring>
#include <limits>

#include "fills/fills.h"
#include "text/textdraw.h"
#include "text/textquery.h"
#include "text/textundo.h"

namespace {

// Lines after lastValidLine may be out of date, so the smaller bound counts. With no lines the
// result is at most -1.
int32_t LastLaidLine(const TextObject *o) {
    const int32_t v = o->editState->lastValidLine;
    return v < o->lines.count - 1 ? v : o->lines.count - 1;
}

int32_t LineFirst(const TextObject *o, int32_t line) {
    int32_t f;
    GetLineCharRange(o, line, &f, nullptr);
    return f;
}

// The bounds test lets callers ask about the position after the last character, which has no cell.
bool IsCR(const TextParagraph *p, int32_t i) { return i >= 0 && i < p->charCount && p->Cell(i)->code == 13; }

/* A carriage return that starts line L of the same paragraph shows at the end of the
 * line before; one that starts the paragraph stays on its own line. */
bool ReturnStartsLine(const TextObject *o, const TextParagraph *p, int32_t P, int32_t L, int32_t C) {
    return L > 0 && o->lines.items[L - 1]->paragraphIndex == P && C == LineFirst(o, L) && IsCR(p, C);
}

/* The first position shown on line L of paragraph P. */
int32_t StartOfLine(const TextObject *o, const TextParagraph *p, int32_t P, int32_t L) {
    const int32_t first = LineFirst(o, L);
    return first + (ReturnStartsLine(o, p, P, L, first) ? 1 : 0);
}

// In the calls here kind 0 goes with a line index, 1 and 2 with a paragraph index and 4 with a
// frame index. Without a context nothing is laid out, and the movement has to do with the lines
// that exist.
void DrawUpTo(TextObject *o, CGIContext *ctx, int32_t target, int kind) {
    if (ctx) LayoutAndDrawUntil(o, ctx, target, kind);
}

bool IsCaret(const TextSelection &s) { return s.anchorParagraph == s.caretParagraph && s.anchorChar == s.caretChar; }

void Hide(TextObject *o, CGIContext *ctx) {
    if (ctx) ShowTextSelection(o, ctx, 0, 1, -1);
}

void Show(TextObject *o, CGIContext *ctx, int redraw) {
    if (ctx) ShowTextSelection(o, ctx, 1, redraw, -1);
}

// Setting both ends to one position is what makes the selection a caret, as IsCaret tests it.
void PlaceBoth(TextObject *o, int32_t p, int32_t c) {
    if (c < 0) c = 0;
    TextSelection &s = o->editState->selection;
    s.anchorParagraph = s.caretParagraph = p;
    s.anchorChar = s.caretChar = c;
}

/* Continues an open layout pass; 1 when none can be continued. */
int ContinuePass(TextObject *o, CGIContext *ctx) {
    TextLineIterator *it = CreateLineIterator(o);
    if (!it) return 1;
    return ContinueLayoutAndDraw(o, ctx, it);
}

/* Line steps (codes 5 and 6). */
int MoveByLine(TextObject *o, CGIContext *ctx, int code, int32_t *P, int32_t *C) {
    int32_t L = TextLineForPosition(o, *P, *C);
    if (L < 0) return 1;
    if (code == 5 && L == 0) return 4;
    TextParagraph *para = o->paragraphs.items[*P];
    const bool crStart = ReturnStartsLine(o, para, *P, L, *C);
    if (code == 6) {
        // The next line must be laid out before the line count is tested, or the last line known
        // so far would pass for the last one of the text.
        DrawUpTo(o, ctx, L + 1, 0);
        if (L >= o->lines.count - 1 && !crStart) return 4;
    }
    int32_t S = L;
    if (para->charCount > 0 && crStart) S = L - 1;
    if (code == 5 && S == 0 && S != L) return 4;
    const int32_t T = code == 5 ? S - 1 : S + 1;
    if (T < 0) return 4;
    // The target line has not been laid out yet, so its record cannot be used. The position stays
    // as it was, and the result is still 0.
    if (code == 6 && T > LastLaidLine(o)) return 0;
    const TextLineRecord *ls = o->lines.items[S], *lt = o->lines.items[T];
    const int32_t X = para->charCount ? TextCharPointOnLine(o, S, *P, *C).x : ls->x;
    // Carries the horizontal place over to the target line, whose left offset may differ. With X
    // 130, ls->x 30 and left offsets of 20 and 50, the offset on the target is 100 + 20 - 50 = 70.
    const int32_t offset = (X - ls->x) + ls->leftOffset - lt->leftOffset;
    *P = lt->paragraphIndex;
    TextParagraph *tp = o->paragraphs.items[*P];
    if (!tp->charCount) {
        *C = 0;
        return 0;
    }
    const int32_t first = LineFirst(o, T);
    *C = tp->FindCharAtOffset(first, lt->lastChar, lt, offset, nullptr, 0);
    // Past the line's last character but inside the paragraph would show the caret on
    // the following line: stay on the target line.
    if (*C > lt->lastChar && *C < tp->charCount && !IsCR(tp, *C)) *C -= 1;
    return 0;
}

int LineStartOf(const TextObject *o, int32_t P, int32_t *C) {
    int32_t L = TextLineForPosition(o, P, *C);
    if (L < 0) return 1;
    const TextParagraph *para = o->paragraphs.items[P];
    if (ReturnStartsLine(o, para, P, L, *C)) L--;
    *C = StartOfLine(o, para, P, L);
    return 0;
}

int LineEndOf(const TextObject *o, int32_t P, int32_t *C) {
    const int32_t L = TextLineForPosition(o, P, *C);
    if (L < 0) return 1;
    const TextParagraph *para = o->paragraphs.items[P];
    const int32_t first = LineFirst(o, L);
    if (ReturnStartsLine(o, para, P, L, *C)) return 0;
    const TextLineRecord *l = o->lines.items[L];
    int32_t c = l->lastChar;
    if (c > para->charCount) c = para->charCount;
    if (c < 0) c = 0;
    // In a paragraph of 12 characters whose first line ends at index 5, the end of that line is
    // position 5, because 6 would already show on the next line. The last line ends at 11 and
    // gives 12, after the last character. A return right after the line allows the extra step as
    // well.
    if (c + 1 == para->charCount) c++;
    else if (IsCR(para, c + 1) && l->lastChar - first + 1 > 1) c++;
    *C = c;
    return 0;
}

}  // namespace

// The lines of a paragraph are contiguous, so the first loop stops at the first foreign line after
// them. The result is -1 if the paragraph has no lines, its first line for a negative C and its
// last line for a C past the end.
int32_t TextLineForPosition(const TextObject *o, int32_t P, int32_t C) {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < o->lines.count; i++) {
        if (o->lines.items[i]->paragraphIndex == P) {
            if (first < 0) first = i;
            last = i;
        } else if (first >= 0) {
            break;
        }
    }
    if (first < 0) return -1;
    if (C < 0) return first;
    const TextParagraph *para = P >= 0 && P < o->paragraphs.count ? o->paragraphs.items[P] : nullptr;
    for (int32_t L = first; L <= last; L++)
        if (o->lines.items[L]->lastChar >= C) {
            if (para && IsCR(para, C) && L > first && o->lines.items[L - 1]->lastChar == C - 1) return L - 1;
            return L;
        }
    return last;
}

void DropTypingFormat(TextObject *o) {
    TextEditState *es = o->editState;
    TextFormatRecord &t = es->typingFormat;
    // The typing format owns its fill and outline when their mask bits are set. Clearing the
    // record afterwards drops pointers and bits together, so a second call deletes nothing.
    if ((t.groupMask & TF_FILL) && t.fill) delete t.fill;
    if ((t.groupMask & TF_OUTLINE) && t.outline) delete t.outline;
    std::memset(&t, 0, sizeof t);
    es->editFlags &= ~TEXT_EDIT_TYPING_FORMAT;
}

// Moves the pair P, C without touching the selection, but drops the typing format even if the move
// fails. The result is 0 for a move, 4 when there is nowhere further to go and 1 for an unusable
// position or code.
int MoveTextPosition(TextObject *o, CGIContext *ctx, int code, int32_t *P, int32_t *C) {
    DropTypingFormat(o);
    const int32_t count = o->paragraphs.count;
    if (*P < 0 || *P >= count) return 1;
    TextParagraph *para = o->paragraphs.items[*P];
    switch (code) {
        case 1: {
            const int32_t L = TextLineForPosition(o, *P, *C);
            // The step from a line's last character leads onto the next line, which is laid out
            // first.
            if (L >= 0 && *C == o->lines.items[L]->lastChar) DrawUpTo(o, ctx, L + 1, 0);
            if (para->MoveIndex(C, 1)) return 0;
            if (*P + 1 >= count) return 4;
            ++*P;
            *C = 0;
            return 0;
        }
        case 2:
        case 4:
            if (*C > 0 && para->MoveIndex(C, code)) return 0;
            // If MoveIndex finds no earlier stop, code 4 still goes to the paragraph's start. From
            // position 0 both codes go on to the end of the paragraph before.
            if (*C > 0 && code == 4) {
                *C = 0;
                return 0;
            }
            if (*P == 0) return 4;
            --*P;
            *C = o->paragraphs.items[*P]->charCount;
            return 0;
        case 3:
            DrawUpTo(o, ctx, *P, 2);
            if (para->MoveIndex(C, 3)) return 0;
            if (*C < para->charCount) {
                *C = para->charCount;
                return 0;
            }
            if (*P + 1 >= count) return 4;
            ++*P;
            *C = 0;
            return 0;
        case 5:
        case 6:
            return MoveByLine(o, ctx, code, P, C);
        case 7:
            // From inside a paragraph this goes to its start; from the start it goes to the start
            // of the paragraph before.
            if (*C < 1) {
                if (*P == 0) return 4;
                --*P;
            }
            *C = 0;
            return 0;
        case 8:
            DrawUpTo(o, ctx, *P + 1, 1);
            if (*P + 1 >= count) return 4;
            ++*P;
            *C = 0;
            return 0;
        case 9:
            return LineStartOf(o, *P, C);
        case 10:
            return LineEndOf(o, *P, C);
        case 11:
        case 12:
            if (code == 12) DrawUpTo(o, ctx, *P, 2);
            // These two codes return 4 even when C has changed. ExtendTextSelection ignores the
            // result for code 21 and takes the position, while MoveTextCaret treats it as no move.
            para->MoveIndex(C, code);
            return 4;
        case 13:
        case 15: {
            const int32_t L = TextLineForPosition(o, *P, *C);
            if (L < 0) return 1;
            int32_t first;
            if (!FindFrameLines(o, o->lines.items[L]->frameIndex, &first, nullptr, 1)) first = L;
            const int32_t oldP = *P, oldC = *C;
            // The start of the frame's own first line: a return that starts it shows in the
            // frame before.
            *P = o->lines.items[first]->paragraphIndex;
            *C = StartOfLine(o, o->paragraphs.items[*P], *P, first);
            // Code 13 at the start of a frame steps back one position, which leads into the frame
            // before, and then goes to that frame's start. Code 15 does not come back to this
            // branch, so the recursion ends there.
            if (code == 13 && *P == oldP && *C == oldC) {
                if (MoveTextPosition(o, ctx, 2, P, C) != 0) return 4;
                return MoveTextPosition(o, ctx, 15, P, C);
            }
            return 0;
        }
        case 14:
        case 16: {
            const int32_t L = TextLineForPosition(o, *P, *C);
            if (L < 0 || L > LastLaidLine(o)) return 1;
            const int32_t frame = o->lines.items[L]->frameIndex;
            DrawUpTo(o, ctx, frame, 4);
            int32_t last;
            if (!FindFrameLines(o, frame, nullptr, &last, 1)) last = L;
            *P = o->lines.items[last]->paragraphIndex;
            *C = o->lines.items[last]->lastChar < 0 ? 0 : o->lines.items[last]->lastChar;
            LineEndOf(o, *P, C);
            if (code == 14 && frame + 1 < o->frames.count) {
                DrawUpTo(o, ctx, frame + 1, 4);
                // One step forward from the end of a frame reaches the start of the next, whether
                // the text goes on in the same paragraph or in a new one.
                MoveTextPosition(o, ctx, 1, P, C);
            }
            return 0;
        }
        case 17:
            *P = 0;
            *C = 0;
            return 0;
        case 18:
            // The whole text is laid out first, so that lines exist for the final position.
            DrawUpTo(o, ctx, count - 1, 2);
            *P = count - 1;
            *C = o->paragraphs.items[*P]->charCount;
            return 0;
        default:
            return 1;
    }
}

int MoveTextCaret(TextObject *o, CGIContext *ctx, int code) {
    PushTextUndo(o, TEXT_UNDO_CARET, TEXT_UNDO_SELECTION, -1, -1);
    TextEditState *es = o->editState;
    es->editFlags |= TEXT_EDIT_SELECTION_MOVED;
    TextSelection &s = es->selection;
    // A range is first collapsed to one of its ends, and the key makes no further move. Backward
    // codes take the start and the others the end.
    if (!IsCaret(s)) {
        if (code < 1 || code > 18 || code == 13 || code == 14) return 1;
        Hide(o, ctx);
        const bool toStart = code == 2 || code == 4 || code == 5 || code == 7 || code == 9 || code == 11 ||
                             code == 15 || code == 17;
        CollapseTextSelection(&s, toStart);
        Show(o, ctx, 1);
        return 0;
    }
    int32_t P = s.caretParagraph, C = s.caretChar;
    if (MoveTextPosition(o, ctx, code, &P, &C) != 0) return 1;
    // The old caret is hidden before the position changes, since hiding works on the stored
    // selection. Showing waits until the layout pass has gone on and the new caret's line can
    // exist.
    Hide(o, ctx);
    PlaceBoth(o, P, C);
    if (!ctx) return 0;
    const int kept = ContinuePass(o, ctx);
    Show(o, ctx, 0);
    // A caret out of view is reported as 2 in place of the result of the layout pass.
    return IsSelectionCaretVisible(o, ctx) ? kept : 2;
}

int ExtendTextSelection(TextObject *o, CGIContext *ctx, int code) {
    PushTextUndo(o, TEXT_UNDO_EXTEND, TEXT_UNDO_SELECTION, -1, -1);
    DropTypingFormat(o);
    TextEditState *es = o->editState;
    es->editFlags |= TEXT_EDIT_SELECTION_MOVED;
    TextSelection &s = es->selection;
    // Codes 19 to 22 select a whole unit around the caret: two movements from the same position
    // give the anchor and the caret end. They need a context; the other codes move the caret end
    // alone.
    if (code >= 19 && code <= 22) {
        if (!ctx) return 1;
        Hide(o, ctx);
        CollapseTextSelection(&s, 0);
        const int32_t P = s.caretParagraph, C = s.caretChar;
        if (P < 0 || P >= o->paragraphs.count) return 1;
        if (o->paragraphs.items[P]->charCount == 0) {
            Show(o, ctx, 0);
            return 0;
        }
        int32_t ap = P, ac = C, cp = P, cc = C;
        switch (code) {
            case 19:
                // Anchored after the word, the caret end at its start.
                MoveTextPosition(o, ctx, 3, &ap, &ac);
                cp = ap;
                cc = ac;
                MoveTextPosition(o, ctx, 4, &cp, &cc);
                break;
            case 20:
                MoveTextPosition(o, ctx, 9, &ap, &ac);
                MoveTextPosition(o, ctx, 10, &cp, &cc);
                break;
            case 21:
                MoveTextPosition(o, ctx, 11, &ap, &ac);
                MoveTextPosition(o, ctx, 12, &cp, &cc);
                break;
            default:
                MoveTextPosition(o, ctx, 7, &ap, &ac);
                MoveTextPosition(o, ctx, 8, &cp, &cc);
                break;
        }
        PlaceBoth(o, ap, ac);
        const int kept = ContinuePass(o, ctx);
        // The new end is passed while the selection still holds the old one. Storing it first
        // would leave no difference for the highlight to show.
        UpdateSelectionHighlight(o, ctx, cp, cc < 0 ? 0 : cc);
        s.caretParagraph = cp;
        s.caretChar = cc < 0 ? 0 : cc;
        return IsSelectionCaretVisible(o, ctx) ? kept : 2;
    }
    int32_t P = s.caretParagraph, C = s.caretChar;
    if (MoveTextPosition(o, ctx, code, &P, &C) != 0) return 1;
    if (C < 0) C = 0;
    if (!ctx) {
        s.caretParagraph = P;
        s.caretChar = C;
        return 0;
    }
    // A caret is drawn for an empty selection and a highlight for a range, so the caret goes when
    // the range opens. It comes back below if the extension has closed the range again.
    if (IsCaret(s)) Hide(o, ctx);
    const int kept = ContinuePass(o, ctx);
    UpdateSelectionHighlight(o, ctx, P, C);
    s.caretParagraph = P;
    s.caretChar = C;
    if (IsCaret(s)) Show(o, ctx, 0);
    return IsSelectionCaretVisible(o, ctx) ? kept : 2;
}

void ClampTextPosition(const TextObject *o, int32_t *P, int32_t *C) {
    if (o->paragraphs.count == 0) {
        *P = *C = 0;
        return;
    }
    if (*P < 0) *P = 0;
    if (*P > o->paragraphs.count - 1) *P = o->paragraphs.count - 1;
    const int32_t n = o->paragraphs.items[*P]->charCount;
    if (*C < 0) *C = 0;
    // C may equal n, the position after the last character.
    if (*C > n) *C = n;
}

int SetTextCaretPosition(TextObject *o, CGIContext *ctx, int32_t P, int32_t C) {
    ClampTextPosition(o, &P, &C);
    DropTypingFormat(o);
    PushTextUndo(o, TEXT_UNDO_CARET, TEXT_UNDO_SELECTION, -1, -1);
    o->editState->editFlags |= TEXT_EDIT_SELECTION_MOVED;
    Hide(o, ctx);
    PlaceBoth(o, P, C);
    Show(o, ctx, 1);
    return 1;
}

int SetTextCaretAtPoint(TextObject *o, CGIContext *ctx, int32_t frame, const POINT *point) {
    DropTypingFormat(o);
    TextEditState *es = o->editState;
    es->editFlags |= TEXT_EDIT_SELECTION_MOVED;
    // Placing the previous selection records no undo step, as the current selection comes out of
    // it unchanged.
    if (!(es->editFlags & TEXT_EDIT_PREVIOUS_SELECTION)) PushTextUndo(o, TEXT_UNDO_CARET, TEXT_UNDO_SELECTION, -1, -1);
    if (!point) {
        int32_t first;
        if (!FindFrameLines(o, frame, &first, nullptr, 1)) return 1;
        Hide(o, ctx);
        PlaceBoth(o, o->lines.items[first]->paragraphIndex, LineFirst(o, first));
        Show(o, ctx, 1);
        return 1;
    }
    int32_t P, C;
    if (!TextPositionFromPoint(o, frame, point->x, point->y, &P, &C, 0)) return 1;
    if (es->editFlags & TEXT_EDIT_PREVIOUS_SELECTION) {
        // Hide, PlaceBoth and Show work on es->selection, so the previous selection is swapped in
        // for them. The moved result is stored back and the current selection restored, and
        // nothing may return between these steps.
        const TextSelection saved = es->selection;
        es->selection = es->previousSelection;
        Hide(o, ctx);
        PlaceBoth(o, P, C);
        Show(o, ctx, 1);
        es->previousSelection = es->selection;
        es->selection = saved;
        return 1;
    }
    Hide(o, ctx);
    PlaceBoth(o, P, C);
    Show(o, ctx, 1);
    return 1;
}

int DragTextSelectionToPoint(TextObject *o, CGIContext *ctx, int32_t frame, int32_t x, int32_t y) {
    DropTypingFormat(o);
    TextEditState *es = o->editState;
    es->editFlags |= TEXT_EDIT_SELECTION_MOVED;
    PushTextUndo(o, TEXT_UNDO_EXTEND, TEXT_UNDO_SELECTION, -1, -1);
    int32_t P, C;
    if (!TextPositionFromPoint(o, frame, x, y, &P, &C, 0)) return 1;
    if (C < 0) C = 0;
    TextSelection &s = es->selection;
    if (IsCaret(s)) Hide(o, ctx);
    // The anchor stays where the drag began. As in ExtendTextSelection, the highlight is updated
    // before the new caret end is stored.
    UpdateSelectionHighlight(o, ctx, P, C);
    s.caretParagraph = P;
    s.caretChar = C;
    if (IsCaret(s)) Show(o, ctx, 0);
    return 1;
}

int TextPositionFromPoint(TextObject *o, int32_t F, int32_t x, int32_t y, int32_t *outP, int32_t *outC,
                          int nearest) {
    if (F < 0 || F >= o->frames.count) return 0;
    const TextFlowFrame *frame = o->frames.items[F];
    POINT pt = {x, y};
    // Line positions are in the frame's own coordinates, so the point is brought there through the
    // inverse of the placement.
    MtxInverseTransformPoints(&pt, &frame->placement, 1);
    x = pt.x;
    y = pt.y;
    int32_t first, last;
    if (!FindFrameLines(o, F, &first, &last, 0)) return 0;
    if (frame->columnCount >= 2) {
        int column = 0;
        int32_t right = 0;
        for (int c = 0; c < frame->columnCount - 1; c++) {
            // Adds up width and gap of the columns passed. With a first column of 100 and a gap of
            // 20, x = 130 is past 120 and falls in column 1. The last column has no right limit.
            right += frame->columns[c][0] + frame->columns[c][1];
            if (right <= x) column = c + 1;
            else break;
        }
        int32_t cf = -1, cl = -1;
        for (int32_t L = first; L <= last; L++)
            if (o->lines.items[L]->columnIndex == column) {
                if (cf < 0) cf = L;
                cl = L;
            } else if (cf >= 0) {
                break;
            }
        // A column without lines leaves the range at the whole frame, so the point still finds
        // some position.
        if (cf >= 0) {
            first = cf;
            last = cl;
        }
    }
    bool nearestMode = false;
    // Shifted or individually placed characters may lie far from their line's baseline, so the
    // choice of a line by height would miss them. Such text is searched for the nearest character
    // over all lines in the range, except in edit mode 2.
    if ((o->frameRecord->editMode & 7) != 2)
        for (int32_t L = first; L <= last && !nearestMode; L++) {
            const TextParagraph *p = o->paragraphs.items[o->lines.items[L]->paragraphIndex];
            if (p->charPlacements) nearestMode = true;
            for (int32_t a = 0; a < p->attrCount && !nearestMode; a++)
                if (p->attrs[a].useCount > 0 && (p->attrs[a].attrFlags & (CA_HSHIFT | CA_VSHIFT)) &&
                    (p->attrs[a].horizontalShift || p->attrs[a].verticalShift))
                    nearestMode = true;
        }
    if (nearestMode) {
        double best = std::numeric_limits<double>::infinity();
        int32_t bp = -1, bc = 0;
        for (int32_t L = first; L <= last; L++) {
            const TextLineRecord *l = o->lines.items[L];
            const TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
            int32_t a, b;
            GetLineCharRange(o, L, &a, &b);
            double d;
            int32_t c;
            if (b < a || p->charCount == 0) {
                d = static_cast<double>(x - l->x) * (x - l->x) + static_cast<double>(y - l->baseline) * (y - l->baseline);
                c = 0;
            } else {
                c = p->FindCharNearPoint(a, b, l, x - l->x, y, l->baseline, &d, 0);
            }
            // The strict comparison keeps the earlier line when two are equally near.
            if (c >= 0 && d < best) {
                best = d;
                bp = l->paragraphIndex;
                bc = c;
            }
        }
        if (bp < 0) return 0;
        *outP = bp;
        *outC = bc;
        return 1;
    }
    for (int32_t L = first; L <= last; L++) {
        const TextLineRecord *l = o->lines.items[L];
        // Segments side by side share one height. With segments starting at 0 and 300, a point at
        // x = 350 passes over the first and is looked up in the second.
        if (L < last && (o->lines.items[L + 1]->lineFlags & LINE_FURTHER_SEGMENT) && x >= o->lines.items[L + 1]->x)
            continue;
        // Heights grow upwards here. With a baseline of 500 and a depth of 20 the line reaches
        // down to 480: y = 470 goes on to the next line, y = 490 stops. A point above the first
        // line also lands on it.
        if (l->baseline - l->depth >= y) continue;
        const TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
        int32_t a, b;
        GetLineCharRange(o, L, &a, &b);
        *outP = l->paragraphIndex;
        *outC = b < a || p->charCount == 0 ? 0 : p->FindCharAtOffset(a, b, l, x - l->x, nullptr, nearest);
        return 1;
    }
    const TextLineRecord *l = o->lines.items[last];
    const TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
    int32_t c = l->lastChar + 1;
    const uint32_t mode = o->frameRecord->editMode & 7;
    // A point below all lines goes after the last character in modes 1 and 2, and before it in the
    // others. With 12 characters that is position 12 or 11. An empty paragraph would give -1,
    // which the next line raises to 0.
    if (mode != 1 && mode != 2 && c > p->charCount - 1) c = p->charCount - 1;
    if (c < 0) c = 0;
    *outP = l->paragraphIndex;
    *outC = c;
    return 1;
}
