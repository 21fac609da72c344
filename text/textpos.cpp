/* Positions in a paragraph: word and sentence bounds, caret steps, the character at an
 * offset or nearest a point, and runs of marked cells. A blank is a code of 32 or below; sentences end at carriage
 * return, exclamation mark, full stop and question mark. */
#include "text/text.h"
#include "text/textcommon.h"

#include <limits>

namespace {

// Finds positions in one paragraph by reading its cells, with results going out through return
// values and pointers. Word bounds are the base: the word steps ask for the bounds of a
// neighbouring cell. The two searches by coordinate instead walk a pen along the cells, adding up
// justified advances, and skip cells without a positive advance. Word ends are inclusive, while a
// sentence end is one past its last cell, so the two kinds of range must not be mixed.
bool Terminator(uint16_t code) { return code == 13 || code == 33 || code == 46 || code == 63; }
// The character steps cross a run of these kinds in one move.
bool Special(int kind) { return kind >= 3 && kind <= 5; }

}  // namespace

// A word takes the blanks after it. In "ab  cd", offsets 0 to 3 all give 0 to 3, and offsets 4 and
// 5 give 4 to 5. An empty paragraph gives -1 for both ends.
void TextParagraph::GetWordBounds(int32_t n, int32_t *start, int32_t *end) const {
    if (charCount == 0) {
        if (start) *start = -1;
        if (end) *end = -1;
        return;
    }
    if (n < 0) n = 0;
    if (n > charCount - 1) n = charCount - 1;
    // A bullet or wide character is a word by itself, without the blanks that follow it.
    if (CellKind(Cell(n)) == CELL_KIND_BULLET || IsWideChar(n)) {
        if (start) *start = n;
        if (end) *end = n;
        return;
    }
    while (n > 0 && TextIsBlank(Cell(n)->code) && CellKind(Cell(n)) != CELL_KIND_BULLET) n--;
    int32_t s = n;
    while (s > 0 && Cell(s - 1)->code >= 33 && CellKind(Cell(s - 1)) != CELL_KIND_BULLET) s--;
    int32_t e = n;
    // When the paragraph opens with blanks, n is still on one here. Skipping the first loop keeps
    // the next word out, so leading blanks form a range of their own.
    if (!TextIsBlank(Cell(e)->code))
        while (e + 1 < charCount && Cell(e + 1)->code > 32) e++;
    while (e + 1 < charCount && TextIsBlank(Cell(e + 1)->code)) e++;
    if (start) *start = s;
    if (end) *end = e;
}

// For "A. B.", offset 0 gives 0 to 3, and offset 2, the blank, gives 3 to 5: the start can lie
// after the offset asked for.
void TextParagraph::GetSentenceBounds(int32_t n, int32_t *start, int32_t *end) const {
    const int32_t count = charCount;
    if (count == 0) {
        if (start) *start = 0;
        if (end) *end = 0;
        return;
    }
    if (n < 0) n = 0;
    if (n > count - 1) n = count - 1;
    // A terminator ends a sentence when a blank follows it or it stands last.
    auto ends = [&](int32_t i) { return Terminator(Cell(i)->code) && (i == count - 1 || TextIsBlank(Cell(i + 1)->code)); };
    int32_t s = n;
    while (s > 0 && !ends(s - 1)) s--;
    while (s < count && TextIsBlank(Cell(s)->code)) s++;
    int32_t e = n;
    while (e < count && !ends(e)) e++;
    // Steps over the terminator, then takes the blanks after it, but a further carriage return
    // stays outside the sentence.
    if (e < count) e++;
    while (e < count && TextIsBlank(Cell(e)->code) && Cell(e)->code != 13) e++;
    if (start) *start = s;
    if (end) *end = e;
}

