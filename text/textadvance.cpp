/* Character advances: cell widths with the paragraph's spacing rules, manual kerning
 * and justification; positions on a line, tab widths and the stretch measures. */
#include <cstdlib>
#include <cstring>

#include "graphics/fonts/fonts.h"
#include "text/text.h"

namespace {

// The override wins only when its record exists and its mask has the group's bit. Both values are
// evaluated before the call, so callers guard their reads of a null record with "ov ? ... : 0".
int32_t Pick(const TextFormatRecord *ov, uint32_t group, int32_t overrideValue, int32_t value) {
    return (ov && (ov->groupMask & group)) ? overrideValue : value;
}

}  // namespace

// Codes up to 127 are never wide and codes above 255 always are. Between them the answer depends
// on the cell's own face, or the style's face when the cell sets none. An index out of range gives
// 0.
int TextParagraph::IsWideChar(int32_t index) const {
    if (!JapaneseMode() || index < 0 || index >= charCount) return 0;
    const uint16_t code = Cell(index)->code;
    if (code <= 127) return 0;
    if (code > 255) return 1;
    const TextCharAttr *e = CellEntry(index);
    int32_t face;
    if (e->attrFlags & CA_FACE) {
        face = e->face;
    } else {
        TextStyleAccess s(this, styleNumber);
        face = s.Get()->font.face;
    }
    return FMIsShiftJisFace(face) ? 1 : 0;
}

// An index past the end takes the last cell's entry. A negative index or an empty paragraph falls
// back to the first attribute entry.
int32_t TextParagraph::SpaceWidthAt(int32_t index) const {
    if (index < 0 || charCount == 0) return attrs[0].spaceWidth;
    if (index > charCount - 1) index = charCount - 1;
    return CellEntry(index)->spaceWidth;
}

// Builds on the advance stored in the cell without changing it. The style record f is read even
// when an override is active, so it must not be null.
int32_t TextParagraph::GetCharAdvance(int32_t i, const TextJustify &justify, const TextFormatRecord *f) const {
    if (i < 0 || i >= charCount) return 0;
    const TextCell *c = Cell(i);
    const TextFormatRecord *ov = ActiveOverride();
    if (CellKind(c) == CELL_KIND_BULLET) {
        // A bullet fills at least the distance between the two indents: with indents 18 and 36 an
        // advance of 10 becomes 18, while 25 stays 25. It returns early, so spacing, kerning and
        // justification don't touch it.
        const int32_t first = Pick(ov, TF_INDENT_FIRST, ov ? ov->indents[2] : 0, f->indents[2]);
        const int32_t bullet = Pick(ov, TF_INDENT_BULLET, ov ? ov->indents[0] : 0, f->indents[0]);
        return c->advance > first - bullet ? c->advance : first - bullet;
    }
    int32_t adv = c->advance;
    const int wide = IsWideChar(i);
    const int32_t space = SpaceWidthAt(i);
    // Pair spacing depends on the following cell, so the last cell gets none. Control codes are
    // left out too, which keeps tab widths free of it.
    if (c->code >= 32 && i != charCount - 1) {
        const int nextWide = IsWideChar(i + 1);
        const uint16_t next = Cell(i + 1)->code;
        bool word = false, letter = false, boundary = false;
        if (wide && nextWide) {
            word = letter = true;
        } else if (wide != nextWide) {
            boundary = true;
        } else if (c->code <= 32 && next > 32) {
            // Only the last blank of a run qualifies, because the next code must be above 32. Two
            // spaces between words therefore receive word spacing once.
            word = true;
        } else if (c->code > 32 && next > 32) {
            letter = true;
        }
        if (word) {
            int32_t ws = Pick(ov, TF_WORD_SPACING, ov ? ov->wordSpacing : 0, f->wordSpacing);
            const uint32_t align = static_cast<uint32_t>(Pick(ov, TF_ALIGNMENT, ov ? ov->alignment : 0, f->alignment));
            // For these two alignments the smaller of normal and minimum spacing applies;
            // JustifyLine measures its word limit from the same lower value.
            if (!(ov && (ov->groupMask & TF_WORD_SPACING)) && (align == 4 || align == 5))
                ws = f->wordSpacing < f->minWordSpacing ? f->wordSpacing : f->minWordSpacing;
            // Word spacing is in millionths of a space width, with 1000000 as neutral: 1250000
            // with a space of 8 adds 2. Letter and boundary spacing are neutral at 0 instead.
            adv += TextRound((ws / 1000000.0 - 1.0) * space);
        }
        if (letter) {
            const int32_t cs = Pick(ov, TF_CHAR_SPACING, ov ? ov->charSpacing : 0, f->charSpacing);
            adv += TextRound(cs / 1000000.0 * space);
        }
        if (boundary) {
            const int32_t bs = Pick(ov, TF_BOUNDARY_SPACING, ov ? ov->boundarySpacing : 0, f->boundarySpacing);
            // The space width comes from the wide cell of the pair, whichever side it is on.
            adv += TextRound(bs / 1000000.0 * SpaceWidthAt(wide ? i : i + 1));
        }
    }
    const int k = CellKerning(c);
    // One kerning unit is a twentieth of the space width, so 4 units with a space of 10 add 2. The
    // absolute value leaves the sign to the kerning alone.
    if (k) adv += TextRound(k * static_cast<double>(std::abs(space)) * 0.05);
    // Cells up to the last tab stay unstretched. Wide cells take the word share, matching how
    // JustifyLine counts them.
    if (justify.lastTab < i) adv += (c->code <= 32 || wide) ? justify.wordExtra : justify.letterExtra;
    return adv;
}

