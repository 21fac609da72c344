/* Path clipping engine: contour building, crossings, classification, tracing and the
 * entry points. Work memory comes from the heap and is freed before each entry point
 * returns. */
#include "gduengine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "udxcoordlimit.h"
#include "utils.h"

namespace {

// Whole coordinates are multiplied by this before the engine sees them and divided again in ToInt,
// so the small distances below are fractions of a unit: 16 is 16/65536, or 1/4096 of one.
const double kScale = 65536.0;
const double kUnscale = 1.0 / 65536.0;
const double kFar = 140737486520320.0; /* (2^31 - 28) x 65536 */
// Radius within which WhereOn takes a point for a segment's start or end. Such a crossing marks
// the joint and makes no split, which keeps the search from cutting ever shorter pieces.
const double kEndNear = 16.0;
const double kBezierNear = 6.0;
const double kParallel = 2.220446049250313e-16;
/* The crossing search settles because no split falls near a segment end; these bounds
 * turn a search that does not settle (overlapping curves split without end) into a
 * failed combination. A result holds at most 3999 points, so more splits than twice
 * that cannot lead to one. */
const int kSearchesPerPair = 512;
const long kSplitsPerCombination = 2 * GDU_ENGINE_ROOM;

// Counts splits over one whole combination, not over one pair. Combine and GduSelfUnion set it
// back to 0; without that, the splits of earlier work would use up the limit.
long g_splits = 0;

// The top two bits of a node byte give its point's role: 0 starts a figure, 1 ends a line, 3 is a
// Bezier control point and 2 the Bezier's last point. So 0x48 is a line end, with 0x08 marking the
// figure as closed there.
inline int Kind(uint8_t node) { return node >> 6; }

// Boxes are stored as least x, greatest x, least y, greatest y. Touching edges count as overlap.
bool Overlap(const double *a, const double *b) {
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3];
}

// A Bezier lies within the hull of its four control points, so their extent bounds the curve
// without sampling it. The margin of 10 gives level and upright lines a box with area and lets
// segments that just touch pass Overlap. The box is stale once the points change.
void SegmentBox(GduSegment *s) {
    double x0 = s->points[0].x, x1 = x0, y0 = s->points[0].y, y1 = y0;
    for (int i = 1; i < s->kind; ++i) {
        if (s->points[i].x < x0) x0 = s->points[i].x;
        if (s->points[i].x > x1) x1 = s->points[i].x;
        if (s->points[i].y < y0) y0 = s->points[i].y;
        if (s->points[i].y > y1) y1 = s->points[i].y;
    }
    s->box[0] = x0 - 10;
    s->box[1] = x1 + 10;
    s->box[2] = y0 - 10;
    s->box[3] = y1 + 10;
}

GduDPoint BezierAt(const GduDPoint *c, double t) {
    GduDPoint p;
    p.x = c[0].x + 3 * t * (c[1].x - c[0].x) + 3 * t * t * (c[2].x - 2 * c[1].x + c[0].x) +
          t * t * t * (c[3].x - 3 * c[2].x + 3 * c[1].x - c[0].x);
    p.y = c[0].y + 3 * t * (c[1].y - c[0].y) + 3 * t * t * (c[2].y - 2 * c[1].y + c[0].y) +
          t * t * t * (c[3].y - 3 * c[2].y + 3 * c[1].y - c[0].y);
    return p;
}

void FreeSamples(GduSegment *s) {
    if (s->samples && s->samples != s->points) free(s->samples);
    s->samples = nullptr;
    s->flags1 &= static_cast<uint8_t>(~GDU_SEG_SAMPLED);
}

// Refreshes the box on each call but samples just once, until FreeSamples clears the flag.
// sampleCount must be set beforehand, by SetSampleCount or from another segment. A line uses its
// own points as samples. Returns 0 when memory runs out.
int MakeSampled(GduSegment *s) {
    SegmentBox(s);
    if (s->flags1 & GDU_SEG_SAMPLED) return 1;
    if (s->kind == 2) {
        s->sampleCount = 2;
        s->samples = s->points;
    } else {
        const int n = s->sampleCount;
        GduDPoint *samples = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (n + 2)));
        if (!samples) return 0;
        const double d = 1.0 / (n - 1);
        double t = 0;
        for (int i = 0; i < n; ++i, t += d) samples[i] = BezierAt(s->points, t);
        s->samples = samples;
    }
    s->flags1 |= GDU_SEG_SAMPLED;
    return 1;
}

void FreePartners(GduPartners *p) {
    free(p->items);
    p->items = nullptr;
    p->count = p->room = 0;
}

// Adding a partner twice has no effect, which matters because CrossContours can find one crossing
// again after a split. Room grows 4, 8, 16; if realloc fails, the old list still belongs to p and
// is freed with its segment.
int AddPartner(GduPartners *p, GduSegment *s) {
    for (int i = 0; i < p->count; ++i)
        if (p->items[i] == s) return 1;
    if (p->count == p->room) {
        const int room = p->room ? p->room * 2 : 4;
        GduSegment **items = static_cast<GduSegment **>(realloc(p->items, sizeof(GduSegment *) * room));
        if (!items) return 0;
        p->items = items;
        p->room = room;
    }
    p->items[p->count++] = s;
    return 1;
}

GduSegment *NewSegment(int kind, uint8_t owner) {
    GduSegment *s = static_cast<GduSegment *>(calloc(1, sizeof(GduSegment)));
    if (s) {
        s->kind = kind;
        s->owner = owner;
    }
    return s;
}

void SetSampleCount(GduSegment *s) { s->sampleCount = s->kind == 2 ? 2 : GduSamplePieces(s->points) + 1; }

void FreeSegment(GduSegment *s) {
    FreeSamples(s);
    FreePartners(&s->startPartners);
    FreePartners(&s->endPartners);
    free(s);
}

// Cuts off the fraction and sets the tolerance's bits, so neighbouring values fall together. With
// a tolerance of 15, both 100.7 and 105 would become 111, and -100 would become -97.
double Snap(double c, int64_t tolerance) {
    const int64_t v = static_cast<int64_t>(std::trunc(c));
    return static_cast<double>(v | tolerance);
}

inline bool Same(const GduDPoint &a, const GduDPoint &b) { return a.x == b.x && a.y == b.y; }
inline bool Near(const GduDPoint &a, const GduDPoint &b, double tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}
inline const GduDPoint &EndOf(const GduSegment *s) { return s->points[s->kind - 1]; }

// Truncates toward zero and clamps to the range of a 32-bit integer, since converting a larger
// double is undefined: 1.5 x 65536 gives 1, and a value past the top gives 2147483647.
int32_t ToInt(double v) {
    const double u = std::trunc(v * kUnscale);
    if (u >= 2147483647.0) return 2147483647;
    if (u <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(u);
}

}  // namespace

/* ---- Building ---- */

int GduSamplePieces(const GduDPoint *c) {
    double x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = c[i].x < x0 ? c[i].x : x0;
        x1 = c[i].x > x1 ? c[i].x : x1;
        y0 = c[i].y < y0 ? c[i].y : y0;
        y1 = c[i].y > y1 ? c[i].y : y1;
    }
    // The longer side of the control box decides. An extent of 100 gives (100 + 20) / 8 = 15 and
    // so 4 pieces, while a curve as long as one scaled unit, 65536, already gets the most, 64.
    const double w = x1 - x0 + 20, h = y1 - y0 + 20;
    const double v = (w > h ? w : h) / 8;
    if (v > 64) return 64;
    if (v > 32) return 32;
    if (v > 16) return 16;
    if (v > 4) return 4;
    return 2;
}

