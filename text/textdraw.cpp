/* Layout and drawing together on a drawing context: every line is laid out, its band
 * erased and its characters drawn before the next; work stops when lines no longer
 * change or a key is waiting, and the line states carry what is left to the next call. */
#include <windows.h>

#include <cstring>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"
#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "text/textdraw.h"
#include "text/textcommon.h"
#include "base/base.h"

namespace {

// Lays lines out one at a time with a line iterator and paints them as they come. DrawTextLine
// clears a line's band and calls DrawTextLines, which has DrawLineChars split the line into runs
// of one attribute and draw glyphs, then bars. RelayoutAfterEdit starts at an edited line and
// hands its iterator to ContinueLayoutAndDraw; DrawTextRunLines paints a whole frame. They share
// the edit state: the last valid line, the text bounds, and flag 0x20, which tells whether the
// line handled last was drawn. Frame space has y upwards, so a band's top is greater than its
// bottom.
TextFlowFrame *FrameOf(TextObject *o, int32_t index) {
    return index >= 0 && index < o->frames.count ? o->frames.items[index] : nullptr;
}

// Held between 1 and TEXT_MAX_COLUMNS, so loops over the columns stay inside the frame's column
// array.
int Columns(const TextFlowFrame *f) {
    return f->columnCount < 1 ? 1 : (f->columnCount > TEXT_MAX_COLUMNS ? TEXT_MAX_COLUMNS : f->columnCount);
}

// Each column entry holds a width and the gap after it. With widths of 3000 and gaps of 200,
// column 2 starts at 6400.
int32_t LeftOfColumn(const TextFlowFrame *f, int column) {
    int64_t left = 0;
    for (int c = 0; c < column && c < TEXT_MAX_COLUMNS; c++) left += static_cast<int64_t>(f->columns[c][0]) + f->columns[c][1];
    return static_cast<int32_t>(left);
}

// Free text outside in-place editing has no fixed width: its erased band grows with the text
// bounds, and RelayoutAfterEdit sets its column to the widest line.
bool Unbounded(const TextObject *o) {
    return (o->frameRecord->frameFlags & FRAME_FREE_TEXT) && !(o->frameRecord->frameFlags & FRAME_IN_PLACE);
}

// With either bit set, erased bands and text bounds are extended to the right by a line's height.
bool ReachesRight(const TextObject *o) { return (o->frameRecord->frameFlags & 0xC0) != 0; }

/* The first character of a line: after the line before it in the same paragraph. */
int32_t LineStart(const TextObject *o, int32_t line) {
    // A line record stores only its last character. If the line before ends at 37 in the same
    // paragraph this one starts at 38; the first line of a paragraph starts at 0.
    const TextLineRecord *l = o->lines.items[line];
    if (line > 0 && o->lines.items[line - 1]->paragraphIndex == l->paragraphIndex)
        return o->lines.items[line - 1]->lastChar + 1;
    return 0;
}

// The comparison also holds for an empty last paragraph, where charCount - 1 is -1.
bool AtTextEnd(const TextObject *o, const TextLineRecord *l) {
    if (l->paragraphIndex != o->paragraphs.count - 1) return false;
    return l->lastChar >= o->paragraphs.items[l->paragraphIndex]->charCount - 1;
}

/* The brush and pen that erase: the window colour in in-place editing, else white. */
class Eraser : public TextDrawTools {
public:
    Eraser(const TextObject *o, CGIContext *ctx)
        : TextDrawTools(ctx->hdc,
                        o->frameRecord->editMode == 2 ? std::optional<COLORREF>(WindowColour(ctx->hdc)) : std::nullopt,
                        WHITE_PEN, WHITE_BRUSH) {}
};

/* Erases a rectangle of a frame, through its placement. */
void EraseRect(TextObject *o, CGIContext *ctx, const TextFlowFrame *f, int32_t left, int32_t top, int32_t right,
               int32_t bottom) {
    // With y upwards, a top that is not above the bottom means there is nothing to erase.
    if (left >= right || top <= bottom) return;
    Eraser e(o, ctx);
    POINT p[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // The four corners are transformed, not the rectangle, because the placement may turn or slant
    // the frame; the result is filled as a polygon.
    MtxTransformPoints(p, &f->placement, 4);
    CGIPolygon(ctx, p, 4);
}

/* Free text: the left end of a band is the alignment origin; text that is not edited in
 * place also merges the band into the text bounds and takes the merged edges. */
void FreeTextBand(TextObject *o, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom) {
    // Text of other kinds returns here with the caller's edges unchanged.
    if (!(o->frameRecord->frameFlags & FRAME_FREE_TEXT) || !o->paragraphs.count || !o->frames.count) return;
    const int32_t width = o->frames.items[0]->columns[0][0];
    uint32_t align;
    {
        TextStyleAccess s(o->paragraphs.items[0], o->paragraphs.items[0]->styleNumber);
        // Alignment decides where the origin lies in the band: for a width of 1000, alignment 2
        // gives -500 to 500, alignment 3 gives -1000 to 0, and the others 0 to 1000.
        align = s.Get()->alignment;
    }
    *left = align == 2 ? -(width / 2) : align == 3 ? -width : 0;
    *right = *left + width;
    // From here the bounds (left, top, right, bottom) only grow. The caller's top is merged into
    // them but is not replaced, since a higher top would wipe the lines above this band.
    if (!Unbounded(o)) return;
    int32_t *b = o->editState->bounds;
    if (*left < b[0]) b[0] = *left;
    if (*top > b[1]) b[1] = *top;
    if (*right > b[2]) b[2] = *right;
    if (*bottom < b[3]) b[3] = *bottom;
    *left = b[0];
    *right = b[2];
    *bottom = b[3];
}

/* Brush of a run's characters; `made` is set when the brush must be deleted. */
HBRUSH RunBrush(const TextObject *o, CGIContext *ctx, WFillHandle *fill, int black, bool *made) {
    *made = false;
    // The tests run in order of rank: forced black, then the window text colour of in-place
    // editing, then the fill itself. Stock brushes leave `made` false.
    if ((o->frameRecord->frameFlags & 0x8) || black || !fill) return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (o->frameRecord->editMode == 2) {
        *made = true;
        return CreateSolidBrush(GetNearestColor(ctx->hdc, GetSysColor(COLOR_WINDOWTEXT)));
    }
    // Only a uniform fill has one colour to show; text with another kind of fill appears in light
    // grey.
    const ClrColor *colour = fill->GetType() == FILL_UNIFORM ? fill->GetUniformColor() : nullptr;
    if (!colour) return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    ClrColor rgb = {};
    ClrConvert(&rgb, CLR_RGB, colour);
    COLORREF c = GetNearestColor(ctx->hdc, RGB(rgb.comp[CLR_RED], rgb.comp[CLR_GREEN], rgb.comp[CLR_BLUE]));
    // Asking the stock brush for its colour keeps the limit equal to the grey used above. All
    // three channels must be lighter for the swap, so a bright yellow with blue 0 keeps its own
    // colour.
    LOGBRUSH grey = {};
    GetObjectA(GetStockObject(LTGRAY_BRUSH), sizeof grey, &grey);
    // A fill lighter than light grey would vanish on white: light grey instead.
    if (GetRValue(grey.lbColor) < GetRValue(c) && GetGValue(grey.lbColor) < GetGValue(c) &&
        GetBValue(grey.lbColor) < GetBValue(c))
        c = grey.lbColor;
    *made = true;
    return CreateSolidBrush(c);
}

/* The font request of a run: its face, style word, size and angle, with an active
 * override of an edit mode laid over them. */
void RunFont(const TextObject *o, TextParagraph *p, int32_t i, const TextFormatRecord *style, TextFontRecord *font,
             int32_t *angle) {
    std::memset(font, 0, sizeof *font);
    font->face = p->EffFace(i, style);
    font->styleWord = p->EffStyleWord(i, style);
    font->size = p->EffSize(i, style);
    *angle = p->GetCharAngle(i, style, 1);
    // Comes last, so that the override wins over what the character and the style gave. Bullets
    // are named because they keep their own face and style.
    ApplyOverrideToFontRequest(o, font, angle, TextCharStore::CellKind(p->Cell(i)) == CELL_KIND_BULLET);
}

// The active override comes first, then the character's own fill, then the paragraph style's. The
// handle is only lent, and RunBrush turns a null one into black.
WFillHandle *RunFill(TextParagraph *p, int32_t i, const TextFormatRecord *style) {
    const TextFormatRecord *ov = p->ActiveOverride();
    if (ov && (ov->groupMask & TF_FILL)) return ov->fill;
    const TextCharAttr *e = p->CellEntry(i);
    return (e->attrFlags & CA_FILL) ? e->fill : style->fill;
}

/* One character drawn as its outline with the current pen: rotated by its angle, moved
 * to (x, y) and placed through the frame's matrix. 0 when the font has no outline. */
int DrawGlyphOutline(CGIContext *ctx, FontHandle font, uint16_t code, int32_t x, int32_t y, int32_t angle,
                     const AffineMatrix *placement) {
    MemHandle block = 0;
    void *address = nullptr;
    // A failed call can still leave a block behind, so it is freed on this path too.
    if (!FMGetGlyphOutline(font, code, &block, &address) || !address) {
        if (block) MemFree(block);
        return 0;
    }
    const uint8_t *raw = static_cast<const uint8_t *>(address);
    uint16_t n;
    std::memcpy(&n, raw, 2);
    std::vector<POINT> pts;
    std::vector<uint8_t> nodes;
    // The block holds a two-byte count, two bytes that are skipped, n points of 8 bytes and n kind
    // bytes: 10 nodes need 94 bytes. The size is checked before copying, and a short block or a
    // count of 0 leaves no points, which returns 0.
    if (n > 0 && 4ull + 9ull * n <= MemGetSize(block)) {
        pts.resize(n);
        nodes.resize(n);
        std::memcpy(pts.data(), raw + 4, 8u * n);
        std::memcpy(nodes.data(), raw + 4 + 8u * n, n);
    }
    // The outline has been copied, so the block can go before drawing begins.
    MemUnlock(block);
    MemFree(block);
    if (pts.empty()) return 0;
    AffineMatrix place;
    MtxIdentity(&place);
    // The order matters: the glyph turns about its own origin, then moves to its pen position, and
    // only then goes through the frame's placement.
    if (angle) MtxRotate(&place, angle);
    MtxTranslate(&place, x, y);
    MtxConcat(&place, placement);
    MtxTransformPoints(pts.data(), &place, n);
    // Straight pieces go into polylines; a curve is flattened into the current one.
    std::vector<POINT> run;
    // A single point makes no line, so it is dropped without drawing.
    auto flush = [&]() {
        if (run.size() > 1) CGIPolyline(ctx, run.data(), static_cast<int>(run.size()));
        run.clear();
    };
    for (int k = 0; k < n; k++) {
        const uint8_t kind = nodes[k] & NODE_KIND_MASK;
        // A move starts a new polyline, as does a first node of another kind. The contour is not
        // closed here: it closes only if its points return to the start.
        if (kind == NODE_MOVE || run.empty()) {
            flush();
            run.push_back(pts[k]);
        } else if (kind == NODE_CONTROL && k + 2 < n) {
            // A curve takes three nodes, two controls and an end, and starts from the last point
            // already in the run.
            const POINT control[4] = {run.back(), pts[k], pts[k + 1], pts[k + 2]};
            POINT curve[17];
            // Sixteen pieces give 17 points. The first is already in the run and is skipped; if
            // the split fails, a straight line to the curve's end takes its place.
            if (BezSplitBezier(control, curve, 16) < 0) run.push_back(pts[k + 2]);
            else run.insert(run.end(), curve + 1, curve + 17);
            // Together with the loop's own step this passes the three nodes of the curve.
            k += 2;
        } else {
            run.push_back(pts[k]);
        }
    }
    flush();
    return 1;
}

/* The font of the last run drawn, held for the next run that asks for the same one: the
 * lines of one style would otherwise make and free the same font each. */
class HeldRunFont {
public:
    HeldRunFont() = default;
    HeldRunFont(const HeldRunFont &) = delete;
    HeldRunFont &operator=(const HeldRunFont &) = delete;
    ~HeldRunFont() { Release(); }

    // The holder keeps ownership: the handle is good until the next Get or Release, and the caller
    // must not release it. A change of context, face, style, size, rotation or matrix makes a new
    // font.
    FontHandle Get(CGIContext *ctx, const TextFontRecord &font, const AffineMatrix &matrix,
                   int32_t rotation) {
        // A failed creation leaves the handle 0, which never matches, so the next call tries
        // again.
        if (handle_ && ctx == ctx_ && font.face == font_.face && font.styleWord == font_.styleWord &&
            font.size == font_.size && rotation == rotation_ &&
            std::memcmp(&matrix, &matrix_, sizeof matrix) == 0)
            return handle_;
        Release();
        handle_ = FMCreateFont(ctx, font.face, font.styleWord, font.size, &matrix, rotation, 1);
        ctx_ = ctx;
        font_ = font;
        matrix_ = matrix;
        rotation_ = rotation;
        return handle_;
    }
    // Clearing the handle makes a second call harmless, such as the destructor's after
    // DrawTextLines has released the font.
    void Release() {
        if (handle_) FMReleaseFont(handle_);
        handle_ = 0;
    }

private:
    FontHandle handle_ = 0;
    CGIContext *ctx_ = nullptr;
    TextFontRecord font_ = {};
    AffineMatrix matrix_ = {};
    int32_t rotation_ = 0;
};

/* Draws the characters of one line. While the paragraph has a pending shaping drag,
 * only the characters with the shaping mark are drawn, as outlines at their dragged
 * place (the pen is the caller's). */
void DrawLineChars(TextObject *o, CGIContext *ctx, int32_t line, int black, HeldRunFont *held) {
    const TextLineRecord *l = o->lines.items[line];
    TextFlowFrame *f = FrameOf(o, l->frameIndex);
    if (!f) return;
    TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
    const int32_t start = LineStart(o, line), last = l->lastChar;
    // A line without characters draws nothing at all, its markers included.
    if (last < start) return;
    TextStyleAccess s(p, p->styleNumber);
    const TextJustify justify = {l->justification[0], l->justification[1], l->justification[2]};
    const bool dragging = (p->paraFlags & PARA_SHIFT_PENDING) != 0;
    // Pen positions of the characters (and of an inserted hyphen after the last), and
    // the unshifted pen x before each character and after the last.
    std::vector<POINT> pos(static_cast<size_t>(last - start + 2));
    // Two slots more than last - start: one for `last` itself and one for the place after it.
    std::vector<int32_t> penX(static_cast<size_t>(last - start + 2));
    int32_t x = l->x;
    int32_t inkLast = last;
    while (inkLast > start && p->Cell(inkLast)->code <= 32) inkLast--;
    // Goes one past the line's last character to record where the pen ends. That place may be the
    // paragraph's end, where no cell exists to give a shift.
    for (int32_t k = start; k <= last + 1 && k <= p->charCount; k++) {
        int32_t qx = x, qy = l->baseline;
        if (k < p->charCount) p->ShiftCharPosition(k, s.Get(), &qx, &qy);
        const POINT q = {qx, qy};
        pos[k - start] = q;
        // Kept apart from `pos` so that break and paragraph markers follow the plain advance and
        // do not move with a character's own shift.
        penX[k - start] = x;
        if (k <= last) x += p->GetCharAdvance(k, justify, s.Get());
        if (k == inkLast) pos[last - start + 1] = POINT{x, l->baseline};
    }
    HDC dc = ctx->hdc;
    const uint32_t marks = o->frameRecord->frameFlags;
    for (int32_t k = start; k <= last;) {
        // Characters with equal attribute numbers form one run, so font, fill and angle are read
        // once, at its first character k.
        const int attr = TextCharStore::CellAttr(p->Cell(k));
        int32_t end = k;
        while (end + 1 <= last && TextCharStore::CellAttr(p->Cell(end + 1)) == attr) end++;
        TextFontRecord font;
        int32_t angle;
        RunFont(o, p, k, s.Get(), &font, &angle);
        if (dragging) {
            // The dragged characters' outlines, moved by the pending shifts; a drag that
            // drops vertical shifts puts them back on the baseline.
            // Realised on the font manager's own context: outlines come in text units
            // whatever the drawing context's scale.
            const FontHandle handle = FMCreateFont(nullptr, font.face, font.styleWord, font.size, nullptr, 0, 1);
            // If the font could not be made the run is skipped, and the other runs are still
            // drawn.
            for (int32_t c = k; handle && c <= end; c++) {
                if (!(p->Cell(c)->cellFlags & CELL_SHAPING_MARK) || p->Cell(c)->code <= 32) continue;
                const POINT q = pos[c - start];
                int32_t gy = q.y + p->pendingShiftY;
                if (p->paraFlags & PARA_SHIFT_DROPS_Y) gy = l->baseline;
                DrawGlyphOutline(ctx, handle, p->Cell(c)->code, q.x + p->pendingShiftX, gy, angle, &f->placement);
            }
            if (handle) FMReleaseFont(handle);
            k = end + 1;
            continue;
        }
        // The hyphen goes with the run that contains the last visible character, so it takes that
        // run's font and brush even when another run of blanks follows.
        const bool hyphenHere = (l->lineFlags & LINE_HYPHENATED) && end >= inkLast && k <= inkLast;
        const int32_t lift = VerticalRunOffset(o, p, l, k);
        std::vector<uint16_t> codes;
        std::vector<int32_t> xy;
        // `xy` holds x and y in turn, two entries for each code, which is the order the flip of y
        // below relies on. The vertical lift is added here.
        auto add = [&](uint16_t code, int32_t gx, int32_t gy) {
            codes.push_back(code);
            xy.push_back(gx);
            xy.push_back(gy + lift);
        };
        for (int32_t c = k; c <= end; c++) {
            if (p->Cell(c)->code == 9) {
                const int32_t advance = p->GetCharAdvance(c, justify, s.Get());
                // The leader glyphs go straight into the vectors and not through `add`, so their y
                // must already contain the lift. Tab stops count from the line's x less its left
                // offset.
                AddTabLeaderGlyphs(p, s.Get(), c, pos[c - start].x, advance, l->x - l->leftOffset,
                                   pos[c - start].y + lift, &codes, &xy);
                // The marker stands in the middle of the tab's width. The tab itself has no glyph,
                // so the loop moves on.
                if (marks & FRAME_SHOW_TABS) add(TEXT_TAB_MARKER, pos[c - start].x + advance / 2, pos[c - start].y);
                continue;
            }
            // Codes up to 32 are never drawn as themselves; a space is seen only through this
            // marker.
            if (p->Cell(c)->code == 32 && (marks & FRAME_SHOW_SPACES))
                add(TEXT_SPACE_MARKER, pos[c - start].x, pos[c - start].y);
            // Positions stay in the frame's space: the font maps them by its matrix.
            if (p->Cell(c)->code > 32) add(p->Cell(c)->code, pos[c - start].x, pos[c - start].y);
        }
        if (hyphenHere) {
            const POINT q = pos[last - start + 1];
            add('-', q.x, q.y);
        }
        // Forced breaks and the paragraph's end, after the run's last character.
        const int32_t after = penX[end - start + 1];
        const bool freeText = (o->frameRecord->frameFlags & FRAME_FREE_TEXT) != 0;
        if (end + 1 < p->charCount && p->Cell(end + 1)->code == 13 &&
            (marks & (freeText ? FRAME_SHOW_FREE_BREAKS : FRAME_SHOW_FRAME_BREAKS)))
            add(freeText ? TEXT_FREE_BREAK_MARKER : TEXT_FRAME_BREAK_MARKER, after, l->baseline);
        // Cannot meet the break marker above in one run, since that one needs a further character
        // after `end`.
        if (end == p->charCount - 1 && (marks & FRAME_SHOW_FREE_BREAKS)) add(TEXT_PARAGRAPH_MARKER, after, l->baseline);
        // A run of unmarked blanks makes neither brush nor font, but can still have bars.
        if (!codes.empty()) {
            bool made = false;
            HBRUSH brush = RunBrush(o, ctx, RunFill(p, k, s.Get()), black, &made);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            // Frames have y upwards; the font draws a glyph upright when its matrix
            // keeps y's sign, whichever way the context's logical y runs. On a context
            // whose y runs down (as the device's does) the placement turns y over, so
            // the font gets it after a flip of y, and the positions flipped with it; a
            // view whose y runs up takes the placement as it is.
            AffineMatrix glyphs = f->placement;
            // Equal signs of the two extents mean that logical y runs down as the device's does. A
            // window of 1000 with a viewport of 500 is flipped; one of -1000 with 500 is not.
            if ((ctx->windowExtY < 0) == (ctx->viewportExtY < 0)) {
                glyphs.b = -glyphs.b;
                glyphs.d = -glyphs.d;
                for (size_t q = 1; q < xy.size(); q += 2) xy[q] = -xy[q];
            }
            // In-place editing shows the characters upright, whatever their own angle.
            const int32_t rotation = o->frameRecord->editMode == 2 ? 0 : angle;
            const FontHandle handle = held->Get(ctx, font, glyphs, rotation);
            if (handle) FMDrawChars(handle, static_cast<int>(codes.size()), codes.data(), xy.data());
            // The old brush goes back first, because a brush must not be deleted while it is
            // selected.
            SelectObject(dc, oldBrush);
            if (made) DeleteObject(brush);
        }
        // The run's decoration bars, in the run's brush.
        const int hyph = (l->lineFlags & LINE_HYPHENATED) != 0;
        // Called first without room, just to count; the second call fills vectors of exactly that
        // size.
        const int count = p->DecorationBars(k, end, last, hyph, pos.data(), start, justify, 1, nullptr, 0);
        std::vector<RECT> bars(static_cast<size_t>(count > 0 ? count : 0));
        std::vector<POINT> pivots(bars.size());
        if (count > 0) {
            p->DecorationBars(k, end, last, hyph, pos.data(), start, justify, 1, bars.data(), count, pivots.data());
            bool made = false;
            HBRUSH brush = RunBrush(o, ctx, RunFill(p, k, s.Get()), black, &made);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            // Without a pen the bar is exactly as thick as its rectangle; an outline would make it
            // thicker.
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            for (int b = 0; b < count; b++) {
                POINT q[4];
                // The bar is turned by the run's angle in frame space, about its start on the
                // baseline, before the placement maps it.
                TextBarCorners(bars[b], pivots[b], angle, q);
                MtxTransformPoints(q, &f->placement, 4);
                CGIPolygon(ctx, q, 4);
            }
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            if (made) DeleteObject(brush);
        }
        k = end + 1;
    }
}

// Looks without removing, so the key stays queued for the message loop, and a caller that stops
// early loses no input.
bool KeyWaiting() {
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) != 0;
}

/* The line at `index` and the further segments of its band: the band's last line. */
int32_t BandEnd(const TextObject *o, int32_t index) {
    while (index + 1 < o->lines.count && (o->lines.items[index + 1]->lineFlags & LINE_FURTHER_SEGMENT)) index++;
    return index;
}

int32_t BandStart(const TextObject *o, int32_t index) {
    while (index > 0 && (o->lines.items[index]->lineFlags & LINE_FURTHER_SEGMENT)) index--;
    return index;
}

}  // namespace

