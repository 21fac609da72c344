/* Queries on a text object: frame and line lookups, bounds, the attributes most
 * characters of a frame carry, the caret, and style requests. */
#include "text/textquery.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "fills/fills.h"
#include "text/textoutline.h"
#include "text/textparaops.h"
#include "text/textcaret.h"
#include "text/textrange.h"
#include "text/txtstyle.h"
#include "base/base.h"

namespace {

// Answers questions about a text object by going from a frame to its lines and on to paragraph
// cells. A frame's lines are taken as one contiguous run, and a line's first character is worked
// out from the line before it. The attribute and outline queries use cell marks as scratch space,
// so they change cells although they only report. Building outlines also leaves bounds in the edit
// state, which the frame bounds may read later. Style requests go to the client or to the style
// table, depending on an environment flag.
void GrowBox(RECT *box, bool *any, const RECT &r) {
    // The first rectangle replaces the box, so the zeros it started with never count as a point.
    if (!*any) {
        *box = r;
        *any = true;
        return;
    }
    if (r.left < box->left) box->left = r.left;
    if (r.right > box->right) box->right = r.right;
    // y grows upwards, so the top is the largest value and the bottom the smallest.
    if (r.top > box->top) box->top = r.top;
    if (r.bottom < box->bottom) box->bottom = r.bottom;
}

void TransformBox(const AffineMatrix *m, RECT *r) {
    // All four corners are needed: under a rotation or skew, any of them can become the outermost
    // one.
    POINT c[4] = {{r->left, r->top}, {r->right, r->top}, {r->right, r->bottom}, {r->left, r->bottom}};
    // Starts inside out so that the first corner sets every side.
    RECT out = {INT_MAX, INT_MIN, INT_MIN, INT_MAX};
    for (POINT &p : c) {
        MtxTransformPoints(&p, m, 1);
        if (p.x < out.left) out.left = p.x;
        if (p.x > out.right) out.right = p.x;
        if (p.y > out.top) out.top = p.y;
        if (p.y < out.bottom) out.bottom = p.y;
    }
    *r = out;
}

/* Marks the characters of a frame's lines with the work mark; false when none. */
void MarkFrameChars(TextObject *o, int32_t firstLine, int32_t lastLine) {
    const TextLineRecord *fl = o->lines.items[firstLine], *ll = o->lines.items[lastLine];
    int32_t fc, dummy;
    // A frame can begin in the middle of a paragraph, so the first character comes from the line
    // records and isn't assumed to be 0.
    GetLineCharRange(o, firstLine, &fc, &dummy);
    const int32_t fp = fl->paragraphIndex, lp = ll->paragraphIndex, lc = ll->lastChar;
    for (int32_t p = fp; p <= lp && p < o->paragraphs.count; p++) {
        TextParagraph *para = o->paragraphs.items[p];
        const int32_t n = para->charCount;
        if (!n) continue;
        int32_t from = 0, to = n - 1;
        if (p == fp) from = fc;
        // Keeps the range within the cells when the line's last character lies beyond them.
        if (p == lp) to = lc < n - 1 ? lc : n - 1;
        for (int32_t i = 0; i < n; i++) {
            TextCell *c = para->Cell(i);
            const bool in = i >= from && i <= to;
            // The first and last paragraphs may reach into other frames, so their cells outside
            // the range lose any old mark. Paragraphs outside fp to lp aren't touched and can keep
            // stale marks, so a reader of the marks must stay within that span.
            if (p == fp || p == lp) c->cellFlags = in ? (c->cellFlags | CELL_WORK_MARK) : (c->cellFlags & ~CELL_WORK_MARK);
            else c->cellFlags |= CELL_WORK_MARK;
        }
    }
}

// The lowest index wins a tie. Without entries the answer is -1, which callers must test before
// using it as an index.
int MostCommon(const int32_t *counts, int n) {
    int best = -1;
    for (int i = 0; i < n; i++)
        if (best < 0 || counts[i] > counts[best]) best = i;
    return best;
}

}  // namespace

// Since 0 is also the first frame's index, the result can't tell a match there from no match, or
// from an object without frames.
int32_t FindTextFrameIndex(const TextObject *o, int32_t frameId) {
    for (int32_t i = 0; i < o->frames.count; i++)
        if (o->frames.items[i]->frameId == frameId) return i;
    return 0;
}