// Returns 0 and leaves the index alone when a move can't be made. A forward step may end at
// charCount, the place after the last cell.
int TextParagraph::MoveIndex(int32_t *index, int unit) const {
    int32_t i = *index;
    switch (unit) {
        case 1:
            if (i >= charCount) return 0;
            if (Special(CellKind(Cell(i)))) {
                while (i < charCount && Special(CellKind(Cell(i)))) i++;
                // A special run that reaches the paragraph's end has no cell after it to stop on,
                // so the step fails.
                if (i >= charCount) return 0;
                *index = i;
                return 1;
            }
            *index = i + 1;
            return 1;
        case 2:
            if (i <= 0) return 0;
            if (i >= charCount) {
                *index = charCount - 1;
                return 1;
            }
            if (Special(CellKind(Cell(i)))) {
                while (i > 0 && Special(CellKind(Cell(i)))) i--;
                // The run opens the paragraph, so there is no ordinary cell before it.
                if (Special(CellKind(Cell(i)))) return 0;
                *index = i;
                return 1;
            }
            *index = i - 1;
            return 1;
        case 3: {
            if (i >= charCount - 1) return 0;
            int32_t e;
            // The word end covers the trailing blanks, so the cell after it starts the next word.
            GetWordBounds(i, nullptr, &e);
            *index = e + 1;
            return 1;
        }
        case 4: {
            if (i <= 0) return 0;
            int32_t s;
            GetWordBounds(i, &s, nullptr);
            // On a word's first cell the bounds give back the same place. Asking about the cell
            // before reaches the previous word: in "ab  cd", 4 goes to 0.
            if (s == i) GetWordBounds(i - 1, &s, nullptr);
            *index = s;
            return 1;
        }
        case 11:
        case 12: {
            int32_t s, e;
            // Both sentence units return 1 even when the index stays where it was.
            GetSentenceBounds(i, &s, &e);
            *index = unit == 11 ? s : e;
            return 1;
        }
        default:
            return 0;
    }
}

int32_t TextParagraph::FindCharAtOffset(int32_t first, int32_t last, const TextLineRecord *line, int32_t x,
                                        int32_t *remainder, int pair) const {
    const TextJustify j = {line ? line->justification[0] : TEXT_NO_JUSTIFY, line ? line->justification[1] : 0,
                           line ? line->justification[2] : 0};
    TextStyleAccess s(this, styleNumber);
    if (first < 0) first = 0;
    if (last > charCount - 1) last = charCount - 1;
    int64_t p = 0;
    int32_t answer = -1;
    for (int32_t i = first; i <= last && answer < 0; i++) {
        const TextCell *c = Cell(i);
        if (c->advance <= 0) continue;
        const int32_t w = GetCharAdvance(i, j, s.Get());
        if (!pair) {
            // Splits a cell at its middle. With widths of 10, x = 4 picks the first cell with
            // remainder 4, while x = 5 goes on to the second with remainder -5.
            if (x - p < p + w - x || p >= x) answer = i;
            else p += w;
        } else {
            const int64_t before = p;
            p += c->advance;
            const int32_t next = i + 1 <= last ? Cell(i + 1)->advance : 0;
            // With advances and widths of 10, the first cell keeps x up to 20, halfway between p =
            // 10 and p + w + next = 30; x = 21 goes on.
            if (!(p + w + next - x < x - p) || p >= x) {
                answer = i;
                // Puts the pen back so that the remainder counts from the left side of the chosen
                // cell.
                p = before;
            } else {
                p = before + w;
            }
        }
    }
    if (answer < 0) answer = last + 1;
    if (remainder) *remainder = static_cast<int32_t>(x - p);
    const uint32_t mode = frameRecord ? frameRecord->editMode : 0;
    // Only modes 1 and 2 can get the place after the paragraph's last cell. The remainder is
    // already set and doesn't follow this clamp.
    if (mode != 1 && mode != 2 && answer > charCount - 1) answer = charCount - 1;
    return answer;
}

