/* Paragraph operations between format records and cells: the pasted paragraph's
 * attribute list, the attribute summary, character-shaping marks and drags, search
 * and case-keeping replacement, and splitting off the last word. */
#include <windows.h>

#include <cstring>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "fills/fills.h"
#include "base/base.h"
#include "text/textparaops.h"

namespace {

// Gives 0 without a layout context or an open list; the paste functions take that as nothing to
// work on.
MemHandle PasteList(TextParagraph *p) { return p->layoutContext ? p->layoutContext->pasteList : 0; }

// A handle belongs to the entry only when its flag is set, so other pointers are not deleted. Both
// are cleared afterwards, which makes a second call harmless.
void ReleaseEntryHandles(TextCharAttr *e) {
    if (e->attrFlags & CA_FILL) delete e->fill;
    if (e->attrFlags & CA_OUTLINE) delete e->outline;
    e->fill = nullptr;
    e->outline = nullptr;
}

/* The base format with the character groups of entry `index` + 1 laid over it where
 * the entry defines a value the paragraph's style does not have. */
bool PastedFormat(MemHandle list, int32_t index, const TextFormatRecord &base, const TextFormatRecord *style,
                  TextFormatRecord *out) {
    *out = base;
    // A negative index stands for the base format alone and succeeds.
    if (index < 0) return true;
    TextCharAttr e;
    // Record 0 of the list is the base format, so attribute index 0 reads record 1. A record of
    // another size is refused instead of being read as an entry.
    if (RecListGetCopy(list, index + 1, &e, sizeof e) != static_cast<int32_t>(sizeof e)) return false;
    // Each group below needs both the entry's flag and a value other than the style's. An entry
    // size equal to the style's leaves the size and TF_SIZE as the base had them.
    if ((e.attrFlags & CA_FACE) && e.face != style->font.face) {
        out->font.face = e.face;
        out->groupMask |= TF_FACE;
    }
    if ((e.attrFlags & CA_SIZE) && e.size != style->font.size) {
        out->font.size = e.size;
        out->groupMask |= TF_SIZE;
    }
    if ((e.attrFlags & CA_STYLE) && e.styleWord != style->font.styleWord) {
        out->font.styleWord = e.styleWord;
        out->groupMask |= TF_STYLE_PARTS;
    }
    // Fills and outlines are compared with IsSameAs and not by pointer. The format then borrows
    // the list's handle, so it may be used only until EndPastedParagraph deletes it.
    if ((e.attrFlags & CA_FILL) && !WFillHandle::IsSameAs(e.fill, style->fill)) {
        out->fill = e.fill;
        out->groupMask |= TF_FILL;
    }
    if ((e.attrFlags & CA_OUTLINE) && !WOutlineHandle::IsSameAs(e.outline, style->outline)) {
        out->outline = e.outline;
        out->groupMask |= TF_OUTLINE;
    }
    if ((e.attrFlags & CA_ANGLE) && e.charAngle != style->charAngle) {
        out->charAngle = e.charAngle;
        out->groupMask |= TF_ANGLE;
    }
    if ((e.attrFlags & CA_HSHIFT) && e.horizontalShift != style->horizontalShift) {
        out->horizontalShift = e.horizontalShift;
        out->groupMask |= TF_HSHIFT;
    }
    if ((e.attrFlags & CA_VSHIFT) && e.verticalShift != style->verticalShift) {
        out->verticalShift = e.verticalShift;
        out->groupMask |= TF_VSHIFT;
    }
    return true;
}

/* Upper and lower case of single-byte letters below 128, by the platform's classes. */
bool IsUpper(uint16_t c) { return c < 128 && IsCharUpperA(static_cast<char>(c)); }
bool IsLower(uint16_t c) { return c < 128 && IsCharLowerA(static_cast<char>(c)); }
// CharUpperA converts a single character when the pointer argument holds just its code, and
// returns the result the same way, hence the casts. Codes from 128 up come back unchanged.
uint16_t ToUpper(uint16_t c) {
    if (c >= 128) return c;
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c)))) & 0xff);
}
uint16_t ToLower(uint16_t c) {
    if (c >= 128) return c;
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c)))) & 0xff);
}
/* Codes compared without case: only codes below 128 have one. */
uint16_t Fold(uint16_t c) { return ToLower(c); }