bool FindFrameLines(const TextObject *o, int32_t frameIndex, int32_t *firstLine, int32_t *lastLine, int allLines) {
    // Lines after lastValidLine are left out unless all are asked for. The line count limits the
    // range too, since the array may be shorter.
    const int32_t end = allLines ? o->lines.count - 1
                                 : (o->editState->lastValidLine < o->lines.count - 1 ? o->editState->lastValidLine
                                                                                     : o->lines.count - 1);
    int32_t first = -1;
    for (int32_t i = 0; i <= end; i++) {
        const TextLineRecord *l = o->lines.items[i];
        // A line in state 3 ends the search, with `allLines` as well. If it comes before the
        // frame's first line, the frame counts as having none.
        if (GetTextLineState(l) == 3) return false;
        if (l->frameIndex == frameIndex) {
            first = i;
            break;
        }
    }
    if (first < 0) return false;
    // Only neighbouring lines are joined; a later line of the same frame after a gap isn't
    // included.
    int32_t last = first;
    while (last + 1 <= end && o->lines.items[last + 1]->frameIndex == frameIndex &&
           GetTextLineState(o->lines.items[last + 1]) != 3)
        last++;
    if (firstLine) *firstLine = first;
    if (lastLine) *lastLine = last;
    return true;
}

// Covers valid lines only. The first character is an index in the first paragraph and the last
// character one in the last paragraph, so the two can't be compared unless the paragraphs are the
// same. Nothing is written when the frame has no lines.
bool GetFrameTextRange(const TextObject *o, int32_t frameIndex, int32_t *firstLine, int32_t *lastLine,
                       int32_t *firstParagraph, int32_t *lastParagraph, int32_t *firstChar, int32_t *lastChar) {
    int32_t f, l;
    if (!FindFrameLines(o, frameIndex, &f, &l, 0)) return false;
    if (firstLine) *firstLine = f;
    if (lastLine) *lastLine = l;
    if (firstParagraph) *firstParagraph = o->lines.items[f]->paragraphIndex;
    if (lastParagraph) *lastParagraph = o->lines.items[l]->paragraphIndex;
    if (firstChar) GetLineCharRange(o, f, firstChar, nullptr);
    if (lastChar) *lastChar = o->lines.items[l]->lastChar;
    return true;
}

// A line stores only its last character, which is inclusive. If the line before is in the same
// paragraph and ends at 11, this one starts at 12; a paragraph's first line starts at 0.
void GetLineCharRange(const TextObject *o, int32_t line, int32_t *first, int32_t *last) {
    if (line < 0 || line >= o->lines.count) {
        // The range 0 to -1 is empty, so a loop from first to last does nothing for a bad line
        // index.
        if (first) *first = 0;
        if (last) *last = -1;
        return;
    }
    const TextLineRecord *l = o->lines.items[line];
    if (first) {
        const TextLineRecord *before = line > 0 ? o->lines.items[line - 1] : nullptr;
        *first = !before || before->paragraphIndex != l->paragraphIndex ? 0 : before->lastChar + 1;
    }
    if (last) *last = l->lastChar;
}

int GetTextFrameBounds(TextObject *o, int32_t frameIndex, RECT *bounds, int textExtent, int transform) {
    // An unknown frame gives an empty rectangle and still returns 1, so the result can't be used
    // to detect it.
    if (frameIndex < 0 || frameIndex >= o->frames.count) {
        std::memset(bounds, 0, sizeof *bounds);
        return 1;
    }
    const TextFlowFrame *f = o->frames.items[frameIndex];
    RECT r = {0, 0, 0, 0};
    if (f->flowFlags & FLOW_RECTANGULAR) {
        int32_t width = 0;
        // Adds each column's width and the gap after it, except after the last column. Two columns
        // of 100 with a gap of 10 make 210.
        for (int c = 0; c < f->columnCount; c++) width += f->columns[c][0] + (c + 1 < f->columnCount ? f->columns[c][1] : 0);
        // The frame hangs down from y = 0, so the bottom is made negative whichever sign is
        // stored.
        const RECT frame = {0, 0, width, f->bottom < 0 ? f->bottom : -f->bottom};
        r = frame;
        if (!textExtent && !IsFreeText(o)) {
            r = frame;
        } else if ((o->frameRecord->editMode & 7) == 0 && (o->editState->editFlags & 0x40)) {
            r = {o->editState->pathBounds[0], o->editState->pathBounds[1], o->editState->pathBounds[2],
                 o->editState->pathBounds[3]};
        } else {
            RECT run;
            if (GetTextRunAttributes(o, frameIndex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &run, 0) &&
                (run.left || run.right || run.top || run.bottom)) {
                // Widens the box by one unit on every side; with y upwards that means adding at
                // the top and subtracting at the bottom.
                r = {run.left - 1, run.top + 1, run.right + 1, run.bottom - 1};
            } else {
                // An all-zero box means that no characters were measured, so the frame itself is
                // used.
                r = frame;
            }
        }
    } else {
        const POINT *pts = f->ShapePoints();
        bool any = false;
        // For a frame that isn't rectangular, `bottom` holds the number of shape points, not a
        // coordinate.
        for (int32_t i = 0; pts && i < f->bottom; i++) GrowBox(&r, &any, RECT{pts[i].x, pts[i].y, pts[i].x, pts[i].y});
    }
    if (transform) TransformBox(&f->placement, &r);
    *bounds = r;
    return 1;
}

