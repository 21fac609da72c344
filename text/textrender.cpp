/* Text described to the drawing interface instead of rasterised: a paragraph as its
 * record, one CharInfo per attribute slot and its characters; a frame of a text object
 * as a text object whose groups are drawn in passes, so that outlines behind the fill,
 * the fill, outlines in front and the decoration bars come out in that order. Every
 * fill and outline copy handed to the device lives for one call only. */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fills/fills.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "text/textdraw.h"
#include "text/textrender.h"
#include "drawing/drawing.h"
#include "base/base.h"

namespace {

// Hands text to a drawing interface as descriptions, in two ways. A paragraph goes out as one
// record, then its attribute slots, then its characters in batches that refer to those slots by
// index. A frame goes out through PassWriter, which walks the frame's lines once per pass, gathers
// characters of equal look into groups and draws each group with the fill or the outline the pass
// calls for. Pass 3 also counts decoration bars, and a last pass draws them after the text object
// is closed. Each successful begin call is matched by its end call, even when something between
// them fails.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
typedef std::unique_ptr<FillRecord, FreeDeleter> FillCopy;
typedef std::unique_ptr<OutlineRecord, FreeDeleter> OutlineCopy;

// Returns an owned copy, or an empty pointer when the handle is null, has no record, or memory
// runs out. The buffer takes the largest size a fill record can have, zeroed, whatever the size of
// the record at hand.
FillCopy CopyFill(const WFillHandle *h) {
    const FillRecord *r = h ? h->GetRecord() : nullptr;
    if (!r) return FillCopy();
    FillRecord *c = static_cast<FillRecord *>(std::calloc(1, GDU_FILL_RECORD_MAX));
    if (c) GduCopyFillRecord(c, r);
    return FillCopy(c);
}

// Follows the same rules as CopyFill, but an outline record has one fixed size and is copied by
// plain assignment.
OutlineCopy CopyOutline(const WOutlineHandle *h) {
    const OutlineRecord *r = h ? h->GetRecord() : nullptr;
    if (!r) return OutlineCopy();
    OutlineRecord *c = static_cast<OutlineRecord *>(std::malloc(sizeof(OutlineRecord)));
    if (c) *c = *r;
    return OutlineCopy(c);
}

int32_t Word(const void *p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }

}  // namespace

int TextParagraph::RenderToUdx(UdxFront *ctx, int32_t first, int32_t last) {
    Tidy(1);
    TextParagraphRecord r;
    std::memset(&r, 0, sizeof r);
    // Declared outside the block that reads the style, because r holds bare pointers into these
    // copies and is used until the paragraph is ended.
    FillCopy fill, bulletFill;
    OutlineCopy outline, bulletOutline;
    {
        // The style is held only inside this block; what the record needs from it is copied out
        // before the access ends.
        TextStyleAccess s(this, styleNumber);
        const TextFormatRecord *f = s.Get();
        fill = CopyFill(f->fill);
        outline = CopyOutline(f->outline);
        r.fill = fill.get();
        r.outline = outline.get();
        r.font = f->font;
        r.verticalShift = f->verticalShift;
        r.horizontalShift = f->horizontalShift;
        r.charAngle = f->charAngle;
        r.alignment = f->alignment;
        // The order of these ten values is the layout of the record's spacing array, so it has to
        // match whatever reads the record.
        const int32_t spacing[10] = {f->charSpacing, f->boundarySpacing, f->wordSpacing,
                                     static_cast<int32_t>(f->lineSpacing), static_cast<int32_t>(f->spaceBefore),
                                     static_cast<int32_t>(f->spaceAfter), f->maxCharSpacing, f->minWordSpacing,
                                     f->maxWordSpacing, static_cast<int32_t>(f->spacingUnit)};
        std::memcpy(r.spacing, spacing, sizeof spacing);
        std::memcpy(r.decorations, f->decorations, sizeof r.decorations);
        r.tabs = f->tabs;
        std::memcpy(r.indents, f->indents, sizeof r.indents);
        r.hyphenation = f->hyphenation;
        std::memcpy(r.trailer, f->trailer, sizeof r.trailer);
    }
    if (charCount > 0 && CellKind(Cell(0)) == CELL_KIND_BULLET) {
        TextFormatRecord b;
        // The bullet's format is read at cell 0 and described separately, since its font, shifts,
        // angle, fill and outline can differ from those of the paragraph style.
        GetFormatAt(&b, 0, 0);
        bulletFill = CopyFill(b.fill);
        bulletOutline = CopyOutline(b.outline);
        r.hasBullet = 1;
        r.bulletFont = b.font;
        r.bulletCode = Cell(0)->code;
        r.bulletVerticalShift = b.verticalShift;
        r.bulletHorizontalShift = b.horizontalShift;
        r.bulletAngle = b.charAngle;
        r.bulletFill = bulletFill.get();
        r.bulletOutline = bulletOutline.get();
    }
    // The device calls return 0 for success, while this method returns 1 for it. When the begin
    // call fails, there is no paragraph to end.
    if (UdxBeginParagraph(ctx, Word(&r)) != 0) return 0;
    const int chars = RenderCharsToUdx(ctx, first, last);
    // The paragraph is ended even if its characters failed, and both results must be good for a 1.
    const int end = UdxEndParagraph(ctx) == 0;
    return chars && end ? 1 : 0;
}