// A null pointer counts as an empty string.
int NullSafeCodeLength(const uint16_t *codes) {
    int n = 0;
    while (codes && codes[n]) n++;
    return n;
}

/* The placed origin of each character of first..last: the pen along the line plus
 * the character's shifts and shaping offsets. */
std::vector<POINT> Origins(TextParagraph *p, int32_t first, int32_t last, const TextMarkOrigin *origin) {
    // Element k of the result is character first + k after clamping. A caller that maps results
    // back to cells must therefore raise a negative `first` to 0 in the same way.
    std::vector<POINT> out;
    if (first < 0) first = 0;
    if (last > p->charCount - 1) last = p->charCount - 1;
    TextStyleAccess s(p, p->styleNumber);
    int32_t x = origin->x;
    for (int32_t i = first; i <= last; i++) {
        POINT q;
        p->GetCharPosition(i, i, i + 1, x, origin->y, origin->justify, &q, 1, 0);
        // The matrix acts on the finished point only. The pen itself stays in line coordinates, so
        // the next character starts from an untransformed position.
        if (origin->matrix) MtxTransformPoints(&q, origin->matrix, 1);
        out.push_back(q);
        x += p->GetCharAdvance(i, origin->justify, s.Get());
    }
    return out;
}

}  // namespace

// On success the context holds a list whose record 0 is the format, and EndPastedParagraph must be
// called to release it. On failure this function deletes neither the fill nor the outline of the
// format.
int BeginPastedParagraph(TextParagraph *p, const TextFormatRecord *format) {
    if (!p || !format || !p->layoutContext) return 0;
    int ok = p->ApplyParagraphFormat(format);
    if (!ok) return 0;
    // A list left open by an earlier paragraph is released first; overwriting its handle would
    // lose what it holds.
    if (p->layoutContext->pasteList) EndPastedParagraph(p);
    MemHandle list = RecListCreate();
    if (!list || RecListAppend(list, format, sizeof *format) != 1) {
        RecListDestroy(list);
        return 0;
    }
    p->layoutContext->pasteList = list;
    return ok;
}

// The first entry added becomes record 1 and answers to attribute index 0. When the result is 0
// the entry was not stored, and its handles are still the caller's.
int AddPastedAttribute(TextParagraph *p, const TextCharAttr *entry) {
    MemHandle list = p ? PasteList(p) : 0;
    if (!list || !entry) return 0;
    return RecListAppend(list, entry, sizeof *entry) > 0;
}

int AppendPastedCodes(TextParagraph *p, int count, const uint16_t *codes, const int32_t *attrIndices) {
    MemHandle list = p ? PasteList(p) : 0;
    if (!list) return 0;
    TextFormatRecord base;
    if (RecListGetCopy(list, 0, &base, sizeof base) != static_cast<int32_t>(sizeof base)) return 0;
    // Codes beyond the paragraph limit are dropped without an error: with room for 3 cells, 10
    // codes append 3 and the result can still be 1.
    if (count > TEXT_MAX_PARAGRAPH - p->charCount) count = TEXT_MAX_PARAGRAPH - p->charCount;
    if (count <= 0) return 1;
    TextStyleAccess s(p, p->styleNumber);
    TextFormatRecord format = base;
    int32_t previous = -1;
    bool have = false;
    int ok = 1;
    for (int k = 0; k < count; k++) {
        const int32_t index = attrIndices ? attrIndices[k] : -1;
        // Neighbouring codes with the same index share one prepared format. An index whose record
        // cannot be read falls back to the base format.
        if (!have || index != previous) {
            // A new format only where the index changes.
            if (!PastedFormat(list, index, base, s.Get(), &format)) format = base;
            previous = index;
            have = true;
        }
        const int32_t at = p->charCount;
        // A failed insertion ends the loop and leaves the cells appended so far. A failed format
        // further down sets the result to 0 but lets the remaining codes follow.
        if (!p->InsertCell(at, codes[k], 0)) {
            ok = 0;
            break;
        }
        // The new cell starts from the style, not from the cell before it.
        p->SetCellFormat(at, 1, nullptr, 0);
        if (!p->ApplyFormatToCell(at, &format, s.Get(), 0)) ok = 0;
    }
    return ok;
}