// Measures the box from the lines, then marks the frame's characters and tallies their attributes
// over all its paragraphs. Without laid-out characters it answers from the first paragraph's style
// instead. Each out-pointer may be null.
int GetTextRunAttributes(TextObject *o, int32_t F, WFillHandle **fill, WOutlineHandle **outline, int32_t *face,
                         uint32_t *styleWord, int32_t *size, int32_t *styleNumber, int32_t *charCount,
                         int32_t *visibleCount, int32_t *largestSize, RECT *bounds, int flag) {
    int32_t fl = -1, ll = -1;
    const bool single = o->paragraphs.count == 1 && o->paragraphs.items[0]->charCount == 0;
    // The layout must be brought up to date before the lines are searched. The order of the tests
    // also means that fl and ll are used only once they have been set.
    const bool laid = EnsureTextLayout(o, F) && !single && o->paragraphs.count > 0 && FindFrameLines(o, F, &fl, &ll, 0);
    if (laid) {
        if (bounds) {
            RECT box = {0, 0, 0, 0};
            bool any = false;
            const uint32_t mode = o->frameRecord->editMode & 7;
            for (int32_t L = fl; L <= ll; L++) {
                const TextLineRecord *l = o->lines.items[L];
                int32_t a, b;
                GetLineCharRange(o, L, &a, &b);
                // An empty line has no boxes and must not pull the bounds towards its origin.
                if (b < a) continue;
                TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
                const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
                RECT r;
                p->GetCharBoxes(a, b, l->x, l->baseline, j, flag, &r);
                // In modes 1 and 2 with either of the 0xc0 frame flags, the box gets one line
                // height of extra room on the right.
                if ((mode == 1 || mode == 2) && (o->frameRecord->frameFlags & 0xc0)) r.right += l->height;
                GrowBox(&box, &any, r);
            }
            *bounds = box;
        }
        // A request for bounds alone ends here and leaves the cell marks untouched.
        if (!fill && !outline && !face && !styleWord && !size && !styleNumber && !charCount && !visibleCount &&
            !largestSize)
            return 1;
        MarkFrameChars(o, fl, ll);
        int32_t marked = 0, visible = 0;
        const int32_t fp = o->lines.items[fl]->paragraphIndex, lp = o->lines.items[ll]->paragraphIndex;
        TextAttrSummary summary;
        // Cleared once, outside the paragraph loop, so that the counts build up over the whole
        // frame.
        std::memset(&summary, 0, sizeof summary);
        for (int32_t p = fp; p <= lp; p++) {
            TextParagraph *para = o->paragraphs.items[p];
            for (int32_t i = 0; i < para->charCount; i++)
                if (para->Cell(i)->cellFlags & CELL_WORK_MARK) {
                    marked++;
                    if (para->Cell(i)->code > 32) visible++;
                }
            if (fill || outline || face || styleWord || size || largestSize) {
                // The summary counts range-marked cells: they take the work marks for it.
                for (int32_t i = 0; i < para->charCount; i++) {
                    TextCell *c = para->Cell(i);
                    c->cellFlags = (c->cellFlags & CELL_WORK_MARK) ? (c->cellFlags | CELL_RANGE_MARK)
                                                                   : (c->cellFlags & ~CELL_RANGE_MARK);
                }
                SummariseMarkedAttributes(para, &summary);
                // The borrowed range marks are removed again, which also drops any that these
                // paragraphs carried before the call. The work marks stay set.
                for (int32_t i = 0; i < para->charCount; i++) para->Cell(i)->cellFlags &= ~CELL_RANGE_MARK;
            }
        }
        if (charCount) *charCount = marked;
        if (visibleCount) *visibleCount = visible;
        if (marked > 0) {
            // When no attributes were asked for, the summary is still empty and the indexes are
            // -1.
            const int fi = MostCommon(summary.fillCounts, summary.fillCount);
            const int oi = MostCommon(summary.outlineCounts, summary.outlineCount);
            const int ai = MostCommon(summary.faceCounts, summary.faceCount);
            const int si = MostCommon(summary.sizeCounts, summary.sizeCount);
            if (fill) *fill = fi >= 0 ? summary.fills[fi] : nullptr;
            if (outline) *outline = oi >= 0 ? summary.outlines[oi] : nullptr;
            // Face and style word share one index, so they are reported as a pair that occurs
            // together in the text. Fill, outline and size are chosen separately and may come from
            // different characters.
            if (face) *face = ai >= 0 ? summary.faces[ai] : 0;
            if (styleWord) *styleWord = ai >= 0 ? summary.styleWords[ai] : 0;
            if (size) *size = si >= 0 ? summary.sizes[si] : 0;
            if (styleNumber) *styleNumber = o->paragraphs.items[fp]->styleNumber;
            if (largestSize) *largestSize = summary.largestSize;
            return 1;
        }
    }
    // Reached without a layout, or when the frame's lines hold no characters. With no paragraph
    // the style number is -1.
    const int32_t number = o->paragraphs.count ? o->paragraphs.items[0]->styleNumber : -1;
    const TextFormatRecord *s = GetTextStyleFormat(o, number);
    if (fill) *fill = s ? s->fill : nullptr;
    if (outline) *outline = s ? s->outline : nullptr;
    if (face) *face = s ? s->font.face : 0;
    if (styleWord) *styleWord = s ? s->font.styleWord : 0;
    if (size) *size = s ? s->font.size : 0;
    if (largestSize) *largestSize = s ? s->font.size : 0;
    // The fields are copied out first, because the record must not be read after its release.
    ReleaseTextStyleFormat(o, number);
    if (styleNumber) *styleNumber = number;
    if (charCount) *charCount = 0;
    if (visibleCount) *visibleCount = 0;
    // With a layout, the box was already written by the line loop and must be kept.
    if (bounds && !laid) std::memset(bounds, 0, sizeof *bounds);
    return 1;
}

