/* Showing the selection of a text being edited: a grey band behind the selected
 * characters, repainted only where an extension changes it, and a caret drawn with an
 * inverting raster operation so that a second drawing removes it. */
#include <climits>
#include <cmath>
#include <cstdlib>

#include "graphics/cgi/cgi.h"
#include "text/textcaret.h"
#include "text/textdraw.h"
#include "text/textquery.h"
#include "text/textshaping.h"
#include "text/textundo.h"
#include "base/base.h"
#include "text/textcommon.h"

namespace {

// Paints the selection of a text as bands, line by line, and draws the caret when the selection is
// empty. ShowTextSelection chooses between shaping marks, caret and band, and HighlightLineRange
// does the painting for both a full selection and a change to it. UpdateSelectionHighlight
// compares the stored caret with a new position and repaints only the difference, so it must run
// before the new position is stored. Bands are filled over the characters, and the lines are drawn
// again afterwards to bring the text back on top. Positions are worked out in frame space and go
// through the frame's placement last.
constexpr COLORREF kBandColour = RGB(0x80, 0x80, 0x80);

/* Pen, brush and raster operation selected for one drawing and put back after it. */
class BandTools : public TextDrawTools {
public:
    /* The band's grey (on), the window colour in in-place editing, else white. */
    BandTools(const TextObject *o, CGIContext *ctx, int on)
        : TextDrawTools(ctx->hdc, BandColour(o, ctx->hdc, on), WHITE_PEN, WHITE_BRUSH), old_rop_(GetROP2(dc_)) {}
    /* Inverting: no pen and a grey brush over the previous selection, else white. */
    BandTools(CGIContext *ctx, bool previous)
        : TextDrawTools(ctx->hdc, previous ? std::nullopt : std::optional<COLORREF>(RGB(255, 255, 255)), NULL_PEN,
                        GRAY_BRUSH),
          old_rop_(SetROP2(dc_, R2_NOT)) {}
    // One constructor reads the current raster operation and the other keeps the one SetROP2
    // replaced, so the same restore serves both.
    ~BandTools() { SetROP2(dc_, old_rop_); }

private:
    static std::optional<COLORREF> BandColour(const TextObject *o, HDC dc, int on) {
        // The on switch is tested first, so a band being shown is grey in every edit mode.
        if (on) return kBandColour;
        if ((o->frameRecord->editMode & 7) == 2) return WindowColour(dc);
        return std::nullopt;
    }