// Safe to call without an open list, which gives 1. Entries are popped from the end until only the
// base is left, as that record has another type and must be released differently.
int EndPastedParagraph(TextParagraph *p) {
    MemHandle list = p ? PasteList(p) : 0;
    if (!list) return 1;
    TextCharAttr e;
    while (RecListGetCount(list) > 1 && RecListPop(list, &e, sizeof e) >= 0) ReleaseEntryHandles(&e);
    TextFormatRecord base;
    if (RecListGetCopy(list, 0, &base, sizeof base) == static_cast<int32_t>(sizeof base)) {
        // These are deleted whatever the group mask says, so the record given to
        // BeginPastedParagraph must carry null or handles it may give away.
        delete base.fill;
        delete base.outline;
        // The bullet's handles count only when the bullet group is set and a bullet is present.
        if ((base.groupMask & TF_BULLET) && base.bullet.present) {
            delete base.bullet.fill;
            delete base.bullet.outline;
        }
    }
    RecListDestroy(list);
    // With the handle cleared, PasteList gives 0 and later paste calls do nothing until a new list
    // is opened.
    p->layoutContext->pasteList = 0;
    return 1;
}

// Adds to what the summary already holds, so one summary can run over several paragraphs. The
// caller has to zero it before the first.
void SummariseMarkedAttributes(TextParagraph *p, TextAttrSummary *sum) {
    if (!p || !sum) return;
    TextStyleAccess s(p, p->styleNumber);
    const TextFormatRecord *style = s.Get();
    for (int32_t i = 0; i < p->charCount; i++) {
        if (!(p->Cell(i)->cellFlags & CELL_RANGE_MARK)) continue;
        const TextCharAttr *e = p->CellEntry(i);
        // The tables keep these pointers without copying them, so the summary may be used only
        // while the paragraph's entries and style still own the handles.
        WFillHandle *fill = (e->attrFlags & CA_FILL) ? e->fill : style->fill;
        WOutlineHandle *outline = (e->attrFlags & CA_OUTLINE) ? e->outline : style->outline;
        const int32_t face = p->EffFace(i, style), size = p->EffSize(i, style);
        const uint32_t word = p->EffStyleWord(i, style);
        // Each table: the value's entry counts one more, or a new entry while there is room.
        auto count = [](int32_t *counts, int32_t *used, auto same, auto store) {
            for (int32_t k = 0; k < *used; k++)
                if (same(k)) {
                    counts[k]++;
                    return;
                }
            // When a table has its 20 values, a 21st distinct value is left out, while values
            // already listed go on counting.
            if (*used >= TEXT_SUMMARY_VALUES) return;
            store(*used);
            counts[(*used)++] = 1;
        };
        count(sum->styleCounts, &sum->styleCount, [&](int k) { return sum->styleNumbers[k] == p->styleNumber; },
              [&](int k) { sum->styleNumbers[k] = p->styleNumber; });
        count(sum->fillCounts, &sum->fillCount, [&](int k) { return WFillHandle::IsSameAs(sum->fills[k], fill) != 0; },
              [&](int k) { sum->fills[k] = fill; });
        count(sum->outlineCounts, &sum->outlineCount,
              [&](int k) { return WOutlineHandle::IsSameAs(sum->outlines[k], outline) != 0; },
              [&](int k) { sum->outlines[k] = outline; });
        // Face and style word form one key: the same face with two style words takes two entries.
        count(sum->faceCounts, &sum->faceCount, [&](int k) { return sum->faces[k] == face && sum->styleWords[k] == word; },
              [&](int k) {
                  sum->faces[k] = face;
                  sum->styleWords[k] = word;
              });
        count(sum->sizeCounts, &sum->sizeCount, [&](int k) { return sum->sizes[k] == size; },
              [&](int k) { sum->sizes[k] = size; });
        // The largest size is kept apart from the table, so it is right even when the size table
        // is full.
        if (size > sum->largestSize) sum->largestSize = size;
    }
}

