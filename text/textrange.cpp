/* Formats over a range: resolving the range, reading what its characters have in common
 * and applying a record's groups to it, the pending typing format at a caret, and the
 * manual kerning steps. */
#include "text/textrange.h"

#include <cstring>

#include "fills/fills.h"
#include "text/textcaret.h"
#include "text/textdraw.h"
#include "text/textquery.h"
#include "text/textundo.h"
#include "base/base.h"
#include "text/textcommon.h"

namespace {

// Turns a selection, a caret or a span of frames into one TextRange, then reads or changes formats
// over it. Reading and applying both go through MarkParagraph, which puts a work mark on the cells
// in range; the paragraph methods called next get no range of their own, so marking must come
// first. A caret inside text has no cells to mark, so its character groups wait in the edit
// state's typing format, which later reads lay over the character before the caret. Changes record
// undo first and send the affected lines back to layout. Since a bullet is cell 0, adding or
// removing one also shifts selection positions.
constexpr uint32_t kParaGroups = 0xF2004000u | 0x1FF8000 | 0xC000000;

// The count is tested first, so cell 0 is not read in an empty paragraph.
bool HasBullet(const TextParagraph *p) {
    return p->charCount > 0 && TextCharStore::CellKind(p->Cell(0)) == CELL_KIND_BULLET;
}

// True when the paragraph holds no text of its own: no cells, or a lone bullet. Such a paragraph
// takes a format directly, even at a caret, instead of through marks or the typing format.
bool IsBare(const TextParagraph *p) { return p->charCount == 0 || (p->charCount == 1 && HasBullet(p)); }

// Only the low three bits select the mode. In this code 0 has no selection and works by frames, 1
// and 2 work on the selection, and 3 shapes picked characters of a single frame.
int Mode(const TextObject *o) { return static_cast<int>(o->frameRecord->editMode & 7); }

void StepWaitCursor() { WaitCursorStep(); }

/* Work marks of one paragraph of a range: partial in the first and last, whole between;
 * in character shaping only the picked characters take part. */
void MarkParagraph(const TextObject *o, TextParagraph *p, int32_t index, const TextRange &r) {
    const int32_t n = p->charCount;
    const bool shaping = Mode(o) == 3;
    int32_t from = 0, to = n - 1;
    if (index == r.firstParagraph) from = r.firstChar < 0 ? 0 : r.firstChar;
    // An end past the text is clamped here, so callers may pass charCount as the last character.
    // With 5 cells, firstChar 2 and lastChar 5 in one paragraph, from is 2 and to is 4, and cells
    // 2, 3 and 4 are marked.
    if (index == r.lastParagraph) to = r.lastChar < n - 1 ? r.lastChar : n - 1;
    const bool partial = index == r.firstParagraph || index == r.lastParagraph;
    for (int32_t i = 0; i < n; i++) {
        TextCell *c = p->Cell(i);
        const bool in = !partial || (i >= from && i <= to);
        // The old mark goes from each cell, in range or not; otherwise marks left by an earlier
        // range would be read as part of this one.
        c->cellFlags &= ~CELL_WORK_MARK;
        if (!in) continue;
        if (!shaping || (c->cellFlags & CELL_SHAPING_MARK)) c->cellFlags |= CELL_WORK_MARK;
    }
}

bool AnyMarked(const TextParagraph *p) {
    for (int32_t i = 0; i < p->charCount; i++)
        if (p->Cell(i)->cellFlags & CELL_WORK_MARK) return true;
    return false;
}

/* Keeps in `out` only the groups `other` names with an equal value. */
void KeepCommonGroups(TextFormatRecord *out, const TextFormatRecord &t) {
    uint32_t &g = out->groupMask;
    const uint32_t tg = t.groupMask;
    // A bit can only be cleared here, not set. Folding paragraph after paragraph into the same
    // record therefore leaves the groups that all of them share, with the values of the first.
    auto keep = [&](uint32_t bit, bool equal) {
        if ((g & bit) && (!(tg & bit) || !equal)) g &= ~bit;
    };
    keep(TF_FILL, WFillHandle::IsSameAs(out->fill, t.fill) != 0);
    keep(TF_OUTLINE, WOutlineHandle::IsSameAs(out->outline, t.outline) != 0);
    keep(TF_FACE, out->font.face == t.font.face);
    keep(TF_SIZE, out->font.size == t.font.size);
    // Each style group owns some bits of the style word. The XOR leaves the differing bits, and
    // the mask limits them to this group, so a difference in one style does not drop the others.
    for (uint32_t bit = TF_STYLE_FACE; bit <= TF_STYLE_BIT31; bit <<= 1)
        keep(bit, ((out->font.styleWord ^ t.font.styleWord) & StyleWordBitsOfGroups(bit)) == 0);
    keep(TF_ANGLE, out->charAngle == t.charAngle);
    keep(TF_HSHIFT, out->horizontalShift == t.horizontalShift);
    keep(TF_VSHIFT, out->verticalShift == t.verticalShift);
    keep(TF_ALIGNMENT, out->alignment == t.alignment);
    keep(TF_CHAR_SPACING, out->charSpacing == t.charSpacing);
    keep(TF_BOUNDARY_SPACING, out->boundarySpacing == t.boundarySpacing);
    keep(TF_WORD_SPACING, out->wordSpacing == t.wordSpacing);
    keep(TF_LINE_SPACING, out->lineSpacing == t.lineSpacing);
    keep(TF_SPACE_BEFORE, out->spaceBefore == t.spaceBefore);
    keep(TF_SPACE_AFTER, out->spaceAfter == t.spaceAfter);
    keep(TF_SPACING_UNIT, out->spacingUnit == t.spacingUnit);
    keep(TF_MAX_CHAR_SPACING, out->maxCharSpacing == t.maxCharSpacing);
    keep(TF_MIN_WORD_SPACING, out->minWordSpacing == t.minWordSpacing);
    keep(TF_MAX_WORD_SPACING, out->maxWordSpacing == t.maxWordSpacing);
    keep(TF_TABS, std::memcmp(&out->tabs, &t.tabs, sizeof t.tabs) == 0);
    // Fill and outline must be both present or both absent in the two bullets before their
    // contents are compared.
    const bool bulletSame = std::memcmp(&out->bullet, &t.bullet, sizeof t.bullet) == 0 &&
                            (!out->bullet.fill) == (!t.bullet.fill) && (!out->bullet.outline) == (!t.bullet.outline) &&
                            WFillHandle::IsSameAs(out->bullet.fill, t.bullet.fill) &&
                            WOutlineHandle::IsSameAs(out->bullet.outline, t.bullet.outline);
    keep(TF_BULLET, bulletSame);
    for (int k = 0; k < 4; k++) keep(TF_INDENT_BULLET << k, out->indents[k] == t.indents[k]);
    keep(TF_HYPHENATION, std::memcmp(&out->hyphenation, &t.hyphenation, sizeof t.hyphenation) == 0);
    auto keepFlag = [&](uint32_t bit, bool equal) {
        if ((out->recordFlags & bit) && (!(t.recordFlags & bit) || !equal)) out->recordFlags &= ~bit;
    };
    keepFlag(TF_REC_TRAILER, std::memcmp(out->trailer, t.trailer, sizeof t.trailer) == 0);
    keepFlag(TF_REC_DECORATIONS, std::memcmp(out->decorations, t.decorations, sizeof t.decorations) == 0);
    keepFlag(TF_REC_KERNING, out->kerning == t.kerning);
}

/* The typing format's groups laid over a record read at the caret. */
void OverlayTypingFormat(TextFormatRecord *out, const TextFormatRecord &t) {
    const uint32_t g = t.groupMask;
    if (g & TF_FACE) out->font.face = t.font.face;
    if (g & TF_SIZE) out->font.size = t.font.size;
    for (uint32_t bit = TF_STYLE_FACE; bit <= TF_STYLE_BIT31; bit <<= 1)
        if (g & bit) {
            // Only this group's bits are replaced. If bits were 0x0F, a style word of 0x35
            // overlaid with 0xA2 would become 0x32.
            const uint32_t bits = StyleWordBitsOfGroups(bit);
            out->font.styleWord = (out->font.styleWord & ~bits) | (t.font.styleWord & bits);
        }
    if (g & TF_ANGLE) out->charAngle = t.charAngle;
    if (g & TF_HSHIFT) out->horizontalShift = t.horizontalShift;
    if (g & TF_VSHIFT) out->verticalShift = t.verticalShift;
    // The pointer alone is copied, so the record borrows the typing format's handle.
    // ApplyTextFormatToRange deletes that handle when it replaces the fill, so the record must not
    // be used past such a change.
    if (g & TF_FILL) out->fill = t.fill;
    if (g & TF_OUTLINE) out->outline = t.outline;
}

// Searches from the end, so the first match is the paragraph's last line; -1 means that no line
// belongs to the paragraph.
int32_t LastLineOf(const TextObject *o, int32_t p) {
    for (int32_t i = o->lines.count - 1; i >= 0; i--)
        if (o->lines.items[i]->paragraphIndex == p) return i;
    return -1;
}

void MarkLineSpan(TextObject *o, int32_t first, int32_t last) {
    if (first < 0) return;
    MarkTextLines(o, first, 2);
    for (int32_t L = first; L <= last && L < o->lines.count; L++) SetTextLineState(o->lines.items[L], 2);
}

/* The lines of paragraphs first..last go back for layout, one more after a change of the
 * space after them. */
void MarkParagraphLines(TextObject *o, const TextFormatRecord *r, int32_t fp, int32_t lp) {
    // When the first paragraph has no line yet, the span becomes all lines; when only the last one
    // has none, it runs from the first paragraph's line to the end. Marking too much costs layout
    // time, while marking too little would leave stale lines.
    int32_t a = TextFirstLineOf(o, fp), b = LastLineOf(o, lp);
    if (a < 0) {
        a = 0;
        b = o->lines.count - 1;
    } else if (b < 0) {
        b = o->lines.count - 1;
    }
    if ((r->groupMask & TF_SPACE_AFTER) && b + 1 < o->lines.count) b++;
    MarkLineSpan(o, a, b);
}

}  // namespace

