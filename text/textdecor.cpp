/* Decoration bars: underline, overline and strike-through rules of a run of characters,
 * from the decoration rows of the paragraph's format. Odd kinds run under the whole run,
 * even kinds word by word. */
#include <algorithm>
#include <cmath>

#include "graphics/fonts/fonts.h"
#include "text/text.h"

namespace {

/* The rows a decoration kind selects within its group of four: 3 and 4 the thick row,
 * 5 and 6 the two rules of the double line, any other nonzero kind the single row. */
int RowsOfKind(int kind, int rows[2]) {
    if (kind == 0) return 0;
    if (kind == 3 || kind == 4) {
        rows[0] = 1;
        return 1;
    }
    if (kind == 5 || kind == 6) {
        rows[0] = 2;
        rows[1] = 3;
        return 2;
    }
    rows[0] = 0;
    return 1;
}

// A row with a nonzero flag holds finished lengths. Otherwise the value is in millionths of the
// character size: 50000 at size 2000 gives 100.
int32_t RowValue(const TextDecorationLine &row, int32_t value, int32_t size) {
    if (row.flag != 0) return value;
    return TextRound(static_cast<double>(value) * size / 1000000.0);
}

}  // namespace

// Returns how many bars the run needs even when `bars` is null or `room` is too small, so a caller
// can count first and fill in a second call. Style and size are read once at `from`, so the run
// must share one format. `pos` is indexed from `posStart`, not from `from`.
int TextParagraph::DecorationBars(int32_t from, int32_t to, int32_t lineLast, int hyphenated, const POINT *pos,
                                  int32_t posStart, const TextJustify &justify, int halveScript, RECT *bars,
                                  int room, POINT *pivots) const {
    if (from < 0) from = 0;
    if (to > charCount - 1) to = charCount - 1;
    // Tested before the blanks are trimmed, so the hyphen test below still knows that the run
    // closes the line.
    const bool reachesEnd = to == lineLast;
    if (reachesEnd)
        while (to >= from && Cell(to)->code <= 32) to--;
    if (to < from) return 0;
    TextStyleAccess access(this, styleNumber);
    const TextFormatRecord *f = access.Get();
    const uint32_t word = EffStyleWord(from, f);
    // Three fields of three bits, one for each decoration group; group g owns rows 4g to 4g + 3 of
    // the format.
    const int kinds[3] = {static_cast<int>((word >> 18) & 7), static_cast<int>((word >> 21) & 7),
                          static_cast<int>((word >> 24) & 7)};
    if (!kinds[0] && !kinds[1] && !kinds[2]) return 0;
    int32_t size = EffSize(from, f);
    const uint32_t script = (word >> 27) & 3;
    int32_t raise = 0;
    // The shifts are taken from the full size, so the halving must come after them. Size 1000
    // gives a raise of 500 or -200, and then a size of 500 for the row values.
    if (halveScript && script == 1) raise = size / 2;
    if (halveScript && script == 2) raise = -(size / 5);
    if (halveScript && script) size /= 2;
    if (!halveScript && script) {
        // Drawing-interface output: the font manager's size and baseline shift of the
        // script position.
        raise = script == 1 ? size * 5 / 10 : script == 2 ? (size * 2) / -10 : 0;
        size = FMScaleSizeForStyle(word, size);
    }
    int count = 0;
    for (int walk = 1; walk >= 0; walk--) {  // 1: continuous (odd kinds), 0: word by word (even)
        bool any = false;
        for (int g = 0; g < 3; g++) any = any || (kinds[g] && (kinds[g] & 1) == walk);
        if (!any) continue;
        int32_t s = from;
        while (s <= to) {
            // Leading blanks are passed over, so a word-by-word bar starts on a visible character;
            // a tail of blanks ends the pass.
            if (!walk)
                while (s <= to && Cell(s)->code <= 32) s++;
            if (s > to) break;
            int32_t e = s;
            if (walk) e = to;
            else
                while (e + 1 <= to && Cell(e + 1)->code > 32) e++;
            const int32_t x0 = pos[s - posStart].x;
            int32_t x1 = pos[e - posStart].x + GetCharAdvance(e, justify, f);
            // The hyphen is not a character of the run, so its width is added by hand, to the bar
            // that ends on the line's last visible character.
            if (hyphenated && reachesEnd && e == to) x1 += CellEntry(e)->hyphenWidth;
            // The first character of the piece sets the height for the whole bar, which therefore
            // stays straight even if later characters are shifted.
            const int32_t baseline = pos[s - posStart].y + raise;
            for (int g = 0; g < 3; g++) {
                if (!kinds[g] || (kinds[g] & 1) != walk) continue;
                int rows[2];
                const int n = RowsOfKind(kinds[g], rows);
                for (int r = 0; r < n; r++) {
                    const TextDecorationLine &row = f->decorations[4 * g + rows[r]];
                    const int32_t top = baseline + RowValue(row, row.offset, size);
                    const int32_t thick = RowValue(row, row.thickness, size);
                    // The y axis runs upwards, so the bottom is the top less the thickness. Bars
                    // beyond `room` are counted but not written.
                    if (bars && count < room) bars[count] = RECT{x0, top, x1, top - thick};
                    if (pivots && count < room) pivots[count] = POINT{x0, baseline};
                    count++;
                }
            }
            s = e + 1;
        }
    }
    return count;
}

