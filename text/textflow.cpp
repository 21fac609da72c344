/* Line layout: paragraphs into line records, frame by frame and column by column. Lines
 * carry a layout state; a pass walks on from the last valid line, re-breaking only what
 * its state asks for and stopping the spread of work as soon as a line ends and sits
 * as it did before. */
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/text.h"
#include "base/base.h"

namespace {

// Breaks paragraphs into lines and places them in columns, with y falling from 0 at a frame's top.
// EnsureTextLayout creates an iterator and calls LayoutTextLines until the cursor passes the
// wanted frame; each call steps over valid lines or runs RectangularStep or ShapedStep. Those
// measure with LineAdvance, leave a full column through NextColumn, store through StoreLine and go
// on through AdvanceCursor. The shared lastValidLine must agree with the iterator's cursor, or
// LINE_ITER_REREAD has to be set. State 0 keeps a line, 1 only places it again, 2 breaks it again,
// 3 also spreads to the next line.
int32_t RoundDiv(int64_t num, int64_t den) {
    if (den == 0) return 0;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Halves round away from zero: 7 / 2 gives (7 + 1) / 2 = 4, and -7 / 2 gives (-7 - 1) / 2 =
    // -4.
    const int64_t q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
    return static_cast<int32_t>(q);
}

bool IsShapedFrame(const TextFlowFrame *f) { return !(f->flowFlags & FLOW_RECTANGULAR); }

// Free text that is not edited in place has no fixed size: RectangularStep widens its column and
// lowers its bottom instead of moving lines on.
bool UnboundedFreeText(const TextObject *o) {
    const uint32_t flags = o->frameRecord->frameFlags;
    return (flags & FRAME_FREE_TEXT) && !(flags & FRAME_IN_PLACE);
}

// An index outside the list gives null, which the steps take as the end of the frames.
TextFlowFrame *FrameAt(TextObject *o, int32_t index) {
    return index >= 0 && index < o->frames.count ? o->frames.items[index] : nullptr;
}

int ColumnCount(const TextFlowFrame *f) {
    int c = f->columnCount;
    if (c < 1) c = 1;
    if (c > TEXT_MAX_COLUMNS) c = TEXT_MAX_COLUMNS;
    return c;
}

// Sums width and gap of the columns before this one: with widths of 100 and gaps of 10, column 2
// starts at 220.
int32_t ColumnLeft(const TextFlowFrame *f, int column) {
    int64_t left = 0;
    for (int c = 0; c < column && c < TEXT_MAX_COLUMNS; c++) left += static_cast<int64_t>(f->columns[c][0]) + f->columns[c][1];
    return static_cast<int32_t>(left);
}

/* The width lines are broken to: the column's, or for free text the widest line. */
int32_t ColumnWidth(TextObject *o, const TextLineRecord &w) {
    if (o->frameRecord->frameFlags & FRAME_FREE_TEXT) return o->frames.count ? o->frames.items[0]->columns[0][0] : 0;
    const TextFlowFrame *f = FrameAt(o, w.frameIndex);
    if (!f) return 0;
    const int c = w.columnIndex < 0 ? 0 : w.columnIndex;
    return f->columns[c < TEXT_MAX_COLUMNS ? c : TEXT_MAX_COLUMNS - 1][0];
}

/* The top of a frame: 0 for a rectangle, the top of the outline for a shape; 0 when a
 * crossing table cannot be made. */
int FrameTop(TextFlowFrame *f, int32_t *top) {
    *top = 0;
    if (!IsShapedFrame(f)) return 1;
    // The table is built on first use and stays with the frame, so ShapedStep may read it once
    // FrameTop has succeeded.
    if (!f->crossingTable) {
        f->crossingTable = BuildCrossingTable(f->ShapePoints(), f->nodeTypes, f->bottom);
        if (!f->crossingTable) return 0;
    }
    *top = CrossingTableTop(f->crossingTable);
    return 1;
}

// The distances in effect for one paragraph, still raw: they mean nothing without `unit`, which
// Distance applies.
struct Spacing {
    uint32_t lineSpacing, spaceBefore, spaceAfter, unit;
};

// Each field is chosen by itself: the active override wins where its group bit is set, otherwise
// the style's value holds.
Spacing SpacingOf(TextParagraph *p) {
    TextStyleAccess s(p, p->styleNumber);
    const TextFormatRecord *f = s.Get(), *ov = p->ActiveOverride();
    Spacing v;
    v.lineSpacing = (ov && (ov->groupMask & TF_LINE_SPACING)) ? ov->lineSpacing : f->lineSpacing;
    v.spaceBefore = (ov && (ov->groupMask & TF_SPACE_BEFORE)) ? ov->spaceBefore : f->spaceBefore;
    v.spaceAfter = (ov && (ov->groupMask & TF_SPACE_AFTER)) ? ov->spaceAfter : f->spaceAfter;
    v.unit = (ov && (ov->groupMask & TF_SPACING_UNIT)) ? ov->spacingUnit : f->spacingUnit;
    return v;
}

/* A distance read through its spacing unit. */
int32_t Distance(uint32_t value, uint32_t unit, int32_t previousDepth, int32_t height, int32_t maxSize) {
    // Units 0 and 2 hold millionths, of the previous depth plus this height or of the largest font
    // size; unit 1 is an absolute distance. With unit 0, value 1200000, depth 20 and height 80
    // give 120. The product is formed in 64 bits because it can exceed 32.
    switch (unit) {
        case 0:
            return static_cast<int32_t>(
                RoundDiv(static_cast<int64_t>(value) * (static_cast<int64_t>(previousDepth) + height), 1000000));
        case 1:
            return static_cast<int32_t>(value);
        case 2:
            return RoundDiv(static_cast<int64_t>(value) * maxSize, 1000000);
        default:
            return 0;
    }
}

/* The advance from the band top to the baseline of `line` (its paragraph, last
 * character, height and depth set) after `previous`. */
int32_t LineAdvance(TextObject *o, const TextLineRecord &line, const TextLineRecord *previous) {
    TextParagraph *p = o->paragraphs.items[line.paragraphIndex];
    const Spacing s = SpacingOf(p);
    if (previous->frameIndex == line.frameIndex && previous->columnIndex == line.columnIndex) {
        // Inside a paragraph only the line spacing counts, and the font size is taken from this
        // line's characters alone, which begin after the previous line's last one.
        if (previous->paragraphIndex == line.paragraphIndex) {
            const int32_t maxSize = p->GetMaxFontSize(previous->lastChar + 1, line.lastChar + 1);
            return Distance(s.lineSpacing, s.unit, previous->depth, line.height, maxSize);
        }
        const int32_t maxSize = p->GetMaxFontSize(0, line.lastChar + 1);
        int32_t after = 0;
        // The previous record may name a paragraph that is no longer in the list; its space after
        // then counts as 0.
        if (previous->paragraphIndex >= 0 && previous->paragraphIndex < o->paragraphs.count) {
            const Spacing ps = SpacingOf(o->paragraphs.items[previous->paragraphIndex]);
            after = Distance(ps.spaceAfter, ps.unit, previous->depth, line.height, maxSize);
        }
        const int32_t before = Distance(s.spaceBefore, s.unit, previous->depth, line.height, maxSize);
        // Between paragraphs the larger distance holds, not the sum: 30 after and 50 before give
        // 50.
        return after > before ? after : before;
    }
    // From here on the line is the first of its column. There is no line above to measure from, so
    // unit 0 uses the plain height and ignores the line spacing value. Unbounded free text with
    // edit flag 0x80 set gets 0, which puts the baseline on the band top.
    const uint32_t flags = o->frameRecord->frameFlags;
    if (!(flags & FRAME_FREE_TEXT) || (flags & FRAME_IN_PLACE) || !(o->editState->editFlags & 0x80)) {
        if (s.unit == 0) return line.height;
        if (s.unit == 1) return static_cast<int32_t>(s.lineSpacing);
        if (s.unit == 2) return RoundDiv(static_cast<int64_t>(s.lineSpacing) * p->GetMaxFontSize(0, line.lastChar + 1), 1000000);
        return 0;
    }
    return 0;
}

void SetState(TextLineRecord *l, int state) { SetTextLineState(l, state); }

/* Stores a copy of `line` at `index`: lines of earlier paragraphs there go first, a line
 * of the same paragraph is overwritten, before any other a new record goes in. */
TextLineRecord *StoreLine(TextObject *o, int32_t index, const TextLineRecord &line) {
    TextPtrArray<TextLineRecord> &a = o->lines;
    // RemoveAt closes the gap, so the same index is tested again until a record of this paragraph
    // or a later one stands there.
    while (index < a.count && a.items[index]->paragraphIndex < line.paragraphIndex) {
        delete a.items[index];
        a.RemoveAt(index);
    }
    if (index < a.count && a.items[index]->paragraphIndex == line.paragraphIndex) {
        *a.items[index] = line;
        return a.items[index];
    }
    TextLineRecord *r = new (std::nothrow) TextLineRecord(line);
    if (!r) return nullptr;
    if (!a.InsertAt(index < a.count ? index : a.count, r)) {
        delete r;
        return nullptr;
    }
    return r;
}

// Removes from the end so that nothing has to shift; the record at `index` stays, and -1 empties
// the list.
void DeleteLinesAfter(TextObject *o, int32_t index) {
    while (o->lines.count > index + 1) {
        delete o->lines.items[o->lines.count - 1];
        o->lines.count--;
    }
}

/* Height and depth of the line's characters. */
void LineMetrics(TextParagraph *p, int32_t start, int32_t last, TextLineRecord *w) {
    int32_t m[2] = {0, 0};
    p->GetRangeMetrics(start, last + 1, m);
    w->height = m[0];
    w->depth = m[1];
}

// BreakLine and the metrics work on measured characters, so the cursor calls this whenever it
// enters a paragraph.
int EnsureMeasured(TextParagraph *p) {
    if (p->paraFlags & PARA_MEASURED) return 1;
    return p->Measure(0, p->charCount - 1);
}

/* After a line or band ends at `last` of its paragraph: the cursor moves on; at the end
 * of the text every later line record goes. */
void AdvanceCursor(TextObject *o, TextLineIterator *it, int32_t last, int downstream) {
    TextEditState *es = o->editState;
    const int32_t next = es->lastValidLine + 1;
    if (next < o->lines.count) {
        TextLineRecord *n = o->lines.items[next];
        const int now = GetTextLineState(n);
        // The state is only raised here: a line already waiting at 2 stays at 2 even if this step
        // asks for just 1 or 0.
        SetState(n, downstream > now ? downstream : now);
        // The next record starts a band of its own now; with the flag left on, LayoutTextLines
        // would skip it as part of this band.
        n->lineFlags &= ~LINE_FURTHER_SEGMENT;
    }
    it->previousLine = o->lines.items[es->lastValidLine];
    TextParagraph *p = o->paragraphs.items[it->working.paragraphIndex];
    // An empty paragraph ends here too, since its charCount - 1 is -1.
    if (last >= p->charCount - 1) {
        if (it->working.paragraphIndex + 1 < o->paragraphs.count) {
            it->working.paragraphIndex++;
            it->charPos = 0;
            EnsureMeasured(o->paragraphs.items[it->working.paragraphIndex]);
        } else {
            DeleteLinesAfter(o, es->lastValidLine);
            it->iteratorFlags |= LINE_ITER_END;
        }
    } else {
        it->charPos = last + 1;
    }
}

// 0 and 1 are also the results LayoutTextLines returns; STEP_NEXT_COLUMN stays inside the loops
// and means that the cursor has moved but no line was stored.
enum StepResult { STEP_FAILED = 0, STEP_DONE = 1, STEP_NEXT_COLUMN = 2 };

/* Moves the cursor to the next column or frame. Returns STEP_DONE when the step ends
 * here, STEP_NEXT_COLUMN when it goes on in the new column or frame. */
int NextColumn(TextObject *o, TextLineIterator *it, int stopAfterFrame, int broken, int downstream) {
    TextLineRecord &w = it->working;
    TextFlowFrame *f = FrameAt(o, w.frameIndex);
    if (f && w.columnIndex + 1 < ColumnCount(f)) {
        // The width and gap are those of the column being left, so this has to come before the
        // index goes up.
        it->columnLeft += f->columns[w.columnIndex][0] + f->columns[w.columnIndex][1];
        w.columnIndex++;
        it->bandTop = 0;
        if (IsShapedFrame(f) && !FrameTop(f, &it->bandTop)) return STEP_FAILED;
        return STEP_NEXT_COLUMN;
    }
    w.frameIndex++;
    w.columnIndex = 0;
    it->columnLeft = 0;
    it->bandTop = 0;
    const bool frameLeft = w.frameIndex < o->frames.count;
    // The step stops before the next line is laid out. The record after the last valid one is made
    // to carry the new frame and a pending state, so that a later pass knows work is left there.
    // lastValidLine does not move.
    if (stopAfterFrame || !frameLeft) {
        const int32_t i = o->editState->lastValidLine + 1;
        if (i < o->lines.count) {
            TextLineRecord *l = o->lines.items[i];
            l->frameIndex = w.frameIndex;
            const int now = GetTextLineState(l);
            SetState(l, downstream > now ? downstream : now);
        } else {
            TextLineRecord copy = w;
            // With the break already made, state 1 is enough for the new record; otherwise it must
            // be broken first.
            SetState(&copy, broken ? 1 : 2);
            if (!StoreLine(o, i, copy)) return STEP_FAILED;
        }
        // Text is left over but no frame is, so the pass ends although not every character has a
        // line.
        if (!frameLeft) it->iteratorFlags |= LINE_ITER_END;
        return STEP_DONE;
    }
    if (!FrameTop(FrameAt(o, w.frameIndex), &it->bandTop)) return STEP_FAILED;
    return STEP_NEXT_COLUMN;
}

int RectangularStep(TextObject *o, TextLineIterator *it, int stopAfterFrame) {
    TextEditState *es = o->editState;
    const int32_t i = es->lastValidLine + 1;
    TextLineRecord &w = it->working;
    const bool unbounded = UnboundedFreeText(o);
    // Every further round follows a move to a later column or frame; the limit only bounds the
    // loop.
    for (int guard = 0; guard < 4 * TEXT_MAX_COLUMNS * (o->frames.count + 1) + 8; guard++) {
        TextFlowFrame *f = FrameAt(o, w.frameIndex);
        if (!f) return STEP_DONE;
        // LayoutTextLines gets this result and calls ShapedStep for the same cursor.
        if (IsShapedFrame(f)) return STEP_NEXT_COLUMN;  // handled by the shaped step
        TextParagraph *p = o->paragraphs.items[w.paragraphIndex];
        const int32_t width = ColumnWidth(o, w);
        TextLineRecord *old = i < o->lines.count ? o->lines.items[i] : nullptr;
        int state = 2;
        // The old state counts only if the record has this width and paragraph and is not at 3. In
        // any other case the break cannot be reused and 2 stands.
        if (old && old->width == width && GetTextLineState(old) != 3 && old->paragraphIndex == w.paragraphIndex)
            state = GetTextLineState(old);
        int downstream = state;
        int broken = 0;
        if (state == 0) {
            // The cursor still describes the place before this line, so the next call must load it
            // again from the record.
            it->iteratorFlags |= LINE_ITER_REREAD;
            es->lastValidLine++;
            return STEP_DONE;
        }
        if (state == 1) {
            // The old record supplies the break and the metrics, but its frame and column may be
            // out of date, so the cursor's are put back.
            const int16_t frame = w.frameIndex, column = w.columnIndex;
            w = *old;
            w.frameIndex = frame;
            w.columnIndex = column;
        } else if (state == 2 || state == 3) {
            TextLineBreak b;
            const int indents = o->frameRecord->editMode != 2;
            const int r = p->BreakLine(it->charPos, width, &b, indents, indents, HasTextPath(o));
            if (!r) {
                // Not even one piece fits this width. The next column is tried from the same
                // character, as charPos has not changed.
                const int n = NextColumn(o, it, stopAfterFrame, 0, 2);
                if (n == STEP_NEXT_COLUMN) continue;
                return n;
            }
            broken = 1;
            w.lastChar = static_cast<int16_t>(b.lastIndex);
            w.lineFlags = b.hyphenated ? LINE_HYPHENATED : 0u;
            w.leftOffset = b.x;
            w.justification[0] = b.justify.lastTab;
            w.justification[1] = b.justify.wordExtra;
            w.justification[2] = b.justify.letterExtra;
            if (unbounded) {
                w.width = b.inkWidth;
                TextFlowFrame *first = o->frames.items[0];
                if (b.inkWidth > first->columns[0][0]) {
                    TextStyleAccess s0(o->paragraphs.items[0], o->paragraphs.items[0]->styleNumber);
                    const uint32_t align = s0.Get()->alignment;
                    if (align == 4 || align == 5)
                        for (int32_t k = 0; k < o->lines.count; k++)
                            if (GetTextLineState(o->lines.items[k]) < 1) SetState(o->lines.items[k], 1);
                    first->columns[0][0] = b.inkWidth;
                }
            } else {
                w.width = width;
            }
            LineMetrics(p, it->charPos, b.lastIndex, &w);
            // The line ends where it did, so the following breaks still hold and the next line
            // needs at most a new position.
            if (old && old->paragraphIndex == w.paragraphIndex && old->lastChar == w.lastChar) downstream = 1;
        } else {
            return STEP_FAILED;
        }
        // Positioning.
        const int32_t advance = LineAdvance(o, w, it->previousLine);
        int32_t bandTop = it->bandTop - advance;
        int32_t baseline = bandTop;
        const int32_t bottom = baseline - w.depth;
        // Both values are negative inside the frame. From band top -80, an advance of 30 and a
        // depth of 8 give baseline -110 and bottom -118; a frame bottom of -115 is then passed and
        // the line does not fit.
        if (bottom < f->bottom || bottom > 0) {
            const bool firstOfFrame = it->previousLine->frameIndex != w.frameIndex;
            if (unbounded && bottom <= 0) {
                f->bottom = bottom;
            } else if (o->frameRecord->editMode == 2 && firstOfFrame) {
                // In this edit mode the first line of a frame stays even when it is too tall, and
                // it sits with its depth on the frame's bottom edge.
                baseline = f->bottom + w.depth;
                bandTop = f->bottom;
            } else {
                const int n = NextColumn(o, it, stopAfterFrame, broken, downstream);
                if (n == STEP_NEXT_COLUMN) continue;
                return n;
            }
        }
        it->bandTop = bandTop;
        w.baseline = baseline;
        w.x = it->columnLeft + w.leftOffset;
        // The shift grows in proportion to the way down: with bottom -200 and shift 40, a baseline
        // at -50 moves x by 10. A bottom of 0 is left out because it would be the divisor.
        if (f->bottom != 0 && f->bottomShift) w.x += RoundDiv(static_cast<int64_t>(baseline) * f->bottomShift, f->bottom);
        // Same end, baseline and depth: nothing below is affected and the spread stops. This must
        // be tested before StoreLine, which may overwrite or delete `old`.
        if (downstream == 1 && old && old->baseline == w.baseline && old->depth == w.depth) downstream = 0;
        SetState(&w, 0);
        w.lineFlags &= ~LINE_FURTHER_SEGMENT;
        if (!StoreLine(o, i, w)) return STEP_FAILED;
        // AdvanceCursor finds the stored line and the one after it through lastValidLine, so this
        // is set first.
        es->lastValidLine = i;
        AdvanceCursor(o, it, w.lastChar, downstream);
        return STEP_DONE;
    }
    return STEP_FAILED;
}

// Lays out one band of a shaped frame: it tries baselines further and further down until at least
// one interval between the outlines takes text. Each filled interval becomes a line record, and
// all records after the first carry LINE_FURTHER_SEGMENT.
int ShapedStep(TextObject *o, TextLineIterator *it, int stopAfterFrame) {
    TextEditState *es = o->editState;
    const int32_t i = es->lastValidLine + 1;
    TextLineRecord &w = it->working;
    for (int guard = 0; guard < 4 * TEXT_MAX_COLUMNS * (o->frames.count + 1) + 8; guard++) {
        TextFlowFrame *f = FrameAt(o, w.frameIndex);
        if (!f) return STEP_DONE;
        if (!IsShapedFrame(f)) return STEP_NEXT_COLUMN;
        int32_t top = 0;
        if (!FrameTop(f, &top)) return STEP_FAILED;
        const int32_t shapeBottom = CrossingTableBottom(f->crossingTable);
        TextParagraph *p = o->paragraphs.items[w.paragraphIndex];
        // The last character of the band that stood here before, found at its last segment; -2
        // matches no real index when there was none.
        int32_t expected = -2;
        if (i < o->lines.count && o->lines.items[i]->paragraphIndex == w.paragraphIndex) {
            int32_t k = i;
            while (k + 1 < o->lines.count && (o->lines.items[k + 1]->lineFlags & LINE_FURTHER_SEGMENT)) k++;
            expected = o->lines.items[k]->lastChar;
        }
        int32_t m[2] = {0, 0};
        p->GetRangeMetrics(it->charPos, it->charPos + 1, m);
        const int32_t h = m[0] > 0 ? m[0] : 1;
        // A step of at least one unit, so that the search always moves down.
        const int32_t step = h / 10 > 0 ? h / 10 : 1;
        // The height of the character at the cursor is only a first guess. With h = 100 the first
        // try has its baseline 100 below the band top, a band 95 high and steps of 10.
        int32_t advance = h, bandHeight = h - 5;
        bool nextColumn = false;
        int segments = 0;
        TextLineRecord bandLines[TEXT_MAX_CROSSINGS];
        int32_t bandLast = -1;
        for (;;) {
            const int32_t baseline = it->bandTop - advance;
            // The trial baseline has left the shape, so this column can take no more text.
            if (baseline < shapeBottom) {
                nextColumn = true;
                break;
            }
            int32_t iv[2 * TEXT_MAX_CROSSINGS];
            const int r = BandIntervals(f, iv, baseline + bandHeight, baseline, w.columnIndex);
            // -2 asks for a slightly lower try, any other negative result ends the column, and 0
            // means no interval at this height, where the search goes down twice as fast.
            if (r == -2) {
                advance += step;
                continue;
            }
            if (r < 0) {
                nextColumn = true;
                break;
            }
            if (r == 0) {
                advance += 2 * step;
                continue;
            }
            // Each interval takes two entries, its left and right end, so r = 4 means two segments
            // side by side.
            const int count = r / 2;
            segments = 0;
            int32_t pos = it->charPos;
            bool retry = false;
            // An empty paragraph counts as one character here, so that it still gets a line.
            for (int k = 0; k < count && pos < (p->charCount > 0 ? p->charCount : 1); k++) {
                TextLineBreak b;
                const int32_t x0 = iv[2 * k], x1 = iv[2 * k + 1];
                const int indents = o->frameRecord->editMode != 2;
                // The first indent flag goes to the first segment that takes text, the other one
                // only to the last interval of the band. An interval too narrow for any text is
                // passed over.
                if (!p->BreakLine(pos, x1 - x0, &b, indents && segments == 0, indents && k == count - 1,
                                  HasTextPath(o)))
                    continue;
                TextLineRecord &s = bandLines[segments];
                s = w;
                s.lastChar = static_cast<int16_t>(b.lastIndex);
                s.lineFlags = (b.hyphenated ? LINE_HYPHENATED : 0u) | (segments ? LINE_FURTHER_SEGMENT : 0u);
                s.leftOffset = b.x;
                s.justification[0] = b.justify.lastTab;
                s.justification[1] = b.justify.wordExtra;
                s.justification[2] = b.justify.letterExtra;
                s.width = x1 - x0;
                LineMetrics(p, pos, b.lastIndex, &s);
                s.x = b.x + x0;
                if (segments == 0) {
                    const int32_t need = LineAdvance(o, s, it->previousLine);
                    // The real advance is known only after a break. If it is larger than the
                    // trial, as 120 against 100, the band is tried again lower, since the outline
                    // may leave other intervals there. The advance only grows, so this cannot go
                    // back and forth.
                    if (need > advance) {
                        advance = need;
                        bandHeight = need - 5;
                        retry = true;
                        break;
                    }
                }
                segments++;
                bandLast = b.lastIndex;
                pos = b.lastIndex + 1;
                if (b.lastIndex >= p->charCount - 1) break;
            }
            if (retry) continue;
            // There were intervals but none could take text; a lower band may be wider.
            if (segments == 0) {
                advance += step;
                continue;
            }
            break;
        }
        if (nextColumn) {
            const int n = NextColumn(o, it, stopAfterFrame, 0, 2);
            if (n == STEP_NEXT_COLUMN) continue;
            return n;
        }
        // The band top now is this band's baseline, from which the next advance is measured.
        it->bandTop -= advance;
        // The line the band's last segment replaces: unchanged end and bottom stop the work.
        const int32_t lastIndex = i + segments - 1;
        bool same = false;
        if (lastIndex < o->lines.count) {
            const TextLineRecord *old = o->lines.items[lastIndex];
            const TextLineRecord &now = bandLines[segments - 1];
            // The comparison reads the old record, so it has to come before the loop below
            // overwrites it.
            same = old->paragraphIndex == now.paragraphIndex && old->lastChar == expected && expected == bandLast &&
                   old->baseline - old->depth == it->bandTop - now.depth;
        }
        for (int k = 0; k < segments; k++) {
            // All segments of a band share one baseline, whatever their own heights are.
            bandLines[k].baseline = it->bandTop;
            SetState(&bandLines[k], 0);
            if (!StoreLine(o, i + k, bandLines[k])) return STEP_FAILED;
        }
        es->lastValidLine = i + segments - 1;
        AdvanceCursor(o, it, bandLast, same ? 0 : 2);
        return STEP_DONE;
    }
    return STEP_FAILED;
}

}  // namespace