bool HasCharStyleGroups(const TextFormatRecord *r) { return (r->groupMask & 0x3F8) != 0; }
bool HasSpacingGroups(const TextFormatRecord *r) { return (r->groupMask & 0x1FF8000) != 0; }
// The bullet and indent groups, 0xC000000, are tested apart from the rest, so a caller can ask
// whether a record changes anything on the paragraph beyond them.
bool HasParagraphGroups(const TextFormatRecord *r, int ignoreBulletAndIndent) {
    if ((r->groupMask & 0xF2004000u) || (r->recordFlags & 3) || (r->groupMask & 0x1FF8000)) return true;
    return !ignoreBulletAndIndent && (r->groupMask & 0xC000000);
}

bool GetTextSelectionSpan(const TextObject *o, TextRange *r) {
    GetTextSelectionStart(&o->editState->selection, &r->firstParagraph, &r->firstChar);
    GetTextSelectionEnd(&o->editState->selection, &r->lastParagraph, &r->lastChar);
    r->collapsed = 0;
    // The selection end lies after the last selected character, while the range wants that
    // character itself: an end at 7 becomes 6.
    r->lastChar--;
    if (r->lastChar < 0) {
        if (r->firstParagraph < r->lastParagraph) {
            r->lastParagraph--;
            // An end at character 0 takes nothing from its paragraph, so the range stops in the
            // one before. charCount is one past the last cell and relies on the clamp in
            // MarkParagraph. A selection from paragraph 2 to the start of paragraph 3 thus ends in
            // paragraph 2.
            r->lastChar = o->paragraphs.items[r->lastParagraph]->charCount;
            return true;
        }
        return false;
    }
    if (r->firstParagraph == r->lastParagraph) return r->firstChar <= r->lastChar;
    return true;
}

