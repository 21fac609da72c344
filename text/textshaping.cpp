/* Character shaping: marks, picking, rubber bands and the drag of picked characters. */
#include "text/textshaping.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"
#include "text/textdraw.h"
#include "text/textparaops.h"
#include "text/textpath.h"
#include "base/base.h"

namespace {

// Keeps the marks on single characters of one frame and carries marked characters along with the
// mouse. Most entry points take the frame's laid-out lines as a vector of this type, then walk
// their characters to draw, pick or set marks. Mark flags live in the text cells, pending shifts
// in the paragraphs, and the drag's own state in a record hanging off the edit state. A drag runs
// BeginShapingDrag, then TrackShapingDrag for each mouse position, then EndTextInteraction. Text
// on a path is moved along a stored copy of its baseline, while other text gets a plain x and y
// shift.
struct FrameLine {
    TextLineRecord *line;
    TextParagraph *paragraph;
    int32_t first;
    TextMarkOrigin origin;
};

// A negative index stands for the frame the edit mode works on, which is why callers here pass -1.
int32_t ShapingFrame(const TextObject *o, int32_t frameIndex) {
    return frameIndex >= 0 ? frameIndex : o->editState->modeFrameIndex;
}

int EditMode(const TextObject *o) { return static_cast<int>(o->frameRecord->editMode & 7); }

/* The laid-out lines of a frame with where their characters stand. */
std::vector<FrameLine> LinesOfFrame(const TextObject *o, int32_t frame) {
    // An out-of-range frame gives an empty list, which callers take as nothing to do.
    std::vector<FrameLine> out;
    if (frame < 0 || frame >= o->frames.count) return out;
    // Lines past lastValidLine are left out, even though the array may still hold records for
    // them.
    const int32_t last = std::min(o->editState->lastValidLine, o->lines.count - 1);
    for (int32_t k = 0; k <= last; k++) {
        TextLineRecord *l = o->lines.items[k];
        if (l->frameIndex != frame || l->paragraphIndex < 0 || l->paragraphIndex >= o->paragraphs.count) continue;
        FrameLine f;
        f.line = l;
        f.paragraph = o->paragraphs.items[l->paragraphIndex];
        // A line stores only its last character, so its first comes from the line before. If that
        // line belongs to the same paragraph and ends at 11, this one starts at 12; otherwise it
        // starts at 0. The line before counts even when it stands in another frame.
        f.first = k > 0 && o->lines.items[k - 1]->paragraphIndex == l->paragraphIndex ? o->lines.items[k - 1]->lastChar + 1 : 0;
        // The origin points at the frame's own placement matrix, so the list must not outlive the
        // frame or a change to the frames array.
        f.origin = TextMarkOrigin{l->x, l->baseline, {l->justification[0], l->justification[1], l->justification[2]},
                                  &o->frames.items[frame]->placement};
        out.push_back(f);
    }
    return out;
}

int32_t FirstParagraphOf(const std::vector<FrameLine> &lines) {
    // With no lines the answer is 0, so loops that start here cover the whole text.
    return lines.empty() ? 0 : lines.front().line->paragraphIndex;
}

// Takes a drawing point back through the frame's placement, into the space where line x and
// baseline are kept. An index outside the frames leaves the point as it was.
void MapIntoFrame(const TextObject *o, int32_t frame, int32_t *x, int32_t *y) {
    if (frame < 0 || frame >= o->frames.count) return;
    POINT q = {*x, *y};
    MtxInverseTransformPoints(&q, &o->frames.items[frame]->placement, 1);
    *x = q.x;
    *y = q.y;
}

// Clearing the pointers and counts after freeing lets this run again on the same record, as
// happens when one drag follows another.
void FreeOffsetPath(TextShapingRecord *s) {
    std::free(s->offsetPoints);
    std::free(s->offsetNodeTypes);
    std::free(s->pointLengths);
    s->offsetPoints = nullptr;
    s->offsetNodeTypes = nullptr;
    s->pointLengths = nullptr;
    s->offsetPointCount = 0;
    s->offsetLength = 0;
}

// Orders the corners with y growing upwards, so top is the larger y. Corners (10, 5) and (2, 9)
// give left 2, top 9, right 10, bottom 5, whichever way the band was pulled.
WorldRect Normalised(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return WorldRect{std::min(left, right), std::max(top, bottom), std::max(left, right), std::min(top, bottom)};
}

}  // namespace