// Falls back to the stock object also when a solid pen or brush could not be created. The context
// must stay valid until the destructor has put the old objects back.
TextDrawTools::TextDrawTools(HDC dc, std::optional<COLORREF> solid, int stockPen, int stockBrush) : dc_(dc) {
    if (solid) {
        madePen_ = CreatePen(PS_SOLID, 1, *solid);
        madeBrush_ = CreateSolidBrush(*solid);
    }
    oldPen_ = SelectObject(dc_, madePen_ ? static_cast<HGDIOBJ>(madePen_) : GetStockObject(stockPen));
    oldBrush_ = SelectObject(dc_, madeBrush_ ? static_cast<HGDIOBJ>(madeBrush_) : GetStockObject(stockBrush));
}

TextDrawTools::~TextDrawTools() {
    // The old objects are selected again before the made ones are deleted, as a selected pen or
    // brush must not be deleted. Stock objects are left alone.
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    if (madePen_) DeleteObject(madePen_);
    if (madeBrush_) DeleteObject(madeBrush_);
}

// Fills a tab's width with leader characters set on a grid counted back from the tab's end, so the
// gap before the next character is the same however the tab starts. The glyphs are appended to the
// caller's codes and positions.
void AddTabLeaderGlyphs(TextParagraph *p, const TextFormatRecord *style, int32_t i, int32_t x, int32_t advance,
                        int32_t columnX, int32_t y, std::vector<uint16_t> *codes, std::vector<int32_t> *xy) {
    int32_t leader = 0;
    p->FindTabStop(x - columnX, nullptr, &leader, nullptr);
    if (!leader || advance <= 0) return;
    const TextFormatRecord *ov = p->ActiveOverride();
    // An active override that carries tabs replaces the style's whole table, leader settings
    // included.
    const TextTabTable &tabs = (ov && (ov->groupMask & TF_TABS)) ? ov->tabs : style->tabs;
    // The spacing counts character widths left free between leaders: spacing 1 with a width of 100
    // gives a step of 200.
    const int64_t step = (static_cast<int64_t>(tabs.leaderSpacing) + 1) * p->CellEntry(i)->leaderCharWidth;
    // A step of 0 would divide by zero below and never move the loop on. A leader code up to 32
    // has nothing to show.
    if (step <= 0 || tabs.leaderChar <= 32) return;
    const int64_t end = static_cast<int64_t>(x) + advance;
    // The first grid point after the start: end - m * step with the largest such m.
    const int64_t m = (end - x - 1) / step;
    // With x 1000, advance 1050 and step 200 the end is 2050 and m is 5, so glyphs stand at 1050,
    // 1250, 1450, 1650 and 1850. The last one starts a full step before the end and does not run
    // into the text.
    for (int64_t g = end - m * step; g <= end - step; g += step) {
        codes->push_back(static_cast<uint16_t>(tabs.leaderChar));
        xy->push_back(static_cast<int32_t>(g));
        xy->push_back(y);
    }
}