void GetTextCaret(const TextObject *o, int32_t *paragraph, int32_t *character) {
    if (paragraph) *paragraph = o->editState->selection.caretParagraph;
    if (character) *character = o->editState->selection.caretChar;
}

// A character at or before the line's first one, or an empty paragraph, gives the line's own
// origin. The caller must pass valid line and paragraph indexes, as neither is checked.
POINT TextCharPointOnLine(const TextObject *o, int32_t line, int32_t paragraph, int32_t character) {
    const TextLineRecord *l = o->lines.items[line];
    TextParagraph *p = o->paragraphs.items[paragraph];
    int32_t first, last;
    GetLineCharRange(o, line, &first, &last);
    const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
    POINT pt = {l->x, l->baseline};
    if (p->charCount > 0 && character > first) p->GetCharPosition(character, first, last + 1, l->x, l->baseline, j, &pt, 0, 0);
    return pt;
}

void GetTextCaretInfo(TextObject *o, int32_t *frameId, int32_t *column, POINT *point) {
    // P and C are copies, so adjusting them below changes only what is reported and leaves the
    // selection alone.
    int32_t P = o->editState->selection.caretParagraph, C = o->editState->selection.caretChar;
    int32_t L = TextLineForPosition(o, P, C);
    const int32_t lastValid = o->editState->lastValidLine < o->lines.count - 1 ? o->editState->lastValidLine
                                                                             : o->lines.count - 1;
    // With no valid line for the caret, the first frame's bottom at x = 0 stands in, or 0 for
    // everything without frames.
    if (L < 0 || L > lastValid || o->frames.count == 0) {
        const TextFlowFrame *f = o->frames.count ? o->frames.items[0] : nullptr;
        if (frameId) *frameId = f ? f->frameId : 0;
        if (column) *column = 0;
        int32_t y = 0;
        if (f) y = (f->flowFlags & FLOW_RECTANGULAR) ? f->bottom : CrossingTableBottom(f->crossingTable);
        if (point) *point = POINT{0, y};
        return;
    }
    if (L > 0 && P < o->paragraphs.count) {
        int32_t first;
        GetLineCharRange(o, L, &first, nullptr);
        TextParagraph *p = o->paragraphs.items[P];
        // A carriage return that wrapped to the start of a line shows the caret at the end of the
        // line before. If that line ends at 11 and character 12 is the return, a caret at 12 is
        // reported there.
        if (C == first && C < p->charCount && p->Cell(C)->code == 13) L--;
    }
    // Text that has run past the last frame has no frame to report. The caret is then shown at the
    // last character of the last line found in the final frame.
    if (o->lines.items[L]->frameIndex >= o->frames.count) {
        L = lastValid;
        for (int32_t i = lastValid; i >= 0; i--)
            if (o->lines.items[i]->frameIndex == o->frames.count - 1) {
                L = i;
                break;
            }
        if (L < 0) L = 0;
        P = o->lines.items[L]->paragraphIndex;
        C = o->lines.items[L]->lastChar;
    }
    const TextLineRecord *l = o->lines.items[L];
    if (frameId) *frameId = o->frames.items[l->frameIndex]->frameId;
    if (column) *column = l->columnIndex;
    if (point) *point = TextCharPointOnLine(o, L, P, C);
}