    int old_rop_;
};

/* Half up for positive and negative values alike. */
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// Turns p about pivot by an angle in millionths of a degree, counter-clockwise where y grows
// upwards. With 90000000 the point (10, 0) about (0, 0) becomes (0, 10). A zero angle returns p
// untouched, with no rounding.
POINT Rotate(POINT p, POINT pivot, int32_t angle) {
    if (!angle) return p;
    const double a = angle / 1000000.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const double dx = p.x - pivot.x, dy = p.y - pivot.y;
    return POINT{pivot.x + RoundHalfUp(dx * c - dy * s), pivot.y + RoundHalfUp(dx * s + dy * c)};
}

// An active override supplies the angle only if its flag is set, the record exists and its mask
// includes the angle; otherwise the character's own angle stands.
int32_t OverrideAngle(const TextObject *o, int32_t fallback) {
    const TextFrameRecord *fr = o->frameRecord;
    if ((fr->frameFlags & FRAME_ACTIVE_OVERRIDE) && fr->activeOverride && (fr->activeOverride->groupMask & TF_ANGLE))
        return fr->activeOverride->charAngle;
    return fallback;
}

// Edit mode 2 and frames with id -1 count as shown without asking IsTextFrameDrawable. A line may
// carry an index past the last frame, and that gives false.
bool FrameShown(const TextObject *o, int32_t frame) {
    if (frame < 0 || frame >= o->frames.count) return false;
    return (o->frameRecord->editMode & 7) == 2 || o->frames.items[frame]->frameId == -1 || IsTextFrameDrawable(o, frame);
}

/* The position of character i on a line: x from the line's left end. */
POINT PositionOn(const TextObject *o, int32_t line, TextParagraph *p, int32_t i, int withShift) {
    const TextLineRecord *l = o->lines.items[line];
    int32_t first, last;
    GetLineCharRange(o, line, &first, &last);
    const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
    POINT pt;
    p->GetCharPosition(i, first, last + 1, l->x, l->baseline, j, &pt, withShift, 0);
    return pt;
}

// The line's justification goes into the advance, so the width agrees with positions from
// PositionOn on the same line.
int32_t AdvanceOf(const TextObject *o, int32_t line, TextParagraph *p, int32_t i) {
    const TextLineRecord *l = o->lines.items[line];
    const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
    TextStyleAccess s(p, p->styleNumber);
    return p->GetCharAdvance(i, j, s.Get());
}

/* One band change between two positions (from before to), line by line. */
int BandBetween(TextObject *o, CGIContext *ctx, int32_t fp, int32_t fc, int32_t tp, int32_t tc, int on,
                int32_t *minLine, int32_t *maxLine) {
    const int32_t l1 = TextLineForPosition(o, fp, fc), l2 = TextLineForPosition(o, tp, tc);
    // Returns before minLine and maxLine are touched, so a failed change adds no lines to the
    // later redraw.
    if (l1 < 0 || l2 < 0) return 0;
    for (int32_t L = l1; L <= l2; L++) {
        const TextLineRecord *l = o->lines.items[L];
        if (l->frameIndex >= o->frames.count) continue;
        const int32_t count = o->paragraphs.items[l->paragraphIndex]->charCount;
        // Inner lines ask for the whole paragraph, and HighlightLineRange cuts that down to the
        // characters on the line.
        HighlightLineRange(o, ctx, L, L == l1 ? fc : 0, L == l2 ? tc : count, on);
    }
    if (l1 < *minLine) *minLine = l1;
    if (l2 > *maxLine) *maxLine = l2;
    return 1;
}

}  // namespace

// Finds how many characters from i can share one straight band, and returns the angle of the
// first. On entry limit is the furthest end allowed, on return the end of the run. With i 3, limit
// 10, 8 characters and no breaks, it comes back as 8.
int32_t CharRunEnd(const TextParagraph *p, int32_t i, int32_t *limit) {
    TextStyleAccess s(p, p->styleNumber);
    const int32_t angle = p->GetCharAngle(i, s.Get(), 1);
    int32_t end = i + 1;
    const int32_t bound = *limit < p->charCount ? *limit : p->charCount;
    // A turned character, or a paragraph with separate placements, makes a run of one, since its
    // neighbours do not continue on the same baseline.
    if (!angle && !p->charPlacements)
        while (end < bound && !StretchBreaksBetween(p, end - 1, end)) end++;
    *limit = end < bound ? end : bound;
    return angle;
}

// Tells whether a band must be cut between two characters because they differ in shift or angle.
// An index outside the paragraph counts as a break, which stops loops at either end; equal indices
// never do.
bool StretchBreaksBetween(const TextParagraph *p, int32_t a, int32_t b) {
    if (a == b) return false;
    if (p->charPlacements) return true;
    if (a < 0 || b < 0 || a >= p->charCount || b >= p->charCount) return true;
    TextStyleAccess s(p, p->styleNumber);
    const TextFormatRecord *f = s.Get();
    const TextCharAttr *ea = p->CellEntry(a), *eb = p->CellEntry(b);
    // A character without a horizontal shift of its own takes the one of the paragraph's style.
    const int32_t ha = (ea->attrFlags & CA_HSHIFT) ? ea->horizontalShift : f->horizontalShift;
    const int32_t hb = (eb->attrFlags & CA_HSHIFT) ? eb->horizontalShift : f->horizontalShift;
    // Equal angles still break when they are not zero, because each turned character is rotated
    // about its own starting point.
    return ha != hb || p->GetCharVerticalShift(a, f, 0) != p->GetCharVerticalShift(b, f, 0) ||
           p->GetCharAngle(a, f, 0) != p->GetCharAngle(b, f, 0) || p->GetCharAngle(a, f, 0) != 0;
}