// Repeated interpolation at the ratio t (de Casteljau) ends in the shared point m. The halves are
// built in local arrays first, so left or right may be the same array as c.
void GduSplitBezierD(const GduDPoint *c, double t, GduDPoint *left, GduDPoint *right) {
    auto lerp = [t](const GduDPoint &a, const GduDPoint &b) {
        return GduDPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    const GduDPoint p01 = lerp(c[0], c[1]), p12 = lerp(c[1], c[2]), p23 = lerp(c[2], c[3]);
    const GduDPoint p012 = lerp(p01, p12), p123 = lerp(p12, p23);
    const GduDPoint m = lerp(p012, p123);
    const GduDPoint l[4] = {c[0], p01, p012, m};
    const GduDPoint r[4] = {m, p123, p23, c[3]};
    memcpy(left, l, sizeof l);
    memcpy(right, r, sizeof r);
}

// Takes a closed ring or a chain that ends in null, so it also serves lists left half built. next
// is read before the segment is freed. The list is empty afterwards, and a second call finds
// nothing to free.
void GduFreeContours(GduContourList *list) {
    if (!list) return;
    for (int i = 0; i < list->count; ++i) {
        GduSegment *head = list->items[i].head;
        if (!head) continue;
        GduSegment *s = head;
        do {
            GduSegment *next = s->next;
            FreeSegment(s);
            s = next;
        } while (s && s != head);
    }
    free(list->items);
    list->items = nullptr;
    list->count = 0;
}

// groups holds the first point index of each group and must end with an entry not below count,
// which is what stops the loop. With groups 0, 5, 12 and count 12 the answer is 2. Even an empty
// path counts as one group.
int GduGroupCount(const int32_t *groups, int count) {
    int i = 1;
    while (groups[i] < count) ++i;
    return i;
}

int GduBuildContours(const GduDPoint *points, const uint8_t *nodes, const int32_t *groups, int group,
                     GduContourList *out, int snap) {
    // Groups are numbered from 1, and group n covers the points from groups[n - 1] up to, not
    // including, groups[n]. On failure the list is already freed; a group without figures succeeds
    // with an empty list.
    out->count = 0;
    out->items = nullptr;
    const int begin = groups[group - 1], end = groups[group];
    if (begin < 0 || end < begin) return 0;
    // A figure is a start node followed by another kind; a start with nothing drawn after it is
    // skipped. The loop further down uses the same test, so this count is room enough.
    int figures = 0;
    for (int i = begin; i + 1 < end; ++i)
        if (Kind(nodes[i]) == 0 && Kind(nodes[i + 1]) != 0) ++figures;
    if (figures == 0) return 1;
    out->items = static_cast<GduContour *>(calloc(figures, sizeof(GduContour)));
    if (!out->items) return 0;
    const int64_t tolerance = UdxCoordTolerance();
    auto point = [&](int i) {
        GduDPoint p = points[i];
        // Snapping happens when snap is 0, not when it is 1.
        if (snap == 0) {
            p.x = Snap(p.x, tolerance);
            p.y = Snap(p.y, tolerance);
        }
        return p;
    };
    const uint8_t owner = 0;
    for (int f = begin; f + 1 < end; ++f) {
        if (!(Kind(nodes[f]) == 0 && Kind(nodes[f + 1]) != 0)) continue;
        // The figure ends at the first closing bit, before the next start node or at the group's
        // end. The search begins after the start node, whose own 0x08 bit, set in closed figures
        // made by this engine, would otherwise end it at once.
        int last = f + 1;
        while (!(nodes[last] & 0x08) && !(last + 1 < end && Kind(nodes[last + 1]) == 0) && last + 1 < end)
            ++last;
        GduContour *contour = &out->items[out->count++];
        const bool closed = (nodes[last] & 0x08) != 0;
        GduSegment *head = nullptr, *tail = nullptr;
        auto link = [&](GduSegment *s) {
            if (!head) {
                head = s;
                s->flags0 |= GDU_SEG_HEAD;
            } else {
                tail->next = s;
                s->prev = tail;
            }
            tail = s;
            contour->head = head;
        };
        int forward = 0;
        for (int i = f; i < last;) {
            // Neighbouring segments share a point: a line takes points 0 and 1, and a Bezier after
            // it takes 1 to 4. A Bezier cut short by the figure's end fails the whole build.
            const int kind = Kind(nodes[i + 1]) == 3 ? 4 : 2;
            if (i + kind - 1 > last) {
                if (head) {
                    tail->next = head;
                    head->prev = tail;
                }
                GduFreeContours(out);
                return 0;
            }
            GduSegment *s = NewSegment(kind, owner);
            if (!s) {
                if (head) {
                    tail->next = head;
                    head->prev = tail;
                }
                GduFreeContours(out);
                return 0;
            }
            for (int k = 0; k < kind; ++k) {
                s->points[k] = point(i + k);
                s->nodes[k] = nodes[i + k];
            }
            SegmentBox(s);
            SetSampleCount(s);
            if (kind == 2) MakeSampled(s);
            link(s);
            ++forward;
            i += kind - 1;
        }
        if (!closed) {
            /* An open figure runs there and back so that it is a ring. */
            GduSegment *src = tail;
            // Following prev from the old tail is right even while link appends, because the
            // backward pieces go in after it. A path A-B-C becomes AB, BC, CB, BA, and forward
            // stops the walk after the pieces of the first run.
            for (int n = 0; n < forward; ++n, src = src->prev) {
                GduSegment *r = NewSegment(src->kind, owner);
                if (!r) {
                    tail->next = head;
                    head->prev = tail;
                    GduFreeContours(out);
                    return 0;
                }
                const int k = src->kind;
                for (int j = 0; j < k; ++j) {
                    r->points[j] = src->points[k - 1 - j];
                    r->nodes[j] = src->nodes[k - 1 - j];
                }
                // A node's kind describes the piece that ends at its point, so turning the order
                // round is not enough. The new last node gets the line or Bezier end kind, because
                // the old first node may be a figure start, and keeps its low six bits.
                r->nodes[0] |= 0x04;
                r->nodes[k - 1] = static_cast<uint8_t>((k == 2 ? 0x40 : 0x80) | (src->nodes[0] & 0x3F));
                SegmentBox(r);
                r->sampleCount = src->sampleCount;
                if (k == 2) MakeSampled(r);
                link(r);
            }
            tail->nodes[tail->kind - 1] |= 0x08;
            head->nodes[0] |= 0x08;
        }
        tail->next = head;
        head->prev = tail;
        // The flag follows the input, not the ring: a doubled open figure forms a ring yet stays
        // unclosed here, and Combine and GduClipPathsDouble treat it accordingly.
        contour->flags = closed ? GDU_CONTOUR_CLOSED : 0;
        contour->box[0] = head->box[0];
        contour->box[1] = head->box[1];
        contour->box[2] = head->box[2];
        contour->box[3] = head->box[3];
        for (GduSegment *s = head->next; s != head; s = s->next) {
            if (s->box[0] < contour->box[0]) contour->box[0] = s->box[0];
            if (s->box[1] > contour->box[1]) contour->box[1] = s->box[1];
            if (s->box[2] < contour->box[2]) contour->box[2] = s->box[2];
            if (s->box[3] > contour->box[3]) contour->box[3] = s->box[3];
        }
        f = last - 1;
    }
    return 1;
}

/* ---- Crossings ---- */

int GduChordMeetsBox(const GduDPoint *a, const GduDPoint *b, const double *box) {
    auto code = [box](const GduDPoint *p) {
        int c = 0;
        if (p->x < box[0]) c |= 8;
        if (p->x > box[1]) c |= 2;
        if (p->y < box[2]) c |= 4;
        if (p->y > box[3]) c |= 1;
        return c;
    };
    const int ca = code(a), cb = code(b);
    if (ca == 0 || cb == 0) return 1;
    if (ca & cb) return 0;
    if ((ca == 4 && cb == 1) || (ca == 1 && cb == 4) || (ca == 8 && cb == 2) || (ca == 2 && cb == 8))
        return 1;
    // What is left may just pass a corner, so the chord is cut with the four edge lines. The
    // limits are strict: with a box of 0 to 10 both ways, the chord from (-5, 5) to (5, 15) merely
    // touches the corner (0, 10) and is turned down.
    if (b->y != a->y) {
        for (double y : {box[2], box[3]}) {
            const double x = a->x + (y - a->y) * (b->x - a->x) / (b->y - a->y);
            if (box[0] < x && x < box[1]) return 1;
        }
    }
    if (b->x != a->x) {
        for (double x : {box[0], box[1]}) {
            const double y = a->y + (x - a->x) * (b->y - a->y) / (b->x - a->x);
            if (box[2] < y && y < box[3]) return 1;
        }
    }
    return 0;
}

int GduIntersectChords(const GduDPoint *a0, const GduDPoint *a1, const GduDPoint *b0, const GduDPoint *b1,
                       double *ua, double *ub, GduDPoint *p) {
    // Shared ends are settled first and give exactly 0 or 1 and the exact point, with no rounding
    // from a division. This also catches parallel chords that meet end to end.
    if (Same(*b0, *a0)) return *ua = 0, *ub = 0, *p = *a0, 1;
    if (Same(*b1, *a0)) return *ua = 0, *ub = 1, *p = *a0, 1;
    if (Same(*b0, *a1)) return *ua = 1, *ub = 0, *p = *a1, 1;
    if (Same(*b1, *a1)) return *ua = 1, *ub = 1, *p = *a1, 1;
    const double dxa = a0->x - a1->x, dya = a0->y - a1->y, dxb = b0->x - b1->x, dyb = b0->y - b1->y;
    enum { POINT_, VERT, HORZ, OBLQ };
    // Sorting each chord as point, upright, level or oblique picks a formula that does not divide
    // by a zero difference. ua and ub run from 0 at a chord's first point to 1 at its second: for
    // y from 0 to 10 and a crossing at 4, (0 - 4) / (0 - 10) = 0.4.
    auto sort = [](double dx, double dy) {
        return dx == 0 ? (dy == 0 ? POINT_ : VERT) : (dy == 0 ? HORZ : OBLQ);
    };
    const int ka = sort(dxa, dya), kb = sort(dxb, dyb);
    double u = 0, v = 0;
    GduDPoint q{0, 0};
    const double ma = ka == OBLQ ? dya / dxa : 0, mb = kb == OBLQ ? dyb / dxb : 0;
    switch (ka * 4 + kb) {
        case POINT_ * 4 + VERT:
            if (a0->x != b0->x) return 0;
            q = *a0, u = 0, v = (b0->y - a0->y) / dyb;
            break;
        case POINT_ * 4 + HORZ:
            if (a0->y != b0->y) return 0;
            q = *a0, u = 0, v = (b0->x - a0->x) / dxb;
            break;
        case POINT_ * 4 + OBLQ: {
            const double y = b0->y + (a0->x - b0->x) * mb;
            if (y != a0->y) return 0;
            q = {a0->x, y}, u = 0, v = (b0->y - y) / dyb;
            break;
        }
        case VERT * 4 + POINT_:
            if (b0->x != a0->x) return 0;
            q = *b0, v = 0, u = (a0->y - b0->y) / dya;
            break;
        case VERT * 4 + HORZ:
            q = {a1->x, b1->y}, u = (a0->y - q.y) / dya, v = (b0->x - q.x) / dxb;
            break;
        case VERT * 4 + OBLQ:
            q = {a0->x, b0->y + (a0->x - b0->x) * mb}, u = (a0->y - q.y) / dya, v = (b0->y - q.y) / dyb;
            break;
        case HORZ * 4 + POINT_:
            if (a0->y != b0->y) return 0;
            q = *b0, v = 0, u = (a0->x - b0->x) / dxa;
            break;
        case HORZ * 4 + VERT:
            q = {b1->x, a1->y}, v = (b0->y - q.y) / dyb, u = (a0->x - q.x) / dxa;
            break;
        case HORZ * 4 + OBLQ:
            q = {b0->x + (a0->y - b0->y) * dxb / dyb, a0->y}, u = (a0->x - q.x) / dxa,
            v = (b0->x - q.x) / dxb;
            break;
        case OBLQ * 4 + POINT_: {
            const double y = a0->y + (b0->x - a0->x) * ma;
            if (y != b0->y) return 0;
            q = {b0->x, y}, v = 0, u = (a0->y - y) / dya;
            break;
        }
        case OBLQ * 4 + VERT:
            q = {b0->x, a0->y + (b0->x - a0->x) * ma}, v = (b0->y - q.y) / dyb, u = (a0->y - q.y) / dya;
            break;
        case OBLQ * 4 + HORZ:
            q = {a0->x + (b0->y - a0->y) * dxa / dya, b0->y}, v = (b0->x - q.x) / dxb,
            u = (a0->x - q.x) / dxa;
            break;
        // Both lines are solved for their common x. For (0, 0)-(10, 10) and (0, 10)-(10, 0) the
        // slopes are 1 and -1, d is 2, x is 10 / 2 = 5, and u and v are 0.5.
        case OBLQ * 4 + OBLQ: {
            const double d = ma - mb;
            if (std::fabs(d) <= kParallel) return 0;
            const double x = (a0->x * ma - b0->x * mb + b0->y - a0->y) / d;
            q = {x, (x - a0->x) * ma + a0->y}, v = (b0->x - x) / dxb, u = (a0->x - x) / dxa;
            break;
        }
        default:
            return 0; /* point and point, or parallel */
    }
    /* A crossing at a chord's end computed a rounding step beyond it still counts:
     * otherwise a vertex lying on the other outline is missed from both sides. */
    const double slack = 1e-9;
    if (!(u >= -slack && u <= 1 + slack && v >= -slack && v <= 1 + slack)) return 0;
    *ua = u < 0 ? 0 : u > 1 ? 1 : u;
    *ub = v < 0 ? 0 : v > 1 ? 1 : v;
    *p = q;
    return 1;
}

namespace {

// Answers 1 for the start, 2 for the end and 0 between. Exact matches go first, so on a segment
// shorter than the radius a point equal to the end is not taken for the start that is also near.
int WhereOn(const GduSegment *s, const GduDPoint *p) {
    if (Same(*p, s->points[0])) return 1;
    if (Same(*p, EndOf(s))) return 2;
    if (Near(*p, s->points[0], kEndNear)) return 1;
    if (Near(*p, EndOf(s), kEndNear)) return 2;
    return 0;
}

int GduFindChordCrossing(const GduDPoint *sS, int k, int ns, const GduDPoint *sT, int nt, double *tS,
                         double *tT, int w, int *running, GduDPoint *p) {
    // running counts over the whole of s, since the caller passes the same counter for one chord
    // after another, and the search stops at crossing number w. Chord and fraction make one
    // parameter: halfway along chord index 3 with 65 samples gives 3.5 / 64, about 0.055.
    for (int j = 0; j + 1 < nt; ++j) {
        double ua, ub;
        GduDPoint q;
        if (GduIntersectChords(&sS[k], &sS[k + 1], &sT[j], &sT[j + 1], &ua, &ub, &q)) {
            ++*running;
            if (*running == w) {
                *tS = (k + ua) / (ns - 1);
                *tT = (j + ub) / (nt - 1);
                *p = q;
                return 1;
            }
        }
    }
    return 0;
}

// s keeps the part before p and nw gets the rest; SplitOne has already put nw into the ring. Both
// must be sampled again, since the old samples still describe the undivided curve. A line needs no
// t, as p is its new end.
int GduSplitSegmentAt(GduSegment *s, GduSegment *nw, double t, const GduDPoint *p) {
    if (s->kind == 2) {
        nw->points[0] = *p;
        nw->points[1] = s->points[1];
        nw->nodes[0] = 0x44;
        nw->nodes[1] = s->nodes[1];
        s->points[1] = *p;
        s->nodes[1] &= static_cast<uint8_t>(~0x08);
    } else {
        GduDPoint l[4], r[4];
        GduSplitBezierD(s->points, t, l, r);
        // p comes from chords and can lie slightly off the true curve. Moving the joint and the
        // control point on either side of it by the same offset makes both halves meet exactly at
        // p and keeps the tangent there.
        const double dx = p->x - l[3].x, dy = p->y - l[3].y;
        l[3] = *p;
        l[2].x += dx, l[2].y += dy;
        r[0] = *p;
        r[1].x += dx, r[1].y += dy;
        memcpy(s->points, l, sizeof l);
        memcpy(nw->points, r, sizeof r);
        nw->nodes[0] = 0x84;
        nw->nodes[1] = 0xC0;
        nw->nodes[2] = 0xC0;
        nw->nodes[3] = static_cast<uint8_t>(s->nodes[3] & ~0x30);
        s->nodes[3] &= static_cast<uint8_t>(~(0x30 | 0x08));
    }
    const int k = s->kind;
    s->nodes[0] |= 0x04;
    s->nodes[k - 1] |= 0x04;
    nw->nodes[0] |= 0x04;
    nw->nodes[k - 1] |= 0x04;
    // nw takes over the old end's mark before s gets one for the new joint; in the other order nw
    // would look crossed at its far end after each split.
    nw->flags0 |= s->flags0 & GDU_SEG_END_CROSS;
    nw->flags1 |= s->flags1 & GDU_SEG_EXCLUDED;
    s->flags0 |= GDU_SEG_END_CROSS;
    nw->flags0 |= GDU_SEG_START_CROSS;
    SetSampleCount(nw);
    FreeSamples(s);
    FreeSamples(nw);
    return MakeSampled(s) && MakeSampled(nw);
}

// Returns 0 when memory or the split limit runs out. *split tells whether the segment was really
// divided, which CrossContours needs to choose the next search; a crossing at an existing joint is
// just marked there.
int SplitOne(GduSegment *s, double t, const GduDPoint *p, int *split) {
    *split = 0;
    if (GduMarkCrossingAtEnd(s, p)) return 1;
    if (++g_splits > kSplitsPerCombination) return 0;
    GduSegment *nw = NewSegment(s->kind, s->owner);
    if (!nw) return 0;
    nw->prev = s;
    nw->next = s->next;
    s->next->prev = nw;
    s->next = nw;
    // The old end now belongs to nw, so its partners move along, and those partners' lists must
    // name nw in place of s. Otherwise Trace would step from the other outline into the wrong
    // half.
    nw->endPartners = s->endPartners;
    s->endPartners = GduPartners{nullptr, 0, 0};
    for (int i = 0; i < nw->endPartners.count; ++i) {
        GduPartners *sp = &nw->endPartners.items[i]->startPartners;
        for (int j = 0; j < sp->count; ++j)
            if (sp->items[j] == s) sp->items[j] = nw;
    }
    *split = 1;
    return GduSplitSegmentAt(s, nw, t, p);
}

// At a crossing each outline has a segment coming in and one going out, and each is linked to the
// other outline's. With A-X-B crossed by C-X-D, AX ends into XD and CX into XB, while XB starts
// from CX and XD from AX. This must run after the splits, when p is an end of both segments.
int GduLinkCrossing(GduSegment *t, GduSegment *s, const GduDPoint *p) {
    const int wt = WhereOn(t, p) == 1 ? 1 : 2, ws = WhereOn(s, p) == 1 ? 1 : 2;
    GduSegment *inT = wt == 1 ? t->prev : t, *outT = wt == 1 ? t : t->next;
    GduSegment *inS = ws == 1 ? s->prev : s, *outS = ws == 1 ? s : s->next;
    return AddPartner(&inT->endPartners, outS) && AddPartner(&outT->startPartners, inS) &&
           AddPartner(&inS->endPartners, outT) && AddPartner(&outS->startPartners, inT);
}

/* Splits and links every crossing of the segments of contour b (s) with those of a (t).
 * With self set a and b are one contour and a segment is not tested against itself. */
int CrossContours(GduContour *a, GduContour *b, bool self, int *pairTotal) {
    GduSegment *s = b->head;
    do {
        if (Overlap(s->box, a->box)) {
            if (!MakeSampled(s)) return 0;
            WaitCursorStep();
            // w is the number of the crossing to look for. When both segments were split, the
            // search restarts at 1 on the shortened pieces. When one or neither was, the crossing
            // lies at a joint and would be found again, so w moves past it.
            int w = 1, searches = 0;
            GduSegment *t = a->head;
            for (;;) {
                bool again = false;
                if (!(self && t == s) && Overlap(t->box, s->box)) {
                    if (!MakeSampled(t)) return 0;
                    if (!GduSegmentsEqual(t, s)) {
                        int running = 0, found = 0;
                        double tS = 0, tT = 0;
                        GduDPoint p{0, 0};
                        for (int k = 0; k + 1 < s->sampleCount && !found; ++k)
                            if (GduChordMeetsBox(&s->samples[k], &s->samples[k + 1], t->box))
                                found = GduFindChordCrossing(s->samples, k, s->sampleCount, t->samples,
                                                             t->sampleCount, &tS, &tT, w, &running, &p);
                        if (found) {
                            if (++searches > kSearchesPerPair) return 0;
                            int splitT = 0, splitS = 0;
                            if (!SplitOne(t, tT, &p, &splitT) || !SplitOne(s, tS, &p, &splitS)) return 0;
                            if (!GduLinkCrossing(t, s, &p)) return 0;
                            ++*pairTotal;
                            w = splitT && splitS ? 1 : w + 1;
                            again = true;
                        }
                    }
                }
                if (!again) {
                    w = 1;
                    searches = 0;
                    t = t->next;
                    // The heads are stable stop marks, because a split keeps the first part in
                    // place and inserts the new one after it; that also brings the new pieces into
                    // both loops.
                    if (t == a->head) break;
                }
            }
        }
        s = s->next;
    } while (s != b->head);
    return 1;
}

}  // namespace

// Both sides of a joint are marked, since the crossing ends one segment and starts its neighbour.
// The ring must be closed by now, as prev and next are followed without a test.
int GduMarkCrossingAtEnd(GduSegment *segment, const GduDPoint *p) {
    const int where = WhereOn(segment, p);
    if (where == 1) {
        segment->flags0 |= GDU_SEG_START_CROSS;
        segment->prev->flags0 |= GDU_SEG_END_CROSS;
    } else if (where == 2) {
        segment->flags0 |= GDU_SEG_END_CROSS;
        segment->next->flags0 |= GDU_SEG_START_CROSS;
    }
    return where;
}

// Direction does not matter: a segment equals its own reverse. Lines must agree exactly, while
// Beziers may differ by kBezierNear on each axis in each of their four points.
int GduSegmentsEqual(const GduSegment *p, const GduSegment *q) {
    if (p->kind != q->kind) return 0;
    if (p->kind == 2) {
        if (Same(p->points[0], q->points[0])) return Same(p->points[1], q->points[1]);
        return Same(q->points[1], p->points[0]) && Same(p->points[1], q->points[0]);
    }
    if (Near(p->points[0], q->points[0], kBezierNear))
        return Near(p->points[1], q->points[1], kBezierNear) &&
               Near(p->points[2], q->points[2], kBezierNear) && Near(p->points[3], q->points[3], kBezierNear);
    for (int i = 0; i < 4; ++i)
        if (!Near(p->points[3 - i], q->points[i], kBezierNear)) return 0;
    return 1;
}

int GduSegmentsMatch(const GduSegment *p, const GduSegment *q) {
    if (p->kind != q->kind) return 0;
    const double tol = UdxCoordTolerance();
    const int k = p->kind;
    if (Near(p->points[0], q->points[0], tol)) {
        for (int i = 1; i < k; ++i)
            if (!Near(p->points[i], q->points[i], tol)) return 0;
        return 1;
    }
    for (int i = 0; i < k; ++i)
        if (!Near(p->points[k - 1 - i], q->points[i], tol)) return 0;
    return 1;
}

int GduFindCrossings(GduContourList *a, GduContourList *b, int unionFlag, int *total) {
    for (int i = 0; i < a->count; ++i)
        for (int j = 0; j < b->count; ++j) {
            GduContour *ca = &a->items[i], *cb = &b->items[j];
            if (unionFlag && ((ca->flags | cb->flags) & GDU_CONTOUR_DONE)) continue;
            int pair = 0;
            if (!CrossContours(ca, cb, false, &pair)) return 0;
            *total += pair;
        }
    return 1;
}

int GduFindSelfCrossings(GduContour *contour, int *total) {
    int pair = 0;
    if (!CrossContours(contour, contour, true, &pair)) return 0;
    *total += pair;
    return 1;
}

/* ---- Classification ---- */

namespace {

/* One straight piece of the even-odd ray test; 0 when the point lies on it. */
int RayPiece(const GduDPoint &p1, const GduDPoint &p2, const GduDPoint &t, int *crossings, int *up,
             int *down) {
    // The ray runs from t toward greater x. A corner exactly at the ray's height belongs to two
    // pieces, so it is not counted as a crossing at once: up and down record on which side of the
    // ray each piece lies, and GduPathContainsPointDouble pairs them at the end.
    if (p1.y == t.y) {
        if (p1.x == t.x) return 0;
        if (p2.y > t.y && p1.x > t.x)
            ++*up;
        else if (p2.y < t.y && p1.x > t.x)
            ++*down;
        else if (p2.y == t.y && ((p1.x <= t.x && t.x <= p2.x) || (p2.x <= t.x && t.x <= p1.x)))
            return 0;
    } else if (p2.y == t.y) {
        if (p2.x == t.x) return 0;
        if (p2.x < t.x) return 1;
        if (p1.y > t.y)
            ++*up;
        else
            ++*down;
    } else if ((p1.y < t.y && t.y < p2.y) || (p2.y < t.y && t.y < p1.y)) {
        if (p1.x > t.x && p2.x > t.x)
            ++*crossings;
        else if (p1.x < t.x && p2.x < t.x)
            return 1;
        else {
            const double xc = p1.x + (t.y - p1.y) * (p2.x - p1.x) / (p2.y - p1.y);
            if (xc == t.x) return 0;
            if (xc > t.x) ++*crossings;
        }
    }
    return 1;
}

int RayBezier(const GduDPoint *c, const GduDPoint &t, int *crossings, int *up, int *down) {
    bool above = true, below = true, left = true, right = true;
    for (int i = 0; i < 4; ++i) {
        above = above && c[i].y > t.y;
        below = below && c[i].y < t.y;
        left = left && c[i].x < t.x;
        right = right && c[i].x > t.x;
    }
    // The curve stays within its control points' hull, so these cases need no sampling. It cannot
    // meet the ray when the points lie all above, all below or all to the left. With all to the
    // right, ends on opposite sides of the ray mean an odd number of crossings, counted as one.
    if (above || below || left) return 1;
    if (right && ((c[0].y < t.y && c[3].y > t.y) || (c[0].y > t.y && c[3].y < t.y))) {
        ++*crossings;
        return 1;
    }
    const int n = GduSamplePieces(c);
    GduDPoint prev = c[0];
    for (int i = 1; i <= n; ++i) {
        // The true end point is used, not a computed one that may be off by rounding, so that the
        // next segment starts at the very same coordinates; the corner tests compare for equality.
        const GduDPoint next = i == n ? c[3] : BezierAt(c, static_cast<double>(i) / n);
        if (!RayPiece(prev, next, t, crossings, up, down)) return 0;
        prev = next;
    }
    return 1;
}

struct Output {
    GduDPoint *points;
    uint8_t *nodes;
    int *count;
};

/* The not-done contours of a list as one path. */
struct FlatCopy {
    GduDPoint *points = nullptr;
    uint8_t *nodes = nullptr;
    int count = 0;
    ~FlatCopy() {
        free(points);
        free(nodes);
    }
    int Make(GduContourList *list) {
        points = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * GDU_ENGINE_ROOM));
        nodes = static_cast<uint8_t *>(malloc(GDU_ENGINE_ROOM));
        if (!points || !nodes) return 0;
        for (int i = 0; i < list->count; ++i)
            if (!GduCopyContour(points, nodes, &count, &list->items[i], 1)) return 0;
        return 1;
    }
};

