/* Editing a text object at its caret or selection. Each edit changes the paragraphs,
 * sends the lines from the first line of the changed paragraph back to the breaker and,
 * with a drawing context, lays out and redraws from there. */
#include "text/textedit.h"

#include <new>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "text/textcaret.h"
#include "text/textdraw.h"
#include "text/textpath.h"
#include "text/textquery.h"
#include "text/textundo.h"
#include "base/base.h"
#include "text/textcommon.h"

namespace {

constexpr uint32_t EDIT_MODIFIED = TEXT_EDIT_MODIFIED;
constexpr uint32_t EDIT_SELECTION_MOVED = TEXT_EDIT_SELECTION_MOVED;
constexpr uint32_t EDIT_TYPING_FORMAT = TEXT_EDIT_TYPING_FORMAT;
constexpr UINT kTooLongCaption = 23553;
constexpr UINT kTooLongText = 23560;

int32_t Remeasure(TextObject *o, int32_t paragraph) {
    const int32_t line = TextFirstLineFrom(o, paragraph);
    MarkTextLines(o, line, 3);
    return line;
}

int Relayout(TextObject *o, CGIContext *ctx, int32_t line) {
    if (!ctx) {
        RelayoutAfterEdit(o, nullptr, line, 1);
        return 0;
    }
    const int r = RelayoutAfterEdit(o, ctx, line, 1);
    if (r == TEXT_DRAW_FAILED) return 1;
    ShowTextSelection(o, ctx, 1, 0, -1);
    if (r == TEXT_DRAW_STOPPED) return 3;
    return IsSelectionCaretVisible(o, ctx) ? 0 : 2;
}

/* Path text edited with the caret is placed along its path again and redrawn there. */
bool OnPathInCaretMode(const TextObject *o) { return HasTextPath(o) && (o->frameRecord->editMode & 7) == 1; }

/* The codes of a path text before an edit, so that its outline cache learns what changed. */
std::vector<uint16_t> PathCodes(const TextObject *o) {
    std::vector<uint16_t> codes;
    if (!HasTextPath(o) || !o->paragraphs.count) return codes;
    const TextParagraph *p = o->paragraphs.items[0];
    codes.reserve(static_cast<size_t>(p->charCount));
    for (int32_t i = 0; i < p->charCount; i++) codes.push_back(p->Cell(i)->code);
    return codes;
}

/* One character inserted (1) or removed (-1) at *index, or any other change (0). */
int OneCharChanged(const std::vector<uint16_t> &before, const TextParagraph *p, int32_t *index) {
    const int32_t n = static_cast<int32_t>(before.size()), m = p->charCount;
    if (m != n + 1 && m != n - 1) return 0;
    const int32_t shorter = m < n ? m : n;
    int32_t k = 0;
    while (k < shorter && p->Cell(k)->code == before[static_cast<size_t>(k)]) k++;
    const int change = m > n ? 1 : -1;
    for (int32_t i = k; i < shorter; i++) {
        const uint16_t now = p->Cell(change > 0 ? i + 1 : i)->code;
        if (now != before[static_cast<size_t>(change > 0 ? i : i + 1)]) return 0;
    }
    *index = k;
    return change;
}

int RedrawOnPath(TextObject *o, CGIContext *ctx, const std::vector<uint16_t> &before) {
    if (!EnsureTextLayout(o, 0)) return 1;
    int32_t index = 0;
    const int change = o->paragraphs.count ? OneCharChanged(before, o->paragraphs.items[0], &index) : 0;
    return RedrawTextAlongPath(o, ctx, index, change) ? 0 : 1;
}

bool HasSelection(const TextSelection &s) {
    return s.anchorParagraph != s.caretParagraph || s.anchorChar != s.caretChar;
}

void PlaceCaret(TextEditState *es, int32_t paragraph, int32_t character) {
    es->selection.anchorParagraph = es->selection.caretParagraph = paragraph;
    es->selection.anchorChar = es->selection.caretChar = character;
}

bool IsBulletAt(const TextParagraph *p, int32_t i) {
    return i >= 0 && i < p->charCount && TextCharStore::CellKind(p->Cell(i)) == CELL_KIND_BULLET;
}

void TellTooLong() {
    const char *caption = LoadStr(kTooLongCaption);
    const char *text = LoadStr(kTooLongText);
    if (!caption || !*caption) caption = "Text";
    if (!text || !*text) text = "The paragraph would become too long.";
    UiMessageBox(nullptr, text, caption, MB_ICONEXCLAMATION | MB_TASKMODAL);
}

/* Whether characters of the paragraph may reach into their neighbours' places: text on a
 * path, placed characters or shifted ones, unless an active override fixes the angle and
 * both shifts. */
bool MayOverlap(const TextObject *o, const TextParagraph *p) {
    const TextFrameRecord *fr = o->frameRecord;
    const uint32_t placement = TF_ANGLE | TF_HSHIFT | TF_VSHIFT;
    if ((fr->frameFlags & FRAME_ACTIVE_OVERRIDE) && fr->activeOverride &&
        (fr->activeOverride->groupMask & placement) == placement)
        return false;
    if (HasTextPath(o) || p->charPlacements) return true;
    for (int32_t a = 0; a < p->attrCount; a++) {
        const TextCharAttr &e = p->attrs[a];
        if (e.useCount > 0 && (((e.attrFlags & CA_HSHIFT) && e.horizontalShift) ||
                               ((e.attrFlags & CA_VSHIFT) && e.verticalShift)))
            return true;
    }
    return false;
}

/* Free text whose characters may overlap is wiped where it is drawn before an edit moves
 * them: the boxes of the characters of the lines from the caret's line to the last valid
 * one, in white. */
void EraseBeforeEdit(TextObject *o, CGIContext *ctx) {
    if (!ctx || !IsFreeText(o)) return;
    const TextSelection &s = o->editState->selection;
    if (s.caretParagraph < 0 || s.caretParagraph >= o->paragraphs.count) return;
    if (!MayOverlap(o, o->paragraphs.items[s.caretParagraph])) return;
    const int32_t from = TextLineForPosition(o, s.caretParagraph, s.caretChar);
    if (from < 0) return;
    const int32_t to = o->editState->lastValidLine < o->lines.count ? o->editState->lastValidLine : o->lines.count - 1;
    HDC dc = ctx->hdc;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (int32_t L = from; L <= to; L++) {
        const TextLineRecord *l = o->lines.items[L];
        if (l->frameIndex < 0 || l->frameIndex >= o->frames.count) continue;
        int32_t a, b;
        GetLineCharRange(o, L, &a, &b);
        if (b < a) continue;
        TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        const TextFlowFrame *f = o->frames.items[l->frameIndex];
        TextStyleAccess style(p, p->styleNumber);
        // Character by character: the union of a line's boxes would wipe its neighbours too.
        int32_t x = l->x;
        for (int32_t i = a; i <= b; i++) {
            RECT box;
            p->GetCharBoxes(i, i, x, l->baseline, j, 0, &box);
            FillTextBand(ctx, box.left, box.top, box.right, box.bottom, &f->placement,
                         (f->flowFlags & FLOW_NO_SHEAR) != 0, 0, 0);
            x += p->GetCharAdvance(i, j, style.Get());
        }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

bool RemoveLine(TextObject *o, int32_t index) {
    delete o->lines.items[index];
    o->lines.RemoveAt(index);
    return true;
}

/* The line records of a deleted range from (sp, sc) to (ep, ec), before the paragraphs
 * change: the lines wholly inside it go, the line holding the end takes the start
 * paragraph's index and its characters' new places, later lines follow with their
 * paragraph indexes. Returns the line that holds the start afterwards, -1 when none. */
int32_t MoveLinesForDeletion(TextObject *o, int32_t sp, int32_t sc, int32_t ep, int32_t ec) {
    const int32_t start = TextLineForPosition(o, sp, sc);
    if (start < 0) return -1;
    int32_t end = TextLineForPosition(o, ep, ec);
    if (end >= 0 && end < start) end = start;
    // The lines between the two go; without an end line every later line of the range.
    int32_t endLine = -1;  // where the end line stands afterwards
    if (end < 0) {
        while (start + 1 < o->lines.count && o->lines.items[start + 1]->paragraphIndex <= ep) RemoveLine(o, start + 1);
    } else {
        for (int32_t k = end - 1; k > start; k--) RemoveLine(o, k);
        endLine = end > start ? start + 1 : start;
    }
    // A start line that begins where the range begins keeps nothing of its own.
    if (endLine > start) {
        const TextLineRecord *before = start > 0 ? o->lines.items[start - 1] : nullptr;
        const bool atLineStart = before && before->paragraphIndex == sp ? before->lastChar == sc - 1 : sc == 0;
        if (atLineStart && (sp < ep || o->lines.items[start]->lastChar < ec)) {
            RemoveLine(o, start);
            endLine = start;
        }
    }
    const int32_t removedChars = ec - sc, removedParagraphs = ep - sp;
    for (int32_t i = endLine < 0 ? start + 1 : endLine; i < o->lines.count; i++) {
        TextLineRecord *l = o->lines.items[i];
        if (l->paragraphIndex == ep && endLine >= 0) {
            l->paragraphIndex = static_cast<int16_t>(sp);
            l->lastChar = static_cast<int16_t>(l->lastChar - removedChars);
        } else if (l->paragraphIndex > ep) {
            l->paragraphIndex = static_cast<int16_t>(l->paragraphIndex - removedParagraphs);
        }
    }
    // An end line kept after the start's line lost its head: its breaks are stale too.
    if (endLine > start && endLine < o->lines.count) MarkTextLines(o, endLine, 2);
    if (start >= o->lines.count) return -1;
    MarkTextLines(o, start, 2);
    return start;
}

/* The line records after the caret's line was split at character c of paragraph p: the
 * caret's line ends before the split, a copy of it begins the new paragraph, the old
 * paragraph's later lines move into the new one and later paragraphs' lines move on. */
bool MoveLinesForBreak(TextObject *o, int32_t line, int32_t p, int32_t c) {
    TextLineRecord *caretLine = o->lines.items[line];
    TextLineRecord *copy = new (std::nothrow) TextLineRecord(*caretLine);
    if (!copy || !o->lines.InsertAt(line + 1, copy)) {
        delete copy;
        return false;
    }
    copy->lineFlags &= ~static_cast<uint32_t>(LINE_FURTHER_SEGMENT);
    SetTextLineState(copy, 2);
    caretLine->lastChar = static_cast<int16_t>(c - 1);
    for (int32_t i = line + 1; i < o->lines.count; i++) {
        TextLineRecord *l = o->lines.items[i];
        if (l->paragraphIndex == p) l->lastChar = static_cast<int16_t>(l->lastChar - c);
        if (l->paragraphIndex >= p) l->paragraphIndex = static_cast<int16_t>(l->paragraphIndex + 1);
    }
    MarkTextLines(o, line, 0);  // layout picks up from before the caret's line
    return true;
}

}  // namespace

int32_t DeleteSelectionText(TextObject *o) {
    TextEditState *es = o->editState;
    int32_t sp, sc, ep, ec;
    GetTextSelectionStart(&es->selection, &sp, &sc);
    GetTextSelectionEnd(&es->selection, &ep, &ec);
    if (sp < 0 || ep >= o->paragraphs.count) return -1;
    if (sp == ep) PushTextUndo(o, TEXT_UNDO_DELETE, TEXT_UNDO_IN_PLACE, sp, sp);
    else PushTextUndo(o, TEXT_UNDO_JOIN, TEXT_UNDO_REMOVING, sp, ep);
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    TextParagraph *start = o->paragraphs.items[sp];
    if (sp != ep && o->paragraphs.items[ep]->charCount + sc - ec > TEXT_MAX_PARAGRAPH) {
        TellTooLong();
        PlaceCaret(es, ep, ec);
        return -2;
    }
    int32_t line = MoveLinesForDeletion(o, sp, sc, ep, ec);
    if (sp == ep) {
        start->DeleteRange(sc, ec);
    } else {
        TextParagraph *end = o->paragraphs.items[ep];
        start->DeleteRange(sc, start->charCount);
        end->DeleteRange(0, ec);
        start->Join(end);
        for (int32_t p = ep; p > sp; p--) {
            delete o->paragraphs.items[p];
            o->paragraphs.RemoveAt(p);
        }
    }
    PlaceCaret(es, sp, sc);
    if (line < 0) {
        line = Remeasure(o, sp);
        if (line >= o->lines.count) line = -1;
    }
    return line;
}

int InsertTextChar(TextObject *o, uint16_t code, CGIContext *ctx, const TextFormatRecord *format) {
    TextEditState *es = o->editState;
    if (o->paragraphs.count == 0) return 1;
    if (ctx) ShowTextSelection(o, ctx, 0, 1, -1);
    const std::vector<uint16_t> pathBefore = OnPathInCaretMode(o) ? PathCodes(o) : std::vector<uint16_t>();
    if (HasTextPath(o)) DropTextPathPlacement(o);
    if (HasSelection(es->selection)) {
        es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
        if (DeleteSelectionText(o) < -1) {
            if (ctx) ShowTextSelection(o, ctx, 1, 1, -1);
            return 4;
        }
    }
    PushTextUndo(o, TEXT_UNDO_TYPING, TEXT_UNDO_IN_PLACE, -1, -1);
    const int32_t p = es->selection.caretParagraph, c = es->selection.caretChar;
    if (p < 0 || p >= o->paragraphs.count) return 1;
    TextParagraph *para = o->paragraphs.items[p];
    if (para->charCount >= TEXT_MAX_PARAGRAPH || ((code == 13 || code == 10) && c == 0)) {
        if (ctx) ShowTextSelection(o, ctx, 1, 1, -1);
        return 4;
    }
    es->editFlags |= EDIT_MODIFIED;
    EraseBeforeEdit(o, ctx);
    const TextFormatRecord *use = format;
    if (!format && (es->editFlags & EDIT_TYPING_FORMAT)) {
        use = &es->typingFormat;
        es->editFlags |= EDIT_SELECTION_MOVED;
    } else if (format) {
        es->editFlags |= EDIT_SELECTION_MOVED;
    }
    const int32_t line = TextLineForPosition(o, p, c), oldCount = para->charCount;
    const int32_t after = para->InsertTypedChar(c, code, 0, use, 1);
    if (after < 0) return 1;
    if (use == &es->typingFormat) es->editFlags &= ~EDIT_TYPING_FORMAT;
    PlaceCaret(es, p, after);
    if (OnPathInCaretMode(o)) {
        Remeasure(o, p);
        return RedrawOnPath(o, ctx, pathBefore);
    }
    if (line < 0) return Relayout(o, ctx, Remeasure(o, p));
    // The lines keep their places: those of the paragraph from the caret's line on end
    // as many characters later as the paragraph grew (typing assistance may add more).
    const int32_t grown = para->charCount - oldCount;
    for (int32_t l = line; l < o->lines.count && o->lines.items[l]->paragraphIndex == p; l++)
        o->lines.items[l]->lastChar = static_cast<int16_t>(o->lines.items[l]->lastChar + grown);
    if (!ctx) {
        RelayoutAfterEdit(o, nullptr, line, 1);
        return 0;
    }
    return Relayout(o, ctx, line);
}

int InsertParagraphBreak(TextObject *o, CGIContext *ctx) {
    TextEditState *es = o->editState;
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    if (o->paragraphs.count == 0) {
        TextParagraph *fresh = new (std::nothrow) TextParagraph(o->environment->layoutContext, o->frameRecord, nullptr,
                                                 GetFrameTextStyle(o->environment->styleTable));
        if (!fresh || !fresh->Valid() || !o->paragraphs.Append(fresh)) {
            delete fresh;
            return 1;
        }
        PlaceCaret(es, 0, 0);
        return 0;
    }
    // The selection goes first with its own record, so that each record restores the
    // text exactly as the next one left it.
    if (ctx) ShowTextSelection(o, ctx, 0, 1, -1);
    if (HasSelection(es->selection) && DeleteSelectionText(o) < -1) return 4;
    PushTextUndo(o, TEXT_UNDO_BREAK, TEXT_UNDO_INSERTING, -1, -1);
    const int32_t p = es->selection.caretParagraph, c = es->selection.caretChar;
    if (p < 0 || p >= o->paragraphs.count) return 1;
    const int32_t line = TextLineForPosition(o, p, c);
    TextParagraph *tail = o->paragraphs.items[p]->SplitAt(c);
    if (!tail) return 1;
    if (!o->paragraphs.InsertAt(p + 1, tail)) {
        o->paragraphs.items[p]->Join(tail);
        delete tail;
        return 1;
    }
    PlaceCaret(es, p + 1, IsBulletAt(tail, 0) ? 1 : 0);
    if (line < 0) return Relayout(o, ctx, Remeasure(o, p));
    if (!ctx) {
        // Everything from the caret's line on is broken again; the next line at least
        // no longer claims the split paragraph.
        if (line + 1 < o->lines.count && o->lines.items[line + 1]->paragraphIndex < p + 1)
            o->lines.items[line + 1]->paragraphIndex = static_cast<int16_t>(p + 1);
        MarkTextLines(o, line, 3);
        return Relayout(o, nullptr, line);  // and the line before, which may now end the paragraph
    }
    // Without room for the new line record everything from the caret's line is broken again.
    if (!MoveLinesForBreak(o, line, p, c)) MarkTextLines(o, line, 3);
    return Relayout(o, ctx, line);
}

int DeleteTextRange(TextObject *o, CGIContext *ctx, int kind) {
    TextEditState *es = o->editState;
    if (kind < 1 || kind > 5) return 1;
    if (o->paragraphs.count == 0) return 0;
    if (ctx) ShowTextSelection(o, ctx, 0, 1, -1);
    const std::vector<uint16_t> pathBefore = OnPathInCaretMode(o) ? PathCodes(o) : std::vector<uint16_t>();
    if (!HasSelection(es->selection) && kind != 5) {
        TextSelection &s = es->selection;
        if (s.caretParagraph < 0 || s.caretParagraph >= o->paragraphs.count) return 1;
        TextParagraph *para = o->paragraphs.items[s.caretParagraph];
        const bool bullet = IsBulletAt(para, 0);
        TextUndoPause pause(o);
        if (kind == 1) {
            if (bullet && s.caretChar == 1) {
                s.anchorChar = 1;
                s.caretChar = 0;  // Backspace behind a leading bullet takes the bullet
            } else if (s.caretChar > 0) {
                s.caretChar--;
            } else if (s.caretParagraph > 0) {
                s.caretParagraph--;
                s.caretChar = o->paragraphs.items[s.caretParagraph]->charCount;
            }
        } else if (kind == 2) {
            if (bullet && s.caretChar == 1) s.anchorChar = s.caretChar = 0;  // Delete behind the bullet takes it
            if (s.caretChar < para->charCount) {
                s.caretChar++;
            } else if (s.caretParagraph + 1 < o->paragraphs.count) {
                s.caretParagraph++;
                s.caretChar = IsBulletAt(o->paragraphs.items[s.caretParagraph], 0) ? 1 : 0;
            }
        } else if (kind == 3 || kind == 4) {
            int32_t p = s.caretParagraph, c = s.caretChar;
            if (MoveTextPosition(o, nullptr, kind, &p, &c) == 0) {
                s.caretParagraph = p;
                s.caretChar = c < 0 ? 0 : c;
            }
        }
    }
    if (!HasSelection(es->selection)) {
        if (ctx) ShowTextSelection(o, ctx, 1, 0, -1);
        return 0;
    }
    EraseBeforeEdit(o, ctx);
    if (HasTextPath(o)) DropTextPathPlacement(o);  // the extended range is deleted as well
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    const int32_t line = DeleteSelectionText(o);
    if (line < -1) return 4;
    if (OnPathInCaretMode(o)) return RedrawOnPath(o, ctx, pathBefore);
    if (line < 0) return 0;
    return Relayout(o, ctx, line);
}

namespace {

/* One code of a string: LF skipped, CR a paragraph break in frame text (dropped after a
 * blank), anything else typed. */
int InsertOneCode(TextObject *o, uint16_t code) {
    if (code == 10) return 0;
    if (code == 13 && !IsFreeText(o)) {
        const TextSelection &s = o->editState->selection;
        if (s.caretParagraph < o->paragraphs.count && s.caretChar > 0) {
            const uint16_t before = o->paragraphs.items[s.caretParagraph]->Cell(s.caretChar - 1)->code;
            if (before == 32 || before == 9) return 0;
        }
        return InsertParagraphBreak(o, nullptr);
    }
    return InsertTextChar(o, code, nullptr, nullptr);
}

template <typename Next>
int InsertCodes(TextObject *o, Next next) {
    TextEditState *es = o->editState;
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    const uint32_t inserting = o->frameRecord->frameFlags & FRAME_INSERTING;
    o->frameRecord->frameFlags |= FRAME_INSERTING;
    const bool enter = !(o->frameRecord->editMode & 7) && SetTextEditMode(o, 1, 0, nullptr, 0, 0, 0);
    if (enter) {
        es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
        if (o->paragraphs.count > 0) {
            const int32_t last = o->paragraphs.count - 1;
            PlaceCaret(es, last, o->paragraphs.items[last]->charCount);
        }
    }
    int result = 0;
    bool skipping = false;
    for (int n = 1;; n++) {
        uint16_t code = 0;
        if (!next(&code)) break;
        if (n % 50 == 0) WaitCursorStep();
        if (skipping) {
            if (code == 13 && !IsFreeText(o)) skipping = false;
            else continue;
        }
        const int r = InsertOneCode(o, code);
        if (r == 1) {
            result = 1;
            break;
        }
        if (r == 4) {
            result = 4;
            skipping = true;
        }
    }
    o->frameRecord->frameFlags = (o->frameRecord->frameFlags & ~FRAME_INSERTING) | inserting;
    if (enter) LeaveTextEditMode(o, nullptr, nullptr);
    return result;
}

/* Whether the face the next typed character takes has the Shift-JIS character set. */
bool ShiftJisAtCaret(const TextObject *o) {
    const TextSelection &s = o->editState->selection;
    if (s.caretParagraph < 0 || s.caretParagraph >= o->paragraphs.count) return false;
    TextFormatRecord format;
    o->paragraphs.items[s.caretParagraph]->GetFormatAt(&format, s.caretChar - 1, 0);
    return FMIsShiftJisFace(format.font.face) != 0;
}

}  // namespace

int InsertTextString(TextObject *o, const char *text) {
    if (!o || !text || !*text) return 1;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    const bool doubleBytes = o->environment && (o->environment->envFlags & TEXT_ENV_JAPANESE);
    return InsertCodes(o, [&](uint16_t *code) {
        if (!*at) return false;
        if (doubleBytes && IsDBCSLeadByte(*at) && at[1] && ShiftJisAtCaret(o)) {
            *code = static_cast<uint16_t>(at[0] << 8 | at[1]);
            at += 2;
        } else {
            *code = *at++;
        }
        return true;
    });
}

int InsertTextCodes(TextObject *o, const uint16_t *codes) {
    if (!o || !codes || !*codes) return 1;
    return InsertCodes(o, [&](uint16_t *code) {
        if (!*codes) return false;
        *code = *codes++;
        return true;
    });
}