// Lays the groups named in the override's mask over a font request, in place. Without the flag,
// the override or an edit mode the request stays as it is. A bullet takes only size and angle from
// it.
void ApplyOverrideToFontRequest(const TextObject *object, TextFontRecord *request, int32_t *angle, int bullet) {
    const TextFrameRecord *fr = object->frameRecord;
    if (!(fr->frameFlags & FRAME_ACTIVE_OVERRIDE) || !fr->activeOverride || fr->editMode == 0) return;
    const TextFormatRecord *ov = fr->activeOverride;
    if (!bullet) {
        bool named = false;
        if (ov->groupMask & TF_FACE) {
            request->face = ov->font.face;
            named = true;
        }
        const uint32_t bits = StyleWordBitsOfGroups(ov->groupMask);
        if (bits) {
            // Only the bits of the masked groups change: binary 0110 with mask 0011 and override
            // 0001 becomes 0101.
            request->styleWord = (request->styleWord & ~bits) | (ov->font.styleWord & bits);
            named = true;
        }
        // Runs after both changes, so that the style word is matched against the final face.
        if (named) FMMatchFaceStyle(request->face, &request->styleWord);
    }
    if (ov->groupMask & TF_SIZE) request->size = ov->font.size;
    // The angle is optional: a caller that needs only the font passes null.
    if (angle && (ov->groupMask & TF_ANGLE)) *angle = ov->charAngle;
}