// Mode 0 has no selection and mode 3 counts as one without comparing ends. In the other modes
// there is a selection when anchor and caret differ.
bool HasTextSelection(const TextObject *o) {
    const int mode = GetTextEditMode(o);
    if (mode == 0) return false;
    if (mode == 3) return true;
    const TextSelection &s = o->editState->selection;
    return s.anchorParagraph != s.caretParagraph || s.anchorChar != s.caretChar;
}

// Reads the low three bits as a signed number: 3 stays 3, 5 becomes -3 and 7 becomes -1.
int GetTextEditMode(const TextObject *o) {
    const int v = static_cast<int>(o->frameRecord->editMode & 7);
    return v >= 4 ? v - 8 : v;
}

// Passing the returned value back as `on` in a second call restores the earlier state.
bool SetTextParagraphBreakFlag(TextObject *o, int on) {
    const bool wasClear = !(o->frameRecord->frameFlags & FRAME_INSERTING);
    if (on) o->frameRecord->frameFlags &= ~FRAME_INSERTING;
    else o->frameRecord->frameFlags |= FRAME_INSERTING;
    return wasClear;
}

// Visits whole paragraphs, even where the range covers only part of one.
bool ForEachParagraphInRange(TextObject *o, TextParagraphProc proc, void *user, int byFrames, int32_t firstFrame,
                             int32_t lastFrame) {
    TextRange range;
    const int r = ResolveTextRange(o, byFrames, firstFrame, lastFrame, &range);
    // Result 4 counts as success with nothing visited, while any other nonzero result is a
    // failure. A callback that returns 0 ends the loop, but the function still returns true.
    if (r == 4) return true;
    if (r != 0) return false;
    for (int32_t p = range.firstParagraph; p <= range.lastParagraph && p < o->paragraphs.count; p++)
        if (!proc(o->paragraphs.items[p], o->paragraphs.items[p]->styleNumber, user)) break;
    return true;
}

// Unlike the range version, this one returns false when a paragraph's enumeration stops early.
bool ForEachParagraph(TextObject *o, void *user, TextFontEnumProc proc, TextStyleFontsProc styleProc, void *context) {
    for (int32_t p = 0; p < o->paragraphs.count; p++)
        if (!o->paragraphs.items[p]->EnumFonts(user, proc, styleProc, context)) return false;
    return true;
}