TextShapingRecord *GetTextShapingRecord(TextObject *o) {
    if (!o || !o->editState) return nullptr;
    // calloc leaves the path pointers null and the flags clear, so a fresh record can go straight
    // to FreeOffsetPath.
    if (!o->editState->shapingRecord) o->editState->shapingRecord = std::calloc(1, sizeof(TextShapingRecord));
    return static_cast<TextShapingRecord *>(o->editState->shapingRecord);
}

void FreeTextShapingRecord(TextObject *o) {
    if (!o || !o->editState || !o->editState->shapingRecord) return;
    // The path arrays are owned by the record and have to go first, while their pointers can still
    // be read.
    FreeOffsetPath(static_cast<TextShapingRecord *>(o->editState->shapingRecord));
    std::free(o->editState->shapingRecord);
    o->editState->shapingRecord = nullptr;
}

void GetShapingPickBox(TextObject *o, CGIContext *ctx, RECT *box) {
    const TextClientDescriptor &d = o->environment->descriptor;
    // The half size of the box comes from one of two descriptor fields, chosen by whether edit
    // mode 3 is on. With a context it is scaled from device to logical units; without one it is
    // used as it stands.
    const int32_t h = EditMode(o) == 3 ? d.version : d.reserved;
    int32_t hx = ctx ? std::abs(CGIScaleDPtoLPX(ctx, h)) : h, hy = ctx ? std::abs(CGIScaleDPtoLPY(ctx, h)) : h;
    // Scaling can round down to 0, so each half size is held to at least 1 and the box keeps an
    // extent.
    if (hx < 1) hx = 1;
    if (hy < 1) hy = 1;
    *box = RECT{-hx, -hy, hx, hy};
}

int RedrawTextLines(TextObject *o, CGIContext *ctx, int32_t frameIndex) {
    const int mode = EditMode(o);
    // These modes show no marks, so there is nothing to draw and the call counts as done. A 0 is
    // kept for a frame without lines.
    if (!ctx || mode == 1 || mode == 2 || (mode == 0 && !IsFreeText(o))) return 1;
    const std::vector<FrameLine> lines = LinesOfFrame(o, ShapingFrame(o, frameIndex));
    if (lines.empty()) return 0;
    RECT box;
    GetShapingPickBox(o, ctx, &box);
    for (const FrameLine &f : lines)
        DrawShapingMarks(f.paragraph, ctx, &box, f.first, f.line->lastChar, &f.origin, mode == 3);
    return 1;
}

int ClearShapingMarks(TextObject *o, CGIContext *ctx, int clearChars, int clearBullets) {
    const std::vector<FrameLine> lines = LinesOfFrame(o, ShapingFrame(o, -1));
    if (lines.empty()) return 0;
    // Runs on to the last paragraph of the text, so marks in paragraphs beyond this frame are
    // cleared too.
    for (int32_t k = FirstParagraphOf(lines); k < o->paragraphs.count; k++) {
        TextParagraph *p = o->paragraphs.items[k];
        for (int32_t i = 0; i < p->charCount; i++) {
            TextCell *c = p->Cell(i);
            const bool bullet = TextCharStore::CellKind(c) == CELL_KIND_BULLET;
            // Bullets and ordinary characters obey separate switches, so one kind can lose its
            // marks while the other keeps them.
            if (bullet ? clearBullets : clearChars) c->cellFlags &= ~CELL_SHAPING_MARK;
        }
    }
    o->editState->editFlags |= 0x2;
    RedrawTextLines(o, ctx, -1);
    return 1;
}

