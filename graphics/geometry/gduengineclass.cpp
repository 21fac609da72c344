/* Path clipping engine: classification of contour pieces. */
#include "graphics/geometry/gduengineprivate.h"

using namespace gdueng;

/* ---- Classification ---- */

namespace gdueng {

/* One straight piece of the even-odd ray test; 0 when the point lies on it. */
int RayPiece(const GduDPoint &p1, const GduDPoint &p2, const GduDPoint &t, int *crossings, int *up,
             int *down) {
    // A ray runs from t towards growing x. A piece end level with t is not a full crossing: the
    // other end counts it in up (greater y) or down (smaller y). With t (0,0), a piece from (5,-3)
    // to (5,0) adds to down and the next, from (5,0) to (5,3), adds to up, so a pass through the
    // vertex differs from a mere touch.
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
        // The level end lies left of t, and the piece meets that level nowhere else, so the ray
        // misses it.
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
            // The two y values differ strictly here, so the division is defined. From (-2,-1) to
            // (4,1) with t (0,0), xc is -2 + 1 * 6 / 2 = 1, right of t, and a crossing is counted.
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
    // A Bezier stays within the hull of its control points, so a hull wholly above, below or left
    // of t cannot meet the ray.
    if (above || below || left) return 1;
    // With the hull right of t and the ends strictly on opposite sides, the curve crosses the ray
    // an odd number of times. Parity is all that matters, so one crossing stands for them and no
    // sampling is needed.
    if (right && ((c[0].y < t.y && c[3].y > t.y) || (c[0].y > t.y && c[3].y < t.y))) {
        ++*crossings;
        return 1;
    }
    const int n = GduSamplePieces(c);
    GduDPoint prev = c[0];
    for (int i = 1; i <= n; ++i) {
        // The last sample is the control point itself, not an evaluated one, so the next segment's
        // start matches it exactly in RayPiece's equality tests.
        const GduDPoint next = i == n ? c[3] : BezierAt(c, static_cast<double>(i) / n);
        if (!RayPiece(prev, next, t, crossings, up, down)) return 0;
        prev = next;
    }
    return 1;
}

}  // namespace gdueng

namespace {

/* The not-done contours of a list as one path. */
struct FlatCopy {
    GduDPoint *points = nullptr;
    uint8_t *nodes = nullptr;
    int count = 0;
    ~FlatCopy() {
        free(points);
        free(nodes);
    }
    // A return of 0 may leave one or both arrays allocated; the destructor releases them. The
    // count runs on through the GduCopyContour calls, so the contours share one pair of arrays.
    int Make(GduContourList *list) {
        // As much room as the combination's result, which the copy is held to.
        points = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (g_resultPoints + 1)));
        nodes = static_cast<uint8_t *>(malloc(g_resultPoints + 1));
        if (!points || !nodes) return 0;
        for (int i = 0; i < list->count; ++i)
            if (!GduCopyContour(points, nodes, &count, &list->items[i], 1)) return 0;
        return 1;
    }
};

// Needs the crossing flags, so it must run after the crossing search. Segments touching a crossing
// are probed against the other outline, and the rest inherit their state.
int GduClassifyContour(GduContour *contour, const FlatCopy &flat, int crossingsFound) {
    GduSegment *head = contour->head, *firstFlagged = nullptr;
    const uint8_t both = GDU_SEG_START_CROSS | GDU_SEG_END_CROSS;
    if (crossingsFound) {
        GduSegment *s = head;
        do {
            const uint8_t f = s->flags0 & both;
            if (f) {
                if (!firstFlagged) firstFlagged = s;
                GduDPoint probe;
                // The probe keeps away from crossings, where a point lies on both outlines: the
                // middle when both ends are crossings, otherwise the end that is not one. A middle
                // that still lies on the other outline makes the segment shared.
                if (f == both)
                    probe = s->kind == 2 ? GduDPoint{(s->points[0].x + s->points[1].x) / 2,
                                                     (s->points[0].y + s->points[1].y) / 2}
                                         : BezierAt(s->points, 0.5);
                else if (f == GDU_SEG_START_CROSS)
                    probe = EndOf(s);
                else
                    probe = s->points[0];
                int inside = 0;
                if (!GduPathContainsPointDouble(flat.points, flat.nodes, flat.count, &probe, &inside))
                    SetState(s, f == both ? GDU_STATE_SHARED : f == GDU_SEG_START_CROSS ? 0 : 1);
                else
                    SetState(s, inside ? 1 : 0);
            }
            s = s->next;
        } while (s != head);
    }
    // Sides change only at crossings, and those flag the segments on both sides of the vertex.
    // Unflagged segments therefore take the state of the last flagged one before them. Starting at
    // the first flagged segment instead of the head lets those ahead of it in the ring inherit
    // from the ring's last flagged one.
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
        // No crossing touches this contour, so one point decides for the whole ring. If that point
        // lies on the other outline, neither flag is set.
        int inside = 0;
        if (GduPathContainsPointDouble(flat.points, flat.nodes, flat.count, &head->points[0], &inside))
            contour->flags |= inside ? GDU_CONTOUR_INSIDE : GDU_CONTOUR_OUTSIDE;
    }
    return 1;
}

}  // namespace

namespace gdueng {

// The other list is flattened once and serves all contours of this one. Returns 0 when that copy
// cannot be made.
int ClassifyList(GduContourList *list, GduContourList *other, int crossingsFound) {
    FlatCopy flat;
    if (!flat.Make(other)) return 0;
    for (int i = 0; i < list->count; ++i)
        if (!GduClassifyContour(&list->items[i], flat, crossingsFound)) return 0;
    return 1;
}

}  // namespace gdueng