int TextParagraph::RenderCharsToUdx(UdxFront *ctx, int32_t first, int32_t last) {
    // All slots are sent in index order before any character, because each character names its
    // attributes by slot number alone.
    for (int32_t a = 0; a < attrCount; a++) {
        const TextCharAttr &e = attrs[a];
        TextCharInfoRecord info;
        std::memset(&info, 0, sizeof info);
        // A slot's fill counts only when its flag is set; without the flag a null goes out,
        // whatever the field holds.
        FillCopy fill = (e.attrFlags & CA_FILL) ? CopyFill(e.fill) : FillCopy();
        OutlineCopy outline = (e.attrFlags & CA_OUTLINE) ? CopyOutline(e.outline) : OutlineCopy();
        info.attrFlags = static_cast<int32_t>(e.attrFlags & 0xff);
        info.face = e.face;
        info.styleWord = e.styleWord;
        info.size = e.size;
        info.charAngle = e.charAngle;
        info.fill = fill.get();
        info.outline = outline.get();
        info.horizontalShift = e.horizontalShift;
        info.verticalShift = e.verticalShift;
        if (UdxCharInfo(ctx, Word(&info)) != 0) return 0;
    }
    if (first < 0) first = 0;
    if (last > charCount - 1) last = charCount - 1;
    uint16_t codes[TEXT_CHARACTERS_BATCH];
    int32_t slots[TEXT_CHARACTERS_BATCH];
    int n = 0;
    for (int32_t i = first; i <= last; i++) {
        const TextCell *c = Cell(i);
        // Only cells of kind 0 are sent as characters; other kinds are passed over and do not use
        // up a place in the batch.
        if (CellKind(c) != 0) continue;
        codes[n] = c->code;
        slots[n] = CellAttr(c);
        // The batch is sent as soon as it is full, so n stays a valid index for the next
        // character.
        if (++n == TEXT_CHARACTERS_BATCH) {
            if (UdxCharacters(ctx, n, codes, slots) != 0) return 0;
            n = 0;
        }
    }
    // Sends what is left over. If the characters filled the last batch exactly, n is 0 and no
    // empty call is made.
    if (n && UdxCharacters(ctx, n, codes, slots) != 0) return 0;
    return 1;
}