// With `apply` the pending shifts go to the work-marked characters; without it the drag is just
// discarded. Both ways end with the pending flags and shifts cleared, even if applying failed.
int ApplyShapingDrag(TextParagraph *p, int apply) {
    if (!p) return 0;
    int ok = 1;
    if (apply) {
        TextFormatRecord r;
        std::memset(&r, 0, sizeof r);
        r.groupMask = TF_HSHIFT;
        r.horizontalShift = p->pendingShiftX;
        // When the drag drops the vertical part, the first pass adds the horizontal shift alone
        // and a second pass sets the vertical shift to 0.
        const bool dropY = (p->paraFlags & PARA_SHIFT_DROPS_Y) != 0;
        if (!dropY) {
            r.groupMask |= TF_VSHIFT;
            r.verticalShift = p->pendingShiftY;
        }
        // Shifts in text units, added to what the characters have.
        r.recordFlags = 0x8 | 0x10;
        std::vector<int32_t> marked;
        for (int32_t i = 0; i < p->charCount; i++)
            if (p->Cell(i)->cellFlags & CELL_WORK_MARK) marked.push_back(i);
        ok = p->ApplyCharFormat(&r, 1, 0, 1);
        if (dropY) {
            // The same characters again: applying uses their work marks up.
            for (int32_t i = 0; i < p->charCount; i++) p->Cell(i)->cellFlags &= ~CELL_WORK_MARK;
            for (int32_t i : marked) p->Cell(i)->cellFlags |= CELL_WORK_MARK;
            // The flags are zero this time, so the zero vertical shift replaces the characters'
            // values instead of being added to them.
            std::memset(&r, 0, sizeof r);
            r.groupMask = TF_VSHIFT;
            ok &= p->ApplyCharFormat(&r, 1, 0, 1);
        }
    }
    p->paraFlags &= ~(PARA_SHIFT_PENDING | PARA_SHIFT_DROPS_Y);
    p->pendingShiftX = p->pendingShiftY = 0;
    return ok;
}

// The matrix given here takes the place of the one in `origin`. Marks are only added, so those set
// before stay.
void MarkCharactersInRect(TextParagraph *p, const AffineMatrix *matrix, const WorldRect *rect, int32_t first,
                          int32_t last, const TextMarkOrigin *origin) {
    if (!p || !rect || !origin) return;
    TextMarkOrigin o = *origin;
    o.matrix = matrix;
    // Origins clamps its own copy of `first`; without the same step here a start of -3 would pair
    // the first point with cell -3.
    if (first < 0) first = 0;
    const std::vector<POINT> at = Origins(p, first, last, &o);
    for (size_t k = 0; k < at.size(); k++)
        if (WorldRectPtIn(rect, at[k].x, at[k].y)) p->Cell(first + static_cast<int32_t>(k))->cellFlags |= CELL_SHAPING_MARK;
}

