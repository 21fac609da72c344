/* Text on a path: the path record, placing the characters of the single paragraph along
 * the path with collision avoidance, and moving marked characters along it. */
#include "text/textpath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "fills/fills.h"
#include "text/textdraw.h"
#include "text/textoutline.h"
#include "text/textshaping.h"
#include "base/base.h"
#include "text/textcommon.h"

namespace {

// BezGetPointAtDistance reports this angle when it has none to give; PlaceTextPathChar then falls
// back to the origin and angle 0.
constexpr int32_t kNoAngle = 2147483647;
// Bounds how far one character may move away from its neighbour, counted in collision steps.
constexpr int kMaxCollisionSteps = 60;

// At least one element is allocated, so an empty array still gives a pointer and null means just
// that memory ran out. The result is released with free, and the elements must be plain data.
template <typename T>
T *CopyArray(const T *source, int32_t count) {
    T *out = static_cast<T *>(std::malloc(sizeof(T) * (count > 0 ? count : 1)));
    if (out && count > 0) std::memcpy(out, source, sizeof(T) * count);
    return out;
}

// The decision rests on the kind alone: a path of another kind is treated as open even if its ends
// meet.
bool IsClosedKind(int32_t kind) { return kind == TEXT_PATH_ELLIPSE || kind == TEXT_PATH_RECTANGLE; }

// A stored start fraction or a long text on a tiny path can scale past 32 bits.
int32_t RoundClamped(double v) { return TextRound(std::max(-2147483647.0, std::min(2147483647.0, v))); }

TextParagraph *FirstParagraph(const TextObject *o) { return o->paragraphs.count ? o->paragraphs.items[0] : nullptr; }

/* The first character of a line: after the line before it in the same paragraph. */
int32_t FirstCharOfLine(const TextObject *o, int32_t line) {
    // A line stores only its last character. If the line before belongs to the same paragraph and
    // ends at 11, this one starts at 12; a paragraph's first line starts at 0.
    const TextLineRecord *l = o->lines.items[line];
    if (line > 0 && o->lines.items[line - 1]->paragraphIndex == l->paragraphIndex)
        return o->lines.items[line - 1]->lastChar + 1;
    return 0;
}

/* Where the characters of the first paragraph stand without the path: on their lines. */
std::vector<POINT> UnplacedOrigins(const TextObject *o, TextParagraph *p) {
    // Characters that no line covers keep the origin (0, 0).
    std::vector<POINT> out(static_cast<size_t>(p->charCount), POINT{0, 0});
    for (int32_t k = 0; k < o->lines.count; k++) {
        const TextLineRecord *l = o->lines.items[k];
        if (l->paragraphIndex != 0) continue;
        const int32_t first = FirstCharOfLine(o, k);
        const TextJustify justify = {l->justification[0], l->justification[1], l->justification[2]};
        TextStyleAccess s(p, p->styleNumber);
        int32_t pen = l->x;
        for (int32_t i = first; i <= l->lastChar && i < p->charCount; i++) {
            p->GetCharPosition(i, i, l->lastChar + 1, pen, l->baseline, justify, &out[i], 0, 0);
            // The pen moves by the justified advance, as on the normal line, so that the later
            // differences to the path are exact.
            pen += p->GetCharAdvance(i, justify, s.Get());
        }
    }
    return out;
}

/* One character's glyph, flattened, as segments for the crossing test. */
struct Shape {
    // Both vectors have the same length; a node tells what kind of segment ends at its point.
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

// The vector must not be empty, as the first point starts the box; Cross makes sure of that.
RECT BoundsOf(const std::vector<POINT> &v) {
    RECT r = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (const POINT &q : v) {
        r.left = std::min<LONG>(r.left, q.x), r.right = std::max<LONG>(r.right, q.x);
        r.top = std::min<LONG>(r.top, q.y), r.bottom = std::max<LONG>(r.bottom, q.y);
    }
    return r;
}

/* The segments of a path that reach into a box (as indexes of their end points). */
void SegmentsIn(const std::vector<POINT> &v, const std::vector<uint8_t> &nodes, const RECT &box, std::vector<int> *out) {
    out->clear();
    for (size_t i = 1; i < v.size(); i++) {
        // Points that do not end a line, such as the start of a new contour, add no segment. This
        // keeps gaps between contours from counting as edges.
        if (NodeKind(nodes[i]) != NODE_KIND_LINE) continue;
        const POINT &p = v[i - 1], &q = v[i];
        // A segment that just touches the box stays in, because only a strict miss on one side
        // drops it.
        if (std::max(p.x, q.x) < box.left || std::min(p.x, q.x) > box.right || std::max(p.y, q.y) < box.top ||
            std::min(p.y, q.y) > box.bottom)
            continue;
        out->push_back(static_cast<int>(i));
    }
}

bool Cross(const std::vector<POINT> &a, const std::vector<uint8_t> &an, const std::vector<POINT> &b,
           const std::vector<uint8_t> &bn) {
    // Three cheap tests come before the pairwise one: too few points, separate boxes, and no
    // segment near the other outline. Only edges are compared, so a shape lying wholly inside
    // another without touching it does not count as crossing.
    if (a.size() < 2 || b.size() < 2) return false;
    const RECT ra = BoundsOf(a), rb = BoundsOf(b);
    if (ra.right < rb.left || rb.right < ra.left || ra.bottom < rb.top || rb.bottom < ra.top) return false;
    // Only segments inside the other outline's box can cross it.
    std::vector<int> sa, sb;
    SegmentsIn(a, an, rb, &sa);
    if (sa.empty()) return false;
    SegmentsIn(b, bn, ra, &sb);
    for (int i : sa)
        for (int j : sb) {
            int32_t x, y;
            float s, t;
            if (GeoSegmentIntersect(a[i - 1].x, a[i - 1].y, a[i].x, a[i].y, b[j - 1].x, b[j - 1].y, b[j].x, b[j].y, &x,
                                    &y, 1, &s, &t))
                return true;
        }
    return false;
}

/* The glyph pieces of every character from one joined path of two pieces each. */
bool GlyphShapes(const POINT *points, const uint8_t *types, int32_t pointCount, const TextOutlineHandle *handles,
                 int32_t n, std::vector<Shape> *out) {
    out->assign(static_cast<size_t>(n), Shape());
    for (int32_t i = 0; i < n; i++) {
        // A character owns two handles, and its glyph lies between their piece indexes: 4 and 20
        // give points 5 to 19.
        const int32_t first = TextPieceIndex(handles[2 * i]) + 1, end = TextPieceIndex(handles[2 * i + 1]);
        // A character without points, such as a blank, keeps an empty shape, which Cross never
        // finds crossing.
        if (first >= end || end > pointCount) continue;
        const int32_t count = end - first;
        std::vector<uint8_t> nodes(types + first, types + end);
        // The piece is cut out of a longer path, so its first node must not refer back to a point
        // that is no longer there.
        nodes[0] &= static_cast<uint8_t>(~NODE_KIND_MASK);
        // The first call only counts, so that the buffers for the second have the right size.
        const int flat = BezCountFlattenedPoints(nullptr, points + first, nodes.data(), count);
        if (flat < 0) return false;
        Shape &s = (*out)[i];
        s.points.resize(static_cast<size_t>(flat));
        s.nodes.resize(static_cast<size_t>(flat));
        if (flat && BezFlattenPath(points + first, nodes.data(), count, s.points.data(), s.nodes.data(), flat) < 0)
            return false;
    }
    return true;
}

/* The shape moved to a placement. */
void PlacedShape(const Shape &s, const TextPathPlacement &at, int orientation, std::vector<POINT> *out) {
    *out = s.points;
    // The matrix works on a new copy of the unplaced glyph, so rounding does not add up over
    // repeated collision steps.
    AffineMatrix m;
    TextPieceMatrix(&m, at.x, at.y, at.angle, orientation);
    if (!out->empty()) MtxTransformPoints(out->data(), &m, static_cast<int>(out->size()));
}

/* Steps 8 and 9: the anchor first, then towards the start, then towards the end; each
 * character that crosses its neighbour on the anchor's side moves on by a step. */
void PlaceAll(const TextPathGeometry *g, const TextPathPlan *plan, int orientation, const TextPathChar *chars,
              int32_t n, const std::vector<Shape> *shapes, TextPathPlacement *out) {
    std::vector<POINT> previous, current;
    auto place = [&](int32_t i, int32_t shift) {
        // A return has no glyph and no place on the path. Its zeroed record and the false result
        // keep it out of the collision test.
        if (chars[i].code == 13) {
            std::memset(&out[i], 0, sizeof out[i]);
            return false;
        }
        out[i].shift = shift;
        return PlaceTextPathChar(g, plan, orientation, chars[i].width, TextPathCharArc(plan, chars[i], shift), &out[i]);
    };
    // With 6 characters and anchor 2 the order is 2, 1, 0 and then 3, 4, 5. The neighbour on the
    // anchor's side is therefore placed before a character is tested against it.
    for (int pass = 0; pass < 2; pass++) {
        const int32_t from = pass == 0 ? plan->anchor : plan->anchor + 1;
        const int32_t step = pass == 0 ? -1 : 1;
        for (int32_t i = from; i >= 0 && i < n; i += step) {
            const bool inside = place(i, 0);
            // The anchor does not give way, and a character already pushed to the end of an open
            // path has nowhere to go.
            if (!plan->avoid || !shapes || i == plan->anchor || !inside) continue;
            const int32_t neighbour = i - step;
            if (chars[neighbour].code == 13) continue;
            PlacedShape((*shapes)[neighbour], out[neighbour], orientation, &previous);
            PlacedShape((*shapes)[i], out[i], orientation, &current);
            int32_t shift = 0;
            while (Cross(current, (*shapes)[i].nodes, previous, (*shapes)[neighbour].nodes)) {
                // The shift runs in text direction, negative in the first pass: with a step of 12
                // the third crossing gives -36. Later characters start again from shift 0 and are
                // tested against the moved neighbour.
                shift += step * plan->step;
                // After 60 steps without a free place the character returns to its unshifted
                // position and is flagged as limited, which also guarantees that the loop ends.
                if (std::abs(shift) > kMaxCollisionSteps * plan->step) {
                    place(i, 0);
                    out[i].limited = 1;
                    break;
                }
                // The step went past the end of an open path, so the character stays at that end.
                if (!place(i, shift)) break;
                PlacedShape((*shapes)[i], out[i], orientation, &current);
            }
        }
    }
}

/* Step 10: the placements go to the record and, relative to where the characters stand
 * on their lines, to the paragraph. */
int StorePlacements(TextObject *o, TextParagraph *p, TextPathRecord *record, TextPathPlacement *placed, int32_t n) {
    // On success the record owns `placed`; on 0 the array still belongs to the caller. The only
    // step that can fail comes before the record is changed.
    const std::vector<POINT> unplaced = UnplacedOrigins(o, p);
    std::vector<TextCharPlacement> cells(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) {
        // The paragraph stores offsets from the normal line: a character at x = 320 on its line
        // and 500 on the path gets dx 180.
        placed[i].dx = placed[i].x - unplaced[i].x;
        placed[i].dy = placed[i].y - unplaced[i].y;
        cells[i] = TextCharPlacement{placed[i].dx, placed[i].dy, placed[i].angle,
                                     {placed[i].shift, placed[i].arc, placed[i].inside}};
    }
    if (n && !p->EnsurePlacements()) return 0;
    TextStyleAccess s(p, p->styleNumber);
    if (n) p->SetPlacements(0, n, s.Get(), cells.data());
    p->orientation = record->header.orientation;
    std::free(record->placements);
    record->placements = placed;
    record->placementCount = n;
    return 1;
}

// The pointer is cleared, so the next layout from outlines finds no stale cache and a second call
// does nothing.
void DropCache(TextPathRecord *record) {
    if (!record->cache) return;
    record->cache->Destroy();
    delete record->cache;
    record->cache = nullptr;
}

/* The paragraph's font size (its first character's) over 20, at least 1. */
int32_t CollisionStep(TextParagraph *p) {
    TextStyleAccess s(p, p->styleNumber);
    const int32_t size = p->charCount ? p->EffSize(0, s.Get()) : s.Get()->font.size;
    // A size of 240 gives 12, while sizes below 20 would give 0. The lower bound matters because
    // with a step of 0 the shift in PlaceAll would never grow and its loop would not end.
    return std::max<int32_t>(1, size / 20);
}

/* Step 9 applies: no fixed start, no shear, not standing on a closed path turned with it. */
bool AvoidsCollisions(const TextPathRecord *r, int32_t n) {
    // With fewer than two characters there is no neighbour to run into.
    const TextPathHeader &h = r->header;
    if (h.fixedStart || h.orientation == 2 || h.orientation == 3 || n < 2) return false;
    return !(h.side == 0 && h.orientation != 1 && IsClosedKind(r->pathKind));
}

}  // namespace

// Accepts null and gives null when the object has no edit state or no path.
TextPathRecord *GetTextPathRecord(const TextObject *o) {
    return o && o->editState ? static_cast<TextPathRecord *>(o->editState->pathRecord) : nullptr;
}

// Arrays and record come from malloc and calloc and go back with free; only the cache is an object
// that needs delete. Parts that were never allocated are null and do no harm.
void FreeTextPathRecord(TextPathRecord *record) {
    if (!record) return;
    DropCache(record);
    std::free(record->nodeTypes);
    std::free(record->points);
    std::free(record->placements);
    std::free(record);
}

void DestroyTextPathRecord(void *record) { FreeTextPathRecord(static_cast<TextPathRecord *>(record)); }

// The rest of the record starts at zero, so it can be freed at any stage of being filled. A block
// must hold at least a full header; without one the header is zero as well.
void *NewTextPathRecord(const void *block) {
    TextPathRecord *r = static_cast<TextPathRecord *>(std::calloc(1, sizeof(TextPathRecord)));
    if (r && block) std::memcpy(&r->header, block, sizeof r->header);
    return r;
}

// The copy takes path, header and placements, but starts without an outline cache. A source
// without a path counts as success and leaves the target as it is.
int CopyTextPath(TextObject *target, const TextObject *source) {
    const TextPathRecord *s = GetTextPathRecord(source);
    if (!target || !target->editState) return 0;
    if (!s) return 1;
    TextPathRecord *r = static_cast<TextPathRecord *>(NewTextPathRecord(&s->header));
    if (!r) return 0;
    r->reverse = s->reverse;
    r->pathKind = s->pathKind;
    r->pointCount = s->pointCount;
    r->points = CopyArray(s->points, s->pointCount);
    r->nodeTypes = CopyArray(s->nodeTypes, s->pointCount);
    r->placementCount = s->placementCount;
    r->placements = CopyArray(s->placements, s->placementCount);
    if (!r->points || !r->nodeTypes || !r->placements) {
        FreeTextPathRecord(r);
        return 0;
    }
    // The old record goes only after the copy is complete, so running out of memory leaves the
    // target's path usable.
    FreeTextPathRecord(GetTextPathRecord(target));
    target->editState->pathRecord = r;
    return 1;
}

// Flattens the path, moves it sideways by `distance` and measures it. The caller releases the
// result with FreeTextPathGeometry; after a 0 it is empty and freeing it again is harmless.
int BuildTextPathGeometry(const TextPathRecord *r, const AffineMatrix *placement, int32_t distance,
                          TextPathGeometry *out) {
    // Zeroed before the first return, so that callers may free the structure whatever happened.
    std::memset(out, 0, sizeof *out);
    if (!r || r->pointCount < 1 || !r->points || !r->nodeTypes) return 0;
    std::vector<POINT> shape(r->points, r->points + r->pointCount);
    // The record's points are outside the frame's placement, so the inverse brings them into the
    // space the characters are laid out in.
    if (placement) MtxInverseTransformPoints(shape.data(), placement, r->pointCount);
    const int count = BezCountFlattenedPoints(nullptr, shape.data(), r->nodeTypes, r->pointCount);
    if (count < 1) return 0;
    out->points = static_cast<POINT *>(std::malloc(sizeof(POINT) * count));
    out->nodeTypes = static_cast<uint8_t *>(std::malloc(count));
    out->lengths = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * count));
    if (!out->points || !out->nodeTypes || !out->lengths) {
        FreeTextPathGeometry(out);
        return 0;
    }
    int n = BezFlattenPath(shape.data(), r->nodeTypes, r->pointCount, out->points, out->nodeTypes, count);
    if (n >= 1 && distance) n = BezOffsetPolyline(out->points, out->nodeTypes, n, distance);
    if (n < 1) {
        FreeTextPathGeometry(out);
        return 0;
    }
    out->count = n;
    BezGetPathLengths(out->points, out->nodeTypes, n, out->lengths);
    // The lengths add up along the path, so the last one is the total. Zero is accepted here, and
    // the functions using the geometry check for it; a negative total is refused.
    out->length = out->lengths[n - 1];
    if (out->length < 0) {
        FreeTextPathGeometry(out);
        return 0;
    }
    return 1;
}