namespace {

/* What one run of a pass shares. */
struct RunKey {
    int32_t face, size, angle;
    uint32_t styleWord;
    WFillHandle *fill;
    WOutlineHandle *outline;
};

// Both ends are inclusive, so a last below start means a line without characters.
struct LineChars {
    int32_t start, last;
};

// The paragraph's active override wins, then the character's own attribute, then the style. An
// override that names the fill group with a null fill means no fill at all and does not fall back
// to the style.
WFillHandle *CharFill(TextParagraph *p, int32_t i, const TextFormatRecord *s) {
    const TextFormatRecord *ov = p->ActiveOverride();
    if (ov && (ov->groupMask & TF_FILL)) return ov->fill;
    const TextCharAttr *e = p->CellEntry(i);
    return (e->attrFlags & CA_FILL) ? e->fill : s->fill;
}

WOutlineHandle *CharOutline(TextParagraph *p, int32_t i, const TextFormatRecord *s) {
    const TextFormatRecord *ov = p->ActiveOverride();
    if (ov && (ov->groupMask & TF_OUTLINE)) return ov->outline;
    const TextCharAttr *e = p->CellEntry(i);
    return (e->attrFlags & CA_OUTLINE) ? e->outline : s->outline;
}

// Two absent fills are equal, an absent one never equals a present one, and two different handles
// are equal when their contents are.
bool SameFill(WFillHandle *a, WFillHandle *b) { return a == b || (a && b && a->IsSameAs(b)); }
bool SameOutline(WOutlineHandle *a, WOutlineHandle *b) { return a == b || (a && b && WOutlineHandle::IsSameAs(a, b)); }

/* Whether a character is drawn in a pass: outlines behind the fill in 2, fills in 3,
 * other outlines in 4. Outlines of kind 1 (none) are never drawn. */
bool InPass(TextParagraph *p, int32_t i, const TextFormatRecord *s, int pass) {
    if (pass == 3) return CharFill(p, i, s) != nullptr;
    const WOutlineHandle *o = CharOutline(p, i, s);
    const OutlineRecord *r = o ? o->GetRecord() : nullptr;
    if (!r || (r->flags & OUTLINE_KIND_MASK) == 1) return false;
    const bool behind = (r->flags & OUTLINE_BEHIND_FILL) != 0;
    return pass == 2 ? behind : !behind;
}

// Collects the effective values, in which override, attribute and style are already settled. The
// fill and outline pointers are borrowed, so a key must not outlive the style access it was made
// under.
RunKey KeyOf(TextParagraph *p, int32_t i, const TextFormatRecord *s) {
    RunKey k;
    k.face = p->EffFace(i, s);
    k.size = p->EffSize(i, s);
    k.styleWord = p->EffStyleWord(i, s);
    k.angle = p->GetCharAngle(i, s, 1);
    k.fill = CharFill(p, i, s);
    k.outline = CharOutline(p, i, s);
    return k;
}

// The attribute that the pass does not draw is ignored. Two words in the same font with the same
// outline but different fills make two groups in pass 3 and a single one in an outline pass.
bool SameRun(const RunKey &a, const RunKey &b, int pass) {
    if (a.face != b.face || a.size != b.size || a.angle != b.angle || a.styleWord != b.styleWord) return false;
    if (pass == 3) return SameFill(a.fill, b.fill);
    return SameOutline(a.outline, b.outline);
}

class PassWriter {
public:
    PassWriter(TextObject *o, UdxFront *ctx, TextFlowFrame *f, const WorldRect &box) : o_(o), ctx_(ctx), f_(f), box_(box) {}