void FillTextBand(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom, const AffineMatrix *m,
                  int axisAligned, int32_t numerator, int32_t denominator) {
    POINT c[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // Makes room for a sheared frame by widening the band. With top 30, bottom -10 and a shear of
    // 20 in 100 the shifts are 6 and -2, so the left edge moves by -2 and the right by 6. Both
    // corners of an edge move alike, so the band covers the slanted text without slanting itself.
    // A zero in either number skips this, and with it the division.
    if (numerator && denominator) {
        const int32_t st = RoundHalfUp(static_cast<double>(top) / denominator * numerator);
        const int32_t sb = RoundHalfUp(static_cast<double>(bottom) / denominator * numerator);
        const int32_t lo = st < sb ? st : sb, hi = st < sb ? sb : st;
        c[0].x += lo;
        c[3].x += lo;
        c[1].x += hi;
        c[2].x += hi;
        axisAligned = 0;
    }
    MtxTransformPoints(c, m, 4);
    if (axisAligned) {
        // The placement may mirror the frame, so opposite corners are sorted again after the
        // transform.
        const int32_t l = c[0].x < c[2].x ? c[0].x : c[2].x, r = c[0].x < c[2].x ? c[2].x : c[0].x;
        const int32_t t = c[0].y < c[2].y ? c[0].y : c[2].y, b = c[0].y < c[2].y ? c[2].y : c[0].y;
        CGIRectangle(ctx, l, t, r, b);
    } else {
        CGIPolygon(ctx, c, 4);
    }
}

// Fills the band for characters a up to but not including b, as far as they stand on this line.
// The range is split into runs of one baseline, each filled as a rectangle or, when turned, as a
// polygon. It returns 1 even when there is nothing to paint.
int HighlightLineRange(TextObject *o, CGIContext *ctx, int32_t line, int32_t a, int32_t b, int on) {
    if (!ctx || line < 0 || line >= o->lines.count || a >= b) return 1;
    const TextLineRecord *l = o->lines.items[line];
    if (!FrameShown(o, l->frameIndex)) return 1;
    const TextFlowFrame *frame = o->frames.items[l->frameIndex];
    TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
    int32_t first, last;
    GetLineCharRange(o, line, &first, &last);
    if (p->charCount == 0 || last < first) return 1;
    BandTools tools(o, ctx, on);
    // Cuts the end to the line and the paragraph: a line ending at character 9 with b 20 gives E
    // 10.
    int32_t E = last + 1 < b ? last + 1 : b;
    if (E > p->charCount) E = p->charCount;
    int32_t metrics[2];
    // Heights are taken over the whole line and not the selected part, so bands added or removed
    // later have the same top and bottom.
    p->GetRangeMetrics(first, last + 1, metrics);
    const int32_t numerator = (frame->flowFlags & FLOW_RECTANGULAR) && frame->bottom ? static_cast<int32_t>(frame->bottomShift) : 0;
    int32_t f = a > first ? a : first;
    // Back to the start of the stretch that holds f.
    while (f > first && !StretchBreaksBetween(p, f - 1, f)) f--;
    while (f < E) {
        int32_t limit = E;
        int32_t angle = CharRunEnd(p, f, &limit);
        const int32_t from = f < a ? a : f;
        const POINT start = PositionOn(o, line, p, from, 1);
        int32_t right;
        // If the run was cut only by the end of the range, the next character's position is the
        // exact edge, and a later band can join it without a gap.
        if (limit < p->charCount && limit <= last && !StretchBreaksBetween(p, limit - 1, limit)) {
            right = PositionOn(o, line, p, limit, 1).x;
        } else {
            // At a break or the line's end the next character gives no usable edge, so the last
            // one's advance is added: 200 plus 50 gives 250.
            right = PositionOn(o, line, p, limit - 1, 1).x + AdvanceOf(o, line, p, limit - 1);
            // The hyphen is no character of its own, so its width is added when the band reaches
            // the end of a hyphenated line.
            if (limit - 1 == last && (l->lineFlags & LINE_HYPHENATED)) right += p->CellEntry(last)->hyphenWidth;
        }
        angle = OverrideAngle(o, angle);
        const int32_t top = start.y + metrics[0], bottom = start.y - metrics[1];
        if (angle) {
            POINT c[4] = {{start.x, bottom}, {right, bottom}, {right, top}, {start.x, top}};
            // The corners turn about the run's start on the baseline while still in frame space,
            // and the placement comes after.
            for (POINT &q : c) q = Rotate(q, start, angle);
            MtxTransformPoints(c, &frame->placement, 4);
            CGIPolygon(ctx, c, 4);
        } else {
            FillTextBand(ctx, start.x, top, right, bottom, &frame->placement, (frame->flowFlags & FLOW_NO_SHEAR) != 0,
                         numerator, frame->bottom);
        }
        f = limit;
    }
    return 1;
}

// Paints every line between the ordered ends of the selection. A frame index of 0 or more limits
// this to one frame, and a negative one takes all. It returns 0 if either end lies on no line.
int HighlightSelectionLines(TextObject *o, CGIContext *ctx, int32_t frame, int on) {
    int32_t sp, sc, ep, ec;
    GetTextSelectionStart(&o->editState->selection, &sp, &sc);
    GetTextSelectionEnd(&o->editState->selection, &ep, &ec);
    const int32_t l1 = TextLineForPosition(o, sp, sc), l2 = TextLineForPosition(o, ep, ec);
    if (l1 < 0 || l2 < 0) return 0;
    for (int32_t L = l1; L <= l2; L++) {
        const TextLineRecord *l = o->lines.items[L];
        if (frame >= 0 && l->frameIndex != frame) continue;
        const int32_t count = o->paragraphs.items[l->paragraphIndex]->charCount;
        HighlightLineRange(o, ctx, L, L == l1 ? sc : 0, L == l2 ? ec : count, on);
        WaitCursorStep();
    }
    return 1;
}

int ShowTextSelection(TextObject *o, CGIContext *ctx, int on, int redrawLines, int32_t frame) {
    if (!o || !ctx || (o->editState->editFlags & TEXT_EDIT_NO_DISPLAY)) return 1;
    // Shaping mode shows marks instead of a band and uses its own mode frame, so on and frame have
    // no effect here.
    if ((o->frameRecord->editMode & 7) == 3) return RedrawTextLines(o, ctx, -1);
    const TextSelection &s = o->editState->selection;
    // An empty selection is shown by the caret, which inverts the pixels: a second call removes
    // it, whatever on says.
    if (s.anchorParagraph == s.caretParagraph && s.anchorChar == s.caretChar) return DrawTextCaret(o, ctx, frame);
    const int ok = HighlightSelectionLines(o, ctx, frame, on);
    // The fill has covered the characters, so the lines are drawn after it and not before.
    if (ok && redrawLines) {
        int32_t sp, sc, ep, ec;
        GetTextSelectionStart(&s, &sp, &sc);
        GetTextSelectionEnd(&s, &ep, &ec);
        DrawTextLines(o, ctx, TextLineForPosition(o, sp, sc), TextLineForPosition(o, ep, ec), 0, 0);
    }
    return ok;
}

// Repaints the difference between the stored caret and the new position (np, nc). It does not
// store the new position.
int UpdateSelectionHighlight(TextObject *o, CGIContext *ctx, int32_t np, int32_t nc) {
    TextSelection &s = o->editState->selection;
    const int32_t ap = s.anchorParagraph, ac = s.anchorChar, cp = s.caretParagraph, cc = s.caretChar;
    if ((np == cp && nc == cc) || !ctx || (o->editState->editFlags & TEXT_EDIT_NO_DISPLAY)) return 1;
    int sideN = TextComparePositions(np, nc, ap, ac), sideC = TextComparePositions(cp, cc, ap, ac);
    // An empty selection has no side yet, so it takes the side the new position lies on and is
    // handled as a plain extension.
    if (sideC == 0) sideC = sideN;
    int32_t minLine = INT32_MAX, maxLine = -1;
    int ok = 1;
    if (sideC >= 0 && sideN >= 0) {
        // Both carets lie after the anchor. With the anchor at 5 and the caret at 8, moving to 12
        // turns on 8 to 12, and moving to 6 turns off 6 to 8.
        if (TextComparePositions(np, nc, cp, cc) > 0) ok = BandBetween(o, ctx, cp, cc, np, nc, 1, &minLine, &maxLine);
        else ok = BandBetween(o, ctx, np, nc, cp, cc, 0, &minLine, &maxLine);
    } else if (sideC <= 0 && sideN <= 0) {
        // Before the anchor the directions swap. With the anchor at 10 and the caret at 4, moving
        // to 7 turns off 4 to 7, and moving to 2 turns on 2 to 4.
        if (TextComparePositions(np, nc, cp, cc) > 0) ok = BandBetween(o, ctx, cp, cc, np, nc, 0, &minLine, &maxLine);
        else ok = BandBetween(o, ctx, np, nc, cp, cc, 1, &minLine, &maxLine);
    } else {
        // The caret has crossed the anchor, so the old side is cleared first and the new one
        // filled after. With the anchor at 10, going from 14 to 6 turns off 10 to 14 and then
        // turns on 6 to 10.
        if (sideC > 0) ok = BandBetween(o, ctx, ap, ac, cp, cc, 0, &minLine, &maxLine);
        else ok = BandBetween(o, ctx, cp, cc, ap, ac, 0, &minLine, &maxLine);
        if (ok) {
            if (sideN > 0) ok = BandBetween(o, ctx, ap, ac, np, nc, 1, &minLine, &maxLine);
            else ok = BandBetween(o, ctx, np, nc, ap, ac, 1, &minLine, &maxLine);
        }
    }
    // maxLine is still -1 when no band was painted; otherwise the text of the touched lines is
    // drawn over the bands.
    if (maxLine >= 0) {
        DrawTextLines(o, ctx, minLine, maxLine, 0, 0);
        // After a change over more than five lines, the guides of the frames from the lowest to
        // the highest index among them are drawn again.
        if (maxLine - minLine + 1 > 5) {
            int32_t lo = INT32_MAX, hi = -1;
            for (int32_t L = minLine; L <= maxLine; L++) {
                const int32_t fi = o->lines.items[L]->frameIndex;
                if (fi < lo) lo = fi;
                if (fi > hi) hi = fi;
            }
            // Lines beyond the last frame may carry a larger index, so the range is held to frames
            // that exist.
            if (hi > o->frames.count - 1) hi = o->frames.count - 1;
            for (int32_t fi = lo; fi <= hi; fi++) DrawFrameGuides(o, ctx, fi, 0);
        }
    }
    return ok;
}

namespace {

/* Where the caret stands and how it leans; false when it lies on no line. */
bool CaretGeometry(TextObject *o, int32_t *frameOut, POINT *point, POINT *pivot, int32_t *angle, int32_t *size) {
    int32_t P, C;
    GetTextSelectionStart(&o->editState->selection, &P, &C);
    if (P < 0 || P >= o->paragraphs.count) return false;
    TextParagraph *p = o->paragraphs.items[P];
    const TextFrameRecord *fr = o->frameRecord;
    const TextFormatRecord *ov = (fr->frameFlags & FRAME_ACTIVE_OVERRIDE) ? fr->activeOverride : nullptr;
    if (p->charCount > 0) {
        // The caret takes size and angle from the character before it, or from the first character
        // when it stands at the paragraph's start.
        const int32_t K = C > 0 ? C - 1 : 0;
        TextFormatRecord at;
        p->GetFormatAt(&at, K, 0);
        {
            TextStyleAccess s(p, p->styleNumber);
            *angle = p->GetCharAngle(K, s.Get(), 1);
        }
        if (ov && (ov->groupMask & TF_ANGLE)) *angle = ov->charAngle;
        *size = ov && (ov->groupMask & TF_SIZE) ? ov->font.size : at.font.size;
        int32_t L = TextLineForPosition(o, P, C);
        if (L < 0) return false;
        int32_t first;
        GetLineCharRange(o, L, &first, nullptr);
        // A carriage return (13) opening a line does not pull the caret down with it; the caret
        // stays on the line above.
        if (L > 0 && C == first && C < p->charCount && p->Cell(C)->code == 13) L--;
        *frameOut = o->lines.items[L]->frameIndex;
        // When the next character does not simply continue the baseline, or there is none, the
        // caret is placed at the end of the character before it.
        const bool afterK = C > 0 && (C >= p->charCount || p->charPlacements || StretchBreaksBetween(p, K, C));
        if (afterK) {
            *pivot = PositionOn(o, L, p, K, 1);
            *point = POINT{pivot->x + AdvanceOf(o, L, p, K), pivot->y};
            // The end of a turned character swings about that character's origin, so the caret
            // meets its slanted edge.
            if (*angle) *point = Rotate(*point, *pivot, *angle);
        } else {
            *point = PositionOn(o, L, p, C, 1);
            *pivot = *point;
        }
        return true;
    }
    uint32_t align;
    {
        TextStyleAccess s(p, p->styleNumber);
        *size = s.Get()->font.size;
        align = s.Get()->alignment;
        *angle = 0;
    }
    if (ov && (ov->groupMask & TF_SIZE)) *size = ov->font.size;
    if (ov && (ov->groupMask & TF_ALIGNMENT)) align = ov->alignment;
    // An empty paragraph has no characters to measure, so the caret is placed from its line alone.
    const int32_t L = TextLineForPosition(o, P, 0);
    if (L < 0) return false;
    const TextLineRecord *l = o->lines.items[L];
    int32_t x = l->x;
    // For alignment 3 the caret stands at the line's right end, for 2 at its middle. With x 100
    // and width 400 that is 500 or 300.
    if (align == 3) x += l->width;
    if (align == 2) x += l->width / 2;
    *point = *pivot = POINT{x, l->baseline};
    *frameOut = l->frameIndex;
    return true;
}

}  // namespace

// Draws the caret by inverting, so the same call with nothing changed in between takes it away
// again. It returns 0 only when the caret lies on no line; a caret in another or a hidden frame
// counts as done.
int DrawTextCaret(TextObject *o, CGIContext *ctx, int32_t frame) {
    if (!ctx || (o->editState->editFlags & TEXT_EDIT_NO_DISPLAY)) return 1;
    int32_t caretFrame, angle, size;
    POINT point, pivot;
    if (!CaretGeometry(o, &caretFrame, &point, &pivot, &angle, &size)) return 0;
    if ((frame >= 0 && caretFrame != frame) || caretFrame >= o->frames.count) return 1;
    if (!FrameShown(o, caretFrame)) return 1;  // the client hides that frame
    const TextFlowFrame *f = o->frames.items[caretFrame];
    // The caret is four fifths of the font size high, 800 for a size of 1000; the product is
    // formed in 64 bits so that it cannot overflow.
    const int32_t height = static_cast<int32_t>(static_cast<int64_t>(size) * 4 / 5);
    // The corners start as a line without width. The width is added after the transform, so the
    // frame's placement does not scale it.
    POINT c[4] = {point, {point.x, point.y + height}, {point.x, point.y + height}, point};
    if (angle) {
        // The caret stands on the baseline point and leans with the character.
        const POINT up = Rotate(POINT{point.x, point.y + height}, point, angle);
        c[1] = c[2] = up;
    }
    MtxTransformPoints(c, &f->placement, 4);
    // Three device pixels in logical units for each axis, so the caret keeps its thickness at any
    // zoom.
    const int32_t px = std::abs(CGIScaleDPtoLPX(ctx, 3)), py = std::abs(CGIScaleDPtoLPY(ctx, 3));
    BandTools tools(ctx, (o->editState->editFlags & TEXT_EDIT_PREVIOUS_SELECTION) != 0);
    if (!(f->flowFlags & FLOW_NO_SHEAR) || angle) {
        // Three pixels along the baseline's direction as the drawing shows it.
        const double a = angle / 1000000.0 * 3.14159265358979323846 / 180.0;
        // The second point is set a million units away so that rounding to whole coordinates
        // hardly bends the direction.
        POINT along[2] = {point, {point.x + RoundHalfUp(std::cos(a) * 1000000.0), point.y + RoundHalfUp(std::sin(a) * 1000000.0)}};
        MtxTransformPoints(along, &f->placement, 2);
        const double dx = along[1].x - along[0].x, dy = along[1].y - along[0].y, len = std::sqrt(dx * dx + dy * dy);
        // A placement that brings both points together leaves no direction, and the test avoids a
        // division by zero.
        if (len > 0) {
            c[2].x += RoundHalfUp(dx / len * px);
            c[2].y += RoundHalfUp(dy / len * py);
            c[3].x += RoundHalfUp(dx / len * px);
            c[3].y += RoundHalfUp(dy / len * py);
        }
        CGIPolygon(ctx, c, 4);
    } else {
        // Height may be flipped by the placement, so the two ends are sorted before the upright
        // rectangle is drawn.
        const int32_t top = c[1].y < c[0].y ? c[1].y : c[0].y, bottom = c[1].y < c[0].y ? c[0].y : c[1].y;
        CGIRectangle(ctx, c[0].x, top, c[0].x + px, bottom);
    }
    return 1;
}

// Tells whether the caret's baseline point lies inside the clip box; its height is not considered.
// A position on no line, or on a line without a frame, gives 0.
int IsTextCaretVisible(TextObject *o, CGIContext *ctx, int32_t P, int32_t C) {
    const int32_t L = TextLineForPosition(o, P, C);
    if (L < 0) return 0;
    const TextLineRecord *l = o->lines.items[L];
    if (l->frameIndex >= o->frames.count) return 0;
    // In edit mode 2 a caret in an existing frame counts as visible without a look at the clip
    // box.
    if ((o->frameRecord->editMode & 7) == 2) return 1;
    if (!FrameShown(o, l->frameIndex)) return 0;
    TextParagraph *p = o->paragraphs.items[P];
    // An empty paragraph, or an index past its end, has no character to ask, so the line's own
    // origin is used.
    POINT pt = p->charCount == 0 || C > p->charCount ? POINT{l->x, l->baseline} : PositionOn(o, L, p, C, 1);
    MtxTransformPoints(&pt, &o->frames.items[l->frameIndex]->placement, 1);
    RECT clip;
    if (!ctx || CGIGetClipBox(ctx, &clip) == ERROR) return 0;
    // In logical coordinates the clip box may come with its edges in either order, so both pairs
    // are sorted. A point right on an edge counts as inside.
    const int32_t left = clip.left < clip.right ? clip.left : clip.right, right = clip.left < clip.right ? clip.right : clip.left;
    const int32_t top = clip.top < clip.bottom ? clip.top : clip.bottom, bottom = clip.top < clip.bottom ? clip.bottom : clip.top;
    return pt.x >= left && pt.x <= right && pt.y >= top && pt.y <= bottom;
}

int IsSelectionCaretVisible(TextObject *o, CGIContext *ctx) {
    // Shaping mode shows no caret, so the answer is 1 without looking at the position.
    if ((o->frameRecord->editMode & 7) == 3) return 1;
    return IsTextCaretVisible(o, ctx, o->editState->selection.caretParagraph, o->editState->selection.caretChar);
}
