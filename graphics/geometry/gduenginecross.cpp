/* Path clipping engine: crossings between contours. */
#include "graphics/geometry/gduengineprivate.h"

using namespace gdueng;

/* ---- Crossings ---- */

int GduChordMeetsBox(const GduDPoint *a, const GduDPoint *b, const double *box) {
    // Each bit names a side the point is strictly beyond: 8 left, 2 right, 4 under ymin, 1 over
    // ymax. A point on the border gets 0 and counts as within.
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
    // A common bit puts both ends beyond the same side, so the chord cannot reach the box.
    if (ca & cb) return 0;
    // These codes carry a single bit each, so the other coordinate of both ends is within range
    // and the chord runs straight across.
    if ((ca == 4 && cb == 1) || (ca == 1 && cb == 4) || (ca == 8 && cb == 2) || (ca == 2 && cb == 8))
        return 1;
    // What remains is tested against the lines of the box's sides. For a box of 0 to 10 both ways
    // and a chord from (-5,5) to (5,12), y = 10 gives x = -5 + 5 * 10 / 7, about 2.14, which lies
    // between 0 and 10.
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
    // Common ends are settled before any division, so the parameters are exactly 0 or 1 and the
    // point is a's own end. This also catches parallel chords that meet end to end, which the
    // switch below would reject.
    if (Same(*b0, *a0)) return *ua = 0, *ub = 0, *p = *a0, 1;
    if (Same(*b1, *a0)) return *ua = 0, *ub = 1, *p = *a0, 1;
    if (Same(*b0, *a1)) return *ua = 1, *ub = 0, *p = *a1, 1;
    if (Same(*b1, *a1)) return *ua = 1, *ub = 1, *p = *a1, 1;
    // Differences are start minus end, so a parameter is (start - q) / difference: from x 2 to 6
    // with q at 3 it is -1 / -4 = 0.25.
    const double dxa = a0->x - a1->x, dya = a0->y - a1->y, dxb = b0->x - b1->x, dyb = b0->y - b1->y;
    enum { POINT_, VERT, HORZ, OBLQ };
    auto sort = [](double dx, double dy) {
        return dx == 0 ? (dy == 0 ? POINT_ : VERT) : (dy == 0 ? HORZ : OBLQ);
    };
    const int ka = sort(dxa, dya), kb = sort(dxb, dyb);
    double u = 0, v = 0;
    GduDPoint q{0, 0};
    const double ma = ka == OBLQ ? dya / dxa : 0, mb = kb == OBLQ ? dyb / dxb : 0;
    // The two sorts form one key from 0 to 15. A level or upright chord hands its fixed coordinate
    // to q unchanged, which keeps rounding out of it, and each case divides only by differences
    // its sorts prove nonzero.
    switch (ka * 4 + kb) {
        // A chord shrunk to a point has no length to divide by, so its own parameter is 0. Whether
        // it lies within the other chord is left to the range test after the switch.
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
        case OBLQ * 4 + OBLQ: {
            const double d = ma - mb;
            // Slopes this close count as parallel, even if the chords overlap; dividing by d would
            // throw the point far off.
            if (std::fabs(d) <= kParallel) return 0;
            // For (0,0)-(4,4) and (0,4)-(4,0) the slopes are 1 and -1, d is 2, x is 4 / 2 = 2, and
            // both parameters come out as 0.5.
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
    // Written as a negated range test so that a NaN parameter is rejected too. Accepted parameters
    // are then clamped to 0 to 1, while the point stays as computed.
    if (!(u >= -slack && u <= 1 + slack && v >= -slack && v <= 1 + slack)) return 0;
    *ua = u < 0 ? 0 : u > 1 ? 1 : u;
    *ub = v < 0 ? 0 : v > 1 ? 1 : v;
    *p = q;
    return 1;
}

namespace {

// Returns 1 for the start, 2 for the end, 0 for neither. Both ends are tried for coincidence
// before nearness, so on a very short segment a point equal to the end is not taken for the start.
int WhereOn(const GduSegment *s, const GduDPoint *p) {
    if (Same(*p, s->points[0])) return 1;
    if (Same(*p, EndOf(s))) return 2;
    if (Near(*p, s->points[0], kEndNear)) return 1;
    if (Near(*p, EndOf(s), kEndNear)) return 2;
    return 0;
}

// Looks for the w-th crossing of two sampled segments. The caller keeps running across its calls
// for successive k, so crossings are numbered along s first and then along t.
int GduFindChordCrossing(const GduDPoint *sS, int k, int ns, const GduDPoint *sT, int nt, double *tS,
                         double *tT, int w, int *running, GduDPoint *p) {
    for (int j = 0; j + 1 < nt; ++j) {
        double ua, ub;
        GduDPoint q;
        if (GduIntersectChords(&sS[k], &sS[k + 1], &sT[j], &sT[j + 1], &ua, &ub, &q)) {
            ++*running;
            // Chord index and chord parameter combine into one parameter for the whole segment:
            // with 5 samples, k = 2 and ua = 0.5 give 2.5 / 4 = 0.625.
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

// Leaves the part before p in s and puts the rest in nw, which must already follow s in the ring.
// The parameter t matters only for a Bezier; a straight segment is cut at p itself.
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
        // The crossing was found on chords, so p may lie slightly off the curve. Both halves are
        // moved to end exactly at p, and the handles beside it shift by the same amount, which
        // keeps the tangent there: a split point at (10,10) with p at (11,10) moves l[2] and r[1]
        // by 1 in x.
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
    // The old end now belongs to nw, so its crossing flag is copied before s receives one for the
    // new vertex. In the other order nw would inherit a crossing that its end may not have.
    nw->flags0 |= s->flags0 & GDU_SEG_END_CROSS;
    nw->flags1 |= s->flags1 & GDU_SEG_EXCLUDED;
    s->flags0 |= GDU_SEG_END_CROSS;
    nw->flags0 |= GDU_SEG_START_CROSS;
    SetSampleCount(nw);
    // The samples of s still describe the undivided segment, and later searches would find
    // crossings on the part it gave up.
    FreeSamples(s);
    FreeSamples(nw);
    return MakeSampled(s) && MakeSampled(nw);
}

// Makes p a vertex of s. When p is already at an end, that end is marked and no segment is added,
// with *split left at 0. Returns 0 when the split allowance of the combination is used up or
// memory runs out.
int SplitOne(GduSegment *s, double t, const GduDPoint *p, int *split) {
    *split = 0;
    if (GduMarkCrossingAtEnd(s, p)) return 1;
    if (++g_splits > SplitsPerCombination()) return 0;
    GduSegment *nw = NewSegment(s->kind, s->owner);
    if (!nw) return 0;
    nw->prev = s;
    nw->next = s->next;
    s->next->prev = nw;
    s->next = nw;
    // The partner array changes hands with the end it describes, and s is left with an empty one
    // so that the two do not share it. The partners listed there still name s as the segment
    // arriving at them, so those back references are turned to nw.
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

// Both segments must already have p as an end. For each outline it picks the segment arriving at p
// and the one leaving it; after a split of t these are t and its new second half. Each arriving
// segment is then paired with the leaving one of the other outline, in both directions, so tracing
// can change outlines there.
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
    // A split keeps the front half in place and inserts the rest behind it. The next pointer is
    // read only after the work on a segment, so the new halves get their turn in both loops and
    // the head stays valid.
    GduSegment *s = b->head;
    do {
        if (Overlap(s->box, a->box)) {
            if (!MakeSampled(s)) return 0;
            WaitCursorStep();
            int w = 1, searches = 0;
            GduSegment *t = a->head;
            for (;;) {
                bool again = false;
                if (!(self && t == s) && Overlap(t->box, s->box)) {
                    if (!MakeSampled(t)) return 0;
                    // Coinciding segments have no single point to split at. Their ends are still
                    // marked when neighbouring segments are tested against them.
                    if (!GduSegmentsEqual(t, s)) {
                        int running = 0, found = 0;
                        double tS = 0, tT = 0;
                        GduDPoint p{0, 0};
                        for (int k = 0; k + 1 < s->sampleCount && !found; ++k)
                            if (GduChordMeetsBox(&s->samples[k], &s->samples[k + 1], t->box))
                                found = GduFindChordCrossing(s->samples, k, s->sampleCount, t->samples,
                                                             t->sampleCount, &tS, &tT, w, &running, &p);
                        if (found) {
                            // Bounds the retries on one pair, since rounding could otherwise keep
                            // producing crossings without end.
                            if (++searches > kSearchesPerPair) return 0;
                            int splitT = 0, splitS = 0;
                            // Both parameters were measured before either split. They stay valid
                            // because t and s are different segments, even in self mode.
                            if (!SplitOne(t, tT, &p, &splitT) || !SplitOne(s, tS, &p, &splitS)) return 0;
                            if (!GduLinkCrossing(t, s, &p)) return 0;
                            ++*pairTotal;
                            // After two splits both front halves are new shapes, so numbering
                            // restarts at 1. Otherwise the crossing just handled sat at an end of
                            // at least one segment and would be found again, so the search moves
                            // on to the next number.
                            w = splitT && splitS ? 1 : w + 1;
                            again = true;
                        }
                    }
                }
                if (!again) {
                    w = 1;
                    searches = 0;
                    t = t->next;
                    if (t == a->head) break;
                }
            }
        }
        s = s->next;
    } while (s != b->head);
    return 1;
}

}  // namespace

// Marks the vertex on both segments that meet there, since classification reads the flags of each
// segment alone. Returns 0, with nothing marked, when p is at neither end.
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

// Direction is ignored: a segment equals its reverse. Straight ends must coincide, while Bezier
// control points may differ by a small tolerance.
int GduSegmentsEqual(const GduSegment *p, const GduSegment *q) {
    if (p->kind != q->kind) return 0;
    if (p->kind == 2) {
        if (Same(p->points[0], q->points[0])) return Same(p->points[1], q->points[1]);
        return Same(q->points[1], p->points[0]) && Same(p->points[1], q->points[0]);
    }
    // Matching starts fix the direction, and the other three points must then agree in that order.
    // Otherwise p is read backwards, handles included.
    if (Near(p->points[0], q->points[0], kBezierNear))
        return Near(p->points[1], q->points[1], kBezierNear) &&
               Near(p->points[2], q->points[2], kBezierNear) && Near(p->points[3], q->points[3], kBezierNear);
    for (int i = 0; i < 4; ++i)
        if (!Near(p->points[3 - i], q->points[i], kBezierNear)) return 0;
    return 1;
}

// Like GduSegmentsEqual, but straight segments get a tolerance too, and it is the current
// coordinate tolerance instead of a fixed one.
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

// Tests each contour of a against each of b. Splits stay in the rings, so later pairs work on the
// divided segments. On failure the lists remain partly split, and *total holds the pairs finished
// before.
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

// The contour plays both parts, so two of its segments are met in either order. The total is
// touched only on success.
int GduFindSelfCrossings(GduContour *contour, int *total) {
    int pair = 0;
    if (!CrossContours(contour, contour, true, &pair)) return 0;
    *total += pair;
    return 1;
}