bool PickShapingMark(TextObject *o, CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int action, int *bullet, int *marked) {
    const int32_t frame = ShapingFrame(o, -1);
    const std::vector<FrameLine> lines = LinesOfFrame(o, frame);
    const WorldRect r = Normalised(left, top, right, bottom);
    // The sum is taken in 64 bits because two large coordinates of the same sign could overflow
    // 32.
    int32_t x = static_cast<int32_t>((static_cast<int64_t>(left) + right) / 2);
    int32_t y = static_cast<int32_t>((static_cast<int64_t>(top) + bottom) / 2);
    MapIntoFrame(o, frame, &x, &y);
    // The character whose origin lies nearest the pick point.
    const FrameLine *hit = nullptr;
    int32_t index = -1, hitPen = 0;
    double best = DBL_MAX;
    for (const FrameLine &f : lines) {
        TextStyleAccess s(f.paragraph, f.paragraph->styleNumber);
        int32_t pen = f.line->x;
        for (int32_t i = f.first; i <= f.line->lastChar && i < f.paragraph->charCount; i++) {
            POINT q;
            f.paragraph->GetCharPosition(i, i, i + 1, pen, f.line->baseline, f.origin.justify, &q, 1, 0);
            // The pen moves on before the test below, so a skipped blank still pushes the
            // following characters along.
            pen += f.paragraph->GetCharAdvance(i, f.origin.justify, s.Get());
            // Codes up to 32, the space and the control characters, cannot be picked, except where
            // the cell is a bullet.
            if (f.paragraph->Cell(i)->code <= 32 && TextCharStore::CellKind(f.paragraph->Cell(i)) != CELL_KIND_BULLET)
                continue;
            const double distance = (double(q.x) - x) * (double(q.x) - x) + (double(q.y) - y) * (double(q.y) - y);
            // Squared distances are enough for comparing, and on a tie the earlier character
            // stays. The pen has already passed this character, so its advance is taken off again:
            // with a start of 160 and an advance of 70 the pen is at 230, and hitPen becomes 160.
            if (distance < best) best = distance, hit = &f, index = i, hitPen = pen - f.paragraph->GetCharAdvance(i, f.origin.justify, s.Get());
        }
    }
    if (!hit || index >= hit->paragraph->charCount) return false;
    POINT at;
    hit->paragraph->GetCharPosition(index, hit->first, hit->line->lastChar + 1, hit->line->x, hit->line->baseline,
                                    hit->origin.justify, &at, 1, 0);
    // (The walk above found the same origin; this is the position the marks are drawn at.)
    if (IsVerticalText(o)) {
        TextStyleAccess s(hit->paragraph, hit->paragraph->styleNumber);
        // In vertical text the tested point lies one advance further along x than the character's
        // position.
        at.x += hit->paragraph->GetCharAdvance(index, hit->origin.justify, s.Get());
    }
    MtxTransformPoints(&at, hit->origin.matrix, 1);
    // The nearest character was sought in frame space, but the pick rectangle is in drawing space,
    // so the point is transformed before the test. A miss returns before bullet and marked are
    // written.
    if (!WorldRectPtIn(&r, at.x, at.y)) return false;
    if (action == 3) {
        const TextCell *c = hit->paragraph->Cell(index);
        if (bullet) *bullet = TextCharStore::CellKind(c) == CELL_KIND_BULLET;
        if (marked) *marked = (c->cellFlags & CELL_SHAPING_MARK) != 0;
    } else {
        SetShapingMark(hit->paragraph, index, action, bullet, marked);
    }
    o->editState->editFlags |= 0x2;
    if (ctx) {
        RECT box;
        GetShapingPickBox(o, ctx, &box);
        TextMarkOrigin one = hit->origin;
        one.x = hitPen;  // the marks are walked from the given character on
        DrawShapingMarks(hit->paragraph, ctx, &box, index, index, &one, EditMode(o) == 3);
    }
    return true;
}

