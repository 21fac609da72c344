/* Breaking a text apart: the kind of break a text allows, and the break of its last
 * piece (paragraph, bullet, line, word or character) into a new text object, with the
 * offset that keeps the piece where it stood. */
#include "text/textsplit.h"

#include <cstring>
#include <new>

#include "text/textcaret.h"
#include "text/textparaops.h"
#include "text/textquery.h"
#include "text/textundo.h"
#include "text/textcommon.h"

namespace {

/* Two points, so that each frame ends just below its remaining text. */
constexpr int32_t kFrameBottomGap = 7055;

POINT LinePosition(const TextLineRecord *l) { return POINT{l->x, l->baseline}; }

// The count is tested first because an empty paragraph has no cell 0 to look at.
bool StartsWithBullet(const TextParagraph *p) {
    return p->charCount > 0 && TextCharStore::CellKind(p->Cell(0)) == CELL_KIND_BULLET;
}

/* The paragraph's style without its bullet and trailer, derived for the paragraph.
 * With `keepPlace` the text after the bullet cell keeps its place: the first-line and
 * left indents move to where that text began. */
void DropBulletFromStyle(TextObject *o, TextParagraph *p, bool keepPlace) {
    const TextFormatRecord *full = GetTextStyleFormat(o, p->styleNumber);
    if (!full) return;
    // The record is copied before it is released, because the edits below must not touch the
    // shared format and `full` is not read after the release.
    TextFormatRecord r = *full;
    ReleaseTextStyleFormat(o, p->styleNumber);
    r.bullet.present = 0;
    r.trailer[0] = 0;
    // `r` still holds every field of the full format, so the masks are set afresh to name just the
    // groups changed here.
    r.groupMask = TF_BULLET;
    r.recordFlags = TF_REC_TRAILER;
    if (keepPlace) {
        // This needs the bullet still in cell 0, so it must run before the cell is removed. With
        // indents[0] = 100, a bullet advance of 300 and indents[2] = 250 the result is 400; with
        // indents[2] = 500 it is 500.
        int32_t indent = p->Cell(0)->advance + r.indents[0];
        if (indent < r.indents[2]) indent = r.indents[2];
        r.indents[2] = r.indents[3] = indent;
        r.groupMask |= TF_INDENT_FIRST | TF_INDENT_LEFT;
    }
    p->styleNumber = DeriveTextStyle(o, p->styleNumber, &r);
}

/* A new object from frame 0 of the source, holding a copy of its last paragraph. */
TextObject *NewPieceObject(TextObject *o) {
    TextFlowFrame frame = *o->frames.items[0];
    // The frame is a plain copy of the source's, so the crossing table pointer is cleared to keep
    // the two objects from sharing one table.
    frame.flowFlags &= FLOW_RECTANGULAR;
    frame.crossingTable = nullptr;
    const TextParagraph *last = o->paragraphs.items[o->paragraphs.count - 1];
    TextObject *n = CreateTextObject(o->environment, &frame, last->styleNumber, IsFreeText(o));
    if (!n) return nullptr;
    // Exactly one paragraph is required because slot 0 is replaced below.
    if (!n->valid || n->paragraphs.count != 1) {
        DestroyTextObject(n);
        return nullptr;
    }
    TextParagraph *copy = new (std::nothrow) TextParagraph(*last, 1);
    if (!copy || !copy->Valid()) {
        delete copy;
        DestroyTextObject(n);
        return nullptr;
    }
    // The paragraph made by CreateTextObject goes only once the copy is known to be valid. The
    // copy comes from another object, hence the rebinding that follows.
    delete n->paragraphs.items[0];
    n->paragraphs.items[0] = copy;
    RebindParagraphsToFrameRecord(n);
    MarkTextLines(n, 0, 3);
    return n;
}

bool FirstLine(TextObject *n, POINT *at) {
    // Layout comes first, since the line records are only current after it. On false `at` is left
    // untouched.
    if (!EnsureTextLayout(n, 0) || n->lines.count <= 0) return false;
    *at = LinePosition(n->lines.items[0]);
    return true;
}

// Run after the source has lost text, when the anchor or caret may lie past its new end.
void ClampSelection(TextObject *o) {
    TextSelection &s = o->editState->selection;
    ClampTextPosition(o, &s.anchorParagraph, &s.anchorChar);
    ClampTextPosition(o, &s.caretParagraph, &s.caretChar);
}

}  // namespace

int GetTextConvertibleKind(TextObject *o) {
    if (!o || o->paragraphs.count <= 0 || o->frames.count <= 0) return TEXT_BREAK_NONE;
    // The line count tested below is only meaningful after layout. Text flowing through several
    // frames allows no break.
    if (!EnsureTextLayout(o, 0) || o->frames.count > 1) return TEXT_BREAK_NONE;
    if (o->paragraphs.count > 1) return TEXT_BREAK_PARAGRAPH;
    const TextParagraph *p = o->paragraphs.items[0];
    // The tests run from the largest piece to the smallest and the first match wins. One bulleted
    // paragraph of two lines gives BULLET in a frame but LINE as free text.
    if (!IsFreeText(o) && StartsWithBullet(p)) return TEXT_BREAK_BULLET;
    if (o->lines.count > 1) return TEXT_BREAK_LINE;
    if (HasSecondWord(p)) return TEXT_BREAK_WORD;
    if (p->charCount > 1) return TEXT_BREAK_CHARACTER;
    return TEXT_BREAK_NONE;
}