int ResolveTextRange(TextObject *o, int byFrames, int32_t firstFrame, int32_t lastFrame, TextRange *r) {
    std::memset(r, 0, sizeof *r);
    if (o->paragraphs.count == 0) return 4;
    if (Mode(o) != 0 && !byFrames) {
        if (Mode(o) == 3) {
            const int32_t frame = o->editState->modeFrameIndex;
            int32_t fl, ll;
            // Lines are tied to frames only by layout, so the layout must be brought up to this
            // frame before its lines are looked up. A frame without lines leaves nothing to
            // format.
            if (!EnsureTextLayout(o, frame) || !FindFrameLines(o, frame, &fl, &ll, 0)) return 4;
            r->firstParagraph = o->lines.items[fl]->paragraphIndex;
            GetLineCharRange(o, fl, &r->firstChar, nullptr);
            r->lastParagraph = o->lines.items[ll]->paragraphIndex;
            r->lastChar = o->lines.items[ll]->lastChar;
            return 0;
        }
        const TextSelection &s = o->editState->selection;
        // Anchor and caret at the same place give a collapsed range. Here firstChar is the caret
        // position, not a selected character, so callers test collapsed before they read the
        // character fields.
        if (s.anchorParagraph == s.caretParagraph && s.anchorChar == s.caretChar) {
            r->firstParagraph = r->lastParagraph = s.caretParagraph;
            r->firstChar = r->lastChar = s.caretChar;
            r->collapsed = 1;
            return 0;
        }
        GetTextSelectionSpan(o, r);
        return 0;
    }
    // A start at the first frame is the start of the text, which needs no layout.
    if (firstFrame <= 0) {
        r->firstParagraph = 0;
        r->firstChar = 0;
    } else {
        if (!EnsureTextLayout(o, firstFrame)) return 4;
        int32_t fl, ll;
        if (FindFrameLines(o, firstFrame, &fl, nullptr, 0)) {
            r->firstParagraph = o->lines.items[fl]->paragraphIndex;
            GetLineCharRange(o, fl, &r->firstChar, nullptr);
        } else {
            if (!FindFrameLines(o, firstFrame - 1, nullptr, &ll, 0)) return 4;
            r->firstParagraph = o->lines.items[ll]->paragraphIndex;
            // A first frame without lines starts where the frame before it stopped. If that
            // frame's last line ends at character 11 of a 12-character paragraph, firstChar
            // becomes 12, which is past the end, so the range moves on to character 0 of the next
            // paragraph, or is empty when there is none.
            r->firstChar = o->lines.items[ll]->lastChar + 1;
            if (r->firstChar >= o->paragraphs.items[r->firstParagraph]->charCount) {
                if (r->firstParagraph + 1 >= o->paragraphs.count) return 4;
                r->firstParagraph++;
                r->firstChar = 0;
            }
        }
    }
    // A negative last frame, or the last one of the object, means the end of the text and skips
    // the layout.
    if (lastFrame >= 0 && lastFrame != o->frames.count - 1) {
        if (!EnsureTextLayout(o, lastFrame)) return 4;
        int32_t ll;
        if (FindFrameLines(o, lastFrame, nullptr, &ll, 0)) {
            r->lastParagraph = o->lines.items[ll]->paragraphIndex;
            r->lastChar = o->lines.items[ll]->lastChar;
            return 0;
        }
        // A single frame without lines holds nothing. In a wider span an empty last frame falls
        // through, and the range runs to the end of the text.
        if (firstFrame == lastFrame) return 4;
    }
    r->lastParagraph = o->paragraphs.count - 1;
    r->lastChar = o->paragraphs.items[r->lastParagraph]->charCount;
    return 0;
}