int TextParagraph::ShapingOffset(int32_t index, int which) const {
    if (!charPlacements || index < 0 || index >= charCount) return 0;
    const TextCharPlacement *p = Placement(index);
    return which == 0 ? p->horizontalShift : p->verticalShift;
}

// Sums the advances from start up to, but not including, end, so end equal to charCount gives the
// position after the last cell. The rangeEnd argument matters only for vertical centring.
void TextParagraph::GetCharPosition(int32_t end, int32_t start, int32_t rangeEnd, int32_t x0, int32_t y0,
                                    const TextJustify &justify, POINT *out, int withShift, int centreVertical) {
    const int32_t n = charCount;
    if (end < 0) end = 0;
    if (end > n) end = n;
    int32_t x = x0, y = y0;
    for (int32_t k = start < 0 ? 0 : start; k < end; k++) {
        TextStyleAccess s(this, styleNumber);
        x += GetCharAdvance(k, justify, s.Get());
    }
    if (centreVertical && end < n && JapaneseMode() && frameRecord && (frameRecord->japaneseFlags & 1)) {
        int32_t stretch[2], one[2];
        GetRangeMetrics(start, rangeEnd, stretch);
        GetRangeMetrics(end, end + 1, one);
        // Moves the cell down by half the difference between the range's first metric and its own:
        // 20 against 12 gives 4.
        y += (stretch[0] - one[0]) / 2;
    }
    if (withShift && n > 0) {
        TextStyleAccess s(this, styleNumber);
        // The position after the last cell has no attributes of its own, so it borrows that cell's
        // shift.
        ShiftCharPosition(end < n - 1 ? end : n - 1, s.Get(), &x, &y);
    }
    out->x = x;
    out->y = y;
}

// Shifts are percentages of the effective size: 25 at size 12 moves by 3. A cell's shift replaces
// the style's and the shaping offset is added, but an active override replaces that whole sum.
void TextParagraph::ShiftCharPosition(int32_t c, const TextFormatRecord *f, int32_t *x, int32_t *y) const {
    const TextFormatRecord *ov = ActiveOverride();
    const TextCharAttr *e = CellEntry(c);
    const int32_t size = EffSize(c, f);
    int32_t hs = ((e->attrFlags & CA_HSHIFT) ? e->horizontalShift : f->horizontalShift) + ShapingOffset(c, 0);
    int32_t vs = ((e->attrFlags & CA_VSHIFT) ? e->verticalShift : f->verticalShift) + ShapingOffset(c, 1);
    if (ov && (ov->groupMask & TF_HSHIFT)) hs = ov->horizontalShift;
    if (ov && (ov->groupMask & TF_VSHIFT)) vs = ov->verticalShift;
    if (hs) *x += TextRound(hs * 0.01 * size);
    if (vs) *y += TextRound(vs * 0.01 * size);
}

