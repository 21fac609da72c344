/* Editing a text object at its caret or selection. Each edit changes the paragraphs,
 * sends the lines from the first line of the changed paragraph back to the breaker and,
 * with a drawing context, lays out and redraws from there. */
#include "textedit.h"

#include <new>

#include "FMfntman.h"
#include "textdraw.h"
#include "uimsgbox.h"
#include "utillib.h"

namespace {

constexpr uint32_t EDIT_MODIFIED = 0x1;
constexpr uint32_t EDIT_SELECTION_MOVED = 0x2;
// While this bit is set, typingFormat stands in when the caller passes no format. InsertTextChar
// clears it after one successful insertion, so it serves a single character.
constexpr uint32_t EDIT_TYPING_FORMAT = 0x4;

/* The first line showing paragraph `p` or a later one (the line count when none). */
int32_t FirstLineOf(const TextObject *o, int32_t p) {
    for (int32_t i = 0; i < o->lines.count; i++)
        if (o->lines.items[i]->paragraphIndex >= p) return i;
    return o->lines.count;
}

// Called after the paragraphs have changed, while the lines still carry the indices of the last
// layout. That works because callers pass the first changed paragraph, and nothing before it has
// been renumbered.
int32_t Remeasure(TextObject *o, int32_t paragraph) {
    const int32_t line = FirstLineOf(o, paragraph);
    MarkTextLines(o, line, 3);
    return line;
}

// Without a context the lines stay marked and 0 is returned. Otherwise 1 means the layout failed
// and 3 that drawing was stopped.
int Relayout(TextObject *o, CGIContext *ctx, int32_t line) {
    if (!ctx) return 0;
    const int r = RelayoutAfterEdit(o, ctx, line, 1);
    return r == TEXT_DRAW_FAILED ? 1 : r == TEXT_DRAW_STOPPED ? 3 : 0;
}

bool HasSelection(const TextSelection &s) {
    return s.anchorParagraph != s.caretParagraph || s.anchorChar != s.caretChar;
}

void PlaceCaret(TextEditState *es, int32_t paragraph, int32_t character) {
    es->selection.anchorParagraph = es->selection.caretParagraph = paragraph;
    es->selection.anchorChar = es->selection.caretChar = character;
}

// The range test comes before Cell, so an empty paragraph or index -1 simply gives false.
bool IsBulletAt(const TextParagraph *p, int32_t i) {
    return i >= 0 && i < p->charCount && TextCharStore::CellKind(p->Cell(i)) == CELL_KIND_BULLET;
}

// Falls back to built-in English wording when a string resource is missing or empty. The box has
// no owner window, hence MB_TASKMODAL to block the thread's other top-level windows.
void TellTooLong() {
    const char *caption = LoadStr(23553);
    const char *text = LoadStr(23560);
    if (!caption || !*caption) caption = "Text";
    if (!text || !*text) text = "The paragraph would become too long.";
    UiMessageBox(nullptr, text, caption, MB_ICONEXCLAMATION | MB_TASKMODAL);
}

}  // namespace

// Returns the first line to lay out again, -1 when there is no such line or the selection is out
// of range, and -2 when the joined paragraph would be too long. Callers therefore test for < -1 to
// detect a refusal.
int32_t DeleteSelectionText(TextObject *o) {
    TextEditState *es = o->editState;
    int32_t sp, sc, ep, ec;
    GetTextSelectionStart(&es->selection, &sp, &sc);
    GetTextSelectionEnd(&es->selection, &ep, &ec);
    if (sp < 0 || ep >= o->paragraphs.count) return -1;
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    TextParagraph *start = o->paragraphs.items[sp];
    if (sp == ep) {
        start->DeleteRange(sc, ec);
    } else {
        TextParagraph *end = o->paragraphs.items[ep];
        // The joined length is what stays of both ends: with sc 10, ec 20 and 50 characters in the
        // last paragraph, 10 + 50 - 20 = 40. It is tested before anything is cut, so a refusal
        // leaves the text whole and only collapses the selection to its end.
        if (end->charCount + sc - ec > TEXT_MAX_PARAGRAPH) {
            TellTooLong();
            PlaceCaret(es, ep, ec);
            return -2;
        }
        start->DeleteRange(sc, start->charCount);
        end->DeleteRange(0, ec);
        start->Join(end);
        // Running downwards keeps the indices still to be visited valid: for sp 2 and ep 4 it
        // removes 4, then 3. The joined paragraph ep is freed here too, its remaining text now
        // being in `start`.
        for (int32_t p = ep; p > sp; p--) {
            delete o->paragraphs.items[p];
            o->paragraphs.RemoveAt(p);
        }
    }
    PlaceCaret(es, sp, sc);
    const int32_t line = Remeasure(o, sp);
    return line < o->lines.count ? line : -1;
}