// State 0 means outside the other path, 1 inside, and GDU_STATE_SHARED on its outline; the modes
// in Trace use the same 0 and 1.
inline int State(const GduSegment *s) { return (s->flags0 & GDU_SEG_STATE_MASK) >> 3; }
inline void SetState(GduSegment *s, int state) {
    s->flags0 = static_cast<uint8_t>((s->flags0 & ~GDU_SEG_STATE_MASK) | (state << 3));
}

int GduClassifyContour(GduContour *contour, const FlatCopy &flat, int crossingsFound) {
    // The outline changes sides where it is crossed, so just the segments next to a crossing are
    // tested against the other path, and the rest take over the state of the tested segment before
    // them. For this the splits must be complete.
    GduSegment *head = contour->head, *firstFlagged = nullptr;
    const uint8_t both = GDU_SEG_START_CROSS | GDU_SEG_END_CROSS;
    if (crossingsFound) {
        GduSegment *s = head;
        do {
            const uint8_t f = s->flags0 & both;
            if (f) {
                if (!firstFlagged) firstFlagged = s;
                GduDPoint probe;
                // The probe must keep away from the crossing itself, which lies on the other
                // outline. A segment crossed at both ends is tested halfway, one crossed at one
                // end at its free end.
                if (f == both)
                    probe = s->kind == 2 ? GduDPoint{(s->points[0].x + s->points[1].x) / 2,
                                                     (s->points[0].y + s->points[1].y) / 2}
                                         : BezierAt(s->points, 0.5);
                else if (f == GDU_SEG_START_CROSS)
                    probe = EndOf(s);
                else
                    probe = s->points[0];
                int inside = 0;
                // A return of 0 means the probe lies on the other outline. Halfway along, that
                // makes the segment shared; at a free end it gives no answer, and a fixed side is
                // taken: outside after a crossing, inside before one.
                if (!GduPathContainsPointDouble(flat.points, flat.nodes, flat.count, &probe, &inside))
                    SetState(s, f == both ? GDU_STATE_SHARED : f == GDU_SEG_START_CROSS ? 0 : 1);
                else
                    SetState(s, inside ? 1 : 0);
            }
            s = s->next;
        } while (s != head);
    }
    if (firstFlagged) {
        int state = State(firstFlagged);
        GduSegment *s = firstFlagged;
        do {
            if (s->flags0 & both)
                state = State(s);
            else
                SetState(s, state);
            s = s->next;
        } while (s != firstFlagged);
    } else {
        // For a contour without a marked crossing the first point speaks for the whole. If that
        // point is on the other outline, neither flag is set and WholeContour leaves the contour
        // to the tracing.
        int inside = 0;
        if (GduPathContainsPointDouble(flat.points, flat.nodes, flat.count, &head->points[0], &inside))
            contour->flags |= inside ? GDU_CONTOUR_INSIDE : GDU_CONTOUR_OUTSIDE;
    }
    return 1;
}