    /* One line of one pass: groups of runs; 1 when every call succeeded. Blanks join
     * the runs they sit in: they draw nothing but their markers and tab leaders. */
    int Line(const TextLineRecord *l, const LineChars &span, int pass) {
        TextParagraph *p = o_->paragraphs.items[l->paragraphIndex];
        if (span.last < span.start) return 1;
        TextStyleAccess s(p, p->styleNumber);
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        const int32_t n = span.last - span.start + 1;
        // Position and advance are worked out for the whole line before any drawing. Groups may
        // then pick characters from anywhere in the line without disturbing where the others
        // stand.
        std::vector<POINT> pos(static_cast<size_t>(n));
        std::vector<int32_t> advance(static_cast<size_t>(n));
        std::vector<char> drawn(static_cast<size_t>(n), 0);
        // x runs along the unplaced line: each character starts where the advances of those before
        // it end.
        int32_t x = l->x;
        for (int32_t i = span.start; i <= span.last; i++) {
            p->GetCharPosition(i, i, i + 1, x, l->baseline, j, &pos[i - span.start], 1, 0);
            // Vertical text: each run sits centred across the line.
            pos[i - span.start].y += VerticalRunOffset(o_, p, l, i);
            advance[i - span.start] = p->GetCharAdvance(i, j, s.Get());
            x += advance[i - span.start];
        }
        // Only the fill pass does this, and only on the line that begins at character 0, so the
        // bullet gets its own group once. In the outline passes it is treated like any other
        // character.
        const bool bullet = pass == 3 && span.start == 0 && !IsFreeText(o_) && s.Get()->bullet.present &&
                            p->charCount > 0 && TextCharStore::CellKind(p->Cell(0)) == CELL_KIND_BULLET;
        if (bullet && !drawn[0]) {
            // The bullet is a group of its own, boxed by its place in the line.
            const TextCharAttr *e = p->CellEntry(0);
            // The ascent is added and the descent subtracted because y grows upward here. The
            // corners pass through the frame's placement before the bounds are taken, as the
            // group's box is given in placed coordinates.
            POINT corners[2] = {{pos[0].x, pos[0].y + e->mAscent}, {pos[0].x + advance[0], pos[0].y - e->mDescent}};
            MtxTransformPoints(corners, &f_->placement, 2);
            WorldRect box;
            MtxBoundsOfPoints(corners, 2, &box);
            // Marked as drawn so that the loop below does not put the bullet into a text group a
            // second time.
            drawn[0] = 1;
            if (!Group(p, KeyOf(p, 0, s.Get()), box, Glyphs(p, s.Get(), l, span, {0}, pos, advance))) return 0;
        }
        for (int32_t a = 0; a < n; a++) {
            const int32_t i = span.start + a;
            if (drawn[a] || !InPass(p, i, s.Get(), pass)) continue;
            const RunKey key = KeyOf(p, i, s.Get());
            std::vector<int32_t> members;
            // Members need not be neighbours. With looks A A B A, the first group takes characters
            // 0, 1 and 3 and the next takes 2. The character at a matches its own key, so each
            // round marks at least one and no group is gathered twice.
            for (int32_t b = a; b < n; b++) {
                const int32_t k = span.start + b;
                if (drawn[b] || !InPass(p, k, s.Get(), pass) || !SameRun(key, KeyOf(p, k, s.Get()), pass)) continue;
                drawn[b] = 1;
                members.push_back(b);
            }
            if (!Group(p, key, box_, Glyphs(p, s.Get(), l, span, members, pos, advance))) return 0;
        }
        return 1;
    }

    /* Decoration bars of a line, stretch by stretch of one attribute entry: pass 3
     * counts them (the largest count of a stretch is kept), pass 5 draws each
     * stretch's bars as one PolyCurve of closed five-point figures in the stretch's
     * fill, never writing past buffers sized from the count of pass 3. */
    int Bars(const TextLineRecord *l, const LineChars &span, int pass) {
        if (span.last < span.start) return 1;
        TextParagraph *p = o_->paragraphs.items[l->paragraphIndex];
        TextStyleAccess s(p, p->styleNumber);
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        std::vector<POINT> pos(static_cast<size_t>(span.last - span.start + 1));
        int32_t x = l->x;
        for (int32_t i = span.start; i <= span.last; i++) {
            p->GetCharPosition(i, i, i + 1, x, l->baseline, j, &pos[i - span.start], 1, 0);
            x += p->GetCharAdvance(i, j, s.Get());
        }
        const int hyph = (l->lineFlags & LINE_HYPHENATED) != 0;
        for (int32_t k = span.start; k <= span.last;) {
            const int attr = TextCharStore::CellAttr(p->Cell(k));
            // A stretch ends where the attribute slot changes: slots 2 2 2 5 5 give stretches 0 to
            // 2 and 3 to 4. One fill therefore serves the whole stretch.
            int32_t end = k;
            while (end + 1 <= span.last && TextCharStore::CellAttr(p->Cell(end + 1)) == attr) end++;
            WFillHandle *fill = CharFill(p, k, s.Get());
            // Bars are painted in the fill of their text, so a stretch without one has no bars to
            // count or to draw.
            if (fill) {
                if (pass == 3) {
                    // Called without a buffer, DecorationBars only counts. The largest count over
                    // all lines is kept, which makes one size sufficient for each stretch in the
                    // drawing pass.
                    const int n = p->DecorationBars(k, end, span.last, hyph, pos.data(), span.start, j, 0, nullptr, 0);
                    if (n > maxBars) maxBars = n;
                } else if (maxBars > 0) {
                    const int room = maxBars + 1;
                    std::vector<RECT> bars(static_cast<size_t>(room));
                    std::vector<POINT> pivots(bars.size());
                    int n = p->DecorationBars(k, end, span.last, hyph, pos.data(), span.start, j, 0, bars.data(), room,
                                              pivots.data());
                    // The returned count may exceed the room given, so it is cut to the entries
                    // the buffers can hold.
                    if (n > room) n = room;
                    const int32_t angle = p->GetCharAngle(k, s.Get(), 1);
                    if (n > 0 && !PolyBars(fill, bars.data(), pivots.data(), angle, n)) return 0;
                }
            }
            k = end + 1;
        }
        return 1;
    }