bool ConvertTextKind(TextObject *o, int kind, TextObject **created, POINT *offset) {
    if (!created || !offset) return false;
    *created = nullptr;
    if (!o || !o->editState || o->frames.count <= 0 || !EnsureTextLayout(o, 0)) return false;
    const int current = GetTextConvertibleKind(o);
    // The caller must ask for the break the text allows now, except that a bulleted paragraph also
    // accepts LINE, which leaves the bullet where it is.
    if (current == TEXT_BREAK_NONE || !(kind == current || (kind == TEXT_BREAK_LINE && current == TEXT_BREAK_BULLET)))
        return false;
    offset->x = offset->y = 0;
    o->editState->editFlags |= TEXT_EDIT_SELECTION_MOVED;

    // The new object starts with the whole last paragraph; each branch below then trims the source
    // and the copy to their own shares.
    TextObject *n = NewPieceObject(o);
    if (!n) return false;
    const bool freeText = IsFreeText(o) != 0;
    TextParagraph *source = o->paragraphs.items[o->paragraphs.count - 1];
    TextParagraph *piece = n->paragraphs.items[0];
    POINT origin = {0, 0}, moved = {0, 0};
    bool ok = true;

    if (o->paragraphs.count > 1) {
        const int32_t line = TextFirstLineOf(o, o->paragraphs.count - 1);
        // The piece is laid out before the source is touched, so a failure here leaves the
        // source's paragraphs as they were.
        ok = line >= 0 && FirstLine(n, &moved);
        if (ok) {
            // The position is read while the paragraph still exists; `source` is dangling after
            // the delete and is not used again.
            origin = LinePosition(o->lines.items[line]);
            delete source;
            o->paragraphs.RemoveAt(o->paragraphs.count - 1);
            ClampSelection(o);
        }
    } else if (kind == TEXT_BREAK_BULLET) {
        // The source keeps its text without the bullet, indented to where the text stood.
        origin = moved = LinePosition(o->lines.items[o->lines.count - 1]);
        // Must come before SyncBullet, because the new indent is taken from the bullet cell's
        // advance. A paragraph holding nothing but the bullet has no text to keep in place.
        DropBulletFromStyle(o, source, source->charCount > 1);
        source->SyncBullet(0, 0, 0);
        source->Measure(0, source->charCount - 1);
        // The piece keeps the bullet in cell 0 and a space after it. For a bullet and "abc" the
        // insertion makes 5 cells and cells 2 to 4 are deleted; if the insertion fails, only the
        // bullet stays.
        const int32_t from = piece->InsertCell(1, 32, 0) ? 2 : 1;
        piece->DeleteRange(from, piece->charCount);
        ClampSelection(o);
    } else if (o->lines.count > 1) {
        if (kind != TEXT_BREAK_LINE) ok = false;
        int32_t S = 0;
        if (ok) {
            GetLineCharRange(o, o->lines.count - 1, &S, nullptr);
            origin = LinePosition(o->lines.items[o->lines.count - 1]);
            source->DeleteRange(S, source->charCount);
            // With S = 10 and 15 cells the source keeps 0 to 9 and a framed piece keeps 10 to 14.
            // In free text the piece starts at 11, so cell 10 ends up in neither.
            piece->DeleteRange(0, freeText ? S + 1 : S);
            if (!freeText) {
                const TextFormatRecord *f = GetTextStyleFormat(n, piece->styleNumber);
                const bool bullet = f && f->bullet.present;
                ReleaseTextStyleFormat(n, piece->styleNumber);
                if (bullet) {
                    // The bullet stayed with the source's first line, so the piece's style must
                    // not bring it back. Its cell is already gone, so no indent can be worked out
                    // from it.
                    DropBulletFromStyle(n, piece, false);
                    piece->Measure(0, piece->charCount - 1);
                }
            }
            MarkTextLines(n, 0, 3);
            ClampSelection(o);
            ok = FirstLine(n, &moved);
        }
    } else {
        POINT correction = {0, 0};
        // Both WORD and CHARACTER are handled here. LINE asked of a bulleted paragraph with a
        // single line also arrives here and is refused.
        ok = kind <= TEXT_BREAK_WORD && SplitOffLastWord(source, piece, &correction);
        if (ok) {
            // The source has not been laid out again, so its last line record still gives the
            // position from before the split.
            origin = LinePosition(o->lines.items[o->lines.count - 1]);
            MarkTextLines(n, 0, 3);
            ClampSelection(o);
            ok = FirstLine(n, &moved);
            moved.x -= correction.x;
            moved.y -= correction.y;
        }
    }
    if (!ok) {
        DestroyTextObject(n);
        return false;
    }
    offset->x = moved.x - origin.x;
    offset->y = origin.y - moved.y;
    TextFlowFrame *f0 = o->frames.items[0];
    if (!freeText && (f0->flowFlags & FLOW_RECTANGULAR) && offset->y != 0) {
        n->frames.items[0]->bottom += moved.y - origin.y;
        f0->bottom = (origin.y - moved.y) - kFrameBottomGap;
    }
    // The source is marked only now, after every position needed from its old lines has been read.
    MarkTextLines(o, 0, 3);
    *created = n;
    return true;
}