int ClassifyList(GduContourList *list, GduContourList *other, int crossingsFound) {
    FlatCopy flat;
    if (!flat.Make(other)) return 0;
    for (int i = 0; i < list->count; ++i)
        if (!GduClassifyContour(&list->items[i], flat, crossingsFound)) return 0;
    return 1;
}

/* ---- Tracing ---- */

struct Trace {
    Output out;
    int modes[2];
    bool failed = false;

    // A segment may be taken once. Which side is wanted depends on its owner list through modes;
    // shared and forced segments pass in either mode.
    bool Includable(const GduSegment *s) const {
        if ((s->flags0 & GDU_SEG_VISITED) || (s->flags1 & GDU_SEG_EXCLUDED)) return false;
        const int state = State(s);
        return (s->flags0 & GDU_SEG_FORCED) || state == modes[s->owner] || state == GDU_STATE_SHARED;
    }
    static GduSegment *Onward(GduSegment *s, bool forward) {
        if (forward) return s->endPartners.count ? s->endPartners.items[0] : s->next;
        return s->startPartners.count ? s->startPartners.items[0] : s->prev;
    }
    static GduSegment *Back(GduSegment *s, bool forward) { return forward ? s->prev : s->next; }

    static void MarkTwin(GduSegment *s) {
        // A shared stretch exists in both outlines, and taking one copy must use up the other or
        // it would come out twice. The near partners are tried first; failing that, the other ring
        // is searched from the first crossing found along this one.
        if (s->prev->endPartners.count && GduSegmentsEqual(s->prev->endPartners.items[0], s)) {
            s->prev->endPartners.items[0]->flags0 |= GDU_SEG_VISITED;
            return;
        }
        if (s->next->startPartners.count && GduSegmentsEqual(s->next->startPartners.items[0], s)) {
            s->next->startPartners.items[0]->flags0 |= GDU_SEG_VISITED;
            return;
        }
        GduSegment *r = s;
        do {
            if (r->endPartners.count) {
                GduSegment *q = r->endPartners.items[0], *w = q;
                do {
                    if (!(w->flags0 & GDU_SEG_VISITED) && GduSegmentsEqual(w, s)) {
                        w->flags0 |= GDU_SEG_VISITED;
                        return;
                    }
                    w = w->next;
                } while (w != q);
                return;
            }
            r = r->next;
        } while (r != s);
    }