int GetTextRangeFormat(TextObject *o, TextFormatRecord *record, int byFrames, int32_t firstFrame, int32_t lastFrame,
                       int clearMoved) {
    TextRange r;
    // On this path the record is left untouched, so a result of 0 does not promise that it was
    // filled.
    if (ResolveTextRange(o, byFrames, firstFrame, lastFrame, &r) != 0) return 0;
    if (clearMoved) o->editState->editFlags &= ~TEXT_EDIT_SELECTION_MOVED;
    if (r.collapsed) {
        TextParagraph *p = o->paragraphs.items[r.firstParagraph];
        int32_t pos = r.firstChar > 0 ? r.firstChar - 1 : 0;
        // The caret takes the format of the character before it: at 5 it reads character 4. Just
        // after a bullet that would be the bullet itself, so the first text character is read
        // instead.
        if (pos == 0 && HasBullet(p) && p->charCount > 1) pos = 1;
        p->GetFormatAt(record, pos, 1);
        if (o->editState->editFlags & TEXT_EDIT_TYPING_FORMAT) OverlayTypingFormat(record, o->editState->typingFormat);
        return 1;
    }
    for (int32_t i = r.firstParagraph; i <= r.lastParagraph; i++) MarkParagraph(o, o->paragraphs.items[i], i, r);
    // Over several paragraphs, bullets are left out as soon as one paragraph has its bullet marked
    // together with text; otherwise a bullet's own face or size would remove groups that the text
    // shares. In a single paragraph the marks stay as they are.
    if (r.lastParagraph > r.firstParagraph) {
        bool bulletWithOthers = false;
        for (int32_t i = r.firstParagraph; i <= r.lastParagraph && !bulletWithOthers; i++) {
            const TextParagraph *p = o->paragraphs.items[i];
            if (!HasBullet(p) || !(p->Cell(0)->cellFlags & CELL_WORK_MARK)) continue;
            for (int32_t k = 1; k < p->charCount; k++)
                if (p->Cell(k)->cellFlags & CELL_WORK_MARK) {
                    bulletWithOthers = true;
                    break;
                }
        }
        if (bulletWithOthers)
            for (int32_t i = r.firstParagraph; i <= r.lastParagraph; i++) {
                TextParagraph *p = o->paragraphs.items[i];
                if (HasBullet(p)) p->Cell(0)->cellFlags &= ~CELL_WORK_MARK;
            }
    }
    bool any = false;
    for (int32_t i = r.firstParagraph; i <= r.lastParagraph; i++) {
        TextParagraph *p = o->paragraphs.items[i];
        StepWaitCursor();
        // A paragraph without marks, such as an empty one, has no characters to compare and must
        // not shrink the common groups.
        if (!AnyMarked(p)) continue;
        if (!any) {
            p->GetCommonFormat(record);
            any = true;
        } else {
            TextFormatRecord scratch;
            p->GetCommonFormat(&scratch);
            KeepCommonGroups(record, scratch);
        }
    }
    // Nothing was marked, so the first paragraph's style stands in. The record is copied before
    // the release, which ends the access to the style format.
    if (!any) {
        const int32_t number = o->paragraphs.items[r.firstParagraph]->styleNumber;
        const TextFormatRecord *s = GetTextStyleFormat(o, number);
        if (s) *record = *s;
        ReleaseTextStyleFormat(o, number);
        return 0;
    }
    return 1;
}