// Clearing the structure lets it be freed twice, which happens when BuildTextPathGeometry fails
// and PlaceOnPath cleans up.
void FreeTextPathGeometry(TextPathGeometry *g) {
    std::free(g->points);
    std::free(g->nodeTypes);
    std::free(g->lengths);
    std::memset(g, 0, sizeof *g);
}

// Gives the distance between path and baseline that the path is later offset by. With metrics of
// 80 and 20, top is 80 and bottom -20, so mode 1 gives 20, mode 2 gives -80 and mode 3 gives -30.
// An empty paragraph gives 0 in these modes.
int32_t TextPathBaseline(TextParagraph *p, const TextPathHeader *h) {
    switch (h->baselineMode) {
    case 0: return h->baselineOffset;
    case 1: case 2: case 3: {
        if (!p->charCount) return 0;
        int32_t m[2] = {0, 0};
        p->GetRangeMetrics(0, p->charCount, m);
        const int32_t top = m[0], bottom = -m[1];
        // 1: the box's bottom edge on the path (text above it); 2: its top edge (text
        // hanging below); 3: the middle of the two.
        if (h->baselineMode == 1) return -bottom;
        if (h->baselineMode == 2) return -top;
        return -(top + bottom) / 2;
    }
    default: return 0;
    }
}