    /* Appends one segment; false when the result would pass its limit. */
    bool Emit(GduSegment *s, bool backward) {
        // During a figure the count is the index of the last point written, and the new segment's
        // first point goes on top of it, so a line adds one point and a Bezier three. From count
        // 10, a line fills 10 and 11 and leaves count at 11. Pair adds the missing one at the end.
        const int k = s->kind, pos = *out.count;
        if (pos + k - 1 > GDU_ENGINE_MAX_POINTS - 1) return false;
        s->flags0 |= GDU_SEG_VISITED;
        if (State(s) == GDU_STATE_SHARED) MarkTwin(s);
        uint8_t *n = out.nodes + pos;
        if (!backward) {
            for (int i = 0; i < k; ++i) {
                out.points[pos + i] = s->points[i];
                n[i] = s->nodes[i];
            }
        } else {
            for (int i = 0; i < k; ++i) {
                out.points[pos + i] = s->points[k - 1 - i];
                n[i] = s->nodes[k - 1 - i];
            }
            n[0] |= 0x04;
            n[k - 1] = static_cast<uint8_t>((k == 2 ? 0x40 : 0x80) | (s->nodes[0] & 0x3F));
        }
        for (int i = 0; i < k; ++i) n[i] &= static_cast<uint8_t>(~0x38);
        if (Kind(n[0]) == 0) n[0] = static_cast<uint8_t>((n[0] & 0x3F) | (n[k - 1] & 0xC0));
        if (Kind(n[k - 1]) == 0) n[k - 1] = static_cast<uint8_t>((n[k - 1] & 0x3F) | (n[0] & 0xC0));
        // The joint's node must describe the piece that ends there, so it is a Bezier end if the
        // node before is a control point and a line end if not. For the first point of a later
        // figure Pair removes the kind again.
        if (pos > 0)
            n[0] = static_cast<uint8_t>((Kind(out.nodes[pos - 1]) == 3 ? 0x80 : 0x40) | (n[0] & 0x3F) | 0x04);
        *out.count += k - 1;
        return true;
    }