int ApplyTextFormatToParagraphs(TextObject *o, const TextFormatRecord *rec, int32_t fp, int32_t fc, int32_t lp,
                                int32_t lc) {
    const TextRange r = {fp, fc, lp, lc, 0};
    int ok = 1;
    const bool paraGroups = (rec->groupMask & (0x1FF8000 | 0xF2004000u | 0xC000000)) || (rec->recordFlags & 3);
    const bool charGroups = (rec->groupMask & kTextCharGroups) || (rec->recordFlags & TF_REC_KERNING);
    for (int32_t i = fp; i <= lp && ok && i < o->paragraphs.count; i++) {
        TextParagraph *p = o->paragraphs.items[i];
        if (IsBare(p)) {
            TextFormatRecord copy = *rec;
            // The caller's record stays intact for the paragraphs that follow; only this copy
            // loses the angle and shift groups, which are not passed on to a paragraph without
            // text.
            copy.groupMask &= ~static_cast<uint32_t>(TF_ANGLE | TF_HSHIFT | TF_VSHIFT);
            ok = p->ApplyParagraphFormat(&copy);
        } else {
            MarkParagraph(o, p, i, r);
            bool applyPara = paraGroups;
            // In character shaping, a record that carries bullet or indent groups alone, with the
            // bullet group among them, applies only where the bullet is the single picked cell.
            // Picked letters would otherwise change the bullet of their paragraph.
            if (applyPara && Mode(o) == 3 && (rec->groupMask & TF_BULLET) && !HasParagraphGroups(rec, 1) &&
                !charGroups) {
                int marked = 0;
                for (int32_t k = 0; k < p->charCount; k++)
                    if (p->Cell(k)->cellFlags & CELL_WORK_MARK) marked++;
                applyPara = marked == 1 && HasBullet(p) && (p->Cell(0)->cellFlags & CELL_WORK_MARK);
            }
            if (applyPara) ok = p->ApplyParagraphGroups(rec);
            if (ok && charGroups) {
                // The paragraph groups may have moved cells (a bullet added or removed).
                if (applyPara) MarkParagraph(o, p, i, r);
                ok = p->ApplyCharFormat(rec, 1, 0, 1);
            }
        }
        // These groups can change the shape or width of the text, so the cached path is no longer
        // valid.
        if ((rec->groupMask & (0x3F8 | TF_FACE | TF_SIZE | 0x1FF8000 | TF_ALIGNMENT)) ||
            (rec->recordFlags & TF_REC_KERNING))
            o->editState->editFlags &= ~TEXT_EDIT_PATH_VALID;
        StepWaitCursor();
    }
    // Runs after a failure too, because paragraphs changed before it stay changed and need layout.
    MarkParagraphLines(o, rec, fp, lp);
    return ok;
}