// Half of what the line's height leaves over the character's `mAscent`: a height of 1200 and 800
// give 200. Text that is not vertical, in-place editing and an index outside the paragraph give 0.
int32_t VerticalRunOffset(const TextObject *object, TextParagraph *p, const TextLineRecord *line, int32_t index) {
    if (!IsVerticalText(object) || object->frameRecord->editMode == 2 || index < 0 || index >= p->charCount) return 0;
    return (line->height - p->CellEntry(index)->mAscent) / 2;
}

// Frames edited in place and frames with the id -1 are drawable without asking the client. An
// index out of range is not drawable, so callers may pass one unchecked.
int IsTextFrameDrawable(const TextObject *object, int32_t frameIndex) {
    if (!object || frameIndex < 0 || frameIndex >= object->frames.count) return 0;
    if (object->frameRecord->editMode == 2 || object->frames.items[frameIndex]->frameId == -1) return 1;
    // The answer starts at 1, so a client that leaves the request alone lets the frame be drawn.
    int32_t data[2] = {1, object->frames.items[frameIndex]->frameId};
    TextAskClient(object->environment, TEXT_ASK_DRAW_FRAME, data);
    return data[0] != 0;
}

int ShouldStopTextDrawing(const TextObject *object) {
    // Starts at 0 here, so drawing goes on unless the client asks for a stop.
    int32_t data[2] = {0, 0};
    TextAskClient(object->environment, TEXT_ASK_STOP_DRAWING, data);
    return data[0] != 0;
}