void DrawShapingMarks(TextParagraph *p, CGIContext *ctx, const RECT *markRect, int32_t first, int32_t last,
                      const TextMarkOrigin *origin, int fill) {
    if (!p || !ctx || !markRect || !origin) return;
    if (first < 0) first = 0;
    const std::vector<POINT> at = Origins(p, first, last, origin);
    // In a paragraph of 16 or more characters, unfilled marks are drawn only at word starts.
    // Filled ones go to every visible character.
    const bool wordStarts = p->charCount >= 16 && !fill;
    const bool dragging = (p->paraFlags & PARA_SHIFT_PENDING) != 0;
    HDC dc = ctx->hdc;
    // The null brush leaves the inside of unfilled marks as it was. The old brush is put back at
    // the end because the device context belongs to the caller.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (size_t k = 0; k < at.size(); k++) {
        const int32_t i = first + static_cast<int32_t>(k);
        const TextCell *c = p->Cell(i);
        const bool bullet = TextCharStore::CellKind(c) == CELL_KIND_BULLET;
        if (c->code <= 32) continue;
        if (wordStarts && i > 0) {
            const TextCell *before = p->Cell(i - 1);
            // A visible character before this one means the middle of a word. A bullet does not
            // count as one, so the character after it still gets its mark.
            if (before->code > 32 && TextCharStore::CellKind(before) != CELL_KIND_BULLET) continue;
        }
        const bool marked = (c->cellFlags & CELL_SHAPING_MARK) != 0;
        // During a drag only the characters being moved show their marks.
        if (dragging && !marked) continue;
        // The mark rectangle is relative to the origin: left -3 and right 3 around x = 100 give 97
        // to 103.
        RECT r = {markRect->left + at[k].x, markRect->top + at[k].y, markRect->right + at[k].x,
                  markRect->bottom + at[k].y};
        if (!CGIRectVisible(ctx, &r)) continue;
        if (fill) SelectObject(dc, GetStockObject(marked ? BLACK_BRUSH : WHITE_BRUSH));
        if (bullet) CGIRectangle(ctx, r.left, r.top, r.right, r.bottom);
        else CGIEllipse(ctx, r.left, r.top, r.right, r.bottom);
    }
    SelectObject(dc, oldBrush);
}

int SetShapingMark(TextParagraph *p, int32_t index, int action, int *bullet, int *marked) {
    if (!p || index < 0 || index >= p->charCount) return 0;
    TextCell *c = p->Cell(index);
    if (action == 0) c->cellFlags |= CELL_SHAPING_MARK;
    else if (action == 1) c->cellFlags &= ~CELL_SHAPING_MARK;
    else c->cellFlags ^= CELL_SHAPING_MARK;
    // Both outputs are optional, and `marked` tells the state after the action.
    if (bullet) *bullet = TextCharStore::CellKind(c) == CELL_KIND_BULLET;
    if (marked) *marked = (c->cellFlags & CELL_SHAPING_MARK) != 0;
    return 1;
}

// The search stays inside from..to, clamped to the text. The two outputs change only on a match,
// so after a 0 they still hold the caller's range.
int FindCodesInParagraph(TextParagraph *p, const uint16_t *codes, int exact, int32_t *from, int32_t *to) {
    if (!p || !codes || !from || !to) return 0;
    const int n = NullSafeCodeLength(codes);
    int32_t a = *from < 0 ? 0 : (*from > p->charCount ? p->charCount : *from);
    int32_t b = *to < 0 ? 0 : (*to > p->charCount ? p->charCount : *to);
    if (n == 0) return 0;
    // The whole match must fit before `b`: with a range of 0..10 and 3 codes the last start tried
    // is 7.
    for (int32_t s = a; s + n <= b; s++) {
        int k = 0;
        for (; k < n; k++) {
            const uint16_t c = p->Cell(s + k)->code;
            if (exact ? c != codes[k] : Fold(c) != Fold(codes[k])) break;
        }
        if (k == n) {
            *from = s;
            *to = s + n;
            return 1;
        }
    }
    return 0;
}