// Replaces inclusive word bounds with those of the neighbouring word. Forward works from the end
// and back from the start; if that one is null or negative, it is worked out from the other.
int TextParagraph::StepWord(int32_t *start, int32_t *end, int forward) const {
    if (charCount == 0) return 0;
    if (forward) {
        int32_t e = end ? *end : -1;
        if (e < 0) {
            if (!start) return 0;
            GetWordBounds(*start, nullptr, &e);
        }
        if (e >= charCount - 1) return 0;
        GetWordBounds(e + 1, start, end);
        return 1;
    }
    int32_t s = start ? *start : -1;
    if (s < 0) {
        if (!end) return 0;
        GetWordBounds(*end, &s, nullptr);
    }
    if (s <= 0) return 0;
    if (s > charCount) s = charCount;
    GetWordBounds(s - 1, start, end);
    return 1;
}

// The distance handed back is squared. With no cell to measure, the answer is -1 and the distance
// infinite.
int32_t TextParagraph::FindCharNearPoint(int32_t first, int32_t last, const TextLineRecord *line, int32_t x,
                                         int32_t y, int32_t lineY, double *distance, int origin) const {
    const TextJustify j = {line ? line->justification[0] : TEXT_NO_JUSTIFY, line ? line->justification[1] : 0,
                           line ? line->justification[2] : 0};
    TextStyleAccess s(this, styleNumber);
    const TextFormatRecord *f = s.Get();
    if (first < 0) first = 0;
    if (last > charCount - 1) last = charCount - 1;
    auto squared = [&](double ox, double oy) { return (x - ox) * (x - ox) + (y - oy) * (y - oy); };
    double best = std::numeric_limits<double>::infinity();
    int32_t answer = -1;
    int64_t p = 0;
    for (int32_t i = first; i <= last; i++) {
        const TextCell *c = Cell(i);
        if (c->advance <= 0) continue;
        const TextCharAttr *e = CellEntry(i);
        const int32_t size = EffSize(i, f);
        const int32_t hs = ((e->attrFlags & CA_HSHIFT) ? e->horizontalShift : f->horizontalShift) + ShapingOffset(i, 0);
        const int32_t vs = GetCharVerticalShift(i, f, 1);
        // Shifts are hundredths of the size: a shift of 25 at size 200 moves the point by 50.
        double ox = static_cast<double>(p) + TextRound(hs * 0.01 * size);
        const double oy = static_cast<double>(lineY) + TextRound(vs * 0.01 * size);
        if (origin) ox += c->advance;
        double d = squared(ox, oy);
        if (d < best) best = d, answer = i;
        // With `origin` clear, each cell also offers its right side as place i + 1. With it set,
        // ox already includes the advance, and only the last cell offers a further place.
        if (!origin || i == last) {
            d = squared(ox + c->advance, oy);
            // The strict comparison lets the earlier place win a tie.
            if (d < best) best = d, answer = i + 1;
        }
        p += GetCharAdvance(i, j, f);
    }
    if (distance) *distance = best;
    return answer;
}

int TextParagraph::FindMarkedRun(int32_t first, int32_t last, int skipBlanks, int32_t *start, int32_t *end) const {
    if (first < 0) first = 0;
    if (last > charCount - 1) last = charCount - 1;
    auto inRun = [&](int32_t i) {
        const TextCell *c = Cell(i);
        // With `skipBlanks`, a blank can neither start a run nor continue one, even if it is
        // marked.
        return (c->cellFlags & CELL_RUN_MARK) && !(skipBlanks && TextIsBlank(c->code));
    };
    int32_t i = first;
    if (skipBlanks)
        while (i <= last && TextIsBlank(Cell(i)->code)) i++;
    while (i <= last && !inRun(i)) i++;
    if (i > last) return 0;
    const int a0 = CellAttr(Cell(i));
    const TextCharAttr *e0 = CellEntry(i);
    int32_t k = i + 1;
    for (; k <= last && inRun(k); k++) {
        const TextCell *c = Cell(k);
        // Only a range-marked cell with another attribute entry can split the run, and then only
        // when one of its shifts differs from the first cell's.
        if (!(c->cellFlags & CELL_RANGE_MARK) || CellAttr(c) == a0) continue;
        const TextCharAttr *e = CellEntry(k);
        if (e->horizontalShift != e0->horizontalShift || e->verticalShift != e0->verticalShift) break;
    }
    if (start) *start = i;
    if (end) *end = k - 1;
    return 1;
}