// Erases what lies below `line` in a column, or the whole column when `line` is -1.
void EraseColumnArea(TextObject *o, CGIContext *ctx, int32_t frameIndex, int column, int32_t line) {
    TextFlowFrame *f = FrameOf(o, frameIndex);
    if (!ctx || !f) return;
    const bool shaped = !(f->flowFlags & FLOW_RECTANGULAR);
    int32_t top = 0, bottom = f->bottom;
    if (shaped) {
        // The crossing table of a shaped frame is built on first need and kept with the frame. Its
        // top and bottom limit the area, since a shape need not start at 0.
        if (!f->crossingTable) f->crossingTable = BuildCrossingTable(f->ShapePoints(), f->nodeTypes, f->bottom);
        if (!f->crossingTable) return;
        top = CrossingTableTop(f->crossingTable);
        bottom = CrossingTableBottom(f->crossingTable);
    }
    int32_t reach = 0;
    if (line >= 0 && line < o->lines.count) {
        const TextLineRecord *l = o->lines.items[line];
        top = l->baseline - l->depth;
        reach = l->height;
    } else {
        // With no line to go by, the first line found in the column gives the reach; an empty
        // column has none.
        for (int32_t k = 0; k < o->lines.count; k++)
            if (o->lines.items[k]->frameIndex == frameIndex && o->lines.items[k]->columnIndex == column) {
                reach = o->lines.items[k]->height;
                break;
            }
    }
    int32_t left = LeftOfColumn(f, column), right = left + f->columns[column][0];
    FreeTextBand(o, &left, &top, &right, &bottom);
    // Added after FreeTextBand, which replaces the right edge for free text and would lose it.
    if (ReachesRight(o)) right += reach;
    EraseRect(o, ctx, f, left, top, right, bottom);
}

// Clears only the rest of the line's own column; later columns and frames are left to
// EraseBelowLastLine.
void EraseBelowLine(TextObject *o, CGIContext *ctx, int32_t line) {
    if (!ctx || line < 0 || line >= o->lines.count) return;
    const TextLineRecord *l = o->lines.items[line];
    if (!FrameOf(o, l->frameIndex)) return;
    if (o->frameRecord->editMode != 2 && !IsTextFrameDrawable(o, l->frameIndex)) return;
    EraseColumnArea(o, ctx, l->frameIndex, l->columnIndex, line);
}