const TextFormatRecord *GetTextStyleFormat(const TextObject *o, int32_t number) {
    // A paragraph, if there is one, does the lookup; the code below serves an object that has
    // none. The result can be null.
    if (o->paragraphs.count) return o->paragraphs.items[0]->GetStyleFormat(number);
    TextEnvironment *env = o->environment;
    if (!env) return nullptr;
    if (env->envFlags & TEXT_ENV_CLIENT_STYLES) {
        // The client writes its answer, a pointer carried as 32 bits, into the last slot. The zero
        // there becomes null if the slot is left alone.
        int32_t data[4] = {static_cast<int32_t>(env->descriptor.clientData), number, IsFreeText(o) ? -1 : 0, 0};
        TextAskClient(env, TEXT_ASK_RESOLVE_STYLE, data);
        return reinterpret_cast<const TextFormatRecord *>(static_cast<intptr_t>(data[3]));
    }
    return env->styleTable ? FindTextStyle(env->styleTable, number) : nullptr;
}

void ReleaseTextStyleFormat(const TextObject *o, int32_t number) {
    TextEnvironment *env = o->environment;
    // Only formats managed by the client need a release; for the style table this does nothing, so
    // callers can pair the calls without asking which one is in use.
    if (!env || !(env->envFlags & TEXT_ENV_CLIENT_STYLES)) return;
    int32_t data[2] = {static_cast<int32_t>(env->descriptor.clientData), number};
    TextAskClient(env, TEXT_ASK_RELEASE_STYLE, data);
}

int32_t GetTextStyleMember(const TextEnvironment *env, int freeText) {
    if (env->envFlags & TEXT_ENV_CLIENT_STYLES) {
        // The last slot starts at -1, which is the result if the client doesn't fill it in.
        int32_t data[3] = {static_cast<int32_t>(env->descriptor.clientData), freeText ? 1 : 0, -1};
        TextAskClient(env, TEXT_ASK_DEFAULT_STYLES, data);
        return data[2];
    }
    return freeText ? GetFreeTextStyle(env->styleTable) : GetFrameTextStyle(env->styleTable);
}

int32_t DeriveTextStyle(TextObject *o, int32_t number, const TextFormatRecord *record) {
    TextEnvironment *env = o->environment;
    if (!env) return number;
    if (env->envFlags & TEXT_ENV_CLIENT_STYLES) {
        // The last slot starts as the old number, so a client that leaves it alone changes
        // nothing; an answer of -1 also keeps the old style.
        int32_t data[4] = {static_cast<int32_t>(env->descriptor.clientData), number,
                           static_cast<int32_t>(reinterpret_cast<intptr_t>(record)), number};
        TextAskClient(env, TEXT_ASK_APPLY_STYLE, data);
        return data[3] == -1 ? number : data[3];
    }
    if (!env->styleTable) return number;
    const int32_t derived = DeriveStyleInTable(env->styleTable, number, record);
    if (derived < 0 || !HasTextStyle(env->styleTable, derived)) return number;
    // The old style is given up only after the new one is known to exist, since the failure paths
    // above still return the old number. `number` is a local copy, so the caller must store the
    // result itself.
    ReleaseStyle(env->styleTable, &number);
    return derived;
}

WFillHandle *CreateTextFill(TextObject *o, const FillRecord *description, int32_t value) {
    TextEnvironment *env = o->environment;
    const bool client = env && (env->envFlags & TEXT_ENV_CLIENT_STYLES);
    // The record's first 16 bits select its kind, and a null description counts as kind 0.
    const uint16_t kind = description ? *reinterpret_cast<const uint16_t *>(description) : 0;
    if (client && (kind == 9 || kind == 10 || kind == 11)) {
        int32_t data[4] = {static_cast<int32_t>(env->descriptor.clientData),
                           static_cast<int32_t>(reinterpret_cast<intptr_t>(description)), value, 0};
        TextAskClient(env, TEXT_ASK_MAKE_FILL, data);
        return reinterpret_cast<WFillHandle *>(static_cast<intptr_t>(data[3]));
    }
    // `value` is used only for fills made by the client. A null description gives a null fill.
    return description ? WFillHandle::ConstructFromRecord(nullptr, description, client ? 1 : 0) : nullptr;
}

void SendTextClientBlock(TextObject *o, void *block) {
    TextEnvironment *env = o->environment;
    // Without a client that manages styles, the block is silently dropped.
    if (!env || !(env->envFlags & TEXT_ENV_CLIENT_STYLES)) return;
    int32_t data[2] = {static_cast<int32_t>(env->descriptor.clientData),
                       static_cast<int32_t>(reinterpret_cast<intptr_t>(block))};
    TextAskClient(env, TEXT_ASK_CLIPBOARD, data);
}