void AdjustSelectionAfterBulletChange(TextObject *o, int32_t fp, int hadFirst, int32_t lp, int hadLast) {
    const int mode = Mode(o);
    if (mode != 1 && mode != 2) return;
    TextSelection &s = o->editState->selection;
    // Taken before anything moves, since the start and end are shifted one after the other below
    // and the test has to describe the original selection.
    const bool caret = s.anchorParagraph == s.caretParagraph && s.anchorChar == s.caretChar;
    // The bullet occupies cell 0, so position 4 becomes 5 when one appears and 3 when it goes;
    // position 0 stays at 0 on removal.
    auto shifted = [](int32_t c, bool now) { return now ? c + 1 : (c > 0 ? c - 1 : 0); };
    const bool nowFirst = fp < o->paragraphs.count && HasBullet(o->paragraphs.items[fp]);
    if (nowFirst != (hadFirst != 0)) {
        if (caret) {
            s.anchorChar = s.caretChar = shifted(s.caretChar, nowFirst);
        } else {
            int32_t p, c;
            GetTextSelectionStart(&s, &p, &c);
            SetTextSelectionStart(&s, p, shifted(c, nowFirst));
        }
    }
    const bool nowLast = lp < o->paragraphs.count && HasBullet(o->paragraphs.items[lp]);
    if (!caret && nowLast != (hadLast != 0)) {
        int32_t p, c;
        GetTextSelectionEnd(&s, &p, &c);
        SetTextSelectionEnd(&s, p, shifted(c, nowLast));
    }
}