// `out` needs room for charCount entries. Positions run along an unjustified straight line from 0.
void GetTextPathChars(TextParagraph *p, TextPathChar *out) {
    TextStyleAccess s(p, p->styleNumber);
    const TextFormatRecord *f = s.Get();
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    int32_t x = 0;
    for (int32_t i = 0; i < p->charCount; i++) {
        const uint16_t code = p->Cell(i)->code;
        const TextCharAttr *e = p->CellEntry(i);
        // The shift is a percentage of the character's size: 10 at size 240 moves the start by 24.
        // It is not added to the pen, so the characters after it stay where they are.
        const int32_t shift = (e->attrFlags & CA_HSHIFT) ? e->horizontalShift : f->horizontalShift;
        const int32_t width = code == 13 ? 0 : p->GetCharAdvance(i, none, f);
        out[i] = TextPathChar{x + TextRound(shift * 0.01 * p->EffSize(i, f)), width, code};
        x += width;
    }
}

// Must run before other plan fields are set, as it clears them all. The other side and a reversed
// path each turn the text round, so both together give direction 1 and angle offset 0 again.
void StartTextPathPlan(const TextPathRecord *r, TextPathPlan *plan) {
    std::memset(plan, 0, sizeof *plan);
    const bool side = r->header.side != 0;
    plan->direction = side ? -1 : 1;
    plan->angleOffset = side ? 180 : 0;
    if (r->reverse) {
        plan->direction = -plan->direction;
        plan->angleOffset = side ? 0 : 180;
    }
    plan->closed = IsClosedKind(r->pathKind);
}