bool GetTextPathPlacement(TextObject *o, int32_t *pointCount, POINT **points, uint8_t **nodeTypes,
                          TextOutlineHandle **handles, TextOutlinePosition **positions, int placed, int markedOnly,
                          int all) {
    // Cleared before any test, so an early failure leaves the caller nothing to free.
    if (pointCount) *pointCount = 0;
    if (points) *points = nullptr;
    if (nodeTypes) *nodeTypes = nullptr;
    if (handles) *handles = nullptr;
    if (positions) *positions = nullptr;
    if (!IsFreeText(o) || o->paragraphs.count == 0 || !EnsureTextLayout(o, 0)) return false;
    TextParagraph *p = o->paragraphs.items[0];
    const int mode = GetTextEditMode(o);
    // Mode 1 uses the work marks as they stand. Mode 3 copies them from the shaping marks, and the
    // other modes mark every cell.
    if (mode != 1)
        for (int32_t i = 0; i < p->charCount; i++) {
            TextCell *c = p->Cell(i);
            const bool on = mode == 3 ? (c->cellFlags & CELL_SHAPING_MARK) != 0 : true;
            c->cellFlags = on ? (c->cellFlags | CELL_WORK_MARK) : (c->cellFlags & ~CELL_WORK_MARK);
        }
    const int n = CountTextOutlineItems(p, markedOnly != 0, all != 0);
    if (n <= 0) return false;
    // The path is built only when all three of its pointers are given; a partial set is ignored.
    const bool path = pointCount && points && nodeTypes;
    TextOutlineHandle *h = nullptr;
    TextOutlinePosition *pos = nullptr;
    bool ok = true;
    if (handles || path) {
        // One entry more than the count, and zeroed, so that the list has its end entry.
        h = static_cast<TextOutlineHandle *>(std::calloc(n + 1, sizeof(TextOutlineHandle)));
        if (h) CollectTextOutlineHandles(p, h, markedOnly != 0, all != 0);
        else ok = false;
    }
    if (ok && (positions || placed || path)) {
        pos = static_cast<TextOutlinePosition *>(std::calloc(n, sizeof(TextOutlinePosition)));
        if (pos) {
            // Each line writes its positions where the one before stopped, so the cursor moves on
            // while pos keeps the start for use and release.
            TextOutlinePosition *cursor = pos;
            const int32_t last = o->editState->lastValidLine < o->lines.count - 1 ? o->editState->lastValidLine
                                                                                : o->lines.count - 1;
            for (int32_t L = 0; L <= last; L++) {
                const TextLineRecord *l = o->lines.items[L];
                // Only the first paragraph is outlined, and its lines come first in the array.
                if (l->paragraphIndex != 0) break;
                int32_t a, b;
                GetLineCharRange(o, L, &a, &b);
                const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
                if (b >= a) CollectTextOutlinePositions(p, &cursor, a, b, l->x, l->baseline, j, markedOnly != 0, all != 0, true);
                WaitCursorStep();
            }
        } else {
            ok = false;
        }
    }
    if (ok && path) {
        ok = BuildTextOutlines(p, markedOnly != 0, all != 0, placed != 0, h, pos, pointCount, points, nodeTypes);
        if (ok) {
            // Records the path's bounds for GetTextFrameBounds, which reads them in mode 0. A
            // failed build clears the flag so that old bounds aren't used.
            o->editState->editFlags |= 0x40;
            int32_t *b = o->editState->pathBounds;
            // The array runs left, top, right, bottom with y upwards, so left and bottom start at
            // the maximum, and top and right at the minimum.
            b[0] = b[3] = INT32_MAX;
            b[1] = b[2] = INT32_MIN;
            for (int32_t i = 0; i < *pointCount; i++) {
                const POINT &q = (*points)[i];
                if (q.x < b[0]) b[0] = q.x;
                if (q.x > b[2]) b[2] = q.x;
                if (q.y > b[1]) b[1] = q.y;
                if (q.y < b[3]) b[3] = q.y;
            }
        } else {
            o->editState->editFlags &= ~0x40u;
        }
    }
    // Each list goes to the caller only on success and only if asked for; otherwise it is released
    // here, including lists needed just to build the path.
    if (ok && handles) *handles = h;
    else if (h) FreeTextOutlineHandles(h);
    if (ok && positions) *positions = pos;
    else std::free(pos);
    if (!ok && pointCount) *pointCount = 0;
    return ok;
}