bool TestShapingMarkAt(TextObject *o, int32_t left, int32_t top, int32_t right, int32_t bottom, int *bullet,
                       int *marked) {
    // Action 3 changes no mark, and the null context keeps the pick from drawing.
    return PickShapingMark(o, nullptr, left, top, right, bottom, 3, bullet, marked);
}

int MarkShapingCharsInRect(TextObject *o, CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const std::vector<FrameLine> lines = LinesOfFrame(o, ShapingFrame(o, -1));
    if (lines.empty()) return 0;
    const WorldRect r = Normalised(left, top, right, bottom);
    // The rectangle stays in drawing space, and each line's matrix goes along with it for the
    // comparison.
    for (const FrameLine &f : lines)
        MarkCharactersInRect(f.paragraph, f.origin.matrix, &r, f.first, f.line->lastChar, &f.origin);
    RedrawTextLines(o, ctx, -1);
    return 1;
}

int BeginShapingDrag(TextObject *o, int32_t x, int32_t y) {
    TextShapingRecord *s = GetTextShapingRecord(o);
    if (!s || !o->paragraphs.count) return 0;
    MapIntoFrame(o, 0, &x, &y);
    s->dragOriginX = x;
    s->dragOriginY = y;
    TextPathRecord *r = HasTextPath(o) ? GetTextPathRecord(o) : nullptr;
    if (r) {
        TextParagraph *p = o->paragraphs.items[0];
        // The pending shift starts at zero, so nothing left from an earlier drag is added to this
        // one.
        p->paraFlags = (p->paraFlags | PARA_SHIFT_PENDING) & ~PARA_SHIFT_DROPS_Y;
        p->pendingShiftX = p->pendingShiftY = 0;
        // The baseline path in frame 0's space, on the side the text stands on.
        FreeOffsetPath(s);
        TextPathPlan plan;
        StartTextPathPlan(r, &plan);
        TextPathGeometry g;
        if (!BuildTextPathGeometry(r, o->frames.count ? &o->frames.items[0]->placement : nullptr,
                                   TextPathBaseline(p, &r->header) * plan.direction, &g))
            return 0;
        // The record takes over the arrays built in g, and FreeOffsetPath releases them later.
        s->offsetPointCount = g.count;
        s->offsetPoints = g.points;
        s->offsetNodeTypes = g.nodeTypes;
        s->pointLengths = g.lengths;
        s->offsetLength = g.length;
        // Notes where along the baseline the drag began, as the point of the path nearest to the
        // mouse.
        BezFindNearestPoint(g.points, g.nodeTypes, g.count, g.lengths, x, y, &s->dragArcPosition, nullptr);
    } else {
        const std::vector<FrameLine> lines = LinesOfFrame(o, ShapingFrame(o, -1));
        for (int32_t k = FirstParagraphOf(lines); k < o->paragraphs.count; k++) {
            TextParagraph *p = o->paragraphs.items[k];
            p->paraFlags = (p->paraFlags | PARA_SHIFT_PENDING) & ~PARA_SHIFT_DROPS_Y;
            p->pendingShiftX = p->pendingShiftY = 0;
        }
    }
    // With the started flag clear, the first tracking call knows there is no earlier feedback to
    // remove.
    s->dragFlags &= ~(SHAPING_DRAG_STARTED | SHAPING_DRAG_XOR);
    return 1;
}