int ApplyTextFormatToRange(TextObject *o, const TextFormatRecord *rec, int byFrames, int32_t firstFrame,
                           int32_t lastFrame) {
    TextRange r;
    const int resolved = ResolveTextRange(o, byFrames, firstFrame, lastFrame, &r);
    // Nothing to format counts as success, and no undo step is made for it.
    if (resolved == 4) return 1;
    if (resolved != 0) return 0;
    // Undo is recorded before the first change, because it has to hold the paragraphs as they
    // were.
    PushTextUndo(o, UndoTypeForFormat(rec), TEXT_UNDO_IN_PLACE, r.firstParagraph, r.lastParagraph);
    TextEditState *es = o->editState;
    es->editFlags |= TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED;
    TextParagraph *first = o->paragraphs.items[r.firstParagraph];
    // A caret in a paragraph with text changes no character: the character groups are stored for
    // the next typing, while the paragraph groups apply at once. A bare paragraph goes on to the
    // general path below.
    if (r.collapsed && !IsBare(first)) {
        TextFormatRecord &t = es->typingFormat;
        if (es->editFlags & TEXT_EDIT_TYPING_FORMAT) {
            if (rec->groupMask & TF_FACE) {
                t.font.face = rec->font.face;
                t.groupMask |= TF_FACE;
            }
            if (rec->groupMask & TF_SIZE) {
                t.font.size = rec->font.size;
                t.groupMask |= TF_SIZE;
            }
            for (uint32_t bit = TF_STYLE_FACE; bit <= TF_STYLE_BIT31; bit <<= 1)
                if (rec->groupMask & bit) {
                    const uint32_t bits = StyleWordBitsOfGroups(bit);
                    t.font.styleWord = (t.font.styleWord & ~bits) | (rec->font.styleWord & bits);
                    t.groupMask |= bit;
                }
        } else {
            t = *rec;
            // The assignment copied the caller's pointers. They are cleared before the deletes
            // below, which would otherwise free handles that belong to the caller; the typing
            // format then gets copies of its own.
            t.fill = nullptr;
            t.outline = nullptr;
            t.groupMask &= ~static_cast<uint32_t>(TF_FILL | TF_OUTLINE);
            es->editFlags |= TEXT_EDIT_TYPING_FORMAT;
        }
        if (rec->groupMask & TF_FILL) {
            delete t.fill;
            t.fill = rec->fill ? WFillHandle::ConstructCopy(nullptr, rec->fill) : nullptr;
            // The group bit follows the pointer, so a null fill is not named as a typing group and
            // a later read keeps the fill at the caret.
            t.groupMask = t.fill ? (t.groupMask | TF_FILL) : (t.groupMask & ~TF_FILL);
        }
        if (rec->groupMask & TF_OUTLINE) {
            delete t.outline;
            t.outline = rec->outline ? WOutlineHandle::ConstructCopy(nullptr, rec->outline) : nullptr;
            t.groupMask = t.outline ? (t.groupMask | TF_OUTLINE) : (t.groupMask & ~TF_OUTLINE);
        }
        const bool kerning = (rec->recordFlags & TF_REC_KERNING) != 0;
        // kParaGroups works out to 0xFFFFC000, that is, every group from bit 14 up.
        if ((rec->groupMask & kParaGroups) || (rec->recordFlags & 3) || kerning) {
            MarkParagraphLines(o, rec, r.firstParagraph, r.firstParagraph);
            if (kerning) {
                // Kerning is written to a cell right away, so it does not stay pending in the
                // typing format as well.
                t.recordFlags &= ~static_cast<uint32_t>(TF_REC_KERNING);
                // Kerning is the space after a character: the one before the caret.
                SetCellKerning(first, r.firstChar, r.firstChar - 1, 1, 0, rec->kerning, 1);
            }
        }
        const bool had = HasBullet(first);
        const int ok = first->ApplyParagraphGroups(rec);
        const bool now = HasBullet(first);
        if (had != now) {
            TextSelection &s = es->selection;
            // The caret keeps its place in the text: it moves one cell right when a bullet was
            // inserted before it and one left when it was removed, but not below 0.
            int32_t c = s.caretChar + (now ? 1 : -1);
            if (c < 0) c = 0;
            s.anchorChar = s.caretChar = c;
        }
        return ok;
    }
    // Whether the end paragraphs had bullets must be noted now; after the format is applied, only
    // the new state can be seen.
    const bool hadFirst = HasBullet(first), hadLast = HasBullet(o->paragraphs.items[r.lastParagraph]);
    const int ok = ApplyTextFormatToParagraphs(o, rec, r.firstParagraph, r.firstChar, r.lastParagraph, r.lastChar);
    AdjustSelectionAfterBulletChange(o, r.firstParagraph, hadFirst, r.lastParagraph, hadLast);
    return ok;
}