// Finds the character that keeps its place and the arc where position 0 of the text falls. Unless
// the start is fixed it also writes the start fraction to the record's header, so PlaceOnPath
// saves the header first.
void PlanTextPathStart(TextPathRecord *r, const TextPathGeometry *shape, const TextPathGeometry *g,
                       const TextPathChar *chars, int32_t n, TextPathPlan *plan) {
    const TextPathHeader &h = r->header;
    const int32_t L = g->length;
    int32_t smallest = 0, largest = 0, extentEnd = 0;
    for (int32_t i = 0; i < n; i++) {
        // Shifts can put the starts out of order, so first and last are searched for. Starts of 0,
        // 100 and 200 with widths of 100 give an extent of 0 to 300 and a middle of 150.
        if (i == 0 || chars[i].start < smallest) smallest = chars[i].start;
        if (i == 0 || chars[i].start >= largest) largest = chars[i].start, extentEnd = chars[i].start + chars[i].width;
    }
    const int32_t middle = static_cast<int32_t>((static_cast<int64_t>(smallest) + extentEnd) / 2);
    plan->anchor = 0;
    if (plan->closed || h.alignment == 3) {
        int64_t best = -1;
        // The character starting nearest the middle is the anchor, the earlier one on a tie: in
        // that example 100 and 200 are both 50 away, and character 1 is taken.
        for (int32_t i = 0; i < n; i++) {
            const int64_t gap = std::llabs(static_cast<int64_t>(chars[i].start) - middle);
            if (best < 0 || gap < best) best = gap, plan->anchor = i;
        }
    } else if (h.alignment == 2 && n > 0) {
        plan->anchor = n - 1;
    }
    if (h.fixedStart) {
        // The fraction counts in ten-thousandths of the length: 2500 on a path of 8000 starts at
        // 2000.
        plan->start = RoundClamped(static_cast<double>(h.startFraction) * L / 10000.0);
        return;
    }
    // The reference point: the path point nearest the point at |startDistance| along the shape.
    int32_t l = 0;
    if (h.startDistance && shape->count && g->count) {
        const int32_t along = std::min(std::abs(h.startDistance), shape->length);
        int32_t angle;
        // The distance is measured on the path itself but needed on the offset one, where arc
        // lengths differ. So the point is found first and then matched to the nearest point there.
        const POINT at = BezGetPointAtDistance(shape->points, shape->nodeTypes, shape->count, shape->lengths, along, &angle);
        BezFindNearestPoint(g->points, g->nodeTypes, g->count, g->lengths, at.x, at.y, &l, nullptr);
        if (h.startDistance < 0) l = -l;
    }
    int64_t base = 0, offset = 0;
    if (!plan->closed) {
        // On the other side an open path is counted from its far end.
        base = h.side ? L : 0;
        // With length 1000 and a text extent of 0 to 300, alignment 2 gives offset 700, so the
        // text ends at 1000. Alignment 3 gives 500 - 150 = 350, and the others start the text at
        // 0.
        if (h.alignment == 2) offset = static_cast<int64_t>(L) - extentEnd;
        else if (h.alignment == 3) offset = L / 2 - middle;
        else offset = -static_cast<int64_t>(smallest);
    } else {
        WorldRect box;
        MtxBoundsOfPoints(shape->points, shape->count, &box);
        // On a closed path the alignment selects a side of the bounding box; a value outside 1..4
        // falls back to 1.
        const int side = h.alignment >= 1 && h.alignment <= 4 ? h.alignment : 1;
        int32_t distance = 0, angle = 0, arc = 0;
        const POINT ref = BezFindSidePoint(shape->points, shape->nodeTypes, shape->count, &box, &distance, &angle, side);
        BezFindNearestPoint(g->points, g->nodeTypes, g->count, g->lengths, ref.x, ref.y, &arc, nullptr);
        base = arc;
        // The middle of the text goes to the reference point: an arc of 600 and a middle of 150
        // give start 450, or 750 when the direction is -1.
        offset = -static_cast<int64_t>(middle);
    }
    const int64_t S = base + (l + offset) * plan->direction;
    plan->start = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, S)));
    // A path of no length has every position at its one point.
    r->header.startFraction = L ? RoundClamped(static_cast<double>(plan->start) * 10000.0 / L) : 0;
}