int TrackShapingDrag(TextObject *o, CGIContext *ctx, int32_t x, int32_t y, int dropVertical, int xorFeedback) {
    TextShapingRecord *s = GetTextShapingRecord(o);
    if (!s) return 0;
    MapIntoFrame(o, 0, &x, &y);
    const int32_t frame = ShapingFrame(o, -1);
    const std::vector<FrameLine> lines = LinesOfFrame(o, frame);
    if (lines.empty()) return 0;
    if (!(s->dragFlags & SHAPING_DRAG_STARTED)) {
        s->dragFlags |= SHAPING_DRAG_STARTED;
    } else if (ctx) {
        // Earlier feedback has to be dealt with before the shift changes, while it can still be
        // drawn in the same place. XOR feedback vanishes when drawn a second time, and the stored
        // flag tells which way it was drawn.
        if (s->dragFlags & SHAPING_DRAG_XOR) DrawTextRunLines(o, ctx, frame, 0, 0, 0, 0);
        else RedrawTextLines(o, ctx, frame);
    }
    TextPathRecord *r = HasTextPath(o) ? GetTextPathRecord(o) : nullptr;
    if (r) {
        // On a path the origin follows the mouse at every call, whereas the plain shift below
        // keeps the starting point.
        s->dragOriginX = x;
        s->dragOriginY = y;
        if (MoveTextAlongPath(o->paragraphs.items[0], r, s, POINT{x, y})) DropTextPathPlacement(o);
    } else {
        int32_t last = -1;
        for (const FrameLine &f : lines) {
            // A paragraph with several lines in the frame needs its shift set only once, and its
            // lines follow one another in the list.
            if (f.line->paragraphIndex == last) continue;
            last = f.line->paragraphIndex;
            TextParagraph *p = f.paragraph;
            p->paraFlags = dropVertical ? (p->paraFlags | PARA_SHIFT_DROPS_Y) : (p->paraFlags & ~PARA_SHIFT_DROPS_Y);
            // The shift is the whole way from the start and not a step from the last call. A drag
            // begun at (100, 50) and now at (130, 45) gives 30 and -5, so repeated calls do not
            // add up rounding.
            p->pendingShiftX = x - s->dragOriginX;
            p->pendingShiftY = y - s->dragOriginY;
        }
    }
    if (ctx) {
        if (xorFeedback) DrawTextRunLines(o, ctx, frame, 0, 0, 0, 0);
        else RedrawTextLines(o, ctx, frame);
    }
    // Remembers how this feedback was drawn, so that the next call can remove it the same way.
    s->dragFlags = xorFeedback ? (s->dragFlags | SHAPING_DRAG_XOR) : (s->dragFlags & ~SHAPING_DRAG_XOR);
    o->editState->editFlags |= 0x1 | 0x2;
    return 1;
}

int EndTextInteraction(TextObject *o, int apply) {
    if (!o || !o->editState || !o->paragraphs.count) return 0;
    TextPathRecord *r = HasTextPath(o) ? GetTextPathRecord(o) : nullptr;
    if (r) {
        // Tracking has already moved the characters along the path, so 0 is passed here and the
        // caller's apply plays no part.
        ApplyShapingDrag(o->paragraphs.items[0], 0);
        r->header.fixedStart = 1;
        if (o->editState->shapingRecord) FreeOffsetPath(static_cast<TextShapingRecord *>(o->editState->shapingRecord));
        return 1;
    }
    const int32_t frame = ShapingFrame(o, -1);
    const std::vector<FrameLine> lines = LinesOfFrame(o, frame);
    int ok = 1;
    bool realign = false;
    for (int32_t k = FirstParagraphOf(lines); k < o->paragraphs.count; k++) {
        TextParagraph *p = o->paragraphs.items[k];
        for (int32_t i = 0; i < p->charCount; i++) {
            TextCell *c = p->Cell(i);
            // The work mark is made to match the shaping mark in every cell, clearing stale ones,
            // before the drag is applied to the paragraph.
            c->cellFlags = (c->cellFlags & CELL_SHAPING_MARK) ? (c->cellFlags | CELL_WORK_MARK) : (c->cellFlags & ~CELL_WORK_MARK);
        }
        // A paragraph that fails does not stop the others, but the call then returns 0.
        if (!ApplyShapingDrag(p, apply)) ok = 0;
        TextStyleAccess s(p, p->styleNumber);
        if (s.Get()->alignment == 1) realign = true;
    }
    // One paragraph with alignment 1 is enough to change the state of all the frame's lines; free
    // text is left alone.
    if (!IsFreeText(o) && realign)
        for (const FrameLine &f : lines) SetTextLineState(f.line, 2);
    o->editState->editFlags |= 0x2;
    return ok;
}