int StepTextKerning(TextObject *o, int step, CGIContext *ctx) {
    const int mode = Mode(o);
    if ((mode != 1 && mode != 2) || o->paragraphs.count == 0) return 1;
    TextSelection &s = o->editState->selection;
    const bool up = step > 0;
    int ok = 1;
    int32_t startP, startC, lastP;
    const bool caret = s.anchorParagraph == s.caretParagraph && s.anchorChar == s.caretChar;
    // A caret at character 0 has no character before it, and a selection whose only
    // space is the one after its last character keeps that: nothing to step, so no
    // undo step and no change are recorded.
    bool any = false;
    if (caret) {
        any = s.caretChar > 0;
    } else {
        TextRange r;
        GetTextSelectionSpan(o, &r);
        for (int32_t i = r.firstParagraph; i <= r.lastParagraph && !any; i++) {
            const int32_t from = i == r.firstParagraph ? r.firstChar : 0;
            const int32_t end = i == r.lastParagraph ? r.lastChar : o->paragraphs.items[i]->charCount - 1;
            // Stepping needs at least two characters of one paragraph, since the last one keeps
            // its space. Characters 3 to 6 step the spaces after 3, 4 and 5.
            any = end > from;
        }
    }
    if (!any) return 1;
    if (ctx) ShowTextSelection(o, ctx, 0, 1, -1);
    if (caret) {
        PushTextUndo(o, TEXT_UNDO_KERNING, TEXT_UNDO_IN_PLACE, s.anchorParagraph, s.caretParagraph);
        startP = lastP = s.caretParagraph;
        startC = s.caretChar;
        ok = SetCellKerning(o->paragraphs.items[s.caretParagraph], s.caretChar, s.caretChar - 1, 0, up, 0, 1);
    } else {
        TextRange r;
        GetTextSelectionSpan(o, &r);
        PushTextUndo(o, TEXT_UNDO_KERNING, TEXT_UNDO_IN_PLACE, r.firstParagraph, r.lastParagraph);
        startP = r.firstParagraph;
        startC = r.firstChar;
        lastP = r.lastParagraph;
        for (int32_t i = r.firstParagraph; i <= r.lastParagraph; i++) {
            TextParagraph *p = o->paragraphs.items[i];
            const int32_t from = i == r.firstParagraph ? r.firstChar : 0;
            const int32_t end = i == r.lastParagraph ? r.lastChar : p->charCount - 1;
            // A failure in one paragraph does not stop the others; it only turns the combined
            // result to 0.
            if (end > from) ok &= SetCellKerning(p, from, end - 1, 0, up, 0, 0);
        }
    }
    o->editState->editFlags |= TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED;
    const int32_t line = TextLineForPosition(o, startP, startC);
    // Layout restarts at the line where the change begins, or at the paragraph's first line when
    // that position has no line.
    MarkTextLines(o, line < 0 ? TextFirstLineOf(o, startP) : line, 3);
    if (!ok) return 1;
    // Without a drawing context the work ends here, with the lines marked for a later layout.
    if (!ctx) return 0;
    // Drawing goes first as far as the last changed paragraph, then the selection is shown again,
    // and only then does the iterator carry on with the rest of the text.
    if (LayoutAndDrawUntil(o, ctx, lastP, 2) == 1) return 1;
    ShowTextSelection(o, ctx, 1, 1, -1);
    TextLineIterator *it = CreateLineIterator(o);
    return it ? ContinueLayoutAndDraw(o, ctx, it) : 0;
}