// Returns the first stop in table order lying strictly beyond x, so the positions need to ascend
// for it to be the nearest. With no such stop it returns x itself, kind 0 and index -1.
int32_t TextParagraph::FindTabStop(int32_t x, int32_t *kind, int32_t *leader, int32_t *stopIndex) const {
    TextStyleAccess s(this, styleNumber);
    const TextFormatRecord *ov = ActiveOverride();
    const TextTabTable *tabs = (ov && (ov->groupMask & TF_TABS)) ? &ov->tabs : &s.Get()->tabs;
    if (kind) *kind = 0;
    if (leader) *leader = 0;
    if (stopIndex) *stopIndex = -1;
    const int count = tabs->stopCount < TEXT_MAX_TABS ? tabs->stopCount : TEXT_MAX_TABS;
    for (int k = 0; k < count; k++) {
        if (tabs->stops[k].position > x) {
            if (kind) *kind = tabs->stops[k].kind;
            if (leader) *leader = tabs->stops[k].leader;
            if (stopIndex) *stopIndex = k;
            return tabs->stops[k].position;
        }
    }
    return x;
}

// Works from left to right because each position includes the tab widths already stored before it.
// A tab's own advance is also counted while it is measured, so it should be zero on entry for the
// text to land on the stop.
void TextParagraph::SetTabWidths(int32_t start, int32_t end, int32_t lineX, int tabsAsSpaces) {
    if (start < 0) start = 0;
    if (end > charCount) end = charCount;
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    auto pos = [&](int32_t i) {
        POINT p;
        GetCharPosition(i, start, end, lineX, 0, none, &p, 0, 1);
        return static_cast<int32_t>(p.x);
    };
    const uint16_t separator = layoutContext ? layoutContext->decimalSeparator : '.';
    for (int32_t t = start; t < end; t++) {
        if (Cell(t)->code != 9) continue;
        int32_t segEnd = t + 1;
        while (segEnd < end && Cell(segEnd)->code != 9) segEnd++;
        // Trailing blanks are dropped, so alignment goes by the last visible cell.
        int32_t e = segEnd;
        while (e > t + 1 && Cell(e - 1)->code <= 32) e--;
        int32_t pe = pos(e);
        const int32_t pa = pos(t + 1), p = pos(t), w = pe - pa;
        int32_t kind = 0;
        const int32_t stop = FindTabStop(p, &kind, nullptr, nullptr);
        int32_t width = 0;
        if (tabsAsSpaces) {
            width = SpaceWidthAt(t);
        } else if (kind == 1 || kind == 2 || kind == 3) {
            // The target is the point that must land on the stop: the text's end, its middle for
            // kind 2, or the first separator for kind 3, falling back to the end. With the stop at
            // 100 and text from 40 to 70, kind 1 gives 30 and kind 2 gives 45.
            int32_t target = pe;
            if (kind == 2) target = pe - (w >> 1);
            if (kind == 3) {
                for (int32_t k = t + 1; k < segEnd; k++)
                    if (Cell(k)->code == separator) {
                        target = pos(k);
                        break;
                    }
            }
            // Text too long to fit before the stop gets a zero width, never a negative one.
            width = stop >= target ? stop - target : 0;
        } else {
            width = pa < stop ? stop - pa : 0;
        }
        Cell(t)->advance = width;
    }
}