// Gives the arc under the middle of the character. With start 2000, a character at 300 and width
// 100, direction 1 gives 2350 and -1 gives 1650. The sum is built in 64 bits and clamped, not yet
// fitted to the path.
int32_t TextPathCharArc(const TextPathPlan *plan, const TextPathChar &c, int32_t shift) {
    const int64_t a = plan->start + static_cast<int64_t>(plan->direction) *
                                        (static_cast<int64_t>(c.start) + shift + c.width / 2);
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, a)));
}

// Fills position, angle, arc and the inside flag; shift, dx, dy and the limited flag are left for
// the caller. The result is false only when the arc lay beyond an end of an open path.
bool PlaceTextPathChar(const TextPathGeometry *g, const TextPathPlan *plan, int orientation, int32_t width,
                       int32_t arc, TextPathPlacement *out) {
    const int32_t L = g->length;
    bool inside = true;
    int64_t a = arc;
    // A length of zero is handled first, since the remainder below would divide by it.
    if (L <= 0) {
        a = 0;
    } else if (plan->closed) {
        // The remainder keeps the sign of a negative arc, so one more length is added: -50 on a
        // path of 1000 becomes 950.
        a %= L;
        if (a < 0) a += L;
    } else if (a < 0 || a > L) {
        // Past either end the character stands at that end and is reported as outside.
        a = a < 0 ? 0 : L;
        inside = false;
    }
    int32_t angle = 0;
    POINT at = {0, 0};
    if (g->count > 0 && L <= 0) {
        at = g->points[0];  // no length, no direction: every character at the one point
    } else if (g->count > 0) {
        at = BezGetPointAtDistance(g->points, g->nodeTypes, g->count, g->lengths, static_cast<int32_t>(a), &angle);
        if (angle == kNoAngle) at = POINT{0, 0}, angle = 0;
    }
    int32_t t = angle + plan->angleOffset;
    if (orientation == 1) t = 0;
    // Brings the angle into the range above -180 up to 180: 270 becomes -90 and -200 becomes 160.
    t %= 360;
    if (t <= -180) t += 360;
    if (t > 180) t -= 360;
    // Orientation 3 keeps the path's angle for the character but steps back along the unturned
    // line, so only the angle offset counts for the position.
    const double along = (orientation == 3 ? plan->angleOffset : t) * kTextPi / 180.0;
    // The path point lies under the character's middle, so half the width is taken back to reach
    // its origin: width 100 at (500, 300) with angle 0 gives (450, 300).
    out->x = TextRound(at.x - width / 2.0 * std::cos(along));
    out->y = TextRound(at.y - width / 2.0 * std::sin(along));
    // Angles are stored in millionths of a degree; with at most 180 degrees the product fits into
    // 32 bits.
    out->angle = t * 1000000;
    out->arc = static_cast<int32_t>(a);
    out->inside = inside;
    return inside;
}