    // Grows during pass 3 and is read afterwards, both to size the buffers and to decide whether
    // the bar pass runs at all. Drawing bars without that counting pass would draw none.
    int maxBars = 0;
    // Must be set before each call to Line: Group reads the pass from here, not from the argument
    // given to Line, to choose between fill and outline.
    int pass_ = 0;

private:
    /* Each bar is placed, then its corner and length and its corner and thickness go
     * through the device's slot 53, which may snap them to its pixels; the bar is the
     * parallelogram the values that come back span. */
    int PolyBars(WFillHandle *fillHandle, const RECT *bars, const POINT *pivots, int32_t angle, int n) {
        std::vector<POINT> points;
        std::vector<uint8_t> nodes;
        for (int b = 0; b < n; b++) {
            POINT q[4];
            TextBarCorners(bars[b], pivots[b], angle, q);
            MtxTransformPoints(q, &f_->placement, 4);
            // The thickness is taken as a vector before the first device call, since that call may
            // move the corner it starts from.
            const POINT across = {q[3].x - q[0].x, q[3].y - q[0].y};
            POINT corner = q[0], along = q[1];
            UdxDeviceOp53(ctx_, &corner, &along);
            // The length is kept as a difference, so it survives if the second device call moves
            // the corner again.
            const POINT a = {along.x - corner.x, along.y - corner.y};
            POINT thick = {corner.x + across.x, corner.y + across.y};
            UdxDeviceOp53(ctx_, &corner, &thick);
            const POINT t = {thick.x - corner.x, thick.y - corner.y};
            // With corner 10,20, length 100,0 and thickness 0,5, the figure runs 10,20 to 110,20
            // to 110,25 to 10,25 and back to 10,20.
            const POINT fig[5] = {corner, {corner.x + a.x, corner.y + a.y}, {corner.x + a.x + t.x, corner.y + a.y + t.y},
                                  {corner.x + t.x, corner.y + t.y}, corner};
            // Closed, or the bar is an outline that nothing fills.
            for (int k = 0; k < 5; k++) {
                points.push_back(fig[k]);
                nodes.push_back(k == 0 ? NODE_MOVE | NODE_CLOSED : k == 4 ? NODE_LINE | NODE_CLOSED : NODE_LINE);
            }
        }
        WorldRect bounds;
        // Taken from the finished points, so the bounds cover the bars as the device adjusted
        // them. There are five points for each bar, all sent in one call.
        MtxBoundsOfPoints(points.data(), static_cast<int>(points.size()), &bounds);
        FillCopy fill = CopyFill(fillHandle);
        UdxStyle style = {fill.get(), nullptr, nullptr, nullptr, nullptr};
        return UdxPolyCurve(ctx_, &style, static_cast<int>(points.size()), points.data(), nodes.data(), &bounds,
                            nullptr) == 0;
    }

    // The two vectors grow together, so one index finds a code and its point, and Group can step
    // through both with the same offset.
    struct GlyphList {
        std::vector<uint16_t> codes;
        std::vector<POINT> points;
        void Add(uint16_t code, int32_t gx, int32_t gy) {
            codes.push_back(code);
            points.push_back(POINT{gx, gy});
        }
    };