// Clears the space after the text: the rest of the last line's column, the columns after it, then
// the following frames. If the text ends in column 0 of three in frame 1, that is column 0 below
// the line, columns 1 and 2, then frame 2 onwards. Without a valid line it starts with all of
// frame 0.
void EraseBelowLastLine(TextObject *o, CGIContext *ctx) {
    if (!ctx) return;
    const int32_t last = o->editState->lastValidLine;
    int32_t frame = 0;
    int firstColumn = 0;
    if (last >= 0 && last < o->lines.count) {
        const TextLineRecord *l = o->lines.items[last];
        // The text has run past the last frame, so no free space is left to clear.
        if (l->frameIndex >= o->frames.count) return;
        EraseBelowLine(o, ctx, last);
        frame = l->frameIndex;
        firstColumn = l->columnIndex + 1;
        if (IsTextFrameDrawable(o, frame)) {
            for (int c = firstColumn; c < Columns(o->frames.items[frame]); c++) EraseColumnArea(o, ctx, frame, c, -1);
            // The guides come after the erasing, which would otherwise paint over them.
            DrawFrameGuides(o, ctx, frame, 0);
        }
        frame++;
    }
    for (; frame < o->frames.count; frame++) {
        if (!IsTextFrameDrawable(o, frame)) continue;
        for (int c = 0; c < Columns(o->frames.items[frame]); c++) EraseColumnArea(o, ctx, frame, c, -1);
        DrawFrameGuides(o, ctx, frame, 0);
    }
}

int DrawTextLines(TextObject *o, CGIContext *ctx, int32_t first, int32_t last, int interruptible, int black) {
    if (!ctx) return TEXT_DRAW_DONE;
    // Records after the last valid line may still hold an older layout, so the range is cut there.
    const int32_t laid = o->editState->lastValidLine < o->lines.count ? o->editState->lastValidLine : o->lines.count - 1;
    if (first < 0) first = 0;
    if (first > laid) return TEXT_DRAW_DONE;
    if (last > laid) last = laid;
    auto shown = [&](int32_t k) {
        const int32_t fi = o->lines.items[k]->frameIndex;
        return fi < o->frames.count && (o->frameRecord->editMode == 2 || IsTextFrameDrawable(o, fi));
    };
    while (first <= last && !shown(first)) first++;
    while (last >= first && !shown(last)) last--;
    if (first > last) return TEXT_DRAW_DONE;
    // Widens only the left and right of the text bounds; top and bottom are merged by FreeTextBand
    // when a band is erased.
    int32_t *bounds = o->editState->bounds;
    for (int32_t k = first; k <= last; k++) {
        const TextLineRecord *l = o->lines.items[k];
        if (l->frameIndex >= o->frames.count) break;
        const int32_t right = l->x + l->width + (ReachesRight(o) ? l->height : 0);
        if (l->x < bounds[0]) bounds[0] = l->x;
        if (right > bounds[2]) bounds[2] = right;
    }
    HDC dc = ctx->hdc;
    // A shaping drag draws outlines with the caller's pen.
    bool dragging = false;
    for (int32_t k = first; k <= last && !dragging; k++)
        dragging = (o->paragraphs.items[o->lines.items[k]->paragraphIndex]->paraFlags & PARA_SHIFT_PENDING) != 0;
    // The null pen leaves the filled shapes without an outline. During a shaping drag the caller's
    // pen must stay selected, because the outlines are drawn with it.
    HGDIOBJ oldPen = dragging ? nullptr : SelectObject(dc, GetStockObject(NULL_PEN));
    int result = TEXT_DRAW_DONE;
    // Shared by all lines of this call, so neighbouring lines in one style use one font.
    HeldRunFont held;
    for (int32_t k = first; k <= last; k++) {
        const TextLineRecord *l = o->lines.items[k];
        TextFlowFrame *f = FrameOf(o, l->frameIndex);
        if (!f) continue;
        // With this flag the baseline is drawn in black before the characters. Afterwards the pen
        // goes back to the caller's during a drag, else to the null pen.
        if (o->editState->editFlags & 0x200) {
            HGDIOBJ oldBaselinePen = SelectObject(dc, GetStockObject(BLACK_PEN));
            POINT b[2] = {{l->x, l->baseline}, {l->x + l->width, l->baseline}};
            MtxTransformPoints(b, &f->placement, 2);
            CGIMoveTo(ctx, b[0].x, b[0].y);
            CGILineTo(ctx, b[1].x, b[1].y);
            SelectObject(dc, dragging ? oldBaselinePen : GetStockObject(NULL_PEN));
        }
        DrawLineChars(o, ctx, k, black, &held);
        WaitCursorStep();
        // Asked after a line has been drawn, so even a call that is stopped at once makes some
        // progress.
        if (interruptible && ShouldStopTextDrawing(o)) {
            result = TEXT_DRAW_STOPPED;
            break;
        }
    }
    held.Release();
    // Null during a drag, when the caller's pen was never replaced.
    if (oldPen) SelectObject(dc, oldPen);
    return result;
}

// Paints the lines of one frame with selection, caret and guides. It does not erase, so the
// background is the caller's concern. A frame that is not drawable or has no line counts as done;
// only a failed layout reports failure.
int DrawTextRunLines(TextObject *o, CGIContext *ctx, int32_t frameIndex, int interruptible, int guides, int copyRop,
                     int black) {
    if (!o || !ctx || frameIndex < 0 || frameIndex >= o->frames.count || !IsTextFrameDrawable(o, frameIndex))
        return TEXT_DRAW_DONE;
    // Must come before the search for lines, which trusts the records up to the last valid line.
    if (!EnsureTextLayout(o, frameIndex)) return TEXT_DRAW_FAILED;
    int32_t first = -1, last = -1;
    for (int32_t k = 0; k <= o->editState->lastValidLine && k < o->lines.count; k++)
        if (o->lines.items[k]->frameIndex == frameIndex) {
            if (first < 0) first = k;
            last = k;
        }
    if (first < 0) return TEXT_DRAW_DONE;
    HDC dc = ctx->hdc;
    // SetROP2 returns 0 on failure, and then there is no old mode to put back at the end.
    const int oldRop = copyRop ? SetROP2(dc, R2_COPYPEN) : 0;
    const uint32_t mode = o->frameRecord->editMode;
    const TextSelection &sel = o->editState->selection;
    // Anchor and caret at one position mean that there is only a caret to show.
    const bool empty = sel.anchorParagraph == sel.caretParagraph && sel.anchorChar == sel.caretChar;
    // The band goes first so that the characters come out on top of it.
    if ((mode == 1 || mode == 2) && !empty) ShowTextSelection(o, ctx, 1, 0, frameIndex);
    const int result = DrawTextLines(o, ctx, first, last, interruptible, black);
    if (mode != 0) {
        if (guides) DrawFrameGuides(o, ctx, frameIndex, 0);
        // The caret inverts what lies beneath it, so unlike the band it must come after the
        // characters. Mode 3 shows its selection at this point too.
        if (mode == 3 || empty) ShowTextSelection(o, ctx, 1, 0, frameIndex);
    }
    if (copyRop && oldRop) SetROP2(dc, oldRop);
    return result;
}