// The corners go round the bar in polygon order. The angle is in millionths of a degree and turns
// from x towards y: at 90000000 a corner 100 to the right of the pivot lands 100 above it.
void TextBarCorners(const RECT &bar, POINT pivot, int32_t angle, POINT corners[4]) {
    corners[0] = {bar.left, bar.top};
    corners[1] = {bar.right, bar.top};
    corners[2] = {bar.right, bar.bottom};
    corners[3] = {bar.left, bar.bottom};
    if (!angle) return;
    const double a = angle / 1000000.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    for (int k = 0; k < 4; k++) {
        const double dx = corners[k].x - pivot.x, dy = corners[k].y - pivot.y;
        corners[k] = {TextRound(pivot.x + dx * c - dy * s), TextRound(pivot.y + dx * s + dy * c)};
    }
}

// Joins the boxes of the characters, walking the pen from x0 by their justified advances. With y
// upwards the union takes the greatest top and the least bottom. An empty range leaves a box of no
// size at (x0, y0).
void TextParagraph::GetCharBoxes(int32_t from, int32_t to, int32_t x0, int32_t y0, const TextJustify &justify,
                                 int32_t widen, RECT *box) {
    *box = RECT{x0, y0, x0, y0};
    if (from < 0) from = 0;
    if (to > charCount - 1) to = charCount - 1;
    TextStyleAccess access(this, styleNumber);
    const TextFormatRecord *f = access.Get();
    int64_t x = x0;
    bool first = true;
    for (int32_t i = from; i <= to; i++) {
        const int32_t s = EffSize(i, f);
        const uint32_t word = EffStyleWord(i, f);
        POINT origin;
        GetCharPosition(i, i, i + 1, static_cast<int32_t>(x), y0, justify, &origin, 1, 0);
        const uint32_t script = (word >> 27) & 3;
        const bool over = ((word >> 21) & 7) != 0, under = ((word >> 18) & 7) != 0;
        int32_t left = origin.x, right = left + Cell(i)->advance;
        // The box is estimated from the size, not from the glyph. At size 1000 the top is 1000
        // above the origin, 1100 with an overline, and 500 more for script 1; the bottom is 300
        // below, 330 with an underline, and 200 more for script 2.
        int32_t top = origin.y + (over ? static_cast<int32_t>(s * 1.1) : s) + (script == 1 ? s * 5 / 10 : 0);
        const int32_t depth = s * 3 / 10;
        int32_t bottom = origin.y - (under ? static_cast<int32_t>(depth * 1.1) : depth) - (script == 2 ? s * 2 / 10 : 0);
        // Half goes to each side in whole units, so a `widen` of 5 adds 2 left and 2 right.
        left -= widen / 2;
        right += widen / 2;
        const int32_t angle = GetCharAngle(i, f, 1);
        if (angle) {
            // Rotated about the character's origin: the bounds of the four corners.
            const double a = angle / 1000000.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), sn = std::sin(a);
            const double px[4] = {double(left), double(right), double(right), double(left)};
            const double py[4] = {double(top), double(top), double(bottom), double(bottom)};
            double l = 1e300, r = -1e300, t = -1e300, b = 1e300;
            for (int k = 0; k < 4; k++) {
                const double dx = px[k] - origin.x, dy = py[k] - origin.y;
                const double qx = origin.x + dx * c - dy * sn, qy = origin.y + dx * sn + dy * c;
                l = std::min(l, qx), r = std::max(r, qx), t = std::max(t, qy), b = std::min(b, qy);
            }
            left = TextRound(l), right = TextRound(r), top = TextRound(t), bottom = TextRound(b);
        }
        // The first box replaces the starting point instead of joining it; otherwise (x0, y0)
        // would stretch the result.
        if (first) {
            *box = RECT{left, top, right, bottom};
            first = false;
        } else {
            box->left = std::min<LONG>(box->left, left);
            box->right = std::max<LONG>(box->right, right);
            box->top = std::max<LONG>(box->top, top);
            box->bottom = std::min<LONG>(box->bottom, bottom);
        }
        // The pen moves by the justified advance, while the box above is as wide as the cell's own
        // advance.
        x += GetCharAdvance(i, justify, f);
    }
}