    GduSegment *FirstIncludable(GduContour *c, bool *forward) {
        if (c->flags & (GDU_CONTOUR_DONE | GDU_CONTOUR_EXCLUDED)) return nullptr;
        GduSegment *s = c->head;
        do {
            if (Includable(s)) {
                *forward = Includable(s->next);
                return s;
            }
            s = s->next;
        } while (s != c->head);
        return nullptr;
    }

    bool FromPartners(GduPartners *list, bool *forward, GduSegment **next) {
        for (int i = 0; i < list->count; ++i) {
            GduSegment *p = list->items[i];
            if (Includable(p)) return *next = p, true;
            GduSegment *b = Back(p, *forward);
            if (Includable(b)) return *next = b, *forward = !*forward, true;
        }
        return false;
    }

    // The choices are tried in a fixed order: over to the other outline, back along it, over again
    // from there, then the full partner lists of this joint and those reached through the
    // neighbour. *forward is flipped when the walk turns round. Null ends the figure, which may
    // then stay open.
    GduSegment *Choose(GduSegment *e, bool *forward) {
        const bool d = *forward;
        GduSegment *c1 = Onward(e, d);
        if (Includable(c1)) return c1;
        GduSegment *c2 = Back(c1, d);
        if (Includable(c2)) return *forward = !d, c2;
        GduSegment *c3 = Onward(c2, d);
        if (Includable(c3)) return c3;
        GduSegment *next = nullptr;
        if (FromPartners(d ? &e->endPartners : &e->startPartners, forward, &next)) return next;
        if (d && e->next->startPartners.count) {
            if (FromPartners(&e->next->startPartners.items[0]->endPartners, forward, &next)) return next;
        } else if (!d && e->prev->endPartners.count) {
            if (FromPartners(&e->prev->endPartners.items[0]->startPartners, forward, &next)) return next;
        }
        return nullptr;
    }

    // Serves contours that were judged as a whole. In an intersection of a small square inside a
    // large one, the small is inside and is copied, and the large is outside and dropped. Both are
    // then done, so that later pairs do not copy them again.
    void WholeContour(GduContour *c, int mode) {
        if (c->flags & (GDU_CONTOUR_DONE | GDU_CONTOUR_EXCLUDED)) return;
        if (((c->flags & GDU_CONTOUR_INSIDE) && mode == 1) ||
            ((c->flags & GDU_CONTOUR_OUTSIDE) && mode == 0)) {
            if (!GduCopyContour(out.points, out.nodes, out.count, c, 0)) failed = true;
        }
        if (c->flags & (GDU_CONTOUR_INSIDE | GDU_CONTOUR_OUTSIDE)) c->flags |= GDU_CONTOUR_DONE;
    }

    /* false when the output overflowed. */
    bool Pair(GduContour *a, GduContour *b, bool skipA) {
        WholeContour(a, modes[0]);
        WholeContour(b, modes[1]);
        if (failed) return false;
        for (;;) {
            const int start = *out.count;
            bool forward = true;
            GduSegment *cur = FirstIncludable(b, &forward);
            if (!cur && !skipA) cur = FirstIncludable(a, &forward);
            if (!cur) {
                a->flags |= GDU_CONTOUR_DONE;
                b->flags |= GDU_CONTOUR_DONE;
                return true;
            }
            while (cur) {
                if (!Emit(cur, !forward)) return false;
                // The figure is complete once it is back at its first point; if Choose finds
                // nothing before that, it ends open and gets no closing bits.
                if (Same(out.points[*out.count], out.points[start])) break;
                cur = Choose(cur, &forward);
            }
            const int last = *out.count;
            out.nodes[start] &= 0x3F;
            if (Same(out.points[last], out.points[start])) {
                out.nodes[last] |= 0x08;
                out.nodes[start] |= 0x08;
            }
            *out.count += 1;
        }
    }
};

// Between the three parts of one combination the contours are traced again, so the used marks go
// while the crossings and states stay.
void ClearTraceFlags(GduContourList *list) {
    for (int i = 0; i < list->count; ++i) {
        GduContour *c = &list->items[i];
        c->flags &= static_cast<uint8_t>(~GDU_CONTOUR_DONE);
        GduSegment *s = c->head;
        do {
            s->flags0 &= static_cast<uint8_t>(~GDU_SEG_VISITED);
            s = s->next;
        } while (s != c->head);
    }
}

int TraceAll(GduContourList *a, GduContourList *b, int modeA, int modeB, const Output &out) {
    Trace trace;
    trace.out = out;
    trace.modes[0] = modeA;
    trace.modes[1] = modeB;
    for (int i = 0; i < a->count; ++i)
        for (int j = 0; j < b->count; ++j)
            if (!trace.Pair(&a->items[i], &b->items[j], false)) return 0;
    return 1;
}

/* Ops 0 to 3 and the three parts of op 5. */
int Combine(GduContourList *a, GduContourList *b, int op, const Output &out, int32_t *parts) {
    // Wanted side for a and b by op, 0 outside and 1 inside: outside both gives the union, inside
    // both the intersection, and the mixed rows a without b and b without a.
    static const int kModes[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    g_splits = 0;
    // Open contours enclose nothing, so a union takes them over whole; marked done, they stay out
    // of crossing and tracing.
    if (op == GDU_OP_UNION) {
        for (int i = 0; i < a->count; ++i)
            for (int j = 0; j < b->count; ++j) {
                for (GduContour *c : {&a->items[i], &b->items[j]})
                    if (!(c->flags & GDU_CONTOUR_CLOSED) && !(c->flags & GDU_CONTOUR_DONE)) {
                        if (!GduCopyContour(out.points, out.nodes, out.count, c, 0)) return 0;
                        c->flags |= GDU_CONTOUR_DONE;
                    }
            }
    }
    int total = 0;
    if (!GduFindCrossings(a, b, op == GDU_OP_UNION, &total)) return 0;
    if (op == GDU_OP_INTERSECT) {
        bool anyClosed = false;
        for (int i = 0; i < a->count; ++i) anyClosed = anyClosed || (a->items[i].flags & GDU_CONTOUR_CLOSED);
        // Clipping plain lines must yield pieces of the lines alone. The clip segments still cut
        // and classify them, but as excluded segments they are not written out.
        if (!anyClosed) {
            for (int j = 0; j < b->count; ++j) {
                GduContour *c = &b->items[j];
                c->flags |= GDU_CONTOUR_EXCLUDED;
                GduSegment *s = c->head;
                do {
                    s->flags1 |= GDU_SEG_EXCLUDED;
                    s = s->next;
                } while (s != c->head);
            }
        } else {
            for (int i = 0; i < a->count; ++i)
                a->items[i].flags &= static_cast<uint8_t>(~GDU_CONTOUR_EXCLUDED);
        }
    }
    if (!ClassifyList(b, a, total > 0) || !ClassifyList(a, b, total > 0)) return 0;
    if (op != GDU_OP_ALL_PARTS) return TraceAll(a, b, kModes[op][0], kModes[op][1], out);
    // parts receives offsets into the one output: with 5, 12 and 18, the intersection is points 0
    // to 4, a without b 5 to 11 and b without a 12 to 17.
    parts[0] = 0;
    if (!TraceAll(a, b, 1, 1, out)) return 0;
    parts[1] = *out.count;
    ClearTraceFlags(a);
    ClearTraceFlags(b);
    if (!TraceAll(a, b, 0, 1, out)) return 0;
    parts[2] = *out.count;
    ClearTraceFlags(a);
    ClearTraceFlags(b);
    if (!TraceAll(a, b, 1, 0, out)) return 0;
    parts[3] = *out.count;
    return 1;
}

int RingLength(const GduContour *c) {
    int n = 0;
    const GduSegment *s = c->head;
    do {
        ++n;
        s = s->next;
    } while (s != c->head);
    return n;
}

// Compares segment by segment from both heads, so the same outline begun at another corner is not
// recognised and goes the normal way. Two empty lists do not count as identical either.
bool Identical(const GduContourList *a, const GduContourList *b) {
    if (a->count != b->count || a->count == 0) return false;
    const double tol = UdxCoordTolerance();
    for (int i = 0; i < a->count; ++i) {
        const GduContour *ca = &a->items[i], *cb = &b->items[i];
        for (int k = 0; k < 4; ++k)
            if (std::fabs(ca->box[k] - cb->box[k]) > tol) return false;
        if (RingLength(ca) != RingLength(cb)) return false;
        const GduSegment *p = ca->head, *q = cb->head;
        do {
            if (!GduSegmentsMatch(p, q)) return false;
            p = p->next;
            q = q->next;
        } while (p != ca->head);
    }
    return true;
}

}  // namespace