// Returns 0 when typed, 1 on failure, 3 when drawing was stopped, and 4 when refused: the
// paragraph is full, or a CR or LF would open it. A 1 may also come from the layout, with the
// character already in the text.
int InsertTextChar(TextObject *o, uint16_t code, CGIContext *ctx, const TextFormatRecord *format) {
    TextEditState *es = o->editState;
    if (o->paragraphs.count == 0) return 1;
    if (HasSelection(es->selection)) {
        es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
        if (DeleteSelectionText(o) < -1) return 4;
    }
    const int32_t p = es->selection.caretParagraph, c = es->selection.caretChar;
    if (p < 0 || p >= o->paragraphs.count) return 1;
    TextParagraph *para = o->paragraphs.items[p];
    if (para->charCount >= TEXT_MAX_PARAGRAPH || ((code == 13 || code == 10) && c == 0)) return 4;
    es->editFlags |= EDIT_MODIFIED;
    const TextFormatRecord *use = format;
    // A format given by the caller wins and leaves a pending typing format waiting for a later
    // character.
    if (!format && (es->editFlags & EDIT_TYPING_FORMAT)) {
        use = &es->typingFormat;
        es->editFlags |= EDIT_SELECTION_MOVED;
    } else if (format) {
        es->editFlags |= EDIT_SELECTION_MOVED;
    }
    const int32_t after = para->InsertTypedChar(c, code, 0, use, 1);
    if (after < 0) return 1;
    if (use == &es->typingFormat) es->editFlags &= ~EDIT_TYPING_FORMAT;
    // The caret goes where InsertTypedChar says, not to c + 1.
    PlaceCaret(es, p, after);
    return Relayout(o, ctx, Remeasure(o, p));
}

int InsertParagraphBreak(TextObject *o, CGIContext *ctx) {
    TextEditState *es = o->editState;
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    // An object without paragraphs gets its first one instead of a break, and nothing is laid out.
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
    if (HasSelection(es->selection) && DeleteSelectionText(o) < -1) return 4;
    const int32_t p = es->selection.caretParagraph, c = es->selection.caretChar;
    if (p < 0 || p >= o->paragraphs.count) return 1;
    TextParagraph *tail = o->paragraphs.items[p]->SplitAt(c);
    if (!tail) return 1;
    if (!o->paragraphs.InsertAt(p + 1, tail)) {
        // The list could not take the tail, so the split is undone by joining the text back before
        // the tail is freed.
        o->paragraphs.items[p]->Join(tail);
        delete tail;
        return 1;
    }
    PlaceCaret(es, p + 1, IsBulletAt(tail, 0) ? 1 : 0);
    // Layout starts at the paragraph that was split, since it has lost its end.
    return Relayout(o, ctx, Remeasure(o, p));
}