    /* What the members of a run put on the device: their glyphs, the leaders of their
     * tabs, the hyphen after the line's last ink, and, when the frame asks for them in
     * output and the device is not a screen, the markers of invisible characters. */
    GlyphList Glyphs(TextParagraph *p, const TextFormatRecord *style, const TextLineRecord *l, const LineChars &span,
                     const std::vector<int32_t> &members, const std::vector<POINT> &pos,
                     const std::vector<int32_t> &advance) {
        GlyphList g;
        const uint32_t flags = o_->frameRecord->frameFlags;
        const bool markers = (flags & FRAME_MARKERS_IN_OUTPUT) && !IsTextScreenDevice(ctx_);
        const bool freeText = (flags & FRAME_FREE_TEXT) != 0;
        // Finds the last character that is not blank, so the hyphen follows the word and not the
        // spaces after it. On a line of blanks the search stops at the start, and the test for a
        // code above 32 further down keeps a hyphen from being added.
        int32_t inkLast = span.last;
        while (inkLast > span.start && p->Cell(inkLast)->code <= 32) inkLast--;
        for (int32_t m : members) {
            // Members are offsets into the line, matching pos and advance, while the cells are
            // numbered within the paragraph.
            const int32_t c = span.start + m;
            const uint16_t code = p->Cell(c)->code;
            const POINT q = pos[m];
            if (code == 9) {
                std::vector<uint16_t> codes;
                std::vector<int32_t> xy;
                AddTabLeaderGlyphs(p, style, c, q.x, advance[m], l->x - l->leftOffset, q.y, &codes, &xy);
                // The coordinates come as a flat list of x and y pairs, so glyph k uses entries 2k
                // and 2k + 1.
                for (size_t k = 0; k < codes.size(); k++) g.Add(codes[k], xy[2 * k], xy[2 * k + 1]);
                // The marker sits in the middle of the tab: at x 100 with an advance of 40 it is
                // placed at 120.
                if (markers && (flags & FRAME_SHOW_TABS)) g.Add(TEXT_TAB_MARKER, q.x + advance[m] / 2, q.y);
            } else if (code == 32) {
                if (markers && (flags & FRAME_SHOW_SPACES)) g.Add(TEXT_SPACE_MARKER, q.x, q.y);
            } else if (code > 32) {
                g.Add(code, q.x, q.y);
            }
            if (c == inkLast && code > 32 && (l->lineFlags & LINE_HYPHENATED)) g.Add('-', q.x + advance[m], q.y);
            if (!markers) continue;
            // The break marker goes after the character that precedes a code 13, and only if that
            // character is not a break itself, so a series of breaks shows a single marker.
            if (c + 1 < p->charCount && p->Cell(c + 1)->code == 13 && code != 13 &&
                (flags & (freeText ? FRAME_SHOW_FREE_BREAKS : FRAME_SHOW_FRAME_BREAKS)))
                g.Add(freeText ? TEXT_FREE_BREAK_MARKER : TEXT_FRAME_BREAK_MARKER, q.x + advance[m], q.y);
            // Applies only to the paragraph's last character, which has no successor, so it cannot
            // coincide with the break marker above.
            if (c == p->charCount - 1 && (flags & FRAME_SHOW_FREE_BREAKS))
                g.Add(TEXT_PARAGRAPH_MARKER, q.x + advance[m], q.y);
        }
        return g;
    }

    /* The group of a pass carries what that pass draws: the fill in pass 3, the
     * outline in passes 2 and 4. A run with nothing to put down opens no group. */
    int Group(TextParagraph *, const RunKey &key, const WorldRect &box, const GlyphList &glyphs) {
        // Blanks can form a run that has neither leaders nor markers; that counts as success,
        // without any call to the device.
        if (glyphs.codes.empty()) return 1;
        const int pass = pass_;
        FillCopy fill = pass == 3 ? CopyFill(key.fill) : FillCopy();
        OutlineCopy outline = pass == 3 ? OutlineCopy() : CopyOutline(key.outline);
        UdxStyle style = {fill.get(), outline.get(), nullptr, nullptr, nullptr};
        if (UdxBeginTextGroup(ctx_, &style, &f_->placement, &box) != 0) return 0;
        int ok = UdxSetTextStyle(ctx_, &style, key.face, static_cast<int32_t>(key.styleWord), key.size, key.angle) == 0;
        // Long runs go out in pieces of at most TEXT_BATCH glyphs, the last one holding the
        // remainder. The first failing call stops the loop.
        for (size_t at = 0; ok && at < glyphs.codes.size(); at += TEXT_BATCH) {
            const size_t count = std::min<size_t>(TEXT_BATCH, glyphs.codes.size() - at);
            ok = UdxDrawChars(ctx_, static_cast<int>(count), glyphs.codes.data() + at, glyphs.points.data() + at) == 0;
        }
        // An opened group is ended even after a failure, and a failing end turns the result to 0.
        if (UdxEndTextGroup(ctx_) != 0) ok = 0;
        return ok;
    }