TextLineIterator *CreateLineIterator(TextObject *object) {
    TextLineIterator *it = new (std::nothrow) TextLineIterator;
    if (!it) return nullptr;
    // InitLineIterator only clears single flag bits, so the flags must start from zero.
    std::memset(it, 0, sizeof *it);
    if (!InitLineIterator(object, it)) {
        delete it;
        return nullptr;
    }
    return it;
}

void DestroyLineIterator(TextLineIterator *iterator) { delete iterator; }

// Forces a new break of `line` and makes the line before it the last valid one, so the returned
// iterator begins there. A waiting state 3 is kept, and a negative line starts at the top. The
// result can be null, and the caller releases it with DestroyLineIterator.
TextLineIterator *StartLayoutAtLine(TextObject *object, int32_t line) {
    if (line >= 0 && line < object->lines.count && GetTextLineState(object->lines.items[line]) < 2)
        SetTextLineState(object->lines.items[line], 2);
    object->editState->lastValidLine = line - 1;
    if (object->editState->lastValidLine < -1) object->editState->lastValidLine = -1;
    return CreateLineIterator(object);
}

int InitLineIterator(TextObject *o, TextLineIterator *it) {
    it->iteratorFlags &= ~LINE_ITER_REREAD;
    std::memset(&it->blankLine, 0, sizeof it->blankLine);
    // No real frame has index -1, so the first line of the text is treated as the first of its
    // column and frame.
    it->blankLine.frameIndex = -1;
    TextEditState *es = o->editState;
    // Lines may have been removed since the last pass, so the value is brought back into the list.
    if (es->lastValidLine >= o->lines.count) es->lastValidLine = o->lines.count - 1;
    if (es->lastValidLine < 0) {
        if (o->paragraphs.count == 0 || o->frames.count == 0) {
            it->iteratorFlags |= LINE_ITER_END;
            return 1;
        }
        it->previousLine = &it->blankLine;
        std::memset(&it->working, 0, sizeof it->working);
        it->charPos = 0;
        it->columnLeft = 0;
        if (!FrameTop(o->frames.items[0], &it->bandTop)) return 0;
        return EnsureMeasured(o->paragraphs.items[0]) || 1;
    }
    TextLineRecord *last = o->lines.items[es->lastValidLine];
    it->previousLine = last;
    // Advances are measured from the baseline of the line above, so that is where the next band
    // begins.
    it->bandTop = last->baseline;
    it->working = *last;
    it->iteratorFlags &= ~LINE_ITER_END;
    TextParagraph *p = o->paragraphs.items[last->paragraphIndex];
    // The last valid line ended its paragraph, so the cursor goes to the start of the next one, or
    // to the end if there is none.
    if (last->lastChar >= p->charCount - 1) {
        if (last->paragraphIndex + 1 >= o->paragraphs.count) {
            it->iteratorFlags |= LINE_ITER_END;
            return 1;
        }
        it->working.paragraphIndex++;
        it->charPos = 0;
        EnsureMeasured(o->paragraphs.items[it->working.paragraphIndex]);
    } else {
        it->charPos = last->lastChar + 1;
        EnsureMeasured(p);
    }
    TextFlowFrame *f = FrameAt(o, it->working.frameIndex);
    it->columnLeft = f ? ColumnLeft(f, it->working.columnIndex) : 0;
    // Only the table is wanted here; the top itself is dropped, because the band top comes from
    // the last line.
    if (f && IsShapedFrame(f) && !f->crossingTable) {
        int32_t top;
        if (!FrameTop(f, &top)) return 0;
    }
    return 1;
}

