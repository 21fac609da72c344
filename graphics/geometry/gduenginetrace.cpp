/* Path clipping engine: tracing the result contours. */
#include "graphics/geometry/gduengineprivate.h"

using namespace gdueng;

/* ---- Tracing ---- */

namespace {

// Only the marks of a finished trace are cleared; crossings, states and exclusions stay, so the
// same classification serves the next part.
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

// Contours are tried in every pairing, and the done and visited marks carry over between pairs so
// that nothing is emitted twice. A 0 means the output ran full.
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
    // Indexed by op, then by list: 0 keeps what lies outside the other list, 1 what lies inside.
    // The row {0, 1} thus joins the outer pieces of a with the inner pieces of b, which is a less
    // b.
    static const int kModes[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    g_splits = 0;
    if (op == GDU_OP_UNION) {
        for (int i = 0; i < a->count; ++i)
            for (int j = 0; j < b->count; ++j) {
                // Open contours pass into a union whole. The done mark stops the double loop from
                // copying one again for each partner and keeps the trace from starting on it.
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
        // When a holds only open contours, everything in b is excluded, so b serves to cut a but
        // adds no outline of its own.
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
    // Part i covers the points from parts[i] up to parts[i + 1]: with 0, 5, 9 and 14 the second
    // part is points 5 to 8. The order is common area, a less b, b less a.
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

// Segments form a closed ring, so the walk ends on returning to the head, which must exist.
int RingLength(const GduContour *c) {
    int n = 0;
    const GduSegment *s = c->head;
    do {
        ++n;
        s = s->next;
    } while (s != c->head);
    return n;
}

// Compares in step, contour by contour from each head, so the same shape listed in another order
// or started at another corner does not match. The equal ring lengths let one loop condition serve
// both rings.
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

// Returns 0 when the point lies on the outline and leaves the answer unset. One closed mark
// anywhere makes the whole path count as area.
int GduPathContainsPointDouble(const GduDPoint *points, const uint8_t *nodes, int count,
                               const GduDPoint *point, int *inside) {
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
            // A figure whose ends differ is closed by an implied straight line, or the ray could
            // pass through the gap and spoil the parity.
            if (!Same(points[f], points[end - 1]) &&
                !RayPiece(points[end - 1], points[f], *point, &crossings, &up, &down))
                return 0;
        }
        f = end;
    }
    // An odd count in both directions together makes one more crossing: 2 crossings with up 1 and
    // down 1 become 3, which is inside.
    if ((up & 1) && (down & 1)) ++crossings;
    *inside = crossings & 1;
    return 1;
}

int GduCopyContour(GduDPoint *outPoints, uint8_t *outNodes, int *outCount, GduContour *contour, int all) {
    if (contour->flags & GDU_CONTOUR_DONE) return 1;
    // Neighbouring segments share a point, so each adds kind - 1 after the first: four lines need
    // 1 + 4 = 5 points.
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
    // Checked before the first write, so a refusal leaves the output and its count as they were.
    if (*outCount + total > g_resultPoints) return 0;
    int pos = *outCount;
    outNodes[pos] = contour->head->nodes[0];
    s = contour->head;
    do {
        if (all || !(s->flags1 & GDU_SEG_EXCLUDED)) {
            for (int i = 0; i < s->kind; ++i) outPoints[pos + i] = s->points[i];
            // Starts at 1 so that the shared point keeps the kind it got as the end of the
            // previous segment.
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
            // A contour marked done would be skipped by the copy without an error.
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
    // Both lists are released on success and failure alike, so the caller must not use their
    // segments afterwards.
    GduFreeContours(a);
    GduFreeContours(b);
    return result;
}