int GduPathContainsPointDouble(const GduDPoint *points, const uint8_t *nodes, int count,
                               const GduDPoint *point, int *inside) {
    // Returns 0 when the point lies on the outline, with *inside left alone, and 1 otherwise. A
    // path without a closing bit has no inside; once there is one, the even-odd count runs over
    // the open figures too, each closed by a straight piece if its ends differ.
    bool anyClosed = false;
    for (int i = 0; i < count && !anyClosed; ++i) anyClosed = (nodes[i] & 0x08) != 0;
    if (!anyClosed) {
        *inside = 0;
        return 1;
    }
    int crossings = 0, up = 0, down = 0;
    int f = 0;
    while (f < count) {
        int end = f + 1;
        while (end < count && Kind(nodes[end]) != 0) ++end;
        if (end - f >= 2) {
            for (int i = f + 1; i < end; ++i) {
                const int k = Kind(nodes[i]);
                if (k == 1) {
                    if (!RayPiece(points[i - 1], points[i], *point, &crossings, &up, &down)) return 0;
                } else if (k == 2 && i - 3 >= f) {
                    if (!RayBezier(&points[i - 3], *point, &crossings, &up, &down)) return 0;
                }
            }
            if (!Same(points[f], points[end - 1]) &&
                !RayPiece(points[end - 1], points[f], *point, &crossings, &up, &down))
                return 0;
        }
        f = end;
    }
    // A corner at the ray's height with one piece above and one below is a real crossing, up 1 and
    // down 1; a mere peak gives 2 and 0 and adds nothing. Two real ones give 2 and 2, which
    // rightly keeps the parity even.
    if ((up & 1) && (down & 1)) ++crossings;
    *inside = crossings & 1;
    return 1;
}

int GduCopyContour(GduDPoint *outPoints, uint8_t *outNodes, int *outCount, GduContour *contour, int all) {
    if (contour->flags & GDU_CONTOUR_DONE) return 1;
    // Measured before anything is written, so a contour that does not fit leaves the output as it
    // was. Joints are shared: a closed square has 4 lines and takes 1 + 4 x 1 = 5 points.
    int total = 1;
    bool any = false;
    GduSegment *s = contour->head;
    do {
        if (all || !(s->flags1 & GDU_SEG_EXCLUDED)) {
            total += s->kind - 1;
            any = true;
        }
        s = s->next;
    } while (s != contour->head);
    if (!any) return 1;
    if (*outCount + total > GDU_ENGINE_MAX_POINTS) return 0;
    int pos = *outCount;
    outNodes[pos] = contour->head->nodes[0];
    s = contour->head;
    do {
        if (all || !(s->flags1 & GDU_SEG_EXCLUDED)) {
            for (int i = 0; i < s->kind; ++i) outPoints[pos + i] = s->points[i];
            for (int i = 1; i < s->kind; ++i) outNodes[pos + i] = s->nodes[i];
            pos += s->kind - 1;
        }
        s = s->next;
    } while (s != contour->head);
    *outCount = pos + 1;
    return 1;
}

int GduContoursBoolean(GduContourList *a, GduContourList *b, int op, GduDPoint *outPoints, uint8_t *outNodes,
                       int *outCount, int32_t *parts) {
    // Both lists are freed here on success and failure alike, so callers must not free them.
    // Points are added after *outCount, which the caller sets beforehand.
    int result = 1;
    const Output out{outPoints, outNodes, outCount};
    /* Which mode a segment is judged by follows the list it belongs to. */
    for (GduContourList *list : {a, b})
        for (int i = 0; i < list->count; ++i) {
            GduSegment *s = list->items[i].head;
            do {
                s->owner = list == b ? 1 : 0;
                s = s->next;
            } while (s != list->items[i].head);
        }
    if (Identical(a, b)) {
        for (int i = 0; i < a->count && result; ++i) {
            a->items[i].flags &= static_cast<uint8_t>(~GDU_CONTOUR_DONE);
            result = GduCopyContour(outPoints, outNodes, outCount, &a->items[i], 1);
        }
    } else if (op >= 0 && op <= 3) {
        result = Combine(a, b, op, out, nullptr);
    } else if (op == GDU_OP_ALL_PARTS && parts) {
        result = Combine(a, b, op, out, parts);
    } else {
        result = 0;
    }
    GduFreeContours(a);
    GduFreeContours(b);
    return result;
}

/* ---- Entry points ---- */

int GduClipPathsDouble(const GduDPoint *clipPoints, const uint8_t *clipNodes, int clipCount,
                       const GduDPoint *points, const uint8_t *nodes, int count, GduDPoint *outPoints,
                       uint8_t *outNodes, int *outCount, int *failed) {
    int dummy = 0;
    int *fail = failed ? failed : &dummy;
    *fail = 0;
    *outCount = 0;
    GduContourList subject{0, nullptr}, clip{0, nullptr};
    int32_t subjectGroups[2] = {0, count}, clipGroups[2] = {0, clipCount};
    if (!GduBuildContours(points, nodes, subjectGroups, 1, &subject, 1)) return *fail = 1, 0;
    if (!GduBuildContours(clipPoints, clipNodes, clipGroups, 1, &clip, 0)) {
        GduFreeContours(&subject);
        return *fail = 1, 0;
    }
    // An open clip figure bounds no area. That counts as an empty result, not as a failure, so
    // *failed stays 0.
    for (int i = 0; i < clip.count; ++i)
        if (!(clip.items[i].flags & GDU_CONTOUR_CLOSED)) {
            GduFreeContours(&subject);
            GduFreeContours(&clip);
            return 0;
        }
    /* Outlines whose boxes stay apart by more than the snapping tolerance have no
     * intersection: the subject's box is widened by it. */
    const double tol = UdxCoordTolerance();
    // The start values are turned inside out, so a path without figures keeps an impossible box,
    // fails Overlap and gives an empty result.
    double sb[4] = {1e300, -1e300, 1e300, -1e300}, cb[4] = {1e300, -1e300, 1e300, -1e300};
    for (int k = 0; k < 2; ++k) {
        const GduContourList &l = k ? clip : subject;
        double *b = k ? cb : sb;
        for (int i = 0; i < l.count; ++i) {
            b[0] = std::min(b[0], l.items[i].box[0]);
            b[1] = std::max(b[1], l.items[i].box[1]);
            b[2] = std::min(b[2], l.items[i].box[2]);
            b[3] = std::max(b[3], l.items[i].box[3]);
        }
    }
    sb[0] -= 2 * tol, sb[1] += 2 * tol, sb[2] -= 2 * tol, sb[3] += 2 * tol;
    if (!Overlap(sb, cb)) {
        GduFreeContours(&subject);
        GduFreeContours(&clip);
        return 0;
    }
    if (!GduContoursBoolean(&subject, &clip, GDU_OP_INTERSECT, outPoints, outNodes, outCount, nullptr))
        *fail = 1;
    return *outCount > 0;
}

