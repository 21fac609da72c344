/* Private to the path clipping engine: work structures and helpers its sections share. */
#ifndef GDUENGINEPRIVATE_H
#define GDUENGINEPRIVATE_H

#include "graphics/geometry/gduengine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/geometry/udxcoordlimit.h"
#include "base/base.h"

namespace gdueng {

const double kEndNear = 16.0;

const double kBezierNear = 6.0;

const double kParallel = 2.220446049250313e-16;

/* The crossing search settles because no split falls near a segment end; these bounds
 * turn a search that does not settle (overlapping curves split without end) into a
 * failed combination. A result holds at most g_resultPoints points (3999 unless the
 * caller made more room), so more splits than twice its room cannot lead to one. */
const int kSearchesPerPair = 512;

extern long g_splits;
extern int g_resultPoints;

// With room for 3999 points this allows 2 * (3999 + 1) = 8000 splits, shared by all contour pairs
// of one combination, since Combine resets g_splits only once at its start.
inline long SplitsPerCombination() { return 2L * (g_resultPoints + 1); }

// The top two bits tell a point's role: 0 starts a figure, 1 ends a straight line, 2 ends a curve
// and 3 is a control point. So 0x44 gives 1 and 0x84 gives 2, whatever the lower flag bits hold.
inline int Kind(uint8_t node) { return node >> 6; }

bool Overlap(const double *a, const double *b);

GduDPoint BezierAt(const GduDPoint *c, double t);

void FreeSamples(GduSegment *s);

int MakeSampled(GduSegment *s);

int AddPartner(GduPartners *p, GduSegment *s);

GduSegment *NewSegment(int kind, uint8_t owner);

void SetSampleCount(GduSegment *s);

// Exact on purpose: tracing closes a contour only when its last point equals its first bit for
// bit, so segments that meet must carry identical end coordinates.
inline bool Same(const GduDPoint &a, const GduDPoint &b) { return a.x == b.x && a.y == b.y; }

// The tolerance applies to each axis separately and includes the limit itself, so the accepted
// area is a square rather than a circle.
inline bool Near(const GduDPoint &a, const GduDPoint &b, double tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

// A segment's kind is also its point count, 2 for a line and 4 for a curve, so the end point sits
// at kind - 1.
inline const GduDPoint &EndOf(const GduSegment *s) { return s->points[s->kind - 1]; }

/* One straight piece of the even-odd ray test; 0 when the point lies on it. */
int RayPiece(const GduDPoint &p1, const GduDPoint &p2, const GduDPoint &t, int *crossings, int *up,
             int *down);

int RayBezier(const GduDPoint *c, const GduDPoint &t, int *crossings, int *up, int *down);

// Copies of this struct still write to the same arrays and the same counter, which is how Combine
// sees the progress Trace makes through its own copy.
struct Output {
    GduDPoint *points;
    uint8_t *nodes;
    int *count;
};

inline int State(const GduSegment *s) { return (s->flags0 & GDU_SEG_STATE_MASK) >> 3; }

// The value is shifted in unmasked, so it must fit the state field; a larger one would overwrite
// neighbouring flags.
inline void SetState(GduSegment *s, int state) {
    s->flags0 = static_cast<uint8_t>((s->flags0 & ~GDU_SEG_STATE_MASK) | (state << 3));
}

int ClassifyList(GduContourList *list, GduContourList *other, int crossingsFound);

// Walks segment rings and writes the result contours. Visited marks keep a segment from being
// emitted twice. While a contour is being traced, the count is the index of its last point,
// because the next segment overwrites that shared point; Pair adds the final one when the contour
// ends.
struct Trace {
    Output out;
    int modes[2];
    // WholeContour returns nothing, so it reports a full output here and Pair checks it after both
    // calls.
    bool failed = false;

    // A forced segment passes whatever its state, but the visited and excluded marks win even over
    // that.
    bool Includable(const GduSegment *s) const {
        if ((s->flags0 & GDU_SEG_VISITED) || (s->flags1 & GDU_SEG_EXCLUDED)) return false;
        const int state = State(s);
        return (s->flags0 & GDU_SEG_FORCED) || state == modes[s->owner] || state == GDU_STATE_SHARED;
    }
    // At a crossing the walk moves to the first partner instead of the ring neighbour; Choose
    // tries the remaining partners later.
    static GduSegment *Onward(GduSegment *s, bool forward) {
        if (forward) return s->endPartners.count ? s->endPartners.items[0] : s->next;
        return s->startPartners.count ? s->startPartners.items[0] : s->prev;
    }
    static GduSegment *Back(GduSegment *s, bool forward) { return forward ? s->prev : s->next; }

    // An edge shared by both outlines exists once in each, so its equal is marked visited too, or
    // the edge would be traced a second time. The partners at the neighbouring joints are tried
    // first because they are the cheapest to reach.
    static void MarkTwin(GduSegment *s) {
        if (s->prev->endPartners.count && GduSegmentsEqual(s->prev->endPartners.items[0], s)) {
            s->prev->endPartners.items[0]->flags0 |= GDU_SEG_VISITED;
            return;
        }
        if (s->next->startPartners.count && GduSegmentsEqual(s->next->startPartners.items[0], s)) {
            s->next->startPartners.items[0]->flags0 |= GDU_SEG_VISITED;
            return;
        }
        // Otherwise go round to the first crossing and search the whole ring of its partner. Only
        // that one ring is searched, match or not.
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
        const int k = s->kind, pos = *out.count;
        // The highest index used is g_resultPoints - 1: with 3999, a curve at position 3995 ends
        // at 3998 and fits, while one at 3996 is refused before anything is written.
        if (pos + k - 1 > g_resultPoints - 1) return false;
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
            // Kinds belong to the point that ends a segment, so reversal can't just mirror them:
            // the new last node takes its kind from the point count and keeps only the low bits of
            // the old first node.
            n[0] |= 0x04;
            n[k - 1] = static_cast<uint8_t>((k == 2 ? 0x40 : 0x80) | (s->nodes[0] & 0x3F));
        }
        // This drops the closed mark 0x08 among others; Pair sets it again once the contour is
        // known to close.
        for (int i = 0; i < k; ++i) n[i] &= static_cast<uint8_t>(~0x38);
        // Kind 0 inside a contour would read as the start of a new figure, so such an end borrows
        // the kind of the other end.
        if (Kind(n[0]) == 0) n[0] = static_cast<uint8_t>((n[0] & 0x3F) | (n[k - 1] & 0xC0));
        if (Kind(n[k - 1]) == 0) n[k - 1] = static_cast<uint8_t>((n[k - 1] & 0x3F) | (n[0] & 0xC0));
        // The joint ends the previous segment, so its kind follows the node before it: after a
        // control point it is a curve end, otherwise a line end.
        if (pos > 0)
            n[0] = static_cast<uint8_t>((Kind(out.nodes[pos - 1]) == 3 ? 0x80 : 0x40) | (n[0] & 0x3F) | 0x04);
        *out.count += k - 1;
        return true;
    }

    // The direction is forward when the following segment can be included too, otherwise backward.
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

    // The ring neighbour on the other side of a partner's joint is walked the opposite way, so
    // taking it flips the direction; taking the partner itself leaves it alone.
    bool FromPartners(GduPartners *list, bool *forward, GduSegment **next) {
        for (int i = 0; i < list->count; ++i) {
            GduSegment *p = list->items[i];
            if (Includable(p)) return *next = p, true;
            GduSegment *b = Back(p, *forward);
            if (Includable(b)) return *next = b, *forward = !*forward, true;
        }
        return false;
    }

    // Going forward, c1 is the partner at the end of e and c2 the segment before that partner,
    // walked in reverse. Without a crossing c2 is e itself, already visited, so it drops out. Null
    // leaves the contour open.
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

    void WholeContour(GduContour *c, int mode) {
        if (c->flags & (GDU_CONTOUR_DONE | GDU_CONTOUR_EXCLUDED)) return;
        if (((c->flags & GDU_CONTOUR_INSIDE) && mode == 1) ||
            ((c->flags & GDU_CONTOUR_OUTSIDE) && mode == 0)) {
            if (!GduCopyContour(out.points, out.nodes, out.count, c, 0)) failed = true;
        }
        // Set after the copy, because GduCopyContour skips contours already done, and also for
        // contours the mode rejects, so later pairs pass over them.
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
                // Later pairs no longer start on these contours, though Choose can still enter
                // them through partners, since Includable looks only at segment flags.
                a->flags |= GDU_CONTOUR_DONE;
                b->flags |= GDU_CONTOUR_DONE;
                return true;
            }
            while (cur) {
                if (!Emit(cur, !forward)) return false;
                if (Same(out.points[*out.count], out.points[start])) break;
                cur = Choose(cur, &forward);
            }
            const int last = *out.count;
            // When earlier contours precede this one, Emit gave the first node a line or curve
            // kind; clearing it makes the node start a figure.
            out.nodes[start] &= 0x3F;
            if (Same(out.points[last], out.points[start])) {
                out.nodes[last] |= 0x08;
                out.nodes[start] |= 0x08;
            }
            *out.count += 1;
        }
    }
};

}  // namespace gdueng

#endif