namespace {

/* Places the paragraph's n characters along the path; glyphShapes(&shapes) gives their
   glyph shapes when the record avoids collisions. 0, the header as it was, when any step
   fails. */
template <class GlyphShapesOf>
int PlaceOnPath(TextObject *o, TextPathRecord *r, TextParagraph *p, int32_t n, GlyphShapesOf glyphShapes) {
    TextPathPlan plan;
    StartTextPathPlan(r, &plan);
    plan.baseline = TextPathBaseline(p, &r->header);
    // Without a frame the path's points are used as they stand.
    const AffineMatrix *placement = o->frames.count ? &o->frames.items[0]->placement : nullptr;
    TextPathGeometry shape = {}, g = {};
    // Two versions are needed: the path itself for reference points, and the one moved by the
    // baseline distance on which the characters stand. The direction factor keeps that distance on
    // the same side of the text when it runs backwards.
    int ok = BuildTextPathGeometry(r, placement, 0, &shape) &&
             BuildTextPathGeometry(r, placement, plan.baseline * plan.direction, &g);
    std::vector<TextPathChar> chars(static_cast<size_t>(n));
    std::vector<Shape> shapes;
    // The count must be above 0 here; both callers deal with an empty paragraph themselves.
    TextPathPlacement *placed = ok ? static_cast<TextPathPlacement *>(std::calloc(n, sizeof(TextPathPlacement))) : nullptr;
    ok = placed != nullptr;
    if (ok) {
        GetTextPathChars(p, chars.data());
        const TextPathHeader saved = r->header;
        PlanTextPathStart(r, &shape, &g, chars.data(), n, &plan);
        plan.step = CollisionStep(p);
        plan.avoid = AvoidsCollisions(r, n);
        // Glyph shapes are costly, so they are asked for only when collisions matter.
        if (plan.avoid) ok = glyphShapes(&shapes);
        if (ok) {
            PlaceAll(&g, &plan, r->header.orientation, chars.data(), n, plan.avoid ? &shapes : nullptr, placed);
            ok = StorePlacements(o, p, r, placed, n);
        }
        if (!ok) {
            // Planning may have written a new start fraction, so the header is put back. The array
            // is freed only on this path, because after success the record owns it.
            r->header = saved;
            std::free(placed);
        }
    }
    FreeTextPathGeometry(&shape);
    FreeTextPathGeometry(&g);
    return ok;
}

}  // namespace