// Turns the line's slack into the per-cell extras that GetCharAdvance adds. Only cells after the
// last tab or code 13 share it, so text placed by tabs keeps its position.
void TextParagraph::JustifyLine(int32_t start, int32_t inkLast, int32_t slack, TextJustify *out,
                                const TextFormatRecord *f) const {
    out->lastTab = start - 1;
    out->wordExtra = out->letterExtra = 0;
    if (inkLast > charCount - 1) inkLast = charCount - 1;
    for (int32_t i = inkLast; i >= start; i--) {
        const uint16_t code = Cell(i)->code;
        if (code == 9 || code == 13) {
            out->lastTab = i;
            break;
        }
    }
    int32_t last = inkLast;
    // Extra after a final wide cell would fall beyond the visible text, so that cell is not
    // counted.
    if (last >= 0 && IsWideChar(last)) last--;
    int32_t letters = 0, spaces = 0;
    int64_t sumSpace = 0;
    for (int32_t i = out->lastTab + 1; i <= last; i++) {
        if (Cell(i)->code > 32 && !IsWideChar(i)) {
            letters++;
        } else {
            spaces++;
            sumSpace += SpaceWidthAt(i);
        }
    }
    const int32_t letterGaps = letters - 1;
    if (spaces == 0) {
        // Without blanks or wide cells the letters take everything: a slack of 30 over 7 letters
        // gives 5 per gap. Integer division drops any remainder.
        out->letterExtra = letterGaps > 0 ? slack / letterGaps : 0;
        return;
    }
    const int32_t avg = static_cast<int32_t>(sumSpace / spaces);
    const int32_t hiWord = f->maxWordSpacing > f->wordSpacing ? f->maxWordSpacing : f->wordSpacing;
    const int32_t loWord = f->minWordSpacing < f->wordSpacing ? f->minWordSpacing : f->wordSpacing;
    // The most a word gap may grow before letters help: limits of 1500000 and 800000 with an
    // average space of 10 give 7.
    const int32_t maxWord = TextRound((static_cast<double>(hiWord) - loWord) * 0.000001 * avg);
    const int32_t hiLetter = f->maxCharSpacing > f->charSpacing ? f->maxCharSpacing : f->charSpacing;
    const int32_t maxLetter = TextRound(hiLetter * 0.000001 * avg);
    out->wordExtra = slack / spaces;
    if (out->wordExtra <= maxWord) return;
    out->letterExtra = letterGaps > 0 ? (slack - spaces * maxWord) / letterGaps : 0;
    if (out->letterExtra > maxLetter) out->letterExtra = maxLetter;
    // Whatever the capped letters can't absorb returns to the word gaps, even past maxWord. With
    // slack 40, 2 spaces, 14 letters, maxWord 7 and maxLetter 1, letters get 1 each and words (40
    // - 13) / 2 = 13.
    out->wordExtra = (slack - (letterGaps > 0 ? letterGaps : 0) * out->letterExtra) / spaces;
}

int32_t TextParagraph::GetMaxFontSize(int32_t start, int32_t end) const {
    TextStyleAccess s(this, styleNumber);
    if (start < 0) start = 0;
    if (end > charCount) end = charCount;
    int32_t best = 0;
    for (int32_t i = start; i < end; i++) {
        const int32_t z = EffSize(i, s.Get());
        if (z > best) best = z;
    }
    // An empty range yields no size, so the style's font size stands in.
    return best ? best : s.Get()->font.size;
}

void TextParagraph::GetRangeMetrics(int32_t start, int32_t end, int32_t metrics[2]) {
    // The whole paragraph is measured first if needed, since the range metrics are read from its
    // attributes.
    if (!(paraFlags & PARA_MEASURED)) Measure(0, charCount - 1);
    MarkRangeAttrs(start, end - 1, &metrics[0], &metrics[1]);
}

// Without a matching attribute entry the first entry's metrics are filled in as a fallback. The
// result is then 1 only if the style's own font is exactly the one asked for, so 0 marks
// substitute values.
int TextParagraph::GetFontMetrics(int32_t face, uint32_t styleWord, int32_t size, int32_t metrics[2]) const {
    if (FindAttrMetrics(face, styleWord, size, &metrics[0], &metrics[1])) return 1;
    metrics[0] = attrs[0].mAscent;
    metrics[1] = attrs[0].mDescent;
    TextStyleAccess s(this, styleNumber);
    const TextFontRecord &font = s.Get()->font;
    return font.face == face && font.size == size && font.styleWord == styleWord;
}