// Kind 1 is Backspace, 2 is Delete, and 5 removes an existing selection only. Without a selection,
// the first two stretch one from the caret and then share the deletion below.
int DeleteTextRange(TextObject *o, CGIContext *ctx, int kind) {
    TextEditState *es = o->editState;
    if (kind != 1 && kind != 2 && kind != 5) return 1;
    if (o->paragraphs.count == 0) return 0;
    if (!HasSelection(es->selection) && kind != 5) {
        TextSelection &s = es->selection;
        if (s.caretParagraph < 0 || s.caretParagraph >= o->paragraphs.count) return 1;
        TextParagraph *para = o->paragraphs.items[s.caretParagraph];
        const bool bullet = IsBulletAt(para, 0);
        if (kind == 1) {
            if (bullet && s.caretChar == 1) {
                s.anchorChar = 1;
                s.caretChar = 0;  // Backspace behind a leading bullet takes the bullet
            } else if (s.caretChar > 0) {
                s.caretChar--;
            } else if (s.caretParagraph > 0) {
                // At character 0 the selection covers just the paragraph break, so deleting it
                // joins this paragraph to the end of the previous one.
                s.caretParagraph--;
                s.caretChar = o->paragraphs.items[s.caretParagraph]->charCount;
            }
        } else {
            // Both ends move to 0 so that the step below takes the caret to 1, selecting exactly
            // 0..1, the bullet.
            if (bullet && s.caretChar == 1) s.anchorChar = s.caretChar = 0;  // Delete behind the bullet takes it
            if (s.caretChar < para->charCount) {
                s.caretChar++;
            } else if (s.caretParagraph + 1 < o->paragraphs.count) {
                s.caretParagraph++;
                // The next paragraph's bullet is selected along with the break; otherwise it would
                // end up in the middle of the joined text.
                s.caretChar = IsBulletAt(o->paragraphs.items[s.caretParagraph], 0) ? 1 : 0;
            }
        }
    }
    // Still nothing selected, as for Backspace at the very start or Delete at the very end:
    // success, without marking the text modified.
    if (!HasSelection(es->selection)) return 0;
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    const int32_t line = DeleteSelectionText(o);
    if (line < -1) return 4;
    if (line < 0) return 0;
    return Relayout(o, ctx, line);
}

namespace {

/* One code of a string: LF skipped, CR a paragraph break in frame text (dropped after a
 * blank), anything else typed. */
int InsertOneCode(TextObject *o, uint16_t code) {
    // Skipping LF makes a CR LF pair count as one break.
    if (code == 10) return 0;
    if (code == 13 && !IsFreeText(o)) {
        const TextSelection &s = o->editState->selection;
        if (s.caretParagraph < o->paragraphs.count && s.caretChar > 0) {
            const uint16_t before = o->paragraphs.items[s.caretParagraph]->Cell(s.caretChar - 1)->code;
            if (before == 32 || before == 9) return 0;
        }
        return InsertParagraphBreak(o, nullptr);
    }
    // With no context, lines are only marked, so a long string is not laid out once per character.
    return InsertTextChar(o, code, nullptr, nullptr);
}

template <typename Next>
int InsertCodes(TextObject *o, Next next) {
    TextEditState *es = o->editState;
    es->editFlags |= EDIT_MODIFIED | EDIT_SELECTION_MOVED;
    // The earlier state of the bit is kept and put back at the end, so a caller that had already
    // set it still finds it set.
    const uint32_t inserting = o->frameRecord->frameFlags & FRAME_INSERTING;
    o->frameRecord->frameFlags |= FRAME_INSERTING;
    // With the low three bits of editMode clear, the string is appended at the end of the text,
    // wherever the caret was.
    if (!(o->frameRecord->editMode & 7) && o->paragraphs.count > 0) {
        const int32_t last = o->paragraphs.count - 1;
        PlaceCaret(es, last, o->paragraphs.items[last]->charCount);
    }
    int result = 0;
    bool skipping = false;
    for (;;) {
        uint16_t code = 0;
        if (!next(&code)) break;
        // After a refusal the rest of that paragraph is dropped up to the next CR, which is then
        // inserted as a break. In free text no code ends the skipping. The result stays 4 even if
        // later paragraphs fit, unless a failure turns it into 1.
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
    // Unsigned bytes keep codes from 0x80 up from being sign-extended when widened to 16 bits.
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    const bool doubleBytes = o->environment && (o->environment->envFlags & TEXT_ENV_JAPANESE);
    return InsertCodes(o, [&](uint16_t *code) {
        if (!*at) return false;
        // Asked anew for each code, because the caret moves as codes go in. Bytes 0x82 0xA0 become
        // the one code 0x82A0; a lead byte right before the terminator is passed alone, so the
        // terminator is not stepped over.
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