// The range is clamped, and a reversed one becomes empty, which turns the call into an insertion
// at `start`.
int ReplaceCodesInParagraph(TextParagraph *p, int32_t start, int32_t end, const uint16_t *codes, int keepCase) {
    if (!p) return 0;
    if (start < 0) start = 0;
    if (end > p->charCount) end = p->charCount;
    if (end < start) end = start;
    int m = NullSafeCodeLength(codes);
    // Trailing blanks that both end with stay as they are.
    while (end > start && m > 0 && p->Cell(end - 1)->code <= 32 && codes[m - 1] <= 32) {
        end--;
        m--;
    }
    const int32_t n = end - start;
    // Positions that old and new text share are overwritten in place, so those cells keep their
    // attributes. Only the difference in length is deleted or inserted.
    const int32_t common = n < m ? n : m;
    bool anyLetter = false, allUpper = true, allLower = true;
    for (int32_t k = 0; k < common; k++) {
        TextCell *c = p->Cell(start + k);
        uint16_t code = codes[k];
        // Each overwritten letter passes its case to the new code in its place. Replacing "Cat" by
        // "horse" gives "Hor" here, and as the old case was mixed, "se" follows as given; "CAT"
        // gives "HORSE".
        if (keepCase && (IsUpper(c->code) || IsLower(c->code))) {
            const bool upper = IsUpper(c->code);
            anyLetter = true;
            allUpper = allUpper && upper;
            allLower = allLower && !upper;
            if (code < 128) code = upper ? ToUpper(code) : ToLower(code);
        }
        c->code = code ? code : 32;
    }
    // Deleting from the back keeps the lower indexes valid: 5 codes replaced by 3 remove start +
    // 4, then start + 3.
    for (int32_t k = n - 1; k >= common; k--) p->DeleteCell(start + k);
    int ok = 1;
    for (int k = common; k < m; k++) {
        uint16_t code = codes[k];
        if (keepCase && anyLetter && allUpper) code = ToUpper(code);
        else if (keepCase && anyLetter && allLower) code = ToLower(code);
        if (!p->InsertCell(start + k, code, 0)) ok = 0;
    }
    // Nothing is measured here, so the paragraph has to be measured again before its widths are
    // used.
    p->paraFlags &= ~PARA_MEASURED;
    return ok;
}

// `p` keeps the text before the split and `copy` what follows, so `copy` must hold the same cells
// as `p` on entry. "to be" splits into "to " and "be".
int SplitOffLastWord(TextParagraph *p, TextParagraph *copy, POINT *point) {
    if (!p || p->charCount == 0) return 0;
    int32_t start = 0, end = 0;
    p->GetWordBounds(p->charCount - 1, &start, &end);
    // One word: split before its last character.
    if (start == 0) start = end;
    if (start > p->charCount) start = p->charCount;
    // The advances are summed before cells are deleted. They move the point from the start of `p`
    // to where the split-off text begins.
    if (point) {
        TextStyleAccess s(p, p->styleNumber);
        const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
        for (int32_t i = 0; i < start; i++) point->x += p->GetCharAdvance(i, none, s.Get());
    }
    for (int32_t i = p->charCount - 1; i >= start; i--) p->DeleteCell(i);
    if (copy)
        for (int32_t i = (start < copy->charCount ? start : copy->charCount) - 1; i >= 0; i--) copy->DeleteCell(i);
    p->paraFlags &= ~PARA_MEASURED;
    if (copy) copy->paraFlags &= ~PARA_MEASURED;
    return 1;
}

// `end` is the index of the word's last character, so the test asks whether anything stands behind
// it: 5 characters with end 4 give 5 < 5, false.
int HasSecondWord(const TextParagraph *p) {
    if (!p || p->charCount == 0) return 0;
    int32_t start = 0, end = 0;
    p->GetWordBounds(0, &start, &end);
    return end + 1 < p->charCount;
}

// Gives null when there is no paragraph, no environment or no manager in it.
CProofMgr *GetParagraphProofingManager(const TextParagraph *p) {
    const TextEnvironment *env = p ? p->Environment() : nullptr;
    return env ? env->proofingManager : nullptr;
}