// Works on the first paragraph only. An empty one drops the record's placements and succeeds,
// without needing a usable path.
int LayoutTextOnPath(TextObject *o, TextPathRecord *r) {
    TextParagraph *p = FirstParagraph(o);
    if (!p || !r) return 0;
    const int32_t n = p->charCount;
    if (n == 0) {
        std::free(r->placements);
        r->placements = nullptr;
        r->placementCount = 0;
        return 1;
    }
    WaitCursorBegin();
    const int ok = PlaceOnPath(o, r, p, n, [&](std::vector<Shape> *shapes) {
        // Every character's glyph, unplaced, for the crossing tests.
        std::vector<TextOutlineHandle> handles(static_cast<size_t>(2 * n + 1));
        CollectTextOutlineHandles(p, handles.data(), false, true);
        int32_t count = 0;
        POINT *pts = nullptr;
        uint8_t *types = nullptr;
        const int built = BuildTextOutlines(p, false, true, false, handles.data(), nullptr, &count, &pts, &types) &&
                          GlyphShapes(pts, types, count, handles.data(), n, shapes);
        // The collected handles carry their own fills and outlines, which are released whether or
        // not the shapes could be built.
        for (TextOutlineHandle &h : handles) delete h.fill, delete h.outline;
        std::free(pts);
        std::free(types);
        return built;
    });
    WaitCursorEnd();
    return ok;
}

// Does the same layout, but takes the glyph shapes from the cache. If the cache is missing,
// invalid, without outlines or made for another number of characters, the full layout runs
// instead.
int LayoutOutlinesOnPath(TextObject *o, TextPathRecord *r) {
    TextParagraph *p = FirstParagraph(o);
    TextOutlineCache *cache = r ? r->cache : nullptr;
    if (!p || !cache || !cache->valid || !cache->usesOutlines || cache->count != p->charCount) return LayoutTextOnPath(o, r);
    const int32_t n = p->charCount;
    if (n == 0) return 1;
    return PlaceOnPath(o, r, p, n, [&](std::vector<Shape> *shapes) {
        // The cache keeps ownership of these arrays, so nothing is freed here, unlike in
        // LayoutTextOnPath.
        return GlyphShapes(cache->points, cache->nodeTypes, cache->pointCount, cache->handles, n, shapes);
    });
}

// Puts free text on a new path. On 0 the object keeps its earlier path record, if it had one.
int FitTextToPath(TextObject *o, const POINT *points, const uint8_t *nodeTypes, int32_t count, int32_t kind,
                  const TextPathHeader *header, int32_t reverse) {
    if (!o || !o->editState || !IsFreeText(o) || kind == 0 || !header || !points || !nodeTypes || count < 1) return 0;
    // Placements are stored relative to the characters' positions on their lines, so text that was
    // not yet on a path must have its lines laid out first.
    if (!GetTextPathRecord(o)) {
        MarkTextLines(o, 0, 3);
        if (!EnsureTextLayout(o, 0)) return 0;
    }
    TextPathRecord *r = static_cast<TextPathRecord *>(NewTextPathRecord(header));
    if (!r) return 0;
    r->pathKind = kind;
    r->reverse = reverse;
    r->pointCount = count;
    r->points = CopyArray(points, count);
    r->nodeTypes = CopyArray(nodeTypes, count);
    // The old record and the characters' placements stay until the new fit succeeded.
    if (!r->points || !r->nodeTypes || !LayoutTextOnPath(o, r)) {
        FreeTextPathRecord(r);
        return 0;
    }
    FreeTextPathRecord(GetTextPathRecord(o));
    o->editState->pathRecord = r;
    o->editState->editFlags |= 0x1 | 0x2;
    DropTextPathPlacement(o);
    return 1;
}

// Replaces only the points; the characters keep their placements until the next layout. The call
// fails when the object has no path record.
int SetTextPathPoints(TextObject *o, const POINT *points, const uint8_t *nodeTypes, int32_t count) {
    TextPathRecord *r = GetTextPathRecord(o);
    if (!r || count < 0 || (count && (!points || !nodeTypes))) return 0;
    if (count != r->pointCount || !r->points) {
        // Both copies are made before the old arrays go, so a failed allocation leaves the path as
        // it was. With an unchanged count the existing arrays are overwritten and nothing can
        // fail.
        POINT *p = CopyArray(points, count);
        uint8_t *t = CopyArray(nodeTypes, count);
        if (!p || !t) {
            std::free(p);
            std::free(t);
            return 0;
        }
        std::free(r->points);
        std::free(r->nodeTypes);
        r->points = p;
        r->nodeTypes = t;
        r->pointCount = count;
    } else if (count) {
        std::memcpy(r->points, points, sizeof(POINT) * count);
        std::memcpy(r->nodeTypes, nodeTypes, count);
    }
    return 1;
}

int SetTextPath(TextObject *o, const POINT *points, const uint8_t *nodeTypes, int32_t count, int32_t kind,
                int32_t reverse) {
    if (!SetTextPathPoints(o, points, nodeTypes, count)) return 0;
    // The record cannot be null here, as SetTextPathPoints has already refused an object without
    // one.
    TextPathRecord *r = GetTextPathRecord(o);
    r->pathKind = kind;
    r->reverse = reverse;
    return 1;
}

// Without a path the header is left untouched, so the caller should fill it with defaults first.
void GetTextPathHeader(const TextObject *o, TextPathHeader *header) {
    const TextPathRecord *r = GetTextPathRecord(o);
    if (r && header) *header = r->header;
}