int LayoutTextLines(TextObject *o, TextLineIterator *it, int stopAfterFrame) {
    TextEditState *es = o->editState;
    const int32_t i = es->lastValidLine + 1;
    // A valid line is not laid out again: the last valid line moves over it and over all further
    // segments of its band. The cursor is then stale, which the reread flag records.
    if (i < o->lines.count && GetTextLineState(o->lines.items[i]) == 0) {
        it->iteratorFlags |= LINE_ITER_REREAD;
        es->lastValidLine = i;
        while (es->lastValidLine + 1 < o->lines.count &&
               (o->lines.items[es->lastValidLine + 1]->lineFlags & LINE_FURTHER_SEGMENT))
            es->lastValidLine++;
        return 1;
    }
    if (it->iteratorFlags & LINE_ITER_REREAD) {
        it->iteratorFlags &= ~LINE_ITER_END;
        if (!InitLineIterator(o, it)) return 0;
        if (it->iteratorFlags & LINE_ITER_END) return 1;
    } else if (it->working.frameIndex != it->previousLine->frameIndex && it->working.columnIndex == 0) {
        TextFlowFrame *f = FrameAt(o, it->working.frameIndex);
        it->columnLeft = 0;
        if (f && !FrameTop(f, &it->bandTop)) return 0;
    }
    if (it->iteratorFlags & LINE_ITER_END) return 1;
    // State 3 is handed on before this line is laid out, because storing it sets its state to 0
    // and the request would end here.
    if (i + 1 < o->lines.count && i < o->lines.count && GetTextLineState(o->lines.items[i]) == 3)
        SetTextLineState(o->lines.items[i + 1], 3);
    // Goes round again when the cursor has moved to a frame of the other kind, which needs the
    // other step.
    for (int guard = 0; guard < 2 * (o->frames.count + 1); guard++) {
        TextFlowFrame *f = FrameAt(o, it->working.frameIndex);
        if (!f) {
            it->iteratorFlags |= LINE_ITER_END;
            return 1;
        }
        const int r = IsShapedFrame(f) ? ShapedStep(o, it, stopAfterFrame) : RectangularStep(o, it, stopAfterFrame);
        if (r != STEP_NEXT_COLUMN) return r;
    }
    return 0;
}

int EnsureTextLayout(TextObject *object, int32_t frameIndex) {
    for (int pass = 0; pass < 2; pass++) {
        TextLineIterator *it = CreateLineIterator(object);
        if (!it) return 0;
        int ok = 1;
        // Stops when the text ends or the cursor stands in a later frame; earlier frames are laid
        // out on the way, since their line ends decide where this one starts.
        while (!(it->iteratorFlags & LINE_ITER_END) && it->working.frameIndex <= frameIndex) {
            if (!LayoutTextLines(object, it, 1)) {
                ok = 0;
                // Leaves only the inner loop, so the iterator is still released before the failure
                // is returned.
                break;
            }
            WaitCursorStep();
        }
        DestroyLineIterator(it);
        if (!ok) return 0;
        // Free text: a wider line moved every aligned line; lay out once more.
        if (UnboundedFreeText(object) && object->lines.count && GetTextLineState(object->lines.items[0]) != 0) {
            MarkTextLines(object, 0, GetTextLineState(object->lines.items[0]));
            continue;
        }
        break;
    }
    return 1;
}