// Repaints one line that has just been laid out. Call it for unchanged lines too, with `draw` 0:
// it then keeps flag 0x20 current, and may still clear an area where a new column begins.
int DrawTextLine(TextObject *o, CGIContext *ctx, int32_t line, int draw) {
    if (!ctx || line < 0 || line >= o->lines.count) return TEXT_DRAW_DONE;
    TextEditState *es = o->editState;
    const TextLineRecord *l = o->lines.items[line];
    const TextLineRecord *before = line > 0 ? o->lines.items[line - 1] : nullptr;
    const bool atEnd = AtTextEnd(o, l);
    const bool visible = draw && l->frameIndex < o->frames.count && IsTextFrameDrawable(o, l->frameIndex);
    const bool newColumn = !before || before->frameIndex != l->frameIndex || before->columnIndex != l->columnIndex;
    // Flag 0x20 tells that the line handled before was drawn. Clearing follows only then, and only
    // where a column begins or the text ends.
    const bool eraseBefore = (es->editFlags & 0x20) && (newColumn || (atEnd && draw));
    if (!eraseBefore && !visible) return TEXT_DRAW_DONE;
    // At the end of the text the erasing starts below the line before, so it takes in this line's
    // band as well as the space after it; the line is drawn afterwards.
    if (eraseBefore) EraseBelowLine(o, ctx, atEnd && before ? line - 1 : line);
    if (visible) {
        TextFlowFrame *f = o->frames.items[l->frameIndex];
        // The band reaches up to the bottom of the line before, so that space between the two is
        // cleared as well. With baseline -2000 and height 500 the top is -1500; if the line before
        // ends at -1300, it becomes -1300.
        int32_t top = l->baseline + l->height;
        if (!newColumn) {
            const int32_t above = before->baseline - before->depth;
            if (above > top) top = above;
        }
        int32_t bottom = l->baseline - l->depth;
        int32_t left = LeftOfColumn(f, l->columnIndex), right = left + f->columns[l->columnIndex][0];
        if (Unbounded(o)) FreeTextBand(o, &left, &top, &right, &bottom);
        if (ReachesRight(o)) right += l->height;
        EraseRect(o, ctx, f, left, top, right, bottom);
        // The further segments of the band lie in the strip just erased, so they are drawn along
        // with it.
        DrawTextLines(o, ctx, line, BandEnd(o, line), 0, 0);
    }
    if (visible) es->editFlags |= 0x20;
    else es->editFlags &= ~0x20u;
    return TEXT_DRAW_DONE;
}

// Takes over the iterator and destroys it on every way out, so the caller must not use it again.
// Lays out and draws until the text ends, the last drawable frame is passed, a key waits or layout
// fails.
int ContinueLayoutAndDraw(TextObject *o, CGIContext *ctx, TextLineIterator *it) {
    if (!it) return TEXT_DRAW_FAILED;
    int32_t lastDrawable = o->frames.count - 1;
    while (lastDrawable >= 0 && !IsTextFrameDrawable(o, lastDrawable)) lastDrawable--;
    TextEditState *es = o->editState;
    for (int guard = 0; !(it->iteratorFlags & LINE_ITER_END); guard++) {
        // The last valid line already closes the text, so nothing is left to lay out.
        if (es->lastValidLine >= 0 && es->lastValidLine < o->lines.count &&
            AtTextEnd(o, o->lines.items[es->lastValidLine]))
            break;
        if (KeyWaiting()) {
            // Nothing is lost by stopping: the last valid line and the line states tell the next
            // call where to go on.
            DestroyLineIterator(it);
            return TEXT_DRAW_STOPPED;
        }
        const int32_t next = es->lastValidLine + 1;
        // Read before the layout, which renews the record and its state. A line that does not
        // exist yet, or one with a nonzero state, has to be drawn.
        const bool needed = next >= o->lines.count || GetTextLineState(o->lines.items[next]) != 0;
        const int32_t frameBefore = it->working.frameIndex;
        if (!LayoutTextLines(o, it, 1)) {
            DestroyLineIterator(it);
            return TEXT_DRAW_FAILED;
        }
        // Layout may return without a new valid line, and then there is nothing to draw.
        if (es->lastValidLine >= next && next < o->lines.count) {
            const int32_t frame = o->lines.items[next]->frameIndex;
            DrawTextLine(o, ctx, next, needed && frame <= lastDrawable);
        }
        // Layout has gone on to another frame, so the guides of the finished one are drawn over
        // its erased bands.
        if (it->working.frameIndex != frameBefore) {
            if (ctx && IsTextFrameDrawable(o, frameBefore)) DrawFrameGuides(o, ctx, frameBefore, 0);
            if (it->working.frameIndex > lastDrawable) {
                DestroyLineIterator(it);
                return TEXT_DRAW_DONE;
            }
        }
    }
    DestroyLineIterator(it);
    // A key that arrives now puts off clearing the space below the text; the caller learns it from
    // the result.
    if (KeyWaiting()) return TEXT_DRAW_STOPPED;
    EraseBelowLastLine(o, ctx);
    return TEXT_DRAW_DONE;
}

// Lays out and draws until the last valid line reaches a target, without heeding waiting keys.
// Returns 0 when the target is reached or the text ends before it, and 1 when layout fails.
int LayoutAndDrawUntil(TextObject *o, CGIContext *ctx, int32_t target, int kind) {
    auto reached = [&]() {
        const int32_t v = o->editState->lastValidLine;
        if (v < 0 || v >= o->lines.count) return false;
        const TextLineRecord *l = o->lines.items[v];
        switch (kind) {
            case 0: return v >= target;
            case 1: return l->paragraphIndex >= target;
            // Kinds 2 and 4 want the paragraph or frame complete, which is certain only once a
            // line of a later one exists. For target 3, kind 1 stops at the first line of
            // paragraph 3 and kind 2 at the first line of paragraph 4.
            case 2: return l->paragraphIndex > target;
            case 3: return l->frameIndex >= target;
            case 4: return l->frameIndex > target;
            default: return true;
        }
    };
    if (reached()) return 0;
    TextLineIterator *it = CreateLineIterator(o);
    if (!it) return 1;
    int result = 0;
    while (!(it->iteratorFlags & LINE_ITER_END) && !reached()) {
        const int32_t next = o->editState->lastValidLine + 1;
        // As in ContinueLayoutAndDraw, the old state must be read before the layout renews it.
        const bool needed = next >= o->lines.count || GetTextLineState(o->lines.items[next]) != 0;
        if (!LayoutTextLines(o, it, 1)) {
            result = 1;
            break;
        }
        if (o->editState->lastValidLine >= next && next < o->lines.count) DrawTextLine(o, ctx, next, needed);
    }
    DestroyLineIterator(it);
    return result;
}