// Creates a record when there is none. That record has no points yet, so laying out text on it
// fails until a path is set.
int SetTextPathHeader(TextObject *o, const TextPathHeader *header) {
    if (!header || !o || !o->editState) return 0;
    TextPathRecord *r = GetTextPathRecord(o);
    if (!r) {
        r = static_cast<TextPathRecord *>(NewTextPathRecord(nullptr));
        if (!r) return 0;
        o->editState->pathRecord = r;
    }
    o->editState->editFlags |= 0x2;
    r->header = *header;
    return 1;
}

// Takes the text off its path. The record is released even when folding the placements reports
// failure, and that result is passed on; an object without a path gives 1.
int CommitTextPathPlacement(TextObject *o, int keep) {
    if (!o || !o->editState) return 0;
    o->editState->editFlags |= 0x2;
    TextPathRecord *r = GetTextPathRecord(o);
    if (!r) return 1;
    int result = 1;
    TextParagraph *p = FirstParagraph(o);
    if (p) {
        // Only orientations 0 and 1 can outlast the path, and only when the placements are kept.
        if (!(keep && (p->orientation == 0 || p->orientation == 1))) p->orientation = 0;
        // The style request asks the client for the paragraph's font when it has one.
        TextStyleAccess s(p, p->styleNumber);
        result = p->FoldPlacements(keep, s.Get());
    }
    FreeTextPathRecord(r);
    o->editState->pathRecord = nullptr;
    DropTextPathPlacement(o);
    return result;
}

// Moves the marked characters by the distance the pointer went along the path since the last call.
// The result is 1 when at least one was placed again, and 0 when there was nothing to do.
int MoveTextAlongPath(TextParagraph *p, TextPathRecord *r, TextShapingRecord *drag, POINT point) {
    if (!p || !r || !drag || !drag->offsetPoints || !drag->pointLengths || drag->offsetPointCount < 1) return 0;
    const int32_t L = drag->offsetLength;
    // A path of no length gives no direction to move in.
    if (L <= 0) return 0;
    int32_t arc = 0;
    BezFindNearestPoint(drag->offsetPoints, drag->offsetNodeTypes, drag->offsetPointCount, drag->pointLengths, point.x,
                        point.y, &arc, nullptr);
    int64_t move = static_cast<int64_t>(arc) - drag->dragArcPosition;
    // The way round is taken in whichever direction is shorter: on a length of 1000, going from
    // 950 to 30 is -920 at first and becomes 80.
    const int64_t half = L / 2;
    while (move >= L - half) move -= L;
    while (move < -half) move += L;
    if (move == 0) return 0;
    // Stored only after a real move, so the next call measures from this point.
    drag->dragArcPosition = arc;
    TextPathPlan plan;
    StartTextPathPlan(r, &plan);
    // Borrows the drag record's arrays, so it must not go to FreeTextPathGeometry.
    const TextPathGeometry g = {drag->offsetPointCount, drag->offsetPoints, drag->offsetNodeTypes, drag->pointLengths, L};
    std::vector<TextPathChar> chars(static_cast<size_t>(p->charCount));
    GetTextPathChars(p, chars.data());
    TextStyleAccess s(p, p->styleNumber);
    int placedAny = 0;
    for (int32_t i = 0; i < p->charCount && i < r->placementCount; i++) {
        if (!(p->Cell(i)->cellFlags & CELL_SHAPING_MARK) || chars[i].code == 13) continue;
        TextPathPlacement &at = r->placements[i];
        // The position on the normal line is recovered from the old values before they are
        // overwritten, since the new offsets are measured from it.
        const int32_t unplacedX = at.x - at.dx, unplacedY = at.y - at.dy;
        const int32_t shift = at.shift;
        // The character's place in the text moves by move x d, which is move along the path.
        PlaceTextPathChar(&g, &plan, r->header.orientation, chars[i].width, static_cast<int32_t>(at.arc + move), &at);
        at.shift = shift;
        at.dx = at.x - unplacedX;
        at.dy = at.y - unplacedY;
        if (p->EnsurePlacements()) {
            const TextCharPlacement cell = {at.dx, at.dy, at.angle, {at.shift, at.arc, at.inside}};
            p->SetPlacements(i, 1, s.Get(), &cell);
        }
        placedAny = 1;
    }
    return placedAny;
}

void DropTextPathPlacement(TextObject *o) {
    if (o && o->editState) o->editState->editFlags &= ~0x40u;
}

int RedrawTextAlongPath(TextObject *o, CGIContext *ctx, int32_t index, int change) {
    TextPathRecord *r = HasTextPath(o) ? GetTextPathRecord(o) : nullptr;
    if (!r) return 0;
    DropTextPathPlacement(o);
    // Only a change of 0 throws the cached outlines away, so that the update cannot reuse them;
    // other values keep the cache.
    if (change == 0) DropCache(r);
    return UpdatePathTextOutlines(o, ctx, index, change > 0) ? 1 : 0;
}