    TextObject *o_;
    UdxFront *ctx_;
    TextFlowFrame *f_;
    WorldRect box_;
};

}  // namespace

int IsTextScreenDevice(UdxFront *ctx) {
    switch (ctx ? UdxGetDeviceType(ctx) : 0) {
        case UDX_DEV_RESOURCE:
        case UDX_DEV_POSTSCRIPT:
        case UDX_DEV_PRINTER:
        case UDX_DEV_RESOURCE2:
        case UDX_DEV_PREVIEW:
            return 1;
        default:
            return 0;
    }
}

// Returns 0 for success and 1 for failure or bad arguments, the reverse of the PassWriter methods
// it calls.
int RenderTextToUdx(TextObject *o, UdxFront *ctx, int32_t frameIndex) {
    if (!o || !ctx || frameIndex < 0 || frameIndex >= o->frames.count) return 1;
    if (!EnsureTextLayout(o, frameIndex)) return 1;
    TextFlowFrame *f = o->frames.items[frameIndex];
    std::vector<int32_t> lines;
    std::vector<LineChars> spans;
    // Lines beyond the last valid one are not laid out and are left alone.
    for (int32_t k = 0; k <= o->editState->lastValidLine && k < o->lines.count; k++) {
        const TextLineRecord *l = o->lines.items[k];
        // A line stores only its last character, so its start comes from the line before: if that
        // one ends at 17 in the same paragraph, this one starts at 18, otherwise at 0. The
        // previous line may belong to another frame, so the start is computed without regard to
        // the frame.
        const int32_t start =
            k > 0 && o->lines.items[k - 1]->paragraphIndex == l->paragraphIndex ? o->lines.items[k - 1]->lastChar + 1 : 0;
        if (l->frameIndex != frameIndex) continue;
        lines.push_back(k);
        spans.push_back({start, l->lastChar});
    }
    // A frame without text is a success, and no text object is opened for it.
    if (lines.empty()) return 0;
    // The frame's box: its lines from their tops to their bottoms, through the placement.
    std::vector<POINT> corners;
    for (int32_t k : lines) {
        const TextLineRecord *l = o->lines.items[k];
        corners.push_back({l->x, l->baseline + l->height});
        corners.push_back({l->x + l->width, l->baseline - l->depth});
    }
    std::vector<POINT> placed = corners;
    MtxTransformPoints(placed.data(), &f->placement, static_cast<int>(placed.size()));
    WorldRect box;
    MtxBoundsOfPoints(placed.data(), static_cast<int>(placed.size()), &box);
    if (UdxBeginTextObject(ctx, &box) != 0) return 1;
    PassWriter writer(o, ctx, f, box);
    int result = 0;
    // The passes are the outer loop, so the fills of all lines come after all outlines behind
    // them, even where neighbouring lines overlap.
    for (int pass = 2; pass <= 4 && result == 0; pass++) {
        for (size_t k = 0; k < lines.size(); k++) {
            const TextLineRecord *l = o->lines.items[lines[k]];
            writer.pass_ = pass;
            // Counting belongs to pass 3 and must cover all lines before the bars are drawn,
            // because that pass sizes its buffers from the largest count.
            if (!writer.Line(l, spans[k], pass) || (pass == 3 && !writer.Bars(l, spans[k], 3))) {
                result = 1;
                break;
            }
            WaitCursorStep();
        }
    }
    // Closed whether or not the passes succeeded, since the begin call above did.
    UdxEndTextObject(ctx);
    // Pass 5: the decoration bars, when any run has some.
    if (result == 0 && writer.maxBars > 0)
        for (size_t k = 0; k < lines.size() && result == 0; k++)
            if (!writer.Bars(o->lines.items[lines[k]], spans[k], 5)) result = 1;
    return result;
}