// Lays out and redraws from an edited line. It starts up to `before` bands earlier, because an
// edit can also move the break of a line above. Lines up to the start of the selection are drawn
// even if a key waits, so typed text appears at once; the rest goes to ContinueLayoutAndDraw,
// which can be interrupted.
int RelayoutAfterEdit(TextObject *o, CGIContext *ctx, int32_t line, int before) {
    TextEditState *es = o->editState;
    if (line < 0) line = 0;
    if (!ctx || line >= o->lines.count || o->lines.items[line]->frameIndex >= o->frames.count) {
        // Without a context, or with a line that no frame shows, the bands are only marked for a
        // new layout. With a context, layout then goes on from the marks.
        int32_t b = line < o->lines.count ? BandStart(o, line) : line;
        MarkTextLines(o, b, 2);
        for (int k = 0; k < before && b > 0; k++) {
            b = BandStart(o, b - 1);
            MarkTextLines(o, b, 2);
        }
        if (!ctx) return TEXT_DRAW_DONE;
        TextLineIterator *it = CreateLineIterator(o);
        return it ? ContinueLayoutAndDraw(o, ctx, it) : TEXT_DRAW_FAILED;
    }
    const int32_t band = BandStart(o, line);
    int32_t earlier = band;
    // Becomes -1 when there are not enough bands above: from band 0 with `before` 1, or from band
    // 1 with `before` 2.
    for (int k = 0; k < before && earlier >= 0; k++) earlier = earlier > 0 ? BandStart(o, earlier - 1) : -1;
    TextLineIterator *it = nullptr;
    // A break in another paragraph cannot move through this edit, so layout starts at the edited
    // band itself.
    if (earlier < 0 || o->lines.items[earlier]->paragraphIndex != o->lines.items[band]->paragraphIndex) {
        it = StartLayoutAtLine(o, band);
        if (!it) return TEXT_DRAW_FAILED;
    } else {
        // Kept before the layout, which can overwrite the record, to see whether the break has
        // moved.
        const int32_t oldLast = o->lines.items[earlier]->lastChar;
        it = StartLayoutAtLine(o, earlier);
        if (!it) return TEXT_DRAW_FAILED;
        if (!LayoutTextLines(o, it, 1)) {
            DestroyLineIterator(it);
            return TEXT_DRAW_FAILED;
        }
        // The earlier line is drawn again only if it now ends at another character; otherwise it
        // stays as it is on the screen.
        if (earlier < o->lines.count && o->lines.items[earlier]->lastChar != oldLast) DrawTextLine(o, ctx, earlier, 1);
        if (it->iteratorFlags & LINE_ITER_END) {
            DestroyLineIterator(it);
            if (KeyWaiting()) return TEXT_DRAW_STOPPED;
            EraseBelowLastLine(o, ctx);
            return TEXT_DRAW_DONE;
        }
        const int32_t next = es->lastValidLine + 1;
        // The line after the earlier one may seem unchanged to the iterator, so its state is
        // raised to at least 2 to have it laid out again.
        if (next < o->lines.count && GetTextLineState(o->lines.items[next]) < 2) SetTextLineState(o->lines.items[next], 2);
    }
    int32_t startParagraph, startChar;
    GetTextSelectionStart(&es->selection, &startParagraph, &startChar);
    // No key test in this loop: it runs until the line that holds the start of the selection is
    // drawn.
    while (!(it->iteratorFlags & LINE_ITER_END)) {
        const int32_t next = es->lastValidLine + 1;
        if (!LayoutTextLines(o, it, 1)) {
            DestroyLineIterator(it);
            return TEXT_DRAW_FAILED;
        }
        if (es->lastValidLine < next || next >= o->lines.count) continue;
        DrawTextLine(o, ctx, next, 1);
        const TextLineRecord *l = o->lines.items[es->lastValidLine];
        const TextParagraph *p = o->paragraphs.items[l->paragraphIndex];
        // With the start at character 50, a line ending at 47 goes on and the next, ending at 95,
        // stops. The paragraph's last line stops it too, for a start that lies after the last
        // character.
        if (l->paragraphIndex > startParagraph ||
            (l->paragraphIndex == startParagraph && (l->lastChar >= startChar || l->lastChar >= p->charCount - 1)))
            break;
    }
    if (Unbounded(o) && o->frames.count) {
        // The column of unbounded text follows its widest valid line, which the edit may have
        // changed.
        int32_t widest = 0;
        for (int32_t k = 0; k <= es->lastValidLine && k < o->lines.count; k++)
            if (o->lines.items[k]->width > widest) widest = o->lines.items[k]->width;
        TextFlowFrame *first = o->frames.items[0];
        if (widest != first->columns[0][0]) {
            first->columns[0][0] = widest;
            TextStyleAccess s(o->paragraphs.items[0], o->paragraphs.items[0]->styleNumber);
            // The places of lines in these two alignments depend on the column's width, so lines
            // in state 0 are raised to 1 and are handled again.
            if (s.Get()->alignment == 4 || s.Get()->alignment == 5)
                for (int32_t k = 0; k < o->lines.count; k++)
                    if (GetTextLineState(o->lines.items[k]) < 1) SetTextLineState(o->lines.items[k], 1);
        }
    }
    // The iterator now belongs to ContinueLayoutAndDraw, which destroys it.
    if (!(it->iteratorFlags & LINE_ITER_END)) return ContinueLayoutAndDraw(o, ctx, it);
    DestroyLineIterator(it);
    if (KeyWaiting()) return TEXT_DRAW_STOPPED;
    // The text ended inside the loop above, so what an earlier, longer text left below it is
    // cleared here.
    EraseBelowLastLine(o, ctx);
    return TEXT_DRAW_DONE;
}