int GduClipPathToShape(const POINT *points, const uint8_t *nodes, int count, const GduClipSpec *clip,
                       GduClipProc proc, void *user) {
    // An empty path succeeds without calling proc. With a valid clip and enough memory proc runs
    // even for an empty result; its points are freed after the call, so proc must copy what it
    // wants to keep.
    if (count < 1) return 1;
    if (!clip || clip->kind < 1 || clip->kind > 3) return 0;
    GduDPoint *outPoints = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * GDU_ENGINE_ROOM));
    uint8_t *outNodes = static_cast<uint8_t *>(malloc(GDU_ENGINE_ROOM));
    GduDPoint *subject = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * count));
    int clipCount = clip->kind == 1 ? clip->count : 5;
    GduDPoint *clipPoints =
        static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (clipCount > 0 ? clipCount : 1) + 80));
    uint8_t builtNodes[10] = {0x08, 0x40, 0x40, 0x40, 0x48};
    int result = 0;
    if (outPoints && outNodes && subject && clipPoints) {
        for (int i = 0; i < count; ++i) subject[i] = {points[i].x * kScale, points[i].y * kScale};
        const uint8_t *clipNodes = builtNodes;
        if (clip->kind == 1) {
            for (int i = 0; i < clipCount; ++i)
                clipPoints[i] = {clip->points[i].x * kScale, clip->points[i].y * kScale};
            clipNodes = clip->nodes;
        } else if (clip->kind == 2) {
            const double lo = clip->lo * kScale, hi = clip->hi * kScale;
            // With axis 1 the band limits y between lo and hi and runs out to kFar in x; otherwise
            // the roles are exchanged.
            if (clip->axis == 1) {
                const GduDPoint band[5] = {{-kFar, hi}, {kFar, hi}, {kFar, lo}, {-kFar, lo}, {-kFar, hi}};
                memcpy(clipPoints, band, sizeof band);
            } else {
                const GduDPoint band[5] = {{hi, kFar}, {hi, -kFar}, {lo, -kFar}, {lo, kFar}, {hi, kFar}};
                memcpy(clipPoints, band, sizeof band);
            }
        } else {
            const double l = clip->left * kScale, t = clip->top * kScale, r = clip->right * kScale,
                         b = clip->bottom * kScale;
            const GduDPoint rect[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
            memcpy(clipPoints, rect, sizeof rect);
        }
        int outCount = 0, failed = 0;
        GduClipPathsDouble(clipPoints, clipNodes, clipCount, subject, nodes, count, outPoints, outNodes,
                           &outCount, &failed);
        POINT *back = static_cast<POINT *>(malloc(sizeof(POINT) * (outCount > 0 ? outCount : 1)));
        if (back) {
            for (int i = 0; i < outCount; ++i) back[i] = {ToInt(outPoints[i].x), ToInt(outPoints[i].y)};
            result = proc(back, outNodes, outCount, user) ? 1 : 0;
            if (failed) result = 0;
            free(back);
        }
    }
    free(outPoints);
    free(outNodes);
    free(subject);
    free(clipPoints);
    return result;
}

int GduSelfUnion(GduContourList *list, GduDPoint *outPoints, uint8_t *outNodes, int *outCount, int *outFlag) {
    // Contours that cross themselves are retraced in the work arrays, and the others are copied
    // there. If more than one figure results, they are joined by a union that treats each as its
    // own group. list is freed in either case.
    GduDPoint *work = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * GDU_ENGINE_ROOM));
    uint8_t *workNodes = static_cast<uint8_t *>(malloc(GDU_ENGINE_ROOM));
    int32_t *groups = nullptr;
    int ok = work && workNodes;
    int workCount = 0;
    g_splits = 0;
    for (int i = 0; ok && i < list->count; ++i) {
        GduContour *c = &list->items[i];
        int total = 0;
        if (!GduFindSelfCrossings(c, &total)) {
            ok = 0;
            break;
        }
        if (total == 0) {
            ok = GduCopyContour(work, workNodes, &workCount, c, 0);
            continue;
        }
        // Forced and shared, each segment may be taken whatever its side, since inside and outside
        // mean nothing for a contour against itself.
        GduSegment *s = c->head;
        do {
            s->flags0 |= GDU_SEG_FORCED;
            SetState(s, GDU_STATE_SHARED);
            s = s->next;
        } while (s != c->head);
        Trace trace;
        trace.out = Output{work, workNodes, &workCount};
        trace.modes[0] = trace.modes[1] = 0;
        ok = trace.Pair(c, c, true);
        do {
            s->flags0 &= static_cast<uint8_t>(~GDU_SEG_FORCED);
            s = s->next;
        } while (s != c->head);
    }
    GduFreeContours(list);
    if (ok) {
        int figures = 0;
        for (int i = 0; i < workCount; ++i)
            if (Kind(workNodes[i]) == 0) ++figures;
        if (figures <= 1) {
            memcpy(outPoints + *outCount, work, sizeof(GduDPoint) * workCount);
            memcpy(outNodes + *outCount, workNodes, workCount);
            *outCount += workCount;
        } else {
            groups = static_cast<int32_t *>(malloc(sizeof(int32_t) * (figures + 2)));
            if (!groups) {
                ok = 0;
            } else {
                int g = 0;
                for (int i = 0; i < workCount; ++i)
                    if (Kind(workNodes[i]) == 0) groups[g++] = i;
                groups[0] = 0;
                groups[g] = workCount;
                groups[g + 1] = workCount;
                int flag = 0;
                // This calls back into the function that calls GduSelfUnion, but with at least two
                // groups, and there the self-union is used for a single group, so it does not
                // recurse further.
                ok = GduCombinePathGroups(work, workNodes, workCount, groups, GDU_OP_UNION, outPoints,
                                          outNodes, outCount, &flag) ||
                     *outCount == 0;
            }
        }
    }
    if (outFlag) *outFlag = *outCount > 0;
    free(groups);
    free(work);
    free(workNodes);
    return ok;
}

int GduCombinePathGroups(const GduDPoint *points, const uint8_t *nodes, int count, int32_t *groups, int op,
                         GduDPoint *outPoints, uint8_t *outNodes, int *outCount, int *outFlag) {
    // Folds the groups from left to right: first with second, then the result with the third, and
    // so on, so three groups in a difference give (1 - 2) - 3. A single group goes to
    // GduSelfUnion.
    WaitCursorBegin();
    *outFlag = 0;
    GduContourList first{0, nullptr};
    auto fail = [&]() {
        *outFlag = 0;
        WaitCursorEnd();
        return 0;
    };
    if (!GduBuildContours(points, nodes, groups, 1, &first, 1)) return fail();
    const int groupCount = GduGroupCount(groups, count);
    if (groupCount <= 1) {
        if (!GduSelfUnion(&first, outPoints, outNodes, outCount, nullptr)) return fail();
    } else {
        GduContourList second{0, nullptr};
        if (!GduBuildContours(points, nodes, groups, 2, &second, 0)) {
            GduFreeContours(&first);
            return fail();
        }
        // groups doubles as the place for the part offsets, so with GDU_OP_ALL_PARTS the caller's
        // array is overwritten.
        if (!GduContoursBoolean(&first, &second, op, outPoints, outNodes, outCount, groups)) return fail();
        for (int g = 3; g <= groupCount; ++g) {
            GduContourList sofar{0, nullptr}, next{0, nullptr};
            int32_t sofarGroups[2] = {0, *outCount};
            // The result so far is copied into contours before *outCount goes to 0, which lets the
            // same output arrays take the next result.
            if (!GduBuildContours(outPoints, outNodes, sofarGroups, 1, &sofar, 1)) return fail();
            if (!GduBuildContours(points, nodes, groups, g, &next, 1)) {
                GduFreeContours(&sofar);
                return fail();
            }
            *outCount = 0;
            if (!GduContoursBoolean(&sofar, &next, op, outPoints, outNodes, outCount, groups)) return fail();
        }
    }
    WaitCursorEnd();
    *outFlag = *outCount > 0;
    // 0 stands for an empty result as well as for a failure.
    return *outFlag;
}

int GduCombinePaths(const POINT *points, const uint8_t *nodes, int count, int32_t *groups, int op,
                    POINT *outPoints, uint8_t *outNodes, int *outCount, int *outFlag) {
    // The limit mode outlives this call, so the old one is saved and put back at the single exit,
    // reached also when memory ran out.
    const int mode = UdxSetCoordLimitMode(UDX_COORD_LIMIT_WIDE);
    *outCount = 0;
    *outFlag = 0;
    GduDPoint *in = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (count > 0 ? count : 1)));
    GduDPoint *result = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * GDU_ENGINE_ROOM));
    if (in && result && count > 0) {
        for (int i = 0; i < count; ++i) in[i] = {points[i].x * kScale, points[i].y * kScale};
        GduCombinePathGroups(in, nodes, count, groups, op, result, outNodes, outCount, outFlag);
        for (int i = 0; i < *outCount; ++i) outPoints[i] = {ToInt(result[i].x), ToInt(result[i].y)};
    }
    free(in);
    free(result);
    UdxSetCoordLimitMode(mode);
    return *outCount;
}
